// Cross-check of emitted bytes against GNU as: every case is emitted at once
// and paired with the Intel-syntax line that must assemble to the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "x86/emitter.h"

namespace x86test {

struct Reg {
  int32_t code;
  const char* name;
};

// The 24 register codes: 32-bit, 16-bit and 8-bit.
const std::vector<Reg>& Regs32();
const std::vector<Reg>& Regs16();
const std::vector<Reg>& Regs8();
const std::vector<Reg>& AllRegs();
// Size code -> "dword ptr" / "word ptr" / "byte ptr".
const char* PtrName(int32_t sizeCode);
// Absolute addresses at the ends of the address space and around 0x80.
const std::vector<uint32_t>& AbsAddresses();
// Displacements at the disp8 / disp32 boundaries.
const std::vector<int32_t>& Displacements();
// Condition-code suffixes "o", "no", "b", ... by code.
extern const char* const kCond[16];

std::string Num(int64_t v);
// "[0x12345678]" and "[ecx+128]" (the base register's 32-bit code).
std::string AbsText(uint32_t address);
std::string BaseDispText(int32_t base, int32_t disp);
inline const void* Ptr(uint32_t address) { return (const void*)(uintptr_t)address; }

class AsmBatch {
 public:
  AsmBatch();
  ~AsmBatch();
  // Runs `emit` now and records `line` as the expected assembly.
  template <class F>
  void Add(const std::string& line, F&& emit) {
    uint8_t* before = X86::GetPointer();
    emit();
    Record(line, before, X86::GetPointer());
  }
  // An immediate as assembled in its full size: as cannot shorten a symbol
  // whose value is defined only after the instruction.
  std::string Imm32(int64_t v);
  // Ends the compilation, assembles all lines and reports every mismatch.
  void Check();
  size_t Count() const { return cases_.size(); }

 private:
  struct Case {
    std::string line;
    size_t begin, end;
  };
  void Record(const std::string& line, uint8_t* before, uint8_t* after);
  std::vector<uint8_t> buffer_;
  std::vector<Case> cases_;
  std::string trailer_;
  int forced_ = 0;
  bool open_ = false;
};

}  // namespace x86test
