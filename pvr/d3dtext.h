// Error items of the renderer's modules for a failed Direct3D call:
// "<context>: <name> (<description>)" under the module's tag.
#pragma once
#include <d3d9.h>

#include "base/errors.h"
#include "base/refstring.h"

namespace PvrError {

inline int32_t Direct3D(const char* module, const RefString& context, HRESULT hr) {
    ErrorChain::Add(module, context + ": " + DXGetErrorString9A(hr) + " (" + DXGetErrorDescription9A(hr) + ")");
    return ERR_DIRECT3D;
}

}  // namespace PvrError
