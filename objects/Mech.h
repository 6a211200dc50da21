#pragma once
// The participants of a race as the world sees them: the mech (a pilot with equipment and a
// computer driver) and the glider it drives. These are the operations the world, the race
// glue and the race events call; the gliders' own classes derive from them and fill the
// bodies (until then each answers neutrally: no lap, no place, no driver).
#include <cstdint>
#include <string>

#include "engine/NameID.h"
#include "objects/GameObj.h"
#include "objects/MechStat.h"
#include "objects/equipment/MechEqp.h"

class CMech;
class CMemoryStream;

// The computer driver (objects/UnitAI.h), in its slot order. The world, the glider and the
// mech call it; an older draft of these names maps as: SetDifficulty -> SetLevel, Resume ->
// FollowRoad, Hold/Release (and EnableFire/DisableFire) -> EnableAttack/DisableAttack,
// SetTimer(int) -> StartTimer(float), an int target handle -> a mech pointer.
class IUnitAI : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IUnitAI"); }
    virtual void SetSkill(float skill) = 0;
    virtual void SetLevel(int level, int bonus) = 0;
    virtual void Init(CMech* mech) = 0;
    virtual void Run(float dt) = 0;
    virtual void SaveToStream(CMemoryStream& stream) = 0;
    virtual bool LoadFromStream(CMemoryStream& stream) = 0;
    virtual void ResolveTarget() = 0;
    virtual void FollowRoad() = 0;
    virtual void Move(int mode) = 0;
    virtual void Stop() = 0;
    virtual void On() = 0;
    virtual void Off() = 0;
    virtual void Stunt(int kind) = 0;
    virtual void EnableAttack() = 0;
    virtual void DisableAttack() = 0;
    virtual void SetPointOnSpline(float x, float y, float z) = 0;
    virtual void Notify() {}
    virtual void ProcessMove(float dt) = 0;
    virtual void ProcessWait(float dt) = 0;
    virtual void OnStart() = 0;
    virtual void OnFinish() = 0;
    virtual int GetState() = 0;
    virtual int GetMode() = 0;
    virtual int GetChosenSector() = 0;
    virtual bool IsOn() = 0;
    virtual CMech* GetMech() = 0;
    virtual IGliderObj* GetGlider() = 0;
    virtual float* GetSkillParams() = 0;
    virtual void Alignment(int flags, const D3DXVECTOR3& direction) = 0;
    virtual void StartTimer(float t) = 0;
    virtual bool IsTimerExpired() = 0;
    virtual bool SkillTest(int period, bool scaled) = 0;
    virtual void VirtualMove(float dt) = 0;
    virtual void ProcessStunt(float dt) = 0;
    virtual void SetState(int state) = 0;
    virtual void SetMode(int mode) = 0;
    virtual void SetTarget(CMech* target) = 0;
    virtual void FindTarget() = 0;
    virtual void AnalizeSituation() = 0;
    virtual CMechEqp* GetMechEqp() = 0;
    virtual CMech* GetTarget() = 0;
    virtual void Log(const char* text) = 0;
    virtual std::string GetName() = 0;
    virtual int GetStunt() = 0;
    virtual int GetPendingStunt() = 0;
    virtual int GetStuntStep() = 0;
    virtual float GetStepTime() = 0;
    virtual float GetStepDuration() = 0;
    virtual float GetThrottle() = 0;
    virtual void CalcTurn() = 0;
    virtual void CalcMovePoint(float distance) = 0;
    virtual void TurnTo(float x, float y, float z) = 0;
    virtual void BarrierScan() = 0;
    virtual void CheckUpturn(float dt) = 0;
    // Beyond the slots: the glider passes on the object list's deletions, so a bonus the
    // driver chose is forgotten before it is freed.
    virtual void ProcessDelete(IGameObj* deleted) = 0;
};

// The race vehicle of a mech. The glider (objects/Glider.h) fills these; the plain bodies
// answer neutrally for the world's and the race flow's tests.
class IGliderObj : public CGameObj {
public:
    virtual void SetDirection(const D3DXVECTOR3&) {}
    virtual void Traction(float value) { m_fTraction = value; }
    virtual void TurnLeft(float) {}
    virtual void TurnUp(float) {}
    virtual void StrafeLeft(float) {}
    virtual void Breaks(float) {}
    virtual void Jump(float) {}
    virtual void Respawn(int) {}
    virtual void SetMech(CMech* mech) { m_pMech = mech; }
    virtual void EnableControls(bool on) { controlsEnabled = on; }
    virtual void RestoreStrength() {}
    virtual bool IsDead() { return false; }
    virtual bool IsStopped() { return false; }
    virtual float GetVelocity() { return 0.0f; }
    virtual void SetGliderColor(std::uint32_t) {}
    virtual float GetRaceTime() { return 0.0f; }
    virtual void SetPlace(int place) { m_iPlace = place; }
    virtual void SetEffectSound(bool) {}

    virtual CMech* GetMech() { return m_pMech; }
    virtual float GetTraction() { return m_fTraction; }
    // Places the glider on start slot index; the position.
    virtual D3DXVECTOR3 SetStartPos(int index) {
        m_iStartPos = index;
        return D3DXVECTOR3(0, 0, 0);
    }
    virtual void OnStart() {}
    virtual int GetPlace() { return m_iPlace; }
    virtual int GetLap() { return 0; }
    virtual float GetRoadDistance() { return 0.0f; }
    virtual void Finish(float) {}

    bool controlsEnabled = false;
    // Whether other gliders may choose this one as their target.
    bool targetable = true;

protected:
    CMech* m_pMech = nullptr;
    CMechEqp* m_pEqp = nullptr;
    int m_iPlace = 0;
    int m_iStartPos = -1;
    float m_fTraction = 0.0f;
};

class CMech {
public:
    CMech();
    virtual ~CMech();
    CMech(const CMech&) = delete;
    CMech& operator=(const CMech&) = delete;

    virtual void Setup(bool flag, int kind, int value, int level);
    // Refused (logged) when the form is damaged; the equipment's own checks apply inside.
    virtual bool LoadFromStream(CMemoryStream& stream);
    virtual void SaveToStream(CMemoryStream& stream);
    // A computer driver bound to this mech (an old one is deleted).
    virtual void CreateDriver();
    // Plain access: an equipment handed over (or null) is kept, the old one is not deleted.
    virtual void SetMechEqp(CMechEqp* eqp, bool = false) { m_pEqp = eqp; }
    virtual IUnitAI* GetDriver() { return m_pDriver; }
    virtual CMechEqp* GetMechEqp() { return m_pEqp; }
    // The mech's glider.
    virtual IGliderObj* Object();

    // A new, empty equipment (an old one is deleted).
    void CreateMechEqp();
    void Run(float t);
    void CalcStat(float t);
    void OnNewLap();
    void CountShot(int shotKind);
    void CountHit(int shotKind);
    static void Kill(CMech* killer, CMech* victim);
    void OnKill();
    void GetMechMindModel(SNameID& out) const;

    SNameID name;
    SNameID displayName;
    std::int32_t driverParam = 0;
    float raceOffset = 0.0f;
    float levelValue = 0.0f;
    std::int32_t levelCopy = 0;
    std::int32_t setupValue = 0;
    std::int32_t level = 1;
    std::int32_t kind = 4;
    std::int32_t further[2] = {0, 0};
    bool flagOne = true;
    bool flagTwo = false;
    bool destroyed = false;  // out of the race: the last life is lost
    bool left = false;       // its player left the network race before the end (not stored)
    bool setupFlag = false;
    bool started = false;
    bool finished = false;
    bool flagThree = false;
    SMechStat stat{};
    float currentLap = 0.0f;
    std::int32_t lives = 5;
    std::int32_t netId = -1;
    float raceTime = 0.0f;
    std::int32_t resultValue = 0;
    std::int32_t gen = 0;  // the scripts' GEN value

protected:
    CMechEqp* m_pEqp = nullptr;
    IUnitAI* m_pDriver = nullptr;
};

// The race score of a statistics block (written into it).
float CalcScore(SMechStat& stat);
