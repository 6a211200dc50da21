// CUnitAI road following: the move point ahead on the road, turning and the catch-up speed
// law, the corrective inputs, barrier jumps, upturn recovery and the parked glider's move.
// F, U and R are the glider's forward, up and lateral axes; R is the axis a positive strafe
// input pushes against (the glider's left axis), so a point at +R needs a negative strafe.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/NetStream.h"
#include "objects/UnitAI.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "physics/IPhysEngine.h"
#include "physics/IShape.h"
#include "physics/LevityEngine.h"
#include "track/IRoadEngine.h"

namespace {

float Clamp1(float x) { return std::max(-1.0f, std::min(1.0f, x)); }

D3DXVECTOR3 UnitOf(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    Vec3Normalize(v, out);
    return out;
}

// Argument order sets the sign: swapping a and b flips the result, and with it the side MoveTo and
// FakeTurn steer to.
D3DXVECTOR3 CrossOf(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    Vec3Cross(a, b, out);
    return out;
}

// The equipment's turn angle in radians, brought into 0..360 degrees first.
float TurnAngle(CMechEqp* eqp) {
    // Without equipment 45 degrees is used. One turn at most is added or taken off, so -90 becomes
    // 270.
    float deg = eqp ? eqp->config.h.Rotate : 45.0f;
    if (deg < 0.0f) deg += 360.0f;
    else if (deg > 360.0f) deg -= 360.0f;
    return deg * 0.017453292f;
}

// A parked or bodiless glider counts as at rest, so callers need no null check of their own before
// taking a speed.
D3DXVECTOR3 BodyVelocity(CGliderObj* g) {
    return g && g->body && !g->stopped ? g->body->GetVelocity() : D3DXVECTOR3(0, 0, 0);
}

}  // namespace

// While the body is driven by the physics its transform is the current place; a parked glider, or
// one with a disabled body, answers with the object's own position.
D3DXVECTOR3 CUnitAI::Position() {
    CGliderObj* g = Glider();
    if (!g) return D3DXVECTOR3(0, 0, 0);
    if (!g->stopped && g->body && g->body->IsEnabled()) return g->body->GetTransform().position;
    return g->GetPosition();
}

void CUnitAI::Jump(CGliderObj* g) {
    // Restarting this clock is what holds BarrierScan back for the next 4 seconds.
    m_fSinceJump = 0.0f;
    ++m_Counters.jumps;
    g->Jump(m_Skill[kSkillSteeringInput]);
}

// One frame of driving. The move point is computed before the mode handlers because they steer by
// it, and a parked glider takes the VirtualMove path without touching any control input.
void CUnitAI::ProcessMove(float dt) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    if (g->IsStopped()) {
        VirtualMove(dt);
        return;
    }
    // Releases the brake that Alignment may have set in the frame before; without this it would
    // stay on.
    g->Breaks(0.0f);
    CalcMovePoint(-1.0f);
    CheckUpturn(dt);
    switch (m_iMode) {
    case 1: ProcessMoveRun(dt); break;
    case 2: ProcessMoveGlideAway(dt); break;
    case 3: ProcessMoveSpeed(dt); break;
    case 4: ProcessMoveSmart(dt); break;
    case 5: ProcessMoveAttack(dt); break;
    case 6: ProcessMoveDisturb(dt); break;
    case 7: ProcessStunt(dt); break;
    case 9: ProcessMoveTurnOnly(dt); break;
    // Other modes, such as 0, give no steering of their own, but upturn recovery and the barrier
    // scan still run.
    default: break;
    }
    // Some mode handlers have already scanned this frame. A second jump cannot follow, since the
    // first one reset m_fSinceJump.
    BarrierScan();
    XCATCH("CUnitAI::ProcessMove")
}

// Puts the move point L units further along the road, crossing into the next sector if needed. A
// negative L asks for a distance picked from the speed. For a parked glider L is the real step,
// and the new place is stored as its road position.
void CUnitAI::CalcMovePoint(float L) {
    XTRY
    CGliderObj* g = Glider();
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    if (!g || !road) return;
    const bool stopped = g->IsStopped();
    if (!stopped && !g->CheckCurrentSegment()) return;
    const int count = road->GetSectorCount();
    int c = 0;
    float p = 0.0f;
    if (stopped) g->GetSavedRoadPosition(c, p);
    else c = g->GetSegment(), p = g->GetRoadOffset();
    if (c < 0 || c >= count) return;
    float len = road->GetLengthSector(c);
    const D3DXVECTOR3 pos = Position();
    if (m_iChosenSector >= count) m_iChosenSector = -1;
    // The glider is in a sector that is neither the branch chosen earlier nor directly before it.
    // The choice is dropped if its road is over 250 units further away than the current one: at
    // 400 against 100 it goes, at 300 it stays and replaces the current sector.
    if (m_iChosenSector >= 0 && m_iChosenSector != c && !stopped) {
        int a = -1, b = -1;
        road->GetNextSectors(c, a, b);
        if (m_iChosenSector != a && m_iChosenSector != b) {
            D3DXVECTOR3 onChosen, onCurrent;
            road->GetNearPointFromCoord(onChosen, pos, m_iChosenSector, -1.0f);
            road->GetNearPointFromCoord(onCurrent, pos, c, -1.0f);
            if (Vec3Length(onChosen - pos) > Vec3Length(onCurrent - pos) + 250.0f) {
                m_iChosenSector = -1;
            } else {
                c = m_iChosenSector;
                len = road->GetLengthSector(c);
                // The road point has to follow the switch of sector, as Alignment centres the
                // glider on it.
                road->GetCoordFromPosition(m_vRoadPoint, g->GetRoadOffset(), c, false);
            }
        }
    }
    // p is a fraction of the sector. With a length of 1000, p 0.9 and L 300, 100 units are left,
    // so the point lies 200 units into the next sector.
    const float done = p * len;
    const float left = len - done;
    // About one second of travel, kept within 100 to 500 units so that a slow glider still looks
    // ahead and a fast one doesn't cut too far.
    if (L < 0.0f) L = std::max(100.0f, std::min(500.0f, Vec3Length(BodyVelocity(g))));
    int n = c;
    float distance = done + L;
    if (!(L < left)) {
        int a = -1, b = -1;
        road->GetNextSectors(c, a, b);
        if (a >= count) a = -1;
        if (b >= count) b = -1;
        if (a < 0 && b < 0) {
            // A dead end is marked here and turned into a jump to the start sector below.
            n = -1;
        } else if (a < 0 || b < 0) {
            n = a >= 0 ? a : b;
            // With a single way on there is nothing to remember, and an old choice would mislead
            // the check above.
            m_iChosenSector = -1;
        } else if (m_iChosenSector == a || m_iChosenSector == b) {
            n = m_iChosenSector;
        } else {
            D3DXVECTOR3 L3, U, F, na, nb;
            g->Axes(L3, U, F);
            road->GetNearPointFromCoord(na, pos, a, -1.0f);
            road->GetNearPointFromCoord(nb, pos, b, -1.0f);
            const float sa = std::fabs(Vec3Dot(L3, pos - na));
            const float sb = std::fabs(Vec3Dot(L3, pos - nb));
            // The further the glider is sideways from one branch, the likelier the other. With sa
            // 30 and sb 10, a draw below 30 out of 40 takes b, the nearer one. The result is
            // stored so that later frames keep to it instead of drawing again.
            n = GetRandom()->RandF(sa + sb) < sa ? b : a;
            m_iChosenSector = n;
        }
        bool lap = false;
        if (n < 0) {
            CWorld* world = g_WorldLinks.pWorld;
            // Past the last lap the move point stays where it was.
            if (world && g->GetLap() > world->m_iLapCount) return;
            // Laps are counted here for parked gliders only; a driven one just gets its aim point
            // moved to the start.
            lap = stopped && c == road->GetFinishSector();
            n = road->GetStartSector();
        } else {
            // A finish sector linked back to the start: a parked glider leaving it has lapped.
            lap = stopped && c == road->GetFinishSector() && n == road->GetStartSector();
        }
        if (n < 0 || n >= count) return;
        if (lap) g->AddCircle();
        distance = std::max(L - left, 0.0f);
    }
    const float lenN = road->GetLengthSector(n);
    // At most one sector border is crossed per call: a rest of 200 units in a sector of 150 stops
    // at its end. A sector without length gives 0 instead of a division by zero.
    const float fraction = lenN > 0.0f ? std::min(distance / lenN, 1.0f) : 0.0f;
    road->GetCoordFromPosition(m_vMovePoint, fraction, n, false);
    m_vMovePoint.z += 15.0f;
    if (stopped) {
        // A parked glider's next fork is drawn afresh. Its road direction isn't updated here;
        // VirtualMove reads the stored place back and finds the direction itself.
        m_iChosenSector = -1;
        g->SetRoadPosition(n, fraction);
        return;
    }
    D3DXVECTOR3 dir;
    road->GetDirectionFromPosition(dir, fraction, n);
    m_vRoadDir = UnitOf(dir);
    XCATCH("CUnitAI::CalcMovePoint")
}

void CUnitAI::CalcTurn() {
    XTRY
    CGliderObj* g = Glider();
    if (!g || !g->body) return;
    const float speed = Vec3Length(BodyVelocity(g));
    // At speed and near the road the aim is 100 units along the road's direction from the glider
    // itself, which keeps it parallel to the road. When slow, 250 units or more off, or without a
    // known direction, it heads for the move point instead.
    if (speed < 50.0f || m_fRoadPointDist >= 250.0f || Vec3LengthSq(m_vRoadDir) == 0.0f) m_vTurnPoint = m_vMovePoint;
    else m_vTurnPoint = Position() + 100.0f * m_vRoadDir;
    TurnTo(m_vTurnPoint.x, m_vTurnPoint.y, m_vTurnPoint.z);
    XCATCH("CUnitAI::CalcTurn")
}

void CUnitAI::TurnTo(float x, float y, float z) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    const D3DXVECTOR3 d = D3DXVECTOR3(x, y, z) - Position();
    const float dist = Vec3Length(d);
    // Too close to give a direction; the turn input is left as it is.
    if (dist < 0.1f) return;
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    // The sine of the angle between nose and target, from their horizontal parts; a positive angle
    // gives a positive TurnLeft input.
    const float a = std::asin(Clamp1(F.y * d.x / dist - F.x * d.y / dist));
    const float m = TurnAngle(GetMechEqp()) * m_Skill[kSkillSteeringInput];
    if (std::isnan(a) || std::isnan(m)) return;
    // Beyond the limit m the input is full, within it proportional. With m 0.8, an angle of 0.2
    // gives 0.125 and one just under 0.8 gives about 0.5, so the input steps up to 1 at the limit.
    if (std::fabs(a) > m || m <= 0.0f) g->TurnLeft(a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f));
    else g->TurnLeft(a / (2.0f * m));
    XCATCH("CUnitAI::TurnTo")
}

// Sets both turn and throttle for reaching a point. Strafing is left to Alignment, which
// ProcessMoveTurnOnly calls afterwards.
void CUnitAI::MoveTo(const D3DXVECTOR3& point) {
    XTRY
    CGliderObj* g = Glider();
    if (!g || !g->body) return;
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    const D3DXVECTOR3 v = BodyVelocity(g);
    const float speed = Vec3Length(v);
    // Yaw rate about the up axis, negated like e1 and e2 so that the rate and the errors can be
    // compared by sign.
    const float omega = -Vec3Dot(U, g->body->GetAngularVelocity());
    const D3DXVECTOR3 d = point - Position();
    const D3DXVECTOR3 dh = UnitOf(d);
    const float dist = Vec3Length(d);
    const D3DXVECTOR3 vh = UnitOf(v);
    // e1 is the error of the nose, e2 that of the actual course. A slow glider steers by its nose,
    // a fast one by where it is really sliding; with blend limits of 100 and 300, a speed of 200
    // uses the mean of both.
    const float e1 = -std::atan2(Vec3Dot(CrossOf(F, dh), U), Vec3Dot(F, dh));
    const float e2 = -std::atan2(Vec3Dot(CrossOf(vh, dh), U), Vec3Dot(vh, dh));
    const float low = m_Steer[kSteerLowBlend], high = m_Steer[kSteerHighBlend];
    float e;
    if (speed < low) e = e1;
    else if (speed > high || high <= low) e = e2;
    else e = e1 + (e2 - e1) * (speed - low) / (high - low);
    float turn;
    // Counter-steers once the remaining error is small against the square of the yaw rate, or when
    // the present rate would soon carry the nose past the point. The factor 100 makes this nearly
    // a switch: a rate of 0.02 already gives full opposite input after clamping.
    if (std::fabs(e) < m_Steer[kSteerYawDamping] * omega * omega ||
        (std::fabs(e1) < m_Steer[kSteerSmallAngle] && (e1 - omega * m_Steer[kSteerYawLead]) * e2 < 0.0f))
        turn = -100.0f * omega;
    else
        turn = e * m_Steer[kSteerTurnGain];
    turn = Clamp1(turn);
    // Allowed speed: a glider turning hard, or far off course, must slow to make the point.
    const float r = std::fabs(omega * m_Steer[kSteerYawBraking]);
    CMechEqp* eqp = GetMechEqp();
    const float modValue = eqp ? eqp->mods.GetPhysValue(3) : 0.0f;
    // Grows with the turn angle and, more slowly, with speed: at speed 300 the root is 2, so 45
    // degrees and no modifier give about 4.7.
    const float k = (modValue + 1.0f) * std::sqrt(0.01f * speed + 1.0f) * TurnAngle(eqp) * 3.0f;
    float allowed = 20000.0f;
    // No turn rate (k <= 0) would divide by zero: no limit then, rather than NaN inputs.
    if (k > 0.0f && std::isfinite(k)) {
        const float t = r * r + 2.0f * std::fabs(e) * k;
        const float q = (t * t - r) / k;
        const float scale = q * m_Steer[kSteerStoppingScale];
        // A tiny q or a scale that isn't positive keeps the 20000 set above, in practice no limit.
        if (!(q < 0.01f) && scale > 0.0f) allowed = dist / scale;
    }
    float f = GetSpeedFactor();
    if (f > 1.5f) f = 2.0f;
    float throttle;
    // Between the allowed speed and the reverse limit the glider coasts. With 200 allowed and a
    // limit of 300, it coasts at 250 and reverses at 350.
    if (speed <= allowed) throttle = f;
    else if (speed <= m_Steer[kSteerReverseLimit]) throttle = 0.0f;
    else throttle = -1.0f;
    g->Traction(throttle);
    g->TurnLeft(turn);
    XCATCH("CUnitAI::MoveTo")
}

// Catch-up law: 1 in the middle band, rising to the maximum as the player's lead grows and falling
// to the minimum as the player drops behind. A live network race ignores the lead, and a running
// boost overrides it.
float CUnitAI::GetSpeedFactor() {
    const float* k = m_Skill;
    const float maxF = k[kSkillMaxSpeedFactor];
    if (CWorld::StreamMode() == kNetLive) return maxF;
    if (m_fBoostTime > 0.0f) return k[kSkillBoostFactor];
    const float lead = m_fPlayerLead;
    const float cs = k[kSkillCatchUpStart], cf = k[kSkillCatchUpFull];
    if (lead > cf) return maxF;
    // With start 100, full 500 and maximum 1.4, a lead of 300 gives 1.2. The tests before it
    // ensure cf is above cs, so the divisor is positive.
    if (lead > cs && lead <= cf) return 1.0f + (lead - cs) * (maxF - 1.0f) / (cf - cs);
    const float ss = k[kSkillSlowDownStart], sf = k[kSkillSlowDownFull], minF = k[kSkillMinSpeedFactor];
    if (lead < sf) return minF;
    if (lead > ss) return 1.0f;
    // Guards the division below. With start -100, full -500 and minimum 0.6, a lead of -300 gives
    // 0.8.
    if (ss <= sf) return 1.0f;
    return minF + (1.0f - minF) * (lead - sf) / (ss - sf);
}

// Adds up corrective inputs chosen by flags. A zero vector means the direction to the move point.
// Gas goes out at once; the strafe parts are summed first, then limited and sent together.
void CUnitAI::Alignment(int flags, const D3DXVECTOR3& vector) {
    XTRY
    CGliderObj* g = Glider();
    if (!g || !g->body) return;
    D3DXVECTOR3 R, U, F;
    g->Axes(R, U, F);
    const D3DXVECTOR3 pos = Position();
    const D3DXVECTOR3 n = UnitOf(Vec3LengthSq(vector) > 0.0f ? vector : m_vMovePoint - pos);
    const float fwd = Vec3Dot(n, F), side = Vec3Dot(n, R);
    const D3DXVECTOR3 v = BodyVelocity(g);
    const float speed = Vec3Length(v);
    const float steer = m_Skill[kSkillSteeringInput], full = m_Skill[kSkillFullThrottle];
    const float Ft = g->GetTractionForce(full), Fs = g->GetStrafeForce(steer);
    float strafe = 0.0f;
    const bool trace = g_bUnitAITrace;
    std::string applied;
    auto note = [&](const char* what) {
        if (!trace) return;
        applied += applied.empty() ? "Align: " : " & ";
        applied += what;
    };
    // A glider without traction or strafe force gives ratio 0, not a NaN input.
    if (flags & kAlignGas) {
        // Gas and strafe are scaled against each other so that the stronger axis gets the smaller
        // input: traction force 200 and strafe force 100 give 0.5 forward and a full 1 sideways.
        g->Traction(std::min(Ft != 0.0f ? Fs / Ft : 0.0f, full) * fwd);
        note("Gas");
    }
    if (flags & kAlignStrafe) {
        strafe = -std::min(Fs != 0.0f ? Ft / Fs : 0.0f, 1.0f) * side;
        note("Strafe");
    }
    const float centring = m_Skill[kSkillCentring];
    // Unless forced, centring waits until the glider is further than 10 / centring from the road
    // point: 20 units for a skill of 0.5. The test for centring > 0 also protects that division.
    if ((flags & kAlignCenter) && speed > 100.0f &&
        ((flags & kAlignForceCenter) || (centring > 0.0f && 10.0f / centring < m_fRoadPointDist))) {
        const float e = Vec3Dot(m_vRoadPoint - pos, R);
        const float vl = Vec3Dot(v, R);
        const float mass = g->body->GetMass();
        // Turns a sideways offset into the highest sideways speed still allowed. If Fs over mass
        // is 400, c is 4, so 10 units off the line permits a speed of 40.
        const float c = mass > 0.0f && Fs > 0.0f ? 2.0f * std::sqrt(Fs / (mass * 100.0f)) : 0.0f;
        float u;
        if (std::fabs(vl) < std::fabs(e) * c) {
            // Below that speed the glider is pushed towards the line, with full input from 10
            // units off.
            u = Clamp1(e * 0.1f);
        } else if (std::fabs(vl) <= 2.0f) {
            u = 0.0f;
        } else {
            const float w = std::fabs(c * e);
            // Too fast sideways: the push goes against the motion, so that the glider doesn't
            // shoot across the line.
            u = w > 0.0f ? Clamp1(-vl / w) : (vl > 0.0f ? -1.0f : 1.0f);
        }
        strafe -= u * steer;
        note("Center");
    }
    if ((flags & kAlignAntiDrift) && speed > 200.0f) {
        // Drift towards +R needs a positive strafe, since that input pushes against R.
        strafe += Vec3Dot(R, UnitOf(v - speed * F));
        note("AntiDrift");
    }
    if (m_fRoadPointDist > 250.0f && SkillTest(50, false)) {
        g->Breaks(0.9f);
        note("Break");
    }
    // The gain is applied after the limit, so the value sent may exceed the steering skill if the
    // gain is above 1.
    strafe = std::max(-steer, std::min(steer, strafe)) * m_Steer[kSteerStrafeGain];
    if (strafe != 0.0f && std::isfinite(strafe)) g->StrafeLeft(strafe);
    if (trace && !applied.empty()) Log(applied.c_str());
    XCATCH("CUnitAI::Alignment")
}

// Looks along the velocity for an obstacle and jumps when impact is close. The scan is skipped
// unless SkillTest passes and the last jump was over 4 seconds ago.
void CUnitAI::BarrierScan() {
    XTRY
    CGliderObj* g = Glider();
    if (!g || !g->body || !SkillTest(15, false) || !(m_fSinceJump > 4.0f)) return;
    IPhysEngine* physics = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetPhysEngine() : nullptr;
    if (!physics) return;
    const D3DXVECTOR3 v = BodyVelocity(g);
    const float speed = Vec3Length(v);
    const D3DXVECTOR3 dir = UnitOf(v);
    // Half a second of travel plus 20 units: 170 at speed 300.
    const float len = 0.5f * speed + 20.0f;
    const D3DXVECTOR3 pos = Position();
    D3DXVECTOR3 P, normal;
    IShape* shape = nullptr;
    // Collision masks -2 (the way ahead) and 0 (the way over) as the physics engine reads them:
    // mask 0 lets no body through, so the way over is always free.
    if (!physics->RayCollisionFirst(pos, dir, len, 10.0f, &P, &normal, 0, &shape, g->body, -2, 0, -1)) return;
    m_iJumpDecision = -1;
    D3DXVECTOR3 other(0, 0, 0);
    if (shape && shape->GetOwner()) other = shape->GetOwner()->GetVelocity();
    // The obstacle may be moving too, so the time to impact comes from the relative velocity. A
    // gap of 30 closing at 300 gives 0.1 and passes the 0.2 limit; a gap of 80 doesn't.
    const D3DXVECTOR3 rv = v - other;
    const float rv2 = Vec3LengthSq(rv);
    if (rv2 > 1.0f) {
        const float contact = Vec3Dot(P - pos, rv) / rv2;
        if (contact > 0.0f && contact < 0.2f && m_fSinceJump > 4.0f) {
            D3DXVECTOR3 L, U, F;
            g->Axes(L, U, F);
            const D3DXVECTOR3 over = UnitOf(pos + len * dir + 20.0f * U - pos);
            D3DXVECTOR3 P2, n2;
            IShape* s2 = nullptr;
            if (!physics->RayCollisionFirst(pos, over, len, 10.0f, &P2, &n2, 0, &s2, g->body, 0, 0, -1))
                m_iJumpDecision = 0;
        }
    }
    // The distance matters for oncoming obstacles: at speed 300, one closing at 600 from 110 units
    // is 0.18 seconds away, yet beyond half the ray (85), so no jump happens yet.
    if (m_iJumpDecision == 0 && Vec3Length(P - pos) < 0.5f * len) {
        Log("Jump over barrier");
        Jump(g);
    }
    m_iJumpDecision = -1;
    XCATCH("CUnitAI::BarrierScan")
}

// Respawns a glider that is upside down or nearly still for over 2 seconds, both at once for any
// time, or below -1000 in height.
void CUnitAI::CheckUpturn(float dt) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    D3DXVECTOR3 lift(0, 0, 0);
    for (int i = 0; i < g->levityCount && i < CGliderObj::kMaxLevity; ++i)
        if (g->levityEngines[i]) lift += *g->levityEngines[i]->GetLiftDirection();
    // Compares the up axis with the summed lift of the engines; zero or less counts as upturned,
    // which includes a glider without engines.
    const float u = Vec3Dot(U, lift);
    const float speed = Vec3Length(BodyVelocity(g));
    if (u > 0.0f) m_fUpsideDown = 0.0f;
    else m_fUpsideDown += dt;
    if (speed >= 20.0f) m_fSlowTime = 0.0f;
    else m_fSlowTime += dt;
    if (m_fUpsideDown > 2.0f || m_fSlowTime > 2.0f || (u <= 0.0f && speed < 20.0f) || Position().z < -1000.0f) {
        // The old branch choice may not fit the place of respawn, and cleared clocks give the
        // glider a new 2 seconds before the next recovery.
        m_iChosenSector = -1;
        m_fUpsideDown = m_fSlowTime = 0.0f;
        ++m_Counters.respawns;
        g->Respawn(0);
    }
    XCATCH("CUnitAI::CheckUpturn")
}

void CUnitAI::VirtualMove(float dt) {
    XTRY
    CGliderObj* g = Glider();
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    if (!g || !road || !g->IsStopped() || !g->CheckCurrentSegment()) return;
    // The glider's average speed in this race so far; 500 stands in until there is enough time to
    // divide by.
    const float rate = m_fRaceTime > 0.1f ? m_fCovered / m_fRaceTime : 500.0f;
    const float blend = m_Skill[kSkillStoppedBlend];
    float f = GetSpeedFactor();
    // The blend softens the catch-up factor: 1.4 with a blend of 0.5 becomes 1.2.
    if (f > 0.0f) f = (f - 1.0f) * blend + 1.0f;
    // Without a player glider the player counts as at rest.
    IGliderObj* player = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetPlayerGlider() : nullptr;
    const float playerSpeed = player ? player->GetVelocity() : 0.0f;
    // Limits the step by the player's speed: maximum factor 1.4, blend 0.5 and a player at 300
    // allow 360. The minimum is applied after this, so it holds even when the player stands still.
    float step = std::min(rate * f, (blend * (m_Skill[kSkillMaxSpeedFactor] - 1.0f) + 1.0f) * playerSpeed);
    step = std::max(step, m_Skill[kSkillMinStoppedSpeed]);
    if (!std::isfinite(step)) step = m_Skill[kSkillMinStoppedSpeed];
    // The step must not be negative, as CalcMovePoint would then pick its own look-ahead distance.
    // The call also stores the new road position that is read back below.
    CalcMovePoint(step * dt);
    g->SetPosition(m_vMovePoint);
    int s = 0;
    float o = 0.0f;
    g->GetSavedRoadPosition(s, o);
    if (s < 0 || s >= road->GetSectorCount()) return;
    D3DXVECTOR3 dir;
    road->GetDirectionFromPosition(dir, o, s);
    if (Vec3LengthSq(dir) > 0.0f) g->SetDirection(UnitOf(dir));
    XCATCH("CUnitAI::VirtualMove")
}

void CUnitAI::ProcessMoveTurnOnly(float) {
    XTRY
    MoveTo(m_vMovePoint);
    // No gas flag here: it would overwrite the throttle MoveTo has just set.
    Alignment(kAlignCenter + kAlignAntiDrift, D3DXVECTOR3(0, 0, 0));
    XCATCH("CUnitAI::ProcessMoveTurnOnly")
}

void CUnitAI::ProcessMoveRun(float) {
    XTRY
    CGliderObj* g = Glider();
    if (!g) return;
    CalcTurn();
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    int flags = kAlignCenter;
    // 0.95 is the cosine of about 18 degrees. Within that the glider only centres itself; beyond
    // it, skill tests decide whether strafe and gas (7) and anti-drift join in.
    if (Vec3Dot(F, UnitOf(m_vTurnPoint - Position())) < 0.95f) {
        flags = SkillTest(19, true) ? 7 : 4;
        if (SkillTest(41, true)) flags += kAlignAntiDrift;
    }
    Alignment(flags, D3DXVECTOR3(0, 0, 0));
    // Full throttle only if Alignment didn't set the gas itself, or its value would be lost.
    if (!(flags & kAlignGas)) g->Traction(m_Skill[kSkillFullThrottle]);
    BarrierScan();
    XCATCH("CUnitAI::ProcessMoveRun")
}

void CUnitAI::ProcessMoveSpeed(float) {
    XTRY
    CalcTurn();
    const float full = m_Skill[kSkillFullThrottle];
    // Alignment reads the throttle from the skill block, so it is raised for this call and put
    // back after it; otherwise it would grow every frame. 1.0 becomes 1.35, while 1.2 is capped at
    // 1.5.
    m_Skill[kSkillFullThrottle] = std::min(1.35f * full, 1.5f);
    // 15 is strafe, gas, centring and anti-drift; 31 also forces centring whatever the distance to
    // the road point.
    Alignment(SkillTest(20, true) ? 31 : 15, D3DXVECTOR3(0, 0, 0));
    m_Skill[kSkillFullThrottle] = full;
    BarrierScan();
    XCATCH("CUnitAI::ProcessMoveSpeed")
}

void CUnitAI::ProcessMoveSmart(float) {
    XTRY
    CalcTurn();
    const float full = m_Skill[kSkillFullThrottle];
    // Lowered for the one call only; left in place, the throttle would shrink by 15 percent each
    // frame.
    m_Skill[kSkillFullThrottle] = 0.85f * full;
    Alignment(SkillTest(20, true) ? 31 : 15, D3DXVECTOR3(0, 0, 0));
    m_Skill[kSkillFullThrottle] = full;
    BarrierScan();
    XCATCH("CUnitAI::ProcessMoveSmart")
}

void CUnitAI::FakeTurn() {
    XTRY
    CGliderObj* g = Glider();
    if (!g || std::fabs(g->strafeInput) <= 0.2f) return;
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    const D3DXVECTOR3 vh = UnitOf(BodyVelocity(g));
    const D3DXVECTOR3 to = UnitOf(m_vMovePoint - Position());
    const float sideOfPoint = Vec3Dot(U, CrossOf(vh, to));
    // Copies the strafe input into the turn when the course is over about 18 degrees off the move
    // point and the strafe's sign is opposite to that of the point's side.
    if (sideOfPoint * g->strafeInput < 0.0f && Vec3Dot(vh, to) < 0.95f) g->TurnLeft(g->strafeInput);
    XCATCH("CUnitAI::FakeTurn")
}
