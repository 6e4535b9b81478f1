// The SH-4 instruction forms, described once: encoding, handler, block
// properties and assembler syntax. The handler table, OpcodeProperties and
// the other per-opcode tables are built from this list.
#pragma once
#include <cstdint>

#include "sh4/sh4.h"

namespace SH4 {

// OpcodeProperties low bits.
constexpr uint32_t OP_BRANCH = 0x1;          // branch without delay slot
constexpr uint32_t OP_DELAYED = 0x2;         // branch with delay slot
constexpr uint32_t OP_PC_RELATIVE = 0x4;     // PC-relative literal
constexpr uint32_t OP_RTE = 0x8;
constexpr uint32_t OP_SLEEP = 0x10;
constexpr uint32_t OP_ENDS_BLOCK = 0x20;     // context change
constexpr uint32_t OP_FPSCR_LOAD = 0x40;
constexpr uint32_t OP_TAKEN_IF_F = 0x80;
constexpr uint32_t OP_TAKEN_IF_T = 0x100;
constexpr uint32_t OP_DYNAMIC_TARGET = 0x200;

// Instruction class of a form.
enum class OpClass : uint8_t { Integer, Branch, System, Float };

struct OpcodeForm {
    uint16_t mask;     // bits fixed by the encoding
    uint16_t match;    // their values
    Handler handler;
    uint32_t properties;
    OpClass cls;
    const char* name;    // handler name without the "Op" prefix
    const char* syntax;  // assembler form, operand letters n, m, d, i as in the manual
};

extern const OpcodeForm g_OpcodeForms[];
extern const int32_t g_OpcodeFormCount;

// Index into g_OpcodeForms for every opcode, -1 for an undefined encoding
// (0x0000 maps to NOP). Built on first use.
int32_t FormIndexOf(uint32_t opcode);
// Number of opcodes claimed by more than one form (0 for a sound table).
int32_t CountOpcodeConflicts();

}  // namespace SH4
