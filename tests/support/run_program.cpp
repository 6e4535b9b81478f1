// End-to-end runner: the program in a scratch working directory, stopped by
// SIGTERM once the guest's serial output is complete.
#include "run_program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string. The runner relies on this: it rejects an absent boot image
// and can poll SCIF.txt before the program has made it.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const fs::path& p, const std::string& data) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    return bool(out);
}

// Waits for the child up to ms; true when it ended (status filled).
bool WaitFor(pid_t pid, int ms, int* status) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        // An error from waitpid counts as ended too, so the loop cannot wait for a child that is
        // not there; status is then left as it was.
        if (r == pid || r < 0) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// Prepares the directory, starts the program in it, polls until the program ends, a stop condition
// is met or the deadline passes, and returns the contents of SCIF.txt. If the set-up fails, the
// returned text is empty and res.log holds the reason.
std::string RunProgramGetScif(const std::string& bootImagePath, int timeoutMs, const std::string& expected,
                              RunProgramResult* result, const RunProgramOptions& options) {
    RunProgramResult local;
    RunProgramResult& res = result ? *result : local;
    res = RunProgramResult();

    char pattern[] = "/tmp/zk-run-XXXXXX";
    if (!mkdtemp(pattern)) {
        res.log = "mkdtemp failed";
        return std::string();
    }
    fs::path dir(pattern);

    std::string bios = ReadAll(bootImagePath);
    if (bios.empty() || bios.size() > 0x200000) {
        res.log = "boot image missing, empty or above 2 MB: " + bootImagePath;
        fs::remove_all(dir);
        return std::string();
    }
    // Pads to the full 2 MB: an image of 0x10000 bytes gets 0x1F0000 zero bytes behind it.
    bios.resize(0x200000, '\0');
    WriteAll(dir / "ROM" / "BIOS_EU.bin", bios);
    WriteAll(dir / "ROM" / "FLASH_EU.bin", std::string(0x20000, '\xFF'));
    WriteAll(dir / "Zelkora.ini", "[Settings]\r\nregion=2\r\nSH4core=" + std::to_string(options.core) + "\r\n" +
                                      options.extraSettings);
    // The shader texts ship beside the program, as in its run directory.
    for (const char* name : {"VS.hlsl", "PS.hlsl"})
        WriteAll(dir / name, ReadAll(fs::path(ZK_SOURCE_DIR) / "tools" / "rundir" / name));
    // Written last, so a caller's file can replace one of those above.
    for (const auto& f : options.files) WriteAll(dir / f.first, f.second);

    std::string program = std::string(ZK_BINARY_DIR) + "/Zelkora";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZELKORA_NO_DIALOGS", "1", 1);
        // Set after the defaults with overwrite on, so a caller can change them.
        for (const auto& e : options.environment) setenv(e.first.c_str(), e.second.c_str(), 1);
        if (!freopen("stderr.txt", "w", stderr)) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed; 126 marks a failure before it.
        _exit(127);
    }
    if (pid < 0) {
        res.log = "fork failed";
        fs::remove_all(dir);
        return std::string();
    }

    int status = 0;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Cleared below when the expected text or stopWhen ends the run.
    res.timedOut = true;
    while (!(ended = WaitFor(pid, 20, &status))) {
        if (!expected.empty() && ReadAll(dir / "SCIF.txt").find(expected) != std::string::npos) {
            res.timedOut = false;
            break;
        }
        if (options.stopWhen && options.stopWhen()) {
            res.timedOut = false;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (!ended) {
        // SIGTERM leaves the program up to 10 seconds to finish its files. SIGKILL cannot be
        // ignored, so the waitpid after it may block.
        kill(pid, SIGTERM);
        if (!WaitFor(pid, 10000, &status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    if (WIFEXITED(status)) res.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) res.signal = WTERMSIG(status);

    std::string scif = ReadAll(dir / "SCIF.txt");
    // The text may have arrived between the last poll and the end of the program.
    if (res.timedOut && !expected.empty() && scif.find(expected) != std::string::npos) res.timedOut = false;
    // Collected before the directory is removed.
    res.log = "working directory " + dir.string() + "\n--- Dziennik.txt\n" + ReadAll(dir / "Dziennik.txt") +
              "\n--- stderr\n" + ReadAll(dir / "stderr.txt");
    if (!options.keepDirectory) fs::remove_all(dir);
    return scif;
}
