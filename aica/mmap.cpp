// AICA memories: wave RAM and register window handlers, the monitor
// registers read back from the channel state, the write dispatcher and the
// real-time clock.
#include "aica/mmap.h"

#include <cstring>
#include <ctime>

#include "aica/aica.h"
#include "aica/arm7.h"
#include "aica/channel.h"
#include "aica/dsp.h"
#include "aica/intc.h"
#include "core/shell/config.h"
#include "core/shell/zelkora.h"

alignas(32) uint8_t g_WaveRam[WAVE_RAM_SIZE];
alignas(32) uint32_t g_AicaRegisters[AICA_REG_SLOTS];

namespace AICA::MMAP {
namespace {

// Offset written to the clock, in two 16-bit halves; the clock reads ignore it.
struct Rtc {
    uint32_t high, low;
} rtc;

// Seconds from 1 January 1950 to 1 January 1970.
constexpr int64_t kEpoch1950 = 631152000;

// Reg() masks its address, so a misaligned or too large entry would silently land on another slot;
// this stops it at compile time.
#define AICA_REGISTER_CHECK(name, address) static_assert((address) % 4 == 0 && (address) < 0x8000);
AICA_REGISTER_TABLE(AICA_REGISTER_CHECK)
#undef AICA_REGISTER_CHECK

inline uint32_t Load32(uint32_t a) {
    a &= WAVE_RAM_MASK;
    // Copying whole words needs all four bytes inside the memory. At 0x1FFFFE the slow path takes
    // two bytes from the end and two from address 0.
    if (a <= WAVE_RAM_SIZE - 4) {
        uint32_t v;
        std::memcpy(&v, g_WaveRam + a, 4);
        return v;
    }
    // The bytes past the end come from the start of wave RAM.
    return uint32_t(g_WaveRam[a]) | uint32_t(g_WaveRam[(a + 1) & WAVE_RAM_MASK]) << 8 |
           uint32_t(g_WaveRam[(a + 2) & WAVE_RAM_MASK]) << 16 | uint32_t(g_WaveRam[(a + 3) & WAVE_RAM_MASK]) << 24;
}

// Mirrors Load32, including the wrap, so a word stored across the end reads back the same.
inline void Store32(uint32_t a, uint32_t v) {
    a &= WAVE_RAM_MASK;
    if (a <= WAVE_RAM_SIZE - 4) {
        std::memcpy(g_WaveRam + a, &v, 4);
        return;
    }
    for (int i = 0; i < 4; ++i) g_WaveRam[(a + i) & WAVE_RAM_MASK] = uint8_t(v >> (8 * i));
}

// The monitor registers show the channel selected by MSLC; a read of the
// envelope monitor clears that channel's loop-end flag.
inline void RefreshMonitor(uint32_t slot) {
    // These two slots are brought up to date only when read; other slots return what is stored.
    constexpr uint32_t eg = MONITOR_EG >> 2, ca = MONITOR_CA >> 2;
    if (slot != eg && slot != ca) return;
    AicaChannelState& ch = g_AicaChannels[(Reg(MSLC_REG) >> 8) & 0x3F];
    if (slot == ca) {
        // Drops the 8 fraction bits, leaving the whole sample number.
        g_AicaRegisters[ca] = (ch.flags & CH_PLAYING) ? uint32_t(ch.position) >> 8 : 0;
        return;
    }
    // A silent channel reads as 0x1FFF, which fills all the bits below the state field at 13-14.
    uint32_t v = (ch.flags & CH_SOUNDING) ? uint32_t(ch.envelopeLevel) & 0x3FF : 0x1FFF;
    v |= uint32_t(ch.envelopeState & 3) << 13;
    // Byte and word reads also come through here, so reading either half of the register clears
    // the flag.
    if (ch.flags & CH_LOOP_END) {
        v |= 0x8000;
        ch.flags &= ~CH_LOOP_END;
    }
    g_AicaRegisters[eg] = v;
}

// The C library's timezone is the number of seconds west of UTC, without daylight saving. The
// epoch offset is 7305 days of 86400 seconds.
int64_t LocalSeconds() {
    tzset();
    return int64_t(std::time(nullptr)) - int64_t(timezone) + kEpoch1950;
}

}  // namespace

void Reset() {}

// Stores straight into the slots, so OnRegisterWrite does not run and neither the mixer level nor
// the ARM7 reset line changes here.
void Prepare() {
    Reg(MVOL_REG) = 0x00F0;
    Reg(REG_2808) = 0;
    Reg(ARMRST) = uint32_t(g_MainConfig.cable) << 8 | 1;
    rtc = {};
}

uint32_t ReadWaveByte(uint32_t a) { return g_WaveRam[a & WAVE_RAM_MASK]; }
uint32_t ReadWaveWord(uint32_t a) {
    return uint32_t(g_WaveRam[a & WAVE_RAM_MASK]) | uint32_t(g_WaveRam[(a + 1) & WAVE_RAM_MASK]) << 8;
}
uint32_t ReadWaveLong(uint32_t a) { return Load32(a); }
void WriteWaveByte(uint32_t a, uint32_t v) { g_WaveRam[a & WAVE_RAM_MASK] = uint8_t(v); }
void WriteWaveWord(uint32_t a, uint32_t v) {
    g_WaveRam[a & WAVE_RAM_MASK] = uint8_t(v);
    g_WaveRam[(a + 1) & WAVE_RAM_MASK] = uint8_t(v >> 8);
}
void WriteWaveLong(uint32_t a, uint32_t v) { Store32(a, v); }
// Writes 32 bytes as eight words; each is masked on its own, so a block may wrap at the end of
// memory.
void WriteWaveBlock(uint32_t a, const uint32_t* words) {
    for (int i = 0; i < 8; ++i) Store32(a + 4 * i, words[i]);
}

uint32_t ReadRegisterLong(uint32_t a) {
    uint32_t slot = (a & 0x7FFC) >> 2;
    // Must come before the read below, which would otherwise return an old monitor value.
    RefreshMonitor(slot);
    return g_AicaRegisters[slot];
}
uint32_t ReadRegisterWord(uint32_t a) { return (ReadRegisterLong(a) >> ((a & 3) * 8)) & 0xFFFF; }
uint32_t ReadRegisterByte(uint32_t a) { return (ReadRegisterLong(a) >> ((a & 3) * 8)) & 0xFF; }

void WriteRegisterLong(uint32_t a, uint32_t v) {
    uint32_t slot = (a & 0x7FFC) >> 2;
    // The former value goes to OnRegisterWrite, which needs it to restore read-only bits and to
    // see which bits changed.
    uint32_t old = g_AicaRegisters[slot];
    g_AicaRegisters[slot] = v & 0xFFFF;
    OnRegisterWrite(slot, old);
}
void WriteRegisterWord(uint32_t a, uint32_t v) {
    uint32_t slot = (a & 0x7FFC) >> 2, shift = (a & 3) * 8;
    uint32_t old = g_AicaRegisters[slot];
    g_AicaRegisters[slot] = (old & ~(0xFFFFu << shift)) | ((v & 0xFFFF) << shift);
    OnRegisterWrite(slot, old);
}
void WriteRegisterByte(uint32_t a, uint32_t v) {
    // Merges the byte into its slot: writing 0x12 to 0x2C01 over 0x0001 gives 0x1201. Bit 0 is
    // unchanged, so OnRegisterWrite leaves the ARM7 reset line alone.
    uint32_t slot = (a & 0x7FFC) >> 2, shift = (a & 3) * 8;
    uint32_t old = g_AicaRegisters[slot];
    g_AicaRegisters[slot] = (old & ~(0xFFu << shift)) | ((v & 0xFF) << shift);
    OnRegisterWrite(slot, old);
}

uint32_t ArmReadLong(uint32_t a) { return (a & 0x800000) ? ReadRegisterLong(a) : Load32(a); }
uint32_t ArmReadByte(uint32_t a) { return (a & 0x800000) ? ReadRegisterByte(a) : g_WaveRam[a & WAVE_RAM_MASK]; }
void ArmWriteLong(uint32_t a, uint32_t v) {
    if (a & 0x800000) WriteRegisterLong(a, v);
    else Store32(a, v);
}
void ArmWriteByte(uint32_t a, uint32_t v) {
    if (a & 0x800000) WriteRegisterByte(a, v);
    else g_WaveRam[a & WAVE_RAM_MASK] = uint8_t(v);
}

// The slot already holds the new value on entry. Cases that must not keep it change r, the slot
// itself, while v stays as written.
void OnRegisterWrite(uint32_t slot, uint32_t old) {
    uint32_t& r = g_AicaRegisters[slot];
    uint32_t v = r;
    uint32_t address = slot << 2;
    // 64 channels of 32 slots fill the addresses below 0x2000.
    if (address < 0x2000) {
        UpdateChannelRegister(slot);
        // KYONEX applies every channel's KYONB and reads back as 0.
        if ((slot & 31) == 0 && (v & 0x8000)) {
            // The bit is cleared before the keys are applied, so the slot no longer holds it while
            // ExecuteKeyOnOff runs.
            r &= ~0x8000u;
            ExecuteKeyOnOff();
        }
        return;
    }
    // Covers 0x2000 to 0x2044, which gives SetEffectOutput an index from 0 to 17.
    if (address <= EFFECT_OUT + 17 * 4) {
        SetEffectOutput(int32_t((address - EFFECT_OUT) >> 2));
        return;
    }
    switch (address) {
    case MVOL_REG: SetMasterVolume(); break;
    case RING_REG: AicaDsp::SetRingBuffer(); break;
    case DMA_CTRL:
        if (v & 1) {
            Zelkora::LogMessage("AICA/MMAP", "!! DMA", 0);
            RunDma();
        }
        break;
    case TIMER_A: SetTimer(0, v); break;
    case TIMER_B: SetTimer(1, v); break;
    case TIMER_C: SetTimer(2, v); break;
    // Pending bits are only set by the controller; a write requests the
    // software interrupt (bit 5) and nothing else.
    case SCIPD:
        // Restored before RaiseArm, so that it cannot undo a pending bit the controller sets.
        r = old;
        AicaIntc::RaiseArm(v & 0x20);
        break;
    // Bit 9 is masked off, so a write here does not ask for that source to be cleared.
    case SCIRE: AicaIntc::ClearArm(v & ~0x200u); break;
    case MCIPD:
        r = old;
        AicaIntc::RaiseSh4(v & 0x20);
        break;
    case MCIRE: AicaIntc::ClearSh4(v & ~0x200u); break;
    case ARMRST:
        // Only a change of bit 0 acts; rewriting the same value or altering the cable bits does
        // not restart the ARM7.
        if ((v ^ old) & 1) {
            if (v & 1) {
                AICA::ARM::SetResetLine(1);
            } else {
                // A first instruction branching 24 bytes back, below address
                // 0, becomes a branch to itself.
                if (Load32(0) == 0xEAFFFFF8) Store32(0, 0xEAFFFFFE);
                AICA::ARM::SetResetLine(0);
            }
        }
        break;
    case ARM_INTACK:
        if (v != 0) AicaIntc::AcknowledgeArm();
        break;
    // Only a write to the last program slot compiles, so a program loaded in ascending order is
    // compiled once, when complete.
    case DSP_MPRO_LAST: AicaDsp::Compile(); break;
    default: break;
    }
}

uint32_t ReadRtc(uint32_t a) {
    // The count is cut to 32 bits, then served as two 16-bit halves, high half at offset 0 and low
    // half at offset 4.
    uint32_t s = uint32_t(LocalSeconds());
    switch ((a & 0xF) >> 2) {
    case 0: return (s >> 16) & 0xFFFF;
    case 1: return s & 0xFFFF;
    default: return 0;
    }
}

void WriteRtc(uint32_t a, uint32_t v) {
    uint32_t s = uint32_t(int64_t(std::time(nullptr)) + kEpoch1950);
    switch ((a & 0xF) >> 2) {
    // With s 0x12345678 and 0x1200 written, the difference is 0x00345678 and 0x0034 is kept.
    case 0: rtc.high = ((s - (v << 16)) >> 16) & 0xFFFF; break;
    case 1: rtc.low = (s - v) & 0xFFFF; break;
    default: break;
    }
}

}  // namespace AICA::MMAP
