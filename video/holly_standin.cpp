// Stand-in for the video side of HOLLY until the output module is built:
// there is no output window yet.
#include <windows.h>

namespace HOLLY {
HWND GetWindow() { return nullptr; }
}  // namespace HOLLY
