// Maple bus host: the device plug-ins of the four controller ports, loaded
// from "Wtyczki\" as "Maple.ini" names them, and the Maple DMA that carries
// the console's frames to them. Main thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/refstring.h"
#include "maple/plugin.h"

namespace HOLLY::Maple {

constexpr int32_t kPorts = 4;
constexpr int32_t kUnits = 6;
// Descriptors walked in one DMA run at most; a list without its last bit
// ends there.
constexpr int32_t kMaxDescriptors = 1024;

struct PluginSlot {
    RefString dllName;
    HMODULE module;
    int32_t active;        // this slot prepared the library and releases it
    uint32_t type;         // 0: empty slot
    RefString displayName;
    uint32_t version;
    MaplePlugin::PrzygotujFn przygotuj;
    MaplePlugin::UwolnijFn uwolnij;
    MaplePlugin::FunkcjeFn funkcje;
    MaplePlugin::KonfigurujFn konfiguruj;
    MaplePlugin::UruchomFn uruchom;
    MaplePlugin::ZatrzymajFn zatrzymaj;
    MaplePlugin::TransferFn transfer;
};

extern PluginSlot g_Slots[kPorts][kUnits];

inline uint32_t Address(int32_t port, int32_t unit) { return uint32_t(port << 6) | MaplePlugin::kUnitBits[unit]; }

void Reset();
// 0, 1 for an incompatible plug-in, or a negative error code.
int32_t Przygotuj(const RefString& baseDirectory);
int32_t Uruchom(HWND window);
void Stop();
void Release();
int32_t ConfigurePortA(HWND parent);
// Code 1: the first memory card's LCD bitmap, 2: its beeper word; null when
// there is none.
void* QueryPluginData(int32_t code);
int32_t SaveConfig();

// One DMA run over the descriptor list at SB_MDSTAR; ends with SB_MDST
// cleared and the Maple-end interrupt.
void DMA();

}  // namespace HOLLY::Maple
