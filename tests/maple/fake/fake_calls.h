// What the test plug-in saw, read by the host's tests through Fake_Calls.
#pragma once
#include <cstdint>

struct FakeCalls {
    int32_t przygotuj;
    int32_t uwolnij;
    int32_t konfiguruj;
    uint32_t lastAddress;
    uint32_t uruchom[32];
    int32_t uruchomCount;
    uint32_t zatrzymaj[32];
    int32_t zatrzymajCount;
    uint32_t lastHeader;
    const uint32_t* lastData;
    int32_t transfers;
    uint32_t received[256];
    uint32_t lastQueryAddress;
    uint8_t lcd[192];
    uint32_t beeper;
    char directory[64];
};
