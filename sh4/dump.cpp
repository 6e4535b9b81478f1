// Register and core-state dumps to the log, and the fatal internal error
// that writes both before it ends the program.
#include "base/errors.h"
#include "base/text.h"
#include "core/shell/zelkora.h"
#include "sh4/debug.h"
#include "sh4/intc.h"
#include "sh4/sh4.h"

namespace SH4 {

namespace {

inline RefString Hex(uint32_t v, int32_t width) { return Text::FormatHex(v, width, '0'); }
inline RefString Dec(uint32_t v) { return Text::FormatInt(int32_t(v), 1, ' '); }
// `bit` is a mask such as SR_MD, not a bit number.
inline const char* Flag(uint32_t v, uint32_t bit) { return (v & bit) ? "1" : "0"; }

inline void Line(const RefString& text) { Zelkora::LogMessage("SH4", text, 0); }

// "R<i><suffix>=0x<value>" for four registers, joined by ", ".
RefString FourRegisters(const uint32_t* values, int32_t first, const char* suffix) {
    RefString line;
    // `values` already points at the first register to print, so `first` only sets the label:
    // first=4 with suffix "_BANK" gives R4_BANK to R7_BANK.
    for (int32_t i = 0; i < 4; ++i) {
        if (i) line += ", ";
        line += RefString("R") + Dec(uint32_t(first + i)) + suffix + "=0x" + Hex(values[i], 8);
    }
    return line;
}

}  // namespace

RefString FormatSR(uint32_t v) {
    // The leading RefString turns the chain into string concatenation; two bare literals cannot be
    // added. IMASK is bits 4-7, so 0x700000F0 prints MD=1, RB=1, BL=1 and IMASK=15.
    return RefString("0x") + Hex(v, 8) + " (MD=" + Flag(v, SR_MD) + ", RB=" + Flag(v, SR_RB) + ", BL=" +
           Flag(v, SR_BL) + ", FD=" + Flag(v, SR_FD) + ", M=" + Flag(v, SR_M) + ", Q=" + Flag(v, SR_Q) +
           ", S=" + Flag(v, SR_S) + ", T=" + Flag(v, SR_T) + ", IMASK=" + Dec((v >> 4) & 0xF) + ")";
}

void LogRegisters() {
    const Sh4Registers& r = g_Sh4Registers;
    Line("Register dump:");
    Line(RefString("SR=") + FormatSR(r.SR));
    Line(RefString("SSR=") + FormatSR(r.SSR));
    Line(RefString("GBR=0x") + Hex(r.GBR, 8) + ", SPC=0x" + Hex(r.SPC, 8) + ", VBR=0x" + Hex(r.VBR, 8) +
         ", SGR=0x" + Hex(r.SGR, 8));
    Line(RefString("DBR=0x") + Hex(r.DBR, 8) + ", PR=0x" + Hex(r.PR, 8) + ", MACL=0x" + Hex(r.MACL, 8) +
         ", MACH=0x" + Hex(r.MACH, 8));
    Line(RefString("PC=0x") + Hex(r.PC, 8) + ", FPSCR=0x" + Hex(r.FPSCR, 8) + ", FPUL=0x" + Hex(r.FPUL, 8));
    // Pointer and label advance by the same `i`, which keeps each name beside its own value.
    for (int32_t i = 0; i < 16; i += 4) Line(FourRegisters(r.R + i, i, ""));
    for (int32_t i = 0; i < 8; i += 4) Line(FourRegisters(r.Bank + i, i, "_BANK"));
}

void LogCoreState() {
    const Sh4RunState& s = g_Sh4RunState;
    Line("Core state dump:");
    Line(RefString("portA=0x") + Hex(s.portA, 4) + ", portB=0x" + Hex(s.portB, 4));
    // An irl of 0xF means no request. Bit i of wewn is source i in acceptance order, so the end of
    // DMA channel 2 (source 2 + 2) shows as 0x00000010.
    Line(RefString("nmi=") + Dec(s.nmiLevel) + ", irl=0x" + Hex(s.irlLevel, 1) + ", wewn=0x" +
         Hex(INTC::PendingMask(), 8));
    Line(RefString("flagi=0x") + Hex(GetRunFlags(), 1));
    Line(RefString("mmu=0x") + Hex(s.mmuMode, 1) + ", adres=0x" + Hex(s.physicalAddress, 8) + ", rtesr=0x" +
         Hex(s.rteSlotSr, 8));
    // The target matters only while the countdown is nonzero; a completed branch leaves its old
    // target here.
    Line(RefString("skok=") + Dec(s.delayCountdown) + ", cel=0x" + Hex(s.branchTarget, 8));
    Line(RefString("kod=0x") + Hex(s.opcode, 4) + ", rozkazy=" + Dec(s.instructionCount));
    uint32_t pc = g_Sh4Registers.PC;
    // The interpreter advances PC by 2 before it calls a handler, so during a handler that has not
    // changed PC, pc - 2 is the running instruction.
    Line(Disassemble(pc - 2));
    Line(Disassemble(pc));
    Line(Disassemble(pc + 2));
}

void FatalInternalError(const RefString& module, const RefString& function) {
    // Both dumps must precede the report, which does not return.
    LogRegisters();
    LogCoreState();
    Zelkora::ReportFatalError(ERR_INTERNAL, module, function);
}

}  // namespace SH4
