// Finding text drawn by the window layer in a saved window image: the text is
// rendered with the layer's own GDI in the same font and colours and its ink
// pixels are searched for with their exact values.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

// Pixels of a text in the controls' shared font, black on a background.
struct Pattern {
  int width = 0, height = 0;
  uint32_t background = 0xFFFFFF;  // 0x00RRGGBB
  std::vector<uint32_t> pixels;
};

inline Pattern RenderText(const char* text, COLORREF background = RGB(255, 255, 255)) {
  Pattern p;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "MS Sans Serif");
  SelectObject(dc, font);
  SIZE size;
  GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, background);
  TextOutA(dc, 0, 0, text, (int)strlen(text));
  p.background = GetRValue(background) << 16 | GetGValue(background) << 8 | GetBValue(background);
  p.width = size.cx;
  p.height = size.cy;
  p.pixels.assign((const uint32_t*)bits, (const uint32_t*)bits + size.cx * size.cy);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteObject(font);
  return p;
}

// A 24-bit BMP as 0x00RRGGBB rows, top first.
inline bool LoadBmp(const std::string& data, int* width, int* height, std::vector<uint32_t>* pixels) {
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
  auto u32 = [&](int at) { return (uint32_t)(uint8_t)data[at] | (uint32_t)(uint8_t)data[at + 1] << 8 |
                                  (uint32_t)(uint8_t)data[at + 2] << 16 | (uint32_t)(uint8_t)data[at + 3] << 24; };
  uint32_t offset = u32(10);
  *width = (int)u32(18);
  *height = (int)u32(22);
  if ((data[28] | data[29] << 8) != 24 || *width <= 0 || *height <= 0) return false;
  size_t row = ((size_t)*width * 3 + 3) & ~3u;
  if (data.size() < offset + row * *height) return false;
  pixels->resize((size_t)*width * *height);
  for (int y = 0; y < *height; ++y) {
    const uint8_t* src = (const uint8_t*)data.data() + offset + row * (*height - 1 - y);
    for (int x = 0; x < *width; ++x)
      (*pixels)[(size_t)y * *width + x] = src[3 * x] | src[3 * x + 1] << 8 | src[3 * x + 2] << 16;
  }
  return true;
}

// Where every ink pixel of the pattern is found with its exact value.
inline bool FindPattern(const Pattern& p, int width, int height, const std::vector<uint32_t>& image, int* fx, int* fy) {
  std::vector<int> ink;
  for (int i = 0; i < p.width * p.height; ++i)
    if ((p.pixels[i] & 0xFFFFFF) != p.background) ink.push_back(i);
  if (ink.size() < 20) return false;
  for (int y = 0; y + p.height <= height; ++y)
    for (int x = 0; x + p.width <= width; ++x) {
      bool match = true;
      for (int i : ink) {
        if (image[(size_t)(y + i / p.width) * width + x + i % p.width] != (p.pixels[i] & 0xFFFFFF)) {
          match = false;
          break;
        }
      }
      if (match) {
        *fx = x;
        *fy = y;
        return true;
      }
    }
  return false;
}

