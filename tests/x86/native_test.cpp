// Emitted code executed on the host: the calling contract of generated code,
// calls into C++ with a misaligned stack, labels, and SSE and x87 results.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <xmmintrin.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "x86/emitter.h"

namespace {

using namespace X86;

struct NativeFixture : ::testing::Test {
  static constexpr size_t kSize = 1 << 16;
  uint8_t* code = nullptr;
  uint8_t* free = nullptr;
  void SetUp() override {
    void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    code = free = (uint8_t*)p;
    Init();
  }
  void TearDown() override { munmap(code, kSize); }
  // One compilation; returns the entry of the emitted function.
  template <class F>
  void* Build(F body) {
    uint8_t* entry = free;
    Begin(entry, code + kSize);
    body();
    free = GetPointer();
    EXPECT_EQ(End(), 0);
    return entry;
  }
};

int32_t Combine(int32_t a, int32_t b, int32_t c) { return a * 100 + b * 10 + c; }

struct Saved {
  uint32_t ebx, esi, edi, ebp;
};
Saved g_saved;
int32_t g_one = 1;

TEST_F(NativeFixture, ContractAndCdeclCallIntoCxx) {
  // The function under test uses every register; it saves the four the
  // contract keeps and calls Combine(1, 2, 3), pushing the last argument first.
  void* fn = Build([] {
    PushReg(EBX);
    PushReg(ESI);
    PushReg(EDI);
    PushReg(EBP);
    MovRegImm(EBX, 0);
    MovRegImm(ESI, 2);
    MovRegImm(EDI, -1);
    MovRegImm(EBP, 0x55);
    PushImm(3, 32);
    PushReg(ESI);
    PushMem(&g_one, 32);
    CallRel((const void*)&Combine);
    AluRegImm(ALU_ADD, ESP, 12);
    PopReg(EBP);
    PopReg(EDI);
    PopReg(ESI);
    PopReg(EBX);
    Ret(0);
  });
  // The harness loads marker values, calls it and records what it gets back.
  void* harness = Build([fn] {
    PushReg(EBX);
    PushReg(ESI);
    PushReg(EDI);
    PushReg(EBP);
    MovRegImm(EBX, 0x11111111);
    MovRegImm(ESI, 0x22222222);
    MovRegImm(EDI, 0x33333333);
    MovRegImm(EBP, 0x44444444);
    CallRel(fn);
    MovMemReg(&g_saved.ebx, EBX);
    MovMemReg(&g_saved.esi, ESI);
    MovMemReg(&g_saved.edi, EDI);
    MovMemReg(&g_saved.ebp, EBP);
    PopReg(EBP);
    PopReg(EDI);
    PopReg(ESI);
    PopReg(EBX);
    Ret(0);
  });
  EXPECT_EQ(((int32_t(*)())harness)(), 123);
  EXPECT_EQ(g_saved.ebx, 0x11111111u);
  EXPECT_EQ(g_saved.esi, 0x22222222u);
  EXPECT_EQ(g_saved.edi, 0x33333333u);
  EXPECT_EQ(g_saved.ebp, 0x44444444u);
}

uint32_t g_alignment = 99;

// Needs 16-byte aligned stack slots; the build realigns the stack on entry.
__attribute__((noinline)) int32_t SseOnStack(int32_t x) {
  alignas(16) volatile float v[4] = {(float)x, (float)x + 1, (float)x + 2, (float)x + 3};
  g_alignment = (uint32_t)(uintptr_t)v & 15;
  __m128 a = _mm_load_ps((const float*)v);
  a = _mm_mul_ps(a, a);
  alignas(16) float out[4];
  _mm_store_ps(out, a);
  return (int32_t)(out[0] + out[1] + out[2] + out[3]);
}

TEST_F(NativeFixture, CallIntoSseCodeWithMisalignedStack) {
  for (int32_t skew : {0, 4, 8, 12}) {
    void* fn = Build([skew] {
      AluRegImm(ALU_SUB, ESP, skew);
      MovRegBaseDisp(EAX, ESP, skew + 4);  // the argument of the generated function
      PushReg(EAX);
      CallRel((const void*)&SseOnStack);
      AluRegImm(ALU_ADD, ESP, skew + 4);
      Ret(0);
    });
    g_alignment = 99;
    EXPECT_EQ(((int32_t(*)(int32_t))fn)(2), 4 + 9 + 16 + 25) << "skew " << skew;
    EXPECT_EQ(g_alignment, 0u) << "skew " << skew;
  }
}

TEST_F(NativeFixture, LabelsSteerExecution) {
  // f(x) = x < 10 ? 200 : 100, with a short slot jump and a near list jump
  // over more than 127 bytes.
  void* fn = Build([] {
    MovRegBaseDisp(EAX, ESP, 4);
    AluRegImm(ALU_CMP, EAX, 10);
    JumpToLabelSlot(0, CC_L, JUMP_SHORT);
    MovRegImm(EAX, 100);
    JumpToLabelList(1, JUMP_ALWAYS, JUMP_NEAR);
    BindLabelSlot(0);
    MovRegImm(EAX, 200);
    for (int i = 0; i < 60; i++) MovRegImm(ECX, i);  // 300 bytes
    BindLabelList(1);
    Ret(0);
  });
  auto f = (int32_t(*)(int32_t))fn;
  EXPECT_EQ(f(5), 200);
  EXPECT_EQ(f(10), 100);
  EXPECT_EQ(f(-100), 200);
  EXPECT_EQ(f(INT_MAX), 100);
}

struct IntData {
  uint32_t a, b;
  uint32_t sum, diff, hi, lo, prod, shr, sar, rol, swapped, dsp, t, sat, bits;
  int16_t word;
  int8_t byte;
};
IntData g_int;

TEST_F(NativeFixture, IntegerFormsCompute) {
  IntData& d = g_int;
  void* fn = Build([&d] {
    PushReg(EBX);
    MovRegMem(EAX, &d.a);
    MovRegMem(EBX, &d.b);
    MovRegReg(ECX, EAX);
    AluRegReg(ALU_ADD, ECX, EBX);
    MovMemReg(&d.sum, ECX);
    MovRegReg(EDX, EAX);
    AluRegMem(ALU_SUB, EDX, &d.b);
    MovMemReg(&d.diff, EDX);
    MulMem(&d.b, 32);  // EDX:EAX = a * b unsigned
    MovMemReg(&d.hi, EDX);
    MovMemReg(&d.lo, EAX);
    MovRegMem(ECX, &d.a);
    ImulRegReg(ECX, EBX);
    MovMemReg(&d.prod, ECX);
    // a >> (b & 31) logical and arithmetic, a rotated by b.
    MovRegReg(ECX, EBX);
    MovRegMem(EAX, &d.a);
    ShiftRegCl(SHIFT_SHR, EAX);
    MovMemReg(&d.shr, EAX);
    MovRegMem(EAX, &d.a);
    ShiftRegCl(SHIFT_SAR, EAX);
    MovMemReg(&d.sar, EAX);
    MovRegMem(EAX, &d.a);
    MovMemReg(&d.rol, EAX);
    ShiftMemCl(SHIFT_ROL, &d.rol, 32);
    MovRegMem(EAX, &d.a);
    Bswap(EAX);
    MovMemReg(&d.swapped, EAX);
    // (signed a * signed b) >> 12, low word.
    MovRegMem(EAX, &d.a);
    ImulReg(EBX);
    ShrdRegRegImm(EAX, EDX, 12);
    MovMemReg(&d.dsp, EAX);
    // t = (int)a < (int)b, then a clamped to -0x800000..0x7FFFFF.
    AluRegReg(ALU_XOR, EAX, EAX);
    MovRegMem(ECX, &d.a);
    AluRegReg(ALU_CMP, ECX, EBX);
    SetccReg(CC_L, AL);
    MovMemReg(&d.t, EAX);
    MovRegImm(EDX, -0x800000);
    AluRegReg(ALU_CMP, ECX, EDX);
    CmovRegReg(CC_L, ECX, EDX);
    MovRegImm(EDX, 0x7FFFFF);
    AluRegReg(ALU_CMP, ECX, EDX);
    CmovRegReg(CC_G, ECX, EDX);
    MovMemReg(&d.sat, ECX);
    // bits: bit 29 of b into bit 0, low byte sign-extended, low word zero-extended.
    AluRegReg(ALU_XOR, EAX, EAX);
    BtMemImm(&d.b, 32, 29);
    SetccReg(CC_B, AL);
    MovsxRegMem(ECX, &d.byte, 0);
    MovzxRegMem(EDX, &d.word, 16);
    ShiftRegImm(SHIFT_SHL, EDX, 8);
    AluRegReg(ALU_XOR, EDX, ECX);
    ShiftRegImm(SHIFT_SHL, EDX, 1);
    AluRegReg(ALU_OR, EAX, EDX);
    MovMemReg(&d.bits, EAX);
    PopReg(EBX);
    Ret(0);
  });
  const uint32_t values[] = {0, 1, 7, 31, 32, 0x7FFFFF, 0x800000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0xFF800000};
  for (uint32_t a : values) {
    for (uint32_t b : values) {
      d = {};
      d.a = a;
      d.b = b;
      d.word = (int16_t)(a >> 3);
      d.byte = (int8_t)(b >> 5);
      ((void (*)())fn)();
      SCOPED_TRACE(testing::Message() << std::hex << "a=" << a << " b=" << b);
      uint64_t wide = (uint64_t)a * b;
      int32_t sa = (int32_t)a, sb = (int32_t)b;
      int32_t clamped = sa < -0x800000 ? -0x800000 : sa > 0x7FFFFF ? 0x7FFFFF : sa;
      uint32_t n = b & 31;
      EXPECT_EQ(d.sum, a + b);
      EXPECT_EQ(d.diff, a - b);
      EXPECT_EQ(d.hi, (uint32_t)(wide >> 32));
      EXPECT_EQ(d.lo, (uint32_t)wide);
      EXPECT_EQ(d.prod, (uint32_t)((int64_t)sa * sb));
      EXPECT_EQ(d.shr, a >> n);
      EXPECT_EQ(d.sar, (uint32_t)(sa >> n));
      EXPECT_EQ(d.rol, n ? a << n | a >> (32 - n) : a);
      EXPECT_EQ(d.swapped, __builtin_bswap32(a));
      EXPECT_EQ(d.dsp, (uint32_t)(((int64_t)sa * sb) >> 12));
      EXPECT_EQ(d.t, sa < sb ? 1u : 0u);
      EXPECT_EQ(d.sat, (uint32_t)clamped);
      uint32_t bits = (b >> 29) & 1;
      bits |= (((uint32_t)(uint16_t)d.word << 8) ^ (uint32_t)(int32_t)d.byte) << 1;
      EXPECT_EQ(d.bits, bits);
    }
  }
}

struct alignas(16) SseData {
  float v1[4], v2[4], vout[4], dot[4];
  double d1[2], d2[2], dout[2];
  float a, b, c, neg, s1, rsq, rcp, conv;
  double da, db, ds1, dconv;
  int32_t i, t1, t2, gt, trunc1, trunc2;
  float unaligned[5];
};
SseData g_sse;
const float kSignMask[4] __attribute__((aligned(16))) = {-0.0f, -0.0f, -0.0f, -0.0f};

TEST_F(NativeFixture, SseFormsCompute) {
  SseData& s = g_sse;
  const bool sse3 = __builtin_cpu_supports("sse3");
  void* fn = Build([&s, sse3] {
    // Scalar single: sqrt(((a + b) * c - b) / a).
    MovssXmmMem(0, &s.a);
    SseOpXmmMem(SSE_SCALAR | SSE_ADD, 0, &s.b);
    SseOpXmmMem(SSE_SCALAR | SSE_MUL, 0, &s.c);
    SseOpXmmMem(SSE_SCALAR | SSE_SUB, 0, &s.b);
    SseOpXmmMem(SSE_SCALAR | SSE_DIV, 0, &s.a);
    SseOpXmmXmm(SSE_SCALAR | SSE_SQRT, 1, 0);
    MovssMemXmm(&s.s1, 1);
    // The same in double precision.
    MovsdXmmMem(2, &s.da);
    SseOpXmmMem(SSE_SCALAR | SSE_DOUBLE | SSE_ADD, 2, &s.db);
    MovsdXmmXmm(3, 2);
    SseOpXmmXmm(SSE_SCALAR | SSE_DOUBLE | SSE_MUL, 3, 2);
    SseOpXmmXmm(SSE_SCALAR | SSE_DOUBLE | SSE_SQRT, 3, 3);
    MovsdMemXmm(&s.ds1, 3);
    // Packed: v1 * v2, reversed by a shuffle, negated by XOR with the sign mask.
    MovapsXmmMem(4, s.v1);
    SseOpXmmMem(SSE_MUL, 4, s.v2);
    ShufpsXmmXmm(4, 4, 0x1B);
    SseOpXmmMem(SSE_XOR, 4, kSignMask);
    MovapsMemXmm(s.vout, 4);
    // Packed double add, unaligned load and store.
    MovapdXmmMem(5, s.d1);
    MovupdXmmMem(6, s.d2);
    SseOpXmmXmm(SSE_DOUBLE | SSE_ADD, 5, 6);
    MovupdMemXmm(s.dout, 5);
    MovupsXmmMem(7, s.unaligned + 1);
    MovupsMemXmm(s.dot, 7);
    if (sse3) {
      MovapsXmmMem(7, s.v1);
      SseOpXmmMem(SSE_MUL, 7, s.v2);
      SseOpXmmXmm(SSE_HADD, 7, 7);
      SseOpXmmXmm(SSE_HADD, 7, 7);
      MovapsMemXmm(s.dot, 7);
    }
    // Estimates, conversions and an ordered compare.
    MovssXmmMem(0, &s.c);
    SseOpXmmXmm(SSE_SCALAR | SSE_RSQRT, 1, 0);
    MovssMemXmm(&s.rsq, 1);
    SseOpXmmXmm(SSE_SCALAR | SSE_RCP, 1, 0);
    MovssMemXmm(&s.rcp, 1);
    Cvtsi2ssXmmMem(2, &s.i);
    MovssMemXmm(&s.conv, 2);
    Cvtsi2sdXmmMem(2, &s.i);
    MovsdMemXmm(&s.dconv, 2);
    Cvttss2siRegMem(EAX, &s.neg);
    MovMemReg(&s.trunc1, EAX);
    Cvttsd2siRegMem(ECX, &s.db);
    MovMemReg(&s.trunc2, ECX);
    Cvtss2sdXmmMem(3, &s.a);
    Cvtsd2ssXmmMem(4, &s.da);
    MovssXmmMem(0, &s.a);
    MovssXmmMem(1, &s.b);
    AluRegReg(ALU_XOR, EAX, EAX);
    SseOpXmmMem(SSE_SCALAR | SSE_COMI, 1, &s.a);
    SetccReg(CC_A, AL);
    MovMemReg(&s.gt, EAX);
    AluRegReg(ALU_XOR, EAX, EAX);
    SseOpXmmXmm(SSE_DOUBLE | SSE_COMI, 3, 2);  // (double)a against (double)i
    SetccReg(CC_E, AL);
    MovMemReg(&s.t1, EAX);
    SseOpXmmXmm(SSE_SCALAR | SSE_SUB, 4, 0);  // (float)da - a
    MovssMemXmm(&s.c, 4);
    Ret(0);
  });
  s = {};
  const float v1[4] = {1, 2, 3, 4}, v2[4] = {0.5f, -2, 8, 0.25f};
  memcpy(s.v1, v1, sizeof v1);
  memcpy(s.v2, v2, sizeof v2);
  s.d1[0] = 1.5;
  s.d1[1] = -2.25;
  s.d2[0] = 1e300;
  s.d2[1] = 0.25;
  for (int i = 0; i < 5; i++) s.unaligned[i] = (float)i * 10;
  s.a = 2;
  s.b = 7.75f;
  s.c = 16;
  s.neg = -7.75f;
  s.da = 3;
  s.db = -2.5;
  s.i = 2;
  ((void (*)())fn)();
  EXPECT_EQ(s.s1, std::sqrt(((2.0f + 7.75f) * 16.0f - 7.75f) / 2.0f));
  EXPECT_EQ(s.ds1, std::sqrt(0.5 * 0.5));
  const float vout[4] = {-1.0f, -24.0f, 4.0f, -0.5f};
  EXPECT_EQ(0, memcmp(s.vout, vout, sizeof vout));
  EXPECT_EQ(s.dout[0], 1.5 + 1e300);
  EXPECT_EQ(s.dout[1], -2.0);
  if (sse3) {
    EXPECT_EQ(s.dot[0], 0.5f - 4 + 24 + 1);
  } else {
    EXPECT_EQ(s.dot[0], 10.0f);
  }
  EXPECT_NEAR(s.rsq, 0.25f, 0.25f / 1000);
  EXPECT_NEAR(s.rcp, 1.0f / 16, 1.0f / 16 / 1000);
  EXPECT_EQ(s.conv, 2.0f);
  EXPECT_EQ(s.dconv, 2.0);
  EXPECT_EQ(s.trunc1, -7);
  EXPECT_EQ(s.trunc2, -2);
  EXPECT_EQ(s.gt, 1);  // 7.75 > 2
  EXPECT_EQ(s.t1, 1);  // 2.0 == 2.0
  EXPECT_EQ(s.c, 1.0f);
}

struct X87Data {
  float fa, fb, fout, rsqrt, diff, rdiff, fiadd;
  double sinv, cosv, sin2, cos2, dout;
  long double ext, extOut;
  int16_t i16, o16;
  int32_t i32, o32, trunc, rounded, gt, lt;
  int64_t i64, o64;
  uint16_t cw, cwTrunc;
};
X87Data g_x87;

TEST_F(NativeFixture, X87FormsCompute) {
  X87Data& x = g_x87;
  void* fn = Build([&x] {
    // (fa + fb) * fb, stored as single.
    FldMem(&x.fa, FREAL32);
    FopMem(FOP_ADD, &x.fb, FREAL32);
    FopMem(FOP_MUL, &x.fb, FREAL32);
    FstpMem(&x.fout, FREAL32);
    // 1 / sqrt(fb) with the pop form.
    Fld1();
    FldMem(&x.fb, FREAL32);
    Fsqrt();
    FopPStiSt0(FOP_DIV, 1);
    FstpMem(&x.rsqrt, FREAL32);
    // fa - fb and fb - fa through the exchanged DE and DC forms.
    FldMem(&x.fa, FREAL32);
    FldMem(&x.fb, FREAL32);
    FopPStiSt0(FOP_SUB, 1);  // ST(1) := ST(1) - ST(0)
    FstpMem(&x.diff, FREAL32);
    FldMem(&x.fa, FREAL32);
    FldMem(&x.fb, FREAL32);
    FopStiSt0(FOP_SUBR, 1);  // ST(1) := ST(0) - ST(1)
    FstpSt(0);
    FstpMem(&x.rdiff, FREAL32);
    // Integer operands of both widths: fa + i16 + i32.
    FldMem(&x.fa, FREAL32);
    FiopMem(FOP_ADD, &x.i16, FINT16);
    FiopMem(FOP_ADD, &x.i32, FINT32);
    FstpMem(&x.fiadd, FREAL32);
    // Integer loads and stores.
    FildMem(&x.i16, FINT16);
    FistpMem(&x.o16, FINT16);
    FildMem(&x.i32, FINT32);
    FistpMem(&x.o32, FINT32);
    FildMem(&x.i64, FINT64);
    FistpMem(&x.o64, FINT64);
    FldMem(&x.ext, FREAL80);
    FstpMem(&x.extOut, FREAL80);
    // sin, cos and sincos of fa.
    FldMem(&x.fa, FREAL32);
    Fsin();
    FstpMem(&x.sinv, FREAL64);
    FldMem(&x.fa, FREAL32);
    Fcos();
    FstpMem(&x.cosv, FREAL64);
    FldMem(&x.fa, FREAL32);
    Fsincos();
    FstpMem(&x.cos2, FREAL64);
    FstpMem(&x.sin2, FREAL64);
    // fb converted toward zero by the control word, and in the current mode.
    FnstcwMem(&x.cw);
    MovzxRegMem(EAX, &x.cw, 16);
    AluRegImm(ALU_OR, EAX, 0x0C00);
    MovMemReg(&x.cwTrunc, AX);
    FldcwMem(&x.cwTrunc);
    FldMem(&x.fb, FREAL32);
    FistpMem(&x.trunc, FINT32);
    FldcwMem(&x.cw);
    FldMem(&x.fb, FREAL32);
    FistpMem(&x.rounded, FINT32);
    // Unordered compares: fa > fb, then fb > fa.
    AluRegReg(ALU_XOR, EAX, EAX);
    FldMem(&x.fb, FREAL32);
    FldMem(&x.fa, FREAL32);
    FucomipSt(1);
    SetccReg(CC_A, AL);
    FstpSt(0);
    MovMemReg(&x.gt, EAX);
    AluRegReg(ALU_XOR, EAX, EAX);
    FldMem(&x.fa, FREAL32);
    FldMem(&x.fb, FREAL32);
    FucomipSt(1);
    SetccReg(CC_A, AL);
    FstpSt(0);
    MovMemReg(&x.lt, EAX);
    // A value stored and reloaded in double precision.
    FldMem(&x.sinv, FREAL64);
    FstMem(&x.dout, FREAL64);
    FstpSt(0);
    Ret(0);
  });
  x = {};
  x.fa = 0.5f;
  x.fb = 6.75f;
  x.i16 = -3;
  x.i32 = 100000;
  x.i64 = -1234567890123LL;
  x.ext = 1.0L / 3;
  ((void (*)())fn)();
  EXPECT_EQ(x.fout, (0.5f + 6.75f) * 6.75f);
  EXPECT_FLOAT_EQ(x.rsqrt, 1.0f / std::sqrt(6.75f));
  EXPECT_EQ(x.diff, 0.5f - 6.75f);
  EXPECT_EQ(x.rdiff, 6.75f - 0.5f);
  EXPECT_EQ(x.fiadd, 0.5f - 3 + 100000);
  EXPECT_EQ(x.o16, -3);
  EXPECT_EQ(x.o32, 100000);
  EXPECT_EQ(x.o64, -1234567890123LL);
  EXPECT_EQ(x.extOut, 1.0L / 3);
  EXPECT_NEAR(x.sinv, std::sin(0.5), 1e-15);
  EXPECT_NEAR(x.cosv, std::cos(0.5), 1e-15);
  EXPECT_NEAR(x.sin2, std::sin(0.5), 1e-15);
  EXPECT_NEAR(x.cos2, std::cos(0.5), 1e-15);
  EXPECT_EQ(x.trunc, 6);
  EXPECT_EQ(x.rounded, 7);
  EXPECT_EQ(x.gt, 0);
  EXPECT_EQ(x.lt, 1);
  EXPECT_EQ(x.dout, x.sinv);
}

// Alignment padding from every offset runs as NOPs of the exact lengths:
// the code after it starts on the boundary and runs.
TEST_F(NativeFixture, AlignmentPaddingRunsAsNops) {
  for (int32_t boundary : {16, 32}) {
    for (int32_t offset = 0; offset < boundary; ++offset) {
      free = code + 256 + offset;
      uint8_t* after = nullptr;
      void* fn = Build([&] {
        MovRegImm(EAX, 7);  // 5 bytes
        AlignCode(boundary);
        after = GetPointer();
        AluRegImm(ALU_ADD, EAX, 35);
        Ret(0);
      });
      EXPECT_EQ((uintptr_t)after % (uintptr_t)boundary, 0u) << boundary << " from offset " << offset;
      EXPECT_LT(after - ((uint8_t*)fn + 5), boundary);
      EXPECT_EQ(((int32_t(*)())fn)(), 42) << boundary << " from offset " << offset;
    }
  }
}

}  // namespace
