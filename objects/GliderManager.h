#pragma once
// The glider kinds ("Gliders"): each record is an object record with the glider's class,
// price and guns, plus what the manager reads once from the glider's model: the animations
// of the hull and the gun and engine mounts, the mounts' places and the damage points.
#include <cstdint>

#include "objects/ObjectManager.h"
#include "resources/Model.h"

// Five animation indices of a model part: "ROTATE", the acceleration animation, "JUMP",
// "STRAFE", "AMBIENT"; -1 where the part has none.
struct SGliderAnimSet {
    std::int32_t aIndex[5] = {-1, -1, -1, -1, -1};
};

struct SGliderDamagePoint {
    D3DXVECTOR3 direction{0, 0, 0};  // from the model's centre
    std::int32_t bit = 0;
};

struct SGliderRecord : SGameObjRecord {
    static constexpr int kGunMounts = 5;   // LIGHTGUN, LIGHTGUN1, HEAVYGUN, HEAVYGUN1, ROCKET
    static constexpr int kFireMounts = 6;  // FIRE, FIRE1 .. FIRE5
    static constexpr int kMaxDamagePoints = 8;

    std::int32_t Standard = 0;
    float Price = 0.0f;
    float Restore = 0.0f;
    bool shopFlagB = false;  // bit 1 of Special clear
    bool shopFlagA = false;  // bit 0 of Special clear and Standard above 2
    std::int32_t Special = 0;
    float Power = 0.0f;
    SNameID MaterialDead;
    std::int32_t GunMask = 0;
    bool modelReady = false;
    std::int32_t aGunParts[kGunMounts] = {-1, -1, -1, -1, -1};
    SGliderAnimSet aAnimSets[1 + kGunMounts];  // the hull, then the gun mounts
    SGliderAnimSet aFireAnimSets[kFireMounts];
    std::int32_t aFireParts[kFireMounts] = {-1, -1, -1, -1, -1, -1};
    STransData aFireTransData[kFireMounts];
    STransData lightGunTransData;
    D3DXVECTOR3 modelSize{20.0f, 4.0f, 4.0f};
    float radiusFactor = 0.0f;
    SGliderDamagePoint aDamagePoints[kMaxDamagePoints];
    std::int32_t damagePointCount = 0;
};

class CGliderManager : public CCategoryManager<SGliderRecord> {
public:
    CGliderManager();
    ~CGliderManager() override;
    SNameID GetGUID() override { return MakeGUID("IGliderManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    // Binds the table, then derives each record's shop flags and gun mask and reads its model.
    bool Init(const SNameID& typeId, const char* tableName, int objectFactory) override;
    // Reads the model of the record at index once (a record whose model fails stays unready).
    void InitGlider(int index);
    int GetGliderCount() { return m_Records.GetCount(); }
    SGliderRecord* GetGliderByIndex(int index) { return static_cast<SGliderRecord*>(m_Records.GetRecord(index)); }
};

// The animation set of a model part (exact names).
void FillGliderAnimSet(CModel* part, SGliderAnimSet& set);

IInterface* CreateGliderManager();
