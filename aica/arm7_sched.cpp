// AICA side of the ARM7: its clock, the ARMRST hold and the run for the host
// time passed since the last service call.
#include "aica/arm7.h"
#include "base/clock.h"
#include "base/errors.h"
#include "core/shell/config.h"

namespace AICA::ARM {

namespace {

constexpr int32_t kDefaultClock = 2822400;
// Cycles one service call may grant; a host that falls behind drops the rest.
constexpr int32_t kMaxCyclesPerCall = 500;

struct Arm7Pacing {
    int32_t clock;  // Hz
    RateCounter pacer;  // one unit per counted cycle, two per clock
    int32_t held;   // 1 while ARMRST holds the processor
};
Arm7Pacing g_Pacing = {kDefaultClock, {}, 1};

}  // namespace

int32_t Przygotuj() {
    g_Pacing.clock = g_MainConfig.arm7Clock > 0 ? g_MainConfig.arm7Clock : kDefaultClock;
    g_Pacing.pacer.SetRate(2 * g_Pacing.clock, 1, kMaxCyclesPerCall);
    g_Pacing.held = 1;
    int32_t r = ARM7::Prepare();
    if (r != 0) ErrorChain::Add("AICA/ARM", "Przygotuj");
    return r;
}

void SetResetLine(int32_t held) {
    int32_t h = held != 0;
    if (h == g_Pacing.held) return;
    if (h) {
        g_Pacing.held = 1;
        return;
    }
    ARM7::Reset();
    // Time spent held is not made up.
    g_Pacing.pacer.Restart();
    g_Pacing.held = 0;
}

int32_t Run() {
    if (g_Pacing.held) return 0;
    int32_t k = g_Pacing.pacer.Poll(1);
    if (k == 0) return 0;
    int32_t done = ARM7::r::Run(k);
    g_Pacing.pacer.Consume(done);
    return 0;
}

void Reset() { ARM7::PowerOnReset(); }

void Release() { ARM7::Release(); }

const RateCounter& Pacer() { return g_Pacing.pacer; }
int32_t Held() { return g_Pacing.held; }

}  // namespace AICA::ARM
