// The CPU and FPU register windows: placement beside their owner, the value
// fields and check boxes from the live registers, refresh only while shown,
// and the drawn windows saved as images for a person to look at.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "sh4/debug.h"
#include "sh4/regwindows.h"
#include "sh4/sh4.h"
#include "tests/shell/image_util.h"

namespace {

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The window the register windows are placed against.
HWND Owner() {
    static HWND owner = [] {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "Sh4DebugOwner";
        RegisterClassExA(&wc);
        HWND w = CreateWindowExA(0, "Sh4DebugOwner", "Owner", WS_CAPTION, 40, 30, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ShowWindow(w, SW_SHOW);
        return w;
    }();
    return owner;
}

std::string TextOf(HWND item) {
    char buffer[64] = {};
    GetWindowTextA(item, buffer, sizeof buffer);
    return buffer;
}

std::string Field(HWND (*find)(const char*), const char* name) {
    HWND item = find(name);
    EXPECT_NE(item, nullptr) << name;
    return item ? TextOf(item) : std::string();
}

int32_t Checked(const char* name) {
    HWND item = OknoCPU::FindCheckBox(name);
    EXPECT_NE(item, nullptr) << name;
    return item ? int32_t(SendMessageA(item, BM_GETCHECK, 0, 0)) : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The saved image has the window's client size and more than a handful of colours.
void ExpectImage(HWND window, const char* path, int width, int height) {
    std::remove(path);
    ASSERT_EQ(zp::SaveWindowImage(window, path), 0);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(LoadBmp(ReadFile(path), &w, &h, &pixels)) << path;
    EXPECT_EQ(w, width);
    EXPECT_GE(h, height);
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 4u) << path << " looks blank";
}

void SetFloat(uint32_t* bank, int n, float v) { std::memcpy(&bank[n ^ 1], &v, 4); }
void SetDouble(uint32_t* bank, int n, double v) { std::memcpy(&bank[n], &v, 8); }

TEST(RegisterWindows, CpuWindowShowsTheRegisterFile) {
    Sh4Registers& r = g_Sh4Registers;
    std::memset(&r, 0, sizeof r);
    for (int i = 0; i < 16; ++i) r.R[i] = 0x8C0F0000u + 0x111u * i;
    for (int i = 0; i < 8; ++i) r.Bank[i] = 0xB0B0B000u + i;
    r.SR = 0x700083F1;  // MD RB BL FD M Q, IMASK 15, T
    r.GBR = 0x8C0E0000;
    r.PC = 0x8C010068;
    r.FPUL = 0x3F800000;
    // FR, PR, RM 1; Cause E and Z, Enable V and I, Flag O and U.
    r.FPSCR = FPSCR_FR | FPSCR_PR | 0x1 | (1u << 17) | (1u << 15) | (1u << 11) | (1u << 7) | (1u << 4) | (1u << 3);

    RECT owner;
    ASSERT_TRUE(GetWindowRect(Owner(), &owner));
    ASSERT_EQ(OknoCPU::Utworz(nullptr, SW_SHOW, Owner()), 0);
    HWND window = OknoCPU::Handle();
    ASSERT_NE(window, nullptr);
    RECT placed;
    ASSERT_TRUE(GetWindowRect(window, &placed));
    EXPECT_EQ(placed.left, owner.right + 10);
    EXPECT_EQ(placed.top, owner.top);
    EXPECT_EQ(placed.right - placed.left, 220);
    EXPECT_EQ(placed.bottom - placed.top, 430);
    EXPECT_EQ(TextOf(window), "CPU");

    // Shown: the fields were filled when the window became visible.
    EXPECT_EQ(Field(OknoCPU::FindItem, "SR"), "700083f1");
    EXPECT_EQ(Field(OknoCPU::FindItem, "GBR"), "8c0e0000");
    EXPECT_EQ(Field(OknoCPU::FindItem, "PC"), "8c010068");
    EXPECT_EQ(Field(OknoCPU::FindItem, "FPUL"), "3f800000");
    EXPECT_EQ(Field(OknoCPU::FindItem, "R0"), "8c0f0000");
    EXPECT_EQ(Field(OknoCPU::FindItem, "R15"), "8c0f0fff");
    EXPECT_EQ(Field(OknoCPU::FindItem, "R7B"), "b0b0b007");
    EXPECT_EQ(Field(OknoCPU::FindItem, "IMASK"), "1111");
    EXPECT_EQ(Field(OknoCPU::FindItem, "RM"), "01");
    EXPECT_EQ(Field(OknoCPU::FindItem, "Cause"), "E-Z---");
    EXPECT_EQ(Field(OknoCPU::FindItem, "Enable"), " V---I");
    EXPECT_EQ(Field(OknoCPU::FindItem, "Flag"), " --OU-");
    const struct { const char* name; int32_t state; } flags[] = {
        {"MD", 1}, {"RB", 1}, {"BL", 1}, {"FD", 1}, {"M", 1}, {"Q", 1}, {"S", 0}, {"T", 1},
        {"FR", 1}, {"SZ", 0}, {"PR", 1}, {"DN", 0},
    };
    for (const auto& f : flags) EXPECT_EQ(Checked(f.name), f.state) << f.name;

    ExpectImage(window, "OknoCPU.bmp", 214, 405);

    // Refresh rewrites the fields from the registers.
    r.R[3] = 0xDEADBEEF;
    r.SR = 0x40000002;
    OknoCPU::Refresh();
    EXPECT_EQ(Field(OknoCPU::FindItem, "R3"), "deadbeef");
    EXPECT_EQ(Field(OknoCPU::FindItem, "IMASK"), "0000");
    EXPECT_EQ(Checked("S"), 1);
    EXPECT_EQ(Checked("T"), 0);

    // Escape is swallowed; the window stays.
    EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    EXPECT_TRUE(IsWindow(window));

    // Hidden, it is not refreshed.
    ShowWindow(window, SW_HIDE);
    r.R[3] = 0x12345678;
    OknoCPU::Refresh();
    EXPECT_EQ(Field(OknoCPU::FindItem, "R3"), "deadbeef");
    ShowWindow(window, SW_SHOW);
    EXPECT_EQ(Field(OknoCPU::FindItem, "R3"), "12345678");

    // The class exists now: a second window cannot be made.
    EXPECT_EQ(OknoCPU::Utworz(nullptr, SW_SHOW, Owner()), ERR_SYSTEM);
    EXPECT_NE(std::string(ErrorChain::Get().CStr()).find("OknoCPU.Utworz/RegisterClassEx"), std::string::npos);

    OknoCPU::Close();
    EXPECT_EQ(OknoCPU::Handle(), nullptr);
    EXPECT_TRUE(IsWindow(window));
}

TEST(RegisterWindows, FpuWindowShowsBothBanksAsSinglesAndDoubles) {
    Sh4Registers& r = g_Sh4Registers;
    std::memset(&r, 0, sizeof r);
    SetFloat(r.FR, 0, 1.5f);
    SetFloat(r.FR, 1, -0.25f);
    SetFloat(r.FR, 15, 1e20f);
    SetDouble(r.FR, 4, -2.25);  // FR4 holds the high word, FR5 the low one
    SetFloat(r.XF, 3, 100.125f);
    SetDouble(r.XF, 14, 3.0e-3);
    uint32_t nan = 0x7FC00000;
    std::memcpy(&r.FR[7 ^ 1], &nan, 4);

    RECT owner;
    ASSERT_TRUE(GetWindowRect(Owner(), &owner));
    ASSERT_EQ(OknoFPU::Utworz(nullptr, SW_SHOW, Owner()), 0);
    HWND window = OknoFPU::Handle();
    ASSERT_NE(window, nullptr);
    RECT placed;
    ASSERT_TRUE(GetWindowRect(window, &placed));
    EXPECT_EQ(placed.left, owner.left);
    EXPECT_EQ(placed.top, owner.bottom + 10);
    EXPECT_EQ(placed.right - placed.left, 628);
    EXPECT_EQ(placed.bottom - placed.top, 284);
    EXPECT_EQ(TextOf(window), "FPU");

    // Every value is right-aligned in 25 characters.
    const struct { const char* name; const char* text; } values[] = {
        {"FR0", "1.5000000000"},   {"FR1", "-0.2500000000"}, {"FR4", "-2.0312500000"},
        {"FR5", "0.0000000000"},   {"FR7", "+qNAN"},         {"FR15", "1.0000000200e+20"},
        {"XF3", "100.1250000000"}, {"DR4", "-2.2500000000"}, {"XD14", "0.0030000000"},
        {"DR0", nullptr},
    };
    for (const auto& v : values) {
        std::string text = Field(OknoFPU::FindItem, v.name);
        if (!v.text) continue;
        std::string want = v.text;
        EXPECT_EQ(text, std::string(25 - want.size(), ' ') + want) << v.name;
    }
    EXPECT_EQ(OknoFPU::FindItem("FR16"), nullptr);
    EXPECT_NE(OknoFPU::FindItem("XD0"), nullptr);

    ExpectImage(window, "OknoFPU.bmp", 622, 259);

    SetFloat(r.FR, 0, -7.0f);
    OknoFPU::Refresh();
    EXPECT_EQ(Field(OknoFPU::FindItem, "FR0"), std::string(12, ' ') + "-7.0000000000");
    OknoFPU::Close();
    EXPECT_EQ(OknoFPU::Handle(), nullptr);
}

}  // namespace
