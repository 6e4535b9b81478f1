// SH-4 diagnostics: the disassembler, the register and core-state dumps with
// the fatal internal error, and the two register windows.
#pragma once
#include <windows.h>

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

// The diagnostic register windows. Nothing in the program opens them.
namespace OknoCPU {
int32_t Utworz(HINSTANCE instance, int showCommand, HWND parent);
void Close();
void Refresh();
HWND Handle();
// The value field or the check box labelled name, null when there is none
// ("PR" names both a register field and an FPSCR check box).
HWND FindItem(const char* name);
HWND FindCheckBox(const char* name);
}  // namespace OknoCPU

namespace OknoFPU {
int32_t Utworz(HINSTANCE instance, int showCommand, HWND parent);
void Close();
void Refresh();
HWND Handle();
HWND FindItem(const char* name);  // value field
}  // namespace OknoFPU
