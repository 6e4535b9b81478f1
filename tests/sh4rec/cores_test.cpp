// The guest test programs run on the translating cores and leave exactly the
// state the interpreter leaves: registers, results, instruction count.
#include "programs.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

class GuestOnCores : public CoreFixture, public ::testing::WithParamInterface<sh4test::Core> {
protected:
    Snapshot RunProgram(const Program& p, RunFn core) {
        SetUp();
        LoadGuest(p.name);
        p.input();
        int64_t n = RunUntilSleepOn(core);
        EXPECT_GT(n, 0) << p.name;
        return Take(INPUT, 0x90000, n);
    }
};

TEST_P(GuestOnCores, SameStateAsTheInterpreter) {
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        Snapshot want = RunProgram(p, kCore0.run);
        Snapshot got = RunProgram(p, GetParam().run);
        EXPECT_EQ(Compare(want, got), "");
    }
}

// Small grants end sub-slices between blocks and inside delayed branches.
TEST_P(GuestOnCores, SameStateWithSmallGrants) {
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.name);
        Snapshot want = RunProgram(p, kCore0.run);
        SetUp();
        LoadGuest(p.name);
        p.input();
        int64_t n = 0;
        for (int i = 0; i < 200000 && !(GetRunFlags() & RUN_SLEEP); ++i) n += GetParam().run(1 + i % 7);
        Snapshot got = Take(INPUT, 0x90000, n);
        EXPECT_EQ(Compare(want, got, false), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Translating, GuestOnCores, ::testing::Values(kCore1, kCore2),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
