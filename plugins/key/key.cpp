// ZelkoraKEY: the host keyboard as the console's keyboard in a port's main
// unit: a modifier byte and up to six keys, as USB keyboard usages.
#include <dinput.h>
#include <windows.h>

#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/refstring.h"
#include "maple/plugin.h"

using namespace MaplePlugin;

namespace {

// Answers the console's requests for keyboard state from DirectInput. Zelkora_Przygotuj must run
// first to open DirectInput and fill the key table; Maple_Uruchom then opens a device for one of
// four ports. On each CMD_GETCOND, Maple_Transfer has UpdateCondition read the keyboard and sends
// the port's eight condition bytes. Maple_Zatrzymaj closes one port, Zelkora_Uwolnij closes them
// all and then DirectInput.
struct KeyPort {
    int32_t inUse;
    GUID guid;
    int32_t flags;
    RefString productName;
    HWND window;
    IDirectInputDevice8A* device;
    uint8_t* state;    // 256 bytes, one per key code
    uint8_t held[6];   // key codes in the order they were pressed, 0 free
    uint8_t condition[8];
};

// Indexed by the top two bits of the address: 0x20 is port 0, 0x60 is 1, 0xA0 is 2 and 0xE0 is 3.
KeyPort ports[4];
IDirectInput8A* directInput = nullptr;
// Indexed by DirectInput key code. A 0 means the key is not reported; the modifier keys stay 0
// because they travel in their own byte.
uint8_t dikToHid[256];
DeviceRecord record;

// Overwrites the device and buffer pointers without freeing them, so ReleasePort has to run first
// on a port that was opened.
void ClearPort(KeyPort& k) {
    k.inUse = 0;
    k.guid = GUID_SysKeyboard;
    k.flags = 0;
    k.productName = RefString();
    k.window = nullptr;
    k.device = nullptr;
    k.state = nullptr;
    std::memset(k.held, 0, sizeof k.held);
    std::memset(k.condition, 0, sizeof k.condition);
}

// Its one static object runs at load time, so the ports and the shared device record are ready
// before an exported function is called.
struct Attacher {
    Attacher() {
        for (KeyPort& k : ports) ClearPort(k);
        static const uint8_t functions[4] = {0x00, 0x00, 0x00, 0x40};
        static const uint8_t data[12] = {0x02, 0x05, 0x07, 0x80};
        BuildRecord(&record, functions, data, "Keyboard", 400, 400, "Version 1.010,1999/04/27,315-6211-AM");
    }
} attacher;

void FillDikToHid() {
    std::memset(dikToHid, 0, sizeof dikToHid);
    struct Pair {
        uint8_t dik, hid;
    };
    static const Pair kPairs[] = {
        {DIK_ESCAPE, 0x29}, {DIK_MINUS, 0x2D}, {DIK_EQUALS, 0x2E}, {DIK_BACK, 0x2A}, {DIK_TAB, 0x2B},
        {DIK_LBRACKET, 0x2F}, {DIK_RBRACKET, 0x30}, {DIK_RETURN, 0x28}, {DIK_SEMICOLON, 0x33},
        {DIK_APOSTROPHE, 0x34}, {DIK_GRAVE, 0x35}, {DIK_BACKSLASH, 0x31}, {DIK_COMMA, 0x36}, {DIK_PERIOD, 0x37},
        {DIK_SLASH, 0x38}, {DIK_MULTIPLY, 0x55}, {DIK_SPACE, 0x2C}, {DIK_CAPITAL, 0x39}, {DIK_F11, 0x44},
        {DIK_F12, 0x45}, {DIK_F13, 0x68}, {DIK_F14, 0x69}, {DIK_NUMLOCK, 0x53}, {DIK_SCROLL, 0x47},
        {DIK_NUMPAD0, 0x62}, {DIK_NUMPAD1, 0x59}, {DIK_NUMPAD2, 0x5A}, {DIK_NUMPAD3, 0x5B}, {DIK_NUMPAD4, 0x5C},
        {DIK_NUMPAD5, 0x5D}, {DIK_NUMPAD6, 0x5E}, {DIK_NUMPAD7, 0x5F}, {DIK_NUMPAD8, 0x60}, {DIK_NUMPAD9, 0x61},
        {DIK_SUBTRACT, 0x56}, {DIK_ADD, 0x57}, {DIK_DECIMAL, 0x63}, {DIK_NUMPADEQUALS, 0x67},
        {DIK_NUMPADENTER, 0x58}, {DIK_DIVIDE, 0x54}, {DIK_PAUSE, 0x48}, {DIK_HOME, 0x4A}, {DIK_END, 0x4D},
        {DIK_PRIOR, 0x4B}, {DIK_NEXT, 0x4E}, {DIK_INSERT, 0x49}, {DIK_DELETE, 0x4C}, {DIK_UP, 0x52},
        {DIK_DOWN, 0x51}, {DIK_LEFT, 0x50}, {DIK_RIGHT, 0x4F}, {DIK_MUTE, 0x7F}, {DIK_VOLUMEDOWN, 0x81},
        {DIK_VOLUMEUP, 0x80}, {DIK_MEDIASTOP, 0x78}, {DIK_POWER, 0x66}, {DIK_SYSRQ, 0x9A}, {DIK_APPS, 0x76},
    };
    for (const Pair& p : kPairs) dikToHid[p.dik] = p.hid;
    // Digits 1-9 and 0, the letter rows and F1-F10 follow the scan-code rows.
    for (int i = 0; i < 10; ++i) dikToHid[DIK_1 + i] = uint8_t(0x1E + i);
    // Key codes follow the keyboard rows, not the alphabet, so the letters need a list; their
    // usages do run in order, from 0x04 for A to 0x1D for Z.
    static const uint8_t kLetters[26] = {DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I,
                                         DIK_J, DIK_K, DIK_L, DIK_M, DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R,
                                         DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z};
    for (int i = 0; i < 26; ++i) dikToHid[kLetters[i]] = uint8_t(0x04 + i);
    for (int i = 0; i < 10; ++i) dikToHid[DIK_F1 + i] = uint8_t(0x3A + i);
}

// Can be called again on a closed port: a null device is skipped and deleting a null buffer does
// nothing.
void ReleasePort(KeyPort& k) {
    if (k.device) {
        k.device->Unacquire();
        k.device->Release();
    }
    k.device = nullptr;
    delete[] k.state;
    k.state = nullptr;
}

// Reads the keyboard into the port's condition: 0, or -1104. A keyboard that
// another window holds (the program is in the background) keeps the last
// condition.
int32_t UpdateCondition(KeyPort& k) {
    HRESULT hr = k.device->Poll();
    if (FAILED(hr)) {
        if (hr != DIERR_INPUTLOST && hr != DIERR_NOTACQUIRED) return ERR_DIRECTINPUT;
        hr = k.device->Acquire();
        if (hr == DIERR_OTHERAPPHASPRIO) return 0;
        if (FAILED(hr)) return ERR_DIRECTINPUT;
    }
    if (FAILED(k.device->GetDeviceState(256, k.state))) return ERR_DIRECTINPUT;
    uint8_t* s = k.state;
    static const uint8_t kModifiers[8] = {DIK_LCONTROL, DIK_LSHIFT, DIK_LMENU, DIK_LWIN,
                                          DIK_RCONTROL, DIK_RSHIFT, DIK_RMENU, DIK_RWIN};
    uint8_t modifiers = 0;
    for (int i = 0; i < 8; ++i)
        if (s[kModifiers[i]]) modifiers |= uint8_t(1 << i);
    // Keys still down keep their places; released ones leave and the rest
    // move up. A kept key is cleared in the state so it is not added twice.
    int n = 0;
    // Does not step on after a release, because the next key has just moved into this slot. With
    // A, B, C held and B released, C moves to the second place and is checked there.
    while (n < 6 && k.held[n]) {
        if (s[k.held[n]]) {
            s[k.held[n]] = 0;
            ++n;
        } else {
            std::memmove(k.held + n, k.held + n + 1, size_t(5 - n));
            k.held[5] = 0;
        }
    }
    int total = n;
    // New keys join behind the held ones in key code order, since one reading cannot tell which
    // went down first.
    for (int code = 1; code < 256; ++code) {
        if (!s[code] || !dikToHid[code]) continue;
        if (total < 6) k.held[total] = uint8_t(code);
        // Counts past six on purpose. A seventh key is not stored, but it triggers the overflow
        // report below, and it can take a place at a later reading once one is free.
        ++total;
    }
    k.condition[0] = modifiers;
    k.condition[1] = 0;
    // With more than six keys down, all six places hold 0x01, the USB code for too many keys. The
    // held list is untouched, so the real keys return when the count drops. Free places map code 0
    // to usage 0.
    for (int i = 0; i < 6; ++i) k.condition[2 + i] = total > 6 ? 0x01 : dikToHid[k.held[i]];
    return 0;
}

}  // namespace

ZK_PLUGIN_EXPORT uint32_t Zelkora_Typ() { return 0x00200401; }
ZK_PLUGIN_EXPORT const char* Zelkora_Nazwa() { return "Zelkora keyboard"; }
ZK_PLUGIN_EXPORT uint32_t Zelkora_Wersja() { return 0x00540902; }

ZK_PLUGIN_EXPORT int32_t Zelkora_Przygotuj(const char*) {
    // Tells the caller that DirectInput was already open; the existing object and key table are
    // kept.
    if (directInput) return 1;
    void* di = nullptr;
    if (FAILED(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &di, nullptr))) return ERR_DIRECTINPUT;
    directInput = static_cast<IDirectInput8A*>(di);
    FillDikToHid();
    return 0;
}

ZK_PLUGIN_EXPORT void Zelkora_Uwolnij() {
    // Devices go before the DirectInput object that created them.
    for (KeyPort& k : ports) {
        ReleasePort(k);
        ClearPort(k);
    }
    if (directInput) directInput->Release();
    directInput = nullptr;
}

ZK_PLUGIN_EXPORT int32_t Maple_Uruchom(uint32_t address, HWND window) {
    // The low six bits must be exactly 0x20, which selects the main unit; the two bits above them
    // choose the port.
    if ((address & 0x3F) != 0x20) return ERR_DATA;
    KeyPort& k = ports[(address >> 6) & 3];
    if (!directInput) return ERR_DIRECTINPUT;
    // Set before anything can fail, so Maple_Zatrzymaj will still clean up a port whose start
    // stopped halfway.
    k.inUse = 1;
    k.window = window;
    if (FAILED(directInput->CreateDevice(GUID_SysKeyboard, &k.device, nullptr))) {
        k.device = nullptr;
        return ERR_DIRECTINPUT;
    }
    DIPROPSTRING name{};
    name.diph.dwSize = sizeof name;
    name.diph.dwHeaderSize = sizeof name.diph;
    name.diph.dwHow = DIPH_DEVICE;
    char product[260];
    // The length of -1 converts the terminating zero too. If the name cannot be read or does not
    // fit in the buffer, the fixed name is used.
    if (SUCCEEDED(k.device->GetProperty(DIPROP_PRODUCTNAME, &name.diph)) &&
        WideCharToMultiByte(CP_ACP, 0, name.wsz, -1, product, sizeof product, nullptr, nullptr) > 0) {
        product[sizeof product - 1] = 0;
        k.productName = product;
    } else {
        k.productName = "Keyboard";
    }
    // Foreground access means the keyboard is lost when the window goes to the background, the
    // case UpdateCondition handles by keeping the last condition.
    if (FAILED(k.device->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND))) return ERR_DIRECTINPUT;
    // DirectInput needs the data format before the device can be acquired. This one yields one
    // byte per key code, matching the 256-byte buffer.
    if (FAILED(k.device->SetDataFormat(&c_dfDIKeyboard))) return ERR_DIRECTINPUT;
    k.state = new (std::nothrow) uint8_t[256]();
    if (!k.state) return ERR_OUT_OF_MEMORY;
    if (FAILED(k.device->Acquire())) return ERR_DIRECTINPUT;
    return 0;
}

ZK_PLUGIN_EXPORT void Maple_Zatrzymaj(uint32_t address) {
    if ((address & 0x3F) != 0x20) return;
    KeyPort& k = ports[(address >> 6) & 3];
    if (!k.inUse) return;
    ReleasePort(k);
    k.inUse = 0;
    k.flags = 0;
    k.productName = RefString();
    k.window = nullptr;
}

ZK_PLUGIN_EXPORT int32_t Maple_Konfiguruj(uint32_t address, HWND) {
    return (address & 0x3F) == 0x20 ? 0 : ERR_DATA;
}

ZK_PLUGIN_EXPORT int32_t Maple_Transfer(uint32_t header, const uint32_t* data, uint32_t* reply) {
    KeyPort& k = ports[Recipient(header) >> 6];
    uint32_t command = Command(header), length = Length(header);
    int32_t result;
    // Commands common to all devices are answered from the shared record, before any check that
    // the port is open.
    if (CommonCommand(header, reply, record, &result)) return result;
    switch (command) {
        case CMD_GETCOND: {
            if (length != 1 || !data || !reply) return ERR_DATA;
            if (!k.inUse || !k.device) return ERR_INTERNAL;
            if (Function(data[0]) != FN_KEYBOARD) return Reply(reply, REPLY_BAD_FUNCTION, header, 0);
            // A failed reading returns its error code without writing a reply.
            if (int32_t r = UpdateCondition(k)) return r;
            // One word repeats the requested function and two carry the eight condition bytes.
            uint32_t out[3];
            out[0] = data[0];
            std::memcpy(out + 1, k.condition, 8);
            return Reply(reply, REPLY_DATA, header, 3, out);
        }
        case CMD_SETCOND:
            if (length == 0 || !data || !reply) return ERR_DATA;
            if (Function(data[0]) == FN_KEYBOARD && length == 2) {
                // The two words are sent back as they came; nothing in the port or on the host
                // keyboard changes.
                uint32_t out[2] = {data[0], data[1]};
                return Reply(reply, REPLY_DATA, header, 2, out);
            }
            return Reply(reply, REPLY_BAD_FUNCTION, header, 0);
        default:
            if (!reply) return ERR_DATA;
            return Reply(reply, REPLY_BAD_COMMAND, header, 0);
    }
}
