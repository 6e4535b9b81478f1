// Interpreter: integer data transfer, arithmetic, logic, compare and shift
// instructions.
#include "sh4/interp.h"

#include <type_traits>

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
template <class F>
inline uint32_t MemN(F f) {
    if constexpr (std::is_same_v<F, StoredFields>) return OpcodeByte<1>() & 15;
    else return f.N();
}
template <class F>
inline uint32_t MemM(F f) {
    if constexpr (std::is_same_v<F, StoredFields>) return OpcodeByte<0>() >> 4;
    else return f.M();
}
template <class F>
inline uint32_t& MemRn(F f) { return r.R[MemN(f)]; }
template <class F>
inline uint32_t& MemRm(F f) { return r.R[MemM(f)]; }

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
__attribute__((noinline, regparm(3))) void StorePreDecThrough(uint32_t n, uint32_t m) {
    uint32_t a = r.R[n] - Size;
    if (TranslateForWrite(a)) return;
    r.R[n] -= Size;
    StoreSized<Size>(a, r.R[m]);
}
template <int Size, class F>
inline void StorePreDec(F f) {
    uint32_t n = MemN(f), m = MemM(f);
    uint32_t a = r.R[n] - Size;
    if (uint8_t* p = RamForWrite<Size>(a)) {
        r.R[n] = a;
        HostStoreSized<Size>(p, r.R[m]);
        return;
    }
    ZK_COLD_CALL(&StorePreDecThrough<Size>, n, m);
}

template <int Size>
__attribute__((noinline, regparm(3))) void LoadPostIncThrough(uint32_t n, uint32_t m) {
    uint32_t a = r.R[m];
    if (TranslateForRead(a)) return;
    r.R[n] = LoadSigned<Size>(a);
    if (n != m) r.R[m] += Size;
}
template <int Size, class F>
inline void LoadPostInc(F f) {
    uint32_t n = MemN(f), m = MemM(f);
    uint32_t a = r.R[m];
    if (const uint8_t* p = RamForRead<Size>(a)) {
        // With n = m the loaded value wins over the increment.
        uint32_t v = HostLoadSigned<Size>(p);
        r.R[m] = a + Size;
        r.R[n] = v;
        return;
    }
    ZK_COLD_CALL(&LoadPostIncThrough<Size>, n, m);
}

// Read-modify-write of the byte at GBR + R0.
template <typename Op>
inline void GbrByteOp(Op op) {
    uint32_t a = r.GBR + r.R[0];
    if (TranslateForWrite(a)) return;
    Write8(a, op(Read8(a)) & 0xFF);
}

}  // namespace

ZK_HANDLER(Mov) { Rn(f) = Rm(f); }
ZK_HANDLER(MovImm) { Rn(f) = uint32_t(SImm8(f)); }
ZK_HANDLER(Movt) { Rn(f) = GetT(); }
ZK_HANDLER(Mova) { r.R[0] = ((r.PC - 2) & ~3u) + 4 + Imm8(f) * 4; }

ZK_HANDLER(MovBStore) { Store<1>(MemRn(f), MemRm(f)); }
ZK_HANDLER(MovWStore) { Store<2>(MemRn(f), MemRm(f)); }
ZK_HANDLER(MovLStore) { Store<4>(MemRn(f), MemRm(f)); }
ZK_HANDLER(MovBLoad) { Load<1>(MemRm(f), MemN(f)); }
ZK_HANDLER(MovWLoad) { Load<2>(MemRm(f), MemN(f)); }
ZK_HANDLER(MovLLoad) { Load<4>(MemRm(f), MemN(f)); }
ZK_HANDLER(MovBStorePreDec) { StorePreDec<1>(f); }
ZK_HANDLER(MovWStorePreDec) { StorePreDec<2>(f); }
ZK_HANDLER(MovLStorePreDec) { StorePreDec<4>(f); }
ZK_HANDLER(MovBLoadPostInc) { LoadPostInc<1>(f); }
ZK_HANDLER(MovWLoadPostInc) { LoadPostInc<2>(f); }
ZK_HANDLER(MovLLoadPostInc) { LoadPostInc<4>(f); }
ZK_HANDLER(MovBStoreIndexed) { Store<1>(r.R[0] + MemRn(f), MemRm(f)); }
ZK_HANDLER(MovWStoreIndexed) { Store<2>(r.R[0] + MemRn(f), MemRm(f)); }
ZK_HANDLER(MovLStoreIndexed) { Store<4>(r.R[0] + MemRn(f), MemRm(f)); }
ZK_HANDLER(MovBLoadIndexed) { Load<1>(r.R[0] + MemRm(f), MemN(f)); }
ZK_HANDLER(MovWLoadIndexed) { Load<2>(r.R[0] + MemRm(f), MemN(f)); }
ZK_HANDLER(MovLLoadIndexed) { Load<4>(r.R[0] + MemRm(f), MemN(f)); }
ZK_HANDLER(MovLStoreDisp) { Store<4>(MemRn(f) + (f.Op() & 15) * 4, MemRm(f)); }
ZK_HANDLER(MovLLoadDisp) { Load<4>(MemRm(f) + (f.Op() & 15) * 4, MemN(f)); }
// The byte and word forms with a 4-bit displacement take their register from bits 4-7.
ZK_HANDLER(MovBStoreDisp) { Store<1>(MemRm(f) + (f.Op() & 15), r.R[0]); }
ZK_HANDLER(MovWStoreDisp) { Store<2>(MemRm(f) + (f.Op() & 15) * 2, r.R[0]); }
ZK_HANDLER(MovBLoadDisp) { Load<1>(MemRm(f) + (f.Op() & 15), 0); }
ZK_HANDLER(MovWLoadDisp) { Load<2>(MemRm(f) + (f.Op() & 15) * 2, 0); }
ZK_HANDLER(MovBStoreGbr) { Store<1>(r.GBR + Imm8(f), r.R[0]); }
ZK_HANDLER(MovWStoreGbr) { Store<2>(r.GBR + Imm8(f) * 2, r.R[0]); }
ZK_HANDLER(MovLStoreGbr) { Store<4>(r.GBR + Imm8(f) * 4, r.R[0]); }
ZK_HANDLER(MovBLoadGbr) { Load<1>(r.GBR + Imm8(f), 0); }
ZK_HANDLER(MovWLoadGbr) { Load<2>(r.GBR + Imm8(f) * 2, 0); }
ZK_HANDLER(MovLLoadGbr) { Load<4>(r.GBR + Imm8(f) * 4, 0); }
ZK_HANDLER(MovWLoadPcRel) { Load<2>(r.PC + 2 + Imm8(f) * 2, MemN(f)); }
ZK_HANDLER(MovLLoadPcRel) { Load<4>(((r.PC - 2) & ~3u) + 4 + Imm8(f) * 4, MemN(f)); }

ZK_HANDLER(Add) { Rn(f) += Rm(f); }
ZK_HANDLER(AddImm) { Rn(f) += uint32_t(SImm8(f)); }
ZK_HANDLER(Sub) { Rn(f) -= Rm(f); }
ZK_HANDLER(Neg) { Rn(f) = 0 - Rm(f); }
ZK_HANDLER(ExtsB) { Rn(f) = uint32_t(int32_t(int8_t(Rm(f)))); }
ZK_HANDLER(ExtsW) { Rn(f) = uint32_t(int32_t(int16_t(Rm(f)))); }
ZK_HANDLER(ExtuB) { Rn(f) = Rm(f) & 0xFF; }
ZK_HANDLER(ExtuW) { Rn(f) = Rm(f) & 0xFFFF; }

// T travels through the host carry flag: shifting SR right by one puts T in
// CF, the operation leaves its carry or borrow there, and a rotate through
// carry returns it to bit 0. Fewer registers than the C forms of the carry.
#define ZK_THROUGH_T(op, v, src) \
    asm("shrl $1, %[sr]\n\t" op " %[m], %[val]\n\trcll $1, %[sr]" : [val] "+rm"(v), [sr] "+r"(sr) : [m] "r"(src) : "cc")
// One-bit shift or rotate of Rn, T going in and out through the host carry.
#define ZK_SHIFT_T(op)                                                                              \
    do {                                                                                            \
        uint32_t& n = Rn(f);                                                                         \
        uint32_t v = n, sr = r.SR;                                                                  \
        asm("shrl $1, %[sr]\n\t" op " $1, %[val]\n\trcll $1, %[sr]" : [val] "+r"(v), [sr] "+r"(sr) : : "cc"); \
        n = v;                                                                                      \
        r.SR = sr;                                                                                  \
    } while (0)

ZK_HANDLER(Addc) {
    uint32_t sr = r.SR;
    ZK_THROUGH_T("adcl", Rn(f), Rm(f));
    r.SR = sr;
}
ZK_HANDLER(Subc) {
    uint32_t sr = r.SR;
    ZK_THROUGH_T("sbbl", Rn(f), Rm(f));
    r.SR = sr;
}
// T := borrow of 0 - Rm - T, that is Rm != 0 or T was 1.
ZK_HANDLER(Negc) {
    uint32_t v = 0, sr = r.SR;
    ZK_THROUGH_T("sbbl", v, Rm(f));
    Rn(f) = v;
    r.SR = sr;
}
ZK_HANDLER(Addv) {
    uint32_t n = Rn(f), m = Rm(f), s = n + m;
    Rn(f) = s;
    SetT((~(n ^ m) & (n ^ s)) >> 31);
}
ZK_HANDLER(Subv) {
    uint32_t n = Rn(f), m = Rm(f), s = n - m;
    Rn(f) = s;
    SetT(((n ^ m) & (n ^ s)) >> 31);
}
ZK_HANDLER(Dt) {
    uint32_t v = --Rn(f);
    SetT(v == 0);
}

ZK_HANDLER(MulL) { r.MACL = Rn(f) * Rm(f); }
ZK_HANDLER(MulsW) { r.MACL = uint32_t(int32_t(int16_t(Rn(f))) * int32_t(int16_t(Rm(f)))); }
ZK_HANDLER(MuluW) { r.MACL = (Rn(f) & 0xFFFF) * (Rm(f) & 0xFFFF); }
ZK_HANDLER(DmulsL) {
    uint64_t p = uint64_t(int64_t(int32_t(Rn(f))) * int64_t(int32_t(Rm(f))));
    r.MACL = uint32_t(p);
    r.MACH = uint32_t(p >> 32);
}
ZK_HANDLER(DmuluL) {
    uint64_t p = uint64_t(Rn(f)) * Rm(f);
    r.MACL = uint32_t(p);
    r.MACH = uint32_t(p >> 32);
}

// Both operand addresses are translated before either is read, so an MMU
// exception on the second one leaves every register as it was.
ZK_HANDLER(MacL) {
    uint32_t n = f.N(), m = f.M();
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

ZK_HANDLER(MacW) {
    uint32_t n = f.N(), m = f.M();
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

ZK_HANDLER(Div0u) { r.SR &= ~(SR_M | SR_Q | SR_T); }
ZK_HANDLER(Div0s) {
    uint32_t q = Rn(f) >> 31, m = Rm(f) >> 31;
    r.SR = (r.SR & ~(SR_M | SR_Q | SR_T)) | (q << 8) | (m << 9) | (q ^ m);
}
ZK_HANDLER(Div1) {
    uint32_t d = Rm(f);
    uint32_t& rn = Rn(f);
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

ZK_HANDLER(And) { Rn(f) &= Rm(f); }
ZK_HANDLER(Or) { Rn(f) |= Rm(f); }
ZK_HANDLER(Xor) { Rn(f) ^= Rm(f); }
ZK_HANDLER(Not) { Rn(f) = ~Rm(f); }
ZK_HANDLER(Tst) { SetT((Rn(f) & Rm(f)) == 0); }
ZK_HANDLER(AndImm) { r.R[0] &= Imm8(f); }
ZK_HANDLER(OrImm) { r.R[0] |= Imm8(f); }
ZK_HANDLER(XorImm) { r.R[0] ^= Imm8(f); }
ZK_HANDLER(TstImm) { SetT((r.R[0] & Imm8(f)) == 0); }

ZK_HANDLER(TstB) {
    uint32_t a = r.GBR + r.R[0];
    if (TranslateForRead(a)) return;
    SetT((Read8(a) & Imm8(f)) == 0);
}
ZK_HANDLER(AndB) { GbrByteOp([f](uint32_t b) { return b & Imm8(f); }); }
ZK_HANDLER(XorB) { GbrByteOp([f](uint32_t b) { return b ^ Imm8(f); }); }
ZK_HANDLER(OrB) { GbrByteOp([f](uint32_t b) { return b | Imm8(f); }); }
ZK_HANDLER(TasB) {
    uint32_t a = Rn(f);
    if (TranslateForWrite(a)) return;
    uint32_t b = Read8(a) & 0xFF;
    SetT(b == 0);
    Write8(a, b | 0x80);
}

ZK_HANDLER(CmpEq) { SetT(Rn(f) == Rm(f)); }
ZK_HANDLER(CmpHs) { SetT(Rn(f) >= Rm(f)); }
ZK_HANDLER(CmpGe) { SetT(int32_t(Rn(f)) >= int32_t(Rm(f))); }
ZK_HANDLER(CmpHi) { SetT(Rn(f) > Rm(f)); }
ZK_HANDLER(CmpGt) { SetT(int32_t(Rn(f)) > int32_t(Rm(f))); }
ZK_HANDLER(CmpPz) { SetT(int32_t(Rn(f)) >= 0); }
ZK_HANDLER(CmpPl) { SetT(int32_t(Rn(f)) > 0); }
ZK_HANDLER(CmpEqImm) { SetT(r.R[0] == uint32_t(SImm8(f))); }
ZK_HANDLER(CmpStr) {
    uint32_t x = Rn(f) ^ Rm(f);
    SetT(!(x & 0xFF) || !(x & 0xFF00) || !(x & 0xFF0000) || !(x & 0xFF000000));
}

ZK_HANDLER(Shll) { ZK_SHIFT_T("shll"); }
ZK_HANDLER(Shal) { ZK_SHIFT_T("shll"); }
ZK_HANDLER(Shlr) { ZK_SHIFT_T("shrl"); }
ZK_HANDLER(Shar) { ZK_SHIFT_T("sarl"); }
ZK_HANDLER(Rotl) { ZK_SHIFT_T("roll"); }
ZK_HANDLER(Rotr) { ZK_SHIFT_T("rorl"); }
// Through T: the first shift leaves T in CF for the rotate to take in.
ZK_HANDLER(Rotcl) { ZK_SHIFT_T("rcll"); }
ZK_HANDLER(Rotcr) { ZK_SHIFT_T("rcrl"); }
ZK_HANDLER(Shll2) { Rn(f) <<= 2; }
ZK_HANDLER(Shll8) { Rn(f) <<= 8; }
ZK_HANDLER(Shll16) { Rn(f) <<= 16; }
ZK_HANDLER(Shlr2) { Rn(f) >>= 2; }
ZK_HANDLER(Shlr8) { Rn(f) >>= 8; }
ZK_HANDLER(Shlr16) { Rn(f) >>= 16; }

ZK_HANDLER(Shad) {
    int32_t s = int32_t(Rm(f));
    uint32_t& v = Rn(f);
    if (s >= 0) v <<= (s & 31);
    else if ((s & 31) == 0) v = uint32_t(int32_t(v) >> 31);
    else v = uint32_t(int32_t(v) >> ((-s) & 31));
}
ZK_HANDLER(Shld) {
    int32_t s = int32_t(Rm(f));
    uint32_t& v = Rn(f);
    if (s >= 0) v <<= (s & 31);
    else if ((s & 31) == 0) v = 0;
    else v >>= ((-s) & 31);
}

#undef ZK_THROUGH_T
#undef ZK_SHIFT_T

ZK_HANDLER(SwapB) {
    uint32_t m = Rm(f);
    Rn(f) = (m & 0xFFFF0000) | ((m & 0xFF) << 8) | ((m >> 8) & 0xFF);
}
ZK_HANDLER(SwapW) {
    uint32_t m = Rm(f);
    Rn(f) = (m << 16) | (m >> 16);
}
ZK_HANDLER(Xtrct) { Rn(f) = (Rm(f) << 16) | (Rn(f) >> 16); }

}  // namespace SH4
