/*
 * Wraps the standard Windows child controls in small classes that own their window and remember
 * its place, size and font. A kind's Create picks the window class and styles and hands over to
 * CreateKind, which copies the parent's handles, makes the window and lets Place set the font. The
 * parent must therefore have its window before its children are created. Controls without a font
 * of their own use one shared font, counted by the constructor and Destroy. The log, combo and
 * list boxes hold their strings apart from the window, which shows changes only after ShowLines or
 * Fill.
 */
#include "base/controls.h"

#include <string>

namespace {

HFONT g_SharedFont = nullptr;
int32_t g_SharedFontUses = 0;

// Marks a control without a window. It differs from null, so code that passes handles to Windows
// has to test for it or turn it into null.
HWND const kNoWindow = (HWND)(intptr_t)-1;
HINSTANCE const kNoInstance = (HINSTANCE)(intptr_t)-1;

// Only the first user creates the font. The negative height asks for characters 11 pixels high,
// not counting internal leading.
void TakeSharedFont() {
  if (g_SharedFontUses++ == 0) {
    g_SharedFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "MS Sans Serif");
  }
}

void DropSharedFont() {
  // The count is tested first so that an extra call cannot take it below zero; the last user
  // deletes the font.
  if (g_SharedFontUses > 0 && --g_SharedFontUses == 0) {
    if (g_SharedFont) DeleteObject(g_SharedFont);
    g_SharedFont = nullptr;
  }
}

}  // namespace

ATOM RegisterWindowClass(const char* name, WNDPROC procedure, HINSTANCE instance, HBRUSH background,
                         const char* menu) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  // Without this style, windows of the class would get no double-click messages.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszMenuName = menu;
  wc.lpszClassName = name;
  return RegisterClassExA(&wc);
}

// --- Control -------------------------------------------------------------------

Control::Control() : counted_(true) {
  ResetFields();
  TakeSharedFont();
}

// In a base destructor this runs Control's own Destroy, as the derived part is already gone. Kinds
// that hold strings therefore call theirs from their own destructors.
Control::~Control() { Destroy(); }

// Only forgets the handles. The window must be destroyed first, and a font given to SetFont is not
// deleted, so it remains the caller's.
void Control::ResetFields() {
  parent = nullptr;
  window = kNoWindow;
  font = nullptr;
  parentWindow = kNoWindow;
  instance = kNoInstance;
  x = y = width = height = 0;
}

void Control::Destroy() {
  Close();
  // Destroy may run twice, once by hand and once from the destructor, but the shared font is given
  // back once. The window goes first because it may still be using that font.
  if (counted_) {
    counted_ = false;
    DropSharedFont();
  }
}

// Keeps the use of the shared font, so the control can be created again afterwards.
void Control::Close() {
  if (window != kNoWindow && window) DestroyWindow(window);
  ResetFields();
}

// Close destroys an attached window just like one made by CreateKind, so attaching hands over
// ownership.
void Control::Attach(HWND w, HWND pw, HINSTANCE inst) {
  window = w;
  parentWindow = pw;
  instance = inst;
}

// The handles are copied now; a window the parent gets later does not reach this control.
void Control::SetParent(Control* p) {
  parent = p;
  parentWindow = p ? p->window : kNoWindow;
  instance = p ? p->instance : kNoInstance;
}

Control* Control::GetParent() const { return parent; }

HFONT Control::GetFont() const { return font ? font : g_SharedFont; }

void Control::SetFont(HFONT f) {
  font = f;
  // Sends GetFont() rather than f, so that passing null returns the window to the shared font.
  if (window != kNoWindow) SendMessageA(window, WM_SETFONT, (WPARAM)GetFont(), 1);
}

// Records the rectangle and sends the font but does not move the window; CreateKind has already
// placed it.
void Control::Place(int32_t px, int32_t py, int32_t pw, int32_t ph) {
  x = px;
  y = py;
  width = pw;
  height = ph;
  // Replaces a font set earlier with the parent's current one.
  if (parent) font = parent->GetFont();
  if (window != kNoWindow) SendMessageA(window, WM_SETFONT, (WPARAM)GetFont(), 1);
}

void Control::Move(int32_t px, int32_t py, int32_t pw, int32_t ph, uint32_t flags) {
  // A part that the flags exclude keeps its stored value, so the record matches what the window
  // does.
  if (!(flags & SWP_NOSIZE)) {
    width = pw;
    height = ph;
  }
  if (!(flags & SWP_NOMOVE)) {
    x = px;
    y = py;
  }
  // A negative coordinate centres the window on the primary screen: 400 wide on 1920 gives x 760.
  if (x < 0) x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  if (y < 0) y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(window, nullptr, x, y, width, height,
               flags | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER);
}

void Control::SetText(const RefString& text) {
  if (window != kNoWindow) SetWindowTextA(window, text.CStr());
}

RefString Control::GetText() const {
  if (window == kNoWindow) return RefString();
  int length = GetWindowTextLengthA(window);
  if (length <= 0) return RefString();
  // One byte more than the length, for the terminator that GetWindowTextA writes.
  std::string buffer(length + 1, '\0');
  int read = GetWindowTextA(window, buffer.data(), length + 1);
  // The text may change between the two calls; a length that no longer matches gives an empty
  // string instead of a cut one.
  if (read != length) return RefString();
  return RefString(buffer.c_str());
}

void Control::SetStyle(int32_t style) {
  // Replaces all style bits, so the caller must pass again those it wants to keep, such as
  // WS_TABSTOP.
  SetWindowLongA(window, GWL_STYLE, style | WS_CHILD | WS_VISIBLE);
}

// A new procedure that passes messages on needs the old one, so read GetWindowProc first.
void Control::SetWindowProc(WNDPROC procedure) {
  SetWindowLongA(window, GWL_WNDPROC, (LONG)(intptr_t)procedure);
}

WNDPROC Control::GetWindowProc() const {
  return (WNDPROC)(intptr_t)GetWindowLongA(window, GWL_WNDPROC);
}

HFONT Control::SharedFont() { return g_SharedFont; }
int32_t Control::SharedFontUses() { return g_SharedFontUses; }

// Returns 0 on success and 1 on failure, when the window handle is left as it was.
int32_t Control::CreateKind(Control* p, const char* className, DWORD exStyle, DWORD style,
                            int32_t px, int32_t py, int32_t pw, int32_t ph, bool negativeAsZero) {
  SetParent(p);
  int32_t cw = pw, ch = ph;
  // Only the new window gets the zero size. Place below stores the negative one, which tells
  // MeasureAndSet to fit the text.
  if (negativeAsZero) {
    if (cw < 0) cw = 0;
    if (ch < 0) ch = 0;
  }
  HWND w = CreateWindowExA(exStyle, className, nullptr, style | WS_CHILD | WS_VISIBLE, px, py, cw, ch,
                           parentWindow == kNoWindow ? nullptr : parentWindow, nullptr,
                           instance == kNoInstance ? nullptr : instance, nullptr);
  if (!w) return 1;
  window = w;
  Place(px, py, pw, ph);
  return 0;
}

void Control::MeasureAndSet(const RefString& text, int32_t extraWidth) {
  SIZE extent = {0, 0};
  HDC dc = GetDC(window == kNoWindow ? nullptr : window);
  if (dc) {
    // A fresh device context has the system font, so the control's font must be selected to
    // measure properly; the old one goes back before release.
    HGDIOBJ old = SelectObject(dc, GetFont());
    GetTextExtentPoint32A(dc, text.CStr(), text.Length(), &extent);
    SelectObject(dc, old);
    ReleaseDC(window == kNoWindow ? nullptr : window, dc);
  }
  // Created with width -1, a label whose text is 60 pixels wide becomes 60. Move stores that size,
  // so later texts keep it.
  int32_t w = width < 0 ? extent.cx + extraWidth : width;
  int32_t h = height < 0 ? extent.cy : height;
  Move(0, 0, w, h, SWP_NOMOVE);
  // Names the base version so that it cannot lead back to Label::SetText or CheckBox::SetText,
  // which call this method.
  Control::SetText(text);
}

// --- Kinds -----------------------------------------------------------------------

int32_t Label::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  width = pw;
  return CreateKind(p, "STATIC", 0, 0, px, py, pw, ph, true);
}

void Label::SetText(const RefString& text) { MeasureAndSet(text, 0); }

int32_t GroupBox::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  return CreateKind(p, "BUTTON", 0, WS_TABSTOP | BS_GROUPBOX, px, py, pw, ph, false);
}

int32_t CheckBox::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  // BS_CHECKBOX does not toggle by itself; the owner answers the click with SetCheck.
  return CreateKind(p, "BUTTON", 0, WS_TABSTOP | BS_CHECKBOX, px, py, pw, ph, true);
}

// The 20 extra pixels leave room for the box beside the text.
void CheckBox::SetText(const RefString& text) { MeasureAndSet(text, 20); }

void CheckBox::SetCheck(int32_t state) { SendMessageA(window, BM_SETCHECK, (WPARAM)state, 0); }

int32_t CheckBox::GetCheck() const { return (int32_t)SendMessageA(window, BM_GETCHECK, 0, 0); }

int32_t EditBox::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  return CreateKind(p, "EDIT", WS_EX_CLIENTEDGE, WS_TABSTOP, px, py, pw, ph, false);
}

// Matches a new window, which CreateKind makes without WS_DISABLED.
Button::Button() : enabled(1) {}

int32_t Button::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  return CreateKind(p, "BUTTON", 0, WS_TABSTOP, px, py, pw, ph, false);
}

void Button::Enable(int32_t flag) {
  // Any non-zero flag counts as 1, so the comparison below skips calls that change nothing.
  int32_t normalised = flag ? 1 : 0;
  if (normalised == enabled) return;
  EnableWindow(window, normalised);
  enabled = normalised;
}

LogBox::~LogBox() { Destroy(); }

void LogBox::Destroy() {
  lines.Clear();
  Control::Destroy();
}

int32_t LogBox::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  return CreateKind(p, "EDIT", WS_EX_CLIENTEDGE,
                    WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, px, py, pw,
                    ph, false);
}

void LogBox::ShowLines() {
  std::string text;
  for (int32_t i = 0; i < lines.count; ++i) {
    const RefString& line = lines.At(i);
    text.append(line.CStr(), line.Length());
    // A multi-line edit control breaks lines only at a carriage return and line feed pair.
    text.append("\r\n");
  }
  Control::SetText(RefString(text.c_str()));
}

// The window keeps its old text until ShowLines runs.
void LogBox::ClearLines() { lines.ReleaseAll(); }

ComboBox::ComboBox() : style(CBS_DROPDOWN) {}

ComboBox::~ComboBox() { Destroy(); }

void ComboBox::Destroy() {
  items.Clear();
  Control::Destroy();
}

int32_t ComboBox::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t s) {
  // For a drop-down style, the height passed on covers the opened list as well.
  style = s;
  return CreateKind(p, "COMBOBOX", 0, WS_TABSTOP | (DWORD)s, px, py, pw, ph, true);
}

namespace {

void FillList(HWND window, const StringArray& items, UINT reset, UINT init, UINT add) {
  // Painting is off while the items go in, to avoid flicker and delay; the window must then be
  // invalidated to show them. The reset also drops the selection.
  SendMessageA(window, WM_SETREDRAW, FALSE, 0);
  SendMessageA(window, reset, 0, 0);
  SendMessageA(window, init, (WPARAM)items.count, 0);
  for (int32_t i = 0; i < items.count; ++i)
    SendMessageA(window, add, 0, (LPARAM)items.At(i).CStr());
  SendMessageA(window, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

void ComboBox::Fill() { FillList(window, items, CB_RESETCONTENT, CB_INITSTORAGE, CB_ADDSTRING); }

void ComboBox::ClearItems() { items.ReleaseAll(); }

// Returns -1 when nothing is selected; passing -1 to SetSelection clears the selection.
int32_t ComboBox::GetSelection() const { return (int32_t)SendMessageA(window, CB_GETCURSEL, 0, 0); }

void ComboBox::SetSelection(int32_t index) { SendMessageA(window, CB_SETCURSEL, (WPARAM)index, 0); }

ListBox::~ListBox() { Destroy(); }

void ListBox::Destroy() {
  items.Clear();
  Control::Destroy();
}

int32_t ListBox::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  // LBS_NOTIFY makes the list tell its parent about selection changes and double-clicks. Without a
  // sort style, list positions match the indices in items.
  return CreateKind(p, "LISTBOX", 0, WS_TABSTOP | LBS_NOTIFY, px, py, pw, ph, true);
}

void ListBox::Fill() { FillList(window, items, LB_RESETCONTENT, LB_INITSTORAGE, LB_ADDSTRING); }

void ListBox::ClearItems() { items.ReleaseAll(); }

int32_t StaticText::Create(Control* p, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t s) {
  width = pw;
  return CreateKind(p, "STATIC", 0, (DWORD)s, px, py, pw, ph, true);
}

void StaticText::SetStyle(int32_t s) { Control::SetStyle(s); }
