// Showing one emulated frame in the PVR output window: frame statistics, the
// picture from a render target or from video memory, the status line, the
// settings menu and the memory card's LCD.
#pragma once
#include <cstdint>

#include "base/refstring.h"

namespace HOLLY {

// Once per emulated frame, while the caller holds the scene semaphore.
// 0, -1102 on a failed Direct3D call, or the code of the menu or the LCD.
int32_t PokazObraz();

// The status line's texts and the colour of the SH-4 figures.
struct StatusLine {
    RefString rates;  // " FPS=... RPS=... SH4="
    RefString sh4;    // "executed/due"
    uint32_t color;
};
StatusLine MakeStatusLine(double fps, double rps, double executedRate, double dueRate);

}  // namespace HOLLY
