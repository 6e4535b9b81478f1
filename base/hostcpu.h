// What the host x86 processor offers, detected once at start-up.
#pragma once
#include <cstdint>

namespace HostCpu {
extern int32_t cpuidAvailable;
extern int32_t mmx;
extern int32_t sseLevel;  // 0 none, 1 SSE, 2 SSE2, 3 SSE3, 4 SSSE3
extern int32_t dazAvailable;
extern uint8_t fxsaveArea[512];  // 16-byte aligned

void Detect();
// The SSE level from CPUID function 1 (0 without FXSR, whatever the SSE bits).
int32_t SseLevelFromCpuid(uint32_t ecx, uint32_t edx);
// Whether the MXCSR_MASK of an FXSAVE image (bytes 28-31) allows DAZ.
int32_t DazFromFxsave(const uint8_t* area);
}  // namespace HostCpu
