// The memory card's 48 x 32 LCD shown as a small translucent picture over
// the output, and its beeper played as a square wave (module "VMU").
#pragma once
#include <cstdint>

namespace VMU {

void Reset();
int32_t Uruchom();
int32_t UstawPozycje(int32_t x, int32_t y);
// Every main-loop pass with a frame ready: the beeper, then the LCD.
int32_t Obsluga();
// Inside the presenter's scene.
int32_t Pokaz();
void Release();

// Where the card's memory comes from: code 1 the 192-byte LCD bitmap, code 2
// the beeper word, null without a memory card (the Maple host's query unless
// replaced).
extern void* (*g_Query)(int32_t code);

// Beeper samples: 8-bit unsigned, 20,000 a second, a square wave of
// 2,000,000 / period Hz that is low for about onTime / period of each period.
void FillSquareWave(uint8_t* samples, uint32_t count, int32_t period, int32_t onTime, int32_t amplitude);

// Last converted LCD state for tests: 1 when the bitmap was all clear.
int32_t IsBlank();

}  // namespace VMU
