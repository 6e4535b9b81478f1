// Call-threaded ARM7 engine: blocks whose code calls the interpreter's
// condition and class handlers instruction by instruction, keeping the PC
// and the cycle count exactly as the interpreter does. Kept beside the block
// translator as a second engine over the same semantics.
#include <sys/mman.h>

#include <new>

#include "aica/arm7.h"
#include "aica/arm7_internal.h"
#include "aica/mmap.h"
#include "base/errors.h"
#include "core/shell/zelkora.h"
#include "x86/emitter.h"

namespace ARM7::r {

namespace {

using namespace X86;
using Block = void* (*)();

Arm7State& s = g_Arm7State;

constexpr uint32_t kCodeSize = 1u << 20;
// Past this fill the whole buffer is discarded before the next block; an
// instruction needs at most 60 bytes, so a block of 250 always fits.
constexpr uint32_t kDiscardThreshold = 0xFC180;
constexpr int32_t kMaxBlockLength = 250;

struct ThreadedBlocks {
    void** entries;  // per ARM word of the 2 MB space, allocated on first use
    uint8_t* code;
    uint8_t* codePointer;
};
ThreadedBlocks g_Threaded;

void Allocate() {
    if (g_Threaded.code) return;
    void* p = mmap(nullptr, kCodeSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void** table = new (std::nothrow) void*[0x80000]();
    if (p == MAP_FAILED || !table) {
        ErrorChain::Add("ARM7/r", "RunCallThreaded");
        Zelkora::ReportFatalError(ERR_OUT_OF_MEMORY, "ARM7/r", "RunCallThreaded");
    }
    g_Threaded.entries = table;
    g_Threaded.code = static_cast<uint8_t*>(p);
    g_Threaded.codePointer = g_Threaded.code;
}

// The PC is the instruction's word address + 4, also after a jump that left
// it unaligned.
void EmitInterpreterCall(uint32_t address, uint32_t opcode) {
    MovMemImm(&s.R[15], SIZE32, int32_t(address + 4));
    MovMemImm(&ARM7::i::g_InstructionCycles, SIZE32, 2);
    uint32_t cond = opcode >> 28;
    if (cond != 14 && cond != 15) {
        PushMem(&s.CPSR, SIZE32);
        CallRel((const void*)ARM7::i::g_Conditions[cond]);
        AluRegImm(ALU_ADD, ESP, 4);
        TestRegReg(EAX, EAX);
        JumpToLabelSlot(0, CC_E, JUMP_SHORT);
    }
    if (cond != 15) {
        MovMemImm(&s.opcode, SIZE32, int32_t(opcode));
        CallRel((const void*)ARM7::i::g_Classes[(opcode >> 25) & 7]);
    }
    if (cond != 14 && cond != 15) BindLabelSlot(0);
    MovRegMem(EAX, &ARM7::i::g_InstructionCycles);
    AluMemReg(ALU_ADD, &s.cyclesDone, EAX);
}

void* TranslateThreaded(uint32_t pc) {
    Allocate();
    if (uint32_t(g_Threaded.codePointer - g_Threaded.code) > kDiscardThreshold) DiscardCallThreaded();
    uint8_t* start = g_Threaded.codePointer;
    X86::Begin(start, g_Threaded.code + kCodeSize);
    uint32_t address = pc & ~3u;
    for (int32_t i = 0; i < kMaxBlockLength; ++i, address += 4) {
        uint32_t o = AICA::MMAP::ReadWaveLong(address);
        EmitInterpreterCall(address, o);
        if (TestBlockEnd(o)) break;
    }
    MovRegMem(EAX, &s.R[15]);
    AluRegImm(ALU_AND, EAX, 0x1FFFFC);
    MovRegBaseDisp(EAX, EAX, int32_t(reinterpret_cast<uintptr_t>(g_Threaded.entries)));
    Ret(0);
    g_Threaded.codePointer = X86::GetPointer();
    if (X86::End() != 0) RaiseFatal("ARM7/r", "RunCallThreaded");
    g_Threaded.entries[(pc & 0x1FFFFC) >> 2] = start;
    return start;
}

}  // namespace

void DiscardCallThreaded() {
    if (!g_Threaded.code) return;
    for (uint32_t i = 0; i < 0x80000; ++i) g_Threaded.entries[i] = nullptr;
    g_Threaded.codePointer = g_Threaded.code;
}

int32_t RunCallThreaded(int32_t budget) {
    s.cyclesDone = 0;
    if (budget <= 0) return 0;
    Allocate();
    while (int32_t(s.cyclesDone) < budget) {
        EnterFiq();
        void* entry = g_Threaded.entries[(s.R[15] & 0x1FFFFC) >> 2];
        while (s.pending == 0 && int32_t(s.cyclesDone) < budget) {
            if (!entry) entry = TranslateThreaded(s.R[15]);
            entry = reinterpret_cast<Block>(entry)();
        }
    }
    return int32_t(s.cyclesDone);
}

}  // namespace ARM7::r
