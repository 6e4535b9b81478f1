// The on-screen settings menu, opened and closed with F12 in the output window.
#pragma once
#include <cstdint>

#include "base/refstring.h"
#include "video/d3d9.h"

namespace MENU {
void Reset(const RefString& face, int32_t pointSize, int32_t style);
int32_t Uruchom();
void Release();
int32_t IsOpen();
// Key bits: 0x1 Up, 0x2 Down, 0x4 Right, 0x8 Left, 0x10 Enter, 0x20 Esc, 0x400 F12.
void HandleKeys(uint32_t bits);
int32_t Draw(D3D9::DisplayMode* mode);
}  // namespace MENU
