// CMech: one participant of a race: lives, kind, level, statistics, the equipment it owns and
// the computer driver; its stream form goes into saves and replays.
#include "objects/Mech.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/EventTrace.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/GameEvents.h"
#include "objects/UnitAI.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"

// Carries one racer through the race. Run lets the driver act, then the equipment, then CalcStat;
// the counters filled there and in OnNewLap, CountShot, CountHit and Kill feed CalcScore. The mech
// owns its equipment and driver but not the glider, which it reaches through the equipment.
// SaveToStream and LoadFromStream have to keep the same field order.
CMech::CMech() = default;

CMech::~CMech() {
    // The glider is not deleted here, so its pointer back to this mech has to be cleared. The
    // equipment's link is cut too, before its destructor runs.
    if (m_pEqp && m_pEqp->glider) m_pEqp->glider->SetMech(nullptr);
    if (m_pEqp) m_pEqp->glider = nullptr;
    delete m_pEqp;
    delete m_pDriver;
}

void CMech::Setup(bool flag, int k, int value, int lvl) {
    kind = k;
    levelValue = static_cast<float>(lvl);
    setupValue = value;
    finished = false;
    flagOne = true;
    setupFlag = flag;
    level = levelCopy = lvl;
}

void CMech::CreateMechEqp() {
    delete m_pEqp;
    m_pEqp = new CMechEqp();
}

void CMech::CreateDriver() {
    XTRY
    finished = false;
    delete m_pDriver;
    m_pDriver = new CUnitAI();
    m_pDriver->Init(this);
    XCATCH("CMech::CreateDriver")
}

IGliderObj* CMech::Object() { return m_pEqp ? m_pEqp->glider : nullptr; }

void CMech::Run(float t) {
    XTRY
    // The driver sets this frame's controls before the equipment reads them.
    if (m_pDriver) m_pDriver->Run(t);
    if (m_pEqp) m_pEqp->Run(t);
    CalcStat(t);
    XCATCH("CMEch::Run")
}

// Without a glider nothing is counted, not even time. At speed 20 and a step of 0.05 the distance
// grows by 1.
void CMech::CalcStat(float t) {
    XTRY
    IGliderObj* g = Object();
    if (!g) return;
    // The speed along the glider's heading: a glider thrown sideways or falling covers no road.
    const float s = std::fabs(g->GetVelocity());
    currentLap += t;
    stat.s2 += t;
    stat.s3 += s * t;
    if (s > stat.s4) stat.s4 = s;
    XCATCH("CMech::CalcStat")
}

void CMech::OnNewLap() {
    // Zero means no lap yet, so the first lap is taken as it is. After 62 seconds, a lap of 65
    // leaves the best at 62.
    if (stat.s0 == 0.0f || stat.s0 > currentLap) stat.s0 = currentLap;
    currentLap = 0.0f;
}

// Kinds 1 and 2 share a counter, as do 3 and 4; 5 has its own and other kinds are ignored.
// CountHit groups the kinds in the same way, one field further on.
void CMech::CountShot(int k) {
    if (k == 1 || k == 2) ++stat.s8;
    else if (k == 3 || k == 4) ++stat.s10;
    else if (k == 5) ++stat.s12;
}

void CMech::CountHit(int k) {
    if (k == 1 || k == 2) ++stat.s9;
    else if (k == 3 || k == 4) ++stat.s11;
    else if (k == 5) ++stat.s13;
}

// Takes one life from the victim. s7 rises with each life lost, but the killer's s6 only with the
// last one, and not when a mech kills itself. A mech with no lives left is not counted again.
void CMech::Kill(CMech* killer, CMech* victim) {
    XTRY
    if (!victim || victim->lives <= 0) return;
    ++victim->stat.s7;
    eventtrace::Emit("kill", killer ? killer->name.szID : nullptr, victim->name.szID);
    // The handler runs before the life is taken, so it still sees the old count.
    if (killer && g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnMechKill(victim, killer);
    if (--victim->lives > 0) return;
    if (victim->m_pDriver) victim->m_pDriver->Off();
    victim->destroyed = true;
    if (killer && killer != victim) ++killer->stat.s6;
    XCATCH("CMech::Kill")
}

void CMech::OnKill() {
    XTRY
    CWorld* world = g_WorldLinks.pWorld;
    // The player's mech keeps its equipment and glider; the other mechs lose both links and the
    // equipment.
    if (world && world->GetPlayerMech() == this) return;
    if (m_pEqp && m_pEqp->glider) m_pEqp->glider->SetMech(nullptr);
    if (m_pEqp) m_pEqp->glider = nullptr;
    delete m_pEqp;
    m_pEqp = nullptr;
    XCATCH("CMech::OnKill")
}

void CMech::GetMechMindModel(SNameID& out) const {
    char text[32];
    // Kinds 6 and 5 have a fixed model. The rest go by level, held to 1..10, so level 14 gives
    // MOD_TOV_MECHMIND_10.
    if (kind == 6) std::snprintf(text, sizeof(text), "MOD_EQP_ORGANIC_HACK");
    else if (kind == 5) std::snprintf(text, sizeof(text), "MOD_TOV_MECHMIND_L5");
    else std::snprintf(text, sizeof(text), "MOD_TOV_MECHMIND_%d", level < 1 ? 1 : (level > 10 ? 10 : level));
    out = SNameID(text);
}

float CalcScore(SMechStat& s) {
    // A race time of zero would divide by zero. Distance 3000 in 60 seconds gives 500; with s6 and
    // s7 at 1 and a top speed of 50 the score is 500 + 4500 + 200 = 5200.
    const float a = s.s2 == 0.0f ? 0.0f : 10.0f * s.s3 / s.s2;
    s.s14 = a +
            0.5f * static_cast<float>(200 * s.s13 - 100 * s.s12 + 100 * s.s11 - 50 * s.s10 + 6 * s.s9 - 2 * s.s8 -
                                      1000 * s.s7 + 10000 * s.s6 + 1000 * s.s5) +
            4.0f * s.s4;
    return s.s14;
}

void CMech::SaveToStream(CMemoryStream& s) {
    XTRY
    s.WriteValue(std::int32_t{512});
    s.Write(name.szID, 32);
    s.Write(displayName.szID, 32);
    for (bool b : {flagOne, flagTwo, destroyed, setupFlag, flagThree}) s.WriteValue(b);
    // LoadFromStream reads these six four-byte values as one block of 24 bytes, so none may be
    // added or moved here alone.
    s.WriteValue(further[0]);
    s.WriteValue(further[1]);
    s.WriteValue(levelValue);
    s.WriteValue(kind);
    s.WriteValue(level);
    s.WriteValue(levelCopy);
    s.WriteValue(m_pEqp != nullptr);
    s.WriteValue(setupValue);
    s.WriteValue(finished);
    if (m_pEqp) m_pEqp->SaveToStream(s);
    XCATCH("CMech::SaveToStream")
}

bool CMech::LoadFromStream(CMemoryStream& s) {
    XTRY
    std::int32_t version = 0;
    char n1[32], n2[32];
    std::uint8_t flags[5], hasEqp = 0, fin = 0;
    std::int32_t ints[6];
    std::int32_t value = 0;
    // The fields go into locals first, so a form cut off here leaves the mech untouched. Forms up
    // to version 256 have no finished byte, and finished then keeps its value.
    if (!s.ReadChecked(version) || !s.ReadChecked(n1, 32) || !s.ReadChecked(n2, 32) || !s.ReadChecked(flags, 5) ||
        !s.ReadChecked(ints, 24) || !s.ReadChecked(hasEqp) || !s.ReadChecked(value) ||
        (version > 256 && !s.ReadChecked(fin))) {
        g_Log.Error("CMech::LoadFromStream damaged mech form refused");
        return false;
    }
    std::memcpy(name.szID, n1, 32);
    // The stored text may fill all 32 bytes, so the terminator is set by force.
    name.szID[31] = '\0';
    name.iID = -2;
    std::memcpy(displayName.szID, n2, 32);
    displayName.szID[31] = '\0';
    displayName.iID = -2;
    flagOne = flags[0] != 0;
    flagTwo = flags[1] != 0;
    destroyed = flags[2] != 0;
    setupFlag = flags[3] != 0;
    flagThree = flags[4] != 0;
    further[0] = ints[0];
    further[1] = ints[1];
    // This slot holds the bits of a float; assigning the integer would convert its value instead.
    std::memcpy(&levelValue, &ints[2], 4);
    kind = ints[3];
    level = ints[4];
    levelCopy = ints[5];
    setupValue = value;
    if (version > 256) finished = fin != 0;
    if (hasEqp) {
        if (!m_pEqp) m_pEqp = new CMechEqp();
        return m_pEqp->LoadFromStream(s);
    }
    return true;
    XCATCH("CMech::LoadFromStream")
}
