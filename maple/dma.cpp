// Maple DMA: one run walks the descriptor list in SH-4 memory, hands each
// frame to the plug-in of the addressed port and unit and writes its reply
// back into RAM, then raises the Maple-end interrupt. The whole run happens
// inside the call.
#include "maple/maple.h"

#include <cstring>

#include "base/errors.h"
#include "base/text.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/zelkora.h"

namespace HOLLY::Maple {
namespace {

constexpr const char* kModule = "HOLLY/Maple";

// A frame carries at most 255 data words after its header. Plug-ins work on
// these copies, never on RAM itself, so neither a frame near the end of RAM
// nor an overlong reply reaches past the array.
uint32_t sendBuffer[256];
uint32_t replyBuffer[256 + 8];

// Copies from RAM with the offset wrapping at 16 MB.
void CopyFromRam(void* destination, uint32_t address, uint32_t length) {
    uint32_t o = address & (::MMAP::RAM_SIZE - 1);
    uint32_t first = length < ::MMAP::RAM_SIZE - o ? length : ::MMAP::RAM_SIZE - o;
    std::memcpy(destination, ::MMAP::g_Ram + o, first);
    if (length > first) std::memcpy(static_cast<uint8_t*>(destination) + first, ::MMAP::g_Ram, length - first);
}

void LogError(const PluginSlot& s, uint32_t reply, uint32_t header) {
    Zelkora::LogMessage(kModule,
                        "ERR (" + s.displayName + "): " + Text::FormatInt(int8_t(reply & 0xFF)) + " / " +
                            Text::FormatInt(int8_t(header & 0xFF)),
                        0);
}

}  // namespace

void DMA() {
    uint32_t a = Reg(SB_MDSTAR);
    for (int32_t count = 0;; ++count) {
        if (count == kMaxDescriptors) {
            Zelkora::LogMessage(kModule, "DMA: no last descriptor among " + Text::FormatInt(kMaxDescriptors), 0);
            break;
        }
        uint32_t w = ::MMAP::Read32(a);
        bool last = (w & 0x80000000u) != 0;
        int32_t port = int32_t((w >> 16) & 3);
        uint32_t length = w & 0xFF;
        if ((w >> 8) & 7) {
            a += 4;
            if (last) break;
            continue;
        }
        uint32_t receive = ::MMAP::Read32(a + 4);
        if (!::MMAP::GetRamPointer(receive))
            Zelkora::ReportFatalError(ERR_INTERNAL, kModule,
                                      "DMA: Adres 0x" + Text::FormatHex(receive, 8) + " nie le\xBFy w RAM");
        uint32_t header = ::MMAP::Read32(a + 8);
        replyBuffer[0] = 0x000000FF;
        uint32_t replyWords = 1;

        uint32_t recipient = (header >> 8) & 0xFF;
        int32_t unit = 0;
        while (unit < kUnits && !(recipient & MaplePlugin::kUnitBits[unit])) ++unit;
        PluginSlot* s = unit < kUnits ? &g_Slots[port][unit] : nullptr;
        if (s && s->type != 0) {
            uint32_t sendAddress = a + 12;
            const uint32_t* data = nullptr;
            if (::MMAP::GetRamPointer(sendAddress)) {
                CopyFromRam(sendBuffer, sendAddress, length * 4);
                data = sendBuffer;
            }
            // The plug-ins read port and unit from the recipient byte: make it
            // name the port the descriptor chose and the unit served.
            header = (header & 0xFFFF00FFu) | (Address(port, unit) << 8);
            int32_t r = s->transfer(header, data, replyBuffer);
            if (r < 0) Zelkora::ReportFatalError(r, kModule, "DMA -> (" + s->displayName + ").Transfer");
            if (unit == 0)
                for (int32_t j = 1; j < kUnits; ++j)
                    if (g_Slots[port][j].type != 0) replyBuffer[0] |= uint32_t(MaplePlugin::kUnitBits[j]) << 16;
            if ((replyBuffer[0] & 0xFF) >= 0x80) LogError(*s, replyBuffer[0], header);
            replyWords = 1 + (replyBuffer[0] >> 24);
        }
        ::MMAP::CopyToBus32(receive, replyBuffer, replyWords * 4);

        a += 12 + length * 4;
        if (last) break;
    }
    Reg(SB_MDST) = 0;
    RaiseInterrupt(0x1000);
}

}  // namespace HOLLY::Maple
