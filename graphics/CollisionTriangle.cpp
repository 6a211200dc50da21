/*
 * Derives a collision triangle's normal, centre and squared bounding radius from its corners; it
 * must run again after a corner changes, as nothing else here updates them.
 */
#include "graphics/CollisionTriangle.h"

#include "engine/math/VectorOps.h"

void UpdateCollisionTriangle(SCollisionTriangle& tri) {
    D3DXVECTOR3 n;
    Vec3Cross(tri.corner1 - tri.corner0, tri.corner2 - tri.corner0, n);
    Vec3Normalize(n, tri.normal);
    tri.centre = (tri.corner0 + tri.corner1 + tri.corner2) / 3.0f;
    float r2 = Vec3LengthSq(tri.corner0 - tri.centre);
    const float r21 = Vec3LengthSq(tri.corner1 - tri.centre);
    const float r22 = Vec3LengthSq(tri.corner2 - tri.centre);
    if (r21 > r2) r2 = r21;
    if (r22 > r2) r2 = r22;
    tri.radius2 = r2;
}
