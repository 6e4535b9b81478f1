// HOLLY module steps: reset, preparation and release of the whole block, in
// the order its parts need.
#include "core/holly/holly.h"
#include "pvr/renderer.h"

#include "base/errors.h"
#include "core/holly/dma.h"
#include "maple/maple.h"
#include "pvr/ta.h"
#include "pvr/yuv.h"
#include "video/output.h"

namespace HOLLY {

void Reset() {
    ResetOutput();
    HOLLY::MMAP::Reset();
    HOLLY::Maple::Reset();
    HOLLY::PVR::Reset();
    HOLLY::TA::Init();
}

int32_t Przygotuj() {
    ResetTiming();
    FrameReady = 0;
    PrepareOutput();
    HOLLY::MMAP::Prepare();
    // The interrupt lock is a static object: it needs no creation step.
    HOLLY::DMA::Prepare();
    if (int32_t r = HOLLY::Maple::Przygotuj(".")) {
        ErrorChain::Add("HOLLY", "Przygotuj");
        return r;
    }
    YUV::Reset();
    HOLLY::TA::Reset();
    HOLLY::PVR::ClearRenderIrq();
    return 0;
}

void Release() {
    // The render thread and the Maple devices stop before anything is released.
    Stop();
    HOLLY::Maple::Release();
    HOLLY::DMA::Release();
    HOLLY::MMAP::Release();
    ReleaseOutput();
}

}  // namespace HOLLY
