// HOLLY module steps: reset, preparation and release of the whole block, in
// the order its parts need.
#include "core/holly/holly.h"
#include "pvr/renderer.h"

#include "base/errors.h"
#include "core/holly/dma.h"
#include "maple/maple.h"
#include "pvr/ta.h"
#include "pvr/yuv.h"

namespace HOLLY {

void Reset() {
    // Presenter state, D3D9::ResetGlobals, status-line font, MENU::Reset
    HOLLY::MMAP::Reset();
    HOLLY::Maple::Reset();
    HOLLY::PVR::Reset();
    HOLLY::TA::Init();
}

int32_t Przygotuj() {
    ResetTiming();
    FrameReady = 0;
    // Presenter state and DisplayMode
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
    HOLLY::PVR::Stop();
    HOLLY::Maple::Stop();
    HOLLY::Maple::Release();
    HOLLY::DMA::Release();
    HOLLY::MMAP::Release();
    // Status-line font
}

}  // namespace HOLLY
