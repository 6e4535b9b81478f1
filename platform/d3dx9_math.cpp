// The D3DX maths helpers the program calls: row-vector matrices as
// Direct3D uses them.
#include "d3dx9.h"

#include <cmath>
#include <cstring>

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out) {
  memset(out, 0, sizeof(*out));
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// Maps x from l..r to -1..1, y from b..t to -1..1 and z from zn..zf to 0..1.
D3DXMATRIX* WINAPI D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                               float zf) {
  D3DXMatrixIdentity(out);
  out->_11 = 2.0f / (r - l);
  out->_22 = 2.0f / (t - b);
  out->_33 = 1.0f / (zf - zn);
  out->_41 = (l + r) / (l - r);
  out->_42 = (t + b) / (b - t);
  out->_43 = zn / (zn - zf);
  return out;
}

// As the left-handed form with z looking down -z: zn..zf maps from -zn..-zf.
D3DXMATRIX* WINAPI D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                               float zf) {
  D3DXMatrixOrthoOffCenterLH(out, l, r, b, t, zn, zf);
  out->_33 = 1.0f / (zn - zf);
  return out;
}

D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  float n = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (n == 0.0f) {
    out->x = out->y = out->z = 0.0f;
  } else {
    float x = v->x / n, y = v->y / n, z = v->z / n;
    out->x = x;
    out->y = y;
    out->z = z;
  }
  return out;
}

// The plane through three points: normal (v2 - v1) x (v3 - v1), normalised,
// and d placing v1 on it.
D3DXPLANE* WINAPI D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                      const D3DXVECTOR3* v3) {
  float ax = v2->x - v1->x, ay = v2->y - v1->y, az = v2->z - v1->z;
  float bx = v3->x - v1->x, by = v3->y - v1->y, bz = v3->z - v1->z;
  D3DXVECTOR3 n(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
  D3DXVec3Normalize(&n, &n);
  out->a = n.x;
  out->b = n.y;
  out->c = n.z;
  out->d = -(n.x * v1->x + n.y * v1->y + n.z * v1->z);
  return out;
}
