#pragma once
// Splinters: debris thrown out by explosions, tumbling through the air as physics bodies and
// removed when their lifetime has run out (and their trail has faded, or the camera is far).
#include "objects/ObjectManager.h"

class IModelInstance;

struct SSplinterRecord : SGameObjRecord {
    SSplinterRecord() { Weight = 100.0f; }
    SNameID Tail;
    SNameID PostTail;
    float MaxFreq = 2.0f;
    float Random = 1.0f;
};

class CSplinterObj : public CGameObj {
public:
    CSplinterObj();
    ~CSplinterObj() override;
    SNameID GetGUID() override { return MakeGUID("ISplinterObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Run(float dt) override;
    bool CanDelete() override;
    void Draw() override;
    void DrawNVisible() override;
    void DrawEffect(int pass) override;

    // Launches the splinter at a speed in [minSpeed, maxSpeed) in a random direction on top of
    // the base velocity.
    void SetVelocity(float maxSpeed, float minSpeed, float baseX, float baseY, float baseZ);

    const SSplinterRecord* SplinterRecord();

    // Kept as well as handed to the body, so the launch is known before bodies exist.
    D3DXVECTOR3 spin{0, 0, 0};
    D3DXVECTOR3 velocity{0, 0, 0};
    IModelInstance* tailEffect = nullptr;
    IModelInstance* postTailEffect = nullptr;
    bool tailActive = false;
    bool postTailActive = false;
};

class CSplinterManager : public CCategoryManager<SSplinterRecord> {
public:
    CSplinterManager();
    SNameID GetGUID() override { return MakeGUID("ISplinterManager"); }
};

IInterface* CreateSplinterManager();
IInterface* CreateSplinterObj();
