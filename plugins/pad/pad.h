// ZelkoraPAD internals shared by the condition side and the mapping window:
// the port records, their device objects and mappings, and the settings file.
#pragma once
#include <dinput.h>
#include <windows.h>

#include <cstdint>

#include "base/inifile.h"
#include "base/ptrarray.h"
#include "base/refstring.h"
#include "maple/plugin.h"

namespace PadPlugin {

constexpr int32_t kPreview = 4;  // the mapping window's record
constexpr int32_t kSlots = 22;   // buttons 0-15, R, L, X, Y, X2, Y2
constexpr uint32_t FLAG_SEGA = 1, FLAG_DIGITAL_TRIGGERS = 2, FLAG_FORCE_FEEDBACK = 4;
constexpr uint32_t KIND_AXIS = 2, KIND_BUTTON = 4, KIND_POV = 0x10;

struct PadObject {
    GUID guidType;
    DWORD type;   // kind bits and instance number << 8
    DWORD flags;
    RefString name;
    LONG deadZone, saturation;
    LONG physicalMin, physicalMax;
    LONG minimum, maximum;
};

struct PadEffectInfo {
    GUID guid;
    DWORD type;
    DWORD staticParams, dynamicParams;
    RefString name;
};

struct PadMapping {
    int32_t index;   // object index, -1 unmapped
    uint32_t type;   // instance << 8 | kind; 0 none
    RefString name;  // the settings-file text of the mapping
    int32_t angle;   // POV, hundredths of a degree
    LONG deadZone, saturation, minimum, maximum;
};

struct PadPort {
    int32_t configured;
    GUID guid;
    uint32_t flags;
    RefString productName;
    HWND window;
    IDirectInputDevice8A* device;
    IDirectInputEffect* effect;
    PtrArray objects;  // PadObject*
    PtrArray effects;  // PadEffectInfo*
    PadMapping mappings[kSlots];
    DIDATAFORMAT format;
    DIOBJECTDATAFORMAT* formatObjects;
    uint32_t* data;
    uint32_t vibration;
    uint8_t autoStop;  // quarter seconds minus one
    MaplePlugin::DeviceRecord record;
    int32_t lost;      // the device failed during a transfer and is not back yet

    PadObject* Object(int32_t i) const { return static_cast<PadObject*>(objects.At(i)); }
    PadEffectInfo* Effect(int32_t i) const { return static_cast<PadEffectInfo*>(effects.At(i)); }
};

extern PadPort g_Ports[5];
extern IDirectInput8A* g_DirectInput;
extern IniFile g_Settings;
extern RefString g_Directory;
extern HINSTANCE g_Instance;

void ClearMappings(PadPort& r);
// Releases the device, its effect and everything built for it.
void CloseDevice(PadPort& r);
// Opens r's GUID; the preview is opened for the mapping window.
int32_t OpenDevice(PadPort& r, bool preview);

RefString GuidToString(const GUID& g);
// 1 and the GUID when text is a GUID in braces of exactly 38 characters.
int32_t ParseGuid(const RefString& text, GUID* g);
// Device GUID and flags of port 0..3 from the settings.
void LoadPortSettings(int32_t port);
// The flags of the device section, when there is one.
void LoadFlags(PadPort& r);
void LoadMapping(PadPort& r);
RefString ObjectKeyName(const PadMapping& m);
// Fills a mapping from object i of r (index, type, and the axis properties).
void MapObject(PadPort& r, int32_t slot, int32_t i, int32_t angle);

int32_t Konfiguruj(uint32_t address, HWND parent);
void CloseConfigWindow();

}  // namespace PadPlugin
