#pragma once
// Mech configurations ("Configs" with "CfgEquipment"): ready-made builds of a racing mech
// (glider, guns, reactors, engines, shield, armour, missiles, handling values, further
// equipment), and the comparison ratings derived once after loading.
#include <cstddef>
#include <cstdint>

#include "engine/DBManager.h"

class CMemoryStream;

struct SMechMissile {
    SNameID id;
    std::int32_t count = 0;
};

// The handling block, in record order.
struct SMechHandling {
    float Weight = 2000.0f, ResFront = 0.1f, ResFrontIdle = 0.5f;
    float ResSide = 1.5f, ResTop = 0.5f, Turbulence = 800.0f;
    float AngularDamping = 2.0f, FrontStab = 7.4f, SideStab = 3.4f;
    float VertStab = 5.0f, VertAngle = 20.0f, Rotate = 45.0f;
    float JumpMult = 1.5f, EngineMult = 1.0f, StrafeMult = 3.0f;
    float BrakeMult = 2.0f, Careen = 0.5f, DeltaT = 0.2f;
    float DeltaS = 1.1f, DeltaJump = 0.0015f, DeltaBrake = 15.0f;
    float DeltaResist = -0.005f, LLength = 8.0f, LWidthF = 7.0f;
    float LWidthB = 5.0f, LHeight = 1.0f, LDemp = 3000.0f;
    float LDempHeight = 40.0f, LValue = 1.26f, Bounce = 0.5f;
    float Friction = 0.3f, InertiaX = 30.0f, InertiaY = 40.0f;
    float InertiaZ = 30.0f;
};
static_assert(sizeof(SMechHandling) == 136);

// Indexes of the six ratings.
enum EMechRating { kRateShield, kRateSpeed, kRateTopSpeed, kRateHandling, kRateWeight, kRateFirepower, kRateCount };

struct SMechEqp {
    static constexpr int kIds = 9;        // Glider, Gun1, Gun2, Reactor, Reactor2, Engine, Engine2, Shield, Armor
    static constexpr int kMaxEquipment = 25;
    static constexpr int kMissiles = 4;
    enum { kGlider, kGun1, kGun2, kReactor, kReactor2, kEngine, kEngine2, kShield, kArmor };

    char Name[128] = {};
    std::int32_t Rating = 0;
    std::int32_t League = 0;
    SNameID ids[kIds];
    SMechHandling h;
    float ratings[kRateCount] = {};
    float maxima[kRateCount] = {};
    SNameID equipment[kMaxEquipment];
    std::int32_t equipmentCount = 0;
    SMechMissile missiles[kMissiles];
    std::int32_t missileKinds = 0;

    // Rating, the nine ids, equipment count and ids, missile kinds and entries.
    static void SaveToStream(CMemoryStream& stream, const SMechEqp& record);
    // Refused (logged) when a count passes its capacity or the bytes left; the record is then
    // unchanged.
    static bool LoadFromStream(CMemoryStream& stream, SMechEqp& record);
};
static_assert(sizeof(SMechEqp) == 1712, "the configuration record travels whole in the net form");
static_assert(offsetof(SMechEqp, ids) == 136 && offsetof(SMechEqp, h) == 460 && offsetof(SMechEqp, ratings) == 596 &&
              offsetof(SMechEqp, maxima) == 620 && offsetof(SMechEqp, equipment) == 644 &&
              offsetof(SMechEqp, equipmentCount) == 1544 && offsetof(SMechEqp, missiles) == 1548 &&
              offsetof(SMechEqp, missileKinds) == 1708);

struct SCfgEquipmentRecord {
    char CFG[28] = {};
    SNameID EQP;
};

class CCfgEquipmentManager : public CDBManager {
public:
    CCfgEquipmentManager();
    ~CCfgEquipmentManager() override;
    SNameID GetGUID() override { return MakeGUID("CCfgEquipmentManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    SCfgEquipmentRecord* GetRow(int index) { return static_cast<SCfgEquipmentRecord*>(m_Records.GetRecord(index)); }

private:
    SCfgEquipmentRecord m_DefaultRecord;
    CRecordTable m_Records;
};

class CMechConfigManager : public CDBManager {
public:
    CMechConfigManager();
    ~CMechConfigManager() override;
    SNameID GetGUID() override { return MakeGUID("CMechConfigManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    bool DeleteRecord(SNameID& id) override;
    // Stores the configuration and rewrites its "CfgEquipment" rows.
    bool SaveRecord(SNameID& id) override;
    // Loads "CfgEquipment" (once) and the configurations, counts missile kinds and joins the
    // item rows by exact text (rows beyond 25 refused, logged).
    bool Init(const SNameID& tableName) override;
    void CalcStats();
    SMechEqp* GetConfig(SNameID& id) { return static_cast<SMechEqp*>(GetData(id)); }
    SMechEqp* GetConfigByIndex(int index) { return static_cast<SMechEqp*>(m_Records.GetRecord(index)); }
    CCfgEquipmentManager& Rows() { return m_Rows; }

private:
    void DeleteRows(const char* configText);

    SMechEqp m_DefaultRecord;
    CRecordTable m_Records;
    CCfgEquipmentManager m_Rows;
};

// The top-speed rating: the positive root of k v^2 + v = A / R with k = 1 / (T + 0.0001).
float TopSpeedOf(float A, float resFront, float turbulence);
