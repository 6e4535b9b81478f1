/*
 * Checks the growable pointer array and the string array that holds counted shares of its strings.
 * The tests compare public count, capacity and items with exact values, so they pin the growth
 * sizes as well as the contents. One test forges count and capacity to make growth fail, and puts
 * the real values back before the items are read again. String ownership is followed through
 * ShareCount, which counts the test's own RefString along with the shares in the array.
 */
#include "base/errors.h"
#include "base/ptrarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns a small number into a pointer value that serves only as an identity; nothing here
// dereferences it.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

std::vector<intptr_t> Items(const PtrArray& a) {
  std::vector<intptr_t> v;
  for (int32_t i = 0; i < a.Count(); ++i) v.push_back(reinterpret_cast<intptr_t>(a.At(i)));
  return v;
}

// The expected sizes rise by 4 up to 20, by 16 up to 68, then by a quarter rounded down: 68 + 17 =
// 85, 85 + 21 = 106.
TEST(PtrArray, GrowthSteps) {
  PtrArray a;
  std::vector<int32_t> capacities;
  std::vector<int32_t> grownAt;
  for (int32_t i = 0; i < 200; ++i) {
    int32_t before = a.capacity;
    EXPECT_EQ(a.Push(P(i + 1)), i);
    if (a.capacity != before) {
      capacities.push_back(a.capacity);
      grownAt.push_back(i);
    }
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 16, 20, 36, 52, 68, 85, 106, 132, 165, 206}));
  // A push grows the array only when it is already full, so the capacity of 4 lasts through
  // indexes 0 to 3 and changes at index 4.
  EXPECT_EQ((std::vector<int32_t>(grownAt.begin(), grownAt.begin() + 5)), (std::vector<int32_t>{0, 4, 8, 12, 16}));
  for (int32_t i = 0; i < 200; ++i) ASSERT_EQ(a.At(i), P(i + 1));

  // Grow follows the same sizes; insertion into a full array too.
  PtrArray g;
  std::vector<int32_t> grown;
  for (int k = 0; k < 10; ++k) {
    ASSERT_EQ(g.Grow(), 0);
    grown.push_back(g.capacity);
  }
  EXPECT_EQ(grown, (std::vector<int32_t>(capacities.begin(), capacities.begin() + 10)));
  PtrArray ins;
  // Each insertion at 0 shifts the rest up, so the order comes out reversed. The 17th finds 16
  // slots full and takes the next step, to 20.
  for (int32_t i = 0; i < 17; ++i) ASSERT_EQ(ins.Insert(0, P(i)), 0);
  EXPECT_EQ(ins.capacity, 20);
  EXPECT_EQ(ins.At(0), P(16));
  EXPECT_EQ(ins.At(16), P(0));
}

TEST(PtrArray, InsertEraseMoveSwap) {
  PtrArray a;
  EXPECT_EQ(a.IndexOf(P(1)), -1);
  for (intptr_t v : {1, 2, 3, 4, 5}) a.Push(P(v));
  a.Insert(0, P(10));
  a.Insert(6, P(60));
  a.Insert(3, P(30));
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{10, 1, 2, 30, 3, 4, 5, 60}));
  a.Erase(0);
  a.Erase(a.Count() - 1);
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 2, 30, 3, 4, 5}));
  // Move takes the item out and puts it back so that it ends at the second index; the items
  // between close up by one place. Swap, further down, changes just the two places named.
  a.Move(2, 5);
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 2, 3, 4, 5, 30}));
  a.Move(5, 0);
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{30, 1, 2, 3, 4, 5}));
  a.Move(3, 3);
  a.Swap(0, 5);
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{5, 1, 2, 3, 4, 30}));
  // Makes a duplicate of the 5 at index 0, to show that IndexOf reports the lowest matching index.
  a.Set(1, P(5));
  EXPECT_EQ(a.IndexOf(P(5)), 0);
  EXPECT_EQ(a.IndexOf(P(30)), 5);
  EXPECT_EQ(a.IndexOf(P(99)), -1);
  a.Truncate(2);
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{5, 5}));
  // Truncate lowers the count but keeps the storage: the eight slots filled earlier remain, and
  // only Clear gives them up.
  EXPECT_EQ(a.capacity, 8);
  ASSERT_EQ(a.Reserve(2), 0);
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{5, 5}));
  a.Clear();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.items, nullptr);
  EXPECT_EQ(a.Push(P(7)), 0);
}

TEST(PtrArray, FailedGrowthKeepsTheItems) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator aborts on impossible sizes unless told to fail them:
  // run this test again in a child process that says so.
  const char* options = std::getenv("ASAN_OPTIONS");
  // The child process has the option in its environment, so it skips this branch and runs the real
  // test instead of starting yet another child.
  if (!options || !std::strstr(options, "allocator_may_return_null=1")) {
    char self[4096];
    // readlink adds no terminating zero, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string command = std::string("ASAN_OPTIONS='") + (options ? options : "") +
                          ":allocator_may_return_null=1' '" + self +
                          "' --gtest_filter=PtrArray.FailedGrowthKeepsTheItems >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
#endif
  PtrArray a;
  for (intptr_t v = 1; v <= 5; ++v) a.Push(P(v));
  void** storage = a.items;
  // More than a 32-bit process can ever get.
  EXPECT_EQ(a.Reserve(0x3FFFFFF0), ERR_OUT_OF_MEMORY);
  EXPECT_EQ(a.items, storage);
  EXPECT_EQ(a.capacity, 8);
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 2, 3, 4, 5}));

  // An array that claims to be full at a huge size cannot grow: Push and Insert report it.
  int32_t realCapacity = a.capacity, realCount = a.count;
  // Has to be undone before Items runs, which would otherwise read far past the eight real slots.
  a.capacity = a.count = 0x30000000;
  // Push normally returns an index, so it signals failure with -1, while Insert returns the error
  // code itself.
  EXPECT_EQ(a.Push(P(6)), -1);
  EXPECT_EQ(a.Insert(0, P(6)), ERR_OUT_OF_MEMORY);
  EXPECT_EQ(a.items, storage);
  a.capacity = realCapacity;
  a.count = realCount;
  EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 2, 3, 4, 5}));

  StringArray s;
  RefString text("kept");
  s.Push(text);
  int32_t sc = s.capacity;
  s.capacity = s.count = 0x30000000;
  EXPECT_EQ(s.Push(text), -1);
  EXPECT_EQ(s.Insert(0, text), ERR_OUT_OF_MEMORY);
  // One share is the local variable and the other is the item pushed before the forged sizes.
  EXPECT_EQ(text.ShareCount(), 2);  // the holders made for the failed adds are gone
  s.capacity = sc;
  s.count = 1;
  EXPECT_EQ(s.At(0), "kept");
}

TEST(StringArray, HoldsSharesOfTheStrings) {
  StringArray a;
  RefString abc("abc");
  EXPECT_EQ(a.Push(abc), 0);
  EXPECT_EQ(a.Push(abc), 1);
  // The local variable and two items share one block; pushing copies no text.
  EXPECT_EQ(abc.ShareCount(), 3);
  EXPECT_EQ(a.At(1).Handle(), abc.Handle());
  abc.Release();
  a.Erase(0);
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a.At(0), "abc");  // the block lives on in the second item
  EXPECT_EQ(a.At(0).ShareCount(), 1);

  RefString x("x"), y("y");
  ASSERT_EQ(a.Insert(0, x), 0);
  ASSERT_EQ(a.Push(y), 2);
  // Set drops the share of the old item and takes one of the new. The array is now x, y, y, so y
  // counts two items plus the local variable.
  ASSERT_EQ(a.Set(1, y), 0);
  EXPECT_EQ(y.ShareCount(), 3);
  EXPECT_EQ(a.At(0), "x");
  EXPECT_EQ(a.At(1), "y");
  EXPECT_EQ(a.At(2), "y");
  a.Set(2, x);
  EXPECT_EQ(y.ShareCount(), 2);
  EXPECT_EQ(x.ShareCount(), 3);
  a.Swap(0, 1);
  EXPECT_EQ(a.At(0), "y");
}

TEST(StringArray, ReleaseAllLeavesAnEmptyArray) {
  StringArray a;
  RefString s("line");
  for (int i = 0; i < 30; ++i) a.Push(s);
  // Drops all 30 item shares as well as the storage, which leaves the local variable as sole
  // holder.
  a.ReleaseAll();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.items, nullptr);
  EXPECT_EQ(s.ShareCount(), 1);
  // A later Clear (as the log box does) must not touch the released storage.
  a.Clear();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.Push(s), 0);
  a.Clear();
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.items, nullptr);
  EXPECT_EQ(s.ShareCount(), 1);
  a.Clear();
}

}  // namespace
