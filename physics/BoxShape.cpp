/*
 * Implements the oriented box shape: its mass and inertia, its bounds, and the choice of pair
 * routine by the other shape's kind, with this box passed first.
 */
#include "physics/BoxShape.h"

#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/CollisionRoutines.h"

CBoxShape::CBoxShape() : CBaseShape(SHAPE_BOX, 0.0f) {
    box.size = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    MakeIdentityMatrix(box.localMatrix);
    box.worldMatrix = box.localMatrix;
    box.radius = 0.0f;
}

D3DXMATRIX& CBoxShape::CalcInertia(D3DXMATRIX& out) {
    // Must come first, because it may fill in the mass used below.
    CompleteMass(box.size.x * box.size.y * box.size.z);
    const float i = mass * radius * radius;
    MakeScalingMatrix(out, i);
    return out;
}

void CBoxShape::GetBoundingSphere(D3DXVECTOR3& centre, float& r) {
    // Size (2, 4, 4) has length 6, so the radius is 3. Once nonzero it is kept, even if box.size
    // changes later.
    if (radius == 0.0f) {
        radius = 0.5f * Vec3Length(box.size);
        box.radius = radius;
    }
    centre = *GetMatrixPos(box.localMatrix);
    r = radius;
}

void CBoxShape::GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) {
    max = box.size * 0.5f;
    min = -max;
}

bool CBoxShape::Collide(IShape* other, SPhysContactBuffer& contacts) {
    switch (other->GetType()) {
    case SHAPE_SPHERE: return CollideBoxSphere(this, other, contacts);
    case SHAPE_MESH: return CollideBoxMesh(this, other, contacts);
    case SHAPE_CAPSULE: return CollideBoxCapsule(this, other, contacts);
    case SHAPE_BOX: return CollideBoxBox(this, other, contacts);
    default: return false;
    }
}
