// The SH-4 instruction forms, described once: encoding, interpreter handler,
// block properties, assembler text and the recompiler's translators. The
// handler table, OpcodeProperties, the disassembler and the translator tables
// are all built from this list.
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
// All of the bits above; bits 24-27 hold the recompiler's operand form.
constexpr uint32_t OP_FLOW_BITS = 0x3FF;

// Instruction class of a form.
enum class OpClass : uint8_t { Integer, Branch, System, Float };

// A translator of core 2: appends the host code of the current opcode.
using Translator = void (*)();

struct OpcodeForm {
    // The encoding from bit 15 down, as the manual writes it: 0 and 1 are
    // fixed bits; n and m register fields, d a displacement, i an immediate.
    const char* encoding;
    Handler handler;
    uint32_t properties;  // OP_* bits
    OpClass cls;
    const char* name;  // handler name without the "Op" prefix
    // Assembler text as the disassembler prints it; operands are filled from
    // the encoding's fields: Rn, Rm, Rn_BANK, FRn, DRn, FVn (and the m forms),
    // disp, #imm (#simm sign-extended) and label (the branch target). A text
    // after " ; " names what the comment shows instead of the memory operand's
    // address or the immediate. Floating-point forms that follow FPSCR give
    // two texts, "PR=0|PR=1" ("SZ=0|SZ=1" for FMOV, where an odd DR number
    // names an XD pair); an empty one means the form has no text in that mode.
    const char* syntax;
    // The recompiler's translators of this form, normal set and MMU set. A
    // null entry compiles a call of the interpreter handler.
    Translator translate = nullptr;
    Translator translateMmu = nullptr;

    constexpr uint16_t Mask() const {
        uint32_t v = 0;
        for (int i = 0; i < 16; ++i) v = (v << 1) | (encoding[i] == '0' || encoding[i] == '1');
        return uint16_t(v);
    }
    constexpr uint16_t Match() const {
        uint32_t v = 0;
        for (int i = 0; i < 16; ++i) v = (v << 1) | (encoding[i] == '1');
        return uint16_t(v);
    }
    constexpr bool Claims(uint32_t opcode) const { return (opcode & Mask()) == Match(); }
};

constexpr int32_t OPCODE_FORM_COUNT = 209;
extern const OpcodeForm g_OpcodeForms[OPCODE_FORM_COUNT];

// An encoding of 16 characters from 0, 1, n, m, d, i.
constexpr bool IsEncoding(const char* e) {
    for (int i = 0; i < 16; ++i)
        if (e[i] != '0' && e[i] != '1' && e[i] != 'n' && e[i] != 'm' && e[i] != 'd' && e[i] != 'i') return false;
    return e[16] == 0;
}

// Index of the first form that claims an opcode an earlier form also claims
// (or that claims 0x0000, which runs as NOP), or of the first malformed
// encoding; -1 for a sound table. The table is checked with this when it is
// compiled.
constexpr int32_t FindDoubleClaim(const OpcodeForm* forms, int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        if (!IsEncoding(forms[j].encoding) || forms[j].Claims(0)) return j;
        for (int32_t i = 0; i < j; ++i)
            if (((forms[i].Match() ^ forms[j].Match()) & forms[i].Mask() & forms[j].Mask()) == 0) return j;
    }
    return -1;
}

// Index into g_OpcodeForms for every opcode, -1 for an undefined encoding
// (0x0000 maps to NOP). Built on first use.
int32_t FormIndexOf(uint32_t opcode);

}  // namespace SH4
