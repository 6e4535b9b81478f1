// Translated-code store shared by SH-4 cores 1 and 2: the block maps from an
// SH-4 address to the host entry of the block starting there, the code
// buffer, and core 1, the call-threaded translator.
#pragma once
#include <cstdint>

namespace SH4 {

constexpr uint32_t RAM_MAP_ENTRIES = 0x800000;    // one per 16-bit word of 16 MB
constexpr uint32_t AREA0_MAP_ENTRIES = 0x100000;  // one per 16-bit word of 2 MB
constexpr uint32_t CODE_BUFFER_SIZE = 0x800000;

struct BlockMaps {
    uint32_t* ram;    // host entry per RAM word, 0 = no block
    uint32_t* area0;  // host entry per word of the 2 MB BIOS window
    uint8_t* code;    // CODE_BUFFER_SIZE bytes, read-write-execute
    uint8_t* free;    // first free byte of the code buffer
};
extern BlockMaps g_BlockMaps;

// Allocates the maps and the code buffer once; false when the host refuses.
bool PrepareBlockMaps();

// Drops every translated block (maps cleared, code buffer emptied) and
// clears the RAM write watch.
void FlushBlocks();
// Clears the RAM map entries over [ramOffset, ramOffset + length), wrapping
// at the end of RAM; the code stays in the buffer until the next flush.
void InvalidateBlocks(int32_t ramOffset, int32_t length);

// The block slot of an SH-4 address: area 0 by its low 21 bits, every other
// area by its low 24 bits (areas 1-7 share the RAM map).
inline uint32_t* BlockSlot(uint32_t a) {
    if (a & 0x1C000000) return g_BlockMaps.ram + ((a >> 1) & (RAM_MAP_ENTRIES - 1));
    return g_BlockMaps.area0 + ((a >> 1) & (AREA0_MAP_ENTRIES - 1));
}

// Bytes of the code buffer in use.
inline uint32_t CodeBufferUsed() { return uint32_t(g_BlockMaps.free - g_BlockMaps.code); }

// Registers a block with the RAM write watch when it starts in area 3.
void RegisterBlock(uint32_t pc, int32_t instructions);

int32_t RunTranslator(int32_t budget);
int32_t RunRecompiler(int32_t budget);
// The current sub-slice end of cores 1 and 2: blocks that jump on to a
// block instead of returning compare the instruction count with it.
extern int32_t g_SliceEnd;
// g_TlbGeneration when the run loop last translated PC: MMU blocks chain
// within their page only while no TLB write has come since.
extern uint32_t g_FetchGeneration;
// Emits the call of the current opcode's interpreter handler.
void EmitHandlerCall();
// Emits EAX := the block slot's content for the address in [PC] (label slots
// 24 and 25 of the emitter are taken and bound).
void EmitSlotOfPc();
// Emits the jumps to list 4 taken when the sub-slice is used up or a run
// flag is set (EAX is clobbered).
void EmitLeaveAtSliceEnd();
// Emits the jump on to the block for [PC] while the sub-slice has room, no
// run flag is set, PC is even and the block is compiled; else it jumps to
// list 4, left for the caller to bind (a list is bound once per block).
void EmitJumpToBlockOfPc();
// The same, with list 4 bound after it: the other cases fall through to the
// code that follows (a RET).
void EmitChainOnPc();
// Runs the interpreter until the pending delayed branch has completed.
void InterpretUntilBranchDone();

}  // namespace SH4
