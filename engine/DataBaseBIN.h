#pragma once
// IDataBase: the record database the game's managers use. Tables named by SNameID, fields
// with declared types, records named by a text id, each read and written as one typed data
// set (IDBDataSet). CDataBaseBIN implements it over one DataBase file store.
//
//     IDBDataSet* ds = db->Select(table, record);   // one of at most three data sets
//     if (ds) { int v = ds->GetInt(field); db->FreeDataSet(ds); }
//
// Every data set taken by NewRecord, Select, First or Next must be given back with
// FreeDataSet (or Update with release).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/DataBase.h"
#include "engine/IInterface.h"
#include "engine/NameID.h"
#include "engine/XArray.h"
#include "platform/WinTypes.h"

struct SDBVector {
    float x, y, z;
};

struct SDBFieldInfo {
    SNameID name;  // its index is the field's position in the table's list
    std::int32_t iType;
};

struct SDBRecordInfo {
    SNameID id;  // its index is the record's position in the store's index
    std::int32_t iTableID;
    std::int32_t iLength;
    std::int32_t iOffset;
};

// The description of one table, rebuilt by RefreshDBTableInfo.
struct SDBTableDesc {
    int iCursor = 0;
    SNameID name;
    int iTableID = 0;
    int iFieldCount = 0;
    int iRecordCount = 0;
    std::vector<SDBFieldInfo> fields;
    std::vector<std::int32_t> fieldIDs;  // the store's id of each field, in list order
    std::vector<SDBRecordInfo> records;
};

struct SDBTableInfo {
    SNameID name;
    std::int32_t iFieldCount;
    std::int32_t iRecordCount;
};

struct SDBInfo {
    char szKind[32];  // "DBBIN"
    std::int32_t iTableCount;
    char szName[260];
};

class IDBDataSet : public IInterface {
public:
    virtual bool IsInUse() = 0;
    virtual SNameID GetTableName() = 0;
    virtual SNameID GetRecordID() = 0;
    // A getter answers only for a value of its own type: else 0, 0.0, null, the output
    // unchanged (vector) or an empty id with index -2 (name). The field's id caches its
    // position in the bound table.
    virtual bool GetBool(SNameID& field) = 0;
    virtual int GetInt(SNameID& field) = 0;
    virtual float GetFloat(SNameID& field) = 0;
    virtual const char* GetText(SNameID& field) = 0;
    virtual const WCHAR* GetWide(SNameID& field) = 0;
    virtual bool GetVector(SNameID& field, SDBVector& out) = 0;
    virtual int GetInt6(SNameID& field) = 0;
    virtual SNameID GetName(SNameID& field) = 0;
    // A setter stores only into a data set in use, for a field of the bound table with
    // exactly the setter's type; it marks the data set modified.
    virtual bool SetName(SNameID& field, const SNameID& value) = 0;
    virtual bool SetInt6(SNameID& field, int value) = 0;
    virtual bool SetVector(SNameID& field, const SDBVector& value) = 0;
    virtual bool SetText(SNameID& field, const char* value) = 0;
    virtual bool SetFloat(SNameID& field, float value) = 0;
    virtual bool SetInt(SNameID& field, int value) = 0;
    virtual bool SetBool(SNameID& field, bool value) = 0;
    virtual bool SetWide(SNameID& field, const WCHAR* value) = 0;
};

class IDataBase : public IInterface {
public:
    virtual bool SetDataSetCount(int count) = 0;
    virtual int GetDataSetCount() = 0;
    virtual bool OpenDB(const char* name, bool includeDeleted, bool create) = 0;
    virtual bool CloseDB() = 0;
    virtual bool IsOpen() = 0;
    virtual void GetInfo(SDBInfo& out) = 0;
    virtual bool Reserved7() { return false; }
    virtual bool CreateTable(SNameID& table) = 0;
    virtual bool Reserved9() { return false; }
    virtual bool GetTableList(CXArray<SNameID>& out) = 0;
    virtual bool GetTableInfo(SNameID& table, SDBTableInfo& out) = 0;
    virtual bool CreateField(SNameID& table, SNameID& field, int type) = 0;
    virtual bool Reserved13() { return false; }
    virtual bool GetFields(SNameID& table, CXArray<SDBFieldInfo>& out) = 0;
    virtual bool Reserved15() { return false; }
    virtual bool MakeRecordID(SNameID& source, SNameID& out) = 0;
    virtual IDBDataSet* NewRecord(SNameID& table, const SNameID& record) = 0;
    virtual IDBDataSet* Select(SNameID& table, const SNameID& record) = 0;
    virtual bool Update(IDBDataSet* dataSet, bool release) = 0;
    virtual bool Delete(SNameID& table, const SNameID& record) = 0;
    virtual bool FreeDataSet(IDBDataSet*& dataSet) = 0;
    virtual int GetTotalRecordCount() = 0;
    virtual int GetRecordCount(SNameID& table) = 0;
    virtual IDBDataSet* First(SNameID& table) = 0;
    virtual IDBDataSet* Next(SNameID& table) = 0;
    virtual bool RefreshDBTableInfo(SDBTableDesc* desc) = 0;
    virtual SDBTableDesc* FindTable(SNameID& table) = 0;
};

// The global record database, created by the resource engine at start-up (null before).
extern IDataBase* g_pDataBase;

class CDBDataSet : public IDBDataSet {
public:
    CDBDataSet();
    SNameID GetGUID() override { return MakeGUID("IDBDataSet"); }
    int GetObjectSize() override { return sizeof(CDBDataSet); }

    bool IsInUse() override { return m_bInUse; }
    SNameID GetTableName() override;
    SNameID GetRecordID() override;
    bool GetBool(SNameID& field) override;
    int GetInt(SNameID& field) override;
    float GetFloat(SNameID& field) override;
    const char* GetText(SNameID& field) override;
    const WCHAR* GetWide(SNameID& field) override;
    bool GetVector(SNameID& field, SDBVector& out) override;
    int GetInt6(SNameID& field) override;
    SNameID GetName(SNameID& field) override;
    bool SetName(SNameID& field, const SNameID& value) override;
    bool SetInt6(SNameID& field, int value) override;
    bool SetVector(SNameID& field, const SDBVector& value) override;
    bool SetText(SNameID& field, const char* value) override;
    bool SetFloat(SNameID& field, float value) override;
    bool SetInt(SNameID& field, int value) override;
    bool SetBool(SNameID& field, bool value) override;
    bool SetWide(SNameID& field, const WCHAR* value) override;

    // ---- Used by CDataBaseBIN ----
    void Clear();  // unbound, empty, not in use, not modified
    void Bind(SDBTableDesc* table, const SNameID& recordID);
    SDBTableDesc* GetTable() const { return m_pTable; }
    void SetInUse(bool inUse) { m_bInUse = inUse; }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }
    // Stores a value by field position, whatever the setter rules say (loading).
    bool StoreValue(int field, int type, const void* data, int size);
    // The value of a field position: null when the data set has none of that type.
    const std::vector<std::uint8_t>* FindValue(int field, int type) const;

private:
    struct SValue {
        int iField;
        int iType;
        std::vector<std::uint8_t> bytes;
    };
    int ResolveField(SNameID& field) const;
    const std::vector<std::uint8_t>* Lookup(SNameID& field, int type);
    bool Store(SNameID& field, int type, const void* data, int size);

    bool m_bInUse;
    bool m_bModified;
    SNameID m_RecordID;
    std::vector<SValue> m_Values;
    SDBTableDesc* m_pTable;
};

class CDataBaseBIN : public IDataBase {
public:
    CDataBaseBIN();
    ~CDataBaseBIN() override;
    SNameID GetGUID() override { return MakeGUID("IDataBase"); }
    int GetObjectSize() override { return sizeof(CDataBaseBIN); }

    bool SetDataSetCount(int count) override;
    int GetDataSetCount() override { return static_cast<int>(m_Pool.size()); }
    bool OpenDB(const char* name, bool includeDeleted, bool create) override;
    bool CloseDB() override;
    bool IsOpen() override { return m_bOpen; }
    void GetInfo(SDBInfo& out) override { out = m_Info; }
    bool CreateTable(SNameID& table) override;
    bool GetTableList(CXArray<SNameID>& out) override;
    bool GetTableInfo(SNameID& table, SDBTableInfo& out) override;
    bool CreateField(SNameID& table, SNameID& field, int type) override;
    bool GetFields(SNameID& table, CXArray<SDBFieldInfo>& out) override;
    bool MakeRecordID(SNameID& source, SNameID& out) override;
    IDBDataSet* NewRecord(SNameID& table, const SNameID& record) override;
    IDBDataSet* Select(SNameID& table, const SNameID& record) override;
    bool Update(IDBDataSet* dataSet, bool release) override;
    bool Delete(SNameID& table, const SNameID& record) override;
    bool FreeDataSet(IDBDataSet*& dataSet) override;
    int GetTotalRecordCount() override;
    int GetRecordCount(SNameID& table) override;
    IDBDataSet* First(SNameID& table) override;
    IDBDataSet* Next(SNameID& table) override;
    bool RefreshDBTableInfo(SDBTableDesc* desc) override;
    SDBTableDesc* FindTable(SNameID& table) override;

    // The file store underneath (tools read it directly).
    DataBase& GetStore() { return m_DB; }

private:
    bool BuildTableDesc(SDBTableDesc& desc);
    CDBDataSet* TakeDataSet();
    void UnbindDataSets(const SDBTableDesc* desc);
    IDBDataSet* SelectListed(SDBTableDesc& desc);

    std::vector<std::unique_ptr<SDBTableDesc>> m_Tables;
    std::vector<std::unique_ptr<CDBDataSet>> m_Pool;
    SDBInfo m_Info;
    bool m_bIncludeDeleted;
    bool m_bOpen;
    bool m_bUnreadable;  // the last Select found the record but could not read it
    DataBase m_DB;
};

// Factories of the game's registration rows "IGUID_DBDataSet" and "IGUID_IDBDataSet"
// (CreateDBDataSet), "IGUID_IDataBase" and "IGUID_DataBaseBIN" (CreateDataBaseBIN).
IInterface* CreateDBDataSet();
IInterface* CreateDataBaseBIN();
// Registers the four ids in that order, for programs that do not run the game's whole
// registration (tools, tests); the game's table registers them itself.
void RegisterDataBaseInterfaces();
