// Writes the scrambled form of a shader text: scramble <in.hlsl> <out.bin>.
#include <cstdio>
#include <vector>

#include "pvr/shadertext.h"

// Loads the whole input into memory, scrambles it in place and writes back the same number of
// bytes, returning 2 for wrong usage and 1 for a file error.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in.hlsl> <out.bin>\n", argv[0]);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> text;
    int c;
    while ((c = std::fgetc(in)) != EOF) text.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    ShaderText::Scramble(text.data(), static_cast<uint32_t>(text.size()));
    std::FILE* out = std::fopen(argv[2], "wb");
    // The close is checked too, because buffered bytes may reach the disk only then.
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
