// One fuzz input through the disc-image parsers and readers: byte 0 picks the
// image kind (ISO, CDI, GDI); for GDI the track list runs up to the first NUL
// and the rest is shared out over three track files. An image that opens is
// read by a few data selections and played as CD audio. Built into the
// libFuzzer target by tools/fuzz.sh and replayed by the corpus test.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/refstring.h"
#include "gdrom/ocd.h"

namespace {

void RemoveFolder();

// One folder per process for the image files, removed at exit: the exit
// handler is registered after the name exists, so it runs before the name
// is destroyed.
const std::string& Folder() {
    static std::string folder = [] {
        char tmpl[] = "/tmp/zk-discfuzz-XXXXXX";
        const char* p = mkdtemp(tmpl);
        return std::string(p ? p : "");
    }();
    static const bool removedAtExit = std::atexit(RemoveFolder) == 0;
    (void)removedAtExit;
    return folder;
}

void RemoveFolder() {
    std::error_code ec;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string& dir = Folder();
    if (dir.empty()) return 0;
    int kind = data[0] % 3;
    const uint8_t* body = data + 1;
    size_t n = size - 1;
    std::string path;
    if (kind == 0) {
        path = dir + "/f.iso";
        Put(path, body, n);
    } else if (kind == 1) {
        path = dir + "/f.cdi";
        Put(path, body, n);
    } else {
        path = dir + "/f.gdi";
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(body, 0, n));
        size_t listSize = nul ? size_t(nul - body) : n;
        Put(path, body, listSize);
        const uint8_t* rest = nul ? nul + 1 : body + n;
        size_t restSize = size_t(body + n - rest);
        for (int t = 0; t < 3; ++t) {
            size_t a = restSize * size_t(t) / 3, b = restSize * size_t(t + 1) / 3;
            Put(dir + "/t" + std::to_string(t + 1) + ".bin", rest + a, b - a);
        }
    }
    int32_t r = OCD::OtworzObraz(path.c_str());
    if (r == 0 && OCD::GetImageKind() != 0) {
        static uint8_t buffer[8 * 2352];
        int32_t control, fad, sectors, first;
        OCD::GetSessionInfo(0, &first, &fad);
        for (int32_t t = 1; t <= OCD::GetTrackCount() && t <= 8; ++t) {
            OCD::GetTrackInfo(t, &control, &fad, &sectors);
            for (uint32_t flags : {0x00u, 0x10u, 0x20u, 0xE0u, 0x46u, 0xA4u}) {
                int32_t count = 0x00FFFFFF, bytes = int32_t(sizeof buffer);
                int32_t e = OCD::CzytajDane(flags, fad, &count, buffer, &bytes);
                if (e == 0 && (bytes < 0 || bytes > int32_t(sizeof buffer) || count < 0)) std::abort();
            }
            if (control == 0 && OCD::PLAY(fad, fad + 20, 1) == 0) {
                for (int k = 0; k < 12 && OCD::IsPlaying(); ++k) {
                    int32_t got = OCD::CzytajAudio(buffer, 4 * 588);
                    if (got < 0) break;
                    if (got > 4 * 588) std::abort();
                }
                OCD::StopAudio();
            }
        }
    }
    OCD::CloseImage();
    return 0;
}
