// Pieces the ARM7's engines share inside aica/: the interpreter's condition
// and class handlers (run by the call-threaded translator) and the rule that
// ends a translated block.
#pragma once
#include <cstdint>

namespace ARM7::i {
using Condition = int32_t (*)(uint32_t cpsr);
using ClassHandler = void (*)();
// Indexed by opcode bits 28-31 and 25-27; the handlers work on the current
// opcode of the state, with R15 at the instruction's address + 4.
extern const Condition g_Conditions[16];
extern const ClassHandler g_Classes[8];
// Cycles of the instruction being executed: 2, raised by its handler.
extern int32_t g_InstructionCycles;
}  // namespace ARM7::i

namespace ARM7::r {
// 1 when the instruction may write R15 (or enters an exception), so that a
// block ends after it.
int32_t TestBlockEnd(uint32_t opcode);
}  // namespace ARM7::r
