// D3DX 9 of the platform layer: the shader compiler with its constant
// tables and the few maths helpers the program calls. HLSL is compiled by
// glslang's HLSL front end (DX9-compatible mode) to SPIR-V and turned into
// GLSL by SPIRV-Cross; the code blob holds that GLSL with its constant table.
#pragma once
#include "d3d9.h"

#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)

typedef const char* D3DXHANDLE;

typedef struct _D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
} D3DXMACRO;

struct ID3DXInclude;

struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
};
struct D3DXVECTOR4 {
  float x, y, z, w;
};
struct D3DXMATRIX : D3DMATRIX {};
struct D3DXPLANE {
  float a, b, c, d;
};

typedef enum _D3DXREGISTER_SET {
  D3DXRS_BOOL = 0, D3DXRS_INT4 = 1, D3DXRS_FLOAT4 = 2, D3DXRS_SAMPLER = 3
} D3DXREGISTER_SET;
typedef enum _D3DXPARAMETER_CLASS {
  D3DXPC_SCALAR = 0, D3DXPC_VECTOR = 1, D3DXPC_MATRIX_ROWS = 2, D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4, D3DXPC_STRUCT = 5
} D3DXPARAMETER_CLASS;
typedef enum _D3DXPARAMETER_TYPE { D3DXPT_FLOAT = 3, D3DXPT_SAMPLER2D = 12 } D3DXPARAMETER_TYPE;

typedef struct _D3DXCONSTANT_DESC {
  LPCSTR Name;
  D3DXREGISTER_SET RegisterSet;
  UINT RegisterIndex;
  UINT RegisterCount;
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows, Columns, Elements, StructMembers;
  UINT Bytes;
  LPCVOID DefaultValue;
} D3DXCONSTANT_DESC;

typedef struct _D3DXCONSTANTTABLE_DESC {
  LPCSTR Creator;
  DWORD Version;
  UINT Constants;
} D3DXCONSTANTTABLE_DESC;

struct ID3DXBuffer : IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

// A handle is a constant's name (as D3DX also accepts) or a value returned
// by GetConstantByName. Values are written into the device's constant
// registers of the table's shader type.
struct ID3DXConstantTable : IUnknown {
  virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
  virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
  virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
  virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) = 0;
  virtual UINT GetSamplerIndex(D3DXHANDLE constant) = 0;
  virtual HRESULT SetDefaults(IDirect3DDevice9* device) = 0;
  virtual HRESULT SetFloat(IDirect3DDevice9* device, D3DXHANDLE constant, float value) = 0;
  virtual HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant, const float* values, UINT count) = 0;
  virtual HRESULT SetVector(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXMATRIX* matrix) = 0;
};

typedef ID3DXBuffer* LPD3DXBUFFER;
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

// Profiles: vs_1_1, vs_2_0, vs_2_a, vs_3_0, ps_1_4, ps_2_0, ps_2_a, ps_2_b,
// ps_3_0. Errors go to *errors as text when asked for; the result is then
// E_FAIL (also for an unknown profile).
HRESULT WINAPI D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                                 LPCSTR function, LPCSTR profile, DWORD flags, ID3DXBuffer** shader,
                                 ID3DXBuffer** errors, ID3DXConstantTable** constants);

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* WINAPI D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                               float zf);
D3DXMATRIX* WINAPI D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                               float zf);
D3DXPLANE* WINAPI D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                      const D3DXVECTOR3* v3);
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
