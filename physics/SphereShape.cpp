/*
 * Fills in a sphere's mass and inertia and picks the pair routine for the other shape's kind.
 */
#include "physics/SphereShape.h"

#include "engine/math/MatrixOps.h"
#include "physics/CollisionRoutines.h"

D3DXMATRIX& CSphereShape::CalcInertia(D3DXMATRIX& out) {
    // Comes before the inertia line because that one reads the mass.
    CompleteMass(4.1887903f * radius * radius * radius);
    const float i = 0.4f * mass * radius * radius;
    MakeScalingMatrix(out, i);
    return out;
}

bool CSphereShape::Collide(IShape* other, SPhysContactBuffer& contacts) {
    switch (other->GetType()) {
    case SHAPE_MESH: return CollideSphereMesh(this, other, contacts);
    case SHAPE_CAPSULE: return CollideSphereCapsule(this, other, contacts);
    // The box routine expects the box first, so the pair is handed to CollideTurned in swapped
    // order.
    case SHAPE_BOX: return CollideTurned(CollideBoxSphere, other, this, contacts);
    default: return false;  // sphere pairs and the landscape belong to the detection step
    }
}
