#include "world/TerrainMath.h"

#include <cmath>

namespace {

void Product3(float out[3][3], const D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
}

}  // namespace

void RotateTransformX(CTransform& record, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const D3DXMATRIX rx(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
    float p[3][3];
    Product3(p, record.matrix, rx);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) record.matrix.m[i][j] = p[i][j];
}

void RotateTransform(D3DXMATRIX& m, const D3DXMATRIX& other) {
    float p[3][3];
    Product3(p, m, other);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m.m[i][j] = p[i][j];
        m.m[i][3] = 0.0f;
    }
    m.m[3][3] = 1.0f;
}

void MultiplyRotation(D3DXMATRIX& out, const D3DXMATRIX& a, const D3DXMATRIX& b) {
    float p[3][3];
    Product3(p, a, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = (i < 3 && j < 3) ? p[i][j] : 0.0f;
}
