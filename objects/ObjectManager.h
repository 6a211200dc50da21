#pragma once
// CObjectManager: the manager of one category of world object (lamps, traps, bonuses, road
// nodes, ...): a record manager bound to the category's table whose records begin with the
// whole SGameObjRecord, which creates the category's objects through the interface registry
// and reads the category's part of a track's placement block.
//
// Category managers with a record type of their own derive from CCategoryManager<Record>
// (below); CDefObjManager serves the categories without one. The world's manager list holds
// one manager per category.
#include <cstdint>
#include <cstring>

#include "engine/DBManager.h"
#include "objects/GameObj.h"

class CMemoryStream;
class IGameObj;

class CObjectManager : public CDBManager {
public:
    // Declares the fifteen columns every object table has.
    CObjectManager();
    ~CObjectManager() override;

    using CDBManager::Init;
    // Binds the manager to its table and category; an object factory slot of 0 means the
    // plain world object. Returns the table binding's result.
    virtual bool Init(const SNameID& typeId, const char* tableName, int objectFactory);
    // Creates, initialises and registers one object in the world's object list; null for a
    // deleted owner, a record id that does not resolve, or a factory that gives nothing.
    virtual IGameObj* CreateObject(SNameID& recordId, const float* matrix, IGameObj* owner, const SNameID* name);
    // The record of an id ("DEFAULT_UID": the default record), null when unknown.
    virtual void* FindRecord(SNameID& recordId);
    // Reads this category's block of a placement block (the stream stands behind its category
    // id) and creates its objects; entries whose record the table lacks are skipped with an
    // error line.
    virtual void LoadObjects(CMemoryStream& stream, const int* version);
    virtual void* GetObjectRecord(SNameID& recordId);

    SNameID typeId;
    // 0 in the base, 1 for managers with a record array of their own, 3 for link-node managers.
    std::int32_t categoryCode = 0;
    std::int32_t objectFactory = 0;
    void* defaultRecord = nullptr;
};

// A value scaled by a random factor in [random, 1): the track objects' periods and angles.
// Draws from the game's CRandom (simulation steps only), nothing when random is 1.
float RandomScale(float value, float random);

// A field descriptor for a member of a record that extends SGameObjRecord, measured on an
// instance (the manager's default record): such records are not standard-layout.
#define OBJ_FIELD(instance, member, name, type)                                                               \
    SFieldDesc(static_cast<int>(reinterpret_cast<const char*>(&(instance).member) -                        \
                                reinterpret_cast<const char*>(&(instance))),                               \
               name, type, static_cast<int>(sizeof((instance).member)))

// A category manager with its own record type: one record per table row, a static default
// record answered for "DEFAULT_UID" and, through GetRecord, for every unknown id. TBase is
// CObjectManager or a manager derived from it (the link-node manager).
template <class TRecord, class TBase = CObjectManager>
class CCategoryManager : public TBase {
public:
    CCategoryManager() : m_Records(static_cast<int>(sizeof(TRecord)), &DefaultRecord()) {
        this->SetRecordTable(&m_Records);
        this->defaultRecord = &DefaultRecord();
        if (this->categoryCode == 0) this->categoryCode = 1;
    }
    ~CCategoryManager() override { this->SetRecordTable(nullptr); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    // The typed record of an id, never null.
    TRecord* GetRecord(SNameID& id) {
        this->ResolveID(id);
        void* r = id.iID >= 0 ? m_Records.GetRecord(id.iID) : nullptr;
        return r ? static_cast<TRecord*>(r) : &DefaultRecord();
    }
    // Built with the category's defaults at first use.
    static TRecord& DefaultRecord() {
        static TRecord record;
        return record;
    }

protected:
    CRecordTable m_Records;
};

// The manager of the categories without a record type of their own ("Stones", "Helpers").
class CDefObjManager : public CObjectManager {
public:
    CDefObjManager();
    ~CDefObjManager() override;
    SNameID GetGUID() override { return MakeGUID("IDefObjManager"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

protected:
    // The record answered for "DEFAULT_UID" and for every row's unset fields: a category
    // served by this manager sets its own defaults here in its constructor.
    SGameObjRecord& DefaultObjRecord() { return m_Default; }

private:
    SGameObjRecord m_Default;
    CRecordTable m_Records;
};

// The landscape's trees: plain records whose default hits sound like wood and draw in the
// alpha-tested pass only.
class CTreeManager : public CDefObjManager {
public:
    CTreeManager();
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
};

IInterface* CreateDefObjManager();
IInterface* CreateTreeManager();
// The plain world object ("IGUID_IGameObject").
IInterface* CreateGameObject();
