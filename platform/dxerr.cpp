// The DirectX error-text lookup: a symbolic name and a description for every
// result the Direct3D, D3DX and DirectSound layers return.
#include "d3d9.h"

namespace {

// Turns a result code into a fixed name or description. Both exported functions go through Find,
// which scans kErrors and returns the matching row or null; they turn null into "Unknown" or
// "n/a", so callers always get a printable string. The texts are literals, so callers may keep the
// pointers and must not free them.
struct ErrorText {
  HRESULT code;
  const char* name;
  const char* description;
};

// Order matters just where two constants share a value, as Find takes the first row that matches.
// The DirectSound rows give their codes as numbers with the top bit set, so each unsigned literal
// is cast to HRESULT; in a braced initializer an implicit conversion to a signed type would be a
// narrowing error. For example, 0x88780078 yields DSERR_NODRIVER.
const ErrorText kErrors[] = {
    {D3D_OK, "S_OK", "The function completed successfully"},
    {S_FALSE, "S_FALSE", "Call successful, but returned FALSE"},
    {E_FAIL, "E_FAIL", "An undetermined error occurred"},
    {E_NOTIMPL, "E_NOTIMPL", "The function called is not supported at this time"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Ran out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed to the returning function"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT", "Wrong texture format"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION", "Unsupported color operation"},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG", "Unsupported color arg"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION", "Unsupported alpha operation"},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG", "Unsupported alpha arg"},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS", "Too many operations"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER", "Unsupported texture filter"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR", "Driver internal error"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "Not found"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "More data"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "Device lost"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "Device not reset"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "Not available"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "Invalid device"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "Invalid call"},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING", "Was still drawing"},
    {MAKE_D3DHRESULT(2905), "D3DXERR_INVALIDDATA", "Invalid data"},
    // DirectSound results.
    {(HRESULT)0x8878000Au, "DSERR_ALLOCATED", "The call failed because resources (such as a priority level) were already being used by another caller"},
    {(HRESULT)0x8878001Eu, "DSERR_CONTROLUNAVAIL", "The control (vol, pan, etc.) requested by the caller is not available"},
    {(HRESULT)0x88780032u, "DSERR_INVALIDCALL", "This call is not valid for the current state of this object"},
    {(HRESULT)0x88780064u, "DSERR_PRIOLEVELNEEDED", "The caller does not have the priority level required for the function to succeed"},
    {(HRESULT)0x88780078u, "DSERR_NODRIVER", "No sound driver is available for use"},
    {(HRESULT)0x88780096u, "DSERR_BUFFERLOST", "The buffer memory has been lost, and must be restored"},
    {(HRESULT)0x887800AAu, "DSERR_OTHERAPPHASPRIO", "Another app has a higher priority level, preventing this call from succeeding"},
};

// A linear scan is enough for a table this small. The returned row is static and stays valid for
// the life of the program.
const ErrorText* Find(HRESULT hr) {
  for (const ErrorText& e : kErrors)
    if (e.code == hr) return &e;
  return nullptr;
}

}  // namespace

// An unlisted code gives the same text whether it means success or failure, so the string alone
// does not tell which it was.
const char* WINAPI DXGetErrorString9A(HRESULT hr) {
  const ErrorText* e = Find(hr);
  return e ? e->name : "Unknown";
}

const char* WINAPI DXGetErrorDescription9A(HRESULT hr) {
  const ErrorText* e = Find(hr);
  return e ? e->description : "n/a";
}
