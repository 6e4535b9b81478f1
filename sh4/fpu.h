// SH-4 floating-point instructions and the FSCA sine table.
#pragma once
#include <cstdint>

namespace SH4 {

// sin(i * 2 pi / 65536) for i = 0..16383: the first quarter period.
extern float g_FscaTable[16384];
// Reads "ROM\FSCA.bin" (16384 little-endian floats); computes the table
// with the host's sine instruction when the file is absent or short.
void LoadFscaTable();

void OpFadd();
void OpFsub();
void OpFmul();
void OpFdiv();
void OpFcmpEq();
void OpFcmpGt();
void OpFmovLoadIndexed();
void OpFmovStoreIndexed();
void OpFmovLoad();
void OpFmovLoadPostInc();
void OpFmovStore();
void OpFmovStorePreDec();
void OpFmov();
void OpFsts();
void OpFlds();
void OpFloat();
void OpFtrc();
void OpFtrcSse3();
void OpFneg();
void OpFabs();
void OpFsqrt();
void OpFsrra();
void OpFldi0();
void OpFldi1();
void OpFcnvsd();
void OpFcnvds();
void OpFipr();
void OpFsca();
void OpFtrv();
void OpFschg();
void OpFrchg();
void OpFmac();

}  // namespace SH4
