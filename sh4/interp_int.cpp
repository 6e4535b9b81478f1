// Interpreter: integer data transfer, arithmetic, logic, compare and shift
// instructions.
#include "sh4/interp.h"

namespace SH4 {

using namespace interp;
using MMAP::Read16;
using MMAP::Read32;
using MMAP::Read8;
using MMAP::Write16;
using MMAP::Write32;
using MMAP::Write8;

namespace {

Sh4Registers& r = g_Sh4Registers;

inline uint32_t& Rn() { return r.R[FieldN()]; }
inline uint32_t& Rm() { return r.R[FieldM()]; }

// The memory forms read their register fields as bytes of the opcode word
// (low byte first), each zero-extended into a full register: fewer steps
// before the address is known. The register forms keep the shift and mask,
// whose single word load is quicker to follow a just-stored opcode when one
// instruction waits for the result of the one before.
template <int Byte>
inline uint32_t OpcodeByte() {
    uint32_t b;
    asm("movzbl %1, %0" : "=r"(b) : "m"(reinterpret_cast<const uint8_t*>(&g_Sh4RunState.opcode)[Byte]));
    return b;
}
inline uint32_t MemFieldN() { return OpcodeByte<1>() & 15; }
inline uint32_t MemFieldM() { return OpcodeByte<0>() >> 4; }
inline uint32_t& MemRn() { return r.R[MemFieldN()]; }
inline uint32_t& MemRm() { return r.R[MemFieldM()]; }

template <int Size>
inline uint32_t LoadSigned(uint32_t a) {
    if constexpr (Size == 1) return uint32_t(int32_t(int8_t(Read8(a))));
    else if constexpr (Size == 2) return uint32_t(int32_t(int16_t(Read16(a))));
    else return Read32(a);
}
template <int Size>
inline void StoreSized(uint32_t a, uint32_t v) {
    if constexpr (Size == 1) Write8(a, v & 0xFF);
    else if constexpr (Size == 2) Write16(a, v & 0xFFFF);
    else Write32(a, v);
}

// Loads and stores try the direct RAM access first; the general path
// (translate call, then the page handler) is kept out of line.
template <int Size>
inline uint32_t HostLoadSigned(const uint8_t* p) {
    if constexpr (Size == 1) return uint32_t(int32_t(int8_t(*p)));
    else if constexpr (Size == 2) return uint32_t(int32_t(int16_t(HostLoad16(p))));
    else return HostLoad32(p);
}
template <int Size>
inline void HostStoreSized(uint8_t* p, uint32_t v) {
    if constexpr (Size == 1) *p = uint8_t(v);
    else if constexpr (Size == 2) HostStore16(p, v);
    else HostStore32(p, v);
}

// Out-of-line halves of Load and Store: through the MMU (translation on, or
// a user access above P0), or through the page handler of an identity access.
template <int Size>
__attribute__((noinline, regparm(3))) void LoadTranslated(uint32_t a, uint32_t dst) {
    if (MMU::TranslateRead(a)) return;
    r.R[dst] = LoadSigned<Size>(g_Sh4RunState.physicalAddress);
}
template <int Size>
__attribute__((noinline, regparm(3))) void LoadPhysical(uint32_t a, uint32_t dst) {
    r.R[dst] = LoadSigned<Size>(a);
}
template <int Size>
__attribute__((noinline, regparm(3))) void StoreTranslated(uint32_t a, uint32_t v) {
    if (MMU::TranslateWrite(a)) return;
    StoreSized<Size>(g_Sh4RunState.physicalAddress, v);
}
template <int Size>
__attribute__((noinline, regparm(3))) void StorePhysical(uint32_t a, uint32_t v) {
    StoreSized<Size>(a, v);
}

// dst is a register number.
template <int Size>
inline void Load(uint32_t a, uint32_t dst) {
    if (__builtin_expect(!DataIsIdentity(a), 0)) {
        ZK_COLD_CALL(&LoadTranslated<Size>, a, dst);
    } else if (const uint8_t* p = RamPageForRead<Size>(a)) {
        r.R[dst] = HostLoadSigned<Size>(p);
    } else {
        ZK_COLD_CALL(&LoadPhysical<Size>, a, dst);
    }
}
template <int Size>
inline void Store(uint32_t a, uint32_t v) {
    if (__builtin_expect(!DataIsIdentity(a), 0)) {
        ZK_COLD_CALL(&StoreTranslated<Size>, a, v);
    } else if (uint8_t* p = RamPageForWrite<Size>(a)) {
        HostStoreSized<Size>(p, v);
    } else {
        ZK_COLD_CALL(&StorePhysical<Size>, a, v);
    }
}

template <int Size>
__attribute__((noinline, regparm(3))) void StorePreDecThrough() {
    uint32_t n = MemFieldN(), m = MemFieldM();
    uint32_t a = r.R[n] - Size;
    if (TranslateForWrite(a)) return;
    r.R[n] -= Size;
    StoreSized<Size>(a, r.R[m]);
}
template <int Size>
inline void StorePreDec() {
    uint32_t n = MemFieldN(), m = MemFieldM();
    uint32_t a = r.R[n] - Size;
    if (uint8_t* p = RamForWrite<Size>(a)) {
        r.R[n] = a;
        HostStoreSized<Size>(p, r.R[m]);
        return;
    }
    ZK_COLD_CALL(&StorePreDecThrough<Size>, 0, 0);
}

template <int Size>
__attribute__((noinline, regparm(3))) void LoadPostIncThrough() {
    uint32_t n = MemFieldN(), m = MemFieldM();
    uint32_t a = r.R[m];
    if (TranslateForRead(a)) return;
    r.R[n] = LoadSigned<Size>(a);
    if (n != m) r.R[m] += Size;
}
template <int Size>
inline void LoadPostInc() {
    uint32_t n = MemFieldN(), m = MemFieldM();
    uint32_t a = r.R[m];
    if (const uint8_t* p = RamForRead<Size>(a)) {
        // With n = m the loaded value wins over the increment.
        uint32_t v = HostLoadSigned<Size>(p);
        r.R[m] = a + Size;
        r.R[n] = v;
        return;
    }
    ZK_COLD_CALL(&LoadPostIncThrough<Size>, 0, 0);
}

// Read-modify-write of the byte at GBR + R0.
template <typename F>
inline void GbrByteOp(F f) {
    uint32_t a = r.GBR + r.R[0];
    if (TranslateForWrite(a)) return;
    Write8(a, f(Read8(a)) & 0xFF);
}

}  // namespace

void OpMov() { Rn() = Rm(); }
void OpMovImm() { Rn() = uint32_t(SImm8()); }
void OpMovt() { Rn() = GetT(); }
void OpMova() { r.R[0] = ((r.PC - 2) & ~3u) + 4 + Imm8() * 4; }

void OpMovBStore() { Store<1>(MemRn(), MemRm()); }
void OpMovWStore() { Store<2>(MemRn(), MemRm()); }
void OpMovLStore() { Store<4>(MemRn(), MemRm()); }
void OpMovBLoad() { Load<1>(MemRm(), MemFieldN()); }
void OpMovWLoad() { Load<2>(MemRm(), MemFieldN()); }
void OpMovLLoad() { Load<4>(MemRm(), MemFieldN()); }
void OpMovBStorePreDec() { StorePreDec<1>(); }
void OpMovWStorePreDec() { StorePreDec<2>(); }
void OpMovLStorePreDec() { StorePreDec<4>(); }
void OpMovBLoadPostInc() { LoadPostInc<1>(); }
void OpMovWLoadPostInc() { LoadPostInc<2>(); }
void OpMovLLoadPostInc() { LoadPostInc<4>(); }
void OpMovBStoreIndexed() { Store<1>(r.R[0] + MemRn(), MemRm()); }
void OpMovWStoreIndexed() { Store<2>(r.R[0] + MemRn(), MemRm()); }
void OpMovLStoreIndexed() { Store<4>(r.R[0] + MemRn(), MemRm()); }
void OpMovBLoadIndexed() { Load<1>(r.R[0] + MemRm(), MemFieldN()); }
void OpMovWLoadIndexed() { Load<2>(r.R[0] + MemRm(), MemFieldN()); }
void OpMovLLoadIndexed() { Load<4>(r.R[0] + MemRm(), MemFieldN()); }
void OpMovLStoreDisp() { Store<4>(MemRn() + (Opcode() & 15) * 4, MemRm()); }
void OpMovLLoadDisp() { Load<4>(MemRm() + (Opcode() & 15) * 4, MemFieldN()); }
// The byte and word forms with a 4-bit displacement take their register from bits 4-7.
void OpMovBStoreDisp() { Store<1>(MemRm() + (Opcode() & 15), r.R[0]); }
void OpMovWStoreDisp() { Store<2>(MemRm() + (Opcode() & 15) * 2, r.R[0]); }
void OpMovBLoadDisp() { Load<1>(MemRm() + (Opcode() & 15), 0); }
void OpMovWLoadDisp() { Load<2>(MemRm() + (Opcode() & 15) * 2, 0); }
void OpMovBStoreGbr() { Store<1>(r.GBR + Imm8(), r.R[0]); }
void OpMovWStoreGbr() { Store<2>(r.GBR + Imm8() * 2, r.R[0]); }
void OpMovLStoreGbr() { Store<4>(r.GBR + Imm8() * 4, r.R[0]); }
void OpMovBLoadGbr() { Load<1>(r.GBR + Imm8(), 0); }
void OpMovWLoadGbr() { Load<2>(r.GBR + Imm8() * 2, 0); }
void OpMovLLoadGbr() { Load<4>(r.GBR + Imm8() * 4, 0); }
void OpMovWLoadPcRel() { Load<2>(r.PC + 2 + Imm8() * 2, MemFieldN()); }
void OpMovLLoadPcRel() { Load<4>(((r.PC - 2) & ~3u) + 4 + Imm8() * 4, MemFieldN()); }

void OpAdd() { Rn() += Rm(); }
void OpAddImm() { Rn() += uint32_t(SImm8()); }
void OpSub() { Rn() -= Rm(); }
void OpNeg() { Rn() = 0 - Rm(); }
void OpExtsB() { Rn() = uint32_t(int32_t(int8_t(Rm()))); }
void OpExtsW() { Rn() = uint32_t(int32_t(int16_t(Rm()))); }
void OpExtuB() { Rn() = Rm() & 0xFF; }
void OpExtuW() { Rn() = Rm() & 0xFFFF; }

// T travels through the host carry flag: shifting SR right by one puts T in
// CF, the operation leaves its carry or borrow there, and a rotate through
// carry returns it to bit 0. Fewer registers than the C forms of the carry.
#define ZK_THROUGH_T(op, v, src) \
    asm("shrl $1, %[sr]\n\t" op " %[m], %[val]\n\trcll $1, %[sr]" : [val] "+rm"(v), [sr] "+r"(sr) : [m] "r"(src) : "cc")
// One-bit shift or rotate of Rn, T going in and out through the host carry.
#define ZK_SHIFT_T(op)                                                                              \
    do {                                                                                            \
        uint32_t& n = Rn();                                                                         \
        uint32_t v = n, sr = r.SR;                                                                  \
        asm("shrl $1, %[sr]\n\t" op " $1, %[val]\n\trcll $1, %[sr]" : [val] "+r"(v), [sr] "+r"(sr) : : "cc"); \
        n = v;                                                                                      \
        r.SR = sr;                                                                                  \
    } while (0)

void OpAddc() {
    uint32_t sr = r.SR;
    ZK_THROUGH_T("adcl", Rn(), Rm());
    r.SR = sr;
}
void OpSubc() {
    uint32_t sr = r.SR;
    ZK_THROUGH_T("sbbl", Rn(), Rm());
    r.SR = sr;
}
// T := borrow of 0 - Rm - T, that is Rm != 0 or T was 1.
void OpNegc() {
    uint32_t v = 0, sr = r.SR;
    ZK_THROUGH_T("sbbl", v, Rm());
    Rn() = v;
    r.SR = sr;
}
void OpAddv() {
    uint32_t n = Rn(), m = Rm(), s = n + m;
    Rn() = s;
    SetT((~(n ^ m) & (n ^ s)) >> 31);
}
void OpSubv() {
    uint32_t n = Rn(), m = Rm(), s = n - m;
    Rn() = s;
    SetT(((n ^ m) & (n ^ s)) >> 31);
}
void OpDt() {
    uint32_t v = --Rn();
    SetT(v == 0);
}

void OpMulL() { r.MACL = Rn() * Rm(); }
void OpMulsW() { r.MACL = uint32_t(int32_t(int16_t(Rn())) * int32_t(int16_t(Rm()))); }
void OpMuluW() { r.MACL = (Rn() & 0xFFFF) * (Rm() & 0xFFFF); }
void OpDmulsL() {
    uint64_t p = uint64_t(int64_t(int32_t(Rn())) * int64_t(int32_t(Rm())));
    r.MACL = uint32_t(p);
    r.MACH = uint32_t(p >> 32);
}
void OpDmuluL() {
    uint64_t p = uint64_t(Rn()) * Rm();
    r.MACL = uint32_t(p);
    r.MACH = uint32_t(p >> 32);
}

// Both operand addresses are translated before either is read, so an MMU
// exception on the second one leaves every register as it was.
void OpMacL() {
    uint32_t n = FieldN(), m = FieldM();
    // With m = n the first increment happens before the second read, so
    // MAC.L @R4+,@R4+ multiplies the longs at A and A + 4.
    uint32_t am = r.R[m], an = r.R[n] + (m == n ? 4 : 0);
    if (TranslateForRead(am)) return;
    if (TranslateForRead(an)) return;
    int64_t p = int64_t(int32_t(Read32(am))) * int64_t(int32_t(Read32(an)));
    if (!(r.SR & SR_S)) {
        uint64_t mac = ((uint64_t(r.MACH) << 32) | r.MACL) + uint64_t(p);
        r.MACL = uint32_t(mac);
        r.MACH = uint32_t(mac >> 32);
    } else {
        // 48-bit saturating accumulator: MACH contributes its low 16 bits.
        int64_t acc = int64_t((uint64_t(r.MACH & 0xFFFF) << 32) | r.MACL) + p;
        int32_t h = int32_t(acc >> 32);
        if (h < -0x8000) {
            r.MACH = 0x00008000;
            r.MACL = 0;
        } else if (h > 0x7FFF) {
            r.MACH = 0x00007FFF;
            r.MACL = 0xFFFFFFFF;
        } else {
            r.MACH = uint32_t(h);
            r.MACL = uint32_t(acc);
        }
    }
    r.R[m] += 4;
    r.R[n] += 4;
}

void OpMacW() {
    uint32_t n = FieldN(), m = FieldM();
    uint32_t am = r.R[m], an = r.R[n] + (m == n ? 2 : 0);
    if (TranslateForRead(am)) return;
    if (TranslateForRead(an)) return;
    int32_t p = int32_t(int16_t(Read16(am))) * int32_t(int16_t(Read16(an)));
    if (!(r.SR & SR_S)) {
        uint64_t mac = ((uint64_t(r.MACH) << 32) | r.MACL) + uint64_t(int64_t(p));
        r.MACL = uint32_t(mac);
        r.MACH = uint32_t(mac >> 32);
    } else {
        int64_t s = int64_t(int32_t(r.MACL)) + p;
        if (s < INT32_MIN) s = INT32_MIN;
        if (s > INT32_MAX) s = INT32_MAX;
        r.MACL = uint32_t(int32_t(s));
    }
    r.R[m] += 2;
    r.R[n] += 2;
}

void OpDiv0u() { r.SR &= ~(SR_M | SR_Q | SR_T); }
void OpDiv0s() {
    uint32_t q = Rn() >> 31, m = Rm() >> 31;
    r.SR = (r.SR & ~(SR_M | SR_Q | SR_T)) | (q << 8) | (m << 9) | (q ^ m);
}
void OpDiv1() {
    uint32_t d = Rm();
    uint32_t& rn = Rn();
    uint32_t oldQ = (r.SR >> 8) & 1, M = (r.SR >> 9) & 1;
    uint32_t q = rn >> 31;
    uint32_t v = (rn << 1) | GetT();
    uint32_t c;
    if (oldQ == M) {
        c = v < d;
        v -= d;
    } else {
        uint32_t s = v + d;
        c = s < v;
        v = s;
    }
    rn = v;
    q ^= M ^ c;
    r.SR = (r.SR & ~(SR_Q | SR_T)) | (q << 8) | (q == M ? 1u : 0u);
}

void OpAnd() { Rn() &= Rm(); }
void OpOr() { Rn() |= Rm(); }
void OpXor() { Rn() ^= Rm(); }
void OpNot() { Rn() = ~Rm(); }
void OpTst() { SetT((Rn() & Rm()) == 0); }
void OpAndImm() { r.R[0] &= Imm8(); }
void OpOrImm() { r.R[0] |= Imm8(); }
void OpXorImm() { r.R[0] ^= Imm8(); }
void OpTstImm() { SetT((r.R[0] & Imm8()) == 0); }

void OpTstB() {
    uint32_t a = r.GBR + r.R[0];
    if (TranslateForRead(a)) return;
    SetT((Read8(a) & Imm8()) == 0);
}
void OpAndB() { GbrByteOp([](uint32_t b) { return b & Imm8(); }); }
void OpXorB() { GbrByteOp([](uint32_t b) { return b ^ Imm8(); }); }
void OpOrB() { GbrByteOp([](uint32_t b) { return b | Imm8(); }); }
void OpTasB() {
    uint32_t a = Rn();
    if (TranslateForWrite(a)) return;
    uint32_t b = Read8(a) & 0xFF;
    SetT(b == 0);
    Write8(a, b | 0x80);
}

void OpCmpEq() { SetT(Rn() == Rm()); }
void OpCmpHs() { SetT(Rn() >= Rm()); }
void OpCmpGe() { SetT(int32_t(Rn()) >= int32_t(Rm())); }
void OpCmpHi() { SetT(Rn() > Rm()); }
void OpCmpGt() { SetT(int32_t(Rn()) > int32_t(Rm())); }
void OpCmpPz() { SetT(int32_t(Rn()) >= 0); }
void OpCmpPl() { SetT(int32_t(Rn()) > 0); }
void OpCmpEqImm() { SetT(r.R[0] == uint32_t(SImm8())); }
void OpCmpStr() {
    uint32_t x = Rn() ^ Rm();
    SetT(!(x & 0xFF) || !(x & 0xFF00) || !(x & 0xFF0000) || !(x & 0xFF000000));
}

void OpShll() { ZK_SHIFT_T("shll"); }
void OpShal() { OpShll(); }
void OpShlr() { ZK_SHIFT_T("shrl"); }
void OpShar() { ZK_SHIFT_T("sarl"); }
void OpRotl() { ZK_SHIFT_T("roll"); }
void OpRotr() { ZK_SHIFT_T("rorl"); }
// Through T: the first shift leaves T in CF for the rotate to take in.
void OpRotcl() { ZK_SHIFT_T("rcll"); }
void OpRotcr() { ZK_SHIFT_T("rcrl"); }
void OpShll2() { Rn() <<= 2; }
void OpShll8() { Rn() <<= 8; }
void OpShll16() { Rn() <<= 16; }
void OpShlr2() { Rn() >>= 2; }
void OpShlr8() { Rn() >>= 8; }
void OpShlr16() { Rn() >>= 16; }

void OpShad() {
    int32_t s = int32_t(Rm());
    uint32_t& v = Rn();
    if (s >= 0) v <<= (s & 31);
    else if ((s & 31) == 0) v = uint32_t(int32_t(v) >> 31);
    else v = uint32_t(int32_t(v) >> ((-s) & 31));
}
void OpShld() {
    int32_t s = int32_t(Rm());
    uint32_t& v = Rn();
    if (s >= 0) v <<= (s & 31);
    else if ((s & 31) == 0) v = 0;
    else v >>= ((-s) & 31);
}

#undef ZK_THROUGH_T
#undef ZK_SHIFT_T

void OpSwapB() {
    uint32_t m = Rm();
    Rn() = (m & 0xFFFF0000) | ((m & 0xFF) << 8) | ((m >> 8) & 0xFF);
}
void OpSwapW() {
    uint32_t m = Rm();
    Rn() = (m << 16) | (m >> 16);
}
void OpXtrct() { Rn() = (Rm() << 16) | (Rn() >> 16); }

}  // namespace SH4
