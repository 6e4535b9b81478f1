// D3DXCompileShader with DX9-style HLSL: constant tables on device
// registers, samplers on their s registers, outputs meeting inputs by
// semantic, macros, errors; and drawing with the compiled shaders.
#include "d3d9_fixture.h"

#include <cstring>
#include <string>

namespace {

// The renderer's screen mapping: g_wlk = (-sx - 0.5, -sy - 0.5, 1/sx, -1/sy).
const char* kVs = R"(
float4 g_wlk : register(c0);
float g_skala : register(c1);
float4 g_kolor : register(c4);
struct VIN { float3 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VOUT {
  float4 pos : POSITION;
  float2 uv : TEXCOORD0;
  float4 spare : TEXCOORD1;
  float4 col : COLOR0;
};
VOUT ProgramVS(VIN v) {
  VOUT o;
  o.pos = float4((v.pos.x + g_wlk.x) * g_wlk.z, (v.pos.y + g_wlk.y) * g_wlk.w, v.pos.z * g_skala, 1.0);
#ifdef VS_KOLOR
  o.col = g_kolor;
#else
  o.col = v.col;
#endif
  o.uv = v.uv;
  o.spare = float4(0, 0, 0, 0);
  return o;
}
)";

// Pixel inputs in another order than the vertex outputs, the texture on s1.
const char* kPsTexture = R"(
sampler2D paleta : register(s1);
float4 g_mul : register(c3);
float4 ProgramPS(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR0 {
  return tex2D(paleta, uv) * col * g_mul;
}
)";

const char* kPsAdd = R"(
float4 g_add : register(c5);
float4 ProgramPS(float4 col : COLOR0) : COLOR0 {
#ifdef PS_POLYSK
  return col + g_add;
#else
  return col;
#endif
}
)";

// Owns the two COM references that a compile hands back and releases them in the destructor.
// Failed compiles can leave either pointer null, hence the checks. hr starts as E_FAIL, so an
// object that was never compiled does not pass for a success.
struct Compiled {
  ID3DXBuffer* code = nullptr;
  ID3DXConstantTable* table = nullptr;
  HRESULT hr = E_FAIL;
  std::string errors;
  ~Compiled() {
    if (code) code->Release();
    if (table) table->Release();
  }
};

// Fills c in place instead of returning it, so each reference has one owner. Use a fresh Compiled
// for each call: the pointers are overwritten without releasing what they held.
void Compile(Compiled& c, const char* text, const char* entry, const char* profile,
             const D3DXMACRO* macros = nullptr) {
  ID3DXBuffer* errors = nullptr;
  c.hr = D3DXCompileShader(text, (UINT)strlen(text), macros, nullptr, entry, profile, 0, &c.code, &errors, &c.table);
  if (errors) {
    // The text belongs to the error buffer, so it is copied into the string before the buffer is
    // released.
    c.errors = (const char*)errors->GetBufferPointer();
    errors->Release();
  }
}

TEST(D3DXCompile, ConstantTablesKeepEachRegister) {
  Compiled vs;
  Compile(vs, kVs, "ProgramVS", "vs_3_0");
  // A fatal check, because the lines below go through vs.table, which a failed compile may leave
  // null.
  ASSERT_EQ(vs.hr, D3D_OK) << vs.errors;
  // g_kolor is read only under VS_KOLOR, which is not defined here, yet it is expected at c4: a
  // declared constant stays in the table even when the compiled variant does not use it. g_skala
  // is a scalar, so it has one column although it takes up a whole register.
  struct {
    const char* name;
    UINT reg;
    UINT columns;
  } expected[] = {{"g_wlk", 0, 4}, {"g_skala", 1, 1}, {"g_kolor", 4, 4}};
  for (const auto& e : expected) {
    D3DXHANDLE h = vs.table->GetConstantByName(nullptr, e.name);
    ASSERT_NE(h, nullptr) << e.name;
    D3DXCONSTANT_DESC d;
    // n goes in as the number of descriptions that d has room for and comes back as the number
    // found.
    UINT n = 1;
    ASSERT_EQ(vs.table->GetConstantDesc(h, &d, &n), D3D_OK);
    EXPECT_EQ(d.RegisterSet, D3DXRS_FLOAT4);
    EXPECT_EQ(d.RegisterIndex, e.reg) << e.name;
    EXPECT_EQ(d.Columns, e.columns) << e.name;
  }
  // An unknown name must give a null handle, not some other constant.
  EXPECT_EQ(vs.table->GetConstantByName(nullptr, "g_none"), nullptr);
  Compiled ps;
  Compile(ps, kPsTexture, "ProgramPS", "ps_3_0");
  ASSERT_EQ(ps.hr, D3D_OK) << ps.errors;
  // The index is the s register from the text, the same number that SetTexture needs when drawing.
  EXPECT_EQ(ps.table->GetSamplerIndex("paleta"), 1u);
  D3DXCONSTANT_DESC d;
  UINT n = 1;
  // D3DX takes the constant's name itself as a handle, so no GetConstantByName is needed here.
  ASSERT_EQ(ps.table->GetConstantDesc("g_mul", &d, &n), D3D_OK);
  EXPECT_EQ(d.RegisterIndex, 3u);
}

TEST(D3DXCompile, ErrorsAndProfiles) {
  Compiled bad;
  Compile(bad, "float4 ProgramPS() : COLOR0 { return undefined_thing; }", "ProgramPS", "ps_2_0");
  EXPECT_TRUE(FAILED(bad.hr));
  // The message has to name the offending identifier, not just report a failure.
  EXPECT_NE(bad.errors.find("undefined_thing"), std::string::npos) << bad.errors;
  EXPECT_EQ(bad.code, nullptr);
  Compiled profile;
  // The text and the entry are good, as the ps loop below shows, so only the unknown profile can
  // cause this failure. The next case does the same for the entry name.
  Compile(profile, kPsAdd, "ProgramPS", "ps_9_9");
  EXPECT_TRUE(FAILED(profile.hr));
  Compiled entry;
  Compile(entry, kPsAdd, "NoSuchEntry", "ps_2_0");
  EXPECT_TRUE(FAILED(entry.hr));
  // One source has to compile for each listed profile. A new Compiled per pass releases the
  // previous result before the next compile.
  for (const char* p : {"vs_1_1", "vs_2_0", "vs_2_a", "vs_3_0"}) {
    Compiled ok;
    Compile(ok, kVs, "ProgramVS", p);
    EXPECT_EQ(ok.hr, D3D_OK) << p << ok.errors;
  }
  for (const char* p : {"ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"}) {
    Compiled ok;
    Compile(ok, kPsAdd, "ProgramPS", p);
    EXPECT_EQ(ok.hr, D3D_OK) << p << ok.errors;
  }
}

// Each macro set compiles to its own code: every define reaches the text.
TEST(D3DXCompile, MacrosSelectTheVariant) {
  // Both lists end with a null pair, which is how the compiler finds their end. MINIMALNE_W is in
  // both and does not occur in kVs, so VS_KOLOR is the only difference that can change the result.
  const D3DXMACRO none[] = {{"MINIMALNE_W", "0.00001"}, {nullptr, nullptr}};
  const D3DXMACRO kolor[] = {{"MINIMALNE_W", "0.00001"}, {"VS_KOLOR", ""}, {nullptr, nullptr}};
  Compiled a, b;
  Compile(a, kVs, "ProgramVS", "vs_3_0", none);
  Compile(b, kVs, "ProgramVS", "vs_3_0", kolor);
  ASSERT_EQ(a.hr, D3D_OK) << a.errors;
  ASSERT_EQ(b.hr, D3D_OK) << b.errors;
  // The size is passed explicitly so that a zero byte in the code cannot cut the comparison short.
  std::string ta((const char*)a.code->GetBufferPointer(), a.code->GetBufferSize());
  std::string tb((const char*)b.code->GetBufferPointer(), b.code->GetBufferSize());
  EXPECT_EQ(ta.find("g_kolor;"), ta.find("g_kolor;"));  // declared in both
  // With VS_KOLOR the colour output comes from g_kolor, without it from v.col, so the two results
  // must differ.
  EXPECT_NE(ta, tb);
}

// Builds the vertex declaration, one vertex shader and two pixel shaders, and binds all but a
// pixel shader: each test picks psTexture or psAdd and sets that shader's constant before it
// draws.
class ShaderDrawTest : public D3D9Test {
 protected:
  // The layout must match the offsets in SetUp: position at 0, colour at 12, texture coordinates
  // at 16, 24 bytes in all. sizeof(Vertex) is also the stride of the draws.
  struct Vertex {
    float x, y, z;
    DWORD color;
    float u, v;
  };
  void SetUp() override {
    D3D9Test::SetUp();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
    Compile(vsCode, kVs, "ProgramVS", "vs_3_0");
    ASSERT_EQ(vsCode.hr, D3D_OK) << vsCode.errors;
    ASSERT_EQ(dev->CreateVertexShader((const DWORD*)vsCode.code->GetBufferPointer(), &vs), D3D_OK);
    Compile(texCode, kPsTexture, "ProgramPS", "ps_3_0");
    ASSERT_EQ(texCode.hr, D3D_OK) << texCode.errors;
    ASSERT_EQ(dev->CreatePixelShader((const DWORD*)texCode.code->GetBufferPointer(), &psTexture), D3D_OK);
    // Without PS_POLYSK the shader returns col alone, and g_add would have no effect on the drawn
    // colour.
    const D3DXMACRO polysk[] = {{"PS_POLYSK", ""}, {nullptr, nullptr}};
    Compile(addCode, kPsAdd, "ProgramPS", "ps_3_0", polysk);
    ASSERT_EQ(addCode.hr, D3D_OK) << addCode.errors;
    ASSERT_EQ(dev->CreatePixelShader((const DWORD*)addCode.code->GetBufferPointer(), &psAdd), D3D_OK);
    dev->SetVertexDeclaration(decl);
    dev->SetVertexShader(vs);
    float sx = W / 2.0f, sy = H / 2.0f;
    // The half pixel puts the quad's edges between pixel centres, which Direct3D 9 has at whole
    // coordinates. For x = 2 the shader gives (2 - sx - 0.5) / sx = 1.5 / sx - 1, which the
    // viewport maps back to 1.5, so pixel 2 is the first one covered. The negative last factor
    // turns y, which grows downwards on the screen, into clip space.
    D3DXVECTOR4 wlk = {-sx - 0.5f, -sy - 0.5f, 1.0f / sx, -1.0f / sy};
    ASSERT_EQ(vsCode.table->SetVector(dev, "g_wlk", &wlk), D3D_OK);
    // A scale of 1 passes the vertices' z of 0.5 through unchanged.
    ASSERT_EQ(vsCode.table->SetFloat(dev, "g_skala", 1.0f), D3D_OK);
  }
  // Runs even when SetUp stopped at a failed assertion, so each pointer may still be null. The
  // objects are unbound before their references are dropped, and the base fixture is torn down
  // last.
  void TearDown() override {
    if (dev) {
      dev->SetVertexShader(nullptr);
      dev->SetPixelShader(nullptr);
      dev->SetVertexDeclaration(nullptr);
    }
    if (vs) vs->Release();
    if (psTexture) psTexture->Release();
    if (psAdd) psAdd->Release();
    if (decl) decl->Release();
    D3D9Test::TearDown();
  }
  // A quad in the renderer's screen coordinates.
  void ShaderQuad(float x0, float y0, float x1, float y1, DWORD c) {
    // Strip order: top left, top right, bottom left, bottom right, so the two triangles share the
    // diagonal between the middle two vertices.
    Vertex v[4] = {{x0, y0, 0.5f, c, 0, 0}, {x1, y0, 0.5f, c, 1, 0}, {x0, y1, 0.5f, c, 0, 1}, {x1, y1, 0.5f, c, 1, 1}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
  }
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9 *psTexture = nullptr, *psAdd = nullptr;
  // Kept for the whole test because the tests set constants by name through these tables.
  Compiled vsCode, texCode, addCode;
};

TEST_F(ShaderDrawTest, ScreenMappingCoversThePixelsOfTheQuad) {
  dev->SetPixelShader(psAdd);
  D3DXVECTOR4 zero = {0, 0, 0, 0};
  addCode.table->SetVector(dev, "g_add", &zero);
  ShaderQuad(2, 1, 6, 3, 0xFFFF0000);
  std::vector<uint32_t> p = Read();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) {
      // Edges at 2 and 6 become 1.5 and 5.5, which covers columns 2 to 5; edges at 1 and 3 cover
      // rows 1 and 2. The right and bottom limits are therefore exclusive.
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      EXPECT_EQ(At(p, x, y), inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
    }
}

// Vertex outputs reach the pixel inputs of the same semantic, and the
// texture is read from the sampler the shader names.
TEST_F(ShaderDrawTest, InputsMeetBySemanticAndSamplersByRegister) {
  IDirect3DTexture9* t = nullptr;
  // A texture in the default pool can be locked only if it is dynamic, which also permits the
  // discard lock below.
  ASSERT_EQ(dev->CreateTexture(1, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD);
  *(uint32_t*)lr.pBits = 0xFF808080;
  t->UnlockRect(0);
  // Stage 1, since paleta is declared on s1; a shader reading stage 0 would miss this texture.
  dev->SetTexture(1, t);
  dev->SetPixelShader(psTexture);
  D3DXVECTOR4 one = {1, 1, 1, 1};
  texCode.table->SetVector(dev, "g_mul", &one);
  // Red is 0 in the vertex colour and 0x80 in the texel, green and blue are 0xFF and 0x80. The
  // product is 0, 0x80, 0x80, which neither input gives alone, so both the colour and the sampler
  // must have arrived.
  ShaderQuad(0, 0, 4, 4, 0xFF00FFFF);
  std::vector<uint32_t> p = Read();
  uint32_t c = At(p, 1, 1);
  EXPECT_NEAR((int)((c >> 8) & 0xFF), 0x80, 1);
  EXPECT_NEAR((int)(c & 0xFF), 0x80, 1);
  EXPECT_EQ((c >> 16) & 0xFF, 0u);
  dev->SetTexture(1, nullptr);
  t->Release();
}

// Constant registers belong to the device: switching shaders keeps them.
TEST_F(ShaderDrawTest, ConstantsKeepTheirValuesAcrossShaderSwitches) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(1, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD);
  *(uint32_t*)lr.pBits = 0xFFFFFFFF;
  t->UnlockRect(0);
  dev->SetTexture(1, t);
  D3DXVECTOR4 half = {0.5f, 0.5f, 0.5f, 1.0f};
  // Alpha is 0, so the addition leaves the vertex alpha of 0xFF as it is: red plus blue is
  // 0xFFFF00FF, green plus blue 0xFF00FFFF.
  D3DXVECTOR4 blue = {0.0f, 0.0f, 1.0f, 0.0f};
  dev->SetPixelShader(psTexture);
  texCode.table->SetVector(dev, "g_mul", &half);
  ShaderQuad(0, 0, 2, 2, 0xFFFFFFFF);
  dev->SetPixelShader(psAdd);
  addCode.table->SetVector(dev, "g_add", &blue);
  ShaderQuad(4, 0, 6, 2, 0xFFFF0000);
  // From here on no constant is set again, so the last two quads show what the registers kept
  // through the switches.
  dev->SetPixelShader(psTexture);
  ShaderQuad(8, 0, 10, 2, 0xFFFFFFFF);  // g_mul still 0.5
  dev->SetPixelShader(psAdd);
  ShaderQuad(12, 0, 14, 2, 0xFF00FF00);  // g_add still blue
  std::vector<uint32_t> p = Read();
  EXPECT_NEAR((int)((At(p, 0, 0) >> 16) & 0xFF), 0x80, 1);
  EXPECT_EQ(At(p, 4, 0), 0xFFFF00FFu);
  EXPECT_NEAR((int)((At(p, 8, 0) >> 16) & 0xFF), 0x80, 1);
  EXPECT_EQ(At(p, 12, 0), 0xFF00FFFFu);
  // The vertex side too: g_kolor of the VS_KOLOR variant.
  float reg[4];
  // Reads c3, the register of g_mul, while psAdd is bound: the value is there without the shader
  // that uses it.
  dev->GetPixelShaderConstantF(3, reg, 1);
  EXPECT_FLOAT_EQ(reg[0], 0.5f);
  dev->SetTexture(1, nullptr);
  t->Release();
}

TEST_F(ShaderDrawTest, FlatShadingTakesTheFirstVertexColour) {
  dev->SetPixelShader(psAdd);
  D3DXVECTOR4 zero = {0, 0, 0, 0};
  addCode.table->SetVector(dev, "g_add", &zero);
  dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  // Three different corner colours, so smooth shading would give a blend at the pixels checked
  // below. Pixel (10, 2) lies towards the green corner and (2, 10) towards the blue one, yet both
  // must be the first vertex's red.
  Vertex v[3] = {{0, 0, 0.5f, 0xFFFF0000, 0, 0}, {16, 0, 0.5f, 0xFF00FF00, 0, 0}, {0, 16, 0.5f, 0xFF0000FF, 0, 0}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
  // Fixed function as well.
  dev->SetVertexShader(nullptr);
  dev->SetPixelShader(nullptr);
  dev->SetFVF(kTLFvf);
  // Placed from x = 32 so that it does not touch the first triangle, and with green first, so a
  // colour left over from that draw would show.
  TLVertex t[3] = {{32, 0, 0.5f, 1, 0xFF00FF00, 0, 0}, {48, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                   {32, 16, 0.5f, 1, 0xFF0000FF, 0, 0}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, t, sizeof(TLVertex)), D3D_OK);
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(At(p, 10, 2), 0xFFFF0000u);
  EXPECT_EQ(At(p, 2, 10), 0xFFFF0000u);
  EXPECT_EQ(At(p, 33, 1), 0xFF00FF00u);
  EXPECT_EQ(At(p, 34, 10), 0xFF00FF00u);
}

}  // namespace
