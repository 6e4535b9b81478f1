// The disassembler over all 65536 opcodes against the GNU SH-4 disassembler:
// both texts are brought to one form (mnemonic and operands) and compared;
// the differences that remain are listed below, each for a reason of the
// disassembler's own syntax.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/memory/mmap.h"
#include "sh4/debug.h"
#include "sh4/opcodes.h"
#include "sh4/sh4.h"
#include "tests/sh4/harness.h"

namespace {

// The range ends at 0x8C02FFFF, two bytes for each of 65536 opcodes. RunObjdump repeats this
// address as text in its --adjust-vma option, so the two must change together or every PC-relative
// target will differ.
constexpr uint32_t BASE = 0x8C010000;  // opcode k at BASE + 2k

// One bit per FPSCR setting, so that a table entry can name several at once, as PLAIN | PAIRS
// does. A test run uses a single bit; ALL serves only as a mask.
enum Mode : uint32_t { PLAIN = 1, DOUBLE = 2, PAIRS = 4, ALL = 7 };

// Expects a single mode bit: a combined mask such as ALL matches neither comparison and gives 0,
// the same as PLAIN.
uint32_t FpscrOf(Mode m) { return m == DOUBLE ? FPSCR_PR : m == PAIRS ? FPSCR_SZ : 0; }

// How a listed opcode differs: only our text is ??, only objdump's is a
// .word, or both name it differently.
enum class Kind { OursUnknown, TheirsUnknown, Differs };

// An entry excuses an opcode only when the running mode is in modes, applies accepts the opcode
// and the observed kind of disagreement equals kind. The reason appears only in failure messages.
struct Difference {
    bool (*applies)(uint32_t op);
    uint32_t modes;
    Kind kind;
    const char* reason;
};

inline uint32_t Low(uint32_t op) { return op & 0xF; }
inline uint32_t FieldM(uint32_t op) { return (op >> 4) & 0xF; }
inline bool IsFpu(uint32_t op) { return (op >> 12) == 0xF; }
// The one-operand FPU group keeps its register in bits 8-11 and selects the operation with bits
// 4-7. For 0xF36D, Low is 0xD and FieldM is 6, which is FSQRT on register 3.
inline bool IsFpuUnary(uint32_t op, uint32_t m) { return IsFpu(op) && Low(op) == 0xD && FieldM(op) == m; }

// clang-format off
const Difference kDifferences[] = {
    // Floating-point texts follow the current FPSCR, which objdump does not know.
    {[](uint32_t op) { return IsFpu(op) && Low(op) <= 5 && (op & 0x110) != 0; }, DOUBLE, Kind::OursUnknown,
     "PR=1: FADD, FSUB, FMUL, FDIV, FCMP/EQ and FCMP/GT with an odd register number are reserved"},
    {[](uint32_t op) { return (IsFpuUnary(op, 2) || IsFpuUnary(op, 3) || IsFpuUnary(op, 4) || IsFpuUnary(op, 5) ||
                               IsFpuUnary(op, 6)) && (op & 0x100) != 0; }, DOUBLE, Kind::OursUnknown,
     "PR=1: FLOAT, FTRC, FNEG, FABS and FSQRT of an odd register number are reserved"},
    {[](uint32_t op) { return IsFpuUnary(op, 7) || IsFpuUnary(op, 8) || IsFpuUnary(op, 9) || IsFpuUnary(op, 0xE); },
     DOUBLE, Kind::OursUnknown, "PR=1: FSRRA, FLDI0, FLDI1 and FIPR are shown only with PR=0"},
    {[](uint32_t op) { return IsFpuUnary(op, 0xF) && ((op & 0x100) == 0 || (op & 0x300) == 0x100 ||
                                                      op == 0xF3FD || op == 0xFBFD); },
     DOUBLE, Kind::OursUnknown, "PR=1: FSCA, FTRV, FSCHG and FRCHG are shown only with PR=0"},
    {[](uint32_t op) { return IsFpu(op) && Low(op) == 0xE; }, DOUBLE, Kind::OursUnknown,
     "PR=1: FMAC is shown only with PR=0"},
    {[](uint32_t op) { return (IsFpuUnary(op, 0xA) || IsFpuUnary(op, 0xB)) && (op & 0x100) == 0; }, PLAIN | PAIRS,
     Kind::OursUnknown, "PR=0: FCNVSD and FCNVDS are shown only with PR=1"},
    // SGR has only its store forms on the SH-4 (the load forms are reserved).
    {[](uint32_t op) { return (op & 0xF0FF) == 0x403A || (op & 0xF0FF) == 0x4036; }, ALL, Kind::OursUnknown,
     "LDC Rm,SGR and LDC.L @Rm+,SGR are reserved on the SH-4"},
};
// clang-format on

const Difference* FindDifference(uint32_t op, Mode mode) {
    // The first matching entry wins, and its address is the key under which the test counts uses.
    // An entry wholly covered by earlier ones would therefore be reported as never seen.
    for (const Difference& d : kDifferences)
        if ((d.modes & mode) && d.applies(op)) return &d;
    return nullptr;
}

std::string Lower(std::string s) {
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a plain char can hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Operands split at commas outside parentheses.
std::vector<std::string> SplitOperands(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    // Depth keeps the comma of an indexed address inside its operand: "@(H'3,R1),R0" yields
    // "@(H'3,R1)" and "R0".
    int depth = 0;
    for (char c : s) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last operand has no comma after it to push it. An empty string yields no operands at
    // all, which leaves an instruction such as NOP as its bare mnemonic.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string HexText(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Gives the factor that turns our displacement, counted in operands, into objdump's byte
// displacement. It expects a lower-case mnemonic; one without a size suffix, or with another
// suffix as in "bt.s", gives 1.
int AccessSize(const std::string& mnemonic) {
    if (mnemonic.size() > 2 && mnemonic[mnemonic.size() - 2] == '.') {
        switch (mnemonic.back()) {
        case 'b': return 1;
        case 'w': return 2;
        case 'l': return 4;
        }
    }
    return 1;
}

// Our register names in objdump's form: objdump does not follow FPSCR, so a
// DR or XD pair is named by its first FR register.
std::string MapRegister(const std::string& op, const std::string& mnemonic) {
    // For these three mnemonics the pair name stays, as objdump prints it there too.
    bool keepsPairs = mnemonic == "fcnvsd" || mnemonic == "fcnvds" || mnemonic == "fsca";
    if (!keepsPairs && op.size() > 2 && (op.rfind("dr", 0) == 0 || op.rfind("xd", 0) == 0) &&
        std::isdigit(static_cast<unsigned char>(op[2]))) {
        // An XD pair is encoded with the low register bit set, so its number goes up by one: "dr4"
        // becomes "fr4" and "xd4" becomes "fr5".
        int k = std::atoi(op.c_str() + 2);
        return "fr" + std::to_string(op[0] == 'x' ? k + 1 : k);
    }
    return op;
}

// Our text ("MNEMONIC operands ; comment") in objdump's form.
std::string OursCanonical(const std::string& text) {
    // The comment is kept apart instead of dropped, because a PC-relative operand takes its target
    // address from it further down.
    std::string body = text, comment;
    size_t semi = text.find(" ; ");
    if (semi != std::string::npos) {
        body = text.substr(0, semi);
        comment = text.substr(semi + 3);
    }
    size_t space = body.find(' ');
    std::string mnemonic = Lower(body.substr(0, space));
    std::string operands = space == std::string::npos ? "" : body.substr(space + 1);
    // These suffixes are respelled before the operands are handled, since MapRegister and
    // AccessSize both look at the mnemonic in its final form.
    if (mnemonic == "bt/s") mnemonic = "bt.s";
    if (mnemonic == "bf/s") mnemonic = "bf.s";
    if (mnemonic == "fmov.s") mnemonic = "fmov";
    std::string out = mnemonic;
    std::vector<std::string> ops = SplitOperands(operands);
    for (size_t i = 0; i < ops.size(); ++i) {
        std::string o = ops[i];
        if (o.rfind("#H'", 0) == 0) {
            uint32_t v = uint32_t(std::strtoul(o.c_str() + 3, nullptr, 16));
            // Eleven characters mean "#H'" plus eight digits, a sign-extended immediate that
            // objdump prints as signed: "#H'FFFFFFFF" becomes "#-1". A shorter one is unsigned, so
            // "#H'FF" becomes "#255".
            o = "#" + (o.size() == 11 ? std::to_string(int32_t(v)) : std::to_string(v));
        } else if (o.rfind("@(H'", 0) == 0) {
            size_t comma = o.find(',');
            uint32_t v = uint32_t(std::strtoul(o.c_str() + 4, nullptr, 16));
            // The length leaves out the closing parenthesis. With MOV.L, "@(H'3,R1)" has base "R1"
            // and becomes "@(12,r1)".
            std::string base = o.substr(comma + 1, o.size() - comma - 2);
            // objdump shows the resolved address in place of a PC displacement, so the
            // displacement is discarded and the address at the start of our comment is used.
            if (base == "PC") o = HexText(uint32_t(std::strtoul(comment.c_str(), nullptr, 16)));
            else o = "@(" + std::to_string(v * AccessSize(mnemonic)) + "," + Lower(base) + ")";
        } else if (o.rfind("H'", 0) == 0) {
            o = HexText(uint32_t(std::strtoul(o.c_str() + 2, nullptr, 16)));
        } else {
            o = MapRegister(Lower(o), mnemonic);
        }
        out += (i == 0 ? " " : ",") + o;
    }
    return out;
}

// objdump's text without its comment, mnemonic and operands joined by one blank.
std::string TheirsCanonical(const std::string& text) {
    std::string t = text;
    // In SH assembly "!" opens a comment. Cutting there leaves blanks behind the operands, which
    // have to go before the texts are compared.
    size_t bang = t.find('!');
    if (bang != std::string::npos) t = t.substr(0, bang);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    size_t tab = t.find('\t');
    if (tab == std::string::npos) return t;
    return t.substr(0, tab) + " " + t.substr(tab + 1);
}

// objdump's text per opcode for the file of all opcodes at BASE.
std::map<uint32_t, std::string> RunObjdump(std::string* error) {
    std::map<uint32_t, std::string> texts;
    // The process id keeps test processes running at the same time in one directory from
    // overwriting or removing each other's file.
    std::string file = "all_opcodes_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(file.c_str(), "wb");
    for (uint32_t op = 0; op < 65536; ++op) {
        // Low byte first, to match the -EL option given to objdump.
        uint8_t b[2] = {uint8_t(op), uint8_t(op >> 8)};
        std::fwrite(b, 1, 2, f);
    }
    std::fclose(f);
    // Without -z objdump skips runs of zero bytes, and the caller needs a line for every opcode.
    // Redirecting stderr puts the tool's own message into the error text.
    std::string cmd = "sh4-linux-gnu-objdump -D -z -b binary -m sh4 -EL --adjust-vma=0x8c010000 " + file + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        *error = "cannot start sh4-linux-gnu-objdump";
        return texts;
    }
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    // The output has been read to its end before this wait. A missing tool also shows up here, as
    // a nonzero status from the shell, because popen itself still succeeds.
    int status = pclose(p);
    std::remove(file.c_str());
    if (status != 0) {
        *error = "sh4-linux-gnu-objdump failed (install binutils-sh4-linux-gnu): " + all.substr(0, 400);
        return texts;
    }
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        // "8c010004:\t02 00       \tstc\tsr,r0"
        size_t colon = line.find(":\t");
        // Headings and blank lines have no ":\t" and are skipped. In the sample line the second
        // tab ends the byte column, so "stc\tsr,r0" is stored under (0x8c010004 - BASE) / 2 = 2.
        if (colon == std::string::npos) continue;
        uint32_t address = uint32_t(std::strtoul(line.c_str(), nullptr, 16));
        size_t second = line.find('\t', colon + 2);
        if (second == std::string::npos || address < BASE) continue;
        texts[(address - BASE) / 2] = line.substr(second + 1);
    }
    return texts;
}

class ObjdumpComparison : public sh4test::Sh4Fixture, public ::testing::WithParamInterface<Mode> {
protected:
    void SetUp() override {
        // The base set-up goes first so that the memory and register values written here are the
        // ones in force. The registers point above the opcode range, clear of the code being
        // disassembled.
        Sh4Fixture::SetUp();
        for (uint32_t op = 0; op < 65536; ++op) sh4test::Poke16(BASE + 2 * op, uint16_t(op));
        for (int i = 0; i < 16; ++i) g_Sh4Registers.R[i] = 0x8C0F0000u + 0x100u * i;
        g_Sh4Registers.GBR = 0x8C0E0000;
        g_Sh4Registers.FPSCR = FpscrOf(GetParam());
    }
};

// Text after "0x<address>: <opcode>  ".
std::string TextAt(uint32_t address) {
    RefString line = SH4::Disassemble(address);
    std::string s = line.CStr();
    // The prefix is 18 characters: ten for the address, two for colon and blank, four for the
    // opcode and two blanks. A shorter line is returned whole.
    return s.size() > 18 ? s.substr(18) : s;
}
std::string InstructionText(uint32_t op) { return TextAt(BASE + 2 * op); }

TEST_P(ObjdumpComparison, AllOpcodesAgreeExceptTheListedForms) {
    std::string error;
    std::map<uint32_t, std::string> theirs = RunObjdump(&error);
    ASSERT_TRUE(error.empty()) << error;
    // This also protects the loop below, where theirs[op] would silently insert an empty text for
    // a missing opcode.
    ASSERT_EQ(theirs.size(), 65536u) << "objdump listing incomplete";
    Mode mode = GetParam();
    std::map<const Difference*, int> used;
    int mismatches = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        std::string ours = InstructionText(op);
        std::string t = TheirsCanonical(theirs[op]);
        bool oursUnknown = ours.rfind("??", 0) == 0;
        bool theirsUnknown = t.rfind(".word", 0) == 0;
        std::string o = oursUnknown ? "" : OursCanonical(ours);
        // Two unknowns count as agreement, one unknown never does, and two named instructions must
        // match character for character.
        bool agree = oursUnknown ? theirsUnknown : (!theirsUnknown && o == t);
        const Difference* d = FindDifference(op, mode);
        if (agree) {
            // A listed opcode that agrees is a failure too, so the table cannot excuse more than
            // it has to.
            if (d && mismatches < 40) {
                ADD_FAILURE() << std::hex << "opcode 0x" << op << " agrees but is listed: " << d->reason;
                ++mismatches;
            }
            continue;
        }
        Kind kind = oursUnknown ? Kind::OursUnknown : theirsUnknown ? Kind::TheirsUnknown : Kind::Differs;
        if (d && d->kind == kind) {
            ++used[d];
            continue;
        }
        // Counting goes on past 40, but messages stop there, so that one systematic difference
        // does not flood the log.
        if (++mismatches <= 40)
            ADD_FAILURE() << std::hex << "opcode 0x" << op << ": ours \"" << ours << "\" -> \"" << o
                          << "\", objdump \"" << theirs[op] << "\" -> \"" << t << "\"";
    }
    for (const Difference& d : kDifferences)
        if ((d.modes & mode) && !used.count(&d)) ADD_FAILURE() << "listed difference never seen: " << d.reason;
}

INSTANTIATE_TEST_SUITE_P(Fpscr, ObjdumpComparison, ::testing::Values(PLAIN, DOUBLE, PAIRS),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == PLAIN ? "Pr0Sz0" : info.param == DOUBLE ? "Pr1" : "Sz1");
                         });

// The disassembler names exactly the opcodes of the instruction table, with
// the PR-dependent conversions and the reserved opcode 0x0000 (run as NOP).
TEST(DisassemblerCoverage, NamesExactlyTheInstructionTable) {
    // No fixture runs for this test, so it prepares the registers and page handlers itself before
    // Poke16 and the disassembler use guest memory.
    std::memset(&g_Sh4Registers, 0, sizeof g_Sh4Registers);
    MMAP::ResetPageHandlers();
    for (uint32_t fpscr : {0u, FPSCR_PR}) {
        g_Sh4Registers.FPSCR = fpscr;
        for (uint32_t op = 0; op < 65536; ++op) {
            sh4test::Poke16(BASE, uint16_t(op));
            std::string text = TextAt(BASE);
            bool named = text.rfind("??", 0) != 0;
            // A negative index means no form claims the opcode, so it must be checked before
            // g_OpcodeForms is indexed.
            int32_t form = SH4::FormIndexOf(op);
            bool defined = form >= 0 && op != 0;
            std::string name = form >= 0 ? SH4::g_OpcodeForms[form].name : "";
            // Forms shown only in one precision mode.
            bool doubleOnly = name == "Fcnvsd" || name == "Fcnvds";
            bool singleOnly = name == "Fsrra" || name == "Fldi0" || name == "Fldi1" || name == "Fipr" ||
                              name == "Fsca" || name == "Ftrv" || name == "Fschg" || name == "Frchg" ||
                              name == "Fmac";
            bool twoPairs = name == "Fadd" || name == "Fsub" || name == "Fmul" || name == "Fdiv" ||
                            name == "FcmpEq" || name == "FcmpGt";
            // The conversions fall under two rules: 0xF0AD is named only with PR=1, and 0xF1AD in
            // neither mode because its register number is odd.
            bool onePair = name == "Float" || name == "Ftrc" || name == "Fneg" || name == "Fabs" ||
                           name == "Fsqrt" || doubleOnly;
            bool expected = defined;
            if (fpscr == 0 && doubleOnly) expected = false;
            if (fpscr != 0 && singleOnly) expected = false;
            // With PR=1 a DR operand needs an even register number.
            if (fpscr != 0 && twoPairs && (op & 0x110)) expected = false;
            if (fpscr != 0 && onePair && (op & 0x100)) expected = false;
            EXPECT_EQ(named, expected) << std::hex << "opcode 0x" << op << " fpscr 0x" << fpscr << ": " << text;
        }
    }
}

}  // namespace
