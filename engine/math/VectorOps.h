#pragma once
// Vector helpers of the race code, on the utility library's vector type. Every function that
// writes an out vector computes into a temporary first, so the out vector may be an input.
#include <cmath>

#include "platform/d3dx8/D3DXMath.h"

inline float Vec3Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// out = a x b
inline void Vec3Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR3& out) {
    const D3DXVECTOR3 r(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    out = r;
}

inline float Vec3LengthSq(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Vec3Length(const D3DXVECTOR3& v) { return std::sqrt(Vec3LengthSq(v)); }

// out = v / |v|; a zero vector comes out unchanged.
inline void Vec3Normalize(const D3DXVECTOR3& v, D3DXVECTOR3& out) {
    const float len = Vec3Length(v);
    if (len == 0.0f) {
        out = v;
        return;
    }
    out = v / len;
}

// v *= s, in place.
inline void Vec3Scale(D3DXVECTOR3& v, float s) { v *= s; }

inline void Vec3Negate(const D3DXVECTOR3& v, D3DXVECTOR3& out) { out = -v; }

// Component-wise maximum and minimum.
inline void Vec3Max(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    out = D3DXVECTOR3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline void Vec3Min(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    out = D3DXVECTOR3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}

// out = v x m with the translation row (row-vector convention, no division by w).
inline void Vec3TransformCoord(D3DXVECTOR3& out, const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    const D3DXVECTOR3 r(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
                        v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                        v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43);
    out = r;
}

// out = v x the 3x3 part of m: component j = sum over i of v_i x m_ij, no translation.
inline void Vec3TransformNormal(D3DXVECTOR3& out, const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    const D3DXVECTOR3 r(v.x * m._11 + v.y * m._21 + v.z * m._31,
                        v.x * m._12 + v.y * m._22 + v.z * m._32,
                        v.x * m._13 + v.y * m._23 + v.z * m._33);
    out = r;
}

inline bool Vec3IsFinite(const D3DXVECTOR3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
