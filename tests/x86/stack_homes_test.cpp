// Stack homes: operands inside a homed word are encoded on the stack slot
// that holds it, others stay absolute; code that moves ESP or calls while
// homes are on marks them broken. The state base: operands in its range are
// encoded through its register until the register is popped.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "asm_check.h"

using namespace x86test;

namespace {

// Two homed words: slot 0 at [esp], slot 1 at [esp+4].
const void* const kWords[] = {Ptr(0x00402000), Ptr(0x09D5A1CC)};

TEST(X86StackHomes, HomedOperandsAddressTheirSlots) {
  AsmBatch b;
  X86::SetStackHomes(kWords, 2);
  X86::StackHomesOn(1);
  b.Add("mov eax, [esp]", [] { X86::MovRegMem(X86::EAX, Ptr(0x00402000)); });
  b.Add("mov [esp+4], eax", [] { X86::MovMemReg(Ptr(0x09D5A1CC), X86::EAX); });
  b.Add("mov al, [esp+7]", [] { X86::MovRegMem(X86::AL, Ptr(0x09D5A1CF)); });
  b.Add("mov word ptr [esp+2], 0x1234", [] { X86::MovMemImm(Ptr(0x00402002), X86::SIZE16, 0x1234); });
  b.Add("add dword ptr [esp+4], 12", [] { X86::AluMemImm(X86::ALU_ADD, Ptr(0x09D5A1CC), X86::SIZE32, 12); });
  b.Add("sub ebx, [esp]", [] { X86::AluRegMem(X86::ALU_SUB, X86::EBX, Ptr(0x00402000)); });
  b.Add("sete byte ptr [esp+5]", [] { X86::SetccMem(X86::CC_E, Ptr(0x09D5A1CD)); });
  b.Add("test dword ptr [esp], 1", [] { X86::TestMemImm(Ptr(0x00402000), X86::SIZE32, 1); });
  b.Add("movss xmm1, [esp+4]", [] { X86::MovssXmmMem(1, Ptr(0x09D5A1CC)); });
  // Next to the homed words: absolute, the accumulator's short forms too.
  b.Add("mov eax, [0x402004]", [] { X86::MovRegMem(X86::EAX, Ptr(0x00402004)); });
  b.Add("mov [0x9d5a1c8], eax", [] { X86::MovMemReg(Ptr(0x09D5A1C8), X86::EAX); });
  b.Add("add dword ptr [0x401ffc], 1", [] { X86::AluMemImm(X86::ALU_ADD, Ptr(0x00401FFC), X86::SIZE32, 1); });
  // Homes off: every operand absolute again.
  b.Add("mov ecx, [0x402000]", [] {
    X86::StackHomesOn(0);
    X86::MovRegMem(X86::ECX, Ptr(0x00402000));
  });
  EXPECT_EQ(X86::StackHomesBroken(), 0);
  b.Check();
}

TEST(X86StackHomes, StackUseBreaksThem) {
  const struct {
    const char* what;
    std::function<void()> emit;
  } cases[] = {
      {"push reg", [] { X86::PushReg(X86::EAX); }},
      {"push imm", [] { X86::PushImm(1, X86::SIZE32); }},
      {"push mem", [] { X86::PushMem(Ptr(0x1000), X86::SIZE32); }},
      {"pop reg", [] { X86::PopReg(X86::ECX); }},
      {"call rel", [] { X86::CallRel(Ptr(0x1000)); }},
      {"call reg", [] { X86::CallReg(X86::EAX); }},
      {"call mem", [] { X86::CallMem(Ptr(0x1000)); }},
      {"ret", [] { X86::Ret(0); }},
      {"add esp, 4", [] { X86::AluRegImm8(X86::ALU_ADD, X86::ESP, 4); }},
      {"sub esp, imm32", [] { X86::AluRegImm32(X86::ALU_SUB, X86::ESP, 0x1000); }},
      {"mov esp, eax", [] { X86::MovRegReg(X86::ESP, X86::EAX); }},
      {"mov [esp+4], eax", [] { X86::MovBaseDispReg(X86::ESP, 4, X86::EAX); }},
      {"mov eax, [esp]", [] { X86::MovRegBaseDisp(X86::EAX, X86::ESP, 0); }},
  };
  std::vector<uint8_t> buf(64);
  X86::Init();
  for (const auto& c : cases) {
    for (int on = 0; on <= 1; ++on) {
      X86::Begin(buf.data(), buf.data() + buf.size());
      X86::SetStackHomes(kWords, 2);
      X86::StackHomesOn(on);
      X86::MovRegMem(X86::EAX, kWords[0]);  // a homed operand is no stack use
      c.emit();
      EXPECT_EQ(X86::StackHomesBroken(), on) << c.what << (on ? " with homes on" : " with homes off");
      X86::End();
    }
  }
  // Begin clears them.
  X86::Begin(buf.data(), buf.data() + buf.size());
  X86::StackHomesOn(1);
  X86::MovRegMem(X86::EAX, kWords[0]);
  EXPECT_EQ(buf[0], 0xA1) << "no homes after Begin: absolute";
  X86::End();
}

TEST(X86StackHomes, StateBaseAddressesItsRangeThroughItsRegister) {
  AsmBatch b;
  X86::SetStateBase(X86::ESI, Ptr(0x09D5A240), Ptr(0x09D5A100), Ptr(0x09D5A400));
  X86::StackHomesOn(1);  // no homes set: nothing changes
  X86::StateBaseOn(1);
  b.Add("mov eax, [esi-116]", [] { X86::MovRegMem(X86::EAX, Ptr(0x09D5A1CC)); });
  b.Add("mov [esi-128], al", [] { X86::MovMemReg(Ptr(0x09D5A1C0), X86::AL); });
  b.Add("add dword ptr [esi+444], 8", [] { X86::AluMemImm(X86::ALU_ADD, Ptr(0x09D5A3FC), X86::SIZE32, 8); });
  b.Add("sub dword ptr [esi-320], 1", [] { X86::AluMemImm(X86::ALU_SUB, Ptr(0x09D5A100), X86::SIZE32, 1); });
  b.Add("mov ecx, [0x9d5a0fc]", [] { X86::MovRegMem(X86::ECX, Ptr(0x09D5A0FC)); });
  b.Add("mov eax, [0x9d5a400]", [] { X86::MovRegMem(X86::EAX, Ptr(0x09D5A400)); });
  // Popping another register keeps it; popping its own turns it off.
  b.Add("pop edi", [] { X86::PopReg(X86::EDI); });
  b.Add("mov edx, [esi-112]", [] { X86::MovRegMem(X86::EDX, Ptr(0x09D5A1D0)); });
  b.Add("pop esi", [] { X86::PopReg(X86::ESI); });
  b.Add("mov edx, [0x9d5a1d0]", [] { X86::MovRegMem(X86::EDX, Ptr(0x09D5A1D0)); });
  b.Add("mov eax, [esi-116]", [] {
    X86::StateBaseOn(1);
    X86::MovRegMem(X86::EAX, Ptr(0x09D5A1CC));
  });
  EXPECT_EQ(X86::StateBaseRegister(), X86::ESI);
  b.Check();
}

}  // namespace
