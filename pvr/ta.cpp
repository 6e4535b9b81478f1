// Tile Accelerator: FIFO input with staging of incomplete parameters, and the
// parameter parser that fills the current display list with polygon headers,
// strips and host vertices and raises the list-end interrupts.
#include "pvr/ta.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "core/holly/holly.h"
#include "core/shell/zelkora.h"
#include "pvr/displaylist.h"

namespace HOLLY::TA {
namespace {

using namespace HOLLY::PVR;

struct Clip {
    uint32_t x0, y0, x1, y1;
};

struct TaState {
    int32_t state;          // 0 control, 1 inside an object, 2 inside a strip
    int32_t wordsNeeded;    // length of the parameter now expected
    int32_t openList;       // list type 0-4, -1 none
    int32_t openSet;
    int32_t currentHeader;  // index in the list's headers; -1: vertices are dropped
    int32_t currentFormat;  // host vertex format, -1 none
    int32_t gouraud;
    int32_t stripVertices;
    int32_t clipMode;
    Clip globalClip;
    Clip userClip;
    int32_t sourceFlag;     // a Sort-DMA block is being parsed
    uint32_t enabledLists;
    DisplayList* list;
    // A store of the slot is full: globals and vertices are dropped until
    // the next TA_LIST_INIT.
    int32_t overflow;
    uint32_t staged[32];
    int32_t stagedCount;
    // Bytes of a word that a DMA with 1- or 2-byte units left incomplete.
    uint8_t partial[4];
    int32_t partialCount;
};
TaState ta;

constexpr uint32_t kAllListEndBits = 0x200780;
constexpr uint32_t PCW_END_OF_STRIP = 0x10000000;
constexpr uint32_t PCW_GROUP_EN = 0x800000;

[[noreturn]] void Fatal(const char* text, uint32_t type) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%u", text, unsigned(type));
    Zelkora::ReportFatalError(ERR_DATA, "HOLLY/TA", buffer);
}

inline float AsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline uint32_t AsWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void ResetParser() {
    ta.state = 0;
    ta.wordsNeeded = 8;
    ta.openList = -1;
    ta.openSet = 0;
    ta.currentHeader = -1;
    ta.currentFormat = 0;
    ta.gouraud = 0;
    ta.stripVertices = 0;
    ta.clipMode = 0;
    ta.userClip = ta.globalClip;
    ta.sourceFlag = 0;
}

void Overflow() {
    ta.overflow = 1;
    ta.currentHeader = -1;
}

// Opens a list for a global parameter when none is open; the open list type,
// or -1 when the parameter names a list type that does not exist (5-7).
int32_t ListForGlobal(uint32_t pcw) {
    if (ta.openList < 0) OpenList(int32_t((pcw >> 24) & 7));
    return ta.openList;
}

// A z whose exponent is all ones (infinity, NaN) is stored as 0 and ignored.
inline uint32_t ZRule(uint32_t z, PolygonHeader& h) {
    if ((z & 0x7F800000) == 0x7F800000) return 0;
    float f = AsFloat(z);
    h.zSum += f;
    if (f > ta.list->maxZ) ta.list->maxZ = f;
    return z;
}

void NewHeader(int32_t kind, int32_t format, const uint32_t* p, int32_t words) {
    DisplayList& d = *ta.list;
    if (d.headerCount >= MAX_HEADERS) {
        Overflow();
        return;
    }
    int32_t index = d.headerCount;
    PolygonHeader& h = d.headers[index];
    h.kind = kind;
    std::memcpy(h.params, p, size_t(words) * 4);
    h.source = ta.sourceFlag ? 2 : 0;
    h.vertexFormat = format;
    h.firstVertex = d.vertexStoreUsed;
    h.stripLength = 0;
    h.stripCount = 1;
    h.zSum = 0.0f;
    const Clip& c = ta.clipMode == 2 ? ta.userClip : ta.globalClip;
    h.clip[0] = int32_t(c.x0);
    h.clip[1] = int32_t(c.y0);
    h.clip[2] = int32_t(c.x1);
    h.clip[3] = int32_t(c.y1);
    d.headerCount = index + 1;
    ++d.setHeaderCount[ta.openList][ta.openSet];
    ta.currentHeader = index;
}

// Words of a polygon or modifier-volume global: 16 for intensity colour with
// offset colour or two volumes outside the modifier-volume lists.
int32_t PolygonWords(uint32_t pcw) {
    int32_t lt = ta.openList >= 0 ? ta.openList : int32_t((pcw >> 24) & 7);
    return ((lt & 1) == 0 && ((pcw >> 4) & 3) == 2 && (pcw & 0x44)) ? 16 : 8;
}

void PolygonGlobal(const uint32_t* p, int32_t words) {
    uint32_t pcw = p[0];
    int32_t lt = ListForGlobal(pcw);
    bool even = ((lt >= 0 ? lt : int32_t((pcw >> 24) & 7)) & 1) == 0;
    int32_t format = even ? kVertexFormatByPcw[pcw & 0x7F] : 17;
    ta.currentFormat = format;
    ta.gouraud = (pcw >> 1) & 1;
    ta.stripVertices = 0;
    if (pcw & PCW_GROUP_EN) ta.clipMode = int32_t((pcw >> 16) & 3);
    ta.currentHeader = -1;
    // Headers without a vertex format, of a list type with no list, or past
    // the end of a store are skipped with their vertices.
    if (lt < 0 || format < 0 || ta.overflow || !ta.list) return;
    NewHeader(even ? 1 : 3, format, p, words);
}

void SpriteGlobal(const uint32_t* p) {
    uint32_t pcw = p[0];
    int32_t lt = ListForGlobal(pcw);
    int32_t format = (pcw & 8) ? 16 : 15;
    ta.currentFormat = format;
    ta.stripVertices = 0;
    if (pcw & PCW_GROUP_EN) ta.clipMode = int32_t((pcw >> 16) & 3);
    ta.currentHeader = -1;
    if (lt < 0 || ta.overflow || !ta.list) return;
    NewHeader(2, format, p, 8);
}

void EndOfList() {
    int32_t lt = ta.openList;
    if (lt < 0) {
        // The list closed is the first enabled one in the hardware's order.
        static constexpr int32_t kOrder[5] = {0, 4, 1, 2, 3};
        for (int32_t t : kOrder)
            if (ta.enabledLists & kListEndBit[t]) {
                lt = t;
                break;
            }
    }
    if (lt >= 0) HOLLY::RaiseInterrupt(kListEndBit[lt]);
    ta.openList = -1;
}

void UserTileClip(const uint32_t* p) {
    const Clip& g = ta.globalClip;
    uint32_t x0 = (p[4] & 0x3F) * 32, y0 = (p[5] & 0xF) * 32;
    uint32_t x1 = ((p[6] & 0x3F) + 1) * 32, y1 = ((p[7] & 0xF) + 1) * 32;
    ta.userClip.x0 = x0 > g.x0 ? x0 : g.x0;
    ta.userClip.y0 = y0 > g.y0 ? y0 : g.y0;
    ta.userClip.x1 = x1 < g.x1 ? x1 : g.x1;
    ta.userClip.y1 = y1 < g.y1 ? y1 : g.y1;
}

inline int32_t VertexWords() { return ta.currentFormat < 0 ? 8 : kTaWordsPerFormat[ta.currentFormat]; }

// Sprite corner D lies in the plane through B, C and A, computed as a
// normalised plane in single precision.
uint32_t SpriteDz(const uint32_t* b, const uint32_t* c, const uint32_t* a, uint32_t dx, uint32_t dy) {
    float p1[3] = {AsFloat(b[0]), AsFloat(b[1]), AsFloat(b[2])};
    float e1[3] = {AsFloat(c[0]) - p1[0], AsFloat(c[1]) - p1[1], AsFloat(c[2]) - p1[2]};
    float e2[3] = {AsFloat(a[0]) - p1[0], AsFloat(a[1]) - p1[1], AsFloat(a[2]) - p1[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f) return 0;
    for (float& v : n) v /= length;
    float d = -(p1[0] * n[0] + p1[1] * n[1] + p1[2] * n[2]);
    if (n[2] == 0.0f) return 0;
    return AsWord((n[0] * AsFloat(dx) + n[1] * AsFloat(dy) + d) / -n[2]);
}

void ConvertVertex(const uint32_t* p) {
    if (ta.currentHeader < 0) return;
    DisplayList& d = *ta.list;
    int32_t f = ta.currentFormat;
    int32_t hw = kHostWordsPerFormat[f];
    int32_t vertices = f == 15 || f == 16 ? 4 : f == 17 ? 3 : 1;
    if (d.vertexStoreUsed + hw * vertices > VERTEX_STORE_WORDS) {
        Overflow();
        return;
    }
    PolygonHeader& h = d.headers[ta.currentHeader];
    uint32_t* v = d.vertexStore + d.vertexStoreUsed;
    d.vertexStoreUsed += hw * vertices;
    d.vertexCount[f] += vertices;
    ta.stripVertices += vertices;

    if (f >= 15) {
        if (f == 17) {
            for (int32_t k = 0; k < 3; ++k) {
                v[3 * k] = p[1 + 3 * k];
                v[3 * k + 1] = p[2 + 3 * k];
                v[3 * k + 2] = ZRule(p[3 + 3 * k], h);
            }
            return;
        }
        // Corners in the order B, C, A, D.
        static constexpr int32_t kCorner[3] = {4, 7, 1};
        static constexpr int32_t kUv[3] = {14, 15, 13};
        for (int32_t k = 0; k < 3; ++k) {
            uint32_t* o = v + hw * k;
            o[0] = p[kCorner[k]];
            o[1] = p[kCorner[k] + 1];
            o[2] = ZRule(p[kCorner[k] + 2], h);
            if (f == 16) {
                o[3] = p[kUv[k]] & 0xFFFF0000u;
                o[4] = p[kUv[k]] << 16;
            }
        }
        uint32_t* o = v + hw * 3;
        o[0] = p[10];
        o[1] = p[11];
        o[2] = ZRule(SpriteDz(v, v + hw, v + 2 * hw, p[10], p[11]), h);
        if (f == 16) {
            o[3] = v[2 * hw + 3];  // A's u
            o[4] = v[hw + 4];      // C's v
        }
        return;
    }

    v[0] = p[1];
    v[1] = p[2];
    v[2] = ZRule(p[3], h);
    int32_t colours;  // colour words from host word 3, copied by flat shading
    switch (f) {
    case 0: case 2: case 9: case 10:
        v[3] = p[6];
        colours = 1;
        break;
    case 1:
        v[3] = p[5], v[4] = p[6], v[5] = p[7], v[6] = p[4];
        colours = 4;
        break;
    case 5: case 6:
        v[3] = p[9], v[4] = p[10], v[5] = p[11], v[6] = p[8];
        v[7] = p[13], v[8] = p[14], v[9] = p[15], v[10] = p[12];
        if (f == 5) {
            v[11] = p[4], v[12] = p[5];
        } else {
            v[11] = p[4] & 0xFFFF0000u, v[12] = p[4] << 16;
        }
        colours = 8;
        break;
    case 3: case 7: case 11: case 13:
        v[3] = p[6], v[4] = p[7], v[5] = p[4], v[6] = p[5];
        colours = 2;
        break;
    default:  // 4, 8, 12, 14: 16-bit u/v
        v[3] = p[6], v[4] = p[7], v[5] = p[4] & 0xFFFF0000u, v[6] = p[4] << 16;
        colours = 2;
        break;
    }
    // Flat shading: the strip's third vertex gives its colour to the first two.
    if (ta.stripVertices == 3 && !ta.gouraud) {
        std::memcpy(v - hw + 3, v + 3, size_t(colours) * 4);
        std::memcpy(v - 2 * hw + 3, v + 3, size_t(colours) * 4);
    }
}

void EndStrip() {
    int32_t n = ta.stripVertices;
    ta.stripVertices = 0;
    ta.state = 1;
    if (ta.currentHeader < 0 || n == 0 || ta.openList < 0) return;
    DisplayList& d = *ta.list;
    PolygonHeader& h = d.headers[ta.currentHeader];
    if (h.stripLength == 0) {
        h.stripLength = n;
        return;
    }
    if (h.stripLength == n) {
        ++h.stripCount;
        return;
    }
    // A strip of another length starts a new header after the old strips.
    if (d.headerCount >= MAX_HEADERS) {
        Overflow();
        return;
    }
    int32_t index = d.headerCount;
    PolygonHeader& c = d.headers[index];
    if (ta.openList == 2) {
        c.kind = h.kind;
        std::memcpy(c.params, h.params, sizeof c.params);
    } else {
        c.kind = 0;
    }
    std::memcpy(c.clip, h.clip, sizeof c.clip);
    c.source = h.source;
    c.vertexFormat = ta.currentFormat;
    c.firstVertex = h.firstVertex + h.stripLength * h.stripCount * kHostWordsPerFormat[ta.currentFormat];
    c.stripLength = n;
    c.stripCount = 1;
    c.zSum = 0.0f;
    d.headerCount = index + 1;
    ++d.setHeaderCount[ta.openList][ta.openSet];
    ta.currentHeader = index;
}

// Consumes whole parameters from w; returns the words consumed. An
// incomplete parameter at the end is left, with wordsNeeded set to its length.
int32_t Parse(const uint32_t* w, int32_t count) {
    int32_t pos = 0;
    while (pos < count) {
        const uint32_t* p = w + pos;
        int32_t avail = count - pos;
        uint32_t type = p[0] >> 29;
        if (ta.state == 2) {
            if (type != 7) {
                EndStrip();
                continue;
            }
            int32_t need = VertexWords();
            if (avail < need) {
                ta.wordsNeeded = need;
                return pos;
            }
            ConvertVertex(p);
            if (p[0] & PCW_END_OF_STRIP) EndStrip();
            pos += need;
            continue;
        }
        if (ta.state == 1) {
            switch (type) {
            case 0: case 1:
                ta.state = 0;
                continue;
            case 4: {
                int32_t need = PolygonWords(p[0]);
                if (avail < need) {
                    ta.wordsNeeded = need;
                    return pos;
                }
                PolygonGlobal(p, need);
                pos += need;
                continue;
            }
            case 5:
                if (avail < 8) {
                    ta.wordsNeeded = 8;
                    return pos;
                }
                SpriteGlobal(p);
                pos += 8;
                continue;
            case 7:
                ta.state = 2;
                continue;
            default:
                Fatal("Nieznany typ G: ", type);
            }
        }
        switch (type) {
        case 0:
        case 1:
            if (avail < 8) {
                ta.wordsNeeded = 8;
                return pos;
            }
            if (type == 0) EndOfList();
            else UserTileClip(p);
            pos += 8;
            continue;
        case 2:
            ListForGlobal(p[0]);
            Zelkora::ReportFatalError(ERR_DATA, "HOLLY/TA", "Object List Set");
        case 4: case 5:
            ta.state = 1;
            continue;
        default:
            Fatal("Nieznany typ S: ", type);
        }
    }
    ta.wordsNeeded = ta.state == 2 ? VertexWords() : 8;
    return pos;
}

void RunStaged() {
    int32_t n = Parse(ta.staged, ta.stagedCount);
    ta.stagedCount -= n;
    std::memmove(ta.staged, ta.staged + n, size_t(ta.stagedCount) * 4);
}

// Every input path: words complete the staged parameter first, whole
// parameters are parsed in place, a trailing part is staged.
void FeedWords(const uint32_t* w, int32_t count) {
    while (count > 0 && ta.stagedCount > 0) {
        int32_t k = ta.wordsNeeded - ta.stagedCount;
        if (k < 1) k = 1;
        if (k > count) k = count;
        std::memcpy(ta.staged + ta.stagedCount, w, size_t(k) * 4);
        ta.stagedCount += k;
        w += k;
        count -= k;
        if (ta.stagedCount >= ta.wordsNeeded) RunStaged();
    }
    if (count <= 0) return;
    int32_t n = Parse(w, count);
    // Fewer than 16 words are left: one incomplete parameter.
    std::memcpy(ta.staged, w + n, size_t(count - n) * 4);
    ta.stagedCount = count - n;
}

}  // namespace

void Init() {
    std::memset(&ta, 0, sizeof ta);
    ta.globalClip = {0, 0, 32, 32};
    ResetParser();
}

void Reset() {
    ta.stagedCount = 0;
    ta.partialCount = 0;
    HOLLY::ClearInterrupt(kAllListEndBits);
}

void SetGlobalTileClip() {
    uint32_t v = Reg(TA_GLOB_TILE_CLIP);
    ta.globalClip = {0, 0, ((v & 0x3F) + 1) * 32, (((v >> 16) & 0xF) + 1) * 32};
}

void SetAllocCtrl() {
    uint32_t v = Reg(TA_ALLOC_CTRL);
    uint32_t m = 0;
    if (v & 0x3) m |= 0x80;
    if (v & 0x30) m |= 0x100;
    if (v & 0x300) m |= 0x200;
    if (v & 0x3000) m |= 0x400;
    if (v & 0x30000) m |= 0x200000;
    ta.enabledLists = m;
}

void ListInit() {
    ResetParser();
    Reg(TA_ISP_CURRENT) = Reg(TA_ISP_BASE);
    Reg(TA_NEXT_OPB) = Reg(TA_NEXT_OPB_INIT);
    int32_t key = int32_t(Reg(TA_ISP_BASE) & 0xF00000);
    DisplayList* d = HOLLY::PVR::FindDisplayList(key, 1);
    d->key = key;
    d->objectListBase = Reg(TA_OL_BASE);
    d->headerCount = 0;
    d->vertexStoreUsed = 0;
    for (int32_t& c : d->vertexCount) c = 0;
    for (int32_t t = 0; t < LIST_TYPE_COUNT; ++t)
        for (int32_t s = 0; s < LIST_SET_COUNT; ++s) {
            d->setFirstHeader[t][s] = -1;
            d->setHeaderCount[t][s] = 0;
        }
    d->maxZ = 0.0f;
    ta.list = d;
    ta.overflow = 0;
}

void ListCont() { ResetParser(); }

uint32_t GetEnabledLists() { return ta.enabledLists; }

void OpenList(int32_t listType) {
    if (listType < 0 || listType >= LIST_TYPE_COUNT) return;
    ta.openList = listType;
    ta.userClip = ta.globalClip;
    ta.clipMode = 0;
    ta.openSet = 0;
    if (!ta.list) return;
    DisplayList& d = *ta.list;
    int32_t* first = d.setFirstHeader[listType];
    int32_t* count = d.setHeaderCount[listType];
    // A set that never received a header is free again, so readers, which
    // stop at the first empty set, still reach the sets after it.
    int32_t set = 0;
    while (set < LIST_SET_COUNT - 1 && first[set] >= 0 && count[set] > 0) ++set;
    ta.openSet = set;
    // Set 7 is reopened as often as the list is: its headers stay one
    // contiguous run that ends at the header count, else it starts anew.
    if (set == LIST_SET_COUNT - 1 && first[set] >= 0 && first[set] + count[set] == d.headerCount) return;
    first[set] = d.headerCount;
    count[set] = 0;
}

void FifoWrite32(uint32_t, uint32_t value) {
    if (ta.stagedCount >= 32) RunStaged();
    ta.staged[ta.stagedCount++] = value;
    if (ta.stagedCount >= ta.wordsNeeded) RunStaged();
}

void FifoWrite32Bytes(uint32_t, const uint32_t* words) { FeedWords(words, 8); }

void FeedBlock(const void* data, int32_t byteCount, int32_t fromSortDma) {
    if (!data || byteCount <= 0) return;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    ta.sourceFlag = fromSortDma ? 1 : 0;
    while (ta.partialCount > 0 && byteCount > 0) {
        ta.partial[ta.partialCount++] = *b++;
        --byteCount;
        if (ta.partialCount == 4) {
            uint32_t w;
            std::memcpy(&w, ta.partial, 4);
            ta.partialCount = 0;
            FeedWords(&w, 1);
        }
    }
    int32_t words = byteCount / 4;
    if (words > 0) {
        if ((reinterpret_cast<uintptr_t>(b) & 3) == 0) {
            FeedWords(reinterpret_cast<const uint32_t*>(b), words);
        } else {
            uint32_t chunk[256];
            for (int32_t done = 0; done < words;) {
                int32_t k = words - done < 256 ? words - done : 256;
                std::memcpy(chunk, b + size_t(done) * 4, size_t(k) * 4);
                FeedWords(chunk, k);
                done += k;
            }
        }
    }
    b += size_t(words) * 4;
    for (int32_t r = byteCount & 3; r > 0; --r) ta.partial[ta.partialCount++] = *b++;
    ta.sourceFlag = 0;
}

void ProcessParameters(const uint32_t* words, int32_t count) {
    if (words && count > 0) FeedWords(words, count);
}

}  // namespace HOLLY::TA
