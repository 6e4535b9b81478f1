// The built-in child controls: STATIC, BUTTON (push button, check box, group
// box), EDIT (single-line, and multi-line with a vertical scroll bar),
// COMBOBOX (drop-down list) and LISTBOX. They keep their state in the window
// record and notify their parent with WM_COMMAND.
#include "user_internal.h"

#include <algorithm>
#include <cstring>

namespace zp::ui {
namespace {

// Runs the window procedures of the built-in controls: each looks up its record by handle, acts on
// the messages it knows, and passes others to DefWindowProcA. The combo box and the list box first
// offer a message to ListMessage, which edits the item list and selection for both. User actions
// change the record first and then reach the parent through a synchronous WM_COMMAND, so its
// handler already sees the new state. Those sends happen after the Lock() blocks have closed,
// since the parent may run any code.
void Notify(const WindowPtr& w, WORD code) {
  if (!w->child || !w->parent) return;
  SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), (LPARAM)w->handle);
}

HFONT FontOf(const Window& w) { return w.font ? w.font : SystemFont(); }

// The buffer size is not known here, so the caller must provide the item's length plus one byte
// for the terminator. The returned length leaves the terminator out, and a null buffer just asks
// for it.
LRESULT CopyItem(const std::vector<std::string>& items, WPARAM index, LPARAM buffer, LRESULT err) {
  if (index >= items.size()) return err;
  if (buffer) memcpy((char*)buffer, items[index].c_str(), items[index].size() + 1);
  return (LRESULT)items[index].size();
}

// Messages shared by the combo box and the list box, with CB_ or LB_ numbers.
struct ListMessages {
  UINT add, insert, remove, reset, setcur, getcur, gettext, gettextlen, getcount, initstorage;
  LRESULT err;
};
// The initialisers are positional and must follow the field order of ListMessages; two swapped
// numbers would still compile.
const ListMessages kCombo = {CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,
                             CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CB_INITSTORAGE, CB_ERR};
const ListMessages kList = {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,
                            LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LB_INITSTORAGE, LB_ERR};

// Returns false for a message outside the table and then leaves *result unset, so callers may read
// it only after true.
bool ListMessage(const WindowPtr& w, const ListMessages& m, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  auto& items = w->items;
  if (msg == m.add) {
    items.push_back(lp ? (const char*)lp : "");
    *result = (LRESULT)items.size() - 1;
  } else if (msg == m.insert) {
    // A negative index, or one past the end, appends.
    size_t at = (int)wp < 0 || wp > items.size() ? items.size() : wp;
    items.insert(items.begin() + at, lp ? (const char*)lp : "");
    // Keeps the same item selected: with item 2 selected, an insert at 1 moves the selection to 3.
    // No selection (-1) stays -1.
    if (w->cursel >= (int)at) ++w->cursel;
    *result = (LRESULT)at;
  } else if (msg == m.remove) {
    if (wp >= items.size()) {
      *result = m.err;
    } else {
      items.erase(items.begin() + wp);
      // Deleting the selected item clears the selection; deleting item 1 while 3 is selected moves
      // it to 2.
      if (w->cursel == (int)wp) w->cursel = -1;
      else if (w->cursel > (int)wp) --w->cursel;
      *result = (LRESULT)items.size();
    }
  } else if (msg == m.reset) {
    items.clear();
    w->cursel = -1;
    w->topIndex = 0;
    *result = 0;
  } else if (msg == m.setcur) {
    // An index of -1 clears the selection, yet returns the error value like any other index out of
    // range.
    if ((int)wp < 0 || wp >= items.size()) {
      w->cursel = -1;
      *result = m.err;
    } else {
      w->cursel = (int)wp;
      *result = (LRESULT)wp;
    }
  } else if (msg == m.getcur) {
    *result = w->cursel;
  } else if (msg == m.gettext) {
    *result = CopyItem(items, wp, lp, m.err);
  } else if (msg == m.gettextlen) {
    *result = wp < items.size() ? (LRESULT)items[wp].size() : m.err;
  } else if (msg == m.getcount) {
    *result = (LRESULT)items.size();
  } else if (msg == m.initstorage) {
    // The count is room for further items, on top of those already held.
    items.reserve(items.size() + wp);
    *result = (LRESULT)items.capacity();
  } else {
    return false;
  }
  MarkDirty(w->handle);
  return true;
}

// Counts whole rows only, so 50 pixels with 16-pixel items give 3. The minimum of one keeps
// scrolling usable in a box lower than one item.
int ListVisibleRows(const Window& w) {
  RECT c = ClientRectInWindow(w);
  return std::max(1, (int)(c.bottom - c.top) / ItemHeight(FontOf(w)));
}

}  // namespace

int ItemHeight(HFONT font) { return MeasureText(font, "Ag", 2).height + 2; }

int EditLineCount(const Window& w) {
  // A text that ends with a line break has an empty last line.
  return 1 + (int)std::count(w.text.begin(), w.text.end(), '\n');
}

// Two pixels of the client height are not available to text: 100 pixels with 16-pixel lines give
// 98 / 16 = 6. The inner max prevents a division by zero.
int EditVisibleLines(const Window& w) {
  RECT c = ClientRectInWindow(w);
  int lh = MeasureText(FontOf(w), "Ag", 2).height;
  return std::max(1, (int)(c.bottom - c.top - 2) / std::max(1, lh));
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) {
    WindowPtr w = Find(hwnd);
    if (w && (w->style & SS_NOTIFY)) Notify(w, 0);
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowPtr w = Find(hwnd);
  if (!w) return 0;
  DWORD type = w->style & BS_TYPEMASK;
  switch (msg) {
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK:
      w->check = (int)wp;
      MarkDirty(hwnd);
      return 0;
    // Combines the check value with 4 for pressed, so a checked button held down returns 5.
    case BM_GETSTATE: return w->check | (w->pressed ? 4 : 0);
    case BM_SETSTATE:
      w->pressed = wp != 0;
      MarkDirty(hwnd);
      return 0;
    // Mouse release and the space key both end up here, which keeps the toggle and the
    // notification in one place. Only BS_AUTOCHECKBOX toggles itself.
    case BM_CLICK:
      if (type == BS_AUTOCHECKBOX) w->check = !w->check;
      MarkDirty(hwnd);
      Notify(w, BN_CLICKED);
      return 0;
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) break;
      w->pressed = true;
      SetFocus(hwnd);
      MarkDirty(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      // A release counts only if the press began on this button.
      if (!w->pressed) break;
      w->pressed = false;
      MarkDirty(hwnd);
      int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      // Releasing outside the button cancels the click, though the pressed look is already
      // cleared.
      if (x >= 0 && y >= 0 && x < w->w && y < w->h) SendMessageA(hwnd, BM_CLICK, 0, 0);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE && type != BS_GROUPBOX) SendMessageA(hwnd, BM_CLICK, 0, 0);
      break;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowPtr w = Find(hwnd);
  if (!w) return 0;
  bool multi = (w->style & ES_MULTILINE) != 0;
  // Limits the first line so that the last page stays full: 10 lines with 4 visible allow 0 to 6,
  // and a text that fits stays at 0.
  auto scrollTo = [&](int top) {
    int maxTop = std::max(0, EditLineCount(*w) - EditVisibleLines(*w));
    w->topIndex = std::clamp(top, 0, maxTop);
    MarkDirty(hwnd);
  };
  switch (msg) {
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      w->topIndex = 0;  // a new text shows from its first line
      return r;
    }
    case WM_CHAR: {
      if (w->style & ES_READONLY) return 0;
      char c = (char)wp;
      {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (c == VK_BACK) {
          // Nothing changes on an empty text, so EN_CHANGE is not sent.
          if (w->text.empty()) return 0;
          w->text.pop_back();
        } else if (c == '\r' && multi) {
          w->text += "\r\n";
        } else if ((unsigned char)c >= 32) {
          // Typed characters go to the end of the text. The unsigned cast matters where char is
          // signed: Windows-1250 letters above 127 would otherwise compare as negative and be
          // dropped.
          w->text += c;
        } else {
          return 0;
        }
      }
      MarkDirty(hwnd);
      Notify(w, EN_CHANGE);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      if (!multi || !(w->style & WS_VSCROLL)) return 0;
      RECT c = ClientRectInWindow(*w);
      int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      // A click within the client width is on the text and only sets the focus.
      if (x < c.right - c.left) return 0;
      // The scroll bar: arrows at both ends, page steps around the thumb.
      int visible = EditVisibleLines(*w);
      int height = c.bottom - c.top;
      int arrow = GetSystemMetrics(SM_CXVSCROLL);
      if (y < arrow) scrollTo(w->topIndex - 1);
      else if (y >= height - arrow) scrollTo(w->topIndex + 1);
      else {
        int lines = EditLineCount(*w);
        int track = std::max(1, height - 2 * arrow);
        // The thumb's top is proportional to the first visible line. With height 200, arrows of
        // 16, 40 lines and topIndex 10, the track is 168 and the thumb starts at 16 + 42 = 58: a
        // click at 50 pages up, one at 100 pages down.
        int thumbTop = arrow + (lines > 0 ? track * w->topIndex / lines : 0);
        scrollTo(y < thumbTop ? w->topIndex - visible : w->topIndex + visible);
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (!multi) break;
      // One notch moves three lines, and a positive delta scrolls up. The cast to short keeps the
      // sign, and multiplying first preserves partial notches: a delta of 40 still gives one line.
      scrollTo(w->topIndex - 3 * (short)HIWORD(wp) / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN:
      if (!multi) break;
      if (wp == VK_UP) scrollTo(w->topIndex - 1);
      else if (wp == VK_DOWN) scrollTo(w->topIndex + 1);
      else if (wp == VK_PRIOR) scrollTo(w->topIndex - EditVisibleLines(*w));
      else if (wp == VK_NEXT) scrollTo(w->topIndex + EditVisibleLines(*w));
      else if (wp == VK_HOME) scrollTo(0);
      else if (wp == VK_END) scrollTo(EditLineCount(*w));
      return 0;
    case EM_LINESCROLL:
      scrollTo(w->topIndex + (int)lp);
      return TRUE;
    case EM_SCROLLCARET:
      // The line count lies beyond the last allowed top line, so the clamp in scrollTo shows the
      // last page.
      scrollTo(EditLineCount(*w));
      return TRUE;
    case EM_GETLINECOUNT: return EditLineCount(*w);
    case EM_GETFIRSTVISIBLELINE: return w->topIndex;
    case EM_SETSEL:
    case EM_GETSEL: return 0;
    case EM_SETREADONLY:
      if (wp) w->style |= ES_READONLY;
      else w->style &= ~ES_READONLY;
      MarkDirty(hwnd);
      return TRUE;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowPtr w = Find(hwnd);
  if (!w) return 0;
  LRESULT r;
  if (ListMessage(w, kCombo, msg, wp, lp, &r)) {
    // The closed box shows its text, which must follow the selection; without a selection it
    // becomes empty.
    if (msg == CB_SETCURSEL || msg == CB_RESETCONTENT) {
      std::lock_guard<std::recursive_mutex> hold(Lock());
      w->text = w->cursel >= 0 ? w->items[w->cursel] : std::string();
    }
    return r;
  }
  int itemHeight = ItemHeight(FontOf(*w));
  switch (msg) {
    case CB_SHOWDROPDOWN:
      w->dropped = wp != 0;
      MarkDirty(hwnd);
      return TRUE;
    case CB_GETDROPPEDSTATE: return w->dropped;
    case WM_LBUTTONDOWN: {
      int y = GET_Y_LPARAM(lp), x = GET_X_LPARAM(lp);
      SetFocus(hwnd);
      if (!w->dropped) {
        w->dropped = true;
        Notify(w, CBN_DROPDOWN);
      } else {
        // Clicks below the box pick an item of the open list.
        int index = (y - w->h) / itemHeight;
        // Closed before the notifications, so a parent that asks for the dropped state gets false.
        w->dropped = false;
        // The test of y against the box height is needed because division truncates towards zero:
        // 5 pixels above the list would also give index 0.
        if (y >= w->h && x >= 0 && x < w->w && index >= 0 && index < (int)w->items.size()) {
          {
            std::lock_guard<std::recursive_mutex> hold(Lock());
            w->cursel = index;
            w->text = w->items[index];
          }
          Notify(w, CBN_SELCHANGE);
          Notify(w, CBN_SELENDOK);
        } else {
          Notify(w, CBN_SELENDCANCEL);
        }
        Notify(w, CBN_CLOSEUP);
      }
      MarkDirty(hwnd);
      return 0;
    }
    case WM_KILLFOCUS:
      if (w->dropped) {
        w->dropped = false;
        Notify(w, CBN_SELENDCANCEL);
        Notify(w, CBN_CLOSEUP);
        MarkDirty(hwnd);
      }
      break;
    case WM_KEYDOWN: {
      int n = (int)w->items.size();
      int sel = w->cursel;
      // Without a selection sel is -1, so Down picks item 0. A key that cannot move the selection
      // goes to the default handler.
      if (wp == VK_DOWN && sel + 1 < n) ++sel;
      else if (wp == VK_UP && sel > 0) --sel;
      else if (wp == VK_RETURN && w->dropped) {
        // Enter replays a click on the top edge of the selected row. With a box height of 24,
        // 16-pixel items and selection 2, y is 56 and (56 - 24) / 16 gives 2 again. Without a
        // selection it picks the first item, or cancels if the list is empty.
        SendMessageA(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(1, w->h + itemHeight * std::max(0, sel)));
        return 0;
      } else break;
      if (sel != w->cursel) {
        {
          std::lock_guard<std::recursive_mutex> hold(Lock());
          w->cursel = sel;
          w->text = w->items[sel];
        }
        Notify(w, CBN_SELCHANGE);
        // With the list closed an arrow key is already the final choice; with it open, Enter or a
        // click confirms.
        if (!w->dropped) Notify(w, CBN_SELENDOK);
        MarkDirty(hwnd);
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowPtr w = Find(hwnd);
  if (!w) return 0;
  LRESULT r;
  if (ListMessage(w, kList, msg, wp, lp, &r)) return r;
  int rows = ListVisibleRows(*w);
  auto scrollTo = [&](int top) {
    w->topIndex = std::clamp(top, 0, std::max(0, (int)w->items.size() - rows));
    MarkDirty(hwnd);
  };
  switch (msg) {
    case LB_GETTOPINDEX: return w->topIndex;
    case LB_SETTOPINDEX:
      scrollTo((int)wp);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      RECT c = ClientRectInWindow(*w);
      int y = GET_Y_LPARAM(lp) - c.top;
      // Rows count from the first visible item: y 35 with 16-pixel rows and topIndex 4 gives 4 + 2
      // = 6. A click below the last item leaves the selection alone.
      int index = w->topIndex + y / ItemHeight(FontOf(*w));
      if (y >= 0 && index < (int)w->items.size()) {
        w->cursel = index;
        MarkDirty(hwnd);
        if (w->style & LBS_NOTIFY) Notify(w, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (w->style & LBS_NOTIFY) Notify(w, LBN_DBLCLK);
      return 0;
    case WM_MOUSEWHEEL:
      scrollTo(w->topIndex - 3 * (short)HIWORD(wp) / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN: {
      int n = (int)w->items.size();
      int sel = w->cursel;
      if (wp == VK_DOWN && sel + 1 < n) ++sel;
      else if (wp == VK_UP && sel > 0) --sel;
      else break;
      w->cursel = sel;
      // Scrolls just far enough to show the selection: with 5 rows from item 0, moving to item 5
      // makes item 1 the top.
      if (sel < w->topIndex) scrollTo(sel);
      else if (sel >= w->topIndex + rows) scrollTo(sel - rows + 1);
      MarkDirty(hwnd);
      if (w->style & LBS_NOTIFY) Notify(w, LBN_SELCHANGE);
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Walks the window tree with an explicit stack of handles. Find returns null for a destroyed
// window, so stale handles are skipped; a null result means no list is open.
HWND DroppedCombo(HWND topLevel) {
  std::vector<HWND> stack = {topLevel};
  while (!stack.empty()) {
    WindowPtr w = Find(stack.back());
    stack.pop_back();
    if (!w) continue;
    if (w->kind == KIND_COMBOBOX && w->dropped) return w->handle;
    stack.insert(stack.end(), w->children.begin(), w->children.end());
  }
  return nullptr;
}

}  // namespace zp::ui
