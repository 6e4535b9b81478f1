// Device contexts, 32-bit DIB sections and text output into them.
#include "user_internal.h"
#include "gdi_internal.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// Keeps device contexts and 32-bit bitmaps in two maps keyed by handle and draws text into the
// bitmaps. A caller creates a memory DC and a DIB section, joins them with SelectObject, and
// ExtTextOutA then renders through zp::ui into the pixels. One non-recursive mutex in GdiState
// guards both maps. Code holding it may take the font lock, as SelectObject does through
// SystemFont, so the font code must not take this one while holding its own. Handles for DCs,
// bitmaps and fonts come from one counter, so a value names just one object.
struct Bitmap {
  int width = 0, height = 0;
  bool topDown = false;
  uint32_t* bits = nullptr;
  int selectedIn = 0;  // DCs holding it
};

// A null bitmap stands for the stock bitmap and a null font for the system font, so a new DC needs
// no objects.
struct Dc {
  HWND window = nullptr;  // window DCs: the window, or none for the screen
  bool memory = false;
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ font = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
};

struct GdiState {
  std::mutex lock;
  std::map<uintptr_t, Bitmap> bitmaps;
  std::map<uintptr_t, Dc> dcs;
  HGDIOBJ stockBitmap = nullptr;
};

GdiState& G() {
  static GdiState* s = new GdiState;
  return *s;
}

std::atomic<uintptr_t> g_NextHandle{0x00A00010};

// The caller must hold the lock and may use the pointer just while it does.
Dc* FindDc(HDC hdc) {
  auto it = G().dcs.find((uintptr_t)hdc);
  return it == G().dcs.end() ? nullptr : &it->second;
}

HDC NewDc(const Dc& proto) {
  HDC h = (HDC)zp::gdi::NewHandle();
  std::lock_guard<std::mutex> hold(G().lock);
  G().dcs[(uintptr_t)h] = proto;
  return h;
}

}  // namespace

namespace zp::gdi {
// Takes no lock, which lets the font code call it while holding its own.
HGDIOBJ NewHandle() { return (HGDIOBJ)g_NextHandle.fetch_add(4); }
}  // namespace zp::gdi

int WINAPI MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // 64 bits hold any product of two ints. 5 * 3 / 2 gives 7 remainder 1, and twice 1 reaches 2, so
  // the result is 8; -5 * 3 / 2 gives -8.
  long long p = (long long)a * b;
  long long q = p / c, r = p % c;
  // Round half away from zero.
  if (2 * std::llabs(r) >= std::llabs((long long)c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return (int)q;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  Dc d;
  d.memory = true;
  return NewDc(d);
}

BOOL WINAPI DeleteDC(HDC hdc) {
  std::lock_guard<std::mutex> hold(G().lock);
  Dc* d = FindDc(hdc);
  if (!d) return FALSE;
  auto b = G().bitmaps.find((uintptr_t)d->bitmap);
  // Gives up the hold on the bitmap, or DeleteObject would go on refusing it.
  if (b != G().bitmaps.end()) --b->second.selectedIn;
  G().dcs.erase((uintptr_t)hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  Dc d;
  d.window = hwnd;
  return NewDc(d);
}

int WINAPI ReleaseDC(HWND hwnd, HDC hdc) {
  {
    // The lock is released at the end of this block because DeleteDC takes it again.
    std::lock_guard<std::mutex> hold(G().lock);
    Dc* d = FindDc(hdc);
    if (!d || d->memory) return 0;
  }
  return DeleteDC(hdc) ? 1 : 0;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
  bool font = zp::ui::IsFont(object);
  std::lock_guard<std::mutex> hold(G().lock);
  Dc* d = FindDc(hdc);
  if (!d || !object) return nullptr;
  if (font) {
    HGDIOBJ old = d->font ? d->font : (HGDIOBJ)zp::ui::SystemFont();
    d->font = object;
    return old;
  }
  auto b = G().bitmaps.find((uintptr_t)object);
  bool stock = object == G().stockBitmap;
  if ((b == G().bitmaps.end() && !stock) || !d->memory) return nullptr;
  HGDIOBJ old = d->bitmap;
  auto ob = G().bitmaps.find((uintptr_t)old);
  // The old bitmap is released before the new one is counted, so selecting the same one again
  // leaves its count unchanged.
  if (ob != G().bitmaps.end()) --ob->second.selectedIn;
  d->bitmap = stock ? nullptr : object;
  if (!stock) ++b->second.selectedIn;
  // The stock handle gives the caller something to select back: selecting it stores null and drops
  // the bitmap's count, which in turn lets DeleteObject free the bitmap.
  if (!old) {
    if (!G().stockBitmap) G().stockBitmap = zp::gdi::NewHandle();
    old = G().stockBitmap;
  }
  return old;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  {
    std::lock_guard<std::mutex> hold(G().lock);
    auto b = G().bitmaps.find((uintptr_t)object);
    if (b != G().bitmaps.end()) {
      if (b->second.selectedIn > 0) return FALSE;
      free(b->second.bits);
      G().bitmaps.erase(b);
      return TRUE;
    }
    for (auto& d : G().dcs)
      if (d.second.font == object) return FALSE;
  }
  return zp::ui::DeleteFontObject(object) ? TRUE : FALSE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    default: return 0;
  }
}

int WINAPI SetMapMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> hold(G().lock);
  if (!FindDc(hdc) || mode != MM_TEXT) return 0;
  return MM_TEXT;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  std::lock_guard<std::mutex> hold(G().lock);
  Dc* d = FindDc(hdc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->textColor;
  d->textColor = color;
  return old;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  std::lock_guard<std::mutex> hold(G().lock);
  Dc* d = FindDc(hdc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->bkColor;
  d->bkColor = color;
  return old;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> hold(G().lock);
  Dc* d = FindDc(hdc);
  if (!d || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = d->bkMode;
  d->bkMode = mode;
  return old;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  std::lock_guard<std::mutex> hold(G().lock);
  Dc* d = FindDc(hdc);
  // 0 is a valid alignment, so failure needs another value.
  if (!d) return 0xFFFFFFFFu;
  UINT old = d->align;
  d->align = align;
  return old;
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biWidth > 16384 || std::labs(h.biHeight) > 16384)
    return nullptr;
  Bitmap b;
  b.width = h.biWidth;
  b.height = (int)std::labs(h.biHeight);
  b.topDown = h.biHeight < 0;
  // Rows of 32-bit pixels need no padding. The caller draws through this pointer, but the bitmap
  // owns the memory until DeleteObject frees it.
  b.bits = (uint32_t*)calloc((size_t)b.width * b.height, 4);
  if (!b.bits) return nullptr;
  HBITMAP handle = (HBITMAP)zp::gdi::NewHandle();
  std::lock_guard<std::mutex> hold(G().lock);
  G().bitmaps[(uintptr_t)handle] = b;
  if (bits) *bits = b.bits;
  return handle;
}

namespace {

// Takes the lock itself, so callers must have let go of it.
HFONT DcFont(HDC hdc) {
  std::lock_guard<std::mutex> hold(G().lock);
  Dc* d = FindDc(hdc);
  return d && d->font ? (HFONT)d->font : zp::ui::SystemFont();
}

}  // namespace

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
  {
    std::lock_guard<std::mutex> hold(G().lock);
    if (!FindDc(hdc) || !size || count < 0 || (!text && count)) return FALSE;
  }
  zp::ui::TextExtent e = zp::ui::MeasureText(DcFont(hdc), text, count);
  size->cx = e.width;
  size->cy = e.height;
  return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics) {
  {
    std::lock_guard<std::mutex> hold(G().lock);
    if (!FindDc(hdc) || !metrics) return FALSE;
  }
  zp::ui::FontMetrics(DcFont(hdc), metrics);
  return TRUE;
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                        const INT* dx) {
  Dc dc;
  Bitmap bm;
  {
    std::lock_guard<std::mutex> hold(G().lock);
    Dc* d = FindDc(hdc);
    if (!d) return FALSE;
    // Copies are taken so that measuring and drawing run without the lock; the copied pixel
    // pointer still refers to the bitmap's own memory.
    dc = *d;
    auto b = G().bitmaps.find((uintptr_t)d->bitmap);
    if (b == G().bitmaps.end()) return d->memory ? TRUE : FALSE;  // nothing to draw into
    bm = b->second;
  }
  if (!text) count = 0;
  zp::ui::Canvas c;
  c.width = bm.width;
  c.height = bm.height;
  if (bm.topDown) {
    c.pixels = bm.bits;
    c.stride = bm.width;
  } else {
    // Bottom-up images store the last row first. With width 4 and height 3 the top row starts at
    // bits + 8, and the stride of -4 walks back to bits.
    c.pixels = bm.bits + (size_t)(bm.height - 1) * bm.width;
    c.stride = -bm.width;
  }
  c.clip = {0, 0, bm.width, bm.height};
  HFONT font = dc.font ? (HFONT)dc.font : zp::ui::SystemFont();
  zp::ui::TextExtent e = zp::ui::MeasureText(font, text, (int)count);
  // TA_CENTER contains the TA_RIGHT bit, so it is tested first and as a whole. With text 30 wide,
  // x = 100 becomes 85 when centred and 70 when right-aligned.
  if ((dc.align & TA_CENTER) == TA_CENTER) x -= e.width / 2;
  else if (dc.align & TA_RIGHT) x -= e.width;
  if ((dc.align & TA_BASELINE) == TA_BASELINE) y -= e.ascent;
  else if (dc.align & TA_BOTTOM) y -= e.height;
  uint32_t bk = zp::ui::FromColorRef(dc.bkColor);
  if (rect && (options & ETO_OPAQUE)) zp::ui::FillRect(c, rect->left, rect->top, rect->right, rect->bottom, bk);
  if (rect && (options & ETO_CLIPPED)) {
    c.clip = {std::max<LONG>(0, rect->left), std::max<LONG>(0, rect->top), std::min<LONG>(bm.width, rect->right),
              std::min<LONG>(bm.height, rect->bottom)};
    if (c.clip.right < c.clip.left || c.clip.bottom < c.clip.top) return TRUE;
  }
  if (dc.bkMode == OPAQUE) zp::ui::FillRect(c, x, y, x + e.width, y + e.height, bk);
  zp::ui::DrawText(c, font, x, y, text, (int)count, zp::ui::FromColorRef(dc.textColor));
  return TRUE;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  // A negative count would turn into a huge unsigned one in the cast.
  if (count < 0) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, (UINT)count, nullptr);
}
