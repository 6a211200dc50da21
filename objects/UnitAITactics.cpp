// CUnitAI decisions: the situation analysis (player lead, rival, threat, bonus hunt, attack,
// glide-away), the target search, the attack, glide-away and disturb modes, and the stunts.
// Without a player glider the lead is 0 and nothing aims at the player.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/UnitAI.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/track/Bonus.h"
#include "track/IRoadEngine.h"

namespace {

// Decides what a computer-driven glider does next and steers it through that choice.
// AnalizeSituation refreshes the race picture, then in state 2 picks a bonus pickup, an attack,
// gliding away or plain road following. The Process methods carry the choice out, and the choice
// reaches them through shared fields: m_pTarget, m_pBonus and m_vMovePoint. Stunts are small step
// machines: Stunt arms one, ProcessStunt advances its clock and calls the matching step method,
// and the stunt hands back to FollowRoad when it ends. Most tests compare cosines between unit
// vectors, so a larger number means a narrower cone.
D3DXVECTOR3 UnitVec(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    Vec3Normalize(v, out);
    return out;
}

// Where another glider is: its parked place while stopped, else its body.
D3DXVECTOR3 PlaceOf(IGliderObj* g) {
    // A moving glider whose body is missing or disabled also falls back to its own position, so
    // the body is read only when it is present and enabled.
    if (!g->IsStopped() && g->body && g->body->IsEnabled()) return g->body->GetTransform().position;
    return g->GetPosition();
}

// The second matrix row is the forward axis. It is normalised again so that any scale in the
// matrix can't distort the cosines computed from it.
D3DXVECTOR3 ForwardOf(IGliderObj* g) {
    const D3DXMATRIX& m = g->transform.matrix;
    return UnitVec(D3DXVECTOR3(m._21, m._22, m._23));
}

// uniform d +- r from the shared generator
float Spread(float d, float r) { return d + GetRandom()->RandF(2.0f * r) - r; }

}  // namespace

// Returns the highest cosine between another glider's nose and the line from it to this glider,
// counting gliders within 600 units. A glider pointing straight here gives 1, one 45 degrees off
// gives about 0.71. The result is -1 when nobody is in range or the world or own glider is
// missing.
float CUnitAI::Threat(float stopAt) {
    CGliderObj* g = Glider();
    CWorld* world = g_WorldLinks.pWorld;
    if (!g || !world) return -1.0f;
    const D3DXVECTOR3 pos = Position();
    float threat = -1.0f;
    for (CMech* mech : world->GetMechs()) {
        IGliderObj* other = mech ? mech->Object() : nullptr;
        if (!other || other == static_cast<IGliderObj*>(g)) continue;
        const D3DXVECTOR3 at = PlaceOf(other);
        const D3DXVECTOR3 d = pos - at;
        if (Vec3LengthSq(d) > 600.0f * 600.0f) continue;
        threat = std::max(threat, Vec3Dot(ForwardOf(other), UnitVec(d)));
        // Once stopAt is passed the scan ends, so the result is then some value above stopAt and
        // not necessarily the highest one.
        if (threat > stopAt) break;
    }
    return threat;
}

void CUnitAI::AnalizeSituation() {
    XTRY
    CWorld* world = g_WorldLinks.pWorld;
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    CGliderObj* g = Glider();
    if (!world || !road || !g) return;
    const float length = road->GetLength();
    IGliderObj* player = world->GetPlayerGlider();
    // Lap plus road distance counts in laps, so it is scaled by the road length before the covered
    // distance is taken off. With lap 2, road distance 0.25 and length 4000 the player stands at
    // 5000; if this glider has covered 4600, the lead is 400. A positive lead means the player is
    // ahead.
    m_fPlayerLead =
        player ? (static_cast<float>(player->GetLap()) + player->GetRoadDistance() - 1.0f) * length - m_fCovered : 0.0f;
    // Rival: the nearest racer ahead (racers behind are not rivals).
    const float own = static_cast<float>(g->GetLap()) + g->GetRoadDistance();
    m_pRival = nullptr;
    float gap = 0.0f;
    for (CMech* mech : world->GetMechs()) {
        IGliderObj* other = mech ? mech->Object() : nullptr;
        if (!other || other == static_cast<IGliderObj*>(g)) continue;
        const float progress = static_cast<float>(other->GetLap()) + other->GetRoadDistance();
        // Equal progress doesn't count as ahead, so two gliders side by side are not each other's
        // rivals.
        if (progress <= 0.0f || progress <= own) continue;
        if (!m_pRival || progress - own < gap) {
            m_pRival = mech;
            gap = progress - own;
        }
    }
    const float threat = Threat();
    // Lead and rival are refreshed above this return and so stay current in every state. Mode 5
    // (attack) and mode 7 (stunt) are left to run until their own code ends them; choosing again
    // here would cut them short.
    if (m_iState != 2 || m_iMode == 5 || m_iMode == 7) return;
    const D3DXVECTOR3 pos = Position();
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    // This gates the bonus hunt and, outside live play, the attack on a rival. It is false without
    // a player, so neither happens then.
    const bool playerNear800 = player && Vec3Length(PlaceOf(player) - pos) <= 800.0f;
    // The random number is drawn before the distance is looked at, so swapping the two operands
    // would change how many draws the shared generator gives.
    if (GetRandom()->RandF(1.0f) <= m_Skill[kSkillBonusHunt] && playerNear800) {
        if (IObjectList* list = world->GetObjectList()) {
            SRadiusResult found;
            list->GetObjectsInRadius(&pos, 800.0f, SNameID("Bonus"), &found);
            CGameObj* best = nullptr;
            float bestDist = 0.0f;
            // At most 50 results are read, even if the count reports more.
            for (int i = 0; i < found.iCount && i < 50; ++i) {
                auto* bonus = dynamic_cast<CBonusObj*>(found.aItems[i]);
                if (!bonus || bonus->nState != 0) continue;
                const D3DXVECTOR3 d = bonus->GetPosition() - pos;
                // Only bonuses within about 26 degrees of the nose qualify. The negated comparison
                // also rejects a NaN.
                if (!(Vec3Dot(F, UnitVec(d)) > 0.9f)) continue;
                const float dist = Vec3Length(d);
                if (!best || dist < bestDist) best = bonus, bestDist = dist;
            }
            if (best) {
                SetBonus(best);
                m_vMovePoint = best->GetPosition();
                Stunt(7);
                return;
            }
        }
    }
    const float ownSpeed = g->GetVelocity();
    CMech* rival = m_pRival;
    IGliderObj* rivalGlider = rival ? rival->Object() : nullptr;
    // The cone is about 45 degrees to either side of the nose.
    auto facing = [&](IGliderObj* other) { return Vec3Dot(F, UnitVec(PlaceOf(other) - pos)) > 0.7f; };
    // The target is stored twice: as a mech for the AI's own modes, and as a glider object on the
    // glider itself. The second is null if the cast fails, and the deletion watch is switched on
    // only when there is something to watch.
    auto attack = [&](CMech* mech, IGliderObj* glider) {
        SetTarget(mech);
        g->target = dynamic_cast<CGliderObj*>(glider);
        if (g->target) g->watchesDeletions = true;
        Move(5);
    };
    // Outside live play the player is tried first and the rival second, each with its own skill.
    // In live play only the rival is considered, but with the player-attack skill. A skill of 0.5
    // gives a 0.45 chance each time the other conditions hold.
    if (CWorld::StreamMode() != kNetLive) {
        if (m_bAttackAllowed && player && player != static_cast<IGliderObj*>(g) &&
            Vec3Length(PlaceOf(player) - pos) < 500.0f && facing(player) && ownSpeed > 100.0f &&
            GetRandom()->RandF(1.0f) < 0.9f * m_Skill[kSkillPlayerAttack]) {
            attack(player->GetMech(), player);
            return;
        }
        if (m_bAttackAllowed && rivalGlider && Vec3Length(PlaceOf(rivalGlider) - pos) < 500.0f && playerNear800 &&
            facing(rivalGlider) && ownSpeed > 100.0f && GetRandom()->RandF(1.0f) < 0.9f * m_Skill[kSkillRivalAttack]) {
            attack(rival, rivalGlider);
            return;
        }
    } else if (m_bAttackAllowed && rivalGlider && Vec3Length(PlaceOf(rivalGlider) - pos) < 500.0f &&
               facing(rivalGlider) && ownSpeed > 100.0f &&
               GetRandom()->RandF(1.0f) < 0.9f * m_Skill[kSkillPlayerAttack]) {
        attack(rival, rivalGlider);
        return;
    }
    // With another glider pointing here within about 26 degrees, roughly three passes in ten
    // choose to glide away; the rest follow the road.
    if (threat > 0.9f && GetRandom()->RandF(1.0f) <= 0.3f) Move(2);
    else FollowRoad();
    XCATCH("CUnitAI::AnalizeSituation")
}

// Picks the nearest other glider by squared distance, which spares the square roots. The target is
// replaced on each completed search, and cleared when nobody is close enough.
void CUnitAI::FindTarget() {
    XTRY
    CWorld* world = g_WorldLinks.pWorld;
    CGliderObj* g = Glider();
    if (!world || !g) return;
    const D3DXVECTOR3 pos = Position();
    CMech* best = nullptr;
    float bestD2 = 0.0f;
    const std::vector<CMech*>& mechs = world->GetMechs();
    for (size_t i = 0; i < mechs.size(); ++i) {
        IGliderObj* other = mechs[i] ? mechs[i]->Object() : nullptr;
        if (!other || other == static_cast<IGliderObj*>(g)) continue;
        float d2 = Vec3LengthSq(PlaceOf(other) - pos);
        // The scaled value is also the one tested against the range limit. At 220 units the square
        // 48400 becomes 38720, which passes the 40000 limit, so this mech is accepted out to about
        // 224 units and the others to 200.
        if (i == 0) d2 *= 0.8f;  // the player's mech counts as nearer
        if (!best || d2 < bestD2) best = mechs[i], bestD2 = d2;
    }
    SetTarget(best && bestD2 < 40000.0f ? best : nullptr);
    XCATCH("CUnitAI::FindTarget")
}

void CUnitAI::ProcessMoveAttack(float) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    IGliderObj* tg = m_pTarget ? m_pTarget->Object() : nullptr;
    if (!tg || !m_bAttackAllowed) {
        FollowRoad();
        BarrierScan();
        return;
    }
    // The road point is saved because m_vMovePoint is about to be overwritten with the target's
    // place, and the track test below needs the original.
    const D3DXVECTOR3 roadPoint = m_vMovePoint;
    const D3DXVECTOR3 at = PlaceOf(tg);
    m_vMovePoint = at;
    MoveTo(m_vMovePoint);
    Alignment(kAlignCenter + kAlignAntiDrift, D3DXVECTOR3(0, 0, 0));
    const D3DXVECTOR3 pos = Position();
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    const D3DXVECTOR3 to = at - pos;
    const float dist = Vec3Length(to);
    // At zero distance there is no direction to measure, so both cosines count as perfect instead
    // of dividing by zero.
    const float sight = dist > 0.0f ? Vec3Dot(F, to) / dist : 1.0f;
    const float track = dist > 0.0f ? Vec3Dot(UnitVec(roadPoint - pos), to) / dist : 1.0f;
    const bool killed = tg->IsDead() || (tg->GetMech() && tg->GetMech()->GetMechEqp() && tg->GetMech()->GetMechEqp()->IsKilled());
    // The chase ends when the target is over 750 units away, dead, more than 60 degrees off the
    // nose, or more than about 18 degrees off the direction of the road point. The last test keeps
    // a chase from leading the glider away from the road.
    if (dist > 750.0f || killed || sight < 0.5f || track < 0.95f) {
        SetTarget(nullptr);
        FollowRoad();
        return;
    }
    if (sight > m_Skill[kSkillGunAlignment]) {
        g->target = dynamic_cast<CGliderObj*>(tg);
        if (g->target) g->watchesDeletions = true;
        g->Fire(0, 1.0f, m_Skill[kSkillGunInaccuracy]);
        g->Fire(1, 1.0f, m_Skill[kSkillGunInaccuracy]);
    }
    // The random number is drawn only after the skill test passes, and the distance is checked
    // last. Slot 2 is held back at 100 units or less.
    if (SkillTest(30, false) && GetRandom()->RandF(1.0f) < m_Skill[kSkillMissileChance] && dist > 100.0f)
        g->Fire(2, 1.0f, 0.0f);
    BarrierScan();
    XCATCH("CUnitAI::ProcessMoveAttack")
}

void CUnitAI::ProcessMoveGlideAway(float dt) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    ProcessMoveTurnOnly(dt);
    const float threat = Threat(0.97f);
    const float steer = m_Skill[kSkillSteeringInput];
    if (threat > 0.98f) {
        // The nudge is random to either side, at most 0.15 times the steering skill, and comes on
        // top of the turning already done above.
        if (SkillTest(20, false)) g->TurnLeft((GetRandom()->RandF(0.3f) - 0.15f) * steer);
        if (m_bAttackAllowed && SkillTest(30, false) && GetRandom()->RandF(1.0f) < m_Skill[kSkillRearFireChance]) {
            D3DXVECTOR3 L, U, F;
            g->Axes(L, U, F);
            // The glider's fire direction is borrowed for one backward shot. Both fields are put
            // back afterwards, otherwise later shots would also leave backwards.
            const D3DXVECTOR3 saved = g->fireDirection;
            const bool savedFixed = g->fireDirectionFixed;
            g->fireDirection = -F;
            g->fireDirectionFixed = true;
            g->Fire(3, 1.0f, 0.0f);
            g->fireDirection = saved;
            g->fireDirectionFixed = savedFixed;
        }
    }
    if (SkillTest(3033, false) && m_fSinceJump > 4.0f) Jump(g);
    XCATCH("CUnitAI::ProcessMoveGlideAway")
}

void CUnitAI::ProcessMoveDisturb(float dt) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    // The target is searched afresh on each call, so it can change between frames.
    FindTarget();
    IGliderObj* tg = m_pTarget ? m_pTarget->Object() : nullptr;
    const D3DXVECTOR3 pos = Position();
    D3DXVECTOR3 R, U, F;
    g->Axes(R, U, F);
    bool pursued = false;
    if (tg) {
        const D3DXVECTOR3 d = PlaceOf(tg) - pos;
        const D3DXVECTOR3 dh = UnitVec(d);
        const float f = Vec3Dot(F, dh);
        const float d2 = Vec3LengthSq(d);
        // A negative cosine means the target is behind; 160000 is 400 units squared.
        if (f < 0.0f && d2 < 160000.0f) {
            pursued = true;
            const float steer = m_Skill[kSkillSteeringInput];
            const float side = Vec3Dot(R, dh);
            const float sign = side > 0.0f ? 1.0f : (side < 0.0f ? -1.0f : 0.0f);
            // The strafe grows with how far the target sits to the side and is capped at the
            // steering skill: side 0.3 with skill 0.8 gives 0.24. A target exactly behind gives
            // none.
            g->StrafeLeft(-sign * std::min(std::fabs(side) * steer, steer));
            // A target within 40 units and nearly straight behind is blocked by braking and
            // reversing while the step time is under 3. After that the glider runs on until the
            // time passes 6, when it resets and blocking becomes possible again. The time advances
            // only while pursued.
            if (d2 < 1600.0f && f <= -0.8f && m_fStepTime < 3.0f) {
                g->Breaks(1.0f);
                g->Traction(-m_Skill[kSkillFullThrottle]);
                m_fStepTime += dt;
                Log("Disturb");
            } else {
                g->Breaks(0.0f);
                ProcessMoveRun(dt);
                m_fStepTime += dt;
                if (m_fStepTime > 6.0f) m_fStepTime = 0.0f;
                Log("Run away");
            }
        }
    }
    if (!pursued) ProcessMoveRun(dt);
    BarrierScan();
    XCATCH("CUnitAI::ProcessMoveDisturb")
}

// A request is silently ignored while another stunt is set or the road point is 250 units or more
// away, so code that chains stunts calls Stop first. Mode 7 then keeps AnalizeSituation from
// choosing something else.
void CUnitAI::Stunt(int kind) {
    XTRY
    if (m_iStunt != 0 || !(m_fRoadPointDist < 250.0f)) return;
    m_fStepTime = 0.0f;
    m_iStep = 0;
    m_iStunt = kind;
    ++m_Counters.stunts;
    SetState(2);
    SetMode(7);
    XCATCH("CUnitAI::Stunt")
}

// Goes to step 2 whatever the current step is, so it suits only the exit from step 1.
void CUnitAI::NextStuntStep(float duration, float spread) {
    m_iStep = 2;
    m_fStepTime = 0.0f;
    m_fStepDuration = Spread(duration, spread);
}

D3DXVECTOR3 CUnitAI::StuntAim(CGliderObj*) {
    IGliderObj* tg = m_pTarget ? m_pTarget->Object() : nullptr;
    if (tg) return PlaceOf(tg);
    // Mirrors the move point through the glider: at 100 with the move point at 130, the aim is 70.
    return 2.0f * Position() - m_vMovePoint;  // the point behind the glider
}

void CUnitAI::ProcessStunt(float dt) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    m_fStepTime += dt;
    // The move point is worked out again before each step because StuntStep7 overwrites it with
    // the bonus position and StuntAim mirrors it; both expect the road point here.
    CalcMovePoint(-1.0f);
    if (m_fRoadPointDist > 250.0f) {
        g->Breaks(0.0f);
        FollowRoad();
        return;
    }
    switch (m_iStunt) {
    case 1: StuntStep1(dt, g); break;
    case 2: StuntStep2(dt, g); break;
    case 3: StuntStep3(dt, g); break;
    case 5: StuntStep5(dt, g); break;
    case 7: StuntStep7(dt, g); break;
    default: break;
    }
    XCATCH("CUnitAI::ProcessStunt")
}

// Fire back: turn about (stunt 3), reverse firing at the target, then rejoin the road.
void CUnitAI::StuntStep1(float, CGliderObj* g) {
    XTRY
    FindTarget();
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    const D3DXVECTOR3 pos = Position();
    const float full = m_Skill[kSkillFullThrottle];
    switch (m_iStep) {
    case 0:
        // The return point is noted before the turn begins. StuntStep3 reads it when the turn is
        // over and resumes this stunt at step 1, the reverse-firing step.
        m_iPendingStunt = 1;
        m_iPendingStep = 1;
        Stop();
        Stunt(3);
        break;
    case 1:
        if (m_fStepTime < m_fStepDuration) {
            // The throttle skill is squared, so reversing is gentler than full throttle for a
            // skill below 1: 0.8 gives -0.64.
            g->Traction(-full * full);
            if (IGliderObj* tg = m_pTarget ? m_pTarget->Object() : nullptr) {
                const D3DXVECTOR3 at = PlaceOf(tg);
                TurnTo(at.x, at.y, at.z);
                if (Vec3Dot(F, UnitVec(at - pos)) > 0.95f) g->Fire(0, 1.0f, 0.0f);
            }
        } else {
            NextStuntStep(2.0f, 0.2f);
        }
        break;
    case 2:
        if (m_fStepTime < m_fStepDuration) {
            CalcTurn();
            // More than about 45 degrees off the road point the glider only strafes; closer than
            // that it uses the fuller set of alignment flags.
            Alignment(Vec3Dot(F, UnitVec(m_vMovePoint - pos)) < 0.7f ? kAlignStrafe : 15, D3DXVECTOR3(0, 0, 0));
        } else {
            m_iStep = 3;
            m_fStepTime = 0.0f;
            if (SkillTest(500, false) && m_fSinceJump > 4.0f) Jump(g);
        }
        break;
    default:
        g->Breaks(0.0f);
        FollowRoad();
        break;
    }
    XCATCH("Part 1")
}

// Turn and go.
void CUnitAI::StuntStep2(float, CGliderObj* g) {
    XTRY
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    const D3DXVECTOR3 pos = Position();
    // The aim is worked out on each call, so the turn follows a target that moves.
    const D3DXVECTOR3 P = StuntAim(g);
    const float facing = Vec3Dot(F, UnitVec(P - pos));
    switch (m_iStep) {
    case 0:
        m_iStep = 1;
        m_fStepTime = 0.0f;
        m_fStepDuration = Spread(1.0f, 0.1f);
        break;
    case 1:
        g->Breaks(0.0f);
        Alignment(kAlignStrafe, P - pos);
        TurnTo(P.x, P.y, P.z);
        // Facing within about 26 degrees ends the turn. The time limit ends it too, so a target
        // that can't be faced doesn't hold the stunt here.
        if (facing >= 0.9f || m_fStepTime > m_fStepDuration) NextStuntStep(2.5f, 0.25f);
        break;
    default:
        if (m_fStepTime < m_fStepDuration) {
            TurnTo(P.x, P.y, P.z);
            g->Breaks(0.0f);
            Alignment(facing < 0.7f ? kAlignStrafe : kAlignStrafe + kAlignGas, D3DXVECTOR3(0, 0, 0));
        } else {
            g->Traction(m_Skill[kSkillFullThrottle]);
            g->Breaks(0.0f);
            FollowRoad();
        }
        break;
    }
    XCATCH("Part 2")
}

// Turn about; resumes a pending stunt (fire back) at its pending step.
void CUnitAI::StuntStep3(float, CGliderObj* g) {
    XTRY
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    const D3DXVECTOR3 pos = Position();
    switch (m_iStep) {
    case 0:
        m_iStep = 1;
        m_fStepTime = 0.0f;
        m_fStepDuration = Spread(2.0f, 0.2f);
        break;
    case 1: {
        const D3DXVECTOR3 P = StuntAim(g);
        g->Breaks(0.0f);
        Alignment(kAlignStrafe, D3DXVECTOR3(0, 0, 0));
        TurnTo(P.x, P.y, P.z);
        if (Vec3Dot(F, UnitVec(P - pos)) >= 0.9f || m_fStepTime > m_fStepDuration) NextStuntStep(2.5f, 0.25f);
        break;
    }
    default:
        if (m_fStepTime < m_fStepDuration) {
            D3DXVECTOR3 P;
            IGliderObj* tg = m_pTarget ? m_pTarget->Object() : nullptr;
            // With a target the aim is 10 units in front of its nose, otherwise the point mirrored
            // behind the glider.
            P = tg ? PlaceOf(tg) + 10.0f * ForwardOf(tg) : 2.0f * pos - m_vMovePoint;
            TurnTo(P.x, P.y, P.z);
            g->Breaks(0.0f);
            Alignment(Vec3Dot(F, UnitVec(P - pos)) < 0.7f ? kAlignStrafe : kAlignStrafe + kAlignGas,
                      D3DXVECTOR3(0, 0, 0));
        } else if (m_iPendingStunt != 0) {
            // The pending stunt is taken up once: cleared here so that its own end in
            // FollowRoad does not start it a second time.
            const int pending = m_iPendingStunt, step = m_iPendingStep;
            m_iPendingStunt = m_iPendingStep = 0;
            Stop();
            Stunt(pending);
            // The step is set after Stunt, which resets it to 0; in the other order the resumed
            // stunt would begin again with another turn.
            m_iStep = step;
            m_fStepTime = 0.0f;
            m_fStepDuration = Spread(3.0f, 0.3f);
        } else {
            Log("stunt complete");
            g->Breaks(0.0f);
            FollowRoad();
        }
        break;
    }
    XCATCH("Part 3")
}

// The race start and after a respawn: full boost along the road.
void CUnitAI::StuntStep5(float, CGliderObj* g) {
    XTRY
    const float maxF = m_Skill[kSkillMaxSpeedFactor];
    if (m_iStep == 0) {
        MoveTo(m_vMovePoint);
        g->Traction(maxF);
        m_iStep = 1;
        m_fStepTime = 0.0f;
        // The boost lasts 2.25 to 2.75, counted from this first step.
        m_fStepDuration = Spread(2.5f, 0.25f);
    } else if (m_fStepTime < m_fStepDuration) {
        MoveTo(m_vMovePoint);
        g->Traction(maxF);
    } else {
        FollowRoad();
    }
    XCATCH("Part 4")
}

// Pick up the chosen bonus while it lies ahead and the road goes on that way.
void CUnitAI::StuntStep7(float, CGliderObj* g) {
    XTRY
    if (!m_pBonus) {
        FollowRoad();
        return;
    }
    // ProcessStunt has just refreshed the road point; it is kept for the direction test before the
    // bonus takes its place.
    const D3DXVECTOR3 roadPoint = m_vMovePoint;
    const D3DXVECTOR3 at = m_pBonus->GetPosition();
    m_vMovePoint = at;
    auto* bonus = dynamic_cast<CBonusObj*>(m_pBonus);
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    const D3DXVECTOR3 pos = Position();
    // The pickup is given up when the bonus is in state 1, lies behind the glider, or the road
    // point is more than about 32 degrees off the nose. The negated comparisons also give up on a
    // NaN.
    if ((bonus && bonus->nState == 1) || !(Vec3Dot(at - pos, F) >= 0.0f) ||
        !(Vec3Dot(F, UnitVec(roadPoint - pos)) >= 0.85f)) {
        // The bonus is released before road following resumes, so no stale choice stays behind.
        SetBonus(nullptr);
        FollowRoad();
        return;
    }
    MoveTo(at);
    XCATCH("Picking Bonus")
}
