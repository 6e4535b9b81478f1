// Write watch over RAM that holds translated SH-4 code: per 1 KB page a flag,
// the list of registered blocks and one mark per byte.
#include <cstring>

#include "core/memory/mmap.h"
#include "sh4/blocks.h"

namespace MMAP {

CodePage g_CodePageMap[CODE_PAGE_COUNT];
uint8_t g_CodeMarks[RAM_SIZE];

namespace {

constexpr int32_t RAM_MASK = 0xFFFFFF;

// Calls f(page, pieceOffset, pieceLength) for each 1 KB piece of the range,
// wrapping at 16 MB.
template <typename F>
inline void ForEachPiece(int32_t start, int32_t length, F f) {
    if (length > int32_t(RAM_SIZE)) length = int32_t(RAM_SIZE);
    uint32_t o = uint32_t(start) & RAM_MASK;
    while (length > 0) {
        int32_t piece = 1024 - int32_t(o & 0x3FF);
        if (piece > length) piece = length;
        f(o >> 10, o, piece);
        length -= piece;
        o = (o + uint32_t(piece)) & RAM_MASK;
    }
}

// Marks the bytes of the block {start, length} that lie on the given page.
void MarkBlockOnPage(uint32_t page, int32_t start, int32_t length) {
    ForEachPiece(start, length, [&](uint32_t p, uint32_t o, int32_t piece) {
        if (p == page) std::memset(g_CodeMarks + o, 1, size_t(piece));
    });
}

// Inclusive overlap: a block ending exactly where the write starts counts.
// A block that wraps past the end of RAM is also compared one RAM size lower.
inline bool Overlaps(int32_t start, int32_t length, uint32_t o, int32_t piece) {
    int64_t s = start, e = int64_t(start) + length, ws = o, we = int64_t(o) + piece;
    if (e >= ws && we >= s) return true;
    return e > int64_t(RAM_SIZE) && e - int64_t(RAM_SIZE) >= ws && we >= s - int64_t(RAM_SIZE);
}

}  // namespace

void MarkCode(int32_t start, int32_t length) {
    ForEachPiece(start, length, [&](uint32_t page, uint32_t o, int32_t piece) {
        CodePage& cp = g_CodePageMap[page];
        cp.flags |= 1;
        cp.head = new CodeBlockNode{start, length, cp.head};
        std::memset(g_CodeMarks + o, 1, size_t(piece));
    });
}

// Removing a block re-marks the bytes that the page's remaining blocks still
// cover, so a shared byte keeps watching the other block.
void UnmarkCode(int32_t start, int32_t length) {
    ForEachPiece(start, length, [&](uint32_t page, uint32_t o, int32_t piece) {
        CodePage& cp = g_CodePageMap[page];
        if (!(cp.flags & 1)) return;  // no block: the marks are already clear
        std::memset(g_CodeMarks + o, 0, size_t(piece));
        CodeBlockNode** link = &cp.head;
        while (CodeBlockNode* n = *link) {
            if (n->start == start && n->length == length) {
                *link = n->next;
                delete n;
            } else {
                link = &n->next;
            }
        }
        if (!cp.head) {
            cp.flags &= ~1u;
            return;
        }
        for (CodeBlockNode* n = cp.head; n; n = n->next) MarkBlockOnPage(page, n->start, n->length);
    });
}

void ClearCodeWatch() {
    for (int32_t page = 0; page < CODE_PAGE_COUNT; ++page) {
        CodePage& cp = g_CodePageMap[page];
        if (!(cp.flags & 1) && !cp.head) continue;
        CodeBlockNode* n = cp.head;
        while (n) {
            CodeBlockNode* next = n->next;
            delete n;
            n = next;
        }
        cp.head = nullptr;
        cp.flags &= ~1u;
        std::memset(g_CodeMarks + (uint32_t(page) << 10), 0, 1024);
    }
}

void InvalidateCode(int32_t start, int32_t length) {
    ForEachPiece(start, length, [&](uint32_t page, uint32_t o, int32_t piece) {
        CodePage& cp = g_CodePageMap[page];
        if (!(cp.flags & 1)) return;
        const uint8_t* m = g_CodeMarks + o;
        bool marked = false;
        for (int32_t i = 0; i < piece; ++i)
            if (m[i]) {
                marked = true;
                break;
            }
        if (!marked) return;
        CodeBlockNode* n = cp.head;
        while (n) {
            if (Overlaps(n->start, n->length, o, piece)) {
                int32_t s = n->start, l = n->length;
                SH4::InvalidateBlocks(s, l);
                UnmarkCode(s, l);
                n = cp.head;
            } else {
                n = n->next;
            }
        }
    });
}

}  // namespace MMAP
