/*
 * Builds and edits 4x4 matrices in the caller's storage and keeps no state between calls.
 * Identity, product, uniform scaling and transpose go straight to D3DX; the rest works on single
 * elements. A turned scale takes MakeScalingMatrix first and then one rotation call, because the
 * rotation reads only diagonal elements.
 */
#include "engine/math/MatrixOps.h"

#include <cmath>

static_assert(sizeof(D3DXVECTOR3) == 3 * sizeof(float), "a matrix row is read as a vector in place");

namespace {

// Turns the diagonal block of a scaling matrix in the plane of axes i and i + 1.
void ApplyPlaneRotation(D3DXMATRIX& m, int i, float angle) {
    // Both off-diagonal elements are overwritten, so the block must still be diagonal. Each is
    // derived before its diagonal element is multiplied by c: scale 2 at a quarter turn gives rows
    // (0, -2) and (2, 0).
    const int j = i + 1;
    const float c = std::cos(angle), s = std::sin(angle);
    m.m[i][j] = -s * m.m[i][i];
    m.m[i][i] = c * m.m[i][i];
    m.m[j][i] = s * m.m[j][j];
    m.m[j][j] = c * m.m[j][j];
}

}  // namespace

void MakeIdentityMatrix(D3DXMATRIX& out) { D3DXMatrixIdentity(&out); }

void MakeBaseMatrix(D3DXMATRIX& out) {
    // The point (1, 2, 3) becomes (-1, 3, 2), and a second pass restores it.
    out = D3DXMATRIX(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
}

void MatrixMultiply(D3DXMATRIX& out, const D3DXMATRIX& a, const D3DXMATRIX& b) { D3DXMatrixMultiply(&out, &a, &b); }

void MakeScalingMatrix(D3DXMATRIX& out, float s) { D3DXMatrixScaling(&out, s, s, s); }

void ApplyRotationZ(D3DXMATRIX& m, float angle) { ApplyPlaneRotation(m, 0, angle); }

void ApplyRotationX(D3DXMATRIX& m, float angle) { ApplyPlaneRotation(m, 1, angle); }

void MatrixTranspose(D3DXMATRIX& out, const D3DXMATRIX& m) { D3DXMatrixTranspose(&out, &m); }

void MatrixNormalizeAxes(D3DXMATRIX& m) {
    for (int i = 0; i < 3; ++i) {
        const float len = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
        // A zero row stays zero, since dividing by its length would give NaN.
        if (len == 0.0f) continue;
        for (int j = 0; j < 3; ++j) m.m[i][j] /= len;
    }
}

void MatrixScaleAxes(D3DXMATRIX& m, float s) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] *= s;
}

D3DXVECTOR3* GetMatrixPos(D3DXMATRIX& m) { return GetMatrixRow(m, 3); }
const D3DXVECTOR3* GetMatrixPos(const D3DXMATRIX& m) { return GetMatrixRow(m, 3); }
// The pointer aliases the matrix, so writes through it change the row; row is not range-checked.
D3DXVECTOR3* GetMatrixRow(D3DXMATRIX& m, int row) { return reinterpret_cast<D3DXVECTOR3*>(&m.m[row][0]); }
const D3DXVECTOR3* GetMatrixRow(const D3DXMATRIX& m, int row) {
    return reinterpret_cast<const D3DXVECTOR3*>(&m.m[row][0]);
}

void SetMatrixPos(D3DXMATRIX& m, const D3DXVECTOR3& p) {
    m._41 = p.x;
    m._42 = p.y;
    m._43 = p.z;
    m._44 = 1.0f;
    m._14 = 0.0f;
    m._24 = 0.0f;
    m._34 = 0.0f;
}

void GetMatrixColumn(D3DXVECTOR3& out, const D3DXMATRIX& m, int column) {
    out = D3DXVECTOR3(m.m[0][column], m.m[1][column], m.m[2][column]);
}
