// The GL side of the Direct3D 9 device: the context hand-over between
// threads, render targets as framebuffer objects, the built-in programs of
// pre-transformed fixed-function drawing, linking of compiled shaders, the
// shadow state applied at draw time, clears, copies and Present.
//
// Images are stored top row first in GL (row 0 of a texture is the top row
// of the Direct3D surface); clip space is flipped in y and shifted by half a
// pixel so that Direct3D's pixel centres and top-first rows hold, and the
// back buffer is flipped once more at Present.
#include "d3d9_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace zp::d3d {

namespace {

// Direct3D compare codes run from 1 to 8 and index the table directly: 4 (less or equal) picks
// GL_LEQUAL. Slot 0 and codes above 8 give GL_ALWAYS, so an unset state lets pixels through
// instead of reading past the table.
GLenum CompareFunc(DWORD f) {
  static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? k[f] : GL_ALWAYS;
}

// Factors missing from the switch fall to GL_ONE, for source and destination alike.
GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

GLenum BlendOp(DWORD o) {
  switch (o) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// The names cross over here. GL_INCR and GL_DECR stop at the ends of the range, which is
// Direct3D's INCRSAT and DECRSAT, while Direct3D's plain INCR and DECR wrap round and need the
// _WRAP forms.
GLenum StencilOp(DWORD o) {
  switch (o) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLint AddressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// GL folds the minifying and mip filters into one value. With no mip filter the result is a plain
// filter, which keeps sampling on the base level. Anisotropic counts as linear, so LINEAR with a
// POINT mip filter gives GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilter(DWORD min, DWORD mip) {
  bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
  if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Elements of a flexible vertex format, and its stride.
std::vector<Element> FvfElements(DWORD fvf, UINT* stride) {
  // The fields of a flexible format follow each other in a fixed order, so each flag found adds
  // its size to the running offset and the tests must stay in this order. A pre-transformed vertex
  // with diffuse colour and one texture set has offsets 0, 16 and 20 and a stride of 28. The first
  // number of each element is the attribute location that the vertex shaders declare.
  std::vector<Element> e;
  int off = 0;
  if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) {
    e.push_back({0, 4, GL_FLOAT, GL_FALSE, off});
    off += 16;
  } else if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) {
    e.push_back({0, 3, GL_FLOAT, GL_FALSE, off});
    off += 12;
  }
  if (fvf & D3DFVF_NORMAL) {
    e.push_back({11, 3, GL_FLOAT, GL_FALSE, off});
    off += 12;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA in place of a component count
    // puts the channels right, and GL accepts it with unsigned bytes only when they are
    // normalized.
    e.push_back({1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, off});
    off += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    e.push_back({2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, off});
    off += 4;
  }
  int tex = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // Texture sets take locations 3 to 10, just below the normal at 11, so the limit of eight keeps
  // them from running into it.
  for (int i = 0; i < tex && i < 8; ++i) {
    e.push_back({3 + i, 2, GL_FLOAT, GL_FALSE, off});
    off += 8;
  }
  *stride = (UINT)off;
  return e;
}

// Turns one texture-stage argument into a GLSL expression. The names it emits must be declared by
// FixedPixelShader: t is a local there, the others are a uniform and two varyings.
std::string Arg(DWORD a) {
  std::string v;
  switch (a & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: v = "t"; break;
    case D3DTA_TFACTOR: v = "zk_tf"; break;
    case D3DTA_SPECULAR: v = "zk_v_COLOR1"; break;
    default: v = "zk_v_COLOR0"; break;  // diffuse; current is diffuse at stage 0
  }
  // Replication comes before the complement, so that both flags on a texture give (vec4(1.0) -
  // vec4(t.a)). The outer brackets keep the subtraction whole when Op multiplies the result.
  if (a & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
  if (a & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
  return v;
}

// The expression is left unclamped, since FixedPixelShader clamps it when it stores the result.
// Operations missing from the switch pass the diffuse colour through.
std::string Op(DWORD op, DWORD a1, DWORD a2) {
  switch (op) {
    case D3DTOP_SELECTARG1: return Arg(a1);
    case D3DTOP_SELECTARG2: return Arg(a2);
    case D3DTOP_MODULATE: return Arg(a1) + " * " + Arg(a2);
    case D3DTOP_MODULATE2X: return "2.0 * " + Arg(a1) + " * " + Arg(a2);
    case D3DTOP_MODULATE4X: return "4.0 * " + Arg(a1) + " * " + Arg(a2);
    case D3DTOP_ADD: return Arg(a1) + " + " + Arg(a2);
    default: return "zk_v_COLOR0";
  }
}

// Core GL has no fixed alpha test, so the shader does it. Draw fills zk_at with the enable flag,
// the compare code and the reference from 0 to 255. Alpha is first rounded to the same 8-bit steps
// (0.5 becomes 128), which makes the equal and not-equal tests exact. Code 1, never, matches no
// term and so discards the pixel.
const char* kAlphaTest =
    "uniform vec4 zk_at;\n"
    "void zk_alpha_test(float a) {\n"
    "  if (zk_at.x < 0.5) return;\n"
    "  float v = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "  int f = int(zk_at.y);\n"
    "  bool pass = f == 8 || (f == 2 && v < zk_at.z) || (f == 3 && v == zk_at.z) || (f == 4 && v <= zk_at.z) ||\n"
    "              (f == 5 && v > zk_at.z) || (f == 6 && v != zk_at.z) || (f == 7 && v >= zk_at.z);\n"
    "  if (!pass) discard;\n"
    "}\n";

// Builds the vertex stage used when no vertex shader is set. Its input locations must agree with
// those given out by FvfElements. Draw sets the uniforms, and those the chosen branch doesn't use
// get no location and are skipped there.
std::string FixedVertexShader(bool pretransformed) {
  std::string s =
      "#version 330\n"
      "layout(location = 0) in vec4 a_pos;\n"
      "layout(location = 1) in vec4 a_col0;\n"
      "layout(location = 2) in vec4 a_col1;\n"
      "layout(location = 3) in vec4 a_tex0;\n"
      "uniform vec4 zk_vp;\n"
      "uniform vec4 zk_fix;\n"
      "uniform mat4 zk_wvp;\n"
      "out vec4 zk_v_COLOR0;\n"
      "out vec4 zk_v_COLOR1;\n"
      "out vec4 zk_v_TEXCOORD0;\n"
      "void main() {\n";
  // Pre-transformed positions are in pixels. With a viewport 640 wide at 0, x = 0 becomes 0.5 * 2
  // / 640 - 1, the centre of the first column. The fourth component is 1/w, so w is recovered and
  // multiplied in: the divide by w cancels out and interpolation stays perspective correct. Depth
  // goes from 0..1 to -1..1, and y needs no flip because row 0 is the top. The other branch
  // transforms first, then applies the flip and half-pixel shift.
  if (pretransformed)
    s += "  vec2 ndc = ((a_pos.xy + 0.5) - zk_vp.xy) * 2.0 / zk_vp.zw - 1.0;\n"
         "  float w = a_pos.w != 0.0 ? 1.0 / a_pos.w : 1.0;\n"
         "  gl_Position = vec4(ndc * w, (2.0 * a_pos.z - 1.0) * w, w);\n";
  else
    s += "  vec4 p = zk_wvp * vec4(a_pos.xyz, 1.0);\n"
         "  p.x += zk_fix.x * p.w; p.y = -p.y + zk_fix.y * p.w; p.z = 2.0 * p.z - p.w;\n"
         "  gl_Position = p;\n";
  s += "  zk_v_COLOR0 = a_col0;\n"
       "  zk_v_COLOR1 = a_col1;\n"
       "  zk_v_TEXCOORD0 = a_tex0;\n"
       "}\n";
  return s;
}

// Builds the pixel stage used when no pixel shader is set. It looks at texture stage 0 alone, and
// whatever it reads from that stage must also be part of the key in SelectProgram, or two
// different states would share one program.
std::string FixedPixelShader(const DWORD* stage0, bool hasTexture) {
  std::string s = "#version 330\n";
  s += kAlphaTest;
  s += "in vec4 zk_v_COLOR0;\n"
       "in vec4 zk_v_COLOR1;\n"
       "in vec4 zk_v_TEXCOORD0;\n"
       "uniform sampler2D zk_s0;\n"
       "uniform vec4 zk_tf;\n"
       "layout(location = 0) out vec4 zk_out;\n"
       "void main() {\n";
  // The local t is declared even without a texture, because an argument may still name it. It is
  // then opaque black, the same value as the 1x1 texture Draw binds for an empty sampler.
  s += hasTexture ? "  vec4 t = texture(zk_s0, zk_v_TEXCOORD0.xy);\n" : "  vec4 t = vec4(0.0, 0.0, 0.0, 1.0);\n";
  DWORD cop = stage0[D3DTSS_COLOROP], aop = stage0[D3DTSS_ALPHAOP];
  // A disabled colour operation switches off the whole stage, so alpha passes through as well. A
  // disabled alpha operation affects alpha only.
  std::string c = cop == D3DTOP_DISABLE ? "zk_v_COLOR0" : Op(cop, stage0[D3DTSS_COLORARG1], stage0[D3DTSS_COLORARG2]);
  std::string a = (cop == D3DTOP_DISABLE || aop == D3DTOP_DISABLE)
                      ? "zk_v_COLOR0"
                      : Op(aop, stage0[D3DTSS_ALPHAARG1], stage0[D3DTSS_ALPHAARG2]);
  // The results saturate as in the fixed pipeline: MODULATE2X of 0.8 and 0.9 is 1.44 and is stored
  // as 1. The colour takes rgb from one expression and alpha from the other, so each is computed
  // as a full vector.
  s += "  vec4 c = clamp(" + c + ", 0.0, 1.0);\n";
  s += "  vec4 a = clamp(" + a + ", 0.0, 1.0);\n";
  s += "  zk_out = vec4(c.rgb, a.a);\n"
       "  zk_alpha_test(zk_out.a);\n"
       "}\n";
  return s;
}

// Flat shading: the colour varyings take the first vertex's value.
std::string Flatten(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Just the declarations start in the first column; assignments to the same names are indented
    // and stay as they are. "in vec4 zk_v_COLOR0;" becomes "flat in vec4 zk_v_COLOR0;".
    // SelectProgram runs both stages through here, because the qualifiers have to match between
    // them.
    if ((line.rfind("out ", 0) == 0 || line.rfind("in ", 0) == 0) && line.find(" zk_v_COLOR") != std::string::npos)
      line = "flat " + line;
    out += line;
    out += '\n';
    // When the last line has no newline, end is the text size and this step goes one past it,
    // which ends the loop.
    pos = end + 1;
  }
  return out;
}

// Direct3D multiplies row vectors, so the transform in a is applied first and b second. The
// product is built in a local, which lets out be the same matrix as an input.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  out = r;
}

// Returns 0 on failure with the compiler's or linker's message in log, and leaves no shader or
// program object behind on any of the failing paths.
GLuint Link(const std::string& vs, const std::string& fs, std::string* log) {
  GLuint v = CompileGlsl(GL_VERTEX_SHADER, vs, log);
  if (!v) return 0;
  GLuint f = CompileGlsl(GL_FRAGMENT_SHADER, fs, log);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // The shaders are still attached, so this merely marks them; GL frees them together with the
  // program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof(buf), nullptr, buf);
    if (log) *log = buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// The program must be current, since glUniform1i acts on the current one; SelectProgram calls
// glUseProgram before coming here. Sampler units are set once for good, while float constants are
// just recorded for Draw to upload.
void AddConstants(Program& p, const ShaderCode& code, bool pixel) {
  for (const ShaderConstant& c : code.constants) {
    GLint loc = glGetUniformLocation(p.id, c.glName.c_str());
    // The GLSL linker drops uniforms that don't affect the output, so a missing location is
    // normal.
    if (loc < 0) continue;
    if (c.set == D3DXRS_SAMPLER) {
      // Sampler register n reads texture unit n. Its bit in samplerMask tells Draw which units to
      // bind: register 3 sets 0x8.
      glUniform1i(loc, c.registerIndex);
      p.samplerMask |= 1u << c.registerIndex;
    } else if (c.set == D3DXRS_FLOAT4) {
      p.uniforms.push_back({loc, pixel, c.registerIndex, c.columns, c.elements, c.rows});
    }
  }
}

}  // namespace

// Needs a current GL context. It returns the shader, which the caller must delete, or 0; log may
// be null and is written only on failure.
GLuint CompileGlsl(GLenum stage, const std::string& text, std::string* log) {
  GLuint s = glCreateShader(stage);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof(buf), nullptr, buf);
    if (log) *log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// --- Context hand-over -----------------------------------------------------

void Device::AcquireGl(std::unique_lock<std::recursive_mutex>& lock) {
  std::thread::id self = std::this_thread::get_id();
  // A thread that kept the context through its scene comes straight back, without another context
  // switch or a flush of the delete lists. Other threads wait below. That wait unlocks the
  // recursive mutex one level only, so callers must hold it exactly once, or the owner could never
  // get in to release the context.
  if (glBusy && glOwner == self) return;
  while (glBusy) glFree.wait(lock);
  // A GL context can be current on one thread at a time. The previous owner detached it before
  // clearing glBusy, so it is free to be taken here.
  SDL_GL_MakeCurrent(window, (SDL_GLContext)context);
  glBusy = true;
  glOwner = self;
  if (!glReady) InitGl();
  // Names queued for deletion can be freed only while the context is current, which makes taking
  // it the natural moment.
  FlushDeletes();
}

void Device::ReleaseGl() {
  if (!glBusy) return;
  // Within a scene its thread keeps the context between draws, which spares two context switches
  // per call. EndScene clears inScene first, so that its own call gets past this line.
  if (inScene && sceneThread == std::this_thread::get_id()) return;
  // Detach before announcing that the context is free: a woken thread makes it current at once,
  // and that fails while it is still current here.
  SDL_GL_MakeCurrent(window, nullptr);
  glBusy = false;
  glFree.notify_all();
}

void Device::FlushDeletes() {
  if (!shared->deadTextures.empty()) glDeleteTextures((GLsizei)shared->deadTextures.size(), shared->deadTextures.data());
  if (!shared->deadBuffers.empty()) glDeleteBuffers((GLsizei)shared->deadBuffers.size(), shared->deadBuffers.data());
  if (!shared->deadRenderbuffers.empty())
    glDeleteRenderbuffers((GLsizei)shared->deadRenderbuffers.size(), shared->deadRenderbuffers.data());
  // GL may hand a deleted name out again. If the remembered attachment kept that number,
  // BindTarget would take a new object for the old one and not attach it. The marker can't be 0,
  // since 0 means no depth buffer.
  for (GLuint t : shared->deadTextures)
    if (t == boundColor) boundColor = 0xFFFFFFFF;
  for (GLuint r : shared->deadRenderbuffers)
    if (r == boundDepth) boundDepth = 0xFFFFFFFF;
  shared->deadTextures.clear();
  shared->deadBuffers.clear();
  shared->deadRenderbuffers.clear();
}

void Device::InitGl() {
  glReady = true;
  // A core profile needs a vertex array object for drawing. This one stays bound, and attribs in
  // Draw mirrors its pointers and enabled arrays.
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenFramebuffers(1, &fbo);
  glGenFramebuffers(1, &readFbo);
  glGenFramebuffers(1, &drawFbo);
  glGenBuffers(1, &upBuffer);
  glGenSamplers(ZP_D3D_SAMPLERS, samplers);
  // Direct3D takes a flat-shaded colour from the first vertex of a primitive, GL by default from
  // the last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glFrontFace(GL_CCW);  // Direct3D's clockwise, after the y flip
  GLuint bb;
  glGenTextures(1, &bb);
  glBindTexture(GL_TEXTURE_2D, bb);
  // With a single level and the default maximum level, the texture would count as incomplete under
  // a mipmapping filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, backWidth, backHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  backBuffer->glTexture = bb;
  // Stands in for samplers that have no texture. The word is read as alpha, red, green, blue from
  // the top byte down, so this is opaque black.
  const uint32_t black = 0xFF000000;
  glGenTextures(1, &blackTexture);
  glBindTexture(GL_TEXTURE_2D, blackTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &black);
}

Device::~Device() {
  std::unique_lock<std::recursive_mutex> lock(shared->mutex);
  // The references go first, so that GL names queued by objects freed here are still deleted below
  // while the context exists.
  for (auto& t : st.textures) Drop(t);
  Drop(st.stream);
  Drop(st.declaration);
  Drop(st.vertexShader);
  Drop(st.pixelShader);
  Drop(renderTarget);
  Drop(depthStencil);
  if (recording) {
    DropRecording(*recording);
    delete recording;
  }
  // If GL was never used, there are no GL objects to delete and the context need not be taken.
  if (glReady) {
    AcquireGl(lock);
    // AcquireGl returns early when this thread already owns the context, as inside a scene, so the
    // lists are flushed here in any case.
    FlushDeletes();
    for (auto& [k, p] : programs) glDeleteProgram(p->id);
    glDeleteVertexArrays(1, &vao);
    GLuint f[3] = {fbo, readFbo, drawFbo};
    glDeleteFramebuffers(3, f);
    glDeleteBuffers(1, &upBuffer);
    glDeleteSamplers(ZP_D3D_SAMPLERS, samplers);
    glDeleteTextures(1, &blackTexture);
    glDeleteTextures(1, &backBuffer->glTexture);
    backBuffer->glTexture = 0;
    // The context is detached directly, because ReleaseGl would keep it if a scene were still
    // open.
    SDL_GL_MakeCurrent(window, nullptr);
    glBusy = false;
  }
  shared->device = nullptr;
  // The context is about to be destroyed and its names with it, so names still queued have no
  // further meaning.
  shared->deadTextures.clear();
  shared->deadBuffers.clear();
  shared->deadRenderbuffers.clear();
  delete backBuffer;
  SDL_GL_DeleteContext((SDL_GLContext)context);
}

// --- Targets ---------------------------------------------------------------

void Device::BindTarget() {
  // The framebuffer is bound every time, because copies and Present leave another one bound. Its
  // attachments stay with it and are changed only when the remembered names differ.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  GLuint color = renderTarget->GlTexture();
  if (color != boundColor) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color,
                           renderTarget->kind == Surface::kLevel ? renderTarget->level : 0);
    boundColor = color;
  }
  GLuint depth = 0;
  if (depthStencil) {
    // Depth storage is made on first use, here where the context is sure to be current. It always
    // has both depth and stencil bits, so it fits the combined attachment point whatever format
    // was asked for.
    if (!depthStencil->renderbuffer) {
      glGenRenderbuffers(1, &depthStencil->renderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, depthStencil->renderbuffer);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, depthStencil->width, depthStencil->height);
    }
    depth = depthStencil->renderbuffer;
  }
  // A depth of 0 detaches the old renderbuffer, so a target without a depth surface doesn't keep
  // using the last one.
  if (depth != boundDepth) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    boundDepth = depth;
  }
}

// --- Programs --------------------------------------------------------------

Program* Device::SelectProgram(bool& pretransformed) {
  auto* vs = static_cast<Shader*>(st.vertexShader);
  auto* ps = static_cast<PixelShader*>(st.pixelShader);
  auto* decl = static_cast<VertexDeclaration*>(st.declaration);
  bool flat = st.render[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // A vertex shader does its own transform and wins over the rest; then the declaration decides,
  // and the flexible vertex format counts only when neither is set.
  pretransformed = vs ? false : decl ? decl->pretransformed : (st.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  bool hasTexture = st.textures[0] != nullptr;
  const DWORD* s0 = st.stage[0];
  ProgramInputs in{vs, ps, decl, st.fvf, st.render[D3DRS_SHADEMODE],
                   {s0[D3DTSS_COLOROP], s0[D3DTSS_COLORARG1], s0[D3DTSS_COLORARG2], s0[D3DTSS_ALPHAOP],
                    s0[D3DTSS_ALPHAARG1], s0[D3DTSS_ALPHAARG2]},
                   hasTexture};
  // Most useful for runs of draws with the same state: equal inputs skip building the key and
  // searching the map.
  if (lastProgram && memcmp(&in, &lastInputs, sizeof(in)) == 0) {
    pretransformed = lastPretransformed;
    return lastProgram;
  }
  char key[160];
  // With a pixel shader, the texture and stage fields are written as 0, since they matter only to
  // the generated pixel stage; otherwise equal programs would be linked again for each stage
  // setting. Smooth, pre-transformed, textured drawing that modulates texture by diffuse gives
  // "0/0/011/4.2.0.4.2.0".
  snprintf(key, sizeof(key), "%u/%u/%d%d%d/%lu.%lu.%lu.%lu.%lu.%lu", vs ? vs->id : 0, ps ? ps->id : 0, flat,
           pretransformed, ps ? 0 : hasTexture, ps ? 0ul : (unsigned long)s0[D3DTSS_COLOROP],
           ps ? 0ul : (unsigned long)s0[D3DTSS_COLORARG1], ps ? 0ul : (unsigned long)s0[D3DTSS_COLORARG2],
           ps ? 0ul : (unsigned long)s0[D3DTSS_ALPHAOP], ps ? 0ul : (unsigned long)s0[D3DTSS_ALPHAARG1],
           ps ? 0ul : (unsigned long)s0[D3DTSS_ALPHAARG2]);
  auto it = programs.find(key);
  if (it != programs.end()) {
    // A null entry is a combination that failed to link earlier. It is returned as null without
    // another try, and isn't remembered as the last program because the fast path needs a real
    // one.
    if (it->second) {
      lastInputs = in;
      lastProgram = it->second.get();
      lastPretransformed = pretransformed;
    }
    return it->second.get();
  }
  // Either stage can be compiled or generated, so a vertex shader may run with the fixed pixel
  // stage and the other way round. They meet through the zk_v_ varying names.
  std::string vtext = vs ? vs->code.glsl : FixedVertexShader(pretransformed);
  std::string ftext = ps ? ps->code.glsl : FixedPixelShader(s0, hasTexture);
  if (flat) {
    vtext = Flatten(vtext);
    ftext = Flatten(ftext);
  }
  std::string log;
  auto p = std::make_unique<Program>();
  p->id = Link(vtext, ftext, &log);
  if (!p->id) {
    fprintf(stderr, "D3D9: shader link failed: %s\n", log.c_str());
    // Remembering the failure keeps a bad pair from being compiled, and its message printed, on
    // every draw.
    programs[key] = nullptr;
    return nullptr;
  }
  // The sampler units set below go to the current program, so this must come before AddConstants.
  glUseProgram(p->id);
  p->fix = glGetUniformLocation(p->id, "zk_fix");
  p->vp = glGetUniformLocation(p->id, "zk_vp");
  p->wvp = glGetUniformLocation(p->id, "zk_wvp");
  p->alphaTest = glGetUniformLocation(p->id, "zk_at");
  p->tfactor = glGetUniformLocation(p->id, "zk_tf");
  p->pretransformed = pretransformed;
  if (vs) AddConstants(*p, vs->code, false);
  if (ps) {
    AddConstants(*p, ps->code, true);
  } else if (hasTexture) {
    // The generated shader samples unit 0. The mask bit is what makes Draw bind textures[0] there.
    glUniform1i(glGetUniformLocation(p->id, "zk_s0"), 0);
    p->samplerMask |= 1;
  }
  Program* raw = p.get();
  programs[key] = std::move(p);
  // glUseProgram was called above without Draw's bookkeeping. Clearing this makes Draw select the
  // program itself and reset its serials.
  currentProgram = nullptr;
  lastInputs = in;
  lastProgram = raw;
  lastPretransformed = pretransformed;
  return raw;
}

void Device::ApplyDrawState(bool pretransformed, int) {
  const DWORD* r = st.render;
  const D3DVIEWPORT9& v = st.viewport;
  bool depth = depthStencil != nullptr;
  // The shadow copies hold what GL was last given, and an exact match skips all the calls below.
  // Code that changes the masks or scissor itself must clear stateValid, as the clears and copies
  // do. Depth presence is compared too, because the depth and stencil tests depend on it.
  if (stateValid && pretransformed == appliedPretransformed && depth == appliedDepth &&
      memcmp(appliedRender, r, sizeof(appliedRender)) == 0 && memcmp(&appliedViewport, &v, sizeof(v)) == 0 &&
      memcmp(&appliedScissor, &st.scissor, sizeof(RECT)) == 0)
    return;
  memcpy(appliedRender, r, sizeof(appliedRender));
  appliedViewport = v;
  appliedScissor = st.scissor;
  appliedPretransformed = pretransformed;
  appliedDepth = depth;
  stateValid = true;
  // Y is passed on unflipped: GL's row 0 is the top row of the stored image. The same holds for
  // the scissor rectangle.
  glViewport((GLint)v.X, (GLint)v.Y, (GLsizei)v.Width, (GLsizei)v.Height);
  // Pre-transformed depth is already final, so MinZ and MaxZ must not scale it a second time.
  if (pretransformed) glDepthRange(0.0, 1.0);
  else glDepthRange(v.MinZ, v.MaxZ);
  if (r[D3DRS_SCISSORTESTENABLE]) {
    glEnable(GL_SCISSOR_TEST);
    // GL rejects negative sizes and would keep the old rectangle. An inverted rectangle becomes an
    // empty one, which draws nothing.
    glScissor(st.scissor.left, st.scissor.top, std::max<LONG>(0, st.scissor.right - st.scissor.left),
              std::max<LONG>(0, st.scissor.bottom - st.scissor.top));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  // Direct3D's clockwise faces are GL's front faces here.
  switch (r[D3DRS_CULLMODE]) {
    case D3DCULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case D3DCULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    default: glDisable(GL_CULL_FACE); break;
  }
  glPolygonMode(GL_FRONT_AND_BACK, r[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                   : r[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                          : GL_FILL);
  if (r[D3DRS_ZENABLE] && depthStencil) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(r[D3DRS_ZFUNC]));
    glDepthMask(r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  if (r[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    // Without separate alpha blending, the colour factors and operation also apply to alpha.
    if (r[D3DRS_SEPARATEALPHABLENDENABLE]) {
      glBlendFuncSeparate(BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND]),
                          BlendFactor(r[D3DRS_SRCBLENDALPHA]), BlendFactor(r[D3DRS_DESTBLENDALPHA]));
      glBlendEquationSeparate(BlendOp(r[D3DRS_BLENDOP]), BlendOp(r[D3DRS_BLENDOPALPHA]));
    } else {
      glBlendFunc(BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND]));
      glBlendEquation(BlendOp(r[D3DRS_BLENDOP]));
    }
  } else {
    glDisable(GL_BLEND);
  }
  if (r[D3DRS_STENCILENABLE] && depthStencil) {
    glEnable(GL_STENCIL_TEST);
    GLint ref = (GLint)(r[D3DRS_STENCILREF] & 0xFF);
    GLuint mask = r[D3DRS_STENCILMASK] & 0xFF;
    glStencilFuncSeparate(GL_FRONT, CompareFunc(r[D3DRS_STENCILFUNC]), ref, mask);
    glStencilOpSeparate(GL_FRONT, StencilOp(r[D3DRS_STENCILFAIL]), StencilOp(r[D3DRS_STENCILZFAIL]),
                        StencilOp(r[D3DRS_STENCILPASS]));
    // GL keeps stencil state for each side. Clockwise faces are the front and use the plain
    // states; the CCW states belong to the back. In one-sided mode the back is given the plain
    // states too, or it would keep those of an earlier two-sided draw.
    if (r[D3DRS_TWOSIDEDSTENCILMODE]) {
      glStencilFuncSeparate(GL_BACK, CompareFunc(r[D3DRS_CCW_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_BACK, StencilOp(r[D3DRS_CCW_STENCILFAIL]), StencilOp(r[D3DRS_CCW_STENCILZFAIL]),
                          StencilOp(r[D3DRS_CCW_STENCILPASS]));
    } else {
      glStencilFuncSeparate(GL_BACK, CompareFunc(r[D3DRS_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_BACK, StencilOp(r[D3DRS_STENCILFAIL]), StencilOp(r[D3DRS_STENCILZFAIL]),
                          StencilOp(r[D3DRS_STENCILPASS]));
    }
    glStencilMask(r[D3DRS_STENCILWRITEMASK] & 0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  DWORD cw = r[D3DRS_COLORWRITEENABLE];
  // Bits 0 to 3 stand for red, green, blue and alpha, so 7 writes colour and leaves alpha alone.
  glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);
}

// Common path of both draw calls. A non-null up means vertices in user memory, with upStride and
// upBytes describing them; otherwise the bound stream is used. The mutex is held throughout, and
// each exit after AcquireGl has to go through ReleaseGl or other threads would wait forever.
HRESULT Device::Draw(GLenum mode, GLsizei first, GLsizei count, const void* up, UINT upStride, UINT upBytes) {
  std::unique_lock<std::recursive_mutex> lock(shared->mutex);
  if (count <= 0) return D3D_OK;
  auto* vb = static_cast<VertexBuffer*>(st.stream);
  if (!up && !vb) return D3DERR_INVALIDCALL;
  AcquireGl(lock);
  BindTarget();
  bool pretransformed = false;
  Program* p = SelectProgram(pretransformed);
  if (!p) {
    ReleaseGl();
    return D3DERR_INVALIDCALL;
  }
  // Uniform values belong to a program and may be out of date after others have drawn. Zeroed
  // serials make its constant registers count as changed below.
  if (p != currentProgram) {
    glUseProgram(p->id);
    currentProgram = p;
    p->vsSerial = p->psSerial = 0;
  }
  ApplyDrawState(pretransformed, 0);
  // Uniforms of the layer.
  const D3DVIEWPORT9& v = st.viewport;
  if (p->vp >= 0) glUniform4f(p->vp, (float)v.X, (float)v.Y, (float)v.Width, (float)v.Height);
  // Clip space is 2 units wide, so a pixel is 2 / Width and half a pixel 1 / Width: 0.0015625 at
  // 640. The shader multiplies by w so that the shift survives the divide.
  if (p->fix >= 0) glUniform4f(p->fix, 1.0f / (float)v.Width, 1.0f / (float)v.Height, 0.0f, 0.0f);
  if (p->wvp >= 0) {
    D3DMATRIX wv, wvp;
    Multiply(st.world, st.view, wv);
    Multiply(wv, st.projection, wvp);
    // No transpose is needed: a row-vector matrix stored by rows has the same memory layout as the
    // column-vector matrix stored by columns that the shader multiplies with.
    glUniformMatrix4fv(p->wvp, 1, GL_FALSE, &wvp.m[0][0]);
  }
  // The reference stays in 0..255, the scale to which the shader rounds alpha before comparing.
  if (p->alphaTest >= 0)
    glUniform4f(p->alphaTest, st.render[D3DRS_ALPHATESTENABLE] ? 1.0f : 0.0f, (float)st.render[D3DRS_ALPHAFUNC],
                (float)(st.render[D3DRS_ALPHAREF] & 0xFF), 0.0f);
  if (p->tfactor >= 0) {
    // The factor is packed as alpha, red, green, blue: 0x80FF0000 becomes (1, 0, 0, 0.502).
    DWORD c = st.render[D3DRS_TEXTUREFACTOR];
    glUniform4f(p->tfactor, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                (c >> 24) / 255.0f);
  }
  // Constant registers, uploaded when they changed since this program last
  // drew: they keep their values across shader switches.
  bool vsDirty = p->vsSerial != vsSerial, psDirty = p->psSerial != psSerial;
  if (vsDirty || psDirty) {
    for (const Program::Uniform& u : p->uniforms) {
      // The vertex and pixel register files have serials of their own, so a change in one doesn't
      // upload the constants of the other.
      if (u.pixel ? !psDirty : !vsDirty) continue;
      const float* base = u.pixel ? psConst[u.reg] : vsConst[u.reg];
      // A matrix takes four registers in a row, and GL_TRUE makes each register a row of the GLSL
      // matrix.
      if (u.rows > 1) {
        glUniformMatrix4fv(u.location, 1, GL_TRUE, base);
      } else if (u.elements > 1 && u.columns == 4) {
        glUniform4fv(u.location, u.elements, base);
      } else {
        // Each array element fills a whole register even when it uses fewer than four components,
        // whereas GL expects narrow arrays tightly packed. They are therefore sent one by one:
        // element 1 of a float3 array at register 10 comes from register 11.
        for (int e = 0; e < u.elements; ++e) {
          const float* f = base + 4 * e;
          switch (u.columns) {
            case 1: glUniform1f(u.location + e, f[0]); break;
            case 2: glUniform2f(u.location + e, f[0], f[1]); break;
            case 3: glUniform3f(u.location + e, f[0], f[1], f[2]); break;
            default: glUniform4f(u.location + e, f[0], f[1], f[2], f[3]); break;
          }
        }
      }
    }
    p->vsSerial = vsSerial;
    p->psSerial = psSerial;
  }
  // Textures and their sampler states.
  for (uint32_t mask = p->samplerMask, unit = 0; mask; mask >>= 1, ++unit) {
    if (!(mask & 1)) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    // The cast also gives null for an empty slot or an object that isn't a Texture, and both get
    // the black texture.
    auto* t = dynamic_cast<Texture*>(st.textures[unit]);
    GLuint name = t ? t->Prepare() : blackTexture;
    glBindTexture(GL_TEXTURE_2D, name);
    const DWORD* s = st.sampler[unit];
    // Sampler objects belong to units, not textures, so their settings survive a change of texture
    // and are sent again only when the unit's states differ.
    if (!samplerValid[unit] || memcmp(samplerApplied[unit], s, sizeof(samplerApplied[unit])) != 0) {
      GLuint so = samplers[unit];
      glSamplerParameteri(so, GL_TEXTURE_WRAP_S, AddressMode(s[D3DSAMP_ADDRESSU]));
      glSamplerParameteri(so, GL_TEXTURE_WRAP_T, AddressMode(s[D3DSAMP_ADDRESSV]));
      bool magLinear = s[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
      glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
      glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, MinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER]));
      float bias;
      // The bias is a float stored bit for bit in a DWORD: 0x3F800000 means 1.0. A numeric
      // conversion would give a huge bias.
      memcpy(&bias, &s[D3DSAMP_MIPMAPLODBIAS], 4);
      glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, bias);
      DWORD b = s[D3DSAMP_BORDERCOLOR];
      float border[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f, (b & 0xFF) / 255.0f,
                         (b >> 24) / 255.0f};
      glSamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, border);
      memcpy(samplerApplied[unit], s, sizeof(samplerApplied[unit]));
      samplerValid[unit] = true;
    }
    glBindSampler(unit, samplers[unit]);
  }
  // Leaves unit 0 active, so that later texture binds outside this loop don't land on the last
  // unit used.
  glActiveTexture(GL_TEXTURE0);
  // Vertex layout.
  UINT stride;
  const std::vector<Element>* elements;
  auto* decl = static_cast<VertexDeclaration*>(st.declaration);
  if (decl) {
    elements = &decl->elements;
    stride = up ? upStride : st.streamStride;
  } else {
    // The element list is rebuilt only when the format changes. The stride computed with it isn't
    // used for drawing; that comes from the stream or the caller.
    if (st.fvf != cachedFvf) {
      cachedFvfElements = FvfElements(st.fvf, &cachedFvfStride);
      cachedFvf = st.fvf;
    }
    elements = &cachedFvfElements;
    stride = up ? upStride : st.streamStride;
  }
  GLuint buffer;
  uintptr_t base;
  if (up) {
    glBindBuffer(GL_ARRAY_BUFFER, upBuffer);
    // New storage for each call lets GL finish earlier draws from the old contents without
    // waiting.
    glBufferData(GL_ARRAY_BUFFER, upBytes, up, GL_STREAM_DRAW);
    buffer = upBuffer;
    base = 0;
  } else {
    buffer = vb->Prepare();
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    base = st.streamOffset;
  }
  // Pointers stay as they are while buffer, offset, stride and layout do.
  const void* layout = decl ? (const void*)decl : (const void*)(uintptr_t)(st.fvf | 0x80000000u);
  // GL records the buffer together with each pointer, so an unchanged set needs no calls.
  // User-memory draws always set theirs again.
  bool same = !up && attribs.buffer == buffer && attribs.base == base && attribs.stride == stride &&
              attribs.layout == layout;
  uint32_t enabled = attribs.enabled;
  if (!same) {
    enabled = 0;
    for (const Element& e : *elements) {
      glVertexAttribPointer((GLuint)e.location, e.size, e.type, e.normalized, (GLsizei)stride,
                            (const void*)(base + (uintptr_t)e.offset));
      enabled |= 1u << e.location;
    }
    // Storing 0 after a user-memory draw makes the next stream draw set its pointers afresh.
    attribs.buffer = up ? 0 : buffer;
    attribs.base = base;
    attribs.stride = stride;
    attribs.layout = layout;
  }
  // Only arrays whose state differs are switched. Arrays left on from another layout must go off,
  // or GL would fetch from stale pointers.
  for (int i = 0; i < 16; ++i) {
    bool want = (enabled >> i) & 1, have = (attribs.enabled >> i) & 1;
    if (want && !have) glEnableVertexAttribArray((GLuint)i);
    if (!want && have) glDisableVertexAttribArray((GLuint)i);
  }
  attribs.enabled = enabled;
  glDrawArrays(mode, first, count);
  ReleaseGl();
  return D3D_OK;
}

namespace {
// Converts a primitive count to vertices: 10 triangles are 30 in a list and 12 in a strip or fan.
// For strips and fans a count of 0 would still give 1 or 2 vertices, so callers test for zero
// themselves.
bool Primitive(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, GLsizei* vertices) {
  switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = (GLsizei)count; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *vertices = (GLsizei)count * 2; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = (GLsizei)count + 1; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = (GLsizei)count * 3; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = (GLsizei)count + 2; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = (GLsizei)count + 2; return true;
    default: return false;
  }
}
}  // namespace

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
  GLenum mode;
  GLsizei n;
  if (!Primitive(type, count, &mode, &n)) return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  {
    // The guard ends with this block, before Draw takes the lock, because the wait in AcquireGl
    // needs the mutex held just once.
    Guard g(shared->mutex);
    auto* vb = static_cast<VertexBuffer*>(st.stream);
    if (!vb || st.streamStride == 0) return D3DERR_INVALIDCALL;
    // The last vertex must end within the buffer: offset 0, start 4 and two listed triangles at
    // stride 28 need (4 + 6) * 28 = 280 bytes.
    if (st.streamOffset + (uint64_t)(start + (UINT)n) * st.streamStride > vb->data.size()) return D3DERR_INVALIDCALL;
  }
  return Draw(mode, (GLsizei)start, n, nullptr, 0, 0);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  GLenum mode;
  GLsizei n;
  if (!data || stride == 0 || !Primitive(type, count, &mode, &n)) return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  // Draw copies this many bytes from data into a GL buffer, so the caller's memory may be reused
  // on return.
  HRESULT hr = Draw(mode, 0, n, data, stride, (UINT)n * stride);
  // As in Direct3D, drawing from user memory unbinds stream 0.
  Guard g(shared->mutex);
  // This happens even when Draw failed; calls refused for bad arguments return earlier and keep
  // the stream.
  Drop(st.stream);
  st.stream = nullptr;
  st.streamOffset = st.streamStride = 0;
  return hr;
}

// --- Scenes, clears, copies, Present ----------------------------------------

HRESULT Device::BeginScene() {
  Guard g(shared->mutex);
  if (inScene) return D3DERR_INVALIDCALL;
  inScene = true;
  // The context isn't taken yet. The first GL call on this thread takes it, and ReleaseGl then
  // leaves it in place until EndScene.
  sceneThread = std::this_thread::get_id();
  return D3D_OK;
}

HRESULT Device::EndScene() {
  Guard g(shared->mutex);
  if (!inScene || sceneThread != std::this_thread::get_id()) return D3DERR_INVALIDCALL;
  // Must come before ReleaseGl, which does nothing while this thread's scene is open.
  inScene = false;
  // A scene without GL work never took the context and has nothing to give back.
  if (glBusy && glOwner == std::this_thread::get_id()) ReleaseGl();
  return D3D_OK;
}

namespace {
void ClearColor(D3DCOLOR c) {
  glClearColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f);
}
}  // namespace

// Clears are bounded by the viewport (and the scissor rectangle when the
// scissor test is on), and ignore the write masks of drawing.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  std::unique_lock<std::recursive_mutex> lock(shared->mutex);
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil) return D3DERR_INVALIDCALL;
  if (count && !rects) return D3DERR_INVALIDCALL;
  AcquireGl(lock);
  BindTarget();
  const D3DVIEWPORT9& v = st.viewport;
  // Right and bottom edges are exclusive, which makes width and height plain differences later.
  LONG x0 = (LONG)v.X, y0 = (LONG)v.Y, x1 = (LONG)(v.X + v.Width), y1 = (LONG)(v.Y + v.Height);
  if (st.render[D3DRS_SCISSORTESTENABLE]) {
    x0 = std::max(x0, st.scissor.left);
    y0 = std::max(y0, st.scissor.top);
    x1 = std::min(x1, st.scissor.right);
    y1 = std::min(y1, st.scissor.bottom);
  }
  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
  if (flags & D3DCLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
  if (flags & D3DCLEAR_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
  ClearColor(color);
  glClearDepth(z);
  glClearStencil((GLint)(stencil & 0xFF));
  // glClear obeys the write masks, so they are opened here. The next draw puts them back because
  // stateValid is cleared.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  stateValid = false;
  // glClear ignores the viewport, so the scissor test does the bounding, even when the caller has
  // it switched off.
  glEnable(GL_SCISSOR_TEST);
  // Clips one rectangle to the allowed area and skips it when nothing is left. In a viewport 640
  // wide, x from 600 to 700 clears 40 columns.
  auto clearRect = [&](LONG a0, LONG b0, LONG a1, LONG b1) {
    a0 = std::max(a0, x0);
    b0 = std::max(b0, y0);
    a1 = std::min(a1, x1);
    b1 = std::min(b1, y1);
    if (a1 <= a0 || b1 <= b0) return;
    glScissor(a0, b0, a1 - a0, b1 - b0);
    glClear(bits);
  };
  if (count == 0) clearRect(x0, y0, x1, y1);
  for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  ReleaseGl();
  return D3D_OK;
}

namespace {
// A colour in a 16- or 32-bit format, for fills of CPU surfaces.
uint32_t PackColor(D3DFORMAT f, D3DCOLOR c) {
  // Channels are cut to their top bits: 0xFFFF8000 in R5G6B5 is 31, 32, 0, packed as 0xFC00. The
  // grey weights add up to 256, so white stays 255. Formats not listed take the colour unchanged.
  uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (f) {
    case D3DFMT_R5G6B5: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case D3DFMT_A4R4G4B4: return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case D3DFMT_L8: return (r * 77 + g * 150 + b * 29) >> 8;
    default: return c;
  }
}
}  // namespace

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  auto* s = static_cast<Surface*>(surface);
  if (!s || s->pool != D3DPOOL_DEFAULT || s->kind == Surface::kDepth) return D3DERR_INVALIDCALL;
  std::unique_lock<std::recursive_mutex> lock(shared->mutex);
  RECT r = rect ? *rect : RECT{0, 0, s->width, s->height};
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, s->width);
  r.bottom = std::min<LONG>(r.bottom, s->height);
  if (r.right <= r.left || r.bottom <= r.top) return D3D_OK;
  // Surfaces that aren't render targets keep their pixels in memory and are filled there, without
  // the GL context. The dirty flag marks the level as changed since it was last sent to GL.
  if (!s->IsRenderTarget()) {
    Level* l = s->Cpu();
    const FormatInfo* info = FindFormat(s->format);
    // In UYVY two neighbouring pixels share their colour values, so one packed value per pixel
    // can't be written.
    if (!l || !info || info->uyvy) return D3DERR_INVALIDCALL;
    uint32_t v = PackColor(s->format, color);
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        memcpy(l->data.data() + (size_t)y * l->pitch + (size_t)x * info->bytesPerPixel, &v,
               (size_t)info->bytesPerPixel);
    l->dirty = true;
    return D3D_OK;
  }
  AcquireGl(lock);
  // A separate framebuffer is used so that the attachments remembered by BindTarget stay true.
  glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->GlTexture(),
                         s->kind == Surface::kLevel ? s->level : 0);
  stateValid = false;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
  ClearColor(color);
  glClear(GL_COLOR_BUFFER_BIT);
  // Detached again, because an attached texture stays alive in GL even after its name is deleted.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  ReleaseGl();
  return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
  auto* s = static_cast<Surface*>(renderTarget);
  auto* d = static_cast<Surface*>(destination);
  // There is no scaling: sizes must match. The two allowed formats have four bytes per pixel,
  // which the pitch division and the read format below rely on.
  if (!s || !d || !s->IsRenderTarget() || d->kind != Surface::kPlain || d->pool != D3DPOOL_SYSTEMMEM ||
      s->width != d->width || s->height != d->height ||
      (d->format != D3DFMT_A8R8G8B8 && d->format != D3DFMT_X8R8G8B8))
    return D3DERR_INVALIDCALL;
  std::unique_lock<std::recursive_mutex> lock(shared->mutex);
  AcquireGl(lock);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->GlTexture(),
                         s->kind == Surface::kLevel ? s->level : 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts the row length in pixels and the pitch is in bytes. It is set back to 0 afterwards
  // so that other reads aren't affected.
  glPixelStorei(GL_PACK_ROW_LENGTH, d->own.pitch / 4);
  // Row 0 is the top row on both sides, so no flip is needed. Reading into plain memory waits
  // until the GPU has finished drawing the target.
  glReadPixels(0, 0, s->width, s->height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, d->own.data.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  ReleaseGl();
  return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  auto* s = static_cast<Surface*>(source);
  auto* d = static_cast<Surface*>(dest);
  if (!s || !d || s == d || !d->IsRenderTarget() || s->pool != D3DPOOL_DEFAULT || s->kind == Surface::kDepth)
    return D3DERR_INVALIDCALL;
  std::unique_lock<std::recursive_mutex> lock(shared->mutex);
  RECT sr = sourceRect ? *sourceRect : RECT{0, 0, s->width, s->height};
  RECT dr = destRect ? *destRect : RECT{0, 0, d->width, d->height};
  AcquireGl(lock);
  GLuint temp = 0, src;
  if (s->IsRenderTarget()) {
    src = s->GlTexture();
  } else {
    // Off-screen or texture-level pixels go through a texture of their own;
    // UYVY turns into RGB on the way.
    Level* l = s->Cpu();
    const FormatInfo* info = FindFormat(s->format);
    if (!l || !info) {
      ReleaseGl();
      return D3DERR_INVALIDCALL;
    }
    Texture t(this, s->width, s->height, 1, 0, s->format, D3DPOOL_SYSTEMMEM);
    t.levels[0].data = l->data;
    t.levels[0].dirty = true;
    temp = t.Prepare();
    // Takes the GL name away from the local texture, which goes out of scope before the blit. From
    // here temp owns it and it is deleted after the copy.
    t.gl = 0;
    src = temp;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  // A temporary texture has just level 0, even when the source is a deeper level.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src,
                         s->kind == Surface::kLevel && !temp ? s->level : 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->GlTexture(),
                         d->kind == Surface::kLevel ? d->level : 0);
  stateValid = false;
  // The scissor test also cuts blits, and a rectangle left from drawing would clip the copy.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Both images are stored top row first, so the rectangles are used as they are. Filters other
  // than linear use nearest.
  glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, GL_COLOR_BUFFER_BIT,
                    filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (temp) glDeleteTextures(1, &temp);
  ReleaseGl();
  return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
  std::unique_lock<std::recursive_mutex> lock(shared->mutex);
  // During a scene its thread holds on to the context, so presenting is refused until EndScene.
  // The rectangles and window passed in are ignored: the whole back buffer goes to the device's
  // window.
  if (inScene) return D3DERR_INVALIDCALL;
  AcquireGl(lock);
  int w = backWidth, h = backHeight;
  // The size in real pixels can differ from the back buffer's, for instance on high-density
  // displays, and the blit stretches to fit: 640x480 fills 1280x960.
  SDL_GL_GetDrawableSize(window, &w, &h);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer->glTexture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  stateValid = false;
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The back buffer is stored top row first; the window's rows go bottom up.
  glBlitFramebuffer(0, 0, backWidth, backHeight, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The swap needs the context current on this thread, so it comes before ReleaseGl.
  SDL_GL_SwapWindow(window);
  ReleaseGl();
  return D3D_OK;
}

}  // namespace zp::d3d
