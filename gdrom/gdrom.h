// The GD-ROM drive on the G1 bus: ATA-style registers at 0x005F7000-0x005F70FF,
// 12-byte packet commands, a 4 MB sector FIFO drained by PIO or GD-DMA, and
// the threading mode of "GDROM.ini" (synchronous, polled or worker thread).
#pragma once
#include <cstdint>

class RefString;

namespace GDROM {

// Creates the drive lock; the first call of the program.
void Initialize();
// Reads directory + "\GDROM.ini", allocates the buffers, starts the worker
// in mode 2 and sets the registers as after a soft reset with BSY set.
int32_t Przygotuj(const RefString& directory);
// Opens the image of "GDROM.ini" (tray open, closing 500 ms later).
int32_t InsertDisc();
// Once per main-loop pass: the drive timer (modes 0 and 1) and the pending
// command (mode 1). Returns 0.
int32_t Poll(int32_t enabled);
// Stops the worker, closes the image, frees the buffers, deletes the lock.
void Release();

// Page handlers of page 0x005F (8- and 16-bit accesses).
uint32_t ReadRegister8(uint32_t address);
void WriteRegister8(uint32_t address, uint32_t value);
uint32_t ReadData16(uint32_t address);
void WriteData16(uint32_t address, uint32_t value);

// Runs the pending ATA or deferred packet command.
void ExecuteCommand();

// The GD-DMA channel: starts only while data are ready, then pulls bytes
// into the SH-4 address; returns the bytes moved.
int32_t IsDmaDataReady();
int32_t DmaTransfer(uint32_t address, int32_t bytes);

// CD audio for the sound mixer (the pull itself is OCD::CzytajAudio).
int32_t IsCddaPlaying();

// The drive lock, taken before the HOLLY interrupt lock and the FIFO locks.
void Lock();
void Unlock();

// Threading mode in force: 0 synchronous, 1 polled, 2 worker thread.
int32_t GetThreadingMode();

}  // namespace GDROM
