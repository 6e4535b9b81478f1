// DirectInput 8 of the platform layer.
#pragma once
#include "windows.h"
#include "zp_dinput.h"
