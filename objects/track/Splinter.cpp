// CSplinterObj and CSplinterManager: flying debris.
#include "objects/track/Splinter.h"

#include <cmath>
#include <new>

#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/Random.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "physics/IPhysObject.h"

namespace {
constexpr float kPi = 3.1415927f;
}

CSplinterManager::CSplinterManager() {
    SSplinterRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Tail, "Tail", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, PostTail, "PostTail", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, MaxFreq, "MaxFreq", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Random, "Random", ftFloat));
}

CSplinterObj::CSplinterObj() {
    radius = 1.0f;
    lodScale = 10.0f;
    wantsBody = true;
    needsRun = true;
    alwaysActive = true;
    defaultMaterial.fBounce = 0.5f;
    defaultMaterial.fFriction = 0.5f;
}

CSplinterObj::~CSplinterObj() {}

const SSplinterRecord* CSplinterObj::SplinterRecord() {
    auto* m = dynamic_cast<CSplinterManager*>(GetManager());
    return m ? m->GetRecord(recordId) : nullptr;
}

void CSplinterObj::Init(const SNameID& manager, const SNameID& record, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, record, matrix, name);
    needsRun = true;
    alwaysActive = true;
    const SSplinterRecord* r = SplinterRecord();
    if (!this->record || !r) return;
    // [effects] The trail effects (Tail, PostTail) start here as model instances once the objects'
    // effects run; until then a splinter flies without a trail.
    tailActive = postTailActive = false;
    lifeTimer = RandomScale(r->LifeTime, r->Random);
    CRandom& rnd = *GetRandom();
    const float ax = rnd.RandF(kPi);
    const float az = rnd.RandF(2.0f * kPi);
    Rotate(0, ax * 57.29578f);
    Rotate(2, az * 57.29578f);
    BuildGameTransform();
    // The spin, z first, then y, then x.
    const float f = r->MaxFreq;
    const float wz = rnd.RandF(4.0f * kPi * f) - 2.0f * kPi * f;
    const float wy = rnd.RandF(4.0f * kPi * f) - 2.0f * kPi * f;
    const float wx = rnd.RandF(4.0f * kPi * f) - 2.0f * kPi * f;
    spin = D3DXVECTOR3(wx, wy, wz);
    if (body) {
        body->SetTransform(gameTransform);
        body->Enable();
        body->Activate();
        body->SetAngularVelocity(spin);
    }
    XCATCH("CSplinterObj::Init()")
}

void CSplinterObj::SetVelocity(float maxSpeed, float minSpeed, float baseX, float baseY, float baseZ) {
    XTRY
    CRandom& rnd = *GetRandom();
    const float speed = minSpeed + rnd.RandF(maxSpeed - minSpeed);
    const float dz = rnd.RandF(1.0f) - 0.5f;
    const float dy = rnd.RandF(1.0f) - 0.5f;
    const float dx = rnd.RandF(1.0f) - 0.5f;
    D3DXVECTOR3 dir(dx, dy, dz);
    if (D3DXVec3Length(&dir) > 0.0f) D3DXVec3Normalize(&dir, &dir);
    velocity = D3DXVECTOR3(baseX, baseY, baseZ) + dir * speed;
    if (body) body->SetVelocity(velocity);
    XCATCH("CSplinterObj::SetVelocity")
}

void CSplinterObj::Run(float dt) {
    XTRY
    // The lifetime countdown of the world-object base.
    lifeTimer -= dt;
    if (lifeTimer <= 0.0f && CanDelete()) {
        Delete(false);
        return;
    }
    extraSphereCount = 0;
    // [effects] A running trail moves with the splinter here and publishes its sphere.
    XCATCH("CSplinterObj::Run")
}

bool CSplinterObj::CanDelete() {
    XTRY
    // Without a running trail there is nothing left to wait for; a far camera never waits.
    if (!tailActive && !postTailActive) return true;
    CGameObj* camera = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetCamera() : nullptr;
    if (camera) {
        const D3DXVECTOR3 d = camera->GetPosition() - GetPosition();
        const float far = 1.2f * 10.0f * static_cast<float>(g_EngineOptions.iVisibleRadius);
        if (D3DXVec3Length(&d) >= far) return true;
    }
    return false;
    XCATCH("CSplinterObj::CanDelete")
}

void CSplinterObj::Draw() {
    XTRY
    // [renderer] the model through the world-object base, the trail queued by distance.
    XCATCH("CSplinterObj::Draw")
}

void CSplinterObj::DrawNVisible() {}

void CSplinterObj::DrawEffect(int) {
    XTRY
    // [renderer] the active trails as camera-facing particles.
    XCATCH("CSplinterObj::DrawEffect")
}

IInterface* CreateSplinterManager() { return new (std::nothrow) CSplinterManager(); }
IInterface* CreateSplinterObj() { return new (std::nothrow) CSplinterObj(); }
