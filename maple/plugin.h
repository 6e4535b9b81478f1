// The Maple device plug-in interface: the exported entry points every device
// library provides, the frame layout, the reply codes and the device
// information record. The program binds the libraries by these names only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "base/errors.h"

#define ZK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace MaplePlugin {

using TypFn = uint32_t (*)();
using NazwaFn = const char* (*)();
using WersjaFn = uint32_t (*)();
using PrzygotujFn = int32_t (*)(const char* directory);
using UwolnijFn = void (*)();
using FunkcjeFn = int32_t (*)(int32_t what, const uint32_t* address, void** out);
using KonfigurujFn = int32_t (*)(uint32_t address, HWND parent);
using UruchomFn = int32_t (*)(uint32_t address, HWND window);
using ZatrzymajFn = void (*)(uint32_t address);
using TransferFn = int32_t (*)(uint32_t header, const uint32_t* data, uint32_t* reply);

// Commands and reply codes (byte 0 of a frame header).
enum : uint32_t {
    CMD_DEVICE_INFO = 1,
    CMD_ALL_STATUS = 2,
    CMD_RESET = 3,
    CMD_SHUTDOWN = 4,
    REPLY_DEVICE_INFO = 5,
    REPLY_ALL_STATUS = 6,
    REPLY_ACK = 7,
    REPLY_DATA = 8,
    CMD_GETCOND = 9,
    CMD_GETMINFO = 10,
    CMD_BREAD = 11,
    CMD_BWRITE = 12,
    CMD_GETLASTERR = 13,
    CMD_SETCOND = 14,
    REPLY_NO_DEVICE = 0xFF,
    REPLY_BAD_FUNCTION = 0xFE,
    REPLY_BAD_COMMAND = 0xFD,
    REPLY_BAD_REQUEST = 0xFC,
    REPLY_STORAGE_ERROR = 0xFB,
    REPLY_LCD_ERROR = 0xFA,
};

// Function codes after the byte swap of the function word.
enum : uint32_t {
    FN_CONTROLLER = 0x001,
    FN_STORAGE = 0x002,
    FN_LCD = 0x004,
    FN_CLOCK = 0x008,
    FN_KEYBOARD = 0x040,
    FN_VIBRATION = 0x100,
};

// Unit bits of a Maple address in unit order: main unit, sub-units 1..5.
constexpr uint8_t kUnitBits[6] = {0x20, 0x01, 0x02, 0x04, 0x08, 0x10};

inline uint32_t Command(uint32_t header) { return header & 0xFF; }
inline uint32_t Recipient(uint32_t header) { return (header >> 8) & 0xFF; }
inline uint32_t Sender(uint32_t header) { return (header >> 16) & 0xFF; }
inline uint32_t Length(uint32_t header) { return header >> 24; }

// Function words are stored most significant byte last in memory.
inline uint32_t Function(uint32_t word) { return __builtin_bswap32(word); }

// Reply header: the request's addresses swapped.
inline uint32_t ReplyHeader(uint32_t code, uint32_t request, uint32_t length) {
    return (code & 0xFF) | (Sender(request) << 8) | (Recipient(request) << 16) | (length << 24);
}

// The 112-byte device information record, in reply order.
struct DeviceInfo {
    uint8_t functions[4];
    uint8_t functionData[12];
    uint8_t area;
    uint8_t direction;
    char product[30];
    char licence[60];
    uint8_t standby[2];
    uint8_t maximum[2];
};
static_assert(sizeof(DeviceInfo) == 112);

struct DeviceRecord {
    DeviceInfo info;
    char version[80];
};
static_assert(sizeof(DeviceRecord) == 192);

inline void PadText(char* out, size_t size, const char* text) {
    std::memset(out, ' ', size);
    size_t n = std::strlen(text);
    std::memcpy(out, text, n < size ? n : size);
}

inline void BuildRecord(DeviceRecord* r, const uint8_t functions[4], const uint8_t data[12], const char* product,
                        uint16_t standby, uint16_t maximum, const char* version) {
    std::memcpy(r->info.functions, functions, 4);
    std::memcpy(r->info.functionData, data, 12);
    r->info.area = 0xFF;
    r->info.direction = 0;
    PadText(r->info.product, sizeof r->info.product, product);
    PadText(r->info.licence, sizeof r->info.licence, "Produced By or Under License From SEGA ENTERPRISES,LTD.");
    r->info.standby[0] = uint8_t(standby);
    r->info.standby[1] = uint8_t(standby >> 8);
    r->info.maximum[0] = uint8_t(maximum);
    r->info.maximum[1] = uint8_t(maximum >> 8);
    PadText(r->version, sizeof r->version, version);
}

// Writes a reply of `length` data words (copied from `data` when given) and
// returns its length.
inline int32_t Reply(uint32_t* reply, uint32_t code, uint32_t request, uint32_t length, const void* data = nullptr) {
    reply[0] = ReplyHeader(code, request, length);
    if (data && length) std::memcpy(reply + 1, data, length * 4);
    return int32_t(length);
}

// Commands 1-4 shared by every device: 1 when handled (result in *result),
// 0 when the device must handle the command itself.
inline int32_t CommonCommand(uint32_t header, uint32_t* reply, const DeviceRecord& record, int32_t* result) {
    switch (Command(header)) {
        case CMD_DEVICE_INFO:
            if (Length(header) != 0 || !reply) return *result = ERR_DATA, 1;
            *result = Reply(reply, REPLY_DEVICE_INFO, header, 28, &record.info);
            return 1;
        case CMD_ALL_STATUS:
            if (Length(header) != 0 || !reply) return *result = ERR_DATA, 1;
            *result = Reply(reply, REPLY_ALL_STATUS, header, 48, &record);
            return 1;
        case CMD_RESET:
        case CMD_SHUTDOWN:
            if (!reply) return *result = ERR_DATA, 1;
            *result = Reply(reply, REPLY_ACK, header, 0);
            return 1;
        default:
            return 0;
    }
}

}  // namespace MaplePlugin
