// Maple plug-in host: "Maple.ini" names one library per port and unit; each
// is loaded from "Wtyczki\", its type and version words are checked and its
// entry points resolved, then it is prepared, started, stopped and released.
#include "maple/maple.h"

#include <dinput.h>

#include "base/errors.h"
#include "base/inifile.h"
#include "base/text.h"
#include "core/shell/zelkora.h"

namespace HOLLY::Maple {

// A slot counts as filled when its type is non-zero, and that is what the loops here and the DMA
// run test. A rejected library leaves type at 0 but may keep its module handle, so Release looks
// at module instead.
PluginSlot g_Slots[kPorts][kUnits];

namespace {

IniFile settings;
RefString baseDirectory;
HWND pluginWindow = nullptr;

constexpr const char* kModule = "HOLLY/Maple";

// What a plug-in reports through OutputDebugString goes into the log.
void PluginMessage(const char* text) { Zelkora::LogMessage(kModule, text, 0); }

void Chain(const RefString& function) { ErrorChain::Add(kModule, function); }

// Only forgets the handle and the entry points. The library must have been freed first, or its
// handle is lost.
void ClearSlot(PluginSlot& s) {
    s.dllName = RefString();
    s.module = nullptr;
    s.active = 0;
    s.type = 0;
    s.displayName = RefString();
    s.version = 0;
    s.przygotuj = nullptr;
    s.uwolnij = nullptr;
    s.funkcje = nullptr;
    s.konfiguruj = nullptr;
    s.uruchom = nullptr;
    s.zatrzymaj = nullptr;
    s.transfer = nullptr;
}

// A library name must stay inside "Wtyczki\": no folders, no drive, no "..".
bool SafeLibraryName(const RefString& name) {
    const char* p = name.CStr();
    for (int32_t i = 0; i < name.Length(); ++i)
        if (p[i] == '\\' || p[i] == '/' || p[i] == ':') return false;
    return name.FindCStr("..") < 0;
}

// A missing export yields null, so the result has to be tested before it is called. The cast goes
// through a plain function pointer type because compilers may warn about a direct cast between
// unlike signatures.
template <typename F>
F Resolve(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Loads the slot's library and checks it: 0, 1 incompatible, or an error.
int32_t DodajWtyczke(PluginSlot& s, uint32_t address, uint32_t unitBit) {
    if (!SafeLibraryName(s.dllName)) {
        Chain("DodajWtyczke");
        return ERR_SYSTEM;
    }
    RefString path = "Wtyczki\\" + s.dllName;
    s.module = LoadLibraryA(path.CStr());
    if (!s.module) {
        Chain("DodajWtyczke");
        return ERR_SYSTEM;
    }
    auto typ = Resolve<MaplePlugin::TypFn>(s.module, "Zelkora_Typ");
    auto nazwa = Resolve<MaplePlugin::NazwaFn>(s.module, "Zelkora_Nazwa");
    auto wersja = Resolve<MaplePlugin::WersjaFn>(s.module, "Zelkora_Wersja");
    // From here on a refusal leaves the module loaded, and Release frees it later.
    if (!typ || !nazwa || !wersja) return 1;

    uint32_t version = wersja();
    uint32_t type = typ();
    const char* name = nazwa();
    // Logged before the checks, so a library that is then refused can still be identified.
    Zelkora::LogMessage(kModule,
                        "0x" + Text::FormatHex(address, 2) + ": " + RefString(name) + " (0x" +
                            Text::FormatHex(type, 8) + " / 0x" + Text::FormatHex(version, 8) + ")",
                        0);
    // The low byte of the type must be 1, and bits 16 to 21 are a mask of the units the plug-in
    // can serve. With unitBit 0x01, a type of 0x00010001 passes and 0x00020001 is refused.
    if ((type & 0xFF) != 1 || (((type >> 16) & 0x3F) & unitBit) == 0) return 1;
    // Set before the version check so that the caller's incompatibility message can name the
    // plug-in.
    s.displayName = RefString(name);
    s.version = version;
    uint32_t minor = (version >> 8) & 0xFF;
    // The upper half must be exactly 0x0054 and the next byte 6 to 10; the lowest byte is ignored.
    // 0x00540A00 passes, 0x00540B00 gives 11 and is refused.
    if ((version & 0xFFFF0000u) != 0x00540000u || minor < 6 || minor > 10) return 1;

    s.przygotuj = Resolve<MaplePlugin::PrzygotujFn>(s.module, "Zelkora_Przygotuj");
    s.uwolnij = Resolve<MaplePlugin::UwolnijFn>(s.module, "Zelkora_Uwolnij");
    if (!s.przygotuj || !s.uwolnij) {
        Chain("DodajWtyczke: No function available");
        return ERR_DATA;
    }
    // Optional: a null here is accepted, and QueryPluginData skips such a slot.
    s.funkcje = Resolve<MaplePlugin::FunkcjeFn>(s.module, "Zelkora_Funkcje");
    s.konfiguruj = Resolve<MaplePlugin::KonfigurujFn>(s.module, "Maple_Konfiguruj");
    s.uruchom = Resolve<MaplePlugin::UruchomFn>(s.module, "Maple_Uruchom");
    s.zatrzymaj = Resolve<MaplePlugin::ZatrzymajFn>(s.module, "Maple_Zatrzymaj");
    s.transfer = Resolve<MaplePlugin::TransferFn>(s.module, "Maple_Transfer");
    if (!s.konfiguruj || !s.uruchom || !s.zatrzymaj || !s.transfer) {
        Chain("DodajWtyczke: Missing Maple");
        return ERR_DATA;
    }
    // Written last, once the required entry points are known, so that a half-resolved slot never
    // counts as filled.
    s.type = type;
    return 0;
}

// Visits the filled slots by port, then unit, until f returns false. Slots whose active flag is 0
// are included.
template <typename F>
void ForEachFilled(F f) {
    for (int32_t port = 0; port < kPorts; ++port)
        for (int32_t unit = 0; unit < kUnits; ++unit)
            if (g_Slots[port][unit].type != 0 && !f(g_Slots[port][unit], Address(port, unit))) return;
}

}  // namespace

// Nothing is unloaded here, so calling this while libraries are loaded would lose their handles.
void Reset() {
    for (auto& port : g_Slots)
        for (PluginSlot& s : port) {
            s.module = nullptr;
            s.type = 0;
        }
    pluginWindow = nullptr;
}

// Returns 0, 1 for an incompatible plug-in, or an error code. It stops at the first failure and
// leaves the earlier slots loaded and prepared; Release undoes them.
int32_t Przygotuj(const RefString& directory) {
    baseDirectory = directory;
    zp::g_DebugOutput = PluginMessage;
    int32_t r = settings.Load(baseDirectory + "\\Maple.ini");
    // Without a configuration file there are simply no plug-ins, which is not an error.
    if (r == ERR_FILE_OPEN) return 0;
    if (r != 0) {
        Chain("WczytajKonfiguracje");
        Chain("Przygotuj");
        return r;
    }
    for (int32_t port = 0; port < kPorts; ++port) {
        int32_t si = settings.FindSection(RefString("Port") + char('A' + port));
        if (si < 0) continue;
        IniSection* section = settings.SectionAt(si);
        for (int32_t unit = 0; unit < kUnits; ++unit) {
            uint32_t bit = MaplePlugin::kUnitBits[unit];
            int32_t ki = section->FindKey("Adres0x" + Text::FormatHex(bit, 2));
            if (ki < 0) continue;
            PluginSlot& s = g_Slots[port][unit];
            s.dllName = section->EntryAt(ki)->value;
            // SaveConfig writes an empty name for a unit without a library, so an empty value
            // means nothing to load.
            if (s.dllName.IsEmpty()) continue;
            r = DodajWtyczke(s, Address(port, unit), bit);
            if (r == 1) {
                s.type = 0;
                Chain("PrzygotujWtyczki: " + s.displayName + " plugin is incompatible with this version");
                return 1;
            }
            if (r != 0) {
                s.type = 0;
                Chain("PrzygotujWtyczki");
                Chain("Przygotuj");
                return r;
            }
            r = s.przygotuj(baseDirectory.CStr());
            if (r == 0) {
                s.active = 1;
            } else if (r == 1) {
                // A result of 1 keeps the slot filled, so it is still started and still receives
                // frames, but Release will not call its uwolnij.
                s.active = 0;
            } else {
                Chain("PrzygotujWtyczki -> (" + s.displayName + ").Przygotuj");
                Chain("Przygotuj");
                return r;
            }
        }
    }
    return 0;
}

// Both 0 and 1 count as started. Any other result ends the walk and is returned, while the
// plug-ins started before it keep running until Stop.
int32_t Uruchom(HWND window) {
    pluginWindow = window;
    int32_t result = 0;
    ForEachFilled([&](PluginSlot& s, uint32_t address) {
        int32_t r = s.uruchom(address, window);
        if (r == 0 || r == 1) return true;
        Chain("UruchomWtyczki -> (" + s.displayName + ").Uruchom");
        Chain("Uruchom");
        result = r;
        return false;
    });
    return result;
}

void Stop() {
    ForEachFilled([](PluginSlot& s, uint32_t address) {
        s.zatrzymaj(address);
        return true;
    });
}

// Goes through the slots in the reverse of the loading order. A plug-in's uwolnij has to run
// before FreeLibrary, since its code is unmapped with the library, and only plug-ins whose
// preparation returned 0 get that call.
void Release() {
    for (int32_t port = kPorts - 1; port >= 0; --port)
        for (int32_t unit = kUnits - 1; unit >= 0; --unit) {
            PluginSlot& s = g_Slots[port][unit];
            if (s.module) {
                if (s.active && s.uwolnij) s.uwolnij();
                FreeLibrary(s.module);
            }
            ClearSlot(s);
        }
    settings.Clear();
    // The hook is removed only if it is still the one set by Przygotuj.
    if (zp::g_DebugOutput == PluginMessage) zp::g_DebugOutput = nullptr;
}

int32_t ConfigurePortA(HWND parent) {
    PluginSlot& s = g_Slots[0][0];
    if (s.type != 0 && s.konfiguruj) s.konfiguruj(0x20, parent);
    return 0;
}

// The first slot with type bit 0x200 and a funkcje entry decides the answer. If its call fails the
// result is null, and no later slot is asked.
void* QueryPluginData(int32_t code) {
    for (int32_t port = 0; port < kPorts; ++port)
        for (int32_t unit = 0; unit < kUnits; ++unit) {
            PluginSlot& s = g_Slots[port][unit];
            if (!(s.type & 0x200) || !s.funkcje) continue;
            uint32_t address = Address(port, unit);
            void* out = nullptr;
            return s.funkcje(code, &address, &out) == 0 ? out : nullptr;
        }
    return nullptr;
}

// Rebuilds the settings from the slots. A port with no filled unit gets no section; otherwise all
// its units are written, including empty names. An error on the way returns before Save is
// reached.
int32_t SaveConfig() {
    settings.Clear();
    for (int32_t port = 0; port < kPorts; ++port) {
        bool any = false;
        for (int32_t unit = 0; unit < kUnits; ++unit) any |= g_Slots[port][unit].type != 0;
        if (!any) continue;
        int32_t r = settings.SelectSection(RefString("Port") + char('A' + port));
        if (r < 0) return r;
        IniSection* section = settings.SectionAt(r);
        for (int32_t unit = 0; unit < kUnits; ++unit) {
            r = section->SetValue("Adres0x" + Text::FormatHex(MaplePlugin::kUnitBits[unit], 2),
                                  g_Slots[port][unit].dllName);
            if (r < 0) return r;
        }
    }
    return settings.Save(baseDirectory + "\\Maple.ini");
}

}  // namespace HOLLY::Maple
