// Error codes of the whole system and the process-wide error chain.
#pragma once
#include "base/refstring.h"
#include <cstdint>

constexpr int32_t ERR_OUT_OF_MEMORY = -1001, ERR_SYSTEM = -1002, ERR_INTERNAL = -1005,
                  ERR_DATA = -1006, ERR_FILE_CREATE = -1011, ERR_FILE_OPEN = -1012,
                  ERR_READ = -1013, ERR_WRITE = -1014, ERR_SEEK = -1015, ERR_SENSE = -1016,
                  ERR_DIRECTDRAW = -1101, ERR_DIRECT3D = -1102, ERR_DIRECTSOUND = -1103,
                  ERR_DIRECTINPUT = -1104, ERR_DIRECTPLAY = -1105;

namespace ErrorChain {
// Longest chain kept; older items (at the end) are dropped whole past it.
constexpr int32_t kMaxLength = 4096;
// Puts module + "." + function in front: "Zelkora.Przygotuj -> MMAP.WczytajROM (x)".
// Thread-safe.
void Add(const RefString& module, const RefString& function);
// An unshared copy of the chain, safe to keep on any thread.
RefString Get();
RefString DescribeCode(int32_t code);
}  // namespace ErrorChain
