#pragma once
// CSphereShape: centre = the translation of its matrix, radius = `radius`.
#include "physics/BaseShape.h"

class CSphereShape : public CBaseShape {
public:
    CSphereShape() : CBaseShape(SHAPE_SPHERE, 0.01f) {}
    int GetObjectSize() override { return sizeof(*this); }
    // Solid sphere: volume 4/3 pi r^3, diagonal 0.4 m r^2.
    D3DXMATRIX& CalcInertia(D3DXMATRIX& out) override;
    // The pair routine for the other shape's kind; nothing for the kinds without one.
    bool Collide(IShape* other, SPhysContactBuffer& contacts) override;
};
