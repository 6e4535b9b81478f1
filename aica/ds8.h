// The sound device: DirectSound 8 with its primary buffer.
#pragma once
#include <windows.h>
#include <cstdint>

struct IDirectSound8;

namespace DS8 {

void Reset();
int32_t Uruchom(HWND window);
void Release();
IDirectSound8* GetDevice();
int32_t UstawGlosnosc(LONG volume);

}  // namespace DS8
