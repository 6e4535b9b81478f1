// Write watch over translated code: marks, per-page block lists and the
// invalidation of every block a RAM write touches.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/mmap.h"

namespace {

int BlocksOnPage(uint32_t page, int32_t start = -1) {
    int n = 0;
    for (MMAP::CodeBlockNode* b = MMAP::g_CodePageMap[page].head; b; b = b->next) n += start < 0 || b->start == start;
    return n;
}
bool Marked(uint32_t offset) { return MMAP::g_CodeMarks[offset] != 0; }

class CodeWatch : public ::testing::Test {
protected:
    void SetUp() override {
        MMAP::UnmarkCode(0, 0x1000000);
        MMAP::ResetPageHandlers();
        std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
    }
    void TearDown() override { MMAP::UnmarkCode(0, 0x1000000); }
};

TEST_F(CodeWatch, WriteBesideABlockInvalidatesNothing) {
    MMAP::MarkCode(0x100, 0x20);
    MMAP::Write8(0x8C000200, 1);
    EXPECT_EQ(BlocksOnPage(0), 1);
    MMAP::Write8(0x8C000110, 0);  // unchanged value: no invalidation at all
    EXPECT_EQ(BlocksOnPage(0), 1);
    MMAP::Write8(0x8C000110, 1);
    EXPECT_EQ(BlocksOnPage(0), 0);
    EXPECT_EQ(MMAP::g_CodePageMap[0].flags & 1, 0u);
}

TEST_F(CodeWatch, BlockAcrossPagesIsRemovedFromBoth) {
    MMAP::MarkCode(0x3F0, 0x20);
    EXPECT_EQ(BlocksOnPage(0), 1);
    EXPECT_EQ(BlocksOnPage(1), 1);
    MMAP::Write8(0x8C000405, 0xFF);
    EXPECT_EQ(BlocksOnPage(0), 0);
    EXPECT_EQ(BlocksOnPage(1), 0);
    for (uint32_t o = 0x3F0; o < 0x410; ++o) EXPECT_FALSE(Marked(o)) << std::hex << o;
}

TEST_F(CodeWatch, SharedBytesKeepWatchingTheRemainingBlock) {
    // Blocks A [0x100, 0x140) and B [0x120, 0x160) share 0x120-0x13F.
    for (int removeFirst = 0; removeFirst < 2; ++removeFirst) {
        MMAP::MarkCode(0x100, 0x40);
        MMAP::MarkCode(0x120, 0x40);
        // Invalidate one of them through a byte only it covers.
        MMAP::Write8(removeFirst ? 0x8C000104 : 0x8C000158, 0x11 + removeFirst);
        int32_t survivor = removeFirst ? 0x120 : 0x100;
        EXPECT_EQ(BlocksOnPage(0), 1);
        EXPECT_EQ(BlocksOnPage(0, survivor), 1);
        for (uint32_t o = 0x120; o < 0x140; ++o) ASSERT_TRUE(Marked(o)) << std::hex << o;
        // A later write into the shared bytes reaches the other block.
        MMAP::Write8(0x8C000130, 0x21 + removeFirst);
        EXPECT_EQ(BlocksOnPage(0), 0) << "survivor 0x" << std::hex << survivor;
        for (uint32_t o = 0x100; o < 0x160; ++o) ASSERT_FALSE(Marked(o)) << std::hex << o;
    }
}

TEST_F(CodeWatch, UnmarkKeepsOtherBlocksMarks) {
    MMAP::MarkCode(0x800, 0x10);
    MMAP::MarkCode(0x808, 0x10);
    MMAP::UnmarkCode(0x800, 0x10);
    EXPECT_FALSE(Marked(0x800));
    EXPECT_TRUE(Marked(0x808));
    EXPECT_TRUE(Marked(0x817));
    EXPECT_EQ(BlocksOnPage(2), 1);
}

TEST_F(CodeWatch, BlockEndingAtTheWrittenByteCounts) {
    MMAP::MarkCode(0xF0, 0x10);   // ends at 0x100
    MMAP::MarkCode(0x100, 0x10);  // marks 0x100
    MMAP::Write8(0x8C000100, 0x99);
    EXPECT_EQ(BlocksOnPage(0), 0);
}

TEST_F(CodeWatch, BlockWritesAndCopiesAlwaysCheck) {
    MMAP::MarkCode(0x2000, 0x10);
    uint32_t words[8] = {};
    MMAP::WriteBlock32(0x8C002000, words);  // same contents, still invalidates
    EXPECT_EQ(BlocksOnPage(8), 0);
    MMAP::MarkCode(0xFFFFF8, 0x10);  // wraps to offset 0
    EXPECT_EQ(BlocksOnPage(0x3FFF), 1);
    EXPECT_EQ(BlocksOnPage(0), 1);
    uint8_t bytes[4] = {1, 2, 3, 4};
    MMAP::CopyToBus(0x0C000002, bytes, 4);
    EXPECT_EQ(BlocksOnPage(0x3FFF), 0);
    EXPECT_EQ(BlocksOnPage(0), 0);
}

}  // namespace
