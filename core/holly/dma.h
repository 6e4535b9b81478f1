// HOLLY system-bus DMA: channel 2 (SH-4 DMAC channel 2 into the Tile
// Accelerator, the YUV converter or texture memory), GD-ROM, G2, PVR and
// Sort DMA, paced by credits of SH-4 cycles.
#pragma once
#include <cstdint>

// One channel's pacing credit and transfer state.
struct DmaChannel {
    uint32_t first;   // channel 2: destination; GD-ROM: RAM destination; G2: RAM source; PVR: system address
    uint32_t second;  // G2: sound-bus destination; PVR: PVR-side address
    int32_t count;    // remaining bytes; GD-ROM: bytes done
    int32_t total;    // GD-ROM: total length
    int32_t credit;   // SH-4 cycles, may go negative
};

namespace HOLLY::DMA {

void Prepare();
void Release();

void StartCh2();
void StopCh2();
void StartSort();
void StopSort();
void StartGd();
void StopGd();
void StartG2(int32_t byRegister);
void StopG2();
void StartPvr(int32_t byRegister);
void StopPvr();

// A G2 start trigger seen by the interrupt controller, on any thread; the
// channel starts on the main thread at the next DMA step.
void RequestG2Start();

// After every SH-4 sub-slice, with the instructions it executed.
void Step(int32_t cycles);
// Once per main-loop pass: executed < 0 (the SH-4 slept) fills every credit.
void CreditCycles(int32_t executed, int32_t due);
void Service();

// Channel records: channel 2, GD-ROM, G2, PVR (state dumps and tests).
const DmaChannel& Channel(int32_t index);

}  // namespace HOLLY::DMA
