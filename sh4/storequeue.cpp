// The two 32-byte store queues and their flush by PREF: with translation
// off the target comes from QACR0/QACR1, with it on from the UTLB.
#include "core/memory/mmap.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

uint32_t g_StoreQueues[16];

namespace MMU {

// Bit 5 selects SQ1; the word index keeps every write inside the 64 bytes.
void WriteStoreQueue(uint32_t a, uint32_t value) { g_StoreQueues[(a >> 2) & 15] = value; }

int32_t Prefetch(uint32_t a) {
    uint32_t* ccn = g_Sh4OnChip.ccn;
    uint32_t q = (a >> 5) & 1;
    // User mode may not flush while SQMD is set: address error.
    if (!(g_Sh4Registers.SR & SR_MD) && (ccn[CCN_MMUCR] & MMUCR_SQMD)) {
        ccn[CCN_TEA] = a;
        ccn[CCN_PTEH] = (a & 0xFFFFFC00u) | (ccn[CCN_PTEH] & 0xFF);
        return SH4::RaiseException(g_Sh4Registers.VBR + 0x100, 0x0E0);
    }
    uint32_t target;
    if (!(ccn[CCN_MMUCR] & MMUCR_AT)) {
        target = ccn[CCN_QACR0 + q] | (a & 0x03FFFFE0u);
    } else {
        if (TranslateUtlbWrite(a)) return 1;
        target = g_Sh4RunState.physicalAddress & 0x1FFFFFE0u;
    }
    MMAP::WriteBlock32(target, g_StoreQueues + 8 * q);
    return 0;
}

}  // namespace MMU
