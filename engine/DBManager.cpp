/*
 * Keeps the records of one database table in memory and carries them to and from the database. The
 * descriptors in m_Fields link a column name to an offset and a type inside the raw record:
 * FillRecord copies columns into a record by them, and WriteFields goes the other way. Init loads
 * the whole table, after which AddRecord, SaveRecord, LoadRecord and DeleteRecord go to the
 * database for single rows. Local records live only in memory, so these methods do not touch the
 * table for them.
 */
#include "engine/DBManager.h"

#include <cstring>

#include "engine/Log.h"

namespace {

const char kDefaultText[] = "_DEFAULT_";

// The column a declared field is stored in.
int ColumnType(int type) {
    switch (type) {
        case ftBoolean:
        case ftInteger6:
            return ftInteger;
        case ftNameID:
            return ftString;
        default:
            return type;
    }
}

// Bytes a declared field takes in its record (texts: their array, or up to the record's end).
int FieldBytes(const SFieldDesc& desc, int recordSize) {
    switch (desc.iType) {
        case ftString: {
            // With a record of 64 bytes and a text at offset 40, rest is 24: a declared size of 32
            // is cut to 24, 16 stays 16, and no size gives 24. With neither size known the result
            // is 0.
            int rest = recordSize > 0 ? recordSize - desc.iOffset : 0;
            if (desc.iSize > 0) return recordSize > 0 && desc.iSize > rest ? rest : desc.iSize;
            return rest;
        }
        case ftBoolean:
            return 1;
        case ftNameID:
            return static_cast<int>(sizeof(SNameID));
        case ftInteger:
        case ftInteger6:
        case ftFloat:
            return 4;
        default:
            return 0;
    }
}

// A descriptor that lies outside the record is skipped rather than written through.
bool FieldFits(const SFieldDesc& desc, int recordSize) {
    if (desc.iOffset < 0) return false;
    if (recordSize <= 0) return true;
    // A text starting past the record's end passes this test, because its negative rest makes the
    // sum equal recordSize; the limit checks in WriteFields and FillRecord stop it.
    return desc.iOffset + FieldBytes(desc, recordSize) <= recordSize;
}

}  // namespace

// Offset -1 makes FieldFits reject an unset descriptor, so it takes no part in copying.
SFieldDesc::SFieldDesc() : iOffset(-1), szName{}, iType(ftBoolean), iSize(0) {}

SFieldDesc::SFieldDesc(int offset, const char* name, int type, int size) : iOffset(offset), szName{}, iType(type), iSize(size) {
    CopyName32(szName, name);
}

CDBManager::CDBManager() : m_Deleted("DELETED"), m_Fields(16, 8) {}

CDBManager::~CDBManager() {}

CDBRecordManager::~CDBRecordManager() {}

IDataBase* CDBManager::GetDataBase() { return g_pDataBase; }

bool CDBManager::Init(const SNameID& tableName) {
    XTRY
        m_Name = tableName;
        IDataBase* db = GetDataBase();
        if (!db) return false;
        SNameID table = tableName;
        SDBTableInfo info;
        // A table that does not exist yet counts as empty and Init still succeeds; PrepareTable
        // creates it at the first non-local add or save.
        int count = db->GetTableInfo(table, info) ? info.iRecordCount : 0;
        m_Items.Init(count, 5);
        m_Index.Init(count, 5);
        if (m_pRecords) m_pRecords->SetSize(count);

        // Loading defers index maintenance and sorts once at the end.
        m_bMaintainIndex = false;
        if (count > 0) {
            for (IDBDataSet* ds = db->First(table); ds; ds = db->Next(table)) {
                SNameID id = ds->GetRecordID();
                // -2 drops the number that came with the data set, so FillRecord resolves the id
                // to the entry AddRecord has just made. The order matters: the entry has to exist
                // before its record can be filled.
                id.iID = -2;
                CDefaultManager::AddRecord(id, false);
                FillRecord(id, ds, nullptr);
                db->FreeDataSet(ds);
            }
        }
        SortIndex();
        m_bIndexValid = true;
        m_bMaintainIndex = true;
        return true;
    XCATCH("CDBManager::Init")
}

// Can run before every write: it creates the table if absent and adds missing columns by name.
// Existing columns are left alone, whatever their type.
bool CDBManager::PrepareTable(IDataBase* db) {
    SNameID table = m_Name;
    SDBTableInfo info;
    if (!db->GetTableInfo(table, info) && !db->CreateTable(table)) return false;
    CXArray<SDBFieldInfo> fields;
    db->GetFields(table, fields);
    for (const SFieldDesc& desc : m_Fields) {
        bool found = false;
        for (const SDBFieldInfo& f : fields) {
            if (EqualFieldNames(f.name.szID, desc.szName)) {
                found = true;
                break;
            }
        }
        if (!found) {
            SNameID field(desc.szName);
            db->CreateField(table, field, ColumnType(desc.iType));
        }
    }
    return true;
}

bool CDBManager::AddRecord(SNameID& id, bool local) {
    XTRY
        if (local) {
            // Forces the search by text, so a number left in id is not used; an existing record is
            // kept and still counts as success.
            id.iID = -2;
            if (FindID(id) == -1) CDefaultManager::AddRecord(id, true);
            return true;
        }
        IDataBase* db = GetDataBase();
        if (!db) return false;
        if (!PrepareTable(db)) return false;
        SNameID table = m_Name;
        SNameID record(id.szID);
        if (IDBDataSet* ds = db->Select(table, record)) {
            db->FreeDataSet(ds);
            // A row already stored is left unchanged and counts as success; id gets its place in
            // memory, or -1 when it is not loaded.
            id.iID = FindID(id);
            return true;
        }
        IDBDataSet* ds = db->NewRecord(table, record);
        if (!ds) return false;
        // ds is still read below, so it is freed by hand on both paths. The new row gets no field
        // values here; SaveRecord writes them.
        if (!db->Update(ds, false)) {
            db->FreeDataSet(ds);
            return false;
        }
        SNameID stored = ds->GetRecordID();
        id.SetText(stored.szID);
        CDefaultManager::AddRecord(id, false);
        db->FreeDataSet(ds);
        return true;
    XCATCH("CDBManager::AddRecord")
}

bool CDBManager::DeleteRecord(SNameID& id) {
    XTRY
        int index = FindID(id);
        if (index < 0) return false;
        if (m_Items[index].bLocal) {
            CDefaultManager::DeleteRecord(id);
            return true;
        }
        IDataBase* db = GetDataBase();
        if (!db) return false;
        SNameID table = m_Name;
        SNameID record(m_Items[index].id.szID);
        IDBDataSet* ds = db->Select(table, record);
        if (!ds) return false;
        db->FreeDataSet(ds);
        // The row goes first: if the database refuses, the memory entry stays and both sides still
        // agree.
        if (!db->Delete(table, record)) return false;
        return CDefaultManager::DeleteRecord(id);
    XCATCH("CDBManager::DeleteRecord")
}

void CDBManager::WriteFields(IDBDataSet* ds, const void* record) {
    const auto* base = static_cast<const std::uint8_t*>(record);
    int recordSize = m_pRecords ? m_pRecords->GetRecordSize() : 0;
    for (const SFieldDesc& desc : m_Fields) {
        if (!FieldFits(desc, recordSize)) continue;
        const std::uint8_t* p = base + desc.iOffset;
        SNameID field(desc.szName);
        switch (desc.iType) {
            case ftString: {
                int limit = FieldBytes(desc, recordSize);
                if (limit <= 0) break;
                // strnlen stops at the array's end, so a text that fills it without a terminator
                // is not overread.
                std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), limit));
                ds->SetText(field, text.c_str());
                break;
            }
            case ftInteger:
            case ftInteger6: {
                std::int32_t v;
                std::memcpy(&v, p, 4);
                ds->SetInt(field, v);
                break;
            }
            case ftFloat: {
                float v;
                std::memcpy(&v, p, 4);
                ds->SetFloat(field, v);
                break;
            }
            case ftBoolean:
                ds->SetInt(field, *p != 0 ? 1 : 0);
                break;
            case ftNameID: {
                // The text of the id is stored, not its number; the forced terminator covers ids
                // with all 32 bytes in use.
                SNameID v;
                std::memcpy(&v, p, sizeof(SNameID));
                v.szID[31] = 0;
                ds->SetText(field, v.szID);
                break;
            }
            default:
                break;
        }
    }
}

bool CDBManager::SaveRecord(SNameID& id) {
    XTRY
        IDataBase* db = GetDataBase();
        void* record = GetData(id);
        // m_Items is indexed by id.iID, so the range is tested first; -2 or a position past the
        // end fails here, and so does a local record.
        if (!db || !record || id.iID < 0 || id.iID >= m_Items.GetCount() || m_Items[id.iID].bLocal) return false;
        if (!PrepareTable(db)) return false;
        SNameID table = m_Name;
        SNameID stored(m_Items[id.iID].id.szID);
        IDBDataSet* ds = db->Select(table, stored);
        if (!ds) ds = db->NewRecord(table, stored);
        if (!ds) return false;
        WriteFields(ds, record);
        bool ok = db->Update(ds, true);
        // Freed only while still in use, so a data set that Update has already released is not
        // given back twice.
        if (ds->IsInUse()) db->FreeDataSet(ds);
        return ok;
    XCATCH("CDBManager::SaveRecord")
}

// Reads the row into the caller's buffer and leaves the record in memory as it is. The buffer
// needs room for the whole record, since the offsets in m_Fields are applied to it.
void* CDBManager::LoadRecord(SNameID& id, void* buffer) {
    XTRY
        if (!buffer) return nullptr;
        int index = FindID(id);
        if (index < 0 || m_Items[index].bLocal) return nullptr;
        IDataBase* db = GetDataBase();
        if (!db) return nullptr;
        SNameID table = m_Name;
        SNameID stored(m_Items[index].id.szID);
        IDBDataSet* ds = db->Select(table, stored);
        if (!ds) return nullptr;
        FillRecord(id, ds, buffer);
        db->FreeDataSet(ds);
        return buffer;
    XCATCH("CDBManager::LoadRecord")
}

// With no buffer the target is the manager's own record, found through the resolved id. A null ds
// skips the copying and just returns the address. Fields that do not fit are skipped, so their
// bytes keep what they held.
void* CDBManager::FillRecord(SNameID& id, IDBDataSet* ds, void* buffer) {
    XTRY
        void* target = buffer;
        if (!target) {
            if (!m_pRecords) return nullptr;
            ResolveID(id);
            target = m_pRecords->GetRecord(id.iID);
            if (!target) return nullptr;
        }
        if (!ds) return target;
        auto* base = static_cast<std::uint8_t*>(target);
        int recordSize = m_pRecords ? m_pRecords->GetRecordSize() : 0;
        for (const SFieldDesc& desc : m_Fields) {
            if (!FieldFits(desc, recordSize)) continue;
            std::uint8_t* p = base + desc.iOffset;
            SNameID field(desc.szName);
            switch (desc.iType) {
                case ftString: {
                    // A text longer than its array is cut: the database is outside input.
                    int limit = FieldBytes(desc, recordSize);
                    if (limit <= 0) {
                        g_Log.Error("CDBManager::FillRecord unknown size of field %s", desc.szName);
                        break;
                    }
                    const char* text = ds->GetText(field);
                    if (!text || std::strcmp(text, kDefaultText) == 0) text = "";
                    // One byte is kept for the terminator: an array of 16 takes 15 characters.
                    size_t n = strnlen(text, limit - 1);
                    std::memcpy(p, text, n);
                    p[n] = 0;
                    break;
                }
                case ftInteger:
                case ftInteger6: {
                    std::int32_t v = ds->GetInt(field);
                    std::memcpy(p, &v, 4);
                    break;
                }
                case ftFloat: {
                    float v = ds->GetFloat(field);
                    std::memcpy(p, &v, 4);
                    break;
                }
                case ftWString:
                    g_Log.Error("ftWString is not defined");
                    break;
                case ftBoolean:
                    *p = ds->GetInt(field) != 0 ? 1 : 0;
                    break;
                case ftNameID: {
                    const char* text = ds->GetText(field);
                    if (!text || std::strcmp(text, kDefaultText) == 0) text = "";
                    SNameID v;
                    v.SetText(text);
                    std::memcpy(p, &v, sizeof(SNameID));
                    break;
                }
                default:
                    break;
            }
        }
        return target;
    XCATCH("CDBManager::FillRecord")
}
