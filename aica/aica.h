// The AICA sound block: module steps, the 44,100 Hz mixer and its DirectSound
// output, the sample timers, the interrupt controller and AICA DMA.
#pragma once
#include <windows.h>
#include <cstdint>

struct IDirectSound8;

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

namespace AicaIntc {

void Reset();
void RaiseArm(uint32_t bits);
void ClearArm(uint32_t bits);
void AcknowledgeArm();
void DeliverPending();
void RaiseSh4(uint32_t bits);
void ClearSh4(uint32_t bits);
// -1 when no interrupt is presented to the ARM7, else its level 0..7.
int32_t CurrentLevel();
uint32_t Deferred();

}  // namespace AicaIntc

// The sound device: DirectSound 8 with its primary buffer.
namespace DS8 {

void Reset();
int32_t Uruchom(HWND window);
void Release();
IDirectSound8* GetDevice();
int32_t UstawGlosnosc(LONG volume);

}  // namespace DS8

// The ARM7 side this block drives: its clock and reset line, its run for the
// time passed, and its fast interrupt line.
namespace AICA::ARM {
void Reset();
int32_t Przygotuj();
void SetResetLine(int32_t held);
int32_t Run();
void Release();
}  // namespace AICA::ARM

namespace ARM7 {
void SetFiqLine(int32_t level);
// The status register: the interrupt controller holds sources back while the
// processor is in FIQ mode (mode bits 0x11).
uint32_t ReadCpsr();
}  // namespace ARM7
