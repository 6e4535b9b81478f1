// On-chip register area: dispatch by module, access widths, the area-7
// mirrors and the register rules of the modules that only store values.
#include <cstdint>

#include "periph_fixture.h"

using namespace periph;

namespace {

using MMAP::Read16;
using MMAP::Read32;
using MMAP::Read8;
using MMAP::Write16;
using MMAP::Write32;
using MMAP::Write8;

class OnChipTest : public PeriphFixture {};

TEST_F(OnChipTest, KeyedWritesAndReadSideEffects) {
    // WTCNT takes a write only with 0x5A in bits 8-15: never from a byte.
    Write8(0xFFC00008, 0x5A);
    EXPECT_EQ(Read32(0xFFC00008), 0u);
    Write16(0xFFC00008, 0x5A77);
    EXPECT_EQ(Read32(0xFFC00008), 0x77u);
    Write16(0xFFC0000C, 0x5A12);
    EXPECT_EQ(Read32(0xFFC0000C), 0u) << "WTCSR key is 0xA5";
    // RFCR advances by 32 on every read.
    Write16(0xFF800028, 0xA400);
    EXPECT_EQ(Read16(0xFF800028), 0u);
    EXPECT_EQ(Read16(0xFF800028), 32u);
    EXPECT_EQ(Read16(0xFF800028), 64u);
    Write16(0xFF800028, 0x1234);
    EXPECT_EQ(Read16(0xFF800028), 96u) << "write without the key ignored";
    // RTCSR keyed with 0xA5.
    Write16(0xFF80001C, 0xA5FF);
    EXPECT_EQ(Read32(0xFF80001C), 0xFFu);
    // BCR1 and BCR2 read with their fixed bits.
    Write32(0xFF800000, 0);
    EXPECT_EQ(Read32(0xFF800000), 0xC0000000u);
    EXPECT_EQ(Read32(0xFF800004), 0x3FFCu | 0xC000u) << "BCR2 reset value";
    EXPECT_EQ(Read32(0xFFC00000), 0x0E0Au) << "FRQCR reset value";
    EXPECT_EQ(Read32(0xFFC8003C), 9u) << "RCR2 reset value";
    EXPECT_EQ(Read16(0xFFF00000), 0xFFFFu) << "SDIR reset value";
}

TEST_F(OnChipTest, PortsComposeLatchAndInputs) {
    SH4::SetPortInputs(0x0303, 0x0A);
    EXPECT_EQ(Read16(0xFF800030), 0x0303u);
    SH4::SetPortInputs(0x0301, 0x0A);
    EXPECT_EQ(Read16(0xFF800030), 0x0300u) << "bits 0-1 read as a pair";
    // Pin 2 as output (PCTRA bit 4) reads the latch.
    Write32(0xFF80002C, 1u << 4);
    Write32(0xFF800030, 0x0007);
    SH4::SetPortInputs(0x0303, 0x0A);
    EXPECT_EQ(Read16(0xFF800030), 0x0307u);
    EXPECT_EQ(Read32(0xFF800044), 0x0Au) << "PDTRB: pins 0-3 of the input";
    Write32(0xFF800040, 0x01);  // PB0 output
    Write32(0xFF800044, 0xFF);
    EXPECT_EQ(Read32(0xFF800044), 0x0Bu);
}

TEST_F(OnChipTest, DispatchWidthsAndMirrors) {
    // A byte write stores the zero-extended byte as the whole register.
    Write32(0xFF200000, 0x12345678);  // BARA
    EXPECT_EQ(Read32(0xFF200000), 0x12345678u);
    Write8(0xFF200000, 0x9A);
    EXPECT_EQ(Read32(0xFF200000), 0x9Au);
    Write32(0xFF200000, 0xCAFEBABE);
    EXPECT_EQ(Read8(0xFF200000), 0xBEu);
    EXPECT_EQ(Read16(0xFF200000), 0xBABEu);
    // The same registers in area 7 of every region.
    EXPECT_EQ(Read32(0x1F200000), 0xCAFEBABEu);
    EXPECT_EQ(Read32(0xBF200000), 0xCAFEBABEu);
    // Unlisted indices and unassigned modules read 0 and ignore writes.
    Write32(0xFF200024, 1);
    EXPECT_EQ(Read32(0xFF200024), 0u);
    Write32(0xFF400000, 1);
    EXPECT_EQ(Read32(0xFF400000), 0u);
    EXPECT_EQ(Read32(0xFF00002C), 0u);
    // SDMR2/SDMR3 writes go to the BSC, reads of module 18 are 0.
    Write8(0xFF900010, 0);
    EXPECT_EQ(Read32(0xFF900010), 0u);
    // INTC through the dispatch: ICR keeps NMIL from the pin.
    Write16(0xFFD00000, 0xFFFF);
    EXPECT_EQ(Read16(0xFFD00000), 0x4380u | 0x8000u);
}

}  // namespace
