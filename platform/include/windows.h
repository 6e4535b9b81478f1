// Zelkora platform layer: the Windows interfaces the program is written
// against, provided on Linux. One umbrella header, split by service.
#pragma once
#include "zp_types.h"
#if __has_include("zp_kernel.h")
#include "zp_kernel.h"
#endif
#if __has_include("zp_user.h")
#include "zp_user.h"
#endif
#if __has_include("zp_gdi.h")
#include "zp_gdi.h"
#endif
