/*
 * Converts rotations between matrices and quaternions, and grows bounding boxes. Reorthonormalize
 * chains three of the helpers: matrix to quaternion, scaling to unit length, and back, which
 * removes the drift a matrix gathers. The order matters, because MatrixFromQuaternion yields a
 * pure rotation only from a unit quaternion.
 */
#include "physics/RotationMaths.h"

#include <cmath>

#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"

// The translation row plays no part. D3DXVec3TransformNormal multiplies by the transpose instead,
// which for a rotation is the inverse.
D3DXVECTOR3 TransformVector(const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    return D3DXVECTOR3(m._11 * v.x + m._12 * v.y + m._13 * v.z, m._21 * v.x + m._22 * v.y + m._23 * v.z,
                       m._31 * v.x + m._32 * v.y + m._33 * v.z);
}

D3DXQUATERNION QuaternionFromMatrix(const D3DXMATRIX& mat) {
    const auto& M = mat.m;
    D3DXQUATERNION q;
    const float t = M[0][0] + M[1][1] + M[2][2];
    // The trace is 4w^2 - 1 for a rotation, so here s is at least 1 and safe to divide by. The
    // identity gives t = 3, s = 2, w = 1.
    if (t >= 0.0f) {
        const float s = std::sqrt(t + 1.0f);
        q.w = s * 0.5f;
        q.x = (M[2][1] - M[1][2]) / (2.0f * s);
        q.y = (M[0][2] - M[2][0]) / (2.0f * s);
        q.z = (M[1][0] - M[0][1]) / (2.0f * s);
        return q;
    }
    int axis;
    // With w small, the largest diagonal element marks the largest of x, y and z, which keeps s
    // above 1. A half turn about x, diagonal (1, -1, -1), picks axis 0 and gives s = 2, x = 1.
    if (M[1][1] > M[0][0]) axis = M[2][2] > M[1][1] ? 2 : 1;
    else axis = M[2][2] > M[0][0] ? 2 : 0;
    if (axis == 0) {
        const float s = std::sqrt(M[0][0] - M[1][1] - M[2][2] + 1.0f);
        q.x = s * 0.5f;
        q.y = (M[1][0] + M[0][1]) / (2.0f * s);
        q.z = (M[2][0] + M[0][2]) / (2.0f * s);
        q.w = (M[2][1] - M[1][2]) / (2.0f * s);
    } else if (axis == 1) {
        const float s = std::sqrt(M[1][1] - M[2][2] - M[0][0] + 1.0f);
        q.y = s * 0.5f;
        q.z = (M[2][1] + M[1][2]) / (2.0f * s);
        q.x = (M[1][0] + M[0][1]) / (2.0f * s);
        q.w = (M[0][2] - M[2][0]) / (2.0f * s);
    } else {
        const float s = std::sqrt(M[2][2] - M[0][0] - M[1][1] + 1.0f);
        q.z = s * 0.5f;
        q.x = (M[2][0] + M[0][2]) / (2.0f * s);
        q.y = (M[2][1] + M[1][2]) / (2.0f * s);
        q.w = (M[1][0] - M[0][1]) / (2.0f * s);
    }
    return q;
}

void NormalizeQuaternion(D3DXQUATERNION& q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len == 0.0f) return;
    q.x /= len;
    q.y /= len;
    q.z /= len;
    q.w /= len;
}

void MatrixFromQuaternion(D3DXMATRIX& m, const D3DXQUATERNION& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m._11 = 1.0f - 2.0f * (yy + zz);
    m._12 = 2.0f * (xy - wz);
    m._13 = 2.0f * (xz + wy);
    m._21 = 2.0f * (xy + wz);
    m._22 = 1.0f - 2.0f * (xx + zz);
    m._23 = 2.0f * (yz - wx);
    m._31 = 2.0f * (xz - wy);
    m._32 = 2.0f * (yz + wx);
    m._33 = 1.0f - 2.0f * (xx + yy);
}

void MatrixFromPosQuat(D3DXMATRIX& m, const SPosQuat& placement) {
    MatrixFromQuaternion(m, placement.rotation);
    m._14 = m._24 = m._34 = 0.0f;
    m._41 = placement.position.x;
    m._42 = placement.position.y;
    m._43 = placement.position.z;
    m._44 = 1.0f;
}

void Reorthonormalize(D3DXMATRIX& m) {
    D3DXQUATERNION q = QuaternionFromMatrix(m);
    NormalizeQuaternion(q);
    MatrixFromQuaternion(m, q);
    bool bad = false;
    for (int i = 0; i < 3; ++i)
        if (Vec3LengthSq(*GetMatrixRow(m, i)) < 0.99f) bad = true;
    // NaN < 0.99 is false, so a NaN row passes the length test and needs this scan.
    for (int i = 0; i < 16 && !bad; ++i)
        if (std::isnan(static_cast<const float*>(m)[i])) bad = true;
    if (bad) MakeIdentityMatrix(m);
}

// Both bounds are tested independently, so an inverted starting box takes its first point as min
// and max alike.
void ExtendBoundingBox(const D3DXVECTOR3& p, D3DXVECTOR3& min, D3DXVECTOR3& max) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
}
