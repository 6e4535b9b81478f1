// SH-4 disassembler: one instruction of emulated memory as Hitachi assembler
// text, annotated from the live register file. The text of each form comes
// from the instruction table; its operands are filled from the opcode's
// fields as the form's encoding names them.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "sh4/debug.h"
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4/sh4.h"

namespace SH4 {

namespace {

uint32_t physical;  // address the opcode was read from
uint32_t opcode;
char text[64];
size_t length;  // of the text so far

const Sh4Registers& r = g_Sh4Registers;

__attribute__((format(printf, 1, 2))) void Put(const char* format, ...) {
    if (length >= sizeof text) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text + length, sizeof text - length, format, args);
    va_end(args);
    if (n > 0) length = std::min(sizeof text - 1, length + size_t(n));
}

void Unknown() {
    length = 0;
    Put("?? B=0x%x 1=0x%x 2=0x%x 3=0x%x", opcode >> 12, (opcode >> 8) & 15, (opcode >> 4) & 15, opcode & 15);
}

// The bits of one letter of the encoding, gathered from the opcode.
struct Field {
    uint32_t value;
    int width;
};
Field FieldOf(const char* encoding, char letter) {
    Field f{0, 0};
    for (int i = 0; i < 16; ++i) {
        if (encoding[i] != letter) continue;
        f.value = (f.value << 1) | ((opcode >> (15 - i)) & 1);
        ++f.width;
    }
    return f;
}

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// One instruction's text being filled.
struct Form {
    const char* encoding;
    uint32_t size;  // access size from the mnemonic's suffix: .B 1, .W 2, otherwise 4

    uint32_t Reg(char letter) const { return FieldOf(encoding, letter).value; }
    uint32_t Disp() const { return FieldOf(encoding, 'd').value; }
};

// The address a memory operand ("@Rn", "@-Rn", "@Rm+", "@(R0,Rn)",
// "@(disp,Rn)", "@(disp,GBR)", "@(R0,GBR)", "@(disp,PC)") reaches, or a
// comment value ("PR", "SPC", "PC+Rm").
uint32_t ValueOf(const Form& f, const char* s, size_t n) {
    std::string_view v(s, n);
    if (v == "PR") return r.PR;
    if (v == "SPC") return r.SPC;
    if (StartsWith(s, "PC+R")) return physical + 4 + r.R[f.Reg(s[4])];
    if (StartsWith(s, "@-R")) return r.R[f.Reg(s[3])] - f.size;
    if (s[1] != '(') return r.R[f.Reg(s[2])];  // @Rn and @Rn+
    // @(X,Y): X is R0 or disp, Y the base register.
    std::string_view base = v.substr(v.find(',') + 1);
    uint32_t offset = StartsWith(s, "@(R0") ? r.R[0] : f.Disp() * f.size;
    if (StartsWith(base.data(), "GBR")) return r.GBR + offset;
    if (StartsWith(base.data(), "PC")) {
        // Word literals from A + 4; longwords (and MOVA) from the longword-aligned A + 4.
        return f.size == 2 ? physical + 4 + offset : (physical & ~3u) + 4 + offset;
    }
    return r.R[f.Reg(base[1])] + offset;
}

// The operand tokens of the syntax texts and the encoding letter each reads,
// longest first where one begins another.
enum class Token { Bank, FR, DR, FV, R, Disp, SImm, Imm, Label, None };
struct TokenText {
    const char* text;
    Token token;
    char letter;
};
constexpr TokenText kTokens[] = {
    {"Rn_BANK", Token::Bank, 'n'}, {"Rm_BANK", Token::Bank, 'm'}, {"FRn", Token::FR, 'n'},
    {"FRm", Token::FR, 'm'},       {"DRn", Token::DR, 'n'},       {"DRm", Token::DR, 'm'},
    {"FVn", Token::FV, 'n'},       {"FVm", Token::FV, 'm'},       {"Rn", Token::R, 'n'},
    {"Rm", Token::R, 'm'},         {"disp", Token::Disp, 'd'},    {"#simm", Token::SImm, 'i'},
    {"#imm", Token::Imm, 'i'},     {"label", Token::Label, 'd'},
};
const TokenText* TokenAt(const char* s) {
    for (const TokenText& t : kTokens)
        if (StartsWith(s, t.text)) return &t;
    return nullptr;
}

// Writes the form's text from the syntax text [s, end); false for a text the
// current mode does not allow (an odd DR number outside the FMOV pairs).
bool Render(const OpcodeForm& form, const char* s, const char* end, bool pairs) {
    const char* comment = nullptr;
    for (const char* p = s; p + 3 <= end; ++p)
        if (std::strncmp(p, " ; ", 3) == 0) {
            comment = p + 3;
            break;
        }
    const char* body = comment ? comment - 3 : end;
    const char* space = static_cast<const char*>(std::memchr(s, ' ', size_t(body - s)));
    const char* operands = space ? space + 1 : body;
    Form f{form.encoding, 4};
    if (space && space - s > 2 && space[-2] == '.') f.size = space[-1] == 'B' ? 1 : space[-1] == 'W' ? 2 : 4;

    Put("%.*s", int(operands - s), s);
    const char* memory = nullptr;  // the first memory operand
    size_t memoryLength = 0;
    bool hasImmediate = false;
    int32_t immediate = 0;
    bool operandStart = true;
    for (const char* p = operands; p < body;) {
        if (operandStart && *p == '@') {
            memory = memory ? memory : p;
            if (memory == p) {
                const char* q = p;
                int depth = 0;
                while (q < body && (depth > 0 || *q != ',')) depth += (*q == '(') - (*q == ')'), ++q;
                memoryLength = size_t(q - p);
            }
        }
        operandStart = *p == ',';
        const TokenText* token = TokenAt(p);
        Field field = token ? FieldOf(form.encoding, token->letter) : Field{0, 0};
        // FR, DR and FV numbers count single registers: a 3-bit field names a pair, a 2-bit one a vector.
        uint32_t number = field.width <= 4 ? field.value << (4 - field.width) : field.value;
        if (!token) {
            Put("%c", *p++);
            continue;
        }
        p += std::strlen(token->text);
        switch (token->token) {
        case Token::Bank: Put("R%u_BANK", field.value); break;
        case Token::R: Put("R%u", field.value); break;
        case Token::FR: Put("FR%u", number); break;
        case Token::FV: Put("FV%u", number); break;
        case Token::DR:
            if (number & 1) {
                if (!pairs) return false;
                Put("XD%u", number & 0xE);
            } else {
                Put("DR%u", number);
            }
            break;
        case Token::Disp:
            // Two digits for 8-bit fields and for the longword forms' 4-bit field.
            Put("H'%0*X", field.width == 8 || f.size == 4 ? 2 : 1, field.value);
            break;
        case Token::SImm:
            immediate = int8_t(field.value);
            hasImmediate = true;
            Put("#H'%08X", uint32_t(immediate));
            break;
        case Token::Imm:
            immediate = int32_t(field.value);
            hasImmediate = true;
            Put("#H'%02X", field.value);
            break;
        case Token::Label: {
            // A + 4 + 2 x the sign-extended displacement.
            int32_t d = int32_t(field.value << (32 - field.width)) >> (32 - field.width);
            Put("H'%08X", physical + 4 + 2 * uint32_t(d));
            break;
        }
        case Token::None: break;
        }
    }

    if (comment) {
        // Values joined by "->".
        Put(" ; ");
        for (const char* p = comment; p < end;) {
            const char* arrow = std::strstr(p, "->");
            const char* stop = arrow && arrow < end ? arrow : end;
            Put("0x%08x", ValueOf(f, p, size_t(stop - p)));
            if (stop == end) break;
            Put("->");
            p = stop + 2;
        }
    } else if (form.cls != OpClass::Float) {
        // Floating-point texts carry no comment.
        if (memory) Put(" ; 0x%08x", ValueOf(f, memory, memoryLength));
        else if (hasImmediate) Put(" ; %d", immediate);
    }
    return true;
}

void Format() {
    length = 0;
    int32_t index = FormIndexOf(opcode);
    // 0x0000 runs as NOP but is no NOP encoding.
    if (index < 0 || !g_OpcodeForms[index].Claims(opcode)) return Unknown();
    const OpcodeForm& form = g_OpcodeForms[index];
    const char* s = form.syntax;
    const char* end = s + std::strlen(s);
    bool pairs = false;
    if (const char* bar = std::strchr(s, '|')) {
        // SZ switches the FMOV forms to register pairs; PR the others to double precision.
        bool fmov = StartsWith(s, "FMOV");
        bool second = (r.FPSCR & (fmov ? FPSCR_SZ : FPSCR_PR)) != 0;
        pairs = fmov && second;
        if (second) s = bar + 1;
        else end = bar;
    }
    if (s == end || !Render(form, s, end, pairs)) Unknown();
}

// Page handlers that only read memory. Register windows are not read: some
// of their reads change the device (the refresh counter of the bus state
// controller advances on every read).
bool IsPlainMemory(MMAP::Read handler) {
    return handler == MMAP::ReadRam16 || handler == MMAP::ReadBios16 || handler == MMAP::ReadFlash16 ||
           handler == MMAP::ReadUnmapped16 || handler == MMAP::ReadHole16 ||
           handler == HOLLY::MMAP::ReadVram64Path16 || handler == HOLLY::MMAP::ReadVram32Path16 ||
           handler == MMU::ReadOcRam16;
}

RefString Unreadable(uint32_t address) { return RefString("0x") + Text::FormatHex(address, 8, '0') + ": ????"; }

}  // namespace

RefString Disassemble(uint32_t address) {
    uint32_t a = address;
    // Only while the MMU translates (mode bit 1); the debug lookup raises nothing.
    if (g_Sh4RunState.mmuMode & 2) {
        uint32_t p = 0;
        if (MMU::TranslateDebug(address, &p) != 0) return Unreadable(address);
        a = p;
    }
    MMAP::Read handler = MMAP::g_PageTables.read16[a >> 16];
    if (!IsPlainMemory(handler)) return Unreadable(address);
    physical = a;
    opcode = handler(a) & 0xFFFF;
    Format();
    return RefString("0x") + Text::FormatHex(address, 8, '0') + ": " + Text::FormatHex(opcode, 4, '0') + "  " +
           text;
}

}  // namespace SH4
