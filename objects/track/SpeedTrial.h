#pragma once
// Speed trials and anomalies: track objects that act on the gliders passing through them. A
// speed trial is a pad with a box force field over it (push, brake, or drive toward a speed);
// a pad with a direction rises and sinks on a timed cycle, carrying its field. An anomaly
// damages every glider inside it, most at its centre, per second of exposure.
#include <cstdint>

#include "objects/ObjectManager.h"
#include "platform/d3dx8/D3DXMath.h"

class IForceField;

struct SSpeedTrialRecord : SGameObjRecord {
    std::int32_t Type = 0;
    std::int32_t ForceMode = 0;
    float Power = 0.0f;
    float Velocity = 0.0f;
    float DirectionX = 0.0f;
    float DirectionY = 0.0f;
    float DirectionZ = 0.0f;
    float Random = 1.0f;
    float DownStateTime = 0.0f;
    float UpStateTime = 0.0f;
    float MovedStateTime = 0.0f;
};

struct SAnomalyRecord : SGameObjRecord {
    std::int32_t Type = 0;
    float Force = 0.0f;
};

// The damage weight of a glider whose squared distance over (radius + 1) squared is u: 200 at
// the centre falling to 50 at the rim, 5 in the outer ring up to 1.2 x (radius + 1), 0 beyond.
float AnomalyWeight(float u);

class CSpeedTrialObj : public CGameObj {
public:
    CSpeedTrialObj();
    ~CSpeedTrialObj() override;
    SNameID GetGUID() override { return MakeGUID("ISpeedTrialObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Run(float dt) override;

    const SSpeedTrialRecord* SpeedTrialRecord() const;

    IForceField* field = nullptr;
    D3DXVECTOR3 startPosition{0, 0, 0};
    std::int32_t state = 3;
    float timer = 0.0f;
};

class CAnomalyObj : public CGameObj {
public:
    CAnomalyObj();
    SNameID GetGUID() override { return MakeGUID("IAnomalyObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Run(float dt) override;

    const SAnomalyRecord* AnomalyRecord() const;
};

class CSpeedTrialManager : public CCategoryManager<SSpeedTrialRecord> {
public:
    CSpeedTrialManager();
    SNameID GetGUID() override { return MakeGUID("ISpeedTrialManager"); }
};

class CAnomalyManager : public CCategoryManager<SAnomalyRecord> {
public:
    CAnomalyManager();
    SNameID GetGUID() override { return MakeGUID("IAnomalyManager"); }
};

// The int column "Standard" of a glider's record, read through its manager's columns (0 when
// the glider's category has no such column).
int GliderStandard(CGameObj& glider);

IInterface* CreateSpeedTrialManager();
IInterface* CreateSpeedTrialObj();
IInterface* CreateAnomalyManager();
IInterface* CreateAnomalyObj();
