// The Direct3D 9 device of the layer: its shadow state (render, stage and
// sampler states, transforms, bound objects, constant registers), state
// blocks, resource creation and the copies between resources that need no
// GL. Drawing, clearing and presenting are in d3d9_draw.cpp.
#include "d3d9_internal.h"

#include <SDL.h>

#include <algorithm>

namespace zp::d3d {

namespace {

// Also the answer GetTransform gives for a transform type that has no slot in DeviceState.
D3DMATRIX Identity() {
  D3DMATRIX m;
  memset(&m, 0, sizeof(m));
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Clears the whole state, then fills in the defaults that are not zero, so a state missing from
// the lists below starts at 0 and bound objects start as null. It must run on a fresh state: the
// memset would wipe object pointers without giving back the references that Replace took for them.
void DefaultState(DeviceState& s, int width, int height) {
  memset(&s, 0, sizeof(s));
  DWORD* r = s.render;
  // Depth testing starts off, which goes with the constructor leaving depthStencil null.
  r[D3DRS_ZENABLE] = D3DZB_FALSE;
  r[D3DRS_FILLMODE] = D3DFILL_SOLID;
  r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  r[D3DRS_ZWRITEENABLE] = TRUE;
  r[D3DRS_LASTPIXEL] = TRUE;
  r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  r[D3DRS_CULLMODE] = D3DCULL_CCW;
  r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  r[D3DRS_DITHERENABLE] = FALSE;
  r[D3DRS_STENCILFAIL] = r[D3DRS_STENCILZFAIL] = r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  r[D3DRS_STENCILMASK] = r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  r[D3DRS_CLIPPING] = TRUE;
  r[D3DRS_LIGHTING] = TRUE;
  r[D3DRS_COLORVERTEX] = TRUE;
  r[D3DRS_LOCALVIEWER] = TRUE;
  // 0xF sets the four channel bits, so red, green, blue and alpha are all written.
  r[D3DRS_COLORWRITEENABLE] = 0xF;
  r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  r[D3DRS_CCW_STENCILFAIL] = r[D3DRS_CCW_STENCILZFAIL] = r[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  r[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  r[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  r[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  r[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  r[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  for (int i = 0; i < ZP_D3D_STAGES; ++i) {
    DWORD* t = s.stage[i];
    // Stage 0 multiplies texture and current colour. The later stages start disabled, and since a
    // disabled stage ends the cascade, a new device uses a single texture.
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Stage i reads texture coordinate set i until told otherwise; left at 0, every stage would
    // share the first set.
    t[D3DTSS_TEXCOORDINDEX] = (DWORD)i;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  for (int i = 0; i < ZP_D3D_SAMPLERS; ++i) {
    DWORD* p = s.sampler[i];
    p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    p[D3DSAMP_MAGFILTER] = p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    p[D3DSAMP_MAXANISOTROPY] = 1;
  }
  s.world = s.view = s.projection = Identity();
  // The viewport and scissor start by covering the full back buffer, with depth range 0 to 1.
  s.viewport = {0, 0, (DWORD)width, (DWORD)height, 0.0f, 1.0f};
  s.scissor = {0, 0, width, height};
}

// Overwrites an earlier value for the same key, so when a state is set twice during one recording
// the last value is kept.
template <class K, class V>
void Put(std::map<K, V>& m, K key, V value) {
  m[key] = value;
}

// Objects held by a recording keep a reference each.
template <class T>
void PutObject(std::map<int, T*>& m, int key, T* object) {
  // The object already recorded for this key gives up its reference before being overwritten;
  // otherwise setting one stage twice in a recording would leak the first texture.
  auto it = m.find(key);
  if (it != m.end()) Device::Drop(it->second);
  Device::Hold(object);
  m[key] = object;
}
// Same job for the single-object fields. The flag tells "recorded as null" apart from "not
// recorded", so a block can unbind an object on Apply. The slot's old value counts only when the
// flag was already set.
template <class T>
void SetObject(bool& has, T*& slot, T* object) {
  if (has) Device::Drop(slot);
  Device::Hold(object);
  slot = object;
  has = true;
}

}  // namespace

// Gives back the references taken by PutObject and SetObject, going by the flags and not by the
// pointers. The final assignment empties the maps and clears the flags, so a second call finds
// nothing left to release.
void DropRecording(Recording& r) {
  for (auto& [k, t] : r.textures) Device::Drop(t);
  if (r.hasDeclaration) Device::Drop(r.declaration);
  if (r.hasVertexShader) Device::Drop(r.vertexShader);
  if (r.hasPixelShader) Device::Drop(r.pixelShader);
  if (r.hasStream) Device::Drop(r.stream);
  r = Recording();
}

namespace {

// Rebinds a slot that owns one reference to its object. The new object is held before the old one
// is dropped, so that freeing the old one cannot take the new one with it.
template <class T>
void Replace(T*& slot, T* object) {
  if (slot == object) return;
  Device::Hold(object);
  Device::Drop(slot);
  slot = object;
}

// Only these three transforms have storage. For other types the callers get null and carry on:
// SetTransform still reports success and changes nothing, and GetTransform returns identity.
D3DMATRIX* TransformSlot(DeviceState& s, D3DTRANSFORMSTATETYPE t) {
  switch (t) {
    case D3DTS_WORLD: return &s.world;
    case D3DTS_VIEW: return &s.view;
    case D3DTS_PROJECTION: return &s.projection;
    default: return nullptr;
  }
}

}  // namespace

// --- State block -----------------------------------------------------------

StateBlock::StateBlock(Device* d) : device(d) { device->AddRef(); }

// The recorded objects go first, while the block's reference still keeps the device alive; the
// Release may be the last one and delete the device.
StateBlock::~StateBlock() {
  DropRecording(rec);
  device->Release();
}

// Takes the lock here because ApplyRecording does no locking of its own. The recording is left
// unchanged, so a block can be applied repeatedly.
HRESULT StateBlock::Apply() {
  Guard g(device->shared->mutex);
  device->ApplyRecording(rec);
  return D3D_OK;
}

// Refreshes the block's values from the device under the same lock. It does not widen the block:
// what it covers was settled between BeginStateBlock and EndStateBlock.
HRESULT StateBlock::Capture() {
  Guard g(device->shared->mutex);
  device->CaptureRecording(rec);
  return D3D_OK;
}

// --- Device ----------------------------------------------------------------

Device::Device(SDL_Window* w, void* ctx, HWND h, int width, int height, const D3DPRESENT_PARAMETERS& pp)
    : shared(std::make_shared<Shared>()), hwnd(h), window(w), context(ctx), backWidth(width), backHeight(height),
      params(pp) {
  shared->device = this;
  memset(vsConst, 0, sizeof(vsConst));
  memset(psConst, 0, sizeof(psConst));
  DefaultState(st, width, height);
  backBuffer = new Surface(this, Surface::kBackBuffer, width, height, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                           D3DUSAGE_RENDERTARGET);
  renderTarget = backBuffer;
  // backBuffer and renderTarget each own a reference to the same surface. When SetRenderTarget
  // later drops the binding, the back buffer survives through its own reference.
  renderTarget->AddRef();
  depthStencil = nullptr;
  memset(samplerApplied, 0, sizeof(samplerApplied));
}

ULONG Device::Release() {
  // The new count is copied to a local because the member no longer exists once the object is
  // deleted.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  FillCaps(caps);
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
  // There is one swap chain with one back buffer, so index 0 is accepted for both and nothing
  // else.
  if (!out || chain != 0 || index != 0) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *out = backBuffer;
  // The caller receives its own reference and has to release it.
  backBuffer->AddRef();
  return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Each side may be 1 to 4096 texels; 4097 is refused.
  if (width == 0 || height == 0 || width > 4096 || height > 4096) return D3DERR_INVALIDCALL;
  const FormatInfo* info = FindFormat(format);
  if (!info || (format == D3DFMT_UYVY && Limits().noUyvy)) return D3DERR_NOTAVAILABLE;
  // UYVY stores two neighbouring pixels in one four-byte group with shared chroma, so an odd width
  // would leave half a group at the end of each row.
  if (info->uyvy && (width & 1)) return D3DERR_INVALIDCALL;
  // Render targets must live in the default pool and use one of the two 32-bit colour formats. The
  // wrong pool is an invalid call, while another format is reported as not available.
  if (usage & D3DUSAGE_RENDERTARGET) {
    if (pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
  }
  // Direct3D does not allow a dynamic texture in the managed pool.
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *out = new Texture(this, (int)width, (int)height, (int)levels, usage, format, pool);
  return D3D_OK;
}

// The vertex format and pool arguments are ignored; length and usage are what reach the buffer.
HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL, IDirect3DVertexBuffer9** out,
                                   HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *out = new VertexBuffer(this, length, usage);
  return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                   IDirect3DSurface9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  IDirect3DTexture9* t = nullptr;
  // A render target is made as a one-level texture, so the size and format checks of CreateTexture
  // apply here too. The lock is left to that call.
  HRESULT hr = CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &t, nullptr);
  if (FAILED(hr)) return hr;
  t->GetSurfaceLevel(0, out);
  // Drops the creation reference. From here the caller's handle on the texture is the surface from
  // GetSurfaceLevel, which must keep its texture alive.
  t->Release();
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD,
                                          BOOL, IDirect3DSurface9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Multisampled depth surfaces are refused outright.
  if (width == 0 || height == 0 || ms != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_D24S8 && format != D3DFMT_D24X8 && format != D3DFMT_D16) return D3DERR_NOTAVAILABLE;
  // Where stencil formats are ruled out, D24S8 is refused but D24X8 and D16 can still be created.
  if (format == D3DFMT_D24S8 && Limits().noStencilFormats) return D3DERR_NOTAVAILABLE;
  Guard g(shared->mutex);
  *out = new Surface(this, Surface::kDepth, (int)width, (int)height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
  return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out, HANDLE*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Plain surfaces may be in any pool but the managed one.
  if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  const FormatInfo* info = FindFormat(format);
  if (!info || (format == D3DFMT_UYVY && Limits().noUyvy)) return D3DERR_NOTAVAILABLE;
  Guard g(shared->mutex);
  *out = new Surface(this, Surface::kPlain, (int)width, (int)height, format, pool, 0);
  return D3D_OK;
}

// A system-memory texture into a default-pool texture of the same format;
// the GL upload follows when the destination is next drawn with.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
  // The casts give null both for a null argument and for a texture of another class, so the test
  // below covers both cases.
  auto* s = dynamic_cast<Texture*>(source);
  auto* d = dynamic_cast<Texture*>(destination);
  if (!s || !d || s == d) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  // Equal width and height make level i of both textures the same size, which the level-by-level
  // copy relies on.
  if (s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT || s->format != d->format ||
      s->width != d->width || s->height != d->height || d->IsRenderTarget())
    return D3DERR_INVALIDCALL;
  // The chains may differ in length: with 5 source levels and 3 destination levels, levels 0 to 2
  // are copied.
  size_t n = std::min(s->levels.size(), d->levels.size());
  for (size_t i = 0; i < n; ++i) {
    d->levels[i].data = s->levels[i].data;
    d->levels[i].dirty = true;
  }
  // The automatic mip levels derive from the image just replaced, so they are marked to be built
  // again.
  if (d->usage & D3DUSAGE_AUTOGENMIPMAP) d->regenerate = true;
  return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  auto* s = static_cast<Surface*>(surface);
  // Null is refused, unlike for the depth surface. That keeps renderTarget set, and SetViewport
  // and GetRenderTarget use it without a null test.
  if (index != 0 || !s || !s->IsRenderTarget()) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  // Acts on the device at once even during a recording; render targets are not part of a state
  // block.
  Replace(renderTarget, s);
  // Setting a render target resets the viewport and scissor to its size.
  st.viewport = {0, 0, (DWORD)s->width, (DWORD)s->height, 0.0f, 1.0f};
  st.scissor = {0, 0, s->width, s->height};
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  if (!out || index != 0) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *out = renderTarget;
  renderTarget->AddRef();
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  auto* s = static_cast<Surface*>(surface);
  // Null is accepted and unbinds the depth surface.
  if (s && s->kind != Surface::kDepth) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  Replace(depthStencil, s);
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *out = depthStencil;
  // With no depth surface bound the caller gets null and NOTFOUND, and no reference is taken.
  if (!depthStencil) return D3DERR_NOTFOUND;
  depthStencil->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  if (recording) {
    // Stored whatever the type is; a type without a slot is skipped when the block is applied.
    recording->transforms[(int)t] = *m;
    return D3D_OK;
  }
  if (D3DMATRIX* slot = TransformSlot(st, t)) *slot = *m;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) {
  if (!m) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  // Reads the live state, so a value set during an open recording does not show up here.
  D3DMATRIX* slot = TransformSlot(st, t);
  *m = slot ? *slot : Identity();
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  // The viewport must be non-empty and lie inside the current render target. On a 640 wide target,
  // X 600 with Width 40 reaches 640 and passes; Width 41 is refused. The test also runs while
  // recording, against the target bound at that moment.
  if ((int)(v->X + v->Width) > renderTarget->width || (int)(v->Y + v->Height) > renderTarget->height ||
      v->Width == 0 || v->Height == 0)
    return D3DERR_INVALIDCALL;
  if (recording) {
    recording->hasViewport = true;
    recording->viewport = *v;
    return D3D_OK;
  }
  st.viewport = *v;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *v = st.viewport;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // The unsigned cast turns a negative value into a huge one, so a single comparison protects the
  // array index.
  if ((unsigned)state >= ZP_D3D_RENDERSTATES) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  if (recording) Put(recording->render, (int)state, value);
  else st.render[state] = value;
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if ((unsigned)state >= ZP_D3D_RENDERSTATES || !value) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *value = st.render[state];
  return D3D_OK;
}

// Ready-made blocks are not offered; state blocks come from BeginStateBlock and EndStateBlock.
HRESULT Device::CreateStateBlock(DWORD, IDirect3DStateBlock9** out) {
  if (out) *out = nullptr;
  return D3DERR_NOTAVAILABLE;
}

// From here until EndStateBlock the setters that check `recording` store into it and leave the
// live state alone. Recordings do not nest: a second Begin fails and the first goes on.
HRESULT Device::BeginStateBlock() {
  Guard g(shared->mutex);
  if (recording) return D3DERR_INVALIDCALL;
  recording = new Recording();
  return D3D_OK;
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *out = nullptr;
  if (!recording) return D3DERR_INVALIDCALL;
  auto* block = new StateBlock(this);
  // The object references pass to the block with the move. The old recording is therefore deleted
  // without DropRecording, which would release the shaders, stream and declaration the block now
  // owns.
  block->rec = std::move(*recording);
  delete recording;
  recording = nullptr;
  *out = block;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** out) {
  if (!out || stage >= ZP_D3D_SAMPLERS) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *out = st.textures[stage];
  // The returned texture carries a reference for the caller.
  Hold(*out);
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= ZP_D3D_SAMPLERS) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  if (recording) PutObject(recording->textures, (int)stage, texture);
  else Replace(st.textures[stage], texture);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= ZP_D3D_STAGES || (unsigned)type >= ZP_D3D_STAGESTATES || !value) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *value = st.stage[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= ZP_D3D_STAGES || (unsigned)type >= ZP_D3D_STAGESTATES) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  // Stage and type share one map key: stage 2, type 5 gives 133, and ApplyRecording gets them back
  // as 133 / 64 = 2 and 133 % 64 = 5. Types must stay below 64 for this to work.
  if (recording) Put(recording->stage, (int)(stage * 64 + type), value);
  else st.stage[stage][type] = value;
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (sampler >= ZP_D3D_SAMPLERS || (unsigned)type >= ZP_D3D_SAMPLERSTATES || !value) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *value = st.sampler[sampler][type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (sampler >= ZP_D3D_SAMPLERS || (unsigned)type >= ZP_D3D_SAMPLERSTATES) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  // Same packing as for stage states: sampler 3, type 6 gives key 198.
  if (recording) Put(recording->sampler, (int)(sampler * 64 + type), value);
  else st.sampler[sampler][type] = value;
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* r) {
  // An empty rectangle passes, an inverted one does not. Unlike the viewport, the scissor is not
  // compared with the render target.
  if (!r || r->left > r->right || r->top > r->bottom) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  if (recording) {
    recording->hasScissor = true;
    recording->scissor = *r;
  } else {
    st.scissor = *r;
  }
  return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* r) {
  if (!r) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  *r = st.scissor;
  return D3D_OK;
}

// Translates the Direct3D element list into GL attribute descriptions, up to the end marker with
// stream 0xFF. One unsupported element rejects the whole declaration, and *out then stays null.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** out) {
  if (!e || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  auto* d = new VertexDeclaration();
  for (; e->Stream != 0xFF; ++e) {
    // Only stream 0 exists in this device, matching SetStreamSource, and tessellation methods are
    // not supported.
    if (e->Stream != 0 || e->Method != D3DDECLMETHOD_DEFAULT) {
      d->Release();
      return D3DERR_INVALIDCALL;
    }
    Element el;
    el.location = AttributeLocation(e->Usage, e->UsageIndex);
    el.offset = e->Offset;
    el.normalized = GL_FALSE;
    switch (e->Type) {
      case D3DDECLTYPE_FLOAT1: el.size = 1; el.type = GL_FLOAT; break;
      case D3DDECLTYPE_FLOAT2: el.size = 2; el.type = GL_FLOAT; break;
      case D3DDECLTYPE_FLOAT3: el.size = 3; el.type = GL_FLOAT; break;
      case D3DDECLTYPE_FLOAT4: el.size = 4; el.type = GL_FLOAT; break;
      // D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA in place of a component count
      // makes GL reorder the bytes; a plain 4 would swap red and blue. GL requires normalized
      // unsigned bytes with it.
      case D3DDECLTYPE_D3DCOLOR: el.size = GL_BGRA; el.type = GL_UNSIGNED_BYTE; el.normalized = GL_TRUE; break;
      // Not normalized, so a byte of 255 reaches the shader as 255.0; UBYTE4N below turns it into
      // 1.0.
      case D3DDECLTYPE_UBYTE4: el.size = 4; el.type = GL_UNSIGNED_BYTE; break;
      case D3DDECLTYPE_UBYTE4N: el.size = 4; el.type = GL_UNSIGNED_BYTE; el.normalized = GL_TRUE; break;
      case D3DDECLTYPE_SHORT2: el.size = 2; el.type = GL_SHORT; break;
      case D3DDECLTYPE_SHORT4: el.size = 4; el.type = GL_SHORT; break;
      default: d->Release(); return D3DERR_INVALIDCALL;
    }
    if (e->Usage == D3DDECLUSAGE_POSITIONT) d->pretransformed = true;
    // A negative location means the usage and index pair has no shader attribute to feed.
    if (el.location < 0) {
      d->Release();
      return D3DERR_INVALIDCALL;
    }
    d->elements.push_back(el);
  }
  *out = d;
  return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* d) {
  Guard g(shared->mutex);
  if (recording) SetObject(recording->hasDeclaration, recording->declaration, d);
  else Replace(st.declaration, d);
  return D3D_OK;
}

// An FVF replaces the declaration, as in Direct3D.
HRESULT Device::SetFVF(DWORD fvf) {
  Guard g(shared->mutex);
  if (recording) {
    recording->hasFvf = true;
    recording->fvf = fvf;
    return D3D_OK;
  }
  st.fvf = fvf;
  // A zero FVF is stored but leaves the bound declaration in place.
  if (fvf) Replace(st.declaration, (IDirect3DVertexDeclaration9*)nullptr);
  return D3D_OK;
}

template <class S, class I>
HRESULT Device::CreateShader(const DWORD* function, bool pixel, I** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  auto* s = new S();
  if (!UnpackShader(function, &s->code) || s->code.pixel != pixel) {
    s->Release();
    return D3DERR_INVALIDCALL;
  }
  Guard g(shared->mutex);
  // The number is taken under the lock so that two threads creating shaders cannot receive the
  // same one.
  s->id = nextShaderId++;
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
  return CreateShader<Shader>(function, false, out);
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
  return CreateShader<PixelShader>(function, true, out);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* s) {
  Guard g(shared->mutex);
  if (recording) SetObject(recording->hasVertexShader, recording->vertexShader, s);
  else Replace(st.vertexShader, s);
  return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* s) {
  Guard g(shared->mutex);
  if (recording) SetObject(recording->hasPixelShader, recording->pixelShader, s);
  else Replace(st.pixelShader, s);
  return D3D_OK;
}

// N is deduced from the bank, so each bank is checked against its own size. Start and count are in
// registers of four floats, and the change serial moves only when the live bank is written.
template <size_t N>
HRESULT Device::SetConstants(float (&bank)[N][4], uint32_t& serial,
                             std::map<int, std::vector<float>> Recording::*recorded, UINT start, const float* data,
                             UINT count) {
  // Written as a subtraction so that start + count cannot wrap around. With N = 256, start 250
  // allows a count of 6 and refuses 7; testing start first keeps N - start from going below zero.
  if (!data || start > N || count > N - start) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  if (recording) {
    // Each register is recorded under its own number, so a later overlapping call replaces just
    // the registers it names.
    for (UINT i = 0; i < count; ++i) (recording->*recorded)[(int)(start + i)].assign(data + 4 * i, data + 4 * i + 4);
    return D3D_OK;
  }
  // 16 bytes are the four floats of one register, and the registers lie back to back in the bank.
  memcpy(bank[start], data, count * 16);
  ++serial;
  return D3D_OK;
}

// The caller's buffer must hold 4 * count floats. Values come from the live bank, not from an open
// recording.
template <size_t N>
HRESULT Device::GetConstants(const float (&bank)[N][4], UINT start, float* data, UINT count) {
  if (!data || start > N || count > N - start) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  memcpy(data, bank[start], count * 16);
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  return SetConstants(vsConst, vsSerial, &Recording::vsConstants, start, data, count);
}

HRESULT Device::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
  return GetConstants(vsConst, start, data, count);
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  return SetConstants(psConst, psSerial, &Recording::psConstants, start, data, count);
}

HRESULT Device::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
  return GetConstants(psConst, start, data, count);
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  Guard g(shared->mutex);
  if (recording) {
    // Buffer, offset and stride are recorded together under the one stream flag, so applying a
    // block never mixes its buffer with the previous stride.
    SetObject(recording->hasStream, recording->stream, buffer);
    recording->streamOffset = offset;
    recording->streamStride = stride;
    return D3D_OK;
  }
  Replace(st.stream, buffer);
  st.streamOffset = offset;
  st.streamStride = stride;
  return D3D_OK;
}

// Copies the recorded entries into the live state and leaves the rest as it is. The caller must
// hold the device lock. Bound objects gain a reference for the device while the recording keeps
// its own.
void Device::ApplyRecording(const Recording& r) {
  for (auto& [k, v] : r.render) st.render[k] = v;
  for (auto& [k, v] : r.stage) st.stage[k / 64][k % 64] = v;
  for (auto& [k, v] : r.sampler) st.sampler[k / 64][k % 64] = v;
  for (auto& [k, t] : r.textures) Replace(st.textures[k], t);
  for (auto& [k, m] : r.transforms)
    if (D3DMATRIX* slot = TransformSlot(st, (D3DTRANSFORMSTATETYPE)k)) *slot = m;
  // The FVF goes before the declaration because a non-zero FVF clears the bound one; in the other
  // order a declaration recorded in the same block would be lost.
  if (r.hasFvf) {
    st.fvf = r.fvf;
    if (r.fvf) Replace(st.declaration, (IDirect3DVertexDeclaration9*)nullptr);
  }
  if (r.hasDeclaration) Replace(st.declaration, r.declaration);
  if (r.hasVertexShader) Replace(st.vertexShader, r.vertexShader);
  if (r.hasPixelShader) Replace(st.pixelShader, r.pixelShader);
  if (r.hasStream) {
    Replace(st.stream, r.stream);
    st.streamOffset = r.streamOffset;
    st.streamStride = r.streamStride;
  }
  if (r.hasViewport) st.viewport = r.viewport;
  if (r.hasScissor) st.scissor = r.scissor;
  for (auto& [k, v] : r.vsConstants) memcpy(vsConst[k], v.data(), 16);
  for (auto& [k, v] : r.psConstants) memcpy(psConst[k], v.data(), 16);
  // One step of the serial covers however many registers changed, and a block without constants
  // leaves it alone.
  if (!r.vsConstants.empty()) ++vsSerial;
  if (!r.psConstants.empty()) ++psSerial;
}

// The reverse of ApplyRecording: walks the entries already recorded and overwrites their values
// with the live ones, adding no new keys. The caller must hold the device lock.
void Device::CaptureRecording(Recording& r) {
  for (auto& [k, v] : r.render) v = st.render[k];
  for (auto& [k, v] : r.stage) v = st.stage[k / 64][k % 64];
  for (auto& [k, v] : r.sampler) v = st.sampler[k / 64][k % 64];
  // t refers to the map entry itself, so Replace moves the recording's reference from the old
  // texture to the one now bound.
  for (auto& [k, t] : r.textures) Replace(t, st.textures[k]);
  // A transform type without a slot keeps the matrix it was recorded with.
  for (auto& [k, m] : r.transforms)
    if (D3DMATRIX* slot = TransformSlot(st, (D3DTRANSFORMSTATETYPE)k)) m = *slot;
  if (r.hasFvf) r.fvf = st.fvf;
  if (r.hasDeclaration) Replace(r.declaration, st.declaration);
  if (r.hasVertexShader) Replace(r.vertexShader, st.vertexShader);
  if (r.hasPixelShader) Replace(r.pixelShader, st.pixelShader);
  if (r.hasStream) {
    Replace(r.stream, st.stream);
    r.streamOffset = st.streamOffset;
    r.streamStride = st.streamStride;
  }
  if (r.hasViewport) r.viewport = st.viewport;
  if (r.hasScissor) r.scissor = st.scissor;
  // Each entry stays exactly four floats long, the 16 bytes ApplyRecording copies back.
  for (auto& [k, v] : r.vsConstants) v.assign(vsConst[k], vsConst[k] + 4);
  for (auto& [k, v] : r.psConstants) v.assign(psConst[k], psConst[k] + 4);
}

}  // namespace zp::d3d
