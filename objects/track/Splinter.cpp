// CSplinterObj and CSplinterManager: flying debris.
#include "objects/track/Splinter.h"

#include <cmath>
#include <utility>
#include <new>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "engine/Options.h"
#include "engine/Random.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/track/TrackObjectDraw.h"
#include "physics/IPhysObject.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "scene/RenderCamera.h"

namespace {
// Throws out tumbling debris with optional trail effects and holds its removal back until the
// trails have faded. Init rolls lifetime, heading and spin and hands them to the body; SetVelocity
// is called separately for the launch. Each Run moves the active trails to the splinter's new pose
// and publishes their bounding spheres, and CanDelete decides whether an expired splinter may go.
// Draw and DrawNVisible queue the trails, which DrawEffect renders. The rolls come from the shared
// GetRandom generator, so their number and order affect whatever draws from it next.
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

CSplinterObj::~CSplinterObj() {
    // The splinter owns both trails; either may be null, which delete accepts.
    delete tailEffect;
    delete postTailEffect;
}

namespace {

// A trail effect of the model table, or null when the table does not know the id.
IModelInstance* MakeTrail(SNameID id) {
    if (!g_pModelManager || id.szID[0] == '\0' || !g_pModelManager->HasID(id)) return nullptr;
    auto* effect = dynamic_cast<IModelInstance*>(CreateModelInstance());
    if (effect) effect->Init(id, nullptr);
    return effect;
}

void PublishSphere(CGameObj& o, IModelInstance& effect, const D3DXMATRIX& m) {
    // With all slots taken the sphere is dropped. Run empties the slots each frame before it
    // publishes.
    if (o.extraSphereCount >= CCellOccupant::kMaxExtraSpheres) return;
    D3DXVECTOR3 centre;
    float size = 0.0f;
    effect.UpdatePosition(m, centre, size);
    SExtraSphere& s = o.extraSpheres[o.extraSphereCount++];
    s.enabled = true;
    s.centre[0] = centre.x, s.centre[1] = centre.y, s.centre[2] = centre.z;
    s.radius = size;
}

}  // namespace

const SSplinterRecord* CSplinterObj::SplinterRecord() {
    // A manager of another type gives null here, and Init then stops before it makes trails or
    // rolls anything.
    auto* m = dynamic_cast<CSplinterManager*>(GetManager());
    return m ? m->GetRecord(recordId) : nullptr;
}

void CSplinterObj::Init(const SNameID& manager, const SNameID& record, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, record, matrix, name);
    needsRun = true;
    alwaysActive = true;
    const SSplinterRecord* r = SplinterRecord();
    // The parameter named record hides the member, hence this->.
    if (!this->record || !r) return;
    // The trails run on the model instances' own stream: they never draw from the race's.
    delete tailEffect;
    delete postTailEffect;
    // The old trails are deleted first, so a second Init on the same object does not leak them.
    tailEffect = MakeTrail(r->Tail);
    postTailEffect = MakeTrail(r->PostTail);
    tailActive = tailEffect != nullptr;
    postTailActive = false;
    lifeTimer = RandomScale(r->LifeTime, r->Random);
    CRandom& rnd = *GetRandom();
    const float ax = rnd.RandF(kPi);
    const float az = rnd.RandF(2.0f * kPi);
    // Rotate takes degrees: 57.29578 is 180 / pi, so a roll of pi / 2 becomes 90.
    Rotate(0, ax * 57.29578f);
    Rotate(2, az * 57.29578f);
    // Needed before the body is placed below, since the body is given gameTransform.
    BuildGameTransform();
    // The spin, z first, then y, then x.
    const float f = r->MaxFreq;
    // Evenly spread around zero: a MaxFreq of 2 gives -4 pi up to 4 pi radians per second, at most
    // two turns a second either way on each axis.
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
    // Separate statements fix the order of the draws at z, y, x; as constructor arguments they
    // could be evaluated in any order and the same seed could give another direction.
    const float dz = rnd.RandF(1.0f) - 0.5f;
    const float dy = rnd.RandF(1.0f) - 0.5f;
    const float dx = rnd.RandF(1.0f) - 0.5f;
    D3DXVECTOR3 dir(dx, dy, dz);
    // The vector comes from a cube, so directions lean towards its corners. A zero vector is not
    // normalised, which leaves the base velocity alone.
    if (D3DXVec3Length(&dir) > 0.0f) D3DXVec3Normalize(&dir, &dir);
    velocity = D3DXVECTOR3(baseX, baseY, baseZ) + dir * speed;
    if (body) body->SetVelocity(velocity);
    XCATCH("CSplinterObj::SetVelocity")
}

void CSplinterObj::Run(float dt) {
    XTRY
    // The base takes the body's pose (the splinter flies where its body does) and counts the
    // lifetime down, asking CanDelete once it has run out.
    CGameObj::Run(dt);
    // Without the reset the slots would fill up within a few frames and later spheres would be
    // dropped.
    extraSphereCount = 0;
    if (tailActive && tailEffect) {
        tailEffect->MoveTo(transform.matrix, dt);
        tailEffect->Run(dt);
        PublishSphere(*this, *tailEffect, transform.matrix);
    }
    if (postTailActive && postTailEffect) {
        postTailEffect->SetMatrix(transform.matrix);
        postTailEffect->Run(dt);
        PublishSphere(*this, *postTailEffect, transform.matrix);
    }
    XCATCH("CSplinterObj::Run")
}

bool CSplinterObj::CanDelete() {
    XTRY
    // Without a running trail there is nothing left to wait for; a far camera never waits.
    if (!tailActive && !postTailActive) return true;
    CGameObj* camera = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetCamera() : nullptr;
    // With no camera the splinter is treated as near and waits for its trails.
    if (camera) {
        const D3DXVECTOR3 d = camera->GetPosition() - GetPosition();
        // 12 times the visible radius: an option value of 100 gives 1200.
        const float far = 1.2f * 10.0f * static_cast<float>(g_EngineOptions.iVisibleRadius);
        if (D3DXVec3Length(&d) >= far) return true;
    }
    // Near: the trails stop emitting and the splinter waits for their particles to go.
    if (tailEffect) tailEffect->Stop();
    if (postTailEffect) postTailEffect->Stop();
    // A missing trail counts as finished. A false answer keeps the splinter, and each further ask
    // stops the trails again before testing them.
    return (!tailEffect || tailEffect->IsFinished()) && (!postTailEffect || postTailEffect->IsFinished());
    XCATCH("CSplinterObj::CanDelete")
}

void CSplinterObj::Draw() {
    XTRY
    CGameObj::Draw();
    if (tailActive || postTailActive) QueueOrDrawPass(*this, DrawDistanceSq(GetPosition()), 0);
    XCATCH("CSplinterObj::Draw")
}

void CSplinterObj::DrawNVisible() {
    XTRY
    if (tailActive || postTailActive) QueueOrDrawPass(*this, DrawDistanceSq(GetPosition()), 1);
    XCATCH("CSplinterObj::DrawNVisible()")
}

void CSplinterObj::DrawEffect(int) {
    XTRY
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Each trail gets the splinter's pose through SetTransform below, so the world matrix stays
    // identity.
    graph.SetWorldMatrix(&identity, false);
    for (auto [effect, active] : {std::pair{tailEffect, tailActive}, std::pair{postTailEffect, postTailActive}}) {
        // A trail that is still loading is left out for this frame and tried again on the next.
        if (!active || !effect || !effect->IsLoaded()) continue;
        // Camera-facing particles: the render camera's right and up axes.
        effect->SetTransform(transform.matrix, g_RenderCamera.right, g_RenderCamera.up);
        effect->Render(nullptr, lodLevel, false);
    }
    XCATCH("CSplinterObj::DrawEffect")
}

IInterface* CreateSplinterManager() { return new (std::nothrow) CSplinterManager(); }
IInterface* CreateSplinterObj() { return new (std::nothrow) CSplinterObj(); }
