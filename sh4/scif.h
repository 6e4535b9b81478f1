// SH-4 serial ports: SCI and SCIF registers; every byte sent through SCIF
// goes to "SCIF.txt" in the working directory.
#pragma once
#include <cstdint>

namespace SCIF {

// Reset() and Prepare() are declared in sh4/sh4.h.
uint32_t ReadSCI(uint32_t address);
void WriteSCI(uint32_t address, uint32_t value);
uint32_t ReadSCIF(uint32_t address);
void WriteSCIF(uint32_t address, uint32_t value);
// Program start: no file open yet. Shutdown: close the file.
void ResetLogFile();
void CloseLogFile();

}  // namespace SCIF
