// Drawing the display lists: render states from the polygon words, the
// background plane, sorted translucent headers and modifier-volume shadows.
#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>

#include "core/holly/holly.h"
#include "pvr/ps.h"
#include "video/d3d9.h"
#include "base/errors.h"
#include "pvr/render_internal.h"
#include "pvr/renderer.h"
#include "pvr/texcache.h"
#include "pvr/vs.h"

namespace HOLLY::PVR {

// The drawing functions share their working state through this one object instead of arguments. A
// caller sets listType, shadowStage and shadowValue first; the header functions read them and keep
// boundFormat and the face colours from one header to the next.
FrameState g_Frame;

namespace {

FrameState& f = g_Frame;

// Indexed by the top three bits of the ISP word. The console's depth grows toward the viewer and
// the host's grows away from it, so less and greater trade places: code 4, greater, becomes
// D3DCMP_LESS.
constexpr DWORD kDepthCompare[8] = {D3DCMP_NEVER, D3DCMP_GREATER, D3DCMP_EQUAL, D3DCMP_GREATEREQUAL,
                                    D3DCMP_LESS, D3DCMP_NOTEQUAL, D3DCMP_LESSEQUAL, D3DCMP_ALWAYS};
constexpr DWORD kCull[4] = {D3DCULL_NONE, D3DCULL_NONE, D3DCULL_CCW, D3DCULL_CW};
constexpr DWORD kBlend[8] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR,
                             D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA};
constexpr float kLodBias[4] = {0.0f, -3.0f, -1.0f, -0.33f};

enum ListType { OPAQUE = 0, OPAQUE_MODIFIER = 1, TRANSLUCENT = 2, PUNCH_THROUGH = 4 };

inline void RS(D3DRENDERSTATETYPE s, DWORD v) { f.device->SetRenderState(s, v); }
// Sampler states take a DWORD, so a float setting has to travel as its bit pattern. A plain cast
// would convert the number instead and lose a value such as -0.33.
inline DWORD FloatBits(float v) {
    DWORD d;
    std::memcpy(&d, &v, 4);
    return d;
}
inline float AsFloat(uint32_t w) {
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

// Reads the HRESULT from f.result, so a caller must store the result of the failed call there
// first.
int32_t Fail(const char* op, const char* call) {
    return D3D9::Fail("HOLLY/PVR", RefString(op) + "/" + call, f.result);
}

void SetVector(ID3DXConstantTable* t, const char* name, const float* v) {
    D3DXVECTOR4 x = {v[0], v[1], v[2], v[3]};
    t->SetVector(f.device, name, &x);
}

void Unpack(uint32_t argb, float* out) { ColourOf(argb, out); }

}  // namespace

// Sets what stays the same for a whole list, so f.listType must be chosen before the call. The
// opaque depth comparison and the depth writes of opaque and punch-through polygons vary by header
// and are left to SetPolygonStates. Depth testing is switched on here because NarysujTlo leaves it
// off.
void SetListStates() {
    RS(D3DRS_ZENABLE, D3DZB_TRUE);
    f.depthCorrection = 0.0f;
    switch (f.listType) {
        case OPAQUE:
            RS(D3DRS_ALPHATESTENABLE, FALSE);
            RS(D3DRS_ALPHABLENDENABLE, FALSE);
            break;
        case 1:
        case 3:
            // Volume triangles must leave no trace in colour or depth: the factors zero and one
            // keep the pixel as it is, and depth writes are off. The test passes where a face lies
            // behind the drawn surface and fails where it is level or in front, the two cases that
            // the stencil operations of NarysujCienie tell apart.
            RS(D3DRS_ZFUNC, D3DCMP_GREATER);
            RS(D3DRS_ZWRITEENABLE, FALSE);
            RS(D3DRS_ALPHATESTENABLE, FALSE);
            RS(D3DRS_ALPHABLENDENABLE, TRUE);
            RS(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            RS(D3DRS_DESTBLEND, D3DBLEND_ONE);
            RS(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            break;
        case TRANSLUCENT:
            // A translucent polygon at the depth of what lies under it is
            // drawn: decals and glows sit on the polygon they cover.
            RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            RS(D3DRS_ZWRITEENABLE, g_RendererOptions.zWrites ? TRUE : FALSE);
            if (g_RendererOptions.alphaTests) {
                RS(D3DRS_ALPHATESTENABLE, TRUE);
                // Drops just the pixels of zero alpha, so that with depth writes on an invisible
                // part of a polygon does not hide what is drawn after it.
                RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
                RS(D3DRS_ALPHAREF, 0);
            } else {
                RS(D3DRS_ALPHATESTENABLE, FALSE);
            }
            RS(D3DRS_ALPHABLENDENABLE, TRUE);
            if (g_RendererOptions.sorting == 2) f.depthCorrection = -0.00001f;
            break;
        case PUNCH_THROUGH:
            RS(D3DRS_ZFUNC, D3DCMP_LESS);
            RS(D3DRS_ALPHATESTENABLE, TRUE);
            RS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            RS(D3DRS_ALPHAREF, HOLLY::Reg(HOLLY::PT_ALPHA_REF) & 0xFF);
            RS(D3DRS_ALPHABLENDENABLE, FALSE);
            break;
    }
}

void SetPolygonStates(const PolygonHeader& h) {
    uint32_t pcw = h.params[0], isp = h.params[1], tsp = h.params[2], tcw = h.params[3];
    // The shadow pass draws the same opaque geometry again over its own depth. A polygon's own
    // comparison could reject it there: code 4 is D3DCMP_LESS, which fails at equal depth, so
    // less-or-equal takes its place.
    if (f.listType == OPAQUE) RS(D3DRS_ZFUNC, f.shadowStage == 2 ? D3DCMP_LESSEQUAL : kDepthCompare[isp >> 29]);
    if (f.listType == OPAQUE || f.listType == PUNCH_THROUGH) {
        DWORD z;
        // Bit 26 of the ISP word turns depth writes off. The shadow pass normally writes no depth,
        // since the first pass has dealt with it, but a header fed by the Sort DMA writes in both
        // passes, whatever its bit 26 says.
        if (h.source == 2) z = TRUE;
        else if (f.shadowStage == 2) z = FALSE;
        else z = (isp & 0x04000000) ? FALSE : TRUE;
        RS(D3DRS_ZWRITEENABLE, z);
    }
    RS(D3DRS_CULLMODE, kCull[(isp >> 27) & 3]);
    RS(D3DRS_SHADEMODE, (pcw & 2) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    if (f.listType == TRANSLUCENT) {
        DWORD src = kBlend[tsp >> 29], dst = kBlend[(tsp >> 26) & 7];
        // With a source factor of zero the texture's colour would not be added to the picture, so
        // such a textured polygon gets ordinary alpha blending. Both factors are replaced,
        // whatever destination factor the header asked for.
        if ((pcw & 8) && src == D3DBLEND_ZERO) {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        }
        RS(D3DRS_SRCBLEND, src);
        RS(D3DRS_DESTBLEND, dst);
    } else if (f.listType == PUNCH_THROUGH) {
        RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        RS(D3DRS_SRCBLEND, D3DBLEND_ONE);
        RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    }
    uint32_t mode = (tsp >> 13) & 3;
    // Filter modes 2 and 3 need mipmaps, which TCW bit 31 announces. Without that bit they fall
    // back to mode 0, while modes 0 and 1 stay as they are.
    if (mode >= 2 && !(tcw & 0x80000000u)) mode = 0;
    f.device->SetSamplerState(0, D3DSAMP_MINFILTER, f.filters[mode][0]);
    f.device->SetSamplerState(0, D3DSAMP_MAGFILTER, f.filters[mode][1]);
    f.device->SetSamplerState(0, D3DSAMP_MIPFILTER, f.filters[mode][2]);
    // Clamping wins when a header sets both the clamp and the flip bit of an axis; with neither
    // bit the texture repeats.
    auto address = [](uint32_t clamp, uint32_t flip) -> DWORD {
        return clamp ? D3DTADDRESS_CLAMP : flip ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP;
    };
    // TSP bits 15-16 clamp V and U, bits 17-18 flip V and U.
    f.device->SetSamplerState(0, D3DSAMP_ADDRESSU, address(tsp & 0x10000, tsp & 0x40000));
    f.device->SetSamplerState(0, D3DSAMP_ADDRESSV, address(tsp & 0x8000, tsp & 0x20000));
    // The field holds 0 to 15 but the table has four entries: 2 gives -1.0, while 4 and above fall
    // back to entry 0, no bias.
    uint32_t bias = (tsp >> 8) & 15;
    f.device->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(kLodBias[bias < 4 ? bias : 0]));
}

namespace {

// Texture, pixel shader and (when the format changes) vertex shader and
// vertex buffer of a polygon or sprite header; op names the caller in the
// error chain.
int32_t BindHeader(const PolygonHeader& h, const char* op) {
    int32_t r = 0;
    if (h.params[0] & 8) r = MT::Wybierz(h.params);
    else f.device->SetTexture(0, nullptr);
    if (!r) r = PS::Wybierz(PixelShaderKey(h.params));
    // Neighbouring headers often share a format, so the shader and the stream are set only on a
    // change. Code that binds either of them elsewhere must update f.boundFormat, or the next
    // header of the remembered format would draw with the wrong vertices.
    if (!r && h.vertexFormat != f.boundFormat) {
        r = VS::Wybierz(uint32_t(h.vertexFormat));
        if (!r) {
            f.result = f.device->SetStreamSource(0, f.list->buffers[h.vertexFormat], 0,
                                                 UINT(kHostWordsPerFormat[h.vertexFormat]) * 4);
            if (FAILED(f.result)) r = Fail(op, "SetStreamSource");
        }
        f.boundFormat = h.vertexFormat;
    }
    if (r) ErrorChain::Add("HOLLY/PVR", op);
    return r;
}

}  // namespace

// A header with a kind sets up clipping, colours, states, constants and shaders before its strips
// are drawn. A continuation header (kind 0) skips all that and draws with whatever the device
// holds, so it relies on the header drawn just before it.
int32_t NarysujWielokat(const PolygonHeader& h) {
    if (h.kind != 0) {
        uint32_t pcw = h.params[0], tsp = h.params[2];
        if (std::memcmp(h.clip, f.scissor, sizeof f.scissor) != 0)
            if (int32_t r = UstawObcinacz(h)) return r;
        uint32_t colourType = (pcw >> 4) & 3;
        // Colour type 2 brings a face colour in the header, while type 3 brings none and uses the
        // last one, which is why the colours live in f. With offset colour or two volumes (bits 2
        // and 6) the face colour is in words 8-11, otherwise in words 4-7. The words come as A, R,
        // G, B and are stored as R, G, B, A.
        if (colourType == 2) {
            const uint32_t* p = h.params;
            if (pcw & 0x44) {
                f.faceColour[0] = AsFloat(p[9]); f.faceColour[1] = AsFloat(p[10]);
                f.faceColour[2] = AsFloat(p[11]); f.faceColour[3] = AsFloat(p[8]);
            } else {
                f.faceColour[0] = AsFloat(p[5]); f.faceColour[1] = AsFloat(p[6]);
                f.faceColour[2] = AsFloat(p[7]); f.faceColour[3] = AsFloat(p[4]);
            }
            if (pcw & 4) {
                f.offsetColour[0] = AsFloat(p[13]); f.offsetColour[1] = AsFloat(p[14]);
                f.offsetColour[2] = AsFloat(p[15]); f.offsetColour[3] = AsFloat(p[12]);
            }
        }
        SetPolygonStates(h);
        // The constant table writes straight to the device's constant registers, so the values can
        // be set before BindHeader selects the shader that reads them.
        ID3DXConstantTable* t = VS::GetConstantTable(uint32_t(h.vertexFormat));
        if (t) {
            f.result = t->SetFloat(f.device, "g_korekta", f.depthCorrection);
            if (FAILED(f.result)) return Fail("NarysujWielokat", "SetFloat");
            if (colourType >= 2) SetVector(t, "g_kolor", f.faceColour);
            if ((pcw & 0xC) == 0xC) SetVector(t, "g_polysk", f.offsetColour);
            t->SetFloat(f.device, "g_blokada", (tsp & 0x100000) ? 0.0f : 1.0f);
            // Only headers with PCW bit 7 take the shadow value. The rest get 1.0 even in the
            // shadow pass, the same value as in the first one.
            t->SetFloat(f.device, "g_cien", (pcw & 0x80) ? f.shadowValue : 1.0f);
        }
        if (int32_t r = BindHeader(h, "NarysujWielokat")) return r;
    }
    // Strips lie one after another in the buffer and a strip of n vertices makes n - 2 triangles.
    // With bufferFirst 100 and stripLength 6, the strip k = 2 starts at vertex 112 and has 4
    // triangles. A length of 0 means that no strip has ended yet, and a negative bufferFirst also
    // skips the draw.
    if (h.stripLength >= 3 && h.bufferFirst >= 0)
        for (int32_t k = 0; k < h.stripCount; ++k) {
            f.result = f.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, UINT(h.bufferFirst + k * h.stripLength),
                                               UINT(h.stripLength - 2));
            if (FAILED(f.result)) return Fail("NarysujWielokat", "DrawPrimitive");
        }
    return 0;
}

// Works like NarysujWielokat, but a sprite has one packed base and one packed offset colour for
// all its vertices, in header words 4 and 5, so they go to the shader as constants.
int32_t NarysujObrazek(const PolygonHeader& h) {
    if (h.kind != 0) {
        uint32_t pcw = h.params[0], tsp = h.params[2];
        if (std::memcmp(h.clip, f.scissor, sizeof f.scissor) != 0)
            if (int32_t r = UstawObcinacz(h)) return r;
        float base[4], offset[4];
        Unpack(h.params[4], base);
        Unpack(h.params[5], offset);
        SetPolygonStates(h);
        ID3DXConstantTable* t = VS::GetConstantTable(uint32_t(h.vertexFormat));
        if (t) {
            f.result = t->SetFloat(f.device, "g_korekta", f.depthCorrection);
            if (FAILED(f.result)) return Fail("NarysujObrazek", "SetFloat");
            SetVector(t, "g_kolor", base);
            if (h.vertexFormat == 16 && (pcw & 4)) SetVector(t, "g_polysk", offset);
            t->SetFloat(f.device, "g_blokada", (tsp & 0x100000) ? 0.0f : 1.0f);
            t->SetFloat(f.device, "g_cien", (pcw & 0x80) ? f.shadowValue : 1.0f);
        }
        if (int32_t r = BindHeader(h, "NarysujObrazek")) return r;
    }
    for (int32_t k = 0; k < h.stripCount && h.stripLength >= 3 && h.bufferFirst >= 0; ++k) {
        // A sprite has four vertices, drawn as a strip of two triangles; sprite k = 3 starts 12
        // vertices after bufferFirst.
        f.result = f.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, UINT(h.bufferFirst + 4 * k), 2);
        if (FAILED(f.result)) return Fail("NarysujObrazek", "DrawPrimitive");
    }
    return 0;
}

int32_t NarysujModyfikator(const PolygonHeader& h) {
    // Volume headers share format 17, one shader pair and no texture, so the setup runs only when
    // another format was bound before. The stride of 12 bytes is three 4-byte words per vertex.
    if (h.kind != 0 && f.boundFormat != 17) {
        int32_t r = VS::Wybierz(17);
        if (r) {
            ErrorChain::Add("HOLLY/PVR", "NarysujModyfikator");
            return r;
        }
        if (ID3DXConstantTable* t = VS::GetConstantTable(17)) {
            f.result = t->SetFloat(f.device, "g_korekta", f.depthCorrection);
            if (FAILED(f.result)) return Fail("NarysujModyfikator", "SetFloat");
        }
        f.device->SetTexture(0, nullptr);
        r = PS::Wybierz(0);
        if (r) {
            ErrorChain::Add("HOLLY/PVR", "NarysujModyfikator");
            return r;
        }
        f.result = f.device->SetStreamSource(0, f.list->buffers[17], 0, 12);
        if (FAILED(f.result)) return Fail("NarysujModyfikator", "SetStreamSource");
        f.boundFormat = 17;
    }
    // Every parameter of a volume is one triangle, whether or not it ends
    // the strip: a strip of 3k vertices holds k of them.
    if (h.stripLength >= 3 && h.bufferFirst >= 0) {
        // Two strips of 6 vertices give 2 * (6 / 3) = 4 triangles in a single call, as the
        // vertices of the strips are contiguous.
        f.result = f.device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(h.bufferFirst),
                                           UINT(h.stripCount * (h.stripLength / 3)));
        if (FAILED(f.result)) return Fail("NarysujModyfikator", "DrawPrimitive");
    }
    return 0;
}

namespace {

// Calls draw(header, kind) for each header of the sets of a list type, in
// set order, up to the first empty set; continuation headers carry the kind
// of the one before them. Stops at the first failure.
template <typename F>
int32_t ForEachHeader(int32_t type, F draw) {
    int32_t kind = 0;
    for (int32_t set = 0; set < LIST_SET_COUNT; ++set) {
        int32_t first = f.list->setFirstHeader[type][set], count = f.list->setHeaderCount[type][set];
        if (count <= 0 || first < 0) break;
        // The set's own count is cut to the number of headers the frame knows: first 90 and count
        // 20 with a headerCount of 100 end at 100, not 110.
        int32_t end = first + count < f.headerCount ? first + count : f.headerCount;
        for (int32_t i = first; i < end; ++i) {
            const PolygonHeader& h = f.list->headers[i];
            if (h.kind != 0) kind = h.kind;
            if (int32_t r = draw(h, kind)) return r;
        }
    }
    return 0;
}

// Modifier-volume headers (kind 3) draw nothing here and count as success; NarysujCienie handles
// them.
int32_t DrawHeader(const PolygonHeader& h, int32_t kind) {
    if (kind == 1) return NarysujWielokat(h);
    if (kind == 2) return NarysujObrazek(h);
    return 0;
}

}  // namespace

int32_t NarysujListe() {
    // An empty first set means an empty list, because ForEachHeader stops at the first empty set,
    // so the device states are left alone.
    if (f.list->setHeaderCount[f.listType][0] <= 0) return 0;
    SetListStates();
    int32_t r = ForEachHeader(f.listType, DrawHeader);
    if (r) ErrorChain::Add("HOLLY/PVR", "NarysujListe");
    return r;
}

// Draws the background as one quad over the whole viewport. The three vertices in video memory
// need not lie at the screen's corners, so the depth at each corner comes from the plane through
// them. It must run before the lists, since it covers what is already there.
int32_t NarysujTlo() {
    uint32_t paramBase = HOLLY::Reg(HOLLY::PARAM_BASE);
    // The tag holds a word address from bit 3 up, and shifting it right by one makes it a byte
    // address: a tag of 8, word 1, becomes byte 4. The mask keeps the sum on a word boundary and
    // wraps it within 8 MB.
    uint32_t address = (paramBase + ((HOLLY::Reg(HOLLY::ISP_BACKGND_T) >> 1) & 0x7FFFFC)) & 0x7FFFFC;
    uint32_t w[16];
    HOLLY::MMAP::CopyFromVram32Path(w, address, sizeof w);
    if (w[0] == 0 || w[0] == 0xFFFFFFFF || (w[0] & 0x80800000) != 0x80800000) return 0;
    bool textured = w[0] & 8, offset = w[0] & 4, uv16 = w[0] & 1;
    // Three vertices from word 3, up to 9 words each (the copy covers 13).
    uint32_t words = 3 + (textured ? (uv16 ? 1 : 2) : 0) + 1 + (offset ? 1 : 0);
    uint32_t v[3 * 9];
    HOLLY::MMAP::CopyFromVram32Path(v, address + 12, 3 * words * 4);
    struct Vtx { float x, y, z, u, v; float base[4], off[4]; } in[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t* p = v + i * words;
        in[i].x = AsFloat(p[0]); in[i].y = AsFloat(p[1]); in[i].z = AsFloat(p[2]);
        uint32_t k = 3;
        in[i].u = in[i].v = 0.0f;
        if (textured) {
            // Each 16-bit coordinate is the upper half of a float, U in the high half of the word
            // and V in the low one. 0x3F803F00 gives U 1.0 and V 0.5.
            if (uv16) { in[i].u = AsFloat(p[3] & 0xFFFF0000u); in[i].v = AsFloat(p[3] << 16); k = 4; }
            else { in[i].u = AsFloat(p[3]); in[i].v = AsFloat(p[4]); k = 5; }
        }
        Unpack(p[k], in[i].base);
        if (offset) Unpack(p[k + 1], in[i].off);
        else std::memset(in[i].off, 0, sizeof in[i].off);
    }
    D3DXPLANE plane;
    D3DXVECTOR3 a(in[0].x, in[0].y, in[0].z), b(in[1].x, in[1].y, in[1].z), c(in[2].x, in[2].y, in[2].z);
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    float W = float(f.viewport.Width), H = float(f.viewport.Height);
    const float corners[4][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
    float quad[4][13];
    for (int i = 0; i < 4; ++i) {
        const Vtx& src = in[i < 3 ? i : 2];
        float x = corners[i][0], y = corners[i][1];
        // Solves ax + by + cz + d = 0 for z. If the three vertices all have z 0.5, a and b are 0
        // and d is -0.5c, so each corner gets 0.5. When c is 0 (points on one line, or a plane
        // seen edge-on) there is no single z, and the vertex's own is used.
        float z = plane.c != 0.0f ? (plane.a * x + plane.b * y + plane.d) * (1.0f / -plane.c) : src.z;
        float* q = quad[i];
        q[0] = x; q[1] = y; q[2] = z;
        std::memcpy(q + 3, src.base, 16);
        std::memcpy(q + 7, src.off, 16);
        // There is no fourth vertex. The bottom right corner takes V and the colours from vertex 2
        // and U from vertex 1, which completes the texture rectangle.
        q[11] = i < 3 ? src.u : in[1].u;
        q[12] = src.v;
    }
    void* p = nullptr;
    // The whole quad is rewritten, so the old contents can be discarded and the lock need not wait
    // for a draw that still reads them.
    f.result = f.background->Lock(0, sizeof quad, &p, D3DLOCK_DISCARD);
    if (FAILED(f.result)) return Fail("NarysujTlo", "Lock");
    std::memcpy(p, quad, sizeof quad);
    f.result = f.background->Unlock();
    if (FAILED(f.result)) return Fail("NarysujTlo", "Unlock");
    RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    // The background neither tests nor writes depth, so its z cannot hide any polygon drawn later.
    RS(D3DRS_ZENABLE, D3DZB_FALSE);
    RS(D3DRS_ZWRITEENABLE, FALSE);
    RS(D3DRS_ALPHATESTENABLE, FALSE);
    RS(D3DRS_ALPHABLENDENABLE, TRUE);
    RS(D3DRS_SRCBLEND, D3DBLEND_ONE);
    RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    f.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    f.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    f.device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    f.device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    f.device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    int32_t r = 0;
    if (textured) r = MT::Wybierz(w);
    else f.device->SetTexture(0, nullptr);
    // The shader and stream set below bypass BindHeader, so the remembered format is cleared. -1
    // matches no header, and the first one drawn afterwards binds its own.
    f.boundFormat = -1;
    if (!r) r = PS::Wybierz(textured ? 6 : 0);
    if (!r) r = VS::Wybierz(5);
    if (r) {
        ErrorChain::Add("HOLLY/PVR", "NarysujTlo");
        return r;
    }
    if (ID3DXConstantTable* t = VS::GetConstantTable(5)) {
        t->SetFloat(f.device, "g_cien", 1.0f);
    }
    f.result = f.device->SetStreamSource(0, f.background, 0, 52);
    if (FAILED(f.result)) return Fail("NarysujTlo", "SetStreamSource");
    f.result = f.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    if (FAILED(f.result)) return Fail("NarysujTlo", "DrawPrimitive");
    return 0;
}

// f.sorted holds indices into the list's headers in drawing order, so headers of different sets
// may be mixed here, unlike in ForEachHeader.
int32_t NarysujPosortowane() {
    f.listType = TRANSLUCENT;
    SetListStates();
    int32_t kind = 0;
    for (int32_t i = 0; i < f.sortedCount; ++i) {
        const PolygonHeader& h = f.list->headers[f.sorted[i].header];
        kind = h.kind ? h.kind : kind;
        if (int32_t r = DrawHeader(h, kind)) {
            ErrorChain::Add("HOLLY/PVR", "NarysujPosortowane");
            return r;
        }
    }
    return 0;
}

// Marks in the stencil buffer where modifier volumes cover the drawn surfaces; DrawLists then
// redraws the marked pixels. The opaque and punch-through lists must already be drawn, because
// their depth decides whether a volume face is in front or behind.
int32_t NarysujCienie() {
    // Each row holds the depth-fail and pass operations, then the same two for counter-clockwise
    // faces. Row 1 counts up and down on faces in front of or level with the surface, row 2 flips
    // the bits there, and row 3 counts the faces behind it. A non-zero result marks the pixel.
    static const DWORD kOps[4][4] = {
        {D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP},
        {D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP},
        {D3DSTENCILOP_INVERT, D3DSTENCILOP_KEEP, D3DSTENCILOP_INVERT, D3DSTENCILOP_KEEP},
        {D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR},
    };
    const DWORD* ops = kOps[g_RendererOptions.shadows & 3];
    f.listType = OPAQUE_MODIFIER;
    SetListStates();
    RS(D3DRS_STENCILENABLE, TRUE);
    RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    RS(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    RS(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    RS(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    RS(D3DRS_STENCILMASK, 0xFFFFFFFF);
    RS(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    RS(D3DRS_STENCILREF, 0);
    auto drawSet = [](int32_t set) -> int32_t {
        int32_t first = f.list->setFirstHeader[OPAQUE_MODIFIER][set];
        int32_t count = f.list->setHeaderCount[OPAQUE_MODIFIER][set];
        int32_t end = first + count < f.headerCount ? first + count : f.headerCount;
        for (int32_t i = first; i < end; ++i)
            if (int32_t r = NarysujModyfikator(f.list->headers[i])) return r;
        return 0;
    };
    int32_t r = 0;
    bool twoSided = (f.caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
    for (int32_t set = 0; set < LIST_SET_COUNT && !r; ++set) {
        if (f.list->setHeaderCount[OPAQUE_MODIFIER][set] <= 0 || f.list->setFirstHeader[OPAQUE_MODIFIER][set] < 0)
            break;
        if (twoSided) {
            RS(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
            RS(D3DRS_STENCILZFAIL, ops[0]);
            RS(D3DRS_STENCILPASS, ops[1]);
            RS(D3DRS_CCW_STENCILZFAIL, ops[2]);
            RS(D3DRS_CCW_STENCILPASS, ops[3]);
            RS(D3DRS_CULLMODE, D3DCULL_NONE);
            r = drawSet(set);
            RS(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
        } else {
            // Without two-sided stencil the set is drawn twice, one facing at a time. Which facing
            // counts up does not matter: INCR and DECR wrap, so in 8 bits a count of -1 is 255,
            // still non-zero.
            RS(D3DRS_CULLMODE, D3DCULL_CW);
            RS(D3DRS_STENCILZFAIL, ops[0]);
            RS(D3DRS_STENCILPASS, ops[1]);
            r = drawSet(set);
            if (!r) {
                RS(D3DRS_CULLMODE, D3DCULL_CCW);
                RS(D3DRS_STENCILZFAIL, ops[2]);
                RS(D3DRS_STENCILPASS, ops[3]);
                r = drawSet(set);
            }
        }
    }
    // The shadow pass switches the stencil test on again. With the operations back at KEEP it
    // reads the marks without changing them.
    RS(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    RS(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
    RS(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
    RS(D3DRS_STENCILENABLE, FALSE);
    // A failure of the stencil pass only extends the error chain.
    if (r) ErrorChain::Add("HOLLY/PVR", "NarysujCienie");
    return 0;
}

// Draws a frame's lists in a fixed order: background, opaque, punch-through, the shadow pass if
// wanted, then translucent, which has to blend over the finished rest. shadowStage is 0 without
// shadows, 1 in the first pass and 2 in the shadow pass. A failed step ends the frame's drawing.
int32_t DrawLists() {
    f.shadowValue = 1.0f;
    f.shadowStage = f.shadowFlag ? 1 : 0;
    int32_t r = NarysujTlo();
    if (!r) { f.listType = OPAQUE; r = NarysujListe(); }
    if (!r) { f.listType = PUNCH_THROUGH; r = NarysujListe(); }
    if (!r && f.shadowFlag) {
        f.listType = OPAQUE_MODIFIER;
        if (f.list->setHeaderCount[OPAQUE_MODIFIER][0] > 0) NarysujCienie();
        // The low byte becomes a factor from 0 to 1; 0x80 gives 128 / 255, about 0.5.
        f.shadowValue = float(HOLLY::Reg(HOLLY::FPU_SHAD_SCALE) & 0xFF) / 255.0f;
        f.shadowStage = 2;
        RS(D3DRS_STENCILENABLE, TRUE);
        // Direct3D compares the reference with the stored value, so 0 less than stencil passes
        // just the marked pixels.
        RS(D3DRS_STENCILFUNC, D3DCMP_LESS);
        RS(D3DRS_STENCILREF, 0);
        f.listType = OPAQUE;
        r = NarysujListe();
        if (!r) { f.listType = PUNCH_THROUGH; r = NarysujListe(); }
        RS(D3DRS_STENCILENABLE, FALSE);
    }
    if (r) return r;
    f.shadowValue = 1.0f;
    f.shadowStage = 0;
    f.listType = TRANSLUCENT;
    // With sorting on, an empty result means there is nothing to draw; the unsorted list is not
    // used in its place.
    if (f.sortedFlag) return f.sortedCount > 0 ? NarysujPosortowane() : 0;
    return NarysujListe();
}

}  // namespace HOLLY::PVR
