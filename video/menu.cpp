/*
 * Animates a settings panel, draws it over the picture and lets keys change integer settings in
 * place through pointers. Reset comes first; Uruchom then makes the font and the state block and
 * ties slots to renderer and configuration variables. HandleKeys changes the state, the selection
 * or a setting, while Draw advances the animation by the clock and completes opening and closing.
 * The two meet in the shared s and g_Items.
 */
#include "video/menu.h"

#include <windows.h>
#include <d3d9.h>

#include <cmath>

#include "base/clock.h"
#include "base/errors.h"
#include "core/shell/config.h"
#include "pvr/renderer.h"
#include "video/d3d9.h"
#include "video/screenfont.h"

namespace MENU {

MenuItem g_Items[SLOT_COUNT];

namespace {

// The field order is fixed by the vertex format in RecordStateBlock, and the size is the stride
// passed to the draw call.
struct PanelVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
static_assert(sizeof(PanelVertex) == 20);

struct MenuState {
    int32_t state;
    int32_t progress;  // percent of the open size
    int32_t selected;
    int64_t stamp;     // PerfClock sample the animation has consumed up to
    int32_t blink;     // animation units (1/300 s) for the selected value's blinking
    IDirect3DDevice9* device;
    IDirect3DStateBlock9* stateBlock;
    HRESULT last;
};
MenuState s;
ScreenFont g_Font;

// Kind 0 marks a slot empty; both the selection keys and Draw step over it.
void ClearSlots() {
    for (MenuItem& item : g_Items) {
        item.kind = 0;
        item.minimum = item.maximum = 0;
        item.labels.ReleaseAll();
        item.setting = nullptr;
        item.caption = RefString();
    }
}

// Labels are looked up by value, so a slot needs maximum + 1 of them. The old ones are dropped
// first, so a repeated start does not double them. The setting's address is kept and must stay
// valid.
void Fill(int32_t slot, const char* caption, int32_t kind, int32_t maximum, int32_t* setting,
          std::initializer_list<const char*> labels) {
    MenuItem& item = g_Items[slot];
    item.kind = kind;
    item.minimum = 0;
    item.maximum = maximum;
    item.labels.ReleaseAll();
    for (const char* l : labels) item.labels.Push(l);
    item.setting = setting;
    item.caption = caption;
}

// Progress is left as it is, so a menu closed at 60 percent shrinks from there, in 0.2 s.
void StartClosing() {
    s.state = CLOSING;
    s.stamp = PerfClock::now;
}

int32_t Failed(const char* step) { return D3D9::Fail("MENU", step, s.last); }

int32_t RecordStateBlock() {
    IDirect3DDevice9* d = s.device;
    // Until EndStateBlock the state calls are recorded, not applied; Draw applies them all at
    // once.
    s.last = d->BeginStateBlock();
    if (FAILED(s.last)) return Failed("Uruchom/BeginStateBlock");
    D3D9::SetOverlayStates(d, D3DSHADE_GOURAUD, 1, D3DTA_DIFFUSE);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    s.last = d->EndStateBlock(&s.stateBlock);
    if (FAILED(s.last)) return Failed("Uruchom/EndStateBlock");
    return 0;
}

// A text with its black shadow one pixel down and to the right.
void Shadowed(float x, float y, uint32_t alpha, uint32_t rgb, const RefString& text) {
    // Alpha without colour bits is black; the shadow goes first so that the text covers it.
    g_Font.DrawText(x + 1, y + 1, alpha, text, 1.0f, 0);
    g_Font.DrawText(x, y, alpha | rgb, text, 1.0f, 0);
}

}  // namespace

// Forgets the state block without releasing it, so Release must come first if one exists.
void Reset(const RefString& face, int32_t pointSize, int32_t style) {
    s.state = CLOSED;
    s.progress = 0;
    s.selected = 0;
    s.stamp = 0;
    s.blink = 0;
    s.device = nullptr;
    s.stateBlock = nullptr;
    s.last = 0;
    ClearSlots();
    g_Font.SetFace(face, pointSize, style);
}

// Needs the Direct3D device to exist already, as the font and the state block are made on it.
int32_t Uruchom() {
    s.device = D3D9::GetDevice();
    int32_t r = g_Font.Create(s.device);
    if (r != 0) {
        ErrorChain::Add("MENU", "Uruchom: Czcionka");
        return r;
    }
    if ((r = RecordStateBlock())) return r;
    HOLLY::PVR::RendererOptions& o = HOLLY::PVR::g_RendererOptions;
    Fill(0, "sorting", 2, 2, &o.sorting, {"OFF", "ON", "Alternate"});
    Fill(1, "alpha tests", 1, 1, &o.alphaTests, {"OFF", "ON"});
    Fill(2, "Z-buffer writes", 1, 1, &o.zWrites, {"OFF", "ON"});
    Fill(3, "shadows", 2, 3, &o.shadows, {"OFF", "Z-fail #1", "Z-fail #2", "Z-pass"});
    Fill(4, "VMU LCD", 2, 3, &g_MainConfig.lcd, {"OFF", "Faint", "Normal", "Strong"});
    Fill(5, "wireframe", 1, 1, &o.wireframe, {"OFF", "ON"});
    Fill(6, "info1", 1, 1, &g_MainConfig.info1, {"OFF", "ON"});
    return 0;
}

void Release() {
    g_Font.ReleaseDeviceObjects();
    if (s.stateBlock) s.stateBlock->Release();
    s.stateBlock = nullptr;
}

int32_t IsOpen() { return s.state != CLOSED; }
int32_t GetState() { return s.state; }
int32_t GetProgress() { return s.progress; }
int32_t GetSelected() { return s.selected; }

// Gives an empty text for an item with no labels or no setting. With four labels, -1 shows the
// first and 9 the last; the setting itself is not corrected.
RefString ValueText(const MenuItem& item) {
    int32_t n = item.labels.Count();
    if (n == 0 || !item.setting) return RefString();
    int32_t v = *item.setting;
    if (v < 0) v = 0;
    if (v >= n) v = n - 1;
    return item.labels.At(v);
}

void HandleKeys(uint32_t bits) {
    // F12 is handled alone: other bits in the same call are dropped, and while the menu is closing
    // it does nothing.
    if (bits & 0x400) {
        if (s.state == CLOSED) {
            s.state = OPENING;
            s.progress = 0;
            // Restarting the stamp keeps time spent closed out of the opening animation.
            s.stamp = PerfClock::now;
        } else if (s.state != CLOSING) {
            StartClosing();
        }
        return;
    }
    if (s.state == CLOSED) return;
    if (bits & 0x1) {
        // Looks for the nearest filled slot above; if there is none the selection stays, with no
        // wrap to the other end.
        for (int32_t i = s.selected - 1; i >= 0; --i)
            if (g_Items[i].kind != 0) {
                s.selected = i;
                break;
            }
    }
    if (bits & 0x2) {
        for (int32_t i = s.selected + 1; i < SLOT_COUNT; ++i)
            if (g_Items[i].kind != 0) {
                s.selected = i;
                break;
            }
    }
    if (bits & 0xC) {
        MenuItem& item = g_Items[s.selected];
        if (item.setting) {
            int32_t& v = *item.setting;
            // Left and Right both flip a toggle, while a range moves one step and stops at its
            // ends.
            if (item.kind == 1) v ^= 1;
            else if (item.kind == 2) {
                if ((bits & 0x8) && v > item.minimum) --v;
                else if ((bits & 0x4) && v < item.maximum) ++v;
            }
        }
    }
    if (bits & 0x30) StartClosing();
}

int32_t Draw(D3D9::DisplayMode* mode) {
    // Animation units of 1/300 s, at most one second's worth a frame; the
    // rest of the time carries over to the next frames.
    int64_t freq = PerfClock::frequency > 0 ? PerfClock::frequency : 1;
    // With 3,000,000 ticks a second, 55,000 elapsed ticks give 5 units; the stamp then advances by
    // 50,000 and the other 5,000 count next time.
    int64_t elapsed = PerfClock::now - s.stamp;
    int32_t u;
    if (elapsed <= 0) u = 0;
    else if (elapsed >= freq) u = 300;
    else u = (int32_t)(elapsed * 300 / freq);
    s.stamp += (int64_t)u * freq / 300;
    s.blink += u;
    if (s.state == OPENING) {
        // One unit is one percent, so opening fully takes 100/300 s, a third of a second.
        s.progress += u;
        if (s.progress >= 100) {
            s.progress = 100;
            s.state = OPEN;
        }
    } else if (s.state == CLOSING) {
        s.progress -= u;
        if (s.progress < 1) {
            s.progress = 0;
            s.state = CLOSED;
            return 0;
        }
    } else if (s.state == CLOSED) {
        return 0;
    }
    // Maps 0 to 100 percent onto a quarter sine wave, so growth slows towards the end: 50 percent
    // gives about 0.71.
    float sn = sinf((float)s.progress * 3.14159265f / 200.0f);
    int32_t W = mode->width, H = mode->height;
    // Fully open on 640 by 480 the panel is 512 by 384, with its corner at 64, 48.
    int32_t pw = (int32_t)((float)W * sn * 0.8f), ph = (int32_t)((float)H * sn * 0.8f);
    float left = (float)((W - pw) / 2), top = (float)((H - ph) / 2);
    D3DCOLOR panel = ((D3DCOLOR)(int32_t)(sn * 240.0f) << 24) | 0x808080;
    const PanelVertex v[4] = {{left, top, 0.9f, 1.0f, panel},
                              {(float)W - left, top, 0.9f, 1.0f, panel},
                              {left, (float)H - top, 0.9f, 1.0f, panel},
                              {(float)W - left, (float)H - top, 0.9f, 1.0f, panel}};
    if (s.stateBlock) s.stateBlock->Apply();
    s.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(PanelVertex));

    int32_t lh = g_Font.MeasureHeight("Jj", 1.0f) + 8;
    uint32_t alpha = (uint32_t)(int32_t)(sn * 255.0f) << 24;
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        const MenuItem& item = g_Items[i];
        if (item.kind == 0) continue;
        bool selected = i == s.selected;
        uint32_t rgb = selected ? 0xF0F0F0 : 0xD0D0D0;
        // Captions slide in from the left edge; fully open they end 40 pixels left of the middle.
        float x = (float)(int32_t)((float)(W / 2 - g_Font.MeasureWidth(item.caption, 1.0f) - 40) * sn);
        Shadowed(x, (float)(lh * (i + 1) + 39), alpha, rgb, item.caption);
        RefString value = ValueText(item);
        int32_t d = 0;
        // The arrows show once blink passes 37 and it restarts at 76, so a cycle lasts about a
        // quarter of a second.
        if (selected && s.blink > 37) {
            value = RefString("<<  ") + value + "  >>";
            d = g_Font.MeasureWidth("<<  ", 1.0f);
        }
        // Values slide in from the right edge to 32 pixels past the middle. Subtracting d, the
        // width of the left arrows, keeps the value itself from moving as they blink.
        float vx = (float)(W - d - (int32_t)((float)(W / 2 - 32) * sn));
        Shadowed(vx, (float)(lh * (i + 1) + 43), alpha, rgb, value);
        if (selected && s.blink >= 76) s.blink = 0;
    }
    return 0;
}

}  // namespace MENU
