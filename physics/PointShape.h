#pragma once
// CPointShape: a point at the translation of its matrix, with a tiny volume.
#include "physics/BaseShape.h"

class CPointShape : public CBaseShape {
public:
    CPointShape() : CBaseShape(SHAPE_POINT, 0.01f) {}
    int GetObjectSize() override { return sizeof(*this); }
    // Volume pi r^3, not the sphere's 4/3 pi r^3: the masses of the game's bodies rest on it.
    // Zero tensor.
    D3DXMATRIX& CalcInertia(D3DXMATRIX& out) override;
};
