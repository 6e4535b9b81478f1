/*
 * Reads a shader text whole into memory and, for the scrambled form, turns it back into clear
 * text. The plain file is tried first, so a ".hlsl" next to a ".bin" wins and only the ".bin" goes
 * through the XOR.
 */
#include "pvr/shadertext.h"

#include <io.h>

#include "base/errors.h"
#include "base/refstring.h"

namespace ShaderText {

void Unscramble(uint8_t* data, uint32_t size) {
    uint8_t key = kSeed;
    for (uint32_t i = 0; i < size; ++i) {
        data[i] ^= key;
        // The key grows by the byte just cleared. From 0xA7, stored 0xE6 gives 0x41 and key 0xE8,
        // so stored 0xAA gives 0x42.
        key = static_cast<uint8_t>(key + data[i]);
    }
}

void Scramble(uint8_t* data, uint32_t size) {
    uint8_t key = kSeed;
    for (uint32_t i = 0; i < size; ++i) {
        uint8_t clear = data[i];
        data[i] ^= key;
        key = static_cast<uint8_t>(key + clear);
    }
}

int32_t Wczytaj(const char* module, std::vector<uint8_t>& text) {
    text.clear();
    bool scrambled = false;
    int fd = _open((RefString(module) + ".hlsl").CStr(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        fd = _open((RefString(module) + ".bin").CStr(), _O_RDONLY | _O_BINARY);
        scrambled = true;
    }
    int32_t rc = 0;
    if (fd < 0) {
        rc = ERR_FILE_OPEN;
    } else {
        long size = _lseek(fd, 0, SEEK_END);
        if (size < 0 || _lseek(fd, 0, SEEK_SET) != 0) {
            rc = ERR_SENSE;
        } else if (size == 0) {
            rc = ERR_DATA;
        } else {
            text.resize(static_cast<size_t>(size));
            long done = 0;
            // One _read may return fewer bytes than asked, so reading goes on until the size is
            // reached; 0 or an error ends it early.
            while (done < size) {
                int n = _read(fd, text.data() + done, static_cast<unsigned>(size - done));
                if (n <= 0) break;
                done += n;
            }
            if (done < size) rc = ERR_READ;
        }
        _close(fd);
    }
    if (rc) {
        text.clear();
        ErrorChain::Add(module, "Wczytaj");
        return rc;
    }
    if (scrambled) Unscramble(text.data(), static_cast<uint32_t>(text.size()));
    return 0;
}

}  // namespace ShaderText
