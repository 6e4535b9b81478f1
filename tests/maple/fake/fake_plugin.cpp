// A Maple plug-in for the host's tests: its identity words and missing entry
// points are chosen at build time; it counts the calls it gets and echoes
// frames so that the tests can see what the host handed over.
#include <windows.h>

#include <cstring>

#include "maple/plugin.h"
#include "fake_calls.h"

#ifndef FAKE_TYPE
#define FAKE_TYPE 0x00270101
#endif
#ifndef FAKE_VERSION
#define FAKE_VERSION 0x00540906
#endif
#ifndef FAKE_URUCHOM_RESULT
#define FAKE_URUCHOM_RESULT 0
#endif
#ifndef FAKE_PRZYGOTUJ_FAILURE
#define FAKE_PRZYGOTUJ_FAILURE 0
#endif

namespace {
FakeCalls calls;
}

ZK_PLUGIN_EXPORT FakeCalls* Fake_Calls() { return &calls; }

#ifndef FAKE_NO_TYP
ZK_PLUGIN_EXPORT uint32_t Zelkora_Typ() { return FAKE_TYPE; }
#endif
ZK_PLUGIN_EXPORT const char* Zelkora_Nazwa() { return "Fake device"; }
ZK_PLUGIN_EXPORT uint32_t Zelkora_Wersja() { return FAKE_VERSION; }

#ifndef FAKE_NO_PRZYGOTUJ
ZK_PLUGIN_EXPORT int32_t Zelkora_Przygotuj(const char* directory) {
    ++calls.przygotuj;
    std::strncpy(calls.directory, directory, sizeof calls.directory - 1);
    if (FAKE_PRZYGOTUJ_FAILURE) return FAKE_PRZYGOTUJ_FAILURE;
    return calls.przygotuj > 1 ? 1 : 0;
}
#endif
ZK_PLUGIN_EXPORT void Zelkora_Uwolnij() { ++calls.uwolnij; }

#ifdef FAKE_FUNKCJE
ZK_PLUGIN_EXPORT int32_t Zelkora_Funkcje(int32_t what, const uint32_t* address, void** out) {
    calls.lastQueryAddress = *address;
    *out = what == 1 ? static_cast<void*>(calls.lcd) : static_cast<void*>(&calls.beeper);
    return 0;
}
#endif

ZK_PLUGIN_EXPORT int32_t Maple_Konfiguruj(uint32_t address, HWND) {
    ++calls.konfiguruj;
    calls.lastAddress = address;
    return -1005;
}
ZK_PLUGIN_EXPORT int32_t Maple_Uruchom(uint32_t address, HWND) {
    calls.uruchom[calls.uruchomCount++ & 31] = address;
    return FAKE_URUCHOM_RESULT;
}
ZK_PLUGIN_EXPORT void Maple_Zatrzymaj(uint32_t address) { calls.zatrzymaj[calls.zatrzymajCount++ & 31] = address; }

#ifndef FAKE_NO_TRANSFER
// Command 0x30 asks for a reply of the data word's length filled with 0xA5
// bytes, command 0x31 for a failure code; every other command echoes the
// data words with reply code 8, and command 0x32 answers 0xFD.
ZK_PLUGIN_EXPORT int32_t Maple_Transfer(uint32_t header, const uint32_t* data, uint32_t* reply) {
    calls.lastHeader = header;
    calls.lastData = data;
    calls.transfers++;
    uint32_t length = header >> 24;
    uint32_t command = header & 0xFF;
    if (command == 0x31) return -1013;
    if (command == 0x30) {
        uint32_t n = data[0] & 0xFF;
        std::memset(reply + 1, 0xA5, n * 4);
        return MaplePlugin::Reply(reply, 8, header, n);
    }
    if (length) {
        if (!data) return -1006;
        std::memcpy(calls.received, data, length * 4);
    }
    return MaplePlugin::Reply(reply, command == 0x32 ? 0xFD : 8, header, length, data);
}
#endif
