// The answers of a landscape without ground: nothing to stand on, to hit or to float in.
#include "physics/IMap.h"

float IMap::GetGroundHeight(const D3DXVECTOR3&, bool) { return kNoGroundHeight; }

void IMap::GetGroundNormal(D3DXVECTOR3* normal, const D3DXVECTOR3&, bool, bool) {
    if (normal) *normal = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
}

bool IMap::GetGroundRay(const D3DXVECTOR3&, const D3DXVECTOR3&, float, D3DXVECTOR3*, bool) { return false; }

const MapWater* IMap::GetWaterAt(const D3DXVECTOR3&, float*) { return nullptr; }
