#pragma once
// IMap: what the landscape collision shape asks of the landscape: the terrain triangles
// inside a box.
#include <cstdint>

#include "engine/IInterface.h"
#include "graphics/CollisionTriangle.h"

constexpr int kMapShapeMaxTriangles = 400;

// Filled by GetMapShape: world-space triangles, front side up, and their count.
struct SMapShapeBuffer {
    SCollisionTriangle aTriangles[kMapShapeMaxTriangles];
    std::int32_t iCount;
};

// An axis-aligned box {min x, min y, min z, max x, max y, max z}.
struct SMapBox {
    float fMin[3];
    float fMax[3];
};

class IMap : public IInterface {
public:
    // True when any triangle was stored.
    virtual bool GetMapShape(const SMapBox& box, SMapShapeBuffer* buffer) = 0;
};
