// Ray (segment) tests against mesh, box and capsule shapes: hit point and unit normal in the
// world. Spheres are answered by the callers themselves.
#include <cmath>

#include "engine/Log.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionMaths.h"
#include "physics/CollisionRoutines.h"
#include "physics/MeshShape.h"

using namespace collide;

namespace {

// The ray in model coordinates: start sm, segment k (length len, unit u).
struct SModelRay {
    D3DXVECTOR3 sm, k, u;
    float len;
};

// Front faces only, and up to a tenth of the segment beyond its end: f starts at 1.1.
bool RayTriangle(const SModelRay& ray, const SCollisionTriangle& tri, float& f, D3DXVECTOR3& hitNormal) {
    // Pythagoras gives the squared distance from the triangle's centre to the ray's line, which
    // needs u to be a unit vector.
    const D3DXVECTOR3 toCentre = tri.centre - ray.sm;
    const float along = Dot(toCentre, ray.u);
    if (Vec3LengthSq(toCentre) - along * along > tri.radius2) return false;
    const float h = Dot(ray.sm - tri.corner1, tri.normal);
    if (!(h > -0.001f && h < ray.len)) return false;
    // Height gained over the whole segment: negative means it meets the front face. The bound also
    // keeps the division below away from zero.
    const float v = Dot(ray.k, tri.normal);
    if (!(v < -0.001f)) return false;
    // The height reaches 0 at t: h = 2 and v = -4 give 0.5. f holds the nearest hit so far, so
    // only a nearer one passes.
    const float t = -h / v;
    if (!(t > -0.0001f && t < f)) return false;
    const D3DXVECTOR3 x = ray.sm + ray.k * t;
    const D3DXVECTOR3 corners[3] = {tri.corner0, tri.corner1, tri.corner2};
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3& a = corners[i];
        const D3DXVECTOR3& b = corners[(i + 1) % 3];
        const D3DXVECTOR3& opposite = corners[(i + 2) % 3];
        // side lies in the triangle's plane, square to the edge; x must fall on the opposite
        // corner's side of it, so either winding works.
        const D3DXVECTOR3 side = Cross(b - a, tri.normal);
        const float sx = Dot(x - a, side), so = Dot(opposite - a, side);
        // A side value of exactly 0 counts as the negative side.
        if ((sx > 0.0f) != (so > 0.0f)) return false;
    }
    f = t;
    hitNormal = tri.normal;
    return true;
}

// f and hitNormal pass through the whole recursion, so each hit narrows the search for the nodes
// after it. Boxes are tested in world space, triangles in model space.
bool MeshRayTree(const D3DXVECTOR3& start, const D3DXVECTOR3& end, const SModelRay& ray, COBBNode* node,
                 const SMeshPlacement& placement, float& f, D3DXVECTOR3& hitNormal) {
    if (TreeBoxOutOfReach(node->box, placement, start, end, 0.1f)) return false;
    COrientedBox scaled;
    const COrientedBox& box = PlaceTreeBox(node->box, placement, scaled);
    D3DXVECTOR3 bp, sp;
    if (!(SegmentBoxClosestPoints(start, end, box, bp, sp) < 0.01f)) return false;
    bool hit = false;
    // Both children are searched even after a hit, as the second may hold a nearer one.
    if (node->first && MeshRayTree(start, end, ray, node->first, placement, f, hitNormal)) hit = true;
    if (node->second && MeshRayTree(start, end, ray, node->second, placement, f, hitNormal)) hit = true;
    if (node->triangles)
        for (const SCollisionTriangle& tri : *node->triangles)
            if (RayTriangle(ray, tri, f, hitNormal)) hit = true;
    return hit;
}

}  // namespace

bool MeshRayIntersection(IShape* mesh, const D3DXVECTOR3& start, const D3DXVECTOR3& end, D3DXVECTOR3& normal,
                         D3DXVECTOR3& point) {
    XTRY
    if (!mesh->GetOwner()) {
        g_Log.Error("MeshRayIntersection: Form does not have owner");
        return false;
    }
    auto* m = static_cast<CMeshShape*>(mesh);
    const SMeshPlacement placement = GetMeshPlacement(mesh);
    SModelRay ray;
    ray.sm = placement.ToModel(start);
    ray.k = placement.ToModel(end) - ray.sm;
    ray.len = Vec3Length(ray.k);
    // A zero-length segment has no direction and would divide by zero below.
    if (ray.len == 0.0f) return false;
    ray.u = ray.k / ray.len;
    CXSimpleArray<SCollisionTriangle>* triangles = m->GetShapeData();
    if (!triangles) return false;
    float f = 1.1f;
    D3DXVECTOR3 hitNormal(0, 0, 0);
    bool hit = false;
    COBBTreeHandle* tree = m->GetTree();
    if (tree && tree->ready && tree->root) {
        hit = MeshRayTree(start, end, ray, tree->root, placement, f, hitNormal);
    } else {
        for (const SCollisionTriangle& tri : *triangles)
            if (RayTriangle(ray, tri, f, hitNormal)) hit = true;
    }
    if (!hit) return false;
    // f is the same fraction in both spaces: from x = 0 to x = 10, f = 0.5 gives 5.
    point = start + (end - start) * f;
    normal = placement.NormalToWorld(hitNormal);
    return true;
    XCATCH("MeshRayIntersection")
}

// The box's closest point to the segment serves as the hit, and the normal is the direction from
// it back to start.
bool BoxRayIntersection(const D3DXVECTOR3& start, IShape* box, const D3DXVECTOR3& end, D3DXVECTOR3& normal,
                        D3DXVECTOR3& point) {
    XTRY
    if (!box->GetOwner()) {
        g_Log.Error("BoxRayIntersection: Form does not have owner");
        return false;
    }
    const COrientedBox& placed = PlaceBoxShape(box);
    D3DXVECTOR3 pb, ps;
    if (!(SegmentBoxClosestPoints(start, end, placed, pb, ps) < 0.01f)) return false;
    point = pb;
    normal = Normalised(start - pb);
    return true;
    XCATCH("BoxRayIntersection")
}

// end comes before start in this signature. The hit rests on the closest points of the segment and
// the capsule's axis.
bool CapsuleRayIntersection(const D3DXVECTOR3& end, const D3DXVECTOR3& start, IShape* capsule, D3DXVECTOR3& normal,
                            D3DXVECTOR3& point) {
    XTRY
    if (!capsule->GetOwner()) {
        g_Log.Error("Form does not have owner");
        return false;
    }
    D3DXVECTOR3 a0, a1;
    CapsuleWorldAxis(capsule, a0, a1);
    const float r = static_cast<CCapsuleShape*>(capsule)->capRadius;
    const D3DXVECTOR3 e = a1 - a0, d = end - start;
    const float ee = Vec3LengthSq(e), dd = Vec3LengthSq(d), ed = Dot(e, d);
    D3DXVECTOR3 pa, pr;
    // The squared sine of the angle between the two, below 0.0001 within about 0.57 degrees.
    // Parallel lines can have many closest pairs, so one is picked from the projections on u.
    if (ee > 0.0f && dd > 0.0f && 1.0f - ed * ed / (dd * ee) < 0.0001f) {
        const D3DXVECTOR3 u = e / std::sqrt(ee);
        const float pa0 = Dot(a0, u), pa1 = Dot(a1, u), s0 = Dot(start, u), s1 = Dot(end, u);
        auto onRay = [&](float x) { return start + u * (x - s0); };
        auto onAxis = [&](float x) { return a0 + u * (x - pa0); };
        // pa0 < pa1, but the ray may run either way along u. With pa0 = 0 and pa1 = 4, s0 = -3 and
        // s1 = 2 pair a0 with the ray's point at 0, while s0 = 6 and s1 = 9 pair a1 with start.
        if (s1 > pa0 && s1 < pa1 && s0 < pa0) pa = a0, pr = onRay(pa0);
        else if (s1 > pa0 && s1 < pa1 && s0 >= pa1) pa = a1, pr = onRay(pa1);
        else if (s1 > pa0 && s1 < pa1) pa = onAxis(s0), pr = start;
        else if (s1 > pa0 && s0 < pa0) pa = a0, pr = onRay(pa0);
        else if (s1 > pa0 && s0 < pa1) pa = a1, pr = onRay(pa1);
        else if (s1 > pa0) pa = a1, pr = s0 < s1 ? start : end;
        else if (s0 > pa0) pa = a0, pr = onRay(pa0);
        else pa = a0, pr = s0 >= s1 ? start : end;
    } else if (!SegmentClosestPoints(start, end, a0, a1, pr, pa)) {
        return false;
    }
    const D3DXVECTOR3 gap = pa - pr;
    if (!(Vec3LengthSq(gap) < r * r)) return false;
    // Points from the ray into the capsule; the callers rely on that direction.
    normal = Normalised(gap);
    // The surface point facing the ray: with pa at x = 0, pr at 0.3 and r = 1, the normal is -x
    // and the point lies at x = 1.
    point = pa - normal * r;
    return true;
    XCATCH("CapsuleRayIntersection")
}
