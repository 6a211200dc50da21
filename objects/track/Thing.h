#pragma once
// Things and the physics test object: two kinds the registry knows that no category of the
// game engine uses. A thing is a container left in the world (a container model, a destroyed
// mech's mind, wreckage) lit from below by a pulsing light, holding up to ten items. The
// physics test object is a free dynamic ball for looking at bodies and their shapes.
#include <cstdint>

#include "objects/ObjectManager.h"

struct SThingRecord : SGameObjRecord {
    std::int32_t TYPE = 0;
    SNameID FLARE;
};

class CThingObj : public CGameObj {
public:
    static constexpr int kMaxItems = 10;
    static constexpr int kNoRecordType = 257;
    static constexpr int kWreckType = 769;

    struct SItem {
        std::int32_t kind = 515;
        SNameID id;
        std::int32_t value = -1;
    };

    CThingObj();
    SNameID GetGUID() override { return MakeGUID("IThingObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Draw() override;
    // Appends an item; the eleventh is refused (false, logged).
    bool AddItem(int kind, const SNameID& id, int value);

    SNameID glowTexture;
    SNameID model;
    float phase = 0.0f;
    std::int32_t thingType = kNoRecordType;
    SItem items[kMaxItems];
    std::int32_t itemCount = 0;
};

class CThingManager : public CCategoryManager<SThingRecord> {
public:
    CThingManager();
    SNameID GetGUID() override { return MakeGUID("IThingManager"); }
};

class CPhysTestObj : public CGameObj {
public:
    CPhysTestObj();
    ~CPhysTestObj() override;
    SNameID GetGUID() override { return MakeGUID("IPhysTest"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Run(float dt) override;
    void Draw() override;
};

class CPhysManager : public CCategoryManager<SGameObjRecord> {
public:
    SNameID GetGUID() override { return MakeGUID("IPhysManager"); }
};

IInterface* CreateThingManager();
IInterface* CreateThingObj();
IInterface* CreatePhysManager();
IInterface* CreatePhysTestObj();
