#pragma once
// The participants of a race as the world sees them: the mech (a pilot with equipment and a
// computer driver) and the glider it drives. These are the operations the world, the race
// glue and the race events call; the gliders' own classes derive from them and fill the
// bodies (until then each answers neutrally: no lap, no place, no driver).
#include <cstdint>

#include "engine/NameID.h"
#include "objects/GameObj.h"

class CMech;
class CMemoryStream;

// The computer driver.
class IUnitAI {
public:
    virtual ~IUnitAI() = default;
    virtual void SetDifficulty(int level, int param) = 0;
    virtual void Move(int mode) = 0;
    virtual void Off() = 0;
    virtual void EnableAttack() = 0;
    virtual void DisableAttack() = 0;
};

// The race vehicle of a mech.
class IGliderObj : public CGameObj {
public:
    virtual void SetMech(CMech* mech) { m_pMech = mech; }
    virtual CMech* GetMech() { return m_pMech; }
    virtual void Breaks(float) {}
    virtual void Traction(float) {}
    virtual void SetStartPos(int index) { m_iStartPos = index; }
    virtual void OnStart() {}
    virtual int GetPlace() { return m_iPlace; }
    virtual void SetPlace(int place) { m_iPlace = place; }
    virtual int GetLap() { return 0; }
    virtual float GetRoadDistance() { return 0.0f; }
    virtual void Respawn(int) {}
    virtual void SetEffectSound(bool) {}
    virtual void Finish(float) {}

protected:
    CMech* m_pMech = nullptr;
    int m_iPlace = 0;
    int m_iStartPos = -1;
};

// The equipment of a mech: its configuration and the glider it is fitted to.
class CMechEqp {
public:
    static constexpr int kConfigIds = 9;
    virtual ~CMechEqp() = default;
    // The configuration record's ids (glider record first) are copied by the equipment's
    // own class; the base keeps the id.
    virtual void InitConfig(const SNameID& config, bool) { configId = config; }
    // Applies a bonus record by its Type; whether it was taken (nothing is, until the
    // equipment's own class answers).
    virtual bool AddBonus(const SNameID&) { return false; }

    SNameID configId;
    SNameID configIds[kConfigIds];
    IGliderObj* glider = nullptr;
};

class CMech {
public:
    CMech();
    virtual ~CMech();
    CMech(const CMech&) = delete;
    CMech& operator=(const CMech&) = delete;

    virtual void Setup(bool, int, int, int) {}
    virtual void LoadFromStream(CMemoryStream& stream);
    virtual void SaveToStream(CMemoryStream& stream);
    virtual void CreateMechEqp();
    virtual void SetMechEqp(CMechEqp* eqp);
    virtual void CreateDriver() {}
    virtual IUnitAI* GetDriver() { return nullptr; }
    virtual CMechEqp* GetMechEqp() { return m_pEqp; }
    // The mech's glider.
    virtual IGliderObj* Object() { return m_pEqp ? m_pEqp->glider : nullptr; }
    virtual void Run(float) {}

    SNameID name;
    SNameID displayName;
    std::int32_t lives = 0;
    std::int32_t driverParam = 0;
    bool started = false;
    bool finished = false;
    bool destroyed = false;
    float raceTime = 0.0f;
    std::int32_t resultValue = 0;
    std::int32_t netId = -1;
    std::int32_t gen = 0;  // the scripts' GEN value

protected:
    CMechEqp* m_pEqp = nullptr;
};
