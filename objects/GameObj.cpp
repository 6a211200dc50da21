// CGameObj: placement, cell moves, deletion bookkeeping and the base operations the object
// list and the world call.
#include "objects/GameObj.h"

#include <cmath>
#include <new>

#include "engine/Log.h"
#include "objects/MainManager.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "world/Location.h"

CGameObj::CGameObj() : managerId(MakeNameID("")) { D3DXMatrixIdentity(&lastSentMatrix); }

CGameObj::~CGameObj() {
    // An object destroyed while still entered leaves no entry behind.
    if (!cellEntries.empty() && cellOwner) cellOwner->DeleteCellObject(transform.position, this);
}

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

void CGameObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    if (owner) {
        owner->notifyOnDelete = true;
        watchesDeletions = true;
    }
    if (matrix) transform.SetMatrix(matrix, true);
    if (name) nameId = *name;
    managerId = manager;
    recordId = recordIdIn;
    BuildGameTransform();
    if (!FindRecord()) return;
    OnChangeParam();
    // The effect, body and sound set-up arrive with the object's own classes.
    lifeTimer = record->LifeTime != 0.0f ? record->LifeTime : 1.0f;
    if (record->LifeTime != 0.0f) needsRun = true;
    health = record->Strength;
    exploTimer = record->ExploDelay;
    hasStrength = health != 0.0f;
    XCATCH("CGameObj::Init")
}

bool CGameObj::FindRecord() {
    CObjectManager* manager = GetManager();
    record = manager ? static_cast<SGameObjRecord*>(manager->FindRecord(recordId)) : nullptr;
    return record != nullptr;
}

CObjectManager* CGameObj::GetManager() {
    return g_WorldLinks.pMainManager ? g_WorldLinks.pMainManager->FindManager(&managerId) : nullptr;
}

void CGameObj::SetPosition(const D3DXVECTOR3& position) {
    XTRY
        const D3DXVECTOR3 old = transform.position;
        transform.SetPosition(position);
        gameTransform.SetPosition(position);
        if (old.x != position.x || old.y != position.y || old.z != position.z)
            (cellOwner ? cellOwner : &g_Location)->MoveCellObject(position, old, this);
    XCATCH("CGameObj::SetPosition")
}

void CGameObj::ProcessDelete(IGameObj* deleted) {
    const bool wasOwner = owner && owner == deleted;
    if (wasOwner) owner = nullptr;
    if (wasOwner || (lastDamager && lastDamager == deleted)) lastDamager = nullptr;
    if (!owner && !lastDamager) watchesDeletions = false;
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
    D3DXMatrixMultiply(&out, &r, &m);
    transform.SetMatrix(&out._11, true);
    XCATCH("CGameObj::Rotate")
}

void CGameObj::Destroy(bool explode) {
    if (explode) hasStrength = true;
    if (hasStrength) {
        health = 0.0f;
        needsRun = true;
        if (g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetObjectList())
            g_WorldLinks.pWorld->GetObjectList()->UpdateObjectInList(this);
    } else {
        Delete(false);
    }
}

void CGameObj::Delete(bool force) {
    XTRY
    if (remote && !force) return;
    // The network announcement (kinds 3 and 2) and the body's switch-off arrive with the
    // object's net messages and physics.
    if (g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetObjectList())
        g_WorldLinks.pWorld->GetObjectList()->DeleteObject(this, false);
    XCATCH("CGameObj::Delete")
}
