// The on-screen settings menu, opened and closed with F12 in the output
// window: seven display settings changed with the arrow keys while the
// emulation runs.
#pragma once
#include <cstdint>

#include "base/ptrarray.h"
#include "base/refstring.h"
#include "video/d3d9.h"

namespace MENU {

struct MenuItem {
    int32_t kind;  // 0 empty slot, 1 toggle, 2 range
    int32_t minimum, maximum;
    StringArray labels;  // label of each value, by the value
    int32_t* setting;
    RefString caption;
};
constexpr int32_t SLOT_COUNT = 15;
extern MenuItem g_Items[SLOT_COUNT];

enum State : int32_t { CLOSED = 0, OPENING = 1, OPEN = 2, CLOSING = 3 };

void Reset(const RefString& face, int32_t pointSize, int32_t style);
int32_t Uruchom();
void Release();
int32_t IsOpen();
// Key bits: 0x1 Up, 0x2 Down, 0x4 Right, 0x8 Left, 0x10 Enter, 0x20 Esc, 0x400 F12.
void HandleKeys(uint32_t bits);
int32_t Draw(D3D9::DisplayMode* mode);

// The label shown for an item's setting; a value outside the labels shows
// the nearest one.
RefString ValueText(const MenuItem& item);
// Menu state for tests and the presenter.
int32_t GetState();
int32_t GetProgress();
int32_t GetSelected();

}  // namespace MENU
