// ARM7 register file: mode banks, interrupt lines, FIQ, SWI and undefined
// entries, the resets, the diagnostic dumps and the fatal path.
#include "aica/arm7.h"

#include "base/errors.h"
#include "base/text.h"
#include "core/shell/zelkora.h"

Arm7State g_Arm7State;

namespace ARM7 {

namespace {

Arm7State& s = g_Arm7State;

// Bank of each 5-bit mode value. The 32-bit modes have their own banks. The
// ARMv3 26-bit modes (bit 4 clear) share the banks of their 32-bit
// counterparts, and every reserved value is banked by its low nibble as the
// mode names read it: abort 7, undefined 11, the rest with user registers.
// An MSR of a whole operand or a MOVS PC with a zero SPSR lands on such
// values, so none of them may address outside the six banks.
constexpr int8_t kBankOfLowNibble[16] = {
    BANK_USER, BANK_FIQ,  BANK_IRQ, BANK_SVC,       BANK_USER, BANK_USER, BANK_USER, BANK_ABORT,
    BANK_USER, BANK_USER, BANK_USER, BANK_UNDEFINED, BANK_USER, BANK_USER, BANK_USER, BANK_USER,
};

// Stores R13, R14 and SPSR in bank `from`, exchanging R8-R12 when leaving
// FIQ mode, then loads them from bank `to` (with the FIQ set when entering it).
void ExchangeBanks(int32_t from, int32_t to) {
    s.bank[from][0] = s.R[13];
    s.bank[from][1] = s.R[14];
    s.bank[from][2] = s.SPSR;
    if (from == BANK_FIQ) {
        for (int32_t i = 0; i < 5; ++i) {
            s.fiqR8[i] = s.R[8 + i];
            s.R[8 + i] = s.userR8[i];
        }
    }
    s.R[13] = s.bank[to][0];
    s.R[14] = s.bank[to][1];
    s.SPSR = s.bank[to][2];
    if (to == BANK_FIQ) {
        for (int32_t i = 0; i < 5; ++i) {
            s.userR8[i] = s.R[8 + i];
            s.R[8 + i] = s.fiqR8[i];
        }
    }
}

// Every engine's translations: both block tables and code buffers.
void DiscardTranslations() {
    r::DiscardAll();
    r::DiscardCallThreaded();
}

inline RefString Hex(uint32_t v) { return Text::FormatHex(v, 8, '0'); }
inline RefString Dec(uint32_t v) { return Text::FormatUInt(v, 0, ' '); }
inline void Line(const RefString& text) { Zelkora::LogMessage("ARM7", text, 0); }

}  // namespace

int32_t BankOf(uint32_t cpsr) { return kBankOfLowNibble[cpsr & 15]; }

void SwitchMode(uint32_t newCpsr) {
    int32_t from = BankOf(s.CPSR), to = BankOf(newCpsr);
    if (from != to) ExchangeBanks(from, to);
    s.CPSR = newCpsr;
    if (s.fiqLine) s.pending |= 1;
}

void SetFiqLine(int32_t level) {
    int32_t l = level != 0;
    if (l == s.fiqLine) return;
    s.fiqLine = l;
    if (l) s.pending |= 1;
}

void SetIrqLine(int32_t level) {
    int32_t l = level != 0;
    if (l == s.irqLine) return;
    s.irqLine = l;
    if (l) s.pending |= 2;
}

uint32_t ReadCpsr() { return s.CPSR; }

void EnterFiq() {
    s.pending &= ~3u;
    if (!s.fiqLine || (s.CPSR & CPSR_F)) return;
    uint32_t old = s.CPSR;
    int32_t from = BankOf(old);
    // Already in the FIQ bank: R14 and SPSR are overwritten in place.
    if (from != BANK_FIQ) {
        ExchangeBanks(from, BANK_FIQ);
    }
    s.SPSR = old;
    s.CPSR = (old & ~CPSR_MODE) | 0xD1;
    s.R[14] = s.R[15] + 4;
    s.R[15] = 0x1C;
    s.pending = 1;
}

void EnterSoftwareInterrupt(uint32_t next) {
    uint32_t old = s.CPSR;
    SwitchMode((old & ~CPSR_MODE) | 0x93);
    s.SPSR = old;
    s.R[14] = next;
    s.R[15] = 8;
}

void EnterUndefined(uint32_t next) {
    uint32_t old = s.CPSR;
    SwitchMode((old & ~CPSR_MODE) | 0x9B);
    s.SPSR = old;
    s.R[14] = next;
    s.R[15] = 4;
}

void Reset() {
    s.shifterCarry = 0;
    s.shifterOverflow = 0;
    uint32_t oldCpsr = s.CPSR, oldPc = s.R[15];
    int32_t from = BankOf(oldCpsr);
    if (from != BANK_SVC) ExchangeBanks(from, BANK_SVC);
    // The supervisor's link and saved status take the state the reset
    // interrupted, also when it was already in supervisor mode.
    s.R[14] = oldPc;
    s.SPSR = oldCpsr;
    s.CPSR = 0xD3;
    s.pending |= uint32_t(s.fiqLine);
    s.R[15] = 0;
    DiscardTranslations();
}

void SoftReset() {
    s.bank[BANK_SVC][1] = s.R[15];
    s.bank[BANK_SVC][2] = 0xD3;
    s.CPSR = 0xD3;
    s.pending |= uint32_t(s.fiqLine);
    s.R[15] = 0;
    DiscardTranslations();
}

void PowerOnReset() {
    s.cyclesDone = 0;
    s.fiqLine = 0;
    s.irqLine = 0;
    s.shifterCarry = 0;
    s.shifterOverflow = 0;
    s.bank[BANK_SVC][1] = s.R[15];
    s.bank[BANK_SVC][2] = 0xD3;
    s.CPSR = 0xD3;
    s.pending = 0;
    s.R[15] = 0;
    DiscardTranslations();
}

int32_t Prepare() { return r::Prepare(); }

void Release() {}

RefString FormatCpsr(uint32_t v) {
    static const char* const kModeNames[16] = {"User", "FIQ", "IRQ", "Supervisor", "?", "?", "?", "Abort",
                                               "?", "?", "?", "Undefined", "?", "?", "?", "System"};
    auto flag = [v](int32_t bit) { return (v >> bit) & 1 ? "1" : "0"; };
    return RefString("0x") + Hex(v) + " (N=" + flag(31) + ", Z=" + flag(30) + ", C=" + flag(29) +
           ", V=" + flag(28) + ", I=" + flag(7) + ", F=" + flag(6) + ", T=" + flag(5) + ", MODE=" +
           ((v & 0x10) ? kModeNames[v & 15] : "?") + ")";
}

void DumpRegisters() {
    Line("Zrzut rejestr\xF3w:");
    Line(RefString("CPSR=") + FormatCpsr(s.CPSR));
    Line(RefString("SPSR=") + FormatCpsr(s.SPSR));
    Line(RefString("PC=0x") + Hex(s.R[15]) + ", LR=0x" + Hex(s.R[14]));
    for (int32_t i = 0; i < 15; i += 3) {
        Line(RefString("R") + Dec(i) + "=0x" + Hex(s.R[i]) + ", R" + Dec(i + 1) + "=0x" + Hex(s.R[i + 1]) +
             ", R" + Dec(i + 2) + "=0x" + Hex(s.R[i + 2]));
    }
    Line(RefString("R8_fiq=0x") + Hex(s.fiqR8[0]) + ", R9_fiq=0x" + Hex(s.fiqR8[1]) + ", R10_fiq=0x" +
         Hex(s.fiqR8[2]));
    Line(RefString("R11_fiq=0x") + Hex(s.fiqR8[3]) + ", R12_fiq=0x" + Hex(s.fiqR8[4]) + ", R13_fiq=0x" +
         Hex(s.bank[BANK_FIQ][0]));
    Line(RefString("R14_fiq=0x") + Hex(s.bank[BANK_FIQ][1]));
    Line(RefString("SPSR_fiq=") + FormatCpsr(s.bank[BANK_FIQ][2]));
    Line(RefString("R13_svc=0x") + Hex(s.bank[BANK_SVC][0]) + ", R14_svc=0x" + Hex(s.bank[BANK_SVC][1]));
    Line(RefString("SPSR_svc=") + FormatCpsr(s.bank[BANK_SVC][2]));
}

void DumpCoreState() {
    Line("Zrzut stanu rdzenia:");
    Line(RefString("flagi=") + Dec(s.pending));
    Line(RefString("kod=0x") + Hex(s.opcode));
    Line(RefString("cykle=") + Dec(s.cyclesDone));
}

void RaiseFatal(const char* module, const char* text) {
    DumpRegisters();
    DumpCoreState();
    Zelkora::ReportFatalError(ERR_INTERNAL, module, text);
}

}  // namespace ARM7
