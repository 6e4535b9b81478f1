// Runs the real program headless on a boot image and returns what the guest
// sent through the serial port ("SCIF.txt"): the reporting path of the
// end-to-end tests.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct RunProgramResult {
    int exitCode = -1;       // low 8 bits of the exit code, -1 when killed by a signal
    int signal = 0;          // the signal that ended it, 0 for a normal exit
    bool timedOut = false;   // the expected output had not appeared by the time-out
    std::string log;         // "Dziennik.txt" and the program's stderr, for messages
};

struct RunProgramOptions {
    int core = 0;                    // "SH4core"
    std::string extraSettings;       // more lines for section "Settings" of Zelkora.ini
    // Further files for the working directory: relative path ('/' separated), content.
    std::vector<std::pair<std::string, std::string>> files;
    bool keepDirectory = false;      // leave the temporary working directory for a post-mortem
    // Environment variables set after the defaults (name, value), e.g. another SDL audio driver.
    std::vector<std::pair<std::string, std::string>> environment;
    // Polled with the serial output: once it returns true the program is
    // stopped as when `expected` has appeared (e.g. enough sound captured).
    std::function<bool()> stopWhen;
};

// Creates a temporary working directory with the boot image as
// "ROM\BIOS_EU.bin" (padded to 2 MB), an erased 128 KB "ROM\FLASH_EU.bin"
// and a Zelkora.ini selecting the European region and the core; runs
// ZK_BINARY_DIR/Zelkora there with SDL_VIDEODRIVER=offscreen,
// SDL_AUDIODRIVER=dummy and ZELKORA_NO_DIALOGS=1. The guest cannot close the
// window, so the program gets SIGTERM (its orderly shutdown) as soon as
// "SCIF.txt" contains `expected` (or options.stopWhen holds), or after timeoutMs (at once when expected
// is empty and the program has not ended by then); SIGKILL follows if it has
// not ended 10 s later. Returns the content of "SCIF.txt".
std::string RunProgramGetScif(const std::string& bootImagePath, int timeoutMs,
                              const std::string& expected = std::string(), RunProgramResult* result = nullptr,
                              const RunProgramOptions& options = RunProgramOptions());
