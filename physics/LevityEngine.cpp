/*
 * Turns the clearance under a mount point into forces on the body, once per Run. Run takes the
 * height above the map as a first distance, lets a ray along the body's own down axis replace it
 * with a shorter one, and derives lift, damping and down-force from the result. The lift values
 * and world mount point stay behind for the getters, and dampingHeight carries over to the next
 * call.
 */
#include "physics/LevityEngine.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/math/VectorOps.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IShape.h"
#include "physics/PhysEngine.h"
#include "physics/RotationMaths.h"

namespace {
constexpr float kLiftLaw = 14406.0f;  // 7^2 x the engine's gravity constant
constexpr float kGravity = 294.0f;
}  // namespace

IInterface* CreateLevityEngine() { return new CLevityEngine; }

// Reports what the last completed Run computed, even if the body was tipped over and got no lift.
float CLevityEngine::GetLift(D3DXVECTOR3& direction) {
    direction = liftDirection;
    return liftCoefficient;
}

void CLevityEngine::Init(IPhysObject* b, const D3DXVECTOR3& mount, float h0, float c, float range) {
    body = b;
    mountPoint = mount;
    hoverHeight = h0;
    damping = c;
    dampingRange = range;
    dampingHeight = 0.0f;
}

void CLevityEngine::Run(float dt, IPhysEngine* iengine) {
    XTRY
    if (!enabled || !body || !body->IsMovable() || !body->IsEnabled()) return;
    auto* engine = static_cast<CPhysEngine*>(iengine);
    // The casts are unchecked: a movable body must really be a CDynamicPhysObject.
    auto* b = static_cast<CDynamicPhysObject*>(static_cast<CStaticPhysObject*>(body));
    const D3DXMATRIX& rot = b->pose.matrix;  // column form: body vector q -> R q
    const D3DXVECTOR3 r = TransformVector(rot, mountPoint);
    const D3DXVECTOR3 p = r + b->pose.position;
    worldMountPoint = p;

    D3DXVECTOR3 n;
    const float h = engine->GetMapHeightNormal(p, &n);
    float d0 = p.z - h;
    const D3DXVECTOR3 down = TransformVector(rot, D3DXVECTOR3(0.0f, 0.0f, -1.0f));
    const float length = d0 > 50.0f ? 50.0f : d0;
    D3DXVECTOR3 hit, hitNormal;
    IShape* hitShape = nullptr;
    bool attracting = false;
    if (length > 0.0f &&
        engine->RayCollisionFirst(p, down, length, &hit, &hitNormal, &hitShape, body, PHYS_FLAG_HOVER_SURFACE, -1, 0) &&
        Vec3LengthSq(hit - p) < d0 * d0) {
        d0 = Vec3Length(hit - p);
        n = hitNormal;
        attracting = hitShape && hitShape->GetOwner() && hitShape->GetOwner()->TestFlags(PHYS_FLAG_ATTRACTING);
    }
    // The floor of 1 also covers a mount point below the ground, where d0 is negative and no ray
    // is cast.
    float d = d0 > 1.0f ? d0 : 1.0f;
    if (d < 5.0f * hoverHeight) d = 5.0f * hoverHeight;
    // The clamp to 5 hoverHeight caps k at 14406 / 25 = 576.24. At d = 14 hoverHeight k is 73.5,
    // which balances a quarter of the weight (294 / 4) at gravity scale 1 over level ground.
    const float k = (hoverHeight / d) * (hoverHeight / d) * kLiftLaw;
    liftCoefficient = k;

    const float weight = b->mass * b->gravityScale * kGravity;
    D3DXVECTOR3 g;
    if (attracting) {
        // The pull follows the surface normal instead of world down, so it holds the body to steep
        // or overhanging surfaces.
        g = n * (-0.25f * weight);
    } else {
        // On slopes under about 30 degrees only the vertical part of the normal is kept, so the
        // lift does not push the body sideways.
        if (n.z > 0.866f) n = D3DXVECTOR3(0.0f, 0.0f, n.z);
        g = D3DXVECTOR3(0.0f, 0.0f, -0.25f * weight);
    }
    const float len = Vec3Length(n);
    liftDirection = len > 0.0f ? n / len : n;
    const D3DXVECTOR3 f = n * k;
    const D3DXVECTOR3 up = TransformVector(rot, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    // A body whose up axis points away from the lift gets neither lift nor damping, and only half
    // the down-force.
    if (Vec3Dot(f, up) > 0.0f) {
        b->AddForcePos(f * b->mass, r, FORCE_MODE_FORCE);
        if (damping > 0.0f) {
            const float v = p.z + d0;
            const D3DXVECTOR3 vel = b->GetPointVelocity(r);
            const float j = (v - dampingHeight) * dt;
            const float kk = Vec3Dot(liftDirection, vel) - j;
            if ((j > -0.1f || kk < 0.0f) && d0 < dampingRange) {
                // Full damping up to half the range, then linear to 0: with range 30, d0 = 20
                // gives 2 * 10 / 30 = 0.67.
                const float fade = d0 < dampingRange * 0.5f ? 1.0f : 2.0f * (dampingRange - d0) / dampingRange;
                b->AddForcePos(liftDirection * (-kk * fade * damping), r, FORCE_MODE_FORCE);
            }
            dampingHeight = v;
        }
    } else {
        g *= 0.5f;
    }
    b->AddForce(g, FORCE_MODE_FORCE);
    XCATCH("CLevityEngine::Run")
}
