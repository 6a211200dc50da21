#pragma once
// Gun types ("Guns"): how a gun fires (rays, single missiles, fans), how fast, how hot it
// gets, how it looks and sounds; completed at start-up from the gun's model (muzzle parts
// and the firing animation). Rates are shots per minute in the table, per second in memory.
#include <cstdint>

#include "engine/DBManager.h"
#include "platform/d3dx8/D3DXMath.h"

struct SGunRecord {
    SNameID Model;
    SNameID FXModel;
    SNameID FXModel2;
    SNameID ShootTex;
    SNameID ShootTex1;
    SNameID ShootTex2;
    SNameID ShootTex3;
    SNameID Missile[2];    // "Missile_1", "Missile_2"
    SNameID Sound[2];      // "Sound_1", "Sound_2"
    SNameID SoundEnd[2];   // "SoundEnd_1", "SoundEnd_2"
    SNameID Explo;
    std::int32_t Standard = 0;
    std::int32_t Type = 0;
    bool DoubleGun = true;
    std::int32_t XState = 0;
    std::int32_t ShootType = 0;
    std::int32_t DamageType = 0;
    bool TypeArms = false;
    bool VType = false;
    bool NoTrade = false;
    std::int32_t Icon = 0;
    float ShootScale = 1.0f;
    float RateOfFire = 60.0f;
    float Damage = 0.0f;
    float Power = 0.0f;
    float Spare = 0.0f;
    float Reconstruction = 0.0f;
    float FXTime = 0.25f;
    float FXModelTime = 0.5f;
    float TFire = 10.0f;
    float TCool = 5.0f;
    float Inside_Mul = 1.0f;
    float Inside_X = 0.0f, Inside_Y = 0.0f, Inside_Z = 0.0f;
    float MaxDistance = 0.0f;
    float Price = 0.0f;
    float Weight = 20.0f;
    float Angle = 30.0f;
    // Run-time values no table stores.
    bool initialised = false;
    std::int32_t aMuzzleParts[3] = {-1, -1, -1};  // "FX", "FX1", "FX2"
    std::int32_t fireAnimation = 0;
    D3DXVECTOR3 muzzlePoint{0, 0, 0};
    float aMaxDamage[3] = {3.402823466e+38f, 3.402823466e+38f, 3.402823466e+38f};  // direct, splash, sub-missile
    std::uint32_t Color = 0;
    float aColor[4] = {0, 0, 0, 1.0f};
};

constexpr float kMaxDamageUnset = 3.402823466e+38f;
// Table rates are per minute; memory holds per second.
constexpr float kPerMinute = 0.016666668f;

class CGunManager : public CDBManager {
public:
    CGunManager();
    ~CGunManager() override;
    SNameID GetGUID() override { return MakeGUID("CGunManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    // Loads every record, then InitGun and the colour floats of each.
    bool Init(const SNameID& tableName) override;
    void* FillRecord(SNameID& id, IDBDataSet* dataSet, void* buffer) override;
    // Saves with the rate per minute, then returns it to per second.
    bool SaveRecord(SNameID& id) override;
    void InitGun(SNameID& id);
    // Copies the record at the id's index as it stands (no lookup); out untouched otherwise.
    void GetParam(const SNameID& id, SGunRecord& out, bool flag = false);
    SGunRecord* GetGun(SNameID& id) { return static_cast<SGunRecord*>(GetData(id)); }
    SGunRecord* GetGunByIndex(int index) { return static_cast<SGunRecord*>(m_Records.GetRecord(index)); }
    // Direct + sub-missile (+ splash) damage of one shot; parts gets the three values.
    float GetMaxDamage(const SNameID& id, D3DXVECTOR3& parts, bool withSplash);

private:
    SGunRecord m_DefaultRecord;
    CRecordTable m_Records;
};

// The colour floats of a packed ARGB value.
void GunColourFloats(std::uint32_t argb, float out[4]);
// Ray shots (1, 3, 6, 7, 8, 10) against missile shots.
bool IsRayShootType(int shootType);
