// The utility library's math functions.
#include "platform/d3dx8/D3DXMath.h"

#include <cmath>

float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
float D3DXVec2Dot(const D3DXVECTOR2* a, const D3DXVECTOR2* b) { return a->x * b->x + a->y * b->y; }
// A zero-length input gives (0, 0) instead of a division by zero. The length is taken before out
// is written, so both pointers may be the same vector: (3, 4) has length 5 and becomes (0.6, 0.8).
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    float l = D3DXVec2Length(v);
    *out = l > 0 ? D3DXVECTOR2(v->x / l, v->y / l) : D3DXVECTOR2(0, 0);
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }
// Skips the square root, which is enough for comparing lengths, since squaring keeps the order of
// non-negative numbers.
float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
// The whole result is built before the assignment, so out may be a or b. Operand order sets the
// sign: x cross y gives (0, 0, 1), y cross x gives (0, 0, -1).
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return out;
}
D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a + *b;
    return out;
}
D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a - *b;
    return out;
}
D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
    *out = *v * s;
    return out;
}
// s is not clamped, so values outside 0 to 1 extrapolate past a or b. For components 2 and 10, s =
// 0.25 gives 2 + 0.25 * 8 = 4.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
    *out = D3DXVECTOR3(a->x + s * (b->x - a->x), a->y + s * (b->y - a->y), a->z + s * (b->z - a->z));
    return out;
}
// Works per component, so the result may equal neither input: (1, 5, 3) and (4, 2, 3) give (1, 2,
// 3). When one operand is NaN, fmin returns the other.
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(std::fmin(a->x, b->x), std::fmin(a->y, b->y), std::fmin(a->z, b->z));
    return out;
}
D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(std::fmax(a->x, b->x), std::fmax(a->y, b->y), std::fmax(a->z, b->z));
    return out;
}
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    // The test below is also false for a NaN length, so that input yields the zero vector too.
    float l = D3DXVec3Length(v);
    *out = l > 0 ? *v / l : D3DXVECTOR3(0, 0, 0);
    return out;
}
// Leaves w undivided; a caller that wants a point after a projection uses D3DXVec3TransformCoord.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // A w of zero has no finite quotient, so the coordinates are then passed on undivided. With an
    // affine matrix w is 1 and the division changes nothing; with r = (2, 4, 6, 4) the result is
    // (0.5, 1, 1.5).
    float w = r.w != 0 ? 1.0f / r.w : 1.0f;
    *out = D3DXVECTOR3(r.x * w, r.y * w, r.z * w);
    return out;
}
// Row 4 is left out, so moving the origin has no effect on the result. The length is not restored:
// a matrix that scales by 2 returns a vector twice as long.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    *out = D3DXVECTOR3(v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                       v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    return out;
}

float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    // Each component of the result needs all four of v, so the sums go to a local first; writing
    // straight to out would spoil v when both are the same vector.
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44);
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}
// Compares exactly, with no tolerance. A product of a matrix and its computed inverse may fail
// this test through rounding alone, and a NaN element always fails it.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m->m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // Built aside because out may be a or b, as in D3DXMatrixRotationYawPitchRoll, which passes
    // its partial result as both a and out.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    // A local copy is needed for transposing in place: otherwise element [1][0] would be read
    // after it had been overwritten.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

namespace {
// Cofactor expansion; returns the determinant and fills the adjugate (transposed cofactors).
float Adjugate(const D3DXMATRIX& a, float adj[16]) {
    // Views the matrix as 16 floats, row after row, so m[4 * row + col] with zero-based indices:
    // m[5] is _22 and m[12] is _41.
    const float* m = &a._11;
    float inv[16];
    // The cofactor of _11, the determinant of rows 2 to 4 and columns 2 to 4. The following lines
    // fill one adjugate column at a time, each of them four entries apart in inv.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The return line still reads m after this copy, so adj must not share storage with the
    // matrix. Both callers pass a local array.
    for (int i = 0; i < 16; ++i) adj[i] = inv[i];
    // Expands along row 1, whose cofactors stand in column 1 of the adjugate: entries 0, 4, 8 and
    // 12. For a scaling by (2, 4, 5), inv[0] is 4 * 5 * 1 = 20 and the determinant is 2 * 20 = 40.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}
}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
    float adj[16];
    return Adjugate(*m, adj);
}
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    float adj[16];
    float det = Adjugate(*m, adj);
    // Stored before the singularity test, so the caller gets the determinant even when the
    // function returns null. The pointer itself may be null.
    if (determinant) *determinant = det;
    // Only an exact zero, an infinity or a NaN is refused. A nearly singular matrix passes and
    // gives very large elements.
    if (det == 0.0f || !std::isfinite(det)) return nullptr;
    float inv = 1.0f / det;
    D3DXMATRIX r;
    for (int i = 0; i < 16; ++i) (&r._11)[i] = adj[i] * inv;
    *out = r;
    return out;
}
// With row vectors the offset belongs in row 4, where the implied w of 1 picks it up.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
    return out;
}
// A positive angle turns y towards z: at a quarter turn, row 2 is (0, 0, 1), the image of the y
// axis.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}
// A positive angle turns z towards x, which is why the minus sign sits in row 1 here and not in
// row 3.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}
// A positive angle turns x towards y: row 1, the image of the x axis, is (c, s, 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float a) {
    D3DXVECTOR3 v;
    // The formula below holds for a unit axis only, so any non-zero length is accepted and
    // normalised here. For the axis (0, 0, 1) it reduces to the matrix of D3DXMatrixRotationZ.
    D3DXVec3Normalize(&v, axis);
    float c = std::cos(a), s = std::sin(a), t = 1 - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                      t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                      t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return out;
}
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    // The first factor applies first to a row vector, so the order z, x, y here is the order of
    // the rotations. Changing it gives a different orientation.
    D3DXMatrixMultiply(out, &z, &x);
    return D3DXMatrixMultiply(out, out, &y);
}
// Expects a unit quaternion; another length distorts the matrix, since the terms grow with its
// square. A quaternion (0, 0, sin(a/2), cos(a/2)) gives row 1 as (cos a, sin a, 0), the same as
// D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
    return out;
}
// Builds the view basis: z looks from eye to at, x is up cross z, y is z cross x. The axes fill
// the columns, so multiplying a row vector takes its dot product with each. Row 4 moves eye to the
// origin: with eye (0, 0, -5) looking at the origin, _43 is 5, so the origin lands 5 units ahead.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    D3DXVECTOR3 z = *at - *eye, x, y;
    D3DXVec3Normalize(&z, &z);
    D3DXVec3Cross(&x, up, &z);
    D3DXVec3Normalize(&x, &x);
    // Needs no normalising, as z and x are already unit vectors at right angles. Up only has to
    // lean the right way and need not be perpendicular to z.
    D3DXVec3Cross(&y, &z, &x);
    *out = D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, eye), -D3DXVec3Dot(&y, eye),
                      -D3DXVec3Dot(&z, eye), 1);
    return out;
}
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
    // q maps depth to 0 at zn and 1 at zf after the division by w, which the 1 in _34 sets to the
    // view-space z. For zn = 1 and zf = 5, q is 1.25: at z = 5 the sum is 6.25 - 1.25 = 5, and 5 /
    // 5 = 1.
    float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect, q = zf / (zf - zn);
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}
// w and h measure the view at the near plane: a point at x = w / 2, z = zn gives 2 * zn / w * w /
// 2 = zn, which divided by its w of zn is 1.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    float q = zf / (zf - zn);
    *out = D3DXMATRIX(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}
// Column 4 is (0, 0, 0, 1), so w stays 1 and depth is linear: for zn = 1 and zf = 5 it is 0.25 * z
// - 0.25.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}
// Maps l to -1 and r to 1, b to -1 and t to 1. Passing l = 0, r = 640, b = 480, t = 0 gives
// pixel-like coordinates with y running down: y = 0 lands at 1, y = 480 at -1.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}
// A zero quaternion stays all zero, w included; it does not become the identity.
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    float l = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    *out = l > 0 ? D3DXQUATERNION(q->x / l, q->y / l, q->z / l, q->w / l) : D3DXQUATERNION(0, 0, 0, 0);
    return out;
}
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
    // The product b * a in Hamilton's order: rotation a first, then b.
    D3DXQUATERNION r(b->w * a->x + b->x * a->w + b->y * a->z - b->z * a->y,
                     b->w * a->y - b->x * a->z + b->y * a->w + b->z * a->x,
                     b->w * a->z + b->x * a->y - b->y * a->x + b->z * a->w,
                     b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z);
    *out = r;
    return out;
}
// Uses half the angle because a quaternion acts twice on what it rotates: a half turn about z is
// (0, 0, 1, 0).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    float s = std::sin(angle / 2);
    *out = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle / 2));
    return out;
}
// Each branch solves for one component from the diagonal, with s equal to four times it, then
// divides by s for the rest. Choosing a large component keeps the divisor away from zero. The
// upper 3 x 3 part must be a pure rotation, without scale.
D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m) {
    float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0) {
        // Here w is the solved component: the identity has trace 3, so s is 4 and w is 1.
        float s = std::sqrt(trace + 1.0f) * 2;
        q = D3DXQUATERNION((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s, 0.25f * s);
    } else if (m->_11 > m->_22 && m->_11 > m->_33) {
        // x is the largest component: a half turn about x has the diagonal 1, -1, -1, so s is 4
        // and x is 1.
        float s = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) * 2;
        q = D3DXQUATERNION(0.25f * s, (m->_12 + m->_21) / s, (m->_31 + m->_13) / s, (m->_23 - m->_32) / s);
    } else if (m->_22 > m->_33) {
        float s = std::sqrt(1.0f + m->_22 - m->_11 - m->_33) * 2;
        q = D3DXQUATERNION((m->_12 + m->_21) / s, 0.25f * s, (m->_23 + m->_32) / s, (m->_31 - m->_13) / s);
    } else {
        // z is solved here, and ties between _22 and _33 also arrive here.
        float s = std::sqrt(1.0f + m->_33 - m->_11 - m->_22) * 2;
        q = D3DXQUATERNION((m->_31 + m->_13) / s, (m->_23 + m->_32) / s, 0.25f * s, (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}
D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b, float t) {
    float d = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
    float sign = 1;
    // q and -q are the same rotation, so a negative dot product means that -b is nearer. Flipping
    // its sign takes the shorter arc; at t = 1 the result is then -b.
    if (d < 0) {
        d = -d;
        sign = -1;
    }
    float ka, kb;
    // Close to 1 the sine below nears zero, and a dot product rounded above 1 would make acos
    // return NaN. The linear weights avoid both; for unit inputs the result's length drops by
    // little more than 0.01 percent.
    if (d > 0.9995f) {
        ka = 1 - t;
        kb = t;
    } else {
        float angle = std::acos(d), s = std::sin(angle);
        ka = std::sin((1 - t) * angle) / s;
        kb = std::sin(t * angle) / s;
    }
    kb *= sign;
    *out = D3DXQUATERNION(ka * a->x + kb * b->x, ka * a->y + kb * b->y, ka * a->z + kb * b->z, ka * a->w + kb * b->w);
    return out;
}

// d is chosen so that p itself evaluates to zero: the point (0, 5, 0) with the normal (0, 1, 0)
// gives (0, 1, 0, -5).
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* p, const D3DXVECTOR3* n) {
    *out = D3DXPLANE(n->x, n->y, n->z, -D3DXVec3Dot(p, n));
    return out;
}
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c) {
    D3DXVECTOR3 e1 = *b - *a, e2 = *c - *a, n;
    // The order of the points decides the side the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0)
    // gives +z, and swapping the last two gives -z. Points on one line give a zero normal.
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(out, a, &n);
}
// d is divided along with the normal, so the plane keeps its points: (0, 2, 0, -10) becomes (0, 1,
// 0, -5).
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
    float l = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    *out = l > 0 ? D3DXPLANE(p->a / l, p->b / l, p->c / l, p->d / l) : D3DXPLANE(0, 0, 0, 0);
    return out;
}
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) { return p->a * v->x + p->b * v->y + p->c * v->z + p->d; }
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v) { return p->a * v->x + p->b * v->y + p->c * v->z; }
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    D3DXVECTOR3 d = *b - *a;
    float denom = D3DXPlaneDotNormal(p, &d);
    if (denom == 0) return nullptr;
    // Solves the plane equation for a + t * d. The plane needs no unit normal, as its scale
    // cancels. For the plane (0, 1, 0, -5) and the line from the origin to (0, 10, 0), t is 5 / 10
    // = 0.5. t is not limited to 0 to 1, so the hit may lie outside the segment.
    float t = -D3DXPlaneDotCoord(p, a) / denom;
    *out = *a + d * t;
    return out;
}
// Treats the plane as a four-component row vector. The result is not normalised.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m) {
    D3DXVECTOR4 v(p->a, p->b, p->c, p->d), r;
    D3DXVec4Transform(&r, &v, m);
    *out = D3DXPLANE(r.x, r.y, r.z, r.w);
    return out;
}

// Blends alpha like the other channels and clamps neither s nor the result.
D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* out, const D3DXCOLOR* a, const D3DXCOLOR* b, float s) {
    *out = D3DXCOLOR(a->r + s * (b->r - a->r), a->g + s * (b->g - a->g), a->b + s * (b->b - a->b), a->a + s * (b->a - a->a));
    return out;
}
