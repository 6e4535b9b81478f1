// Register and core-state dumps, and the fatal internal error that leaves
// them in "Dziennik.txt" before the process ends with the internal-error code.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/shell/config.h"
#include "core/memory/mmap.h"
#include "core/shell/shell.h"
#include "core/shell/zelkora.h"
#include "sh4/debug.h"
#include "sh4/sh4.h"
#include "tests/sh4/harness.h"

namespace {

// Gives eight lower-case digits without the 0x prefix, which callers add. It formats values known
// only at run time, such as PC.
std::string Hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

TEST(FormatSR, WholeText) {
    // This word and the next set complementary flags, so between them each flag is seen both as 0
    // and as 1, and IMASK at both ends of its range.
    EXPECT_STREQ(SH4::FormatSR(0x700000F0).CStr(),
                 "0x700000f0 (MD=1, RB=1, BL=1, FD=0, M=0, Q=0, S=0, T=0, IMASK=15)");
    EXPECT_STREQ(SH4::FormatSR(0x00008303).CStr(),
                 "0x00008303 (MD=0, RB=0, BL=0, FD=1, M=1, Q=1, S=1, T=1, IMASK=0)");
    // Bits 4 to 7 hold 0111, so IMASK prints as 7; a mask of 0 or 15 alone would not reveal
    // swapped bits.
    EXPECT_STREQ(SH4::FormatSR(0x40000070).CStr(),
                 "0x40000070 (MD=1, RB=0, BL=0, FD=0, M=0, Q=0, S=0, T=0, IMASK=7)");
}

// Runs tests/guest/dump_state.s, which gives every register a value of its
// own and sleeps in front of the undefined opcode 0xffff.
class DumpFixture : public sh4test::Sh4Fixture {
protected:
    void SetUp() override {
        Sh4Fixture::SetUp();
        g_MainConfig.fullscreen = 0;
        // Lines left over from earlier would break the exact line count checked after the dumps.
        Zelkora::MainLogBox.lines.Clear();
        // These two values come back in the core state dump as portA=0x0303 and portB=0x000a.
        SH4::SetPortInputs(0x0303, 0x000A);
        LoadGuest("dump_state");
        ASSERT_GT(RunUntilSleep(), 0);
        // After the sleep PC already points past the SLEEP instruction, at the undefined opcode,
        // which the next check confirms.
        pc = g_Sh4Registers.PC;
        ASSERT_EQ(MMAP::Read16(pc), 0xFFFFu);
    }
    void TearDown() override { Zelkora::MainLogBox.lines.Clear(); }

    // Every dump line as the program state after the guest gives it.
    std::vector<std::string> ExpectedLines() {
        // Values the guest fixes are written as literals. SGR, PC, the physical address, branch
        // target and instruction count depend on the run and are read from the live state, so call
        // this before anything else executes.
        const Sh4RunState& s = g_Sh4RunState;
        std::vector<std::string> lines = {
            "Register dump:",
            "SR=0x700000f0 (MD=1, RB=1, BL=1, FD=0, M=0, Q=0, S=0, T=0, IMASK=15)",
            "SSR=0x400000f1 (MD=1, RB=0, BL=0, FD=0, M=0, Q=0, S=0, T=1, IMASK=15)",
            "GBR=0x8c0e0000, SPC=0x8c0100a0, VBR=0x8c000000, SGR=0x" + Hex8(g_Sh4Registers.SGR),
            "DBR=0x8c00f400, PR=0x8c010042, MACL=0x89abcdef, MACH=0x00001234",
            "PC=0x" + Hex8(pc) + ", FPSCR=0x00040001, FPUL=0x3f800000",
            "R0=0x8c0f0000, R1=0x8c0f0010, R2=0x8c0f0020, R3=0x8c0f0030",
            "R4=0x8c0f0040, R5=0x8c0f0050, R6=0x8c0f0060, R7=0x8c0f0070",
            "R8=0x8c0f0080, R9=0x8c0f0090, R10=0x8c0f00a0, R11=0x8c0f00b0",
            "R12=0x8c0f00c0, R13=0x8c0f00d0, R14=0x8c0f00e0, R15=0x8c0f00f0",
            "R0_BANK=0xb0b0b000, R1_BANK=0xb0b0b001, R2_BANK=0xb0b0b002, R3_BANK=0xb0b0b003",
            "R4_BANK=0xb0b0b004, R5_BANK=0xb0b0b005, R6_BANK=0xb0b0b006, R7_BANK=0xb0b0b007",
            "Core state dump:",
            "portA=0x0303, portB=0x000a",
            "nmi=1, irl=0xf, wewn=0x00000000",
            "flagi=0x1",
            "mmu=0x0, adres=0x" + Hex8(s.physicalAddress) + ", rtesr=0x00000000",
            "skok=0, cel=0x" + Hex8(s.branchTarget),
            "kod=0x001b, rozkazy=" + std::to_string(int32_t(s.instructionCount)),
            "0x" + Hex8(pc - 2) + ": 001b  SLEEP",
            "0x" + Hex8(pc) + ": ffff  ?? B=0xf 1=0xf 2=0xf 3=0xf",
            "0x" + Hex8(pc + 2) + ": 0009  NOP",
        };
        // The last three entries are the halfwords at PC - 2, PC and PC + 2: the SLEEP just
        // executed, the undefined opcode and the NOP behind it.
        return lines;
    }

    // The result is also used inside a regular expression, so it must stay free of characters that
    // are special there.
    std::string Gilli() { return "GILLI @0x" + Hex8(pc) + " / 0xffff"; }

    uint32_t pc = 0;
};

TEST_F(DumpFixture, DumpLinesGoToTheLogBoxInOrder) {
    // The order of these two calls matters, because the expected list starts with the register
    // dump.
    SH4::LogRegisters();
    SH4::LogCoreState();
    std::vector<std::string> expected = ExpectedLines();
    // Asserted before the loop so that no index runs past the end, and so that extra lines fail
    // too.
    ASSERT_EQ(Zelkora::MainLogBox.lines.count, int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::string(Zelkora::MainLogBox.lines.At(int32_t(i)).CStr()), "SH4: " + expected[i]);
}

std::string ReadFile(const char* path) {
    // Binary mode keeps the carriage returns that the searches for \r\n depend on. A file that
    // cannot be opened yields an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

using FatalInternalErrorDeathTest = DumpFixture;

TEST_F(FatalInternalErrorDeathTest, LeavesBothDumpsInTheLogAndEndsWithTheInternalErrorCode) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // A log from an earlier run could otherwise satisfy the searches below.
    std::remove("Dziennik.txt");
    std::string gilli = Gilli();
    // The block runs in a child process, which writes the log that the parent reads afterwards.
    // The expected status is the low byte of -1005, which is 19, so the exit with 1 on a failed
    // open cannot pass for it.
    EXPECT_EXIT(
        {
            // As the program opens its log.
            Zelkora::MainLog.SetFileName("Dziennik.txt");
            Zelkora::MainLog.SetLevel(5);
            if (Zelkora::MainLog.Open() != 0) std::_Exit(1);
            SH4::FatalInternalError("SH4/r", gilli.c_str());
        },
        ::testing::ExitedWithCode(-1005 & 0xFF), "Critical error.*Internal error.*in module SH4/r: " + gilli);

    std::string log = ReadFile("Dziennik.txt");
    ASSERT_FALSE(log.empty()) << "Dziennik.txt was not written";
    size_t at = log.find(" --- Dziennik otwarty. ---\r\n");
    ASSERT_NE(at, std::string::npos) << log;
    // Each search starts at the previous match, so the lines must appear in the expected order,
    // though other lines may stand between them.
    for (const std::string& line : ExpectedLines()) {
        size_t next = log.find(" > SH4: " + line + "\r\n", at);
        ASSERT_NE(next, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = next;
    }
    // Searching from the last dump line proves that the error message was logged after both dumps.
    size_t fatal = log.find(" > Zelkora: <Internal error> (-1005) in module SH4/r: " + gilli + "\r\n", at);
    EXPECT_NE(fatal, std::string::npos) << log;
    // The static destructors close the log even on the fatal path.
    EXPECT_NE(log.find(" --- Dziennik zamkni\xEAty. ---\r\n", fatal), std::string::npos) << log;
}

}  // namespace
