// DSP state shared by the interpreter and the compiled code, which addresses
// it absolutely.
#pragma once
#include <cstdint>

struct DspState {
    // Working registers, kept from one sample to the next.
    int32_t acc;
    int32_t memVal;
    int32_t yReg;
    int32_t frc;
    int32_t adrs;
    uint32_t mdecCt;    // ring position, 0..ringMask
    uint32_t ringBase;  // bytes into wave RAM
    uint32_t ringMask;  // ring length in 16-bit words, minus 1
    int32_t length;     // program steps, 0..128
};
extern DspState g_DspState;

namespace AicaDsp {
void ResetCompiled();
void CompileProgram();
// 1 while the compiled code matches the program (0: it did not fit).
int32_t CompiledValid();
}  // namespace AicaDsp
