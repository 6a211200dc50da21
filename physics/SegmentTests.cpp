/*
 * Finds the segment point nearest p and compares their distance with the summed radii; a
 * zero-length segment yields a, before any division.
 */
#include "physics/SegmentTests.h"

#include "engine/math/VectorOps.h"

bool ClosestPointOnSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p, float ra, float rb,
                           D3DXVECTOR3& q) {
    const D3DXVECTOR3 ab = b - a;
    const float u = Vec3Dot(p - a, ab);
    if (u <= 0.0f) q = a;
    else if (Vec3Dot(ab, p - b) >= 0.0f) q = b;
    else q = a + ab * (u / Vec3LengthSq(ab));
    const float r = ra + rb;
    return Vec3LengthSq(p - q) < r * r;
}
