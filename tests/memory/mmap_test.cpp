// Page tables, RAM/BIOS/flash handlers, bus copies and the flash file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/refstring.h"
#include "core/memory/mmap.h"

namespace {

// The page tables and memory arrays are globals shared by all tests. Without this reset, handlers
// installed by one test, such as Log32, or bytes it stored would still be there in the next.
class AddressSpace : public ::testing::Test {
protected:
    void SetUp() override {
        MMAP::ResetPageHandlers();
        std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
        std::memset(MMAP::g_Bios, 0, sizeof(MMAP::g_Bios));
    }
};

TEST_F(AddressSpace, RamIsMirroredThroughRegionsAndArea3) {
    MMAP::Write32(0x8C010000, 0xDEADBEEF);
    EXPECT_EQ(MMAP::Read32(0xAC010000), 0xDEADBEEFu);
    EXPECT_EQ(MMAP::Read32(0x0C010000), 0xDEADBEEFu);
    // Area 3 spans 64 MB but only 16 MB exist, so the offset is cut to 24 bits: 0x1010000 becomes
    // 0x010000.
    EXPECT_EQ(MMAP::Read32(0xCD010000), 0xDEADBEEFu) << "16 MB mirror at offset 0x1010000";
    // Values are little-endian: 0xDEADBEEF is stored as EF BE AD DE, so the word at offset 2 is
    // 0xDEAD and the byte at offset 1 is 0xBE.
    EXPECT_EQ(MMAP::Read16(0x8C010002), 0xDEADu);
    EXPECT_EQ(MMAP::Read8(0x8C010001), 0xBEu);
    EXPECT_EQ(MMAP::GetRamPointer(0x0F010000), MMAP::g_Ram + 0x010000);
    EXPECT_EQ(MMAP::GetRamPointer(0x10000000), nullptr);
}

// Each address is written before it is read, so a zero shows that the write was dropped and not
// merely that nothing was there.
TEST_F(AddressSpace, UnassignedHoleAndP4ReadZero) {
    for (uint32_t a : {0x08000000u, 0x00A00000u, 0x00400000u, 0x14000000u, 0x01000000u, 0x03000000u,
                       0xE0000000u, 0xFFFFFFFCu, 0x00800000u, 0x1C000000u}) {
        MMAP::Write32(a, 0x12345678);
        MMAP::Write8(a, 0x12);
        EXPECT_EQ(MMAP::Read32(a), 0u) << std::hex << a;
        EXPECT_EQ(MMAP::Read8(a), 0u) << std::hex << a;
    }
    uint32_t words[8] = {};
    // Nothing is compared here; a block write to the BIOS only has to return.
    MMAP::WriteBlock32(0xA0000000, words);
}

TEST_F(AddressSpace, BiosAndFlashAreReadOnlyExceptTheProgramSequence) {
    MMAP::g_Bios[0x1234] = 0x5A;
    EXPECT_EQ(MMAP::Read8(0xA0001234), 0x5Au);
    EXPECT_EQ(MMAP::Read8(0x80001234), 0x5Au);
    MMAP::Write8(0xA0001234, 0);
    EXPECT_EQ(MMAP::Read8(0xA0001234), 0x5Au);
    EXPECT_EQ(MMAP::GetRomPointer(0xA0200010), MMAP::g_Bios + 0x200010);
    // The array holds 2 MB of BIOS followed by 128 KB of flash, so 0x220000 is the first offset
    // past its end.
    EXPECT_EQ(MMAP::GetRomPointer(0xA0220000), nullptr);

    const uint32_t F = 0x00200000;
    // Programs one flash byte: 0xAA, 0x55 and 0xA0 at their fixed offsets unlock exactly one data
    // write, so every byte needs the whole sequence again.
    auto program = [&](uint32_t offset, uint8_t value) {
        MMAP::Write8(F + 0x5555, 0xAA);
        MMAP::Write8(F + 0x2AAA, 0x55);
        MMAP::Write8(F + 0x5555, 0xA0);
        MMAP::Write8(F + offset, value);
    };
    // The values share no bits on purpose. If programming could only clear bits, 0xF0 and 0x0F
    // would combine to 0; reading 0x0F shows a plain overwrite.
    MMAP::g_Bios[0x200000 + 0x100] = 0xF0;
    program(0x100, 0x0F);
    EXPECT_EQ(MMAP::Read8(F + 0x100), 0x0Fu) << "the byte replaces whatever was stored";
    // A read in the middle of the sequence keeps the state.
    MMAP::Write8(F + 0x5555, 0xAA);
    MMAP::Read8(F + 0x5555);
    MMAP::Write8(F + 0x2AAA, 0x55);
    MMAP::Read32(F);
    MMAP::Write8(F + 0x5555, 0xA0);
    MMAP::Write8(F + 0x200, 0x77);
    EXPECT_EQ(MMAP::Read8(F + 0x200), 0x77u);
    // One wrong byte returns to the start.
    MMAP::Write8(F + 0x5555, 0xAA);
    MMAP::Write8(F + 0x2AAA, 0x54);
    MMAP::Write8(F + 0x5555, 0xA0);
    MMAP::Write8(F + 0x300, 0x66);
    EXPECT_EQ(MMAP::Read8(F + 0x300), 0u);
    // Wide writes outside the sequence must leave the flash unchanged as well.
    MMAP::Write32(F + 0x400, 0xFFFFFFFF);
    MMAP::Write16(F + 0x400, 0xFFFF);
    EXPECT_EQ(MMAP::Read32(F + 0x400), 0u);
    EXPECT_EQ(MMAP::Read8(0x80200100), 0x0Fu) << "flash mirrored in P1";
}

TEST_F(AddressSpace, AccessesAtTheLastBytesStayInsideTheArrays) {
    // Unaligned 16/32-bit accesses at the very end of each memory are aligned
    // down to the access size.
    MMAP::g_Ram[0xFFFFFC] = 1;
    MMAP::g_Ram[0xFFFFFF] = 4;
    // 0x8CFFFFFF is rounded down to offset 0xFFFFFC for 32 bits, giving bytes 1, 0, 0, 4, and to
    // 0xFFFFFE for 16 bits, giving 0, 4.
    EXPECT_EQ(MMAP::Read32(0x8CFFFFFF), 0x04000001u);
    EXPECT_EQ(MMAP::Read16(0x8CFFFFFF), 0x0400u);
    MMAP::Write32(0x8CFFFFFD, 0xA1B2C3D4);
    EXPECT_EQ(MMAP::Read32(0x8CFFFFFC), 0xA1B2C3D4u);
    MMAP::Write16(0x8CFFFFFF, 0x1234);
    EXPECT_EQ(MMAP::Read16(0x8CFFFFFE), 0x1234u);
    uint32_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Block writes round down to 32 bytes: 0xFFFFF9 becomes 0xFFFFE0, so the first word lands
    // there and the eighth at 0xFFFFFC, the last long of RAM.
    MMAP::WriteBlock32(0x8CFFFFF9, words);
    EXPECT_EQ(MMAP::Read32(0x8CFFFFE0), 1u);
    EXPECT_EQ(MMAP::Read32(0x8CFFFFFC), 8u);
    MMAP::g_Bios[0x1FFFFC] = 9;
    EXPECT_EQ(MMAP::Read32(0x001FFFFF), 9u);
    // Rounds down to 0x1FFFFE, the upper half of the long whose lowest byte was set to 9, hence 0.
    EXPECT_EQ(MMAP::Read16(0x001FFFFF), 0u);
    MMAP::g_Bios[0x21FFFC] = 7;
    EXPECT_EQ(MMAP::Read32(0x0021FFFF), 7u);
    EXPECT_EQ(MMAP::Read16(0x0021FFFD), 7u);
}

TEST_F(AddressSpace, CopiesToArea3WrapAt16MB) {
    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i + 1);
    // 16 bytes fit before the end of RAM and hold 1 to 16; the other 48 continue at offset 0, so
    // byte 47 holds 64.
    MMAP::CopyToBus(0x0CFFFFF0, data.data(), 64);
    EXPECT_EQ(MMAP::g_Ram[0xFFFFF0], 1);
    EXPECT_EQ(MMAP::g_Ram[0xFFFFFF], 16);
    EXPECT_EQ(MMAP::g_Ram[0], 17);
    EXPECT_EQ(MMAP::g_Ram[47], 64);
    // Clears the wrapped bytes of the first copy, so that the check of g_Ram[7] can only be met by
    // the second one.
    std::memset(MMAP::g_Ram, 0, 64);
    // Starts in the second 16 MB mirror, 8 bytes before its end: half of the data goes to the top
    // of RAM and half to offsets 0 to 7.
    MMAP::CopyToBus32(0x8DFFFFF8, data.data(), 16);
    EXPECT_EQ(MMAP::g_Ram[0xFFFFF8], 1);
    EXPECT_EQ(MMAP::g_Ram[7], 16);
}

// Records of the bus writes, one ring of four entries per width. The counters keep running past
// four, so a test must zero them before it relies on an index.
uint32_t lastWrite32[4], lastWrite16[4], lastWrite8[4];
int writes32, writes16, writes8;
void Log8(uint32_t a, uint32_t v) { lastWrite8[writes8++ & 3] = a << 8 | (v & 0xFF); }
void Log16(uint32_t a, uint32_t v) { lastWrite16[writes16++ & 3] = a << 16 | (v & 0xFFFF); }
void Log32(uint32_t, uint32_t v) { lastWrite32[writes32++ & 3] = v; }

TEST_F(AddressSpace, CopiesElsewhereUseTheWidestAlignedWrites) {
    // Area 2 begins at 0x08000000. The null handlers leave the table entries as they were, so only
    // the 8, 16 and 32-bit writes are redirected.
    MMAP::InstallArea(2, 0, 0xFFFF, nullptr, nullptr, nullptr, Log8, Log16, Log32, nullptr);
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
    writes8 = writes16 = writes32 = 0;
    // From address 1, a byte reaches 2, a word reaches 4 and a long reaches 8; a word and a byte
    // use up the remaining three. The long takes source bytes 3 to 6, which read as 0x77665544.
    MMAP::CopyToBus(0x08000001, bytes, 10);  // 1 byte, 1 word, 1 long, 1 word, 1 byte
    EXPECT_EQ(writes8, 2);
    EXPECT_EQ(writes16, 2);
    EXPECT_EQ(writes32, 1);
    EXPECT_EQ(lastWrite32[0], 0x77665544u);
    // Restarts the ring, so that the second long of the next copy is found at index 1.
    writes32 = 0;
    MMAP::CopyToBus32(0x08000000, bytes, 10);  // the last two bytes are dropped
    EXPECT_EQ(writes32, 2);
    EXPECT_EQ(lastWrite32[1], 0x88776655u);
    // InstallArea reaches every region below P4.
    EXPECT_EQ(MMAP::g_PageTables.write32[0xA800], Log32);
    // Tables are indexed by the upper 16 address bits: 0xC800 stands for 0xC8000000, area 2 seen
    // through another region.
    EXPECT_EQ(MMAP::g_PageTables.write32[0xC800], Log32);
    EXPECT_EQ(MMAP::g_PageTables.read32[0xC800], MMAP::ReadUnmapped32) << "null keeps the entry";
    EXPECT_EQ(MMAP::g_PageTables.write32[0xE800], MMAP::WriteUnmapped32);
}

TEST_F(AddressSpace, StoreQueuePagesRemap) {
    // The range covers 0x20000 bytes from 0xE0010000, which is two 64 KB pages. This table counts
    // from 0xE0000000, so entries 1 and 2 change and entry 3 must stay unmapped.
    MMAP::RemapStoreQueuePages(0xE0010000, 0x0C000000, 0x20000);
    EXPECT_EQ(MMAP::g_PageTables.write32Bytes[0x0001], MMAP::WriteRamBlock);
    EXPECT_EQ(MMAP::g_PageTables.write32Bytes[0x0002], MMAP::WriteRamBlock);
    EXPECT_EQ(MMAP::g_PageTables.write32Bytes[0x0003], MMAP::WriteUnmappedBlock);
}

// The names are fixed and the directory outlives the test, so each test removes its own files.
std::string TempPath(const char* name) { return std::string(::testing::TempDir()) + name; }

TEST_F(AddressSpace, RomImagesLoadWithExactSizes) {
    std::string bios = TempPath("zk_bios.bin"), flash = TempPath("zk_flash.bin"), shortFile = TempPath("zk_short.bin");
    {
        // Each stream is a temporary that is closed at the end of its statement, so the files are
        // complete before WczytajROM opens them.
        std::ofstream(bios, std::ios::binary) << std::string(MMAP::BIOS_SIZE, '\x42');
        std::ofstream(flash, std::ios::binary) << std::string(MMAP::FLASH_SIZE, '\x17');
        std::ofstream(shortFile, std::ios::binary) << std::string(100, '\x01');
    }
    EXPECT_EQ(MMAP::WczytajROM(bios.c_str(), flash.c_str()), 0);
    // The last BIOS byte and the first flash byte together show that the two images meet exactly
    // at 0x200000.
    EXPECT_EQ(MMAP::Read8(0xA01FFFFF), 0x42u);
    EXPECT_EQ(MMAP::Read8(0xA0200000), 0x17u);
    EXPECT_EQ(MMAP::WczytajROM(bios.c_str(), shortFile.c_str()), ERR_READ);
    EXPECT_EQ(MMAP::WczytajROM(TempPath("zk_missing.bin").c_str(), flash.c_str()), ERR_FILE_OPEN);
    EXPECT_NE(std::string(ErrorChain::Get().CStr()).find("WczytajROM"), std::string::npos);
    std::remove(bios.c_str());
    std::remove(flash.c_str());
    std::remove(shortFile.c_str());
}

TEST_F(AddressSpace, FlashSaveReplacesTheFileOnlyWhenComplete) {
    std::string path = TempPath("zk_flash_save.bin");
    std::ofstream(path, std::ios::binary) << "old contents";
    // The flash part of the array starts at BIOS_SIZE, so this byte must come first in the saved
    // file.
    MMAP::g_Bios[MMAP::BIOS_SIZE] = 0xAB;
    ASSERT_EQ(MMAP::ZapiszFLASH(path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.size(), MMAP::FLASH_SIZE);
    EXPECT_EQ(uint8_t(saved[0]), 0xAB);
    FILE* tmp = std::fopen((path + ".tmp").c_str(), "rb");
    EXPECT_EQ(tmp, nullptr) << "no temporary file left";
    if (tmp) std::fclose(tmp);
    std::remove(path.c_str());
    // A replace that fails (the target is a non-empty directory) reports
    // the write error, keeps the target and removes the temporary file.
    std::string dir = TempPath("zk_flash_dir");
    // Clears what an interrupted earlier run may have left. The file goes first because a
    // directory can be removed only when it is empty.
    std::remove((dir + "/keep").c_str());
    std::remove(dir.c_str());
    ASSERT_EQ(system(("mkdir -p " + dir + " && touch " + dir + "/keep").c_str()), 0);
    EXPECT_EQ(MMAP::ZapiszFLASH(dir.c_str()), ERR_WRITE);
    FILE* keep = std::fopen((dir + "/keep").c_str(), "rb");
    EXPECT_NE(keep, nullptr);
    if (keep) std::fclose(keep);
    tmp = std::fopen((dir + ".tmp").c_str(), "rb");
    EXPECT_EQ(tmp, nullptr);
    if (tmp) std::fclose(tmp);
    std::remove((dir + "/keep").c_str());
    std::remove(dir.c_str());
    // A target that cannot be created leaves nothing behind.
    EXPECT_EQ(MMAP::ZapiszFLASH(TempPath("zk_no_such_dir/flash.bin").c_str()), ERR_FILE_CREATE);
}

// Only 16 of the 32 bytes fit below the end of RAM. The rest is dropped and the load still
// succeeds, whereas CopyToBus would wrap to offset 0.
TEST_F(AddressSpace, BinaryLoadStopsAtTheEndOfRam) {
    std::string path = TempPath("zk_prog.bin");
    std::ofstream(path, std::ios::binary) << std::string(0x20, '\x5A');
    EXPECT_EQ(MMAP::WczytajBIN(path.c_str(), 0x8CFFFFF0), 0);
    EXPECT_EQ(MMAP::g_Ram[0xFFFFFF], 0x5A);
    EXPECT_EQ(MMAP::g_Ram[0], 0) << "no wrap past the end";
    EXPECT_EQ(MMAP::WczytajBIN(TempPath("zk_none.bin").c_str(), 0), ERR_FILE_OPEN);
    std::remove(path.c_str());
}

}  // namespace
