#pragma once
// Bonuses: pickups on the track. A glider driving through an available bonus hands it to its
// equipment (CMechEqp::AddBonus decides whether it is taken); a taken bonus plays its pickup
// explosion and comes back after its respawn delay with the respawn explosion and sound. The
// machine that owns the bonuses reports pickups and respawns to the others (kind 7).
#include <cstdint>

#include "objects/ObjectManager.h"
#include "platform/d3d8/D3D8.h"

class IGliderObj;
class IModelInstance;

struct SBonusRecord : SGameObjRecord {
    std::int32_t Type = 0;
    SNameID BonusModel;
    SNameID Glow;
    float ScaleGlow = 1.0f;
    float AnimDuration = 0.5f;
    std::int32_t AnimGlowX = 1;
    std::int32_t AnimGlowY = 1;
    bool AddGlow = true;
    SNameID Object;
    SNameID PickupSound;
    float ActivityTime = 10.0f;
    float Value = 0.0f;
    float Random = 1.0f;
    float Respawn = 30.0f;
    // Set once the record's model is ready; cleared when an object's parameters change.
    bool initialised = false;
};

// The glow's alpha at camera distance d from the "Bonus" options (percent and world units, a
// missing option reads -1): the ramp from aMin at dMin to aMax at dMax raised to the power k.
// Equal (or missing) distances give aMax, and the answer always lies in 0..1.
float BonusGlowAlpha(int alphaMinPct, int alphaMaxPct, int distMin, int distMax, int attenuationPct, float d);
// The glow's atlas frame at world time t: the cycle's position over columns x rows, 1 when not
// animated; atlas sides below 1 count as 1, and the frame lies within the atlas.
int BonusGlowFrame(float t, float animDuration, int columns, int rows);

class CBonusObj : public CGameObj {
public:
    // Transparent passes: the model instance's particles, then the glow.
    static constexpr int kInstancePass = 3;
    static constexpr int kGlowPass = 4;

    CBonusObj();
    ~CBonusObj() override;
    SNameID GetGUID() override { return MakeGUID("IBonusObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void OnChangeParam() override;
    void Draw() override;
    void DrawEffect(int pass) override;
    void Run(float dt) override;
    bool SaveNetData(int kind, bool noSend, CMemoryStream* data) override;
    bool LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) override;

    // The glider's equipment applies the bonus; false when there is no glider or it refuses.
    bool AddBonus(IGliderObj* glider);
    void Respawn();
    SBonusRecord* BonusRecord();

    std::int32_t nState = 0;  // 0 available, 1 taken
    float fRespawnTime = 0.0f;
    float fModelRadius = 1.0f;
    IModelInstance* pModelInstance = nullptr;
    D3DXVECTOR3 vGlowPos{0, 0, 0};
    // What the last glow draw computed (the renderer draws with them).
    float fGlowAlpha = 0.0f;
    std::int32_t iGlowFrame = 0;

private:
    void UpdateGlowPos();
    void SendEvent(std::int32_t what, std::int32_t gliderNetId);
};

class CBonusManager : public CCategoryManager<SBonusRecord> {
public:
    CBonusManager();
    SNameID GetGUID() override { return MakeGUID("IBonusManager"); }
    // Makes sure the record's model is ready; true once the record is initialised.
    bool InitBonus(SNameID& recordId);
};

IInterface* CreateBonusManager();
IInterface* CreateBonusObj();
