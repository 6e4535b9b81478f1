// Direct3D resources of the layer: textures and their level surfaces,
// off-screen, depth-stencil and back-buffer surfaces, vertex buffers, vertex
// declarations and the shader code blob.
#include "d3d9_internal.h"

#include <algorithm>

namespace zp::d3d {

namespace {

// Keeps pixels and vertices in CPU memory, hands out pointers to them through lock calls and
// copies them to OpenGL later, in Prepare. Locking marks what may have changed, and Prepare
// creates the GL object on first use and uploads what is marked. A texture owns one surface per
// level, and those surfaces pass locks and reference counts back to it. The lock calls take the
// mutex in the shared state. The last part gives vertex semantics their attribute numbers and
// packs translated shaders into a byte blob that UnpackShader reads back.
int LevelCount(int width, int height) {
  int n = 1;
  // The larger side sets the count, as a side that reaches 1 stays there: 256 x 64 takes eight
  // halvings and gives 9 levels.
  while (width > 1 || height > 1) {
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
    ++n;
  }
  return n;
}

void MakeLevel(Level& l, int width, int height, int bytesPerPixel) {
  l.width = width;
  l.height = height;
  l.pitch = width * bytesPerPixel;
  // Rows follow each other without padding, which Prepare relies on when it uploads with alignment
  // 1 and row length 0.
  l.data.assign((size_t)l.pitch * height, 0);
  l.dirty = true;
}

uint8_t Clamp8(int v) { return (uint8_t)std::clamp(v, 0, 255); }

// BT.601 studio range, as the display hardware converts UYVY.
void UyvyToBgra(const uint8_t* src, int width, uint8_t* dst) {
  for (int x = 0; x + 1 < width + 1; x += 2) {
    int u = src[0] - 128, y0 = src[1] - 16, v = src[2] - 128, y1 = src[3] - 16;
    for (int k = 0; k < 2 && x + k < width; ++k) {
      int c = 298 * (k ? y1 : y0);
      // The factors are scaled by 256, and 128 rounds before the shift. White, Y 235 with U and V
      // at 128, gives 298 * 219 + 128 = 65390, which shifts down to 255. Some YUV triples lie
      // outside RGB, hence the clamp.
      dst[2] = Clamp8((c + 409 * v + 128) >> 8);
      dst[1] = Clamp8((c - 100 * u - 208 * v + 128) >> 8);
      dst[0] = Clamp8((c + 516 * u + 128) >> 8);
      dst[3] = 0xFF;
      dst += 4;
    }
    src += 4;
  }
}

}  // namespace

// --- Surface ---------------------------------------------------------------

Surface::Surface(Device* d, Kind k, int w, int h, D3DFORMAT f, D3DPOOL p, DWORD u)
    : device(d), shared(d->shared), kind(k), width(w), height(h), format(f), pool(p), usage(u) {
  if (kind == kPlain) {
    // An unknown format counts as four bytes per pixel. LockRect makes the same choice, so pitch
    // and pixel offset agree.
    const FormatInfo* info = FindFormat(f);
    MakeLevel(own, w, h, info ? info->bytesPerPixel : 4);
  }
}

// Takes no lock itself: Release and ~Texture already hold the mutex when they destroy a surface.
Surface::~Surface() { shared->DeleteLater(glTexture, 0, renderbuffer); }

ULONG Surface::AddRef() {
  // A level surface has no lifetime of its own. A reference to it holds the whole texture, which
  // keeps the surface and its pixels in place.
  if (kind == kLevel) return texture->AddRef();
  return ++refs;
}

ULONG Surface::Release() {
  if (kind == kLevel) return texture->Release();
  // The count is copied out because refs is gone once the object has deleted itself.
  ULONG n = --refs;
  if (n == 0) {
    Guard g(shared->mutex);
    delete this;
  }
  return n;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** out) {
  if (!out || !shared->device) return D3DERR_INVALIDCALL;
  *out = shared->device;
  shared->device->AddRef();
  return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage;
  desc->Pool = pool;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = (UINT)width;
  desc->Height = (UINT)height;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (kind == kLevel) return texture->LockRect((UINT)level, locked, rect, flags);
  Guard g(shared->mutex);
  // The parameter hides the member of the same name, hence this->locked. A second lock before
  // UnlockRect fails.
  if (!locked || kind != kPlain || this->locked) return D3DERR_INVALIDCALL;
  const FormatInfo* info = FindFormat(format);
  int bpp = info ? info->bytesPerPixel : 4;
  int x = rect ? rect->left : 0, y = rect ? rect->top : 0;
  if (x < 0 || y < 0 || x >= width || y >= height) return D3DERR_INVALIDCALL;
  locked->Pitch = own.pitch;
  // Points at the rect's top left pixel: at four bytes per pixel and width 100, left 10 and top 2
  // give byte 2 * 400 + 40 = 840.
  locked->pBits = own.data.data() + (size_t)y * own.pitch + (size_t)x * bpp;
  this->locked = true;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (kind == kLevel) return texture->UnlockRect((UINT)level);
  Guard g(shared->mutex);
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  own.dirty = true;
  return D3D_OK;
}

// Null means that the pixels are not in CPU memory, as for a render-target level or the back
// buffer, so callers must check.
Level* Surface::Cpu() {
  if (kind == kPlain) return &own;
  if (kind == kLevel && !texture->IsRenderTarget()) return &texture->levels[level];
  return nullptr;
}

GLuint Surface::GlTexture() {
  if (kind == kBackBuffer) return glTexture;
  if (kind == kLevel && texture->IsRenderTarget()) return texture->Prepare();
  return 0;
}

bool Surface::IsRenderTarget() const {
  return kind == kBackBuffer || (kind == kLevel && texture->IsRenderTarget());
}

// --- Texture ---------------------------------------------------------------

Texture::Texture(Device* d, int w, int h, int n, DWORD u, D3DFORMAT f, D3DPOOL p)
    : device(d), shared(d->shared), width(w), height(h), usage(u), format(f), pool(p), info(FindFormat(f)) {
  if (u & D3DUSAGE_AUTOGENMIPMAP) n = 1;  // only the top level is reachable
  else if (n == 0) n = LevelCount(w, h);
  levels.resize((size_t)n);
  lockedLevels.assign((size_t)n, false);
  for (int i = 0; i < n; ++i) {
    // Each side halves but stops at 1: level 7 of a 256 x 64 texture is 2 x 1.
    int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
    if (IsRenderTarget()) {
      // Render targets get sizes only. Their pixels live in GL, and LockRect refuses them.
      levels[(size_t)i].width = lw;
      levels[(size_t)i].height = lh;
    } else {
      MakeLevel(levels[(size_t)i], lw, lh, info->bytesPerPixel);
    }
    auto s = std::make_unique<Surface>(d, Surface::kLevel, lw, lh, f, p, u);
    s->texture = this;
    s->level = i;
    surfaces.push_back(std::move(s));
  }
  regenerate = (u & D3DUSAGE_AUTOGENMIPMAP) != 0;
}

Texture::~Texture() {
  // One lock covers both steps, because the surface destructors run by clear() call DeleteLater
  // without locking.
  Guard g(shared->mutex);
  shared->DeleteLater(gl, 0, 0);
  surfaces.clear();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** out) {
  if (!out || !shared->device) return D3DERR_INVALIDCALL;
  *out = shared->device;
  shared->device->AddRef();
  return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels.size()) return D3DERR_INVALIDCALL;
  return surfaces[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** out) {
  if (!out || level >= levels.size()) return D3DERR_INVALIDCALL;
  *out = surfaces[level].get();
  // The reference goes to the texture, where the surface's own Release gives it back.
  AddRef();
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  Guard g(shared->mutex);
  if (!locked || level >= levels.size() || IsRenderTarget() || lockedLevels[level]) return D3DERR_INVALIDCALL;
  Level& l = levels[level];
  int x = rect ? rect->left : 0, y = rect ? rect->top : 0;
  if (x < 0 || y < 0 || x >= l.width || y >= l.height) return D3DERR_INVALIDCALL;
  locked->Pitch = l.pitch;
  locked->pBits = l.data.data() + (size_t)y * l.pitch + (size_t)x * info->bytesPerPixel;
  lockedLevels[level] = true;
  // The mark is set at lock time, so UnlockRect needs no flags. After a NO_DIRTY_UPDATE lock the
  // new pixels stay out of GL until AddDirtyRect or another lock marks the level.
  if (!(flags & D3DLOCK_READONLY) && !(flags & D3DLOCK_NO_DIRTY_UPDATE)) {
    l.dirty = true;
    if (usage & D3DUSAGE_AUTOGENMIPMAP) regenerate = true;
  }
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
  Guard g(shared->mutex);
  if (level >= levels.size() || !lockedLevels[level]) return D3DERR_INVALIDCALL;
  lockedLevels[level] = false;
  return D3D_OK;
}

HRESULT Texture::AddDirtyRect(const RECT*) {
  Guard g(shared->mutex);
  if (IsRenderTarget()) return D3DERR_INVALIDCALL;
  levels[0].dirty = true;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) regenerate = true;
  return D3D_OK;
}

// Needs a current GL context. The texture is bound only when there is something to upload, so a
// caller must not count on it being bound afterwards, nor on the old binding surviving.
GLuint Texture::Prepare() {
  bool fresh = false;
  if (!gl) {
    glGenTextures(1, &gl);
    fresh = true;
  }
  bool dirty = fresh;
  for (const Level& l : levels) dirty |= l.dirty;
  if (!dirty) return gl;
  glBindTexture(GL_TEXTURE_2D, gl);
  if (fresh) {
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
    // Only level 0 is stored here for generated mipmaps, but glGenerateMipmap fills the whole
    // chain, so the limit is the chain's last level, 8 for 256 x 256. Otherwise it must match the
    // levels given, or GL treats the texture as incomplete for mipmapped sampling.
    int maxLevel = (usage & D3DUSAGE_AUTOGENMIPMAP) ? LevelCount(width, height) - 1 : (int)levels.size() - 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLevel);
  }
  if (IsRenderTarget()) {
    for (size_t i = 0; i < levels.size(); ++i)
      glTexImage2D(GL_TEXTURE_2D, (GLint)i, info->internalFormat, levels[i].width, levels[i].height, 0,
                   info->glFormat, info->glType, nullptr);
    return gl;
  }
  // GL's default alignment of 4 would skew unpadded rows: three pixels of two bytes make 6 bytes,
  // but GL would step 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<uint8_t> converted;
  for (size_t i = 0; i < levels.size(); ++i) {
    Level& l = levels[i];
    if (!l.dirty && !fresh) continue;
    const void* pixels = l.data.data();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (info->uyvy) {
      converted.resize((size_t)l.width * l.height * 4);
      for (int y = 0; y < l.height; ++y)
        UyvyToBgra(l.data.data() + (size_t)y * l.pitch, l.width, converted.data() + (size_t)y * l.width * 4);
      pixels = converted.data();
    }
    glTexImage2D(GL_TEXTURE_2D, (GLint)i, info->internalFormat, l.width, l.height, 0, info->glFormat, info->glType,
                 pixels);
    l.dirty = false;
  }
  if (usage & D3DUSAGE_AUTOGENMIPMAP) {
    // Must follow the upload of level 0, from which GL computes the smaller levels.
    glGenerateMipmap(GL_TEXTURE_2D);
    regenerate = false;
  }
  return gl;
}

// --- Vertex buffer ---------------------------------------------------------

VertexBuffer::VertexBuffer(Device* d, UINT length, DWORD u) : device(d), shared(d->shared), data(length), usage(u) {
  dirtyEnd = length;
}

VertexBuffer::~VertexBuffer() {
  Guard g(shared->mutex);
  shared->DeleteLater(0, gl, 0);
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** out) {
  if (!out || !shared->device) return D3DERR_INVALIDCALL;
  *out = shared->device;
  shared->device->AddRef();
  return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags) {
  Guard g(shared->mutex);
  if (!out || locked || offset > data.size()) return D3DERR_INVALIDCALL;
  if (size == 0) size = (UINT)(data.size() - offset);
  // Compared by subtraction, so a huge size cannot wrap offset + size round to a small number.
  if (size > data.size() - offset) return D3DERR_INVALIDCALL;
  *out = data.data() + offset;
  locked = true;
  if (!(flags & D3DLOCK_READONLY)) {
    if (flags & D3DLOCK_DISCARD) discard = true;
    // Equal ends mean that nothing is marked. Otherwise one range grows to cover both locks: 0..16
    // and then 64..80 give 0..80. The bytes between are sent again unchanged from the CPU copy.
    if (dirtyBegin == dirtyEnd) {
      dirtyBegin = offset;
      dirtyEnd = offset + size;
    } else {
      dirtyBegin = std::min<size_t>(dirtyBegin, offset);
      dirtyEnd = std::max<size_t>(dirtyEnd, offset + size);
    }
  }
  return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
  Guard g(shared->mutex);
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  return D3D_OK;
}

GLuint VertexBuffer::Prepare() {
  if (!gl) {
    glGenBuffers(1, &gl);
    // glBufferSubData cannot create storage, so a new buffer has to take the glBufferData path.
    discard = true;
  }
  if (dirtyBegin == dirtyEnd && !discard) return gl;
  glBindBuffer(GL_ARRAY_BUFFER, gl);
  if (discard) {
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)data.size(), data.data(), GL_STREAM_DRAW);
    discard = false;
  } else {
    glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)dirtyBegin, (GLsizeiptr)(dirtyEnd - dirtyBegin),
                    data.data() + dirtyBegin);
  }
  dirtyBegin = dirtyEnd = 0;
  return gl;
}

// --- Vertex layouts --------------------------------------------------------

int AttributeLocation(int usage, int index) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
    case D3DDECLUSAGE_COLOR: return index < 2 ? 1 + index : -1;
    case D3DDECLUSAGE_TEXCOORD: return index < 8 ? 3 + index : -1;
    case D3DDECLUSAGE_NORMAL: return index == 0 ? 11 : -1;
    case D3DDECLUSAGE_PSIZE: return index == 0 ? 12 : -1;
    case D3DDECLUSAGE_FOG: return index == 0 ? 13 : -1;
    default: return -1;
  }
}

int SemanticLocation(const std::string& semantic) {
  std::string s;
  for (char c : semantic) s += (char)toupper((unsigned char)c);
  if (s.rfind("SV_", 0) == 0) s = s.substr(3);
  size_t digits = s.find_first_of("0123456789");
  // Without digits the index is 0. "texcoord3" splits into TEXCOORD and 3 and gives location 6.
  int index = digits == std::string::npos ? 0 : atoi(s.c_str() + digits);
  std::string name = s.substr(0, digits);
  static const struct { const char* name; int usage; } kUsages[] = {
      {"POSITION", D3DDECLUSAGE_POSITION}, {"POSITIONT", D3DDECLUSAGE_POSITIONT}, {"COLOR", D3DDECLUSAGE_COLOR},
      {"TEXCOORD", D3DDECLUSAGE_TEXCOORD}, {"NORMAL", D3DDECLUSAGE_NORMAL},       {"PSIZE", D3DDECLUSAGE_PSIZE},
      {"FOG", D3DDECLUSAGE_FOG}};
  for (const auto& u : kUsages)
    if (name == u.name) return AttributeLocation(u.usage, index);
  return -1;
}

// --- Shader code blob ------------------------------------------------------
// "ZKSH", version, stage, GLSL text, then the constants; strings are a
// 32-bit length and the bytes, numbers 32-bit.

namespace {
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
void PutString(std::vector<uint8_t>& b, const std::string& s) {
  PutU32(b, (uint32_t)s.size());
  b.insert(b.end(), s.begin(), s.end());
}
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  uint32_t U32() {
    // ok is never set back to true, so a caller can read several values and test it once
    // afterwards.
    if (end - p < 4) { ok = false; return 0; }
    uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
    p += 4;
    return v;
  }
  std::string String() {
    uint32_t n = U32();
    if (!ok || (uint32_t)(end - p) < n) { ok = false; return {}; }
    std::string s((const char*)p, n);
    p += n;
    return s;
  }
};
}  // namespace

// Fields carry no tags, so their order and width must match UnpackShader exactly. The second word
// is the size of the whole blob, padding included, known only at the end.
std::vector<uint8_t> PackShader(const ShaderCode& code) {
  std::vector<uint8_t> b;
  PutU32(b, 0x48534B5A);  // "ZKSH"
  PutU32(b, 0);           // total size, patched below
  PutU32(b, code.pixel ? 1 : 0);
  PutString(b, code.glsl);
  PutU32(b, (uint32_t)code.constants.size());
  for (const ShaderConstant& c : code.constants) {
    PutString(b, c.name);
    PutString(b, c.glName);
    PutU32(b, (uint32_t)c.set);
    PutU32(b, (uint32_t)c.registerIndex);
    PutU32(b, (uint32_t)c.registerCount);
    PutU32(b, (uint32_t)c.rows);
    PutU32(b, (uint32_t)c.columns);
    PutU32(b, (uint32_t)c.elements);
  }
  while (b.size() % 4) b.push_back(0);
  uint32_t n = (uint32_t)b.size();
  memcpy(b.data() + 4, &n, 4);
  return b;
}

bool UnpackShader(const void* blob, ShaderCode* code) {
  if (!blob) return false;
  const uint8_t* p = (const uint8_t*)blob;
  uint32_t magic, size;
  memcpy(&magic, p, 4);
  memcpy(&size, p + 4, 4);
  // The pointer comes without a length, so the size word decides where the Reader stops. Mark,
  // size and stage alone take 12 bytes.
  if (magic != 0x48534B5A || size < 12 || size > (64u << 20)) return false;
  Reader r{p + 8, p + size};
  code->pixel = r.U32() != 0;
  code->glsl = r.String();
  uint32_t n = r.U32();
  if (!r.ok || n > 4096) return false;
  code->constants.clear();
  // A short read ends the loop. On a false return code may be partly filled and must not be used.
  for (uint32_t i = 0; i < n && r.ok; ++i) {
    ShaderConstant c;
    c.name = r.String();
    c.glName = r.String();
    c.set = (D3DXREGISTER_SET)r.U32();
    c.registerIndex = (int)r.U32();
    c.registerCount = (int)r.U32();
    c.rows = (int)r.U32();
    c.columns = (int)r.U32();
    c.elements = (int)r.U32();
    code->constants.push_back(c);
  }
  return r.ok;
}

}  // namespace zp::d3d
