// Queries of the physics engine: neighbours, rays, probe shapes, ground heights and normals,
// the hover lift and the force sphere. They share the engine's neighbour list and test
// buffer; callers copy what they need before the next query.
#include <cmath>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionRoutines.h"
#include "physics/IMap.h"
#include "physics/IShape.h"
#include "physics/PhysEngine.h"
#include "physics/SegmentTests.h"
#include "physics/SphereShape.h"
#include "physics/StaticPhysObject.h"

namespace {

// The downcast is unchecked, so whatever reaches it must really be a CStaticPhysObject or a class
// derived from it.
CStaticPhysObject* Body(IPhysObject* body) { return static_cast<CStaticPhysObject*>(body); }

// A body passes when its collisionMask shares a bit with mask and it is outside the caller's
// group. Group 0 switches the group test off. For example, mask 4 against collisionMask 6 passes,
// while mask 0 rejects every body.
bool FilteredOut(CStaticPhysObject* b, int mask, int group) {
    return !(mask & b->collisionMask) || (group != 0 && group == b->collisionGroup);
}

}  // namespace

// Gives a factor from distance d: profile 0 is constant, 1 is a step at inner, and 2, 3 and 4 fall
// from 1 at inner to 0 at outer linearly, by inverse distance and by inverse square. With inner
// 10, outer 30 and d 20 these three give 0.5, 0.25 and 0.15625. An unknown profile gives 0.
float ForceProfile(int profile, float d, float inner, float outer) {
    switch (profile) {
    case 0: return 1.0f;
    case 1: return d <= inner ? 1.0f : 0.0f;
    case 2:
        if (d > outer) return 0.0f;
        if (d < inner) return 1.0f;
        return 1.0f - (d - inner) / (outer - inner);
    case 3:
        // With inner near zero the curve below would be scaled down to nothing, so the profile
        // becomes a step. It also means that d is at least inner, and so above zero, where the
        // last line divides by it.
        if (inner < 0.0001f) return d <= inner ? 1.0f : 0.0f;
        if (d > outer) return 0.0f;
        if (d < inner) return 1.0f;
        return inner * (outer / d - 1.0f) / (outer - inner);
    case 4:
        if (inner < 0.0001f) return d <= inner ? 1.0f : 0.0f;
        if (d > outer) return 0.0f;
        if (d < inner) return 1.0f;
        return inner * inner * (outer * outer / (d * d) - 1.0f) / (outer * outer - inner * inner);
    default: return 0.0f;
    }
}

// Appends to the list without clearing it, so callers empty it first. The landscape body goes in
// ahead of the grid's results, whatever the radius, dynamicOnly or flagMask say, so with a
// landscape the result is true even when no other body is near.
bool CPhysEngine::GetNearestObjects(CNearestObjects& list, const D3DXVECTOR3& centre, float radius, bool dynamicOnly,
                                    int flagMask) {
    XTRY
    if (landscapeBody) list.Add(landscapeBody);
    space.GetNearestObjects(list, centre, radius, dynamicOnly, flagMask);
    return list.GetCount() > 0;
    XCATCH("CPhysEngine::GetNearestObjects")
}

// Finds the nearest shape hit by a thin ray. The direction has to be unit length, because the
// search sphere below is sized from length alone. On a miss hitPoint still receives the end of the
// ray, while hitNormal and hitShape stay untouched.
bool CPhysEngine::RayCollisionFirst(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length,
                                    D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, IShape** hitShape,
                                    IPhysObject* ignore, int flagMask, int mask, int group) {
    XTRY
    nearest.Clear();
    const D3DXVECTOR3 end = start + dir * length;
    // The smallest sphere around the whole ray: a ray of length 100 is searched with radius 50
    // around its midpoint.
    GetNearestObjects(nearest, (start + end) * 0.5f, length * 0.5f, false, flagMask);
    D3DXVECTOR3 best = end, bestNormal(0, 0, 0);
    IShape* bestShape = nullptr;
    bool found = false;
    for (IPhysObject* item : nearest) {
        CStaticPhysObject* a = Body(item);
        if (item == ignore || FilteredOut(a, mask, group)) continue;
        D3DXVECTOR3 unused;
        // The body's bounding sphere is tried before any of its shapes, and each shape's own
        // sphere before the exact routine, so the costly tests run only for near candidates.
        if (!ClosestPointOnSegment(start, end, a->pose.position, a->GetRadius(), 0.0f, unused)) continue;
        for (IShape* shape : a->shapes) {
            D3DXMATRIX m;
            shape->GetMatrix(m);
            D3DXVECTOR3 centre, c0;
            // A shape's matrix is relative to its body, so its position has to go through the
            // body's transform before it can be compared with the ray.
            Vec3TransformCoord(centre, *GetMatrixPos(m), a->transform.matrix);
            float r;
            shape->GetBoundingSphere(c0, r);
            D3DXVECTOR3 p, n;
            if (!ClosestPointOnSegment(start, end, centre, r, 0.0f, p)) continue;
            switch (shape->GetType()) {
            // A sphere keeps the point p found by the bounding test above; the other types hand n
            // and p to their own intersection routine.
            case SHAPE_SPHERE: Vec3Normalize(start - centre, n); break;
            case SHAPE_MESH:
                if (!MeshRayIntersection(shape, start, end, n, p)) continue;
                break;
            case SHAPE_CAPSULE:
                if (!CapsuleRayIntersection(end, start, shape, n, p)) continue;
                break;
            case SHAPE_BOX:
                if (!BoxRayIntersection(start, shape, end, n, p)) continue;
                break;
            // Shape types without a ray routine here, SHAPE_MAP among them, are passed over;
            // RayCollisionWithMap asks the map for the ground instead.
            default: continue;
            }
            // Compares progress along the ray. Since best starts at the ray's end, a hit exactly
            // there does not count, and of two equal hits the first one found stays.
            if (Vec3Dot(p - start, dir) < Vec3Dot(best - start, dir)) {
                best = p;
                bestNormal = n;
                bestShape = shape;
                found = true;
            }
        }
    }
    if (hitPoint) *hitPoint = best;
    if (found) {
        if (hitNormal) *hitNormal = bestNormal;
        if (hitShape) *hitShape = bestShape;
    }
    return found;
    XCATCH("CPhysEngine::RayCollisionFirst")
}

// Runs the body ray and the map's ground ray and reports the nearer hit. The ground takes part
// only when bit 0 of flagMask is set and a map exists. If both miss, hitPoint gets the ray's end
// from the body query.
bool CPhysEngine::RayCollisionWithMap(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length,
                                      D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, IShape** hitShape,
                                      IPhysObject* ignore, int flagMask, int mask, int group) {
    XTRY
    D3DXVECTOR3 bodyPoint, bodyNormal;
    IShape* bodyShape = nullptr;
    const bool bodyHit =
        RayCollisionFirst(start, dir, length, &bodyPoint, &bodyNormal, &bodyShape, ignore, flagMask, mask, group);
    D3DXVECTOR3 landPoint;
    const bool landHit = (flagMask & 1) && m_pMap && m_pMap->GetGroundRay(dir, start, length, &landPoint, false);
    bool useLand = landHit;
    // With both hit, a tie goes to the ground. Ground at distance 40 and a body at 30 compare as
    // 1600 > 900, so the body wins.
    if (bodyHit && landHit)
        useLand = !(Vec3LengthSq(landPoint - start) > Vec3LengthSq(bodyPoint - start));
    if (useLand) {
        if (hitPoint) *hitPoint = landPoint;
        // The ground's slope is not looked up here: the normal reported simply points back along
        // the ray.
        if (hitNormal) *hitNormal = -dir;
        if (hitShape) *hitShape = landscapeBody ? landscapeBody->GetShapes()[0] : nullptr;
        return true;
    }
    if (hitPoint) *hitPoint = bodyPoint;
    if (bodyHit) {
        if (hitNormal) *hitNormal = bodyNormal;
        if (hitShape) *hitShape = bodyShape;
    }
    return bodyHit;
    XCATCH("CPhysEngine::RayCollisionFirst")
}

// The thick variant tests one capsule laid from start to end and takes the contact closest to
// start. Its filters come in the order mask, group, flagMask, unlike the thin ray's. Without a
// contact the outputs are not written.
bool CPhysEngine::RayCollisionFirst(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length, float radius,
                                    D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, int testType, IShape** hitShape,
                                    IPhysObject* ignore, int mask, int group, int flagMask) {
    XTRY
    const D3DXVECTOR3 end = start + dir * length;
    if (!TestCapsule(start, end, radius, testType, ignore, &testContacts, mask, group, flagMask)) return false;
    int best = 0;
    for (int i = 1; i < testContacts.GetCount(); ++i)
        if (Vec3LengthSq(testContacts[i].point - start) < Vec3LengthSq(testContacts[best].point - start)) best = i;
    if (hitPoint) *hitPoint = testContacts[best].point;
    if (hitNormal) *hitNormal = testContacts[best].normal;
    if (hitShape) *hitShape = testContacts[best].shapeB;
    return true;
    XCATCH("CPhysEngine::RayCollisionFirst")
}

// Collects contacts between a free-standing probe shape and nearby bodies. The probe's matrix is
// used directly as its world placement. Test type 1 leaves out movable bodies, type 2 asks the
// grid for movable ones only. With a null buffer the contacts go to testContacts, where the next
// such test overwrites them.
bool CPhysEngine::TestShape(SPhysContactBuffer* buffer, IShape* probe, int testType, IPhysObject* ignore, int mask,
                            int group, int flagMask) {
    XTRY
    if (!probeBody || !probe) return false;
    if (probeBody->IsEnabled()) probeBody->Disable();
    SPhysContactBuffer& out = buffer ? *buffer : testContacts;
    out.Clear();
    nearest.Clear();
    D3DXMATRIX m;
    probe->GetMatrix(m);
    D3DXVECTOR3 unused;
    float r;
    probe->GetBoundingSphere(unused, r);
    GetNearestObjects(nearest, *GetMatrixPos(m), r, testType == 2, flagMask);
    for (IPhysObject* item : nearest) {
        CStaticPhysObject* o = Body(item);
        if (o->disabled || item == ignore || (testType == 1 && o->IsMovable()) || (o->flags & PHYS_FLAG_NO_COLLISION))
            continue;
        if (FilteredOut(o, mask, group)) continue;
        for (IShape* g : o->shapes) {
            if (g->TestFlags(SHAPE_FLAG_NO_COLLISION)) continue;
            D3DXMATRIX gm;
            g->GetMatrix(gm);
            D3DXVECTOR3 cg;
            Vec3TransformCoord(cg, *GetMatrixPos(gm), o->transform.matrix);
            float rg;
            g->GetBoundingSphere(unused, rg);
            const float reach = r + rg;
            // Compares squared distances to avoid a root; spheres that merely touch are rejected.
            if (!(Vec3LengthSq(cg - *GetMatrixPos(m)) < reach * reach)) continue;
            // Contacts from this index on belong to the current pair. They are relabelled so that
            // side A is empty, the probe being no real body, and side B names what was hit.
            const int from = out.GetCount();
            DispatchPair(probe, g, out);
            for (int i = from; i < out.GetCount(); ++i) {
                out[i].bodyA = nullptr;
                out[i].shapeA = nullptr;
                out[i].bodyB = o;
                out[i].shapeB = g;
            }
        }
    }
    return out.GetCount() > 0;
    XCATCH("CPhysEngine::TestShape")
}

// Reshapes the engine's single probe capsule, so one test must finish before the next starts.
bool CPhysEngine::TestCapsule(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float radius, int testType,
                              IPhysObject* ignore, SPhysContactBuffer* buffer, int mask, int group, int flagMask) {
    XTRY
    auto* capsule = static_cast<CCapsuleShape*>(probeCapsule);
    if (!capsule) return false;
    const D3DXVECTOR3 mid = (p0 + p1) * 0.5f;
    MakeIdentityMatrix(capsule->matrix);
    SetMatrixPos(capsule->matrix, mid);
    // The end points are stored relative to the midpoint: ends at z 0 and 10 become -5 and 5
    // around z 5.
    capsule->p0 = p0 - mid;
    capsule->p1 = p1 - mid;
    capsule->capRadius = radius;
    capsule->radius = 0.0f;
    capsule->boxMin = capsule->boxMax = D3DXVECTOR3(0, 0, 0);
    return TestShape(buffer, capsule, testType, ignore, mask, group, flagMask);
    XCATCH("CPhysEngine::TestCapsule")
}

bool CPhysEngine::TestSphere(const D3DXVECTOR3& centre, float radius, int testType, IPhysObject* ignore,
                             SPhysContactBuffer* buffer, int mask, int group, int flagMask) {
    XTRY
    auto* sphere = static_cast<CSphereShape*>(probeSphere);
    if (!sphere) return false;
    MakeIdentityMatrix(sphere->matrix);
    SetMatrixPos(sphere->matrix, centre);
    sphere->radius = radius;
    return TestShape(buffer, sphere, testType, ignore, mask, group, flagMask);
    XCATCH("CPhysEngine::TestSphere")
}

// The placement is written to both the shape's matrix and the inner box's localMatrix, and the two
// must stay equal.
bool CPhysEngine::TestBox(const D3DXMATRIX& placement, const D3DXVECTOR3& size, int testType, IPhysObject* ignore,
                          SPhysContactBuffer* buffer, int mask, int group, int flagMask) {
    XTRY
    auto* box = static_cast<CBoxShape*>(probeBox);
    if (!box) return false;
    box->matrix = placement;
    box->box.localMatrix = placement;
    box->box.size = size;
    box->radius = 0.0f;
    return TestShape(buffer, box, testType, ignore, mask, group, flagMask);
    XCATCH("CPhysEngine::TestBox")
}

// Without a map the result is the marker kNoGroundHeight, which GetComplexHeight compares against
// before using the height.
float CPhysEngine::GroundHeight(const D3DXVECTOR3& point, bool useWater) {
    return m_pMap ? m_pMap->GetGroundHeight(point, useWater) : kNoGroundHeight;
}

void CPhysEngine::GetMapLNormal(D3DXVECTOR3* normal, const D3DXVECTOR3& point, bool flatten, bool waterTest) {
    XTRY
    if (m_pMap) m_pMap->GetGroundNormal(normal, point, flatten, waterTest);
    else *normal = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    XCATCH("CPhysEngine::GetMapLNormal")
}

// The height is set first because the normal is then looked up at the projected point. Water is
// ignored in both steps.
void CPhysEngine::ProjectToMap(D3DXVECTOR3* point, D3DXVECTOR3* normal) {
    point->z = GroundHeight(*point, false);
    GetMapLNormal(normal, *point, false, false);
}

float CPhysEngine::GetMapHeightNormal(const D3DXVECTOR3& point, D3DXVECTOR3* normal) {
    D3DXVECTOR3 n;
    GetMapLNormal(&n, point, false, true);
    if (normal) *normal = n;
    return GroundHeight(point, true);
}

// Returns the higher of the ground, water included, and a hover surface found by a downward ray.
// With the point at z 50 and ground at 20 the ray is 40 long and ends 10 below the ground. A point
// 10 or more below the ground casts no ray.
float CPhysEngine::GetComplexHeight(D3DXVECTOR3* normal, const D3DXVECTOR3& point, IPhysObject* ignore) {
    XTRY
    const float g = GroundHeight(point, true);
    // Without a landscape the ray is bounded by what a hover unit looks for.
    const float length = g > kNoGroundHeight ? point.z - g + 10.0f : 60.0f;
    D3DXVECTOR3 hit, n;
    if (length > 0.0f &&
        RayCollisionFirst(point, D3DXVECTOR3(0.0f, 0.0f, -1.0f), length, &hit, &n, nullptr, ignore,
                          PHYS_FLAG_HOVER_SURFACE, -1, 0) &&
        g < hit.z) {
        // On slopes under 60 degrees the sideways part is dropped but z keeps its size, so (0.6,
        // 0, 0.8) becomes (0, 0, 0.8) and a tilted surface lifts less.
        if (n.z > 0.5f) n = D3DXVECTOR3(0.0f, 0.0f, n.z);
        if (normal) *normal = n;
        return hit.z;
    }
    D3DXVECTOR3 ground;
    GetMapLNormal(&ground, point, true, true);
    if (normal) *normal = ground;
    return g;
    XCATCH("CPhysEngine::GetComplexHeight")
}

// The lift falls with the square of the height above the surface. With hoverHeight 2 and height
// 20, k is 0.1 and the factor on the normal is 144.06.
D3DXVECTOR3* CPhysEngine::GetLevityForce(D3DXVECTOR3* force, const D3DXVECTOR3& point, IPhysObject* ignore,
                                         float hoverHeight, float* groundHeight) {
    XTRY
    D3DXVECTOR3 n;
    const float g = GetComplexHeight(&n, point, ignore);
    float d = point.z - g;
    if (d < 1.0f) d = 1.0f;
    // Together with the floor of 1 this keeps k at 0.2 or less for a positive hoverHeight, so the
    // factor levels off at 576.24 close to the ground.
    if (d < 5.0f * hoverHeight) d = 5.0f * hoverHeight;
    const float k = hoverHeight / d;
    *force = n * (14406.0f * k * k);
    if (groundHeight) *groundHeight = g;
    return force;
    XCATCH("CPhysEngine::GetLevityForce")
}

// Pushes movable bodies away from the centre, or towards it when strength is negative.
void CPhysEngine::ForceSphere(const D3DXVECTOR3& centre, float inner, float outer, float strength, int forceMode,
                              int profile) {
    XTRY
    nearest.Clear();
    GetNearestObjects(nearest, centre, outer, true, -1);
    for (IPhysObject* item : nearest) {
        if (!item || !item->IsMovable()) continue;  // null: deleted by a sink meanwhile
        const D3DXVECTOR3 v = Body(item)->transform.position - centre;
        const float d = Vec3Length(v);
        // The query also returns bodies whose centre lies beyond outer but whose bounding sphere
        // reaches inside. Profiles 2 to 4 give those nothing, apart from the near-zero inner case;
        // profile 0 gives them the full force.
        const float k = ForceProfile(profile, d, inner, outer);
        if (k > 0.0f) item->AddForce(v * (k / d * strength), forceMode);
    }
    XCATCH("CPhysEngine::ForceSphere")
}
