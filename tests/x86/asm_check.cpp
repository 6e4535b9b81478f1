/*
 * Runs emitter calls into one buffer and checks the bytes against what GNU as makes of matching
 * text lines. Tables of registers, addresses and displacements feed the tests, and small helpers
 * spell operands the way as reads them. A batch opens the emitter when constructed, keeps a text
 * line and a byte range per case, and Check closes the emitter, assembles the lines in one run and
 * finds each expected range through labels. Check works once per batch, because it needs the
 * emitter still open.
 */
#include "tests/x86/asm_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace x86test {

namespace {

// Codes count up from first, so names must come in hardware order: from 0x20 the fifth name,
// "esp", gets 0x24, whose low three bits, 4, are its register number.
std::vector<Reg> MakeRegs(int32_t first, std::initializer_list<const char*> names) {
  std::vector<Reg> v;
  int32_t code = first;
  for (const char* n : names) v.push_back({code++, n});
  return v;
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; i++) {
    snprintf(b, sizeof b, "%02X ", p[i]);
    s += b;
  }
  if (s.empty()) s = "(nothing)";
  return s;
}

int Run(const std::string& cmd) { return std::system(cmd.c_str()); }

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

constexpr size_t kBufferSize = 8 << 20;

}  // namespace

const char* const kCond[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                               "s", "ns", "p", "np", "l", "ge", "le", "g"};

const std::vector<Reg>& Regs32() {
  static const auto v = MakeRegs(0x20, {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"});
  return v;
}
const std::vector<Reg>& Regs16() {
  static const auto v = MakeRegs(0x10, {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"});
  return v;
}
const std::vector<Reg>& Regs8() {
  static const auto v = MakeRegs(0, {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"});
  return v;
}
const std::vector<Reg>& AllRegs() {
  static const auto v = [] {
    std::vector<Reg> all = Regs32();
    all.insert(all.end(), Regs16().begin(), Regs16().end());
    all.insert(all.end(), Regs8().begin(), Regs8().end());
    return all;
  }();
  return v;
}

// Takes a register code or a plain width, as 32 is 0x20 and 16 is 0x10; 0x23 gives "dword ptr" and
// 0 gives "byte ptr".
const char* PtrName(int32_t sizeCode) {
  if (sizeCode & 0x20) return "dword ptr";
  if (sizeCode & 0x10) return "word ptr";
  return "byte ptr";
}

const std::vector<uint32_t>& AbsAddresses() {
  static const std::vector<uint32_t> v = {0x00000000, 0x0000007F, 0x00000080, 0x12345678,
                                          0x7FFFFFFF, 0x80000000, 0xFFFFFFFC};
  return v;
}

const std::vector<int32_t>& Displacements() {
  static const std::vector<int32_t> v = {0, 1, -1, 127, -128, 128, -129, 0x12345678, INT_MIN};
  return v;
}

std::string Num(int64_t v) { return std::to_string(v); }

std::string AbsText(uint32_t address) {
  char b[24];
  snprintf(b, sizeof b, "[0x%08X]", address);
  return b;
}

std::string BaseDispText(int32_t base, int32_t disp) {
  std::string s = "[";
  s += Regs32()[base & 7].name;
  // The sign is written by hand, and the value is widened before negation because -INT_MIN does
  // not fit in 32 bits.
  if (disp >= 0)
    s += "+" + std::to_string(disp);
  else
    s += "-" + std::to_string(-(int64_t)disp);
  return s + "]";
}

// The buffer is never resized afterwards, so the pointers handed to the emitter stay valid.
AsmBatch::AsmBatch() : buffer_(kBufferSize, 0xCC) {
  X86::Init();
  X86::Begin(buffer_.data(), buffer_.data() + buffer_.size());
  open_ = true;
}

AsmBatch::~AsmBatch() {
  if (open_) X86::End();
}

// The first call with 5 returns "offset zkimm0" and queues ".set zkimm0, 5" for the end of the
// source; the counter keeps names unique within the batch.
std::string AsmBatch::Imm32(int64_t v) {
  std::string name = "zkimm" + std::to_string(forced_++);
  trailer_ += ".set " + name + ", " + std::to_string(v) + "\n";
  return "offset " + name;
}

void AsmBatch::Record(const std::string& line, uint8_t* before, uint8_t* after) {
  cases_.push_back({line, (size_t)(before - buffer_.data()), (size_t)(after - buffer_.data())});
}

void AsmBatch::Check() {
  ASSERT_TRUE(open_);
  // Cleared before End, so that the destructor does not end the emitter again when an assertion
  // below returns early.
  open_ = false;
  ASSERT_EQ(X86::End(), 0) << "the emitter reported an error while building the cases";
  ASSERT_EQ(Run("as --32 --version > /dev/null 2>&1"), 0)
      << "GNU as with --32 (binutils) is needed to check the encodings and was not found";

  // The counter separates batches of one process, and the process id separates processes sharing a
  // working directory.
  static int batch = 0;
  namespace fs = std::filesystem;
  fs::path dir = fs::current_path() / ("as_work_" + std::to_string(getpid()) + "_" + std::to_string(batch++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream s(dir / "t.s");
    s << ".intel_syntax noprefix\n.text\n";
    // A case ends where the next label starts, so its expected length needs no listing; zkc_end
    // closes the last one.
    for (size_t i = 0; i < cases_.size(); i++) s << "zkc" << i << ":\n\t" << cases_[i].line << "\n";
    s << "zkc_end:\n" << trailer_;
  }
  std::string cd = "cd '" + dir.string() + "' && ";
  if (Run(cd + "as --32 -o t.o t.s > as.log 2>&1") != 0) {
    std::string log = ReadText(dir / "as.log");
    ADD_FAILURE() << "as rejected the generated cases:\n" << log.substr(0, 4000);
    fs::remove_all(dir);
    return;
  }
  // The object's .text starts at 0, so symbol addresses index straight into t.bin.
  ASSERT_EQ(Run(cd + "objcopy -O binary -j .text t.o t.bin && nm t.o > t.sym"), 0);
  std::string bin = ReadText(dir / "t.bin");
  std::map<std::string, size_t> offset;
  {
    std::istringstream sym(ReadText(dir / "t.sym"));
    std::string addr, type, name;
    while (sym >> addr >> type >> name) offset[name] = std::stoul(addr, nullptr, 16);
  }
  fs::remove_all(dir);

  int failures = 0;
  for (size_t i = 0; i < cases_.size(); i++) {
    const Case& c = cases_[i];
    std::string next = i + 1 < cases_.size() ? "zkc" + std::to_string(i + 1) : "zkc_end";
    size_t a = offset.at("zkc" + std::to_string(i)), b = offset.at(next);
    const uint8_t* expected = (const uint8_t*)bin.data() + a;
    const uint8_t* got = buffer_.data() + c.begin;
    size_t gotLen = c.end - c.begin;
    // Lengths are compared first, so memcmp runs only over ranges of equal size.
    if (b - a != gotLen || std::memcmp(expected, got, gotLen) != 0) {
      // Details stop after 40 mismatches, but counting goes on for the total below.
      if (++failures <= 40)
        ADD_FAILURE() << c.line << "\n  as:      " << Hex(expected, b - a)
                      << "\n  emitted: " << Hex(got, gotLen);
    }
  }
  EXPECT_EQ(failures, 0) << "of " << cases_.size() << " cases";
}

}  // namespace x86test
