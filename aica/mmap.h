// AICA memories: the 2 MB sound memory (wave RAM) and the 32 KB register
// window, their page handlers for the SH-4, the ARM7's memory calls, the
// register write dispatcher and the real-time clock.
#pragma once
#include <cstdint>

constexpr uint32_t WAVE_RAM_SIZE = 0x200000;
constexpr uint32_t WAVE_RAM_MASK = WAVE_RAM_SIZE - 1;
constexpr uint32_t AICA_REG_SLOTS = 8192;

// Sound memory, little-endian: ARM7 program and data, samples, the DSP ring.
extern uint8_t g_WaveRam[WAVE_RAM_SIZE];
// One 16-bit register in the low half of each 32-bit slot; register address A
// is slot A >> 2. The window repeats every 32 KB.
extern uint32_t g_AicaRegisters[AICA_REG_SLOTS];

// The registers this block gives a meaning to outside the channel and DSP
// arrays: R(name, address). Every other slot just keeps what was written.
#define AICA_REGISTER_TABLE(R) \
    R(MVOL_REG,   0x2800) /* MVOL 0-3, version 4-7, MONO 15 */ \
    R(RING_REG,   0x2804) /* RBP 0-11, RBL 13-14 */ \
    R(REG_2808,   0x2808) \
    R(MSLC_REG,   0x280C) /* MSLC 8-13 */ \
    R(MONITOR_EG, 0x2810) /* envelope, state, loop end of the MSLC channel */ \
    R(MONITOR_CA, 0x2814) /* sample position of the MSLC channel */ \
    R(DMA_ADDRH,  0x2880) \
    R(DMA_ADDRL,  0x2884) \
    R(DMA_RADDR,  0x2888) /* register-window address 2-14, DGATE 15 */ \
    R(DMA_CTRL,   0x288C) /* length 2-14, DDIR 15, DEXE 0 */ \
    R(TIMER_A,    0x2890) \
    R(TIMER_B,    0x2894) \
    R(TIMER_C,    0x2898) \
    R(SCIEB,      0x289C) \
    R(SCIPD,      0x28A0) \
    R(SCIRE,      0x28A4) \
    R(SCILV0,     0x28A8) \
    R(SCILV1,     0x28AC) \
    R(SCILV2,     0x28B0) \
    R(MCIEB,      0x28B4) \
    R(MCIPD,      0x28B8) \
    R(MCIRE,      0x28BC) \
    R(ARMRST,     0x2C00) /* ARM7 held in reset 0, video cable 8-9 */ \
    R(ARM_INTLEVEL, 0x2D00) \
    R(ARM_INTACK, 0x2D04)

namespace AICA {

#define AICA_REGISTER_ADDRESS(name, address) name = address,
enum : uint32_t { AICA_REGISTER_TABLE(AICA_REGISTER_ADDRESS) };
#undef AICA_REGISTER_ADDRESS

// Register arrays of the window.
constexpr uint32_t EFFECT_OUT = 0x2000;  // 18 x EFSDL/EFPAN
constexpr uint32_t DSP_COEF = 0x3000, DSP_MADRS = 0x3200, DSP_MPRO = 0x3400, DSP_MPRO_LAST = 0x3BFC;
constexpr uint32_t DSP_TEMP = 0x4000, DSP_MEMS = 0x4400, DSP_MIXS = 0x4500, DSP_EFREG = 0x4580,
                   DSP_EXTS = 0x45C0;

inline uint32_t& Reg(uint32_t address) { return g_AicaRegisters[(address & 0x7FFC) >> 2]; }

}  // namespace AICA

namespace AICA::MMAP {

void Reset();
// Register defaults; the cable type comes from the configuration.
void Prepare();

// SH-4 page handlers (wave RAM at 0x00800000, registers at 0x00700000, the
// clock at 0x00710000); every address is masked into its memory.
uint32_t ReadWaveByte(uint32_t address);
uint32_t ReadWaveWord(uint32_t address);
uint32_t ReadWaveLong(uint32_t address);
void WriteWaveByte(uint32_t address, uint32_t value);
void WriteWaveWord(uint32_t address, uint32_t value);
void WriteWaveLong(uint32_t address, uint32_t value);
void WriteWaveBlock(uint32_t address, const uint32_t* words);

uint32_t ReadRegisterByte(uint32_t address);
uint32_t ReadRegisterWord(uint32_t address);
uint32_t ReadRegisterLong(uint32_t address);
void WriteRegisterByte(uint32_t address, uint32_t value);
void WriteRegisterWord(uint32_t address, uint32_t value);
void WriteRegisterLong(uint32_t address, uint32_t value);

uint32_t ReadRtc(uint32_t address);
void WriteRtc(uint32_t address, uint32_t value);

// The ARM7's 24-bit space: wave RAM below 0x800000, the register window from
// 0x800000 (address bit 23). Called by the interpreter and translated code.
uint32_t ArmReadLong(uint32_t address);
uint32_t ArmReadByte(uint32_t address);
void ArmWriteLong(uint32_t address, uint32_t value);
void ArmWriteByte(uint32_t address, uint32_t value);

// The side effect of a register write, after the slot has been stored.
void OnRegisterWrite(uint32_t slot, uint32_t old);

}  // namespace AICA::MMAP
