// DirectInput 8 of the platform layer: the system keyboard (the 256-byte
// DIK_* state array) and game controllers and joysticks (absolute axes with
// range, dead-zone and saturation properties, push buttons, POV hats, and a
// periodic force-feedback effect played as rumble), on SDL2.
// Controllers have stable instance GUIDs derived from SDL's joystick GUID;
// one that was unplugged is found again by its GUID when it is acquired.
#pragma once
#include "zp_types.h"

// Declares the identifiers, result codes, parameter structures and abstract interfaces through
// which the program reads input devices and plays force feedback. DirectInput8Create yields the
// root object; its EnumDevices hands device descriptions to a callback, and CreateDevice turns an
// instance GUID into a device. A device gets its data format, cooperative level and properties
// first, is then acquired, and after that is polled and read into a caller's buffer laid out as
// the format describes. Effects are created by a device and driven through their own interface.
// Objects are reference-counted and end through Release.
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
typedef const GUID& REFGUID;
typedef const GUID& REFIID;
// Not wchar_t, which is 32 bits wide on Linux: L"" literals and the wcs functions do not match
// this type.
typedef uint16_t WCHAR;  // UTF-16, as on Windows

// Compares by value over the raw bytes. The bound 16 is 4 + 2 + 2 + 8, so the structure must stay
// free of padding and keep its size. Both references must name real GUIDs, which the DIPROP_*
// values are not.
inline bool operator==(const GUID& a, const GUID& b) {
  const BYTE* x = reinterpret_cast<const BYTE*>(&a);
  const BYTE* y = reinterpret_cast<const BYTE*>(&b);
  for (int i = 0; i < 16; ++i)
    if (x[i] != y[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#define DIRECTINPUT_VERSION 0x0800
#ifndef SUCCEEDED
// Success means not negative, so S_FALSE (1) and DI_POLLEDDEVICE (2) pass. Comparing a result with
// DI_OK instead would take them for errors.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif
#ifndef S_OK
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif

#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DI_POLLEDDEVICE ((HRESULT)2)
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_UNSUPPORTED E_NOTIMPL
#define DIERR_GENERIC E_FAIL
#define DIERR_OTHERAPPHASPRIO E_ACCESSDENIED
#define DIERR_INPUTLOST ((HRESULT)0x8007001EL)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000CL)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015L)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154L)
#define DIERR_UNPLUGGED ((HRESULT)0x80040209L)
#define DIERR_NOTEXCLUSIVEACQUIRED ((HRESULT)0x80040205L)

// Device classes, types and enumeration flags.
#define DI8DEVCLASS_ALL 0
#define DI8DEVCLASS_DEVICE 1
// EnumDevices takes a class or a device type in the same argument; classes end at 4 and the types
// here start at 0x13, so the two cannot be confused.
#define DI8DEVCLASS_POINTER 2
#define DI8DEVCLASS_KEYBOARD 3
#define DI8DEVCLASS_GAMECTRL 4
#define DI8DEVTYPE_KEYBOARD 0x13
#define DI8DEVTYPE_JOYSTICK 0x14
#define DI8DEVTYPE_GAMEPAD 0x15
#define DIEDFL_ALLDEVICES 0x00000000
#define DIEDFL_ATTACHEDONLY 0x00000001
#define DIEDFL_FORCEFEEDBACK 0x00000100
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1

// Capabilities.
#define DIDC_ATTACHED 0x00000001
#define DIDC_POLLEDDEVICE 0x00000002
#define DIDC_FORCEFEEDBACK 0x00000100

// Object types and flags.
#define DIDFT_ALL 0x00000000
#define DIDFT_RELAXIS 0x00000001
#define DIDFT_ABSAXIS 0x00000002
// The kinds are bits and the groups are unions: an axis is 1 | 2 = 3, a button 4 | 8 = 0x0C. Test
// membership with &, since an absolute axis (2) is not equal to DIDFT_AXIS.
#define DIDFT_AXIS 0x00000003
#define DIDFT_PSHBUTTON 0x00000004
#define DIDFT_TGLBUTTON 0x00000008
#define DIDFT_BUTTON 0x0000000C
#define DIDFT_POV 0x00000010
#define DIDFT_ANYINSTANCE 0x00FFFF00
#define DIDFT_FFACTUATOR 0x01000000
// An object id keeps its kind in the low byte and its number in the 16 bits above it. Absolute
// axis 3 with an actuator is 0x01000302: DIDFT_GETTYPE gives 0x02, and DIDFT_GETINSTANCE shifts to
// 0x010003, where the WORD cast drops the actuator bit and leaves 3.
#define DIDFT_MAKEINSTANCE(n) ((DWORD)(WORD)(n) << 8)
#define DIDFT_GETINSTANCE(n) ((WORD)((n) >> 8))
#define DIDFT_GETTYPE(n) ((n) & 0xFF)
#define DIDOI_FFACTUATOR 0x00000001
#define DIDF_ABSAXIS 0x00000001
#define DIDF_RELAXIS 0x00000002

// Cooperative levels.
#define DISCL_EXCLUSIVE 0x00000001
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008

// Properties (the property "GUID" is a small number, as on Windows).
#define MAKEDIPROP(p) ((const GUID*)(uintptr_t)(p))
#define DIPROP_RANGE MAKEDIPROP(4)
#define DIPROP_DEADZONE MAKEDIPROP(5)
#define DIPROP_SATURATION MAKEDIPROP(6)
#define DIPROP_INSTANCENAME MAKEDIPROP(13)
#define DIPROP_PRODUCTNAME MAKEDIPROP(14)
#define DIPROP_PHYSICALRANGE MAKEDIPROP(18)
#define DIPH_DEVICE 0
// This and its neighbours go into dwHow and decide how dwObj is read: as nothing for the whole
// device, as an offset in the data format, or as an object id built like DIDFT_MAKEINSTANCE with
// its kind.
#define DIPH_BYOFFSET 1
#define DIPH_BYID 2
#define DIPROPRANGE_NOMIN ((LONG)0x80000000)
#define DIPROPRANGE_NOMAX ((LONG)0x7FFFFFFF)

// Effects.
#define DIEFT_ALL 0x00000000
#define DIEFT_CONSTANTFORCE 0x00000001
#define DIEFT_RAMPFORCE 0x00000002
// Effect types are numbers, not bits: 3 is not constant force plus ramp force. Mask with
// DIEFT_GETTYPE and compare with ==, unlike the object kinds.
#define DIEFT_PERIODIC 0x00000003
#define DIEFT_GETTYPE(n) ((n) & 0xFF)
#define DIEFF_OBJECTIDS 0x00000001
#define DIEFF_OBJECTOFFSETS 0x00000002
#define DIEFF_CARTESIAN 0x00000010
#define DIEFF_POLAR 0x00000020
#define DIEFF_SPHERICAL 0x00000040
#define DIEP_DURATION 0x00000001
#define DIEP_SAMPLEPERIOD 0x00000002
#define DIEP_GAIN 0x00000004
#define DIEP_TRIGGERBUTTON 0x00000008
#define DIEP_TRIGGERREPEATINTERVAL 0x00000010
#define DIEP_AXES 0x00000020
#define DIEP_DIRECTION 0x00000040
#define DIEP_ENVELOPE 0x00000080
#define DIEP_TYPESPECIFICPARAMS 0x00000100
#define DIEP_STARTDELAY 0x00000200
// The union of the ten DIEP_* bits above, 0x001 to 0x200. A new parameter bit would have to be
// added here too.
#define DIEP_ALLPARAMS 0x000003FF
#define DIEB_NOTRIGGER 0xFFFFFFFF
#define DI_FFNOMINALMAX 10000
// Effect times are in microseconds, so half a second is DI_SECONDS / 2 = 500000.
#define DI_SECONDS 1000000

// What EnumDevices passes to its callback. guidInstance names one particular device and is the
// value CreateDevice takes; guidProduct names the model, which two controllers may share.
struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  CHAR tszInstanceName[260];
  CHAR tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;

struct DIDEVICEOBJECTINSTANCEA {
  DWORD dwSize;
  GUID guidType;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
  CHAR tszName[260];
  DWORD dwFFMaxForce;
  DWORD dwFFForceResolution;
  WORD wCollectionNumber;
  WORD wDesignatorIndex;
  WORD wUsagePage;
  WORD wUsage;
  DWORD dwDimension;
  WORD wExponent;
  WORD wReportId;
};
typedef const DIDEVICEOBJECTINSTANCEA* LPCDIDEVICEOBJECTINSTANCEA;

struct DIEFFECTINFOA {
  DWORD dwSize;
  GUID guid;
  DWORD dwEffType;
  DWORD dwStaticParams;
  DWORD dwDynamicParams;
  CHAR tszName[260];
};
typedef const DIEFFECTINFOA* LPCDIEFFECTINFOA;

struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};

// Stands first in every property structure, so a pointer to it is also a pointer to the whole.
// GetProperty and SetProperty receive only this type, and the property decides which structure
// lies behind it. dwSize is the size of the whole structure, dwHeaderSize that of this header
// alone (four DWORDs, 16 bytes).
struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};
// The text is 260 units of 16 bits, so with the header the structure takes 16 + 520 = 536 bytes.
struct DIPROPSTRING {
  DIPROPHEADER diph;
  WCHAR wsz[260];
};

// Maps one device object to a place in the caller's state buffer: dwOfs is the byte offset there,
// while pguid and dwType say which objects may fill it. A null pguid accepts any object GUID.
struct DIOBJECTDATAFORMAT {
  const GUID* pguid;
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
};
// dwObjSize is the size of one rgodf element and should come from sizeof: the pointer makes it 24
// bytes on a 64-bit host (8 + 12 + 4 of padding), not the 16 of a 32-bit one. dwDataSize is the
// size of the state buffer, which the size given to GetDeviceState must match.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  DIOBJECTDATAFORMAT* rgodf;
};

// Reaches the effect through lpvTypeSpecificParams of DIEFFECT, with cbTypeSpecificParams set to
// sizeof(DIPERIODIC).
struct DIPERIODIC {
  DWORD dwMagnitude;
  LONG lOffset;
  DWORD dwPhase;
  DWORD dwPeriod;
};
struct DIENVELOPE {
  DWORD dwSize;
  DWORD dwAttackLevel;
  DWORD dwAttackTime;
  DWORD dwFadeLevel;
  DWORD dwFadeTime;
};
// rgdwAxes and rglDirection each need cAxes elements. dwFlags says how to read them: axes as
// object ids or as offsets, directions as Cartesian, polar or spherical. The structure only points
// to its arrays, envelope and type-specific block, so these must exist during the call that takes
// it.
struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration;  // microseconds, INFINITE for no end
  DWORD dwSamplePeriod;
  DWORD dwGain;
  DWORD dwTriggerButton;
  DWORD dwTriggerRepeatInterval;
  DWORD cAxes;
  LPDWORD rgdwAxes;
  LPLONG rglDirection;
  DIENVELOPE* lpEnvelope;
  DWORD cbTypeSpecificParams;
  LPVOID lpvTypeSpecificParams;
  DWORD dwStartDelay;
};

// The enumeration goes on while the callback returns DIENUM_CONTINUE and ends at DIENUM_STOP. The
// context is the caller's own pointer, handed through.
typedef BOOL (CALLBACK* LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA instance, LPVOID context);
typedef BOOL (CALLBACK* LPDIENUMDEVICEOBJECTSCALLBACKA)(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context);
typedef BOOL (CALLBACK* LPDIENUMEFFECTSCALLBACKA)(LPCDIEFFECTINFOA effect, LPVOID context);

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_XAxis, GUID_YAxis, GUID_ZAxis, GUID_RxAxis, GUID_RyAxis, GUID_RzAxis, GUID_Slider;
extern const GUID GUID_Button, GUID_POV, GUID_Key, GUID_Sine;
// The standard keyboard format: 256 bytes, one per DIK_* code.
extern const DIDATAFORMAT c_dfDIKeyboard;

class IDirectInputEffect {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The DIEP_* flags name the members of the structure that are to be applied, so a change of gain
  // alone needs only DIEP_GAIN.
  virtual HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) = 0;
  virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;

 protected:
  // Protected so that delete through the interface does not compile; Release is the way to give up
  // an object.
  virtual ~IDirectInputEffect() = default;
};
typedef IDirectInputEffect* LPDIRECTINPUTEFFECT;

class IDirectInputDevice8A {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID context, DWORD flags) = 0;
  virtual HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) = 0;
  virtual HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // Needs an acquired device. Acquisition can be lost while running: on DIERR_INPUTLOST or
  // DIERR_NOTACQUIRED the caller acquires again before the next read.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT CreateEffect(REFGUID effect, const DIEFFECT* parameters, IDirectInputEffect** out,
                               void* outer) = 0;
  virtual HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context, DWORD type) = 0;
  virtual HRESULT Poll() = 0;

 protected:
  virtual ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;

class IDirectInput8A {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT CreateDevice(REFGUID instance, IDirectInputDevice8A** out, void* outer) = 0;
  virtual HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                              DWORD flags) = 0;

 protected:
  virtual ~IDirectInput8A() = default;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;

// The interface comes back through an untyped pointer; for IID_IDirectInput8A it is an
// IDirectInput8A*. version is DIRECTINPUT_VERSION.
HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, void* outer);

// Wide text of the property strings to the single-byte code page
// (Windows-1250); characters it lacks become '?'.
#define CP_ACP 0
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, LPSTR out,
                               int outSize, LPCSTR defaultChar, BOOL* usedDefault);

// A library's message for whoever watches (OutputDebugString). The program
// may route these lines into its own log; otherwise they go to stderr.
void WINAPI OutputDebugStringA(LPCSTR text);
namespace zp {
// Takes no context argument, so the receiving function must find its log by itself.
extern void (*g_DebugOutput)(const char* text);
// Key events of SDL set and clear the keyboard state array here
// (called by the window layer's message pump).
void NoteKeyScancode(int scancode, bool down);
}  // namespace zp

// Key codes of the keyboard state array (PC scan codes, extended keys | 0x80).
#define DIK_ESCAPE 0x01
#define DIK_1 0x02
#define DIK_2 0x03
#define DIK_3 0x04
#define DIK_4 0x05
#define DIK_5 0x06
#define DIK_6 0x07
#define DIK_7 0x08
#define DIK_8 0x09
#define DIK_9 0x0A
// Codes follow key positions, not characters. Digits 1 to 9 are the digit plus 1, but 0 comes
// after 9 at 0x0B; letters run along the keyboard rows, so DIK_A + 1 is DIK_S.
#define DIK_0 0x0B
#define DIK_MINUS 0x0C
#define DIK_EQUALS 0x0D
#define DIK_BACK 0x0E
#define DIK_TAB 0x0F
#define DIK_Q 0x10
#define DIK_W 0x11
#define DIK_E 0x12
#define DIK_R 0x13
#define DIK_T 0x14
#define DIK_Y 0x15
#define DIK_U 0x16
#define DIK_I 0x17
#define DIK_O 0x18
#define DIK_P 0x19
#define DIK_LBRACKET 0x1A
#define DIK_RBRACKET 0x1B
#define DIK_RETURN 0x1C
#define DIK_LCONTROL 0x1D
#define DIK_A 0x1E
#define DIK_S 0x1F
#define DIK_D 0x20
#define DIK_F 0x21
#define DIK_G 0x22
#define DIK_H 0x23
#define DIK_J 0x24
#define DIK_K 0x25
#define DIK_L 0x26
#define DIK_SEMICOLON 0x27
#define DIK_APOSTROPHE 0x28
#define DIK_GRAVE 0x29
#define DIK_LSHIFT 0x2A
#define DIK_BACKSLASH 0x2B
#define DIK_Z 0x2C
#define DIK_X 0x2D
#define DIK_C 0x2E
#define DIK_V 0x2F
#define DIK_B 0x30
#define DIK_N 0x31
#define DIK_M 0x32
#define DIK_COMMA 0x33
#define DIK_PERIOD 0x34
#define DIK_SLASH 0x35
#define DIK_RSHIFT 0x36
#define DIK_MULTIPLY 0x37
#define DIK_LMENU 0x38
#define DIK_SPACE 0x39
#define DIK_CAPITAL 0x3A
#define DIK_F1 0x3B
#define DIK_F2 0x3C
#define DIK_F3 0x3D
#define DIK_F4 0x3E
#define DIK_F5 0x3F
#define DIK_F6 0x40
#define DIK_F7 0x41
#define DIK_F8 0x42
#define DIK_F9 0x43
#define DIK_F10 0x44
#define DIK_NUMLOCK 0x45
#define DIK_SCROLL 0x46
// The keypad runs row by row from the top, with minus and plus between the rows, so a digit's code
// cannot be computed from DIK_NUMPAD0.
#define DIK_NUMPAD7 0x47
#define DIK_NUMPAD8 0x48
#define DIK_NUMPAD9 0x49
#define DIK_SUBTRACT 0x4A
#define DIK_NUMPAD4 0x4B
#define DIK_NUMPAD5 0x4C
#define DIK_NUMPAD6 0x4D
#define DIK_ADD 0x4E
#define DIK_NUMPAD1 0x4F
#define DIK_NUMPAD2 0x50
#define DIK_NUMPAD3 0x51
#define DIK_NUMPAD0 0x52
#define DIK_DECIMAL 0x53
#define DIK_OEM_102 0x56
#define DIK_F11 0x57
#define DIK_F12 0x58
#define DIK_F13 0x64
#define DIK_F14 0x65
#define DIK_F15 0x66
#define DIK_NUMPADEQUALS 0x8D
#define DIK_MEDIASTOP 0xA4
// An extended key is its plain partner with 0x80 set: Enter 0x1C gives 0x9C here, left Control
// 0x1D gives right Control 0x9D, and keypad 8 (0x48) gives the up arrow 0xC8.
#define DIK_NUMPADENTER 0x9C
#define DIK_RCONTROL 0x9D
#define DIK_MUTE 0xA0
#define DIK_VOLUMEDOWN 0xAE
#define DIK_VOLUMEUP 0xB0
#define DIK_DIVIDE 0xB5
#define DIK_SYSRQ 0xB7
#define DIK_RMENU 0xB8
#define DIK_PAUSE 0xC5
#define DIK_HOME 0xC7
#define DIK_UP 0xC8
#define DIK_PRIOR 0xC9
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_END 0xCF
#define DIK_DOWN 0xD0
#define DIK_NEXT 0xD1
#define DIK_INSERT 0xD2
#define DIK_DELETE 0xD3
#define DIK_LWIN 0xDB
#define DIK_RWIN 0xDC
#define DIK_APPS 0xDD
#define DIK_POWER 0xDE
