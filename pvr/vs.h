// Vertex shaders: one declaration per group of host vertex formats and seven
// shader variants compiled from "VS.hlsl" (or the scrambled "VS.bin").
#pragma once
#include <cstdint>

struct ID3DXConstantTable;

namespace VS {

void ResetSlots();
int32_t Przygotuj();
int32_t Skompiluj(int32_t shader, const char* source, uint32_t length);
// Binds the declaration and the shader of a host vertex format; above 17
// unbinds both.
int32_t Wybierz(uint32_t format);
ID3DXConstantTable* GetConstantTable(uint32_t format);
void ReleaseSlots();

// The profile chosen at preparation ("vs_2_0" ...).
const char* Profile();
int32_t DeclarationOf(uint32_t format);
int32_t ShaderOf(uint32_t format);

}  // namespace VS
