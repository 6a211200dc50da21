#pragma once
// CUnitAI: the computer driver of one glider. It aims at a point ahead on the road, turns and
// throttles towards it, jumps barriers, recovers an upturned glider, speeds up or waits by
// the player's lead, and now and then attacks, glides away, hunts a bonus or performs a
// stunt. It writes nothing but its glider's control inputs (and a parked glider's place).
// Life cycle, the frame step, skills and the save record: UnitAI.cpp; road following and
// steering: UnitAIRoad.cpp; situation analysis, targets and stunts: UnitAITactics.cpp.
// Every random draw is from the game's CRandom, and only inside Init, SetLevel and Run.
#include <cstdint>
#include <string>

#include "objects/Mech.h"

class CGliderObj;
class CGameObj;

// The skill block, in its saved order.
enum EUnitSkill : int {
    kSkillFullThrottle,
    kSkillMaxSpeedFactor,
    kSkillSteeringInput,
    kSkillCentring,
    kSkillReaction,
    kSkillMinStoppedSpeed,
    kSkillCatchUpStart,
    kSkillCatchUpFull,
    kSkillSlowDownStart,
    kSkillSlowDownFull,
    kSkillMinSpeedFactor,
    kSkillGunInaccuracy,
    kSkillGunAlignment,
    kSkillRivalAttack,
    kSkillPlayerAttack,
    kSkillReserved,
    kSkillMissileChance,
    kSkillRearFireChance,
    kSkillBonusHunt,
    kSkillStoppedBlend,
    kSkillBoostDuration,
    kSkillBoostPeriod,
    kSkillBoostChance,
    kSkillBoostFactor,
    kSkillBoostLeadLimit,
    kSkillCount
};

// The steering block.
enum EUnitSteer : int {
    kSteerLowBlend,
    kSteerHighBlend,
    kSteerYawDamping,
    kSteerSmallAngle,
    kSteerYawLead,
    kSteerYawBraking,
    kSteerStoppingScale,
    kSteerReverseLimit,
    kSteerStrafeGain,
    kSteerTurnGain,
    kSteerCount
};

// Alignment flags.
enum EAlignFlag : int { kAlignStrafe = 1, kAlignGas = 2, kAlignCenter = 4, kAlignAntiDrift = 8, kAlignForceCenter = 16 };

// What a driver did in its race, for the race runner's report.
struct SDriverCounters {
    std::int32_t attacks = 0;    // moves into attack mode
    std::int32_t glideAways = 0; // moves into glide-away mode
    std::int32_t stunts = 0;     // stunts started
    std::int32_t jumps = 0;      // barrier and random jumps
    std::int32_t respawns = 0;   // upturn, stuck and fall recoveries
};

class CUnitAI : public IUnitAI {
public:
    static constexpr float kTimerOff = 100000000.0f;
    // The save record: 163 bytes without a target, 195 with one.
    static constexpr int kRecordSize = 163;
    static constexpr int kRecordSizeWithTarget = 195;

    CUnitAI();
    ~CUnitAI() override;
    CUnitAI(const CUnitAI&) = delete;
    CUnitAI& operator=(const CUnitAI&) = delete;

    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    void SetSkill(float skill) override;
    void SetLevel(int level, int bonus) override;
    void Init(CMech* mech) override;
    void Run(float dt) override;
    void SaveToStream(CMemoryStream& stream) override;
    bool LoadFromStream(CMemoryStream& stream) override;
    void ResolveTarget() override;
    void FollowRoad() override { Move(9); }
    void Move(int mode) override;
    void Stop() override;
    void On() override;
    void Off() override;
    void Stunt(int kind) override;
    void EnableAttack() override { m_bAttackAllowed = true; }
    void DisableAttack() override;
    void SetPointOnSpline(float x, float y, float z) override;
    void ProcessMove(float dt) override;
    void ProcessWait(float dt) override;
    void OnStart() override;
    void OnFinish() override;
    int GetState() override { return m_iState; }
    int GetMode() override { return m_iMode; }
    int GetChosenSector() override { return m_iChosenSector; }
    bool IsOn() override { return m_bEnabled; }
    CMech* GetMech() override { return m_pMech; }
    IGliderObj* GetGlider() override;
    float* GetSkillParams() override { return m_Skill; }
    void Alignment(int flags, const D3DXVECTOR3& direction) override;
    void StartTimer(float t) override {
        m_fTimer = t;
        m_bTimerRunning = true;
    }
    bool IsTimerExpired() override;
    bool SkillTest(int period, bool scaled) override;
    void VirtualMove(float dt) override;
    void ProcessStunt(float dt) override;
    void SetState(int state) override { m_iState = state; }
    void SetMode(int mode) override { m_iMode = mode; }
    void SetTarget(CMech* target) override { m_pTarget = target; }
    void FindTarget() override;
    void AnalizeSituation() override;
    CMechEqp* GetMechEqp() override { return m_pMech ? m_pMech->GetMechEqp() : nullptr; }
    CMech* GetTarget() override { return m_pTarget; }
    void Log(const char* text) override;
    std::string GetName() override { return m_Trace; }
    int GetStunt() override { return m_iStunt; }
    int GetPendingStunt() override { return m_iPendingStunt; }
    int GetStuntStep() override { return m_iStep; }
    float GetStepTime() override { return m_fStepTime; }
    float GetStepDuration() override { return m_fStepDuration; }
    float GetThrottle() override { return m_Skill[kSkillFullThrottle]; }
    void CalcTurn() override;
    void CalcMovePoint(float distance) override;
    void TurnTo(float x, float y, float z) override;
    void BarrierScan() override;
    void CheckUpturn(float dt) override;
    void ProcessDelete(IGameObj* deleted) override;

    void MoveTo(const D3DXVECTOR3& point);
    void FakeTurn();
    float GetSpeedFactor();
    void ProcessMoveRun(float dt);
    void ProcessMoveSpeed(float dt);
    void ProcessMoveSmart(float dt);
    void ProcessMoveTurnOnly(float dt);
    void ProcessMoveGlideAway(float dt);
    void ProcessMoveAttack(float dt);
    void ProcessMoveDisturb(float dt);

    // The driven glider as the glider class; null without mech, equipment or a real glider.
    CGliderObj* Glider();
    // Keeps the glider parked (moved along the road by VirtualMove only) or lets it go.
    void SetParked(bool parked);
    // How straight the nearest-pointing glider within 600 units points at this one; -1 none.
    // With stopAt set, the scan ends at the first value above it.
    float Threat(float stopAt = 2.0f);

    // Read access for tests, the runner and the race display.
    float* GetSteerParams() { return m_Steer; }
    const float* Skills() const { return m_Skill; }
    CMech* Mech() const { return m_pMech; }
    const SDriverCounters& Counters() const { return m_Counters; }
    int GetTick() const { return m_iTick; }
    int GetPreviousTick() const { return m_iPrevTick; }
    void SetTicks(int previous, int tick) {
        m_iPrevTick = previous;
        m_iTick = tick;
    }
    int GetLevel() const { return m_iLevel; }
    float GetSkillValue() const { return m_fSkillValue; }
    float GetPlayerLead() const { return m_fPlayerLead; }
    void SetPlayerLead(float lead) { m_fPlayerLead = lead; }
    float GetBoostTime() const { return m_fBoostTime; }
    float GetRaceTime() const { return m_fRaceTime; }
    float GetCoveredDistance() const { return m_fCovered; }
    const D3DXVECTOR3& GetMovePoint() const { return m_vMovePoint; }
    const D3DXVECTOR3& GetRoadPoint() const { return m_vRoadPoint; }
    const D3DXVECTOR3& GetRoadDirection() const { return m_vRoadDir; }
    const D3DXVECTOR3& GetTurnPoint() const { return m_vTurnPoint; }
    float GetRoadPointDistance() const { return m_fRoadPointDist; }
    float GetUpsideDownTime() const { return m_fUpsideDown; }
    float GetSlowTime() const { return m_fSlowTime; }
    float GetTimeSinceJump() const { return m_fSinceJump; }
    void SetTimeSinceJump(float t) { m_fSinceJump = t; }
    CGameObj* GetBonus() const { return m_pBonus; }
    const SNameID& GetTargetName() const { return m_TargetName; }
    float GetTimer() const { return m_fTimer; }
    bool IsAttackAllowed() const { return m_bAttackAllowed; }
    void SetChosenSector(int sector) { m_iChosenSector = sector; }
    // The rival of the last analysis (nearest racer ahead), null none.
    CMech* GetRival() const { return m_pRival; }

private:
    D3DXVECTOR3 Position();
    void Jump(CGliderObj* g);
    void SetBonus(CGameObj* bonus);
    void StuntStep1(float dt, CGliderObj* g);
    void StuntStep2(float dt, CGliderObj* g);
    void StuntStep3(float dt, CGliderObj* g);
    void StuntStep5(float dt, CGliderObj* g);
    void StuntStep7(float dt, CGliderObj* g);
    D3DXVECTOR3 StuntAim(CGliderObj* g);
    void NextStuntStep(float duration, float spread);

    bool m_bEnabled = false;
    bool m_bAttackAllowed = false;
    std::int32_t m_iState = 3;
    std::int32_t m_iMode = 0;
    std::int32_t m_iStunt = 0;
    std::int32_t m_iPendingStunt = 0;
    CMech* m_pMech = nullptr;
    std::int32_t m_iChosenSector = -1;
    float m_Skill[kSkillCount] = {};
    std::int32_t m_iTick = 0;
    std::int32_t m_iPrevTick = 0;
    float m_fTickAccumulator = 0.0f;
    CMech* m_pTarget = nullptr;
    float m_fRaceTime = 0.0f;
    float m_fCovered = 0.0f;
    CGameObj* m_pBonus = nullptr;  // cleared by ProcessDelete before the list frees it
    D3DXVECTOR3 m_vMovePoint{0, 0, 0};
    D3DXVECTOR3 m_vTurnPoint{0, 0, 0};
    D3DXVECTOR3 m_vRoadPoint{0, 0, 0};
    D3DXVECTOR3 m_vRoadDir{0, 0, 0};
    float m_fRoadPointDist = 0.0f;
    float m_fTimer = kTimerOff;
    float m_fStepDuration = 0.0f;
    float m_fStepTime = 0.0f;
    float m_fUpsideDown = 0.0f;
    float m_fSlowTime = 0.0f;
    std::int32_t m_iStep = 0;
    std::int32_t m_iPendingStep = 0;
    std::int32_t m_iJumpDecision = -1;
    bool m_bTimerRunning = false;
    float m_fPlayerLead = 0.0f;
    SNameID m_TargetName;
    bool m_bTraceOn = false;
    bool m_bMarkerOn = false;
    std::string m_Trace;
    float m_Steer[kSteerCount] = {};
    float m_fSinceJump = 0.0f;
    float m_fBoostTime = 0.0f;

    // Not saved: caches and the race report.
    IGliderObj* m_pGliderSeen = nullptr;
    CGliderObj* m_pGlider = nullptr;
    CMech* m_pRival = nullptr;
    bool m_bParked = false;
    std::int32_t m_iLevel = 0;
    float m_fSkillValue = 0.0f;
    SDriverCounters m_Counters;
};

IInterface* CreateUnitAI();

// The engine's AI-trace switch: off unless a debugging build turns it on.
extern bool g_bUnitAITrace;

// One line of the race runner's report:
// "driver NAME level L skill S minstop V attacks A glideaway G stunts T jumps J respawns R".
// The counts run over the whole race: stunts include the start boost and those after respawns.
std::string FormatDriverLine(const CUnitAI& driver);
