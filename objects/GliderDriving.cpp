// CGliderObj driving: the body and its hover engines, the controls, the force programme,
// jumping and the boost.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "physics/IMap.h"
#include "physics/IPhysEngine.h"
#include "objects/WorldSlots.h"
#include "physics/LevityEngine.h"

namespace {

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    Vec3Cross(a, b, out);
    return out;
}

// A zero vector comes back unchanged instead of being divided by its zero length, so the result is
// not certain to have length 1.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float l = Vec3Length(v);
    return l > 0.0f ? v / l : v;
}

constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

// Row 1 of transform.matrix negated gives L, row 2 gives F and row 3 gives U, each normalised so
// that a scaled matrix still yields unit axes. The source is transform, not the body, so transform
// must be brought up to date before a step relies on these.
void CGliderObj::Axes(D3DXVECTOR3& L, D3DXVECTOR3& U, D3DXVECTOR3& F) const {
    const D3DXMATRIX& m = transform.matrix;
    L = -Unit(D3DXVECTOR3(m._11, m._12, m._13));
    F = Unit(D3DXVECTOR3(m._21, m._22, m._23));
    U = Unit(D3DXVECTOR3(m._31, m._32, m._33));
}

void CGliderObj::InitPhysObject() {
    XTRY
    IPhysEngine* physics = WorldPhysics();
    if (!physics || !m_pEqp) return;
    if (body) physics->DeletePhysObject(body);
    body = nullptr;
    ReleaseEngines();
    body = physics->CreatePhysObject(g_iSlot_IDynamicPhysObject);
    if (!body) return;
    const SMechHandling& h = m_pEqp->config.h;
    body->SetObject(this);
    body->SetEventSink(&collisionSink);
    body->SetCollisionGroup(number + 1);
    body->ClearFlags(PHYS_FLAG_MAY_SLEEP);
    body->SetFlags(PHYS_FLAG_NO_GRAVITY | PHYS_FLAG_FAST_CHECK);
    body->SetMass(h.Weight);
    body->SetInertia(D3DXVECTOR3(h.InertiaX, h.InertiaY, h.InertiaZ), h.Weight);
    body->SetScaledTransform(transform);
    gameTransform = body->GetTransform();
    body->SetGravityScale(1.2f);
    body->SetLinearDamping(0.0f);
    body->SetAngularDamping(h.AngularDamping);
    body->Enable();
    body->Activate();
    bodyEnabled = true;
    // The shape has to come before the engines, because InitPhysFromModel does nothing once
    // levityCount is above 0.
    if (auto* r = static_cast<SGliderRecord*>(record); r && r->modelReady) InitPhysFromModel();
    const float damping = h.LDemp * (1.0f + m_pEqp->mods.GetPhysValue(6));
    // The four corners of a rectangle at height LHeight, with LLength and LWidthF as half its
    // sides.
    const D3DXVECTOR3 mounts[kMaxLevity] = {{h.LLength, h.LWidthF, h.LHeight},
                                            {h.LLength, -h.LWidthF, h.LHeight},
                                            {-h.LLength, h.LWidthF, h.LHeight},
                                            {-h.LLength, -h.LWidthF, h.LHeight}};
    for (const D3DXVECTOR3& mount : mounts) {
        auto* engine = dynamic_cast<ILevityEngine*>(physics->CreateEffector(g_iSlot_ILevityEngine));
        // Stopping at the first failure keeps levityCount equal to the engines really stored, so
        // loops over levityEngines meet no gap.
        if (!engine) break;
        engine->Init(body, mount, h.LValue, damping, h.LDempHeight);
        levityEngines[levityCount++] = engine;
    }
    XCATCH("CGliderObj::InitPhysObject")
}

void CGliderObj::InitPhysFromModel() {
    XTRY
    if (!body || levityCount != 0 || !record || !m_pEqp) return;
    InitPhysShape(record->Model, this, body, true, false);
    defaultMaterial.fBounce = m_pEqp->config.h.Bounce;
    defaultMaterial.fFriction = m_pEqp->config.h.Friction;
    SetMaterial(SNameID());
    body->SetCollisionGroup(number + 1);
    XCATCH("CGliderObj::InitPhysFromModel")
}

// Builds a frame without roll around the wanted forward: x is f crossed with world up, z is x
// crossed with f. For (1, 0, 0) that gives x = (0, -1, 0) and z = (0, 0, 1). Only the 3x3 part of
// the copied matrix is replaced, so the position in it survives.
void CGliderObj::SetDirection(const D3DXVECTOR3& direction) {
    D3DXVECTOR3 f = Vec3LengthSq(direction) > 0.001f ? Unit(direction) : D3DXVECTOR3(1, 0, 0);
    D3DXVECTOR3 x = Cross(f, D3DXVECTOR3(0, 0, 1));
    // A forward pointing straight up or down is parallel to world up and the cross product
    // vanishes; without this fixed x two rows of the matrix would be zero.
    if (Vec3LengthSq(x) < 1e-12f) x = D3DXVECTOR3(1, 0, 0);
    x = Unit(x);
    const D3DXVECTOR3 z = Cross(x, f);
    D3DXMATRIX m = transform.matrix;
    m._11 = x.x, m._12 = x.y, m._13 = x.z;
    m._21 = f.x, m._22 = f.y, m._23 = f.z;
    m._31 = z.x, m._32 = z.y, m._33 = z.z;
    transform.SetMatrix(&m._11, true);
    BuildGameTransform();
}

// Signed: negative while moving backwards. Sideways and vertical motion do not count.
float CGliderObj::GetVelocity() {
    if (!body) return 0.0f;
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    return Vec3Dot(F, body->GetVelocity());
}

// With x = 1, EngineMult 1 and a GetPhysValue(1) of 0.1 the force is 1.1 * 120000 = 132000. NaN or
// an input outside -10..10 gives no force at all rather than a clamped one.
float CGliderObj::GetTractionForce(float x) {
    if (std::isnan(x) || x < -10.0f || x > 10.0f) return 0.0f;
    if (!m_pEqp) return x * 120000.0f;
    return x * m_pEqp->config.h.EngineMult * (1.0f + m_pEqp->mods.GetPhysValue(1)) * 120000.0f;
}

// EngineMult scales strafing as well as traction, so changing it moves both; the GetPhysValue(1)
// bonus does not apply here.
float CGliderObj::GetStrafeForce(float x) {
    if (std::isnan(x) || x < -10.0f || x > 10.0f) return 0.0f;
    if (!m_pEqp) return x * 240000.0f;
    return x * m_pEqp->config.h.StrafeMult * m_pEqp->config.h.EngineMult * 240000.0f;
}

void CGliderObj::Traction(float value) {
    if (!controlsEnabled) return;
    if (std::isnan(value)) {
        g_Log.Error("Traction is not Valid");
        return;
    }
    // While the boost timer runs, the new value is ignored and the stored input holds, which gives
    // a boost its minimum duration. A boost request takes its strength from ForsageForce: 200
    // becomes 2.0, while 120 becomes 1.2 and no longer counts as a boost.
    if (boostTimer < 0.01f) {
        tractionInput = value;
        if (value > 1.5f) tractionInput = static_cast<float>(g_OptionsManager.GetInt("ForsageForce", "CONFIG")) * 0.01f;
    }
    if (tractionInput > 1.5f && m_pEqp) {
        // Starting a boost needs a level of at least p (a setting of 30 gives 0.3, zero or less
        // gives 0.25, and gliders other than the player's need a quarter of that). Keeping it up
        // needs UseEnergy to succeed on each call. Failing either test drops the input to 1.
        const int start = g_OptionsManager.GetInt("ForsageStartPercent", "CONFIG");
        float p = start > 0 ? start * 0.01f : 0.25f;
        if (!IsPlayer()) p *= 0.25f;
        if (boostActive && !m_pEqp->UseEnergy(100.0f, true)) tractionInput = 1.0f;
        else if (!boostActive && m_pEqp->GetEnergy(0) < p) tractionInput = 1.0f;
    }
    // Must be worked out before boostActive is overwritten, as it compares the new input with the
    // previous state. The 0.01 set below is the smallest value that counts as a running timer.
    const bool starting = !boostActive && tractionInput > 1.5f;
    boostActive = tractionInput > 1.5f;
    if (starting && boostTimer < 0.01f) boostTimer = 0.01f;
}

// A timer below 0.01 is idle. ForsageMinTime 2000 gives a limit of 2.0, or 0.5 for a glider that
// is not the player's; once past it the timer returns to 0 and Traction accepts new input again.
void CGliderObj::RunBoostTimer(float dt) {
    if (boostTimer < 0.01f) return;
    boostTimer += dt;
    float limit = std::max(0, g_OptionsManager.GetInt("ForsageMinTime", "CONFIG")) * 0.001f;
    if (!IsPlayer()) limit *= 0.25f;
    if (boostTimer > limit) boostTimer = 0.0f;
}

void CGliderObj::TurnLeft(float value) {
    if (!controlsEnabled) return;
    if (std::isnan(value)) {
        g_Log.Error("TurnLeft is not Valid");
        return;
    }
    turnInput = value;
}

void CGliderObj::StrafeLeft(float value) {
    if (!controlsEnabled) return;
    if (std::isnan(value)) {
        g_Log.Error("StrafeLeft is not Valid");
        return;
    }
    strafeInput = value;
}

void CGliderObj::Breaks(float value) {
    if (std::isnan(value)) {
        g_Log.Error("Breaks is not Valid");
        return;
    }
    // With the controls off a full brake is stored whatever was asked. ForceProgramme does not run
    // then, so the value waits until the controls return or another call replaces it.
    brakeInput = controlsEnabled ? value : 1.0f;
}

void CGliderObj::TurnUp(float value) {
    if (!controlsEnabled) return;
    if (std::isnan(value)) {
        g_Log.Error("TurnUp is not Valid");
        return;
    }
    if (!body || !m_pEqp) return;
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    const float vf = std::fabs(Vec3Dot(F, body->GetVelocity()));
    // The two angle factors cancel to about 1. Rotate 100, speed 1800 and value 1 give 100 *
    // sqrt(4) * 0.05 = 10. Unlike TurnLeft, this acts on the body at once and stores nothing.
    const float k = m_pEqp->config.h.Rotate * kRadiansPerDegree * 57.295776f * std::sqrt(vf * 0.0016666667f + 1.0f) *
                    value * 0.05f;
    body->AddTorque(k * L, FORCE_MODE_ACCELERATION);
}

// The value is only tested for NaN, so Jump(0), as a received jump event calls it, jumps like any
// other. jumpStrength is scratch for this call and is back at 0 on leaving.
void CGliderObj::Jump(float value) {
    XTRY
    if (!controlsEnabled) return;
    if (std::isnan(value)) {
        g_Log.Error("Jump is not Valid");
        return;
    }
    // The peers and the recording get every jump asked for; each of them tests the height and
    // the charge on its own copy.
    SendEvent(kGliderEventJump, nullptr, 0);
    jumpStrength = 20.0f;
    IPhysEngine* physics = WorldPhysics();
    if (!body || !m_pEqp || !physics) {
        jumpStrength = 0.0f;
        return;
    }
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    const D3DXVECTOR3 p = GetPosition();
    float h = 1e30f;
    // The height is the smaller of the vertical drop to the map and the distance to a hit along
    // the glider's own down axis. With neither, h stays huge and there is no jump.
    if (IMap* map = physics->GetMap()) h = p.z - map->GetGroundHeight(p, false);
    D3DXVECTOR3 hit, normal;
    if (physics->RayCollisionFirst(p, -U, 100.0f, &hit, &normal, nullptr, body, 0, -1, 0))
        h = std::min(h, Vec3Length(hit - p));
    if (h <= 100.0f) {
        // Full strength 20 holds up to height 50, then falls by 0.4 per unit: 16 at 60 and 10 at
        // 75, where the test below already refuses the jump.
        if (h > 50.0f) jumpStrength = (100.0f - h) * 20.0f * 0.02f;
        if (jumpCharge > 0.99f && jumpStrength > 10.0f) {
            const float t = IsPlayer() && m_pEqp->DeviceOn(kDevJumpConcentrator) ? 2.5f : 1.5f;
            // At full charge and strength 16 the fourth root is 2, so m is 1.5 * 72000 * 2 =
            // 216000, or 360000 with the concentrator. JumpMult scales the lift but not the
            // forward tenth.
            const float m = jumpCharge * jumpCharge * t * 72000.0f * std::sqrt(std::sqrt(jumpStrength));
            body->AddForcePos(m * m_pEqp->config.h.JumpMult * U + 0.1f * m * F, m_pEqp->config.h.DeltaJump * F,
                              FORCE_MODE_IMPULSE);
            jumpCharge = 0.0f;
        }
    }
    jumpStrength = 0.0f;
    XCATCH("CGliderObj::Jump")
}

// Applies one step's forces. The ground normal found first feeds the upright, traction and turning
// sections, so it must stay ahead of them. With the controls off nothing is applied, resistance
// and damping included.
void CGliderObj::ForceProgramme() {
    XTRY
    if (!controlsEnabled || !body || !m_pEqp) return;
    const SMechHandling& h = m_pEqp->config.h;
    CModPacks& mods = m_pEqp->mods;
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    const D3DXVECTOR3 v = body->GetVelocity();
    const D3DXVECTOR3 omega = body->GetAngularVelocity();
    // 1. Ground normal.
    D3DXVECTOR3 sum(0, 0, 0);
    for (int i = 0; i < levityCount; ++i) sum += *levityEngines[i]->GetLiftDirection();
    // Without engines, or when their directions cancel out, the hull's own up serves as the normal
    // and the upright torque comes out as zero.
    const D3DXVECTOR3 N = Vec3LengthSq(sum) > 0.0f ? Unit(sum) : U;
    groundNormal = N;
    // 2. Upright.
    {
        const D3DXVECTOR3 t = Cross(N, U);
        const float angle = std::fmod(h.VertAngle, 360.0f);
        const float s = std::sin((angle < 0.0f ? angle + 360.0f : angle) * kRadiansPerDegree);
        const float tl = Vec3Length(t);
        // A dead band: no torque until the sine of the tilt exceeds s, then a ramp up to VertStab.
        // With VertAngle 30, s is 0.5 and a tilt sine of 0.75 gives half of VertStab. The tests
        // also keep both divisors from being zero.
        if (tl * tl > s * s && s < 1.0f)
            body->AddTorque(((tl - s) / (1.0f - s)) * h.VertStab * Cross(U, N) / tl, FORCE_MODE_ACCELERATION);
    }
    // 3. Traction.
    const float T = tractionInput;
    if (T != 0.0f) {
        const float f = GetTractionForce(T);
        const float vf = Vec3Dot(F, v);
        bool launch = false;
        mods.GetControlValue(1, launch);
        // Lifts the forward speed to 150 in one go: at 30 it adds 120.
        if (T > 0.0f && vf < 150.0f && launch) body->AddForce((150.0f - vf) * F, FORCE_MODE_VELOCITY_CHANGE);
        // Negative traction pushes backwards only below speed 10; above that the brake section
        // uses it. The thrust is flattened onto the ground plane, so a raised nose does not make
        // the glider climb.
        if (T > 0.0f || vf < 10.0f)
            body->AddForcePos(f * (F - Vec3Dot(F, N) * N), -h.DeltaT * U, FORCE_MODE_FORCE);
    }
    // 4. Strafe.
    if (strafeInput != 0.0f)
        body->AddForcePos(-GetStrafeForce(strafeInput) * L, -h.DeltaS * F - h.Careen * U, FORCE_MODE_FORCE);
    // 5. Turning.
    const float R = turnInput;
    bool turning = false;
    mods.GetControlValue(2, turning);
    if (R != 0.0f && !std::isnan(R) && R > -10.0f && R < 10.0f) {
        const float vf = Vec3Dot(F, v);
        // The factor is 2 at rest, about 1.73 at speed 200, where the low-speed bonus ends, and 2
        // again at 300.
        float k = std::sqrt(std::fabs(0.01f * vf) + 1.0f);
        if (vf < 200.0f) k *= 1.0f + 0.005f * (200.0f - vf);
        float tau = h.Rotate * kRadiansPerDegree * (1.0f + mods.GetPhysValue(3)) * R * k * 3.0f;
        if (turning) tau *= 1.3f;
        body->AddTorque(-tau * N, FORCE_MODE_ACCELERATION);
        // Banking fades out as the tilt from the normal nears Careen * 1.41 radians, about 81
        // degrees for Careen 1, and stops there.
        const float d = Vec3Dot(U, N) - std::cos(h.Careen * 1.41371667f);
        if (d > 0.0f) body->AddTorque(4.0f * d * tau * F, FORCE_MODE_ACCELERATION);
    }
    // 6. Point velocity.
    const D3DXVECTOR3 vp = body->GetPointVelocity(h.DeltaResist * F);
    // These speeds include the spin at the offset point, so this vf can differ from the one used
    // for traction and turning.
    const float vu = Vec3Dot(vp, U), vl = Vec3Dot(vp, L), vf = Vec3Dot(vp, F);
    // 7. Brakes.
    const float B = brakeInput;
    if ((B != 0.0f || (T < 0.0f && vf >= 10.0f)) && !std::isnan(B) && B > -10.0f && B < 10.0f) {
        const float amount = B != 0.0f ? B : -T;
        // The force grows with speed, and the Weight factor makes the slowing independent of mass:
        // BrakeMult 0.5 at full brake slows by half the current speed per unit of time. The
        // vertical part is not braked.
        const float b = -(1.0f + mods.GetPhysValue(5)) * h.Weight * h.BrakeMult * amount;
        body->AddForcePos(b * (vf * F + vl * L), h.DeltaBrake * F - h.DeltaT * U, FORCE_MODE_FORCE);
    }
    // 8. Resistance.
    const float turb = h.Turbulence;
    float rf;
    if (std::fabs(T) > 0.0001f) rf = h.ResFront / (1.0f + mods.GetPhysValue(2));
    else rf = std::fabs(vf) > 10.0f ? h.ResFrontIdle : 10.0f;
    // Turbulence is the speed at which drag is double its linear value: with turb 100, speed 100
    // counts as 200 and speed 300 as 1200.
    const float vf2 = rf * (std::fabs(vf) / turb + 1.0f) * vf;
    const float vu2 = h.ResTop * (std::fabs(vu) / turb + 1.0f) * vu;
    float vl2 = h.ResSide * (1.0f + mods.GetPhysValue(4)) * (std::fabs(vl) / turb + 1.0f) * vl;
    if (turning) vl2 *= 1.5f;
    body->AddForcePos(-(vf2 * F + vl2 * L), 2.0f * h.DeltaResist * F, FORCE_MODE_ACCELERATION);
    body->AddForcePos(-vu2 * U, 2.0f * h.DeltaResist * F, FORCE_MODE_ACCELERATION);
    // 9. Roll damping.
    const float r = Vec3Dot(omega, F);
    // Slow rolls up to a rate of 1 are left alone. The factor grows with speed, from 0.1 at rest
    // to 0.6 at 300.
    if (std::fabs(r) > 1.0f) body->AddTorque(-(vf / 600.0f + 0.1f) * h.SideStab * r * F, FORCE_MODE_ACCELERATION);
    // 10. Pitch damping.
    const float p = Vec3Dot(omega, L);
    if (std::fabs(p) > 1.0f) body->AddTorque(-0.001f * h.FrontStab * vf * p * L, FORCE_MODE_ACCELERATION);
    // 11. Yaw damping.
    const float y = Vec3Dot(omega, U);
    const float absR = std::isnan(R) ? 0.0f : std::fabs(R);
    // Steering loosens the damping: the factor is 2.5 with no turn input, 1.75 at half and 1 at
    // full.
    body->AddTorque(-(2.5f * (1.0f - absR) + absR) * y * U, FORCE_MODE_ACCELERATION);
    // 12. Steering must be given every frame.
    strafeInput = 0.0f;
    turnInput = 0.0f;
    XCATCH("CGliderObj::ForceProgramme")
}

// Needs a body. The transform is copied from it before ForceProgramme, whose axes would otherwise
// be a step old.
void CGliderObj::RunPhysical(float dt) {
    XTRY
    const CTransform scaled = body->GetScaledTransform();
    transform.SetMatrix(&scaled.matrix._11, true);
    gameTransform = body->GetTransform();
    SetPosition(scaled.position);
    ForceProgramme();
    // Ids made once: a per-frame lookup by text builds both ids every time.
    static SNameID autoRespawn("AutoRespawnEnable"), config("CONFIG");
    if (!IsPlayer() || g_OptionsManager.GetInt(autoRespawn, config) == 1) {
        D3DXVECTOR3 L, U, F;
        Axes(L, U, F);
        // The timer restarts once the hull is within 90 degrees of the normal, grows only while
        // the glider is rotating further away from it, and otherwise holds its value.
        if (Vec3Dot(U, groundNormal) >= 0.0f) upsideDownTimer = 0.0f;
        else if (Vec3Dot(body->GetAngularVelocity(), Cross(groundNormal, U)) > 0.0f) upsideDownTimer += dt;
        if (upsideDownTimer >= 1.5f) {
            respawnTimer = -1.0f;
            Respawn(0);
        }
    }
    XCATCH("CGliderObj::RunPhysical")
}

// Mean height of the engine mounts, each measured above the ground at its own place: 10, 12, 14
// and 16 give 13. A result of 0 can also mean no map or no engines.
float CGliderObj::HoverHeight() {
    IPhysEngine* physics = WorldPhysics();
    IMap* map = physics ? physics->GetMap() : nullptr;
    if (!map || levityCount == 0) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < levityCount; ++i) {
        const D3DXVECTOR3 p = *levityEngines[i]->GetWorldMountPoint();
        sum += p.z - map->GetGroundHeight(p, false);
    }
    return sum / static_cast<float>(levityCount);
}
