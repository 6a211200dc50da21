#pragma once
// SCollisionTriangle: the triangle record of every collision mesh (mesh models, bent meshes,
// terrain cells). The side that the normal points to is the front.
#include "platform/d3dx8/D3DXMath.h"

struct SCollisionTriangle {
    D3DXVECTOR3 corner0;
    D3DXVECTOR3 corner1;
    D3DXVECTOR3 corner2;
    D3DXVECTOR3 normal;  // unit (corner1 - corner0) x (corner2 - corner0)
    D3DXVECTOR3 centre;  // mean of the corners
    float radius2;       // largest squared distance from centre to a corner
};

static_assert(sizeof(SCollisionTriangle) == 64, "collision triangles are 16 floats");

// Recomputes normal, centre and radius2 from the corners (a degenerate triangle keeps a zero
// normal).
void UpdateCollisionTriangle(SCollisionTriangle& tri);
