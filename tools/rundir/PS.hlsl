// Zelkora pixel shader: the PowerVR's texture and shading instructions.
//
// Variants (macros):
//   PS_TEKSTURA        textured polygon, texture on stage 0
//   PS_OPER0..3        shading instruction: decal, modulate, decal alpha,
//                      modulate alpha
//   PS_POLYSK          offset colour added after shading
//   PS_PALETA          stage 0 holds palette indices (L8); the palette is the
//                      texture on stage 1, its bank row starting at g_numer
//   PS_FILTR           palette texture filtered bilinearly here (the index
//                      texture itself is point sampled)
//   PS_MGLA0           fog from the fog table (stage 2), by g_mggest x w
//   PS_MGLA1           per-vertex fog: offset colour alpha, colour g_mgkolw
//   PS_MGLA3           fog table, second mode: fog colour with the table
//                      value as alpha
//   PS_OGRANICZ        colour clamp between g_minkol and g_maxkol
// g_blokada = 1 ignores the texture's alpha.

float  g_blokada  : register(c0);
float  g_numer    : register(c1);  // top edge of the palette bank's row
float4 g_wielkosc : register(c2);  // texture width, height, 1/width, 1/height
float4 g_mgkolw   : register(c3);  // vertex fog colour
float  g_mggest   : register(c4);  // fog density
float4 g_mgkolt   : register(c5);  // table fog colour
float4 g_minkol   : register(c6);  // colour clamp minimum
float4 g_maxkol   : register(c7);  // colour clamp maximum

sampler2D g_tekstura : register(s0);
sampler2D g_paleta   : register(s1);
sampler2D g_mgla     : register(s2);

struct WE {
    float4 kolor : COLOR0;
    float4 polysk : COLOR1;
    float4 uv : TEXCOORD0;   // u, v, w, 1/w
};

#if defined(PS_PALETA)
// An L8 index texel holds 16i + 8 (4-bit) or i (8-bit): as a coordinate along
// the palette row it lands inside entry i's texel either way.
float4 Paleta(float indeks) {
    float u = indeks * (255.0 / 256.0) + (0.5 / 256.0);
    return tex2D(g_paleta, float2(u, g_numer + (1.0 / 128.0)));
}
#endif

float4 Tekstura(float2 uv) {
#if defined(PS_PALETA)
#  if defined(PS_FILTR)
    float2 t = uv * g_wielkosc.xy - 0.5;
    float2 f = frac(t);
    float2 p = (floor(t) + 0.5) * g_wielkosc.zw;
    float4 a = Paleta(tex2D(g_tekstura, p).r);
    float4 b = Paleta(tex2D(g_tekstura, p + float2(g_wielkosc.z, 0.0)).r);
    float4 c = Paleta(tex2D(g_tekstura, p + float2(0.0, g_wielkosc.w)).r);
    float4 d = Paleta(tex2D(g_tekstura, p + g_wielkosc.zw).r);
    return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
#  else
    return Paleta(tex2D(g_tekstura, uv).r);
#  endif
#else
    return tex2D(g_tekstura, uv);
#endif
}

float4 ProgramPS(WE we) : COLOR0 {
    float4 kolor = we.kolor;
#if defined(PS_TEKSTURA)
    float4 t = Tekstura(we.uv.xy);
    t.a = lerp(t.a, 1.0, g_blokada);
#  if defined(PS_OPER0)
    kolor = t;
#  elif defined(PS_OPER1)
    kolor = float4(t.rgb * we.kolor.rgb, t.a);
#  elif defined(PS_OPER2)
    kolor = float4(lerp(we.kolor.rgb, t.rgb, t.a), we.kolor.a);
#  else
    kolor = t * we.kolor;
#  endif
#  if defined(PS_POLYSK)
    kolor.rgb += we.polysk.rgb;
#  endif
#endif
#if defined(PS_OGRANICZ)
    kolor = clamp(kolor, g_minkol, g_maxkol);
#endif
#if defined(PS_MGLA0) || defined(PS_MGLA3)
    // The fog table is indexed by a pseudo-logarithm of density x w: sixteen
    // entries for each power of two.
    float v = clamp(g_mggest * we.uv.z, 1.0, 255.99);
    float mgla = tex2D(g_mgla, float2((16.0 * log2(v) + 0.5) / 128.0, 0.5)).r;
#  if defined(PS_MGLA0)
    kolor.rgb = lerp(kolor.rgb, g_mgkolt.rgb, mgla);
#  else
    kolor = float4(g_mgkolt.rgb, mgla);
#  endif
#elif defined(PS_MGLA1)
    kolor.rgb = lerp(kolor.rgb, g_mgkolw.rgb, we.polysk.a);
#endif
    return saturate(kolor);
}
