// Fonts on FreeType with the DejaVu faces, text measuring and drawing into
// 0x00RRGGBB canvases, and the Windows-1250 conversions.
#include "user_internal.h"
#include "gdi_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

// Creates fonts, measures and draws Windows-1250 text, and converts such text to UTF-8.
// CreateFontA picks a face and a pixel size and stores a FontObject under a handle; MeasureText,
// DrawText and FontMetrics look it up and get each character's bitmap from GlyphFor, which renders
// it once and caches it. FreeType faces are shared between fonts, so the size is set again before
// each rendering. One non-recursive mutex guards the fonts and faces, and SystemFont takes it, so
// the other functions call SystemFont before locking.
const uint16_t kCp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

const char* const kFontDir = "/usr/share/fonts/truetype/dejavu/";
enum FaceKind { FACE_SANS, FACE_SANS_BOLD, FACE_MONO, FACE_MONO_BOLD, FACE_COUNT };
// Indexed by FaceKind, so the order must match the enum.
const char* const kFaceFiles[FACE_COUNT] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
                                            "DejaVuSansMono-Bold.ttf"};

// The coverage holds one byte per pixel, 0 to 255, row by row without padding. A glyph that could
// not be rendered keeps its zeros: it draws nothing and does not move the pen.
struct Glyph {
  int advance = 0;
  int left = 0, top = 0;  // bitmap offset from the pen on the baseline
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

// The glyph cache belongs to one font because size, slant and antialiasing are baked into the
// bitmaps.
struct FontObject {
  int face = FACE_SANS;
  int pixelSize = 16;  // em size in pixels
  bool italic = false, mono = false;
  int ascent = 0, descent = 0;
  std::map<uint32_t, Glyph> glyphs;
};

struct FontState {
  std::mutex lock;
  FT_Library library = nullptr;
  bool libraryFailed = false;
  FT_Face faces[FACE_COUNT] = {};
  std::map<uintptr_t, std::shared_ptr<FontObject>> fonts;
  HFONT systemFont = nullptr;
};

FontState& F() {
  static FontState* s = new FontState;
  return *s;
}

// Needs the font lock. Files are opened on first use, and a library that failed to start is not
// tried again. If the bold mono file does not open, the search goes on to mono and then to sans;
// null means that even sans, or the library itself, failed.
FT_Face FaceFor(int kind) {
  FontState& s = F();
  if (!s.library && !s.libraryFailed && FT_Init_FreeType(&s.library) != 0) {
    s.libraryFailed = true;
    s.library = nullptr;
  }
  if (!s.library) return nullptr;
  if (!s.faces[kind]) {
    std::string path = std::string(kFontDir) + kFaceFiles[kind];
    if (FT_New_Face(s.library, path.c_str(), 0, &s.faces[kind]) != 0) {
      s.faces[kind] = nullptr;
      // Fall back on the regular face of the same family, then on sans.
      if (kind == FACE_MONO_BOLD) return FaceFor(FACE_MONO);
      if (kind != FACE_SANS) return FaceFor(FACE_SANS);
    }
  }
  return s.faces[kind];
}

// An unknown or deleted handle gets the system font, so text still appears; null is possible just
// when there is no system font.
std::shared_ptr<FontObject> Lookup(HFONT font) {
  auto it = F().fonts.find((uintptr_t)font);
  if (it != F().fonts.end()) return it->second;
  auto sys = F().fonts.find((uintptr_t)F().systemFont);
  return sys != F().fonts.end() ? sys->second : nullptr;
}

void Prepare(FontObject& f, FT_Face face) {
  FT_Set_Pixel_Sizes(face, 0, (FT_UInt)f.pixelSize);
}

const Glyph& GlyphFor(FontObject& f, uint32_t cp) {
  auto it = f.glyphs.find(cp);
  if (it != f.glyphs.end()) return it->second;
  // Stored before loading, so a character that fails is cached as empty too. Map entries do not
  // move, so the reference outlives later insertions.
  Glyph& g = f.glyphs[cp];
  FT_Face face = FaceFor(f.face);
  if (!face) return g;
  Prepare(f, face);
  FT_UInt index = FT_Get_Char_Index(face, cp);
  FT_Int32 flags = FT_LOAD_DEFAULT | (f.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0) return g;
  // This slants the outline, so it has to come before rendering.
  if (f.italic) FT_GlyphSlot_Oblique(face->glyph);
  if (FT_Render_Glyph(face->glyph, f.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  // Advances are in 1/64 pixel and get rounded: 544, or 8.5 pixels, gives 576 >> 6 = 9.
  g.advance = (int)((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = (int)slot->bitmap.width;
  g.height = (int)slot->bitmap.rows;
  g.coverage.assign((size_t)g.width * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    const uint8_t* src = slot->bitmap.buffer + (ptrdiff_t)y * slot->bitmap.pitch;
    for (int x = 0; x < g.width; ++x) {
      // Monochrome rows pack eight pixels to a byte, leftmost in the top bit: x = 10 is bit 5 of
      // byte 1.
      uint8_t v = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[x >> 3] >> (7 - (x & 7))) & 1) * 255
                                                                 : src[x];
      g.coverage[(size_t)y * g.width + x] = v;
    }
  }
  return g;
}

HFONT NewFont(const FontObject& proto);

}  // namespace

namespace zp {

uint32_t Cp1250ToCodePoint(unsigned char c) { return c < 0x80 ? c : kCp1250High[c - 0x80]; }

std::string Cp1250ToUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
    uint32_t cp = Cp1250ToCodePoint(*p);
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xC0 | (cp >> 6));
      out += (char)(0x80 | (cp & 0x3F));
    } else {
      // Three bytes are enough since table entries have 16 bits. Byte 0x80 maps to 0x20AC and
      // becomes E2 82 AC.
      out += (char)(0xE0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace zp

namespace zp::ui {

HFONT SystemFont() {
  std::lock_guard<std::mutex> hold(F().lock);
  if (!F().systemFont) {
    FontObject proto;
    proto.pixelSize = 13;
    F().systemFont = NewFont(proto);
  }
  return F().systemFont;
}

TextExtent MeasureText(HFONT font, const char* text, int count) {
  if (!F().systemFont) SystemFont();
  std::lock_guard<std::mutex> hold(F().lock);
  TextExtent e = {0, 0, 0};
  std::shared_ptr<FontObject> f = Lookup(font);
  if (!f) return e;
  // Null text has no width but still gets the font's height.
  for (int i = 0; i < count && text; ++i) e.width += GlyphFor(*f, zp::Cp1250ToCodePoint((unsigned char)text[i])).advance;
  e.height = f->ascent + f->descent;
  e.ascent = f->ascent;
  return e;
}

int DrawText(Canvas& c, HFONT font, int x, int y, const char* text, int count, uint32_t color) {
  if (!F().systemFont) SystemFont();
  std::lock_guard<std::mutex> hold(F().lock);
  std::shared_ptr<FontObject> f = Lookup(font);
  if (!f || !text) return 0;
  // y is the top of the text cell, while glyph offsets count from the baseline, one ascent lower.
  int pen = x, baseline = y + f->ascent;
  uint32_t fr = (color >> 16) & 0xFF, fg = (color >> 8) & 0xFF, fb = color & 0xFF;
  for (int i = 0; i < count; ++i) {
    const Glyph& g = GlyphFor(*f, zp::Cp1250ToCodePoint((unsigned char)text[i]));
    int gx = pen + g.left, gy = baseline - g.top;
    for (int row = 0; row < g.height; ++row) {
      int py = gy + row;
      if (py < c.clip.top || py >= c.clip.bottom) continue;
      uint32_t* dst = c.Row(py);
      for (int col = 0; col < g.width; ++col) {
        int px = gx + col;
        if (px < c.clip.left || px >= c.clip.right) continue;
        uint32_t a = g.coverage[(size_t)row * g.width + col];
        if (!a) continue;
        uint32_t d = dst[px];
        // Blends by coverage with rounding: 100 over 200 at a = 64 gives (200 * 191 + 100 * 64 +
        // 127) / 255 = 175. Full coverage yields exactly the text colour.
        uint32_t r = (((d >> 16) & 0xFF) * (255 - a) + fr * a + 127) / 255;
        uint32_t gg = (((d >> 8) & 0xFF) * (255 - a) + fg * a + 127) / 255;
        uint32_t b = ((d & 0xFF) * (255 - a) + fb * a + 127) / 255;
        dst[px] = (r << 16) | (gg << 8) | b;
      }
    }
    pen += g.advance;
  }
  return pen - x;
}

void FontMetrics(HFONT font, TEXTMETRICA* m) {
  if (!F().systemFont) SystemFont();
  std::lock_guard<std::mutex> hold(F().lock);
  memset(m, 0, sizeof(*m));
  std::shared_ptr<FontObject> f = Lookup(font);
  if (!f) return;
  m->tmAscent = f->ascent;
  m->tmDescent = f->descent;
  m->tmHeight = f->ascent + f->descent;
  m->tmInternalLeading = std::max<LONG>(0, m->tmHeight - f->pixelSize);
  m->tmAveCharWidth = GlyphFor(*f, 'x').advance;
  int widest = 0;
  // The first call renders the printable ASCII range; later calls find it cached.
  for (uint32_t c = 32; c < 127; ++c) widest = std::max(widest, GlyphFor(*f, c).advance);
  m->tmMaxCharWidth = widest;
  m->tmWeight = (f->face == FACE_SANS_BOLD || f->face == FACE_MONO_BOLD) ? FW_BOLD : FW_NORMAL;
  m->tmItalic = f->italic;
  m->tmFirstChar = 32;
  m->tmLastChar = 255;
  m->tmDefaultChar = '?';
  m->tmBreakChar = ' ';
  m->tmPitchAndFamily = (f->face == FACE_MONO || f->face == FACE_MONO_BOLD) ? 0 : 1;  // bit 0: variable pitch
  m->tmCharSet = EASTEUROPE_CHARSET;
  m->tmDigitizedAspectX = m->tmDigitizedAspectY = 96;
}

bool IsFont(HGDIOBJ object) {
  std::lock_guard<std::mutex> hold(F().lock);
  return F().fonts.count((uintptr_t)object) != 0;
}

bool DeleteFontObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> hold(F().lock);
  // Reports success but keeps the font, since Lookup falls back on it.
  if (object == F().systemFont) return true;  // stock object
  return F().fonts.erase((uintptr_t)object) != 0;
}

}  // namespace zp::ui

namespace {

// The caller must hold the font lock. Ascent and descent are rounded up from 1/64 pixel; without a
// face, a 13-pixel font is split into 10 above the baseline and 3 below.
HFONT NewFont(const FontObject& proto) {
  auto f = std::make_shared<FontObject>(proto);
  FT_Face face = FaceFor(f->face);
  if (face) {
    Prepare(*f, face);
    f->ascent = (int)((face->size->metrics.ascender + 63) >> 6);
    f->descent = (int)((-face->size->metrics.descender + 63) >> 6);
  } else {
    f->ascent = f->pixelSize * 4 / 5;
    f->descent = f->pixelSize - f->ascent;
  }
  HFONT handle = (HFONT)zp::gdi::NewHandle();
  F().fonts[(uintptr_t)handle] = f;
  return handle;
}

}  // namespace

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                         DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  std::string name = faceName ? faceName : "";
  static const char* const kMonoNames[] = {"courier", "lucida console", "consolas", "fixedsys", "terminal",
                                           "dejavu sans mono", "monospace"};
  bool mono = (pitchAndFamily & 3) == FIXED_PITCH;
  // Prefixes are compared without regard to case, so "Courier New" counts as courier.
  for (const char* m : kMonoNames)
    if (strncasecmp(name.c_str(), m, strlen(m)) == 0) mono = true;
  bool bold = weight >= FW_SEMIBOLD;
  FontObject proto;
  proto.face = mono ? (bold ? FACE_MONO_BOLD : FACE_MONO) : (bold ? FACE_SANS_BOLD : FACE_SANS);
  proto.italic = italic != 0;
  proto.mono = quality == NONANTIALIASED_QUALITY;
  // FaceFor and NewFont both rely on this lock being held.
  std::lock_guard<std::mutex> hold(F().lock);
  FT_Face face = FaceFor(proto.face);
  // A negative height is the em size itself: -16 gives 16 pixels.
  if (height < 0) {
    proto.pixelSize = -height;
  } else if (height > 0) {
    // A positive height is the cell (ascent + descent) of the face.
    double cell = face ? (double)(face->ascender - face->descender) / face->units_per_EM : 1.2;
    // With the fallback ratio of 1.2 a height of 24 gives 20. The lower bound keeps tiny heights
    // from rounding to 0.
    proto.pixelSize = std::max(1, (int)std::lround(height / cell));
  } else {
    proto.pixelSize = 13;
  }
  // Limits the memory that a single cached glyph can take.
  if (proto.pixelSize > 1000) proto.pixelSize = 1000;
  return NewFont(proto);
}
