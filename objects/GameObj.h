#pragma once
// CGameObj: the base of every world object. This holds the placement, the manager id and the
// position change that moves the object between the location's cells (the part the cells
// read is its CCellOccupant base); the object list, physics and drawing parts join it as
// they are built.
#include "engine/NameID.h"
#include "engine/math/Transform.h"
#include "world/CellOccupant.h"

class CGameObj : public CCellOccupant {
public:
    CGameObj();
    virtual ~CGameObj();
    CGameObj(const CGameObj&) = delete;
    CGameObj& operator=(const CGameObj&) = delete;

    // Sets the position of both transforms; a changed position moves the object between the
    // location's cell lists.
    virtual void SetPosition(const D3DXVECTOR3& position);
    const D3DXVECTOR3& GetPosition() const { return transform.position; }
    const char* GetCellTypeName() const override { return managerId.szID; }

    CTransform transform;
    CTransform gameTransform;
    SNameID managerId;
};
