// Zelkora vertex shader: the PowerVR's screen-space vertices to Direct3D.
//
// The console hands over x and y in pixels and z = 1/w. Position is mapped
// with g_wlk = (-sx - 0.5, -sy - 0.5, 1/sx, -1/sy); the clip-space w is the
// real w again, so textures and colours interpolate with perspective as the
// hardware does. Depth grows with w: z at or below 1 scales linearly, larger
// z by 1 + log2 z, so the whole range of the frame fits in 0..1 (g_skala).
//
// Variants (macros):
//   VS_KOLOR     per-vertex colour in COLOR0 (packed or four floats)
//   VS_INTEN     per-vertex intensity in COLOR0, times the face colour
//   VS_POLYSK    offset (specular) colour: COLOR1, or the offset intensity
//   VS_TEKSTURA  texture coordinates in TEXCOORD0
//   VS_OBRAZEK   sprite: colours from the header (g_kolor, g_polysk)
//   VS_MODYFIK   modifier volume: position only
// MINIMALNE_W is the smallest z taken, so that w stays finite.

float4 g_wlk     : register(c0);  // screen mapping
float  g_skala   : register(c1);  // depth scale of the frame
float  g_korekta : register(c2);  // depth correction of the list
float4 g_kolor   : register(c3);  // face colour (intensity and sprites)
float4 g_polysk  : register(c4);  // offset face colour
float  g_blokada : register(c5);  // 1: vertex alpha is ignored (opaque)
float  g_cien    : register(c6);  // shadow value: scales the colours

struct WE {
    float3 pos : POSITION;
#if defined(VS_KOLOR)
    float4 kolor : COLOR0;
#  if defined(VS_POLYSK)
    float4 polysk : COLOR1;
#  endif
#elif defined(VS_INTEN)
#  if defined(VS_POLYSK)
    float2 inten : COLOR0;   // base intensity, offset intensity
#  else
    float inten : COLOR0;
#  endif
#endif
#if defined(VS_TEKSTURA)
    float2 uv : TEXCOORD0;
#endif
};

struct WY {
    float4 pos : POSITION;
    float4 kolor : COLOR0;
    float4 polysk : COLOR1;
    float4 uv : TEXCOORD0;   // u, v, w, 1/w (the console's z)
};

WY ProgramVS(WE we) {
    WY wy;
    float z = max(we.pos.z, MINIMALNE_W);
    float w = 1.0 / z;
    float2 ndc = float2((we.pos.x + g_wlk.x) * g_wlk.z, (we.pos.y + g_wlk.y) * g_wlk.w);
    float f = z <= 1.0 ? z : 1.0 + log2(z);
    float depth = saturate(1.0 - f * g_skala + g_korekta);
    wy.pos = float4(ndc * w, depth * w, w);

    float4 kolor = float4(1.0, 1.0, 1.0, 1.0);
    float4 polysk = float4(0.0, 0.0, 0.0, 0.0);
#if defined(VS_KOLOR)
    kolor = we.kolor;
#  if defined(VS_POLYSK)
    polysk = we.polysk;
#  endif
#elif defined(VS_INTEN)
#  if defined(VS_POLYSK)
    kolor = float4(g_kolor.rgb * we.inten.x, g_kolor.a);
    polysk = float4(g_polysk.rgb * we.inten.y, g_polysk.a);
#  else
    kolor = float4(g_kolor.rgb * we.inten, g_kolor.a);
#  endif
#elif defined(VS_OBRAZEK)
    kolor = g_kolor;
#  if defined(VS_POLYSK)
    polysk = g_polysk;
#  endif
#endif
    kolor.a = lerp(kolor.a, 1.0, g_blokada);
    kolor.rgb *= g_cien;
    polysk.rgb *= g_cien;
    wy.kolor = saturate(kolor);
    wy.polysk = saturate(polysk);

#if defined(VS_TEKSTURA)
    wy.uv = float4(we.uv, w, z);
#else
    wy.uv = float4(0.0, 0.0, w, z);
#endif
#if defined(VS_MODYFIK)
    wy.kolor = float4(0.0, 0.0, 0.0, 0.0);
#endif
    return wy;
}
