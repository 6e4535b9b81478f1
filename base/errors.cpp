#include "base/errors.h"

#include <mutex>

namespace {

// Constant-initialised, so items added during static construction are kept.
RefString g_Chain;
std::mutex g_ChainLock;

}  // namespace

namespace ErrorChain {

void Add(const RefString& module, const RefString& function) {
  RefString item = module + "." + function;
  std::lock_guard<std::mutex> guard(g_ChainLock);
  if (g_Chain.Length() == 0) {
    g_Chain = item;
    return;
  }
  RefString chain = item + " -> " + g_Chain;
  // A failure repeated every frame must not grow the chain without end: drop the
  // oldest items (at the end) whole, keeping at least the newest.
  if (chain.Length() > kMaxLength) {
    const char* p = chain.CStr();
    int32_t cut = -1;
    int32_t last = chain.Length() - 4 < kMaxLength ? chain.Length() - 4 : kMaxLength;
    for (int32_t i = last; i >= item.Length(); --i) {
      if (p[i] == ' ' && p[i + 1] == '-' && p[i + 2] == '>' && p[i + 3] == ' ') {
        cut = i;
        break;
      }
    }
    if (cut < 0) cut = item.Length();
    chain = chain.Left(cut);
  }
  g_Chain = chain;
}

RefString Get() {
  std::lock_guard<std::mutex> guard(g_ChainLock);
  // Counts are not atomic: the caller gets a block of its own.
  return g_Chain.Clone();
}

RefString DescribeCode(int32_t code) {
  switch (code) {
    case ERR_OUT_OF_MEMORY: return "Out of memory";
    case ERR_SYSTEM: return "System error";
    case ERR_INTERNAL: return "Internal error";
    case ERR_DATA: return "Data error";
    case ERR_FILE_CREATE: return "File creation error";
    case ERR_FILE_OPEN: return "File open error";
    case ERR_READ: return "Read error";
    case ERR_WRITE: return "Write error";
    case ERR_SEEK: return "Seek error";
    case ERR_SENSE: return "Sense error";
    case ERR_DIRECTDRAW: return "DirectDraw error";
    case ERR_DIRECT3D: return "Direct3D error";
    case ERR_DIRECTSOUND: return "DirectSound error";
    case ERR_DIRECTINPUT: return "DirectInput error";
    case ERR_DIRECTPLAY: return "DirectPlay error";
    default: return "Unknown error";
  }
}

}  // namespace ErrorChain
