#pragma once
// Record managers: entries named by SNameID with a sorted index for binary search, and an
// optional table of fixed-size records with a default record ("DEFAULT_UID").
//
// A subclass attaches its records with SetRecordTable; lookups cache the entry index in the
// caller's id, so repeated lookups of one id cost one comparison until the first deletion.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/IInterface.h"
#include "engine/NameID.h"
#include "engine/XArray.h"

struct SDefaultManagerItem {
    SNameID id;
    bool bLocal = false;  // lives only in memory: not loaded from, saved to or deleted from the database
};

// The fixed-size records of a manager: count records of recordSize bytes, each starting as
// a copy of the default record.
class CRecordTable {
public:
    // The default record is the caller's (usually a member of the manager) and must outlive
    // the table.
    CRecordTable(int recordSize, const void* defaultRecord);
    ~CRecordTable();
    CRecordTable(const CRecordTable&) = delete;
    CRecordTable& operator=(const CRecordTable&) = delete;

    // Frees the records and allocates n copies of the default record.
    void SetSize(int n);
    // Appends k records, copies of the default record or zero-filled.
    void Grow(int k, bool zero = false);
    void RemoveAt(int index);

    int GetCount() const { return m_iCount; }
    int GetRecordSize() const { return m_iRecordSize; }
    void* GetRecord(int index) { return index >= 0 && index < m_iCount ? m_Records.data() + static_cast<size_t>(index) * m_iRecordSize : nullptr; }
    const void* GetDefault() const { return m_pDefault; }

private:
    int m_iCount;
    std::vector<std::uint8_t> m_Records;
    int m_iRecordSize;
    const void* m_pDefault;
};

class IDefaultManager : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IDefaultManager"); }

    virtual bool Init(const SNameID& name) = 0;
    virtual void Done() = 0;
    virtual bool HasID(SNameID& id) = 0;
    virtual void* GetData(SNameID& id) = 0;
    virtual void* GetObject(SNameID& id) = 0;
    virtual bool AddRecord(SNameID& id, bool local) = 0;
    virtual bool DeleteRecord(SNameID& id) = 0;
    virtual int GetCount() = 0;
    virtual SDefaultManagerItem& GetItem(int index) = 0;
    virtual void SetLocalFlag(int index, bool local) = 0;
};

class CDefaultManager : public IDefaultManager {
public:
    CDefaultManager();
    ~CDefaultManager() override;

    bool Init(const SNameID& name) override;
    void Done() override {}
    bool HasID(SNameID& id) override { return FindID(id) != -1; }
    void* GetData(SNameID& id) override;
    void* GetObject(SNameID& id) override { return nullptr; }
    bool AddRecord(SNameID& id, bool local) override;
    bool DeleteRecord(SNameID& id) override;
    int GetCount() override { return m_Items.GetCount(); }
    SDefaultManagerItem& GetItem(int index) override;
    void SetLocalFlag(int index, bool local) override;

    // The entry index of the id's text (-1 absent), stored in the id when found.
    int FindID(SNameID& id);
    // Looks the id up when it is unresolved (-2) or lookups are forced, storing the result.
    void ResolveID(SNameID& id);
    // Binary search of the sorted index: found flag, and the position found or where the
    // text would be inserted.
    bool FindIDInd(const SNameID& id, int& position);
    void SortIndex();

    const SNameID& GetName() const { return m_Name; }
    CRecordTable* GetRecordTable() { return m_pRecords; }
    bool IsIndexValid() const { return m_bIndexValid; }
    bool IsForceLookup() const { return m_bForceLookup; }
    const CXArray<std::int32_t>& GetSortedIndex() const { return m_Index; }

protected:
    void SetRecordTable(CRecordTable* records) { m_pRecords = records; }

    SNameID m_Name;
    CXArray<SDefaultManagerItem> m_Items;
    CXArray<std::int32_t> m_Index;
    CRecordTable* m_pRecords;
    bool m_bMaintainIndex;
    bool m_bIndexValid;
    bool m_bForceLookup;
};
