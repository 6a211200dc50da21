#pragma once
// CDBManager: a record manager bound to one table of the record database. The subclass
// declares its record structure, a default record and one SFieldDesc per database field:
//
//     struct SGun { char szName[32]; int iDamage; float fSpeed; bool bAuto; };
//     AddFieldDesc(DB_FIELD(SGun, szName, "Name", ftString));
//     AddFieldDesc(DB_FIELD(SGun, iDamage, "Damage", ftInteger));
//
// Init (table name) then loads every record of the table as an entry with its record.
#include <cstddef>
#include <cstdint>

#include "engine/DataBase.h"
#include "engine/DataBaseBIN.h"
#include "engine/DefaultManager.h"

struct SFieldDesc {
    std::int32_t iOffset;
    char szName[32];
    std::int32_t iType;
    // Size of a text field's character array. 0: up to the end of the record. Texts from
    // the database are cut to fit, never copied past it.
    std::int32_t iSize;

    SFieldDesc();
    SFieldDesc(int offset, const char* name, int type, int size = 0);
};

// A descriptor for a member of a record structure (the size of text arrays included).
#define DB_FIELD(Record, member, name, type) \
    SFieldDesc(static_cast<int>(offsetof(Record, member)), name, type, static_cast<int>(sizeof(Record::member)))

class CDBManager : public CDefaultManager {
public:
    CDBManager();
    ~CDBManager() override;

    bool Init(const SNameID& tableName) override;
    bool AddRecord(SNameID& id, bool local) override;
    bool DeleteRecord(SNameID& id) override;
    virtual void* LoadRecord(SNameID& id, void* buffer);
    virtual bool SaveRecord(SNameID& id);
    virtual IDataBase* GetDataBase();
    virtual void* FillRecord(SNameID& id, IDBDataSet* dataSet, void* buffer);

    void AddFieldDesc(const SFieldDesc& desc) { m_Fields.Add(desc); }
    const CXArray<SFieldDesc>& GetFieldDescs() const { return m_Fields; }

protected:
    // Creates the table when missing and every declared field that the table lacks.
    bool PrepareTable(IDataBase* db);
    void WriteFields(IDBDataSet* dataSet, const void* record);

    SNameID m_Deleted;
    CXArray<SFieldDesc> m_Fields;
};

// Most table-backed managers of the game derive from this one.
class CDBRecordManager : public CDBManager {
public:
    ~CDBRecordManager() override;
};
