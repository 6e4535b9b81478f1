// ZelkoraPAD: a host game controller as the console's controller in a port's
// main unit, and its force feedback as a vibration pack in a sub-unit.
#include "pad.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/errors.h"

using namespace MaplePlugin;

namespace PadPlugin {

// The two port bits of an address reach only the first four entries, so the fifth is out of the
// console's reach.
PadPort g_Ports[5];
IDirectInput8A* g_DirectInput = nullptr;
IniFile g_Settings;
RefString g_Directory;
HINSTANCE g_Instance = nullptr;

namespace {

DeviceRecord defaultRecord, vibrationRecord;

// Buttons all released, triggers 0, the stick's X at 0x81.
constexpr uint8_t kIdleCondition[8] = {0xFF, 0xFF, 0x00, 0x00, 0x81, 0x80, 0x80, 0x80};
constexpr uint8_t kVibrationInfo[4] = {0x10, 0xE0, 0x07, 0x3B};
constexpr const char* kControllerVersion =
    "Version 1.100,1999/08/05,315-6275      ,Analog Module : The 4th Edition.5/8 ,AD1";
constexpr uint8_t kControllerFunctions[4] = {0x00, 0x00, 0x00, 0x01};

// The two variants differ in the lowest bit of data bytes 2 and 3, which is set only without sega.
// The product name is the caller's choice.
void BuildController(DeviceRecord* r, bool sega, const char* product) {
    uint8_t data[12] = {0x00, 0x0F, 0x06, 0xFE};
    if (!sega) {
        data[2] = 0x07;
        data[3] = 0xFF;
    }
    BuildRecord(r, kControllerFunctions, data, product, 430, 500, kControllerVersion);
}

// Overwrites the pointers without releasing anything, so it suits only a port that owns nothing
// yet. CloseDevice is the one that frees.
void ClearPort(PadPort& r) {
    r.configured = 0;
    std::memset(&r.guid, 0, sizeof r.guid);
    r.flags = 0;
    r.productName = RefString();
    r.window = nullptr;
    r.device = nullptr;
    r.effect = nullptr;
    ClearMappings(r);
    std::memset(&r.format, 0, sizeof r.format);
    r.formatObjects = nullptr;
    r.data = nullptr;
    r.vibration = 0;
    r.autoStop = 0;
    r.lost = 0;
}

// Its constructor prepares the ports and the two shared records when the module is loaded. The
// object has to be defined after them, since the static objects of one source file are constructed
// in order of definition.
struct Attacher {
    Attacher() {
        for (PadPort& r : g_Ports) ClearPort(r);
        BuildController(&defaultRecord, true, "Dreamcast Controller");
        static const uint8_t functions[4] = {0x00, 0x00, 0x01, 0x00};
        static const uint8_t data[12] = {0x01, 0x01, 0x00, 0x00};
        // The version string is split after \x96 because the hex escape would otherwise swallow
        // the digits of 30Hz.
        BuildRecord(&vibrationRecord, functions, data, "Puru Puru Pack", 200, 1600,
                    "Version 1.000,1998/11/10,315-6211-AH    ,Vibration Motor:1,Fm:4\x96" "30Hz,Pow:7");
    }
} attacher;

BOOL CALLBACK AddObject(LPCDIDEVICEOBJECTINSTANCEA o, LPVOID context) {
    PadPort* r = static_cast<PadPort*>(context);
    PadObject* p = new (std::nothrow) PadObject{};
    if (!p) return DIENUM_STOP;
    p->guidType = o->guidType;
    p->type = o->dwType;
    p->flags = o->dwFlags;
    p->name = o->tszName;
    p->saturation = 10000;
    p->maximum = 65535;
    if (r->objects.Push(p) < 0) {
        delete p;
        return DIENUM_STOP;
    }
    return DIENUM_CONTINUE;
}

BOOL CALLBACK AddEffect(LPCDIEFFECTINFOA e, LPVOID context) {
    PadPort* r = static_cast<PadPort*>(context);
    PadEffectInfo* p = new (std::nothrow) PadEffectInfo{};
    if (!p) return DIENUM_STOP;
    p->guid = e->guid;
    p->type = e->dwEffType;
    p->staticParams = e->dwStaticParams;
    p->dynamicParams = e->dwDynamicParams;
    p->name = e->tszName;
    if (r->effects.Push(p) < 0) {
        delete p;
        return DIENUM_STOP;
    }
    return DIENUM_CONTINUE;
}

// DirectInput refuses a property structure whose size fields are not filled in. The meaning of obj
// depends on how: 0 with DIPH_DEVICE, an object's type word with DIPH_BYID.
template <typename P>
P Header(DWORD obj, DWORD how) {
    P p{};
    p.diph.dwSize = sizeof(P);
    p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    p.diph.dwObj = obj;
    p.diph.dwHow = how;
    return p;
}

const char* kPortNames = "ABCD";

// The port letter comes from the position of r in g_Ports, so r has to be an element of that array
// and not a copy.
void Log(const PadPort& r, const char* text, HRESULT hr) {
    char line[160];
    std::snprintf(line, sizeof line, "ZelkoraPAD: port %c: %s (0x%08lx)", kPortNames[&r - g_Ports], text,
                  (unsigned long)hr);
    OutputDebugStringA(line);
}

}  // namespace

// Type 0 and index -1 mark a slot as unmapped; Condition tests both before it reads a value.
void ClearMappings(PadPort& r) {
    for (PadMapping& m : r.mappings) {
        m.index = -1;
        m.type = 0;
        m.name = RefString();
        m.angle = 0;
        m.deadZone = 0;
        m.saturation = -1;
        m.minimum = 0;
        m.maximum = 0x7FFFFFFF;
    }
}

// Also works on a port that OpenDevice left half open or that is already closed, since the
// pointers may be null and are cleared afterwards. Flags, mappings and the configured mark are
// left to the caller.
void CloseDevice(PadPort& r) {
    if (r.effect) r.effect->Release();
    r.effect = nullptr;
    if (r.device) {
        r.device->Unacquire();
        r.device->Release();
    }
    r.device = nullptr;
    for (int32_t i = 0; i < r.objects.Count(); ++i) delete r.Object(i);
    r.objects.Clear();
    for (int32_t i = 0; i < r.effects.Count(); ++i) delete r.Effect(i);
    r.effects.Clear();
    delete[] r.formatObjects;
    r.formatObjects = nullptr;
    std::memset(&r.format, 0, sizeof r.format);
    delete[] r.data;
    r.data = nullptr;
    r.lost = 0;
}

// DirectInput fixes the order: properties, cooperative level and data format have to be set before
// Acquire. After an error the things already made stay in r, and it takes a CloseDevice to release
// them.
int32_t OpenDevice(PadPort& r, bool preview) {
    if (!g_DirectInput) return ERR_DIRECTINPUT;
    if (FAILED(g_DirectInput->CreateDevice(r.guid, &r.device, nullptr))) {
        r.device = nullptr;
        return ERR_DIRECTINPUT;
    }
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(r.device->GetCapabilities(&caps))) return ERR_DIRECTINPUT;
    // The preview tries for an effect whatever the flag says, so that the window can offer the
    // choice. The game gets one only when the flag asks for it.
    bool forceFeedback = (caps.dwFlags & DIDC_FORCEFEEDBACK) && (preview || (r.flags & FLAG_FORCE_FEEDBACK));

    DIPROPSTRING name = Header<DIPROPSTRING>(0, DIPH_DEVICE);
    char product[260];
    if (SUCCEEDED(r.device->GetProperty(DIPROP_PRODUCTNAME, &name.diph)) &&
        WideCharToMultiByte(CP_ACP, 0, name.wsz, -1, product, sizeof product, nullptr, nullptr) > 0) {
        product[sizeof product - 1] = 0;
        r.productName = product;
    } else {
        r.productName = "Dreamcast Controller";
    }

    if (FAILED(r.device->EnumObjects(AddObject, &r, DIDFT_ABSAXIS | DIDFT_PSHBUTTON | DIDFT_POV)))
        return ERR_DIRECTINPUT;
    if (FAILED(r.device->EnumEffects(AddEffect, &r, DIEFT_PERIODIC))) return ERR_DIRECTINPUT;

    for (int32_t i = 0; i < r.objects.Count(); ++i) {
        PadObject* o = r.Object(i);
        if (!(o->type & DIDFT_ABSAXIS)) continue;
        DIPROPDWORD d = Header<DIPROPDWORD>(o->type, DIPH_BYID);
        if (FAILED(r.device->GetProperty(DIPROP_DEADZONE, &d.diph))) return ERR_DIRECTINPUT;
        o->deadZone = LONG(d.dwData);
        // Dead zones are in ten-thousandths of the travel, so 500 means 5 percent. The preview
        // keeps the device's own setting.
        if (!preview) {
            d.dwData = 500;
            if (FAILED(r.device->SetProperty(DIPROP_DEADZONE, &d.diph))) return ERR_DIRECTINPUT;
            o->deadZone = 500;
        }
        if (FAILED(r.device->GetProperty(DIPROP_SATURATION, &d.diph))) return ERR_DIRECTINPUT;
        o->saturation = LONG(d.dwData);
        DIPROPRANGE range = Header<DIPROPRANGE>(o->type, DIPH_BYID);
        if (FAILED(r.device->GetProperty(DIPROP_PHYSICALRANGE, &range.diph))) return ERR_DIRECTINPUT;
        o->physicalMin = range.lMin;
        o->physicalMax = range.lMax;
        if (FAILED(r.device->GetProperty(DIPROP_RANGE, &range.diph))) return ERR_DIRECTINPUT;
        o->minimum = range.lMin;
        o->maximum = range.lMax;
    }

    // Force feedback needs exclusive access. For the game the device stays readable while another
    // window is in front; the preview gives it up then.
    DWORD level = preview ? DISCL_EXCLUSIVE | DISCL_FOREGROUND : DISCL_EXCLUSIVE | DISCL_BACKGROUND;
    if (FAILED(r.device->SetCooperativeLevel(r.window, level))) return ERR_DIRECTINPUT;

    int32_t n = r.objects.Count();
    r.formatObjects = new (std::nothrow) DIOBJECTDATAFORMAT[n > 0 ? n : 1];
    r.data = new (std::nothrow) uint32_t[n > 0 ? n : 1]();
    if (!r.formatObjects || !r.data) return ERR_OUT_OF_MEMORY;
    // Object i gets offset 4 * i, so its value lands in r.data[i], whether it is an axis, a button
    // or a hat. Each entry points at the guidType inside its PadObject, which ties the format to
    // the life of the object list.
    for (int32_t i = 0; i < n; ++i)
        r.formatObjects[i] = {&r.Object(i)->guidType, DWORD(4 * i), r.Object(i)->type, r.Object(i)->flags};
    r.format = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, DWORD(4 * n), DWORD(n),
                r.formatObjects};
    if (FAILED(r.device->SetDataFormat(&r.format))) return ERR_DIRECTINPUT;
    if (FAILED(r.device->Acquire())) return ERR_DIRECTINPUT;

    if (forceFeedback && r.effects.Count() > 0) {
        DWORD axes[2];
        LONG directions[2] = {0, 0};
        DWORD count = 0;
        // At most two actuator axes are taken, which is the size of the axes and directions
        // arrays.
        for (int32_t i = 0; i < n && count < 2; ++i)
            if (r.Object(i)->flags & DIDOI_FFACTUATOR) axes[count++] = r.Object(i)->type;
        // Strength, period and the duration of five seconds are only starting values: Vibrate sets
        // all three before it calls Start.
        DIPERIODIC periodic = {10000, 0, 0, 1000000};
        DIEFFECT e{};
        e.dwSize = sizeof e;
        e.dwFlags = DIEFF_OBJECTIDS | DIEFF_POLAR;
        e.dwDuration = 5000000;
        e.dwGain = 10000;
        e.dwTriggerButton = DIEB_NOTRIGGER;
        e.cAxes = count;
        e.rgdwAxes = axes;
        e.rglDirection = directions;
        e.cbTypeSpecificParams = sizeof periodic;
        e.lpvTypeSpecificParams = &periodic;
        if (FAILED(r.device->CreateEffect(r.Effect(0)->guid, &e, &r.effect, nullptr))) {
            r.effect = nullptr;
            return ERR_DIRECTINPUT;
        }
    }
    return 0;
}

namespace {

PadPort* MainUnitPort(uint32_t address) { return (address & 0x3F) == 0x20 ? &g_Ports[(address >> 6) & 3] : nullptr; }

// Reads the device into r.data: 1 when the state is current. A device that
// fails (unplugged mid-game) makes the port answer as one without a device
// until it can be acquired again; the loss is logged once.
int32_t ReadDevice(PadPort& r) {
    // Each call makes one attempt to acquire a lost device, so the port recovers by itself as soon
    // as Acquire succeeds.
    HRESULT hr = r.device->Poll();
    if (FAILED(hr) && (hr == DIERR_NOTACQUIRED || hr == DIERR_INPUTLOST)) {
        hr = r.device->Acquire();
        if (SUCCEEDED(hr)) hr = r.device->Poll();
    }
    if (SUCCEEDED(hr)) hr = r.device->GetDeviceState(r.format.dwDataSize, r.data);
    if (FAILED(hr)) {
        if (!r.lost) Log(r, "controller lost, answering as an empty port", hr);
        r.lost = 1;
        return 0;
    }
    if (r.lost) Log(r, "controller back", hr);
    r.lost = 0;
    return 1;
}

// Position of an axis value in its range as 0..255; a range without width
// gives -1 (the caller's idle value).
int32_t Scale(const PadMapping& m, uint32_t value) {
    int64_t width = int64_t(m.maximum) - int64_t(m.minimum);
    if (width <= 0) return -1;
    int64_t d = int64_t(LONG(value)) - int64_t(m.minimum);
    // In a range of 0..65535 the value 32767 gives 32767 * 255 / 65535 = 127. The product needs 64
    // bits, because with a maximum such as 0x7FFFFFFF it would overflow 32. Values outside the
    // range are clamped to its ends.
    int64_t v = d * 255 / width;
    return int32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The eight bytes are two of buttons, two triggers and four axes. The idle state is laid down
// first and stays when the port has no device that can be read.
void Condition(PadPort& r, uint8_t out[8]) {
    std::memcpy(out, kIdleCondition, 8);
    if (!r.configured || !r.device || !ReadDevice(r)) return;
    int32_t n = r.objects.Count();
    auto valueOf = [&](const PadMapping& m, uint32_t* v) {
        // r.data holds one value per object, so an index at or above the object count must not be
        // used.
        if (m.type == 0 || m.index < 0 || m.index >= n) return false;
        *v = r.data[m.index];
        return true;
    };
    // A released button is a 1 bit, so a press clears the bit with the number of its slot. An axis
    // mapped to one of these slots does not press anything.
    uint32_t buttons = 0xFFFF;
    for (int32_t slot = 0; slot < 16; ++slot) {
        const PadMapping& m = r.mappings[slot];
        uint32_t v;
        if (!valueOf(m, &v)) continue;
        bool pressed = false;
        if ((m.type & 0xFF) == KIND_BUTTON) {
            pressed = (v & 0xFF) > 8;
        } else if ((m.type & 0xFF) == KIND_POV && (v & 0xFFFF) != 0xFFFF) {
            // The difference is folded into -18000..18000 so that it also works across north. For
            // up, angle 0, a hat at 31500 gives -31500 and then 4500, which still counts. A hat at
            // 4500 presses both up and right, because the limits of 45 degrees are included.
            int32_t d = m.angle - int32_t(v);
            if (d > 18000) d -= 36000;
            if (d < -18000) d += 36000;
            pressed = d >= -4500 && d <= 4500;
        }
        if (pressed) buttons &= ~(1u << slot);
    }
    out[0] = uint8_t(buttons);
    out[1] = uint8_t(buttons >> 8);
    bool digital = (r.flags & FLAG_DIGITAL_TRIGGERS) != 0;
    for (int32_t t = 0; t < 2; ++t) {
        const PadMapping& m = r.mappings[16 + t];
        uint32_t v;
        uint8_t result = 0;
        if (valueOf(m, &v)) {
            if ((m.type & 0xFF) == KIND_BUTTON) {
                // Without the digital flag a button passes on its own low byte, so a press
                // reported as 0x80 pulls the trigger about half-way. With the flag, any value but
                // 0 becomes 0xFF.
                if (v & 0xFF) result = digital ? 0xFF : uint8_t(v);
            } else if ((m.type & 0xFF) == KIND_AXIS && LONG(v) != m.minimum) {
                int32_t s = Scale(m, v);
                result = s < 0 ? 0 : digital ? 0xFF : uint8_t(s);
            }
        }
        out[2 + t] = result;
    }
    for (int32_t a = 0; a < 4; ++a) {
        const PadMapping& m = r.mappings[18 + a];
        uint32_t v;
        uint8_t result = 0x80;
        if (valueOf(m, &v) && (m.type & 0xFF) == KIND_AXIS) {
            int32_t s = Scale(m, v);
            // Adding 1 moves the middle of the range, 127 from Scale, to the centre value 0x80.
            // The lowest result is therefore 1, and the cap keeps 255 from wrapping round to 0.
            if (s >= 0) result = uint8_t(s + 1 > 255 ? 255 : s + 1);
        }
        out[4 + a] = result;
    }
}

HRESULT Vibrate(PadPort& r, uint32_t w) {
    uint32_t old = r.vibration;
    // Keeps two 3-bit strengths, from bits 8 to 10 and 12 to 14; when both are 0 the word means
    // stop. A change of bit 0 also stops the effect first, before it is set up anew.
    uint32_t p = (w >> 8) & 0x77;
    HRESULT hr = DI_OK;
    if (r.effect && (p == 0 || ((w ^ old) & 1))) hr = r.effect->Stop();
    // Stored even when the device fails or has no effect, because CMD_GETCOND reports this word
    // and VibrationCommand skips a word equal to it.
    r.vibration = w;
    if (FAILED(hr) || p == 0 || !r.effect) return hr;
    // For w = 0x00287001 the strength is 7 * 10000 / 7 = 10000, and f is 0x28 = 40, so the period
    // is 4000000 / 40 = 100000 microseconds. As bit 0 is set, an autoStop of 19 gives a duration
    // of 20 * 250000, or 5 seconds; with bit 0 clear it would be one period.
    DWORD magnitude = DWORD((((w >> 12) & 7) | ((w >> 8) & 7)) * 10000 / 7);
    DWORD f = (w >> 16) & 0xFF;
    DWORD period = f ? 4000000 / f : 0;
    // An f of 0 would mean a division by zero above, so the period is left at 0 and the effect
    // gets no strength.
    if (!f) magnitude = 0;
    DIPERIODIC periodic = {magnitude, 0, 0, period};
    DIEFFECT e{};
    e.dwSize = sizeof e;
    e.dwDuration = (w & 1) ? (DWORD(r.autoStop) + 1) * 250000 : period;
    e.cbTypeSpecificParams = sizeof periodic;
    e.lpvTypeSpecificParams = &periodic;
    // The flags limit the change to duration, strength and period; the axes and direction given to
    // CreateEffect stay in force.
    hr = r.effect->SetParameters(&e, DIEP_DURATION | DIEP_TYPESPECIFICPARAMS);
    if (SUCCEEDED(hr)) hr = r.effect->Start(1, 0);
    return hr;
}

// Maple_Transfer has already checked that data and reply are not null, that length is at least 1
// and that data[0] names the vibration function. ERR_DATA goes back without a reply being built.
int32_t VibrationCommand(PadPort& r, uint32_t header, const uint32_t* data, uint32_t* reply) {
    uint32_t command = Command(header), length = Length(header);
    switch (command) {
        case CMD_GETMINFO: {
            if (length != 2) return ERR_DATA;
            if ((data[1] & 0xFF) != 1) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
            uint32_t out[2];
            out[0] = data[0];
            std::memcpy(&out[1], kVibrationInfo, 4);
            return Reply(reply, REPLY_DATA, header, 2, out);
        }
        case CMD_BREAD: {
            if (length != 2) return ERR_DATA;
            if (data[1] != 0) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
            // autoStop travels in bits 16 to 23, the same place from which CMD_BWRITE takes it.
            uint32_t out[2] = {data[0], (uint32_t(r.autoStop) << 16) | 2};
            return Reply(reply, REPLY_DATA, header, 2, out);
        }
        case CMD_BWRITE:
            if (length < 2) return ERR_DATA;
            if (data[1] != 0 || length != 3) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
            r.autoStop = uint8_t(data[2] >> 16);
            return Reply(reply, REPLY_ACK, header, 0);
        case CMD_SETCOND: {
            if (length == 0) return ERR_DATA;
            if (length != 2) return Reply(reply, REPLY_BAD_FUNCTION, header, 0);
            if (data[1] != r.vibration) {
                HRESULT hr = Vibrate(r, data[1]);
                if (FAILED(hr)) {
                    // The console gets its acknowledgement even when the device fails. The lost
                    // flag is shared with ReadDevice, which clears it after the next good read,
                    // and until then the failure is not logged again.
                    if (!r.lost) Log(r, "vibration failed", hr);
                    r.lost = 1;
                }
            }
            return Reply(reply, REPLY_ACK, header, 0);
        }
        default:
            return Reply(reply, REPLY_BAD_COMMAND, header, 0);
    }
}

}  // namespace

}  // namespace PadPlugin

using namespace PadPlugin;

ZK_PLUGIN_EXPORT uint32_t Zelkora_Typ() { return 0x00270101; }
ZK_PLUGIN_EXPORT const char* Zelkora_Nazwa() { return "Zelkora controller"; }
ZK_PLUGIN_EXPORT uint32_t Zelkora_Wersja() { return 0x00540906; }

ZK_PLUGIN_EXPORT int32_t Zelkora_Przygotuj(const char* directory) {
    // An existing DirectInput object means the plugin is already prepared, so the settings in
    // memory are kept.
    if (g_DirectInput) return 1;
    g_Directory = directory;
    int32_t r = g_Settings.Load(g_Directory + "\\ZelkoraPAD.ini");
    // A settings file that cannot be opened is accepted, and the plugin starts without stored
    // settings; other load errors are not.
    if (r != 0 && r != ERR_FILE_OPEN) return ERR_DATA;
    void* di = nullptr;
    if (FAILED(DirectInput8Create(g_Instance, 0x0800, IID_IDirectInput8A, &di, nullptr))) return ERR_DIRECTINPUT;
    g_DirectInput = static_cast<IDirectInput8A*>(di);
    return 0;
}

ZK_PLUGIN_EXPORT void Zelkora_Uwolnij() {
    // The window goes first, since its controls and preview still belong to a running plugin. The
    // devices are then released before the DirectInput object that created them.
    CloseConfigWindow();
    for (PadPort& r : g_Ports) {
        CloseDevice(r);
        r.configured = 0;
        r.flags = 0;
        r.productName = RefString();
        r.window = nullptr;
        r.vibration = 0;
        ClearMappings(r);
    }
    if (g_DirectInput) g_DirectInput->Release();
    g_DirectInput = nullptr;
    g_Settings.Clear();
}

ZK_PLUGIN_EXPORT int32_t Maple_Uruchom(uint32_t address, HWND window) {
    uint32_t unit = address & 0x3F;
    PadPort& r = g_Ports[(address >> 6) & 3];
    if (unit == 0x20) {
        LoadPortSettings(int32_t((address >> 6) & 3));
        // Filled in before the device is opened, so the port has a record even if OpenDevice
        // fails. It is built again below, once the product name is known.
        BuildController(&r.record, true, "Dreamcast Controller");
        if (!r.configured) return 0;
        r.window = window;
        int32_t result = OpenDevice(r, false);
        if (result != 0) return result;
        // Follows OpenDevice, because mappings refer to objects by their index in the list
        // enumerated there.
        LoadMapping(r);
        bool sega = (r.flags & FLAG_SEGA) != 0;
        BuildController(&r.record, sega, sega ? "Dreamcast Controller" : r.productName.CStr());
        return 0;
    }
    // A sub-unit can only start after its main unit, since it relies on the effect that OpenDevice
    // made for the port.
    if (unit >= 1 && unit <= 4) return r.configured && r.device && r.effect ? 0 : ERR_INTERNAL;
    return ERR_INTERNAL;
}

ZK_PLUGIN_EXPORT void Maple_Zatrzymaj(uint32_t address) {
    PadPort* r = MainUnitPort(address);
    if (!r || !r->configured) return;
    CloseDevice(*r);
    // From here on the port answers with defaultRecord and the idle condition.
    r->configured = 0;
    r->flags = 0;
    r->productName = RefString();
    r->window = nullptr;
}

ZK_PLUGIN_EXPORT int32_t Maple_Konfiguruj(uint32_t address, HWND parent) { return Konfiguruj(address, parent); }

ZK_PLUGIN_EXPORT int32_t Maple_Transfer(uint32_t header, const uint32_t* data, uint32_t* reply) {
    uint32_t command = Command(header), length = Length(header);
    uint32_t unit = Recipient(header) & 0x3F;
    PadPort& r = g_Ports[Recipient(header) >> 6];
    bool main = unit == 0x20;
    if (command != CMD_RESET && command != CMD_SHUTDOWN && command >= CMD_DEVICE_INFO && command <= CMD_SETCOND &&
        !main && (unit < 1 || unit > 4))
        return ERR_INTERNAL;
    int32_t result;
    // A main unit without a configured device still answers, as the standard controller. The
    // vibration record is the same for all ports.
    const DeviceRecord& record = main ? (r.configured ? r.record : defaultRecord) : vibrationRecord;
    if (CommonCommand(header, reply, record, &result)) return result;
    if (command < CMD_GETCOND || command > CMD_SETCOND) {
        if (!reply) return ERR_DATA;
        return Reply(reply, REPLY_BAD_COMMAND, header, 0);
    }
    if (command == CMD_GETCOND) {
        if (length != 1 || !data || !reply) return ERR_DATA;
        uint32_t fn = Function(data[0]);
        if (main && fn == FN_CONTROLLER) {
            uint32_t out[3];
            out[0] = data[0];
            Condition(r, reinterpret_cast<uint8_t*>(out + 1));
            return Reply(reply, REPLY_DATA, header, 3, out);
        }
        if (!main && fn == FN_VIBRATION) {
            // The pack's condition is the word last stored by Vibrate, so no device is read for
            // it.
            uint32_t out[2] = {data[0], r.vibration};
            return Reply(reply, REPLY_DATA, header, 2, out);
        }
        return Reply(reply, REPLY_BAD_FUNCTION, header, 0);
    }
    // The vibration pack's commands; the function word is the frame's first word.
    if (!data || !reply) return ERR_DATA;
    // Each of them needs at least its function word.
    if (length == 0) return command == CMD_GETLASTERR ? Reply(reply, REPLY_BAD_REQUEST, header, 0) : ERR_DATA;
    uint32_t fn = Function(data[0]);
    // A frame that names the controller function gets a bad command reply, since that function
    // takes none of the commands left here; other functions are refused as such.
    if (main || fn != FN_VIBRATION)
        return Reply(reply, (fn & FN_CONTROLLER) ? REPLY_BAD_COMMAND : REPLY_BAD_FUNCTION, header, 0);
    return VibrationCommand(r, header, data, reply);
}
