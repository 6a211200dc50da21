/*
 * Multiplies the rotation parts of matrices while keeping translation out of the product. Both
 * rotate functions build the product in a temporary through MultiplyRotation, then copy back just
 * its 3x3 block, which is why the target's translation row survives.
 */
#include "world/TerrainMath.h"

#include <cmath>

#include "engine/math/MatrixOps.h"

namespace {

// The 3x3 part of m with a zero translation row and last column.
D3DXMATRIX Block3(const D3DXMATRIX& m) {
    D3DXMATRIX r = m;
    r._14 = r._24 = r._34 = 0.0f;
    r._41 = r._42 = r._43 = r._44 = 0.0f;
    return r;
}

void CopyBlock3(D3DXMATRIX& dst, const D3DXMATRIX& src) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dst.m[i][j] = src.m[i][j];
}

}  // namespace

void RotateTransformX(CTransform& record, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // The angle is in radians. At a quarter turn the second row becomes (0, 0, -1).
    const D3DXMATRIX rx(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
    D3DXMATRIX p;
    MultiplyRotation(p, record.matrix, rx);
    CopyBlock3(record.matrix, p);
}

void RotateTransform(D3DXMATRIX& m, const D3DXMATRIX& other) {
    D3DXMATRIX p;
    MultiplyRotation(p, m, other);
    CopyBlock3(m, p);
    // CopyBlock3 leaves the last column alone, so it is set here.
    m._14 = m._24 = m._34 = 0.0f;
    m._44 = 1.0f;
}

void MultiplyRotation(D3DXMATRIX& out, const D3DXMATRIX& a, const D3DXMATRIX& b) {
    MatrixMultiply(out, Block3(a), Block3(b));
}
