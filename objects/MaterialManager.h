#pragma once
// Physical materials ("Materials"): the contact coefficients a shape takes from its object's
// material, the body's collision classes, and the effects a collision makes, ranked by
// priority between the two materials of a contact.
#include <cstdint>

#include "engine/DBManager.h"

struct SMaterialRecord {
    SNameID idExploCollision;          // "ExploCollision": effect made at a contact
    SNameID idExploSlip;               // "ExploSlip": kept with the record, not used
    SNameID idExploRoll;               // "ExploRoll": effect while the body spins fast
    std::int32_t iExploPriority = 0;   // lower wins
    std::int32_t iCombineMode = 2;     // 0 minimum, 1 geometric mean, 2 average, 3 maximum
    float fBounce = 0.5f;
    float fFriction = 0.2f;
    float fStaticFriction = 1.0f;
    float fDensity = 1.0f;             // kept with the record, not used
    std::int32_t iCollisionGroup = -1;   // collision-class bit set
    std::int32_t iCollisionGroupEx = 0;  // exclusion group, 0 none
};

class CMaterialManager : public CDBManager {
public:
    CMaterialManager();
    ~CMaterialManager() override;
    SNameID GetGUID() override { return MakeGUID("CMaterialManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    SMaterialRecord* GetMaterial(SNameID& id) { return static_cast<SMaterialRecord*>(GetData(id)); }
    // -1 when the first material's effect ranks before the second's (or only the second is
    // known), 1 the other way round (or only the first is known), 0 when equal or both unknown.
    int ComparePriority(SNameID& first, SNameID& second);
    // True when the first material's effect may be shown against the second.
    bool HasPriority(SNameID& first, SNameID& second);

private:
    SMaterialRecord m_DefaultRecord;
    CRecordTable m_Records;
};

// The id code names for water.
constexpr const char* kMaterialWater = "MAT_WATER";
// Class set and exclusion group of a body whose material is not in the table.
constexpr std::int32_t kUnknownMaterialClasses = 0x7fffffff;

// One coefficient of a contact: the pair takes the smaller of the two combine modes (modes
// outside 0..3 count as the nearest of them).
float CombineMaterialValues(int modeA, float a, int modeB, float b);
// Two bodies may touch when their class sets share a bit and their exclusion groups are not
// the same non-zero value.
inline bool CollisionClassesMeet(std::int32_t classesA, std::int32_t groupA, std::int32_t classesB, std::int32_t groupB) {
    return (classesA & classesB) != 0 && !(groupA != 0 && groupA == groupB);
}
