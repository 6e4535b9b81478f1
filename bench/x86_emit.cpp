// Speed of the code emitter: a translator-like mix of integer, memory, label
// and SSE forms, in forms and bytes per second, with and without a limit.
#include <chrono>
#include <cstdio>
#include <vector>

#include "x86/emitter.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace X86;

// Supplies only operand and call addresses: the emitted code is never run, so the contents don't
// matter.
uint32_t g_state[64];

// About the code of one SH-4 instruction: 24 forms.
void EmitBlockStep(int i) {
  MovRegMem(EAX, &g_state[i & 15]);
  MovRegBaseDisp(ECX, ESI, (i & 31) * 4);
  AluRegReg(ALU_ADD, EAX, ECX);
  AluRegImm(ALU_AND, EAX, 0xFE);
  AluMemImm(ALU_ADD, &g_state[20], 32, i & 0x7F);
  // Slot 1 is bound a few forms below, within a short jump's 127-byte reach, and the next step
  // uses it again.
  JumpToLabelSlot(1, CC_NE, JUMP_SHORT);
  ShiftRegImm(SHIFT_SHR, EDX, 16);
  PushReg(EDX);
  CallRel(&g_state[0]);
  AluRegImm8(ALU_ADD, ESP, 4);
  BindLabelSlot(1);
  MovsxRegReg(EBP, AX);
  SetccReg(CC_E, CL);
  CmovRegReg(CC_L, EBX, EDI);
  TestRegImm(EAX, 0x80000000);
  // Each step adds a jump to list 3, which Run binds once after the last step, too far away for
  // short jumps.
  JumpToLabelList(3, CC_NE, JUMP_NEAR);
  MovssXmmMem(0, &g_state[32]);
  SseOpXmmMem(SSE_SCALAR | SSE_ADD, 0, &g_state[33]);
  MovssMemXmm(&g_state[32], 0);
  MovBaseDispImm(EBP, 8, 32, i);
  XchgRegReg(EAX, EDX);
  BtMemImm(&g_state[2], 32, 29);
  ImulRegReg(ECX, EDX);
  MovMemReg(&g_state[(i >> 4) & 15], EAX);
}

void Run(bool limited) {
  std::vector<uint8_t> buffer(8 << 20);
  const int kSteps = 1000, kBlocks = 200;
  Init();
  long long bytes = 0;
  auto t0 = Clock::now();
  for (int b = 0; b < kBlocks; b++) {
    // Blocks cycle through eight 1 MB windows. Even at x86's maximum of 15 bytes per instruction,
    // 1000 steps of 24 forms take 360000 bytes, so a block fits.
    uint8_t* start = buffer.data() + (b % 8) * (1 << 20);
    Begin(start, limited ? start + (1 << 20) : nullptr);
    for (int i = 0; i < kSteps; i++) EmitBlockStep(i);
    BindLabelList(3);
    bytes += GetPointer() - start;
    End();
  }
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  // The 24 counts the calls in EmitBlockStep, label binding included, and must change with them.
  double forms = 24.0 * kSteps * kBlocks;
  std::printf("%-10s %8.1f M forms/s  %8.1f MB/s  (%.1f bytes per form)\n", limited ? "limit" : "no limit",
              forms / s / 1e6, bytes / s / 1e6, bytes / forms);
}

}  // namespace

int main() {
  Run(false);
  Run(true);
  Run(false);
  Run(true);
  return 0;
}
