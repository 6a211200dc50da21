#pragma once
// CGameObj: the base of every world object. This holds the part of the object that the
// landscape's cell lists read (placement, bounding radius and spheres, the flags that decide
// whether it spreads over several cells, its manager id) and the position change that moves
// it between cells; the object list, physics and drawing parts join it as they are built.
#include <cstdint>
#include <vector>

#include "engine/NameID.h"
#include "engine/math/Transform.h"

class CLocation;

// A further bounding sphere of a large object.
struct SExtraSphere {
    bool enabled = false;
    float radius = 0.0f;
    float centre[3] = {0.0f, 0.0f, 0.0f};
};

// One entry the location made for the object in a cell list.
struct SCellEntry {
    std::int16_t x;
    std::int16_t y;
};

class CGameObj {
public:
    static constexpr int kMaxExtraSpheres = 8;

    CGameObj();
    virtual ~CGameObj();
    CGameObj(const CGameObj&) = delete;
    CGameObj& operator=(const CGameObj&) = delete;

    // Sets the position of both transforms; a changed position moves the object between the
    // location's cell lists.
    virtual void SetPosition(const D3DXVECTOR3& position);
    const D3DXVECTOR3& GetPosition() const { return transform.position; }

    CTransform transform;
    CTransform gameTransform;
    float radius;
    SExtraSphere extraSpheres[kMaxExtraSpheres];
    int extraSphereCount;
    bool hidden;
    bool movingBody;
    SNameID managerId;

    // Kept by the location: the cells this object was entered in (its home cell first),
    // so that removal takes out exactly those entries whatever changed since.
    std::vector<SCellEntry> cellEntries;
    bool cellHomeSet = false;
    CLocation* cellOwner = nullptr;
};
