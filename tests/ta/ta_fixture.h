// Shared set-up for the Tile Accelerator tests: the address space with the
// HOLLY handlers, a prepared HOLLY block, empty display-list slots, builders
// for parameter streams and a stable text dump of a slot.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "pvr/displaylist.h"
#include "pvr/ta.h"
#include "sh4/sh4.h"

namespace tatest {

inline uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
inline float AsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Parameter control words.
constexpr uint32_t END_OF_LIST = 0x00000000;
constexpr uint32_t USER_TILE_CLIP = 0x20000000;
constexpr uint32_t POLYGON = 0x80000000;
constexpr uint32_t SPRITE = 0xA0000000;
constexpr uint32_t VERTEX = 0xE0000000;
constexpr uint32_t VERTEX_EOS = 0xF0000000;
inline uint32_t ListType(int t) { return uint32_t(t) << 24; }

// A parameter stream: each parameter padded with zeros to its length.
struct Stream {
    std::vector<uint32_t> w;
    void Add(std::initializer_list<uint32_t> words, size_t length) {
        size_t start = w.size();
        w.insert(w.end(), words);
        w.resize(start + length, 0);
    }
    void Add8(std::initializer_list<uint32_t> words) { Add(words, 8); }
    void Add16(std::initializer_list<uint32_t> words) { Add(words, 16); }
    void EndOfList() { Add8({END_OF_LIST}); }
};

// Slot as text: summary, vertex counts, used sets, then every header with
// its 16 parameter words and its vertices (x, y, z as numbers, the other
// host words in hex).
inline std::string Dump(const DisplayList& d) {
    std::string s;
    char b[160];
    std::snprintf(b, sizeof b, "key %x olbase %x headers %d words %d maxz %g\ncounts", unsigned(d.key),
                  unsigned(d.objectListBase), d.headerCount, d.vertexStoreUsed, double(d.maxZ));
    s += b;
    for (int f = 0; f < HOLLY::PVR::HOST_FORMAT_COUNT; ++f)
        if (d.vertexCount[f]) {
            std::snprintf(b, sizeof b, " %d:%d", f, d.vertexCount[f]);
            s += b;
        }
    s += "\n";
    for (int t = 0; t < HOLLY::PVR::LIST_TYPE_COUNT; ++t)
        for (int k = 0; k < HOLLY::PVR::LIST_SET_COUNT; ++k)
            if (d.setFirstHeader[t][k] >= 0) {
                std::snprintf(b, sizeof b, "set %d.%d first %d count %d\n", t, k, d.setFirstHeader[t][k],
                              d.setHeaderCount[t][k]);
                s += b;
            }
    for (int i = 0; i < d.headerCount && i < HOLLY::PVR::MAX_HEADERS; ++i) {
        const PolygonHeader& h = d.headers[i];
        std::snprintf(b, sizeof b, "h%d kind %d fmt %d first %d strip %dx%d clip %d %d %d %d src %d zsum %g\n p", i,
                      h.kind, h.vertexFormat, h.firstVertex, h.stripLength, h.stripCount, h.clip[0], h.clip[1],
                      h.clip[2], h.clip[3], h.source, double(h.zSum));
        s += b;
        for (uint32_t p : h.params) {
            std::snprintf(b, sizeof b, " %x", unsigned(p));
            s += b;
        }
        s += "\n";
        if (h.vertexFormat < 0 || h.vertexFormat >= HOLLY::PVR::HOST_FORMAT_COUNT) continue;
        int hw = HOLLY::PVR::kHostWordsPerFormat[h.vertexFormat];
        for (int v = 0; v < h.stripLength * h.stripCount; ++v) {
            const uint32_t* w = d.vertexStore + h.firstVertex + v * hw;
            if (h.firstVertex + (v + 1) * hw > HOLLY::PVR::VERTEX_STORE_WORDS) break;
            std::snprintf(b, sizeof b, " v %g %g %g", double(AsFloat(w[0])), double(AsFloat(w[1])),
                          double(AsFloat(w[2])));
            s += b;
            for (int k = 3; k < hw; ++k) {
                std::snprintf(b, sizeof b, " %x", unsigned(w[k]));
                s += b;
            }
            s += "\n";
        }
    }
    return s;
}

class TaTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_MainConfig.region = 0;
        g_MainConfig.cable = 3;
        PerfClock::frequency = 10000000;
        PerfClock::now = 1000000;
        ::MMAP::ResetPageHandlers();
        HOLLY::MMAP::InstallHandlers();
        HOLLY::Reset();
        ASSERT_EQ(HOLLY::Przygotuj(), 0);
        g_Sh4Registers.SR = 0x700000F0;
        g_Sh4RunState.irlLevel = 15;
        __atomic_store_n(&g_Sh4RunState.runFlags, 0u, __ATOMIC_SEQ_CST);
        HOLLY::ResetInterrupts();
        // Stale words from an earlier test would show in the dumps.
        for (DisplayList& d : g_DisplayLists) {
            std::memset(d.headers, 0, sizeof d.headers);
            std::memset(d.vertexStore, 0, sizeof d.vertexStore);
        }
        HOLLY::PVR::ResetDisplayLists();
    }
    void TearDown() override { HOLLY::Release(); }

    static uint32_t Reg(uint32_t address) { return HOLLY::Reg(address); }
    static void W32(uint32_t address, uint32_t v) { ::MMAP::Write32(0xA0000000 | address, v); }

    // The register set-up a game makes before a list: 640 x 480 tile clip.
    static DisplayList* StartList(uint32_t ispBase = 0x00123400, uint32_t allocCtrl = 0x00022222) {
        W32(HOLLY::TA_OL_BASE, 0x00050000);
        W32(HOLLY::TA_ISP_BASE, ispBase);
        W32(HOLLY::TA_GLOB_TILE_CLIP, 0x000E0013);
        W32(HOLLY::TA_ALLOC_CTRL, allocCtrl);
        W32(HOLLY::TA_LIST_INIT, 0x80000000);
        return HOLLY::PVR::FindDisplayList(int32_t(ispBase & 0xF00000), 0);
    }
    // Single 32-bit stores to the FIFO area, and 32-byte bursts.
    static void SendWords(const std::vector<uint32_t>& w) {
        for (uint32_t v : w) ::MMAP::Write32(0x10000000, v);
    }
    static void SendBursts(const std::vector<uint32_t>& w) {
        for (size_t i = 0; i + 8 <= w.size(); i += 8) ::MMAP::WriteBlock32(0x10000000 + uint32_t(i * 4) % 0x800000, &w[i]);
    }
};

// The lists of one frame: every list type but the translucent modifier
// volume, continuation headers in and outside the translucent list, flat
// shading, a user tile clip, a sprite, a modifier-volume triangle, a
// 16-word global parameter and an infinite z.
inline Stream FrameStream() {
    Stream s;
    // Opaque, packed colour, Gouraud: strips of 4, 4 and 3 vertices.
    s.Add8({POLYGON | ListType(0) | 0x02, 0x11, 0x22, 0x33});
    for (uint32_t k = 0; k < 11; ++k) {
        bool eos = k == 3 || k == 7 || k == 10;
        s.Add8({eos ? VERTEX_EOS : VERTEX, F(float(k)), F(1), F(1), 0, 0, 0xFF000000u | k});
    }
    s.EndOfList();
    // Opaque modifier volume: one triangle.
    s.Add8({POLYGON | ListType(1), 0x44});
    s.Add16({VERTEX_EOS, F(0), F(0), F(2), F(1), F(0), F(2), F(0), F(1), F(2)});
    s.EndOfList();
    // Translucent, textured intensity with offset (16 words), flat shading:
    // strips of 3 and 4; then a user clip and a textured sprite inside it.
    s.Add16({POLYGON | ListType(2) | 0x2C, 0x55, 0x66, 0x77, 0x104, 0x105, 0x106, 0x107, 0x108, 0x109, 0x10A,
             0x10B, 0x10C, 0x10D, 0x10E, 0x10F});
    for (uint32_t k = 0; k < 7; ++k) {
        bool eos = k == 2 || k == 6;
        s.Add8({eos ? VERTEX_EOS : VERTEX, F(float(k)), F(0), F(1), 0xA0000 | k, 0xB0000 | k, 0xC0000 | k,
                0xD0000 | k});
    }
    s.Add8({USER_TILE_CLIP, 0, 0, 0, 1, 1, 3, 2});
    s.Add8({SPRITE | ListType(2) | 0x00800000 | 0x00020000 | 0x08, 0x88, 0x99, 0xAA});
    s.Add16({VERTEX_EOS, F(0), F(0), F(1), F(4), F(0), F(1), F(4), F(4), F(3), F(0), F(4), 0, 0x00100020,
             0x00300040, 0x00500060});
    s.EndOfList();
    // Punch-through, textured packed colour, Gouraud, a vertex at z = +inf.
    s.Add8({POLYGON | ListType(4) | 0x0A, 0xAB, 0xCD, 0xEF});
    for (uint32_t k = 0; k < 3; ++k)
        s.Add8({k == 2 ? VERTEX_EOS : VERTEX, F(float(k)), F(2), k == 1 ? 0x7F800000u : F(1), 0xA0000 | k,
                0xB0000 | k, 0xC0000 | k, 0xD0000 | k});
    s.EndOfList();
    return s;
}

constexpr uint32_t kFrameListEndBits = 0x80 | 0x100 | 0x200 | 0x200000;

// FrameStream's slot by the parser's rules. A strip of a new length is
// counted in a new header, but its z values stay with the header before.
inline const char* FrameFixture() {
    return "key 100000 olbase 50000 headers 7 words 143 maxz 3\n"
           "counts 0:11 3:3 7:7 16:4 17:3\n"
           "set 0.0 first 0 count 2\n"
           "set 1.0 first 2 count 1\n"
           "set 2.0 first 3 count 3\n"
           "set 4.0 first 6 count 1\n"
           "h0 kind 1 fmt 0 first 0 strip 4x2 clip 0 0 640 480 src 0 zsum 11\n"
           " p 80000002 11 22 33 0 0 0 0 0 0 0 0 0 0 0 0\n"
           " v 0 1 1 ff000000\n v 1 1 1 ff000001\n v 2 1 1 ff000002\n v 3 1 1 ff000003\n"
           " v 4 1 1 ff000004\n v 5 1 1 ff000005\n v 6 1 1 ff000006\n v 7 1 1 ff000007\n"
           "h1 kind 0 fmt 0 first 32 strip 3x1 clip 0 0 640 480 src 0 zsum 0\n"
           " p 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
           " v 8 1 1 ff000008\n v 9 1 1 ff000009\n v 10 1 1 ff00000a\n"
           "h2 kind 3 fmt 17 first 44 strip 3x1 clip 0 0 640 480 src 0 zsum 6\n"
           " p 81000000 44 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
           " v 0 0 2\n v 1 0 2\n v 0 1 2\n"
           "h3 kind 1 fmt 7 first 53 strip 3x1 clip 0 0 640 480 src 0 zsum 7\n"
           " p 8200002c 55 66 77 104 105 106 107 108 109 10a 10b 10c 10d 10e 10f\n"
           " v 0 0 1 c0002 d0002 a0000 b0000\n"
           " v 1 0 1 c0002 d0002 a0001 b0001\n"
           " v 2 0 1 c0002 d0002 a0002 b0002\n"
           "h4 kind 1 fmt 7 first 74 strip 4x1 clip 0 0 640 480 src 0 zsum 0\n"
           " p 8200002c 55 66 77 104 105 106 107 108 109 10a 10b 10c 10d 10e 10f\n"
           " v 3 0 1 c0005 d0005 a0003 b0003\n"
           " v 4 0 1 c0005 d0005 a0004 b0004\n"
           " v 5 0 1 c0005 d0005 a0005 b0005\n"
           " v 6 0 1 c0006 d0006 a0006 b0006\n"
           "h5 kind 2 fmt 16 first 102 strip 4x1 clip 32 32 128 96 src 0 zsum 8\n"
           " p a2820008 88 99 aa 0 0 0 0 0 0 0 0 0 0 0 0\n"
           " v 4 0 1 300000 400000\n"
           " v 4 4 3 500000 600000\n"
           " v 0 0 1 100000 200000\n"
           " v 0 4 3 100000 600000\n"
           "h6 kind 1 fmt 3 first 122 strip 3x1 clip 0 0 640 480 src 0 zsum 2\n"
           " p 8400000a ab cd ef 0 0 0 0 0 0 0 0 0 0 0 0\n"
           " v 0 2 1 c0000 d0000 a0000 b0000\n"
           " v 1 2 0 c0001 d0001 a0001 b0001\n"
           " v 2 2 1 c0002 d0002 a0002 b0002\n";
}

}  // namespace tatest
