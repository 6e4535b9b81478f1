// On-chip register area: the P4 and area-7 page handlers, the dispatch to
// the modules' register handlers, and the small modules (UBC, BSC with the
// I/O ports, CPG, RTC, H-UDI) that only keep what the program writes.
#pragma once
#include <cstdint>

namespace P4 {

uint32_t Read8(uint32_t address);
uint32_t Read16(uint32_t address);
uint32_t Read32(uint32_t address);
void Write8(uint32_t address, uint32_t value);
void Write16(uint32_t address, uint32_t value);
void Write32(uint32_t address, uint32_t value);

uint32_t ReadZero(uint32_t address);
void WriteIgnore(uint32_t address, uint32_t value);
uint32_t ReadUBC(uint32_t address);
void WriteUBC(uint32_t address, uint32_t value);
uint32_t ReadBSC(uint32_t address);
void WriteBSC(uint32_t address, uint32_t value);
uint32_t ReadCPG(uint32_t address);
void WriteCPG(uint32_t address, uint32_t value);
uint32_t ReadRTC(uint32_t address);
void WriteRTC(uint32_t address, uint32_t value);
uint32_t ReadHUDI(uint32_t address);
void WriteHUDI(uint32_t address, uint32_t value);

// Power-on reset values of the UBC, BSC, RTC and H-UDI registers.
void PowerOnReset();

}  // namespace P4
