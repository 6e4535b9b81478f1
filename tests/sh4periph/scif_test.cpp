// Serial ports: the SCIF transmit path into "SCIF.txt" (in-process, from the
// boot ROM, and through the real program), and the status-bit rules.
#include <unistd.h>

#include <string>

#include "periph_fixture.h"
#include "sh4/scif.h"
#include "tests/support/run_program.h"

using namespace periph;

namespace {

// The text scif_boot sends, byte for byte.
const char BOOT_BYTES[] = "Zelkora SCIF\r\nline two\n\000\032\r\377end\n";
const std::string BOOT_TEXT(BOOT_BYTES, sizeof BOOT_BYTES - 1);

std::string ReadScifFile() {
    std::vector<uint8_t> d = ReadFile("SCIF.txt");
    return std::string(d.begin(), d.end());
}

class ScifTest : public PeriphFixture {
protected:
    void SetUp() override {
        PeriphFixture::SetUp();
        SCIF::CloseLogFile();
        ASSERT_TRUE(dir_.ok());
    }
    void TearDown() override { SCIF::CloseLogFile(); }
    PrivateDirectory dir_;

    // The boot image in the BIOS, from the reset vector.
    void BootFromRom(const char* name) {
        std::vector<uint8_t> image = ReadFile(std::string(ZK_GUEST_DIR) + "/" + name + ".bin");
        ASSERT_FALSE(image.empty());
        std::memset(MMAP::g_Bios, 0, MMAP::BIOS_SIZE);
        std::memcpy(MMAP::g_Bios, image.data(), image.size());
        SH4::PowerOnReset();
    }
};

class ScifBoot : public sh4test::OnEveryCore<ScifTest> {};
SH4_TEST_ON_EVERY_CORE(ScifBoot);

TEST_P(ScifBoot, BootProgramTextLandsInScifTxtByteForByte) {
    // A previous run's file is replaced.
    FILE* f = std::fopen("SCIF.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("stale output of an earlier run, longer than the new one........", f);
    std::fclose(f);
    BootFromRom("scif_boot");
    ASSERT_GT(RunUntilSleep(), 0);
    SCIF::CloseLogFile();
    EXPECT_EQ(ReadScifFile(), BOOT_TEXT);
}

TEST_F(ScifTest, StatusRegistersFollowTheirBitRules) {
    // SCFSR2 reads with TDFE and TEND set whatever is stored.
    EXPECT_EQ(MMAP::Read16(0xFFE80010), 0x60u);
    MMAP::Write16(0xFFE80010, 0);
    EXPECT_EQ(MMAP::Read16(0xFFE80010), 0x60u);
    // With SCSCR2.TE every register of the module reads with 0x60.
    MMAP::Write16(0xFFE80008, 0x20);
    EXPECT_EQ(MMAP::Read32(0xFFE80004), 0xFFu);
    EXPECT_EQ(MMAP::Read16(0xFFE8001C), 0x60u);
    // SCSSR1 bit 7 can be cleared, bit 2 is read-only.
    EXPECT_EQ(MMAP::Read8(0xFFE00010), 0x84u);
    MMAP::Write8(0xFFE00010, 0);
    EXPECT_EQ(MMAP::Read8(0xFFE00010), 0x04u);
    // Registers keep 8 bits.
    MMAP::Write16(0xFFE80000, 0x1234);
    EXPECT_EQ(MMAP::Read16(0xFFE80000), 0x34u | 0x60u);
    MMAP::Write16(0xFFE80008, 0);
    EXPECT_EQ(MMAP::Read16(0xFFE80000), 0x34u);
}

// The real program, headless, with the boot image as its BIOS.
TEST(ScifEndToEnd, BootProgramReportsThroughTheRealProgram) {
    std::string program = std::string(ZK_BINARY_DIR) + "/Zelkora";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built: " << program;
    RunProgramResult result;
    std::string out = RunProgramGetScif(std::string(ZK_GUEST_DIR) + "/scif_boot.bin", 20000, BOOT_TEXT, &result);
    EXPECT_EQ(out, BOOT_TEXT) << result.log;
    EXPECT_FALSE(result.timedOut) << result.log;
}

}  // namespace
