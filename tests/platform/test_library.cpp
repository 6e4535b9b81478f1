// Shared libraries through LoadLibraryA.
#include <gtest/gtest.h>
#include <windows.h>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// Drives the Win32 loader calls over the host's real math library and checks how modules are
// found, counted and released. Its cos serves as the probe, since cos(0) is known to be 1. The
// last test asks the dynamic linker for the library's path and links to it under new names in a
// scratch folder, so that .dll names have real targets.
typedef double (*CosFn)(double);

// The file that holds the host's cos, found through the dynamic linker.
std::string MathLibraryPath() {
  void* m = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!m) return {};
  Dl_info info{};
  void* sym = dlsym(m, "cos");
  // A failed lookup gives an empty path, which the caller asserts against. The name is copied into
  // the string before dlclose, because dli_fname points to memory the linker owns.
  std::string path = sym && dladdr(sym, &info) && info.dli_fname ? info.dli_fname : "";
  dlclose(m);
  return path;
}

}  // namespace

TEST(Library, SystemLibraryAndProcedures) {
  HMODULE m = LoadLibraryA("libm.so.6");
  ASSERT_NE(m, nullptr);
  auto cosine = reinterpret_cast<CosFn>(reinterpret_cast<void*>(GetProcAddress(m, "cos")));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(m, "no_such_procedure_here"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Loading it again gives the same module; each load is freed once.
  HMODULE again = LoadLibraryA("libm.so.6");
  EXPECT_EQ(again, m);
  EXPECT_TRUE(FreeLibrary(again));
  // Two loads and one free leave one reference, so procedures must still resolve here.
  EXPECT_NE(GetProcAddress(m, "cos"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
  // The handle is dead now: calls fail harmlessly.
  EXPECT_EQ(GetProcAddress(m, "cos"), nullptr);
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(m)));
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x7FFFFF00), "cos"), nullptr);
}

TEST(Library, MissingFilesFail) {
  // Clearing the last error first proves that the failed load itself set the code checked below.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("Wtyczki\\NoSuchPlugin.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA("./no_such_library.so"), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST(Library, DllNamesFindSharedObjectsInTheSameFolder) {
  std::string target = MathLibraryPath();
  ASSERT_FALSE(target.empty());
  char tmpl[] = "zplib_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // PadA exists only with the "lib" prefix and PadB only without it, so each load proves one
  // spelling; PadC has no link and must fail.
  ASSERT_EQ(symlink(target.c_str(), (dir + "/libPadA.so").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), (dir + "/PadB.so").c_str()), 0);
  // "<folder>\PadA.dll" -> "<folder>/libPadA.so"; "PadB.DLL" -> "<folder>/PadB.so".
  HMODULE a = LoadLibraryA((dir + "\\PadA.dll").c_str());
  HMODULE b = LoadLibraryA((dir + "\\PadB.DLL").c_str());
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  if (a) {
    EXPECT_NE(GetProcAddress(a, "cos"), nullptr);
  }
  EXPECT_EQ(LoadLibraryA((dir + "\\PadC.dll").c_str()), nullptr);
  if (a) FreeLibrary(a);
  if (b) FreeLibrary(b);
  std::string cmd = "rm -rf " + dir;
  ASSERT_EQ(system(cmd.c_str()), 0);
}
