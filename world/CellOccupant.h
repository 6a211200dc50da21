#pragma once
// What the landscape's cell lists keep of an object: its bounding radius and spheres, the
// flags that decide whether it spreads over several cells, and the entries made for it.
// Game objects derive from it, so the world never needs the game-object class.
#include <cstdint>
#include <vector>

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

class CCellOccupant {
public:
    static constexpr int kMaxExtraSpheres = 8;

    virtual ~CCellOccupant() = default;
    // The kind of object, for the location's error lines.
    virtual const char* GetCellTypeName() const { return ""; }

    float radius = 0.0f;
    SExtraSphere extraSpheres[kMaxExtraSpheres];
    int extraSphereCount = 0;
    bool hidden = false;
    bool movingBody = false;

    // Kept by the location: the cells this object was entered in (its home cell first),
    // so that removal takes out exactly those entries whatever changed since.
    std::vector<SCellEntry> cellEntries;
    bool cellHomeSet = false;
    CLocation* cellOwner = nullptr;
};
