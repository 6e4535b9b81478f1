// Shader texts: "<module>.hlsl" read as it stands, or "<module>.bin" in the
// program's scrambled form (a running XOR whose key grows by each clear byte).
#pragma once
#include <cstdint>
#include <vector>

namespace ShaderText {

// The key every scrambled text starts with.
constexpr uint8_t kSeed = 0xA7;

void Unscramble(uint8_t* data, uint32_t size);
void Scramble(uint8_t* data, uint32_t size);

// Reads the text of module "VS" or "PS" from the working directory into
// `text`: 0, or -1012 (no file), -1016 (seek failed), -1006 (empty), -1013
// (short read), each with the item "Wczytaj" under the module.
int32_t Wczytaj(const char* module, std::vector<uint8_t>& text);

}  // namespace ShaderText
