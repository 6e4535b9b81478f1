// Stand-in for the settings menu until it is built: a menu with no items that
// F12 opens and closes (Enter and Esc close it) and that draws nothing.
#include "video/menu.h"

namespace MENU {
namespace {
int32_t open = 0;
}
void Reset(const RefString&, int32_t, int32_t) { open = 0; }
int32_t Uruchom() { return 0; }
void Release() {}
int32_t IsOpen() { return open; }
void HandleKeys(uint32_t bits) {
    if (bits & 0x400) open = !open;
    else if (open && (bits & 0x30)) open = 0;
}
int32_t Draw(D3D9::DisplayMode*) { return 0; }
}  // namespace MENU
