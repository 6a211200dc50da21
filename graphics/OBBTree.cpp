/*
 * Fits boxes by covariance: BuildOBB averages the corners, takes the eigenvectors of their spread
 * as axes and measures the corners along them. BuildNode calls it on a triangle list, lets
 * TryDivide sort the list across one box axis after another, and recurses on the two halves. All
 * fitting and splitting runs in the triangles' own units; a node's box is scaled last. CloneTree
 * copies a finished tree at another scale without fitting again. The eigen and polynomial solvers
 * below serve BuildOBB and keep no state between calls.
 */
#include "graphics/OBBTree.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"

namespace {

constexpr float kFloatMax = 3.4028235e38f;
// Matrix elements up to this size count as zero in CalcEigenVector. An absolute limit works for
// meshes of different sizes because BuildOBB first scales its matrix so that the largest element
// is 1.
constexpr float kEigenEpsilon = 0.0001f;

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    Vec3Normalize(v, out);
    return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    Vec3Cross(a, b, out);
    return out;
}

// Needs a unit d. It removes from a world axis the part along d, choosing z unless d.x is nearly
// 0, so that the axis is not parallel to d. For d = (0.6, 0, 0.8) the rest is (-0.48, 0, 0.36),
// normalised (-0.8, 0, 0.6).
D3DXVECTOR3 Perpendicular(const D3DXVECTOR3& d) {
    const D3DXVECTOR3 e = std::fabs(d.x) > 0.00001f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0);
    return Normalised(e - d * Vec3Dot(e, d));
}

// Empties a list and keeps its block: TryDivide refills the same two lists per axis.
void Empty(CTriangleArray& list) {
    while (list.GetCount() > 0) list.RemoveAt(list.GetCount() - 1);
}

// The axes in rows 0-2 stay unit length; only the edge lengths, the radius and the centre change.
void ScaleBox(COrientedBox& box, float scale) {
    box.size *= scale;
    box.radius *= scale;
    *GetMatrixPos(box.localMatrix) *= scale;
}

}  // namespace

// ---- build ----

void COBBTree::BuildTree(COBBTreeHandle* handle, const CXSimpleArray<SCollisionTriangle>& triangles, float scale) {
    XTRY
    handle->Clear();
    handle->root = new COBBNode;
    CTriangleArray* list = new CTriangleArray(16, 8);
    InitTriangleArray(triangles.GetCount(), *list, 8);
    for (const SCollisionTriangle& tri : triangles) AddTriangle(*list, tri);
    // BuildNode takes the list over: it becomes the root's triangles or is deleted after a split,
    // so it must not be used afterwards. The handle becomes ready only once this returns.
    BuildNode(handle->root, list, scale);
    handle->ready = true;
    handle->scale = scale;
    XCATCH("COBBTree::BuildTree")
}

// The recursion ends because a split needs triangles on both sides, which makes each child's list
// shorter than its parent's. A list of one triangle, or an empty one, cannot split and becomes a
// leaf.
bool COBBTree::BuildNode(COBBNode* node, CTriangleArray* list, float scale) {
    XTRY
    BuildOBB(*list, node->box);
    const int half = list->GetCount() / 2;
    CTriangleArray* first = new CTriangleArray(half, 16);
    CTriangleArray* second = new CTriangleArray(half, 16);

    // Longest axis first; equal sizes keep the order x, y, z.
    const float size[3] = {node->box.size.x, node->box.size.y, node->box.size.z};
    // Insertion sort of axis indices. Sizes {2, 5, 5} give the order 1, 2, 0: the strict
    // comparison does not swap the two fives.
    int order[3] = {0, 1, 2};
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && size[order[j]] > size[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);

    const D3DXVECTOR3 centre = *GetMatrixPos(node->box.localMatrix);
    bool split = false;
    for (int axis : order) {
        if (TryDivide(*GetMatrixRow(node->box.localMatrix, axis), *list, *first, *second, centre)) {
            split = true;
            break;
        }
    }
    if (!split) {
        node->triangles = list;
        delete first;
        delete second;
    } else {
        node->first = new COBBNode;
        BuildNode(node->first, first, scale);
        node->second = new COBBNode;
        BuildNode(node->second, second, scale);
        // The children hold copies of these triangles, so the node itself keeps none.
        delete list;
    }
    // Must come after the split: TryDivide compares the box centre with triangle centres, and
    // those are unscaled.
    ScaleBox(node->box, scale);
    return split;
    XCATCH("COBBTree::BuildNode")
}

bool COBBTree::TryDivide(const D3DXVECTOR3& axis, const CTriangleArray& list, CTriangleArray& first,
                         CTriangleArray& second, const D3DXVECTOR3& centre) {
    XTRY
    Empty(first);
    Empty(second);
    // The axis needs no unit length here, since both sides of the comparison use the same one.
    // With axis (1, 0, 0) and a plane at x = 2, triangle centres at x = 1, 2 and 3 send only the
    // last to first.
    const float d = Vec3Dot(axis, centre);
    for (const SCollisionTriangle& tri : list) {
        if (Vec3Dot(axis, tri.centre) > d) AddTriangle(first, tri);
        else AddTriangle(second, tri);
    }
    return first.GetCount() > 0 && second.GetCount() > 0;
    XCATCH("COBBTree::TryDivide")
}

void COBBTree::BuildOBB(const CTriangleArray& list, COrientedBox& box) {
    XTRY
    const int n = list.GetCount();
    // A corner shared by several triangles is counted once for each of them, so densely meshed
    // regions pull the mean and the axes towards themselves.
    D3DXVECTOR3 mean(0, 0, 0);
    for (const SCollisionTriangle& t : list) mean += t.corner0 + t.corner1 + t.corner2;
    const float corners = 3.0f * static_cast<float>(n);
    if (n > 0) mean /= corners;

    D3DXMATRIX k;
    MakeIdentityMatrix(k);
    float cov[3][3] = {};
    for (const SCollisionTriangle& t : list)
        for (const D3DXVECTOR3* p : {&t.corner0, &t.corner1, &t.corner2}) {
            const float v[3] = {p->x - mean.x, p->y - mean.y, p->z - mean.z};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) cov[i][j] += v[i] * v[j];
        }
    // Dividing by the largest element leaves the eigenvectors unchanged and brings the elements
    // into -1 to 1, which gives the fixed tolerances below the same meaning for small and large
    // meshes.
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (n > 0) cov[i][j] /= corners;
            largest = std::fmax(largest, std::fabs(cov[i][j]));
        }
    // Corners that all coincide have no covariance: the identity keeps the world axes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) k.m[i][j] = largest > 0.0f ? cov[i][j] / largest : (i == j ? 1.0f : 0.0f);

    float lambda[3] = {0, 0, 0};
    int count = CalcEigenValues(k, lambda);
    // Equal eigenvalues share one eigenspace: only distinct ones get eigenvectors.
    if (count == 3 && std::fabs(lambda[2] - lambda[1]) < 0.01f) count = 2;
    // Closes the gap when the two lowest values agree: {0.2, 0.205, 1} becomes {0.2, 1} with count
    // 2. Three close values lose one above and one here, leaving count 1.
    for (int pass = 0; pass < 2; ++pass)
        if (count > 1 && std::fabs(lambda[1] - lambda[0]) < 0.01f) {
            lambda[1] = lambda[2];
            --count;
        }

    D3DXMATRIX a;
    MakeIdentityMatrix(a);
    for (int i = 0; i < count; ++i) {
        D3DXVECTOR3 v;
        CalcEigenVector(k, lambda[i], v);
        // A vector too short to normalise is replaced by a direction built from the rows already
        // set, so the order of the rows matters.
        if (Vec3LengthSq(v) < 0.00001f) {
            if (i == 0) v.x = 1.0f;
            else if (i == 1) v = Perpendicular(*GetMatrixRow(a, 0));
            else v = Normalised(Cross(*GetMatrixRow(a, 0), *GetMatrixRow(a, 1)));
        }
        *GetMatrixRow(a, i) = Normalised(v);
    }
    // A repeated eigenvalue yields only one vector of its eigenspace; the missing axes are
    // completed at right angles to the rows found.
    if (count == 1) *GetMatrixRow(a, 1) = Perpendicular(*GetMatrixRow(a, 0));
    if (count == 1 || count == 2) *GetMatrixRow(a, 2) = Normalised(Cross(*GetMatrixRow(a, 0), *GetMatrixRow(a, 1)));
    OrthonormaliseAxes(a);

    // The bounds start inverted so that the first corner replaces both. The axes are orthonormal,
    // so dot products give box coordinates, and summing the axes times those coordinates leads
    // back to model space.
    D3DXVECTOR3 lo(kFloatMax, kFloatMax, kFloatMax), hi(-kFloatMax, -kFloatMax, -kFloatMax);
    for (const SCollisionTriangle& t : list)
        for (const D3DXVECTOR3* p : {&t.corner0, &t.corner1, &t.corner2}) {
            const D3DXVECTOR3 q(Vec3Dot(*GetMatrixRow(a, 0), *p), Vec3Dot(*GetMatrixRow(a, 1), *p),
                                Vec3Dot(*GetMatrixRow(a, 2), *p));
            Vec3Min(lo, lo, q);
            Vec3Max(hi, hi, q);
        }
    // Without corners the inverted bounds would remain and give a huge negative size.
    if (n == 0) lo = hi = D3DXVECTOR3(0, 0, 0);
    const D3DXVECTOR3 c = (lo + hi) * 0.5f;
    const D3DXVECTOR3 centre = *GetMatrixRow(a, 0) * c.x + *GetMatrixRow(a, 1) * c.y + *GetMatrixRow(a, 2) * c.z;
    for (int i = 0; i < 3; ++i) a.m[i][3] = 0.0f;
    SetMatrixPos(a, centre);
    a.m[3][3] = 1.0f;
    box.localMatrix = a;
    box.size = hi - lo;
    box.CalcBoxRadius();
    XCATCH("COBBTree::BuildOBB")
}

// ---- clone ----

void COBBTree::CloneTree(COBBTreeHandle* target, const COBBTreeHandle& source, float factor) {
    // Source and target must be different handles, because the target's tree is deleted before the
    // source is read. Scales multiply: a source scale of 2 and a factor of 1.5 give 3.
    XTRY
    target->Clear();
    target->root = CloneNode(source.root, factor);
    target->ready = true;
    target->scale = factor * source.scale;
    XCATCH("COBBTree::CloneTree")
}

COBBNode* COBBTree::CloneNode(const COBBNode* node, float factor) {
    if (!node) return nullptr;
    COBBNode* copy = new COBBNode;
    copy->box = node->box;
    ScaleBox(copy->box, factor);
    for (int i = 0; i < 3; ++i) copy->box.localMatrix.m[i][3] = 0.0f;
    copy->box.localMatrix.m[3][3] = 1.0f;
    // Triangles are copied without the factor, as in a built tree, where only the boxes carry the
    // scale.
    if (node->triangles) {
        copy->triangles = new CTriangleArray(node->triangles->GetCount(), 8);
        for (const SCollisionTriangle& tri : *node->triangles) AddTriangle(*copy->triangles, tri);
    }
    copy->first = CloneNode(node->first, factor);
    copy->second = CloneNode(node->second, factor);
    return copy;
}

// ---- eigen maths ----

int CalcEigenValues(const D3DXMATRIX& s, float out[3]) {
    const float tr = s.m[0][0] + s.m[1][1] + s.m[2][2];
    const float minors = s.m[0][0] * s.m[1][1] + s.m[0][0] * s.m[2][2] + s.m[1][1] * s.m[2][2] -
                         s.m[0][1] * s.m[1][0] - s.m[0][2] * s.m[2][0] - s.m[1][2] * s.m[2][1];
    const float det = s.m[0][0] * (s.m[1][1] * s.m[2][2] - s.m[1][2] * s.m[2][1]) -
                      s.m[0][1] * (s.m[1][0] * s.m[2][2] - s.m[1][2] * s.m[2][0]) +
                      s.m[0][2] * (s.m[1][0] * s.m[2][1] - s.m[1][1] * s.m[2][0]);
    // The eigenvalues are the roots of x^3 - trace x^2 + minors x - det. For the diagonal 1, 0.5,
    // 0.25 the coefficients are 1, -1.75, 0.875, -0.125.
    return SolveCubic(out, 1.0f, -tr, minors, -det);
}

// Solves (eigenValue I - s) v = 0: elimination, then sorting the components into free ones, set to
// 1, and bound ones, computed from their row.
void CalcEigenVector(const D3DXMATRIX& s, float eigenValue, D3DXVECTOR3& out) {
    XTRY
    float m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = (i == j ? eigenValue : 0.0f) - s.m[i][j];

    // Gauss-Jordan elimination with full pivoting over the rows not used yet.
    bool used[3] = {false, false, false};
    for (int pass = 0; pass < 3; ++pass) {
        int pr = -1, pc = -1;
        float best = 0.0f;
        for (int i = 0; i < 3; ++i) {
            if (used[i]) continue;
            for (int j = 0; j < 3; ++j)
                if (pr < 0 || std::fabs(m[i][j]) > best) {
                    best = std::fabs(m[i][j]);
                    pr = i;
                    pc = j;
                }
        }
        // No usable pivot is left, so the remaining rows count as zero. An exact eigenvalue leaves
        // at least one such row.
        if (pr < 0 || best <= kEigenEpsilon) continue;
        used[pr] = true;
        const float pivot = m[pr][pc];
        for (int j = 0; j < 3; ++j) m[pr][j] /= pivot;
        for (int i = 0; i < 3; ++i) {
            if (i == pr) continue;
            const float f = m[i][pc];
            for (int j = 0; j < 3; ++j) m[i][j] -= f * m[pr][j];
        }
    }

    auto big = [](float v) { return std::fabs(v) > kEigenEpsilon; };
    bool nonZero[3];
    int rank = 0;
    for (int i = 0; i < 3; ++i) {
        nonZero[i] = big(m[i][0]) || big(m[i][1]) || big(m[i][2]);
        if (nonZero[i]) ++rank;
    }
    enum { kFree, kBound, kUndecided };
    int kind[3];
    int bound = 0;
    for (int j = 0; j < 3; ++j) {
        int rows = 0, row = -1;
        for (int i = 0; i < 3; ++i)
            if (nonZero[i] && big(m[i][j])) {
                ++rows;
                row = i;
            }
        // A column met by one row can be solved from that row. If the row has no other entry, the
        // component is bound at once and comes out as 0; otherwise the choice waits until the sure
        // ones are counted.
        if (rows != 1) {
            kind[j] = kFree;
        } else {
            int entries = 0;
            for (int c = 0; c < 3; ++c)
                if (big(m[row][c])) ++entries;
            if (entries == 1) {
                kind[j] = kBound;
                ++bound;
            } else {
                kind[j] = kUndecided;
            }
        }
    }
    // Binds from z down to x until there is one bound component per nonzero row. For s with rows
    // (1, 1, 0), (1, 1, 0), (0, 0, 0.5) and eigenvalue 2, the reduced rows are (1, -1, 0) and (0,
    // 0, 1): z is bound, then y, and x stays free, giving (1, 1, 0).
    for (int j = 2; j >= 0; --j)
        if (kind[j] == kUndecided) {
            if (bound < rank) {
                kind[j] = kBound;
                ++bound;
            } else {
                kind[j] = kFree;
            }
        }

    float v[3];
    for (int j = 0; j < 3; ++j) v[j] = 1.0f;
    for (int j = 0; j < 3; ++j) {
        if (kind[j] != kBound) continue;
        int row = -1;
        for (int i = 0; i < 3 && row < 0; ++i)
            if (big(m[i][j])) row = i;
        if (row < 0) {
            g_Log.Error("ERROR: Finding EigenVector - EigenValue = %f, Matrix = ", eigenValue);
            for (int i = 0; i < 3; ++i) g_Log.Error("\t%f,\t%f,\t%f", s.m[i][0], s.m[i][1], s.m[i][2]);
            v[j] = 1.0f;
            continue;
        }
        // Free components are all 1, so their coefficients can simply be added up.
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c)
            if (kind[c] != kBound) sum += m[row][c];
        v[j] = -sum / m[row][j];
    }
    out = D3DXVECTOR3(v[0], v[1], v[2]);
    XCATCH("CalcEigenVector")
}

// ---- polynomial roots (single precision on purpose: the boxes depend on these values) ----

int SolveCubic(float out[3], float a, float b, float c, float d) {
    if (std::fabs(a) <= 1e-10f) return SolveQuadratic(out, b, c, d);
    // Substituting x = y - s removes the square term and leaves y^3 + 3q y + r = 0.
    const float s = b / (3.0f * a);
    const float h = c / (3.0f * a);
    float q = h - s * s;
    const float r = 2.0f * s * s * s - 3.0f * s * h + d / a;
    const float u = -2.0f * std::sqrt(std::fabs(q));
    if (q == 0.0f && r == 0.0f) {
        out[0] = -s;
        return 1;
    }
    // Holds only for negative q with r^2 + 4q^3 below 0, the case of three distinct real roots.
    // Here phi is a third of acos(t), and 1.047198 is pi / 3. For x^3 - 6x^2 + 11x - 6, s = -2 and
    // t = 0 give phi = pi / 6 and the roots 1, 3 and 2; the middle one is then taken from the root
    // sum -b / a.
    if (std::fabs(r) - u * q < 0.0f) {
        const float t = r / q / u;
        const float phi = (2.0f / 3.0f) * std::atan2(std::sqrt(1.0f - t), std::sqrt(1.0f + t));
        float x0 = u * std::cos(phi) - s;
        float x1 = -u * std::cos(phi - 1.047198f) - s;
        float x2 = -u * std::cos(phi + 1.047198f) - s;
        out[0] = std::fmin(x0, std::fmin(x1, x2));
        out[2] = std::fmax(x0, std::fmax(x1, x2));
        out[1] = -b / a - out[0] - out[2];
        return 3;
    }
    const float bq = u * q;
    float e = 0.0f;
    if (std::fabs(r) - bq != 0.0f) {
        const float w = std::fmax(std::fabs(r), std::fabs(bq));
        // e is the square root of r^2 + 4q^3; dividing by w keeps the squares in range, and the
        // next line refines e with one Newton step.
        e = w * std::sqrt((r / w) * (r / w) - std::fabs(bq) * bq / (w * w));
        if (e != 0.0f) e = (e + (4.0f * q * q * q + r * r) / e) / 2.0f;
    }
    // Returns the cube root of v / 2, with the sign of v.
    auto cubeRoot = [](float v) {
        const float root = std::pow(std::sqrt(std::fabs(v)) * std::sqrt(0.5f), 2.0f / 3.0f);
        return v < 0.0f ? -root : root;
    };
    const float p = cubeRoot(r + e);
    const float qq = cubeRoot(r - e);
    out[0] = -(p + qq) - s;
    out[1] = (p + qq) / 2.0f - s;
    out[2] = std::fabs(p - qq) * std::sqrt(0.75f);
    // A zero imaginary part means the pair is a real double root. For x^3 - 6x^2 + 9x - 4, e is 0
    // and p = qq = -1, so out[0] = 4 and out[1] = 1 are swapped to 1, 4.
    if (out[2] != 0.0f && out[0] != out[1]) return 1;
    if (out[1] < out[0]) std::swap(out[0], out[1]);
    return 2;
}

int SolveQuadratic(float out[2], float a, float b, float c) {
    if (std::fabs(a) > 1e-10f) {
        const float disc = b * b - 4.0f * a * c;
        // With no real root, out is left unwritten.
        if (disc < 0.0f) return 0;
        if (disc == 0.0f) {
            out[0] = -b / (2.0f * a);
            return 1;
        }
        out[0] = (-b - std::sqrt(disc)) / (2.0f * a);
        out[1] = (std::sqrt(disc) - b) / (2.0f * a);
        return 2;
    }
    if (std::fabs(b) > 1e-10f) {
        out[0] = -c / b;
        return 1;
    }
    return 0;
}

int SolveLinear(float a, float b, float& out) {
    if (std::fabs(a) <= 1e-10f) return 0;
    out = -b / a;
    return 1;
}

int SolveEq3(float out[3], float a1, float a2, float a3, float a4) {
    const int count = SolveCubic(out, a1, a2, a3, a4);
    for (int i = 0; i < count; ++i) {
        const float x = out[i];
        // The residual is absolute, so large coefficients can get a good root logged. Logged roots
        // are still returned and counted.
        const float val = ((a1 * x + a2) * x + a3) * x + a4;
        if (std::fabs(val) > 0.00001f)
            g_Log.Error("ERROR: SolveEq3 - root finding error (a1 = %f, a2 = %f, a3 = %f, a4 = %f, root = %f, val = %f)",
                        a1, a2, a3, a4, x, val);
    }
    return count;
}
