// Blocks of several instructions on core 2 against the interpreter, for
// what the generated code carries from one instruction to the next in
// scratch registers: a register kept in memory that the next instruction
// names again, and the copy of T that a conditional branch right after the
// instruction that set it tests. The other SR bits (S, Q, M) sit around T.
#include <random>
#include <sstream>

#include "translator_fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

// How a form names its operands.
enum class Shape { NM, N, NImm, R0Imm, GbrDisp, None };
struct Form {
    uint16_t bits;
    Shape shape;
};

// Forms across which a value may stay in a scratch register, and forms
// that end it (moves, multiply, dynamic shifts, SR readers, memory).
const Form kForms[] = {
    {0x300C, Shape::NM},   {0x300E, Shape::NM},   {0x300F, Shape::NM},   {0x3008, Shape::NM},
    {0x300A, Shape::NM},   {0x300B, Shape::NM},   {0x2009, Shape::NM},   {0x200B, Shape::NM},
    {0x200A, Shape::NM},   {0x2008, Shape::NM},   {0x3000, Shape::NM},   {0x3002, Shape::NM},
    {0x3003, Shape::NM},   {0x3006, Shape::NM},   {0x3007, Shape::NM},   {0x7000, Shape::NImm},
    {0x4010, Shape::N},    {0x4011, Shape::N},    {0x4015, Shape::N},    {0x4000, Shape::N},
    {0x4020, Shape::N},    {0x4001, Shape::N},    {0x4021, Shape::N},    {0x4004, Shape::N},
    {0x4005, Shape::N},    {0x4024, Shape::N},    {0x4025, Shape::N},    {0x4008, Shape::N},
    {0x4009, Shape::N},    {0x4018, Shape::N},    {0x4019, Shape::N},    {0x4028, Shape::N},
    {0x4029, Shape::N},    {0xC900, Shape::R0Imm}, {0xCB00, Shape::R0Imm}, {0xCA00, Shape::R0Imm},
    {0xC800, Shape::R0Imm}, {0x8800, Shape::R0Imm}, {0x0008, Shape::None}, {0x0018, Shape::None},
    // ending forms
    {0x6003, Shape::NM},   {0x6007, Shape::NM},   {0x600B, Shape::NM},   {0x600A, Shape::NM},
    {0x0007, Shape::NM},   {0x200C, Shape::NM},   {0x400C, Shape::NM},   {0x400D, Shape::NM},
    {0x200D, Shape::NM},   {0x2007, Shape::NM},   {0x3004, Shape::NM},   {0x0029, Shape::N},
    {0x0002, Shape::N},    {0xE000, Shape::NImm}, {0xC200, Shape::GbrDisp}, {0xC600, Shape::GbrDisp},
};
// BT, BF, BT/S, BF/S over the next instruction (the slot of the delayed ones).
const uint16_t kBranches[] = {0x8900, 0x8B00, 0x8D00, 0x8F00};
inline bool Delayed(uint16_t op) { return (op & 0xFD00) == 0x8D00; }

uint16_t Instance(const Form& f, std::mt19937& rng) {
    uint32_t n = rng() % 6, m = rng() % 6, imm = rng() & 0xFF;
    switch (f.shape) {
    case Shape::NM: return uint16_t(f.bits | n << 8 | m << 4);
    case Shape::N: return uint16_t(f.bits | n << 8);
    case Shape::NImm: return uint16_t(f.bits | n << 8 | imm);
    case Shape::R0Imm: return uint16_t(f.bits | imm);
    case Shape::GbrDisp: return uint16_t(f.bits | (imm & 0x3F));  // inside the compared RAM
    case Shape::None: return f.bits;
    }
    return 0x0009;
}

std::string Hex(const std::vector<uint16_t>& body) {
    std::ostringstream o;
    o << std::hex;
    for (uint16_t op : body) o << " " << op;
    return o.str();
}

// Random blocks over R0-R5, where a register named twice stays in memory
// and one named more often gets a host register, with branches that skip
// or delay over the next instruction (never in a slot, never at the end).
TEST_F(Translators, InstructionSequencesAgreeWithTheInterpreter) {
    std::mt19937 rng(20261227);
    std::vector<std::vector<uint16_t>> bodies;
    for (int k = 0; k < 160; ++k) {
        std::vector<uint16_t> body;
        size_t length = 3 + rng() % 6;
        while (body.size() < length) {
            bool slot = !body.empty() && (body.back() & 0xF000) == 0x8000 && Delayed(body.back());
            if (!slot && body.size() + 2 < length && rng() % 4 == 0) body.push_back(kBranches[rng() % 4]);
            else body.push_back(Instance(kForms[rng() % std::size(kForms)], rng));
        }
        bodies.push_back(body);
    }
    std::vector<Case> cases;
    for (int k = 0; k < 3; ++k) {
        Case c{};
        for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
        for (uint32_t r = 0; r < 6; ++r) c.regs[r] = rng() % 2 ? kValues[rng() % std::size(kValues)] : uint32_t(rng());
        c.t = rng() & 1;
        c.srExtra = (rng() % 2 ? SR_S : 0) | (rng() % 2 ? SR_Q : 0) | (rng() % 2 ? SR_M : 0);
        cases.push_back(c);
    }
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (const auto& body : bodies) {
            SCOPED_TRACE(Hex(body));
            EXPECT_EQ(Check("sequence", body, cases, {0, 1, 2, 3, 4, 5}), 0);
        }
    }
}

// Each T-setting form, right before a conditional branch or with an
// instruction between that reads SR, reads memory or emits code of its own;
// S, Q and M set and clear around T.
TEST_F(Translators, ConditionalBranchAfterTheInstructionThatSetT) {
    const uint16_t writers[] = {0x4110, 0x3126, 0x2128, 0x312E, 0x4100, 0x4125, 0x212C,
                                0x312F, 0x612A, 0xC801, 0x4111, 0x0018, 0x2127};
    // none, MOVT R3, STC SR,R3, MOV.L @(4,GBR),R0, ADD #1,R3
    const uint16_t between[] = {0, 0x0329, 0x0302, 0xC601, 0x7301};
    const uint32_t values[] = {0, 1, 0x80000000, 0xFFFFFFFF};
    std::vector<Case> cases;
    for (uint32_t a : values)
        for (uint32_t b : values)
            for (uint32_t extra : {0u, SR_S | SR_Q | SR_M}) {
                Case c{};
                for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                c.regs[1] = a;
                c.regs[2] = b;
                c.t = (a ^ b) & 1;
                c.srExtra = extra;
                cases.push_back(c);
            }
    for (uint32_t w : {0x00000u, 0x00400u, 0x01C00u, 0x15C00u}) {
        Prepare(w);
        for (uint16_t writer : writers)
            for (uint16_t mid : between)
                for (uint16_t branch : kBranches) {
                    std::vector<uint16_t> body = {writer};
                    if (mid) body.push_back(mid);
                    // Taken, a BT/BF skips ADD #1,R2; a BT/S/BF/S runs it
                    // in its slot and skips ADD #2,R2.
                    body.push_back(uint16_t(branch | (Delayed(branch) ? 1 : 0)));
                    body.insert(body.end(), {0x7201, 0x7202, 0x7204});
                    SCOPED_TRACE(Hex(body));
                    EXPECT_EQ(Check("branch after T", body, cases, {1, 2, 3}), 0);
                }
    }
}

// A form that sets T (or carries it through) and a later one that sets it
// again without reading it: with only register forms between, the first T
// is never read. Between them: nothing, forms that leave T alone (also CLRS
// and SETS, which write SR around it), and forms after which the first T
// still counts (MOVT, STC SR, a load). And the writer in the slot of BT/S
// or BF/S, whose taken path skips the second writer and reads T.
TEST_F(Translators, TSetAgainBeforeItIsRead) {
    const uint16_t writers[] = {0x4100, 0x4101, 0x4121, 0x4104, 0x4105, 0x4124, 0x4125,
                                0x4110, 0x312E, 0x312A, 0x312F, 0x312B, 0x612A, 0x3126,
                                0x212C, 0x2128, 0x8801, 0x4111, 0x0018};
    // none, ADD R2,R3, CLRS, SETS, MOVT R3, STC SR,R3, MOV.L @(4,GBR),R0
    const uint16_t between[] = {0, 0x332C, 0x0048, 0x0058, 0x0329, 0x0302, 0xC601};
    // CMP/EQ R2,R3, DIV0U, SHLL R3
    const uint16_t again[] = {0x3320, 0x0019, 0x4300};
    const uint32_t values[] = {0, 1, 0x80000000, 0xFFFFFFFF};
    std::vector<Case> cases;
    for (uint32_t a : values)
        for (uint32_t b : values) {
            Case c{};
            for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
            c.regs[1] = a;
            c.regs[2] = b;
            c.t = (a ^ b ^ (b >> 31)) & 1;
            c.srExtra = (a & 1) ? SR_S | SR_Q | SR_M : 0;
            cases.push_back(c);
        }
    for (uint32_t w : {0x00000u, 0x00400u, 0x01C00u, 0x15C00u}) {
        Prepare(w);
        for (uint16_t writer : writers) {
            for (uint16_t mid : between)
                for (uint16_t next : again) {
                    std::vector<uint16_t> body = {writer};
                    if (mid) body.push_back(mid);
                    body.push_back(next);
                    SCOPED_TRACE(Hex(body));
                    EXPECT_EQ(Check("T set again", body, cases, {1, 2, 3}), 0);
                }
            // Taken, the branch skips CMP/EQ R2,R3 and MOVT R3 reads the
            // slot's T.
            for (uint16_t branch : {0x8D01, 0x8F01}) {
                std::vector<uint16_t> body = {branch, writer, 0x3320, 0x0329, 0x7201};
                SCOPED_TRACE(Hex(body));
                EXPECT_EQ(Check("T set in a slot", body, cases, {1, 2, 3}), 0);
            }
        }
    }
}

// DT, CMP/HI and CMP/HS around their edges (Rn one above Rm, equal, one
// below; DT of 0, 1 and 2), alone and before each conditional branch; SR's
// other bits (RB and BL among them) set and clear around T.
TEST_F(Translators, DecrementAndUnsignedComparesAtTheirEdges) {
    // DT R1, CMP/HI R2,R1, CMP/HS R2,R1, CMP/HI R1,R2, CMP/HS R1,R2
    const uint16_t forms[] = {0x4110, 0x3126, 0x3122, 0x3216, 0x3212};
    const uint32_t values[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    std::vector<Case> cases;
    for (uint32_t a : values)
        for (int32_t d : {-1, 0, 1}) {
            Case c{};
            for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
            c.regs[1] = a;
            c.regs[2] = a + uint32_t(d);
            c.t = a & 1;
            c.srExtra = (d != 0) ? SR_S | SR_Q | SR_M : 0;
            c.srBase = (a & 2) ? 0x700000F0 : 0x400000F0;
            cases.push_back(c);
        }
    for (uint32_t w : {0x00000u, 0x00400u, 0x01C00u, 0x15C00u}) {
        Prepare(w);
        for (uint16_t form : forms) {
            EXPECT_EQ(Check("T as a carry", {form}, cases, {1, 2}), 0);
            for (uint16_t branch : kBranches) {
                std::vector<uint16_t> body = {form, branch, 0x7301, 0x7302};
                SCOPED_TRACE(Hex(body));
                EXPECT_EQ(Check("T as a carry, branch", body, cases, {1, 2, 3}), 0);
            }
        }
    }
}

}  // namespace
