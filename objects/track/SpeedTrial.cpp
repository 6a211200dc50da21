// CSpeedTrialObj, CAnomalyObj and their managers.
#include "objects/track/SpeedTrial.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/Log.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "objects/WorldSlots.h"
#include "objects/track/TrackObjectUtil.h"
#include "physics/ForceField.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "resources/ComplexObject.h"
#include "resources/ModelManager.h"

namespace {

// Builds box force fields for pads and deals distance-weighted damage to gliders near an anomaly.
// A pad's Init sets up the field from its record and sizes it by the model; its Run, for pads with
// a direction and a body, steps a cycle of waiting, moving out, waiting and moving back, and takes
// the field along with the body. An anomaly's Run searches the world's object list around itself
// and multiplies AnomalyWeight, GliderStandard, the record's force and dt into the damage. Init
// has to come before Run in both, since it sets startPosition, field and radius.
constexpr const char* kGliderCategory = "Gliders";

float MoveTime(float value, float random) {
    const float t = RandomScale(value, random);
    // A MovedStateTime of 0, the record's default, becomes 0.1, so MoveToPosition is not handed a
    // zero duration.
    return t == 0.0f ? 0.1f : t;
}

bool Resting(IPhysObject* body) {
    const D3DXVECTOR3 v = body->GetVelocity();
    // Exactly zero, with no tolerance: the moving states of CSpeedTrialObj::Run last until the
    // body reports no velocity at all.
    return D3DXVec3LengthSq(&v) == 0.0f;
}

bool HasDirection(const SSpeedTrialRecord& r) {
    return r.DirectionX != 0.0f || r.DirectionY != 0.0f || r.DirectionZ != 0.0f;
}

}  // namespace

float AnomalyWeight(float u) {
    // 1.44 is 1.2 squared, as u is a ratio of squares. The negated test also sends a NaN to 0.
    if (!(u < 1.44f)) return 0.0f;
    if (u > 1.0f) return 5.0f;
    // Linear in the squared distance: halfway to the rim u is 0.25 and the weight 0.75 * 150 + 50
    // = 162.5. It is 50 at u = 1 and drops to 5 just past it.
    return (1.0f - u) * 150.0f + 50.0f;
}

int GliderStandard(CGameObj& glider) {
    CObjectManager* m = glider.GetManager();
    if (!m || !glider.record) return 0;
    const CXArray<SFieldDesc>& fields = m->GetFieldDescs();
    for (int i = 0; i < fields.GetCount(); ++i) {
        const SFieldDesc& f = fields[i];
        // The type is checked along with the name, because the copy below reads raw bytes and is
        // only right for an integer column.
        if (std::strcmp(f.szName, "Standard") != 0 || f.iType != ftInteger) continue;
        std::int32_t v = 0;
        // The column's offset counts from the start of the record, so the glider's own record type
        // need not be known here.
        std::memcpy(&v, reinterpret_cast<const char*>(glider.record) + f.iOffset, sizeof(v));
        return v;
    }
    return 0;
}

// ---------------------------------------------------------------- managers

CSpeedTrialManager::CSpeedTrialManager() {
    SSpeedTrialRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Type, "Type", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, ForceMode, "ForceMode", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Power, "Power", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Velocity, "Velocity", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, DirectionX, "DirectionX", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, DirectionY, "DirectionY", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, DirectionZ, "DirectionZ", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Random, "Random", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, DownStateTime, "DownStateTime", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, UpStateTime, "UpStateTime", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, MovedStateTime, "MovedStateTime", ftFloat));
}

CAnomalyManager::CAnomalyManager() {
    SAnomalyRecord& d = DefaultRecord();
    AddFieldDesc(OBJ_FIELD(d, Type, "Type", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, Force, "Force", ftFloat));
}

// ---------------------------------------------------------------- speed trial

CSpeedTrialObj::CSpeedTrialObj() { needsRun = true; }

CSpeedTrialObj::~CSpeedTrialObj() {
    // The field belongs to the physics engine's effectors, so it is deleted through the engine;
    // when that is gone the pointer is just dropped.
    if (field)
        if (IPhysEngine* p = WorldPhysics()) p->DeleteEffector(field);
    field = nullptr;
}

const SSpeedTrialRecord* CSpeedTrialObj::SpeedTrialRecord() const {
    return static_cast<const SSpeedTrialRecord*>(static_cast<const void*>(record));
}

void CSpeedTrialObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    needsRun = true;
    // Both moves are computed from this point, so repeated cycles do not add up to a drift.
    startPosition = GetPosition();
    const SSpeedTrialRecord* r = SpeedTrialRecord();
    if (!r) return;
    // Only a pad that travels is made kinematic, to be moved by MoveToPosition rather than by
    // forces.
    if (HasDirection(*r) && body) {
        body->SetKinematic(true);
        bodyFollowsActivation = true;
        body->Disable();
    }
    IPhysEngine* physics = WorldPhysics();
    if (!physics) return;
    field = dynamic_cast<IForceField*>(physics->CreateEffector(g_iSlot_IBoxForce));
    if (!field) return;
    field->SetTransform(gameTransform);
    field->SetTimeProfile(0, 0.0f, 0.0f);
    switch (r->Type) {
    case 1:
        field->SetPower(r->Power);
        field->SetForceMode(r->ForceMode);
        break;
    // A brake: the target speed is 0, and the record's ForceMode and Velocity are not read.
    case 2:
        field->SetPower(r->Power);
        field->SetForceMode(1);
        field->SetVelocityMode(true);
        field->SetTargetSpeed(0.0f);
        break;
    case 3:
        field->SetPower(r->Power);
        field->SetForceMode(r->ForceMode);
        field->SetVelocityMode(true);
        field->SetTargetSpeed(r->Velocity);
        break;
    // Other types keep the field, its transform and its profiles, but get no power from the
    // record.
    default: break;
    }
    const float s = PlacementScale(*this);
    // Stays zero when the model is unknown; the first two profiles then shrink to 0 and the third
    // runs from 20 to 40.
    D3DXVECTOR3 e(0, 0, 0);
    SNameID model = r->Model;
    if (g_pModelManager && model.szID[0] && g_pModelManager->HasID(model))
        if (CComplexObject* m = g_pModelManager->GetModelForce(model)) e = m->GetMaxSize();
    // 0.45 and 0.55 lie to either side of half the size: a y size of 100 at scale 1 gives 45 and
    // 55. The first profile takes y and the second x; the third adds fixed margins to z, so a z of
    // 10 gives 30 and 50.
    field->SetProfile1(2, 0.45f * s * e.y, 0.55f * s * e.y);
    field->SetProfile2(2, 0.45f * s * e.x, 0.55f * s * e.x);
    field->SetProfile3(2, s * e.z + 20.0f, s * e.z + 40.0f);
    XCATCH("CSpeedTrialObj::Init")
}

void CSpeedTrialObj::Run(float dt) {
    XTRY
    CGameObj::Run(dt);
    const SSpeedTrialRecord* r = SpeedTrialRecord();
    if (!r || !HasDirection(*r) || !body) return;
    // Clamped so that the waiting states can test for exactly 0.
    timer = std::max(0.0f, timer - dt);
    // 0 waits down, 1 moves out, 2 waits up and 3 moves back. The member starts at 3, so a pad
    // whose body rests goes to 0 first and waits DownStateTime before its first move.
    switch (state) {
    case 0:
        if (timer == 0.0f) {
            state = 1;
            const D3DXVECTOR3 local(r->DirectionX, r->DirectionY, r->DirectionZ);
            D3DXVECTOR3 offset;
            // A normal transform leaves the translation out: the offset turns and scales with the
            // pad but does not include its position.
            D3DXVec3TransformNormal(&offset, &local, &transform.matrix);
            body->MoveToPosition(startPosition + offset, MoveTime(r->MovedStateTime, r->Random));
        }
        break;
    case 1:
        if (Resting(body)) {
            state = 2;
            timer = RandomScale(r->UpStateTime, r->Random);
        }
        break;
    case 2:
        if (timer == 0.0f) {
            state = 3;
            body->MoveToPosition(startPosition, MoveTime(r->MovedStateTime, r->Random));
        }
        break;
    default:
        if (Resting(body)) {
            state = 0;
            timer = RandomScale(r->DownStateTime, r->Random);
        }
        break;
    }
    // Done in the waiting states as well, so the field sits where the body is on each frame that
    // gets here.
    if (field) field->SetTransform(body->GetTransform());
    XCATCH("CSpeedTrialObj::Run")
}

// ---------------------------------------------------------------- anomaly

CAnomalyObj::CAnomalyObj() {
    needsRun = true;
    wantsBody = false;
}

const SAnomalyRecord* CAnomalyObj::AnomalyRecord() const {
    return static_cast<const SAnomalyRecord*>(static_cast<const void*>(record));
}

void CAnomalyObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    needsRun = true;
    if (ServesNetObjects()) sendsState = true;
    radius = ModelTableRadius(record ? record->Model : SNameID()) * PlacementScale(*this);
    XCATCH("CAnomalyObj::Init")
}

void CAnomalyObj::Run(float dt) {
    XTRY
    CGameObj::Run(dt);
    const SAnomalyRecord* r = AnomalyRecord();
    if (!r) return;
    // Only near the world's camera object; the reach is measured from the anomaly's rim.
    const float reach = ViewRangeUnits() - radius;
    // 1.2 on the square is about 1.095 on the distance: a reach of 1000 lets the anomaly work up
    // to some 1095 from the camera.
    if (!(CameraDistanceSq(GetPosition()) < 1.2f * reach * reach)) return;
    if (r->Force * 100.0f == 0.0f) return;
    IObjectList* list = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr;
    if (!list) return;
    SRadiusResult near;
    const D3DXVECTOR3 centre = GetPosition();
    // Wider than the weights need: at radius 100 it searches to 275, while AnomalyWeight ends at
    // 1.2 * 101 = 121.2. The margin covers the outer ring up to a radius of 869.
    list->GetObjectsInRadius(&centre, radius + 175.0f, SNameID(kGliderCategory), &near);
    // The added 1 keeps the divisor above zero for a radius of 0.
    const float rim = (radius + 1.0f) * (radius + 1.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < near.iCount; ++i) {
        CGameObj* g = near.aItems[i];
        const D3DXVECTOR3 d = g->GetPosition() - centre;
        const float w = AnomalyWeight(D3DXVec3LengthSq(&d) / rim);
        if (w == 0.0f) continue;
        // dt makes this a rate per second: weight 162.5, Standard 2, Force 1 and a dt of 0.02 give
        // 6.5. A glider without the Standard column counts as 0 and so gets zero damage.
        g->Damage(w * static_cast<float>(GliderStandard(*g)) * r->Force * dt, &up, r->Type, 1, this, 0, false);
    }
    // The per-frame anomaly state the object list clears (the player's anomaly kind and its
    // flags) is set by nothing: it stays cleared.
    XCATCH("CAnomalyObj::Run")
}

IInterface* CreateSpeedTrialManager() { return new (std::nothrow) CSpeedTrialManager(); }
IInterface* CreateSpeedTrialObj() { return new (std::nothrow) CSpeedTrialObj(); }
IInterface* CreateAnomalyManager() { return new (std::nothrow) CAnomalyManager(); }
IInterface* CreateAnomalyObj() { return new (std::nothrow) CAnomalyObj(); }
