// CGameObj: placement and the cell-list move.
#include "objects/GameObj.h"

#include "engine/Log.h"
#include "world/Location.h"

CGameObj::CGameObj() : managerId(MakeNameID("")) {}

CGameObj::~CGameObj() {
    // An object destroyed while still entered leaves no entry behind.
    if (!cellEntries.empty() && cellOwner) cellOwner->DeleteCellObject(transform.position, this);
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
