// The parameter parser and its input paths: one frame's lists through every
// way in, staging of incomplete parameters, the list-end interrupts, the
// object-list sets and slots, and the limits of the slot's stores.
#include "ta_fixture.h"

using namespace tatest;
using HOLLY::SB_ISTNRM;

namespace {

// Each round clears the pending interrupts and restarts the list, so a path passes only on what it
// delivered itself. StartList uses the same key each time and so empties the same slot, and the
// one fixture serves all seven paths.
TEST_F(TaTest, FrameThroughEveryInputPathGivesTheSameSlot) {
    Stream s = FrameStream();
    // Byte pieces: 32-byte units, 12-byte pieces (DMA with 4-byte units),
    // 6-byte pieces (2-byte units) and a misaligned source.
    enum Path { Words, Bursts, Blocks32, Blocks12, Blocks6, Misaligned, Whole };
    for (Path path : {Words, Bursts, Blocks32, Blocks12, Blocks6, Misaligned, Whole}) {
        SCOPED_TRACE(int(path));
        HOLLY::ClearInterrupt(0xFFFFFFFF);
        DisplayList* d = StartList();
        ASSERT_NE(d, nullptr);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.w.data());
        int32_t total = int32_t(s.w.size() * 4);
        // The extra byte lets the copy start at offset 1, which gives FeedBlock an odd source
        // address.
        std::vector<uint8_t> shifted(size_t(total) + 1);
        std::memcpy(shifted.data() + 1, bytes, size_t(total));
        switch (path) {
        case Words: SendWords(s.w); break;
        case Bursts: SendBursts(s.w); break;
        case Blocks32: case Blocks12: case Blocks6: {
            // 12 bytes are three words, so parameters are cut between calls. 6 bytes are one and a
            // half words, so even a single word arrives in two halves.
            int32_t piece = path == Blocks32 ? 32 : path == Blocks12 ? 12 : 6;
            for (int32_t i = 0; i < total; i += piece)
                HOLLY::TA::FeedBlock(bytes + i, total - i < piece ? total - i : piece, 0);
            break;
        }
        // The stream is 288 words or 1152 bytes, which makes eleven pieces of 100 bytes and a last
        // one of 52. 100 bytes are 25 words, so the cuts also fall inside the 8- and 16-word
        // parameters.
        case Misaligned:
            for (int32_t i = 0; i < total; i += 100)
                HOLLY::TA::FeedBlock(shifted.data() + 1 + i, total - i < 100 ? total - i : 100, 0);
            break;
        // ProcessParameters counts in words, whereas FeedBlock above counts in bytes.
        case Whole: HOLLY::TA::ProcessParameters(s.w.data(), int32_t(s.w.size())); break;
        }
        EXPECT_EQ(Dump(*d), FrameFixture());
        // Equality, not a bit test: it also shows that the translucent modifier list, which the
        // frame leaves out, raised no end bit.
        EXPECT_EQ(Reg(SB_ISTNRM) & 0x3FFFFF, kFrameListEndBits);
    }
}

TEST_F(TaTest, SixteenWordGlobalWaitsForItsSecondHalf) {
    Stream s;
    // Parameter words 1 to 15 hold their own index, so a half that lands in the wrong place shows
    // up in params.
    s.Add16({POLYGON | ListType(0) | 0x24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    DisplayList* d = StartList();
    SendBursts({s.w.begin(), s.w.begin() + 8});
    // The first half alone must leave no header behind. The length comes from the control word:
    // bits 0x20 and 0x04 together make this global 16 words long, so the parser has to hold the
    // first eight.
    EXPECT_EQ(d->headerCount, 0);
    SendBursts({s.w.begin() + 8, s.w.end()});
    ASSERT_EQ(d->headerCount, 1);
    EXPECT_EQ(d->headers[0].params[15], 15u);
    EXPECT_EQ(d->headers[0].vertexFormat, 2);

    // The same key returns the same slot emptied, so the count starts at 0 again. This time the
    // words come singly and the header may appear only with the sixteenth.
    d = StartList();
    SendWords({s.w.begin(), s.w.begin() + 15});
    EXPECT_EQ(d->headerCount, 0);
    SendWords({s.w.begin() + 15, s.w.end()});
    ASSERT_EQ(d->headerCount, 1);
    EXPECT_EQ(d->headers[0].params[15], 15u);

    // An 8-word global in the reused header writes words 0-7 only.
    d = StartList();
    Stream eight;
    eight.Add8({POLYGON | ListType(0), 21, 22, 23, 24, 25, 26, 27});
    SendBursts(eight.w);
    ASSERT_EQ(d->headerCount, 1);
    EXPECT_EQ(d->headers[0].params[7], 27u);
    // 8 and 15 are left over from the 16-word global before. StartList resets the counts but does
    // not wipe the header words, so code reading params 8-15 of an 8-word header would see old
    // values.
    EXPECT_EQ(d->headers[0].params[8], 8u);
    EXPECT_EQ(d->headers[0].params[15], 15u);
}

TEST_F(TaTest, EndOfListWithNoOpenListClosesTheFirstEnabledList) {
    // allocCtrl has one 4-bit field per list type, type 0 lowest, and a zero field means the list
    // is off. The order tried is not numeric: 0x00020200 enables types 2 and 4, yet the end goes
    // to type 4 (0x200000), ahead of translucent (0x200). With no list enabled no bit is raised.
    struct Case {
        uint32_t allocCtrl, bit;
    } cases[] = {
        {0x00000000, 0},        {0x00000001, 0x80},     {0x00000010, 0x100},     {0x00000200, 0x200},
        {0x00003000, 0x400},    {0x00020200, 0x200000}, {0x00000330, 0x100},     {0x00033333, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allocCtrl);
        HOLLY::ClearInterrupt(0xFFFFFFFF);
        StartList(0x00123400, c.allocCtrl);
        Stream s;
        s.EndOfList();
        SendWords(s.w);
        EXPECT_EQ(Reg(SB_ISTNRM) & 0x3FFFFF, c.bit);
    }
}

TEST_F(TaTest, UserTileClipStaysInsideTheGlobalClip) {
    DisplayList* d = StartList();
    // This must follow StartList, which writes the 640 x 480 clip to the same register. The fields
    // hold the last tile: (9 + 1) * 32 = 320 and (7 + 1) * 32 = 256.
    W32(HOLLY::TA_GLOB_TILE_CLIP, 0x00070009);  // 320 x 256
    Stream s;
    s.Add8({POLYGON | ListType(0)});
    // Words 4 to 7 are first column, first row, last column and last row in tiles. The start is 2
    // * 32 = 64 and 3 * 32 = 96. The end would be 64 * 32 = 2048 and 16 * 32 = 512, which the
    // global clip cuts to 320 and 256.
    s.Add8({USER_TILE_CLIP, 0, 0, 0, 2, 3, 0x3F, 0xF});
    s.Add8({POLYGON | ListType(0) | 0x00820000});
    // Clip mode 3 (outside) takes the global clip.
    s.Add8({POLYGON | ListType(0) | 0x00830000});
    SendWords(s.w);
    ASSERT_EQ(d->headerCount, 3);
    // Header 0 came before the user clip and has no clip mode bits, so it keeps the global clip.
    EXPECT_EQ(std::vector<int>(d->headers[0].clip, d->headers[0].clip + 4), (std::vector<int>{0, 0, 320, 256}));
    EXPECT_EQ(std::vector<int>(d->headers[1].clip, d->headers[1].clip + 4), (std::vector<int>{64, 96, 320, 256}));
    EXPECT_EQ(std::vector<int>(d->headers[2].clip, d->headers[2].clip + 4), (std::vector<int>{0, 0, 320, 256}));
    // A header that received no vertex keeps strip length 0.
    EXPECT_EQ(d->headers[0].stripLength, 0);
}

TEST_F(TaTest, ListContinuationKeepsTheSlotAndOpensTheNextSet) {
    DisplayList* d = StartList();
    Stream s;
    s.Add8({POLYGON | ListType(0)});
    s.Add8({VERTEX_EOS, F(1), F(1), F(5)});
    s.EndOfList();
    SendWords(s.w);
    // Unlike a list init, the continuation keeps the headers already stored. The second opaque
    // list goes into set 1, starting at header 1. The register reads back as 0 after the write.
    W32(HOLLY::TA_LIST_CONT, 0x80000000);
    EXPECT_EQ(Reg(HOLLY::TA_LIST_CONT), 0u);
    SendWords(s.w);
    EXPECT_EQ(d->headerCount, 2);
    EXPECT_EQ(d->setFirstHeader[0][0], 0);
    EXPECT_EQ(d->setFirstHeader[0][1], 1);
    EXPECT_EQ(d->setHeaderCount[0][1], 1);
    EXPECT_EQ(d->maxZ, 5.0f);
    // Another key takes the least recently used slot; the same key again
    // empties its own slot.
    DisplayList* other = StartList(0x00200000);
    EXPECT_NE(other, d);
    EXPECT_EQ(other->key, 0x200000);
    // The key is only the base masked with 0xF00000, so 0x00123400 gives 0x100000 again.
    // TA_ISP_CURRENT, checked below, keeps the whole address.
    EXPECT_EQ(StartList(), d);
    EXPECT_EQ(d->headerCount, 0);
    // -1 marks a set that is not in use.
    EXPECT_EQ(d->setFirstHeader[0][0], -1);
    EXPECT_EQ(Reg(HOLLY::TA_ISP_CURRENT), 0x00123400u);
}

// Headers without a vertex format and lists of types 5-7 are skipped with
// their vertices; the parser goes on with the next parameter.
TEST_F(TaTest, ParametersWithoutAFormatOrListAreSkipped) {
    struct Case {
        uint32_t pcw;
        // Length of each vertex that has to be skipped. The parser must step over the right number
        // of words even when it stores nothing: the padding is zero, and a zero control word reads
        // as END_OF_LIST.
        int vertexWords;
    } cases[] = {
        {POLYGON | ListType(0) | 0x50, 8},  // two volumes with floating colour
        {POLYGON | ListType(0) | 0x5F, 8},
        {POLYGON | ListType(5), 16},
        {POLYGON | ListType(6) | 0x08, 8},
        {POLYGON | ListType(7), 16},
        {SPRITE | ListType(6), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcw);
        HOLLY::ClearInterrupt(0xFFFFFFFF);
        DisplayList* d = StartList();
        Stream s;
        s.Add8({c.pcw});
        for (int k = 0; k < 3; ++k) s.Add({k == 2 ? VERTEX_EOS : VERTEX, F(1), F(1), F(1)}, size_t(c.vertexWords));
        s.Add8({POLYGON | ListType(0)});
        s.Add8({VERTEX_EOS, F(1), F(2), F(3), 0, 0, 0xABCD});
        s.EndOfList();
        SendWords(s.w);
        ASSERT_EQ(d->headerCount, 1);
        // The first two cases skip a global of list type 0 as well, so the count alone would not
        // tell which of the two globals got the header.
        EXPECT_EQ(d->headers[0].params[0], POLYGON | ListType(0));
        EXPECT_EQ(d->headers[0].stripLength, 1);
        // One packed-colour vertex is four host words: x, y, z and the colour from word 6. Any
        // word stored from the skipped vertices would raise this number.
        EXPECT_EQ(d->vertexStoreUsed, 4);
        EXPECT_EQ(d->vertexStore[3], 0xABCDu);
        EXPECT_EQ(Reg(SB_ISTNRM) & 0x3FFFFF, 0x80u);
        // A first header is 0 for the opaque list or -1 for an unused one. A larger value would
        // mean that a skipped list had claimed headers.
        for (int t = 0; t < 5; ++t) EXPECT_LE(d->setFirstHeader[t][0], 0) << t;
    }
}

// Every list opened more than eight times lands in set 7; its headers stay
// one run inside the header count.
TEST_F(TaTest, ReopenedLastSetStaysInsideTheHeaders) {
    DisplayList* d = StartList();
    Stream opaque, translucent;
    opaque.Add8({POLYGON | ListType(0)});
    opaque.Add8({VERTEX_EOS, F(1), F(1), F(1)});
    opaque.EndOfList();
    translucent.Add8({POLYGON | ListType(2)});
    translucent.Add8({VERTEX_EOS, F(1), F(1), F(1)});
    translucent.EndOfList();
    for (int i = 0; i < 12; ++i) {
        SendWords(opaque.w);
        // From round 9 a translucent header lies between two opaque ones. Set 7 can then no longer
        // grow as one run and has to start anew at the latest opaque header.
        if (i >= 9) SendWords(translucent.w);
        if (i == 8) SendWords(opaque.w);  // set 7 again with nothing in between: one run
        for (int t = 0; t < 5; ++t)
            for (int k = 0; k < 8; ++k) {
                int first = d->setFirstHeader[t][k], count = d->setHeaderCount[t][k];
                if (first < 0) continue;
                // Checked before the loop below, which would otherwise read headers beyond the
                // ones in use.
                ASSERT_LE(first + count, d->headerCount) << i << " " << t << "." << k;
                for (int h = first; h < first + count; ++h)
                    ASSERT_EQ(d->headers[h].params[0], POLYGON | ListType(t)) << i << " " << t << "." << k;
            }
    }
    EXPECT_EQ(d->setHeaderCount[0][6], 1);
    EXPECT_EQ(d->setHeaderCount[0][7], 1);
    // Rounds 0 to 8 make ten headers and rounds 9 to 11 two each, 16 in all. The last opaque
    // header is number 14 and the translucent one after it number 15.
    EXPECT_EQ(d->setFirstHeader[0][7], d->headerCount - 2);
}

TEST_F(TaTest, FullHeaderStoreDropsParametersUntilTheNextListInit) {
    DisplayList* d = StartList();
    Stream s;
    s.Add8({POLYGON | ListType(0)});
    // A global takes a header even without vertices, so this fills the store exactly.
    for (int i = 0; i < HOLLY::PVR::MAX_HEADERS; ++i) HOLLY::TA::ProcessParameters(s.w.data(), 8);
    EXPECT_EQ(d->headerCount, HOLLY::PVR::MAX_HEADERS);
    Stream more;
    // Bit 0x02 makes this control word differ from the stored ones, so overwriting the last header
    // would be noticed.
    more.Add8({POLYGON | ListType(0) | 0x02});
    more.Add8({VERTEX_EOS, F(1), F(1), F(1)});
    more.EndOfList();
    SendWords(more.w);
    EXPECT_EQ(d->headerCount, HOLLY::PVR::MAX_HEADERS);
    EXPECT_EQ(d->vertexStoreUsed, 0);
    EXPECT_NE(d->headers[HOLLY::PVR::MAX_HEADERS - 1].params[0], more.w[0]);
    // The list still ends for the guest.
    EXPECT_EQ(Reg(SB_ISTNRM) & 0x80, 0x80u);
    // The same slot is emptied, so d stays valid and the same stream is now stored normally.
    StartList();
    SendWords(more.w);
    EXPECT_EQ(d->headerCount, 1);
    EXPECT_EQ(d->vertexStoreUsed, 4);
}

TEST_F(TaTest, FullVertexStoreDropsVerticesAndStripsAfterIt) {
    DisplayList* d = StartList();
    Stream s;
    // Textured floating colour: 16 TA words, 13 host words per vertex.
    s.Add8({POLYGON | ListType(0) | 0x1A});
    // Rounded down, so up to 12 words stay free at the end, too few for another vertex of this
    // format.
    int perStore = HOLLY::PVR::VERTEX_STORE_WORDS / 13;
    Stream v;
    v.Add16({VERTEX, F(1), F(1), F(1)});
    std::vector<uint32_t> vertices;
    // No vertex here ends the strip, so it is a single strip that overflows by ten vertices.
    for (int i = 0; i < perStore + 10; ++i) vertices.insert(vertices.end(), v.w.begin(), v.w.end());
    HOLLY::TA::ProcessParameters(s.w.data(), 8);
    HOLLY::TA::ProcessParameters(vertices.data(), int32_t(vertices.size()));
    EXPECT_EQ(d->vertexStoreUsed, perStore * 13);
    EXPECT_EQ(d->vertexCount[5], perStore);
    Stream tail;
    tail.Add16({VERTEX_EOS, F(1), F(1), F(1)});
    tail.Add8({POLYGON | ListType(0)});
    tail.Add8({VERTEX_EOS, F(1), F(1), F(1)});
    tail.EndOfList();
    SendWords(tail.w);
    // The polygon in the tail gets no header, although its 4-word vertex might still fit in the
    // words left over.
    EXPECT_EQ(d->headerCount, 1);
    // The cut strip is not kept at the vertices that fitted: its length stays 0.
    EXPECT_EQ(d->headers[0].stripLength, 0);
    EXPECT_LE(d->vertexStoreUsed, HOLLY::PVR::VERTEX_STORE_WORDS);
    EXPECT_EQ(Reg(SB_ISTNRM) & 0x80, 0x80u);
}

TEST_F(TaTest, FlatShadingCopiesTheThirdVertexColourInEveryFormat) {
    // PCW bits 0-6 of one polygon per host format 0-14, Gouraud bit clear.
    const uint32_t kPcw[15] = {0x00, 0x10, 0x20, 0x08, 0x09, 0x18, 0x19, 0x28, 0x29, 0x40, 0x60, 0x48, 0x49, 0x68, 0x69};
    for (int f = 0; f < 15; ++f) {
        SCOPED_TRACE(f);
        DisplayList* d = StartList();
        ASSERT_EQ(HOLLY::PVR::kVertexFormatByPcw[kPcw[f]], f);
        Stream s;
        // Two volumes with intensity colour needs 16 words.
        bool sixteen = (kPcw[f] & 0x30) == 0x20 && (kPcw[f] & 0x44);
        s.Add({POLYGON | ListType(0) | kPcw[f]}, sixteen ? 16 : 8);
        int taWords = HOLLY::PVR::kTaWordsPerFormat[f];
        for (uint32_t k = 0; k < 4; ++k) {
            std::vector<uint32_t> w(size_t(taWords), 0);
            w[0] = k == 3 ? VERTEX_EOS : VERTEX;
            w[1] = F(1), w[2] = F(1), w[3] = F(1);
            // The vertex number from 1 goes above the word index, so word 6 of the third vertex is
            // 0x306. This shows which vertex a stored colour came from.
            for (int i = 4; i < taWords; ++i) w[size_t(i)] = (k + 1) << 8 | uint32_t(i);
            s.w.insert(s.w.end(), w.begin(), w.end());
        }
        SendWords(s.w);
        ASSERT_EQ(d->headers[0].stripLength, 4);
        int hw = HOLLY::PVR::kHostWordsPerFormat[f];
        // Number of colour words that follow x, y and z in the host vertex. Only these are
        // compared, as texture coordinates stay with their own vertex.
        int colours = (f == 0 || f == 2 || f == 9 || f == 10) ? 1 : f == 1 ? 4 : (f == 5 || f == 6) ? 8 : 2;
        const uint32_t* v = d->vertexStore;
        // Colour words carry their vertex number in bits 8-15.
        for (int k = 0; k < 4; ++k)
            for (int i = 3; i < 3 + colours; ++i)
                EXPECT_EQ(v[k * hw + i] >> 8, uint32_t(k < 2 ? 3 : k + 1)) << "vertex " << k << " word " << i;
    }
}

TEST_F(TaTest, UnknownParameterTypesEndTheProgram) {
    struct Case {
        // The parameter type is in the top three bits. 0xE0000000 is a vertex, which is unknown
        // only while no list is open, so it has no row with POLYGON before it.
        uint32_t first;  // a global to enter state 1, or 0
        uint32_t pcw;
    } cases[] = {
        {0, 0x60000000}, {0, 0xC0000000}, {0, 0xE0000000}, {0, 0x40000000},
        {POLYGON, 0x40000000}, {POLYGON, 0x60000000}, {POLYGON, 0xC0000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcw);
        Stream s;
        if (c.first) s.Add8({c.first});
        s.Add8({c.pcw});
        // The statement runs in a child process, so the exit does not end the test run. Only the
        // low 8 bits of the code survive: -1006 & 0xFF is 18.
        EXPECT_EXIT(
            {
                StartList();
                SendWords(s.w);
            },
            ::testing::ExitedWithCode(-1006 & 0xFF), "");
    }
}

TEST_F(TaTest, SoftResetDropsStagedWordsAndListEndBits) {
    DisplayList* d = StartList();
    // 0x200780 is the five list-end bits together. 0x40 lies outside them and must survive the
    // reset.
    HOLLY::RaiseInterrupt(0x200780 | 0x40);
    Stream s;
    s.Add8({POLYGON | ListType(0)});
    // Five of the eight words leave an incomplete parameter staged when the reset comes.
    SendWords({s.w.begin(), s.w.begin() + 5});
    W32(HOLLY::SOFTRESET, 1);
    EXPECT_EQ(Reg(SB_ISTNRM) & 0x3FFFFF, 0x40u);
    SendWords(s.w);
    // The slot stays selected across the reset: the global is stored in d without another list
    // init.
    EXPECT_EQ(d->headerCount, 1);
}

}  // namespace
