// MMU-set translators of the floating-point moves to and from memory. The
// transfer size follows FPSCR.SZ at run time, so a block serves both
// modes. A 64-bit access translates its second word on its own: a pair at
// an address that is not 8-byte aligned may cross into another page.
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"

namespace SH4::r {

namespace {

using namespace X86;

Sh4Registers& r = g_Sh4Registers;

inline uint32_t* Single(uint32_t field) { return &r.FR[field ^ 1]; }
inline uint32_t* Pair(uint32_t field) { return (field & 1) ? &r.XF[field & 14] : &r.FR[field & 14]; }

enum Addressing { PLAIN, INDEXED, POST_INC, PRE_DEC };

// EAX := the virtual address of the access (pre-decrement by `size`).
void Address(Addressing mode, uint32_t* base, int32_t size) {
    MovRegMem(EAX, base);
    if (mode == INDEXED) AluRegMem(ALU_ADD, EAX, &r.R[0]);
    if (mode == PRE_DEC) AluRegImm(ALU_SUB, EAX, size);
}

// Physical addresses of the first word into `first` and, for a pair, of
// the second into `second`; exit 3 on a fault, before any register changed.
void TranslateBoth(Addressing mode, uint32_t* base, int32_t size, bool write, int32_t first, int32_t second) {
    int32_t (*translate)(uint32_t) = write ? MMU::TranslateWrite : MMU::TranslateRead;
    Address(mode, base, size);
    PushReg(EAX);
    CallRel(reinterpret_cast<const void*>(translate));
    AluRegImm8(ALU_ADD, ESP, 4);
    TestRegReg(EAX, EAX);
    JumpToLabelList(3, CC_NE, JUMP_NEAR);
    MovRegMem(first, &g_Sh4RunState.physicalAddress);
    if (size == 8) {
        Address(mode, base, size);
        AluRegImm(ALU_ADD, EAX, 4);
        PushReg(EAX);
        CallRel(reinterpret_cast<const void*>(translate));
        AluRegImm8(ALU_ADD, ESP, 4);
        TestRegReg(EAX, EAX);
        JumpToLabelList(3, CC_NE, JUMP_NEAR);
        MovRegMem(second, &g_Sh4RunState.physicalAddress);
    }
}

void ReadWordAt(int32_t physical, uint32_t* dst) {
    PushReg(physical);
    ShiftRegImm(SHIFT_SHR, physical, 16);
    EmitMmuHandlerCall(physical, ReadTable(4));
    AluRegImm8(ALU_ADD, ESP, 4);
    MovMemReg(dst, EAX);
}

void WriteWordAt(int32_t physical, const uint32_t* src) {
    PushMem(src, SIZE32);
    PushReg(physical);
    ShiftRegImm(SHIFT_SHR, physical, 16);
    EmitMmuHandlerCall(physical, WriteTable(4));
    AluRegImm8(ALU_ADD, ESP, 8);
}

// One size of the access: translate, then the register update, then the
// page calls.
void LoadSized(Addressing mode, uint32_t* base, uint32_t n, int32_t size) {
    TranslateBoth(mode, base, size, false, ESI, EDI);
    if (mode == POST_INC) AluMemImm(ALU_ADD, base, SIZE32, size);
    if (size == 8) {
        ReadWordAt(ESI, Pair(n) + 1);
        ReadWordAt(EDI, Pair(n));
    } else {
        ReadWordAt(ESI, Single(n));
    }
}

void StoreSized(Addressing mode, uint32_t* base, uint32_t m, int32_t size) {
    TranslateBoth(mode, base, size, true, EDI, ESI);
    if (mode == PRE_DEC) AluMemImm(ALU_SUB, base, SIZE32, size);
    if (size == 8) {
        WriteWordAt(EDI, Pair(m) + 1);
        WriteWordAt(ESI, Pair(m));
    } else {
        WriteWordAt(EDI, Single(m));
    }
}

// Both sizes, chosen by FPSCR.SZ when the code runs.
template <typename F>
void BySize(F sized) {
    TestMemImm(&r.FPSCR, SIZE32, int32_t(FPSCR_SZ));
    JumpToLabelSlot(5, CC_NE, JUMP_NEAR);
    sized(4);
    JumpToLabelSlot(6, JUMP_ALWAYS, JUMP_NEAR);
    BindLabelSlot(5);
    sized(8);
    BindLabelSlot(6);
}

}  // namespace

void TranslateMmuFmovLoad() { BySize([](int32_t size) { LoadSized(PLAIN, RegAddr(FieldM()), FieldN(), size); }); }
void TranslateMmuFmovLoadIndexed() {
    BySize([](int32_t size) { LoadSized(INDEXED, RegAddr(FieldM()), FieldN(), size); });
}
void TranslateMmuFmovLoadPostInc() {
    BySize([](int32_t size) { LoadSized(POST_INC, RegAddr(FieldM()), FieldN(), size); });
}
void TranslateMmuFmovStore() { BySize([](int32_t size) { StoreSized(PLAIN, RegAddr(FieldN()), FieldM(), size); }); }
void TranslateMmuFmovStoreIndexed() {
    BySize([](int32_t size) { StoreSized(INDEXED, RegAddr(FieldN()), FieldM(), size); });
}
void TranslateMmuFmovStorePreDec() {
    BySize([](int32_t size) { StoreSized(PRE_DEC, RegAddr(FieldN()), FieldM(), size); });
}

}  // namespace SH4::r
