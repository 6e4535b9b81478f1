/*
 * Prepares and binds the vertex declarations and shaders of the Direct3D 9 device, with small
 * tables mapping a host vertex format to one of each. Przygotuj picks a profile, creates the
 * declarations and has Skompiluj build each shader variant with its constant table. Wybierz then
 * binds by format and skips device calls for what is already bound. All of them share one state
 * object, so Przygotuj must succeed before a format is bound, and ReleaseSlots gives the objects
 * back.
 */
#include "pvr/vs.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <vector>

#include "base/text.h"
#include "pvr/shadertext.h"
#include "video/d3d9.h"
#include "base/errors.h"

namespace VS {

namespace {

constexpr int32_t DECLARATIONS = 13, SHADERS = 7, FORMATS = 18;
// Indexed by format: 3 and 4 share declaration 3, while 11 and 12 use declaration 8. The names
// below follow the same grouping for error messages.
constexpr int8_t kDeclaration[FORMATS] = {0, 1, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 8, 9, 9, 10, 11, 12};
// Formats with different declarations can share a shader: 3 to 6, 11 and 12 all use shader 2.
constexpr int8_t kShader[FORMATS] = {0, 0, 1, 2, 2, 2, 2, 3, 3, 0, 1, 2, 2, 3, 3, 4, 5, 6};
const char* const kDeclarationNames[DECLARATIONS] = {"0", "1", "2", "3/4", "5/6", "7/8", "9",
                                                      "10", "11/12", "13/14", "15", "16", "17"};

// Each offset is the sum of the sizes before it and must match the vertex in the buffer: in
// kDecl4, 12 + 16 = 28, 28 + 16 = 44, and the vertex ends at 52.
#define E(offset, type, usage, index) {0, offset, D3DDECLTYPE_##type, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_##usage, index}
#define END D3DDECL_END()
const D3DVERTEXELEMENT9 kDecl0[] = {E(0, FLOAT3, POSITION, 0), E(12, D3DCOLOR, COLOR, 0), END};
const D3DVERTEXELEMENT9 kDecl1[] = {E(0, FLOAT3, POSITION, 0), E(12, FLOAT4, COLOR, 0), END};
const D3DVERTEXELEMENT9 kDecl2[] = {E(0, FLOAT3, POSITION, 0), E(12, FLOAT1, COLOR, 0), END};
const D3DVERTEXELEMENT9 kDecl3[] = {E(0, FLOAT3, POSITION, 0), E(12, D3DCOLOR, COLOR, 0), E(16, D3DCOLOR, COLOR, 1),
                                    E(20, FLOAT2, TEXCOORD, 0), END};
const D3DVERTEXELEMENT9 kDecl4[] = {E(0, FLOAT3, POSITION, 0), E(12, FLOAT4, COLOR, 0), E(28, FLOAT4, COLOR, 1),
                                    E(44, FLOAT2, TEXCOORD, 0), END};
const D3DVERTEXELEMENT9 kDecl5[] = {E(0, FLOAT3, POSITION, 0), E(12, FLOAT2, COLOR, 0), E(20, FLOAT2, TEXCOORD, 0), END};
const D3DVERTEXELEMENT9 kDecl10[] = {E(0, FLOAT3, POSITION, 0), END};
const D3DVERTEXELEMENT9 kDecl11[] = {E(0, FLOAT3, POSITION, 0), E(12, FLOAT2, TEXCOORD, 0), END};
#undef E
#undef END
// Declarations 6-9 repeat 0, 2, 3 and 5 for the two-volume formats.
const D3DVERTEXELEMENT9* const kDeclarations[DECLARATIONS] = {kDecl0, kDecl1, kDecl2, kDecl3, kDecl4, kDecl5, kDecl0,
                                                               kDecl2, kDecl3, kDecl5, kDecl10, kDecl11, kDecl10};

// Preprocessor names that turn the one source text into each variant; null entries are skipped by
// Skompiluj.
const char* const kMacros[SHADERS][3] = {
    {"VS_KOLOR", nullptr, nullptr},         {"VS_INTEN", nullptr, nullptr},
    {"VS_KOLOR", "VS_POLYSK", "VS_TEKSTURA"}, {"VS_INTEN", "VS_POLYSK", "VS_TEKSTURA"},
    {"VS_OBRAZEK", nullptr, nullptr},       {"VS_OBRAZEK", "VS_POLYSK", "VS_TEKSTURA"},
    {"VS_MODYFIK", nullptr, nullptr},
};

struct State {
    IDirect3DVertexDeclaration9* declarations[DECLARATIONS];
    IDirect3DVertexShader9* shaders[SHADERS];
    ID3DXConstantTable* tables[SHADERS];
    const char* profile;
    // Indices last handed to the device, -1 for none. They hold only while declarations and
    // shaders are set through Wybierz.
    int32_t boundDeclaration, boundShader;
    IDirect3DDevice9* device;
    HRESULT result;
};
// Zero-filled at start, which would read as declaration 0 and shader 0 being bound; ResetSlots or
// Przygotuj sets both to -1 before the first Wybierz.
State s{};

// Takes the pointer by reference to clear it, so a second call on the same slot does nothing.
template <class T>
void ReleaseSlot(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// Forgets the pointers without releasing them, so it suits only slots that own nothing;
// ReleaseSlots is the call for live objects.
void ResetSlots() {
    for (auto& d : s.declarations) d = nullptr;
    for (auto& v : s.shaders) v = nullptr;
    for (auto& t : s.tables) t = nullptr;
    s.boundDeclaration = s.boundShader = -1;
}

const char* Profile() { return s.profile; }
int32_t DeclarationOf(uint32_t format) { return format < FORMATS ? kDeclaration[format] : -1; }
int32_t ShaderOf(uint32_t format) { return format < FORMATS ? kShader[format] : -1; }

// Returns 0 on success. It overwrites the slots without releasing them, so they must be empty on
// entry, and the device must already exist.
int32_t Przygotuj() {
    s.device = D3D9::GetDevice();
    D3DCAPS9 caps{};
    s.device->GetDeviceCaps(&caps);
    // The low word holds major and minor version, 0x300 for 3.0; the high word is only a shader
    // type tag.
    uint32_t version = caps.VertexShaderVersion & 0xFFFF;
    if (version >= 0x300) s.profile = "vs_3_0";
    else if (version < 0x200) s.profile = "vs_1_1";
    else s.profile = caps.VS20Caps.NumTemps >= 13 ? "vs_2_a" : "vs_2_0";
    s.boundDeclaration = s.boundShader = -1;
    for (int32_t d = 0; d < DECLARATIONS; ++d) {
        s.result = s.device->CreateVertexDeclaration(kDeclarations[d], &s.declarations[d]);
        if (FAILED(s.result))
            return D3D9::Fail("VS", RefString("Przygotuj/CreateVertexDeclaration ") + kDeclarationNames[d],
                                      s.result);
    }
    std::vector<uint8_t> text;
    int32_t r = ShaderText::Wczytaj("VS", text);
    // A failed load leaves r nonzero and skips the loop; a failed compile ends it at that variant.
    for (int32_t v = 0; !r && v < SHADERS; ++v)
        r = Skompiluj(v, reinterpret_cast<const char*>(text.data()), static_cast<uint32_t>(text.size()));
    if (r) ErrorChain::Add("VS", "Przygotuj");
    return r;
}

// Needs the profile and device set by Przygotuj, and a shader index from 0 to 6, which is not
// checked here.
int32_t Skompiluj(int32_t shader, const char* source, uint32_t length) {
    // Five places: the constant, up to three names of the variant, and the null terminator.
    D3DXMACRO macros[5] = {{"MINIMALNE_W", "0.00001"}};
    int32_t n = 1;
    for (const char* m : kMacros[shader])
        if (m) macros[n++] = {m, ""};
    macros[n] = {nullptr, nullptr};
    ID3DXBuffer* code = nullptr;
    s.result = D3DXCompileShader(source, length, macros, nullptr, "ProgramVS", s.profile, 0, &code, nullptr,
                                 &s.tables[shader]);
    if (FAILED(s.result))
        return D3D9::Fail("VS", RefString("Skompiluj/D3DXCompileShader #") + Text::FormatInt(shader, 1, ' '),
                                  s.result);
    s.result = s.device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &s.shaders[shader]);
    // The device keeps its own copy of the bytecode, so the buffer is released before the result
    // is tested and both paths free it.
    code->Release();
    if (FAILED(s.result))
        return D3D9::Fail("VS", RefString("Skompiluj/CreateVertexShader #") + Text::FormatInt(shader, 1, ' '),
                                  s.result);
    return 0;
}

int32_t Wybierz(uint32_t format) {
    if (format >= FORMATS) {
        s.device->SetVertexDeclaration(nullptr);
        s.device->SetVertexShader(nullptr);
        s.boundDeclaration = s.boundShader = -1;
        return 0;
    }
    int32_t d = kDeclaration[format];
    // Going from format 3 to 4 makes no device call at all; from 3 to 11 only the declaration
    // changes.
    if (d != s.boundDeclaration) {
        s.boundDeclaration = d;
        s.result = s.device->SetVertexDeclaration(s.declarations[d]);
        if (FAILED(s.result))
            return D3D9::Fail(
                "VS", RefString("Wybierz/SetVertexDeclaration (") + Text::FormatInt(int32_t(format), 1, ' ') + ")",
                s.result);
    }
    int32_t v = kShader[format];
    if (v == s.boundShader) return 0;
    s.boundShader = v;
    s.result = s.device->SetVertexShader(s.shaders[v]);
    if (FAILED(s.result))
        return D3D9::Fail(
            "VS", RefString("Wybierz/SetVertexShader (") + Text::FormatInt(int32_t(format), 1, ' ') + ")", s.result);
    return 0;
}

// The table stays owned by its slot and is valid until ReleaseSlots; callers get no reference of
// their own.
ID3DXConstantTable* GetConstantTable(uint32_t format) { return format < FORMATS ? s.tables[kShader[format]] : nullptr; }

void ReleaseSlots() {
    for (auto& v : s.shaders) ReleaseSlot(v);
    for (auto& t : s.tables) ReleaseSlot(t);
    for (auto& d : s.declarations) ReleaseSlot(d);
    // Makes the next Wybierz bind afresh instead of trusting indices of released objects.
    s.boundDeclaration = s.boundShader = -1;
}

}  // namespace VS
