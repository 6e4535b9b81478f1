/*
 * Unpacks frame-buffer pixels to 32-bit ones and writes a 32-bit picture to disk as a BMP. The two
 * entry points do not call each other, but PixelsTo32 leaves blue, green and red in the byte order
 * ZrzutEkranu reads, so its output can be passed on with a pitch of 4 * width. ZrzutEkranu builds
 * the header by hand, then sends the picture out row by row through one reused buffer. No state is
 * kept between calls.
 */
#include "video/screenshot.h"

#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/errors.h"
#include "base/text.h"
#include "core/shell/zelkora.h"

namespace HOLLY {

namespace {

// The 14-byte file header plus the 40-byte info header; the pixel rows start right behind them.
constexpr int32_t kHeaderBytes = 54;

// Stores the low 16 bits, low byte first as BMP needs; higher bits are dropped, which Put32 relies
// on.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// 5 or 6 bits widened to 8 with the top bits repeated below, so full
// intensity stays 0xFF.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

}  // namespace

void PixelsTo32(int32_t depthMode, const void* src, int32_t srcPitch, int32_t width, int32_t height, uint32_t* dst) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = (const uint8_t*)src + (intptr_t)y * srcPitch;
        uint32_t* out = dst + (size_t)y * (size_t)width;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p;
            switch (depthMode & 3) {
                case 0: {
                    uint32_t v = (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
                    // Red is the top field: 0x7C00 splits into 31, 0, 0 and becomes 0xFF0000.
                    p = Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
                    break;
                }
                case 1: {
                    uint32_t v = (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
                    p = Widen5(v >> 11) << 16 | Widen6((v >> 5) & 63) << 8 | Widen5(v & 31);
                    break;
                }
                case 2:
                    p = (uint32_t)row[3 * x] | (uint32_t)row[3 * x + 1] << 8 | (uint32_t)row[3 * x + 2] << 16;
                    break;
                default:
                    // Copied bytewise because an odd source address or pitch may leave the pixel
                    // unaligned.
                    memcpy(&p, row + 4 * x, 4);
                    p &= 0xFFFFFF;
                    break;
            }
            out[x] = p | 0xFF000000u;
        }
    }
}

int32_t ZrzutEkranu(const void* bits, int32_t pitch, int32_t width, int32_t height) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16.
    uint32_t stride = ((uint32_t)width * 3 + 3) & ~3u;
    // Zeroed once, so the padding bytes stay 0 in every row; the pixel loop never touches them. A
    // width of 0 still asks for one byte, so null can only mean a lack of memory.
    uint8_t* row = (uint8_t*)calloc(stride ? stride : 1, 1);
    if (!row) {
        ErrorChain::Add("HOLLY", "ZrzutEkranu");
        return ERR_OUT_OF_MEMORY;
    }
    RefString path = RefString("Zrzuty\\") + Text::FormatDate(time(nullptr)) + ".bmp";
    // A missing folder is made rather than losing the picture.
    CreateDirectoryA("Zrzuty", nullptr);
    int fd = _open(path.CStr(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        free(row);
        Zelkora::LogMessage("HOLLY", RefString("ZrzutEkranu: ") + path, 0);
        return ERR_FILE_CREATE;
    }
    uint32_t imageBytes = (uint32_t)height * stride;
    uint8_t h[kHeaderBytes] = {};
    Put16(h + 0, 0x4D42);
    Put32(h + 2, imageBytes + kHeaderBytes);
    Put32(h + 10, kHeaderBytes);
    Put32(h + 14, 40);
    Put32(h + 18, (uint32_t)width);
    // A positive height declares the rows bottom-up, which the write loop below must match.
    Put32(h + 22, (uint32_t)height);
    Put16(h + 26, 1);
    Put16(h + 28, 24);
    Put32(h + 34, imageBytes);
    Put32(h + 38, 72);
    Put32(h + 42, 72);
    _write(fd, h, sizeof(h));
    // Rows bottom-up: the file's first row is the picture's last.
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* src = (const uint8_t*)bits + (intptr_t)y * pitch;
        for (int32_t x = 0; x < width; ++x) memcpy(row + 3 * x, src + 4 * x, 3);
        _write(fd, row, stride);
    }
    _close(fd);
    free(row);
    return 0;
}

}  // namespace HOLLY
