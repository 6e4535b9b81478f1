// Shader texts: the scrambled form round-trips, "<module>.hlsl" wins over
// "<module>.bin", and each failure gives its code with the item "Wczytaj".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/errors.h"
#include "pvr/shadertext.h"

namespace {

void WriteFile(const char* name, const std::vector<uint8_t>& data) {
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The texts are read from the working directory, which the other cases of
// this folder share and may run in at the same time: each case works in a
// directory of its own.
class ShaderTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
        ASSERT_NE(mkdtemp(dir_), nullptr);
        ASSERT_EQ(chdir(dir_), 0);
    }
    void TearDown() override {
        std::remove("VS.hlsl");
        std::remove("VS.bin");
        EXPECT_EQ(chdir(home_), 0);
        rmdir(dir_);
    }
    char home_[4096] = {};
    char dir_[32] = "/tmp/zk-shadertext-XXXXXX";
};

TEST_F(ShaderTextTest, ScrambledTextRoundTripsAndDiffersFromTheClearText) {
    std::vector<uint8_t> all(512);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    std::vector<uint8_t> s = all;
    ShaderText::Scramble(s.data(), static_cast<uint32_t>(s.size()));
    EXPECT_NE(s, all);
    // The key depends on every earlier byte: one changed byte changes the rest.
    std::vector<uint8_t> t = all;
    t[10] ^= 1;
    ShaderText::Scramble(t.data(), static_cast<uint32_t>(t.size()));
    EXPECT_NE(std::vector<uint8_t>(s.begin() + 11, s.end()), std::vector<uint8_t>(t.begin() + 11, t.end()));
    ShaderText::Unscramble(s.data(), static_cast<uint32_t>(s.size()));
    EXPECT_EQ(s, all);
}

TEST_F(ShaderTextTest, ReadsTheClearTextFirstThenTheScrambledOne) {
    std::vector<uint8_t> clear = Bytes("float4 ProgramVS() : POSITION { return 0; }\n");
    std::vector<uint8_t> scrambled = clear;
    ShaderText::Scramble(scrambled.data(), static_cast<uint32_t>(scrambled.size()));
    WriteFile("VS.bin", scrambled);
    std::vector<uint8_t> text;
    ASSERT_EQ(ShaderText::Wczytaj("VS", text), 0);
    EXPECT_EQ(text, clear);
    WriteFile("VS.hlsl", Bytes("clear"));
    ASSERT_EQ(ShaderText::Wczytaj("VS", text), 0);
    EXPECT_EQ(text, Bytes("clear"));
}

TEST_F(ShaderTextTest, MissingOrEmptyTextsFailWithTheirCodes) {
    std::vector<uint8_t> text;
    EXPECT_EQ(ShaderText::Wczytaj("VS", text), ERR_FILE_OPEN);
    std::string chain = ErrorChain::Get().CStr();
    EXPECT_NE(chain.find("VS.Wczytaj"), std::string::npos) << chain;
    WriteFile("VS.hlsl", {});
    EXPECT_EQ(ShaderText::Wczytaj("VS", text), ERR_DATA);
    EXPECT_TRUE(text.empty());
}

}  // namespace
