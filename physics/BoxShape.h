#pragma once
// CBoxShape: an oriented box. The owner's AddBoxShape gives the same matrix to the shape and
// to the box's local matrix.
#include "physics/BaseShape.h"
#include "graphics/OBBNode.h"

class CBoxShape : public CBaseShape {
public:
    COrientedBox box;

    CBoxShape();
    int GetObjectSize() override { return sizeof(*this); }

    // Volume = product of the edge lengths; tensor diagonal m radius^2 from the bounding
    // radius (0 while that is not computed yet).
    D3DXMATRIX& CalcInertia(D3DXMATRIX& out) override;
    // Centre = the box's local translation; radius half the edge-length vector, computed
    // once and copied into the box.
    void GetBoundingSphere(D3DXVECTOR3& centre, float& r) override;
    // -size/2 to +size/2.
    void GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) override;
    // The pair routine for the other shape's kind; nothing for the kinds without one.
    bool Collide(IShape* other, SPhysContactBuffer& contacts) override;
};
