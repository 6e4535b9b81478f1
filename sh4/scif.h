// SH-4 serial ports: SCI and SCIF registers; every byte sent through SCIF
// goes to "SCIF.txt" in the working directory.
#pragma once
#include <cstdint>

namespace SCIF {

void Reset(int32_t kind);
// 0 or an error code (the step of SH4.Przygotuj).
int32_t Prepare();
uint32_t ReadSCI(uint32_t address);
void WriteSCI(uint32_t address, uint32_t value);
uint32_t ReadSCIF(uint32_t address);
void WriteSCIF(uint32_t address, uint32_t value);
// Program start: no file open yet. Shutdown: close the file.
void ResetLogFile();
void CloseLogFile();

}  // namespace SCIF
