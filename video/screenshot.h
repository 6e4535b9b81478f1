// Screenshots: the shown picture as an uncompressed 24-bit BMP named by the
// local date in folder "Zrzuty\"; a later one on the same day replaces it.
#pragma once
#include <cstdint>

namespace HOLLY {

// Rows of 32-bit pixels (blue, green, red in bytes 0-2, byte 3 ignored),
// `pitch` bytes apart. 0; -1001 without memory for a row; -1011 when the
// file cannot be made (logged; the folder is created when it is missing).
int32_t ZrzutEkranu(const void* bits, int32_t pitch, int32_t width, int32_t height);

// Frame-buffer pixels of an FB_R_CTRL colour mode (0 555, 1 565, 2 888
// packed, 3 0888) to 32-bit pixels, `width` a row.
void PixelsTo32(int32_t depthMode, const void* src, int32_t srcPitch, int32_t width, int32_t height, uint32_t* dst);

}  // namespace HOLLY
