#pragma once
// Traps and celestial objects: the track's armed objects. Each carries one gun and fires it in
// bursts: a shooting phase, then an idle phase, each of a randomised length. A trap shoots
// along its own forward axis where it stands; a celestial object hovers above the landscape,
// shoots downward at a random angle and, while shooting, jumps to a random place after each
// shot and whenever it is out of the camera's view range.
#include <cstdint>

#include "engine/math/Transform.h"
#include "objects/equipment/Gun.h"
#include "objects/ObjectManager.h"

struct STrapRecord : SGameObjRecord {
    SNameID Gun;
    float Random = 1.0f;
    float ShootTime = 5.0f;
    float IdleTime = 2.0f;
};

struct SCelestialRecord : SGameObjRecord {
    SNameID Gun;
    float Height = 200.0f;
    float Radius = -1.0f;
    float Random = 1.0f;
    float ShootTime = 10.0f;
    float IdleTime = 1.0f;
    float Angle = 20.0f;
};

// A celestial object's firing direction at g degrees from straight down, tilted toward +y.
D3DXVECTOR3 CelestialFireDirection(float degrees);

class CTrapObj : public CGameObj {
public:
    static constexpr int kShotPass = 513;

    ~CTrapObj() override;
    SNameID GetGUID() override { return MakeGUID("ITrapObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Draw() override;
    void DrawEffect(int pass) override;
    void Run(float dt) override;
    void Pause(bool paused) override;
    bool SaveNetData(int kind, bool noSend, CMemoryStream* data) override;
    bool LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) override;

    const STrapRecord* TrapRecord() const;
    // Fires the gun along the trap's forward axis; whether a shot left.
    bool Fire();

    CGun gun;
    std::int32_t state = 0;  // 0 shooting, 1 idle
    float timer = 0.0f;
};

class CCelestialObj : public CGameObj {
public:
    ~CCelestialObj() override;
    SNameID GetGUID() override { return MakeGUID("ICelestialObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void OnChangeParam() override;
    void Run(float dt) override;
    void Pause(bool paused) override;

    const SCelestialRecord* CelestialRecord() const;
    // One shot at a random angle (two draws of the game's generator, the second unused).
    bool Fire();
    // A jump to a random place (two draws: y, then x).
    void Move();

    std::int32_t state = 0;  // 0 shooting, 1 idle
    float timer = 0.0f;
    CGun gun;
    CTransform start;
    float rangeX = 0.0f;
    float rangeY = 0.0f;
    bool moveRequest = false;
};

class CTrapManager : public CCategoryManager<STrapRecord> {
public:
    CTrapManager();
    SNameID GetGUID() override { return MakeGUID("ITrapManager"); }
};

class CCelestialManager : public CCategoryManager<SCelestialRecord> {
public:
    CCelestialManager();
    SNameID GetGUID() override { return MakeGUID("ICelestialManager"); }
};

IInterface* CreateTrapManager();
IInterface* CreateTrapObj();
IInterface* CreateCelestialManager();
IInterface* CreateCelestialObj();
