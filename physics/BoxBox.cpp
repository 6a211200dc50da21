// Box against box: a separating-axis test over fifteen axes (also the node test of the box's
// tree descent), then one edge contact or up to eight face contacts.
#include <cmath>

#include "engine/Log.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"
#include "physics/IShape.h"

using namespace collide;

// Finds where two infinite lines come closest: alpha along ua from pa, beta along ub from pb. Both
// directions must be unit length, since d is then the squared sine of the angle between them.
// Near-parallel lines, within roughly half a degree, would make the division blow up, so both
// parameters become 0 and the callers keep their starting points.
void LineClosestApproach(const D3DXVECTOR3& pa, const D3DXVECTOR3& ua, const D3DXVECTOR3& pb,
                         const D3DXVECTOR3& ub, float& alpha, float& beta) {
    const D3DXVECTOR3 p = pb - pa;
    const float uaub = Dot(ua, ub);
    const float q1 = Dot(ua, p), q2 = -Dot(ub, p);
    float d = 1.0f - uaub * uaub;
    if (d <= 0.0001f) {
        alpha = beta = 0.0f;
        return;
    }
    d = 1.0f / d;
    alpha = (q1 + uaub * q2) * d;
    beta = (uaub * q1 + q2) * d;
}

// Clips the quad, given as pairs in perimeter order, to the rectangle from -h to +h, one side per
// pass, and returns the corner count. Each side adds at most one corner to a convex outline, so
// four become at most eight and out needs 16 floats.
int ClipQuadToRect(float h0, float h1, const float quad[8], float out[16]) {
    const float h[2] = {h0, h1};
    float cur[16], next[16];
    for (int i = 0; i < 8; ++i) cur[i] = quad[i];
    int n = 4;
    for (int dir = 0; dir <= 1; ++dir)
        for (int sign = -1; sign <= 1; sign += 2) {
            int m = 0;
            for (int i = 0; i < n && m < 8; ++i) {
                const float* pq = cur + 2 * i;
                const float* nq = cur + 2 * ((i + 1) % n);
                const bool in = sign * pq[dir] < h[dir];
                if (in) {
                    next[2 * m] = pq[0];
                    next[2 * m + 1] = pq[1];
                    if (++m == 8) break;
                }
                if (in != (sign * nq[dir] < h[dir])) {
                    // The edge crosses this side, so its ends differ in dir and the divisor is not
                    // zero. With h = 1, the edge from (0, 0) to (2, 4) is cut at (1, 2).
                    next[2 * m + 1 - dir] = pq[1 - dir] + (nq[1 - dir] - pq[1 - dir]) / (nq[dir] - pq[dir]) *
                                                              (sign * h[dir] - pq[dir]);
                    next[2 * m + dir] = sign * h[dir];
                    ++m;
                }
            }
            for (int i = 0; i < 2 * m; ++i) cur[i] = next[i];
            n = m;
            // Eight points are as many as a face contact may give.
            if (n == 8) {
                dir = 2;
                break;
            }
        }
    for (int i = 0; i < 2 * n; ++i) out[i] = cur[i];
    return n;
}

bool BoxBoxTest(const COrientedBox& box1, const COrientedBox& box2, SPhysContactBuffer* contacts) {
    const D3DXVECTOR3 c1 = *GetMatrixPos(box1.worldMatrix), c2 = *GetMatrixPos(box2.worldMatrix);
    const D3DXVECTOR3 r1[3] = {Row(box1.worldMatrix, 0), Row(box1.worldMatrix, 1), Row(box1.worldMatrix, 2)};
    const D3DXVECTOR3 r2[3] = {Row(box2.worldMatrix, 0), Row(box2.worldMatrix, 1), Row(box2.worldMatrix, 2)};
    const float A[3] = {box1.size.x * 0.5f, box1.size.y * 0.5f, box1.size.z * 0.5f};
    const float B[3] = {box2.size.x * 0.5f, box2.size.y * 0.5f, box2.size.z * 0.5f};
    const D3DXVECTOR3 p = c2 - c1;
    float pp[3], R[3][3], Q[3][3];
    for (int i = 0; i < 3; ++i) {
        pp[i] = Dot(p, r1[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Dot(r1[i], r2[j]);
            Q[i][j] = std::fabs(R[i][j]);
        }
    }

    // The largest separation so far, negative while the boxes overlap. Half extents of 1 and 1
    // with centres 1.5 apart give 1.5 - 2 = -0.5, a depth of 0.5.
    float s = -kFloatMax;
    // 1 to 3 is a face axis of box1, 4 to 6 one of box2, 7 and up the edge pair 7 + 3i + j, so 12
    // means i = 1, j = 2.
    int code = 0;
    D3DXVECTOR3 normal(0, 0, 0);  // world for face axes, box-1 coordinates for edge axes
    bool inverted = false;
    for (int i = 0; i < 3; ++i) {
        const float s2 = std::fabs(pp[i]) - (A[i] + B[0] * Q[i][0] + B[1] * Q[i][1] + B[2] * Q[i][2]);
        if (s2 > 0.0f) return false;
        if (s < s2) {
            s = s2;
            code = 1 + i;
            normal = r1[i];
            inverted = pp[i] < 0.0f;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float pj = Dot(p, r2[j]);
        const float s2 = std::fabs(pj) - (B[j] + A[0] * Q[0][j] + A[1] * Q[1][j] + A[2] * Q[2][j]);
        if (s2 > 0.0f) return false;
        if (s < s2) {
            s = s2;
            code = 4 + j;
            normal = r2[j];
            inverted = pj < 0.0f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis is r1[i] x r2[j]. Both edges are perpendicular to it, so A[i] and B[j] do
            // not enter the radius below.
            const float proj = pp[i2] * R[i1][j] - pp[i1] * R[i2][j];
            float s2 = std::fabs(proj) - (A[i1] * Q[i2][j] + A[i2] * Q[i1][j] + B[j1] * Q[i][j2] + B[j2] * Q[i][j1]);
            if (s2 > 0.0f) return false;
            float n[3];
            n[i] = 0.0f;
            n[i1] = -R[i2][j];
            n[i2] = R[i1][j];
            const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (len <= 0.0f) continue;
            // Only after this division is s2 a distance comparable with the face results. Against
            // a face at -0.10, an edge at -0.096 loses (-0.1008) and one at -0.09 wins (-0.0945).
            s2 /= len;
            // Edge axes must be clearly better than face axes.
            if (s < 1.05f * s2) {
                s = s2;
                code = 7 + 3 * i + j;
                normal = D3DXVECTOR3(n[0], n[1], n[2]) / len;
                inverted = proj < 0.0f;
            }
        }
    }
    if (!contacts) return true;
    if (code == 0) return false;

    D3DXVECTOR3 N = code <= 6 ? normal : r1[0] * normal.x + r1[1] * normal.y + r1[2] * normal.z;
    // From here N points from box1 towards box2, and the reported contact normal the opposite way.
    if (inverted) N = -N;
    const D3DXVECTOR3 contactNormal = -N;

    if (code >= 7) {
        D3DXVECTOR3 pa = c1, pb = c2;
        // Picks the corner of box1 farthest along N; the next line picks the corner of box2
        // farthest against it. The sign along the edge itself does not matter, because the closest
        // approach slides each point along its edge.
        for (int i = 0; i < 3; ++i) pa += r1[i] * (Dot(N, r1[i]) > 0.0f ? A[i] : -A[i]);
        for (int j = 0; j < 3; ++j) pb += r2[j] * (Dot(N, r2[j]) > 0.0f ? -B[j] : B[j]);
        const D3DXVECTOR3& ua = r1[(code - 7) / 3];
        const D3DXVECTOR3& ub = r2[(code - 7) % 3];
        float alpha, beta;
        LineClosestApproach(pa, ua, pb, ub, alpha, beta);
        pa += ua * alpha;
        pb += ub * beta;
        return AppendContact(*contacts, (pa + pb) * 0.5f, contactNormal, -s);
    }

    // Face contacts: the incident box's face nearest the reference face, clipped to it.
    const bool firstIsReference = code <= 3;
    const D3DXVECTOR3 normal2 = firstIsReference ? N : -N;
    const D3DXVECTOR3 pa = firstIsReference ? c1 : c2, pb = firstIsReference ? c2 : c1;
    const float* Sa = firstIsReference ? A : B;
    const float* Sb = firstIsReference ? B : A;
    const D3DXVECTOR3* ra = firstIsReference ? r1 : r2;
    const D3DXVECTOR3* rb = firstIsReference ? r2 : r1;
    // The incident face is the one across the axis most nearly parallel to the reference normal;
    // its side is chosen so that it looks back at the reference box.
    const float nr[3] = {Dot(normal2, rb[0]), Dot(normal2, rb[1]), Dot(normal2, rb[2])};
    int lanr;
    if (std::fabs(nr[1]) <= std::fabs(nr[0])) lanr = std::fabs(nr[2]) < std::fabs(nr[0]) ? 0 : 2;
    else lanr = std::fabs(nr[2]) < std::fabs(nr[1]) ? 1 : 2;
    const int a1 = lanr == 0 ? 1 : 0, a2 = lanr == 2 ? 1 : 2;
    const D3DXVECTOR3 center = nr[lanr] >= 0.0f ? pb - pa - rb[lanr] * Sb[lanr] : pb - pa + rb[lanr] * Sb[lanr];
    const int codeN = firstIsReference ? code - 1 : code - 4;
    const int code1 = codeN == 0 ? 1 : 0, code2 = codeN == 2 ? 1 : 2;
    const float cc1 = Dot(center, ra[code1]), cc2 = Dot(center, ra[code2]);
    const float m11 = Dot(ra[code1], rb[a1]), m12 = Dot(ra[code1], rb[a2]);
    const float m21 = Dot(ra[code2], rb[a1]), m22 = Dot(ra[code2], rb[a2]);
    const float k1 = m11 * Sb[a1], k2 = m21 * Sb[a1], k3 = m12 * Sb[a2], k4 = m22 * Sb[a2];
    // The corners must go round the face in order, or the clipping would see a crossed outline.
    const float quad[8] = {cc1 - k1 - k3, cc2 - k2 - k4, cc1 - k1 + k3, cc2 - k2 + k4,
                           cc1 + k1 + k3, cc2 + k2 + k4, cc1 + k1 - k3, cc2 + k2 - k4};
    float points[16];
    const int n = ClipQuadToRect(Sa[code1], Sa[code2], quad, points);
    if (n == 0) return false;
    // Inverts the projection to lift clipped points back onto the incident face. For unit axes the
    // divisor has the size of nr[lanr], the largest component of a unit vector, so it is at least
    // about 0.577.
    const float det = 1.0f / (m11 * m22 - m12 * m21);
    bool added = false;
    for (int i = 0; i < n; ++i) {
        const float x = points[2 * i] - cc1, y = points[2 * i + 1] - cc2;
        const float u1 = det * (m22 * x - m12 * y);
        const float u2 = det * (m11 * y - m21 * x);
        const D3DXVECTOR3 q = center + rb[a1] * u1 + rb[a2] * u2;
        // Depth below the reference face: with a half extent of 1, a point at height 0.9 gives
        // 0.1, while one at 1.2 gives -0.2 and is dropped.
        const float depth = Sa[codeN] - Dot(normal2, q);
        if (depth >= 0.0f && AppendContact(*contacts, q + pa, contactNormal, depth)) added = true;
    }
    return added;
}

// Argument order matters: contact normals point from box2 towards box1.
bool CollideBoxBox(IShape* box1, IShape* box2, SPhysContactBuffer& contacts) {
    XTRY
    if (!box1->GetOwner() || !box2->GetOwner()) {
        g_Log.Error("CollideBoxBox: Form does not have owner");
        return false;
    }
    const COrientedBox& b1 = PlaceBoxShape(box1);
    const COrientedBox& b2 = PlaceBoxShape(box2);
    return BoxBoxTest(b1, b2, &contacts);
    XCATCH("CollideBoxBox")
}
