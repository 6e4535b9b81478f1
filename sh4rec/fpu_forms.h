// Bodies of the floating-point forms, shared by the normal and the MMU
// translator sets: they work on FR, XF, FPUL and FPSCR in memory, read the
// register fields of the current opcode, take PR or SZ as an argument, test
// no SR.FD and leave the register cache alone. EAX, ECX and EDX are
// clobbered; the x87 stack is left empty.
#pragma once
#include <cstdint>

#include "sh4rec/internal.h"

namespace SH4::r {

// FADD, FSUB, FMUL, FDIV: FRn op FRm (DRn op DRm); op is X86::FOP_ADD,
// FOP_SUB, FOP_MUL or FOP_DIV.
void EmitFpArithmetic(int32_t op, bool pr);
void EmitFsqrt(bool pr);
void EmitFmac();
// FCMP/EQ (cc X86::CC_E) and FCMP/GT (X86::CC_A) into bit 0 of t (a host
// register or memory word holding SR).
void EmitFcmp(int32_t cc, bool pr, Opnd t);
void EmitFloat(bool pr);
void EmitFtrc(bool pr);
void EmitFcnvsd();
void EmitFcnvds();
void EmitFsrra();
void EmitFipr();
void EmitFtrv();
void EmitFsca();
void EmitFmov(bool sz);
void EmitFsts();
void EmitFlds();
// FLDI0, FLDI1: the bit pattern into FRn.
void EmitFldi(uint32_t bits);
void EmitFneg();
void EmitFabs();
void EmitFschg();
void EmitFrchg();

}  // namespace SH4::r
