// One box against one triangle: the axis of least penetration among thirteen separating axes,
// then contacts by clipping (box face against the triangle, the triangle against a box face,
// or one edge against one edge). Triangles are one-sided.
#include <cmath>

#include "engine/Log.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"

using namespace collide;

namespace {

constexpr int kMaxPolygon = 9;

struct SPolygon {
    D3DXVECTOR3 p[kMaxPolygon];
    int count = 0;
};

// Keeps the part where m.q + o >= 0.
void ClipPolygonToPlane(const SPolygon& in, const D3DXVECTOR3& m, float o, SPolygon& out) {
    out.count = 0;
    for (int i = 0; i < in.count; ++i) {
        const D3DXVECTOR3& a = in.p[i];
        const D3DXVECTOR3& b = in.p[(i + 1) % in.count];
        const float da = Dot(m, a) + o, db = Dot(m, b) + o;
        if (da >= 0.0f && out.count < kMaxPolygon) out.p[out.count++] = a;
        if (((da > 0.0f && db < 0.0f) || (da < 0.0f && db > 0.0f)) && out.count < kMaxPolygon)
            out.p[out.count++] = a + (b - a) * (da / (da - db));
    }
}

struct SBestAxis {
    int code = 0;
    D3DXVECTOR3 axis{0, 0, 0};
    float depth = kFloatMax;
};

// Interval test along one axis: the triangle's projections p[] (relative to the box centre)
// against the box's radius r. False when the axis separates.
bool AxisDepth(const float* p, int n, float r, float& depth, bool& flip) {
    float lo = p[0], hi = p[0];
    for (int i = 1; i < n; ++i) {
        lo = std::fmin(lo, p[i]);
        hi = std::fmax(hi, p[i]);
    }
    const float dmin = r - lo, dmax = hi + r;
    if (dmin < 0.0f || dmax < 0.0f) return false;
    flip = dmin > dmax;
    depth = flip ? dmax : dmin;
    return true;
}

}  // namespace

bool BoxTriCollide(const D3DXMATRIX& placement, const SCollisionTriangle& tri, SPhysContactBuffer* contacts,
                   const COrientedBox& box, bool meshMode) {
    const D3DXVECTOR3 w0 = Transform(tri.corner0, placement), w1 = Transform(tri.corner1, placement),
                      w2 = Transform(tri.corner2, placement);
    const D3DXVECTOR3 n = Normalised(Rotate(tri.normal, placement));
    const D3DXVECTOR3 e[3] = {w1 - w0, w2 - w0, w2 - w1};
    const D3DXVECTOR3 bigN = Cross(e[0], e[1]);
    const D3DXVECTOR3 c = *GetMatrixPos(box.worldMatrix);
    const D3DXVECTOR3 a[3] = {Row(box.worldMatrix, 0), Row(box.worldMatrix, 1), Row(box.worldMatrix, 2)};
    const float h[3] = {box.size.x * 0.5f, box.size.y * 0.5f, box.size.z * 0.5f};
    const D3DXVECTOR3 d = w0 - c;
    if (Dot(bigN, n) < 0.0f) g_Log.Error("Error Normal");

    // ---- separating axes ----
    if (Dot(n, d) > 0.0f) return false;  // the box centre lies behind the face
    SBestAxis best;
    {
        const float p = Dot(n, d);
        const float r = h[0] * std::fabs(Dot(n, a[0])) + h[1] * std::fabs(Dot(n, a[1])) + h[2] * std::fabs(Dot(n, a[2]));
        const float depth = r + p;
        if (depth < 0.0f) return false;
        if (depth < best.depth) best = SBestAxis{1, -n, depth};
    }
    for (int i = 0; i < 3; ++i) {
        const float p0 = Dot(a[i], d);
        const float p[3] = {p0, p0 + Dot(a[i], e[0]), p0 + Dot(a[i], e[1])};
        float depth;
        bool flip;
        if (!AxisDepth(p, 3, h[i], depth, flip)) return false;
        if (depth < best.depth) best = SBestAxis{2 + i, flip ? -a[i] : a[i], depth};
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, l = (i + 2) % 3;
        const float an = Dot(a[i], bigN);
        for (int k = 0; k < 3; ++k) {
            const D3DXVECTOR3 axis = Cross(a[i], e[k]);
            const float len = Vec3Length(axis);
            const float p0 = Dot(axis, d);
            const float p[2] = {p0, k == 0 ? p0 + an : p0 - an};
            const float r = h[j] * std::fabs(Dot(a[l], e[k])) + h[l] * std::fabs(Dot(a[j], e[k]));
            float depth;
            bool flip;
            if (!AxisDepth(p, 2, r, depth, flip)) return false;
            if (len < 1e-6f) continue;  // the edge runs along the box axis
            depth /= len;
            // Edge axes must be clearly better than face axes.
            if (1.5f * depth < best.depth) best = SBestAxis{5 + 3 * i + k, (flip ? -axis : axis) / len, depth};
        }
    }
    if (best.code == 0) return false;
    if (!contacts) return true;

    const D3DXVECTOR3 normal = (best.code == 1 || meshMode) ? -best.axis : n;
    bool added = false;

    if (best.code == 1) {
        // The box face that looks at the triangle, clipped to the triangle's prism.
        const float m[3] = {Dot(n, a[0]), Dot(n, a[1]), Dot(n, a[2])};
        int b0;
        if (std::fabs(m[1]) <= std::fabs(m[0])) b0 = std::fabs(m[2]) < std::fabs(m[0]) ? 0 : 2;
        else b0 = std::fabs(m[2]) < std::fabs(m[1]) ? 1 : 2;
        const int b1 = b0 == 0 ? 1 : 0, b2 = b0 == 2 ? 1 : 2;
        const D3DXVECTOR3 f = m[b0] > 0.0f ? c - w0 - a[b0] * h[b0] : c - w0 + a[b0] * h[b0];
        const D3DXVECTOR3 u = a[b1] * h[b1], v = a[b2] * h[b2];
        SPolygon poly, clipped;
        poly.p[0] = f + u - v;
        poly.p[1] = f - u - v;
        poly.p[2] = f - u + v;
        poly.p[3] = f + u + v;
        poly.count = 4;
        const D3DXVECTOR3 w2r = w2 - w0;
        const D3DXVECTOR3 planes[4] = {-n, Normalised(Cross(n, w1 - w0)), Normalised(Cross(n, w2 - w1)),
                                       Normalised(Cross(n, w0 - w2))};
        const float offsets[4] = {0.0f, 0.0f, -Dot(planes[2], w2r), 0.0f};
        for (int i = 0; i < 4; ++i) {
            ClipPolygonToPlane(poly, planes[i], offsets[i], clipped);
            poly = clipped;
        }
        for (int i = 0; i < poly.count; ++i)
            if (AppendContact(*contacts, poly.p[i] + w0, normal, std::fmax(0.0f, -Dot(n, poly.p[i])))) added = true;
        return added;
    }

    if (best.code <= 4) {
        // The triangle clipped to the box face across the best axis.
        const int a0 = best.code - 2;
        const int a1 = a0 == 0 ? 1 : 0, a2 = a0 == 2 ? 1 : 2;
        SPolygon poly, clipped;
        poly.p[0] = w0 - c;
        poly.p[1] = w1 - c;
        poly.p[2] = w2 - c;
        poly.count = 3;
        const D3DXVECTOR3 planes[5] = {-best.axis, a[a1], -a[a1], a[a2], -a[a2]};
        const float offsets[5] = {h[a0], h[a1], h[a1], h[a2], h[a2]};
        for (int i = 0; i < 5; ++i) {
            ClipPolygonToPlane(poly, planes[i], offsets[i], clipped);
            poly = clipped;
        }
        for (int i = 0; i < poly.count; ++i)
            if (AppendContact(*contacts, poly.p[i] + c, normal, std::fmax(0.0f, h[a0] - Dot(best.axis, poly.p[i]))))
                added = true;
        return added;
    }

    // Edge against edge: the box edge nearest the triangle and the triangle's edge.
    const int i = (best.code - 5) / 3, k = (best.code - 5) % 3;
    D3DXVECTOR3 pa = c;
    for (int m = 0; m < 3; ++m) pa += a[m] * (Dot(best.axis, a[m]) > 0.0f ? h[m] : -h[m]);
    const D3DXVECTOR3 pb = k == 0 ? w0 : (k == 1 ? w2 : w1);
    const D3DXVECTOR3 ub = Normalised(e[k]);
    if (Vec3LengthSq(ub) < 0.5f) g_Log.Error("BoxTriCollide:Clipping: Too small normal try use more accuracy");
    float alpha, beta;
    LineClosestApproach(pa, a[i], pb, ub, alpha, beta);
    const D3DXVECTOR3 point = ((pa + a[i] * alpha) + (pb + ub * beta)) * 0.5f;
    return AppendContact(*contacts, point, normal, best.depth);
}
