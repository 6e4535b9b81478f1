// Thin wrappers around Win32 child windows: the main window and its log box,
// the register windows and the plug-ins' configuration windows. All controls
// share one default font ("MS Sans Serif", height -11), created with the first
// control and deleted with the last. Main thread only.
#pragma once
#include <windows.h>
#include <cstdint>
#include "base/refstring.h"
#include "base/ptrarray.h"

// Registers a top-level window class of the program: double clicks, the
// application icon in both sizes, the arrow cursor, `background` and the menu
// resource `menu` (null: none). Returns RegisterClassExA's atom, 0 on failure.
ATOM RegisterWindowClass(const char* name, WNDPROC procedure, HINSTANCE instance, HBRUSH background,
                         const char* menu = nullptr);

class Control {
 public:
  Control* parent;      // the parent wrapper, none for a top-level window
  HWND window;          // (HWND)-1 while there is none
  HFONT font;           // 0: the shared default font
  HWND parentWindow;    // (HWND)-1 when none
  HINSTANCE instance;   // (HINSTANCE)-1 when none
  int32_t x, y, width, height;  // negative width/height: size to the text

  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Destroys the window, resets the fields and gives up the shared font.
  void Destroy();
  // Destroys the window and resets the fields; the font use stays counted.
  void Close();
  void Attach(HWND window, HWND parentWindow, HINSTANCE instance);
  void SetParent(Control* parent);
  Control* GetParent() const;
  HFONT GetFont() const;
  void SetFont(HFONT font);
  void Place(int32_t x, int32_t y, int32_t width, int32_t height);
  void Move(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
  void SetText(const RefString& text);
  RefString GetText() const;
  void SetStyle(int32_t style);
  void SetWindowProc(WNDPROC procedure);
  WNDPROC GetWindowProc() const;

  // The shared default font and its use count (for tests).
  static HFONT SharedFont();
  static int32_t SharedFontUses();

 protected:
  // Creates the kind's window: 0, or 1 when no window was created.
  int32_t CreateKind(Control* parent, const char* className, DWORD exStyle, DWORD style,
                     int32_t x, int32_t y, int32_t width, int32_t height, bool negativeAsZero);
  void ResetFields();
  void MeasureAndSet(const RefString& text, int32_t extraWidth);

 private:
  bool counted_;
};

class Label : public Control {
 public:
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height);
  void SetText(const RefString& text);
};

class GroupBox : public Control {
 public:
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height);
};

class CheckBox : public Control {
 public:
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height);
  void SetText(const RefString& text);
  void SetCheck(int32_t state);
  int32_t GetCheck() const;
};

class EditBox : public Control {
 public:
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height);
};

class Button : public Control {
 public:
  int32_t enabled;
  Button();
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height);
  void Enable(int32_t flag);
};

class LogBox : public Control {
 public:
  StringArray lines;
  ~LogBox();
  void Destroy();
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height);
  // The window text becomes every line followed by CR LF.
  void ShowLines();
  void ClearLines();
};

class ComboBox : public Control {
 public:
  int32_t style;  // CBS_DROPDOWN at construction, then the style of Create
  StringArray items;
  ComboBox();
  ~ComboBox();
  void Destroy();
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t style);
  void Fill();
  void ClearItems();
  int32_t GetSelection() const;
  void SetSelection(int32_t index);
};

class ListBox : public Control {
 public:
  StringArray items;
  ~ListBox();
  void Destroy();
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height);
  void Fill();
  void ClearItems();
};

class StaticText : public Control {
 public:
  int32_t Create(Control* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t style);
  void SetStyle(int32_t style);
};
