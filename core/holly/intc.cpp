// HOLLY interrupt controller: three status words (normal, external, error)
// against three mask sets give the SH-4's IRL level 9, 11 or 13 (15: none).
#include <mutex>

#include "core/holly/dma.h"
#include "core/holly/holly.h"
#include "sh4/sh4.h"

namespace HOLLY {
namespace {

constexpr uint32_t kNormalBits = 0x003FFFFF;
constexpr uint32_t kExternalBits = 0xF;
constexpr uint32_t kErrorBits = 0x9FFFFFFF;

// Serialises every status change and evaluation between the main thread and
// the GD-ROM worker; no other lock is taken inside it.
std::recursive_mutex interruptLock;
// Levels of the last evaluation: bit 2 level 6, bit 1 level 4, bit 0 level 2.
uint32_t levelBits = 0;

// With the interrupt lock held.
void UpdateInterruptLevel() {
    uint32_t n = Reg(SB_ISTNRM), e = Reg(SB_ISTEXT), r = Reg(SB_ISTERR);
    uint32_t level = 0;
    if ((n & Reg(SB_IML6NRM)) | (e & Reg(SB_IML6EXT)) | (r & Reg(SB_IML6ERR))) level |= 4;
    if ((n & Reg(SB_IML4NRM)) | (e & Reg(SB_IML4EXT)) | (r & Reg(SB_IML4ERR))) level |= 2;
    if ((n & Reg(SB_IML2NRM)) | (e & Reg(SB_IML2EXT)) | (r & Reg(SB_IML2ERR))) level |= 1;
    levelBits = level;
    // Bits 31 and 30 summarise the error and external words.
    n &= 0x3FFFFFFF;
    if (r) n |= 0x80000000u;
    if (e) n |= 0x40000000u;
    Reg(SB_ISTNRM) = n;
    SH4::SetIrl((level & 4) ? 9 : (level & 2) ? 11 : (level & 1) ? 13 : 15);
}

// A status bit selected as the G2 DMA's start trigger; the GD-ROM worker
// raises bits too, so the channel itself starts on the main thread.
inline void G2Trigger(uint32_t selected) {
    if (selected && (Reg(SB_ADEN) & 1) && !(Reg(SB_ADST) & 1)) HOLLY::DMA::RequestG2Start();
}

}  // namespace

void RaiseInterrupt(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    Reg(SB_ISTNRM) |= bits & kNormalBits;
    G2Trigger(Reg(SB_G2DTNRM) & Reg(SB_ISTNRM));
    UpdateInterruptLevel();
}

void ClearInterrupt(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    Reg(SB_ISTNRM) &= ~(bits & kNormalBits);
    UpdateInterruptLevel();
}

void RaiseExternalInterrupt(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    Reg(SB_ISTEXT) |= bits & kExternalBits;
    G2Trigger(Reg(SB_G2DTEXT) & Reg(SB_ISTEXT));
    UpdateInterruptLevel();
}

void ClearExternalInterrupt(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    Reg(SB_ISTEXT) &= ~(bits & kExternalBits);
    UpdateInterruptLevel();
}

void RaiseErrorInterrupt(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    Reg(SB_ISTERR) |= bits & kErrorBits;
    UpdateInterruptLevel();
}

void ClearErrorInterrupt(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    Reg(SB_ISTERR) &= ~(bits & kErrorBits);
    UpdateInterruptLevel();
}

void RefreshInterrupts() {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    UpdateInterruptLevel();
}

void ResetInterrupts() {
    std::lock_guard<std::recursive_mutex> hold(interruptLock);
    static constexpr uint32_t kCleared[] = {SB_ISTNRM,  SB_ISTEXT,  SB_ISTERR,  SB_IML2NRM, SB_IML2EXT, SB_IML2ERR,
                                            SB_IML4NRM, SB_IML4EXT, SB_IML4ERR, SB_IML6NRM, SB_IML6EXT, SB_IML6ERR};
    for (uint32_t a : kCleared) Reg(a) = 0;
    // The level a previous run left on the IRL input goes with it.
    UpdateInterruptLevel();
}

}  // namespace HOLLY
