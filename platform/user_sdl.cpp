// The SDL side of the window layer: video start-up on the main thread, SDL
// windows of top-level windows, the message pump that turns SDL events into
// window messages and repaints, message boxes, the screen saver, the cursor,
// close signals and the program entry.
#include "user_internal.h"
#include "zp_dinput.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace zp::ui {
void SetActiveFromSdl(HWND top);
// Defined in user_paint.cpp; the signature here has to match it.
bool TakeDirty(HWND hwnd);
}  // namespace zp::ui

namespace {

// Zero until a thread claims the role, either through RunWinMain or by being the first to call
// OnMainThread.
std::atomic<DWORD> g_MainThread{0};
// Video start-up is attempted once; after a failure g_Video stays false and nothing retries.
bool g_VideoTried = false;
bool g_Video = false;
// These values are reported when video is not available or the desktop mode cannot be read.
int g_ScreenWidth = 1024, g_ScreenHeight = 768;
// Remembers the setting while video is not running; EnsureVideo applies it after start-up.
BOOL g_ScreenSaverActive = TRUE;
int g_CursorCount = 0;
bool g_Shift = false;
// The only state the signal handler writes, hence the type that the C standard allows for that.
// Pump reads it.
volatile sig_atomic_t g_CloseSignal = 0;
bool g_CloseSignalHandled = false;

// One pixel buffer per top-level window, kept between repaints to reuse its memory and removed by
// DestroySdlWindow. The map is never freed, so it stays usable during exit.
std::map<HWND, std::vector<uint32_t>>& Buffers() {
  static auto* m = new std::map<HWND, std::vector<uint32_t>>;
  return *m;
}

// Not a pure query: the first caller becomes the main thread if none is set. If thread 7 calls
// first, the exchange stores 7; a later call from thread 9 finds 7 there, changes nothing and
// returns false.
bool OnMainThread() {
  DWORD self = GetCurrentThreadId();
  DWORD expected = 0;
  g_MainThread.compare_exchange_strong(expected, self);
  return g_MainThread.load() == self;
}

// Keeps a pump that is already installed. The thread id is read from g_MainThread, so the main
// thread must be known by now.
void InstallPump() {
  if (!zp::g_MessagePump) {
    zp::g_MessagePumpThread = g_MainThread.load();
    zp::g_MessagePump = zp::ui::Pump;
  }
}

// Returns null when no window matches, for instance for an event still queued after its window was
// destroyed. Callers then drop the event.
HWND HwndOfSdl(Uint32 windowId) {
  for (const zp::ui::WindowPtr& w : zp::ui::TopLevelWindows())
    if (w->sdl && SDL_GetWindowID(w->sdl) == windowId) return w->handle;
  return nullptr;
}

int VirtualKey(SDL_Keycode k) {
  // SDL names letter keys by their lowercase character, while virtual key codes use the uppercase
  // one: SDLK_c becomes 'C'.
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
  // SDL orders the keypad 1 to 9 and then 0, so zero cannot be part of this range and has its own
  // case below.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (k - SDLK_KP_1);
  switch (k) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    // Zero means that there is no matching virtual key, and Key then posts no message.
    default: return 0;
  }
}

// The deepest visible child under (x, y) in the client coordinates of w;
// a disabled child takes the click and drops it.
HWND HitTest(const zp::ui::WindowPtr& w, int x, int y, int* cx, int* cy) {
  // Goes from the first child, which is on top, so the search order is the reverse of the painting
  // order. cx and cy are written only when a child is returned.
  for (HWND h : w->children) {
    zp::ui::WindowPtr k = zp::ui::Find(h);
    if (!k || !(k->style & WS_VISIBLE)) continue;
    if (x < k->x || y < k->y || x >= k->x + k->w || y >= k->y + k->h) continue;
    // Returning here ends the search, so siblings lying beneath the disabled child are not tried.
    if (k->style & WS_DISABLED) return nullptr;
    RECT c = zp::ui::ClientRectInWindow(*k);
    int lx = x - k->x, ly = y - k->y;
    // Group boxes are transparent to clicks on their inside.
    bool group = k->kind == zp::ui::KIND_BUTTON && (k->style & BS_TYPEMASK) == BS_GROUPBOX;
    // The child's children are placed in its client area, so its frame is subtracted too. With a
    // child at (10, 20) and a 2-pixel frame, a click at (15, 30) becomes (5, 10) and then (3, 8).
    HWND inner = HitTest(k, lx - c.left, ly - c.top, cx, cy);
    if (inner) return inner;
    if (group) continue;
    *cx = lx - c.left;
    *cy = ly - c.top;
    return h;
  }
  return nullptr;
}

// x and y are SDL window coordinates, with the menu bar in rows 0 to bar - 1. MouseButton calls
// this only for a click in the bar or while a popup is open, so openMenu is a valid index once the
// bar has been ruled out.
void MenuClick(const zp::ui::WindowPtr& w, int x, int y) {
  HFONT font = zp::ui::SystemFont();
  int bar = zp::ui::MenuBarHeight(*w);
  // Must strip exactly as StripMnemonic in user_paint.cpp does, because the measured widths decide
  // which title a click belongs to.
  auto label = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '&' && i + 1 < s.size()) ++i;
      out += s[i];
    }
    return out;
  };
  if (y < bar) {
    int left = 0;
    for (size_t i = 0; i < w->menu.size(); ++i) {
      std::string s = label(w->menu[i].text);
      // The same text width plus 12 that PaintMenuBar uses for each title.
      int width = zp::ui::MeasureText(font, s.data(), (int)s.size()).width + 12;
      if (x >= left && x < left + width) {
        // Clicking the title of the open menu closes it; clicking another title switches to that
        // menu.
        w->openMenu = w->openMenu == (int)i ? -1 : (int)i;
        zp::ui::MarkDirty(w->handle);
        return;
      }
      left += width;
    }
    // The click landed in the bar but past the last title.
    w->openMenu = -1;
    zp::ui::MarkDirty(w->handle);
    return;
  }
  // A click in the open popup picks its item; anywhere else closes it.
  int open = w->openMenu;
  // Closed before the item is looked up, so the popup goes away whatever was clicked.
  w->openMenu = -1;
  zp::ui::MarkDirty(w->handle);
  int left = 0;
  for (int i = 0; i < open; ++i) {
    std::string s = label(w->menu[i].text);
    left += zp::ui::MeasureText(font, s.data(), (int)s.size()).width + 12;
  }
  // Repeats the layout of PaintOpenMenu. With a bar of 20 and ih = 18, an item takes rows 22-39, a
  // separator 40-47 and the next item 48-65.
  int ih = zp::ui::ItemHeight(font) + 2, top = bar + 2;
  for (const zp::ui::MenuEntry& e : w->menu[open].items) {
    int h = e.text.empty() ? 8 : ih;
    if (y >= top && y < top + h && x >= left) {
      // Posted rather than called, so the command runs later from the message loop. A separator
      // takes the click without sending anything.
      if (!e.text.empty()) PostMessageA(w->handle, WM_COMMAND, MAKEWPARAM(e.id, 0), 0);
      return;
    }
    top += h;
  }
}

// Offers the event in turn to the menu, an open combo box, the child under the pointer and finally
// the top-level window itself.
void MouseButton(const SDL_MouseButtonEvent& e, bool down) {
  HWND top = HwndOfSdl(e.windowID);
  zp::ui::WindowPtr w = zp::ui::Find(top);
  if (!w || (w->style & WS_DISABLED)) return;
  int bar = zp::ui::MenuBarHeight(*w);
  if (down && e.button == SDL_BUTTON_LEFT && (e.y < bar || w->openMenu >= 0)) {
    MenuClick(w, e.x, e.y);
    return;
  }
  // The SDL window shows the menu bar above the client area, so client rows start at bar.
  int cx = e.x, cy = e.y - bar;
  HWND target = top;
  // While a combo list is open, its combo box gets every press, wherever it falls, and releases
  // are dropped.
  if (HWND combo = zp::ui::DroppedCombo(top)) {
    RECT r, t;
    GetWindowRect(combo, &r);
    GetWindowRect(top, &t);
    RECT c = zp::ui::ClientRectInWindow(*w);
    target = combo;
    // The bracket is the combo box's corner in client coordinates. With the top window at 100, a
    // client offset of 4 and the combo box at 114 on screen it is 10, so e.x = 15 becomes 5.
    cx = e.x - (r.left - t.left - c.left);
    cy = e.y - bar - (r.top - t.top - c.top);
    if (!down) return;
  } else {
    int lx, ly;
    HWND hit = HitTest(w, cx, cy, &lx, &ly);
    // HitTest returns null both for empty space and for a disabled child, so the direct children
    // are scanned again to tell the two apart. The bare inside of a group box counts as a child
    // here too.
    if (!hit) {
      // A click on a disabled child is dropped.
      bool onChild = false;
      for (HWND h : w->children) {
        zp::ui::WindowPtr k = zp::ui::Find(h);
        if (k && (k->style & WS_VISIBLE) && cx >= k->x && cy >= k->y && cx < k->x + k->w && cy < k->y + k->h)
          onChild = true;
      }
      if (onChild) return;
    } else {
      target = hit;
      cx = lx;
      cy = ly;
    }
  }
  UINT msg;
  // Only the second click of a series is a double click; a third arrives as an ordinary press.
  if (e.button == SDL_BUTTON_LEFT) msg = down ? (e.clicks == 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
  else if (e.button == SDL_BUTTON_RIGHT) msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  else return;
  if (msg == WM_LBUTTONDBLCLK) {
    zp::ui::WindowPtr t = zp::ui::Find(target);
    // As on Windows, a custom class gets double clicks only if it has CS_DBLCLKS; otherwise the
    // second click is a plain press. Built-in controls always receive them.
    if (t && t->kind == zp::ui::KIND_CUSTOM && !(t->cls->style & CS_DBLCLKS)) msg = WM_LBUTTONDOWN;
  }
  // The 1 in wParam is MK_LBUTTON, set only for a left press.
  PostMessageA(target, msg, down && e.button == SDL_BUTTON_LEFT ? 1 : 0, MAKELPARAM(cx, cy));
}

void Key(const SDL_KeyboardEvent& e, bool down) {
  // Recorded before the early returns, so keys without a virtual code and keys pressed without a
  // focus window are still noted.
  zp::NoteKeyScancode(e.keysym.scancode, down);
  g_Shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
  int vk = VirtualKey(e.keysym.sym);
  if (!vk) return;
  HWND focus = GetFocus();
  if (!focus) return;
  // True for the Alt key itself and for any key pressed while Alt is held; these travel as
  // WM_SYSKEY messages.
  bool alt = (SDL_GetModState() & KMOD_ALT) != 0 && vk != VK_MENU ? true : vk == VK_MENU;
  UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is the repeat count and bits 16-23 hold the scancode, here in SDL's numbering.
  // Scancode 4 gives 0x00040001 when pressed.
  LPARAM lp = 1 | ((e.keysym.scancode & 0xFF) << 16);
  if (e.repeat) lp |= 1 << 30;
  // A release sets bits 30 and 31, "was down before" and "is going up", so the same key gives
  // 0xC0040001.
  if (!down) lp |= (LPARAM)(3u << 30);
  PostMessageA(focus, msg, (WPARAM)vk, lp);
}

void Repaint(const zp::ui::WindowPtr& w, bool force) {
  // Such a window is not painted from here: it has no SDL window, is drawn through OpenGL or is
  // hidden. The mark is cleared so it does not linger; a window that appears later is marked again
  // when SDL reports it exposed.
  if (!w->sdl || w->glOwned || !(w->style & WS_VISIBLE)) {
    zp::ui::TakeDirty(w->handle);
    return;
  }
  // TakeDirty stands first so that the mark is cleared even for a forced repaint.
  if (!zp::ui::TakeDirty(w->handle) && !force) return;
  std::vector<uint32_t>& pixels = Buffers()[w->handle];
  int width, height;
  zp::ui::PaintTopLevel(w, pixels, width, height);
  // Fetched anew for each repaint, because SDL invalidates the window surface when the window is
  // resized.
  SDL_Surface* target = SDL_GetWindowSurface(w->sdl);
  if (!target) return;
  // Wraps the buffer without copying it, so pixels must not change size until the surface is
  // freed. RGB888 uses 32 bits with the top byte unused, which matches 0x00RRGGBB.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_RGB888);
  if (src) {
    SDL_BlitSurface(src, nullptr, target, nullptr);
    SDL_FreeSurface(src);
  }
  SDL_UpdateWindowSurface(w->sdl);
}

// Only sets a flag, since posting a message takes locks and memory that a signal handler must not
// touch. Pump does the rest.
void OnSignal(int) { g_CloseSignal = 1; }

std::string StderrText(LPCSTR caption, LPCSTR text) {
  return zp::Cp1250ToUtf8(caption ? caption : "Error") + ": " + zp::Cp1250ToUtf8(text ? text : "");
}

}  // namespace

namespace zp::ui {

bool ShiftDown() { return g_Shift; }

// Starts video on the first call from the main thread. Calls from other threads only report the
// current state.
bool EnsureVideo() {
  if (!OnMainThread()) return g_Video;
  if (!g_VideoTried) {
    g_VideoTried = true;
    // The layer handles SIGINT and SIGTERM itself; Windows keeps the screen
    // saver running unless the program turns it off.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL reads both hints during start-up, so they have to be set before SDL_InitSubSystem.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    g_Video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (g_Video) {
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        g_ScreenWidth = mode.w;
        g_ScreenHeight = mode.h;
      }
      if (g_ScreenSaverActive) SDL_EnableScreenSaver();
      else SDL_DisableScreenSaver();
    }
    // Installed even when video failed, because Pump also delivers close signals.
    InstallPump();
  }
  return g_Video;
}

// Unlike EnsureVideo, this never starts video.
bool HaveVideo() { return g_Video; }

void ScreenSize(int* width, int* height) {
  EnsureVideo();
  *width = g_ScreenWidth;
  *height = g_ScreenHeight;
}

void CreateSdlWindow(Window& w) {
  // Does nothing for a child, for a window that already has an SDL window, or for one owned by
  // another thread than the main one. w.sdl may therefore still be null afterwards, and callers
  // check it.
  if (w.sdl || w.child || !EnsureVideo() || w.thread != g_MainThread.load()) return;
  RECT c = ClientRectInWindow(w);
  int menu = MenuBarHeight(w);
  // Created hidden, so it appears only when it is shown explicitly. The OpenGL flag has to be
  // chosen now, which is why GetSdlWindow sets glOwned first.
  Uint32 flags = SDL_WINDOW_HIDDEN | (w.glOwned ? SDL_WINDOW_OPENGL : 0);
  if (w.exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  std::string title = zp::Cp1250ToUtf8(w.text.c_str());
  // The SDL window covers the menu bar and client area but not the simulated frame. With w.x = 100
  // and c.left = 4 it starts at 104. UpdateSdlGeometry uses the same sums and must be kept in
  // step.
  w.sdl = SDL_CreateWindow(title.c_str(), w.x + c.left, w.y + c.top - menu, std::max<int>(1, c.right - c.left),
                           std::max<int>(1, c.bottom - c.top + menu), flags);
}

void DestroySdlWindow(Window& w) {
  // Compares the ids directly instead of calling OnMainThread, so destroying a window never claims
  // the main thread role.
  if (w.sdl && g_MainThread.load() == GetCurrentThreadId()) SDL_DestroyWindow(w.sdl);
  w.sdl = nullptr;
  Buffers().erase(w.handle);
}

void UpdateSdlGeometry(Window& w) {
  if (!w.sdl || !OnMainThread()) return;
  RECT c = ClientRectInWindow(w);
  int menu = MenuBarHeight(w);
  SDL_SetWindowPosition(w.sdl, w.x + c.left, w.y + c.top - menu);
  SDL_SetWindowSize(w.sdl, std::max<int>(1, c.right - c.left), std::max<int>(1, c.bottom - c.top + menu));
}

void SetSdlTitle(Window& w) {
  if (!w.sdl || !OnMainThread()) return;
  SDL_SetWindowTitle(w.sdl, zp::Cp1250ToUtf8(w.text.c_str()).c_str());
}

void ShowSdlWindow(Window& w, bool show) {
  // Showing a window creates its SDL window if it has none yet; hiding never creates one.
  if (show) CreateSdlWindow(w);
  if (!w.sdl || !OnMainThread()) return;
  if (show) SDL_ShowWindow(w.sdl);
  else SDL_HideWindow(w.sdl);
}

// Handles a pending close signal, then all queued SDL events, then repaints. Painting comes last,
// so a burst of events costs one repaint per window. Does nothing on other threads.
void Pump() {
  if (!OnMainThread()) return;
  // Runs before the video check, so a signal also closes a program without video. The signal stays
  // pending until a top-level window exists, and WM_CLOSE is posted only once.
  if (g_CloseSignal && !g_CloseSignalHandled) {
    std::vector<WindowPtr> tops = TopLevelWindows();
    if (!tops.empty()) {
      g_CloseSignalHandled = true;
      PostMessageA(tops.front()->handle, WM_CLOSE, 0, 0);
    }
  }
  if (!g_Video) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_WINDOWEVENT: {
        HWND h = HwndOfSdl(e.window.windowID);
        if (!h) break;
        // Sent as the system command that the close box produces on Windows, so a program can
        // intercept it there before any WM_CLOSE.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SetActiveFromSdl(h);
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          MarkDirty(h);
        break;
      }
      case SDL_KEYDOWN: Key(e.key, true); break;
      case SDL_KEYUP: Key(e.key, false); break;
      case SDL_MOUSEBUTTONDOWN: MouseButton(e.button, true); break;
      case SDL_MOUSEBUTTONUP: MouseButton(e.button, false); break;
      case SDL_MOUSEWHEEL: {
        HWND focus = GetFocus();
        // The high word carries the signed distance: one notch up is 120, or 0x0078, and one notch
        // down is -120, or 0xFF88. The position in lParam is left at zero.
        if (focus) PostMessageA(focus, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)(e.wheel.y * WHEEL_DELTA)), 0);
        break;
      }
      default: break;
    }
  }
  for (const WindowPtr& w : TopLevelWindows()) Repaint(w, false);
}

}  // namespace zp::ui

namespace zp {

// Returns null for unknown and child windows, and also when no SDL window could be created.
SDL_Window* GetSdlWindow(HWND hwnd, bool forGl) {
  ui::WindowPtr w = ui::Find(hwnd);
  if (!w || w->child) return nullptr;
  if (forGl && !w->glOwned) {
    // Set before anything is created, because CreateSdlWindow reads it to choose the flags. It
    // also stops Repaint from drawing over the OpenGL picture.
    w->glOwned = true;
    if (w->sdl && !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_OPENGL)) {
      bool shown = (w->style & WS_VISIBLE) != 0;
      // SDL takes the OpenGL flag at creation, so an ordinary window is replaced by a new one.
      // That one starts hidden and is shown again if the old one was visible. Earlier SDL_Window
      // pointers are no longer valid.
      ui::DestroySdlWindow(*w);
      ui::CreateSdlWindow(*w);
      if (shown && w->sdl) SDL_ShowWindow(w->sdl);
    }
  }
  if (!w->sdl) ui::CreateSdlWindow(*w);
  return w->sdl;
}

void InstallCloseSignals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_RESETHAND;  // a second signal ends the process
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

DWORD MainThreadId() { return g_MainThread.load(); }

int RunWinMain(int argc, char** argv, int(WINAPI* winMain)(HINSTANCE, HINSTANCE, LPSTR, int)) {
  // Comes first because InstallPump copies this id.
  g_MainThread = GetCurrentThreadId();
  InstallPump();
  InstallCloseSignals();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    // Arguments are joined by single spaces without quotes and without the program name: "a b" and
    // "c" become "a b c".
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  // commandLine lives until winMain returns, so the program may keep and modify the pointer for
  // the whole run.
  int code = winMain((HINSTANCE)(uintptr_t)0x00400000, nullptr, commandLine.data(), SW_SHOWDEFAULT);
  fflush(stdout);
  fflush(stderr);
  return code;
}

}  // namespace zp

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* noDialogs = getenv("ZELKORA_NO_DIALOGS");
  bool quiet = noDialogs && strcmp(noDialogs, "1") == 0;
  UINT buttons = type & 0xF;
  // The agreeing answer, returned when no box can be shown, so an unattended run goes on as if the
  // user had accepted.
  int yes = buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : buttons == MB_RETRYCANCEL ? IDRETRY : IDOK;
  bool main = OnMainThread();
  // EnsureVideo is tested last, so a quiet call or one from another thread does not start video.
  if (quiet || !main || !zp::ui::EnsureVideo()) {
    fprintf(stderr, "%s\n", StderrText(caption, text).c_str());
    fflush(stderr);
    return yes;
  }
  // Three is the largest set, used by yes/no/cancel. The labels are string literals, so the stored
  // pointers stay valid.
  SDL_MessageBoxButtonData data[3];
  int n = 0;
  auto add = [&](int id, const char* label, Uint32 flags) { data[n++] = {flags, id, label}; };
  switch (buttons) {
    case MB_OKCANCEL:
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      // Escape means No only when there is no Cancel button to take it.
      add(IDNO, "No", buttons == MB_YESNO ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
      if (buttons == MB_YESNOCANCEL) add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    case MB_RETRYCANCEL:
      add(IDRETRY, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    default:
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
  }
  // title and body must outlive SDL_ShowMessageBox, since box holds only pointers into them.
  std::string title = zp::Cp1250ToUtf8(caption ? caption : "Error");
  std::string body = zp::Cp1250ToUtf8(text ? text : "");
  // Bits 4-7 of type select the icon; everything except error and warning, including no icon at
  // all, shows the information icon.
  Uint32 icon = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
  zp::ui::WindowPtr parent = zp::ui::Find(owner);
  SDL_MessageBoxData box = {icon, parent ? parent->sdl : nullptr, title.c_str(), body.c_str(), n, data, nullptr};
  int pressed = 0;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) {
    // The video driver has no message boxes (offscreen): the text goes to stderr.
    fprintf(stderr, "%s\n", StderrText(caption, text).c_str());
    fflush(stderr);
    return yes;
  }
  // SDL reports -1 when the box is closed without a button. An OK box then answers IDOK and the
  // others IDCANCEL.
  return pressed > 0 ? pressed : (buttons == MB_OK ? IDOK : IDCANCEL);
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
      if (!pvParam) return FALSE;
      // SDL is asked only on the main thread with video running; otherwise the remembered value is
      // returned.
      if (zp::ui::HaveVideo() && OnMainThread()) g_ScreenSaverActive = SDL_IsScreenSaverEnabled() ? TRUE : FALSE;
      *(BOOL*)pvParam = g_ScreenSaverActive;
      return TRUE;
    case SPI_SETSCREENSAVEACTIVE:
      // Stored in any case, so a setting made before video starts is applied later by EnsureVideo.
      g_ScreenSaverActive = uiParam ? TRUE : FALSE;
      if (zp::ui::HaveVideo() && OnMainThread()) {
        if (uiParam) SDL_EnableScreenSaver();
        else SDL_DisableScreenSaver();
      }
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

int WINAPI ShowCursor(BOOL show) {
  // Calls are counted as on Windows, and the cursor is visible while the count is 0 or more. Two
  // hides and one show leave -1, so it stays hidden. The count also changes without video.
  g_CursorCount += show ? 1 : -1;
  if (zp::ui::HaveVideo() && OnMainThread()) SDL_ShowCursor(g_CursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_CursorCount;
}
