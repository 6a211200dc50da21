// CThingObj, CPhysTestObj and their managers.
#include "objects/track/Thing.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine/Log.h"
#include "engine/Random.h"
#include "graphics/Graphic.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "objects/WorldSlots.h"
#include "objects/track/TrackObjectUtil.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "resources/ComplexObject.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "scene/LightWare.h"
#include "scene/ViewUtils.h"
#include "physics/IShape.h"

namespace {

}  // namespace

// Sets up and draws things that hold a list of items, and runs a simple physics test body.
// CThingObj::Init chooses a model and a glow texture from the thing's type, then takes the radius
// from that model; Draw uses both, adding a pulsing light under the model. AddItem fills a fixed
// array. CPhysTestObj is independent of this: its Init swaps its body for a dynamic sphere, Run
// copies the body's pose back into the object, and Draw shows the shapes.
CThingManager::CThingManager() {
    SThingRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, TYPE, "TYPE", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, FLARE, "FLARE", ftNameID));
}

CThingObj::CThingObj() {
    glowTexture.iID = -1;
    lodScale = 3.0f;
}

void CThingObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    const auto* r = static_cast<const SThingRecord*>(static_cast<const void*>(record));
    const bool noId = recordIdIn.szID[0] == '\0';
    // An id without a record also ends up as kNoRecordType, but the branches below then all fail
    // on r and leave model as it was.
    thingType = noId || !r ? kNoRecordType : r->TYPE;
    bool resolveGlow = false;
    if (noId) {
        model = SNameID("MOD_CONT_001");
        glowTexture = SNameID("TEX_FX_THING_GLOW_MECH");
        resolveGlow = true;
    } else if (r && thingType == kNoRecordType) {
        // The mind of the mech named like the thing, or the plain mind when no such mech races.
        CMech* mech = g_WorldLinks.pWorld && !nameId.IsEmpty() ? g_WorldLinks.pWorld->FindMechByName(nameId) : nullptr;
        // A mech that is found supplies the model itself, so the thing shows that mech's own mind.
        if (mech) mech->GetMechMindModel(model);
        else model = SNameID("MOD_TOV_MECHMIND");
        glowTexture = SNameID("TEX_FX_THING_GLOW_MECH");
        resolveGlow = true;
    } else if (r && thingType == kWreckType) {
        // One step of the shared generator per wreck picks one of five models. The low 8 bits are
        // discarded: a seed of 4660 gives 18, 18 % 5 is 3, and the name ends in 04.
        GetRandom()->Step();
        char id[32];
        std::snprintf(id, sizeof(id), "MOD_CRASH_BIG_0%d", 1 + static_cast<int>((GetRandom()->GetSeed() >> 8) % 5));
        model = SNameID(id);
        // Only the number is taken, not the name, so resolveGlow stays false and no lookup by name
        // is made.
        glowTexture.iID = r->FLARE.iID;
    } else if (r) {
        model = r->Model;
        glowTexture.iID = r->FLARE.iID;
    }
    if (resolveGlow && g_pTextureManager) g_pTextureManager->HasID(glowTexture);
    if (g_pModelManager && model.szID[0]) g_pModelManager->HasID(model);
    // Has to come after the branches: the chosen model may differ from the record's own, and Draw
    // scales its light by this radius.
    radius = ModelTableRadius(model) * PlacementScale(*this);
    XCATCH("CThingObj::Init")
}

bool CThingObj::AddItem(int kind, const SNameID& id, int value) {
    // A full thing refuses the item, logs it and stays unchanged. Equal ids are not merged; each
    // takes its own slot.
    if (itemCount >= kMaxItems) {
        g_Log.Error("CThingObj::AddItem - '%s' holds %d items: '%s' refused", nameId.szID, kMaxItems, id.szID);
        return false;
    }
    items[itemCount++] = SItem{kind, id, value};
    return true;
}

void CThingObj::Draw() {
    XTRY
    CGameObj::Draw();
    graph.SetWorldMatrix(&transform.matrix, true);
    if (!g_pModelManager || model.szID[0] == '\0') return;
    SNameID id = model;
    CComplexObject* shown = g_pModelManager->GetModel(id);
    // No model to show yet means no light is set either, and the next Draw asks again.
    if (!shown) return;
    g_LightWare.SetLights(&transform.position.x, radius);
    // Lit from below by its pulsing light; the ground glow stays undrawn: its patch is never made.
    const float k = std::sin(6.2831855f * phase) + 1.0f;
    D3DLIGHT8 glow{};
    glow.Type = D3DLIGHT_POINT;
    const D3DCOLORVALUE colour{k * 115.0f / 255.0f, k * 90.0f / 255.0f, k * 248.0f / 255.0f, 1.0f};
    glow.Diffuse = glow.Specular = glow.Ambient = colour;
    // For a radius of 10 the light sits 15 below the centre and reaches 50.
    glow.Position = D3DVECTOR{GetPosition().x, GetPosition().y, GetPosition().z - 1.5f * radius};
    glow.Range = 5.0f * radius;
    // Direct3D divides by Attenuation0 + Attenuation1 * distance, so brightness falls with
    // distance, about 1 / 15 at 15 units; the small constant keeps the divisor off zero.
    glow.Attenuation0 = 0.001f;
    glow.Attenuation1 = 1.0f;
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (device) {
        device->SetLight(10, &glow);
        device->LightEnable(10, TRUE);
    }
    shown->Render(nullptr, lodLevel, 0, false);
    // Switched off right after the model, or the light would also fall on whatever is drawn next.
    if (device) device->LightEnable(10, FALSE);
    XCATCH("CThingObj::Draw")
}

CPhysTestObj::CPhysTestObj() {
    needsRun = true;
    alwaysActive = true;
}

CPhysTestObj::~CPhysTestObj() {
    if (body)
        if (IPhysEngine* p = WorldPhysics()) p->DeletePhysObject(body);
    // Cleared because the base destructor runs after this one and must not find the deleted body.
    body = nullptr;
}

void CPhysTestObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    radius = 15.0f;
    IPhysEngine* physics = WorldPhysics();
    if (!physics) return;
    // Drops a body left by the base Init or by an earlier Init, so that just one remains.
    if (body) physics->DeletePhysObject(body);
    body = physics->CreatePhysObject(g_iSlot_IDynamicPhysObject);
    if (!body) return;
    body->SetObject(this);
    body->SetGravityScale(0.5f);
    body->SetTransform(gameTransform);
    body->SetLinearDamping(0.1f);
    body->SetAngularDamping(0.1f);
    body->AddSphereShape(7.5f, D3DXVECTOR3(0, 0, 0));
    // Works from the shapes, so the sphere has to be added first. Without a record the weight
    // passed is 0.
    body->CalcInertiaFromShapes(record ? record->Weight : 0.0f, 0.0f);
    XCATCH("CPhysTestObj::Init")
}

void CPhysTestObj::Run(float) {
    XTRY
    if (!body) return;
    // The body leads and the object follows: the pose is read here and not written back, and
    // BuildGameTransform then brings gameTransform in line.
    const CTransform t = body->GetScaledTransform();
    SetPosition(t.position);
    transform.SetMatrix(&t.matrix._11, true);
    BuildGameTransform();
    XCATCH("CPhysTestObj::Run")
}

void CPhysTestObj::Draw() {
    XTRY
    // The base draws the body's shapes: the sphere model (its load queued until it is there),
    // capsules and boxes in red and blue.
    DrawPhysShapes();
    if (!body) return;
    for (int i = 0; i < body->GetShapes().GetCount(); ++i) {
        IShape* shape = body->GetShapes()[i];
        if (!shape || shape->GetType() != SHAPE_CAPSULE) continue;
        // A velocity of 1 along x draws an arrow 30 long.
        const D3DXVECTOR3 arrow = body->GetVelocity() * 30.0f;
        DrawDebugArrow(&transform.position, &arrow, 0xffff0000u);
        // The velocity belongs to the whole body, so one arrow is enough however many capsules it
        // has.
        break;
    }
    XCATCH("CPhysTestObj::Draw")
}

// The nothrow form gives null when memory runs out, so callers of these factories must test the
// result.
IInterface* CreateThingManager() { return new (std::nothrow) CThingManager(); }
IInterface* CreateThingObj() { return new (std::nothrow) CThingObj(); }
IInterface* CreatePhysManager() { return new (std::nothrow) CPhysManager(); }
IInterface* CreatePhysTestObj() { return new (std::nothrow) CPhysTestObj(); }
