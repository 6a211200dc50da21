#pragma once
// CMissileObj: one projectile in flight, made by the missile manager at the muzzle matrix with
// the firing object as its owner. Its record's Type picks the flight kind: bodies for the
// homing rocket, bombs and land mines; every other kind moves itself and tests its move with
// a swept ray (objects first, then the landscape, the nearer hit wins).
//
// Axes: the missile's matrix keeps right, up and forward in its columns (the guns' launch
// matrices); the forward column is the direction of flight.
//
// Determinism: the spiral phase, the chaos pushes, the particle's turns and the splits draw
// from the game's CRandom and CrtRand inside Init and Run only; drawing (MissileDraw.cpp)
// draws nothing random.
#include <cstdint>

#include "graphics/MeshBuffer.h"
#include "objects/GameObj.h"

class IModelInstance;
struct SMissileRecord;

// The trail model sub-missiles of a split get.
constexpr const char* kSplinterTrail = "MOD_FX_CLUSTER_SPLINTER_SMOKE";
constexpr const char* kLandMineAlert = "SND_GUN_LANDMINE_ALERT";

// The body exclusion group an owner's missiles share (and its own body, when it has one):
// non-zero, the same for one owner, different between owners; 1 without owner.
int MissileOwnerGroup(CGameObj* owner);
// `armTime`: 0 for a Collision_Dist of 0, else (Collision_Dist + radius) / Speed, Speed 0
// counting as 1000.
float MissileArmTime(float collisionDist, float radius, float speed);
// The homing turn rate: Rotate degrees per second in radians, 4.712389 for 0.
float MissileTurnRate(float rotateDegrees);
// A missile's axes are the columns of its matrix, while its body's spin turns the rows: the
// body spin that turns the columns of axes with the world spin given.
D3DXVECTOR3 MissileBodySpin(const D3DXMATRIX& axes, const D3DXVECTOR3& spin);

class CMissileObj : public CGameObj {
public:
    CMissileObj();
    ~CMissileObj() override;
    SNameID GetGUID() override { return MakeGUID("IMissileObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Draw() override;
    void DrawNVisible() override;
    void DrawEffect(int pass) override;
    void Run(float dt) override;
    void ProcessDelete(IGameObj* deleted) override;
    void OnPhysDeActivate() override;
    // Kind 7: the homing rocket's new target (marker 0, the target's net id).
    bool SaveNetData(int kind, bool noSend, CMemoryStream* data) override;
    bool LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) override;
    void SetColissionObject(IGameObj* other, const D3DXVECTOR3& normal, const D3DXVECTOR3& point, float impulse,
                            float energy, bool water) override;
    float Damage(float amount, const D3DXVECTOR3* point, int kind, int flag, IGameObj* source, int cause,
                 bool fromNet) override;
    // The missile ends itself (explosion, fading, trail); the base life timer never deletes it.
    bool CanDelete() override { return finished; }
    virtual void SetTailModel(const SNameID& modelId);

    void SetTarget(CGameObj* newTarget, bool quiet);
    void SplitMissile(int count, float spread, const SNameID& subMissileId);
    void Explosion(int kind);

    const SMissileRecord* Missile() const { return missile; }
    int Kind() const;
    D3DXVECTOR3 Forward() const { return D3DXVECTOR3(transform.matrix._13, transform.matrix._23, transform.matrix._33); }

    IModelInstance* tail = nullptr;
    // The terrain under a triggered mine, carrying its glow (rebuilt at each draw).
    SMeshBuffer glowMesh;
    bool hasTail = false;
    bool alive = false;
    float flightTime = 0.0f;
    float armTime = 0.0f;
    float fadeTimer = 0.5f;
    D3DXVECTOR3 launchPoint{0, 0, 0};
    D3DXVECTOR3 velocity{0, 0, 0};
    float strength = 0.0f;
    bool exploded = false;
    float detonationTimer = 0.0f;
    float spiralPhase = 0.0f;
    CGameObj* target = nullptr;
    float turnRate = 0.0f;
    std::int32_t weaponClass = 1;
    float damageFactor = 1.0f;
    // 1 once the missile has exploded (it explodes at most once).
    std::int32_t explosions = 0;
    // The owner's hit is counted once a missile: at the glider it struck or by its blast.
    bool hitCounted = false;
    bool finished = false;

private:
    void FindTarget();
    void SteerToTarget();
    void MoveSelf(const D3DXVECTOR3& a, float dt);
    void Stop();
    void End();
    void SetForward(const D3DXVECTOR3& direction);
    void DrawTail();
    void DrawPlasmaClot();
    void DrawImpulse();
    void DrawSphere();
    void DrawMine();

    const SMissileRecord* missile = nullptr;
    float lastStep = 0.0f;
};

IInterface* CreateMissileObj();
