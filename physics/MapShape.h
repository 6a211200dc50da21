#pragma once
// CMapShape: the landscape. It holds nothing itself: the detection step tests the shapes of
// moving bodies against the location directly, so its bounds contain everything and it
// never collides on its own.
#include "physics/BaseShape.h"

class CMapShape : public CBaseShape {
public:
    static constexpr float kExtent = 1.7014117e38f;

    CMapShape() : CBaseShape(SHAPE_MAP, 0.0f) {}
    int GetObjectSize() override { return sizeof(*this); }
    void GetBoundingSphere(D3DXVECTOR3& centre, float& r) override;
    void GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) override;
};
