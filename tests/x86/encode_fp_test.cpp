// SSE and x87 forms against GNU as.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/x86/asm_check.h"
#include "x86/emitter.h"

using namespace x86test;

namespace {

std::string Xmm(int i) { return "xmm" + std::to_string(i); }
std::string St(int i) { return "st(" + std::to_string(i) + ")"; }

// One row per mnemonic. A null pointer marks a shape that is not tested for it; load is the
// exception, being called without a check, so each row must supply it.
struct MovForm {
  const char* mnemonic;
  const char* ptr;
  void (*rr)(int32_t, int32_t);
  void (*load)(int32_t, const void*);
  // Stores take their operands in text order, destination first, so the address or the base and
  // displacement come before the xmm number.
  void (*store)(const void*, int32_t);
  void (*loadBd)(int32_t, int32_t, int32_t);
  void (*storeBd)(int32_t, int32_t, int32_t);
};

TEST(X86Encoding, SseMoves) {
  const MovForm forms[] = {
      {"movss", "dword ptr", X86::MovssXmmXmm, X86::MovssXmmMem, X86::MovssMemXmm, X86::MovssXmmBaseDisp, X86::MovssBaseDispXmm},
      {"movsd", "qword ptr", X86::MovsdXmmXmm, X86::MovsdXmmMem, X86::MovsdMemXmm, X86::MovsdXmmBaseDisp, X86::MovsdBaseDispXmm},
      {"movlpd", "qword ptr", nullptr, X86::MovlpdXmmMem, nullptr, X86::MovlpdXmmBaseDisp, nullptr},
      {"movaps", "xmmword ptr", X86::MovapsXmmXmm, X86::MovapsXmmMem, X86::MovapsMemXmm, nullptr, nullptr},
      {"movups", "xmmword ptr", X86::MovupsXmmXmm, X86::MovupsXmmMem, X86::MovupsMemXmm, nullptr, nullptr},
      {"movapd", "xmmword ptr", X86::MovapdXmmXmm, X86::MovapdXmmMem, X86::MovapdMemXmm, nullptr, nullptr},
      {"movupd", "xmmword ptr", X86::MovupdXmmXmm, X86::MovupdXmmMem, X86::MovupdMemXmm, nullptr, nullptr},
  };
  AsmBatch b;
  for (const MovForm& f : forms) {
    const std::string mn = std::string(f.mnemonic) + " ";
    for (int x = 0; x < 8; x++) {
      // The lambdas may capture loop variables by reference because Add runs them at once and
      // keeps only the text and the byte offsets.
      if (f.rr)
        for (int y = 0; y < 8; y++) b.Add(mn + Xmm(x) + ", " + Xmm(y), [&] { f.rr(x, y); });
      for (uint32_t a : AbsAddresses()) {
        std::string m = std::string(f.ptr) + " " + AbsText(a);
        b.Add(mn + Xmm(x) + ", " + m, [&] { f.load(x, Ptr(a)); });
        if (f.store) b.Add(mn + m + ", " + Xmm(x), [&] { f.store(Ptr(a), x); });
      }
      // Each base meets each displacement. With ebp a displacement of 0 still needs a disp8 byte,
      // since mod 0 with that register number means an absolute address, and esp as a base needs a
      // SIB byte.
      if (f.loadBd) {
        for (const Reg& base : Regs32()) {
          for (int32_t d : Displacements()) {
            std::string m = std::string(f.ptr) + " " + BaseDispText(base.code, d);
            b.Add(mn + Xmm(x) + ", " + m, [&] { f.loadBd(x, base.code, d); });
            if (f.storeBd) b.Add(mn + m + ", " + Xmm(x), [&] { f.storeBd(base.code, d, x); });
          }
        }
      }
    }
  }
  b.Check();
}

TEST(X86Encoding, SseArithmetic) {
  // The index is the operation number passed to the emitter. Entry 0 is null, so the loop has to
  // start at 1.
  const char* const names[14] = {nullptr, "add", "and", "comi", "div", "mul", "or",
                                 "sqrt", "sub", "xor", "hadd", "hsub", "rcp", "rsqrt"};
  AsmBatch b;
  for (int n = 1; n <= 13; n++) {
    // The four values are the combinations of the two bits 0x1000 and 0x8000, giving each
    // operation its packed, scalar, single and double variants.
    for (int32_t flags : {0, 0x1000, 0x8000, 0x9000}) {
      bool scalar = flags & X86::SSE_SCALAR, dbl = flags & X86::SSE_DOUBLE;
      // Forms that exist in one shape only take the flag that has a meaning.
      if ((n == X86::SSE_AND || n == X86::SSE_OR || n == X86::SSE_XOR || n == X86::SSE_HADD ||
           n == X86::SSE_HSUB) && scalar)
        continue;
      // RCP and RSQRT exist for single precision only, though in both packed and scalar shape.
      if ((n == X86::SSE_RCP || n == X86::SSE_RSQRT) && dbl) continue;
      // COMISS / COMISD are scalar whatever the flag says.
      if (n == X86::SSE_COMI) scalar = true;
      // The first letter is the shape and the second the precision: scalar and double turn "add"
      // into "addsd", neither turns it into "addps".
      std::string mn = std::string(names[n]) + (scalar ? "s" : "p") + (dbl ? "d" : "s");
      const char* ptr = !scalar ? "xmmword ptr" : dbl ? "qword ptr" : "dword ptr";
      // Built from the untouched flags, not from the adjusted scalar, so COMI is also emitted
      // without the scalar flag and must still match comiss or comisd.
      int32_t op = n | flags;
      for (int x = 0; x < 8; x++) {
        for (int y = 0; y < 8; y++) b.Add(mn + " " + Xmm(x) + ", " + Xmm(y), [&] { X86::SseOpXmmXmm(op, x, y); });
        for (uint32_t a : AbsAddresses())
          b.Add(mn + " " + Xmm(x) + ", " + ptr + " " + AbsText(a), [&] { X86::SseOpXmmMem(op, x, Ptr(a)); });
      }
    }
  }
  for (int x = 0; x < 8; x++) {
    for (int y = 0; y < 8; y++) {
      // The immediate appears twice, in the text and in the call, and the two must be kept equal.
      b.Add("shufps " + Xmm(x) + ", " + Xmm(y) + ", 0x1B", [&] { X86::ShufpsXmmXmm(x, y, 0x1B); });
      b.Add("shufpd " + Xmm(x) + ", " + Xmm(y) + ", 1", [&] { X86::ShufpdXmmXmm(x, y, 1); });
    }
    for (uint32_t a : AbsAddresses()) {
      std::string m = "xmmword ptr " + AbsText(a);
      b.Add("shufps " + Xmm(x) + ", " + m + ", 0", [&] { X86::ShufpsXmmMem(x, Ptr(a), 0); });
      b.Add("shufpd " + Xmm(x) + ", " + m + ", 3", [&] { X86::ShufpdXmmMem(x, Ptr(a), 3); });
      // The pointer size is that of the source read from memory, not of the result: cvtsi2sd reads
      // a 32-bit integer although it makes a double, and cvtsd2ss reads 64 bits to make a single.
      b.Add("cvtsi2ss " + Xmm(x) + ", dword ptr " + AbsText(a), [&] { X86::Cvtsi2ssXmmMem(x, Ptr(a)); });
      b.Add("cvtsi2sd " + Xmm(x) + ", dword ptr " + AbsText(a), [&] { X86::Cvtsi2sdXmmMem(x, Ptr(a)); });
      b.Add("cvtss2sd " + Xmm(x) + ", dword ptr " + AbsText(a), [&] { X86::Cvtss2sdXmmMem(x, Ptr(a)); });
      b.Add("cvtsd2ss " + Xmm(x) + ", qword ptr " + AbsText(a), [&] { X86::Cvtsd2ssXmmMem(x, Ptr(a)); });
    }
  }
  // The destination here is a general register, so these loop over the 32-bit codes instead of xmm
  // numbers; the pointer size again follows the floating-point source.
  for (const Reg& r : Regs32()) {
    for (uint32_t a : AbsAddresses()) {
      b.Add("cvttss2si " + std::string(r.name) + ", dword ptr " + AbsText(a), [&] { X86::Cvttss2siRegMem(r.code, Ptr(a)); });
      b.Add("cvttsd2si " + std::string(r.name) + ", qword ptr " + AbsText(a), [&] { X86::Cvttsd2siRegMem(r.code, Ptr(a)); });
    }
  }
  b.Check();
}

TEST(X86Encoding, X87) {
  // The order is that of the reg field in the x87 memory opcodes, /0 add to /7 divr, and the index
  // is also the operation number given to the emitter.
  const char* const ops[8] = {"add", "mul", "com", "comp", "sub", "subr", "div", "divr"};
  struct Width {
    int32_t flag;
    const char* ptr;
  };
  const Width ints[] = {{X86::FINT16, "word ptr"}, {X86::FINT32, "dword ptr"}, {X86::FINT64, "qword ptr"}};
  const Width reals[] = {{X86::FREAL32, "dword ptr"}, {X86::FREAL64, "qword ptr"}, {X86::FREAL80, "tbyte ptr"}};
  AsmBatch b;
  for (uint32_t a : AbsAddresses()) {
    const std::string m = AbsText(a);
    for (const Width& w : ints) {
      b.Add("fild " + std::string(w.ptr) + " " + m, [&] { X86::FildMem(Ptr(a), w.flag); });
      b.Add("fistp " + std::string(w.ptr) + " " + m, [&] { X86::FistpMem(Ptr(a), w.flag); });
      // A 64-bit integer operand exists only for fild and fistp; fist and the integer arithmetic
      // stop at 32 bits.
      if (w.flag != X86::FINT64) {
        b.Add("fist " + std::string(w.ptr) + " " + m, [&] { X86::FistMem(Ptr(a), w.flag); });
        for (int op = 0; op < 8; op++)
          b.Add("fi" + std::string(ops[op]) + " " + w.ptr + " " + m, [&] { X86::FiopMem(op, Ptr(a), w.flag); });
      }
    }
    for (const Width& w : reals) {
      b.Add("fld " + std::string(w.ptr) + " " + m, [&] { X86::FldMem(Ptr(a), w.flag); });
      b.Add("fstp " + std::string(w.ptr) + " " + m, [&] { X86::FstpMem(Ptr(a), w.flag); });
      // The 80-bit format can only be loaded or stored with a pop, so fst and the arithmetic are
      // left to the two smaller widths.
      if (w.flag != X86::FREAL80) {
        b.Add("fst " + std::string(w.ptr) + " " + m, [&] { X86::FstMem(Ptr(a), w.flag); });
        for (int op = 0; op < 8; op++)
          b.Add("f" + std::string(ops[op]) + " " + w.ptr + " " + m, [&] { X86::FopMem(op, Ptr(a), w.flag); });
      }
    }
    // The no-wait mnemonic matters: for "fstcw", as would put an FWAIT byte in front and the bytes
    // would differ.
    b.Add("fnstcw word ptr " + m, [&] { X86::FnstcwMem(Ptr(a)); });
    b.Add("fldcw word ptr " + m, [&] { X86::FldcwMem(Ptr(a)); });
  }
  for (int i = 0; i < 8; i++) {
    b.Add("ffree " + St(i), [&] { X86::FfreeSt(i); });
    b.Add("fld " + St(i), [&] { X86::FldSt(i); });
    b.Add("fst " + St(i), [&] { X86::FstSt(i); });
    b.Add("fstp " + St(i), [&] { X86::FstpSt(i); });
    b.Add("fucomip st, " + St(i), [&] { X86::FucomipSt(i); });
    for (int op = 0; op < 8; op++) {
      // The compares have st as their implied first operand, with no form that writes to st(i), so
      // only the one-operand text is tested and the forms below are skipped.
      if (op == X86::FOP_COM || op == X86::FOP_COMP) {
        b.Add("f" + std::string(ops[op]) + " " + St(i), [&] { X86::FopSt0Sti(op, i); });
        continue;
      }
      // The direction changes the reg field for the subtract and divide pairs: fsub st, st(1) is
      // D8 E1, while fsub st(1), st is DC E9. Both directions are therefore checked for each
      // register other than st(0).
      b.Add("f" + std::string(ops[op]) + " st, " + St(i), [&] { X86::FopSt0Sti(op, i); });
      // With i = 0 the operands read the same as the D8 form, which as picks.
      if (i != 0) b.Add("f" + std::string(ops[op]) + " " + St(i) + ", st", [&] { X86::FopStiSt0(op, i); });
      // The popping form has its own opcode byte, DE, so unlike the line above it is unambiguous
      // for i = 0 as well.
      b.Add("f" + std::string(ops[op]) + "p " + St(i) + ", st", [&] { X86::FopPStiSt0(op, i); });
    }
  }
  b.Add("fld1", [] { X86::Fld1(); });
  b.Add("fsin", [] { X86::Fsin(); });
  b.Add("fcos", [] { X86::Fcos(); });
  b.Add("fsincos", [] { X86::Fsincos(); });
  b.Add("fsqrt", [] { X86::Fsqrt(); });
  b.Check();
}

}  // namespace
