// AICA effect DSP: ring buffer, program length, the 16-bit float format of
// the ring and the interpreter of one sample.
#include "aica/dsp.h"

#include <cstring>

#include "aica/dsp_internal.h"
#include "aica/mmap.h"

// Runs the effect program step by step and keeps the state that the compiled x86 code also works
// on. Compile measures the program and has it translated, while Interpret carries out the steps
// directly for one output sample. Order within a step counts: values left by earlier steps are
// read from the working registers before this step replaces them. The ring position falls by one
// per sample, so delay memory moves past the program while its addresses stay fixed.
DspState g_DspState;

namespace {

using AICA::Reg;

inline int32_t Slot(uint32_t base, uint32_t index) { return int32_t(g_AicaRegisters[(base >> 2) + index]); }
inline uint32_t Word(uint32_t step, uint32_t w) { return g_AicaRegisters[(AICA::DSP_MPRO >> 2) + step * 4 + w] & 0xFFFF; }

inline int32_t Sext24(uint32_t v) { return int32_t(v << 8) >> 8; }

}  // namespace

namespace AicaDsp {

void Reset() {
    std::memset(&g_DspState, 0, sizeof g_DspState);
    g_DspState.ringBase = 0;
    g_DspState.ringMask = 8191;
    g_DspState.mdecCt = 8191;
    g_DspState.length = 0;
    ResetCompiled();
}

void SetRingBuffer() {
    uint32_t r = Reg(AICA::RING_REG);
    // Bits 13-14 select 8192 to 65536 words; a power of two minus 1 lets addresses wrap with a
    // plain AND.
    g_DspState.ringMask = (8192u << ((r >> 13) & 3)) - 1;
    g_DspState.ringBase = (r & 0xFFF) << 11;
    g_DspState.mdecCt = g_DspState.ringMask;
}

int32_t HasProgram() { return g_DspState.length > 0; }
int32_t ProgramLength() { return g_DspState.length; }
uint32_t RingPosition() { return g_DspState.mdecCt; }
uint32_t RingBase() { return g_DspState.ringBase; }
uint32_t RingMask() { return g_DspState.ringMask; }

void Compile() {
    // Searches from the end, so all-zero steps inside the program still count and only the zero
    // tail is dropped. With no word set the length stays 0.
    int32_t length = 0;
    for (int32_t step = 127; step >= 0; --step) {
        if (Word(step, 0) | Word(step, 1) | Word(step, 2) | Word(step, 3)) {
            length = step + 1;
            break;
        }
    }
    g_DspState.length = length;
    CompileProgram();
}

// Bits 0-10 are the mantissa, 11-14 the exponent and 15 the sign. 0x0800 has exponent 1, so
// 0x40000000 >> 1 >> 8 gives 0x200000. From exponent 12 up there is no hidden bit: 0x6001 gives 1.
int32_t FloatToInt(uint32_t f) {
    int32_t m = int32_t(f & 0x7FF);
    int32_t e = int32_t((f >> 11) & 15);
    int32_t s = int32_t((f & 0x8000) << 16);
    if (e < 12) {
        // The hidden bit is the inverse of the sign.
        int32_t t = s | (~(s >> 1) & 0x40000000);
        t >>= e;
        return (t | (m << (19 - e))) >> 8;
    }
    return ((s >> 12) | (m << 8)) >> 8;
}

uint32_t IntToFloat(int32_t v) {
    uint32_t sign = uint32_t(v >> 8) & 0x8000;
    uint32_t x = uint32_t(v) << 8;
    uint32_t y = (x << 1) ^ x;
    if (y != 0) {
        // A set bit in y marks a bit of x that differs from the one below it, so n is where the
        // run of sign bits ends. 0x200000 gives n = 30 and exponent 1. The test for 0 is needed
        // because the result of clz is undefined there.
        int32_t n = 31 - __builtin_clz(y);
        if (n > 19) return sign | uint32_t(31 - n) << 11 | ((x >> (n - 12)) & 0x7FF);
    }
    return sign | 0x6000 | (uint32_t(v) & 0x7FF);
}

void Interpret() {
    DspState& d = g_DspState;
    const uint32_t mdec = d.mdecCt;
    for (int32_t step = 0; step < d.length; ++step) {
        uint32_t w0 = Word(step, 0), w1 = Word(step, 1), w2 = Word(step, 2), w3 = Word(step, 3);
        uint32_t tra = (w0 >> 9) & 0x7F, twa = (w0 >> 1) & 0x7F;
        uint32_t ira = (w1 >> 7) & 0x3F, iwa = (w1 >> 1) & 0x1F, ysel = (w1 >> 13) & 3;
        uint32_t shift = (w2 >> 4) & 3;

        int32_t inputs;
        if (ira < 32) inputs = Slot(AICA::DSP_MEMS, ira);
        else if (ira < 48) inputs = Slot(AICA::DSP_MIXS, ira - 32);
        else if (ira < 50) inputs = Slot(AICA::DSP_EXTS, ira - 48);
        else inputs = 0;

        // Stores the word fetched from wave RAM by an earlier step. INPUTS was read just before
        // and so misses this write.
        if (w1 & 0x40) g_AicaRegisters[(AICA::DSP_MEMS >> 2) + iwa] = uint32_t(d.memVal);

        int32_t shifted;
        switch (shift) {
        case 0: shifted = d.acc < -0x800000 ? -0x800000 : d.acc > 0x7FFFFF ? 0x7FFFFF : d.acc; break;
        case 1: {
            int64_t a2 = int64_t(d.acc) * 2;
            shifted = int32_t(a2 < -0x800000 ? -0x800000 : a2 > 0x7FFFFF ? 0x7FFFFF : a2);
            break;
        }
        case 2: shifted = Sext24(uint32_t(d.acc) << 1); break;
        default: shifted = Sext24(uint32_t(d.acc)); break;
        }

        uint32_t tempRead = (AICA::DSP_TEMP >> 2) + ((tra + mdec) & 127);
        // Written before X and B read TEMP, so a step with equal read and write addresses gets the
        // new value. What goes to address 5 now is found at address 6 in the next sample, since
        // mdec is then one lower.
        if (w0 & 0x100) g_AicaRegisters[(AICA::DSP_TEMP >> 2) + ((twa + mdec) & 127)] = uint32_t(shifted);

        int32_t x = (w1 & 0x8000) ? inputs : int32_t(g_AicaRegisters[tempRead]);
        int32_t y;
        switch (ysel) {
        case 0: y = d.frc; break;
        // A coefficient of 0x4000 becomes 0x800, a factor of one half once the product is shifted
        // right by 12.
        case 1: y = int32_t(int16_t(g_AicaRegisters[(AICA::DSP_COEF >> 2) + step])) >> 3; break;
        case 2: y = d.yReg >> 11; break;
        default: y = (d.yReg >> 4) & 0xFFF; break;
        }
        if (w2 & 0x08) d.yReg = inputs;

        int32_t b;
        if (w2 & 0x02) b = 0;
        else b = (w2 & 0x01) ? d.acc : int32_t(g_AicaRegisters[tempRead]);
        if (w2 & 0x04) b = int32_t(0u - uint32_t(b));

        // The sum is formed unsigned so that it wraps at 32 bits, as the ADD in the compiled code
        // does.
        d.acc = int32_t(uint32_t(int64_t(x) * int64_t(y) >> 12) + uint32_t(b));

        if (w2 & 0x40) d.frc = shift == 3 ? (shifted & 0xFFF) : (shifted >> 11);

        if (w2 & 0x6000) {
            // MADRS has 32 entries: the top bit of MASA is not decoded.
            uint32_t address = g_AicaRegisters[(AICA::DSP_MADRS >> 2) + ((w3 >> 9) & 31)] & 0xFFFF;
            if (w3 & 0x100) address += uint32_t(d.adrs);
            if (w3 & 0x80) address += 1;
            address = (w2 & 0x8000) ? address & 0xFFFF : (address + mdec) & d.ringMask;
            uint32_t byte = (d.ringBase + 2 * address) & WAVE_RAM_MASK & ~1u;
            uint8_t* p = g_WaveRam + byte;
            if (w2 & 0x2000) {
                uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                d.memVal = (w3 & 0x8000) ? int32_t(int16_t(word)) << 8 : FloatToInt(word);
            }
            if (w2 & 0x4000) {
                uint32_t word = (w3 & 0x8000) ? uint32_t(shifted >> 8) : IntToFloat(shifted);
                p[0] = uint8_t(word);
                p[1] = uint8_t(word >> 8);
            }
        }

        // Changes after the memory access, so the new offset first serves a later step.
        if (w2 & 0x80) d.adrs = (shift == 3 ? (shifted >> 12) : (inputs >> 16)) & 0xFFF;

        if (w2 & 0x1000) {
            uint32_t& e = g_AicaRegisters[(AICA::DSP_EFREG >> 2) + ((w2 >> 8) & 15)];
            e = (e & 0xFFFF0000u) | (uint32_t(shifted >> 8) & 0xFFFF);
        }
    }
    d.mdecCt = (mdec - 1) & d.ringMask;
}

}  // namespace AicaDsp
