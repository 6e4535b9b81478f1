// DirectInput 8 on SDL2: the system keyboard's state array, fed by the key
// events of the window layer's pump, and SDL joysticks as game controllers
// with absolute axes, push buttons, POV hats and rumble as a periodic effect.
#include "dinput.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
// CreateDevice compares the requested instance with this GUID by value to choose the keyboard. A
// GUID that differs is looked up among the attached joysticks.
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The one effect that joysticks with rumble offer: EnumEffects lists it and CreateEffect accepts
// no other GUID.
const GUID GUID_Sine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
// A 256-byte state with no object list, which is the shape KeyboardDevice::SetDataFormat insists
// on. Each key's byte sits at the offset of its DIK code, so there is nothing to map.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0, nullptr};

// While this is null, OutputDebugStringA writes to stderr. Once set, the hook receives the text
// instead.
void (*zp::g_DebugOutput)(const char* text) = nullptr;

#define DIERR_OBJECTNOTFOUND ((HRESULT)0x80070002L)

namespace {

// The keyboard state array: 0x80 for a key held down.
uint8_t g_Keys[256];

// SDL scan codes are the USB keyboard usages; this is their PC scan code.
int DikOfScancode(int s) {
  // Indexed directly by scan code, so the position of each entry is its meaning: inserting or
  // dropping one shifts all the keys after it. Scan code 0x04, for example, picks the fifth entry,
  // DIK_A.
  static const uint8_t kLow[] = {
      // 0x00-0x03: none; 0x04 A .. 0x1D Z
      0, 0, 0, 0, DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I, DIK_J, DIK_K, DIK_L, DIK_M, DIK_N,
      DIK_O, DIK_P, DIK_Q, DIK_R, DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z,
      // 0x1E 1 .. 0x27 0
      DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0,
      // 0x28 return, escape, backspace, tab, space, minus, equals, [, ], backslash, (non-US #), ;, ', `, ,, ., /
      DIK_RETURN, DIK_ESCAPE, DIK_BACK, DIK_TAB, DIK_SPACE, DIK_MINUS, DIK_EQUALS, DIK_LBRACKET, DIK_RBRACKET,
      DIK_BACKSLASH, DIK_BACKSLASH, DIK_SEMICOLON, DIK_APOSTROPHE, DIK_GRAVE, DIK_COMMA, DIK_PERIOD, DIK_SLASH,
      // 0x39 caps lock, F1-F12
      DIK_CAPITAL, DIK_F1, DIK_F2, DIK_F3, DIK_F4, DIK_F5, DIK_F6, DIK_F7, DIK_F8, DIK_F9, DIK_F10, DIK_F11, DIK_F12,
      // 0x46 print screen, scroll lock, pause, insert, home, page up, delete, end, page down, right, left, down, up
      DIK_SYSRQ, DIK_SCROLL, DIK_PAUSE, DIK_INSERT, DIK_HOME, DIK_PRIOR, DIK_DELETE, DIK_END, DIK_NEXT, DIK_RIGHT,
      DIK_LEFT, DIK_DOWN, DIK_UP,
      // 0x53 num lock, keypad / * - + enter 1-9 0 .
      DIK_NUMLOCK, DIK_DIVIDE, DIK_MULTIPLY, DIK_SUBTRACT, DIK_ADD, DIK_NUMPADENTER, DIK_NUMPAD1, DIK_NUMPAD2,
      DIK_NUMPAD3, DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9, DIK_NUMPAD0,
      DIK_DECIMAL,
      // 0x64 non-US backslash, application, power, keypad =, F13, F14, F15
      DIK_OEM_102, DIK_APPS, DIK_POWER, DIK_NUMPADEQUALS, DIK_F13, DIK_F14, DIK_F15};
  // The table ends at F15 (0x6A). The modifiers and media keys have higher, scattered codes and go
  // through the switch, and 0 means that the key has no DIK code.
  if (s >= 0 && s < int(sizeof kLow)) return kLow[s];
  switch (s) {
    case SDL_SCANCODE_MUTE: return DIK_MUTE;
    case SDL_SCANCODE_VOLUMEUP: return DIK_VOLUMEUP;
    case SDL_SCANCODE_VOLUMEDOWN: return DIK_VOLUMEDOWN;
    case SDL_SCANCODE_AUDIOSTOP: return DIK_MEDIASTOP;
    case SDL_SCANCODE_LCTRL: return DIK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return DIK_LSHIFT;
    case SDL_SCANCODE_LALT: return DIK_LMENU;
    case SDL_SCANCODE_LGUI: return DIK_LWIN;
    case SDL_SCANCODE_RCTRL: return DIK_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return DIK_RSHIFT;
    case SDL_SCANCODE_RALT: return DIK_RMENU;
    case SDL_SCANCODE_RGUI: return DIK_RWIN;
    default: return 0;
  }
}

// Starts SDL's joystick subsystem on the first call and remembers the outcome. A failure is
// remembered too: later calls return false without trying again.
bool EnsureJoysticks() {
  static bool tried = false, ready = false;
  if (!tried) {
    tried = true;
    // Devices acquired for background use report while another window has focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Hints are set before the subsystem starts, because SDL reads them while initialising. This
    // one keeps SDL from installing its own SIGINT and SIGTERM handlers, so Ctrl+C still ends the
    // process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ready = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  }
  return ready;
}

// Finds the byte for a code point by trying the upper 128 bytes through the forward mapping. ASCII
// maps to itself, and a character without a Windows-1250 byte becomes '?'.
uint32_t ReverseCp1250(uint32_t cp) {
  if (cp < 0x80) return cp;
  for (int c = 0x80; c < 0x100; ++c)
    if (zp::Cp1250ToCodePoint((unsigned char)c) == cp) return uint32_t(c);
  return '?';
}

// UTF-8 (SDL's names) to Windows-1250 bytes into a fixed buffer.
void Utf8ToCp1250(const char* in, char* out, size_t size) {
  // The size must be at least 1, as the terminator is written in every case. Text that does not
  // fit is cut off, and a null input gives an empty string.
  size_t n = 0;
  const unsigned char* p = (const unsigned char*)(in ? in : "");
  while (*p && n + 1 < size) {
    uint32_t cp = *p++;
    // The lead byte tells how many continuation bytes follow, and the mask strips its length bits.
    // For C4 8D, extra is 1, 0xC4 & 0x1F is 4, and (4 << 6) | 0x0D gives U+010D.
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (extra) cp &= 0x3F >> extra;
    // Stops at the first byte that is not a continuation byte, the terminator included, so a
    // truncated sequence never reads past the end of the string.
    for (; extra && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
    out[n++] = char(ReverseCp1250(cp));
  }
  out[n] = 0;
}

// Decodes in the same way as Utf8ToCp1250, but size counts WCHARs, not bytes. A code point above
// 0xFFFF does not fit one 16-bit unit and becomes '?'.
void Utf8ToWide(const std::string& in, WCHAR* out, size_t size) {
  size_t n = 0;
  const unsigned char* p = (const unsigned char*)in.c_str();
  while (*p && n + 1 < size) {
    uint32_t cp = *p++;
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (extra) cp &= 0x3F >> extra;
    for (; extra && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
    out[n++] = WCHAR(cp < 0x10000 ? cp : '?');
  }
  out[n] = 0;
}

// An attached joystick as DirectInput lists it.
struct PadEntry {
  // SDL's index for opening the device. It shifts as controllers come and go, so devices are
  // recognised by the instance GUID and the index is looked up anew through ListPads.
  int deviceIndex;
  GUID instance;
  GUID product;
  std::string name;
};

// Instance GUIDs: SDL's GUID of the model, its last byte told apart by the
// number of identical models before it, so each stays the same from run to
// run while the same controllers are plugged in.
std::vector<PadEntry> ListPads() {
  std::vector<PadEntry> pads;
  if (!EnsureJoysticks()) return pads;
  // Lets SDL notice controllers plugged in or removed since the last update before they are
  // counted.
  SDL_JoystickUpdate();
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    PadEntry e;
    e.deviceIndex = i;
    SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(i);
    std::memcpy(&e.product, g.data, 16);
    e.instance = e.product;
    // Counts the entries already listed with the same product GUID. The first of two identical
    // pads gets 0 and keeps the model's GUID as its instance; the second gets 1, which flips the
    // lowest bit of the last byte.
    int same = 0;
    for (const PadEntry& p : pads)
      if (p.product == e.product) ++same;
    e.instance.Data4[7] ^= BYTE(same);
    const char* name = SDL_JoystickNameForIndex(i);
    e.name = name ? name : "Game controller";
    pads.push_back(e);
  }
  return pads;
}

// Fills the record handed to the EnumDevices callback. SDL supplies a single name, so it serves as
// both instance and product name.
DIDEVICEINSTANCEA InstanceOf(const PadEntry& p) {
  DIDEVICEINSTANCEA d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.guidInstance = p.instance;
  d.guidProduct = p.product;
  d.dwDevType = DI8DEVTYPE_GAMEPAD;
  Utf8ToCp1250(p.name.c_str(), d.tszInstanceName, sizeof d.tszInstanceName);
  Utf8ToCp1250(p.name.c_str(), d.tszProductName, sizeof d.tszProductName);
  return d;
}

// Reference counting shared by the COM-style objects here. An object starts with one reference
// that belongs to its creator, and the Release that brings the count to 0 deletes it. The count is
// a plain integer, so AddRef and Release from several threads need outside locking.
template <typename Base>
class Counted : public Base {
 public:
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG r = --refs;
    if (r == 0) delete this;
    return r;
  }

 protected:
  ULONG refs = 1;
};

// One axis, hat or button of a joystick. The calibration values matter for axes only: dead zone
// and saturation are in ten-thousandths of the way from the centre to the end, minimum and maximum
// are the range reported to the caller.
struct PadObject {
  DWORD type;  // instance << 8 | kind
  DWORD flags;
  const GUID* guid;
  std::string name;
  // Index within its own kind, as SDL numbers axes, hats and buttons separately. It differs from
  // the position in the objects list.
  int sdlIndex;
  LONG deadZone = 0, saturation = 10000, minimum = 0, maximum = 65535;
};

// Compares the kind bits and the instance number and ignores the flag bits around them. Button 3
// therefore matches a format entry for button 3 even when that entry has extra flags in its top
// byte.
bool SameObject(DWORD a, DWORD b) { return (a & 0x00FFFF1F) == (b & 0x00FFFF1F); }

class JoystickDevice;

// A periodic effect played on the joystick's rumble motors. It only stores parameters; Start turns
// them into one call of the owner's Rumble. SDL keeps one rumble per joystick, so starting an
// effect replaces the one playing, and Stop silences the motors whichever effect started them.
class RumbleEffect : public Counted<IDirectInputEffect> {
 public:
  explicit RumbleEffect(JoystickDevice* owner);
  ~RumbleEffect() override;
  HRESULT SetParameters(const DIEFFECT* e, DWORD flags) override;
  HRESULT Start(DWORD iterations, DWORD flags) override;
  HRESULT Stop() override;

  // Duration and period are in microseconds, gain and magnitude run from 0 to 10000. With
  // magnitude still 0, Start just silences the motors.
  DWORD duration = INFINITE, gain = DI_FFNOMINALMAX, magnitude = 0, period = 0;

 private:
  // Holds a counted reference, taken in the constructor and dropped in the destructor, so the
  // device outlives its effects.
  JoystickDevice* owner;
};

// A game controller behind the DirectInput device interface. The caller sets a data format, then
// acquires, then alternates Poll and GetDeviceState. The objects list is built once and keeps its
// order for the device's lifetime, because the fields of the data format refer to it by index.
class JoystickDevice : public Counted<IDirectInputDevice8A> {
 public:
  // Takes over the opened joystick, which the destructor closes. Axes come first, then hats, then
  // buttons. With rumble, the first two axes are marked as force feedback actuators; from the
  // seventh on, axes are listed as sliders.
  JoystickDevice(const PadEntry& p, SDL_Joystick* j) : entry(p), joystick(j) {
    int axes = SDL_JoystickNumAxes(j), hats = SDL_JoystickNumHats(j), buttons = SDL_JoystickNumButtons(j);
    rumble = SDL_JoystickHasRumble(j) == SDL_TRUE;
    static const GUID* const kAxisGuids[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis,
                                             &GUID_RyAxis, &GUID_RzAxis};
    static const char* const kAxisNames[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};
    for (int i = 0; i < axes; ++i)
      objects.push_back({DIDFT_MAKEINSTANCE(i) | DIDFT_ABSAXIS, DWORD(rumble && i < 2 ? DIDOI_FFACTUATOR : 0),
                         i < 6 ? kAxisGuids[i] : &GUID_Slider, i < 6 ? kAxisNames[i] : "Slider", i});
    for (int i = 0; i < hats; ++i)
      objects.push_back({DIDFT_MAKEINSTANCE(i) | DIDFT_POV, 0, &GUID_POV, "Hat Switch " + std::to_string(i), i});
    for (int i = 0; i < buttons; ++i)
      objects.push_back(
          {DIDFT_MAKEINSTANCE(i) | DIDFT_PSHBUTTON, 0, &GUID_Button, "Button " + std::to_string(i), i});
  }
  ~JoystickDevice() override {
    if (joystick) SDL_JoystickClose(joystick);
  }

  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps) return DIERR_INVALIDPARAM;
    // The caller's dwSize is kept across the clearing, so it comes back unchanged.
    DWORD size = caps->dwSize;
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = size;
    caps->dwFlags = DIDC_POLLEDDEVICE | (Attached() ? DIDC_ATTACHED : 0) | (rumble ? DIDC_FORCEFEEDBACK : 0);
    caps->dwDevType = DI8DEVTYPE_GAMEPAD;
    for (const PadObject& o : objects) {
      DWORD kind = o.type & 0xFF;
      if (kind == DIDFT_ABSAXIS) ++caps->dwAxes;
      else if (kind == DIDFT_POV) ++caps->dwPOVs;
      else ++caps->dwButtons;
    }
    return DI_OK;
  }

  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // The low byte of the flags selects kinds of object, and 0 lets every object through. The test
    // needs only one common bit, so a filter combining several kinds works.
    DWORD filter = flags & 0xFF;
    for (size_t i = 0; i < objects.size(); ++i) {
      const PadObject& o = objects[i];
      if (filter && !(o.type & filter)) continue;
      DIDEVICEOBJECTINSTANCEA d;
      std::memset(&d, 0, sizeof d);
      d.dwSize = sizeof d;
      d.guidType = *o.guid;
      // Offsets in the listing are four bytes apart in list order, buttons included. They are
      // independent of the offsets the caller later chooses in SetDataFormat.
      d.dwOfs = DWORD(i * 4);
      d.dwType = o.type;
      d.dwFlags = o.flags;
      std::snprintf(d.tszName, sizeof d.tszName, "%s", o.name.c_str());
      if (callback(&d, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT GetProperty(const GUID* property, DIPROPHEADER* h) override {
    if (!h) return DIERR_INVALIDPARAM;
    // Property identifiers are compared as pointers, not by GUID contents. The names belong to the
    // whole device, so they are answered before an object is looked up.
    if (property == DIPROP_PRODUCTNAME || property == DIPROP_INSTANCENAME) {
      if (h->dwSize < sizeof(DIPROPSTRING)) return DIERR_INVALIDPARAM;
      Utf8ToWide(entry.name, reinterpret_cast<DIPROPSTRING*>(h)->wsz, 260);
      return DI_OK;
    }
    PadObject* o = Find(h);
    if (!o) return DIERR_OBJECTNOTFOUND;
    if (property == DIPROP_DEADZONE || property == DIPROP_SATURATION) {
      if (h->dwSize < sizeof(DIPROPDWORD) || (o->type & 0xFF) != DIDFT_ABSAXIS) return DIERR_INVALIDPARAM;
      reinterpret_cast<DIPROPDWORD*>(h)->dwData = DWORD(property == DIPROP_DEADZONE ? o->deadZone : o->saturation);
      return DI_OK;
    }
    if (property == DIPROP_RANGE || property == DIPROP_PHYSICALRANGE) {
      if (h->dwSize < sizeof(DIPROPRANGE) || (o->type & 0xFF) != DIDFT_ABSAXIS) return DIERR_INVALIDPARAM;
      DIPROPRANGE* r = reinterpret_cast<DIPROPRANGE*>(h);
      // The physical range is what SDL delivers for an axis and is fixed; the logical range is the
      // one SetProperty changes.
      r->lMin = property == DIPROP_RANGE ? o->minimum : -32768;
      r->lMax = property == DIPROP_RANGE ? o->maximum : 32767;
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }

  HRESULT SetProperty(const GUID* property, const DIPROPHEADER* h) override {
    if (!h) return DIERR_INVALIDPARAM;
    if (acquired) return DIERR_INVALIDPARAM;  // properties are fixed while acquired
    // Collects the axes to change first, then checks the value once, so a rejected value leaves
    // every axis as it was. DIPH_DEVICE addresses all axes at once.
    std::vector<PadObject*> targets;
    if (h->dwHow == DIPH_DEVICE) {
      for (PadObject& o : objects)
        if ((o.type & 0xFF) == DIDFT_ABSAXIS) targets.push_back(&o);
    } else if (PadObject* o = Find(h)) {
      if ((o->type & 0xFF) != DIDFT_ABSAXIS) return DIERR_INVALIDPARAM;
      targets.push_back(o);
    } else {
      return DIERR_OBJECTNOTFOUND;
    }
    if (property == DIPROP_DEADZONE || property == DIPROP_SATURATION) {
      if (h->dwSize < sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
      DWORD v = reinterpret_cast<const DIPROPDWORD*>(h)->dwData;
      if (v > 10000) return DIERR_INVALIDPARAM;
      for (PadObject* o : targets) (property == DIPROP_DEADZONE ? o->deadZone : o->saturation) = LONG(v);
      return DI_OK;
    }
    if (property == DIPROP_RANGE) {
      if (h->dwSize < sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      const DIPROPRANGE* r = reinterpret_cast<const DIPROPRANGE*>(h);
      if (r->lMin > r->lMax) return DIERR_INVALIDPARAM;
      for (PadObject* o : targets) {
        o->minimum = r->lMin;
        o->maximum = r->lMax;
      }
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }

  // Needs a data format first. A joystick that was unplugged is reopened here if it is back, so a
  // caller recovers from lost input by calling Acquire again. S_FALSE for a device already
  // acquired still counts as success.
  HRESULT Acquire() override {
    if (!formatSet) return DIERR_INVALIDPARAM;
    if (acquired) return S_FALSE;
    if (!Attached() && !Reconnect()) return DIERR_UNPLUGGED;
    if ((coopFlags & DISCL_FOREGROUND) && GetForegroundWindow() != coopWindow) return DIERR_OTHERAPPHASPRIO;
    acquired = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!acquired) return S_FALSE;
    acquired = false;
    return DI_OK;
  }

  HRESULT Poll() override {
    if (!acquired) return DIERR_NOTACQUIRED;
    // Fetches fresh input from SDL. GetDeviceState does not do this itself; it reports what the
    // last update left behind.
    SDL_JoystickUpdate();
    return CheckInput();
  }

  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (!data || size != dataSize) return DIERR_INVALIDPARAM;
    if (!acquired) return DIERR_NOTACQUIRED;
    HRESULT hr = CheckInput();
    if (FAILED(hr)) return hr;
    // Bytes that no field covers must read as 0, as the loop writes only the objects found in the
    // format.
    std::memset(data, 0, size);
    uint8_t* out = static_cast<uint8_t*>(data);
    for (const Field& f : fields) {
      DWORD v = Value(objects[f.object]);
      // A button fills one byte with 0x80 or 0; an axis or hat fills four.
      if ((objects[f.object].type & 0xFF) == DIDFT_PSHBUTTON) out[f.offset] = BYTE(v);
      else std::memcpy(out + f.offset, &v, 4);
    }
    return DI_OK;
  }

  // Translates the caller's layout into a list of object index and byte offset, which
  // GetDeviceState then follows. The data size must be a multiple of 4, and the format cannot
  // change while the device is acquired.
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!format || acquired || format->dwObjSize != sizeof(DIOBJECTDATAFORMAT) || (format->dwDataSize & 3))
      return DIERR_INVALIDPARAM;
    // Built aside and swapped in at the end, so a rejected format leaves the previous one in
    // force.
    std::vector<Field> next;
    for (DWORD i = 0; i < format->dwNumObjs; ++i) {
      const DIOBJECTDATAFORMAT& e = format->rgodf[i];
      int found = -1;
      for (size_t k = 0; k < objects.size() && found < 0; ++k)
        if (SameObject(objects[k].type, e.dwType)) found = int(k);
      if (found < 0) continue;  // an object the device lacks reads as 0
      DWORD width = (objects[found].type & 0xFF) == DIDFT_PSHBUTTON ? 1 : 4;
      if (e.dwOfs + width > format->dwDataSize) return DIERR_INVALIDPARAM;
      next.push_back({found, e.dwOfs});
    }
    fields = next;
    dataSize = format->dwDataSize;
    formatSet = true;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
    // Equal values mean that both or neither of a pair was given; exactly one of each is required.
    if (exclusive == shared || fore == back || !IsWindow(window)) return DIERR_INVALIDPARAM;
    coopWindow = window;
    coopFlags = flags;
    return DI_OK;
  }

  HRESULT CreateEffect(REFGUID effect, const DIEFFECT* parameters, IDirectInputEffect** out, void*) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!rumble || effect != GUID_Sine) return DIERR_DEVICENOTREG;
    RumbleEffect* e = new RumbleEffect(this);
    if (parameters) {
      // A new effect takes only duration, gain and the periodic block from the caller's structure.
      HRESULT hr = e->SetParameters(parameters, DIEP_DURATION | DIEP_GAIN | DIEP_TYPESPECIFICPARAMS);
      if (FAILED(hr)) {
        // Deletes the effect, whose destructor also returns its reference to this device.
        e->Release();
        return hr;
      }
    }
    *out = e;
    return DI_OK;
  }

  HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context, DWORD type) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // Without rumble, or when another kind of effect is asked for, the list is empty, which is a
    // success and not an error.
    if (!rumble || (type != DIEFT_ALL && DIEFT_GETTYPE(type) != DIEFT_PERIODIC)) return DI_OK;
    DIEFFECTINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.guid = GUID_Sine;
    info.dwEffType = DIEFT_PERIODIC;
    info.dwStaticParams = DIEP_DURATION | DIEP_GAIN | DIEP_AXES | DIEP_TYPESPECIFICPARAMS;
    info.dwDynamicParams = DIEP_DURATION | DIEP_GAIN | DIEP_TYPESPECIFICPARAMS;
    std::snprintf(info.tszName, sizeof info.tszName, "Sine");
    // The callback's answer is ignored, as there is no second effect to stop before.
    callback(&info, context);
    return DI_OK;
  }

  // Rumble of the given strength (0..65535) for ms milliseconds.
  HRESULT Rumble(uint16_t low, uint16_t high, uint32_t ms) {
    if (!Attached()) return DIERR_INPUTLOST;
    return SDL_JoystickRumble(joystick, low, high, ms) == 0 ? DI_OK : DIERR_GENERIC;
  }

 private:
  struct Field {
    int object;
    DWORD offset;
  };

  bool Attached() const { return joystick && SDL_JoystickGetAttached(joystick); }

  // A device that was unplugged is opened again once a controller with its
  // instance GUID and the same objects is back.
  bool Reconnect() {
    for (const PadEntry& p : ListPads()) {
      // Matching by instance GUID keeps this object tied to its own controller when several are
      // attached.
      if (p.instance != entry.instance) continue;
      SDL_Joystick* j = SDL_JoystickOpen(p.deviceIndex);
      if (!j) return false;
      int axes = 0, hats = 0, buttons = 0;
      for (const PadObject& o : objects) {
        DWORD kind = o.type & 0xFF;
        (kind == DIDFT_ABSAXIS ? axes : kind == DIDFT_POV ? hats : buttons)++;
      }
      // The counts must agree because objects and fields stay as they are and would otherwise
      // point at controls that do not exist.
      if (SDL_JoystickNumAxes(j) != axes || SDL_JoystickNumHats(j) != hats || SDL_JoystickNumButtons(j) != buttons) {
        SDL_JoystickClose(j);
        return false;
      }
      // The old handle is closed only once the replacement has been accepted; a failed attempt
      // leaves the device as it was.
      if (joystick) SDL_JoystickClose(joystick);
      joystick = j;
      entry.deviceIndex = p.deviceIndex;
      return true;
    }
    return false;
  }

  // Run before each read: an unplugged joystick, or a foreground-only device whose window lost
  // focus, is released on the spot. This call returns DIERR_INPUTLOST, and until Acquire succeeds
  // later ones return DIERR_NOTACQUIRED.
  HRESULT CheckInput() {
    if (!Attached() || ((coopFlags & DISCL_FOREGROUND) && GetForegroundWindow() != coopWindow)) {
      acquired = false;
      return DIERR_INPUTLOST;
    }
    return DI_OK;
  }

  // Resolves an object by its type and instance or by its offset in the current data format, so
  // lookup by offset finds nothing before SetDataFormat. DIPH_DEVICE names no single object and
  // gives null.
  PadObject* Find(const DIPROPHEADER* h) {
    if (h->dwHow == DIPH_BYID) {
      for (PadObject& o : objects)
        if (SameObject(o.type, h->dwObj)) return &o;
    } else if (h->dwHow == DIPH_BYOFFSET) {
      for (const Field& f : fields)
        if (f.offset == h->dwObj) return &objects[f.object];
    }
    return nullptr;
  }

  DWORD Value(const PadObject& o) const {
    switch (o.type & 0xFF) {
      case DIDFT_PSHBUTTON:
        return SDL_JoystickGetButton(joystick, o.sdlIndex) ? 0x80 : 0;
      case DIDFT_POV: {
        // Indexed by SDL's hat bits: 1 up, 2 right, 4 down, 8 left. The angles are hundredths of a
        // degree clockwise from up, so up and right (3) give 4500. A centred hat and impossible
        // combinations give INFINITE.
        static const DWORD kAngles[16] = {INFINITE, 0,        9000,  4500,  18000, INFINITE, 13500, INFINITE,
                                          27000,    31500,    INFINITE, INFINITE, 22500, INFINITE, INFINITE, INFINITE};
        return kAngles[SDL_JoystickGetHat(joystick, o.sdlIndex) & 15];
      }
      default: {
        // Position from -1 to 1; inside the dead zone it is the centre, past
        // the saturation the end of the range.
        double p = (double(SDL_JoystickGetAxis(joystick, o.sdlIndex)) + 32768.0) / 65535.0 * 2.0 - 1.0;
        double m = std::fabs(p) * 10000.0, q;
        // The dead zone is tested first, so the division is reached only when the dead zone lies
        // below m and m below the saturation. The divisor is then positive even if a caller set
        // the dead zone at or above the saturation.
        if (m <= double(o.deadZone)) q = 0;
        else if (m >= double(o.saturation)) q = 1;
        else q = (m - double(o.deadZone)) / double(o.saturation - o.deadZone);
        if (p < 0) q = -q;
        // Maps -1..1 onto the caller's range. With dead zone 1000, saturation 9000 and raw 16384,
        // m is about 5000, q about 0.5, and the default range gives 49152. A centred stick gives
        // 32767.5, rounded to 32768.
        double v = double(o.minimum) + (q + 1.0) / 2.0 * (double(o.maximum) - double(o.minimum));
        // Going through LONG keeps the bit pattern of negative results, which the caller reads
        // back as a signed value.
        return DWORD(LONG(std::lround(v)));
      }
    }
  }

  PadEntry entry;
  SDL_Joystick* joystick;
  bool rumble = false;
  std::vector<PadObject> objects;
  std::vector<Field> fields;
  DWORD dataSize = 0;
  bool formatSet = false, acquired = false;
  HWND coopWindow = nullptr;
  DWORD coopFlags = 0;
};

RumbleEffect::RumbleEffect(JoystickDevice* o) : owner(o) { owner->AddRef(); }
RumbleEffect::~RumbleEffect() { owner->Release(); }

// Updates only the parts named in the flags. Gain and magnitude above 10000 are capped, which
// keeps the strength computed in Start within 16 bits. A playing rumble does not change until the
// next Start.
HRESULT RumbleEffect::SetParameters(const DIEFFECT* e, DWORD flags) {
  if (!e) return DIERR_INVALIDPARAM;
  if (flags & DIEP_DURATION) duration = e->dwDuration;
  if (flags & DIEP_GAIN) gain = e->dwGain > 10000 ? 10000 : e->dwGain;
  if (flags & DIEP_TYPESPECIFICPARAMS) {
    if (!e->lpvTypeSpecificParams || e->cbTypeSpecificParams < sizeof(DIPERIODIC)) return DIERR_INVALIDPARAM;
    const DIPERIODIC* p = static_cast<const DIPERIODIC*>(e->lpvTypeSpecificParams);
    magnitude = p->dwMagnitude > 10000 ? 10000 : p->dwMagnitude;
    period = p->dwPeriod;
  }
  return DI_OK;
}

// The strength drives the low-frequency motor; vibrations faster than 25 Hz
// drive the high-frequency motor as well.
HRESULT RumbleEffect::Start(DWORD iterations, DWORD) {
  // Magnitude and gain are both fractions of 10000, so full values give 65535, and magnitude 5000
  // at full gain gives 32767. The product exceeds 32 bits, hence the 64-bit arithmetic.
  uint32_t strength = uint32_t(uint64_t(magnitude) * gain * 65535 / (10000ull * 10000ull));
  uint32_t ms;
  if (duration == INFINITE || iterations == INFINITE) ms = 0xFFFFFFFFu;
  else ms = uint32_t(uint64_t(duration) * (iterations ? iterations : 1) / 1000);
  if (strength == 0 || ms == 0) return owner->Rumble(0, 0, 0);
  // A period of 0 means none was given, so only the low-frequency motor runs. A period of 20000 is
  // 50 Hz and drives both.
  uint16_t high = period && period < 40000 ? uint16_t(strength) : 0;
  return owner->Rumble(uint16_t(strength), high, ms);
}

HRESULT RumbleEffect::Stop() { return owner->Rumble(0, 0, 0); }

// The system keyboard. Each instance has its own format, window and acquisition, but all read the
// shared g_Keys, which NoteKeyScancode updates whether or not a device is acquired.
class KeyboardDevice : public Counted<IDirectInputDevice8A> {
 public:
  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps) return DIERR_INVALIDPARAM;
    DWORD size = caps->dwSize;
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = size;
    caps->dwFlags = DIDC_ATTACHED;
    caps->dwDevType = DI8DEVTYPE_KEYBOARD;
    caps->dwButtons = 128;
    return DI_OK;
  }
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA, LPVOID, DWORD) override { return DIERR_UNSUPPORTED; }
  HRESULT GetProperty(const GUID*, DIPROPHEADER*) override { return DIERR_UNSUPPORTED; }
  HRESULT SetProperty(const GUID*, const DIPROPHEADER*) override { return DIERR_UNSUPPORTED; }
  HRESULT Acquire() override {
    if (!formatSet) return DIERR_INVALIDPARAM;
    if (acquired) return S_FALSE;
    if (!Foreground()) return DIERR_OTHERAPPHASPRIO;
    acquired = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!acquired) return S_FALSE;
    acquired = false;
    return DI_OK;
  }
  HRESULT Poll() override {
    if (!acquired) return DIERR_NOTACQUIRED;
    if (!Foreground()) {
      acquired = false;
      return DIERR_INPUTLOST;
    }
    // The key array is filled by events, so there is nothing to fetch. DI_NOEFFECT is a success
    // code, which lets GetDeviceState use Poll as its check for acquisition and focus.
    return DI_NOEFFECT;
  }
  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (!data || size != 256) return DIERR_INVALIDPARAM;
    HRESULT hr = Poll();
    if (FAILED(hr)) return hr;
    std::memcpy(data, g_Keys, 256);
    return DI_OK;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    // Only the layout of c_dfDIKeyboard fits, because GetDeviceState copies the array as it
    // stands.
    if (!format || acquired || format->dwDataSize != 256 || format->dwNumObjs != 0) return DIERR_INVALIDPARAM;
    formatSet = true;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
    // As on Windows, the keyboard is never taken exclusively in the background.
    if (exclusive == shared || fore == back || (exclusive && back) || !IsWindow(window)) return DIERR_INVALIDPARAM;
    coopWindow = window;
    coopFlags = flags;
    return DI_OK;
  }
  HRESULT CreateEffect(REFGUID, const DIEFFECT*, IDirectInputEffect** out, void*) override {
    if (out) *out = nullptr;
    return DIERR_DEVICENOTREG;
  }
  HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA, LPVOID, DWORD) override { return DI_OK; }

 private:
  // Without the foreground flag, which includes the time before SetCooperativeLevel is called,
  // focus does not matter.
  bool Foreground() const { return !(coopFlags & DISCL_FOREGROUND) || GetForegroundWindow() == coopWindow; }
  bool formatSet = false, acquired = false;
  HWND coopWindow = nullptr;
  DWORD coopFlags = 0;
};

// Lists and opens devices. Both methods ask ListPads afresh, so a GUID kept from an earlier
// enumeration is matched against the controllers attached now.
class DirectInput : public Counted<IDirectInput8A> {
 public:
  HRESULT CreateDevice(REFGUID instance, IDirectInputDevice8A** out, void*) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (instance == GUID_SysKeyboard) {
      *out = new KeyboardDevice;
      return DI_OK;
    }
    for (const PadEntry& p : ListPads()) {
      if (p.instance != instance) continue;
      SDL_Joystick* j = SDL_JoystickOpen(p.deviceIndex);
      if (!j) return DIERR_DEVICENOTREG;
      *out = new JoystickDevice(p, j);
      return DI_OK;
    }
    return DIERR_DEVICENOTREG;
  }

  HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    if (type == DI8DEVCLASS_KEYBOARD || type == DI8DEVCLASS_ALL) {
      // The keyboard has no force feedback, so that filter leaves it out.
      if (!(flags & DIEDFL_FORCEFEEDBACK)) {
        DIDEVICEINSTANCEA d;
        std::memset(&d, 0, sizeof d);
        d.dwSize = sizeof d;
        d.guidInstance = GUID_SysKeyboard;
        d.guidProduct = GUID_SysKeyboard;
        d.dwDevType = DI8DEVTYPE_KEYBOARD;
        std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "Keyboard");
        std::snprintf(d.tszProductName, sizeof d.tszProductName, "Keyboard");
        if (callback(&d, context) == DIENUM_STOP) return DI_OK;
      }
    }
    if (type != DI8DEVCLASS_GAMECTRL && type != DI8DEVCLASS_ALL) return DI_OK;
    for (const PadEntry& p : ListPads()) {
      if (flags & DIEDFL_FORCEFEEDBACK) {
        // SDL can tell about rumble only for an opened joystick. It counts opens, so closing here
        // does not disturb a device that already has the same joystick open.
        SDL_Joystick* j = SDL_JoystickOpen(p.deviceIndex);
        bool rumble = j && SDL_JoystickHasRumble(j);
        if (j) SDL_JoystickClose(j);
        if (!rumble) continue;
      }
      DIDEVICEINSTANCEA d = InstanceOf(p);
      if (callback(&d, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
};

}  // namespace

// Accepts only the ANSI interface and the version this header declares.
HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, LPVOID* out, void*) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (version != DIRECTINPUT_VERSION || iid != IID_IDirectInput8A) return DIERR_INVALIDPARAM;
  // The result is ignored on purpose: without joystick support ListPads returns an empty list and
  // the keyboard still works.
  EnsureJoysticks();
  *out = static_cast<IDirectInput8A*>(new DirectInput);
  return DI_OK;
}

// Converts to Windows-1250 whatever code page is passed. Each WCHAR gives exactly one byte, so the
// length asked for with outSize 0 is simply the number of characters.
int WINAPI WideCharToMultiByte(UINT, DWORD, const WCHAR* wide, int wideCount, LPSTR out, int outSize, LPCSTR,
                               BOOL* usedDefault) {
  if (!wide) return 0;
  if (wideCount < 0) {
    wideCount = 0;
    while (wide[wideCount]) ++wideCount;
    ++wideCount;  // the terminator is converted too
  }
  if (usedDefault) *usedDefault = FALSE;
  if (outSize == 0) return wideCount;
  int n = 0;
  for (; n < wideCount && n < outSize; ++n) {
    uint32_t c = ReverseCp1250(wide[n]);
    // A question mark in the source is a genuine character; only one that stands in for something
    // else sets the flag.
    if (c == '?' && wide[n] != '?' && usedDefault) *usedDefault = TRUE;
    out[n] = char(c);
  }
  return n;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  if (zp::g_DebugOutput) {
    zp::g_DebugOutput(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
}

namespace zp {
// Called with SDL scan codes as keys go down and up. Keys without a DIK code are dropped, so
// g_Keys[0] stays 0.
void NoteKeyScancode(int scancode, bool down) {
  int k = DikOfScancode(scancode);
  if (k) g_Keys[k] = down ? 0x80 : 0;
}
}  // namespace zp
