// The Direct3D layer against llvmpipe: formats, Direct3D's rasterisation
// conventions, the fixed-function states the program sets, state blocks,
// clears, copies and resource rules.
#include "d3d9_fixture.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Narrow channels widen to 8 bits by repeating their top bits.
uint32_t Expand(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }
// Nothing is masked, so an argument above 255 would spill into the channel to its left.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// One row of four texels. A texel narrower than 32 bits sits in the low bytes of its entry, which
// on a little-endian machine are the first bytes that memcpy takes.
struct FormatCase {
  D3DFORMAT format;
  int bytes;
  uint32_t texels[4];
  uint32_t expected[4];  // ARGB8 as drawn
};

// The fourth texel mostly uses uneven bit patterns, so that swapped or badly widened channels
// show. R5G6B5 0x8A51 splits into 0x11, 0x12 and 0x11; Expand makes 0x8C, 0x49 and 0x8C of them,
// so 0xFF8C498C is expected. Formats without an alpha channel must read as alpha 255, whatever
// their unused bits hold.
const FormatCase kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, {0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00123456},
     {0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00123456}},
    {D3DFMT_X8R8G8B8, 4, {0x00FF0000, 0x1200FF00, 0x340000FF, 0x00123456},
     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456}},
    {D3DFMT_R5G6B5, 2, {0xF800, 0x07E0, 0x001F, 0x8A51},
     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, Argb(255, Expand(0x11, 5), Expand(0x12, 6), Expand(0x11, 5))}},
    {D3DFMT_A1R5G5B5, 2, {0xFC00, 0x03E0, 0x801F, 0x4631},
     {0xFFFF0000, 0x0000FF00, 0xFF0000FF, Argb(0, Expand(0x11, 5), Expand(0x11, 5), Expand(0x11, 5))}},
    {D3DFMT_X1R5G5B5, 2, {0x7C00, 0x03E0, 0x001F, 0x4631},
     {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, Argb(255, Expand(0x11, 5), Expand(0x11, 5), Expand(0x11, 5))}},
    {D3DFMT_A4R4G4B4, 2, {0xFF00, 0x80F0, 0x000F, 0x1234},
     {0xFFFF0000, 0x8800FF00, 0x000000FF, 0x11223344}},
    {D3DFMT_L8, 1, {0x00, 0x40, 0x80, 0xFF}, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}},
};

// Each format is checked twice: the locked memory must give back the written bytes, and the drawn
// pixels must equal the widened colours. Blending is off, so a case simply overwrites the pixels
// of the case before it and no clear is needed.
TEST_F(D3D9Test, EveryTextureFormatDrawsItsTexelsExactly) {
  for (const FormatCase& c : kFormats) {
    // Names the format in a failure message, since the cases share the same assertions.
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 1, 1, D3DUSAGE_DYNAMIC, c.format, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    for (int i = 0; i < 4; ++i) memcpy((uint8_t*)lr.pBits + i * c.bytes, &c.texels[i], (size_t)c.bytes);
    t->UnlockRect(0);
    // The CPU copy reads back as written.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(memcmp((uint8_t*)lr.pBits + i * c.bytes, &c.texels[i], (size_t)c.bytes), 0);
    t->UnlockRect(0);
    UseTexture(dev, t);
    // Four texels over four pixels: the centre of pixel x gets u = (x + 0.5) / 4, so 0.125, 0.375,
    // 0.625 and 0.875, each in the middle of its texel. Point sampling then returns the texel
    // unmixed, which allows an exact comparison.
    Quad(0, 0, 4, 1, 0xFFFFFFFF);
    std::vector<uint32_t> p = Read();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(At(p, i, 0), c.expected[i]) << "texel " << i;
    dev->SetTexture(0, nullptr);
    t->Release();
  }
}

// Two neighbouring pixels share one U and one V and have a Y each, so the four texels take eight
// bytes.
TEST_F(D3D9Test, UyvyTexturesShowAsRgb) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_UYVY, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  // U Y0 V Y1: white and black, then red and red.
  const uint8_t uyvy[8] = {128, 235, 128, 16, 90, 81, 240, 81};
  memcpy(lr.pBits, uyvy, 8);
  t->UnlockRect(0);
  UseTexture(dev, t);
  Quad(0, 0, 4, 1, 0xFFFFFFFF);
  std::vector<uint32_t> p = Read();
  // Compares all four channels, alpha included, with a tolerance of 2 because the conversion
  // rounds. With the usual video-range formula, Y 81 and V 240 give a red of about 254 rather than
  // 255.
  auto near = [](uint32_t a, uint32_t b) {
    for (int s = 0; s < 32; s += 8)
      if (std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(At(p, 0, 0), 0xFFFFFFFF)) << std::hex << At(p, 0, 0);
  EXPECT_TRUE(near(At(p, 1, 0), 0xFF000000)) << std::hex << At(p, 1, 0);
  EXPECT_TRUE(near(At(p, 2, 0), 0xFFFF0000)) << std::hex << At(p, 2, 0);
  EXPECT_TRUE(near(At(p, 3, 0), 0xFFFF0000)) << std::hex << At(p, 3, 0);
  dev->SetTexture(0, nullptr);
  t->Release();
}

// Pixel centres sit on integer coordinates and row 0 is the top row: a quad
// with its edges at -0.5 covers exactly its pixels.
TEST_F(D3D9Test, QuadsCoverTheirPixelsTopRowFirst) {
  Quad(2, 1, 6, 3, 0xFFFF0000);
  std::vector<uint32_t> p = Read();
  // The checked area reaches beyond the quad on all four sides, so a quad that is one pixel too
  // large fails too. An upside-down image would have the quad in rows 29 and 30 and leave this
  // area black.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      EXPECT_EQ(At(p, x, y), inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
    }
}

// Direct3D's top-left rule: pixel centres on the left and top edge are
// inside, on the right and bottom edge outside.
TEST_F(D3D9Test, TriangleEdgesFollowTheTopLeftRule) {
  // The corners lie on pixel centres, so the edges run exactly through pixels and the tie rule
  // decides. The hypotenuse is x + y = 8: (4, 4) and (8, 0) lie on it and stay black, while (3, 4)
  // and (7, 0) add up to 7 and are filled.
  Triangle(0, 0, 8, 0, 0, 8, 0xFF00FF00);
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 0, 0), 0xFF00FF00u);  // on the top and left edges
  EXPECT_EQ(At(p, 7, 0), 0xFF00FF00u);
  EXPECT_EQ(At(p, 0, 7), 0xFF00FF00u);
  EXPECT_EQ(At(p, 8, 0), 0xFF000000u);  // the far corner's centre is outside
  EXPECT_EQ(At(p, 4, 4), 0xFF000000u);  // on the hypotenuse, a right/bottom edge
  EXPECT_EQ(At(p, 3, 4), 0xFF00FF00u);
  EXPECT_EQ(At(p, 4, 3), 0xFF00FF00u);
}

TEST_F(D3D9Test, CullModesRemoveTheirWinding) {
  struct Case {
    DWORD cull;
    bool clockwiseShown, counterShown;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cull);
    // Without this clear, a triangle shown in an earlier case would still be there when a later
    // case expects it to be culled.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_CULLMODE, c.cull);
    // Clockwise on the screen (y grows downwards), left half.
    Triangle(0, 0, 16, 0, 0, 16, 0xFFFF0000);
    // Counter-clockwise, right half.
    Triangle(32, 0, 32, 16, 48, 0, 0xFF0000FF);
    std::vector<uint32_t> p = Read();
    // Both probes lie two pixels in from their triangle's right-angled corner, well away from the
    // edges, so only culling decides their colour.
    EXPECT_EQ(At(p, 2, 2), c.clockwiseShown ? 0xFFFF0000u : 0xFF000000u);
    EXPECT_EQ(At(p, 34, 2), c.counterShown ? 0xFF0000FFu : 0xFF000000u);
  }
}

// Two-sided stencil: clockwise faces take the STENCIL* operations and
// counter-clockwise faces the CCW_STENCIL* ones; INCR and DECR wrap.
TEST_F(D3D9Test, TwoSidedStencilTakesEachFacesOperations) {
  // Supplies the stencil buffer, cleared to 0, from which both faces start counting.
  AttachDepth();
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  // The pass operations run only when the depth test passes too, so depth is made to pass always
  // and is left unwritten.
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  dev->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
  // The two triangles should leave marks in the stencil buffer alone; any colour they wrote would
  // hide the result of the quads below.
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  Triangle(0, 0, 16, 0, 0, 16, 0xFFFFFFFF);   // clockwise: 0 -> 1
  Triangle(32, 0, 32, 16, 48, 0, 0xFFFFFFFF); // counter-clockwise: 0 -> 255
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // From here the stencil is only read. With two-sided mode off, the ordinary STENCIL* states
  // apply to both windings, and KEEP stops the first quad from changing what the second one tests.
  dev->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  // Full-target quads turn stencil values into colours: red where the value is 1, blue where it is
  // 255. Pixel (20, 20) lies outside both triangles, still holds 0, matches neither reference and
  // stays black.
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev->SetRenderState(D3DRS_STENCILREF, 1);
  Quad(0, 0, W, H, 0xFFFF0000);
  dev->SetRenderState(D3DRS_STENCILREF, 255);
  Quad(0, 0, W, H, 0xFF0000FF);
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 2, 2), 0xFFFF0000u);
  EXPECT_EQ(At(p, 34, 2), 0xFF0000FFu);
  EXPECT_EQ(At(p, 20, 20), 0xFF000000u);
}

TEST_F(D3D9Test, StencilInvertAndWrappingDecrement) {
  AttachDepth();
  // A start value other than 0 tells inverting apart from plain replacement: 0x0F becomes 0xF0,
  // while untouched pixels keep 0x0F and can be recognised at the end.
  dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0x0F);
  dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INVERT);
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  Quad(0, 0, 8, 8, 0xFFFFFFFF);  // 0x0F -> 0xF0
  // The rectangle limits the clear to columns 8 to 15 of the top eight rows, so the inverted block
  // beside it keeps 0xF0.
  dev->Clear(1, (const D3DRECT[]){{8, 0, 16, 8}}, D3DCLEAR_STENCIL, 0, 1.0f, 0);
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
  Quad(8, 0, 16, 8, 0xFFFFFFFF);  // 0 -> 0xFF
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // Both changing operations are done. KEEP and EQUAL now let the two quads colour the pixels that
  // hold exactly 0xF0 or 0xFF.
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev->SetRenderState(D3DRS_STENCILREF, 0xF0);
  Quad(0, 0, W, H, 0xFF00FF00);
  dev->SetRenderState(D3DRS_STENCILREF, 0xFF);
  Quad(0, 0, W, H, 0xFF0000FF);
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 4, 4), 0xFF00FF00u);
  EXPECT_EQ(At(p, 12, 4), 0xFF0000FFu);
  EXPECT_EQ(At(p, 20, 4), 0xFF000000u);  // still 0x0F
}

// The cases sit right at the limits, such as alpha 7 and 8 against reference 8, where a conversion
// to floating point that is off by one step would change the outcome.
TEST_F(D3D9Test, AlphaTestComparesTheEightBitAlpha) {
  struct Case {
    DWORD func, ref;
    uint32_t alpha;
    bool shown;
  } cases[] = {
      {D3DCMP_GREATEREQUAL, 8, 7, false}, {D3DCMP_GREATEREQUAL, 8, 8, true}, {D3DCMP_GREATER, 0, 0, false},
      {D3DCMP_GREATER, 0, 1, true},       {D3DCMP_LESS, 0x80, 0x7F, true},   {D3DCMP_EQUAL, 0x80, 0x81, false},
      {D3DCMP_NEVER, 0, 0xFF, false},     {D3DCMP_ALWAYS, 0, 0, true},
  };
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  int x = 0;
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev->SetRenderState(D3DRS_ALPHAREF, c.ref);
    // Every case gets its own 2 x 2 block, the first at x = 0 and the next at x = 2, so one
    // read-back serves them all. The second loop must step x in the same way to find them.
    Quad((float)x, 0, (float)x + 2, 2, c.alpha << 24 | 0xFFFFFF);
    x += 2;
  }
  std::vector<uint32_t> p = Read();
  x = 0;
  for (const Case& c : cases) {
    // Alpha is masked out because the shown quads write different alphas. The ALWAYS case, for
    // example, leaves 0x00FFFFFF, which still counts as shown.
    EXPECT_EQ(At(p, x, 0) & 0xFFFFFF, c.shown ? 0xFFFFFFu : 0u) << "func " << c.func << " alpha " << c.alpha;
    x += 2;
  }
}

TEST_F(D3D9Test, BlendFactorsCombineSourceAndTarget) {
  // Target 0x40 grey with alpha 0x80; source red 0xFF, alpha 0x40.
  struct Case {
    // The result is source * src + target * dst, with factors scaled so that 255 means 1. For
    // SRCALPHA and INVSRCALPHA that is (255 * 64 + 64 * 191) / 255, about 111.9, which integer
    // division stores as 111; hence the tolerance of one.
    DWORD src, dst;
    uint32_t red;  // resulting red channel, +-1
  } cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0xFF},
      {D3DBLEND_ZERO, D3DBLEND_ONE, 0x40},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, (0xFF * 0x40 + 0x40 * 0xBF) / 255},
      {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, 0xFF * 0x80 / 255},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0xFF * 0x40 / 255},
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0xFF * 0xBF / 255},
      {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, (0xFF * 0x7F / 255 + 0x40)},
  };
  // Alpha 0x80 in the target gives the DESTALPHA and INVDESTALPHA cases something to read. Each
  // block is blended once, so every case starts from this same colour.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80404040, 1.0f, 0);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  int x = 0;
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_SRCBLEND, c.src);
    dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
    Quad((float)x, 0, (float)x + 2, 2, 0x40FF0000);
    x += 2;
  }
  std::vector<uint32_t> p = Read();
  x = 0;
  for (const Case& c : cases) {
    int red = (int)((At(p, x, 0) >> 16) & 0xFF);
    // Sums saturate at 255 in the target, so the expected value is capped in the same way.
    EXPECT_NEAR(red, (int)std::min<uint32_t>(c.red, 255), 1) << "blend " << c.src << "/" << c.dst;
    x += 2;
  }
}

TEST_F(D3D9Test, DepthFunctionsCompareAgainstTheBuffer) {
  AttachDepth();
  // Depth 0.5 lies between the values drawn below. The cases that draw at 0.5 depend on the clear
  // and the vertices giving the same stored depth.
  dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  // Writes stay off so that this part tests the comparison alone.
  dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  struct Case {
    DWORD func;
    float z;
    bool shown;
  } cases[] = {
      {D3DCMP_LESS, 0.25f, true},      {D3DCMP_LESS, 0.75f, false},     {D3DCMP_GREATER, 0.75f, true},
      {D3DCMP_GREATER, 0.25f, false},  {D3DCMP_LESSEQUAL, 0.5f, true},  {D3DCMP_GREATEREQUAL, 0.5f, true},
      {D3DCMP_NOTEQUAL, 0.5f, false},  {D3DCMP_NEVER, 0.0f, false},     {D3DCMP_ALWAYS, 1.0f, true},
  };
  int x = 0;
  for (const Case& c : cases) {
    dev->SetRenderState(D3DRS_ZFUNC, c.func);
    Quad((float)x, 0, (float)x + 2, 2, 0xFFFFFFFF, c.z);
    x += 2;
  }
  std::vector<uint32_t> p = Read();
  x = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(At(p, x, 0), c.shown ? 0xFFFFFFFFu : 0xFF000000u) << "func " << c.func << " z " << c.z;
    x += 2;
  }
  // Depth writes land: a nearer quad written first hides a farther one.
  dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  // Rows 4 and 5 still hold the cleared 0.5. Green passes with 0.1 < 0.5 and stores 0.1, then red
  // fails with 0.2 < 0.1. Had green not stored its depth, red would pass against 0.5 and cover it.
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  Quad(0, 4, 4, 6, 0xFF00FF00, 0.1f);
  Quad(0, 4, 4, 6, 0xFFFF0000, 0.2f);
  EXPECT_EQ(At(Read(), 1, 4), 0xFF00FF00u);
}

// Between BeginStateBlock and EndStateBlock the Set calls go into the block, and the device keeps
// its own values until Apply. The test checks this both through the getters and through what a
// quad looks like.
TEST_F(D3D9Test, StateBlocksRecordWithoutApplying) {
  ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  IDirect3DStateBlock9* block = nullptr;
  ASSERT_EQ(dev->EndStateBlock(&block), D3D_OK);
  DWORD v = 0;
  dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  // Off and WRAP are the device's initial values, so reading them here shows that the recorded
  // ones were held back.
  EXPECT_EQ(v, (DWORD)FALSE);
  dev->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
  EXPECT_EQ(v, (DWORD)D3DTADDRESS_WRAP);
  // Nothing recorded took effect: the quad is drawn unblended.
  Quad(0, 0, 2, 2, 0xFFFF0000);
  // Under the recorded ZERO/ONE blend this pixel would have stayed black.
  EXPECT_EQ(At(Read(), 0, 0), 0xFFFF0000u);
  ASSERT_EQ(block->Apply(), D3D_OK);
  dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, (DWORD)TRUE);
  dev->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, (DWORD)D3DTOP_MODULATE);
  // ZERO/ONE keeps the target.
  Quad(4, 0, 6, 2, 0xFFFF0000);
  EXPECT_EQ(At(Read(), 4, 0), 0xFF000000u);
  block->Release();
  // No recording is open any more, so ending one is refused.
  EXPECT_EQ(dev->EndStateBlock(&block), D3DERR_INVALIDCALL);
}

// Constant registers: 256 on the vertex side, 224 on the pixel side. A range
// past the last register, also one whose end wraps around, is refused; a range
// recorded in a state block reaches its own side's registers at Apply.
TEST_F(D3D9Test, ShaderConstantRangesStayInsideTheirRegisters) {
  // A register holds four floats, so this is enough data for two registers.
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float got[4] = {};
  EXPECT_EQ(dev->SetVertexShaderConstantF(255, values, 1), D3D_OK);
  EXPECT_EQ(dev->GetVertexShaderConstantF(255, got, 1), D3D_OK);
  // The fourth component shows that the whole register was copied, in the last slot that exists.
  EXPECT_EQ(got[3], 4.0f);
  EXPECT_EQ(dev->SetPixelShaderConstantF(223, values, 1), D3D_OK);
  struct Range {
    UINT start, count;
  };
  // The last two ranges pass a plain start + count check in 32 bits: 0xFFFFFFFF + 2 wraps to 1,
  // and 1 + 0xFFFFFFFF wraps to 0. Both sums look smaller than 256.
  for (Range r : {Range{255, 2}, Range{256, 1}, Range{0xFFFFFFFFu, 2}, Range{1, 0xFFFFFFFFu}}) {
    EXPECT_EQ(dev->SetVertexShaderConstantF(r.start, values, r.count), D3DERR_INVALIDCALL) << r.start << "+" << r.count;
    // The buffer has room for one register only, so a range must be refused before anything is
    // copied into it.
    EXPECT_EQ(dev->GetVertexShaderConstantF(r.start, got, r.count), D3DERR_INVALIDCALL) << r.start << "+" << r.count;
  }
  for (Range r : {Range{223, 2}, Range{224, 1}, Range{0xFFFFFFFFu, 2}, Range{1, 0xFFFFFFFFu}}) {
    EXPECT_EQ(dev->SetPixelShaderConstantF(r.start, values, r.count), D3DERR_INVALIDCALL) << r.start << "+" << r.count;
    EXPECT_EQ(dev->GetPixelShaderConstantF(r.start, got, r.count), D3DERR_INVALIDCALL) << r.start << "+" << r.count;
  }
  ASSERT_EQ(dev->BeginStateBlock(), D3D_OK);
  // Records 5, 6, 7, 8 for pixel register 5, a register untouched so far, which therefore still
  // reads 0 before Apply.
  dev->SetPixelShaderConstantF(5, values + 4, 1);
  IDirect3DStateBlock9* block = nullptr;
  ASSERT_EQ(dev->EndStateBlock(&block), D3D_OK);
  dev->GetPixelShaderConstantF(5, got, 1);
  EXPECT_EQ(got[0], 0.0f);
  ASSERT_EQ(block->Apply(), D3D_OK);
  dev->GetPixelShaderConstantF(5, got, 1);
  EXPECT_EQ(got[0], 5.0f);
  // The vertex register with the same number must remain 0, which shows that the block remembers
  // the side a range belongs to.
  dev->GetVertexShaderConstantF(5, got, 1);
  EXPECT_EQ(got[0], 0.0f);
  block->Release();
}

TEST_F(D3D9Test, ClearStaysInsideTheViewportAndRenderTargetsResetIt) {
  // Covers columns 8 to 23 and rows 4 to 11. The probes below take two opposite corners of that
  // area and pixels just outside it.
  D3DVIEWPORT9 vp = {8, 4, 16, 8, 0.0f, 1.0f};
  ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 8, 4), 0xFF00FF00u);
  EXPECT_EQ(At(p, 23, 11), 0xFF00FF00u);
  EXPECT_EQ(At(p, 7, 4), 0xFF000000u);
  EXPECT_EQ(At(p, 24, 11), 0xFF000000u);
  EXPECT_EQ(At(p, 8, 12), 0xFF000000u);
  // A clear rectangle is cut to the viewport as well.
  const D3DRECT r = {0, 0, 10, 5};
  // The rectangle covers columns 0 to 9 and rows 0 to 4, but only columns 8 and 9 of row 4 are
  // also inside the viewport. So (9, 4) turns red and (7, 3) stays black.
  dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  p = Read();
  EXPECT_EQ(At(p, 9, 4), 0xFFFF0000u);
  EXPECT_EQ(At(p, 7, 3), 0xFF000000u);
  // Pre-transformed vertices are not moved by the viewport.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Had the viewport's origin been added, this quad would start at (18, 9) and leave (10, 5)
  // black.
  Quad(10, 5, 12, 7, 0xFF0000FF);
  EXPECT_EQ(At(Read(), 10, 5), 0xFF0000FFu);
  // Setting a render target resets the viewport to the full surface, even when it is the target
  // already in use.
  ASSERT_EQ(dev->SetRenderTarget(0, targetSurface), D3D_OK);
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, (DWORD)W);
  EXPECT_EQ(vp.Height, (DWORD)H);
  // Without a depth buffer, clearing depth is refused.
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  // Starts as a non-null dummy that is never dereferenced, so the check below can tell that the
  // failing call set it to null.
  IDirect3DSurface9* ds = (IDirect3DSurface9*)1;
  EXPECT_EQ(dev->GetDepthStencilSurface(&ds), D3DERR_NOTFOUND);
  EXPECT_EQ(ds, nullptr);
}

TEST_F(D3D9Test, ColorFillUpdateTextureAndStretchRect) {
  // ColorFill of a render target, read back directly.
  RECT half = {0, 0, W / 2, H};
  // Fills columns 0 to 31. The alpha of 0x80 must arrive unchanged, as a fill does not blend, and
  // the right half keeps the black from SetUp.
  ASSERT_EQ(dev->ColorFill(targetSurface, &half, 0x80123456), D3D_OK);
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 0, 0), 0x80123456u);
  EXPECT_EQ(At(p, W / 2, 0), 0xFF000000u);
  // A system-memory texture reaches the screen through UpdateTexture.
  IDirect3DTexture9 *sys = nullptr, *def = nullptr;
  ASSERT_EQ(dev->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &def, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  uint32_t* px = (uint32_t*)lr.pBits;
  px[0] = 0x00FF0000;
  px[1] = 0x0000FF00;
  // The second row starts Pitch bytes after the first, which may be more than the 8 bytes its two
  // texels need.
  px = (uint32_t*)((uint8_t*)lr.pBits + lr.Pitch);
  px[0] = 0x000000FF;
  px[1] = 0x00FFFFFF;
  sys->UnlockRect(0);
  ASSERT_EQ(dev->UpdateTexture(sys, def), D3D_OK);
  // The copy goes from system memory to the default pool only; the opposite direction is refused.
  EXPECT_EQ(dev->UpdateTexture(def, sys), D3DERR_INVALIDCALL);
  UseTexture(dev, def);
  // Two by two texels on two by two pixels, so each pixel shows one texel, and the row order is
  // checked along with the colours.
  Quad(40, 0, 42, 2, 0xFFFFFFFF);
  p = Read();
  EXPECT_EQ(At(p, 40, 0), 0xFFFF0000u);
  EXPECT_EQ(At(p, 41, 0), 0xFF00FF00u);
  EXPECT_EQ(At(p, 40, 1), 0xFF0000FFu);
  EXPECT_EQ(At(p, 41, 1), 0xFFFFFFFFu);
  dev->SetTexture(0, nullptr);
  // A UYVY surface becomes RGB in a render target through StretchRect.
  IDirect3DSurface9* yuv = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_UYVY, D3DPOOL_DEFAULT, &yuv, nullptr), D3D_OK);
  ASSERT_EQ(yuv->LockRect(&lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; x += 2) {
      // A pixel takes two bytes, hence x * 2, and x advances by two because four bytes describe a
      // pair of pixels. U and V of 128 mean no colour, and Y 235 is white.
      uint8_t* q = (uint8_t*)lr.pBits + y * lr.Pitch + x * 2;
      q[0] = 128, q[1] = 235, q[2] = 128, q[3] = 235;
    }
  yuv->UnlockRect();
  // Source and target have the same size, so nothing is scaled and the whole target is
  // overwritten.
  ASSERT_EQ(dev->StretchRect(yuv, nullptr, targetSurface, nullptr, D3DTEXF_POINT), D3D_OK);
  p = Read();
  EXPECT_EQ(At(p, 5, 5) & 0xFFFFFF, 0xFFFFFFu);
  yuv->Release();
  sys->Release();
  def->Release();
}

// The buffer holds two quads of four vertices. The second is added after the first has been drawn,
// and the first must still draw from its old vertices.
TEST_F(D3D9Test, VertexBuffersKeepWhatNoOverwriteLocksLeave) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                    &vb, nullptr),
            D3D_OK);
  // Lays out a 2 x 2 pixel quad in the top rows with the same corner order and half-pixel shift as
  // Quad.
  auto quad = [](TLVertex* v, float x, DWORD c) {
    v[0] = {x - 0.5f, -0.5f, 0.5f, 1, c, 0, 0};
    v[1] = {x + 1.5f, -0.5f, 0.5f, 1, c, 0, 0};
    v[2] = {x - 0.5f, 1.5f, 0.5f, 1, c, 0, 0};
    v[3] = {x + 1.5f, 1.5f, 0.5f, 1, c, 0, 0};
  };
  void* data;
  // Offset 0 and size 0 lock the whole buffer, and DISCARD gives up its former contents.
  ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  quad((TLVertex*)data, 0, 0xFFFF0000);
  vb->Unlock();
  dev->SetStreamSource(0, vb, 0, sizeof(TLVertex));
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // Vertices 4 to 7 begin at byte 4 * 28 = 112. NOOVERWRITE promises to leave alone the vertices
  // that earlier draws may still be using.
  ASSERT_EQ(vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), &data, D3DLOCK_NOOVERWRITE), D3D_OK);
  quad((TLVertex*)data, 4, 0xFF00FF00);
  vb->Unlock();
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);  // first quad unchanged
  // A strip of two triangles needs four vertices, so starting at 6 would read up to vertex 9 of a
  // buffer that ends at 7.
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 6, 2), D3DERR_INVALIDCALL);  // past the end
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(p, 4, 0), 0xFF00FF00u);
  // Takes the buffer off the device before the test gives up its own reference.
  dev->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

// The render thread and the main thread take turns with the device, their
// scenes kept apart by a lock as the program's scene semaphore does: each
// scene keeps the context until EndScene, and a read-back the other thread
// makes outside its scenes waits for it.
TEST_F(D3D9Test, TwoThreadsTakeTurnsWithScenes) {
  std::mutex scene;
  // A failed assertion returns from this lambda only, and the lock guard still frees the scene for
  // the other thread.
  auto draw = [&](int row, DWORD color, bool readBetween) {
    for (int i = 0; i < 20; ++i) {
      {
        std::lock_guard<std::mutex> hold(scene);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        // The quad moves two pixels to the right per round, from x = 0 to x = 38. The threads use
        // separate rows, so the final picture does not depend on who goes first.
        Quad((float)(i * 2 % W), (float)row, (float)(i * 2 % W) + 2, (float)row + 2, color);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
      }
      // Runs after the lock is released, so the other thread may be in the middle of a scene at
      // this point.
      if (readBetween) Read();
    }
  };
  std::thread other([&] { draw(10, 0xFF0000FF, false); });
  draw(0, 0xFFFF0000, true);
  // The thread uses the device and local variables by reference, so it must end before the last
  // read-back and before TearDown.
  other.join();
  std::vector<uint32_t> p = Read();
  EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(p, 38, 11), 0xFF0000FFu);
}

// Works on the interface alone, without the fixture's window and device.
TEST(D3D9Adapter, FormatChecksAndErrorTexts) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // An unsupported SDK version is reported by a null pointer, as this function returns no error
  // code.
  EXPECT_EQ(Direct3DCreate9(30), nullptr);
  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps), D3D_OK);
  // The version macro puts the major number above the minor one, so packed values compare in
  // version order.
  EXPECT_GE(caps.PixelShaderVersion, (DWORD)D3DPS_VERSION(1, 4));
  EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R8G8B8, D3DFMT_R8G8B8, FALSE), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                   D3DFMT_D24S8),
            D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                   D3DFMT_D32),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8), D3D_OK);
  // The same depth format matches a 32-bit target above but is refused for a 16-bit one.
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D24S8),
            D3DERR_NOTAVAILABLE);
  d3d->Release();
  EXPECT_STREQ(DXGetErrorString9A(D3DERR_NOTAVAILABLE), "D3DERR_NOTAVAILABLE");
  EXPECT_STREQ(DXGetErrorDescription9A(D3DERR_INVALIDCALL), "Invalid call");
  // A code without an entry yields a fixed text, which the loop below uses to detect codes that
  // lack a name.
  EXPECT_STREQ(DXGetErrorString9A((HRESULT)0x80001234u), "Unknown");
  for (HRESULT hr : {D3DERR_NOTFOUND, D3DERR_OUTOFVIDEOMEMORY, E_FAIL, E_OUTOFMEMORY, E_NOTIMPL})
    EXPECT_STRNE(DXGetErrorString9A(hr), "Unknown") << std::hex << hr;
}

}  // namespace
