// The AICA sound block: module steps, the 44,100 Hz mixer and its DirectSound
// output, the sample timers and AICA DMA.
#pragma once
#include <windows.h>
#include <cstdint>

namespace AICA {

constexpr int32_t FRAMES = 2048;  // DirectSound ring length in frames
constexpr int32_t SAMPLE_RATE = 44100;

void Reset();
int32_t Przygotuj();
int32_t Uruchom(HWND window);
int32_t Obsluz();
void Stop();
void Release();

// Mixes n frames (n <= FRAMES) into the accumulators.
void ObsluzKanaly(int32_t n);
// Writes n accumulated frames into the DirectSound buffer at the write position.
int32_t UzupelnijBufor(int32_t n);
const int32_t* AccumulatorLeft();
const int32_t* AccumulatorRight();

void SetMasterVolume();
void SetEffectOutput(int32_t index);

// Sample timers A, B and C.
struct Timer {
    uint32_t count;
    uint32_t period;
};
extern Timer g_Timers[3];
void SetTimer(int32_t n, uint32_t value);
// Advances the three timers by k samples; returns the bits of those that
// fired (A 0x40, B 0x80, C 0x100), each at most once.
uint32_t StepTimers(int32_t k);

// One AICA DMA transfer between wave RAM and the register window.
void RunDma();

}  // namespace AICA
