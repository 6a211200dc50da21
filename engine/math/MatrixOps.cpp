#include "engine/math/MatrixOps.h"

#include <cmath>
#include <cstring>

static_assert(sizeof(D3DXVECTOR3) == 3 * sizeof(float), "a matrix row is read as a vector in place");

void MakeIdentityMatrix(D3DXMATRIX& out) {
    out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void MakeBaseMatrix(D3DXMATRIX& out) {
    out = D3DXMATRIX(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
}

void MatrixMultiply(D3DXMATRIX& out, const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

void MakeScalingMatrix(D3DXMATRIX& out, float s) {
    std::memset(&out, 0, sizeof(out));
    out._11 = s;
    out._22 = s;
    out._33 = s;
    out._44 = 1.0f;
}

void ApplyRotationZ(D3DXMATRIX& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m._12 = -s * m._11;
    m._11 = c * m._11;
    m._21 = s * m._22;
    m._22 = c * m._22;
}

void ApplyRotationX(D3DXMATRIX& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m._23 = -s * m._22;
    m._22 = c * m._22;
    m._32 = s * m._33;
    m._33 = c * m._33;
}

void MatrixTranspose(D3DXMATRIX& out, const D3DXMATRIX& m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    out = r;
}

void MatrixNormalizeAxes(D3DXMATRIX& m) {
    for (int i = 0; i < 3; ++i) {
        const float len = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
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
