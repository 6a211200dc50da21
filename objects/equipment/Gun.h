#pragma once
// CGun: one gun slot (the two guns and two launchers of a mech's equipment, the guns of
// traps and celestial objects): a gun type from "Guns" with its reload timer, continuous-fire
// heat and overheat lock, recovering charge and beam timer, firing rays that hit at once,
// single missiles or fans of missiles.
#include <cstdint>

#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"

class CGameObj;
class CMechEqp;
struct SGunRecord;

// The model drawn at both barrels of a Type 0 gun (its bracket).
constexpr const char* kGunBracketModel = "MOD_GUN_CORBEL";
// Range of a ray whose record gives no MaxDistance.
constexpr float kDefaultGunRange = 500.0f;
// Points of a drawn lightning bolt per barrel.
constexpr int kMaxLightningPoints = 100;

// Shot kinds handed to Damage and counted in the firing mech's statistics.
int GunShotKind(int gunType, int missileType);
// Shots one Fire lets out: trunc(1 - reload x rate), at most 2; 0 for a rate <= 0.
int GunShotCount(float reloadTimer, float fireRate);
// Yaw of missile i of a fan of k over a degrees (wrapped once into 0..360), in radians.
float FanAngle(int i, int k, float degrees);

class CGun {
public:
    virtual ~CGun();

    // False (slot unchanged) for an id the gun manager does not know, or a mounted gun the
    // glider's GunMask refuses.
    bool Assign(const SNameID& id);
    void Run(float t);
    bool SelectMissile(int selector);
    bool SetFireRateFactor(float f);
    // Fires along direction from the mount M on the owner's world matrix W; whether a shot
    // left. f scales the owner's velocity handed to missiles.
    bool Fire(const D3DXMATRIX& W, const D3DXMATRIX& M, const D3DXVECTOR3& direction, int unused = 0,
              float f = 1.0f);
    // The gun model at the barrel matrices (M, or M2 with M's translation, on the parent P) in
    // the pass, with its FIRE animation and, for Type 0, the brackets.
    void Draw(const D3DXMATRIX& M, const D3DXMATRIX& P, int pass, const D3DXMATRIX* M2 = nullptr);
    // The muzzle effect model and the drawn shot; draws only from the weapons' effect stream.
    void DrawEffect(bool noDraw, int pass);
    void DrawShoot(int shootType, const D3DXMATRIX& F1, const D3DXMATRIX& F2);
    void ProcessingSound();
    void StopSound();
    void Pause(bool pause);

    float GetReloadState() const;
    float GetHeatReserve() const;
    bool IsShooting() const;
    bool CanFire() const;
    bool IsBurst() const { return assigned && burstFrames != 0; }
    bool IsBeam() const;
    // The owner is the player's glider.
    bool IsPlayerGun() const;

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
    std::int32_t sound = -1;
    D3DXMATRIX barrelMatrix[2];
    // The first barrel's frame of the last Fire (mount on the owner): what a missile's muzzle
    // offset turns with, never the drawn frame.
    D3DXMATRIX fireBarrel;
    D3DXVECTOR3 shotStart[2] = {{0, 0, 0}, {0, 0, 0}};
    D3DXVECTOR3 shotEnd[2] = {{0, 0, 0}, {0, 0, 0}};
    // The simulation step of the last Run: the beam timer grows by twice it per firing frame.
    float lastStep = 0.0f;
    // Drawing's results: the muzzle frames and, for lightning, each barrel's bent line.
    D3DXMATRIX muzzleFrame[2];
    std::int32_t muzzlePart = 0;
    D3DXVECTOR3 lightning[2][kMaxLightningPoints];
    std::int32_t lightningPoints = 0;
    // Shots let out and objects damaged by this slot's rays.
    std::int32_t shots = 0;
    std::int32_t hits = 0;
    // The equipment the slot belongs to (the GunMask check), and whether it is its first gun.
    CMechEqp* pEqp = nullptr;
    bool firstGun = false;

    CGun();

private:
    bool FireRays(int n, const D3DXVECTOR3 muzzle[2], const bool objectHit[2], CGameObj* const object[2],
                  const D3DXVECTOR3 objectPoint[2], const bool terrainHit[2], const D3DXVECTOR3 terrainPoint[2],
                  float range, int shotKind);
    bool FireMissiles(int n, const D3DXVECTOR3 muzzle[2], float f);
    bool FireFan(int n, const D3DXMATRIX& W, const D3DXMATRIX& M, float f);
    void LaunchMissile(const D3DXMATRIX& at, float f);
};

// Total of Fire calls in this process (the cockpit and the tools read it).
extern std::int64_t g_iGunFireCalls;
