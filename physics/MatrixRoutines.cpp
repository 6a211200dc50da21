/*
 * Stateless element arithmetic on matrices and vectors. The sum and difference run over the whole
 * matrix, while the outer product and the inverse compute only the 3x3 part, so callers that mix
 * them must mind the fourth row and column.
 */
#include "physics/MatrixRoutines.h"

#include <cmath>
#include <cstring>

#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"

D3DXMATRIX OuterProduct(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXMATRIX r;
    // The loops below fill nine of the sixteen elements; the rest would otherwise be undefined.
    std::memset(&r, 0, sizeof(r));
    const float av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = av[i] * bv[j];
    return r;
}

D3DXMATRIX& SubtractMatrix(D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a.m[i][j] -= b.m[i][j];
    return a;
}

D3DXMATRIX& AddMatrix(D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a.m[i][j] += b.m[i][j];
    return a;
}

// The exponent makes damping independent of step size: two steps of t / 2 scale v exactly as much
// as one step of t, apart from rounding.
void ScaleByInversePower(D3DXVECTOR3& v, float t, float base) { v *= std::pow(base, -t); }

void InvertMatrix3x3(D3DXMATRIX& out, const D3DXMATRIX& m) {
    // This is a reference, not a copy, so all cofactors and the determinant must be computed
    // before the first write to out, or out could not be m.
    const auto& a = m.m;
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float c10 = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    const float c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    const float c12 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    const float c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    const float c21 = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    const float c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // Expansion along the first row; the cofactors already carry their signs. For diag(2, 4, 5),
    // c00 is 20 and det 40, so out's first element is 0.5.
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // The inverse is the transposed cofactor matrix over the determinant.
    out.m[0][0] = c00 / det;
    out.m[0][1] = c10 / det;
    out.m[0][2] = c20 / det;
    out.m[1][0] = c01 / det;
    out.m[1][1] = c11 / det;
    out.m[1][2] = c21 / det;
    out.m[2][0] = c02 / det;
    out.m[2][1] = c12 / det;
    out.m[2][2] = c22 / det;
}
