// The scene description the Tile Accelerator builds and the render thread
// draws: three display-list slots, their polygon headers and host vertices.
#pragma once
#include <cstdint>

struct IDirect3DVertexBuffer9;

namespace HOLLY::PVR {

constexpr int32_t LIST_TYPE_COUNT = 5;   // opaque, opaque modifier, translucent, translucent modifier, punch-through
constexpr int32_t LIST_SET_COUNT = 8;    // object-list sets per list type
constexpr int32_t HOST_FORMAT_COUNT = 18;
constexpr int32_t MAX_HEADERS = 50000;
constexpr int32_t VERTEX_STORE_WORDS = 2097152;
constexpr int32_t DISPLAY_LIST_SLOTS = 3;

// List-end interrupt (SB_ISTNRM) and enable bit of each list type.
constexpr uint32_t kListEndBit[LIST_TYPE_COUNT] = {0x80, 0x100, 0x200, 0x400, 0x200000};

// Host vertex format by PCW bits 0-6 (16-bit u/v, Gouraud, offset colour,
// texture, colour type, two volumes); -1: no format.
extern const int8_t kVertexFormatByPcw[128];
// Length of the console's vertex parameter and of one host vertex, in words.
extern const int8_t kTaWordsPerFormat[HOST_FORMAT_COUNT];
extern const int8_t kHostWordsPerFormat[HOST_FORMAT_COUNT];

}  // namespace HOLLY::PVR

// One group of strips of equal length (28 words).
struct PolygonHeader {
    int32_t kind;          // 1 polygon, 2 sprite, 3 modifier-volume triangles, 0 continuation
    uint32_t params[16];   // global parameter words as received (0-7 only for an 8-word one)
    int32_t clip[4];       // tile clip x0, y0, x1, y1 in pixels
    int32_t source;        // 2: fed by the Sort DMA
    int32_t vertexFormat;  // host vertex format 0-17
    int32_t firstVertex;   // word offset in vertexStore
    int32_t stripLength;   // vertices per strip; 0 until the first strip ends
    int32_t stripCount;
    float zSum;
    int32_t bufferFirst;   // first vertex in the frame's vertex buffer of its format
};
static_assert(sizeof(PolygonHeader) == 28 * 4);

struct DisplayList {
    int32_t key;               // TA_ISP_BASE & 0xF00000 at TA_LIST_INIT; -1 free
    uint32_t objectListBase;   // TA_OL_BASE at TA_LIST_INIT
    int32_t headerCount;
    PolygonHeader headers[HOLLY::PVR::MAX_HEADERS];
    int32_t setHeaderCount[HOLLY::PVR::LIST_TYPE_COUNT][HOLLY::PVR::LIST_SET_COUNT];
    int32_t setFirstHeader[HOLLY::PVR::LIST_TYPE_COUNT][HOLLY::PVR::LIST_SET_COUNT];  // -1: set not used
    int32_t vertexStoreUsed;   // words
    uint32_t vertexStore[HOLLY::PVR::VERTEX_STORE_WORDS];
    int32_t vertexCount[HOLLY::PVR::HOST_FORMAT_COUNT];
    int32_t bufferCapacity[HOLLY::PVR::HOST_FORMAT_COUNT];
    IDirect3DVertexBuffer9* buffers[HOLLY::PVR::HOST_FORMAT_COUNT];
    float maxZ;                // largest finite z in the list
};

extern DisplayList g_DisplayLists[HOLLY::PVR::DISPLAY_LIST_SLOTS];

namespace HOLLY::PVR {

// Marks every slot free and empty (the renderer's start).
void ResetDisplayLists();
// The slot keyed by key, touched in the slots' LRU order; with create, the
// least recently used slot when none has the key (the caller sets the key).
// A new list (create) never takes a slot that a frame is drawing or that a
// STARTRENDER write has named: it takes another free slot or waits until
// the frame has ended.
DisplayList* FindDisplayList(int32_t key, int32_t create);
// Main thread, at STARTRENDER: the slot keyed by key is kept for the frame.
void ClaimDisplayList(int32_t key);
// Render thread, as a frame starts: the slot keyed by key (touched) and
// every claimed slot are held until ReleaseDisplayLists; null when no slot
// has the key.
DisplayList* HoldDisplayList(int32_t key);
// The frame has ended (with withPending, also forgets claims that no frame
// will take: the render thread has stopped); wakes a waiting TA_LIST_INIT.
void ReleaseDisplayLists(int32_t withPending);

}  // namespace HOLLY::PVR
