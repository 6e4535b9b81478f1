// ZelkoraVMU: the console's memory card on image files, in sub-units 0x01 and
// 0x02 of a port. Storage blocks go to the image file at once; the LCD
// bitmap, clock and beeper word stay in memory and are lent to the program's
// overlay.
#include <io.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>

#include "base/errors.h"
#include "base/inifile.h"
#include "maple/plugin.h"

using namespace MaplePlugin;

namespace {

// Emulates up to two memory cards on each of four ports, answering Maple frames from an image file
// and a few bytes of memory. Zelkora_Przygotuj reads the image paths into the shared slots table,
// Maple_Uruchom opens or creates the image, and Maple_Transfer then serves commands until
// Maple_Zatrzymaj closes the file. Each entry point that takes an address finds its card through
// SlotOf. Storage commands need the open file, while LCD, clock and beeper commands work on the
// slot's memory alone. Zelkora_Uwolnij closes what is open and returns the table to its starting
// state.
constexpr int32_t kBlocks = 256;
constexpr int32_t kBlockSize = 512;
constexpr int32_t kImageSize = kBlocks * kBlockSize;

// State of one card. fd is -1 while the image is closed, and configured is -1 until the settings
// name an image. lcd and beeper are exposed by address through Zelkora_Funkcje, so they must be
// updated in place.
struct VmuSlot {
    RefString path;
    int32_t configured;  // 1 when the settings name an image
    int32_t fd;
    uint8_t lcd[192];    // 48 x 32 pixels, one bit each
    uint8_t clock[8];    // as the console last wrote it; it does not advance
    uint32_t beeper;
};

VmuSlot slots[4][2];
int32_t prepared = 0;
RefString directory;
IniFile settings;
HWND configWindow = nullptr;
HFONT configFont = nullptr;
DeviceRecord record;

constexpr uint8_t kInitialClock[8] = {0xCE, 0x07, 0x01, 0x01, 0x00, 0x00, 0x00, 0x03};  // 1998-01-01, weekday 3
constexpr uint8_t kStorageInfo[24] = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFE, 0x00, 0x01, 0x00, 0xFD, 0x00,
                                      0x0D, 0x00, 0x01, 0x00, 0xC8, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kLcdInfo[4] = {0x2F, 0x1F, 0x10, 0x02};

// Only forgets the descriptors and does not close them, so open files must be closed before the
// call.
void ClearSlots() {
    for (auto& port : slots)
        for (VmuSlot& s : port) {
            s.path = RefString();
            s.configured = -1;
            s.fd = -1;
            std::memset(s.lcd, 0, sizeof s.lcd);
            std::memcpy(s.clock, kInitialClock, sizeof s.clock);
            s.beeper = 0;
        }
}

void Attach() {
    ClearSlots();
    static const uint8_t functions[4] = {0x00, 0x00, 0x00, 0x0E};
    static const uint8_t data[12] = {0x7E, 0x7E, 0x3F, 0x40, 0x00, 0x05, 0x10, 0x00, 0x00, 0x0F, 0x41, 0x00};
    BuildRecord(&record, functions, data, "Visual Memory", 124, 130,
                "Version 1.005,1999/10/26,315-6208-05,SEGA Visual Memory System BIOS Produced by ");
}

// Library attach.
struct Attacher {
    // Objects in one source file are constructed in order of definition, so this one must stay
    // below slots and record, which Attach fills.
    Attacher() { Attach(); }
} attacher;

// The slot of a Maple address: sub-unit 0x01 or 0x02 of its port.
VmuSlot* SlotOf(uint32_t address) {
    // The low two bits number the sub-unit and bits 6-7 the port: 0x42 is port 1, second slot.
    // Values 0 and 3 name no card and give null.
    int32_t i = int32_t(address & 3) - 1;
    if (i < 0 || i > 1) return nullptr;
    return &slots[(address >> 6) & 3][i];
}

// A short count, as on a full disk, is a failure just like -1.
bool WriteAll(int fd, const void* p, uint32_t n) { return _write(fd, p, n) == int(n); }

// A new image is written whole or not at all: a partial file is removed so
// that no later run takes it for a card.
int32_t CreateImage(const RefString& path) {
    // With _O_EXCL an existing file makes the call fail, so an image that merely could not be
    // opened is never overwritten with zeros.
    int fd = _open(path.CStr(), _O_RDWR | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd < 0) return ERR_FILE_OPEN;
    static const uint8_t zeros[kBlockSize] = {};
    for (int32_t b = 0; b < kBlocks; ++b)
        if (!WriteAll(fd, zeros, kBlockSize)) {
            _close(fd);
            ::unlink(zp::HostPath(path.CStr()).c_str());
            return ERR_WRITE;
        }
    _close(fd);
    return 0;
}

// An image shorter than a card is extended with zero bytes, so that every
// block can be read.
int32_t ExtendImage(int fd) {
    // Seeking to the end yields the size and also leaves the position where the padding has to go.
    long size = _lseek(fd, 0, SEEK_END);
    if (size < 0) return ERR_SEEK;
    static const uint8_t zeros[kBlockSize] = {};
    while (size < kImageSize) {
        // The last write is cut to what is missing: an image of 131000 bytes gets 72 more,
        // reaching 131072. A longer image is left alone.
        uint32_t n = uint32_t(kImageSize - size < kBlockSize ? kImageSize - size : kBlockSize);
        if (!WriteAll(fd, zeros, n)) return ERR_WRITE;
        size += long(n);
    }
    return 0;
}

// Writes one 128-byte piece of a block; when the write comes up short the
// bytes it replaced are put back, so a block is never left half old, half new.
int32_t WritePiece(int fd, long offset, const uint8_t* data, uint32_t n) {
    // Sized for one piece, so n must not exceed 128.
    uint8_t old[128];
    if (_lseek(fd, offset, SEEK_SET) != offset) return ERR_SEEK;
    int got = _read(fd, old, n);
    // The read moved the file position, so it has to be set back before the write.
    if (_lseek(fd, offset, SEEK_SET) != offset) return ERR_SEEK;
    int wrote = _write(fd, data, n);
    if (wrote == int(n)) return 0;
    // The old bytes go back only if something was written and they had been read in full;
    // otherwise the buffer would not hold the whole former content. The caller gets the write
    // error either way.
    if (wrote > 0 && got == int(n) && _lseek(fd, offset, SEEK_SET) == offset) _write(fd, old, n);
    return ERR_WRITE;
}

struct Location {
    uint32_t partition, phase, block;
};
// The block number arrives high byte first in the upper half of the word. 0x05000200 is partition
// 0, phase 2, block 5, and 0x05010000 is block 261, which the range checks refuse.
Location Locate(uint32_t w) { return {w & 0xFF, (w >> 8) & 0xFF, ((w >> 16) & 0xFF) << 8 | (w >> 24)}; }
bool IsZero(const Location& l) { return l.partition == 0 && l.phase == 0 && l.block == 0; }

int32_t ErrorReply(uint32_t* reply, uint32_t code, uint32_t header, uint32_t bits) {
    // The error bits travel in the top byte of a single data word, so 0x04 is sent as 0x04000000.
    // In this file 0x01 marks a bad partition, 0x02 a bad phase, 0x04 a bad block and 0x10 a wrong
    // length.
    uint32_t word = bits << 24;
    return Reply(reply, code, header, 1, &word);
}

// A function the card does not serve in this command.
int32_t Unserved(uint32_t* reply, uint32_t header, uint32_t function, uint32_t known) {
    // A function named in known exists on the card, so only the command is refused; anything else
    // is reported as an unknown function.
    return Reply(reply, (function & known) ? REPLY_BAD_COMMAND : REPLY_BAD_FUNCTION, header, 0);
}

}  // namespace

ZK_PLUGIN_EXPORT uint32_t Zelkora_Typ() { return 0x00030201; }
ZK_PLUGIN_EXPORT const char* Zelkora_Nazwa() { return "Zelkora VMU"; }
ZK_PLUGIN_EXPORT uint32_t Zelkora_Wersja() { return 0x00540A01; }

// Returns 1 without reading again when already prepared. A second reading takes effect only after
// Zelkora_Uwolnij.
ZK_PLUGIN_EXPORT int32_t Zelkora_Przygotuj(const char* dir) {
    if (prepared) return 1;
    directory = dir;
    int32_t r = settings.Load(directory + "\\ZelkoraVMU.ini");
    // A settings file that cannot be opened is accepted and leaves all slots unconfigured. Other
    // load errors return before prepared is set, so the call can be repeated.
    if (r != 0 && r != ERR_FILE_OPEN) return ERR_DATA;
    for (int32_t port = 0; port < 4; ++port) {
        int32_t si = settings.FindSection(RefString("Port") + char('A' + port));
        if (si < 0) continue;
        IniSection* section = settings.SectionAt(si);
        for (int32_t i = 0; i < 2; ++i) {
            int32_t ki = section->FindKey(i == 0 ? "Slot1" : "Slot2");
            if (ki < 0) continue;
            slots[port][i].configured = 1;
            slots[port][i].path = section->EntryAt(ki)->value;
        }
    }
    prepared = 1;
    return 0;
}

ZK_PLUGIN_EXPORT void Zelkora_Uwolnij() {
    if (configWindow) DestroyWindow(configWindow);
    configWindow = nullptr;
    if (configFont) DeleteObject(configFont);
    configFont = nullptr;
    // The descriptors must be closed here, because ClearSlots overwrites them with -1.
    for (auto& port : slots)
        for (VmuSlot& s : port)
            if (s.fd >= 0) _close(s.fd);
    ClearSlots();
    directory = RefString();
    settings.Clear();
    prepared = 0;
}

// Needs a configured slot whose image is not open yet; a second start without a stop is refused,
// which keeps the first descriptor from being lost.
ZK_PLUGIN_EXPORT int32_t Maple_Uruchom(uint32_t address, HWND) {
    VmuSlot* s = SlotOf(address);
    if (!s || s->configured != 1 || s->fd >= 0) return ERR_INTERNAL;
    int fd = _open(s->path.CStr(), _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
    // The failed open may mean a missing file or one that cannot be opened for writing.
    // CreateImage succeeds only in the first case, and the new file is then opened like an
    // existing one.
    if (fd < 0) {
        int32_t r = CreateImage(s->path);
        if (r != 0) return r;
        fd = _open(s->path.CStr(), _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) return ERR_FILE_OPEN;
    }
    if (int32_t r = ExtendImage(fd)) {
        _close(fd);
        return r;
    }
    // Stored only once the image has its full length, so a block read never meets a file that is
    // too short at start.
    s->fd = fd;
    return 0;
}

// Closes the file but keeps path, LCD, clock and beeper, so the card can be started again without
// reading the settings.
ZK_PLUGIN_EXPORT void Maple_Zatrzymaj(uint32_t address) {
    VmuSlot* s = SlotOf(address);
    if (!s || s->configured != 1) return;
    if (s->fd >= 0) _close(s->fd);
    s->fd = -1;
}

namespace {
LRESULT CALLBACK ConfigProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        // Escape is routed through WM_CLOSE, so both ways of closing clear configWindow.
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    // Cleared before DefWindowProcA destroys the window, so that Zelkora_Uwolnij does not destroy
    // a dead handle.
    if (msg == WM_CLOSE) configWindow = nullptr;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
}  // namespace

ZK_PLUGIN_EXPORT int32_t Maple_Konfiguruj(uint32_t address, HWND parent) {
    if (!SlotOf(address) || configWindow) return ERR_INTERNAL;
    // The window class outlives the window, and registering the same name twice fails, hence the
    // flag kept across calls.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ConfigProc;
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // Win32 takes a system colour in place of a brush when one is added to its index.
        wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ZelkoraVMU";
        if (!RegisterClassExA(&wc)) return ERR_SYSTEM;
        registered = true;
    }
    configWindow = CreateWindowExA(0, "ZelkoraVMU", "Zelkora VMU", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                                   521, 541, parent, nullptr, nullptr, nullptr);
    if (!configWindow) return ERR_SYSTEM;
    configFont = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    if (!configFont) {
        // The window must go and the handle be cleared here, or every later call would be refused
        // as already open.
        DestroyWindow(configWindow);
        configWindow = nullptr;
        return ERR_SYSTEM;
    }
    RECT r = {0, 0, 0, 0};
    // Without a parent the rectangle stays zero and the window lands at 10, 10.
    if (parent) GetWindowRect(parent, &r);
    SetWindowPos(configWindow, nullptr, r.left + 10, r.top + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(configWindow, SW_SHOW);
    // The memory card has nothing to configure.
    DestroyWindow(configWindow);
    configWindow = nullptr;
    DeleteObject(configFont);
    configFont = nullptr;
    return 0;
}

// Hands out the address of the LCD bitmap for 1 and of the beeper word for 2. Both point into the
// static slots table, so the caller sees later changes through the same pointer and must not free
// it.
ZK_PLUGIN_EXPORT int32_t Zelkora_Funkcje(int32_t what, const uint32_t* address, void** out) {
    if ((what != 1 && what != 2) || !address || !out) return ERR_DATA;
    VmuSlot* s = SlotOf(*address);
    if (!s) return ERR_INTERNAL;
    *out = what == 1 ? static_cast<void*>(s->lcd) : static_cast<void*>(&s->beeper);
    return 0;
}

ZK_PLUGIN_EXPORT int32_t Maple_Transfer(uint32_t header, const uint32_t* data, uint32_t* reply) {
    VmuSlot* s = SlotOf(Recipient(header));
    if (!s) return ERR_INTERNAL;
    uint32_t command = Command(header), length = Length(header);
    int32_t result;
    // Reset blanks the LCD and silences the beeper word, but leaves the clock and the image file
    // untouched.
    if (command == CMD_RESET) {
        if (length != 0 || !reply) return ERR_DATA;
        std::memset(s->lcd, 0, sizeof s->lcd);
        s->beeper = 0;
        return Reply(reply, REPLY_ACK, header, 0);
    }
    // Commands answered there end here with their result; the rest go on to the function commands
    // below.
    if (CommonCommand(header, reply, record, &result)) return result;
    if (command < CMD_GETCOND || command > CMD_SETCOND) {
        if (!reply) return ERR_DATA;
        return Reply(reply, REPLY_BAD_COMMAND, header, 0);
    }
    if (!data || !reply) return ERR_DATA;
    // Every command names its function in the first data word.
    if (length < 1) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
    uint32_t fn = Function(data[0]);
    const uint32_t kKnown = FN_STORAGE | FN_LCD | FN_CLOCK;
    // Commands that carry a location word need it in the frame.
    bool located = length >= 2;
    // data[1] is read only when the frame has it. The zeros used otherwise look like a valid
    // location, so each case that needs one must also test located or length.
    Location at = located ? Locate(data[1]) : Location{0, 0, 0};

    switch (command) {
        case CMD_GETCOND:
            if (fn == FN_CLOCK) {
                if (length != 1) return ERR_DATA;
                uint32_t out[2] = {data[0], 0x000000FF};
                return Reply(reply, REPLY_DATA, header, 2, out);
            }
            // The clock was handled above and is therefore left out of the known functions.
            return Unserved(reply, header, fn, FN_STORAGE | FN_LCD);

        case CMD_GETMINFO:
            if (fn == FN_STORAGE) {
                if (length != 2) return ERR_DATA;
                if (at.partition != 0) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x01);
                // The payload is placed straight into the reply behind word 0, and Reply gets only
                // the count. Here that is the function word and six words of information, 7 in
                // all.
                reply[1] = data[0];
                std::memcpy(reply + 2, kStorageInfo, sizeof kStorageInfo);
                return Reply(reply, REPLY_DATA, header, 7);
            }
            if (fn == FN_LCD) {
                if (!located) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
                if (at.partition != 0) return ErrorReply(reply, REPLY_LCD_ERROR, header, 0x01);
                reply[1] = data[0];
                std::memcpy(reply + 2, kLcdInfo, sizeof kLcdInfo);
                return Reply(reply, REPLY_DATA, header, 2);
            }
            return Unserved(reply, header, fn, kKnown);

        case CMD_BREAD:
            if (fn == FN_STORAGE) {
                if (length != 2) return ERR_DATA;
                if (at.partition != 0) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x01);
                // Reads deliver the whole block in one reply, so phase 0 is the only one accepted.
                if (at.phase != 0) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x02);
                if (at.block >= uint32_t(kBlocks)) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x04);
                long offset = long(at.block) * kBlockSize;
                if (s->fd < 0 || _lseek(s->fd, offset, SEEK_SET) != offset) return ERR_SEEK;
                // The data starts at word 3 and fills 128 words, so the reply buffer must hold 131
                // words. A failed read returns an error code instead of a reply.
                if (_read(s->fd, reply + 3, kBlockSize) != kBlockSize) return ERR_READ;
                reply[1] = data[0];
                reply[2] = data[1];
                return Reply(reply, REPLY_DATA, header, 130);
            }
            if (fn == FN_CLOCK) {
                if (!located || !IsZero(at)) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
                reply[1] = data[0];
                std::memcpy(reply + 2, s->clock, 8);
                return Reply(reply, REPLY_DATA, header, 3);
            }
            return Unserved(reply, header, fn, kKnown);

        case CMD_BWRITE:
            if (fn == FN_STORAGE) {
                if (length < 2) return ERR_DATA;
                if (at.partition != 0) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x01);
                // A block is written in four pieces of 128 bytes, phases 0 to 3. Phase 3 of block
                // 255 starts at 130944 and ends at 131072, exactly the image size.
                if (at.phase > 3) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x02);
                if (at.block >= uint32_t(kBlocks)) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x04);
                // Function, location and 32 data words make 34. This comes after the location
                // checks, so a frame wrong in both ways reports the location.
                if (length != 34) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x10);
                if (s->fd < 0) return ERR_SEEK;
                int32_t r = WritePiece(s->fd, long(at.block) * kBlockSize + long(at.phase) * 128,
                                       reinterpret_cast<const uint8_t*>(data + 2), 128);
                if (r != 0) return r;
                return Reply(reply, REPLY_ACK, header, 0);
            }
            if (fn == FN_LCD) {
                if (!located) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
                if (at.partition != 0) return ErrorReply(reply, REPLY_LCD_ERROR, header, 0x01);
                if (at.phase != 0) return ErrorReply(reply, REPLY_LCD_ERROR, header, 0x02);
                if (at.block != 0) return ErrorReply(reply, REPLY_LCD_ERROR, header, 0x04);
                // Two leading words and 48 data words, the 192 bytes of the bitmap.
                if (length != 50) return ErrorReply(reply, REPLY_LCD_ERROR, header, 0x10);
                std::memcpy(s->lcd, data + 2, sizeof s->lcd);
                return Reply(reply, REPLY_ACK, header, 0);
            }
            if (fn == FN_CLOCK) {
                // The clock has a single location, all zero, and its 8 bytes take two words after
                // the two leading ones.
                if (!located || !IsZero(at) || length != 4) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
                std::memcpy(s->clock, data + 2, 8);
                return Reply(reply, REPLY_ACK, header, 0);
            }
            return Unserved(reply, header, fn, kKnown);

        case CMD_GETLASTERR:
            if (fn == FN_STORAGE) {
                if (length != 2) return ERR_DATA;
                if (at.partition != 0) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x01);
                // Accepts one phase more than a write does, 0 to 4. The file is not touched here:
                // each BWRITE has already returned its own result, so a valid location is simply
                // acknowledged.
                if (at.phase > 4) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x02);
                if (at.block >= uint32_t(kBlocks)) return ErrorReply(reply, REPLY_STORAGE_ERROR, header, 0x04);
                return Reply(reply, REPLY_ACK, header, 0);
            }
            return Unserved(reply, header, fn, kKnown);

        case CMD_SETCOND:
            if (fn == FN_LCD) {
                if (length != 2) return ErrorReply(reply, REPLY_LCD_ERROR, header, 0x10);
                // Only the partition byte is checked. The bitmap does not change, and the reply
                // carries the function word and a zero.
                if ((data[1] & 0xFF) != 0) return ErrorReply(reply, REPLY_LCD_ERROR, header, 0x01);
                uint32_t out[2] = {data[0], 0};
                return Reply(reply, REPLY_DATA, header, 2, out);
            }
            if (fn == FN_CLOCK) {
                if (length != 2) return Reply(reply, REPLY_BAD_REQUEST, header, 0);
                // Kept as received, with no decoding; a reader sees it through the pointer from
                // Zelkora_Funkcje.
                s->beeper = data[1];
                return Reply(reply, REPLY_ACK, header, 0);
            }
            return Unserved(reply, header, fn, kKnown);
    }
    return Reply(reply, REPLY_BAD_COMMAND, header, 0);
}
