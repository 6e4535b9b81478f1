// The AICA effect DSP: a program of up to 128 steps run once per output
// sample over the channels' effect sends, the CD inputs and a ring buffer in
// wave RAM, by interpreter or by x86 code compiled from the program.
#pragma once
#include <cstdint>

namespace AicaDsp {

void Reset();
// Register 0x2804 written: ring base and length; the ring position restarts.
void SetRingBuffer();
int32_t HasProgram();
int32_t ProgramLength();
// The last program word was written: program length and compiled code.
void Compile();
void Interpret();
void RunCompiled();

// 16-bit floating-point samples of the ring buffer and 24-bit integers.
int32_t FloatToInt(uint32_t f);
uint32_t IntToFloat(int32_t v);

// Ring position (MDEC_CT), ring base in bytes and ring mask in words.
uint32_t RingPosition();
uint32_t RingBase();
uint32_t RingMask();

}  // namespace AicaDsp
