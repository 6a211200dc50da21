// The capsule's pair routines and the segment tests they stand on.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"
#include "physics/IMap.h"
#include "physics/MeshShape.h"

using namespace collide;

// The end-point rules come first: most segment pairs of a physics scene are settled by an
// end point without solving for the two lines.
bool SegmentClosestPoints(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& q0,
                          const D3DXVECTOR3& q1, D3DXVECTOR3& p, D3DXVECTOR3& q) {
    const D3DXVECTOR3 d1 = p1 - p0, d2 = q1 - q0;
    const D3DXVECTOR3 q0p0 = q0 - p0, q0p1 = q0 - p1, q1p0 = q1 - p0, q1p1 = q1 - p1;
    if (Dot(q0p0, d1) <= 0.0f && Dot(q0p0, d2) >= 0.0f) {
        p = p0, q = q0;
        return true;
    }
    if (Dot(q0p1, d1) >= 0.0f && Dot(q0p1, d2) >= 0.0f) {
        p = p1, q = q0;
        return true;
    }
    if (Dot(q1p0, d1) <= 0.0f && Dot(q1p0, d2) <= 0.0f) {
        p = p0, q = q1;
        return true;
    }
    if (Dot(q1p1, d1) >= 0.0f && Dot(q1p1, d2) <= 0.0f) {
        p = p1, q = q1;
        return true;
    }
    const float dd1 = Vec3LengthSq(d1), dd2 = Vec3LengthSq(d2);
    if (Dot(q1p0, d2) >= 0.0f && Dot(q0p0, d2) <= 0.0f) {
        const float k = -Dot(q0p0, d2) / dd2;
        if (k < 0.0f || k > 1.0f) g_Log.Error("k not in interval (12 - 3)");
        const D3DXVECTOR3 x = q0 + d2 * k;
        if (Dot(d1, p0 - x) >= 0.0f) {
            p = p0, q = x;
            return true;
        }
    }
    if (Dot(q0p1, d2) <= 0.0f && Dot(q1p1, d2) >= 0.0f) {
        const float k = -Dot(q0p1, d2) / dd2;
        if (k < 0.0f || k > 1.0f) g_Log.Error("k not in interval (12 - 4)");
        const D3DXVECTOR3 x = q0 + d2 * k;
        if (Dot(d1, p1 - x) <= 0.0f) {
            p = p1, q = x;
            return true;
        }
    }
    if (Dot(q0p0, d1) >= 0.0f && Dot(q0p1, d1) <= 0.0f) {
        const D3DXVECTOR3 y = p0 + d1 * (Dot(q0p0, d1) / dd1);
        if (Dot(d2, y - q0) <= 0.0f) {
            p = y, q = q0;
            return true;
        }
    }
    if (Dot(q1p0, d1) >= 0.0f && Dot(q1p1, d1) <= 0.0f) {
        const D3DXVECTOR3 y = p0 + d1 * (Dot(q1p0, d1) / dd1);
        if (Dot(d2, y - q1) >= 0.0f) {
            p = y, q = q1;
            return true;
        }
    }
    const float d12 = Dot(d1, d2);
    const float den = dd1 * dd2 - d12 * d12;
    if (!(std::fabs(den / (dd1 * dd2)) >= 0.00001f)) return false;  // parallel (or degenerate)
    const float v = (Dot(q0p0, d1) * d12 - Dot(q0p0, d2) * dd1) / den;
    const float w = (Dot(q0p0, d1) + d12 * v) / dd1;
    p = w <= 0.0f ? p0 : (w >= 1.0f ? p1 : p0 + d1 * w);
    q = v <= 0.0f ? q0 : (v >= 1.0f ? q1 : q0 + d2 * v);
    return true;
}

float SegmentDistance2(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& q0, const D3DXVECTOR3& q1) {
    D3DXVECTOR3 p, q;
    if (!SegmentClosestPoints(p0, p1, q0, q1, p, q)) return 1e15f;
    return Vec3LengthSq(p - q);
}

bool CapsuleTriangleTest(const D3DXVECTOR3& s0, const D3DXVECTOR3& s1, float r, const SCollisionTriangle& tri,
                         SCapsuleTrianglePairs& pairs) {
    const D3DXVECTOR3 dir = s1 - s0;
    const D3DXVECTOR3 e0 = tri.corner1 - tri.corner0, e1 = tri.corner2 - tri.corner0;
    const D3DXVECTOR3 n = Cross(e0, e1);
    const float det = Dot(dir, n);

    // Candidates: the segment against each edge, then each end point against the face.
    struct SCandidate {
        float d2;
        D3DXVECTOR3 seg, tri;
    };
    auto candidates = [&](SCandidate out[5]) {
        const D3DXVECTOR3 edges[3][2] = {{tri.corner0, tri.corner1}, {tri.corner1, tri.corner2}, {tri.corner2, tri.corner0}};
        for (int i = 0; i < 3; ++i) {
            out[i].d2 = kFloatMax;
            if (SegmentClosestPoints(s0, s1, edges[i][0], edges[i][1], out[i].seg, out[i].tri))
                out[i].d2 = Vec3LengthSq(out[i].seg - out[i].tri);
        }
        out[3].seg = s0;
        out[3].d2 = ClosestPointOnTriangle(s0, tri, out[3].tri);
        out[4].seg = s1;
        out[4].d2 = ClosestPointOnTriangle(s1, tri, out[4].tri);
    };

    if (std::fabs(det) < 0.00001f) {
        // Parallel to the face: the nearest two candidates, so that a capsule lying on a face
        // rests on both of its ends.
        SCandidate c[5];
        candidates(c);
        int first = 0;
        for (int i = 1; i < 5; ++i)
            if (c[i].d2 < c[first].d2) first = i;
        // The second pair is the nearest one elsewhere on the face: an end over an edge gives
        // the edge's and the end point's candidate at one point, which would hide the other
        // end of the capsule.
        int second = -1;
        for (int i = 0; i < 5; ++i)
            if (i != first && Vec3LengthSq(c[i].tri - c[first].tri) > 1e-6f &&
                (second < 0 || c[i].d2 < c[second].d2))
                second = i;
        if (second < 0) second = first == 0 ? 1 : 0;
        if (!(c[first].d2 < kFloatMax) || !(c[first].d2 < r * r)) return false;
        pairs.segment[0] = c[first].seg;
        pairs.triangle[0] = c[first].tri;
        pairs.segment[1] = c[second].seg;
        pairs.triangle[1] = c[second].tri;
        pairs.secondValid = c[second].d2 < r * r;
        return true;
    }

    // The line meets the plane at S0 + t dir; where in the triangle?
    const float t = Dot(tri.corner0 - s0, n) / det;
    const D3DXVECTOR3 x = s0 + dir * t;
    const D3DXVECTOR3 q = x - tri.corner0;
    const float a = Dot(e0, e0), b = Dot(e0, e1), c = Dot(e1, e1), qe0 = Dot(q, e0), qe1 = Dot(q, e1);
    const float den = a * c - b * b;
    pairs.secondValid = false;
    if (den != 0.0f && t >= 0.0f && t <= 1.0f) {
        const float s = (c * qe0 - b * qe1) / den;
        const float u = (a * qe1 - b * qe0) / den;
        if (s >= 0.0f && u >= 0.0f && s + u <= 1.0f) {
            // The axis pierces the face: the segment point is put one unit behind the face,
            // which the response reads as a depth of r - 1.
            pairs.triangle[0] = x;
            pairs.segment[0] = x - tri.normal;
            return r > 0.0f;
        }
    }
    SCandidate cand[5];
    candidates(cand);
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (cand[i].d2 < cand[best].d2) best = i;
    if (!(cand[best].d2 < r * r)) return false;
    pairs.segment[0] = cand[best].seg;
    pairs.triangle[0] = cand[best].tri;
    // A capsule lying almost flat is nearest at one end only; resting on that one point it
    // rocks from end to end and sinks. The other end against the face, when it touches too,
    // is the second pair.
    const int far = Vec3LengthSq(s0 - cand[best].seg) > Vec3LengthSq(s1 - cand[best].seg) ? 3 : 4;
    if (Vec3LengthSq(cand[far].seg - cand[best].seg) > 1e-6f * Vec3LengthSq(dir) && cand[far].d2 < r * r) {
        pairs.segment[1] = cand[far].seg;
        pairs.triangle[1] = cand[far].tri;
        pairs.secondValid = true;
    }
    return true;
}

namespace {

bool HasOwners(IShape* a, IShape* b, const char* routine) {
    if (a->GetOwner() && b->GetOwner()) return true;
    g_Log.Error("%s: Form does not have owner", routine);
    return false;
}

// One contact between axis point pa (radius ra) and pb (radius rb) when nearer than ra + rb.
bool AddAxisContact(const D3DXVECTOR3& pa, float ra, const D3DXVECTOR3& pb, float rb, SPhysContactBuffer& contacts,
                    const D3DXVECTOR3& fallback) {
    const D3DXVECTOR3 d = pa - pb;
    const float d2 = Vec3LengthSq(d);
    if (!(d2 < (ra + rb) * (ra + rb))) return false;
    const float len = std::sqrt(d2);
    const D3DXVECTOR3 normal = len > 0.0f ? d / len : fallback;
    return AppendContact(contacts, pa - normal * ra, normal, ra + rb - len);
}

// The mesh-triangle pair (model points) as a contact unless it faces away or repeats one
// added since `from`.
bool AddCapsuleMeshPair(const D3DXVECTOR3& seg, const D3DXVECTOR3& triPoint, const SCollisionTriangle& tri, float r,
                        const D3DXVECTOR3& mid, const SMeshPlacement& placement, bool twoSided,
                        SPhysContactBuffer& contacts, int from) {
    const D3DXVECTOR3 tw = placement.ToWorld(triPoint), sw = placement.ToWorld(seg);
    const D3DXVECTOR3 nw = placement.NormalToWorld(tri.normal);
    const D3DXVECTOR3 dir = Normalised(sw - tw);
    const D3DXVECTOR3 normal = Dot(nw, dir) > 0.0f ? dir : nw;
    if (!twoSided && !(Dot(mid - tw, normal) > 0.0f)) return false;
    for (int i = from; i < contacts.GetCount(); ++i)
        if (Vec3LengthSq(contacts[i].point - tw) < 0.1f) return false;
    return AppendContact(contacts, tw, normal, r - Vec3Length(sw - tw));
}

bool CapsuleTriangles(const CTriangleArray* list, const CXSimpleArray<SCollisionTriangle>* plain,
                      const D3DXVECTOR3& l0, const D3DXVECTOR3& l1, float r, const D3DXVECTOR3& mid,
                      const SMeshPlacement& placement, bool twoSided, SPhysContactBuffer& contacts) {
    const int from = contacts.GetCount();
    const float rm = r / placement.scale;
    const SCollisionTriangle* begin = list ? list->begin() : plain->begin();
    const SCollisionTriangle* end = list ? list->end() : plain->end();
    bool added = false;
    for (const SCollisionTriangle* tri = begin; tri != end; ++tri) {
        SCapsuleTrianglePairs pairs;
        if (!CapsuleTriangleTest(l0, l1, rm, *tri, pairs)) continue;
        if (AddCapsuleMeshPair(pairs.segment[0], pairs.triangle[0], *tri, r, mid, placement, twoSided, contacts, from))
            added = true;
        if (pairs.secondValid &&
            AddCapsuleMeshPair(pairs.segment[1], pairs.triangle[1], *tri, r, mid, placement, twoSided, contacts, from))
            added = true;
    }
    return added;
}

}  // namespace

bool CollideCapsuleCapsule(IShape* first, IShape* second, SPhysContactBuffer& contacts) {
    XTRY
    if (!HasOwners(first, second, "CollideSphereMesh")) return false;
    const float ra = static_cast<CCapsuleShape*>(first)->capRadius;
    const float rb = static_cast<CCapsuleShape*>(second)->capRadius;
    D3DXVECTOR3 a0, a1, b0, b1;
    CapsuleWorldAxis(first, a0, a1);
    CapsuleWorldAxis(second, b0, b1);
    const D3DXVECTOR3 d1 = a1 - a0, d2 = b1 - b0;
    const float dd1 = Vec3LengthSq(d1), dd2 = Vec3LengthSq(d2), d12 = Dot(d1, d2);
    const D3DXVECTOR3 up(0, 0, 1);
    if (!(dd1 > 0.0f && dd2 > 0.0f && 1.0f - d12 * d12 / (dd1 * dd2) < 0.0001f)) {
        D3DXVECTOR3 pb, pa;
        if (!SegmentClosestPoints(b0, b1, a0, a1, pb, pa)) return false;
        return AddAxisContact(pa, ra, pb, rb, contacts, up);
    }

    // Parallel axes: the two ends of their overlap, so that capsules side by side rest on two
    // points instead of one arbitrary one.
    const D3DXVECTOR3 u = d1 / std::sqrt(dd1);
    const float pa0 = Dot(a0, u), pa1 = Dot(a1, u), pb0 = Dot(b0, u), pb1 = Dot(b1, u);
    const float bLo = std::min(pb0, pb1), bHi = std::max(pb0, pb1);
    const D3DXVECTOR3& bLoEnd = pb0 <= pb1 ? b0 : b1;
    const D3DXVECTOR3& bHiEnd = pb0 <= pb1 ? b1 : b0;
    auto pointA = [&](float x) { return x == pa0 ? a0 : (x == pa1 ? a1 : a0 + u * (x - pa0)); };
    auto pointB = [&](float x) { return x == bLo ? bLoEnd : (x == bHi ? bHiEnd : b0 + u * (x - pb0)); };
    const D3DXVECTOR3 side = Normalised(Cross(u, Cross(b0 - a0, u)));
    const D3DXVECTOR3 fallback = Vec3LengthSq(side) > 0.0f ? -side : up;
    const float x1 = std::max(pa0, bLo), x2 = std::min(pa1, bHi);
    if (x1 < x2) {
        bool added = AddAxisContact(pointA(x1), ra, pointB(x1), rb, contacts, fallback);
        if (AddAxisContact(pointA(x2), ra, pointB(x2), rb, contacts, fallback)) added = true;
        return added;
    }
    if (bHi <= pa0) return AddAxisContact(a0, ra, bHiEnd, rb, contacts, fallback);
    return AddAxisContact(a1, ra, bLoEnd, rb, contacts, fallback);
    XCATCH("CollideCapsuleCapsule")
}

bool CollideCapsuleMesh(IShape* capsule, IShape* mesh, SPhysContactBuffer& contacts) {
    XTRY
    if (!HasOwners(capsule, mesh, "CollideCapsuleMesh")) return false;
    const bool twoSided = capsule->TestFlags(SHAPE_FLAG_TWO_SIDED) || mesh->TestFlags(SHAPE_FLAG_TWO_SIDED);
    auto* m = static_cast<CMeshShape*>(mesh);
    D3DXVECTOR3 e0, e1;
    CapsuleWorldAxis(capsule, e0, e1);
    const SMeshPlacement placement = GetMeshPlacement(mesh);
    const D3DXVECTOR3 l0 = placement.ToModel(e0), l1 = placement.ToModel(e1);
    const float r = static_cast<CCapsuleShape*>(capsule)->capRadius;
    COBBTreeHandle* tree = m->GetTree();
    if (tree && tree->ready && tree->root)
        return CollideCapsuleTree(e0, e1, l0, l1, r, tree->root, placement, contacts, twoSided);
    CXSimpleArray<SCollisionTriangle>* triangles = m->GetShapeData();
    if (!triangles) return false;
    if (!tree || !tree->ready) m->BuildTree();
    return CapsuleTriangles(nullptr, triangles, l0, l1, r, (e0 + e1) * 0.5f, placement, twoSided, contacts);
    XCATCH("CollideCapsuleMesh")
}

bool CollideCapsuleTree(const D3DXVECTOR3& e0, const D3DXVECTOR3& e1, const D3DXVECTOR3& l0, const D3DXVECTOR3& l1,
                        float r, COBBNode* node, const SMeshPlacement& placement, SPhysContactBuffer& contacts,
                        bool twoSided) {
    if (TreeBoxOutOfReach(node->box, placement, e0, e1, r)) return false;
    COrientedBox scaled;
    const COrientedBox& box = PlaceTreeBox(node->box, placement, scaled);
    D3DXVECTOR3 bp, sp;
    if (!(SegmentBoxClosestPoints(e0, e1, box, bp, sp) < r * r)) return false;
    bool added = false;
    if (node->first && CollideCapsuleTree(e0, e1, l0, l1, r, node->first, placement, contacts, twoSided)) added = true;
    if (node->second && CollideCapsuleTree(e0, e1, l0, l1, r, node->second, placement, contacts, twoSided))
        added = true;
    if (node->triangles &&
        CapsuleTriangles(node->triangles, nullptr, l0, l1, r, (e0 + e1) * 0.5f, placement, twoSided, contacts))
        added = true;
    return added;
}

bool CollideCapculeMap(IMap* location, IShape* capsule, SPhysContactBuffer& contacts) {
    XTRY
    if (!capsule->GetOwner()) {
        g_Log.Error("CollideCapculeMap: Form does not have owner");
        return false;
    }
    if (!location) return false;
    const bool twoSided = capsule->TestFlags(SHAPE_FLAG_TWO_SIDED);
    D3DXVECTOR3 e0, e1;
    CapsuleWorldAxis(capsule, e0, e1);
    const float r = static_cast<CCapsuleShape*>(capsule)->capRadius;
    const D3DXVECTOR3 mid = (e0 + e1) * 0.5f;
    SMapBox query;
    for (int i = 0; i < 3; ++i) {
        query.fMin[i] = std::min(At(e0, i), At(e1, i)) - r;
        query.fMax[i] = std::max(At(e0, i), At(e1, i)) + r;
    }
    static thread_local SMapShapeBuffer buffer;
    buffer.iCount = 0;
    if (!location->GetMapShape(query, &buffer)) return false;
    const int from = contacts.GetCount();
    const int count = std::clamp<int>(buffer.iCount, 0, kMapShapeMaxTriangles);
    bool added = false;
    for (int t = 0; t < count; ++t) {
        const SCollisionTriangle& tri = buffer.aTriangles[t];
        SCapsuleTrianglePairs pairs;
        if (!CapsuleTriangleTest(e0, e1, r, tri, pairs)) continue;
        for (int k = 0; k < (pairs.secondValid ? 2 : 1); ++k) {
            const D3DXVECTOR3& tp = pairs.triangle[k];
            const D3DXVECTOR3& sp = pairs.segment[k];
            // As on meshes, a hit on an edge or a corner pushes along the line to the axis:
            // the face normal there would act off the axis and spin the capsule about it.
            const D3DXVECTOR3 toAxis = Normalised(sp - tp);
            const D3DXVECTOR3 normal = Dot(tri.normal, toAxis) > 0.0f ? toAxis : tri.normal;
            if (!twoSided && !(Dot(mid - tp, normal) > 0.0f)) continue;
            // A hit shared with a neighbouring face bends that contact's normal instead of
            // adding a second one.
            int merged = -1;
            for (int i = from; i < contacts.GetCount() && merged < 0; ++i)
                if (Vec3LengthSq(contacts[i].point - tp) < 0.1f) merged = i;
            const float depth = r - Vec3Length(sp - tp);
            if (merged >= 0) {
                // The nearer face wins: an edge point of a neighbouring face, kept with the
                // normals summed, would push the capsule sideways off the face it rests on.
                SPhysContact& c = contacts[merged];
                if (depth > c.depth + 0.001f) {
                    c.point = tp;
                    c.normal = normal;
                    c.depth = depth;
                } else if (depth > c.depth - 0.001f) {
                    c.normal = Normalised(c.normal + normal);
                }
                continue;
            }
            if (AppendContact(contacts, tp, normal, depth)) added = true;
        }
    }
    return added;
    XCATCH("CollideCapculeMap")
}
