#pragma once
// Explosions: every blast of a race (a destroyed object, a hit, a damaged glider part, a taken
// bonus) is a CExploObj made by the explosion manager from a type of the table "Explosions".
// The type gives the damage and its radius, the push and camera shake, the flash light and up
// to eight timed stages (sprites, decals, particles, clouds, shells, dust, further explosions,
// debris, emitters, models, heat haze).
//
// Determinism: every draw an explosion makes (CrtRand, and CRandom for the sprite phase and the
// debris scale) happens in simulation steps: Init makes all of its set-up draws, particles
// included, whether or not anything is drawn; the camera shake takes the CameraShake effect
// stream. Drawing reads the state and draws nothing random.
#include <cstdint>

#include "graphics/MeshBuffer.h"
#include "objects/ObjectManager.h"
#include "platform/d3d8/D3D8.h"

class CSmoke;
class IModelInstance;

enum EExploStageKind : std::int32_t {
    ectNone = 0,
    ectSprite = 1,
    ectSpriteFrame = 2,
    ectMapSprite = 3,
    ectMapSprite2 = 4,
    ectSplinterR = 5,
    ectCloud = 6,
    ectSpark = 7,
    ectSphere = 8,
    ectDust = 9,
    ectSequence = 10,
    ectSplinterM = 11,
    ectEmitter = 12,
    ectExploObject = 13,
    ectHeat = 14,
};

struct SExploStage {
    std::int32_t Type = 0;
    SNameID Texture[3];
    std::int32_t NTex = 0;
    float Delay = 0.0f;
    float Duration = 1.0f;
    std::int32_t XState = 1;
    std::int32_t YState = 1;
    float Scale = 1.0f;
    float Scale2 = 1.0f;
    bool MapColor = false;
    bool Add = true;
    bool RandomPhase = false;
    float Speed = 0.0f;
    std::int32_t Num = 1;
    float Shift = 0.0f;
    float Opacity = 0.0f;
    float HideTime = 0.0f;
    SNameID Model[3];
    std::int32_t NModel = 0;
    std::int32_t XType = 1;
    SNameID SubExplo;
};

struct SExploRecord : SGameObjRecord {
    static constexpr int kStages = 8;
    float Damage = 0.0f;
    std::int32_t DamageType = 0;
    float Radius = 10.0f;
    float Impulse = 0.0f;
    bool IsPlane = false;
    float LightRadius = 0.0f;
    std::uint32_t LightColor = 0;
    SExploStage Stages[kStages];
};

// Safe readings of a stage's counts: atlas columns and rows below 1 count as 1, choice counts
// lie in 0..3.
int StageColumns(const SExploStage& s);
int StageRows(const SExploStage& s);
int StageTextureChoices(const SExploStage& s);
int StageModelChoices(const SExploStage& s);

// The damage factor at distance d (between the centres, minus the target's radius) of a blast
// of radius r: 1 inside r/2, falling to 0 at r; 0 beyond, and no division by a zero radius.
float ExploDamageFactor(float d, float r);
// The camera shake weight at distance r from a blast whose sound is heard up to D: 1 inside 1
// unit, (1/r - 1/D) D / (D - 1) up to D, 0 beyond (and beyond 1 unit when D is 1 or less).
float ExploShakeWeight(float r, float D);
// The flash's brightness factor at time t: u = 10 t; u^2 below u = 1, else 1/u^4.
float ExploFlashFactor(float t);
// The texture frame of a model stage (kind 13) s seconds into the stage: 32 frames a second.
int ExploObjectFrame(float s);

class CExploObj : public CGameObj {
public:
    static constexpr int kMaxParticles = 160;
    static constexpr int kMaxQuads = 50;
    // Sequence stages make no children deeper than this below the first explosion.
    static constexpr int kMaxDepth = 8;

    struct SParticle {
        D3DXVECTOR3 velocity;
        D3DXVECTOR3 position;
    };
    struct SStageState {
        std::int32_t iTexture = 0;
        std::int32_t iModel = 0;
        std::int32_t iCount = 0;
        std::int32_t iFirst = 0;
        std::int32_t iFirstQuad = 0;
        std::int32_t iPhase = 0;  // random phase (kind 1) or start frame (kind 2)
        std::int32_t iSpawned = 0;
        float aShellSize[10] = {};
        float aShellOpacity[10] = {};
        std::int32_t iShells = 0;
    };

    CExploObj();
    ~CExploObj() override;
    SNameID GetGUID() override { return MakeGUID("IExploObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Run(float dt) override;
    void PreDraw() override;
    void Draw() override;
    void DrawEffect(int pass) override;

    // Follows the object at the present offset from it.
    void SetType(CGameObj* object);
    const SExploRecord* Type() const { return type; }

    const SExploRecord* type = nullptr;
    float time = 0.0f;
    float life = 0.0f;
    float playbackSpeed = 1.0f;
    float height = 0.0f;
    bool damageDone = false;
    float power = 1.0f;
    D3DXVECTOR3 inheritedVelocity{0, 0, 0};
    bool attached = false;
    D3DXVECTOR3 offset{0, 0, 0};
    std::int32_t sourceValue = 0;  // handed to the damaged objects; set by the creator
    // The owner's shot scores one hit (kind sourceValue) when the blast reaches a glider.
    bool countsHit = false;
    std::int32_t depth = 0;        // 0 for a first explosion, parent + 1 for a sequence child
    SStageState stages[SExploRecord::kStages];
    SParticle particles[kMaxParticles];
    // The texture frame each debris particle (kind 5) drew at the blast's start.
    std::int32_t particleFrames[kMaxParticles] = {};
    std::int32_t particleCount = 0;
    std::int32_t quadCount = 0;
    IModelInstance* stageModels[SExploRecord::kStages] = {};
    CSmoke* stageSmoke[SExploRecord::kStages] = {};
    // Drawing's own state, made on first draw: sphere shells, terrain decals, heat entries.
    SMeshBuffer stageMeshes[SExploRecord::kStages];
    bool stageMeshMade[SExploRecord::kStages] = {};
    D3DLIGHT8 light{};
    bool lightAdded = false;

private:
    void InitStage(int index);
    void InitDust(int index);
    void DrawStage(int index, float frameTime);
    void DrawSprite(int index, float fade);
    void DrawMapSprite(int index, float frameTime);
    void DrawParticles(int index, float fade);
    void DrawSphere(int index);
    void DrawModelStage(int index);
    void RunStage(int index, float dt);
    void SpawnChildren(int index, float dt);
    void MakeDamage();
    void Shake();
    float StageSize(int index) const;
};

class CExploManager : public CCategoryManager<SExploRecord> {
public:
    CExploManager();
    SNameID GetGUID() override { return MakeGUID("IExploManager"); }
    // Binds the table, then fetches every type once, in record order.
    bool Init(const SNameID& typeId, const char* tableName, int objectFactory) override;
    // The record of the id, or the default record when the table lacks it.
    void* FindRecord(SNameID& recordId) override;

    // The frame time of the latest simulation step an explosion ran (sparks start behind
    // their launch point by it).
    float fLastStep = 0.025f;
    bool bDepthLogged = false;
};

IInterface* CreateExploManager();
IInterface* CreateExploObj();
