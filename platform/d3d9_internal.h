// Internal objects of the Direct3D 9 layer, shared by d3d9_*.cpp and
// d3dx9_*.cpp. Every resource keeps a CPU copy (except render targets and
// depth buffers, which live in GL only); GL objects are made, filled and
// deleted only while the device's context is current (see README-d3d9.md).
#pragma once
#include "d3d9.h"
#include "d3dx9.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;

namespace zp::d3d {

class Device;

// What outlives the device for its resources: the device lock and the GL
// names waiting to be deleted when the context is next current.
struct Shared {
  // The device lock (D3DCREATE_MULTITHREADED): every call of the device and
  // its resources holds it.
  std::recursive_mutex mutex;
  Device* device = nullptr;  // null once the device is gone
  std::vector<GLuint> deadTextures, deadBuffers, deadRenderbuffers;
  void DeleteLater(GLuint texture, GLuint buffer, GLuint renderbuffer) {
    if (!device) return;  // the context and its names are gone
    if (texture) deadTextures.push_back(texture);
    if (buffer) deadBuffers.push_back(buffer);
    if (renderbuffer) deadRenderbuffers.push_back(renderbuffer);
  }
};
using Guard = std::lock_guard<std::recursive_mutex>;

// Reference counting shared by the layer's objects.
template <class I>
class RefCounted : public I {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
 protected:
  std::atomic<ULONG> refs_{1};
};

struct FormatInfo {
  D3DFORMAT format;
  int bytesPerPixel;
  GLenum internalFormat, glFormat, glType;
  GLint swizzle[4];
  bool uyvy;
};
// Null for formats the layer has no texture form of.
const FormatInfo* FindFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);

const AdapterLimits& Limits();
void FillCaps(D3DCAPS9* caps);

// One mip level's CPU copy.
struct Level {
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> data;
  bool dirty = false;
};

class Texture;

// A surface: a level of a texture (forwarding its references to the
// texture), an off-screen plain surface, a depth-stencil buffer or the
// device's back buffer.
class Surface final : public IDirect3DSurface9 {
 public:
  enum Kind { kPlain, kLevel, kDepth, kBackBuffer };
  Surface(Device* device, Kind kind, int width, int height, D3DFORMAT format, D3DPOOL pool, DWORD usage);
  ~Surface() override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  // The CPU copy: its own for plain surfaces, the texture level otherwise.
  Level* Cpu();
  // The GL texture that holds the surface's pixels (render-target levels and
  // the back buffer), 0 when it has none.
  GLuint GlTexture();
  bool IsRenderTarget() const;

  Device* device;
  std::shared_ptr<Shared> shared;
  Kind kind;
  int width, height;
  D3DFORMAT format;
  D3DPOOL pool;
  DWORD usage;
  Texture* texture = nullptr;  // kLevel
  int level = 0;
  Level own;                   // kPlain
  GLuint renderbuffer = 0;     // kDepth
  GLuint glTexture = 0;        // kBackBuffer
  bool locked = false;
  std::atomic<ULONG> refs{1};
};

class Texture final : public RefCounted<IDirect3DTexture9> {
 public:
  Texture(Device* device, int width, int height, int levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~Texture() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  DWORD GetLevelCount() override { return (DWORD)levels.size(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override;
  bool IsRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }
  // Makes the GL texture and uploads dirty levels (context current).
  GLuint Prepare();

  Device* device;
  std::shared_ptr<Shared> shared;
  int width, height;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  const FormatInfo* info;
  std::vector<Level> levels;
  std::vector<std::unique_ptr<Surface>> surfaces;
  GLuint gl = 0;
  bool regenerate = false;  // automatic mip-maps wanted after the next upload
  std::vector<bool> lockedLevels;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage);
  ~VertexBuffer() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  GLuint Prepare();

  Device* device;
  std::shared_ptr<Shared> shared;
  std::vector<uint8_t> data;
  DWORD usage;
  GLuint gl = 0;
  size_t dirtyBegin = 0, dirtyEnd = 0;  // bytes to upload
  bool discard = true;                  // the next upload replaces the whole store
  bool locked = false;
};

struct Element {
  int location;  // attribute location by usage (see AttributeLocation)
  GLint size;
  GLenum type;
  GLboolean normalized;
  int offset;
};
// The attribute a vertex element or a shader input of that semantic uses.
int AttributeLocation(int usage, int index);
// "POSITION0", "COLOR", "TEXCOORD1" ... -> location, -1 when unknown.
int SemanticLocation(const std::string& semantic);

class VertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9> {
 public:
  std::vector<Element> elements;
  bool pretransformed = false;
};

// A compiled shader as the code blob gives it.
struct ShaderConstant {
  std::string name;      // HLSL name
  std::string glName;    // uniform name in the GLSL text
  D3DXREGISTER_SET set;
  int registerIndex, registerCount;
  int rows, columns, elements;  // float constants: 1..4 columns, 1 or more elements
};
struct ShaderCode {
  bool pixel = false;
  std::string glsl;
  std::vector<ShaderConstant> constants;
};
// Code blob <-> shader description.
std::vector<uint8_t> PackShader(const ShaderCode& code);
bool UnpackShader(const void* blob, ShaderCode* code);

class Shader final : public RefCounted<IDirect3DVertexShader9> {
 public:
  ShaderCode code;
  uint32_t id;
};
class PixelShader final : public RefCounted<IDirect3DPixelShader9> {
 public:
  ShaderCode code;
  uint32_t id;
};

// The whole device state the layer keeps and applies at draw time.
struct DeviceState {
  DWORD render[ZP_D3D_RENDERSTATES];
  DWORD stage[ZP_D3D_STAGES][ZP_D3D_STAGESTATES];
  DWORD sampler[ZP_D3D_SAMPLERS][ZP_D3D_SAMPLERSTATES];
  IDirect3DBaseTexture9* textures[ZP_D3D_SAMPLERS];
  D3DMATRIX world, view, projection;
  IDirect3DVertexBuffer9* stream;
  UINT streamOffset, streamStride;
  DWORD fvf;
  IDirect3DVertexDeclaration9* declaration;
  IDirect3DVertexShader9* vertexShader;
  IDirect3DPixelShader9* pixelShader;
  D3DVIEWPORT9 viewport;
  RECT scissor;
};

// What a state block recorded: each changed entry once.
struct Recording {
  std::map<int, DWORD> render;
  std::map<int, DWORD> stage;    // stage * 64 + type
  std::map<int, DWORD> sampler;  // sampler * 64 + type
  std::map<int, IDirect3DBaseTexture9*> textures;
  std::map<int, D3DMATRIX> transforms;
  bool hasFvf = false;
  DWORD fvf = 0;
  bool hasDeclaration = false;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  bool hasVertexShader = false, hasPixelShader = false;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  bool hasStream = false;
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT streamOffset = 0, streamStride = 0;
  bool hasViewport = false;
  D3DVIEWPORT9 viewport{};
  bool hasScissor = false;
  RECT scissor{};
  std::map<int, std::vector<float>> vsConstants, psConstants;  // register -> 4 floats
};

void DropRecording(Recording& r);

class StateBlock final : public RefCounted<IDirect3DStateBlock9> {
 public:
  StateBlock(Device* device);
  ~StateBlock() override;
  HRESULT Apply() override;
  HRESULT Capture() override;
  Device* device;
  Recording rec;
};

// Linked GL program of one vertex and one pixel side.
struct Program {
  GLuint id = 0;
  GLint fix = -1, vp = -1, wvp = -1, alphaTest = -1, tfactor = -1;
  struct Uniform {
    GLint location;
    bool pixel;
    int reg, columns, elements, rows;
  };

  std::vector<Uniform> uniforms;
  uint32_t samplerMask = 0;
  uint32_t vsSerial = 0, psSerial = 0;
  bool pretransformed = false;
};

class Device final : public IDirect3DDevice9 {
 public:
  Device(SDL_Window* window, void* context, HWND hwnd, int width, int height, const D3DPRESENT_PARAMETERS& pp);
  ~Device() override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
  HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override;
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override;
  HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override;
  HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                             HANDLE*) override;
  HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                                    HANDLE*) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override;
  HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                      D3DTEXTUREFILTERTYPE) override;
  HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override;
  HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override;
  HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override;
  HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override;
  HRESULT SetViewport(const D3DVIEWPORT9*) override;
  HRESULT GetViewport(D3DVIEWPORT9*) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override;
  HRESULT CreateStateBlock(DWORD, IDirect3DStateBlock9**) override;
  HRESULT BeginStateBlock() override;
  HRESULT EndStateBlock(IDirect3DStateBlock9**) override;
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override;
  HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override;
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override;
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override;
  HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override;
  HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override;
  HRESULT SetScissorRect(const RECT*) override;
  HRESULT GetScissorRect(RECT*) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9*) override;
  HRESULT SetFVF(DWORD) override;
  HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9*) override;
  HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override;
  HRESULT GetVertexShaderConstantF(UINT, float*, UINT) override;
  HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override;
  HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9*) override;
  HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override;
  HRESULT GetPixelShaderConstantF(UINT, float*, UINT) override;

  std::shared_ptr<Shared> shared;
  // Makes the context current on the calling thread, waiting while another
  // thread has it inside a scene. Caller holds the lock.
  void AcquireGl(std::unique_lock<std::recursive_mutex>& lock);
  // Lets the context go from the calling thread unless it is inside a scene.
  void ReleaseGl();

  // Reference helpers for state that holds objects.
  static void Hold(IUnknown* object) { if (object) object->AddRef(); }
  static void Drop(IUnknown* object) { if (object) object->Release(); }

  // Applies a recording to the device state (state-block Apply).
  void ApplyRecording(const Recording& rec);
  void CaptureRecording(Recording& rec);

  float vsConst[256][4];
  float psConst[224][4];
  uint32_t vsSerial = 1, psSerial = 1;
  uint32_t nextShaderId = 1;

  HWND hwnd;
  SDL_Window* window;
  void* context;
  int backWidth, backHeight;
  D3DPRESENT_PARAMETERS params;
  DeviceState st;
  Recording* recording = nullptr;  // between BeginStateBlock and EndStateBlock

  Surface* backBuffer;
  Surface* renderTarget;  // held
  Surface* depthStencil;  // held, may be null

 private:
  friend struct GlState;
  // A shader object of one side from a code blob made for that side.
  template <class S, class I>
  HRESULT CreateShader(const DWORD* function, bool pixel, I** out);
  // Constant registers of one shader side: the device's bank (its serial
  // counts changes) or, while a state block records, the recording's copy.
  template <size_t N>
  HRESULT SetConstants(float (&bank)[N][4], uint32_t& serial, std::map<int, std::vector<float>> Recording::*recorded,
                       UINT start, const float* data, UINT count);
  template <size_t N>
  HRESULT GetConstants(const float (&bank)[N][4], UINT start, float* data, UINT count);
  HRESULT Draw(GLenum mode, GLsizei first, GLsizei count, const void* up, UINT upStride, UINT upBytes);
  void ApplyDrawState(bool pretransformed, int fvfTextures);
  Program* SelectProgram(bool& pretransformed);
  void BindTarget();
  void FlushDeletes();
  void InitGl();

  std::atomic<ULONG> refs_{1};
  std::thread::id glOwner;  // thread the context is current on
  bool glBusy = false;
  std::condition_variable_any glFree;
  bool inScene = false;
  std::thread::id sceneThread;
  bool glReady = false;

  // GL objects and caches of the context.
  GLuint vao = 0, fbo = 0, readFbo = 0, drawFbo = 0, upBuffer = 0, blackTexture = 0;
  GLuint samplers[ZP_D3D_SAMPLERS] = {};
  DWORD samplerApplied[ZP_D3D_SAMPLERS][ZP_D3D_SAMPLERSTATES];
  bool samplerValid[ZP_D3D_SAMPLERS] = {};
  GLuint boundColor = 0xFFFFFFFF, boundDepth = 0xFFFFFFFF;
  std::map<std::string, std::unique_ptr<Program>> programs;
  Program* currentProgram = nullptr;
  // Inputs of the last program choice and the program they gave.
  struct ProgramInputs {
    const void* vs;
    const void* ps;
    const void* decl;
    DWORD fvf, shade, ops[6];
    bool texture;
  } lastInputs{};
  Program* lastProgram = nullptr;
  bool lastPretransformed = false;
  // GL state as last applied by a draw; stateValid is cleared by every call
  // that changes GL state on its own (clears, copies, Present).
  DWORD appliedRender[ZP_D3D_RENDERSTATES];
  D3DVIEWPORT9 appliedViewport{};
  RECT appliedScissor{};
  bool appliedPretransformed = false, appliedDepth = false;
  bool stateValid = false;
  DWORD cachedFvf = 0xFFFFFFFF;
  UINT cachedFvfStride = 0;
  std::vector<Element> cachedFvfElements;
  std::vector<uint8_t> scratch;
  struct AttribCache {
    GLuint buffer = 0;
    uintptr_t base = ~uintptr_t(0);
    UINT stride = 0;
    const void* layout = nullptr;
    uint32_t enabled = 0;
  } attribs;
};

// Compiles a shader stage's GLSL; false with the log on failure.
GLuint CompileGlsl(GLenum stage, const std::string& text, std::string* log);

}  // namespace zp::d3d
