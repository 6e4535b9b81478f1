// HOLLY sync-pulse generator: scan lines paced by real time at the pixel
// clock, the H-blank and V-blank interrupts, SPG_STATUS and the frame rhythm.
#include "base/clock.h"
#include "core/holly/dma.h"
#include "core/holly/holly.h"
#include "maple/maple.h"
#include "pvr/renderer.h"

int32_t FrameReady = 0;

namespace HOLLY {
namespace {

int32_t pixelsPerLine = 857;
int32_t linesPerFrame = 262;
int32_t vblankInLine = 260;
int32_t vblankOutLine = 336;
int32_t blankStart = 260;
int32_t blankEnd = 336;
int32_t currentLine = 0;
// Bit 1 H-blank raised, bit 2 V-blank-in raised, bit 3 V-blank-out raised,
// bit 4 Maple V-blank check done; cleared at each frame wrap.
int32_t frameFlags = 0;
// Units are pixel clocks.
RateCounter scanLinePacer;

constexpr int32_t kHblankRaised = 0x2, kVblankInRaised = 0x4, kVblankOutRaised = 0x8, kMapleChecked = 0x10;

void AdvanceLines(int32_t lines) {
    currentLine += lines;

    uint32_t hblank = Reg(SPG_HBLANK_INT);
    switch ((hblank >> 12) & 3) {
        case 0:
            if (!(frameFlags & kHblankRaised) && uint32_t(currentLine) >= (hblank & 0x3FF)) {
                frameFlags |= kHblankRaised;
                RaiseInterrupt(ISTNRM_HBLANK);
            }
            break;
        case 1:
        case 2:
            RaiseInterrupt(ISTNRM_HBLANK);
            break;
        default:
            break;
    }
    if (currentLine >= vblankInLine && !(frameFlags & kVblankInRaised)) {
        frameFlags |= kVblankInRaised;
        RaiseInterrupt(ISTNRM_VBLANK_IN);
    }
    if (currentLine >= vblankOutLine && !(frameFlags & kVblankOutRaised)) {
        frameFlags |= kVblankOutRaised;
        RaiseInterrupt(ISTNRM_VBLANK_OUT);
    }

    uint32_t status = Reg(SPG_STATUS);
    if (currentLine >= linesPerFrame) {
        currentLine %= linesPerFrame;
        // The field bit alternates only in interlaced mode.
        status = (Reg(SPG_CONTROL) & 0x10) ? status ^ 0x400 : status & ~0x400u;
        frameFlags = 0;
        FrameReady = 1;
    }

    status = (status & ~0x1FFu) | ((status >> 10) & 1);
    bool blank;
    if (blankEnd > blankStart) {
        if (currentLine < blankStart) status |= uint32_t(currentLine) & 0x1FF;
        blank = blankStart <= currentLine && currentLine < blankEnd;
    } else {
        if (currentLine >= blankEnd) status |= uint32_t(currentLine) & 0x1FF;
        blank = currentLine >= blankStart || currentLine < blankEnd;
    }
    status = blank ? status | 0x2800 : status & ~0x2800u;
    Reg(SPG_STATUS) = status;
}

}  // namespace

void ResetTiming() {
    pixelsPerLine = 857;
    linesPerFrame = 262;
    blankStart = 260;
    blankEnd = 336;
    vblankInLine = 260;
    vblankOutLine = 336;
    currentLine = 0;
    frameFlags = 0;
}

void SetVblankIntLines(int32_t inLine, int32_t outLine) {
    vblankInLine = inLine;
    vblankOutLine = outLine;
}

// A zero field would divide by zero in the line count and the frame wrap;
// as 1 it keeps every other setting's timing.
void SetSpgLoad(int32_t pixels, int32_t lines) {
    pixelsPerLine = pixels > 0 ? pixels : 1;
    linesPerFrame = lines > 0 ? lines : 1;
}

void SetVblankLines(int32_t start, int32_t end) {
    blankStart = start;
    blankEnd = end;
}

// 27 MHz for VGA and interlaced modes (FB_R_CTRL bit 23, SPG_CONTROL bit 4),
// 13.5 MHz otherwise.
void SetPixelClock() {
    int32_t clock = ((Reg(FB_R_CTRL) & 0x800000) || (Reg(SPG_CONTROL) & 0x10)) ? 27000000 : 13500000;
    scanLinePacer.SetRate(clock, 1, 28800000);
}

void RestartTiming() { scanLinePacer.Restart(); }

void StepTiming(int32_t enabled, int32_t executed, int32_t due) {
    if (!enabled) return;

    if (!(Reg(SPG_CONTROL) & 0x100)) {
        // The SPG stands still and loses no time.
        scanLinePacer.Restart();
    } else {
        scanLinePacer.Poll(1);
        int32_t lines = scanLinePacer.granted / pixelsPerLine;
        // The rest of a line stays due.
        scanLinePacer.Consume(lines * pixelsPerLine);
        if (lines > 0) AdvanceLines(lines);
    }

    // Maple V-blank DMA, once a frame; SB_MSYS bit 12 asks for the
    // single-shot trigger of SB_MSHTCL.
    if (!(frameFlags & kMapleChecked)) {
        frameFlags |= kMapleChecked;
        if ((Reg(SB_MDTSEL) & 1) && (Reg(SB_MDEN) & 1) && (!(Reg(SB_MSYS) & 0x1000) || (Reg(SB_MSHTCL) & 1))) {
            Reg(SB_MDST) = 1;
            Reg(SB_MSHTCL) = 0;
            HOLLY::Maple::DMA();
        }
    }

    HOLLY::DMA::CreditCycles(executed, due);
    HOLLY::DMA::Service();
    HOLLY::PVR::CountDownRender(executed);
}

}  // namespace HOLLY
