// CObjectManager: table binding, object creation and the placement block of one category.
#include "objects/ObjectManager.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/Random.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "track/ObjectPlacement.h"

// Binds a category of world object to its record table and turns the records into live objects.
// Init supplies the category id and factory slot that creation reads, so it comes first.
// LoadObjects then reads a track block into placements and passes those with a known record to
// CreateObject, which makes, initialises and lists the object before its state may go out through
// SaveNetData. Derived managers supply the record storage and the default record.
CObjectManager::CObjectManager() : typeId() {
    AddFieldDesc(DB_FIELD(SGameObjRecord, Model, "Model", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, ModelAlpha, "ModelAlpha", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, Material, "Material", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, Sound, "Sound", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, CollisionSound, "CollisionSound", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, AlphaOnly, "AlphaOnly", ftBoolean));
    AddFieldDesc(DB_FIELD(SGameObjRecord, Weight, "Weight", ftFloat));
    AddFieldDesc(DB_FIELD(SGameObjRecord, Strength, "Strength", ftFloat));
    AddFieldDesc(DB_FIELD(SGameObjRecord, Explo, "Explo", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, ExploDelay, "ExploDelay", ftFloat));
    AddFieldDesc(DB_FIELD(SGameObjRecord, NewObjType, "NewObjType", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, NewObject, "NewObject", ftNameID));
    AddFieldDesc(DB_FIELD(SGameObjRecord, Antigravity, "Antigravity", ftInteger));
    AddFieldDesc(DB_FIELD(SGameObjRecord, LifeTime, "LifeTime", ftFloat));
    AddFieldDesc(DB_FIELD(SGameObjRecord, ExploKilled, "ExploKilled", ftBoolean));
}

CObjectManager::~CObjectManager() {}

bool CObjectManager::Init(const SNameID& type, const char* tableName, int factory) {
    XTRY
    const bool bound = CDBManager::Init(SNameID(tableName ? tableName : ""));
    // Category and factory are set even when the binding failed; only the result tells the caller.
    std::memcpy(&typeId, &type, sizeof(typeId));
    objectFactory = factory != 0 ? factory : g_iSlot_IGameObject;
    return bound;
    XCATCH("CObjectManager::Init")
}

IGameObj* CObjectManager::CreateObject(SNameID& id, const float* matrix, IGameObj* owner, const SNameID* name) {
    XTRY
    CGameObj* ownerObj = dynamic_cast<CGameObj*>(owner);
    // A null owner is fine, but a given one must be a CGameObj that still exists, since the new
    // object keeps a pointer to it.
    if (owner && (!ownerObj || !ownerObj->exists)) return nullptr;
    ResolveID(id);
    // An iID of -1 is refused outright, -2 only when the text is empty as well.
    if (id.iID == -1 || (id.iID == -2 && id.szID[0] == '\0')) return nullptr;
    if (objectFactory < 0 || objectFactory >= GetInterfaceCount()) return nullptr;
    IInterface* made = CreateInterface(objectFactory);
    if (!made) return nullptr;
    CGameObj* object = dynamic_cast<CGameObj*>(made);
    IObjectList* list = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr;
    if (!object || !list) {
        g_Log.Error("CObjectManager::CreateObject - Can`t create '%s' of '%s': %s", id.szID, typeId.szID,
                    object ? "the world has no object list" : "the factory makes no game object");
        // Nothing else holds the object before AddObject, so it is freed here, through made
        // because object may be null.
        delete made;
        return nullptr;
    }
    // The owner is set before Init, so an Init that reads it finds it.
    object->owner = ownerObj;
    object->Init(typeId, id, matrix, name);
    list->AddObject(object);
    // An object that sends state itself is saved at once; otherwise it takes the flag over from a
    // sending owner, except in the replay and off modes.
    if (object->sendsState) {
        object->SaveNetData(3, false, nullptr);
    } else if (ownerObj && ownerObj->sendsState) {
        const int mode = CWorld::StreamMode();
        if (mode != kNetReplay && mode != kNetOff) {
            object->sendsState = true;
            object->SaveNetData(1, false, nullptr);
        }
    }
    return object;
    XCATCH("CObjectManager::CreateObject")
}

void* CObjectManager::FindRecord(SNameID& id) {
    XTRY
    if (std::strncmp(id.szID, "DEFAULT_UID", sizeof(id.szID)) == 0) return defaultRecord;
    return GetData(id);
    XCATCH("CObjectManager::FindRecord")
}

void* CObjectManager::GetObjectRecord(SNameID& id) { return FindRecord(id); }

void CObjectManager::LoadObjects(CMemoryStream& stream, const int* version) {
    XTRY
    if (!version) return;
    std::vector<SObjectPlacement> entries;
    // The whole block is read before the first creation, so a skipped entry cannot shift the
    // stream.
    ReadObjectBlock(stream, *version, entries, typeId.szID);
    for (SObjectPlacement& entry : entries) {
        if (!HasID(entry.recordId)) {
            g_Log.Error("CObjectManager::LoadObjects - Object '%s' is not found in DB '%s'", entry.recordId.szID,
                        typeId.szID);
            continue;
        }
        CreateObject(entry.recordId, entry.matrix, nullptr, &entry.name);
    }
    XCATCH("CObjectManager::LoadObjects")
}

float RandomScale(float value, float random) {
    if (random == 1.0f) return value;
    // With value 10 and random 0.75, the draw adds up to 0.25 to 0.75, giving 7.5 to 10.
    return value * (random + GetRandom()->RandF(1.0f - random));
}

// m_Default is declared before m_Records, so it is already built when the table takes its address.
CDefObjManager::CDefObjManager() : m_Records(static_cast<int>(sizeof(SGameObjRecord)), &m_Default) {
    SetRecordTable(&m_Records);
    defaultRecord = &m_Default;
    categoryCode = 1;
}

// m_Records dies before the base destructor runs, so the base must let go of it first.
CDefObjManager::~CDefObjManager() { SetRecordTable(nullptr); }

IInterface* CreateDefObjManager() { return new (std::nothrow) CDefObjManager(); }

// The base constructor has built the default record by now, and Init has yet to bind the table.
CTreeManager::CTreeManager() {
    DefaultObjRecord().CollisionSound = MakeNameID("SND_G_HIT_TREE");
    DefaultObjRecord().AlphaOnly = true;
}

IInterface* CreateTreeManager() { return new (std::nothrow) CTreeManager(); }

// A failed allocation gives null, which CreateObject tests for after CreateInterface.
IInterface* CreateGameObject() { return new (std::nothrow) CGameObj(); }
