// D3DXCompileShader: HLSL through glslang's HLSL front end (DX9-compatible
// mode: sampler2D, tex2D, COLORn and POSITION semantics) to SPIR-V, then
// SPIRV-Cross to GLSL 3.30, and the constant table from the reflection.
//
// - Globals with register(cN) sit at byte offset 16 N of the global block,
//   so each constant keeps its device register; a constant without one gets
//   the next free place, as the HLSL packing rules give.
// - Vertex inputs take the attribute of their semantic; vertex outputs and
//   pixel inputs are renamed after their semantic (zk_v_COLOR0 ...) so that
//   they meet by semantic, whatever their HLSL names.
// - The vertex position gets Direct3D's half-pixel offset, the y flip and
//   GL's depth range; pixel shaders get the alpha test.
#include "d3d9_internal.h"

#if ENABLE_HLSL
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zp::d3d {

namespace {

// Turns HLSL source into GLSL and describes its constants in Direct3D terms. D3DXCompileShader
// checks the profile, builds the macro preamble and runs ToSpirv and then ToGlsl under one lock.
// ToGlsl renames the inputs and outputs, collects the constants with their registers and adds the
// code that adapts the shader to Direct3D's rules. The result leaves as a packed blob and, if
// asked for, a constant table whose setters write to the device's registers. Failures come back as
// text in the errors buffer.
class Buffer final : public RefCounted<ID3DXBuffer> {
 public:
  explicit Buffer(std::vector<uint8_t> d) : data(std::move(d)) {}
  void* GetBufferPointer() override { return data.data(); }
  DWORD GetBufferSize() override { return (DWORD)data.size(); }
  std::vector<uint8_t> data;
};

// The closing zero lets callers read the buffer as a C string. It counts in the size, so "abc"
// gives 4 bytes.
ID3DXBuffer* TextBuffer(const std::string& text) {
  std::vector<uint8_t> d(text.begin(), text.end());
  d.push_back(0);
  return new Buffer(std::move(d));
}

// A handle is a pointer to a name string inside constants. The vector must therefore stay
// unchanged after construction, and handles are good only as long as the table lives.
class ConstantTable final : public RefCounted<ID3DXConstantTable> {
 public:
  ConstantTable(bool pixel_, std::vector<ShaderConstant> c) : pixel(pixel_), constants(std::move(c)) {}

  HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "Zelkora";
    desc->Version = pixel ? D3DPS_VERSION(3, 0) : D3DVS_VERSION(3, 0);
    desc->Constants = (UINT)constants.size();
    return D3D_OK;
  }

  HRESULT GetConstantDesc(D3DXHANDLE h, D3DXCONSTANT_DESC* desc, UINT* count) override {
    const ShaderConstant* c = Find(h);
    if (!c || !count) return D3DERR_INVALIDCALL;
    // The description is optional: with a null desc or a count of 0 the call only reports that the
    // handle names one constant.
    if (desc && *count >= 1) {
      memset(desc, 0, sizeof(*desc));
      desc->Name = c->name.c_str();
      desc->RegisterSet = c->set;
      desc->RegisterIndex = (UINT)c->registerIndex;
      desc->RegisterCount = (UINT)c->registerCount;
      // Rows are tested before columns, since a matrix has more than one of both and would
      // otherwise pass for a vector.
      desc->Class = c->set == D3DXRS_SAMPLER ? D3DXPC_OBJECT
                    : c->rows > 1           ? D3DXPC_MATRIX_COLUMNS
                    : c->columns > 1        ? D3DXPC_VECTOR
                                            : D3DXPC_SCALAR;
      desc->Type = c->set == D3DXRS_SAMPLER ? D3DXPT_SAMPLER2D : D3DXPT_FLOAT;
      desc->Rows = (UINT)c->rows;
      desc->Columns = (UINT)c->columns;
      desc->Elements = (UINT)c->elements;
      // Four bytes per float: a 4 x 4 matrix gives 4 * 4 * 1 * 4 = 64.
      desc->Bytes = (UINT)(c->rows * c->columns * c->elements * 4);
    }
    *count = 1;
    return D3D_OK;
  }

  D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
    // There are no nested constants, so a parent handle finds nothing.
    if (parent || index >= constants.size()) return nullptr;
    return constants[index].name.c_str();
  }

  D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) override {
    if (parent || !name) return nullptr;
    const ShaderConstant* c = Find(name);
    return c ? c->name.c_str() : nullptr;
  }

  UINT GetSamplerIndex(D3DXHANDLE h) override {
    const ShaderConstant* c = Find(h);
    return c && c->set == D3DXRS_SAMPLER ? (UINT)c->registerIndex : (UINT)-1;
  }

  HRESULT SetDefaults(IDirect3DDevice9*) override { return D3D_OK; }

  HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE h, float value) override {
    return SetFloatArray(device, h, &value, 1);
  }

  // Scalars and vectors take one register each (an array one per element);
  // vectors and matrices fill their registers four floats at a time.
  HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE h, const float* values, UINT count) override {
    const ShaderConstant* c = Find(h);
    if (!device || !values || !c || c->set != D3DXRS_FLOAT4) return D3DERR_INVALIDCALL;
    // A float array puts one value in each register and a float2 array two, the rest being zero.
    // Eight values for float2 a[4] fill four registers. A matrix takes four floats per register in
    // the order given, without the transposing that SetMatrix does.
    int perRegister = c->rows > 1 ? 4 : c->columns;
    // Rounded up so that a last, partly filled register is written too, and capped so that surplus
    // values do not run into the next constant.
    int registers = std::min<int>(c->registerCount, (int)((count + (UINT)perRegister - 1) / (UINT)perRegister));
    UINT used = 0;
    for (int r = 0; r < registers; ++r) {
      float reg[4] = {0, 0, 0, 0};
      for (int k = 0; k < perRegister && used < count; ++k) reg[k] = values[used++];
      HRESULT hr = Write(device, (UINT)(c->registerIndex + r), reg);
      // Registers written before the failure keep their new values.
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  }

  HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE h, const D3DXVECTOR4* v) override {
    const ShaderConstant* c = Find(h);
    if (!device || !v || !c || c->set != D3DXRS_FLOAT4) return D3DERR_INVALIDCALL;
    // All four components are written whatever the constant's width, and only to its first
    // register, even for an array.
    float reg[4] = {v->x, v->y, v->z, v->w};
    return Write(device, (UINT)c->registerIndex, reg);
  }

  // Column-major (the HLSL default): register i holds column i.
  HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE h, const D3DXMATRIX* m) override {
    const ShaderConstant* c = Find(h);
    if (!device || !m || !c || c->set != D3DXRS_FLOAT4) return D3DERR_INVALIDCALL;
    // Stops at the constant's own registers, so a matrix that has fewer than four leaves the
    // following constant alone.
    for (int i = 0; i < std::min(4, c->registerCount); ++i) {
      float reg[4] = {m->m[0][i], m->m[1][i], m->m[2][i], m->m[3][i]};
      HRESULT hr = Write(device, (UINT)(c->registerIndex + i), reg);
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  }

 private:
  // Accepts both a handle from this table and a plain name, as the D3DX calls do. The pointer test
  // settles a handle at once, and the text comparison finds a name held elsewhere.
  const ShaderConstant* Find(D3DXHANDLE h) const {
    if (!h) return nullptr;
    for (const ShaderConstant& c : constants)
      if (c.name.c_str() == h || c.name == h) return &c;
    return nullptr;
  }
  // Vertex and pixel shaders have separate register files, so the stage chosen at construction
  // decides which one is written.
  HRESULT Write(IDirect3DDevice9* device, UINT reg, const float* v) {
    return pixel ? device->SetPixelShaderConstantF(reg, v, 1) : device->SetVertexShaderConstantF(reg, v, 1);
  }

  bool pixel;
  std::vector<ShaderConstant> constants;
};

// Names must match exactly, case included. On failure *pixel is left as it was.
bool ParseProfile(const char* profile, bool* pixel) {
  static const char* kVertex[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0"};
  static const char* kPixel[] = {"ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"};
  if (!profile) return false;
  for (const char* p : kVertex)
    if (strcmp(profile, p) == 0) return *pixel = false, true;
  for (const char* p : kPixel)
    if (strcmp(profile, p) == 0) return *pixel = true, true;
  return false;
}

// "COLOR" -> "COLOR0", "texcoord1" -> "TEXCOORD1", "SV_Target" -> "COLOR0".
std::string NormalSemantic(const char* s) {
  std::string u;
  for (const char* p = s ? s : ""; *p; ++p) u += (char)toupper((unsigned char)*p);
  if (u.rfind("SV_", 0) == 0) u = u.substr(3);
  if (u.rfind("TARGET", 0) == 0) u = "COLOR" + u.substr(6);
  // A missing semantic ends up as "0", which SemanticLocation does not know, so a vertex input
  // without one is refused.
  if (u.empty() || !isdigit((unsigned char)u.back())) u += '0';
  return u;
}

bool IsPosition(const std::string& semantic) { return semantic == "POSITION0"; }

// Declarations go ahead of main because GLSL needs them before their use. Text without a main
// comes back unchanged.
std::string InsertBeforeMain(const std::string& glsl, const std::string& text) {
  size_t at = glsl.find("void main()");
  if (at == std::string::npos) return glsl;
  return glsl.substr(0, at) + text + glsl.substr(at);
}

// Appends code at the end of main(), the last function of SPIRV-Cross's text.
std::string AppendToMain(const std::string& glsl, const std::string& text) {
  size_t at = glsl.rfind('}');
  if (at == std::string::npos) return glsl;
  return glsl.substr(0, at) + text + glsl.substr(at);
}

#if ENABLE_HLSL

struct GlslangProcess {
  GlslangProcess() { glslang::InitializeProcess(); }
  ~GlslangProcess() { glslang::FinalizeProcess(); }
};

// One lock for all compilations, held by D3DXCompileShader across both stages. A local static is
// built on first use, even if several threads arrive together.
std::mutex& CompilerLock() {
  static std::mutex m;
  return m;
}

bool ToSpirv(const std::string& source, const std::string& preamble, const char* entry, bool pixel,
             std::vector<unsigned>* spirv, std::string* log) {
  // glslang is started once, on the first compilation, and shut down when the program exits.
  static GlslangProcess process;
  EShLanguage stage = pixel ? EShLangFragment : EShLangVertex;
  glslang::TShader shader(stage);
  const char* text = source.c_str();
  int length = (int)source.size();
  shader.setStringsWithLengths(&text, &length, 1);
  shader.setPreamble(preamble.c_str());
  shader.setEntryPoint(entry);
  shader.setSourceEntryPoint(entry);
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  // Makes glslang write the HLSL semantics into the SPIR-V. ToGlsl reads them from there, and
  // without them it could neither name nor place inputs and outputs.
  shader.setEnvTargetHlslFunctionality1();
  shader.setHlslIoMapping(true);
  shader.setAutoMapBindings(true);
  shader.setAutoMapLocations(true);
  EShMessages messages =
      (EShMessages)(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
  if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
    *log = shader.getInfoLog();
    return false;
  }
  // Declared after the shader so that it is destroyed first: a glslang program must go before the
  // shaders linked into it.
  glslang::TProgram program;
  program.addShader(&shader);
  // The automatic bindings and locations requested above are assigned in mapIO, so it has to run
  // before the SPIR-V is written.
  if (!program.link(messages) || !program.mapIO()) {
    *log = program.getInfoLog();
    return false;
  }
  glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv);
  return true;
}

// Destroying the context frees the compiler, the resource lists and the strings made from it, so
// the early returns in ToGlsl need no cleanup.
struct SpvcContext {
  spvc_context ctx = nullptr;
  ~SpvcContext() {
    if (ctx) spvc_context_destroy(ctx);
  }
};

// Names and decorations have to be changed before the compile call, as the text is generated from
// them. On failure *log holds the reason, and code may already contain some constants.
bool ToGlsl(const std::vector<unsigned>& spirv, bool pixel, ShaderCode* code, std::string* log) {
  SpvcContext holder;
  spvc_context_create(&holder.ctx);
  spvc_context ctx = holder.ctx;
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  if (spvc_context_parse_spirv(ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS) {
    *log = spvc_context_get_last_error_string(ctx);
    return false;
  }
  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(compiler, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  // The constant block becomes an ordinary struct uniform, so its members can be set by names such
  // as zk_vc.name, which is what glName holds.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS,
                                 SPVC_TRUE);
  spvc_compiler_install_compiler_options(compiler, options);
  // GLSL 3.30 has no separate textures and samplers, so each pair in use is joined into one
  // sampler before the text is made.
  spvc_compiler_build_combined_image_samplers(compiler);

  spvc_resources resources = nullptr;
  spvc_compiler_create_shader_resources(compiler, &resources);
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  std::string positionName, colourOut;

  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    std::string sem = NormalSemantic(spvc_compiler_get_decoration_string(compiler, list[i].id,
                                                                         SpvDecorationHlslSemanticGOOGLE));
    if (pixel) {
      spvc_compiler_set_name(compiler, list[i].id, ("zk_v_" + sem).c_str());
      // Without a location the stages link by name, so this name must equal the one given to the
      // vertex outputs below.
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
    } else {
      // The number comes from the same table as AttributeLocation: TEXCOORD1 is read from
      // attribute 4.
      int location = SemanticLocation(sem);
      if (location < 0) {
        *log = "unsupported vertex input semantic " + sem;
        return false;
      }
      spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, (unsigned)location);
      spvc_compiler_set_name(compiler, list[i].id, ("zk_a_" + sem).c_str());
    }
  }
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    std::string sem = NormalSemantic(spvc_compiler_get_decoration_string(compiler, list[i].id,
                                                                         SpvDecorationHlslSemanticGOOGLE));
    if (pixel) {
      if (sem.rfind("COLOR", 0) != 0) {
        *log = "unsupported pixel output semantic " + sem;
        return false;
      }
      std::string name = "zk_o_" + sem;
      spvc_compiler_set_name(compiler, list[i].id, name.c_str());
      // The number after the five letters of COLOR is the render target, so COLOR2 goes to
      // location 2.
      spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, (unsigned)atoi(sem.c_str() + 5));
      if (sem == "COLOR0") colourOut = name;
    } else if (IsPosition(sem)) {
      // The position stays an ordinary variable here. The code added at the end of main copies it
      // to gl_Position, so a vertex shader without it is refused below.
      positionName = "zk_pos";
      spvc_compiler_set_name(compiler, list[i].id, positionName.c_str());
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
    } else {
      spvc_compiler_set_name(compiler, list[i].id, ("zk_v_" + sem).c_str());
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
    }
  }
  if (!pixel && positionName.empty()) {
    *log = "vertex shader writes no POSITION";
    return false;
  }

  // The global constants: one register per 16 bytes of the block.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    // A uniform of one name has one type across the stages of a program.
    const char* blockName = pixel ? "zk_pc" : "zk_vc";
    spvc_compiler_set_name(compiler, list[i].id, blockName);
    spvc_compiler_set_name(compiler, list[i].base_type_id, pixel ? "zk_ps_constants" : "zk_vs_constants");
    spvc_type block = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
    unsigned members = spvc_type_get_num_member_types(block);
    for (unsigned m = 0; m < members; ++m) {
      spvc_type_id memberId = spvc_type_get_member_type(block, m);
      spvc_type member = spvc_compiler_get_type_handle(compiler, memberId);
      unsigned offset = 0;
      spvc_compiler_type_struct_member_offset(compiler, block, m, &offset);
      const char* name = spvc_compiler_get_member_name(compiler, list[i].base_type_id, m);
      spvc_basetype base = spvc_type_get_basetype(member);
      // The table's setters write float registers only, so integer and boolean constants are
      // refused here.
      if (base != SPVC_BASETYPE_FP32) {
        *log = std::string("unsupported constant type of ") + name;
        return false;
      }
      ShaderConstant c;
      c.name = name;
      c.glName = std::string(blockName) + "." + name;
      c.set = D3DXRS_FLOAT4;
      c.columns = (int)spvc_type_get_vector_size(member);
      c.rows = (int)spvc_type_get_columns(member);
      // Scalars and vectors have one column in SPIRV-Cross's terms, so a float3 already stands as
      // 1 row and 3 columns. Only matrices need the two exchanged.
      if (c.rows > 1) std::swap(c.rows, c.columns);
      c.elements = spvc_type_get_num_array_dimensions(member) ? (int)spvc_type_get_array_dimension(member, 0) : 1;
      // A constant at byte 80 sits in register 5.
      c.registerIndex = (int)(offset / 16);
      // An array of two 4 x 4 matrices takes 2 * 4 = 8 registers, and float4 a[3] takes 3.
      c.registerCount = c.elements * std::max(1, c.rows > 1 ? c.columns : 1);
      // The setters write whole registers, so a constant at byte 8 would be overwritten together
      // with its neighbour.
      if (offset % 16) {
        *log = "constant " + c.name + " does not start a register";
        return false;
      }
      code->constants.push_back(c);
    }
  }
  // Samplers: register sN is binding N.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    ShaderConstant c;
    c.name = list[i].name;
    c.glName = spvc_compiler_get_name(compiler, list[i].id);
    c.set = D3DXRS_SAMPLER;
    c.registerIndex = (int)spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
    c.registerCount = 1;
    c.rows = c.columns = c.elements = 1;
    code->constants.push_back(c);
  }
  const char* text = nullptr;
  if (spvc_compiler_compile(compiler, &text) != SPVC_SUCCESS) {
    *log = spvc_context_get_last_error_string(ctx);
    return false;
  }
  // Copied now, because the text belongs to the context, which is destroyed on return.
  std::string glsl = text;
  if (pixel) {
    // zk_at holds the switch in x, the D3DCMPFUNC value in y and the reference on a 0..255 scale
    // in z. Alpha is rounded to a whole step first, so equality works: 0.5 becomes 128, which
    // passes "greater" against 127 but not against 128. Function 1, never, matches no term and
    // discards.
    static const char* kAlphaTest =
        "uniform vec4 zk_at;\n"
        "void zk_alpha_test(float a) {\n"
        "  if (zk_at.x < 0.5) return;\n"
        "  float v = floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5);\n"
        "  int f = int(zk_at.y);\n"
        "  bool pass = f == 8 || (f == 2 && v < zk_at.z) || (f == 3 && v == zk_at.z) || (f == 4 && v <= zk_at.z) ||\n"
        "              (f == 5 && v > zk_at.z) || (f == 6 && v != zk_at.z) || (f == 7 && v >= zk_at.z);\n"
        "  if (!pass) discard;\n"
        "}\n";
    glsl = InsertBeforeMain(glsl, kAlphaTest);
    // The test comes last, when the output has its final alpha. A shader that does not write
    // COLOR0 gets no test.
    if (!colourOut.empty()) glsl = AppendToMain(glsl, "    zk_alpha_test(" + colourOut + ".a);\n");
  } else {
    glsl = InsertBeforeMain(glsl, "uniform vec4 zk_fix;\n");
    // The offsets are multiplied by w so that they keep their size after the division by w. Depth
    // 0..w becomes -w..w: z = 0 gives -w and z = w gives w.
    glsl = AppendToMain(glsl,
                        "    gl_Position = zk_pos;\n"
                        "    gl_Position.x += zk_fix.x * gl_Position.w;\n"
                        "    gl_Position.y = -gl_Position.y + zk_fix.y * gl_Position.w;\n"
                        "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n");
  }
  code->glsl = glsl;
  code->pixel = pixel;
  return true;
}

#endif

}  // namespace

}  // namespace zp::d3d

HRESULT WINAPI D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                                 LPCSTR function, LPCSTR profile, DWORD flags, ID3DXBuffer** shader,
                                 ID3DXBuffer** errors, ID3DXConstantTable** constants) {
  using namespace zp::d3d;
  // Cleared before any check, so a failed call leaves null pointers rather than old values.
  if (shader) *shader = nullptr;
  if (errors) *errors = nullptr;
  if (constants) *constants = nullptr;
  bool pixel = false;
  if (!source || !function || !shader) return D3DERR_INVALIDCALL;
  if (!ParseProfile(profile, &pixel)) {
    if (errors) *errors = TextBuffer(std::string("unknown profile ") + (profile ? profile : "(null)"));
    return E_FAIL;
  }
#if ENABLE_HLSL
  std::string preamble;
  // The list ends at an entry with a null name. A macro without a definition is defined as empty.
  for (const D3DXMACRO* d = defines; d && d->Name; ++d) {
    preamble += "#define ";
    preamble += d->Name;
    preamble += ' ';
    preamble += d->Definition ? d->Definition : "";
    preamble += '\n';
  }
  // A length of 0 means that the source ends at its zero byte.
  std::string text(source, length ? length : strlen(source));
  std::vector<unsigned> spirv;
  std::string log;
  ShaderCode code;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(CompilerLock());
    ok = ToSpirv(text, preamble, function, pixel, &spirv, &log) && ToGlsl(spirv, pixel, &code, &log);
  }
  if (!ok) {
    if (errors) *errors = TextBuffer(log);
    return E_FAIL;
  }
  *shader = new Buffer(PackShader(code));
  // The table gets its own copy of the constants, so it does not depend on the blob, which carries
  // them as well.
  if (constants) *constants = new ConstantTable(pixel, code.constants);
  return D3D_OK;
#else
  // The profile has already been checked by now, so an unknown one gives its own message in this
  // build too.
  if (errors) *errors = TextBuffer("built without an HLSL compiler");
  return E_NOTIMPL;
#endif
}
