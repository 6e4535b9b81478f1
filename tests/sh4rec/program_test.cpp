// The real program, headless, on each SH-4 core with boot images as its
// BIOS: the serial output is the same on cores 0, 1 and 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "../support/run_program.h"

namespace {

// Runs until the serial output holds `last` (the end of the image's text).
std::string RunOnCore(const char* image, const char* last, int core, RunProgramResult* result) {
    RunProgramOptions options;
    options.core = core;
    return RunProgramGetScif(std::string(ZK_GUEST_DIR) + "/" + image + ".bin", 30000, last, result, options);
}

TEST(ProgramOnEveryCore, BootImagesPrintTheSameOnEveryCore) {
    std::string program = std::string(ZK_BINARY_DIR) + "/Zelkora";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built: " << program;
    const std::pair<const char*, const char*> images[] = {{"cores_boot", "\n"}, {"scif_boot", "end\n"}};
    for (auto [image, last] : images) {
        SCOPED_TRACE(image);
        RunProgramResult first;
        std::string want = RunOnCore(image, last, 0, &first);
        EXPECT_FALSE(first.timedOut) << first.log;
        ASSERT_FALSE(want.empty()) << first.log;
        for (int core : {1, 2}) {
            RunProgramResult result;
            std::string got = RunOnCore(image, last, core, &result);
            EXPECT_EQ(got, want) << "core " << core << "\n" << result.log;
            EXPECT_FALSE(result.timedOut) << "core " << core << "\n" << result.log;
        }
    }
}

}  // namespace
