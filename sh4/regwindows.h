// The SH-4's two diagnostic register windows, CPU and FPU: read-only views
// of the register file.
#pragma once
#include <windows.h>

#include <cstdint>

// The diagnostic register windows. Nothing in the program opens them.
namespace OknoCPU {
int32_t Utworz(HINSTANCE instance, int showCommand, HWND parent);
void Close();
void Refresh();
HWND Handle();
// The value field or the check box labelled name, null when there is none
// ("PR" names both a register field and an FPSCR check box).
HWND FindItem(const char* name);
HWND FindCheckBox(const char* name);
}  // namespace OknoCPU

namespace OknoFPU {
int32_t Utworz(HINSTANCE instance, int showCommand, HWND parent);
void Close();
void Refresh();
HWND Handle();
HWND FindItem(const char* name);  // value field
}  // namespace OknoFPU
