// The controller mapping window: pick a host game controller for a port and
// assign its buttons, axes and POV hats to the console controller's inputs by
// clicking an input and then moving the wanted control. Works on the preview
// record and writes ZelkoraPAD.ini when closed with OK.
#include <cstring>
#include <vector>

#include "base/controls.h"
#include "base/errors.h"
#include "base/text.h"
#include "pad.h"

namespace PadPlugin {
namespace {

// Control ids of the window (GWL_ID), so that the parts can be told apart.
enum : int32_t {
    ID_COMBO = 100,
    ID_MAPPING = 200,  // + button number 0..14
    // CreateControls numbers the three check boxes as ID_SEGA + i, so these three ids must stay
    // consecutive and in this order.
    ID_SEGA = 300,
    ID_DIGITAL = 301,
    ID_FORCE = 302,
    ID_OK = 1,
    ID_CANCEL = 2,
};

// One input of the console controller as the window shows it. Its index in kButtons also numbers
// its label, its button and its control id.
struct MappingButton {
    const char* label;
    int32_t group;  // index into kGroups
    // Slots 0 to 15 are the bits of the button word built by Condition, 16 and 17 its trigger
    // bytes, 18 and up its axis bytes.
    int32_t slot;
};
// Capture picks out rows 2 and 3 and groups 0, 1 and 3 by number, so moving a row or a group means
// changing its rules too.
const MappingButton kButtons[15] = {
    {"[ L ]", 0, 17},  {"[ R ]", 0, 16},  {"X axis", 1, 18}, {"Y axis", 1, 19}, {"[ Z ]", 2, 8},
    {"[ Y ]", 2, 9},   {"[ X ]", 2, 10},  {"[ C ]", 2, 0},   {"[ B ]", 2, 1},   {"[ A ]", 2, 2},
    {"UP", 3, 4},      {"DOWN", 3, 5},    {"LEFT", 3, 6},    {"RIGHT", 3, 7},   {"[ START ]", 4, 3},
};
struct GroupPlace {
    const char* text;
    int32_t x, y, w, h;
};
const GroupPlace kGroups[5] = {
    {" Triggers ", 8, 56, 497, 70},      {" Analog stick ", 8, 134, 240, 70},
    {" Action buttons ", 256, 134, 249, 160}, {" POV ", 8, 302, 240, 130},
    {" Other buttons ", 256, 302, 249, 60},
};

// State shared by the window procedure and the loop in RunConfigDialog: the procedure sets handle,
// pending, capturing and ok, and the loop acts on them between messages. The one instance serves
// each opening of the window, so the fields are reset at the start of a run.
struct ConfigWindow {
    HWND handle = nullptr;
    HFONT font = nullptr;
    std::vector<DIDEVICEINSTANCEA> devices;
    int32_t selected = -1;  // the device shown, -1 the virtual controller
    int32_t pending = 0;    // the combo box's choice waits to be applied
    // Index into kButtons of the input waiting for a control to be moved, -1 when none is.
    int32_t capturing = -1;
    int32_t ok = 0;
    int32_t port = 0;
    Control frame;
    Label deviceLabel;
    ComboBox combo;
    GroupBox groups[5];
    Label labels[15];
    Button buttons[15];
    CheckBox sega, digital, force;
    GroupBox etched;
    Button okButton, cancelButton;
} w;

// Compared with the low byte of a button's value. Condition uses the same limit of 8, so a press
// strong enough to be captured also counts as pressed in the game.
constexpr int32_t kCaptureThreshold = 8;

void ShowMapping(int32_t b) {
    const PadMapping& m = g_Ports[kPreview].mappings[kButtons[b].slot];
    w.buttons[b].SetText(m.type != 0 && m.index >= 0 ? m.name : RefString("<undefined>"));
}

// Showing the mapping again replaces the "<?>" prompt, so a cancelled capture leaves the earlier
// assignment in view.
void EndCapture() {
    if (w.capturing < 0) return;
    int32_t b = w.capturing;
    w.capturing = -1;
    ShowMapping(b);
}

void Refresh() {
    PadPort& p = g_Ports[kPreview];
    for (int32_t b = 0; b < 15; ++b) ShowMapping(b);
    w.sega.SetCheck((p.flags & FLAG_SEGA) ? 1 : 0);
    w.digital.SetCheck((p.flags & FLAG_DIGITAL_TRIGGERS) ? 1 : 0);
    // For the preview OpenDevice makes the effect whatever the stored flag says, so its presence
    // tells whether the device can do force feedback. Without it the box is greyed and unchecked,
    // while the flag in p.flags stays as loaded.
    bool feedback = p.effect != nullptr;
    EnableWindow(w.force.window, feedback);
    w.force.SetCheck(feedback && (p.flags & FLAG_FORCE_FEEDBACK) ? 1 : 0);
}

void ClearPreview() {
    PadPort& p = g_Ports[kPreview];
    // CloseDevice frees the object list but leaves the settings alone. The mappings hold indices
    // into that list, so they have to be cleared along with it.
    CloseDevice(p);
    p.configured = 0;
    p.flags = 0;
    p.productName = RefString();
    ClearMappings(p);
}

// Switches the preview to entry i of w.devices, or to the virtual controller with -1. If
// OpenDevice fails, w.selected stays at i and the port may be partly open; the SelectDevice(-1) at
// the end of RunConfigDialog then releases it.
int32_t SelectDevice(int32_t i) {
    if (i == w.selected) return 0;
    ClearPreview();
    w.selected = i;
    int32_t result = 0;
    if (i >= 0) {
        PadPort& p = g_Ports[kPreview];
        p.guid = w.devices[size_t(i)].guidInstance;
        LoadFlags(p);
        p.window = w.handle;
        result = OpenDevice(p, true);
        if (result == 0) {
            p.configured = 1;
            LoadMapping(p);
        }
    }
    Refresh();
    return result;
}

BOOL CALLBACK AddDevice(LPCDIDEVICEINSTANCEA d, LPVOID) {
    w.devices.push_back(*d);
    return DIENUM_CONTINUE;
}

// The first object that satisfies the capture rule of button b becomes its
// mapping.
bool Capture(int32_t b) {
    PadPort& p = g_Ports[kPreview];
    int32_t slot = kButtons[b].slot;
    // Triggers take a button or an axis, the stick only an axis, the action buttons and START only
    // a button, and the POV directions a button or a hat.
    bool axes = kButtons[b].group <= 1, buttons = b != 2 && b != 3, povs = kButtons[b].group == 3;
    for (int32_t i = 0; i < p.objects.Count(); ++i) {
        const PadObject* o = p.Object(i);
        uint32_t v = p.data[i];
        if (buttons && (o->type & KIND_BUTTON) && (v & 0xFF) > kCaptureThreshold) {
            MapObject(p, slot, i, 0);
            return true;
        }
        // A centred hat reads 0xFFFF in its low word. Any other value is its angle in hundredths
        // of a degree, such as 9000 for right, and goes along as the angle of the mapping.
        if (povs && (o->type & KIND_POV) && (v & 0xFFFF) != 0xFFFF) {
            MapObject(p, slot, i, int32_t(v));
            return true;
        }
        if (axes && (o->type & KIND_AXIS)) {
            LONG value = LONG(v);
            int64_t c = (int64_t(o->minimum) + o->maximum) / 2, h = c / 2;
            // The axis has to leave the middle half of its range. For 0..65535, c is 32767 and h
            // is 16383, so values from 16384 to 49150 are ignored. A value exactly at either end
            // is ignored too, so a control that rests there is not taken at once.
            if (value != o->minimum && value != o->maximum && (value < c - h || value > c + h)) {
                MapObject(p, slot, i, 0);
                return true;
            }
        }
    }
    return false;
}

void ToggleFlag(CheckBox& box, uint32_t flag) {
    int32_t now = box.GetCheck() ? 0 : 1;
    box.SetCheck(now);
    PadPort& p = g_Ports[kPreview];
    p.flags = now ? p.flags | flag : p.flags & ~flag;
}

LRESULT CALLBACK ConfigWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND: {
            int32_t id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == ID_COMBO) {
                // Only noted here. RunConfigDialog switches the device from its loop, where a
                // failure can end the dialog.
                if (code == CBN_SELENDOK) w.pending = 1;
                return 0;
            }
            if (code != BN_CLICKED) return 0;
            if (id >= ID_MAPPING && id < ID_MAPPING + 15) {
                // The old capture is remembered before EndCapture clears it, so a second click on
                // the waiting button only cancels, while a click on another button moves the
                // capture there. The virtual controller has nothing to read, so no capture starts
                // for it.
                int32_t b = id - ID_MAPPING, was = w.capturing;
                EndCapture();
                if (b != was && w.selected >= 0) {
                    w.capturing = b;
                    w.buttons[b].SetText("<?>");
                }
            } else if (id == ID_SEGA) {
                ToggleFlag(w.sega, FLAG_SEGA);
            } else if (id == ID_DIGITAL) {
                ToggleFlag(w.digital, FLAG_DIGITAL_TRIGGERS);
            } else if (id == ID_FORCE) {
                ToggleFlag(w.force, FLAG_FORCE_FEEDBACK);
            } else if (id == ID_OK) {
                w.ok = 1;
                PostMessageA(hwnd, WM_CLOSE, 0, 0);
            } else if (id == ID_CANCEL) {
                PostMessageA(hwnd, WM_CLOSE, 0, 0);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
            EndCapture();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) PostMessageA(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            // Clearing the handle ends the loop in RunConfigDialog. DefWindowProcA is not called,
            // because it would destroy the window while the last steps after the loop still update
            // its controls.
            w.handle = nullptr;
            return 0;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void SetId(Control& c, int32_t id) { SetWindowLongA(c.window, GWL_ID, id); }

int32_t CreateControls() {
    Control& f = w.frame;
    f.Attach(w.handle, nullptr, g_Instance);
    f.SetFont(w.font);
    // Failures are collected and not acted on at once; Konfiguruj then removes everything through
    // CloseConfigWindow.
    int32_t bad = 0;
    bad |= w.deviceLabel.Create(&f, 10, 8, -1, -1);
    w.deviceLabel.SetText("Game controller device:");
    bad |= w.combo.Create(&f, 10, 26, 495, 22, CBS_DROPDOWNLIST);
    SetId(w.combo, ID_COMBO);
    for (int32_t g = 0; g < 5; ++g) {
        bad |= w.groups[g].Create(&f, kGroups[g].x, kGroups[g].y, kGroups[g].w, kGroups[g].h);
        w.groups[g].SetText(kGroups[g].text);
    }
    // Buttons sit in their group in rows of two, a label above each.
    int32_t inGroup[5] = {};
    for (int32_t b = 0; b < 15; ++b) {
        const GroupPlace& g = kGroups[kButtons[b].group];
        // n counts the buttons already placed in the group: even goes left, odd goes right, and
        // each pair starts a row. The A button is sixth in group 2, so n is 5: the column width is
        // 112, x is 256 + 10 + 116 = 382 and y is 134 + 18 + 92 = 244.
        int32_t n = inGroup[kButtons[b].group]++;
        int32_t columnWidth = (g.w - 24) / 2;
        int32_t x = g.x + 10 + (n % 2) * (columnWidth + 4), y = g.y + 18 + (n / 2) * 46;
        bad |= w.labels[b].Create(&f, x, y, -1, -1);
        w.labels[b].SetText(kButtons[b].label);
        bad |= w.buttons[b].Create(&f, x, y + 14, columnWidth, 24);
        SetId(w.buttons[b], ID_MAPPING + b);
    }
    const char* kChecks[3] = {"SEGA compatible", "Digital triggers", "Force feedback"};
    CheckBox* checks[3] = {&w.sega, &w.digital, &w.force};
    for (int32_t i = 0; i < 3; ++i) {
        bad |= checks[i]->Create(&f, 266, 372 + 20 * i, 230, 18);
        checks[i]->SetText(kChecks[i]);
        SetId(*checks[i], ID_SEGA + i);
    }
    bad |= w.etched.Create(&f, 8, 444, 497, 4);
    bad |= w.okButton.Create(&f, 335, 458, 80, 26);
    w.okButton.SetText("OK");
    SetId(w.okButton, ID_OK);
    bad |= w.cancelButton.Create(&f, 425, 458, 80, 26);
    w.cancelButton.SetText("Cancel");
    SetId(w.cancelButton, ID_CANCEL);
    return bad ? ERR_SYSTEM : 0;
}

void DestroyControls() {
    w.deviceLabel.Close();
    w.combo.Close();
    w.combo.ClearItems();
    for (GroupBox& g : w.groups) g.Close();
    for (Label& l : w.labels) l.Close();
    for (Button& b : w.buttons) b.Close();
    w.sega.Close();
    w.digital.Close();
    w.force.Close();
    w.etched.Close();
    w.okButton.Close();
    w.cancelButton.Close();
    w.frame.Close();
}

// The section "Urzadzenia" links a port key, PortA to PortD, to a device GUID, and the section
// named by that GUID holds the mappings and flags. Two ports with the same device therefore share
// one set of assignments.
int32_t SaveSettings() {
    PadPort& p = g_Ports[kPreview];
    RefString key = RefString("Port") + char('A' + w.port);
    int32_t r = g_Settings.SelectSection("Urzadzenia");
    if (r < 0) return r;
    IniSection* devices = g_Settings.SectionAt(r);
    if (w.selected < 0) {
        // The virtual controller is stored as the absence of the port's key; the device sections
        // stay as they are.
        devices->DeleteKey(key);
    } else {
        RefString id = GuidToString(p.guid);
        if ((r = devices->SetValue(key, id)) < 0) return r;
        if ((r = g_Settings.SelectSection(id)) < 0) return r;
        IniSection* s = g_Settings.SectionAt(r);
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            RefString name = "Przypis_" + Text::FormatInt(slot);
            const PadMapping& m = p.mappings[slot];
            if (m.type != 0 && m.index >= 0) {
                if ((r = s->SetValue(name, m.name)) < 0) return r;
            } else {
                // Without this, an assignment from an earlier save would stay in the file for a
                // slot that is now unmapped.
                s->DeleteKey(name);
            }
        }
        if ((r = s->SetValue("Flagi", Text::FormatUInt(p.flags))) < 0) return r;
    }
    return g_Settings.Save(g_Directory + "\\ZelkoraPAD.ini");
}

int32_t RunConfigDialog(int32_t port) {
    w.port = port;
    w.devices.clear();
    int32_t result = 0;
    if (!g_DirectInput ||
        FAILED(g_DirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, AddDevice, nullptr, DIEDFL_ATTACHEDONLY)))
        result = ERR_DIRECTINPUT;
    w.combo.ClearItems();
    // Entry 0 is the virtual controller, so device i stands at entry i + 1, and the loop takes the
    // 1 off again.
    w.combo.items.Push("< Wirtualny kontroler >");
    int32_t choose = -1;
    for (size_t i = 0; i < w.devices.size(); ++i) {
        const DIDEVICEINSTANCEA& d = w.devices[i];
        RefString text = d.tszInstanceName;
        if (std::strcmp(d.tszInstanceName, d.tszProductName) != 0)
            text = text + " (" + d.tszProductName + ")";
        w.combo.items.Push(text);
        if (g_Ports[port].configured && d.guidInstance == g_Ports[port].guid) choose = int32_t(i);
    }
    // If the port's own device is not attached, the first attached one is shown, and OK would
    // store that one for the port.
    if (choose < 0 && !w.devices.empty()) choose = 0;
    w.combo.Fill();
    w.combo.SetSelection(choose + 1);
    // Has to be reset before SelectDevice, which returns at once when asked for the device already
    // selected.
    w.selected = -1;
    w.pending = 0;
    w.capturing = -1;
    ClearPreview();
    if (result == 0 && choose >= 0) result = SelectDevice(choose);
    else Refresh();

    while (result == 0 && w.handle) {
        MSG m;
        // The loop polls instead of waiting for messages, because a moved control sends none to
        // the window.
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        } else {
            Sleep(2);
        }
        if (!w.handle) break;
        if (w.pending) {
            w.pending = 0;
            EndCapture();
            result = SelectDevice(w.combo.GetSelection() - 1);
            if (result != 0) break;
        }
        PadPort& p = g_Ports[kPreview];
        if (w.capturing >= 0 && p.device) {
            HRESULT hr = p.device->Poll();
            if (hr == DIERR_NOTACQUIRED) hr = p.device->Acquire();
            if (SUCCEEDED(hr)) hr = p.device->GetDeviceState(p.format.dwDataSize, p.data);
            // The window lost the foreground: nothing to read until it is back.
            if (hr == DIERR_INPUTLOST || hr == DIERR_OTHERAPPHASPRIO || hr == DIERR_NOTACQUIRED) continue;
            if (FAILED(hr)) {
                result = ERR_DIRECTINPUT;
                break;
            }
            if (Capture(w.capturing)) {
                int32_t b = w.capturing;
                w.capturing = -1;
                ShowMapping(b);
            }
        }
    }
    if (result == 0 && w.ok) result = SaveSettings();
    // Has to follow SaveSettings, which still reads the preview port. It closes the device after
    // an error as well.
    SelectDevice(-1);
    w.devices.clear();
    return result;
}

bool registered = false;

}  // namespace

void CloseConfigWindow() {
    if (w.handle) DestroyWindow(w.handle);
    DestroyControls();
    w.handle = nullptr;
    if (w.font) DeleteObject(w.font);
    w.font = nullptr;
    w.devices.clear();
}

int32_t Konfiguruj(uint32_t address, HWND parent) {
    // The low six bits name the unit and the two above them the port: 0x60 is main unit 0x20 of
    // port 1. Sub-units have nothing to configure and report success.
    uint32_t unit = address & 0x3F;
    if (unit >= 1 && unit <= 4) return 0;
    if (unit != 0x20 || w.handle) return ERR_INTERNAL;
    if (!registered) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ConfigWindowProc;
        wc.hInstance = g_Instance;
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ZelkoraPAD";
        if (!RegisterClassExA(&wc)) return ERR_SYSTEM;
        registered = true;
    }
    w.handle = CreateWindowExA(0, "ZelkoraPAD", "Zelkora PAD", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 521,
                               541, parent, nullptr, g_Instance, nullptr);
    if (!w.handle) return ERR_SYSTEM;
    // Kept apart from w.handle, which WM_CLOSE clears although the window still has to be
    // destroyed.
    HWND window = w.handle;
    w.font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    if (!w.font || CreateControls() != 0) {
        CloseConfigWindow();
        return ERR_SYSTEM;
    }
    RECT r = {0, 0, 0, 0};
    if (parent) GetWindowRect(parent, &r);
    SetWindowPos(window, nullptr, r.left + 10, r.top + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    if (parent) EnableWindow(parent, FALSE);
    w.ok = 0;
    int32_t result = RunConfigDialog(int32_t((address >> 6) & 3));
    // The parent has to be enabled before this window goes, or Windows may activate some other
    // program's window instead.
    if (parent) EnableWindow(parent, TRUE);
    // WM_CLOSE only forgot the handle: the window goes now, with its controls.
    DestroyWindow(window);
    DestroyControls();
    w.handle = nullptr;
    if (w.font) DeleteObject(w.font);
    w.font = nullptr;
    return result;
}

}  // namespace PadPlugin
