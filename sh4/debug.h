// SH-4 diagnostics: the disassembler, the register and core-state dumps with
// the fatal internal error.
#pragma once
#include <cstdint>

#include "base/refstring.h"

namespace SH4 {

// "0x<address>: <opcode>  <text>", read through the page tables (and the
// debug translation while the MMU translates); changes no emulated state.
RefString Disassemble(uint32_t address);

// "0x<value> (MD=.., RB=.., BL=.., FD=.., M=.., Q=.., S=.., T=.., IMASK=..)".
RefString FormatSR(uint32_t value);
// Both dumps log through Zelkora.LogMessage, module "SH4", one call per line.
void LogRegisters();
void LogCoreState();
// Both dumps, then the fatal report with -1005; does not return.
[[noreturn]] void FatalInternalError(const RefString& module, const RefString& function);

}  // namespace SH4
