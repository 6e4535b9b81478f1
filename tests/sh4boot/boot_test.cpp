// The RAM test programs through the real program: a boot image holds the
// boot stub (boot_wrap), a program's input records and the program's boot
// build; the stub runs the program and sends its OUT records through SCIF
// in hexadecimal. On every SH-4 core the serial output must be the text of
// the records the interpreter leaves in-process for the same input, so it
// is the same on cores 0, 1 and 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "../sh4/guest_inputs.h"
#include "../support/run_program.h"

namespace {

using namespace sh4test;

struct BootProgram {
    const char* name;
    std::function<GuestInput()> input;
};
void PrintTo(const BootProgram& p, std::ostream* out) { *out << p.name; }

const BootProgram kPrograms[] = {
    {"int_arith", [] { return IntArithInput(IntArithRecords()); }},
    {"div", [] { return MakeDivCases().Input(); }},
    {"mac", [] { return MakeMacInput(MacCases()).input; }},
    {"mem", MemInput},
    {"sysreg", SysregInput},
    {"branch", [] { return GuestInput(); }},
    {"smc", [] { return GuestInput(); }},
    {"fpu_single", [] { return MakeFpuSingleRecords().Input(); }},
    {"fpu_double", FpuDoubleInput},
    {"fpu_misc", [] { return FpuMiscInput().Input(); }},
};

constexpr uint32_t HEADER = 0x10;  // input offset, input bytes, program offset, program bytes
const char* const kEnd = "dump end\n";

void PadTo4(std::string& s) { s.resize((s.size() + 3) & ~size_t(3), '\0'); }

void PutWord(std::string& s, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

// Stub, input and program in one image, the header filled in.
std::string BootImage(const std::vector<uint8_t>& stub, const GuestInput& input, const std::vector<uint8_t>& program) {
    std::string image(stub.begin(), stub.end());
    PadTo4(image);
    uint32_t inputAt = uint32_t(image.size());
    image.append(input.bytes.begin(), input.bytes.end());
    PadTo4(image);
    uint32_t inputBytes = uint32_t(image.size()) - inputAt;
    uint32_t programAt = uint32_t(image.size());
    image.append(program.begin(), program.end());
    PadTo4(image);
    PutWord(image, HEADER, inputAt);
    PutWord(image, HEADER + 4, inputBytes);
    PutWord(image, HEADER + 8, programAt);
    PutWord(image, HEADER + 12, uint32_t(image.size()) - programAt);
    return image;
}

// The serial text of a list of records, as the stub sends it.
std::string RecordText(const std::vector<uint32_t>& records) {
    std::string text;
    char line[16];
    for (uint32_t r : records) {
        std::snprintf(line, sizeof line, "%08x\n", r);
        text += line;
    }
    return text + kEnd;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Where two serial texts part, line by line.
std::string FirstDifference(const std::string& got, const std::string& want) {
    std::vector<std::string> g = Lines(got), w = Lines(want);
    size_t i = 0;
    while (i < g.size() && i < w.size() && g[i] == w[i]) ++i;
    return "line " + std::to_string(i) + ": got \"" + (i < g.size() ? g[i] : "") + "\", want \"" +
           (i < w.size() ? w[i] : "") + "\" (" + std::to_string(g.size()) + " lines against " +
           std::to_string(w.size()) + ")";
}

class BootWrapped : public Sh4Fixture, public ::testing::WithParamInterface<std::tuple<BootProgram, Core>> {
protected:
    void SetUp() override {
        // The program runs the x87 unit at 53 bits, round to nearest.
        uint16_t cw = 0x027F;
        asm volatile("fldcw %0" : : "m"(cw));
        Sh4Fixture::SetUp();
    }

    // The OUT records of the program's in-process run on the interpreter.
    std::vector<uint32_t> InProcessRecords(const BootProgram& p, const GuestInput& input) {
        LoadGuest(p.name);
        input.Store();
        std::vector<uint32_t> records;
        EXPECT_GT(RunUntilSleep(), 0) << "in-process run";
        uint32_t end = (g_Sh4Registers.R[14] & 0x1FFFFFFF) | 0x80000000;  // P1, whichever alias the program used
        EXPECT_TRUE(end >= OUTPUT && end < OUTPUT + 0x800000 && end % 4 == 0) << std::hex << end;
        for (uint32_t a = OUTPUT; a < end && a < OUTPUT + 0x800000; a += 4) records.push_back(Peek32(a));
        return records;
    }
};

TEST_P(BootWrapped, SerialOutputIsTheInterpretersRecords) {
    std::string program = std::string(ZK_BINARY_DIR) + "/Zelkora";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built: " << program;
    const BootProgram& p = std::get<0>(GetParam());
    const Core& core = std::get<1>(GetParam());
    const GuestInput input = p.input();

    std::vector<uint8_t> stub = ReadGuest("boot_wrap");
    std::vector<uint8_t> boot = ReadGuest((std::string(p.name) + ".boot").c_str());
    ASSERT_FALSE(stub.empty());
    ASSERT_FALSE(boot.empty());
    std::string path = std::string("boot-") + p.name + "-" + core.name + ".bin";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::string image = BootImage(stub, input, boot);
        out.write(image.data(), std::streamsize(image.size()));
        ASSERT_TRUE(bool(out));
    }
    const std::string want = RecordText(InProcessRecords(p, input));

    RunProgramOptions options;
    options.core = core.kind;
    RunProgramResult result;
    std::string got = RunProgramGetScif(path, 120000, kEnd, &result, options);
    std::remove(path.c_str());
    EXPECT_FALSE(result.timedOut) << result.log;
    if (got != want) ADD_FAILURE() << FirstDifference(got, want) << "\n" << result.log;
}

INSTANTIATE_TEST_SUITE_P(RealProgram, BootWrapped,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kCores)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
