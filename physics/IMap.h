#pragma once
// IMap: what the landscape collision shape asks of the landscape: the terrain triangles
// inside a box.
#include <cstdint>

#include "engine/IInterface.h"
#include "graphics/CollisionTriangle.h"
#include "platform/d3dx8/D3DXMath.h"

struct MapWater;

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

    // Ground queries of the physics engine. A landscape that answers only GetMapShape has
    // no ground: heights far below everything, the normal straight up, no ray hit, no water.
    // The ground height under a point; with useWater a water surface counts as ground.
    virtual float GetGroundHeight(const D3DXVECTOR3& point, bool useWater);
    // The ground normal; flatten makes a nearly level one (n.z > 0.75) point straight up
    // (keeping its z), waterTest gives (0, 0, 1) over water.
    virtual void GetGroundNormal(D3DXVECTOR3* normal, const D3DXVECTOR3& point, bool flatten, bool waterTest);
    // The first ground point along start + t dir, 0 <= t <= length.
    virtual bool GetGroundRay(const D3DXVECTOR3& dir, const D3DXVECTOR3& start, float length, D3DXVECTOR3* hit,
                              bool useWater);
    // The water area under a point and its surface level; null when the point is not over water.
    virtual const MapWater* GetWaterAt(const D3DXVECTOR3& point, float* level);
};

// The height a landscape without ground reports.
constexpr float kNoGroundHeight = -1.0e9f;
