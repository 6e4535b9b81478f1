// Interpreter: floating-point instructions. Arithmetic runs on the x87 unit
// (53-bit significand, round to nearest, set at start-up), so the results
// do not depend on the SSE control word the recompiler switches with
// FPSCR; a single-precision result is rounded once, when it is stored.
#include <cstring>

#include "sh4/fpu.h"
#include "sh4/interp.h"

namespace SH4 {

using namespace interp;

namespace {

Sh4Registers& r = g_Sh4Registers;

using Real = long double;

// Hands a value to the x87 unit as an opaque extended number, so that the
// compiler cannot narrow the arithmetic back to SSE single or double ops.
inline Real X(float f) {
    Real v = f;
    asm("" : "+t"(v));
    return v;
}
inline Real X(double d) {
    Real v = d;
    asm("" : "+t"(v));
    return v;
}
inline Real XInt(int32_t i) {
    Real v = i;
    asm("" : "+t"(v));
    return v;
}

// FRi lives in slot i ^ 1; DRn (n even) is slots n, n+1 as one double.
inline float GetF(uint32_t i) {
    float f;
    std::memcpy(&f, &r.FR[i ^ 1], 4);
    return f;
}
inline void SetF(uint32_t i, float f) { std::memcpy(&r.FR[i ^ 1], &f, 4); }
inline float GetXF(uint32_t i) {
    float f;
    std::memcpy(&f, &r.XF[i ^ 1], 4);
    return f;
}
inline double GetD(uint32_t n) {
    double d;
    std::memcpy(&d, &r.FR[n & 14], 8);
    return d;
}
inline void SetD(uint32_t n, double d) { std::memcpy(&r.FR[n & 14], &d, 8); }

inline bool DoublePrecision() { return (r.FPSCR & FPSCR_PR) != 0; }
inline bool PairMoves() { return (r.FPSCR & FPSCR_SZ) != 0; }

// With SZ = 1 an even field names DRn, an odd one XD(n - 1): word [0] is
// FR(n + 1), word [1] is FR(n).
inline uint32_t* Pair(uint32_t field) { return (field & 1) ? &r.XF[field & 14] : &r.FR[field & 14]; }

template <class F, typename Op>
inline void Binary(F f, Op op) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N(), m = f.M();
    if (DoublePrecision()) SetD(n, double(op(X(GetD(n)), X(GetD(m)))));
    else SetF(n, float(op(X(GetF(n)), X(GetF(m)))));
}

// Memory forms: a pair's words go to the physical addresses a and b, the
// even register at the lower address.
inline void LoadTo(uint32_t a, uint32_t b, uint32_t n) {
    if (PairMoves()) {
        uint32_t* p = Pair(n);
        p[1] = MMAP::Read32(a);
        p[0] = MMAP::Read32(b);
    } else {
        r.FR[n ^ 1] = MMAP::Read32(a);
    }
}
inline void StoreFrom(uint32_t a, uint32_t b, uint32_t m) {
    if (PairMoves()) {
        const uint32_t* p = Pair(m);
        MMAP::Write32(a, p[1]);
        MMAP::Write32(b, p[0]);
    } else {
        MMAP::Write32(a, r.FR[m ^ 1]);
    }
}

// Translation of a memory form's address `a` into the physical addresses
// of its words: a pair whose second word lies on the next 1 KB page (the
// smallest page; nothing requires 8-byte alignment) translates that word
// on its own, since the pages may map anywhere. Both translations come
// before any access or register change. true = abandon (exception raised).
inline bool TranslateWords(uint32_t& a, uint32_t& b, bool write) {
    uint32_t second = a + 4;
    if (write ? TranslateForWrite(a) : TranslateForRead(a)) return true;
    b = a + 4;
    if (!PairMoves() || ((second ^ (second - 4)) & ~0x3FFu) == 0) return false;
    if (write ? TranslateForWrite(second) : TranslateForRead(second)) return true;
    b = second;
    return false;
}

// Direct RAM access of the memory forms (both words of a pair on RAM
// pages); false = take the general path.
inline bool LoadFast(uint32_t a, uint32_t n) {
    if (PairMoves()) {
        const uint8_t* lo = RamForRead<4>(a);
        if (!lo) return false;
        const uint8_t* hi = RamForRead<4>(a + 4);
        if (!hi) return false;
        uint32_t* p = Pair(n);
        p[1] = HostLoad32(lo);
        p[0] = HostLoad32(hi);
        return true;
    }
    const uint8_t* q = RamForRead<4>(a);
    if (!q) return false;
    r.FR[n ^ 1] = HostLoad32(q);
    return true;
}
inline bool StoreFast(uint32_t a, uint32_t m) {
    if (PairMoves()) {
        uint8_t* lo = RamForWrite<4>(a);
        if (!lo) return false;
        uint8_t* hi = RamForWrite<4>(a + 4);
        if (!hi) return false;
        const uint32_t* p = Pair(m);
        HostStore32(lo, p[1]);
        HostStore32(hi, p[0]);
        return true;
    }
    uint8_t* q = RamForWrite<4>(a);
    if (!q) return false;
    HostStore32(q, r.FR[m ^ 1]);
    return true;
}

// General paths: translate, then the page handlers.
__attribute__((noinline, regparm(3))) void LoadThrough(uint32_t a, uint32_t n) {
    uint32_t b;
    if (TranslateWords(a, b, false)) return;
    LoadTo(a, b, n);
}
__attribute__((noinline, regparm(3))) void StoreThrough(uint32_t a, uint32_t m) {
    uint32_t b;
    if (TranslateWords(a, b, true)) return;
    StoreFrom(a, b, m);
}
__attribute__((noinline, regparm(3))) void LoadPostIncThrough(uint32_t n, uint32_t m) {
    uint32_t a = r.R[m], b;
    if (TranslateWords(a, b, false)) return;
    LoadTo(a, b, n);
    r.R[m] += PairMoves() ? 8 : 4;
}
__attribute__((noinline, regparm(3))) void StorePreDecThrough(uint32_t n, uint32_t m) {
    uint32_t size = PairMoves() ? 8 : 4;
    uint32_t a = r.R[n] - size, b;
    if (TranslateWords(a, b, true)) return;
    r.R[n] -= size;
    StoreFrom(a, b, m);
}

// FTRC out of range: NaN and values below -2^31 give 0x80000000, values
// of 2^31 and above 0x7FFFFFFF.
inline uint32_t TruncateSaturated(double v) {
    if (v != v) return 0x80000000u;
    if (v >= 2147483648.0) return 0x7FFFFFFFu;
    if (v <= -2147483649.0) return 0x80000000u;
    return uint32_t(int32_t(v));
}

// The x87 truncating store gives 0x80000000 for every value out of range;
// it is lowered by one for positive sources.
inline uint32_t TruncateFisttp(Real v, bool positive) {
    int32_t i;
    asm("fisttpl %0" : "=m"(i) : "t"(v) : "st");
    uint32_t u = uint32_t(i);
    if (u == 0x80000000u && positive) u = 0x7FFFFFFFu;
    return u;
}

// FSCA: a quarter-period table mirrored for the second and fourth quarter,
// bit 15 of the angle giving the sign.
inline uint32_t SineBits(uint32_t angle) {
    uint32_t k = angle;
    if (k & 0x4000) k = ~k;
    uint32_t s;
    std::memcpy(&s, &g_FscaTable[k & 0x3FFF], 4);
    return s | ((angle & 0x8000) << 16);
}

}  // namespace

ZK_HANDLER(Fadd) {
    Binary(f, [](Real a, Real b) { return a + b; });
}
ZK_HANDLER(Fsub) {
    Binary(f, [](Real a, Real b) { return a - b; });
}
ZK_HANDLER(Fmul) {
    Binary(f, [](Real a, Real b) { return a * b; });
}
ZK_HANDLER(Fdiv) {
    Binary(f, [](Real a, Real b) { return a / b; });
}

// Unordered operands compare equal and not greater.
ZK_HANDLER(FcmpEq) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N(), m = f.M();
    Real a, b;
    if (DoublePrecision()) a = X(GetD(n)), b = X(GetD(m));
    else a = X(GetF(n)), b = X(GetF(m));
    SetT(!(a < b || a > b) ? 1 : 0);
}
ZK_HANDLER(FcmpGt) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N(), m = f.M();
    Real a, b;
    if (DoublePrecision()) a = X(GetD(n)), b = X(GetD(m));
    else a = X(GetF(n)), b = X(GetF(m));
    SetT(a > b ? 1 : 0);
}

ZK_HANDLER(FmovLoadIndexed) {
    if (FpuDisabledFault()) return;
    uint32_t a = r.R[0] + r.R[f.M()];
    if (LoadFast(a, f.N())) return;
    ZK_COLD_CALL(&LoadThrough, a, f.N());
}
ZK_HANDLER(FmovStoreIndexed) {
    if (FpuDisabledFault()) return;
    uint32_t a = r.R[0] + r.R[f.N()];
    if (StoreFast(a, f.M())) return;
    ZK_COLD_CALL(&StoreThrough, a, f.M());
}
ZK_HANDLER(FmovLoad) {
    if (FpuDisabledFault()) return;
    uint32_t a = r.R[f.M()];
    if (LoadFast(a, f.N())) return;
    ZK_COLD_CALL(&LoadThrough, a, f.N());
}
ZK_HANDLER(FmovLoadPostInc) {
    if (FpuDisabledFault()) return;
    uint32_t m = f.M();
    uint32_t a = r.R[m];
    if (LoadFast(a, f.N())) {
        r.R[m] += PairMoves() ? 8 : 4;
        return;
    }
    ZK_COLD_CALL(&LoadPostIncThrough, f.N(), m);
}
ZK_HANDLER(FmovStore) {
    if (FpuDisabledFault()) return;
    uint32_t a = r.R[f.N()];
    if (StoreFast(a, f.M())) return;
    ZK_COLD_CALL(&StoreThrough, a, f.M());
}
ZK_HANDLER(FmovStorePreDec) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N();
    uint32_t size = PairMoves() ? 8 : 4;
    uint32_t a = r.R[n] - size;
    if (StoreFast(a, f.M())) {
        r.R[n] = a;
        return;
    }
    ZK_COLD_CALL(&StorePreDecThrough, n, f.M());
}
ZK_HANDLER(Fmov) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N(), m = f.M();
    if (PairMoves()) {
        const uint32_t* s = Pair(m);
        uint32_t* d = Pair(n);
        uint32_t lo = s[0], hi = s[1];
        d[0] = lo;
        d[1] = hi;
    } else {
        r.FR[n ^ 1] = r.FR[m ^ 1];
    }
}

ZK_HANDLER(Fsts) {
    if (FpuDisabledFault()) return;
    r.FR[f.N() ^ 1] = r.FPUL;
}
ZK_HANDLER(Flds) {
    if (FpuDisabledFault()) return;
    r.FPUL = r.FR[f.N() ^ 1];
}

ZK_HANDLER(Float) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N();
    Real v = XInt(int32_t(r.FPUL));
    if (DoublePrecision()) SetD(n, double(v));
    else SetF(n, float(v));
}

ZK_HANDLER(Ftrc) {
    if (FpuDisabledFault()) return;
    uint32_t m = f.N();
    r.FPUL = TruncateSaturated(DoublePrecision() ? GetD(m) : double(GetF(m)));
}
ZK_HANDLER(FtrcSse3) {
    if (FpuDisabledFault()) return;
    uint32_t m = f.N();
    if (DoublePrecision()) {
        double d = GetD(m);
        uint32_t hi = r.FR[(m & 14) | 1];
        r.FPUL = TruncateFisttp(X(d), !(hi & 0x80000000u) && d == d);
    } else {
        float v = GetF(m);
        r.FPUL = TruncateFisttp(X(v), !(r.FR[m ^ 1] & 0x80000000u) && v == v);
    }
}

ZK_HANDLER(Fneg) {
    if (FpuDisabledFault()) return;
    r.FR[f.N() ^ 1] ^= 0x80000000u;
}
ZK_HANDLER(Fabs) {
    if (FpuDisabledFault()) return;
    r.FR[f.N() ^ 1] &= 0x7FFFFFFFu;
}

ZK_HANDLER(Fsqrt) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N();
    if (DoublePrecision()) SetD(n, double(__builtin_sqrtl(X(GetD(n)))));
    else SetF(n, float(__builtin_sqrtl(X(GetF(n)))));
}
// 1 / sqrt at double precision, one rounding to single; PR ignored.
ZK_HANDLER(Fsrra) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N();
    Real root = __builtin_sqrtl(X(GetF(n)));
    SetF(n, float(X(double(Real(1) / root))));
}

ZK_HANDLER(Fldi0) {
    if (FpuDisabledFault()) return;
    r.FR[f.N() ^ 1] = 0x00000000u;
}
ZK_HANDLER(Fldi1) {
    if (FpuDisabledFault()) return;
    r.FR[f.N() ^ 1] = 0x3F800000u;
}

ZK_HANDLER(Fcnvsd) {
    if (FpuDisabledFault()) return;
    float v;
    std::memcpy(&v, &r.FPUL, 4);
    SetD(f.N(), double(X(v)));
}
ZK_HANDLER(Fcnvds) {
    if (FpuDisabledFault()) return;
    float v = float(X(GetD(f.N())));
    std::memcpy(&r.FPUL, &v, 4);
}

// FIPR FVm,FVn: bits 10-11 select FVn, bits 8-9 FVm; only FR(n+3) changes.
ZK_HANDLER(Fipr) {
    if (FpuDisabledFault()) return;
    uint32_t op = f.Op();
    uint32_t n = (op >> 8) & 12, m = (op >> 6) & 12;
    Real sum = X(GetF(m)) * X(GetF(n));
    sum += X(GetF(m + 1)) * X(GetF(n + 1));
    sum += X(GetF(m + 2)) * X(GetF(n + 2));
    sum += X(GetF(m + 3)) * X(GetF(n + 3));
    SetF(n + 3, float(sum));
}

ZK_HANDLER(Fsca) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N() & 14;
    uint32_t a = r.FPUL & 0xFFFF;
    r.FR[n ^ 1] = SineBits(a);
    r.FR[(n + 1) ^ 1] = SineBits((a + 0x4000) & 0xFFFF);
}

// FTRV XMTRX,FVn: element (row, column) of XMTRX is XF(4 * column + row).
ZK_HANDLER(Ftrv) {
    if (FpuDisabledFault()) return;
    uint32_t n = (f.Op() >> 8) & 12;
    Real v0 = X(GetF(n)), v1 = X(GetF(n + 1)), v2 = X(GetF(n + 2)), v3 = X(GetF(n + 3));
    float out[4];
    for (uint32_t row = 0; row < 4; ++row) {
        Real sum = X(GetXF(row)) * v0;
        sum += X(GetXF(4 + row)) * v1;
        sum += X(GetXF(8 + row)) * v2;
        sum += X(GetXF(12 + row)) * v3;
        out[row] = float(sum);
    }
    for (uint32_t row = 0; row < 4; ++row) SetF(n + row, out[row]);
}

ZK_HANDLER(Fschg) {
    if (FpuDisabledFault()) return;
    r.FPSCR ^= FPSCR_SZ;
}
ZK_HANDLER(Frchg) {
    if (FpuDisabledFault()) return;
    WriteFPSCR(r.FPSCR ^ FPSCR_FR);
}

// FMAC FR0,FRm,FRn: product and sum at 53 bits, one rounding; PR ignored.
ZK_HANDLER(Fmac) {
    if (FpuDisabledFault()) return;
    uint32_t n = f.N(), m = f.M();
    SetF(n, float(X(GetF(0)) * X(GetF(m)) + X(GetF(n))));
}

}  // namespace SH4
