#pragma once
// Small vector helpers of the pair routines (value-returning forms of the engine's ops).
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "platform/d3dx8/D3DXMath.h"

namespace collide {

constexpr float kFloatMax = 3.4028235e38f;

inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return Vec3Dot(a, b); }

inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    Vec3Cross(a, b, out);
    return out;
}

// v / |v|; a zero vector stays zero.
inline D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    Vec3Normalize(v, out);
    return out;
}

// p through m (row-vector convention, translation in row 3).
inline D3DXVECTOR3 Transform(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    Vec3TransformCoord(out, p, m);
    return out;
}

// v through m's 3x3 part only.
inline D3DXVECTOR3 Rotate(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    Vec3TransformNormal(out, m, v);
    return out;
}

// Component i (0 x, 1 y, 2 z).
inline float At(const D3DXVECTOR3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

inline const D3DXVECTOR3& Row(const D3DXMATRIX& m, int i) { return *GetMatrixRow(m, i); }

inline D3DXMATRIX Multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX out;
    MatrixMultiply(out, a, b);
    return out;
}

}  // namespace collide
