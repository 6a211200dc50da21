/*
 * Gives a capsule its mass properties, its bounds and its way into the pair routines. Both bounds
 * are computed at the first request and kept, so p0, p1 and capRadius must be set before then: a
 * later change leaves the stored bounds as they were. Collide delivers contacts whose normals
 * point towards this capsule, whichever shape the routine takes first.
 */
#include "physics/CapsuleShape.h"

#include <algorithm>

#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/MatrixRoutines.h"
#include "physics/RotationMaths.h"
#include "physics/CollisionRoutines.h"

D3DXMATRIX& CCapsuleShape::CalcInertia(D3DXMATRIX& out) {
    const float r = capRadius;
    const float length = Vec3Length(p1 - p0);
    CompleteMass(r * r * (6.2831855f * length + 4.1887903f * r));
    const float i = 0.4f * mass * r * r;
    MakeScalingMatrix(out, i);
    // Parallel-axis term m (|o|^2 E - o o^T) for the offset o of the end from the middle.
    const D3DXVECTOR3 o = p0 - (p0 + p1) * 0.5f;
    const float oo = Vec3LengthSq(o);
    D3DXMATRIX shift = OuterProduct(o, o);
    // Turns o o^T into the whole term in place: ends (0,0,0) and (0,0,2) give o = (0,0,-1) and oo
    // = 1, so mass is added about x and y and nothing about z, the capsule's own axis.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) shift.m[a][b] = mass * ((a == b ? oo : 0.0f) - shift.m[a][b]);
    return AddMatrix(out, shift);
}

D3DXVECTOR3& CCapsuleShape::GetCenter(D3DXVECTOR3& out) {
    out = (p0 + p1) * 0.5f;
    return out;
}

void CCapsuleShape::GetBoundingSphere(D3DXVECTOR3& centre, float& r) {
    if (radius == 0.0f) radius = std::max(Vec3Length(p0), Vec3Length(p1)) + capRadius;
    centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    r = radius;
}

void CCapsuleShape::GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) {
    if (boxMax == boxMin) {
        ExtendBoundingBox(p0, boxMin, boxMax);
        ExtendBoundingBox(p1, boxMin, boxMax);
        const D3DXVECTOR3 widen(capRadius, capRadius, capRadius);
        boxMin -= widen;
        boxMax += widen;
    }
    min = boxMin;
    max = boxMax;
}

bool CCapsuleShape::Collide(IShape* other, SPhysContactBuffer& contacts) {
    switch (other->GetType()) {
    case SHAPE_SPHERE: return CollideTurned(CollideSphereCapsule, other, this, contacts);
    case SHAPE_MESH: return CollideCapsuleMesh(this, other, contacts);
    case SHAPE_CAPSULE: return CollideCapsuleCapsule(this, other, contacts);
    case SHAPE_BOX: return CollideTurned(CollideBoxCapsule, other, this, contacts);
    default: return false;
    }
}
