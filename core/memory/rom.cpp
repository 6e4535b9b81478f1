// BIOS, flash and raw program images: loading and the flash write-back.
#include <io.h>
#include <cstdio>
#include <zp_kernel.h>

#include "base/errors.h"
#include "base/refstring.h"
#include "base/text.h"
#include "core/memory/mmap.h"
#include "core/shell/zelkora.h"

namespace MMAP {

namespace {

// Reads up to count bytes, continuing after short reads; returns the total.
uint32_t ReadFully(int fd, uint8_t* dst, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        int n = _read(fd, dst + done, count - done);
        // Zero means end of file and a negative value an error; both end the loop, and the caller
        // sees a count below its request.
        if (n <= 0) break;
        done += uint32_t(n);
    }
    return done;
}

// Needs at least size bytes; the rest of a longer file is ignored. After a short read dst already
// holds the bytes that did arrive.
int32_t LoadImage(const RefString& path, uint8_t* dst, uint32_t size) {
    int fd = _open(path.CStr(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ErrorChain::Add("MMAP", RefString("WczytajROM (") + path + ")");
        return ERR_FILE_OPEN;
    }
    uint32_t got = ReadFully(fd, dst, size);
    _close(fd);
    if (got < size) {
        ErrorChain::Add("MMAP", RefString("WczytajROM (") + path + ")");
        return ERR_READ;
    }
    return 0;
}

}  // namespace

int32_t WczytajROM(const RefString& biosPath, const RefString& flashPath) {
    int32_t rc = LoadImage(biosPath, g_Bios, BIOS_SIZE);
    if (rc) return rc;
    return LoadImage(flashPath, g_Bios + BIOS_SIZE, FLASH_SIZE);
}

// The image goes to a temporary file first; the old flash file is replaced
// only by a complete new one.
int32_t ZapiszFLASH(const RefString& path) {
    RefString tmp = path + ".tmp";
    int fd = _open(tmp.CStr(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        Zelkora::LogMessage("MMAP", RefString("B\xB3\xB9" "d zapisu FLASH (") + path + ")", 0);
        return ERR_FILE_CREATE;
    }
    int n = _write(fd, g_Bios + BIOS_SIZE, FLASH_SIZE);
    int closed = _close(fd);
    // The order matters: short-circuiting keeps ReplaceFile from running after a short write or a
    // failed close.
    if (n != int(FLASH_SIZE) || closed != 0 || zp::ReplaceFile(tmp.CStr(), path.CStr()) != 0) {
        std::remove(zp::HostPath(tmp.CStr()).c_str());
        ErrorChain::Add("MMAP", RefString("ZapiszFLASH (") + path + ")");
        Zelkora::LogMessage("MMAP", RefString("B\xB3\xB9" "d zapisu FLASH (") + path + ")", 0);
        return ERR_WRITE;
    }
    return 0;
}

// Only the low 24 address bits count, and loading stops at the end of RAM without wrapping:
// 0x8C010000 gives offset 0x10000 and room for 0xFF0000 bytes. A short or empty file still returns
// 0.
int32_t WczytajBIN(const RefString& path, uint32_t address) {
    int fd = _open(path.CStr(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ErrorChain::Add("MMAP", "WczytajBIN");
        return ERR_FILE_OPEN;
    }
    uint32_t o = address & 0xFFFFFF;
    uint32_t got = ReadFully(fd, g_Ram + o, RAM_SIZE - o);
    _close(fd);
    Zelkora::LogMessage("MMAP", RefString("BIN: Wczytano ") + Text::FormatUInt(got) + " bajt\xF3w", 0);
    // ReadFully wrote straight into g_Ram, past the RAM handlers, so code translated from this
    // range has to be dropped here.
    if (got) InvalidateCode(int32_t(o), int32_t(got));
    return 0;
}

}  // namespace MMAP
