// CCameraObject2: the race camera's modes, the chase with its pull-in, the shake spring and
// the render camera.
#include "objects/CameraObject.h"

#include <cmath>

#include "engine/EffectRandom.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/ScalarOps.h"
#include "engine/math/Transform.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "physics/IMap.h"
#include "physics/IPhysEngine.h"
#include "scene/RenderCamera.h"
#include "world/TerrainMath.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Serves twice: the length at which the pull-in stops, and the distance from the target at which
// the sight test begins.
constexpr float kPullInFloor = 15.0f;

D3DXVECTOR3 Column(const D3DXMATRIX& m, int c) { return D3DXVECTOR3(m.m[0][c], m.m[1][c], m.m[2][c]); }

// The forward axis turned to v, right and up derived from the vertical; the position kept.
void LookAlong(CTransform& t, const D3DXVECTOR3& v) {
    // v must not be zero, since it is normalised; Update substitutes a direction first. The matrix
    // is rebuilt whole, axes in the columns and position in the fourth row.
    D3DXVECTOR3 d;
    Vec3Normalize(v, d);
    SetTransformDirection(t, d);
    D3DXMatrixIdentity(&t.matrix);
    const D3DXVECTOR3* axes[3] = {&t.right, &t.up, &t.forward};
    for (int c = 0; c < 3; ++c) {
        t.matrix.m[0][c] = axes[c]->x;
        t.matrix.m[1][c] = axes[c]->y;
        t.matrix.m[2][c] = axes[c]->z;
    }
    t.matrix.m[3][0] = t.position.x, t.matrix.m[3][1] = t.position.y, t.matrix.m[3][2] = t.position.z;
}

bool AnyNaN(const D3DXVECTOR3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

}  // namespace

IInterface* CreateCameraObject() { return new CCameraObject2(); }

// With radius 4, distance 10, height 4 and heading (0, 1) the offset is (0, -10, 4).
D3DXVECTOR3 ChaseOffset(float hx, float hy, float radius, float distance, float height) {
    const float b = -0.25f * radius * distance, u = 0.25f * radius * height;
    return D3DXVECTOR3(hx * b, hy * b, u);
}

float PullIn(const D3DXVECTOR3& P, const D3DXVECTOR3& d, float L,
             const std::function<bool(const D3DXVECTOR3&, const D3DXVECTOR3&, float)>& blocked) {
    while (L > kPullInFloor && blocked(P + d * kPullInFloor, P + d * L, L)) L *= 0.98f;
    return L;
}

float ChaseHeading(float heading, float theta, float dt) {
    float e = theta - heading;
    // A single turn is enough while both angles lie in [-pi, pi]. From heading 3.0 to theta -3.0
    // the error -6 becomes 0.283; if damping leaves 0.2, h is -3.2 and wraps to 3.083, so the
    // camera crosses the seam the short way.
    if (std::fabs(e) >= kPi) e -= e > 0.0f ? 2.0f * kPi : -2.0f * kPi;
    Damp(&e, dt, 30.0f, 1e10f);
    float h = theta - e;
    if (h > kPi) h -= 2.0f * kPi;
    else if (h < -kPi) h += 2.0f * kPi;
    return h;
}

CCameraObject2::CCameraObject2() {
    XTRY
    needsRun = true;
    drawable = false;
    // The options are whole numbers in tenths: 35 gives 3.5.
    chaseDistance = static_cast<float>(g_OptionsManager.GetInt("CameraLength", "CONFIG")) * 0.1f;
    chaseHeight = static_cast<float>(g_OptionsManager.GetInt("CameraHeight", "CONFIG")) * 0.1f;
    const float f = static_cast<float>(g_OptionsManager.GetInt("NoiseFreq", "CAMERA"));
    const float d = static_cast<float>(g_OptionsManager.GetInt("NoiseDemp", "CAMERA"));
    // Slightly different values per axis keep the three swings from moving in step.
    noiseFrequency = D3DXVECTOR3(f, f * 1.15f, f * 1.3f);
    noiseDamping = D3DXVECTOR3(d, d * 1.15f, d * 1.3f);
    if (g_WorldLinks.pWorld) SetTarget(g_WorldLinks.pWorld->GetPlayerGlider());
    XCATCH("CCameraObject2::CCameraObject2")
}

void CCameraObject2::SetTarget(CGameObj* object) {
    target = object;
    // The target may be deleted at any time: the deletion pass forgets it.
    if (target) watchesDeletions = true;
}

void CCameraObject2::ProcessDelete(IGameObj* deleted) {
    if (target && static_cast<IGameObj*>(target) == deleted) target = nullptr;
    CGameObj::ProcessDelete(deleted);
    // Set again after the base call, so the watch lasts as long as a target remains.
    if (target) watchesDeletions = true;
}

void CCameraObject2::MoveForward(float value, float factor) {
    // Lasts only where nothing else places the camera: with a target, modes 0, 1 and 6 overwrite
    // the position.
    transform.SetPosition(transform.position + Column(transform.matrix, 2) * (value * factor * 100.0f));
}

void CCameraObject2::MoveSide(float value, float factor) {
    transform.SetPosition(transform.position - Column(transform.matrix, 0) * (value * factor * 100.0f));
}

void CCameraObject2::TurnHorizontal(float value, float factor) { RotateTransformZ(transform, value * factor); }

void CCameraObject2::TurnVertical(float value, float factor) { RotateTransformX(transform, -(value * factor)); }

void CCameraObject2::TargetHeading(float& hx, float& hy) const {
    hx = target ? target->gameTransform.matrix.m[0][2] : 0.0f;
    hy = target ? target->gameTransform.matrix.m[1][2] : 1.0f;
    if (rearView) hx = -hx, hy = -hy;
    const float l2 = hx * hx + hy * hy;
    // A target pointing almost straight up or down has a tiny horizontal part; dividing by it
    // would magnify noise.
    if (l2 > 0.0001f) {
        const float l = std::sqrt(l2);
        hx /= l, hy /= l;
    }
}

void CCameraObject2::SetMode(int m) {
    mode = m;
    if (mode == 1 && target) {
        float hx, hy;
        // The chase starts from the target's true heading, not from a stale one. The rear view is
        // set aside for the reading and then put back.
        const bool rear = rearView;
        rearView = false;
        TargetHeading(hx, hy);
        rearView = rear;
        // Measured from +y toward +x, to match the sine and cosine in Chase: (1, 0) gives pi / 2.
        heading = std::atan2(hx, hy);
    }
}

void CCameraObject2::RestoreMode(bool save) {
    // There is one slot, so a second save replaces the first. Restoring goes through SetMode,
    // which also renews the chase heading.
    if (save) savedMode = mode;
    else SetMode(savedMode);
}

void CCameraObject2::Run(float dt) {
    XTRY
    // Without a target the chase keeps its last placement.
    if (mode == 1 && target) Chase(dt);
    ProcessCameraNoise(dt);
    XCATCH("CCameraObject2::Run")
}

void CCameraObject2::Chase(float dt) {
    const float R = target->radius;
    D3DXVECTOR3 P = target->GetPosition();
    // A stopped glider is followed at its saved position.
    if (auto* glider = dynamic_cast<CGliderObj*>(target); glider && glider->IsStopped()) P = glider->savedPosition;
    float hx, hy;
    TargetHeading(hx, hy);
    if (g_OptionsManager.GetInt("CameraInertia", "CONFIG") == 1) {
        heading = ChaseHeading(heading, std::atan2(hx, hy), dt);
        hx = std::sin(heading), hy = std::cos(heading);
    }
    const D3DXVECTOR3 o = ChaseOffset(hx, hy, R, chaseDistance, chaseHeight);
    float L = Vec3Length(o);
    // Written as a negation so that NaN is caught too; a zero offset has no direction to divide
    // out.
    if (!(L > 0.0f) || !std::isfinite(L)) return;
    const D3DXVECTOR3 d = o / L;
    IPhysEngine* physics = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetPhysEngine() : nullptr;
    IMap* map = physics ? physics->GetMap() : nullptr;
    IPhysObject* ignore = target->body;
    L = PullIn(P, d, L, [&](const D3DXVECTOR3& Q, const D3DXVECTOR3& Z, float len) {
        // Ground blocks only when the camera end is below it and the near point is not. If both
        // are below, shortening the line for the ground's sake would not help.
        if (map && Z.z < map->GetGroundHeight(Z, true) && Q.z >= map->GetGroundHeight(Q, true)) return true;
        D3DXVECTOR3 hit, normal;
        // The ray covers exactly the stretch from Q to Z: at a length of 40 it is 25 long. The
        // target's own body is ignored, or it could block its own view.
        return physics && physics->RayCollisionFirst(Q, d, len - kPullInFloor, &hit, &normal, nullptr, ignore, 0, -1, 0);
    });
    SetPosition(P + d * L);
}

void CCameraObject2::AddCameraNoise(const D3DXVECTOR3& v) {
    const D3DXMATRIX& m = transform.matrix;
    // v is given along the camera's axes; the sum turns it into world axes.
    noiseVelocity += Column(m, 0) * v.x + Column(m, 1) * v.y + Column(m, 2) * v.z;
}

void CCameraObject2::AddRandomCameraNoise(float strength) {
    CEffectRandom& r = GetEffectRandom(EEffectStream::CameraShake);
    // Separate initialisers fix the order of the draws, which constructor arguments would not.
    const float x = r.RandF(2.0f) - 1.0f, y = r.RandF(2.0f) - 1.0f, z = r.RandF(2.0f) - 1.0f;
    AddCameraNoise(D3DXVECTOR3(x, y, z) * strength);
}

void CCameraObject2::ProcessCameraNoise(float dt) {
    // A NaN would feed itself through every later step, so the spring starts again from rest.
    if (AnyNaN(noiseVelocity) || AnyNaN(noiseOffset)) noiseVelocity = noiseOffset = D3DXVECTOR3(0, 0, 0);
    // Twenty small steps per call: dt = 0.04 gives h = 0.002. The cap at 0.1 keeps a long frame
    // from making the spring unstable.
    const float h = std::min(dt, 0.1f) * 0.05f;
    float* v = &noiseVelocity.x;
    float* o = &noiseOffset.x;
    const float* f = &noiseFrequency.x;
    const float* k = &noiseDamping.x;
    for (int step = 0; step < 20; ++step)
        for (int i = 0; i < 3; ++i) {
            // The velocity is updated first and the offset uses the new value, which is steadier
            // than moving both from the old state.
            v[i] -= h * (f[i] * o[i] + k[i] * v[i]);
            o[i] += h * v[i];
        }
}

void CCameraObject2::Update() {
    XTRY
    switch (mode) {
    case 0:
    case 6:
        if (!target) break;  // keeps its last placement
        {
            const D3DXVECTOR3 at = target->GetPosition();
            D3DXMATRIX view = target->gameTransform.matrix, world = target->transform.matrix;
            // Negating right and forward together is a half turn about the up axis; negating one
            // alone would mirror the picture.
            if (rearView)
                for (D3DXMATRIX* m : {&view, &world})
                    for (int r = 0; r < 3; ++r) m->m[r][0] = -m->m[r][0], m->m[r][2] = -m->m[r][2];
            transform.SetMatrix(&view._11, false);
            gameTransform.SetMatrix(&world._11, false);
            transform.SetPosition(at);
            gameTransform.SetPosition(at);
            SetPosition(at);
        }
        break;
    case 1:
        if (!target) break;
        {
            // The height difference is dropped, so the chase view stays level. A camera straight
            // above the target looks along +y.
            D3DXVECTOR3 v(target->GetPosition().x - transform.position.x, target->GetPosition().y - transform.position.y, 0);
            if (Vec3LengthSq(v) == 0.0f) v = D3DXVECTOR3(0, 1, 0);
            const D3DXVECTOR3 keep = transform.position;
            D3DXMatrixIdentity(&transform.matrix);
            transform.SetPosition(keep);
            if (Vec3LengthSq(v) > 0.000001f) LookAlong(transform, v);
        }
        break;
    case 3:
    case 4: {
        // Here the full direction is used, so the view tilts toward the target while the camera
        // stays where it is.
        D3DXVECTOR3 v = target ? target->GetPosition() - transform.position : D3DXVECTOR3(0, 0, 0);
        if (Vec3LengthSq(v) == 0.0f) v = D3DXVECTOR3(0, 1, 0);
        LookAlong(transform, v);
        break;
    }
    default:
        break;
    }
    WriteRenderCamera();
    XCATCH("CCameraObject2::Update")
}

void CCameraObject2::WriteRenderCamera() {
    CRenderCamera& rc = g_RenderCamera;
    // The shake goes into the render camera only. The object's own transform stays steady, so the
    // shake does not build up from frame to frame or disturb the chase.
    rc.SetMatrix(&transform.matrix._11, false);
    RotateTransformX(rc, noiseOffset.z * 0.25f);
    RotateTransformZ(rc, noiseOffset.x * 0.25f);
    rc.SetPosition(transform.position);
    rc.UpdateAxes();
    rc.Apply(true);
}
