// AICA DSP compiler: the program turned into straight x86 code, every field
// decided at compile time. COEF, MADRS and the data arrays are read from the
// register window when the code runs; the ring base and length are constants.
#include <sys/mman.h>

#include <cstdint>

#include "aica/dsp.h"
#include "aica/dsp_internal.h"
#include "aica/mmap.h"
#include "x86/emitter.h"

namespace {

using namespace X86;

// Translates the effect program into a single x86 routine that does the work of AicaDsp::Interpret
// without decoding fields at run time. CompileProgram places the output of EmitStep for each step
// between a register save and the ring position update, and marks the result valid only if it
// fitted. RunCompiled calls it or falls back to the interpreter. Working registers pass from step
// to step through g_DspState, at addresses built into the code, so a change to what a step does
// has to be made in both places.
constexpr uint32_t kCodeSize = 65536;

struct CompiledState {
    uint8_t* code;  // executable area, allocated once
    int32_t valid;  // 0: the last compilation did not fit, interpret instead
} compiled;

// Addresses go into the instructions as 32-bit values, which relies on pointers being 32 bits
// wide.
inline int32_t Abs(const void* p) { return int32_t(uintptr_t(p)); }
inline const uint32_t* SlotPtr(uint32_t address) { return g_AicaRegisters + (address >> 2); }
inline uint32_t Word(uint32_t step, uint32_t w) { return g_AicaRegisters[(AICA::DSP_MPRO >> 2) + step * 4 + w] & 0xFFFF; }

// EAX := byte offset of TEMP[(index + MDEC_CT) & 127].
void TempOffset(uint32_t index) {
    // Overwrites EAX and expects MDEC_CT in ESI. Index 5 with position 126 gives 131 & 127 = 3,
    // hence byte offset 12.
    MovRegImm(EAX, int32_t(index));
    AluRegReg(ALU_ADD, EAX, ESI);
    AluRegImm(ALU_AND, EAX, 127);
    ShiftRegImm(SHIFT_SHL, EAX, 2);
}

// Saturates EBX to lo..hi.
void Saturate(int32_t lo, int32_t hi) {
    // The limits pass through EAX because CMOV takes no immediate operand; the old EAX is lost.
    MovRegImm(EAX, lo);
    AluRegReg(ALU_CMP, EBX, EAX);
    CmovRegReg(CC_L, EBX, EAX);
    MovRegImm(EAX, hi);
    AluRegReg(ALU_CMP, EBX, EAX);
    CmovRegReg(CC_G, EBX, EAX);
}

// Within a step EBX keeps SHIFTED, EDI keeps INPUTS and ESI keeps MDEC_CT, while EBP holds X and
// later the wave RAM offset. These four survive a cdecl call; EAX, ECX and EDX do not, so nothing
// live may stay in them across a CallRel.
void EmitStep(uint32_t step, const DspState& d) {
    DspState* s = &g_DspState;
    const uint32_t w0 = Word(step, 0), w1 = Word(step, 1), w2 = Word(step, 2), w3 = Word(step, 3);
    const uint32_t tra = (w0 >> 9) & 0x7F, twa = (w0 >> 1) & 0x7F;
    const uint32_t ira = (w1 >> 7) & 0x3F, iwa = (w1 >> 1) & 0x1F, ysel = (w1 >> 13) & 3;
    const uint32_t shift = (w2 >> 4) & 3;
    const int32_t temp = Abs(SlotPtr(AICA::DSP_TEMP));

    // EDI := INPUTS.
    if (ira < 32) MovRegMem(EDI, SlotPtr(AICA::DSP_MEMS) + ira);
    else if (ira < 48) MovRegMem(EDI, SlotPtr(AICA::DSP_MIXS) + (ira - 32));
    else if (ira < 50) MovRegMem(EDI, SlotPtr(AICA::DSP_EXTS) + (ira - 48));
    else AluRegReg(ALU_XOR, EDI, EDI);

    if (w1 & 0x40) {
        MovRegMem(EAX, &s->memVal);
        MovMemReg(SlotPtr(AICA::DSP_MEMS) + iwa, EAX);
    }

    // EBX := SHIFTED.
    MovRegMem(EBX, &s->acc);
    switch (shift) {
    case 0: Saturate(-0x800000, 0x7FFFFF); break;
    case 1:
        // Doubling after a clamp to half the range cannot overflow.
        Saturate(-0x400000, 0x400000);
        AluRegReg(ALU_ADD, EBX, EBX);
        // Only the upper end needs a second clamp: 0x400000 doubles to 0x800000, one too many,
        // while -0x400000 gives exactly the lower limit.
        MovRegImm(EAX, 0x7FFFFF);
        AluRegReg(ALU_CMP, EBX, EAX);
        CmovRegReg(CC_G, EBX, EAX);
        break;
    case 2:
        // One extra place to the left doubles the value and lets it wrap at 24 bits: 0x400000
        // comes out as -0x800000.
        ShiftRegImm(SHIFT_SHL, EBX, 9);
        ShiftRegImm(SHIFT_SAR, EBX, 8);
        break;
    default:
        ShiftRegImm(SHIFT_SHL, EBX, 8);
        ShiftRegImm(SHIFT_SAR, EBX, 8);
        break;
    }

    // Has to precede the loads of X and B, which may read the same TEMP entry.
    if (w0 & 0x100) {
        TempOffset(twa);
        MovBaseDispReg(EAX, temp, EBX);
    }

    // EBP := X.
    if (w1 & 0x8000) {
        MovRegReg(EBP, EDI);
    } else {
        TempOffset(tra);
        MovRegBaseDisp(EBP, EAX, temp);
    }

    // EDX := Y.
    switch (ysel) {
    case 0: MovRegMem(EDX, &s->frc); break;
    case 1:
        MovsxRegMem(EDX, SlotPtr(AICA::DSP_COEF) + step, SIZE16);
        ShiftRegImm(SHIFT_SAR, EDX, 3);
        break;
    case 2:
        MovRegMem(EDX, &s->yReg);
        ShiftRegImm(SHIFT_SAR, EDX, 11);
        break;
    default:
        MovRegMem(EDX, &s->yReg);
        ShiftRegImm(SHIFT_SHR, EDX, 4);
        AluRegImm(ALU_AND, EDX, 0xFFF);
        break;
    }
    // Stored only after Y is loaded, so this step still multiplies by the previous value.
    if (w2 & 0x08) MovMemReg(&s->yReg, EDI);

    // ECX := B.
    if (w2 & 0x02) {
        AluRegReg(ALU_XOR, ECX, ECX);
    } else if (w2 & 0x01) {
        MovRegMem(ECX, &s->acc);
    } else {
        // The offset is computed again because X may have come from INPUTS, leaving EAX without
        // it.
        TempOffset(tra);
        MovRegBaseDisp(ECX, EAX, temp);
    }
    if (w2 & 0x04) NegReg(ECX);

    // ACC := (X x Y) >> 12 + B.
    MovRegReg(EAX, EBP);
    ImulReg(EDX);
    // IMUL leaves a 64-bit product in EDX:EAX. SHRD brings bits 12-43 into EAX, so the high part
    // is not lost before B is added.
    ShrdRegRegImm(EAX, EDX, 12);
    AluRegReg(ALU_ADD, EAX, ECX);
    MovMemReg(&s->acc, EAX);

    if (w2 & 0x40) {
        MovRegReg(EAX, EBX);
        if (shift == 3) AluRegImm(ALU_AND, EAX, 0xFFF);
        else ShiftRegImm(SHIFT_SAR, EAX, 11);
        MovMemReg(&s->frc, EAX);
    }

    // X has been used by the multiplication, which frees EBP for the address.
    if (w2 & 0x6000) {
        // MADRS has 32 entries: the top bit of MASA is not decoded.
        MovzxRegMem(EBP, SlotPtr(AICA::DSP_MADRS) + ((w3 >> 9) & 31), SIZE16);
        if (w3 & 0x100) AluRegMem(ALU_ADD, EBP, &s->adrs);
        if (w3 & 0x80) AluRegImm(ALU_ADD, EBP, 1);
        if (w2 & 0x8000) {
            AluRegImm(ALU_AND, EBP, 0xFFFF);
        } else {
            AluRegReg(ALU_ADD, EBP, ESI);
            AluRegImm(ALU_AND, EBP, int32_t(d.ringMask));
        }
        // Turns the word index into a byte offset: index 3 with ring base 0x800 gives 0x806.
        AluRegReg(ALU_ADD, EBP, EBP);
        AluRegImm(ALU_ADD, EBP, int32_t(d.ringBase));
        AluRegImm(ALU_AND, EBP, int32_t(WAVE_RAM_MASK & ~1u));
        const int32_t wave = Abs(g_WaveRam);
        if (w2 & 0x2000) {
            if (w3 & 0x8000) {
                MovsxRegBaseDisp(EAX, EBP, wave, SIZE16);
                ShiftRegImm(SHIFT_SHL, EAX, 8);
            } else {
                MovzxRegBaseDisp(EAX, EBP, wave, SIZE16);
                // The argument goes on the stack and the caller removes its 4 bytes; the result
                // comes back in EAX.
                PushReg(EAX);
                CallRel(reinterpret_cast<const void*>(&AicaDsp::FloatToInt));
                AluRegImm(ALU_ADD, ESP, 4);
            }
            MovMemReg(&s->memVal, EAX);
        }
        if (w2 & 0x4000) {
            if (w3 & 0x8000) {
                MovRegReg(EAX, EBX);
                ShiftRegImm(SHIFT_SAR, EAX, 8);
            } else {
                PushReg(EBX);
                CallRel(reinterpret_cast<const void*>(&AicaDsp::IntToFloat));
                AluRegImm(ALU_ADD, ESP, 4);
            }
            MovBaseDispReg(EBP, wave, AX);
        }
    }

    // Follows the memory access, which must still see the old ADRS.
    if (w2 & 0x80) {
        if (shift == 3) {
            MovRegReg(EAX, EBX);
            ShiftRegImm(SHIFT_SAR, EAX, 12);
        } else {
            MovRegReg(EAX, EDI);
            ShiftRegImm(SHIFT_SAR, EAX, 16);
        }
        AluRegImm(ALU_AND, EAX, 0xFFF);
        MovMemReg(&s->adrs, EAX);
    }

    if (w2 & 0x1000) {
        MovRegReg(EAX, EBX);
        ShiftRegImm(SHIFT_SAR, EAX, 8);
        // A 16-bit store leaves the upper half of the register slot as it was, matching the merge
        // in Interpret.
        MovMemReg(SlotPtr(AICA::DSP_EFREG) + ((w2 >> 8) & 15), AX);
    }
}

}  // namespace

namespace AicaDsp {

// The area is mapped on the first call and kept. If mapping fails, code stays null and the program
// is interpreted.
void ResetCompiled() {
    if (!compiled.code) {
        void* p = mmap(nullptr, kCodeSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        compiled.code = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    CompileProgram();
}

void CompileProgram() {
    // Cleared first, so every early exit or failed fit leaves RunCompiled on the interpreter.
    compiled.valid = 0;
    if (!compiled.code) return;
    const DspState& d = g_DspState;
    DspState* s = &g_DspState;
    Begin(compiled.code, compiled.code + kCodeSize);
    // The calling convention requires these four to be preserved; they are popped in reverse order
    // before the return.
    PushReg(EBX);
    PushReg(ESI);
    PushReg(EDI);
    PushReg(EBP);
    MovRegMem(ESI, &s->mdecCt);
    for (int32_t step = 0; step < d.length; ++step) EmitStep(uint32_t(step), d);
    // The mask turns position 0 into ringMask, restarting the countdown from the top.
    MovRegReg(EAX, ESI);
    AluRegImm(ALU_SUB, EAX, 1);
    AluRegImm(ALU_AND, EAX, int32_t(d.ringMask));
    MovMemReg(&s->mdecCt, EAX);
    PopReg(EBP);
    PopReg(EDI);
    PopReg(ESI);
    PopReg(EBX);
    Ret(0);
    bool fits = !Overflowed();
    int32_t r = End();
    compiled.valid = fits && r == 0;
}

int32_t CompiledValid() { return compiled.valid; }

void RunCompiled() {
    if (!compiled.valid) {
        Interpret();
        return;
    }
    reinterpret_cast<void (*)()>(compiled.code)();
}

}  // namespace AicaDsp
