#pragma once
// CCapsuleShape: the points within capRadius of the segment p0-p1 (shape coordinates).
#include "physics/BaseShape.h"

class CCapsuleShape : public CBaseShape {
public:
    D3DXVECTOR3 p0{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 p1{0.0f, 0.0f, 0.0f};
    float capRadius = 0.0f;
    D3DXVECTOR3 boxMin{0.0f, 0.0f, 0.0f};  // min == max: not computed yet
    D3DXVECTOR3 boxMax{0.0f, 0.0f, 0.0f};

    CCapsuleShape() : CBaseShape(SHAPE_CAPSULE, 0.0f) {}
    int GetObjectSize() override { return sizeof(*this); }

    // Volume r^2 (2 pi L + 4/3 pi r): the cylinder part counts twice, which the masses of
    // the game's bodies rest on. Tensor: the sphere's 0.4 m r^2 plus the parallel-axis term
    // of the offset between an end and the middle.
    D3DXMATRIX& CalcInertia(D3DXMATRIX& out) override;
    // (p0 + p1) / 2.
    D3DXVECTOR3& GetCenter(D3DXVECTOR3& out) override;
    // Centre zero; radius max(|p0|, |p1|) + capRadius, computed once.
    void GetBoundingSphere(D3DXVECTOR3& centre, float& r) override;
    // The zero box grown to hold p0 and p1, widened by capRadius; computed once.
    void GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) override;
    // The pair routine for the other shape's kind; nothing for the kinds without one.
    bool Collide(IShape* other, SPhysContactBuffer& contacts) override;
};
