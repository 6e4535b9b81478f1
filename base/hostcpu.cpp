/*
 * Fills the globals from the processor itself: Detect tests for CPUID, reads function 1 and, only
 * when that shows an SSE level, saves the FPU state to learn about DAZ. Each step depends on the
 * one before it, and the globals stay zero until Detect has run.
 */
#include "base/hostcpu.h"
#include <cpuid.h>
#include <cstring>

namespace HostCpu {
int32_t cpuidAvailable = 0;
int32_t mmx = 0;
int32_t sseLevel = 0;
int32_t dazAvailable = 0;
alignas(16) uint8_t fxsaveArea[512];

namespace {

constexpr uint32_t kEflagsId = 1u << 21;
constexpr uint32_t kEdxMmx = 1u << 23, kEdxFxsr = 1u << 24, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9;
constexpr uint32_t kMxcsrDaz = 1u << 6;

// A processor has CPUID when software can toggle the EFLAGS ID bit.
bool CanToggleIdFlag() {
  // The first pushfl keeps the caller's flags for the last popfl, so the toggled bit does not
  // outlive the test.
  uint32_t before, after;
  __asm__ __volatile__(
      "pushfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl %2, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      : "ri"(kEflagsId)
      : "cc");
  return ((before ^ after) & kEflagsId) != 0;
}

}  // namespace

int32_t SseLevelFromCpuid(uint32_t ecx, uint32_t edx) {
  if (!(edx & kEdxFxsr)) return 0;
  // Tested from the highest level down: ECX 0x201 gives 4 although the SSE3 bit is set too.
  if (ecx & kEcxSsse3) return 4;
  if (ecx & kEcxSse3) return 3;
  if (edx & kEdxSse2) return 2;
  if (edx & kEdxSse) return 1;
  return 0;
}

int32_t DazFromFxsave(const uint8_t* area) {
  uint32_t mask;
  std::memcpy(&mask, area + 28, sizeof mask);
  return (mask & kMxcsrDaz) ? 1 : 0;
}

void Detect() {
  dazAvailable = 0;
  cpuidAvailable = CanToggleIdFlag() ? 1 : 0;
  if (!cpuidAvailable) {
    mmx = 0;
    sseLevel = 0;
    return;
  }
  uint32_t eax, ebx, ecx, edx;
  __cpuid(1, eax, ebx, ecx, edx);
  mmx = (edx & kEdxMmx) ? 1 : 0;
  sseLevel = SseLevelFromCpuid(ecx, edx);
  if (sseLevel > 0) {
    // Cleared first because older processors may leave the mask bytes unwritten; they then read as
    // 0 and DAZ counts as unavailable.
    std::memset(fxsaveArea, 0, sizeof fxsaveArea);
    __asm__ __volatile__("fxsave %0" : "=m"(fxsaveArea));
    dazAvailable = DazFromFxsave(fxsaveArea);
  }
}
}  // namespace HostCpu
