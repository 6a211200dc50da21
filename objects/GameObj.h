#pragma once
// CGameObj: the base of every object in the world of a race (gliders, missiles, the camera,
// every track object). Its operations keep their slot order in IGameObj, which derived
// classes follow. The object list, the world and the cells read the data below; the cell
// registration is its CCellOccupant base (world/CellOccupant.h).
#include <cstdint>

#include "engine/IInterface.h"
#include "engine/NameID.h"
#include "engine/math/Transform.h"
#include "physics/IPhysObject.h"
#include "physics/RotationMaths.h"
#include "world/CellOccupant.h"

class CMemoryStream;
class CObjectManager;
class IModelInstance;
class IPhysObject;
class ISpringAndDamper;
struct SNetHeader;

// The common head of every object table record; category records extend it.
struct SGameObjRecord {
    SNameID Model;
    SNameID ModelAlpha;
    SNameID Material;
    SNameID Sound;
    SNameID CollisionSound;
    float Weight = 0.0f;
    float Strength = 0.0f;
    SNameID Explo;
    float ExploDelay = 0.0f;
    SNameID NewObjType;
    SNameID NewObject;
    bool AlphaOnly = false;
    std::int32_t Antigravity = 0;
    float LifeTime = 0.0f;
    bool ExploKilled = false;
    // Run-time cache of the model point named "Explo"; no table stores it.
    bool bExploPointLooked = false;
    std::int32_t iExploPoint = -1;
    std::int32_t aExploPointData[4] = {-1, -1, -1, -1};
};

// The shape values used when an object's material is unknown.
struct SDefaultMaterial {
    float fBounce = 0.3f;
    float fFriction = 0.2f;
    float fStaticFriction = 1.0f;
    std::int32_t iCombineMode = 2;
};

class CGameObj;

// The physics debug view: objects draw their collision shapes instead of their models.
extern bool g_bPhysicsDebugView;

// The body's event receiver embedded in every game object: contacts become collision
// reactions, activation changes take or give up net ownership.
class CGameObjSink : public IPhysEventSink {
public:
    explicit CGameObjSink(CGameObj* object) : m_pObject(object) {}
    void OnContact(const SPhysContact* contact, int side) override;
    void OnWater(const D3DXVECTOR3& point, IShape* shape, const MapWater* area, float fraction) override;
    void OnActivate(IPhysObject* body) override;
    void OnDeActivate(IPhysObject* body) override;

private:
    CGameObj* m_pObject;
};

class IGameObj : public IInterface {
public:
    // 1-3: destructor, GetGUID, GetObjectSize (IInterface).
    virtual void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) = 0;
    virtual bool FindRecord() = 0;
    virtual void OnChangeParam() = 0;
    virtual void SetPosition(const D3DXVECTOR3& position) = 0;
    virtual void Draw() = 0;
    virtual void DrawNVisible() = 0;
    virtual void PreDraw() = 0;
    virtual void PostDraw() = 0;
    virtual void DrawEffect(int pass) = 0;
    virtual void Run(float dt) = 0;
    virtual void ProcessDelete(IGameObj* deleted) = 0;
    virtual void ApplyPhysState() = 0;
    virtual void OnPhysActivate() = 0;
    virtual void OnPhysDeActivate() = 0;
    virtual void ReservedHook1() = 0;
    virtual void Pause(bool paused) = 0;
    virtual void ReservedHook2() = 0;
    virtual void SetColissionObject(IGameObj* other, const D3DXVECTOR3& normal, const D3DXVECTOR3& point, float impulse,
                                    float energy, bool water) = 0;
    virtual float Damage(float amount, const D3DXVECTOR3* point, int kind, int flag, IGameObj* source, int cause,
                         bool fromNet) = 0;
    virtual bool ReservedQuery() = 0;
    virtual CObjectManager* GetManager() = 0;
    virtual void Rotate(int axis, float degrees) = 0;
    virtual bool CanDelete() = 0;
    virtual void Destroy(bool explode) = 0;
    virtual void Delete(bool force) = 0;
    virtual float GetStrength() = 0;
    virtual bool SaveNetData(int kind, bool noSend, CMemoryStream* data) = 0;
    virtual bool LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) = 0;
    virtual bool NetRegister(bool asActivation) = 0;
    virtual void DrawModel(const SNameID& modelId, bool lit, int flag, const D3DXVECTOR3* lightDirection) = 0;
    virtual void DrawSprings() = 0;
    virtual void DrawPhysShapes() = 0;
    virtual void InitPhysObject() = 0;
    virtual void SetMaterial(const SNameID& materialId) = 0;
};

class CGameObj : public IGameObj, public CCellOccupant {
public:
    static constexpr int kMaxSprings = 16;

    CGameObj();
    ~CGameObj() override;
    CGameObj(const CGameObj&) = delete;
    CGameObj& operator=(const CGameObj&) = delete;

    SNameID GetGUID() override { return MakeGUID("IGameObj"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    bool FindRecord() override;
    void OnChangeParam() override;
    // Sets the position of both transforms; a changed position moves the object between the
    // location's cell lists.
    void SetPosition(const D3DXVECTOR3& position) override;
    void Draw() override;
    void DrawNVisible() override {}
    void PreDraw() override {}
    void PostDraw() override {}
    void DrawEffect(int pass) override;
    void Run(float dt) override;
    void ProcessDelete(IGameObj* deleted) override;
    void ApplyPhysState() override;
    void OnPhysActivate() override;
    void OnPhysDeActivate() override;
    void ReservedHook1() override {}
    void Pause(bool paused) override;
    void ReservedHook2() override {}
    void SetColissionObject(IGameObj* other, const D3DXVECTOR3& normal, const D3DXVECTOR3& point, float impulse,
                            float energy, bool water) override;
    float Damage(float amount, const D3DXVECTOR3* point, int kind, int flag, IGameObj* source, int cause,
                 bool fromNet) override;
    bool ReservedQuery() override { return false; }
    CObjectManager* GetManager() override;
    void Rotate(int axis, float degrees) override;
    bool CanDelete() override { return true; }
    void Destroy(bool explode) override;
    void Delete(bool force) override;
    float GetStrength() override { return health; }
    bool SaveNetData(int kind, bool noSend, CMemoryStream* data) override;
    // Sends the record written into netBuffer (kind 2 and 4 give the buffer up); false, with
    // the buffer emptied, without a net id or a stream.
    bool SendNetRecord(int kind);
    bool LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) override;
    bool NetRegister(bool asActivation) override;
    // The model at the object's matrix; the third argument has no effect and the light
    // direction is not used by the models.
    void DrawModel(const SNameID& modelId, bool lit, int flag, const D3DXVECTOR3* lightDirection) override;
    // The same with the model's animations at the given weights (four; null: at rest).
    void DrawModelPosed(const SNameID& modelId, bool lit, float* weights);
    void DrawSprings() override;
    void DrawPhysShapes() override;
    void InitPhysObject() override;
    // A null id (the reference of a null pointer is never formed: pass the record's id) means
    // the record's Material; SetMaterialOf takes the pointer form.
    void SetMaterial(const SNameID& materialId) override;

    // Fills a body's shapes from a model (the glider builds its own body with it too).
    void InitPhysShape(const SNameID& modelId, CGameObj* object, IPhysObject* body, bool shapesFromBox,
                       bool withSprings);

    const D3DXVECTOR3& GetPosition() const { return transform.position; }
    const char* GetCellTypeName() const override { return managerId.szID; }
    // The game form of the placement from the row form (see the data below).
    void BuildGameTransform();

    CGameObj* owner = nullptr;
    SNameID nameId;
    SNameID recordId;
    SNameID managerId;
    std::int32_t number = -1;
    // radius, extraSpheres, hidden and movingBody are the CCellOccupant base's.
    CTransform transform;      // rows: x, y (forward), z (up) with scale; translation row
    CTransform gameTransform;  // the form bodies report: columns -x, z, y of transform
    float distanceFactor = 0.0f;
    std::int32_t lodLevel = 0;
    bool needsRun = false;
    bool alwaysActive = false;
    bool wantsBody = true;
    bool smallObject = false;
    bool exists = false;
    bool drawable = true;
    bool hasStrength = false;
    bool bodyAllowed = true;
    bool bodyEnabled = false;
    bool watchesDeletions = false;
    bool notifyOnDelete = false;
    bool bodyFollowsActivation = false;
    bool preDrawVisible = false;
    bool postDrawVisible = false;
    bool preDrawInvisible = false;
    bool postDrawInvisible = false;
    bool drawNVisibleInvisible = false;
    float lodScale = 1.0f;
    std::int32_t netId = -1;
    double lastNetTime = 0.0;
    bool sendsState = false;
    bool remote = false;
    bool savedAlwaysActive = false;
    IPhysObject* body = nullptr;
    SGameObjRecord* record = nullptr;
    float springRadius = 0.0f;
    ISpringAndDamper* springs[kMaxSprings] = {};
    std::int32_t springCount = 0;
    SDefaultMaterial defaultMaterial;
    CGameObjSink collisionSink{this};
    IModelInstance* effect = nullptr;
    float soundRangeSq = 3.402823466e+38f;
    std::int32_t loopSound = -1;
    std::int32_t collisionSound = -1;
    CGameObj* lastDamager = nullptr;
    CMemoryStream* netBuffer = nullptr;
    float health = 0.0f;
    float lifeTimer = 0.0f;
    float exploTimer = 0.0f;
    float lastCollisionEffectTime = 0.0f;
    D3DXMATRIX lastSentMatrix;

protected:
    // The damage record of kind 6 (29 bytes).
    void SendDamage(float amount, const D3DXVECTOR3* point, int kind, int flag, CGameObj* source, int cause);

private:
    void RunLoopSound();
    void RunDeath();
    // The body, its springs and both sounds go; the cells are left to the destructor.
    void ReleaseBody();
    void StopSounds();
    void MakeCollisionEffects(CGameObj* other, const D3DXVECTOR3& point, bool water);
};

// ---- Rules shared with tests and the glider ----

// The body shape a model without shape parts gets, from the body scale, the model's bounding
// radius and its box (size and centre, before the scale).
struct SFallbackShape {
    enum EKind { Sphere, CapsuleZ, CapsuleY, CapsuleX, Box } kind = Sphere;
    float radius = 0.0f;
    D3DXVECTOR3 p0{0, 0, 0}, p1{0, 0, 0};  // capsule ends
    D3DXVECTOR3 size{0, 0, 0}, centre{0, 0, 0};  // box
};
SFallbackShape ChooseFallbackShape(float scale, float modelRadius, const D3DXVECTOR3& size, const D3DXVECTOR3& centre);

// Collision damage of an impact energy; gliders take a fifth.
float CollisionDamage(float energy, bool glider);

// Who handles a damage of T by S (see CGameObj::Damage): proceed at all, send it, apply it.
struct SDamageRoute {
    bool proceed, forward, apply;
};
struct SDamageParty {
    bool exists, remote, netOwned;
};
SDamageRoute RouteDamage(SDamageParty target, SDamageParty source, bool fromNet, int streamMode);

// The 28-byte placement of a world matrix: position and the quaternion of its rotation with
// the axes' scale taken out (a scaled block gives no rotation quaternion).
SPosQuat PlacementFromMatrix(const D3DXMATRIX& m);
// A received placement as a world matrix whose axes keep the given lengths.
void MatrixFromPlacement(D3DXMATRIX& out, const SPosQuat& placement, const D3DXVECTOR3& axisScale);

// Where the material manager ("Materials") is; null without one.
class CMaterialManager;
CMaterialManager* GetObjectMaterials();
void SetObjectMaterials(CMaterialManager* materials);
