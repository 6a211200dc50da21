#pragma once
// CGun: one gun slot (the two guns and two launchers of a mech's equipment, the guns of
// traps): a gun type from "Guns" with its reload timer, continuous-fire heat and overheat
// lock, recovering charge and beam timer.
#include <cstdint>

#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"

class CGameObj;
class CMechEqp;
struct SGunRecord;

class CGun {
public:
    virtual ~CGun() = default;

    // False (slot unchanged) for an id the gun manager does not know, or a mounted gun the
    // glider's GunMask refuses.
    bool Assign(const SNameID& id);
    void Run(float t);
    bool SelectMissile(int selector);
    bool SetFireRateFactor(float f);

    float GetReloadState() const;
    float GetHeatReserve() const;
    bool IsShooting() const;
    bool CanFire() const;
    bool IsBurst() const { return assigned && burstFrames != 0; }
    bool IsBeam() const;

    SNameID gunId;
    SNameID projectileId;
    std::int32_t burstFrames = 0;
    float effectTimer = 0.0f;
    bool firing = false;
    std::int32_t failReason = 0;
    std::int32_t lastFailReason = 0;
    SGunRecord* record = nullptr;
    CGameObj* owner = nullptr;
    float beamTimer = 0.0f;
    float reloadTimer = 0.0f;
    float sinceLastShot = 1.5f;
    D3DXVECTOR3 direction{0, 0, 0};
    float charge = 0.0f;
    bool assigned = false;
    bool overheated = false;
    float heat = 0.0f;
    float damageFactor = 1.0f;
    float shotLength = 0.0f;
    std::int32_t barrel = 0;
    float fireRate = 0.0f;
    std::int32_t selector = 0;
    // The equipment the slot belongs to (the GunMask check), and whether it is its first gun.
    CMechEqp* pEqp = nullptr;
    bool firstGun = false;
};
