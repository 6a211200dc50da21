#pragma once
// The segment-sphere test shared by the ray queries and the sphere-capsule routine.
#include "platform/d3dx8/D3DXMath.h"

// q = the point of segment a-b closest to p; true when |p - q|^2 < (ra + rb)^2.
bool ClosestPointOnSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p, float ra, float rb,
                           D3DXVECTOR3& q);
