// Shared set-up for the sound block's tests: both memories cleared, the
// tables built, channels, interrupt controller, DSP and register defaults
// prepared, and the sound pages installed in the SH-4's page tables.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "aica/aica.h"
#include "aica/channel.h"
#include "aica/dsp.h"
#include "aica/intc.h"
#include "aica/mmap.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "x86/emitter.h"

class AicaTest : public ::testing::Test {
 protected:
    void SetUp() override {
        g_MainConfig.cable = 3;
        X86::Init();
        std::memset(g_WaveRam, 0, sizeof g_WaveRam);
        std::memset(g_AicaRegisters, 0, sizeof g_AicaRegisters);
        ::MMAP::ResetPageHandlers();
        ::MMAP::InstallSoundPages();
        AICA::BuildChannelTables();
        AICA::ResetChannels();
        AicaIntc::Reset();
        AICA::MMAP::Prepare();
        AicaDsp::Reset();
        for (int n = 0; n < 3; ++n) AICA::g_Timers[n] = {0, 256};
        HOLLY::ResetInterrupts();
    }

    static uint32_t Reg(uint32_t a) { return AICA::Reg(a); }
    // Register writes as the SH-4 or the ARM7 makes them.
    static void W(uint32_t a, uint32_t v) { AICA::MMAP::WriteRegisterLong(a, v); }
    static uint32_t R(uint32_t a) { return AICA::MMAP::ReadRegisterLong(a); }
    static void ChannelReg(int ch, uint32_t offset, uint32_t v) { W(uint32_t(ch) * 0x80 + offset, v); }
    static AicaChannelState& Ch(int n) { return g_AicaChannels[n]; }
    static void Wave16(uint32_t a, int16_t v) { AICA::MMAP::WriteWaveWord(a, uint16_t(v)); }
};
