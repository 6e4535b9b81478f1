// The window layer and the control wrappers: close path, focus, showing,
// subclassing, the built-in controls and text measuring and drawing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/controls.h"
#include "image_util.h"

namespace {

// Carries what the window procedure sees into the running test. RecordingProc is a free function
// and cannot reach the fixture, so SetUp points this at the fixture's log before the window is
// created, and TearDown sets it back to null before the window is destroyed. Tests act on the
// window or its controls, empty the queue with Drain where messages were posted, and then compare
// the log.
std::vector<UINT>* g_Log = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_Log && (msg == WM_CLOSE || msg == WM_DESTROY || msg == WM_SHOWWINDOW || msg == WM_SETFOCUS ||
                msg == WM_KILLFOCUS || msg == WM_COMMAND || msg == WM_CREATE))
    g_Log->push_back(msg);
  // Runs even when g_Log is null, so a window destroyed in TearDown also leaves a WM_QUIT in the
  // queue. The code 3 is what Drain hands to the close test.
  if (msg == WM_DESTROY) PostQuitMessage(3);
  // A command takes two entries, the message and then its wParam, so one button click makes the
  // log two long.
  if (msg == WM_COMMAND && g_Log) g_Log->push_back((UINT)wp);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Gives each test a hidden top-level window, wrapped in frame as the parent for controls, with an
// empty queue and an empty log.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Log = &log;
    // The class name can be registered once per process while SetUp runs for each test. A failed
    // registration leaves the flag false, so the next SetUp tries again.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc = {};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = RecordingProc;
      wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_SCROLLBAR + 1);
      wc.lpszClassName = "ShellTestWindow";
      registered = RegisterClassExA(&wc) != 0;
    }
    top = CreateWindowExA(0, "ShellTestWindow", "test", WS_CAPTION | WS_SYSMENU, 10, 10, 300, 200, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    frame.Attach(top, nullptr, nullptr);
    // Creation already logged WM_CREATE, so the log is cleared after the queue is emptied and a
    // test compares just its own messages.
    Drain();
    log.clear();
  }
  void TearDown() override {
    // Cleared first so that the WM_DESTROY below is not recorded. The Drain at the end takes out
    // the WM_QUIT which that destruction posts, so it does not outlive the test.
    g_Log = nullptr;
    if (IsWindow(top)) DestroyWindow(top);
    Drain();
  }
  // Dispatches what is queued; returns the WM_QUIT code or -1.
  int Drain() {
    MSG m;
    int quit = -1;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // The loop goes on after WM_QUIT, so messages behind it are dispatched too; with more than
      // one WM_QUIT the last code is returned.
      if (m.message == WM_QUIT) quit = (int)m.wParam;
      else DispatchMessageA(&m);
    }
    return quit;
  }
  std::vector<UINT> log;
  HWND top = nullptr;
  Control frame;
};

TEST_F(WindowTest, CloseDestroysTheWindowAndItsProcedurePostsQuit) {
  EditBox child;
  ASSERT_EQ(child.Create(&frame, 5, 5, 50, 20), 0);
  HWND childWindow = child.window;
  // Posted, not sent, so the whole path runs inside Drain: DefWindowProcA answers WM_CLOSE by
  // destroying the window, that sends WM_DESTROY, RecordingProc posts quit code 3 and the same
  // loop picks it up.
  PostMessageA(top, WM_CLOSE, 0, 0);
  EXPECT_EQ(Drain(), 3);
  EXPECT_EQ(log, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(childWindow));  // children go with their parent
  EXPECT_EQ(SendMessageA(top, WM_GETTEXTLENGTH, 0, 0), 0);
  HWND again = CreateWindowExA(0, "ShellTestWindow", "t", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  EXPECT_NE(again, top);  // handles are never reused
  DestroyWindow(again);
  Drain();
}

TEST_F(WindowTest, ShowWindowSendsShowWindowOnChangeOnly) {
  ShowWindow(top, SW_SHOWNORMAL);
  // The window is already visible here, so this call sends nothing; the calls before and after it
  // change the state and give the two messages.
  ShowWindow(top, SW_SHOW);
  ShowWindow(top, SW_HIDE);
  int shows = 0;
  for (UINT m : log) shows += m == WM_SHOWWINDOW;
  EXPECT_EQ(shows, 2);
  EXPECT_FALSE(IsWindowVisible(top));
}

TEST_F(WindowTest, FocusMovesWithKillAndSetFocusAndLeavesADisabledWindow) {
  EditBox a;
  ASSERT_EQ(a.Create(&frame, 0, 0, 50, 20), 0);
  SetFocus(top);
  log.clear();
  EXPECT_EQ(SetFocus(a.window), top);
  // The edit box gets its WM_SETFOCUS in its own window procedure, so the log holds just the
  // frame's loss of focus.
  EXPECT_EQ(log, (std::vector<UINT>{WM_KILLFOCUS}));
  EXPECT_EQ(GetFocus(), a.window);
  // EnableWindow returns whether the window was disabled before, hence false here and true for the
  // second call. Disabling the window that has the focus leaves no window focused.
  EXPECT_FALSE(EnableWindow(a.window, FALSE));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(a.window));
  EXPECT_TRUE(EnableWindow(a.window, TRUE));  // it was disabled
}

LRESULT CALLBACK UpperCaseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Holds the procedure that UpperCaseProc passes messages on to. It must be set before
// UpperCaseProc is installed, since the first message already calls through it.
WNDPROC g_Previous = nullptr;
LRESULT CALLBACK UpperCaseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETTEXT && lp) {
    // Works on a copy because the text belongs to the sender. The copy lives until the call below
    // returns, which is long enough for the control to store the text.
    std::string s = (const char*)lp;
    for (char& c : s) c = (char)toupper((unsigned char)c);
    return CallWindowProcA(g_Previous, hwnd, msg, wp, (LPARAM)s.c_str());
  }
  return CallWindowProcA(g_Previous, hwnd, msg, wp, lp);
}

TEST_F(WindowTest, SubclassedControlSeesMessagesFirst) {
  EditBox edit;
  ASSERT_EQ(edit.Create(&frame, 0, 0, 80, 20), 0);
  g_Previous = edit.GetWindowProc();
  edit.SetWindowProc(UpperCaseProc);
  EXPECT_EQ(edit.GetWindowProc(), UpperCaseProc);
  edit.SetText("abc");
  EXPECT_STREQ(edit.GetText().CStr(), "ABC");
  edit.SetWindowProc(g_Previous);
  edit.SetText("abc");
  EXPECT_STREQ(edit.GetText().CStr(), "abc");
}

TEST_F(WindowTest, LabelSizesItselfToItsTextAndKeepsItsPlace) {
  Label label;
  // Width and height of -1 let the control take the size of its text; the position 7, 9 must
  // survive the SetText that resizes it.
  ASSERT_EQ(label.Create(&frame, 7, 9, -1, -1), 0);
  label.SetText("Registers");
  SIZE extent;
  HDC dc = GetDC(label.window);
  // A fresh DC measures with its default font, so the label's own font has to be selected for the
  // extents to match.
  SelectObject(dc, label.GetFont());
  GetTextExtentPoint32A(dc, "Registers", 9, &extent);
  ReleaseDC(label.window, dc);
  EXPECT_GT(extent.cx, 20);
  RECT r, p;
  GetWindowRect(label.window, &r);
  GetWindowRect(top, &p);
  EXPECT_EQ(r.right - r.left, extent.cx);
  EXPECT_EQ(r.bottom - r.top, extent.cy);
  RECT c;
  GetClientRect(top, &c);
  // Window rectangles are in screen coordinates and a child is placed in its parent's client area,
  // so the distance is the frame width plus 7, and downwards also the caption height plus 9.
  EXPECT_EQ(r.left - p.left, GetSystemMetrics(SM_CXDLGFRAME) + 7);
  EXPECT_EQ(r.top - p.top, GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) + 9);
  CheckBox box;
  ASSERT_EQ(box.Create(&frame, 0, 40, -1, -1), 0);
  box.SetText("Registers");
  GetWindowRect(box.window, &r);
  EXPECT_EQ(r.right - r.left, extent.cx + 20);
}

TEST_F(WindowTest, NegativePositionCentresOnTheScreen) {
  // A position of -1 means centred: on a screen 1024 pixels wide the left edge would be (1024 -
  // 300) / 2 = 362.
  frame.Move(-1, -1, 300, 200, 0);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 200) / 2);
  EXPECT_EQ(r.right - r.left, 300);
  frame.Move(20, 20, -1, -1, SWP_NOSIZE);  // keeps the size
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.right - r.left, 300);
}

TEST(ControlFont, LastControlDeletesTheSharedFontAndTheNextCreatesItAgain) {
  int32_t uses = Control::SharedFontUses();
  HFONT first;
  {
    Control a;
    first = a.GetFont();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(Control::SharedFontUses(), uses + 1);
  }
  EXPECT_EQ(Control::SharedFontUses(), uses);
  // The font is deleted when its last user goes, so its end and its re-creation can be checked
  // only if no other control held it at the start.
  if (uses == 0) {
    EXPECT_EQ(Control::SharedFont(), nullptr);
    Control b;
    EXPECT_NE(b.GetFont(), nullptr);
    EXPECT_NE(b.GetFont(), first);  // a new font, not a dangling handle
  }
}

TEST_F(WindowTest, LogBoxShowsEveryLineWithCrLf) {
  LogBox box;
  ASSERT_EQ(box.Create(&frame, 2, 2, 200, 100), 0);
  box.lines.Push("a");
  box.lines.Push("b");
  box.ShowLines();
  // Each line ends with a line break, the last one too, so two lines make three edit lines, the
  // third one empty.
  EXPECT_STREQ(box.GetText().CStr(), "a\r\nb\r\n");
  EXPECT_EQ(SendMessageA(box.window, EM_GETLINECOUNT, 0, 0), 3);
  box.ClearLines();
  box.ShowLines();
  EXPECT_EQ(box.GetText().Length(), 0);
  DWORD style = (DWORD)GetWindowLongA(box.window, GWL_STYLE);
  EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | WS_VSCROLL), (DWORD)(ES_MULTILINE | ES_READONLY | WS_VSCROLL));
}

TEST_F(WindowTest, LogBoxScrollsWithinItsLines) {
  LogBox box;
  ASSERT_EQ(box.Create(&frame, 0, 0, 200, 60), 0);
  for (int i = 0; i < 50; ++i) box.lines.Push("line");
  box.ShowLines();
  EXPECT_EQ(SendMessageA(box.window, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // Far more than the box holds, so the scroll must stop at the end. The 50 lines make 51 edit
  // lines, numbered 0 to 50, hence the upper limit for the first visible one.
  SendMessageA(box.window, EM_LINESCROLL, 0, 1000);
  int last = (int)SendMessageA(box.window, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(last, 40);
  EXPECT_LT(last, 51);
  SendMessageA(box.window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(SendMessageA(box.window, EM_GETFIRSTVISIBLELINE, 0, 0), last - 3);
  box.ShowLines();  // a new text shows from the top
  EXPECT_EQ(SendMessageA(box.window, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(WindowTest, ListControlsTakeTheirItems) {
  ComboBox combo;
  ASSERT_EQ(combo.Create(&frame, 0, 0, 120, -1, CBS_DROPDOWNLIST), 0);
  EXPECT_EQ(combo.style, CBS_DROPDOWNLIST);
  combo.items.Push("Virtual controller");
  combo.items.Push("Gamepad");
  combo.Fill();
  EXPECT_EQ(SendMessageA(combo.window, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(combo.GetSelection(), CB_ERR);
  combo.SetSelection(1);
  EXPECT_EQ(combo.GetSelection(), 1);
  EXPECT_STREQ(combo.GetText().CStr(), "Gamepad");
  combo.Fill();  // refilling resets the contents
  EXPECT_EQ(SendMessageA(combo.window, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(combo.GetSelection(), CB_ERR);

  ListBox list;
  ASSERT_EQ(list.Create(&frame, 0, 30, 120, 80), 0);
  list.items.Push("x");
  list.Fill();
  char text[8] = {};
  EXPECT_EQ(SendMessageA(list.window, LB_GETTEXT, 0, (LPARAM)text), 1);
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(SendMessageA(list.window, LB_GETTEXT, 5, (LPARAM)text), LB_ERR);
}

TEST_F(WindowTest, ButtonClickNotifiesTheParentAndEnableIsIdempotent) {
  Button button;
  ASSERT_EQ(button.Create(&frame, 10, 10, 60, 22), 0);
  // The parent finds the control id in the low word of wParam and the notification in the high
  // word. BN_CLICKED is 0, so the logged value is plain 42.
  SetWindowLongA(button.window, GWL_ID, 42);
  PostMessageA(button.window, WM_LBUTTONDOWN, 1, MAKELPARAM(5, 5));
  PostMessageA(button.window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Drain();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], (UINT)WM_COMMAND);
  EXPECT_EQ(log[1], (UINT)MAKEWPARAM(42, BN_CLICKED));
  button.Enable(0);
  EXPECT_FALSE(IsWindowEnabled(button.window));
  button.Enable(5);
  EXPECT_EQ(button.enabled, 1);
  EXPECT_TRUE(IsWindowEnabled(button.window));

  CheckBox check;
  ASSERT_EQ(check.Create(&frame, 0, 40, 80, 16), 0);
  EXPECT_EQ(check.GetCheck(), 0);
  check.SetCheck(1);
  EXPECT_EQ(check.GetCheck(), 1);
}

TEST_F(WindowTest, ControlsAreDrawnWithTheirTexts) {
  Button button;
  CheckBox check;
  GroupBox group;
  Label label;
  ListBox list;
  ComboBox combo;
  ASSERT_EQ(group.Create(&frame, 4, 4, 200, 150), 0);
  group.SetText("Port A");
  ASSERT_EQ(button.Create(&frame, 12, 24, 70, 22), 0);
  button.SetText("Start");
  ASSERT_EQ(check.Create(&frame, 12, 52, -1, -1), 0);
  check.SetText("Sound");
  check.SetCheck(1);
  ASSERT_EQ(label.Create(&frame, 12, 76, -1, -1), 0);
  label.SetText("Zegar");
  ASSERT_EQ(list.Create(&frame, 100, 24, 90, 60), 0);
  list.items.Push("Pad");
  list.items.Push("VMU");
  list.Fill();
  ASSERT_EQ(combo.Create(&frame, 12, 100, 120, 20, CBS_DROPDOWNLIST), 0);
  combo.items.Push("Virtual");
  combo.Fill();
  combo.SetSelection(0);
  ShowWindow(top, SW_SHOWNORMAL);
  SetFocus(top);
  const char* path = "controls.bmp";  // kept in the test folder for a person to look at
  ASSERT_EQ(zp::SaveWindowImage(top, path), 0);
  FILE* f = fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  std::string data;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) data.append(chunk, n);
  fclose(f);
  int width, height;
  std::vector<uint32_t> image;
  ASSERT_TRUE(LoadBmp(data, &width, &height, &image));
  RECT client;
  GetClientRect(top, &client);
  EXPECT_EQ(width, client.right);
  EXPECT_EQ(height, client.bottom);
  const COLORREF face = GetSysColor(COLOR_BTNFACE), white = RGB(255, 255, 255);
  // Each row gives a text, the colour behind it and the limits for the place where it is found.
  // The limits come from the control's place: the button at 12, 24 with a size of 70 x 22 gives 12
  // to 82 and 24 to 46.
  const struct { const char* text; COLORREF background; int x0, y0, x1, y1; } expected[] = {
      {"Port A", face, 4, 4, 80, 24},   {"Start", face, 12, 24, 82, 46},   {"Sound", face, 12, 52, 100, 70},
      {"Zegar", face, 12, 76, 100, 95}, {"VMU", white, 100, 24, 190, 84}, {"Virtual", white, 12, 100, 132, 120},
  };
  for (const auto& e : expected) {
    int x = -1, y = -1;
    EXPECT_TRUE(FindPattern(RenderText(e.text, e.background), width, height, image, &x, &y)) << e.text;
    EXPECT_GE(x, e.x0) << e.text;
    EXPECT_GE(y, e.y0) << e.text;
    EXPECT_LE(x, e.x1) << e.text;
    EXPECT_LE(y, e.y1) << e.text;
  }
  // The check mark: dark pixels inside the 13 x 13 box of the checked box.
  RECT box;
  GetWindowRect(check.window, &box);
  RECT origin;
  GetWindowRect(top, &origin);
  // Turns screen coordinates into client coordinates of the frame, since the image covers just the
  // client area.
  int bx = box.left - origin.left - GetSystemMetrics(SM_CXDLGFRAME);
  int by = box.top - origin.top - GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION);
  int boxTop = by + ((box.bottom - box.top) - 13) / 2, dark = 0;
  // Looks at the inner 8 x 8 pixels, offsets 3 to 10, so the border of the box is not counted as
  // part of the mark.
  for (int y = boxTop + 3; y < boxTop + 11; ++y)
    for (int x = bx + 3; x < bx + 11; ++x) dark += (image[(size_t)y * width + x] & 0xFF) < 64;
  EXPECT_GT(dark, 6);
}

TEST_F(WindowTest, UnknownClassCreatesNothing) {
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_CHILD, 0, 0, 1, 1, top, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(MessageBox, GoesToStderrWithoutDialogs) {
  setenv("ZELKORA_NO_DIALOGS", "1", 1);
  testing::internal::CaptureStderr();
  // The literal is split because c is a hex digit and would become part of the \xF1 escape. The
  // byte 0xF1 is U+0144 in Windows-1250, which is C5 84 in UTF-8.
  EXPECT_EQ(MessageBoxA(nullptr, "Zako\xF1" "czono", "Critical error", MB_OK), IDOK);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Critical error"), std::string::npos);
  EXPECT_NE(out.find("Zako\xC5\x84" "czono"), std::string::npos) << out;  // UTF-8 of the Windows-1250 text
}

TEST(ScreenSaver, SettingRoundTrips) {
  BOOL saved = FALSE;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saved, 0));
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0);
  // Starts as the opposite of the expected value, so a query that writes nothing fails the check.
  BOOL now = TRUE;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &now, 0);
  EXPECT_FALSE(now);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, 0);
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &now, 0);
  EXPECT_TRUE(now);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, (UINT)saved, nullptr, 0);
}

TEST(Gdi, TextIntoTopDownAndBottomUpDibSections) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A negative height asks for a character height of 16 pixels without the internal leading, so
  // the measured line height is 16 or more.
  HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Lucida Console");
  ASSERT_NE(font, nullptr);
  SelectObject(dc, font);
  SIZE a, ab;
  GetTextExtentPoint32A(dc, "A", 1, &a);
  GetTextExtentPoint32A(dc, "AB", 2, &ab);
  EXPECT_GT(a.cx, 0);
  EXPECT_GT(ab.cx, a.cx);
  EXPECT_GE(a.cy, 16);
  for (int sign : {-1, 1}) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = sign * 32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    ASSERT_TRUE(ExtTextOutA(dc, 4, 2, ETO_OPAQUE, nullptr, "I", 1, nullptr));
    const uint32_t* px = (const uint32_t*)bits;
    int inkRows = 0, firstInkRow = -1;
    for (int row = 0; row < 32; ++row) {
      int y = sign < 0 ? row : 31 - row;  // storage row of the picture row
      bool ink = false;
      // White text on black makes the three colour bytes alike, so the lowest is enough. At 32
      // bits per pixel a row of 64 has no padding.
      for (int x = 0; x < 64; ++x) ink |= (px[y * 64 + x] & 0xFF) > 128;
      if (ink && firstInkRow < 0) firstInkRow = row;
      inkRows += ink;
    }
    EXPECT_GT(inkRows, 8);
    EXPECT_GE(firstInkRow, 2);  // the glyph sits below the drawing position
    EXPECT_LT(firstInkRow, 10);
    EXPECT_FALSE(DeleteObject(bitmap));  // still selected
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(bitmap));
  }
  // The DC goes first because the font is still selected into it.
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(font));
}

TEST(Gdi, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(12, 96, 72), 16);
  EXPECT_EQ(MulDiv(5, 1, 2), 3);
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

}  // namespace
