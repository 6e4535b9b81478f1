// Identification of the inserted game by the MD5 digest of the start of its
// boot sector, with the compatibility flags of the games that need them.
#pragma once
#include <cstdint>

#include "base/refstring.h"

namespace IGDI {

// Compatibility flags.
enum : uint32_t {
    COMPAT_NO_COMPOSITE = 0x01,  // misbehaves with the composite cable
    COMPAT_NO_RGB = 0x02,        // misbehaves with the RGB cable
    COMPAT_WINCE_MMU = 0x04,     // Windows CE kernel, needs the MMU
    COMPAT_MMU = 0x08,
    COMPAT_MODEM = 0x10,
};

struct GameRow {
    const char* digest;  // 32 lowercase hexadecimal characters
    uint32_t regions;    // 0x1 JP, 0x2 USA, 0x4 EU
    uint32_t flags;
    const char* title;
};
// Rows in lookup order, ended by an all-zero row.
extern const GameRow g_GameTable[];

// MD5 (RFC 1321).
struct Md5Digest {
    uint32_t state[4];
    uint64_t bits;
    uint8_t block[64];
    void Init();
    void Update(const void* data, uint32_t length);
    void Final(uint8_t digest[16]);
};

// The first row whose digest equals the text, compared without regard to
// case; null when none does.
const GameRow* FindGame(const char* digest);
// "Title: "<title>" /" and " JP", " USA", " EU" for the row's regions.
RefString TitleLine(const GameRow& row);

// flags := 0, then the flags of the matching row. 0, the disc read's result,
// or -1005 when the boot sector does not come back whole.
int32_t Zidentyfikuj(uint32_t* flags);

}  // namespace IGDI
