// Internal state of the window and GDI layer shared by user_*.cpp and gdi_*.cpp.
#pragma once
#include "windows.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;

namespace zp::ui {

enum Kind { KIND_CUSTOM, KIND_STATIC, KIND_BUTTON, KIND_EDIT, KIND_COMBOBOX, KIND_LISTBOX };

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;  // "#300" for a numeric resource
  Kind kind = KIND_CUSTOM;
};

struct MenuEntry {
  std::string text;  // Windows-1250, '&' marks the mnemonic
  UINT id = 0;
  std::vector<MenuEntry> items;  // for a popup
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  Kind kind = KIND_CUSTOM;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // children: the parent; top-level: the owner
  bool child = false;
  int x = 0, y = 0, w = 0, h = 0;  // outer rectangle (parent client / screen)
  std::string text;
  HFONT font = nullptr;
  UINT id = 0;
  LONG userData = 0;
  DWORD thread = 0;
  bool destroyed = false;
  std::vector<HWND> children;
  // Top-level windows.
  SDL_Window* sdl = nullptr;
  bool glOwned = false;
  bool minimised = false;
  std::vector<MenuEntry> menu;
  int openMenu = -1;  // popup index shown under the menu bar, -1 none
  // Controls.
  int check = 0;
  bool pressed = false;
  bool redraw = true;
  std::vector<std::string> items;
  int cursel = -1;
  int topIndex = 0;     // first visible line / item
  bool dropped = false; // combo box list shown
};

using WindowPtr = std::shared_ptr<Window>;

std::recursive_mutex& Lock();
WindowPtr Find(HWND hwnd);                 // null for unknown or destroyed
std::vector<WindowPtr> TopLevelWindows();  // alive, in creation order
void MarkDirty(HWND hwnd);                 // the top-level window repaints

// Geometry in window coordinates of w: the client rectangle (x, y offset
// from the outer top-left) and the menu bar height.
RECT ClientRectInWindow(const Window& w);
int MenuBarHeight(const Window& w);

// Built-in control procedures (user_controls.cpp).
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
int ItemHeight(HFONT font);
int EditLineCount(const Window& w);
int EditVisibleLines(const Window& w);
// A dropped combo box takes every click of its top-level window.
HWND DroppedCombo(HWND topLevel);

// SDL side (user_sdl.cpp).
bool EnsureVideo();  // SDL video started on the main thread; false without display
bool HaveVideo();
void CreateSdlWindow(Window& w);
void DestroySdlWindow(Window& w);
void UpdateSdlGeometry(Window& w);
void SetSdlTitle(Window& w);
void ShowSdlWindow(Window& w, bool show);
void Pump();

// Painting (user_paint.cpp).
struct Canvas {
  uint32_t* pixels = nullptr;  // 0x00RRGGBB
  int width = 0, height = 0;
  int stride = 0;  // pixels per row; negative for bottom-up storage
  RECT clip = {0, 0, 0, 0};
  uint32_t* Row(int y) const { return pixels + (ptrdiff_t)y * stride; }
};
void FillRect(Canvas& c, int x0, int y0, int x1, int y1, uint32_t color);
// Paints the top-level window (menu bar, client background, children) into
// a buffer of its menu bar + client size.
void PaintTopLevel(const WindowPtr& w, std::vector<uint32_t>& pixels, int& width, int& height);
int WriteBmp(const char* path, const uint32_t* pixels, int width, int height);

// Text (gdi_font.cpp). Colours as 0x00RRGGBB.
struct TextExtent {
  int width, height, ascent;
};
HFONT SystemFont();
TextExtent MeasureText(HFONT font, const char* text, int count);
// Draws with the cell's top-left at (x, y); returns the advance.
int DrawText(Canvas& c, HFONT font, int x, int y, const char* text, int count, uint32_t color);
void FontMetrics(HFONT font, TEXTMETRICA* metrics);

inline uint32_t FromColorRef(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace zp::ui
