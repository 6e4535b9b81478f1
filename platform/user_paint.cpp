// Drawing of top-level windows: the menu bar, the class background and every
// visible child control, into a 0x00RRGGBB buffer of the menu bar + client
// size. The SDL side copies it to the window surface; tests write it as BMP.
#include "user_internal.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace zp::ui {
namespace {

// The mutex is heap-allocated and never freed, so it outlives static destruction and MarkDirty
// still works from code that runs during exit.
std::mutex& DirtyLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// The set holds top-level handles only, because MarkDirty climbs to the top first. Several marks
// between two repaints collapse into one entry. Touch it only while holding DirtyLock.
std::set<HWND>& DirtySet() {
  static std::set<HWND>* s = new std::set<HWND>;
  return *s;
}

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kFace = 0xD4D0C8, kShadow = 0x808080,
                   kDark = 0x404040, kLight = 0xFFFFFF, kGrey = 0x808080, kSelect = 0x0A246A;

// A COLORREF keeps red in its low byte, while the canvas keeps blue there, so system colours have
// to pass through this conversion before they are drawn.
uint32_t SysColor(int index) { return FromColorRef(GetSysColor(index)); }

// End coordinates are exclusive, as in FillRect: x0 = 0 and x1 = 10 fill pixels 0 to 9.
void HLine(Canvas& c, int x0, int x1, int y, uint32_t color) { FillRect(c, x0, y, x1, y + 1, color); }
void VLine(Canvas& c, int x, int y0, int y1, uint32_t color) { FillRect(c, x, y0, x + 1, y1, color); }

// A 3-D edge: raised (buttons) or sunken (edit fields).
void Edge(Canvas& c, int x0, int y0, int x1, int y1, bool raised) {
  uint32_t tl1 = raised ? kLight : kShadow, br1 = raised ? kDark : kLight;
  uint32_t tl2 = raised ? kFace : kDark, br2 = raised ? kShadow : kFace;
  HLine(c, x0, x1, y0, tl1);
  VLine(c, x0, y0, y1, tl1);
  // The bottom and right lines come after the top and left ones, so the shared top-right and
  // bottom-left corner pixels take the bottom-right colour.
  HLine(c, x0, x1, y1 - 1, br1);
  VLine(c, x1 - 1, y0, y1, br1);
  // The second ring lies one pixel further in, which makes an edge two pixels thick on each side.
  HLine(c, x0 + 1, x1 - 1, y0 + 1, tl2);
  VLine(c, x0 + 1, y0 + 1, y1 - 1, tl2);
  HLine(c, x0 + 1, x1 - 1, y1 - 2, br2);
  VLine(c, x1 - 2, y0 + 1, y1 - 1, br2);
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give an empty result rather than an inverted one: spans 0-10 and
  // 20-30 yield left 20 and right 10, and right is raised to 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Drops the '&' that marks a shortcut letter and keeps the character after it: "&File" becomes
// "File", "A&&B" becomes "A&B", and a lone '&' at the end stays. MenuClick in user_sdl.cpp applies
// the same rule, and the two must agree or menu clicks miss their titles.
std::string StripMnemonic(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

HFONT FontOf(const Window& w) { return w.font ? w.font : SystemFont(); }

void Text(Canvas& c, const Window& w, int x, int y, const std::string& s, uint32_t color) {
  DrawText(c, FontOf(w), x, y, s.data(), (int)s.size(), color);
}

// Returns at least one line, even for empty text, and drops every '\r'. "a\r\nb\n" gives "a", "b"
// and an empty third line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char ch : text) {
    if (ch == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (ch != '\r') {
      cur += ch;
    }
  }
  lines.push_back(cur);
  return lines;
}

// Draws two square arrow buttons, as tall as the bar is wide, and a thumb between them. first,
// visible and total are counted in lines.
void VScrollBar(Canvas& c, int x0, int y0, int x1, int y1, int first, int visible, int total) {
  FillRect(c, x0, y0, x1, y1, 0xE8E6E2);
  int arrow = x1 - x0;
  FillRect(c, x0, y0, x1, y0 + arrow, kFace);
  Edge(c, x0, y0, x1, y0 + arrow, true);
  FillRect(c, x0, y1 - arrow, x1, y1, kFace);
  Edge(c, x0, y1 - arrow, x1, y1, true);
  int cx = (x0 + x1) / 2;
  for (int i = 0; i < 4; ++i) {
    // Row i is 2i + 1 pixels wide. The upper triangle widens downwards and the lower one upwards,
    // so they point up and down.
    HLine(c, cx - i, cx + i + 1, y0 + arrow / 2 - 2 + i, kBlack);
    HLine(c, cx - i, cx + i + 1, y1 - arrow / 2 + 1 - i, kBlack);
  }
  int track = y1 - y0 - 2 * arrow;
  // When everything fits there is no thumb. This also keeps total - visible positive in the
  // division below.
  if (track <= 4 || total <= visible) return;
  // For a bar 16 wide and 100 tall the track is 68. With 10 of 40 lines visible the thumb is 68 *
  // 10 / 40 = 17, and first = 15 puts it 51 * 15 / 30 = 25 pixels below the upper arrow. The
  // minimum of 8 keeps it visible for long texts.
  int thumb = std::max(8, track * visible / total);
  int top = y0 + arrow + (track - thumb) * first / std::max(1, total - visible);
  FillRect(c, x0, top, x1, top + thumb, kFace);
  Edge(c, x0, top, x1, top + thumb, true);
}

void PaintWindow(Canvas& c, const WindowPtr& w, int ox, int oy, const RECT& clip);

// x0 and y0 are the control's outer corner on the canvas. PaintWindow has already clipped c to the
// control, so text that is too wide cannot spill onto neighbours. Children and dropped lists are
// painted by other passes.
void PaintControl(Canvas& c, const Window& w, int x0, int y0) {
  int x1 = x0 + w.w, y1 = y0 + w.h;
  bool enabled = !(w.style & WS_DISABLED);
  uint32_t textColor = enabled ? kBlack : kGrey;
  // One sample height serves as the line step for all texts of the control, so rows stay evenly
  // spaced whatever letters they hold.
  TextExtent line = MeasureText(FontOf(w), "Ag", 2);
  switch (w.kind) {
    case KIND_STATIC: {
      FillRect(c, x0, y0, x1, y1, kFace);
      if (w.style & SS_SUNKEN) Edge(c, x0, y0, x1, y1, false);
      int y = y0;
      for (const std::string& s : SplitLines(w.text)) {
        int tw = MeasureText(FontOf(w), s.data(), (int)s.size()).width;
        int x = x0;
        // The low two style bits hold the alignment as a number, not as separate flags, hence the
        // mask and comparison. Anything other than centre or right is drawn from the left.
        if ((w.style & 3) == SS_CENTER) x = x0 + (w.w - tw) / 2;
        else if ((w.style & 3) == SS_RIGHT) x = x1 - tw;
        Text(c, w, x, y, s, textColor);
        y += line.height;
      }
      break;
    }
    case KIND_BUTTON: {
      DWORD type = w.style & BS_TYPEMASK;
      std::string label = StripMnemonic(w.text);
      TextExtent te = MeasureText(FontOf(w), label.data(), (int)label.size());
      // A group box fills no background apart from the strip behind its caption, so siblings
      // painted earlier stay visible inside the frame.
      if (type == BS_GROUPBOX) {
        int my = y0 + line.height / 2;
        // Each side is a shadow line beside a light line, which looks like an engraved groove. The
        // top one runs through the middle of the caption's height.
        HLine(c, x0, x1, my, kShadow);
        HLine(c, x0 + 1, x1, my + 1, kLight);
        VLine(c, x0, my, y1, kShadow);
        VLine(c, x0 + 1, my + 1, y1, kLight);
        HLine(c, x0, x1, y1 - 2, kShadow);
        HLine(c, x0, x1, y1 - 1, kLight);
        VLine(c, x1 - 2, my, y1, kShadow);
        VLine(c, x1 - 1, my, y1, kLight);
        if (!label.empty()) {
          // Blanks the groove behind the caption with one pixel to spare on either side: the text
          // starts at x0 + 8, the gap at x0 + 7.
          FillRect(c, x0 + 7, y0, x0 + 9 + te.width, y0 + line.height, kFace);
          Text(c, w, x0 + 8, y0, label, textColor);
        }
      } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                 type == BS_AUTORADIOBUTTON) {
        // Check boxes and radio buttons share one look: a sunken 13-pixel square, centred
        // vertically, with the label 4 pixels to its right.
        FillRect(c, x0, y0, x1, y1, kFace);
        int by = y0 + (w.h - 13) / 2;
        FillRect(c, x0, by, x0 + 13, by + 13, enabled ? kWhite : kFace);
        Edge(c, x0, by, x0 + 13, by + 13, false);
        if (w.check) {
          for (int i = 0; i < 7; ++i) {
            // The tick goes down for three columns (by + 5, 6, 7) and then up for four (by + 6, 5,
            // 4, 3), each column three pixels tall.
            int px = x0 + 3 + i, py = i <= 2 ? by + 5 + i : by + 7 - (i - 2);
            FillRect(c, px, py, px + 1, py + 3, textColor);
          }
        }
        Text(c, w, x0 + 17, y0 + (w.h - te.height) / 2, label, textColor);
      } else {
        FillRect(c, x0, y0, x1, y1, kFace);
        // A pressed button swaps to the sunken edge and moves its label one pixel right and down.
        Edge(c, x0, y0, x1, y1, !w.pressed);
        int shift = w.pressed ? 1 : 0;
        Text(c, w, x0 + (w.w - te.width) / 2 + shift, y0 + (w.h - te.height) / 2 + shift, label, textColor);
      }
      break;
    }
    case KIND_EDIT: {
      bool readOnly = (w.style & ES_READONLY) != 0;
      // Only a read-only single-line field turns grey; a read-only multi-line field keeps its
      // white background.
      FillRect(c, x0, y0, x1, y1, readOnly && !(w.style & ES_MULTILINE) ? kFace : kWhite);
      if (w.exStyle & WS_EX_CLIENTEDGE) Edge(c, x0, y0, x1, y1, false);
      RECT cl = ClientRectInWindow(w);
      // The copy shares the pixel buffer and differs only in its clip, so text drawn through it
      // stays off the border and the scroll bar.
      Canvas inner = c;
      inner.clip = Intersect(c.clip, {x0 + cl.left, y0 + cl.top, x0 + cl.right, y0 + cl.bottom});
      if (w.style & ES_MULTILINE) {
        std::vector<std::string> lines = SplitLines(w.text);
        int y = y0 + cl.top + 1;
        // topIndex is the first line shown. The loop goes on until a line would start below the
        // client area, so the last one may be cut off by the clip.
        for (size_t i = w.topIndex; i < lines.size() && y < y0 + cl.bottom; ++i) {
          Text(inner, w, x0 + cl.left + 2, y, lines[i], textColor);
          y += line.height;
        }
        // The bar lies to the right of the client rectangle, outside inner's clip, so it has to be
        // drawn through c.
        if (w.style & WS_VSCROLL)
          VScrollBar(c, x0 + cl.right, y0 + cl.top, x0 + cl.right + GetSystemMetrics(SM_CXVSCROLL), y0 + cl.bottom,
                     w.topIndex, EditVisibleLines(w), (int)lines.size());
      } else {
        // The mask has one star per byte of the stored text.
        std::string shown = w.style & ES_PASSWORD ? std::string(w.text.size(), '*') : w.text;
        int tw = MeasureText(FontOf(w), shown.data(), (int)shown.size()).width;
        int avail = cl.right - cl.left - 4;
        // Text wider than the field is shifted left by the excess: with 100 pixels available and a
        // width of 130 it starts 30 pixels further left and its end meets the right margin.
        int x = x0 + cl.left + 2 - std::max(0, tw - avail);  // keep the end in view
        int y = y0 + cl.top + (cl.bottom - cl.top - line.height) / 2;
        Text(inner, w, x, y, shown, textColor);
        // The caret is drawn at the end of the text, and only while the field has the focus and
        // can be edited.
        if (GetFocus() == w.handle && !readOnly) VLine(inner, x + tw, y, y + line.height, kBlack);
      }
      break;
    }
    case KIND_COMBOBOX: {
      int arrow = GetSystemMetrics(SM_CXVSCROLL);
      FillRect(c, x0, y0, x1, y1, enabled ? kWhite : kFace);
      Edge(c, x0, y0, x1, y1, false);
      FillRect(c, x1 - 2 - arrow, y0 + 2, x1 - 2, y1 - 2, kFace);
      Edge(c, x1 - 2 - arrow, y0 + 2, x1 - 2, y1 - 2, true);
      int cx = x1 - 2 - arrow / 2 - 1, cy = (y0 + y1) / 2 - 1;
      // The rows are 7, 5, 3 and 1 pixels wide, which forms a triangle pointing down.
      for (int i = 0; i < 4; ++i) HLine(c, cx - 3 + i, cx + 4 - i, cy + i, kBlack);
      Canvas inner = c;
      inner.clip = Intersect(c.clip, {x0 + 2, y0 + 2, x1 - 2 - arrow, y1 - 2});
      bool focus = GetFocus() == w.handle;
      if (focus) FillRect(inner, x0 + 3, y0 + 3, x1 - 3 - arrow, y1 - 3, kSelect);
      // The closed box shows the window text, not the entry at cursel, so whoever changes the
      // selection must update the text too.
      Text(inner, w, x0 + 4, y0 + (w.h - line.height) / 2, w.text, focus ? kWhite : textColor);
      break;
    }
    case KIND_LISTBOX: {
      FillRect(c, x0, y0, x1, y1, kWhite);
      if (w.exStyle & WS_EX_CLIENTEDGE) Edge(c, x0, y0, x1, y1, false);
      RECT cl = ClientRectInWindow(w);
      Canvas inner = c;
      inner.clip = Intersect(c.clip, {x0 + cl.left, y0 + cl.top, x0 + cl.right, y0 + cl.bottom});
      int ih = ItemHeight(FontOf(w));
      int y = y0 + cl.top;
      for (size_t i = w.topIndex; i < w.items.size() && y < y0 + cl.bottom; ++i, y += ih) {
        // A negative cursel matches no row, so nothing is highlighted.
        bool sel = (int)i == w.cursel;
        if (sel) FillRect(inner, x0 + cl.left, y, x0 + cl.right, y + ih, kSelect);
        Text(inner, w, x0 + cl.left + 2, y + 1, w.items[i], sel ? kWhite : textColor);
      }
      break;
    }
    default: break;
  }
}

// Shows at most the first 12 items below the box, and leaves room for one row when there are none.
// With 3 items of 16 pixels the frame is 3 * 16 + 2 = 50 pixels tall.
void PaintDroppedList(Canvas& c, const Window& w, int x0, int y0) {
  int ih = ItemHeight(FontOf(w));
  int n = std::min<int>((int)w.items.size(), 12);
  int top = y0 + w.h, bottom = top + std::max(1, n) * ih + 2;
  FillRect(c, x0, top, x0 + w.w, bottom, kWhite);
  HLine(c, x0, x0 + w.w, top, kBlack);
  HLine(c, x0, x0 + w.w, bottom - 1, kBlack);
  VLine(c, x0, top, bottom, kBlack);
  VLine(c, x0 + w.w - 1, top, bottom, kBlack);
  for (int i = 0; i < n; ++i) {
    int y = top + 1 + i * ih;
    bool sel = i == w.cursel;
    if (sel) FillRect(c, x0 + 1, y, x0 + w.w - 1, y + ih, kSelect);
    Text(c, w, x0 + 3, y + 1, w.items[i], sel ? kWhite : kBlack);
  }
}

// Paints one window and then its subtree. ox and oy are its outer corner on the canvas; clip is
// the visible part of the parent's client area. The clip stored in c is ignored here, because own
// gets a fresh one from the parameter.
void PaintWindow(Canvas& c, const WindowPtr& w, int ox, int oy, const RECT& clip) {
  if (!(w->style & WS_VISIBLE)) return;
  RECT outer = Intersect(clip, {ox, oy, ox + w->w, oy + w->h});
  // Nothing of the window is visible, so its children, which are clipped to it, are skipped as
  // well.
  if (outer.right <= outer.left || outer.bottom <= outer.top) return;
  Canvas own = c;
  own.clip = outer;
  if (w->kind == KIND_CUSTOM) {
    // A class background of 1 to 31 is a system colour index plus one, the Win32 convention:
    // COLOR_WINDOW + 1 is 6 and selects colour 5. Null or any other value falls back to the face
    // colour.
    uintptr_t brush = (uintptr_t)w->cls->background;
    uint32_t bg = brush >= 1 && brush <= 31 ? SysColor((int)brush - 1) : kFace;
    if (w->exStyle & WS_EX_CLIENTEDGE) {
      FillRect(own, ox, oy, ox + w->w, oy + w->h, bg);
      Edge(own, ox, oy, ox + w->w, oy + w->h, false);
    } else {
      FillRect(own, ox, oy, ox + w->w, oy + w->h, bg);
    }
  } else {
    PaintControl(own, *w, ox, oy);
  }
  RECT cl = ClientRectInWindow(*w);
  // Children are clipped to the client area and not to the outer rectangle, so they cannot cover
  // this window's border.
  RECT inner = Intersect(outer, {ox + cl.left, oy + cl.top, ox + cl.right, oy + cl.bottom});
  std::vector<HWND> kids = w->children;
  // The first child is on top: paint from the bottom up.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (WindowPtr k = Find(*it)) PaintWindow(c, k, ox + cl.left + k->x, oy + cl.top + k->y, inner);
}

// Runs as a second pass over the whole tree, without narrowing the clip on the way down. A dropped
// list can therefore cover siblings and reach beyond its parent's client area.
void PaintDropped(Canvas& c, const WindowPtr& w, int ox, int oy) {
  if (!(w->style & WS_VISIBLE)) return;
  if (w->kind == KIND_COMBOBOX && w->dropped) PaintDroppedList(c, *w, ox, oy);
  RECT cl = ClientRectInWindow(*w);
  for (HWND h : w->children)
    if (WindowPtr k = Find(h)) PaintDropped(c, k, ox + cl.left + k->x, oy + cl.top + k->y);
}

void PaintMenuBar(Canvas& c, const Window& w, int width) {
  int h = MenuBarHeight(w);
  FillRect(c, 0, 0, width, h, SysColor(COLOR_MENU));
  HLine(c, 0, width, h - 1, kLight);
  // Each title takes its text width plus 12 pixels, 6 on either side: widths 20 and 30 give cells
  // 0-32 and 32-74. PaintOpenMenu and MenuClick repeat this sum, so a change here must be made
  // there too.
  int x = 6;
  HFONT font = SystemFont();
  for (size_t i = 0; i < w.menu.size(); ++i) {
    std::string s = StripMnemonic(w.menu[i].text);
    TextExtent te = MeasureText(font, s.data(), (int)s.size());
    if ((int)i == w.openMenu) FillRect(c, x - 6, 1, x + te.width + 6, h - 1, kSelect);
    DrawText(c, font, x, (h - te.height) / 2, s.data(), (int)s.size(), (int)i == w.openMenu ? kWhite : kBlack);
    x += te.width + 12;
  }
}

void PaintOpenMenu(Canvas& c, const Window& w) {
  // An index outside the menu, such as the -1 that MenuClick stores for a closed menu, draws
  // nothing.
  if (w.openMenu < 0 || w.openMenu >= (int)w.menu.size()) return;
  HFONT font = SystemFont();
  int x = 0;
  for (int i = 0; i < w.openMenu; ++i) {
    std::string s = StripMnemonic(w.menu[i].text);
    x += MeasureText(font, s.data(), (int)s.size()).width + 12;
  }
  const auto& items = w.menu[w.openMenu].items;
  int ih = ItemHeight(font) + 2, width = 60;
  for (const MenuEntry& e : items) {
    std::string s = StripMnemonic(e.text);
    // The 40 extra pixels leave 20 on the left, where the text starts, and 20 on the right.
    width = std::max(width, MeasureText(font, s.data(), (int)s.size()).width + 40);
  }
  int top = MenuBarHeight(w), y = top + 2;
  int height = 4;
  // An entry with empty text is a separator 8 pixels tall. Two items of 18 around a separator give
  // 4 + 18 + 8 + 18 = 48, the 4 being the top and bottom edges. MenuClick walks the same heights.
  for (const MenuEntry& e : items) height += e.text.empty() ? 8 : ih;
  FillRect(c, x, top, x + width, top + height, SysColor(COLOR_MENU));
  Edge(c, x, top, x + width, top + height, true);
  for (const MenuEntry& e : items) {
    if (e.text.empty()) {
      HLine(c, x + 3, x + width - 3, y + 3, kShadow);
      HLine(c, x + 3, x + width - 3, y + 4, kLight);
      y += 8;
      continue;
    }
    std::string s = StripMnemonic(e.text);
    DrawText(c, font, x + 20, y + 1, s.data(), (int)s.size(), kBlack);
    y += ih;
  }
}

}  // namespace

// Marks the top-level window above hwnd, since painting works on whole top-level windows. An
// unknown handle is ignored. The climb happens before DirtyLock is taken, so no lookup runs while
// that lock is held.
void MarkDirty(HWND hwnd) {
  WindowPtr w = Find(hwnd);
  while (w && w->child) w = Find(w->parent);
  if (!w) return;
  std::lock_guard<std::mutex> hold(DirtyLock());
  DirtySet().insert(w->handle);
}

// Tests and clears the mark in one step. Repaint calls it before painting, so a mark made
// meanwhile survives for the next round.
bool TakeDirty(HWND hwnd) {
  std::lock_guard<std::mutex> hold(DirtyLock());
  return DirtySet().erase(hwnd) != 0;
}

// The clip is the only bounds check before pixels are written, so each canvas's clip must lie
// inside its buffer.
void FillRect(Canvas& c, int x0, int y0, int x1, int y1, uint32_t color) {
  x0 = std::max<int>(x0, c.clip.left);
  y0 = std::max<int>(y0, c.clip.top);
  x1 = std::min<int>(x1, c.clip.right);
  y1 = std::min<int>(y1, c.clip.bottom);
  for (int y = y0; y < y1; ++y) std::fill(c.Row(y) + x0, c.Row(y) + x1, color);
}

// Holds the window lock for the whole pass, so the tree, texts and items cannot be changed by
// other threads that honour it. The order of the passes sets what covers what: menu bar,
// background, children, dropped lists, open menu.
void PaintTopLevel(const WindowPtr& w, std::vector<uint32_t>& pixels, int& width, int& height) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  RECT cl = ClientRectInWindow(*w);
  int menu = MenuBarHeight(*w);
  // At least one pixel each way, so a window without a client area still gives a usable buffer.
  width = std::max<int>(1, cl.right - cl.left);
  height = std::max<int>(1, cl.bottom - cl.top + menu);
  // Must come before pixels.data() is stored in the canvas, since assign may move the buffer.
  pixels.assign((size_t)width * height, kFace);
  Canvas c;
  c.pixels = pixels.data();
  c.width = width;
  c.height = height;
  c.stride = width;
  c.clip = {0, 0, width, height};
  if (menu) PaintMenuBar(c, *w, width);
  // The canvas origin is the client's top-left less the menu bar; paint the
  // window itself with its frame outside the canvas.
  Canvas body = c;
  // Leaves out the menu bar, so a child placed at a negative y cannot paint over it.
  body.clip = {0, menu, width, height};
  uintptr_t brush = (uintptr_t)w->cls->background;
  uint32_t bg = brush >= 1 && brush <= 31 ? SysColor((int)brush - 1) : kFace;
  FillRect(body, 0, menu, width, height, bg);
  std::vector<HWND> kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (WindowPtr k = Find(*it)) PaintWindow(body, k, k->x, menu + k->y, body.clip);
  for (HWND h : kids)
    if (WindowPtr k = Find(h)) PaintDropped(body, k, k->x, menu + k->y);
  // Uses c and comes last, so the popup lies over every control and dropped list.
  if (menu) PaintOpenMenu(c, *w);
}

// Writes an uncompressed 24-bit BMP. Returns 0 on success and -1 when opening, writing or closing
// fails; a failed write leaves the partial file behind.
int WriteBmp(const char* path, const uint32_t* pixels, int width, int height) {
  FILE* f = fopen(path, "wb");
  if (!f) return -1;
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes (15 + 3) & ~3 =
  // 16.
  int rowBytes = (width * 3 + 3) & ~3;
  uint32_t imageSize = (uint32_t)rowBytes * height;
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = (uint8_t)(v >> (8 * i));
  };
  put32(2, 54 + imageSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)width);
  // A positive height means that the rows are stored bottom-up, which is why the loop below starts
  // with the last one.
  put32(22, (uint32_t)height);
  header[26] = 1;
  header[28] = 24;
  put32(34, imageSize);
  put32(38, 2835);
  put32(42, 2835);
  bool ok = fwrite(header, 1, 54, f) == 54;
  // Zero-filled once; the padding bytes at the end are never written again and stay zero.
  std::vector<uint8_t> row(rowBytes, 0);
  for (int y = height - 1; y >= 0 && ok; --y) {
    const uint32_t* src = pixels + (size_t)y * width;
    for (int x = 0; x < width; ++x) {
      // BMP stores blue, green, red, and blue is the low byte of a 0x00RRGGBB pixel.
      row[x * 3 + 0] = (uint8_t)src[x];
      row[x * 3 + 1] = (uint8_t)(src[x] >> 8);
      row[x * 3 + 2] = (uint8_t)(src[x] >> 16);
    }
    ok = fwrite(row.data(), 1, rowBytes, f) == (size_t)rowBytes;
  }
  // Buffered data may reach the disk only here, so a failing close counts as a failed write.
  if (fclose(f) != 0) ok = false;
  return ok ? 0 : -1;
}

}  // namespace zp::ui

namespace zp {

// Paints into a buffer of its own and needs no SDL window. Returns -1 for an unknown handle, a
// child window or a null path, and leaves the dirty mark alone.
int SaveWindowImage(HWND hwnd, const char* path) {
  ui::WindowPtr w = ui::Find(hwnd);
  if (!w || w->child || !path) return -1;
  std::vector<uint32_t> pixels;
  int width, height;
  ui::PaintTopLevel(w, pixels, width, height);
  return ui::WriteBmp(path, pixels.data(), width, height);
}

}  // namespace zp
