// The CPU and FPU register windows: read-only views of the SH-4 register
// file, rewritten on Refresh while shown. Main thread only.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/controls.h"
#include "base/errors.h"
#include "base/text.h"
#include "sh4/debug.h"
#include "sh4/regwindows.h"
#include "sh4/sh4.h"

namespace {

// Deleted after the controls below, which are destroyed first at exit.
struct FontHolder {
    // Null until the first successful CreateFontA in OknoCPU::Utworz; later calls reuse the
    // handle.
    HFONT font = nullptr;
    ~FontHolder() {
        if (font) DeleteObject(font);
    }
};

// A window with its wrapper; the wrapper only parents the controls and is
// detached, not destroyed, when the window is closed.
struct Panel {
    HWND window = nullptr;
    // Follows WM_SHOWWINDOW and gates Refresh, so a hidden window costs no formatting.
    int32_t visible = 0;
    Control frame;
};

// Marks a wrapper that has no window. It differs from null, so WindowOf has to translate it before
// a handle is handed out.
HWND const kNoWindow = (HWND)(intptr_t)-1;

constexpr int32_t kRow = 16;  // row pitch and field height in both windows

inline HWND WindowOf(const Control& c) { return c.window == kNoWindow ? nullptr : c.window; }

// Returns the panel to its unopened state: Handle gives null, Refresh returns at once, and the
// wrapper holds the no-window mark instead of a stale handle.
void Forget(Panel& p) {
    if (p.window) CloseWindow(p.window);
    p.window = nullptr;
    p.visible = 0;
    p.frame.Attach(kNoWindow, kNoWindow, (HINSTANCE)(intptr_t)-1);
}

// A null font leaves the control's own font in place. Read-only fields still let the user select
// and copy the text.
void MakeField(EditBox& field, Control* parent, int32_t x, int32_t y, int32_t width, HFONT font) {
    field.Create(parent, x, y, width, kRow);
    if (font) field.SetFont(font);
    SendMessageA(field.window, EM_SETREADONLY, 1, 0);
}

// The label starts 2 pixels lower and is 2 shorter, so both end on the same line: at y = 2 the
// label spans 4 to 18 and the field 2 to 18.
void MakeLabel(Label& label, Control* parent, const char* name, int32_t x, int32_t y, int32_t width) {
    label.Create(parent, x, y + 2, width, kRow - 2);
    label.SetText(name);
}

// The owner's outer rectangle, or an empty one at the origin without an owner.
RECT OwnerRect(HWND parent) {
    // With the empty rectangle the CPU window lands at (10, 0) and the FPU window at (0, 10).
    RECT rect = {0, 0, 0, 0};
    if (!parent || !GetWindowRect(parent, &rect)) rect = RECT{0, 0, 0, 0};
    return rect;
}

// Returns 0 for success, the reverse of the truth value it tests. A system colour index plus one
// is the form Windows accepts in place of a brush.
int32_t RegisterPanelClass(const char* name, WNDPROC procedure, HINSTANCE instance) {
    return RegisterWindowClass(name, procedure, instance, (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1)) ? 0 : 1;
}

// Registers the class and creates the caption-only window owned by parent;
// null after adding the failing step to the error chain under module.
HWND CreatePanel(const char* module, const char* className, const char* title, WNDPROC procedure,
                 int32_t width, int32_t height, HINSTANCE instance, HWND parent) {
    if (RegisterPanelClass(className, procedure, instance) != 0) {
        ErrorChain::Add(module, "Utworz/RegisterClassEx");
        return nullptr;
    }
    // Width and height are outer sizes, caption and borders included. Without WS_VISIBLE the
    // window stays hidden at (0, 0) until PlaceAndShow, which leaves time to build the controls.
    HWND window = CreateWindowExA(0, className, title, WS_CAPTION, 0, 0, width, height, parent, nullptr,
                                  instance, nullptr);
    if (!window) ErrorChain::Add(module, "Utworz/CreateWindowEx");
    return window;
}

// Puts the window at (x, y) in screen coordinates and shows it.
void PlaceAndShow(HWND window, int32_t x, int32_t y, int showCommand) {
    // The flags make Windows ignore the zero size and the null insert-after handle, so just the
    // position changes.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Showing the window delivers WM_SHOWWINDOW, which triggers the first refresh, so the controls
    // must already exist here.
    ShowWindow(window, showCommand);
}

// Escape is swallowed so that it never reaches the default handling; a click
// focuses the window.
LRESULT PanelMessage(Panel& p, void (*refresh)(), HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SHOWWINDOW:
        // The flag has to be set before the refresh call, because Refresh returns at once while it
        // is zero.
        p.visible = wParam ? 1 : 0;
        if (p.visible) refresh();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) return 0;
        break;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// --- CPU window ---------------------------------------------------------------

enum class CpuFormat : uint8_t { Hex, Imask, Rm, Cause, Enable, Flag };

// The source pointer leads straight into the register file, so the tables never need rebuilding.
// The format says which bits to show, as several fields share FPSCR.
struct CpuField {
    const char* name;
    const uint32_t* source;
    CpuFormat format;
};

// The const alias keeps these windows from writing to the registers they show.
const Sh4Registers& r = g_Sh4Registers;

constexpr int32_t kControlCount = 13;
// The order here fixes both the field index and the row on screen; names, texts and layout all
// rely on it.
const CpuField kControlFields[kControlCount] = {
    {"GBR", &r.GBR, CpuFormat::Hex},   {"SR", &r.SR, CpuFormat::Hex},       {"SSR", &r.SSR, CpuFormat::Hex},
    {"SPC", &r.SPC, CpuFormat::Hex},   {"VBR", &r.VBR, CpuFormat::Hex},     {"SGR", &r.SGR, CpuFormat::Hex},
    {"DBR", &r.DBR, CpuFormat::Hex},   {"MACL", &r.MACL, CpuFormat::Hex},   {"MACH", &r.MACH, CpuFormat::Hex},
    {"PR", &r.PR, CpuFormat::Hex},     {"PC", &r.PC, CpuFormat::Hex},       {"FPSCR", &r.FPSCR, CpuFormat::Hex},
    {"FPUL", &r.FPUL, CpuFormat::Hex},
};
constexpr int32_t kStatusCount = 5;
const CpuField kStatusFields[kStatusCount] = {
    {"IMASK", &r.SR, CpuFormat::Imask},     {"RM", &r.FPSCR, CpuFormat::Rm},     {"Cause", &r.FPSCR, CpuFormat::Cause},
    {"Enable", &r.FPSCR, CpuFormat::Enable}, {"Flag", &r.FPSCR, CpuFormat::Flag},
};
const char* const kGeneralNames[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                       "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
const char* const kBankNames[8] = {"R0B", "R1B", "R2B", "R3B", "R4B", "R5B", "R6B", "R7B"};

// The bit is a mask, not a bit number; Refresh ANDs it with the source word.
struct CpuFlag {
    const char* name;
    const uint32_t* source;
    uint32_t bit;
};
constexpr int32_t kFlagCount = 12;
const CpuFlag kFlags[kFlagCount] = {
    {"MD", &r.SR, SR_MD},        {"RB", &r.SR, SR_RB},        {"BL", &r.SR, SR_BL},
    {"FD", &r.SR, SR_FD},        {"M", &r.SR, SR_M},          {"Q", &r.SR, SR_Q},
    {"S", &r.SR, SR_S},          {"T", &r.SR, SR_T},          {"FR", &r.FPSCR, FPSCR_FR},
    {"SZ", &r.FPSCR, FPSCR_SZ},  {"PR", &r.FPSCR, FPSCR_PR},  {"DN", &r.FPSCR, FPSCR_DN},
};

// 13 control + 16 general + 8 banked + 5 status = 42 fields.
constexpr int32_t kCpuFieldCount = kControlCount + 16 + 8 + kStatusCount;

// Must stay declared ahead of the controls, since statics in one file are destroyed in reverse
// order of declaration.
FontHolder cpuFont;
Panel cpu;
Label cpuLabels[kCpuFieldCount];
EditBox cpuFields[kCpuFieldCount];
CheckBox cpuFlags[kFlagCount];

// Field i: the control registers, R0-R15, the other bank, then the status fields.
const char* CpuFieldName(int32_t i) {
    // Each step subtracts the size of the group it passes. For i = 30, 30 - 13 = 17 and 17 - 16 =
    // 1, which gives R1B. The index must lie in 0 to 41, as nothing here checks it.
    if (i < kControlCount) return kControlFields[i].name;
    i -= kControlCount;
    if (i < 16) return kGeneralNames[i];
    i -= 16;
    if (i < 8) return kBankNames[i];
    return kStatusFields[i - 8].name;
}

// Bits from high to low as characters: letters[k] for a set bit, "-" for a clear one.
RefString BitLetters(uint32_t v, int32_t high, const char* letters) {
    // Room for seven letters and the terminator; the longest set passed in has six.
    char out[8];
    int32_t n = int32_t(std::strlen(letters));
    // For Cause, high is 17: a word of 0x11000 has bits 16 and 12 set and gives "-V---I".
    for (int32_t k = 0; k < n; ++k) out[k] = (v >> (high - k)) & 1 ? letters[k] : '-';
    out[n] = 0;
    return RefString(out);
}
RefString Binary(uint32_t v, int32_t digits) {
    // Holds at most seven digits plus the terminator.
    char out[8];
    // Takes the highest requested digit first and ignores the bits above it, so callers shift but
    // need not mask. SR 0x700000F0 shifted right by 4 gives "1111" for IMASK.
    for (int32_t k = 0; k < digits; ++k) out[k] = char('0' + ((v >> (digits - 1 - k)) & 1));
    out[digits] = 0;
    return RefString(out);
}

// Walks the groups in the same order as CpuFieldName; a change to one must be made in the other,
// or values appear under the wrong label.
RefString CpuFieldText(int32_t i) {
    if (i < kControlCount) return Text::FormatHex(*kControlFields[i].source, 8, '0');
    i -= kControlCount;
    if (i < 16) return Text::FormatHex(r.R[i], 8, '0');
    i -= 16;
    // WriteSR swaps the arrays on a bank change, so this is whichever bank is not active now, not
    // a fixed one.
    if (i < 8) return Text::FormatHex(r.Bank[i], 8, '0');
    const CpuField& f = kStatusFields[i - 8];
    uint32_t v = *f.source;
    switch (f.format) {
    case CpuFormat::Imask: return Binary(v >> 4, 4);
    case CpuFormat::Rm: return Binary(v, 2);
    case CpuFormat::Cause: return BitLetters(v, 17, "EVZOUI");
    // The leading blank lines these five letters up under the last five of Cause, which has an
    // extra E. It depends on the fixed-pitch font.
    case CpuFormat::Enable: return RefString(" ") + BitLetters(v, 11, "VZOUI");
    case CpuFormat::Flag: return RefString(" ") + BitLetters(v, 6, "VZOUI");
    default: return Text::FormatHex(v, 8, '0');
    }
}

// Messages already arrive during CreateWindowExA, before Utworz has stored the handle, so hwnd is
// passed on rather than read from the panel.
LRESULT CALLBACK CpuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PanelMessage(cpu, OknoCPU::Refresh, hwnd, msg, wParam, lParam);
}

// Layout of the 214 x 405 client area: the control registers on the left,
// flags and FPSCR fields on the right, then R0-R15 and the other bank in pairs.
void BuildCpuControls() {
    Control* p = &cpu.frame;
    HFONT f = cpuFont.font;
    // Runs on through the three field loops, so their order must match the index order of
    // CpuFieldName.
    int32_t i = 0;
    for (int32_t k = 0; k < kControlCount; ++k, ++i) {
        int32_t y = 2 + k * kRow;
        MakeLabel(cpuLabels[i], p, kControlFields[k].name, 4, y, 40);
        MakeField(cpuFields[i], p, 44, y, 72, f);
    }
    // The 13 rows above end at 210, so the pairs start at 211.
    int32_t top = 2 + kControlCount * kRow + 1;
    for (int32_t k = 0; k < 24; ++k, ++i) {
        // Two registers share a row, and the banked group is set one pixel lower: R0B, k = 16,
        // sits at 211 + 128 + 1 = 340.
        int32_t y = top + (k / 2) * kRow + (k >= 16 ? 1 : 0);
        int32_t x = (k & 1) ? 110 : 4;
        MakeLabel(cpuLabels[i], p, CpuFieldName(i), x, y, 30);
        MakeField(cpuFields[i], p, x + 30, y, 72, f);
    }
    for (int32_t k = 0; k < kFlagCount; ++k) {
        int32_t y = 2 + (k / 2) * kRow;
        cpuFlags[k].Create(p, (k & 1) ? 166 : 120, y, 46, kRow);
        cpuFlags[k].SetText(kFlags[k].name);
    }
    for (int32_t k = 0; k < kStatusCount; ++k, ++i) {
        // Starts below the six rows of flags, at 2 + 96 + 4 = 102; the fifth field ends at 182,
        // clear of the register pairs at 211.
        int32_t y = 2 + (6 + k) * kRow + 4;
        MakeLabel(cpuLabels[i], p, kStatusFields[k].name, 120, y, 38);
        MakeField(cpuFields[i], p, 158, y, 54, f);
    }
}

// --- FPU window ---------------------------------------------------------------

enum class FpuKind : uint8_t { Single, Double };

// The index is the register number. For singles it is not the storage word, which FpuFieldText
// works out.
struct FpuField {
    char name[16];
    const uint32_t* bank;
    int32_t index;
    FpuKind kind;
};

constexpr int32_t kFpuFieldCount = 48;
FpuField fpuItems[kFpuFieldCount];

Panel fpu;
Label fpuLabels[kFpuFieldCount];
EditBox fpuFields[kFpuFieldCount];

// Fills 32 singles, then 16 doubles, in the order that BuildFpuControls cuts into columns of 16.
// It must run before the labels are made and before the first refresh reads the bank pointers.
void NameFpuItems() {
    int32_t i = 0;
    for (int32_t bank = 0; bank < 2; ++bank)
        for (int32_t n = 0; n < 16; ++n, ++i) {
            FpuField& f = fpuItems[i];
            std::snprintf(f.name, sizeof f.name, "%s%d", bank ? "XF" : "FR", n);
            f.bank = bank ? r.XF : r.FR;
            f.index = n;
            f.kind = FpuKind::Single;
        }
    // Doubles take even numbers, so DR2 is item 33 and XD0 is item 40.
    for (int32_t bank = 0; bank < 2; ++bank)
        for (int32_t n = 0; n < 16; n += 2, ++i) {
            FpuField& f = fpuItems[i];
            std::snprintf(f.name, sizeof f.name, "%s%d", bank ? "XD" : "DR", n);
            f.bank = bank ? r.XF : r.FR;
            f.index = n;
            f.kind = FpuKind::Double;
        }
}

// The formatter gives at most 19 characters; right-aligned in a 25-character field.
constexpr int32_t kFloatWidth = 25;
constexpr int32_t kFloatDecimals = 10;

RefString FpuFieldText(int32_t i) {
    const FpuField& f = fpuItems[i];
    double value;
    if (f.kind == FpuKind::Single) {
        // Singles are stored pairwise swapped: FRn is word n ^ 1.
        float s;
        // Copying the bytes reinterprets the stored word as a float without breaking aliasing
        // rules; FR0 is read from word 1.
        std::memcpy(&s, &f.bank[f.index ^ 1], 4);
        value = s;
    } else {
        // The swapped storage lets a little-endian host load a pair directly: DR4 takes words 4
        // and 5, and word 5, its high half, is FR4.
        std::memcpy(&value, &f.bank[f.index], 8);
    }
    RefString t = Text::FormatFloat(value, 1, kFloatDecimals, ' ');
    // A 19-character number gets 6 blanks in front; text of 25 or more characters is returned
    // unpadded.
    int32_t pad = kFloatWidth - t.Length();
    if (pad <= 0) return t;
    RefString blanks;
    blanks.Resize(pad);
    return blanks + t;
}

LRESULT CALLBACK FpuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PanelMessage(fpu, OknoFPU::Refresh, hwnd, msg, wParam, lParam);
}

// Three columns of 16 rows in the 622 x 259 client area: FR, XF, then DR and XD.
void BuildFpuControls() {
    for (int32_t i = 0; i < kFpuFieldCount; ++i) {
        // Item 33 falls in column 2, row 1, so DR2 sits at x = 416, y = 18. The pitch of 207 is 34
        // for the label, 170 for the field and a gap of 3.
        int32_t column = i / 16, row = i % 16;
        int32_t x = 2 + column * 207, y = 2 + row * kRow;
        MakeLabel(fpuLabels[i], &fpu.frame, fpuItems[i].name, x, y, 34);
        MakeField(fpuFields[i], &fpu.frame, x + 34, y, 170, nullptr);
    }
}

}  // namespace

namespace OknoCPU {

// Returns 0, or ERR_SYSTEM with the failing step on the error chain. The panel is filled in after
// the window and font both exist, so a failure leaves it unchanged.
int32_t Utworz(HINSTANCE instance, int showCommand, HWND parent) {
    HWND window = CreatePanel("OknoCPU", "ZelkoraCPU", "CPU", CpuWindowProc, 220, 430, instance, parent);
    if (!window) return ERR_SYSTEM;
    if (!cpuFont.font)
        cpuFont.font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "Courier New");
    if (!cpuFont.font) {
        // The handle is not stored yet, so this is the last chance to destroy the window.
        DestroyWindow(window);
        ErrorChain::Add("OknoCPU", "Utworz/CreateFont");
        return ERR_SYSTEM;
    }
    cpu.window = window;
    cpu.visible = 0;
    // The controls are parented to this wrapper, so it must be attached before they are built.
    cpu.frame.Attach(window, parent ? parent : kNoWindow, instance);
    BuildCpuControls();
    RECT owner = OwnerRect(parent);
    // Opens 10 pixels to the right of the owner, level with its top.
    PlaceAndShow(window, owner.right + 10, owner.top, showCommand);
    return 0;
}

void Close() { Forget(cpu); }

// Reads the registers afresh at each call; the window does not update itself between calls.
void Refresh() {
    if (!cpu.visible) return;
    for (int32_t i = 0; i < kCpuFieldCount; ++i) cpuFields[i].SetText(CpuFieldText(i));
    for (int32_t k = 0; k < kFlagCount; ++k) cpuFlags[k].SetCheck((*kFlags[k].source & kFlags[k].bit) ? 1 : 0);
}

HWND Handle() { return cpu.window; }

// Exact, case-sensitive match; the name must not be null, as strcmp reads it.
HWND FindItem(const char* name) {
    for (int32_t i = 0; i < kCpuFieldCount; ++i)
        if (std::strcmp(CpuFieldName(i), name) == 0) return WindowOf(cpuFields[i]);
    return nullptr;
}

HWND FindCheckBox(const char* name) {
    for (int32_t k = 0; k < kFlagCount; ++k)
        if (std::strcmp(kFlags[k].name, name) == 0) return WindowOf(cpuFlags[k]);
    return nullptr;
}

}  // namespace OknoCPU

namespace OknoFPU {

int32_t Utworz(HINSTANCE instance, int showCommand, HWND parent) {
    HWND window = CreatePanel("OknoFPU", "ZelkoraFPU", "FPU", FpuWindowProc, 628, 284, instance, parent);
    if (!window) return ERR_SYSTEM;
    fpu.window = window;
    fpu.visible = 0;
    fpu.frame.Attach(window, parent ? parent : kNoWindow, instance);
    // BuildFpuControls copies its label texts from these items, so they must be named first.
    NameFpuItems();
    BuildFpuControls();
    RECT owner = OwnerRect(parent);
    // Opens 10 pixels below the owner, aligned with its left edge.
    PlaceAndShow(window, owner.left, owner.bottom + 10, showCommand);
    return 0;
}

void Close() { Forget(fpu); }

void Refresh() {
    if (!fpu.visible) return;
    for (int32_t i = 0; i < kFpuFieldCount; ++i) fpuFields[i].SetText(FpuFieldText(i));
}

HWND Handle() { return fpu.window; }

// Before the first Utworz the item names are still empty, so a register name finds nothing and
// null is returned.
HWND FindItem(const char* name) {
    for (int32_t i = 0; i < kFpuFieldCount; ++i)
        if (std::strcmp(fpuItems[i].name, name) == 0) return WindowOf(fpuFields[i]);
    return nullptr;
}

}  // namespace OknoFPU
