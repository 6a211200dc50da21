// CMoveTrapObj and CMoveTrapManager: kinematic slides, swings and rocking spins.
#include "objects/track/MoveTrap.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/track/TrackObjectUtil.h"
#include "physics/IPhysObject.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

// A movement's length: 0.1 s when its randomised time is 0.
float MoveTime(float value, float random) {
    const float t = RandomScale(value, random);
    // Swing divides by this time, so a 0 would give an infinite angular speed.
    return t == 0.0f ? 0.1f : t;
}

// Slide takes this as its sign of arrival. The comparison with 0 is exact, so a body that still
// creeps counts as moving.
bool Resting(IPhysObject* body) {
    const D3DXVECTOR3 v = body->GetVelocity();
    return D3DXVec3LengthSq(&v) == 0.0f;
}

}  // namespace

// Wraps T into one cycle and finds the first segment whose end lies beyond it. With s1 2, m1 1, s2
// 3 and m2 0 the cycle is 7 long, so T 16.5 wraps to 2.5, which is segment 1 with 0.5 in into.
int MoveTrapClockSegment(float T, float s1, float m1, float s2, float m2, float* into) {
    const float back = m2 != 0.0f ? m2 : m1;
    const float L = s1 + m1 + s2 + back;
    // The negated test refuses a NaN length along with 0 and negative ones.
    if (!(L > 0.0f) || !std::isfinite(L) || !std::isfinite(T)) return -1;
    // Floor keeps a negative T in range too: T -1 in a cycle of 7 gives 6.
    const float a = T - L * std::floor(T / L);
    const float ends[3] = {s1, s1 + m1, s1 + m1 + s2};
    int segment = 3;
    // The strict comparison gives a boundary to the segment that starts there and passes over
    // segments of length 0.
    for (int i = 0; i < 3; ++i)
        if (a < ends[i]) {
            segment = i;
            break;
        }
    if (into) *into = a - (segment == 0 ? 0.0f : ends[segment - 1]);
    return segment;
}

// Turns each axis row by Rodrigues' formula, which needs u at unit length and keeps the rows'
// lengths, so the scale of m survives. At 90 degrees about y the row (1, 0, 0) becomes (0, 0, -1).
D3DXMATRIX MoveTrapTurnedPose(const D3DXMATRIX& m, const D3DXVECTOR3& u, float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    D3DXMATRIX out = m;
    for (int row = 0; row < 3; ++row) {
        const D3DXVECTOR3 r(m.m[row][0], m.m[row][1], m.m[row][2]);
        D3DXVECTOR3 cross;
        D3DXVec3Cross(&cross, &u, &r);
        const D3DXVECTOR3 t = r * c + cross * s + u * (D3DXVec3Dot(&u, &r) * (1.0f - c));
        out.m[row][0] = t.x;
        out.m[row][1] = t.y;
        out.m[row][2] = t.z;
    }
    return out;
}

CMoveTrapManager::CMoveTrapManager() {
    SMoveTrapRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Type, "Type", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, DirectionX, "DirectionX", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, DirectionY, "DirectionY", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, DirectionZ, "DirectionZ", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, MaxAngle, "MaxAngle", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Random, "Random", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, State1Time, "State1Time", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, State2Time, "State2Time", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, MovedStateTime, "MovedStateTime", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, MovedStateTime2, "MovedStateTime2", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, StartSound, "StartSound", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, StopSound, "StopSound", ftNameID));
}

const SMoveTrapRecord* CMoveTrapObj::MoveTrapRecord() const {
    return static_cast<const SMoveTrapRecord*>(static_cast<const void*>(record));
}

void CMoveTrapObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    // Slide measures its targets from this pose and Swing and Rock snap back to it, so errors do
    // not build up from cycle to cycle.
    startMatrix = transform.matrix;
    needsRun = true;
    bodyFollowsActivation = true;
    if (body) {
        body->SetKinematic(true);
        // Run returns early while the body is disabled, so the cycle stands still until it is
        // enabled.
        body->Disable();
        if (ServesNetObjects()) sendsState = true;
    }
    XCATCH("CMoveTrapObj::Init")
}

void CMoveTrapObj::Play(const SNameID& sound) {
    if (!g_pSoundManager || sound.szID[0] == '\0') return;
    SNameID id = sound;
    CGameObj* camera = WorldCameraObject();
    const D3DXVECTOR3 listener = camera ? camera->GetPosition() : GetPosition();
    g_pSoundManager->Play3DMotionless(GetPosition(), id, listener, true);
}

// Puts the body exactly on a pose, dropping the error left by turning it over uneven frames. The
// body must exist, which Run checks before any movement.
void CMoveTrapObj::Snap(const D3DXMATRIX& m) {
    CTransform t;
    t.SetMatrix(&m._11, true);
    body->SetScaledTransform(t);
}

void CMoveTrapObj::ClockLock(const SMoveTrapRecord& r) {
    const float T = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->m_fWorldTime : 0.0f;
    float into = 0.0f;
    const int segment = MoveTrapClockSegment(T, r.State1Time, r.MovedStateTime, r.State2Time, r.MovedStateTime2, &into);
    // Without a cycle the state and timer stay as they are, and the trap runs on its own timer.
    if (segment < 0) return;
    // The state timers count down to their transition, so they take the time left in the
    // segment: the time since it began would end a swing in the frame after it started and
    // start it again in the next, a start and a stop sound every frame.
    const float back = r.MovedStateTime2 != 0.0f ? r.MovedStateTime2 : r.MovedStateTime;
    const float lengths[4] = {r.State1Time, r.MovedStateTime, r.State2Time, back};
    const float left = std::max(0.0f, lengths[segment] - into);
    // A trap one state ahead of the clock has done the segment's work early (a slide whose body
    // came to rest, a timer that ran out a rounding hair before the clock): it waits in that
    // state to the end of the clock's segment after, where doing the transition again would
    // restart the movement and its sound every frame.
    if (state == (segment + 1) % 4) {
        // With lengths 2, 1, 3, 1 and the clock at 2.6, segment 1 has 0.4 left. A trap already in
        // state 2 gets 0.4 + 3 = 3.4, which runs out at 6, where the clock's segment 2 ends.
        timer = left + lengths[state];
        return;
    }
    // Slide and Swing subtract dt after this, so the timer can reach 0 up to a frame before the
    // clock's segment ends. The branch above handles a trap that has run ahead in this way.
    timer = left;
    if (segment != state) {
        // The state before the segment, so that its ordinary transition happens this frame.
        state = (segment + 3) % 4;
        timer = 0.0f;
    }
}

void CMoveTrapObj::Run(float dt) {
    XTRY
    CGameObj::Run(dt);
    const SMoveTrapRecord* r = MoveTrapRecord();
    if (!body || !exists || !r || !body->IsEnabled()) return;
    // Type 3 is left out because Rock keeps its running phase in timer, which the lock would
    // overwrite.
    if (r->Random == 1.0f && r->Type != 3) ClockLock(*r);
    D3DXVECTOR3 d(r->DirectionX, r->DirectionY, r->DirectionZ);
    if (r->Type == 2 || r->Type == 3) {
        D3DXMATRIX rot = startMatrix;
        // The axis is turned by the start pose, so it stays fixed while the trap moves. Dividing
        // by the first row's length removes a uniform scale: at scale 2, (0, 1, 0) becomes (0, 2,
        // 0) and then (0, 1, 0) again. The record's own length is kept, since it sets the speed in
        // Rock and in an endless spin.
        const float s = D3DXVec3Length(reinterpret_cast<const D3DXVECTOR3*>(&startMatrix._11));
        const float k = s > 0.0f ? 1.0f / s : 1.0f;
        rot._41 = rot._42 = rot._43 = 0.0f;
        D3DXVECTOR3 w;
        D3DXVec3TransformNormal(&w, &d, &rot);
        d = w * k;
    }
    switch (r->Type) {
    case 1: Slide(*r, dt); break;
    case 2: Swing(*r, d, dt); break;
    case 3: Rock(*r, d, dt); break;
    default: break;
    }
    XCATCH("CMoveTrapObj::Run")
}

void CMoveTrapObj::Slide(const SMoveTrapRecord& r, float dt) {
    timer = std::max(0.0f, timer - dt);
    const D3DXVECTOR3 start(startMatrix._41, startMatrix._42, startMatrix._43);
    const float back = r.MovedStateTime2 != 0.0f ? r.MovedStateTime2 : r.MovedStateTime;
    switch (state) {
    case 0:
        if (timer != 0.0f) break;
        {
            state = 1;
            const float t = MoveTime(r.MovedStateTime, r.Random);
            const D3DXVECTOR3 local(r.DirectionX, r.DirectionY, r.DirectionZ);
            D3DXVECTOR3 offset;
            D3DXVec3TransformNormal(&offset, &local, &transform.matrix);
            // The target is counted from the start pose, not from where the body stands. The
            // offset has the trap's scale in it, so a direction of length 5 at scale 2 moves it
            // 10.
            body->MoveToPosition(start + offset, t);
            Play(r.StartSound);
        }
        break;
    case 1:
        // A slide ends when its body stops, not when the timer runs out; the timer only measures
        // the two rests.
        if (!Resting(body)) break;
        state = 2;
        timer = RandomScale(r.State2Time, r.Random);
        Play(r.StopSound);
        break;
    case 2:
        if (timer != 0.0f) break;
        state = 3;
        body->MoveToPosition(start, MoveTime(back, r.Random));
        Play(r.StartSound);
        break;
    default:
        if (!Resting(body)) break;
        state = 0;
        timer = RandomScale(r.State1Time, r.Random);
        Play(r.StopSound);
        break;
    }
}

void CMoveTrapObj::Swing(const SMoveTrapRecord& r, const D3DXVECTOR3& d, float dt) {
    // Without an angle to reach, the trap spins endlessly at the speed given by the length of d,
    // with no states and no sounds.
    if (r.MaxAngle == 0.0f) {
        body->SetAngularVelocity(d);
        return;
    }
    timer = std::max(0.0f, timer - dt);
    // Unlike Slide, all four states here wait for the timer, the movements included.
    if (timer != 0.0f) return;
    D3DXVECTOR3 u = d;
    if (D3DXVec3LengthSq(&u) > 0.0f) D3DXVec3Normalize(&u, &u);
    const float back = r.MovedStateTime2 != 0.0f ? r.MovedStateTime2 : r.MovedStateTime;
    switch (state) {
    case 0: {
        state = 1;
        const float t = MoveTime(r.MovedStateTime, r.Random);
        timer = t;
        // The speed covers MaxAngle in exactly t seconds: 90 degrees in 0.5 s is 1.571 / 0.5 =
        // 3.14 radians per second.
        body->SetAngularVelocity(u * (r.MaxAngle * kDegToRad / t));
        Play(r.StartSound);
        break;
    }
    case 1:
        body->SetAngularVelocity(D3DXVECTOR3(0, 0, 0));
        // The far pose is computed from the start pose, so the way back begins at the exact angle
        // whatever the frame times were.
        Snap(MoveTrapTurnedPose(startMatrix, u, r.MaxAngle));
        state = 2;
        timer = RandomScale(r.State2Time, r.Random);
        Play(r.StopSound);
        break;
    case 2: {
        state = 3;
        const float t = MoveTime(back, r.Random);
        timer = t;
        body->SetAngularVelocity(-(u * (r.MaxAngle * kDegToRad / t)));
        Play(r.StartSound);
        break;
    }
    default:
        body->SetAngularVelocity(D3DXVECTOR3(0, 0, 0));
        Snap(startMatrix);
        state = 0;
        timer = RandomScale(r.State1Time, r.Random);
        Play(r.StopSound);
        break;
    }
}

void CMoveTrapObj::Rock(const SMoveTrapRecord& r, const D3DXVECTOR3& d, float dt) {
    const float P = r.MovedStateTime != 0.0f ? r.MovedStateTime : 0.1f;
    const float before = timer;
    timer += dt;
    // True once the timer passes into a new period: with P 2, going from 3.9 to 4.1 changes the
    // floor from 1 to 2. The snap then clears the drift of the last period.
    if (std::floor(timer / P) != std::floor(before / P)) {
        Snap(startMatrix);
        Play(r.StartSound);
    }
    // The cosine sums to 0 over a period, so the body swings to both sides of its start pose, by
    // the length of d times P / 6.28: speed 3 and period 2 give about 0.95 radians each way.
    body->SetAngularVelocity(d * std::cos(6.2831855f * timer / P));
}

IInterface* CreateMoveTrapManager() { return new (std::nothrow) CMoveTrapManager(); }
IInterface* CreateMoveTrapObj() { return new (std::nothrow) CMoveTrapObj(); }
