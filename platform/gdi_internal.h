// Internal GDI helpers shared by gdi_*.cpp.
#pragma once
#include "windows.h"

namespace zp::gdi {
// Serial handle values for GDI objects (fonts, bitmaps, DCs); never reused.
HGDIOBJ NewHandle();
}  // namespace zp::gdi

namespace zp::ui {
bool IsFont(HGDIOBJ object);
bool DeleteFontObject(HGDIOBJ object);
}  // namespace zp::ui
