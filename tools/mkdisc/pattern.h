// The sector contents that mkdisc writes: every byte follows from the sector's
// frame address, so a reader can check what it got without the image file.
#pragma once
#include <cstdint>
#include <cstring>

namespace DiscPattern {

enum Kind { AUDIO = 0, MODE1 = 1, MODE2 = 2 };

inline uint8_t DataByte(int32_t fad, int32_t i) {
    return uint8_t((fad * 31) ^ (fad >> 8) ^ (i * 7) ^ (i >> 8) * 3);
}
inline uint8_t AudioByte(int32_t fad, int32_t i) { return uint8_t(fad * 5 + i * 3 + (i >> 8)); }
inline uint8_t Bcd(int32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// Sync and header of a raw sector: 00 FF x10 00, minute/second/frame in BCD, mode.
inline void Header(int32_t fad, int mode, uint8_t* out) {
    out[0] = 0;
    std::memset(out + 1, 0xFF, 10);
    out[11] = 0;
    out[12] = Bcd(fad / 4500);
    out[13] = Bcd(fad / 75 % 60);
    out[14] = Bcd(fad % 75);
    out[15] = uint8_t(mode);
}
// Form 1 subheader: file 0, channel 0, submode data, coding 0, twice.
inline void Subheader(uint8_t* out) {
    const uint8_t s[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
    std::memcpy(out, s, 8);
}

// One stored sector of `size` bytes (2048, 2336 or 2352) for frame address fad.
inline void Sector(int kind, int size, int32_t fad, uint8_t* out) {
    if (kind == AUDIO) {
        for (int i = 0; i < size; ++i) out[i] = AudioByte(fad, i);
        return;
    }
    uint8_t raw[2352];
    Header(fad, kind == MODE1 ? 1 : 2, raw);
    int data = 16;
    if (kind == MODE2) {
        Subheader(raw + 16);
        data = 24;
    }
    for (int i = 0; i < 2048; ++i) raw[data + i] = DataByte(fad, i);
    for (int i = data + 2048; i < 2352; ++i) raw[i] = uint8_t(0xEC ^ i);
    if (size == 2352) std::memcpy(out, raw, 2352);
    else if (size == 2336) std::memcpy(out, raw + 16, 2336);
    else std::memcpy(out, raw + data, 2048);
}

}  // namespace DiscPattern
