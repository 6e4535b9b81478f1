// Game identification: MD5 of the first 768 bytes of the boot sector, looked
// up in the table of games with their regions and compatibility flags.
#include "gdrom/igdi.h"

#include <cstring>

#include "base/errors.h"
#include "base/refstring.h"
#include "base/text.h"
#include "core/shell/zelkora.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"

namespace IGDI {

// Recognises a disc by hashing the start of its boot sector and looking the digest up in this
// table. Zidentyfikuj drives the whole path: BootSector picks the sector, OCD reads it under the
// drive lock, the MD5 routines hash it, and FindGame compares the hex text with the rows. A match
// yields the row's compatibility flags and a title line in the log. A disc without a boot sector
// or a row is not an error and leaves the flags at 0.
const GameRow g_GameTable[] = {
    {"6b9b90868a23c1c312350a4dfd0ecbed", 0x1, COMPAT_NO_COMPOSITE, "Pop'n Music 2"},
    {"2e7bbe089c153934f13439253ac06fa4", 0x2, COMPAT_NO_RGB, "Street Fighter Alpha 3"},
    {"db04084a676e03f90ef833223b43883f", 0x4, COMPAT_WINCE_MMU, "Sega Rally 2"},
    {"086e2c29309c45a33c1a1244c5216f3b", 0x1, COMPAT_MODEM, "Dream Flyer"},
    {nullptr, 0, 0, nullptr},
};

namespace {

Md5Digest md5;

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Each round of 16 steps cycles through its own four rotation amounts.
constexpr uint8_t kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31, since a shift by 32 is undefined; kShifts stays within 4 to 23.
inline uint32_t Rotl(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    // Words are built byte by byte, so the result depends on neither host byte order nor
    // alignment: 01 02 03 04 becomes 0x04030201.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int k;
        if (i < 16) {
            f = (b & c) | (~b & d);
            k = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits the 16 words in another order: here i = 16, 17 take words 1 and 6,
            // while the third round starts at word 5 and the last at word 0.
            k = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            k = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            k = (7 * i) & 15;
        }
        // The order matters: b must move to c before it changes, and a must keep its old value
        // until the sum is formed. The sums rely on 32-bit wrap-around.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + kSines[i] + m[k], kShifts[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Log(const RefString& text) { Zelkora::LogMessage("IGDI", text, 0); }

int32_t BootSector() {
    int32_t type = OCD::GetDiscType();
    if (type == 5) return 45150;
    if (type != 3) return -1;
    // Searching from the end finds the last data track (control 0x40). With none, -1 tells
    // Zidentyfikuj to skip identification.
    for (int32_t n = OCD::GetTrackCount(); n >= 1; --n) {
        int32_t control, fad, sectors;
        OCD::GetTrackInfo(n, &control, &fad, &sectors);
        if (control == 0x40) return fad;
    }
    return -1;
}

}  // namespace

void Md5Digest::Init() {
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    // Zeroing the bit count also empties the block, because Update derives its fill level from it.
    bits = 0;
}

void Md5Digest::Update(const void* data, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Taken before bits grows. With 60 bytes held and 10 new ones, 4 complete the block and 6
    // begin the next.
    uint32_t used = uint32_t(bits / 8 % 64);
    bits += uint64_t(length) * 8;
    while (length > 0) {
        uint32_t n = 64 - used < length ? 64 - used : length;
        std::memcpy(block + used, p, n);
        used += n;
        p += n;
        length -= n;
        if (used == 64) {
            Transform(state, block);
            used = 0;
        }
    }
}

void Md5Digest::Final(uint8_t digest[16]) {
    // Saved first, because the padding passes through Update and would be counted in the length.
    uint64_t total = bits;
    uint8_t pad[72] = {0x80};
    uint32_t used = uint32_t(total / 8 % 64);
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte length: 55 bytes held need 1 byte of
    // padding, 56 need 64. The 768 bytes hashed here leave 0 held, so 56 are added.
    uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(pad, padLength);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(total >> (8 * i));
    Update(length, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state[i] >> (8 * j));
}

// Returns nonzero only when the read fails or yields an unexpected size, which WinMain treats as
// fatal.
int32_t Zidentyfikuj(uint32_t* flags) {
    *flags = 0;
    uint8_t sector[2352];
    int32_t count = 1, bytes = int32_t(sizeof(sector));
    {
        // The worker may be reading the same image.
        GDROM::Lock();
        int32_t fad = BootSector();
        if (fad < 0) {
            GDROM::Unlock();
            return 0;
        }
        int32_t r = OCD::CzytajDane(OCD::SELECT_DATA, fad, &count, sector, &bytes);
        // Released before hashing, as the sector is now in a local buffer.
        GDROM::Unlock();
        if (r != 0) {
            ErrorChain::Add("IGDI", "Zidentyfikuj");
            return r;
        }
    }
    // The buffer could hold a raw sector, but only one sector of 2048 user bytes is accepted.
    if (count != 1 || bytes != 2048) {
        ErrorChain::Add("IGDI", RefString("Zidentyfikuj: ") + Text::FormatInt(count) + "/" + Text::FormatInt(bytes));
        return ERR_INTERNAL;
    }
    uint8_t digest[16];
    md5.Init();
    md5.Update(sector, 768);
    md5.Final(digest);
    char text[33];
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    text[32] = 0;
    RefString md5Text(text);
    Log(RefString("MD5: ") + md5Text);
    if (const GameRow* row = FindGame(text)) {
        *flags = row->flags;
        Log(TitleLine(*row));
        return 0;
    }
    Log("Unidentified image.");
    return 0;
}

const GameRow* FindGame(const char* digest) {
    RefString text(digest);
    // The row with a null digest ends the search, so it must stay last in the table.
    for (const GameRow* row = g_GameTable; row->digest; ++row) {
        RefString d(row->digest);
        if (d.Length() == text.Length() && d.Compare(text, 0) == 0) return row;
    }
    return nullptr;
}

RefString TitleLine(const GameRow& row) {
    RefString line = RefString("Title: \"") + row.title + "\" /";
    // Regions are independent bits: 0x5 appends " JP EU".
    if (row.regions & 0x1) line += " JP";
    if (row.regions & 0x2) line += " USA";
    if (row.regions & 0x4) line += " EU";
    return line;
}

}  // namespace IGDI
