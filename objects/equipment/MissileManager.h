#pragma once
// Missile types ("Missile"): every projectile of the game is a game object of category
// "Missile" whose flight kind its record chooses. The manager creates the missile objects and
// answers how much damage a type can do at most (gun records and configuration ratings).
#include <cstdint>

#include "objects/ObjectManager.h"
#include "platform/d3dx8/D3DXMath.h"

struct SMissileRecord : SGameObjRecord {
    SNameID Texture;
    SNameID Tail;
    SNameID Glow;
    SNameID SubMissile;
    SNameID Tail_Model;
    std::int32_t Type = 0;
    float Speed = 0.0f;
    float Damage = 0.0f;
    std::int32_t DamageType = 0;
    std::int32_t NumState = 0;
    float Scale = 0.0f;
    float ScaleGlow = 0.0f;
    float ScaleTail = 0.0f;
    float Rotate = 0.0f;
    float T = 0.0f;
    float Price = 0.0f;
    bool NoTrade = false;
    std::int32_t Icon = 0;
    std::int32_t Standard = 0;
    std::int32_t SubType = 0;
    float Distance_Detonation = 0.0f;
    float Detonation_Delay = 0.0f;
    float Resistance = 0.0f;
    float Collision_Dist = 0.0f;
    // Cache no table stores: direct, splash and sub-missile damage, largest float until computed.
    float aMaxDamage[3] = {3.402823466e+38f, 3.402823466e+38f, 3.402823466e+38f};
    // Set while this type's sub-missile part is being worked out (a chain back to it adds 0).
    bool bMaxDamageUnderWay = false;
};

// Sub-missiles of one split: NumState is kept within 0..50.
constexpr int kMaxSubMissiles = 50;
int SubMissileCount(int numState);

class CMissileManager : public CCategoryManager<SMissileRecord> {
public:
    CMissileManager();
    ~CMissileManager() override;
    SNameID GetGUID() override { return MakeGUID("IMissileManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    // Output (direct, splash, sub-missile); returns direct + sub-missile (+ splash). 0 and
    // output untouched for an index outside the table.
    float GetMaxDamage(D3DXVECTOR3& out, const SNameID& id, bool withSplash);
    SMissileRecord* GetMissileByIndex(int index) { return static_cast<SMissileRecord*>(m_Records.GetRecord(index)); }
};

IInterface* CreateMissileManager();
