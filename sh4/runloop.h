// The run loop the SH-4 cores share: a grant is run in sub-slices of at most
// 1120 instructions; before each the timers count and an interrupt may be
// taken, after each the DMA engines step by what ran and a pending reset is
// serviced.
#pragma once
#include <cstdint>

#include "core/holly/dma.h"
#include "sh4/intc.h"
#include "sh4/sh4.h"
#include "sh4/tmu.h"

namespace SH4 {

constexpr int32_t SUBSLICE = 1120;
// A delayed branch in the slot of a delayed branch re-arms the countdown;
// guest memory full of branches must not keep a sub-slice stepping for ever.
constexpr int32_t MAX_SLOT_STEPS = 16;

// Steps a delayed branch left pending at the start of a sub-slice (reset,
// or a grant that ended between a branch and its slot); returns the count.
inline int32_t FinishPendingBranch() {
    int32_t n = 0;
    while (g_Sh4RunState.delayCountdown && n < MAX_SLOT_STEPS) {
        Step();
        ++n;
    }
    return n;
}

// runSlice(count, end) runs the instructions of one sub-slice, from count
// up to about end (a block is never cut short), and returns the new count.
template <typename RunSlice>
inline int32_t RunInSubSlices(int32_t budget, RunSlice runSlice) {
    Sh4RunState& s = g_Sh4RunState;
    s.instructionCount = 0;
    if (budget <= 0) return 0;
    int32_t count = 0;
    for (;;) {
        TMU::Update();
        // No interrupt between a delayed branch and its slot.
        if (!s.delayCountdown) INTC::AcceptInterrupt();
        if (GetRunFlags() & (RUN_SLEEP | RUN_STANDBY)) break;
        int32_t start = count;
        int32_t end = start + (budget - count < SUBSLICE ? budget - count : SUBSLICE);
        if (s.delayCountdown) count += FinishPendingBranch();
        count = runSlice(count, end);
        s.instructionCount = uint32_t(count);
        ClearRunFlags(RUN_TRANSLATION_SWITCHED | RUN_END_SUBSLICE);
        HOLLY::DMA::Step(count - start);
        ServicePendingReset();
        s.instructionCount = uint32_t(count);
        if (count >= budget) break;
    }
    s.instructionCount = uint32_t(count);
    return count;
}

}  // namespace SH4
