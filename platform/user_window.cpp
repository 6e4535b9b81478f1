// Window classes, windows, window procedures and messages.
#include "user_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

namespace zp::ui {
namespace {

// Keeps a table of windows and routes messages to their procedures behind the Win32 window calls.
// One process-wide State, reached through S(), holds the classes, live windows by handle, menus,
// focus and active window. A typical call turns a handle into a shared pointer with Find, changes
// the window, runs its procedure through CallProc and marks it for repaint. CreateWindowExA needs
// a registered class, and a top-level window picks up its class menu at that moment, so
// RegisterMenu has to come first. The Sdl functions are called for top-level windows; children
// exist just in this table.
struct State {
  std::recursive_mutex lock;
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::map<uintptr_t, WindowPtr> windows;  // alive windows by handle
  std::vector<HWND> topLevels;             // alive top-level windows, creation order
  std::map<std::string, std::vector<MenuEntry>> menus;
  uintptr_t nextHandle = 0x10010;
  HWND focus = nullptr;
  HWND active = nullptr;
  int defaultPosition = 0;
  bool builtins = false;
};

// Never destroyed: the program's static destructors still destroy windows.
State& S() {
  static State* state = new State;
  return *state;
}

// Shared by ClientRectInWindow and GetSystemMetrics, so a program that lays itself out from the
// metrics agrees with the client areas computed here.
constexpr int kCaption = 19, kDlgFrame = 3, kMenu = 19, kEdge = 2, kScroll = 16;

// Both callers hold the lock, which keeps the builtins flag and the class list in step. Running
// before the first custom class is added puts these names in the list first.
void RegisterBuiltins() {
  State& s = S();
  if (s.builtins) return;
  s.builtins = true;
  struct B { const char* name; WNDPROC proc; Kind kind; };
  const B list[] = {{"STATIC", StaticProc, KIND_STATIC},     {"BUTTON", ButtonProc, KIND_BUTTON},
                    {"EDIT", EditProc, KIND_EDIT},           {"COMBOBOX", ComboBoxProc, KIND_COMBOBOX},
                    {"LISTBOX", ListBoxProc, KIND_LISTBOX}};
  for (const B& b : list) {
    auto c = std::make_shared<WindowClass>();
    c->name = b.name;
    c->proc = b.proc;
    c->kind = b.kind;
    // Win32 lets a class give a system colour index plus one in place of a brush; the added one
    // keeps index 0 distinct from a null brush.
    c->background = (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1);
    s.classes.push_back(c);
  }
}

// Gives names and integer resource ids one string form, so both can be compared or used as map
// keys: id 101 becomes "#101". Null becomes an empty string.
std::string ResourceName(LPCSTR name) {
  if (!name) return std::string();
  if (IS_INTRESOURCE(name)) return "#" + std::to_string((unsigned)(uintptr_t)name);
  return name;
}

std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  std::string n = ResourceName(name);
  for (auto& c : S().classes)
    if (strcasecmp(c->name.c_str(), n.c_str()) == 0) return c;
  return nullptr;
}

// Picks the procedure under the lock but calls it after this hold ends, since the procedure may
// run long or call back into these functions. The caller's shared pointer keeps the Window alive
// even if the procedure destroys it. Once a window is marked destroyed, messages other than the
// two destroy messages return 0.
LRESULT CallProc(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    if (w->destroyed && msg != WM_DESTROY && msg != WM_NCDESTROY) return 0;
    proc = w->proc;
  }
  return proc ? proc(w->handle, msg, wp, lp) : DefWindowProcA(w->handle, msg, wp, lp);
}

// Climbs from child to parent and stops at the first non-child window, so an owner is not
// followed. The result is null if a link in the chain is no longer alive.
HWND TopLevelOf(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  while (w && w->child) w = Find(w->parent);
  return w ? w->handle : nullptr;
}

// Appends parents before their children: A with children B and C gives A, B, C. DestroyWindow
// depends on this order, walking it forwards for one message and backwards for the other.
void DestroyTree(const WindowPtr& w, std::vector<WindowPtr>& order) {
  order.push_back(w);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    // A copy, so the recursion walks a list that cannot change under it once the lock is dropped.
    kids = w->children;
  }
  for (HWND k : kids)
    if (WindowPtr c = Find(k)) DestroyTree(c, order);
}

// Set when the main thread's thread-local objects are destroyed, that is once
// exit() has begun: as when a Windows process ends, windows that static
// destructors still destroy are torn down without messages.
std::atomic<bool> g_ProcessExiting{false};
// ZELKORA_SNAPSHOT writes one window: the first top-level window of the
// moment to be destroyed, not the windows left after it.
bool g_SnapshotTaken = false;
void Snapshot(HWND hwnd) {
  const char* path = getenv("ZELKORA_SNAPSHOT");
  if (g_SnapshotTaken || !path || !*path) return;
  std::vector<WindowPtr> tops = TopLevelWindows();
  // The list is in creation order, so this passes just for the oldest live top-level window. The
  // caller must come here before removing the window from the tables.
  if (tops.empty() || tops.front()->handle != hwnd) return;
  g_SnapshotTaken = true;
  zp::SaveWindowImage(hwnd, path);
}
// One exists per thread that touches it, but the flag is raised just by the one marked as main, so
// a worker thread that ends does not switch DestroyWindow to its silent path.
struct ExitSentinel {
  bool main = false;
  ~ExitSentinel() {
    if (main) g_ProcessExiting = true;
  }
};
thread_local ExitSentinel t_exitSentinel;

void ArmExitSentinel() {
  // Constructed after the thread's kernel record, so destroyed before it.
  if (GetCurrentThreadId() == zp::MainThreadId()) t_exitSentinel.main = true;
}

}  // namespace

std::recursive_mutex& Lock() { return S().lock; }

// The returned pointer shares ownership, so the Window outlives its removal from the table while a
// caller holds it. A null or stale handle gives null: handles start at 0x10010 and go up by 4
// without being reused.
WindowPtr Find(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  auto it = S().windows.find((uintptr_t)hwnd);
  return it == S().windows.end() ? nullptr : it->second;
}

// Returns a separate list, so callers can destroy windows while looping over it.
std::vector<WindowPtr> TopLevelWindows() {
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  std::vector<WindowPtr> out;
  for (HWND h : S().topLevels)
    if (WindowPtr w = Find(h)) out.push_back(w);
  return out;
}

void MarkDirty(HWND hwnd);  // user_paint.cpp

int MenuBarHeight(const Window& w) { return !w.child && !w.menu.empty() ? kMenu : 0; }

// Gives the client area relative to the window's own top left corner. A 300 by 200 top-level
// window with caption and menu gets left 3, top 3 + 19 + 19 = 41, right 297 and bottom 197, a
// client area of 294 by 156.
RECT ClientRectInWindow(const Window& w) {
  RECT r = {0, 0, w.w, w.h};
  if (!w.child) {
    // WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so both bits must be present; a plain
    // nonzero test would take a window with just a border for a captioned one.
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
      r.left += kDlgFrame;
      r.right -= kDlgFrame;
      r.top += kDlgFrame + kCaption;
      r.bottom -= kDlgFrame;
    } else if (w.style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) {
      r.left += kDlgFrame;
      r.right -= kDlgFrame;
      r.top += kDlgFrame;
      r.bottom -= kDlgFrame;
    }
    r.top += MenuBarHeight(w);
  } else {
    if (w.exStyle & WS_EX_CLIENTEDGE) {
      r.left += kEdge;
      r.top += kEdge;
      r.right -= kEdge;
      r.bottom -= kEdge;
    } else if (w.style & WS_BORDER) {
      r.left += 1;
      r.top += 1;
      r.right -= 1;
      r.bottom -= 1;
    }
    // The scroll bar lies inside the edge: a child 100 wide with a client edge and scroll bar ends
    // at 100 - 2 - 16 = 82.
    if (w.style & WS_VSCROLL) r.right -= kScroll;
  }
  // A window smaller than its frame gets an empty client area instead of a negative one, so sizes
  // taken from this rectangle do not go below zero.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace zp::ui

using namespace zp::ui;

namespace zp {

// Turns a flat list into a bar with one level of popups. The items File (popup), Open, end, Help
// become File holding Open, then Help. Registering the same name again replaces the earlier menu.
void RegisterMenu(LPCSTR name, const MenuItem* items, int count) {
  std::vector<MenuEntry> bar;
  std::vector<MenuEntry>* target = &bar;
  for (int i = 0; i < count; ++i) {
    const MenuItem& it = items[i];
    if (it.end) {
      target = &bar;
      continue;
    }
    MenuEntry e;
    e.text = it.text ? it.text : "";
    e.id = it.id;
    target->push_back(e);
    // Points into the last bar entry. That stays valid because nothing is added to the bar itself
    // until an end item switches the target back.
    if (it.popup) target = &bar.back().items;
  }
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  S().menus[ResourceName(name)] = bar;
}

}  // namespace zp

// --- Classes -----------------------------------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  RegisterBuiltins();
  std::string name = ResourceName(wc->lpszClassName);
  for (auto& c : S().classes) {
    // Names compare without regard to case. A built-in name is refused for every instance, while a
    // custom name clashes just within its own instance.
    if (strcasecmp(c->name.c_str(), name.c_str()) == 0 && (c->kind != KIND_CUSTOM || c->instance == wc->hInstance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->background = wc->hbrBackground;
  c->menuName = ResourceName(wc->lpszMenuName);
  S().classes.push_back(c);
  return (ATOM)(0xC000 + S().classes.size());
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  std::string name = ResourceName(className);
  auto& v = S().classes;
  for (size_t i = 0; i < v.size(); ++i) {
    // Built-in classes do not match and so stay registered. Windows made from a removed class keep
    // working, as they hold their own pointer to it.
    if (v[i]->kind == KIND_CUSTOM && strcasecmp(v[i]->name.c_str(), name.c_str()) == 0 &&
        v[i]->instance == instance) {
      v.erase(v.begin() + i);
      return TRUE;
    }
  }
  SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
  return FALSE;
}

// --- Windows -----------------------------------------------------------------------

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param) {
  WindowPtr w = std::make_shared<Window>();
  {
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    RegisterBuiltins();
    w->cls = FindClass(className);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w->child = (style & WS_CHILD) != 0;
    WindowPtr p = parent ? Find(parent) : nullptr;
    if (w->child && !p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    w->kind = w->cls->kind;
    w->proc = w->cls->proc;
    w->style = style;
    w->exStyle = exStyle;
    w->instance = instance;
    // For a non-child window this records the owner. An owned window is not put in the owner's
    // children; DestroyWindow finds it by scanning the top-level windows.
    w->parent = p ? p->handle : nullptr;
    w->text = windowName ? windowName : "";
    w->thread = GetCurrentThreadId();
    ArmExitSentinel();
    if (w->child) {
      // For a child window Win32 passes the control id in the menu argument; GetDlgItem searches
      // for it.
      w->id = (UINT)(uintptr_t)menu;
      if (x == CW_USEDEFAULT) x = y = 0;
      if (width == CW_USEDEFAULT) width = height = 0;
    } else {
      if (x == CW_USEDEFAULT) {
        // A default x also overrides y. New windows step down a diagonal of eight places: 32, 56
        // and so on up to 200, then 32 again.
        x = y = 32 + 24 * (S().defaultPosition++ % 8);
      }
      if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
      }
      // A menu handle given by the caller suppresses the class menu.
      std::string menuName = menu ? "" : w->cls->menuName;
      auto it = S().menus.find(menuName);
      if (!menuName.empty() && it != S().menus.end()) w->menu = it->second;
    }
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    w->handle = (HWND)S().nextHandle;
    S().nextHandle += 4;
    S().windows[(uintptr_t)w->handle] = w;
    if (p && w->child) p->children.push_back(w->handle);
    if (!w->child) S().topLevels.push_back(w->handle);
  }
  // CREATESTRUCTA declares height before width and y before x, hence the reversed order. The
  // values are those left after the defaults were resolved.
  CREATESTRUCTA cs = {param, instance, menu, parent, height, width, y, x, (LONG)style, windowName,
                      className, exStyle};
  // Either message can veto the creation: WM_NCCREATE by returning 0, WM_CREATE by returning -1.
  // The window is already registered, so it has to be taken down through DestroyWindow.
  if (!CallProc(w, WM_NCCREATE, 0, (LPARAM)&cs) || CallProc(w, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    DestroyWindow(w->handle);
    return nullptr;
  }
  if (!w->child && (style & WS_VISIBLE)) {
    // ShowWindow acts on a change of visibility, so the bit is cleared first. Left set, the window
    // would count as shown already, and neither WM_SHOWWINDOW nor the native show call would
    // happen.
    w->style &= ~WS_VISIBLE;
    ShowWindow(w->handle, SW_SHOW);
  }
  MarkDirty(w->handle);
  return w->handle;
}

// Sends the destroy messages while the whole tree can still be found by handle, then removes the
// tree from the tables. Procedures can therefore still read their text, parent and children during
// both messages.
BOOL WINAPI DestroyWindow(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Removes the tree from the handle table without calling a procedure or the native window layer.
  if (g_ProcessExiting) {
    if (!w->child) Snapshot(hwnd);
    std::vector<WindowPtr> order;
    DestroyTree(w, order);
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    for (const WindowPtr& d : order) {
      d->destroyed = true;
      S().windows.erase((uintptr_t)d->handle);
    }
    S().topLevels.erase(std::remove(S().topLevels.begin(), S().topLevels.end(), hwnd), S().topLevels.end());
    return TRUE;
  }
  if (!w->child) {
    // Owned windows go first, as Windows does.
    for (const WindowPtr& o : TopLevelWindows())
      if (o->parent == hwnd && o != w) DestroyWindow(o->handle);
    Snapshot(hwnd);
  }
  std::vector<WindowPtr> order;
  DestroyTree(w, order);
  // With A holding B and C, WM_DESTROY goes to A, B, C and WM_NCDESTROY to C, B, A, so a parent
  // gets its last message after its children.
  for (const WindowPtr& d : order) CallProc(d, WM_DESTROY, 0, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) CallProc(*it, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  State& s = S();
  for (const WindowPtr& d : order) {
    d->destroyed = true;
    s.windows.erase((uintptr_t)d->handle);
    // Focus and activation are dropped without WM_KILLFOCUS, as the window has had its last
    // message by now.
    if (s.focus == d->handle) s.focus = nullptr;
    if (s.active == d->handle) s.active = nullptr;
  }
  // Just the root of the destroyed tree needs unlinking; the parents of the other windows in it
  // are going away too.
  if (w->child) {
    if (WindowPtr p = Find(w->parent)) {
      auto& k = p->children;
      k.erase(std::remove(k.begin(), k.end(), hwnd), k.end());
      MarkDirty(p->handle);
    }
  } else {
    s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), hwnd), s.topLevels.end());
    DestroySdlWindow(*w);
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

// For a top-level window the result is its owner, or null if it has none.
HWND WINAPI GetParent(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  return w ? w->parent : nullptr;
}

HWND WINAPI GetDlgItem(HWND parent, int id) {
  WindowPtr p = Find(parent);
  if (!p) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  // Looks at direct children only. With duplicate ids the first in the children list wins, and
  // SetWindowPos can change that order.
  for (HWND k : p->children)
    if (WindowPtr c = Find(k))
      if ((int)c->id == id) return k;
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  return w && w->child ? (int)w->id : 0;
}

// --- Messages ------------------------------------------------------------------------

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      // Returning 0 here would make CreateWindowExA fail for every procedure that passes this
      // message on.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // Windows reserves the low four bits of the command for itself, so they are masked off
      // before the comparison. WM_CLOSE goes through the procedure, which may refuse to close.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETTEXT: {
      {
        std::lock_guard<std::recursive_mutex> hold(S().lock);
        w->text = lParam ? (const char*)lParam : "";
      }
      if (!w->child) SetSdlTitle(*w);
      MarkDirty(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!wParam || !lParam) return 0;
      std::lock_guard<std::recursive_mutex> hold(S().lock);
      // The buffer size includes the terminating zero: with room for 10, a text of 12 is cut to 9
      // characters. A size of 0 has already returned, so the subtraction cannot wrap.
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      memcpy((char*)lParam, w->text.data(), n);
      ((char*)lParam)[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> hold(S().lock);
      return (LRESULT)w->text.size();
    }
    case WM_SETFONT:
      w->font = (HFONT)wParam;
      if (lParam) MarkDirty(hwnd);
      return 0;
    case WM_GETFONT:
      return (LRESULT)w->font;
    case WM_SETREDRAW:
      w->redraw = wParam != 0;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEWHEEL:
      // Passes the wheel up one parent at a time until a procedure handles it or a top-level
      // window is reached.
      if (w->child && w->parent) return SendMessageA(w->parent, msg, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// Runs the procedure on the calling thread and returns its result, unlike PostMessageA, which
// queues for the thread that created the window.
LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallProc(w, msg, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
  WindowPtr w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG m = {};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  if (!zp::PostToThreadChecked(w->thread, m)) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  // A message without a window was posted to the thread itself, so there is no procedure to run.
  if (!msg || !msg->hwnd) return 0;
  WindowPtr w = Find(msg->hwnd);
  if (!w) return 0;
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

namespace zp::ui {
bool ShiftDown();  // user_sdl.cpp
}

// Letter key codes equal the upper case characters, so adding 32 gives lower case: 65 becomes 97.
// Keys with no character here, such as a digit with Shift, return FALSE and post nothing. The
// character is queued, so it arrives after the key message being translated.
BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  int vk = (int)msg->wParam;
  int ch = 0;
  bool shift = zp::ui::ShiftDown();
  if (vk >= 'A' && vk <= 'Z') ch = shift ? vk : vk + 32;
  else if (vk >= '0' && vk <= '9' && !shift) ch = vk;
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) ch = '0' + vk - VK_NUMPAD0;
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) ch = vk;
  else if (vk == VK_SUBTRACT) ch = '-';
  else if (vk == VK_DECIMAL) ch = '.';
  if (!ch) return FALSE;
  UINT m = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  if (msg->hwnd) PostMessageA(msg->hwnd, m, (WPARAM)ch, msg->lParam);
  else PostThreadMessageA(GetCurrentThreadId(), m, (WPARAM)ch, msg->lParam);
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, (WPARAM)exitCode, 0);
}

// --- Showing, enabling, focus ------------------------------------------------------------

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  WindowPtr w = Find(hwnd);
  if (!w) return FALSE;
  bool was = (w->style & WS_VISIBLE) != 0;
  bool show = command != SW_HIDE;
  if (show != was) {
    CallProc(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The procedure may have destroyed the window while handling WM_SHOWWINDOW.
    if (!Find(hwnd)) return was;
    {
      std::lock_guard<std::recursive_mutex> hold(S().lock);
      if (show) w->style |= WS_VISIBLE;
      else w->style &= ~WS_VISIBLE;
    }
    if (!w->child) ShowSdlWindow(*w, show);
    // Hiding a child uncovers part of its parent, so the parent is repainted.
    MarkDirty(w->child ? w->parent : hwnd);
  }
  if (!w->child) {
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE) {
      w->minimised = true;
    } else if (show) {
      w->minimised = false;
      bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
      if (activate) {
        HWND focus = GetFocus();
        S().active = hwnd;
        // Focus that already lies inside this window stays where it is; otherwise showing the
        // window again would take it from a child control.
        if (!focus || TopLevelOf(focus) != hwnd) SetFocus(hwnd);
      }
    }
  }
  return was ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  if (!Find(hwnd)) return FALSE;
  MarkDirty(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  // Every window up to the top-level one must be visible. An owner's visibility does not count,
  // and a missing parent gives FALSE.
  for (WindowPtr w = Find(hwnd); w; w = w->child ? Find(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->child) return TRUE;
  }
  return FALSE;
}

// As in Win32, this minimises the window and leaves it alive; DestroyWindow is what removes it.
BOOL WINAPI CloseWindow(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  if (!w || w->child) return FALSE;
  ShowWindow(hwnd, SW_MINIMIZE);
  return TRUE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  WindowPtr w = Find(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // Equal means the window is already in the requested state, so no WM_ENABLE is sent.
  if (wasDisabled == !enable) return wasDisabled;
  {
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  if (!enable) {
    HWND focus = GetFocus();
    // Focus must leave a disabled window, including when it rests on a child at any depth below
    // it.
    for (HWND f = focus; f; f = GetParent(f))
      if (f == hwnd) {
        SetFocus(nullptr);
        break;
      }
  }
  CallProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  MarkDirty(hwnd);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// The new focus is stored before either message goes out, so a procedure that calls GetFocus
// during WM_KILLFOCUS already sees it. Null removes the focus; an unknown handle changes nothing
// and returns null.
HWND WINAPI SetFocus(HWND hwnd) {
  State& s = S();
  HWND previous = s.focus;
  if (hwnd && !Find(hwnd)) return nullptr;
  if (hwnd == previous) return previous;
  s.focus = hwnd;
  if (WindowPtr p = Find(previous)) {
    CallProc(p, WM_KILLFOCUS, (WPARAM)hwnd, 0);
    MarkDirty(previous);
  }
  // Looked up again because the WM_KILLFOCUS handler may have destroyed the window.
  if (WindowPtr n = Find(hwnd)) {
    HWND top = TopLevelOf(hwnd);
    if (top) s.active = top;
    CallProc(n, WM_SETFOCUS, (WPARAM)previous, 0);
    MarkDirty(hwnd);
  }
  return previous;
}

HWND WINAPI GetFocus(void) {
  HWND f = S().focus;
  return Find(f) ? f : nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  if (!w) return FALSE;
  HWND top = TopLevelOf(hwnd);
  S().active = top;
  HWND focus = GetFocus();
  if (!focus || TopLevelOf(focus) != top) SetFocus(top);
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
  HWND a = S().active;
  return Find(a) ? a : nullptr;
}

HWND WINAPI GetActiveWindow(void) { return GetForegroundWindow(); }

namespace zp::ui {
// Applies the same focus rule as SetForegroundWindow. A null top takes the focus away from
// whichever window had it.
void SetActiveFromSdl(HWND top) {
  S().active = top;
  HWND focus = GetFocus();
  if (!focus || TopLevelOf(focus) != top) SetFocus(top);
}
HWND FocusWindow() { return GetFocus(); }
}  // namespace zp::ui

// --- Geometry ------------------------------------------------------------------------------

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WindowPtr w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool moved = false, sized = false;
  {
    std::lock_guard<std::recursive_mutex> hold(S().lock);
    if (!(flags & SWP_NOMOVE) && (w->x != x || w->y != y)) {
      w->x = x;
      w->y = y;
      moved = true;
    }
    if (!(flags & SWP_NOSIZE)) {
      if (cx < 0) cx = 0;
      if (cy < 0) cy = 0;
      if (w->w != cx || w->h != cy) {
        w->w = cx;
        w->h = cy;
        sized = true;
      }
    }
    if (!(flags & SWP_NOZORDER) && w->child && w->parent) {
      if (WindowPtr p = Find(w->parent)) {
        auto& k = p->children;
        k.erase(std::remove(k.begin(), k.end(), hwnd), k.end());
        // The children list doubles as the stacking order. HWND_BOTTOM puts the window last, any
        // other value puts it first.
        if (insertAfter == HWND_BOTTOM) k.push_back(hwnd);
        else k.insert(k.begin(), hwnd);
      }
    }
  }
  if (!w->child && (moved || sized)) UpdateSdlGeometry(*w);
  if (moved) {
    RECT c = ClientRectInWindow(*w);
    // Reports the corner of the client area, not of the window: a captioned window moved to 100,
    // 50 sends 103, 72.
    CallProc(w, WM_MOVE, 0, MAKELPARAM(w->x + c.left, w->y + c.top));
  }
  if (sized) {
    RECT c = ClientRectInWindow(*w);
    CallProc(w, WM_SIZE, 0, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  }
  // SW_SHOWNA shows without activating, which leaves that choice to the SWP_NOACTIVATE test below.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (!(flags & SWP_NOACTIVATE) && !w->child) SetForegroundWindow(hwnd);
  MarkDirty(w->child ? w->parent : hwnd);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A child's position is relative to its parent's client area, so each ancestor adds its position
// and client offset. A child at 10, 20 in a captioned window at 100, 50 starts at 100 + 3 + 10 =
// 113 and 50 + 22 + 20 = 92.
BOOL WINAPI GetWindowRect(HWND hwnd, RECT* rect) {
  WindowPtr w = Find(hwnd);
  if (!w || !rect) return FALSE;
  int x = w->x, y = w->y;
  for (WindowPtr p = w->child ? Find(w->parent) : nullptr; p; p = p->child ? Find(p->parent) : nullptr) {
    RECT c = ClientRectInWindow(*p);
    x += p->x + c.left;
    y += p->y + c.top;
    if (!p->child) break;
  }
  *rect = {x, y, x + w->w, y + w->h};
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, RECT* rect) {
  WindowPtr w = Find(hwnd);
  if (!w || !rect) return FALSE;
  RECT c = ClientRectInWindow(*w);
  *rect = {0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, POINT* point) {
  RECT r;
  WindowPtr w = Find(hwnd);
  if (!w || !point || !GetWindowRect(hwnd, &r)) return FALSE;
  RECT c = ClientRectInWindow(*w);
  point->x += r.left + c.left;
  point->y += r.top + c.top;
  return TRUE;
}

// Measures the frame on a sample window of 1000 by 1000, large enough that no side is clamped, and
// grows the rectangle by those margins. With caption and menu the top moves up 41 and the other
// sides move out 3.
BOOL WINAPI AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
  if (!rect) return FALSE;
  Window w;
  w.style = style;
  w.w = 1000;
  w.h = 1000;
  // One empty entry is enough to make MenuBarHeight count a menu bar.
  if (menu) w.menu.resize(1);
  RECT c = ClientRectInWindow(w);
  rect->left -= c.left;
  rect->top -= c.top;
  rect->right += 1000 - c.right;
  rect->bottom += 1000 - c.bottom;
  return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) return TRUE;
  if (!Find(hwnd)) return FALSE;
  MarkDirty(hwnd);
  return TRUE;
}

// --- Text and long values ---------------------------------------------------------------------

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!Find(hwnd)) return FALSE;
  // Goes through the window's procedure instead of writing the text directly, so a control or
  // subclass can react to the change.
  return SendMessageA(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : "")) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Leaves a valid empty string even when the window is not found or its procedure ignores
  // WM_GETTEXT.
  buffer[0] = 0;
  if (!Find(hwnd)) return 0;
  return (int)SendMessageA(hwnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)buffer);
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return (int)SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

// Returns the previous value. A result of 0 is ambiguous, as it also marks a failure; the last
// error is set just on failure.
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
  WindowPtr w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(S().lock);
  LONG old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = (LONG)(intptr_t)w->proc;
      w->proc = (WNDPROC)(intptr_t)value;
      break;
    case GWL_STYLE:
      old = (LONG)w->style;
      w->style = (DWORD)value;
      MarkDirty(hwnd);
      break;
    case GWL_EXSTYLE:
      old = (LONG)w->exStyle;
      w->exStyle = (DWORD)value;
      break;
    case GWL_ID:
      old = (LONG)w->id;
      w->id = (UINT)value;
      break;
    case GWL_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return old;
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
  WindowPtr w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return (LONG)(intptr_t)w->proc;
    case GWL_STYLE: return (LONG)w->style;
    case GWL_EXSTYLE: return (LONG)w->exStyle;
    case GWL_ID: return (LONG)w->id;
    case GWL_USERDATA: return w->userData;
    case GWL_HINSTANCE: return (LONG)(intptr_t)w->instance;
    case GWL_HWNDPARENT: return (LONG)(intptr_t)w->parent;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

// --- Metrics, colours, resources ---------------------------------------------------------------

namespace zp::ui {
void ScreenSize(int* width, int* height);  // user_sdl.cpp
}

int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      int w, h;
      zp::ui::ScreenSize(&w, &h);
      return index == SM_CXSCREEN ? w : h;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return kScroll;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDlgFrame;
    case SM_CYMENU: return kMenu;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    default: return 0;
  }
}

DWORD WINAPI GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    default: return RGB(212, 208, 200);  // scroll bar, menu, button face
  }
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) { return (HICON)(uintptr_t)0x7F00; }
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) { return (HCURSOR)(uintptr_t)0x7F00; }

HMENU WINAPI GetMenu(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  // The window's own handle serves as its menu handle, so no separate menu object exists.
  return w && !w->child && !w->menu.empty() ? (HMENU)w->handle : nullptr;
}
