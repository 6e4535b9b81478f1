// Direct3D 9 of the platform layer, on OpenGL 3.3 core: the interfaces,
// types and constants the program calls, with the Direct3D values. Only
// pre-transformed fixed-function drawing and compiled shaders are provided;
// see platform/README-d3d9.md for the threading design and what is missing.
#pragma once
#include "zp_types.h"

// Gives the program a Direct3D 9 interface it can use without naming OpenGL. Control starts at
// Direct3DCreate9: the IDirect3D9 it returns answers questions about formats and capabilities and
// creates an IDirect3DDevice9, which in turn creates the textures, buffers, surfaces, shaders and
// state blocks and takes the state and draw calls. New objects come back through a pointer
// argument while the HRESULT carries success or failure, so the result has to be tested before the
// object is used. The interfaces derive from IUnknown, and their lifetime is governed by AddRef
// and Release. State is addressed by the numeric enum values, and the ZP_D3D_ constants give table
// sizes for those numbers.
typedef DWORD D3DCOLOR;
// Each channel is masked to eight bits, so an out-of-range value wraps within its own byte instead
// of spilling into the next: 256 becomes 0. D3DCOLOR_ARGB(0xFF, 0x12, 0x34, 0x56) gives
// 0xFF123456.
#define D3DCOLOR_ARGB(a, r, g, b) \
  ((D3DCOLOR)((((a) & 0xFF) << 24) | (((r) & 0xFF) << 16) | (((g) & 0xFF) << 8) | ((b) & 0xFF)))
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xFF, r, g, b)
// The first character lands in the lowest byte, so 'U','Y','V','Y' (0x55, 0x59, 0x56, 0x59) gives
// 0x59565955, the value of D3DFMT_UYVY. The cast to BYTE comes first so that a negative char
// cannot sign-extend over the other bytes.
#define MAKEFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

#define D3D_SDK_VERSION 31
#define D3DADAPTER_DEFAULT 0

// Results.
#define MAKE_D3DHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define D3D_OK ((HRESULT)0)
#ifndef S_OK
// Guarded, like the general results after it, so that a definition made by an earlier header stays
// in force.
#define S_OK ((HRESULT)0)
#endif
#ifndef S_FALSE
// Not negative, so SUCCEEDED accepts it; a caller that must tell it from full success has to
// compare with S_OK.
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL ((HRESULT)0x80004001u)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057u)
#endif
// The code is or-ed into the low half of 0x88760000, whose set top bit marks failure.
// D3DERR_INVALIDCALL, for example, is 2156 = 0x86C and becomes 0x8876086C.
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
// In Direct3D this answers a lock made with D3DLOCK_DONOTWAIT when the call would otherwise block;
// it means try again later, not that the resource is broken.
#define D3DERR_WASSTILLDRAWING MAKE_D3DHRESULT(540)
#ifndef FAILED
// Tests the sign alone, which relies on HRESULT being a signed 32-bit type. SUCCEEDED shares this
// guard, so a header that defines FAILED first must define both.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif

// Names list the channels from the highest bits to the lowest, so on a little-endian machine
// D3DFMT_A8R8G8B8 lies in memory as B, G, R, A. X marks bits that take up space but carry no data.
typedef enum _D3DFORMAT {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_L8 = 50,
  // Four bytes U, Y, V, Y cover two neighbouring pixels that share their chroma, which averages 16
  // bits per pixel.
  D3DFMT_UYVY = 0x59565955,  // 'U','Y','V','Y'
  // Unlike D3DFMT_D16, this depth format may be locked by the CPU in Direct3D.
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  // In the depth formats, D counts depth bits, S stencil bits and X unused ones: D24X4S4 is 24 + 4
  // + 4 = 32 bits. A format without an S part has no stencil.
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  // Stretches the range of the enum to 31 bits, so that casting an unlisted number of that size,
  // such as another FourCC, to D3DFORMAT stays well defined.
  D3DFMT_FORCE_DWORD = 0x7FFFFFFF
} D3DFORMAT;

typedef enum _D3DDEVTYPE { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 } D3DDEVTYPE;
// The pool decides which transfers Direct3D allows: UpdateTexture copies from a SYSTEMMEM texture
// to a DEFAULT one, and GetRenderTargetData reads a render target back into a SYSTEMMEM surface.
typedef enum _D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 } D3DPOOL;
typedef enum _D3DRESOURCETYPE {
  D3DRTYPE_SURFACE = 1, D3DRTYPE_VOLUME = 2, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5, D3DRTYPE_VERTEXBUFFER = 6, D3DRTYPE_INDEXBUFFER = 7
} D3DRESOURCETYPE;
typedef enum _D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE = 0 } D3DMULTISAMPLE_TYPE;
// With DISCARD, Direct3D leaves the back buffer contents undefined after Present, so the next
// frame must not count on the previous picture.
typedef enum _D3DSWAPEFFECT { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 } D3DSWAPEFFECT;
// Draw calls count primitives, not vertices. For n primitives they consume n points, 2n for a line
// list, n + 1 for a line strip, 3n for a triangle list and n + 2 for a strip or fan; a quad drawn
// as a fan is 2 primitives from 4 vertices.
typedef enum _D3DPRIMITIVETYPE {
  D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6
} D3DPRIMITIVETYPE;
typedef enum _D3DTEXTUREFILTERTYPE {
  D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2, D3DTEXF_ANISOTROPIC = 3
} D3DTEXTUREFILTERTYPE;
typedef enum _D3DBACKBUFFER_TYPE { D3DBACKBUFFER_TYPE_MONO = 0 } D3DBACKBUFFER_TYPE;

// The numbers are sparse, so they don't serve as compact indices. Direct3D counts texture
// transforms up from D3DTS_TEXTURE0, which puts stage 3 at 16 + 3 = 19.
typedef enum _D3DTRANSFORMSTATETYPE {
  D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_TEXTURE0 = 16, D3DTS_WORLD = 256
} D3DTRANSFORMSTATETYPE;

typedef enum _D3DRENDERSTATETYPE {
  D3DRS_ZENABLE = 7, D3DRS_FILLMODE = 8, D3DRS_SHADEMODE = 9, D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15, D3DRS_LASTPIXEL = 16, D3DRS_SRCBLEND = 19, D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22, D3DRS_ZFUNC = 23, D3DRS_ALPHAREF = 24, D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26, D3DRS_ALPHABLENDENABLE = 27, D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29, D3DRS_FOGCOLOR = 34, D3DRS_FOGTABLEMODE = 35,
  D3DRS_STENCILENABLE = 52, D3DRS_STENCILFAIL = 53, D3DRS_STENCILZFAIL = 54, D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56, D3DRS_STENCILREF = 57, D3DRS_STENCILMASK = 58, D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60, D3DRS_CLIPPING = 136, D3DRS_LIGHTING = 137, D3DRS_AMBIENT = 139,
  D3DRS_COLORVERTEX = 141, D3DRS_LOCALVIEWER = 142, D3DRS_NORMALIZENORMALS = 143,
  D3DRS_VERTEXBLEND = 151, D3DRS_CLIPPLANEENABLE = 152, D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_INDEXEDVERTEXBLENDENABLE = 167, D3DRS_COLORWRITEENABLE = 168, D3DRS_BLENDOP = 171,
  D3DRS_SCISSORTESTENABLE = 174, D3DRS_SLOPESCALEDEPTHBIAS = 175, D3DRS_ANTIALIASEDLINEENABLE = 176,
  // In two-sided mode the CCW_ states apply to counter-clockwise triangles, while the plain
  // stencil states apply to clockwise ones.
  D3DRS_TWOSIDEDSTENCILMODE = 185, D3DRS_CCW_STENCILFAIL = 186, D3DRS_CCW_STENCILZFAIL = 187,
  D3DRS_CCW_STENCILPASS = 188, D3DRS_CCW_STENCILFUNC = 189, D3DRS_BLENDFACTOR = 193,
  // D3DRS_DEPTHBIAS, like D3DRS_SLOPESCALEDEPTHBIAS, carries the bit pattern of a float in its
  // DWORD: 1.0f is passed as 0x3F800000, not as 1.
  D3DRS_DEPTHBIAS = 195, D3DRS_SEPARATEALPHABLENDENABLE = 206, D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208, D3DRS_BLENDOPALPHA = 209
} D3DRENDERSTATETYPE;
// One more than the highest state, D3DRS_BLENDOPALPHA = 209, so a table of this size can be
// indexed by the state number itself. Adding a higher state means raising this too.
#define ZP_D3D_RENDERSTATES 210

typedef enum _D3DTEXTURESTAGESTATETYPE {
  D3DTSS_COLOROP = 1, D3DTSS_COLORARG1 = 2, D3DTSS_COLORARG2 = 3, D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5, D3DTSS_ALPHAARG2 = 6, D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_TEXTURETRANSFORMFLAGS = 24, D3DTSS_COLORARG0 = 26, D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28, D3DTSS_CONSTANT = 32
} D3DTEXTURESTAGESTATETYPE;
// One more than D3DTSS_CONSTANT = 32, for direct indexing by state type; the numbers skipped in
// the enum leave unused slots.
#define ZP_D3D_STAGESTATES 33
#define ZP_D3D_STAGES 8

// D3DSAMP_MIPMAPLODBIAS also takes the bits of a float in its DWORD.
typedef enum _D3DSAMPLERSTATETYPE {
  D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_ADDRESSW = 3, D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6, D3DSAMP_MIPFILTER = 7, D3DSAMP_MIPMAPLODBIAS = 8,
  D3DSAMP_MAXMIPLEVEL = 9, D3DSAMP_MAXANISOTROPY = 10, D3DSAMP_SRGBTEXTURE = 11
} D3DSAMPLERSTATETYPE;
// Larger than the last listed state, 11, needs: Direct3D numbers its sampler states up to 13.
#define ZP_D3D_SAMPLERSTATES 14
// Twice the number of blending stages, because pixel shaders can address samplers 0 to 15 while
// fixed-function blending has stages 0 to 7.
#define ZP_D3D_SAMPLERS 16

// Render-state values.
#define D3DZB_FALSE 0
#define D3DZB_TRUE 1
#define D3DFILL_POINT 1
#define D3DFILL_WIREFRAME 2
#define D3DFILL_SOLID 3
#define D3DSHADE_FLAT 1
#define D3DSHADE_GOURAUD 2
#define D3DCULL_NONE 1
// The cull values name the winding that is removed, so D3DCULL_CW leaves the counter-clockwise
// triangles visible.
#define D3DCULL_CW 2
#define D3DCULL_CCW 3
// Value minus one is a bit set of less = 1, equal = 2 and greater = 4: LESSEQUAL is 4 - 1 = 3 = 1
// + 2. OpenGL orders its comparison functions the same way, so GL_NEVER + value - 1 gives the
// matching one.
#define D3DCMP_NEVER 1
#define D3DCMP_LESS 2
#define D3DCMP_EQUAL 3
#define D3DCMP_LESSEQUAL 4
#define D3DCMP_GREATER 5
#define D3DCMP_NOTEQUAL 6
#define D3DCMP_GREATEREQUAL 7
#define D3DCMP_ALWAYS 8
#define D3DBLEND_ZERO 1
#define D3DBLEND_ONE 2
#define D3DBLEND_SRCCOLOR 3
#define D3DBLEND_INVSRCCOLOR 4
#define D3DBLEND_SRCALPHA 5
#define D3DBLEND_INVSRCALPHA 6
#define D3DBLEND_DESTALPHA 7
#define D3DBLEND_INVDESTALPHA 8
#define D3DBLEND_DESTCOLOR 9
#define D3DBLEND_INVDESTCOLOR 10
#define D3DBLEND_SRCALPHASAT 11
#define D3DBLENDOP_ADD 1
// SUBTRACT is source minus destination and REVSUBTRACT is destination minus source. MIN and MAX,
// further down, ignore the blend factors.
#define D3DBLENDOP_SUBTRACT 2
#define D3DBLENDOP_REVSUBTRACT 3
#define D3DBLENDOP_MIN 4
#define D3DBLENDOP_MAX 5
#define D3DSTENCILOP_KEEP 1
#define D3DSTENCILOP_ZERO 2
#define D3DSTENCILOP_REPLACE 3
// The SAT forms stop at the limits, while INCR and DECR wrap, taking 255 to 0 in an 8-bit stencil.
// OpenGL names them the other way round: its GL_INCR clamps and GL_INCR_WRAP wraps.
#define D3DSTENCILOP_INCRSAT 4
#define D3DSTENCILOP_DECRSAT 5
#define D3DSTENCILOP_INVERT 6
#define D3DSTENCILOP_INCR 7
#define D3DSTENCILOP_DECR 8
#define D3DVBF_DISABLE 0
#define D3DTTFF_DISABLE 0

// Texture-stage values.
#define D3DTOP_DISABLE 1
#define D3DTOP_SELECTARG1 2
#define D3DTOP_SELECTARG2 3
#define D3DTOP_MODULATE 4
// Doubles the product and clamps it to 1: 0.5 and 0.75 give 0.75, and 0.8 and 0.8 give 1 instead
// of 1.28.
#define D3DTOP_MODULATE2X 5
#define D3DTOP_MODULATE4X 6
#define D3DTOP_ADD 7
// An argument is a source in the low four bits plus modifier flags above them. D3DTA_TEXTURE |
// D3DTA_COMPLEMENT is 0x12: the mask yields 2, the texture, and bit 0x10 asks for one minus its
// value.
#define D3DTA_SELECTMASK 0x0000000F
#define D3DTA_DIFFUSE 0x00000000
// The result of the previous stage; in stage 0, which has none, it stands for the diffuse colour.
#define D3DTA_CURRENT 0x00000001
#define D3DTA_TEXTURE 0x00000002
#define D3DTA_TFACTOR 0x00000003
#define D3DTA_SPECULAR 0x00000004
#define D3DTA_COMPLEMENT 0x00000010
#define D3DTA_ALPHAREPLICATE 0x00000020

// Sampler values.
#define D3DTADDRESS_WRAP 1
// For a coordinate of 1.25, WRAP samples at 0.25, MIRROR at 0.75, CLAMP at the edge, and BORDER
// returns the border colour.
#define D3DTADDRESS_MIRROR 2
#define D3DTADDRESS_CLAMP 3
#define D3DTADDRESS_BORDER 4
#define D3DTADDRESS_MIRRORONCE 5

// Flexible vertex formats.
#define D3DFVF_XYZ 0x002
// Position is x, y in screen pixels, z, and the reciprocal of w, four floats that bypass the
// transforms. Direct3D 9 puts pixel centres on whole coordinates, so a quad meant to map texels
// one to one is shifted by -0.5.
#define D3DFVF_XYZRHW 0x004
// Position kinds are to be compared after masking, not tested as single bits. The format 0x144
// (XYZRHW, DIFFUSE, TEX1) masks to 0x004, and with two-float texture coordinates its vertex is 16
// + 4 + 8 = 28 bytes.
#define D3DFVF_POSITION_MASK 0x400E
#define D3DFVF_NORMAL 0x010
#define D3DFVF_DIFFUSE 0x040
#define D3DFVF_SPECULAR 0x080
#define D3DFVF_TEXCOUNT_MASK 0xF00
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000
// The TEX values are a count in bits 8 to 11, not flags to combine: TEX1 | TEX2 would be 0x300,
// three coordinate sets.
#define D3DFVF_TEX1 0x100
#define D3DFVF_TEX2 0x200

// Usage, lock and clear flags.
#define D3DUSAGE_RENDERTARGET 0x00000001L
#define D3DUSAGE_DEPTHSTENCIL 0x00000002L
#define D3DUSAGE_WRITEONLY 0x00000008L
#define D3DUSAGE_DYNAMIC 0x00000200L
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400L
#define D3DLOCK_READONLY 0x00000010L
#define D3DLOCK_NOSYSLOCK 0x00000800L
// A promise by the caller not to change data that earlier draws may still read, which lets
// Direct3D skip waiting for them.
#define D3DLOCK_NOOVERWRITE 0x00001000L
// Gives up the whole old contents, so Direct3D may hand out fresh memory; everything needed later
// must be written again.
#define D3DLOCK_DISCARD 0x00002000L
#define D3DLOCK_DONOTWAIT 0x00004000L
#define D3DLOCK_NO_DIRTY_UPDATE 0x00008000L
#define D3DCLEAR_TARGET 0x00000001L
#define D3DCLEAR_ZBUFFER 0x00000002L
#define D3DCLEAR_STENCIL 0x00000004L

// Device creation and presentation.
#define D3DCREATE_FPU_PRESERVE 0x00000002L
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000L
#define D3DPRESENT_INTERVAL_ONE 0x00000001L
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000L

// Capabilities.
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000L
#define D3DDEVCAPS_HWRASTERIZATION 0x00080000L
#define D3DDEVCAPS_PUREDEVICE 0x00100000L
#define D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD 0x00000020L
#define D3DPRASTERCAPS_ANISOTROPY 0x00020000L
#define D3DPRASTERCAPS_SCISSORTEST 0x01000000L
#define D3DPTFILTERCAPS_MINFPOINT 0x00000100L
#define D3DPTFILTERCAPS_MINFLINEAR 0x00000200L
#define D3DPTFILTERCAPS_MINFANISOTROPIC 0x00000400L
#define D3DPTFILTERCAPS_MIPFPOINT 0x00010000L
#define D3DPTFILTERCAPS_MIPFLINEAR 0x00020000L
#define D3DPTFILTERCAPS_MAGFPOINT 0x01000000L
#define D3DPTFILTERCAPS_MAGFLINEAR 0x02000000L
#define D3DPTFILTERCAPS_MAGFANISOTROPIC 0x04000000L
// Each operation's capability bit is 1 << (operation - 1): D3DSTENCILOP_DECR = 8 gives 0x80.
// D3DSTENCILCAPS_TWOSIDED is a feature bit and has no matching operation.
#define D3DSTENCILCAPS_KEEP 0x00000001L
#define D3DSTENCILCAPS_ZERO 0x00000002L
#define D3DSTENCILCAPS_REPLACE 0x00000004L
#define D3DSTENCILCAPS_INCRSAT 0x00000008L
#define D3DSTENCILCAPS_DECRSAT 0x00000010L
#define D3DSTENCILCAPS_INVERT 0x00000020L
#define D3DSTENCILCAPS_INCR 0x00000040L
#define D3DSTENCILCAPS_DECR 0x00000080L
#define D3DSTENCILCAPS_TWOSIDED 0x00000100L
#define D3DPS20CAPS_ARBITRARYSWIZZLE 0x00000001
#define D3DPS20CAPS_NOTEXINSTRUCTIONLIMIT 0x00000010
// Version 3.0 gives 0xFFFE0300, so versions of the same shader kind can be compared as plain
// numbers. The high word differs for pixel shaders, which makes comparisons across the two kinds
// meaningless.
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))

// Vertex declarations.
typedef enum _D3DDECLTYPE {
  D3DDECLTYPE_FLOAT1 = 0, D3DDECLTYPE_FLOAT2 = 1, D3DDECLTYPE_FLOAT3 = 2, D3DDECLTYPE_FLOAT4 = 3,
  D3DDECLTYPE_D3DCOLOR = 4, D3DDECLTYPE_UBYTE4 = 5, D3DDECLTYPE_SHORT2 = 6, D3DDECLTYPE_SHORT4 = 7,
  // UBYTE4N is scaled so that 255 reads as 1.0, while UBYTE4 reaches the shader as 0 to 255.
  D3DDECLTYPE_UBYTE4N = 8, D3DDECLTYPE_UNUSED = 17
} D3DDECLTYPE;
typedef enum _D3DDECLMETHOD { D3DDECLMETHOD_DEFAULT = 0 } D3DDECLMETHOD;
typedef enum _D3DDECLUSAGE {
  D3DDECLUSAGE_POSITION = 0, D3DDECLUSAGE_BLENDWEIGHT = 1, D3DDECLUSAGE_BLENDINDICES = 2,
  D3DDECLUSAGE_NORMAL = 3, D3DDECLUSAGE_PSIZE = 4, D3DDECLUSAGE_TEXCOORD = 5, D3DDECLUSAGE_TANGENT = 6,
  // POSITIONT marks positions that are already transformed, the counterpart of D3DFVF_XYZRHW.
  D3DDECLUSAGE_BINORMAL = 7, D3DDECLUSAGE_TESSFACTOR = 8, D3DDECLUSAGE_POSITIONT = 9,
  D3DDECLUSAGE_COLOR = 10, D3DDECLUSAGE_FOG = 11, D3DDECLUSAGE_DEPTH = 12, D3DDECLUSAGE_SAMPLE = 13
} D3DDECLUSAGE;
// Describes one vertex attribute: where it lies and what it means. A diffuse colour after a
// four-float position has Offset 16, Type D3DDECLTYPE_D3DCOLOR and Usage D3DDECLUSAGE_COLOR.
typedef struct _D3DVERTEXELEMENT9 {
  WORD Stream;
  WORD Offset;
  BYTE Type;
  BYTE Method;
  BYTE Usage;
  BYTE UsageIndex;
} D3DVERTEXELEMENT9;
// Must close every element array, since CreateVertexDeclaration takes no count and has just this
// 0xFF stream to mark the end.
#define D3DDECL_END() {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}

// Both views share the same 16 floats, with names counted from one: _41 is m[3][0]. Direct3D
// multiplies row vectors from the left, so translation sits in _41, _42 and _43.
typedef struct _D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
} D3DMATRIX;

typedef struct _D3DVECTOR { float x, y, z; } D3DVECTOR;
typedef struct _D3DRECT { LONG x1, y1, x2, y2; } D3DRECT;
typedef struct _D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
} D3DVIEWPORT9;
// Row y starts y * Pitch bytes after pBits. Pitch may exceed the pixel data, so a 100-pixel R5G6B5
// row holds 200 bytes but can be spaced wider; step by Pitch, not by width.
typedef struct _D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
} D3DLOCKED_RECT;
typedef struct _D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
} D3DDISPLAYMODE;
typedef struct _D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width, Height;
} D3DSURFACE_DESC;
// CreateDevice takes this through a non-const pointer, and in Direct3D it writes back the values
// it settled on, such as a back buffer size passed as 0 for a windowed device.
typedef struct _D3DPRESENT_PARAMETERS_ {
  UINT BackBufferWidth, BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
} D3DPRESENT_PARAMETERS;

typedef struct _D3DVSHADERCAPS2_0 {
  DWORD Caps;
  INT DynamicFlowControlDepth, NumTemps, StaticFlowControlDepth;
} D3DVSHADERCAPS2_0;
typedef struct _D3DPSHADERCAPS2_0 {
  DWORD Caps;
  INT DynamicFlowControlDepth, NumTemps, StaticFlowControlDepth, NumInstructionSlots;
} D3DPSHADERCAPS2_0;

// The capability fields the program reads; the layer fills every one.
typedef struct _D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps, Caps2, Caps3;
  DWORD PresentationIntervals;
  DWORD DevCaps;
  DWORD PrimitiveMiscCaps, RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps;
  DWORD ShadeCaps, TextureCaps, TextureFilterCaps, TextureAddressCaps;
  DWORD MaxTextureWidth, MaxTextureHeight;
  DWORD MaxAnisotropy;
  DWORD StencilCaps;
  DWORD FVFCaps, TextureOpCaps;
  DWORD MaxTextureBlendStages, MaxSimultaneousTextures;
  DWORD MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
  DWORD VertexShaderVersion, MaxVertexShaderConst;
  DWORD PixelShaderVersion;
  DWORD NumSimultaneousRTs;
  D3DVSHADERCAPS2_0 VS20Caps;
  D3DPSHADERCAPS2_0 PS20Caps;
} D3DCAPS9;

struct RGNDATA;

// COM-style objects: reference counted, released by Release.
struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
 protected:
  // Protected so that code holding an interface pointer cannot delete it; the object's end has to
  // come through Release.
  virtual ~IUnknown() = default;
};

struct IDirect3DDevice9;

// GetDevice, like the other getters that return an interface in Direct3D, adds a reference that
// the caller must release.
struct IDirect3DResource9 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // A null rect locks the whole surface; with a rect, pBits points at its top-left corner. Each
  // successful lock needs its UnlockRect before the surface is used for drawing.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;
};

// Level n halves each side n times but not below 1: in a 256 x 64 texture level 3 is 32 x 8, level
// 7 is 2 x 1, and a full chain has 9 levels.
struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
  virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  // Offset and size are in bytes; in Direct3D, 0 for both locks the whole buffer.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
};

struct IDirect3DVertexDeclaration9 : IUnknown {};
struct IDirect3DVertexShader9 : IUnknown {};
struct IDirect3DPixelShader9 : IUnknown {};

// Capture refreshes the recorded states with the device's current values without changing which
// states are recorded; Apply writes the recorded values back to the device.
struct IDirect3DStateBlock9 : IUnknown {
  virtual HRESULT Apply() = 0;
  virtual HRESULT Capture() = 0;
};

struct IDirect3DDevice9 : IUnknown {
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override, const RGNDATA* dirty) = 0;
  virtual HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
  // Passing 0 for levels asks Direct3D for the full mipmap chain down to 1 x 1.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                            DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                            HANDLE* shared) = 0;
  virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) = 0;
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, HANDLE* shared) = 0;
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // With a count of 0 and null rects the whole viewport is cleared; flags choose which of colour,
  // depth and stencil are touched.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT CreateStateBlock(DWORD type, IDirect3DStateBlock9** block) = 0;
  // State set from here until EndStateBlock is recorded into the new block instead of taking
  // effect on the device.
  virtual HRESULT BeginStateBlock() = 0;
  virtual HRESULT EndStateBlock(IDirect3DStateBlock9** block) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT SetScissorRect(const RECT* rect) = 0;
  virtual HRESULT GetScissorRect(RECT* rect) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  // Reads vertices straight from the caller's memory, with stride bytes from one to the next.
  // Direct3D clears stream 0 afterwards, so SetStreamSource is needed before the next
  // DrawPrimitive.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) = 0;
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
  // Shares one slot with SetVertexDeclaration in Direct3D: whichever was called last decides the
  // vertex layout.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  // Start and count are in four-float registers, so data must hold 4 * count floats: count 4
  // uploads one 4 x 4 matrix.
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                  BOOL windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DStateBlock9* LPDIRECT3DSTATEBLOCK9;
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DVertexShader9* LPDIRECT3DVERTEXSHADER9;
typedef IDirect3DPixelShader9* LPDIRECT3DPIXELSHADER9;

// Null when no OpenGL 3.3 core context can be made (no display at all).
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion);

// The DirectX error-text lookup: the symbolic name and the description of a
// Direct3D, D3DX or DirectSound result ("Unknown" and "n/a" for others).
const char* WINAPI DXGetErrorString9A(HRESULT hr);
const char* WINAPI DXGetErrorDescription9A(HRESULT hr);

namespace zp::d3d {
// Test and diagnostic hooks: restricts what the adapter reports, as a weaker
// card would (0 = as built). Applies to objects created afterwards.
struct AdapterLimits {
  // Takes the D3DPS_VERSION encoding, so a card limited to pixel shader 2.0 is described by
  // 0xFFFF0200; the vertex field takes D3DVS_VERSION values.
  DWORD pixelShaderVersion = 0;
  DWORD vertexShaderVersion = 0;
  bool noStencilFormats = false;
  bool noBackBufferFormats = false;
  bool noUyvy = false;
};
void SetAdapterLimits(const AdapterLimits& limits);
}  // namespace zp::d3d
