// Stand-in for the DirectX error-text lookup until the Direct3D layer brings
// the full table: the results the DirectSound layer returns.
#include "dsound.h"

namespace {

// Gives the name and description of a result code from a short table of DirectSound and general
// results. Find returns the first matching row or null, and the two exported functions turn null
// into "Unknown" and "n/a". They have the same names as those in dxerr.cpp, so a program can link
// just one of the two.
struct ErrorText {
    HRESULT code;
    const char* name;
    const char* description;
};

// A code without a row is no error; it just yields the fallback texts.
const ErrorText kErrors[] = {
    {S_OK, "S_OK", "The function completed successfully"},
    {E_NOTIMPL, "E_NOTIMPL", "The function called is not supported at this time"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Ran out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed to the returning function"},
    {DSERR_ALLOCATED, "DSERR_ALLOCATED",
     "The call failed because resources (such as a priority level) were already being used by another caller"},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL", "The control (vol, pan, etc.) requested by the caller is not available"},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL", "This call is not valid for the current state of this object"},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED",
     "The caller does not have the priority level required for the function to succeed"},
    {DSERR_NODRIVER, "DSERR_NODRIVER", "No sound driver is available for use"},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", "The buffer memory has been lost, and must be restored"},
};

// The pointer refers to a static row, so it stays valid after the call.
const ErrorText* Find(HRESULT hr) {
    for (const ErrorText& e : kErrors)
        if (e.code == hr) return &e;
    return nullptr;
}

}  // namespace

const char* WINAPI DXGetErrorString9A(HRESULT hr) {
    const ErrorText* e = Find(hr);
    return e ? e->name : "Unknown";
}

const char* WINAPI DXGetErrorDescription9A(HRESULT hr) {
    const ErrorText* e = Find(hr);
    return e ? e->description : "n/a";
}
