#pragma once
// CCarrierGun: one gun of the game's gun catalogue as a trap or a celestial object holds it.
// A stand-in until the weapons' CGun (objects/equipment/Gun.h) fires: it knows whether it has
// a type and keeps the shot rhythm of a gun that reloads in kStandInReload seconds, but no
// shot leaves it and it draws and sounds nothing. Its operations are the ones its users call.
#include <cstdint>

#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"

class CGameObj;

class CCarrierGun {
public:
    static constexpr float kStandInReload = 0.5f;

    virtual ~CCarrierGun() = default;
    // Takes the gun record of the id; an empty id leaves the gun without a type.
    virtual void Assign(const SNameID& gunRecord);
    virtual void Run(float dt);
    // Whether a shot left.
    virtual bool Fire(const D3DXMATRIX& carrier, const D3DXMATRIX& mount, const D3DXVECTOR3& direction,
                      CGameObj* target, float power);
    virtual void Draw(const D3DXMATRIX&, const D3DXMATRIX&) {}
    virtual void DrawEffect() {}
    // While the shot effect shows.
    virtual bool IsShooting() { return postShotFrames > 0; }
    virtual void Pause(bool) {}

    CGameObj* owner = nullptr;
    SNameID type;
    std::int32_t sound = -1;
    bool hasType = false;
    // 2 after a shot, counting down per Run.
    std::int32_t postShotFrames = 0;
    float reload = 0.0f;
    std::int32_t shots = 0;
    D3DXVECTOR3 lastDirection{0, 0, 0};
};
