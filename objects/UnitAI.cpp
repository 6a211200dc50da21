// CUnitAI: the driver's data, life cycle, frame step, skills and save record.
#include "objects/UnitAI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/Random.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "track/IRoadEngine.h"

// Master switch for Log: a driver collects text only while this and its own m_bTraceOn are both
// set.
bool g_bUnitAITrace = false;

namespace {

// Written first in a driver record; LoadFromStream refuses any other value, so a change to the
// record's layout needs a new one.
constexpr std::int32_t kRecordVersion = 256;

// x varied uniformly by up to 10 % either way: one draw.
float Jitter(float x) { return GetRandom()->RandF(0.2f * x) - 0.1f * x + x; }

float Clamp(float x, float lo, float hi) { return std::max(lo, std::min(hi, x)); }

}  // namespace

CUnitAI::CUnitAI() { m_TargetName = SNameID(); }

CUnitAI::~CUnitAI() { SetBonus(nullptr); }

IInterface* CreateUnitAI() { return new CUnitAI(); }

IGliderObj* CUnitAI::GetGlider() {
    CMechEqp* eqp = GetMechEqp();
    return eqp ? eqp->glider : nullptr;
}

// The cast is repeated only when the interface pointer differs from the last one seen. The result
// is null when there is no glider or it is not a CGliderObj.
CGliderObj* CUnitAI::Glider() {
    IGliderObj* g = GetGlider();
    if (g != m_pGliderSeen) {
        m_pGliderSeen = g;
        m_pGlider = dynamic_cast<CGliderObj*>(g);
    }
    return m_pGlider;
}

// Fills both tables from the one number s. Adding, removing or reordering a draw shifts the random
// sequence for everything after it, including other users of the same generator.
void CUnitAI::SetSkill(float s) {
    XTRY
    m_fSkillValue = s;
    float* k = m_Skill;
    k[kSkillMaxSpeedFactor] = 2.0f;
    // Every draw in table order: a replay of the same seed gives the same driver.
    k[kSkillFullThrottle] = Jitter(0.75f + 0.25f * s);
    k[kSkillSteeringInput] = Jitter(0.75f + 0.25f * s);
    k[kSkillCentring] = Jitter(std::max(s + 1.0f, 0.2f));
    // The floor of 0.2 takes over for s below -0.8 and keeps the value positive after the jitter;
    // SkillTest divides its period by it.
    k[kSkillReaction] = Jitter(std::max(s + 1.0f, 0.2f));
    k[kSkillMinStoppedSpeed] = Jitter(200.0f + 55.0f * s);
    k[kSkillCatchUpStart] = 350.0f - 200.0f * s + GetRandom()->RandF(20.0f) - 10.0f;
    k[kSkillCatchUpFull] = 550.0f - 200.0f * s + GetRandom()->RandF(20.0f) - 10.0f;
    // Both slow-down distances follow from the catch-up start without draws of their own. For s =
    // 1 a catch-up start of 150 gives -450 and then -1050.
    k[kSkillSlowDownStart] = k[kSkillCatchUpStart] - 300.0f * (s + 1.0f);
    k[kSkillSlowDownFull] = k[kSkillSlowDownStart] - 300.0f * (s + 1.0f);
    // The clamp comes before the jitter, so the result may lie up to 10 % outside 0.65..0.85. For
    // s = 1 it is 0.7 before the jitter.
    k[kSkillMinSpeedFactor] = Jitter(Clamp(0.7f * s, 0.65f, 0.85f));
    // Falls from 0.1 at s = 0 to nothing at s = 3.5; the inner maximum keeps the root defined for
    // a higher s.
    k[kSkillGunInaccuracy] = Jitter(0.1f * std::sqrt(std::max(3.5f - s, 0.0f) * 2.0f / 7.0f));
    // The common base of the values below: 0.1 at s = 0, 0.4 at s = 1 and 1.0 at s = 3.
    const float base = 0.3f * s + 0.1f;
    // Clamped after the jitter, so the result stays within 0.9..0.995; a higher skill gives a
    // lower value.
    k[kSkillGunAlignment] = 1.0f - 0.1f * Clamp(Jitter(base), 0.05f, 1.0f);
    k[kSkillRivalAttack] = Jitter(0.1f);
    // The square holds weak drivers back more than the linear values do: at s = 1 it is 0.7 * 0.16
    // = 0.112 before the jitter.
    k[kSkillPlayerAttack] = 0.7f * Clamp(Jitter(base * base), 0.0f, 1.0f);
    k[kSkillReserved] = Clamp(Jitter(base), 0.0f, 1.0f);
    k[kSkillMissileChance] = 0.5f * Clamp(Jitter(base), 0.0f, 1.0f);
    k[kSkillRearFireChance] = 0.5f * Clamp(Jitter(base), 0.0f, 1.0f);
    k[kSkillBonusHunt] = 0.1f * Clamp(Jitter(base), 0.0f, 1.0f);
    k[kSkillStoppedBlend] = Jitter(0.5f);
    k[kSkillBoostDuration] = 10.0f;
    k[kSkillBoostPeriod] = 10.0f;
    k[kSkillBoostChance] = 0.15f;
    k[kSkillBoostFactor] = 1.45f;
    k[kSkillBoostLeadLimit] = -500.0f;
    float* t = m_Steer;
    t[kSteerLowBlend] = Jitter(50.0f);
    t[kSteerHighBlend] = Jitter(250.0f);
    t[kSteerYawDamping] = Jitter(0.1f);
    t[kSteerSmallAngle] = Jitter(0.5f);
    t[kSteerYawLead] = Jitter(0.2f);
    t[kSteerYawBraking] = Jitter(1.0f);
    t[kSteerStoppingScale] = Jitter(0.1f);
    t[kSteerReverseLimit] = Jitter(250.0f);
    t[kSteerStrafeGain] = Jitter(Clamp(base, 0.0f, 0.5f));
    t[kSteerTurnGain] = 10.0f;
    XCATCH("CUnitAI::SetSkill")
}

// Turns a level and a bonus into a skill, varied by a tenth of its parts. Level 1 with bonus 0 has
// a = 2 and b = -2.3, so the middle is 2 - 1.15 = 0.85 and the draw spreads it over 0.765..0.935.
void CUnitAI::SetLevel(int level, int bonus) {
    XTRY
    m_iLevel = level;
    const float a = static_cast<float>(level > 0 ? level + 1 : level);
    const float b = static_cast<float>(bonus) - 2.3f;
    float skill = a + 0.5f * b;
    skill += GetRandom()->RandF(0.2f * a + 0.1f * b) - (0.1f * a + 0.05f * b);
    SetSkill(skill);
    XCATCH("CUnitAI::SetLevel")
}

void CUnitAI::Init(CMech* mech) {
    XTRY
    SetState(3);
    SetMode(0);
    m_pMech = mech;
    // A random start of the clock keeps drivers set up together from passing their SkillTest
    // periods on the same frames.
    m_fTickAccumulator = GetRandom()->RandF(1000.0f);
    m_iTick = m_iPrevTick = static_cast<std::int32_t>(m_fTickAccumulator);
    m_vMovePoint = m_vRoadDir = m_vTurnPoint = m_vRoadPoint = D3DXVECTOR3(0, 0, 0);
    m_iStunt = m_iPendingStunt = m_iStep = m_iPendingStep = 0;
    m_fStepTime = m_fStepDuration = m_fRoadPointDist = m_fUpsideDown = m_fSlowTime = 0.0f;
    m_fRaceTime = m_fSinceJump = m_fBoostTime = m_fPlayerLead = 0.0f;
    m_bEnabled = true;
    m_pTarget = nullptr;
    m_TargetName = SNameID();
    m_TargetName.iID = -1;
    m_iChosenSector = -1;
    m_iJumpDecision = -1;
    m_fTimer = kTimerOff;
    m_bTimerRunning = false;
    m_Trace.clear();
    m_bTraceOn = m_bMarkerOn = m_bAttackAllowed = true;
    SetBonus(nullptr);
    m_Counters = SDriverCounters{};
    // SetLevel draws the skills anew, so a level or skill set before Init is lost.
    SetLevel(g_WorldLinks.iDifficulty, 0);
    XCATCH("CUnitAI::Init")
}

bool CUnitAI::SkillTest(int period, bool scaled) {
    int n = period;
    if (scaled) {
        const float r = m_Skill[kSkillReaction];
        n = r > 0.0f ? static_cast<int>(static_cast<float>(period) / r) : period;
    }
    if (n <= 0) n = 1;
    // The clock passed a multiple of n since the previous frame. Comparing whole periods (not
    // the remainders) still fires when a long frame advances the clock by n or more.
    if (m_iTick < 0 || m_iPrevTick < 0) return false;
    // Ticks 59 and then 61 with n = 30 give 2 > 1 and fire; 61 and then 80 give 2 and 2 and do
    // not.
    return m_iTick / n > m_iPrevTick / n;
}

// Asking uses up the expiry: the call that finds the timer below zero also puts it back to
// kTimerOff.
bool CUnitAI::IsTimerExpired() {
    if (m_fTimer < 0.0f) {
        m_fTimer = kTimerOff;
        m_bTimerRunning = false;
        return true;
    }
    return false;
}

void CUnitAI::Run(float dt) {
    XTRY
    if (!m_bEnabled) return;
    IGliderObj* glider = GetGlider();
    // While the controls are off the whole step is skipped, so neither the driver's clock nor its
    // race time advances.
    if (glider && !glider->controlsEnabled) return;
    CGliderObj* g = Glider();
    if (m_pTarget && g_WorldLinks.pWorld) {
        // A mech the world has let go (a replaced player mech) is no target any more.
        const std::vector<CMech*>& mechs = g_WorldLinks.pWorld->GetMechs();
        // Only the pointer is compared here. This has to come before the target is dereferenced
        // below, as the mech may no longer exist.
        if (std::find(mechs.begin(), mechs.end(), m_pTarget) == mechs.end()) SetTarget(nullptr);
    }
    if (m_pTarget) {
        IGliderObj* tg = m_pTarget->Object();
        // A target is also given up when it has no glider, has stopped or is more than 800 units
        // away.
        if (!g || !tg || tg->IsStopped() || Vec3Length(tg->GetPosition() - Position()) > 800.0f) SetTarget(nullptr);
    }
    if (!g) {
        // Off clears m_bEnabled, so later frames return at the top until the driver is enabled
        // again.
        Off();
        return;
    }
    // A remote glider (a replay's, another peer's) moves by its records: a driver here steering
    // or respawning it fought them (a played glider thought stuck jumped back and blinked, again
    // and again).
    if (g->remote) return;
    // Something else may have set a parked glider going; it is stopped again and its road position
    // renewed.
    if (m_bParked && !g->stopped) SetParked(true);
    m_fRaceTime += dt;
    // SkillTest compares the two ticks, so the old one must be kept before the clock moves, and
    // the tests must come after.
    m_iPrevTick = m_iTick;
    // The clock runs at 95 to 105 ticks a second, drawn each frame. The accumulator keeps the
    // fraction that the whole tick drops.
    m_fTickAccumulator += (95.0f + GetRandom()->RandF(10.0f)) * dt;
    m_iTick = static_cast<std::int32_t>(m_fTickAccumulator);
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    const float length = road ? road->GetLength() : 0.0f;
    // Laps are counted from 1 and the road distance is a share of a lap: lap 2 at 0.25 on a road
    // of 4000 gives 1.25 * 4000 = 5000. Without a road it is 0.
    m_fCovered = (static_cast<float>(g->GetLap()) + g->GetRoadDistance() - 1.0f) * length;
    m_fSinceJump += dt;
    m_fBoostTime = std::max(m_fBoostTime - dt, 0.0f);
    // With the values from SetSkill this comes up about every 10 seconds and succeeds with a
    // chance of 0.15. The draw is made only on the frame where the period ends.
    if (SkillTest(static_cast<int>(100.0f * m_Skill[kSkillBoostPeriod]), false) &&
        GetRandom()->RandF(1.0f) < m_Skill[kSkillBoostChance] && m_fPlayerLead > m_Skill[kSkillBoostLeadLimit])
        m_fBoostTime = m_Skill[kSkillBoostDuration];
    m_bTimerRunning = m_fTimer != kTimerOff && m_fTimer > 0.0f;
    if (m_bTimerRunning) m_fTimer -= dt;
    // About three times a second, and before the state is looked at, so a state changed here takes
    // effect in the same frame.
    if (SkillTest(30, false)) AnalizeSituation();
    // State 1 waits with the brakes on and state 2 drives; in state 3 nothing is done here.
    if (m_iState == 1) {
        if (!g->IsStopped()) ProcessWait(dt);
    } else if (m_iState == 2) {
        ProcessMove(dt);
    }
    XCATCH("CUnitAI::Run")
}

void CUnitAI::Move(int mode) {
    XTRY
    Stop();
    // An interrupted stunt goes first. Stop has cleared m_iStunt, so a nonzero value after the
    // call shows that it began; it then continues at the saved step. If it did not begin, it stays
    // pending and the given mode is used.
    if (m_iPendingStunt != 0) {
        Stunt(m_iPendingStunt);
        if (m_iStunt != 0) {
            m_iStep = m_iPendingStep;
            m_iPendingStunt = m_iPendingStep = 0;
            return;
        }
    }
    SetState(2);
    // Mode 8 asks for a random choice: of eight equal cases, modes 2 to 6 have one each and mode 1
    // has three, or four while attacks are not allowed.
    if (mode == 8) {
        CRandom* r = GetRandom();
        r->Step();
        switch ((r->GetSeed() / 256u) % 8u) {
        case 0: mode = 2; break;
        case 1: mode = 3; break;
        case 2: mode = 4; break;
        case 3: mode = m_bAttackAllowed ? 5 : 1; break;
        case 4: mode = 6; break;
        default: mode = 1; break;
        }
    }
    // Counted after the choice above, so modes picked at random are included.
    if (mode == 5) ++m_Counters.attacks;
    if (mode == 2) ++m_Counters.glideAways;
    SetMode(mode);
    XCATCH("CUnitAI::Move")
}

// Leaves a pending stunt in place, so that the next Move can take it up again; Off clears it as
// well.
void CUnitAI::Stop() {
    SetState(1);
    SetMode(0);
    m_iStunt = 0;
    m_fStepTime = 0.0f;
}

void CUnitAI::On() {
    XTRY
    m_bEnabled = true;
    Stop();
    Move(9);
    XCATCH("CUnitAI::On")
}

void CUnitAI::Off() {
    XTRY
    Stop();
    m_iPendingStep = m_iPendingStunt = 0;
    if (IGliderObj* g = GetGlider()) {
        g->Traction(0.0f);
        g->Breaks(1.0f);
        CalcTurn();
    }
    // Stop has just set state 1, so state 3 must be set after it.
    SetState(3);
    m_bEnabled = false;
    XCATCH("CUnitAI::Off")
}

// From now on a random Move picks mode 1 where it would have attacked; an attack under way goes
// back to the road. Init allows attacks again.
void CUnitAI::DisableAttack() {
    m_bAttackAllowed = false;
    if (m_iMode == 5) FollowRoad();
}

void CUnitAI::SetPointOnSpline(float x, float y, float z) {
    // The point is held 15 units above the one given, and the distance is measured to the raised
    // point.
    m_vRoadPoint = D3DXVECTOR3(x, y, z + 15.0f);
    m_fRoadPointDist = Glider() ? Vec3Length(m_vRoadPoint - Position()) : 0.0f;
}

void CUnitAI::ProcessWait(float) {
    XTRY
    if (IGliderObj* g = GetGlider()) {
        g->Traction(0.0f);
        g->Breaks(1.0f);
    }
    XCATCH("CUnitAI::ProcessWait")
}

void CUnitAI::OnStart() {
    XTRY
    m_fRoadPointDist = 0.0f;
    Stunt(5);
    m_fRaceTime = 0.0f;
    XCATCH("CUnitAI::OnStart")
}

void CUnitAI::OnFinish() {
    // With the driver disabled, Run returns before ProcessWait, so the brakes released below are
    // not put on again by the state that Stop sets.
    XTRY
    m_bEnabled = false;
    if (IGliderObj* g = GetGlider()) {
        g->Traction(0.0f);
        g->Breaks(0.0f);
        g->StrafeLeft(0.0f);
        g->TurnLeft(0.0f);
    }
    Stop();
    XCATCH("CUnitAI::OnFinish")
}

void CUnitAI::Log(const char* text) {
    if (!m_bTraceOn || !g_bUnitAITrace || !text) return;
    if (!m_Trace.empty()) m_Trace += " | ";
    m_Trace += text;
}

void CUnitAI::SetParked(bool parked) {
    XTRY
    m_bParked = parked;
    CGliderObj* g = Glider();
    if (!g) return;
    g->keepStopped = parked;
    if (parked) {
        g->SetStopped(true);
        // Parked on the road where it stands, so VirtualMove carries it from there.
        g->SetRoadPosition(g->GetSegment(), g->GetRoadOffset());
    } else {
        g->SetStopped(false);
    }
    XCATCH("CUnitAI::SetParked")
}

void CUnitAI::SetBonus(CGameObj* bonus) {
    m_pBonus = bonus;
    // The list announces the deletion of an object so marked; the glider passes it on.
    if (bonus) bonus->notifyOnDelete = true;
}

// Drops the bonus before its pointer goes stale. This relies on SetBonus having marked the object,
// or its deletion would not be announced.
void CUnitAI::ProcessDelete(IGameObj* deleted) {
    if (m_pBonus && static_cast<IGameObj*>(m_pBonus) == deleted) m_pBonus = nullptr;
}

// Turns the target name kept by LoadFromStream into a mech. The name is cleared only on success,
// so a call made too early can be repeated.
void CUnitAI::ResolveTarget() {
    XTRY
    if (m_TargetName.IsEmpty()) return;
    CWorld* world = g_WorldLinks.pWorld;
    if (!world) return;
    if (CMech* mech = world->FindMechByName(m_TargetName)) {
        m_pTarget = mech;
        m_TargetName = SNameID();
        m_TargetName.iID = -1;
    }
    XCATCH("CUnitAI::ResolveTarget")
}

// The order and widths here must match the reads in LoadFromStream one for one. The target goes
// out by name, as a pointer has no meaning in a later session; the 32 name bytes follow only when
// the flag before them is 1.
void CUnitAI::SaveToStream(CMemoryStream& s) {
    XTRY
    s.WriteValue(kRecordVersion);
    s.WriteValue(m_iTick);
    s.WriteValue(m_iPrevTick);
    s.WriteValue(m_vMovePoint.x);
    s.WriteValue(m_vMovePoint.y);
    s.WriteValue(m_vMovePoint.z);
    s.WriteValue(m_iState);
    s.WriteValue(m_iMode);
    s.WriteValue(m_iStunt);
    s.WriteValue(m_iPendingStunt);
    s.WriteValue(m_fTimer);
    s.WriteValue(m_fStepDuration);
    s.WriteValue(m_fStepTime);
    s.WriteValue(m_iStep);
    s.WriteValue(m_iPendingStep);
    s.WriteValue(static_cast<std::uint8_t>(m_bEnabled ? 1 : 0));
    s.WriteValue(static_cast<std::uint8_t>(m_bTimerRunning ? 1 : 0));
    s.Write(m_Skill, static_cast<std::int32_t>(sizeof(m_Skill)));
    s.WriteValue(static_cast<std::uint8_t>(m_pTarget ? 1 : 0));
    if (m_pTarget) {
        char name[32] = {};
        std::memcpy(name, m_pTarget->name.szID, 32);
        name[31] = '\0';
        s.Write(name, 32);
    }
    XCATCH("CUnitAI::SaveToStream")
}

bool CUnitAI::LoadFromStream(CMemoryStream& s) {
    XTRY
    // Read whole into locals: a damaged record leaves the driver as it was.
    struct {
        std::int32_t version, tick, prevTick;
        float move[3];
        std::int32_t state, mode, stunt, pending;
        float timer, stepDuration, stepTime;
        std::int32_t step, pendingStep;
        std::uint8_t enabled, timerRunning;
        float skill[kSkillCount];
        std::uint8_t hasTarget;
    } r{};
    char name[32] = {};
    // The reads run in the order of the record and stop at the first that fails. The name is read
    // only when the flag says that one follows.
    const bool read = s.ReadChecked(r.version) && s.ReadChecked(r.tick) && s.ReadChecked(r.prevTick) &&
                      s.ReadChecked(r.move, 12) && s.ReadChecked(r.state) && s.ReadChecked(r.mode) &&
                      s.ReadChecked(r.stunt) && s.ReadChecked(r.pending) && s.ReadChecked(r.timer) &&
                      s.ReadChecked(r.stepDuration) && s.ReadChecked(r.stepTime) && s.ReadChecked(r.step) &&
                      s.ReadChecked(r.pendingStep) && s.ReadChecked(r.enabled) && s.ReadChecked(r.timerRunning) &&
                      s.ReadChecked(r.skill, static_cast<std::int32_t>(sizeof(r.skill))) &&
                      s.ReadChecked(r.hasTarget) && (r.hasTarget == 0 || s.ReadChecked(name, 32));
    if (!read) {
        g_Log.Error("CUnitAI::LoadFromStream - driver record cut short; refused");
        return false;
    }
    if (r.version != kRecordVersion) {
        g_Log.Error("CUnitAI::LoadFromStream - driver record version %d, not %d; refused", r.version, kRecordVersion);
        return false;
    }
    // NaN and infinity are looked for separately, since the range test below covers only the whole
    // numbers.
    bool finite = std::isfinite(r.timer) && std::isfinite(r.stepDuration) && std::isfinite(r.stepTime);
    for (float v : r.move) finite = finite && std::isfinite(v);
    for (float v : r.skill) finite = finite && std::isfinite(v);
    if (!finite || r.tick < 0 || r.prevTick < 0 || r.state < 1 || r.state > 3 || r.mode < 0 || r.mode > 9 ||
        r.stunt < 0 || r.stunt > 7 || r.pending < 0 || r.pending > 7 || r.step < 0 || r.step > 3 ||
        r.pendingStep < 0 || r.pendingStep > 3) {
        g_Log.Error("CUnitAI::LoadFromStream - driver record out of range (state %d, mode %d, stunt %d); refused",
                    r.state, r.mode, r.stunt);
        return false;
    }
    m_iTick = r.tick;
    m_iPrevTick = r.prevTick;
    // The fraction is not stored, so the accumulator restarts at the whole tick; left at its old
    // value, it would make the clock jump on the next Run.
    m_fTickAccumulator = static_cast<float>(r.tick);
    m_vMovePoint = D3DXVECTOR3(r.move[0], r.move[1], r.move[2]);
    m_iState = r.state;
    m_iMode = r.mode;
    m_iStunt = r.stunt;
    m_iPendingStunt = r.pending;
    m_fTimer = r.timer;
    m_fStepDuration = r.stepDuration;
    m_fStepTime = r.stepTime;
    m_iStep = r.step;
    m_iPendingStep = r.pendingStep;
    m_bEnabled = r.enabled != 0;
    m_bTimerRunning = r.timerRunning != 0;
    std::memcpy(m_Skill, r.skill, sizeof(m_Skill));
    // The old target must not outlive the load; a saved one comes back as a name until
    // ResolveTarget finds its mech.
    m_pTarget = nullptr;
    m_TargetName = SNameID();
    m_TargetName.iID = -1;
    if (r.hasTarget) {
        name[31] = '\0';
        m_TargetName = SNameID(name);
        m_TargetName.iID = -2;  // looked up by ResolveTarget once the mechs exist
    }
    return true;
    XCATCH("CUnitAI::LoadFromStream")
}

// One line of text about a driver, with "-" for a missing or nameless mech; snprintf cuts it at
// 255 characters.
std::string FormatDriverLine(const CUnitAI& driver) {
    const CMech* mech = driver.Mech();
    const SDriverCounters& c = driver.Counters();
    char line[256];
    std::snprintf(line, sizeof(line),
                  "driver %s level %d skill %.4f minstop %.2f attacks %d glideaway %d stunts %d jumps %d respawns %d",
                  mech && !mech->name.IsEmpty() ? mech->name.szID : "-", driver.GetLevel(),
                  static_cast<double>(driver.GetSkillValue()),
                  static_cast<double>(driver.Skills()[kSkillMinStoppedSpeed]), c.attacks, c.glideAways,
                  c.stunts, c.jumps, c.respawns);
    return line;
}
