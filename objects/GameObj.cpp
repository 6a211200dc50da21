// CGameObj: placement, cell moves, the per-frame run with life time and death, deletion
// bookkeeping and the looped sound.
#include "objects/GameObj.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "objects/track/Explosion.h"
#include "physics/IPhysEngine.h"
#include "physics/SpringAndDamper.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "world/Location.h"

namespace {

// Null while no world is linked, so callers test the result before they use the list.
IObjectList* ObjectList() { return g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr; }
// Replay and off are the two modes that send nothing. Net records below are written just when this
// holds for the world's stream mode.
bool Sending(int mode) { return mode != kNetReplay && mode != kNetOff; }

// The lookup takes a pointer to a non-const id, so it gets a local copy and the caller's name
// stays untouched. Null without a main manager.
CObjectManager* ManagerByName(const SNameID& name) {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID id = name;
    return g_WorldLinks.pMainManager->FindManager(&id);
}

float RowLength(const D3DXMATRIX& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

}  // namespace

// A D3DXMATRIX starts with undefined contents, so the last sent matrix is set to identity here;
// the other plain members have initialisers in the class.
CGameObj::CGameObj() : managerId(MakeNameID("")) { D3DXMatrixIdentity(&lastSentMatrix); }

// Sounds are stopped before their sources are deleted, and the cell entry goes last, looked up by
// the current position.
CGameObj::~CGameObj() {
    XTRY
    StopSounds();
    if (g_pSoundManager) {
        if (loopSound != -1) g_pSoundManager->DeleteSndSrc(loopSound, false);
        if (collisionSound != -1) g_pSoundManager->DeleteSndSrc(collisionSound, false);
    }
    delete effect;
    effect = nullptr;
    delete netBuffer;
    netBuffer = nullptr;
    ReleaseBody();
    // An object destroyed while still entered leaves no entry behind.
    if (!cellEntries.empty() && cellOwner) cellOwner->DeleteCellObject(transform.position, this);
    XCATCH_END("CGameObj::~CGameObj")
}

// Springs are deleted before the body they belong to. Without a physics engine the pointers are
// only dropped. Every slot and the count are cleared, so a second call finds nothing to delete.
void CGameObj::ReleaseBody() {
    IPhysEngine* physics = WorldPhysics();
    for (int i = 0; i < springCount; ++i)
        if (physics && springs[i]) physics->DeleteEffector(springs[i]);
    for (ISpringAndDamper*& s : springs) s = nullptr;
    springCount = 0;
    if (body && physics) physics->DeletePhysObject(body);
    body = nullptr;
}

void CGameObj::StopSounds() {
    if (!g_pSoundManager) return;
    if (loopSound != -1) g_pSoundManager->StopSndSrc(loopSound, false);
    if (collisionSound != -1) g_pSoundManager->StopSndSrc(collisionSound, false);
}

// An identity transform gives the rows (-1,0,0), (0,0,1), (0,1,0). Swapping y and z alone would
// mirror the object; the negated x column keeps the handedness. Scale stays in the axes, and the
// position is copied unchanged.
void CGameObj::BuildGameTransform() {
    const D3DXMATRIX& w = transform.matrix;
    D3DXMATRIX g;
    D3DXMatrixIdentity(&g);
    // Columns: -x axis, z axis, y axis of the row form.
    for (int r = 0; r < 3; ++r) {
        g.m[r][0] = -w.m[0][r];
        g.m[r][1] = w.m[2][r];
        g.m[r][2] = w.m[1][r];
        g.m[r][3] = 0.0f;
    }
    g._41 = transform.position.x;
    g._42 = transform.position.y;
    g._43 = transform.position.z;
    g._44 = 1.0f;
    gameTransform.SetMatrix(&g._11, true);
}

// Sets up placement and ids first, then the record, and from it the sound, effect, body and
// health. The order matters: the record lookup needs managerId and a resolved recordId, and the
// body comes after the effect, which may still cancel it.
void CGameObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    if (owner) {
        // The owner is marked to report its deletion and this object to listen, so that
        // ProcessDelete can clear the owner pointer before it dangles.
        owner->notifyOnDelete = true;
        watchesDeletions = true;
    }
    if (matrix) transform.SetMatrix(matrix, true);
    if (name) nameId = *name;
    managerId = manager;
    recordId = recordIdIn;
    if (CObjectManager* m = GetManager())
        if (recordId.iID == -2 || m->IsForceLookup()) m->ResolveID(recordId);
    // Done before the record lookup, so both transforms agree even when Init stops there for want
    // of a record.
    BuildGameTransform();
    if (!FindRecord()) return;
    OnChangeParam();
    bool soundValid = !record->Sound.IsEmpty();
    if (soundValid && g_pSoundManager) {
        // This resolves the id inside the record itself, so RunLoopSound later finds it ready. A
        // negative index afterwards means there is no sound to run for.
        g_pSoundManager->ResolveID(record->Sound);
        soundValid = record->Sound.iID >= 0;
    }
    if (soundValid || record->LifeTime != 0.0f) needsRun = true;
    // The value 1 is only a filler: Run counts the timer down only when the record's LifeTime is
    // not 0.
    lifeTimer = record->LifeTime != 0.0f ? record->LifeTime : 1.0f;
    if (!effect && g_pModelManager && !record->Model.IsEmpty() && g_pModelManager->HasID(record->Model)) {
        effect = dynamic_cast<IModelInstance*>(CreateModelInstance());
        if (effect) {
            effect->Init(record->Model, nullptr);
            if (effect->IsLoaded()) {
                // A model of particle parts only gets no body.
                bool solid = false;
                if (CComplexObject* model = effect->GetComplexObject())
                    for (int i = 0; i < model->GetPartCount(); ++i) {
                        const int type = model->GetPartType(i);
                        if (type == PART_MODEL || type == PART_SHAPE) solid = true;
                    }
                // Must be settled before InitPhysObject below. One model or shape part is enough
                // to keep the body.
                if (!solid) wantsBody = false;
                needsRun = true;
            }
        }
    }
    InitPhysObject();
    if (body && (body->IsMovable() || body->IsKinematic())) {
        bodyFollowsActivation = true;
        movingBody = true;
    }
    health = record->Strength;
    exploTimer = record->ExploDelay;
    // With a Strength of 0 the object cannot die by its health, and a plain Destroy deletes it at
    // once instead of starting the explosion delay.
    hasStrength = health != 0.0f;
    XCATCH("CGameObj::Init")
}

// The cast relies on the manager's records starting with SGameObjRecord. The object keeps a
// pointer and never frees the record.
bool CGameObj::FindRecord() {
    CObjectManager* manager = GetManager();
    record = manager ? static_cast<SGameObjRecord*>(manager->FindRecord(recordId)) : nullptr;
    return record != nullptr;
}

void CGameObj::OnChangeParam() {
    XTRY
    if (!record) return;
    const float modelRadius = g_pModelManager ? g_pModelManager->GetRadius(record->Model) : 1.0f;
    // The length of the first axis row stands for the scale of the whole object: a model radius of
    // 3 with an x axis of length 2 gives 6. Without a model manager the model radius counts as 1.
    radius = modelRadius * RowLength(transform.matrix, 0);
    XCATCH("CGameObj::OnChangeParam")
}

CObjectManager* CGameObj::GetManager() { return ManagerByName(managerId); }

// The old position is taken before either transform changes, because the cells need both ends of
// the move. An object without a cell owner goes through the global location.
void CGameObj::SetPosition(const D3DXVECTOR3& position) {
    XTRY
        const D3DXVECTOR3 old = transform.position;
        transform.SetPosition(position);
        gameTransform.SetPosition(position);
        // An entered object is checked against its home entry even when the position did not
        // change here: code that takes a whole matrix first has moved it already.
        if (cellHomeSet || old.x != position.x || old.y != position.y || old.z != position.z)
            (cellOwner ? cellOwner : &g_Location)->MoveCellObject(position, old, this);
    XCATCH("CGameObj::SetPosition")
}

// Keeps a sound source only while the object exists and the listener is in range. The source is
// created on entering the range, follows the object on each run and is deleted on leaving it.
void CGameObj::RunLoopSound() {
    const bool valid = record && !record->Sound.IsEmpty() && record->Sound.iID != -2;
    if (!valid || !g_pSoundManager) {
        if (g_pSoundManager && loopSound != -1) g_pSoundManager->DeleteSndSrc(loopSound, false);
        return;
    }
    // FLT_MAX marks a range not asked for yet. It is stored squared, so a range of 100 becomes
    // 10000 and the distance test below needs no square root.
    if (soundRangeSq == FLT_MAX) {
        const float range = g_pSoundManager->GetMaxDist(record->Sound);
        soundRangeSq = range * range;
    }
    const D3DXVECTOR3 d = transform.position - g_pSoundManager->GetListenerPosition();
    if (d.x * d.x + d.y * d.y + d.z * d.z <= soundRangeSq && exists) {
        if (loopSound == -1) {
            loopSound = g_pSoundManager->AddSndSrc(record->Sound, transform.position);
            if (loopSound != -1) g_pSoundManager->PlaySndSrc(loopSound, true, false, false);
        }
        if (loopSound != -1) g_pSoundManager->SetPosSndSrc(loopSound, transform.position);
    } else if (loopSound != -1) {
        g_pSoundManager->DeleteSndSrc(loopSound, false);
    }
}

// Order within a run: sound, effect, placement from the body, life time, then death. A life time
// that ends in an explosion sets the health to 0 here, so the death countdown starts in this same
// run.
void CGameObj::Run(float dt) {
    XTRY
    RunLoopSound();
    if (effect && effect->IsLoaded()) effect->Run(dt);
    if (body && (body->IsMovable() || body->IsKinematic())) {
        const CTransform placed = body->GetScaledTransform();
        const float scale = body->GetScale();
        // Goes before the matrix is stored. SetPosition reads the old position from the transform;
        // with the matrix set first, old and new would be equal and the cells would be told of no
        // move.
        SetPosition(placed.position);
        D3DXMATRIX m = placed.matrix;
        // The body gives its axes and its scale separately, while the transform keeps the scale in
        // its axis rows, so the two are joined here.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m.m[r][c] *= scale;
        m._41 = placed.position.x;
        m._42 = placed.position.y;
        m._43 = placed.position.z;
        transform.SetMatrix(&m._11, true);
    }
    if (record && record->LifeTime != 0.0f) {
        lifeTimer -= dt;
        if (lifeTimer <= 0.0f) {
            // With ExploKilled the object dies through the explosion path; otherwise it is simply
            // deleted. If CanDelete refuses, the question comes up again on the next run, since
            // the timer stays at or below 0.
            if (record->ExploKilled) Destroy(true);
            else if (CanDelete()) Delete(false);
        }
    }
    if (hasStrength && health <= 0.0f) {
        // With a delay of 0.5 and steps of 0.2 the timer goes 0.3, 0.1, -0.1, and the third run
        // explodes. A remote object counts down too but never runs its own death.
        exploTimer -= dt;
        // The timer must pass below 0: a delay of 0 explodes on the first run after death.
        if (exploTimer < 0.0f && !remote && record) RunDeath();
    }
    XCATCH("CGameObj::Run")
}

// Finds where the blast stands, creates the explosion, then the object left behind, and deletes
// this one last, since the earlier steps still read its matrix, body and owner.
void CGameObj::RunDeath() {
    XTRY
    D3DXMATRIX at = transform.matrix;
    CComplexObject* model = nullptr;
    // Loaded at once if still queued: where the blast stands must not depend on the loader.
    if (!record->Explo.IsEmpty() && g_pModelManager && !record->Model.IsEmpty() && g_pModelManager->HasID(record->Model))
        model = g_pModelManager->GetModelForce(record->Model);
    if (model) {
        if (!record->bExploPointLooked) {
            // Set before the search, so a model without the point is not searched again. The
            // result is kept in the record and serves later deaths that use the same record.
            record->bExploPointLooked = true;
            record->iExploPoint = model->FindPart("Explo");
            STransData data;
            if (record->iExploPoint >= 0 && CreateTransData(data, model->GetModel(record->iExploPoint))) {
                record->aExploPointData[0] = data.iCenter;
                record->aExploPointData[1] = data.iForward;
                record->aExploPointData[2] = data.iRight;
                record->aExploPointData[3] = data.iTop;
            }
        }
        // Without a usable point the blast takes the object's whole matrix, scale and rotation
        // included.
        if (record->iExploPoint >= 0 && record->aExploPointData[0] >= 0) {
            STransData data{record->aExploPointData[0], record->aExploPointData[1], record->aExploPointData[2],
                            record->aExploPointData[3]};
            D3DXMATRIX point;
            GetTransMatrix(point, nullptr, model->GetModel(record->iExploPoint), data);
            D3DXVECTOR3 local(point._41, point._42, point._43), world;
            // The point is carried into the world by the object's matrix, but only its position is
            // used: a point at (0,2,0) on an unrotated, unscaled object at (10,0,0) puts the blast
            // at (10,2,0) with identity axes.
            D3DXVec3TransformCoord(&world, &local, &transform.matrix);
            D3DXMatrixIdentity(&at);
            at._41 = world.x;
            at._42 = world.y;
            at._43 = world.z;
        }
    }
    // The explosion is credited to whoever caused the death.
    CGameObj* credited = lastDamager ? (lastDamager->owner ? lastDamager->owner : lastDamager) : (owner ? owner : this);
    // A blast credited to a remote object is not created here.
    if (!record->Explo.IsEmpty() && !credited->remote) {
        if (CObjectManager* explosions = ManagerByName(SNameID("Explosions"))) {
            const bool announce = !credited->sendsState && Sending(CWorld::StreamMode());
            // The flag is raised only around CreateObject and lowered again, so the credited
            // object's own sending state is the same afterwards.
            if (announce) credited->sendsState = true;
            SNameID explo = record->Explo;
            IGameObj* made = explosions->CreateObject(explo, &at._11, credited, nullptr);
            // The blast and what it throws carry on with the body's motion.
            if (auto* blast = dynamic_cast<CExploObj*>(made); blast && body) blast->inheritedVelocity = body->GetVelocity();
            if (announce) credited->sendsState = false;
        }
    }
    if (!record->NewObjType.IsEmpty() && !record->NewObject.IsEmpty()) {
        if (CObjectManager* leftManager = ManagerByName(record->NewObjType)) {
            SNameID left = record->NewObject;
            IGameObj* made = leftManager->CreateObject(left, &transform.matrix._11, owner, nullptr);
            // Registered here only when this object was a sender and the new one has no owner.
            if (made && sendsState && !owner) made->NetRegister(false);
        }
    }
    Delete(false);
    XCATCH("CGameObj::RunDeath")
}

// When the owner goes, the last damager is forgotten too, even if it is another object. Listening
// ends once neither pointer is left.
void CGameObj::ProcessDelete(IGameObj* deleted) {
    const bool wasOwner = owner && owner == deleted;
    if (wasOwner) owner = nullptr;
    if (wasOwner || (lastDamager && lastDamager == deleted)) lastDamager = nullptr;
    if (!owner && !lastDamager) watchesDeletions = false;
}

void CGameObj::Pause(bool paused) {
    if (paused) StopSounds();
}

void CGameObj::Rotate(int axis, float degrees) {
    XTRY
    if (degrees > 360.0f) degrees -= 360.0f;
    if (degrees < 0.0f) degrees += 360.0f;
    const float a = degrees * 0.017453292f;
    D3DXMATRIX r;
    switch (axis) {
    case 0: D3DXMatrixRotationX(&r, a); break;
    case 1: D3DXMatrixRotationY(&r, a); break;
    case 2: D3DXMatrixRotationZ(&r, a); break;
    default: D3DXMatrixIdentity(&r); break;
    }
    D3DXMATRIX m = transform.matrix;
    D3DXMATRIX out;
    // The rotation stands on the left of a row-vector matrix, so it turns about the object's own
    // axes and leaves the translation row as it was. An unknown axis changes nothing.
    D3DXMatrixMultiply(&out, &r, &m);
    transform.SetMatrix(&out._11, true);
    XCATCH("CGameObj::Rotate")
}

void CGameObj::Destroy(bool explode) {
    XTRY
    if (explode) hasStrength = true;
    if (hasStrength) {
        health = 0.0f;
        // The death itself happens in Run, so the object must be run from now on, and the list is
        // told of the change.
        needsRun = true;
        if (IObjectList* list = ObjectList()) list->UpdateObjectInList(this);
    } else {
        Delete(false);
    }
    XCATCH("CGameObj::Destroy")
}

// A remote object goes only when forced. The body is still used after the list call, so
// DeleteObject must not free the object on the spot.
void CGameObj::Delete(bool force) {
    XTRY
    if (remote && !force) return;
    // An object with a net id that is not yet a sender first becomes one with a kind 3 record, so
    // that the kind 2 record below goes out as well.
    if (!sendsState && !remote && netId != -1 && Sending(CWorld::StreamMode())) {
        sendsState = true;
        SaveNetData(3, false, nullptr);
    }
    if (sendsState) SaveNetData(2, false, nullptr);
    if (IObjectList* list = ObjectList()) list->DeleteObject(this, false);
    if (body) body->Disable();
    XCATCH("CGameObj::Delete")
}

// Carries the wanted state in bodyEnabled over to the body. Bodies that are neither movable nor
// kinematic are left alone.
void CGameObj::ApplyPhysState() {
    if (!body || !(body->IsMovable() || body->IsKinematic())) return;
    if (bodyEnabled) body->Enable();
    else body->Disable();
}

void CGameObj::OnPhysActivate() {
    XTRY
    if (number != -1 && !sendsState && !remote && Sending(CWorld::StreamMode())) {
        sendsState = true;
        SaveNetData(3, false, nullptr);
    }
    XCATCH("CGameObj::OnPhysActivate")
}

void CGameObj::OnPhysDeActivate() {
    XTRY
    if (sendsState && !remote) SaveNetData(4, false, nullptr);
    XCATCH("CGameObj::OnPhysDeActivate")
}
