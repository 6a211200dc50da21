/*
 * Gives the landscape constant bounds about the origin; kExtent is half the largest float, so max
 * - min stays finite.
 */
#include "physics/MapShape.h"

void CMapShape::GetBoundingSphere(D3DXVECTOR3& centre, float& r) {
    centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    r = kExtent;
}

void CMapShape::GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) {
    min = D3DXVECTOR3(-kExtent, -kExtent, -kExtent);
    max = D3DXVECTOR3(kExtent, kExtent, kExtent);
}
