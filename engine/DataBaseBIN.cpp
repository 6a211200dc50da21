/*
 * Presents the file store as typed records. Opening builds an in-memory description of each stored
 * table (fields, record list, cursor), and callers borrow data sets from a small pool that point
 * at these descriptions. Select copies a stored record's items into a data set, converting them by
 * field type; Update writes the declared fields back as a whole record and rebuilds the
 * description. First and Next walk a description's record list through Select. Descriptions must
 * outlive the bindings to them, so data sets are unbound before descriptions are destroyed.
 */
#include "engine/DataBaseBIN.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "platform/CodePage1251.h"
#include "platform/WinTime.h"

IDataBase* g_pDataBase = nullptr;

namespace {

// The store creates this field with each table. A value of 1 marks the record as deleted while its
// data stays in the file.
const char kDeleted[] = "DELETED";

// Letter case of the 1251 code page, Cyrillic included.
bool EqualNoCase1251(const char* a, const char* b) {
    // The end test comes after the comparison, so "AB" against "ABC" fails at the third byte,
    // where zero meets C. The unsigned casts matter because Cyrillic letters lie above 127 and
    // could otherwise turn negative.
    for (;; ++a, ++b) {
        if (platform::Cp1251ToLower(static_cast<unsigned char>(*a)) !=
            platform::Cp1251ToLower(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

// Index -2 means "not looked up yet" to ResolveField, as opposed to -1, which means "looked up and
// not found".
SNameID EmptyID() {
    SNameID id;
    id.szID[0] = 0;
    id.iID = -2;
    return id;
}

// The index is set after construction so that the id carries a known position, of a field in its
// table or of a record in the store's index.
SNameID MakeID(const char* text, int index) {
    SNameID id(text);
    id.iID = index;
    return id;
}

}  // namespace

// ===================================================================== CDBDataSet

CDBDataSet::CDBDataSet() : m_bInUse(false), m_bModified(false), m_RecordID(EmptyID()), m_pTable(nullptr) {}

// Resets binding, values and both flags together. Pointers given out earlier by GetText or GetWide
// end here, since they point into the values.
void CDBDataSet::Clear() {
    m_bInUse = false;
    m_bModified = false;
    m_RecordID = EmptyID();
    m_Values.clear();
    m_pTable = nullptr;
}

// Values are keyed by field position and mean nothing under another table, so they go first. The
// in-use and modified flags are left alone; the caller sets them afterwards.
void CDBDataSet::Bind(SDBTableDesc* table, const SNameID& recordID) {
    m_Values.clear();
    m_pTable = table;
    m_RecordID = recordID;
}

SNameID CDBDataSet::GetTableName() {
    if (!m_pTable) return EmptyID();
    return m_pTable->name;
}

SNameID CDBDataSet::GetRecordID() { return m_RecordID; }

// Turns a field name into its position in the bound table and writes it into the caller's id. A
// miss is cached too, as -1, so the same id is not searched for again. A cached position that is
// in range is taken without comparing names, so an id should be used with one table.
int CDBDataSet::ResolveField(SNameID& field) const {
    if (!m_pTable) return -1;
    int count = static_cast<int>(m_pTable->fields.size());
    if (field.iID == -2) {
        field.iID = -1;
        for (int i = 0; i < count; ++i) {
            if (EqualNoCase1251(m_pTable->fields[i].name.szID, field.szID)) {
                field.iID = i;
                break;
            }
        }
    }
    // An index cached for another table may lie outside this one.
    return field.iID >= 0 && field.iID < count ? field.iID : -1;
}

// StoreValue keeps at most one value per field, so the first match decides: if its type differs
// the answer is null, with no conversion.
const std::vector<std::uint8_t>* CDBDataSet::FindValue(int field, int type) const {
    for (const auto& v : m_Values)
        if (v.iField == field) return v.iType == type ? &v.bytes : nullptr;
    return nullptr;
}

const std::vector<std::uint8_t>* CDBDataSet::Lookup(SNameID& field, int type) {
    int index = ResolveField(field);
    return index < 0 ? nullptr : FindValue(index, type);
}

// Replaces the field's value in place or adds a new one, keeping one entry per position. Replacing
// may move the bytes, so a text pointer obtained earlier must not be used after a store to that
// field.
bool CDBDataSet::StoreValue(int field, int type, const void* data, int size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (auto& v : m_Values) {
        if (v.iField == field) {
            v.iType = type;
            v.bytes.assign(p, p + size);
            m_bModified = true;
            return true;
        }
    }
    m_Values.push_back({field, type, std::vector<std::uint8_t>(p, p + size)});
    m_bModified = true;
    return true;
}

// The type test is exact: an integer written to a float field is refused, and nothing changes.
// ResolveField has already ruled out a null table when the index is not negative.
bool CDBDataSet::Store(SNameID& field, int type, const void* data, int size) {
    if (!m_bInUse) return false;
    int index = ResolveField(field);
    if (index < 0 || m_pTable->fields[index].iType != type) return false;
    return StoreValue(index, type, data, size);
}

// Booleans take one byte in memory, although Select reads them from four bytes in the file.
bool CDBDataSet::GetBool(SNameID& field) {
    const auto* v = Lookup(field, ftBoolean);
    return v && !v->empty() && (*v)[0] != 0;
}

// The value lies in a plain byte vector, so it is copied out instead of being read through an int
// pointer. A missing field, another type or a short value gives 0.
int CDBDataSet::GetInt(SNameID& field) {
    const auto* v = Lookup(field, ftInteger);
    std::int32_t value = 0;
    if (v && v->size() >= 4) std::memcpy(&value, v->data(), 4);
    return value;
}

float CDBDataSet::GetFloat(SNameID& field) {
    const auto* v = Lookup(field, ftFloat);
    float value = 0.0f;
    if (v && v->size() >= 4) std::memcpy(&value, v->data(), 4);
    return value;
}

// Points into the data set's own bytes, which were stored with their zero. The text lasts until
// the field is stored again or the data set is cleared, so copy it before FreeDataSet.
const char* CDBDataSet::GetText(SNameID& field) {
    const auto* v = Lookup(field, ftString);
    return v && !v->empty() ? reinterpret_cast<const char*>(v->data()) : nullptr;
}

// The same lifetime applies as for GetText.
const WCHAR* CDBDataSet::GetWide(SNameID& field) {
    const auto* v = Lookup(field, ftWString);
    return v && v->size() >= 2 ? reinterpret_cast<const WCHAR*>(v->data()) : nullptr;
}

bool CDBDataSet::GetVector(SNameID& field, SDBVector& out) {
    const auto* v = Lookup(field, ftVector);
    if (!v || v->size() < sizeof(SDBVector)) return false;
    std::memcpy(&out, v->data(), sizeof(SDBVector));
    return true;
}

int CDBDataSet::GetInt6(SNameID& field) {
    const auto* v = Lookup(field, ftInteger6);
    std::int32_t value = 0;
    if (v && v->size() >= 4) std::memcpy(&value, v->data(), 4);
    return value;
}

// The name is copied whole, index included, so what SetName stored comes back with both its text
// and its index.
SNameID CDBDataSet::GetName(SNameID& field) {
    const auto* v = Lookup(field, ftNameID);
    if (!v || v->size() < sizeof(SNameID)) return EmptyID();
    SNameID id;
    std::memcpy(&id, v->data(), sizeof(SNameID));
    return id;
}

bool CDBDataSet::SetName(SNameID& field, const SNameID& value) { return Store(field, ftNameID, &value, sizeof(SNameID)); }
bool CDBDataSet::SetInt6(SNameID& field, int value) { return Store(field, ftInteger6, &value, 4); }
bool CDBDataSet::SetVector(SNameID& field, const SDBVector& value) { return Store(field, ftVector, &value, sizeof(SDBVector)); }
bool CDBDataSet::SetFloat(SNameID& field, float value) { return Store(field, ftFloat, &value, 4); }
bool CDBDataSet::SetInt(SNameID& field, int value) { return Store(field, ftInteger, &value, 4); }

// Null is stored as an empty text. The size counts the terminating zero, so "abc" takes 4 bytes
// and GetText can return the bytes directly.
bool CDBDataSet::SetText(SNameID& field, const char* value) {
    const char* text = value ? value : "";
    return Store(field, ftString, text, static_cast<int>(std::strlen(text)) + 1);
}

bool CDBDataSet::SetBool(SNameID& field, bool value) {
    std::uint8_t b = value ? 1 : 0;
    return Store(field, ftBoolean, &b, 1);
}

// Sizes are in bytes of 16-bit units with the zero unit included: two letters take (2 + 1) * 2 = 6
// bytes.
bool CDBDataSet::SetWide(SNameID& field, const WCHAR* value) {
    std::u16string text(value ? value : u"");
    return Store(field, ftWString, text.c_str(), static_cast<int>((text.size() + 1) * 2));
}

// ===================================================================== CDataBaseBIN

CDataBaseBIN::CDataBaseBIN() : m_Info{}, m_bIncludeDeleted(false), m_bOpen(false), m_bUnreadable(false) {
    // Three data sets can be out at once until SetDataSetCount changes the pool.
    for (int i = 0; i < 3; ++i) m_Pool.push_back(std::make_unique<CDBDataSet>());
    std::snprintf(m_Info.szKind, sizeof(m_Info.szKind), "DBBIN");
}

CDataBaseBIN::~CDataBaseBIN() {}

// Replaces the whole pool, which would destroy data sets that callers still hold, so one in use
// refuses the change. A count of 0 succeeds and leaves the pool as it is.
bool CDataBaseBIN::SetDataSetCount(int count) {
    if (count < 0) return false;
    if (count == 0 || count == static_cast<int>(m_Pool.size())) return true;
    for (const auto& ds : m_Pool)
        if (ds->IsInUse()) return false;
    m_Pool.clear();
    for (int i = 0; i < count; ++i) m_Pool.push_back(std::make_unique<CDBDataSet>());
    return true;
}

bool CDataBaseBIN::OpenDB(const char* name, bool includeDeleted, bool create) {
    XTRY
        if (!create) {
            // Opening for use must not make an empty database in place of a missing one.
            std::string missing = DataBase::FindMissingFile(name);
            if (!missing.empty()) {
                g_Log.Error("CDataBaseBIN::OpenDB missing database file '%s'", missing.c_str());
                return false;
            }
        }
        // The last argument turns deferred writing off, so table and index changes do not wait for
        // the close.
        if (!m_DB.OpenDatabase(name, create, false)) return false;
        std::snprintf(m_Info.szName, sizeof(m_Info.szName), "%s", name ? name : "");
        if (!create) {
            // An empty database is logged, but the opening goes on and succeeds.
            if (m_DB.GetTables().empty())
                g_Log.Error("CDataBaseBIN::OpenDB the database '%s' holds no tables", m_DB.GetTablePath().c_str());
            // Must be set before the refresh, because BuildTableDesc reads it to decide whether
            // deleted records enter the lists. With create, no descriptions are built here;
            // CreateTable adds them one by one.
            m_bIncludeDeleted = includeDeleted;
            m_bOpen = RefreshDBTableInfo(nullptr);
        }
        return true;
    XCATCH("CDataBaseBIN::OpenDB")
}

// The store closes first; if it refuses, the descriptions and data sets stay usable. Unbinding has
// to precede the clearing of the tables, since it still compares and drops pointers to them.
bool CDataBaseBIN::CloseDB() {
    XTRY
        if (!m_DB.CloseDatabase()) return false;
        UnbindDataSets(nullptr);
        m_Tables.clear();
        m_bOpen = false;
        return true;
    XCATCH("CDataBaseBIN::CloseDB")
}

// A null description means all of them. Data sets that callers still hold are cleared as well and
// become free for reuse.
void CDataBaseBIN::UnbindDataSets(const SDBTableDesc* desc) {
    // Data sets point at descriptions; one being destroyed leaves them unbound and free.
    for (auto& ds : m_Pool)
        if (ds->GetTable() && (!desc || ds->GetTable() == desc)) ds->Clear();
}

// Searches by name each time and writes the position found into the caller's id; an index already
// there is not used. The returned description stays valid until a full refresh or CloseDB destroys
// it.
SDBTableDesc* CDataBaseBIN::FindTable(SNameID& table) {
    XTRY
        // Table names compare ignoring the 1251 letter case, Cyrillic included.
        for (size_t i = 0; i < m_Tables.size(); ++i) {
            if (EqualNoCase1251(m_Tables[i]->name.szID, table.szID)) {
                table.iID = static_cast<int>(i);
                return m_Tables[i].get();
            }
        }
        return nullptr;
    XCATCH("CDataBaseBIN::FindTable")
}

// Takes the name already set in the description as its input and rebuilds the rest from the store,
// with the cursor back at 0. Returns false when the store has no such table.
bool CDataBaseBIN::BuildTableDesc(SDBTableDesc& desc) {
    XTRY
        desc.fields.clear();
        desc.fieldIDs.clear();
        desc.records.clear();
        desc.iCursor = 0;
        // The exact name first, else the first that matches ignoring case.
        int tableID = m_DB.GetTableID(desc.name.szID);
        // Table id 0 means absent, so this second search runs when no exact name matched.
        if (tableID == 0) {
            for (const auto& t : m_DB.GetTables()) {
                if (EqualNoCase1251(t.szName, desc.name.szID)) {
                    tableID = t.iTableID;
                    break;
                }
            }
        }
        if (tableID == 0) return false;
        desc.iTableID = tableID;
        // The store's own spelling replaces the requested one, so later exact lookups by this name
        // succeed.
        for (const auto& t : m_DB.GetTables())
            if (t.iTableID == tableID) desc.name.SetText(t.szName);
        // The two lists grow in step: fields[i] has the store id fieldIDs[i]. Select relies on
        // this to turn an item's id into a position.
        for (const auto& f : m_DB.GetFields()) {
            if (f.iTableID != tableID) continue;
            SDBFieldInfo info;
            info.name = MakeID(f.szName, static_cast<int>(desc.fields.size()));
            info.iType = f.iType;
            desc.fields.push_back(info);
            desc.fieldIDs.push_back(f.iFieldID);
        }
        const auto& index = m_DB.GetIndex();
        // Get and GetIntegerField work on the store's current table, so it has to be selected
        // before the loop reads the deleted marks.
        if (!m_bIncludeDeleted) m_DB.SelectTable(desc.name.szID);
        for (size_t i = 0; i < index.size(); ++i) {
            if (index[i].iTableID != tableID) continue;
            SDBRecordInfo rec;
            // The id carries the position in the store's whole index, not in this table's list: a
            // table's first record may have index 7 if seven records of other tables come before
            // it.
            rec.id = MakeID(index[i].szRecordID, static_cast<int>(i));
            rec.iTableID = tableID;
            rec.iLength = index[i].iLength;
            rec.iOffset = index[i].iOffset;
            if (!m_bIncludeDeleted) {
                // A record that cannot be read has no mark to check and stays in the list;
                // SelectListed passes over it later.
                if (m_DB.Get(rec.id.szID) && m_DB.GetIntegerField(kDeleted) == 1) continue;
            }
            desc.records.push_back(rec);
        }
        desc.iFieldCount = static_cast<int>(desc.fields.size());
        desc.iRecordCount = static_cast<int>(desc.records.size());
        return true;
    XCATCH("CDataBaseBIN::GetTableDesc")
}

// With a description, rebuilds it in place, so its address and the data sets bound to it survive.
// With null, destroys and rebuilds all descriptions, which also clears data sets still in use.
bool CDataBaseBIN::RefreshDBTableInfo(SDBTableDesc* desc) {
    XTRY
        std::snprintf(m_Info.szKind, sizeof(m_Info.szKind), "DBBIN");
        m_Info.iTableCount = static_cast<int>(m_DB.GetTables().size());
        if (desc) return BuildTableDesc(*desc);

        UnbindDataSets(nullptr);
        m_Tables.clear();
        // A copy: describing a table selects it in the store.
        const std::vector<SDBTableRec> tables = m_DB.GetTables();
        for (const auto& t : tables) {
            auto d = std::make_unique<SDBTableDesc>();
            d->name = SNameID(t.szName);
            // Tables are held through pointers, so growth of this list does not move a description
            // that data sets or callers point at.
            if (BuildTableDesc(*d)) m_Tables.push_back(std::move(d));
        }
        return true;
    XCATCH("CDataBaseBIN::RefreshDBTableInfo")
}

// An existing table is matched by its exact name, unlike in FindTable, and is just refreshed.
// Otherwise the store's SelectTable creates it.
bool CDataBaseBIN::CreateTable(SNameID& table) {
    XTRY
        for (auto& d : m_Tables)
            if (std::strcmp(d->name.szID, table.szID) == 0) return RefreshDBTableInfo(d.get());
        if (!m_DB.SelectTable(table.szID)) return false;
        auto d = std::make_unique<SDBTableDesc>();
        d->name = SNameID(table.szID);
        // Taken before the move empties d; the description itself stays where it is.
        SDBTableDesc* p = d.get();
        m_Tables.push_back(std::move(d));
        m_Info.iTableCount = static_cast<int>(m_DB.GetTables().size());
        return RefreshDBTableInfo(p);
    XCATCH("CDataBaseBIN::CreateTable")
}

// Returns false when there are no tables, with an empty list in out.
bool CDataBaseBIN::GetTableList(CXArray<SNameID>& out) {
    XTRY
        out.Init(static_cast<int>(m_Tables.size()) + 1, 8);
        for (const auto& d : m_Tables) out.Add(d->name);
        return !m_Tables.empty();
    XCATCH("CDataBaseBIN::GetTableList")
}

bool CDataBaseBIN::GetTableInfo(SNameID& table, SDBTableInfo& out) {
    SDBTableDesc* d = FindTable(table);
    if (!d) return false;
    out.name = d->name;
    out.iFieldCount = d->iFieldCount;
    out.iRecordCount = d->iRecordCount;
    return true;
}

// The store creates a missing table along with the field. Such a table gets no description here,
// so FindTable does not see it until a full refresh.
bool CDataBaseBIN::CreateField(SNameID& table, SNameID& field, int type) {
    XTRY
        SDBTableDesc* d = FindTable(table);
        const char* tableName = d ? d->name.szID : table.szID;
        // The store answers -1 for a refusal and 0 for the name " ", which creates just the table;
        // neither counts as a created field.
        if (m_DB.AddFloor(tableName, field.szID, type) <= 0) return false;
        if (d) RefreshDBTableInfo(d);
        return true;
    XCATCH("CDataBaseBIN::CreateField")
}

// An unknown table gives true and an empty list, so the result alone does not tell whether the
// table exists.
bool CDataBaseBIN::GetFields(SNameID& table, CXArray<SDBFieldInfo>& out) {
    XTRY
        SDBTableDesc* d = FindTable(table);
        out.Init(d ? static_cast<int>(d->fields.size()) + 1 : 16, 8);
        if (d)
            for (const auto& f : d->fields) out.Add(f);
        return true;
    XCATCH("CDataBaseBIN::GetFields")
}

// Builds an id of up to three letters of the source, the local month/day/year and a number. The
// longest is 3 + 1 + 8 + 1 + 10 = 23 characters, which fits the index's 32-byte record id. Nothing
// checks here whether the id is already taken.
bool CDataBaseBIN::MakeRecordID(SNameID& source, SNameID& out) {
    XTRY
        char prefix[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3 && source.szID[i]; ++i) {
            char c = source.szID[i];
            // Only ASCII letters are raised; Cyrillic bytes pass unchanged. The fourth byte stays
            // zero and ends the prefix.
            prefix[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        SYSTEMTIME t;
        GetLocalTime(&t);
        // The product wraps at 32 bits, so ids made on any machine read the same.
        std::uint32_t product = static_cast<std::uint32_t>(DataBaseRand()) * static_cast<std::uint32_t>(source.iID);
        // Read as signed, then made positive: a draw of 1000 with source index 3 gives 3000, and
        // with index -2 gives -2000, hence 2000. The 64-bit type leaves room to negate the lowest
        // 32-bit value.
        std::int64_t value = static_cast<std::int32_t>(product);
        if (value < 0) value = -value;
        char text[64];
        std::snprintf(text, sizeof(text), "%s-%02d/%02d/%02d-%lld", prefix, t.wMonth, t.wDay, t.wYear % 100,
                      static_cast<long long>(value));
        out.SetText(text);
        return true;
    XCATCH("CDataBaseBIN::MakeRecordID")
}

// Finds a free data set without claiming it; the caller must set it in use. Null means that all
// are taken.
CDBDataSet* CDataBaseBIN::TakeDataSet() {
    for (auto& ds : m_Pool)
        if (!ds->IsInUse()) return ds.get();
    return nullptr;
}

// Writes nothing to the store; the record comes into being with Update. It is marked modified at
// once, so Update accepts it even when no setter was called, and its fields then get default
// values.
IDBDataSet* CDataBaseBIN::NewRecord(SNameID& table, const SNameID& record) {
    XTRY
        SDBTableDesc* d = FindTable(table);
        if (!d) return nullptr;
        CDBDataSet* ds = TakeDataSet();
        if (!ds) return nullptr;
        // A data set freed without changes keeps its old binding and values, so it is cleared
        // before reuse. Clear also resets the flags, hence they are set last.
        ds->Clear();
        ds->Bind(d, record);
        ds->SetInUse(true);
        ds->SetModified(true);
        return ds;
    XCATCH("CDataBaseBIN::NewRecord")
}

// Loads the record into the store's buffer, takes a data set and copies the items over by field
// type. Null covers an unknown table, an absent, unreadable or deleted record and an exhausted
// pool; m_bUnreadable singles out the unreadable case for SelectListed.
IDBDataSet* CDataBaseBIN::Select(SNameID& table, const SNameID& record) {
    XTRY
        m_bUnreadable = false;
        SDBTableDesc* d = FindTable(table);
        if (!d) return nullptr;
        if (!m_DB.SelectTable(d->name.szID)) return nullptr;
        if (!m_DB.Get(record.szID)) {
            // Get fails both for absent and unreadable records; being present in the index tells
            // the second from the first.
            m_bUnreadable = m_DB.GetRecordID(record.szID) >= 0;
            return nullptr;
        }
        if (!m_bIncludeDeleted && m_DB.GetIntegerField(kDeleted) == 1) return nullptr;
        CDBDataSet* ds = TakeDataSet();
        if (!ds) return nullptr;
        int index = m_DB.GetCurrentRecord();
        ds->Clear();
        // The id is taken from the index, so the data set carries the record's stored spelling,
        // not the caller's.
        ds->Bind(d, MakeID(m_DB.GetIndex()[index].szRecordID, index));
        ds->SetInUse(true);

        for (int slot = 0; slot < DataBase::kMaxItems; ++slot) {
            int fieldID, size;
            const std::uint8_t* value;
            // A free slot does not end the record, so the loop goes on through all slots.
            if (!m_DB.GetItem(slot, fieldID, size, value)) continue;
            // Items of fields that are not the table's are skipped.
            int pos = -1;
            for (size_t i = 0; i < d->fieldIDs.size(); ++i) {
                if (d->fieldIDs[i] == fieldID) {
                    pos = static_cast<int>(i);
                    break;
                }
            }
            if (pos < 0 || pos >= static_cast<int>(d->fields.size())) continue;
            int type = d->fields[pos].iType;
            switch (type) {
                case ftString: {
                    // The length is bounded by the item's size, for a value without a zero; the
                    // stored copy then gets one.
                    std::string text(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), size));
                    ds->StoreValue(pos, ftString, text.c_str(), static_cast<int>(text.size()) + 1);
                    break;
                }
                case ftInteger:
                case ftFloat:
                    // A value that is too short is left out, and the getter then answers 0.
                    if (size >= 4) ds->StoreValue(pos, type, value, 4);
                    break;
                case ftWString: {
                    // Whole 16-bit units are kept: 7 bytes give 3 units, and the odd byte is
                    // dropped. The copy gets a zero unit at its end.
                    std::u16string text(size / 2, u'\0');
                    std::memcpy(text.data(), value, text.size() * 2);
                    ds->StoreValue(pos, ftWString, text.c_str(), static_cast<int>((text.size() + 1) * 2));
                    break;
                }
                case ftBoolean: {
                    std::int32_t v = 0;
                    if (size >= 4) std::memcpy(&v, value, 4);
                    // Tests the whole integer, since its first byte alone would turn 256 into
                    // false.
                    std::uint8_t b = v != 0 ? 1 : 0;
                    ds->StoreValue(pos, ftBoolean, &b, 1);
                    break;
                }
                default:
                    break;
            }
        }
        // Filling marks the data set modified, as the setters do.
        ds->SetModified(true);
        return ds;
    XCATCH("CDataBaseBIN::Select")
}

// Writes the record anew with its storable fields, using an empty text or 0 for those without a
// value. Refuses a data set that is null, unbound or unmodified, so a second Update with no setter
// call in between returns false.
bool CDataBaseBIN::Update(IDBDataSet* dataSet, bool release) {
    XTRY
        auto* ds = static_cast<CDBDataSet*>(dataSet);
        if (!ds || !ds->IsModified() || !ds->GetTable()) return false;
        SDBTableDesc* d = ds->GetTable();
        if (!m_DB.SelectTable(d->name.szID)) return false;
        SNameID record = ds->GetRecordID();
        if (!m_DB.Append(record.szID)) return false;
        for (size_t i = 0; i < d->fields.size(); ++i) {
            const SDBFieldInfo& f = d->fields[i];
            int pos = static_cast<int>(i);
            switch (f.iType) {
                case ftString: {
                    const auto* v = ds->FindValue(pos, ftString);
                    m_DB.SetField(f.name.szID, v && !v->empty() ? reinterpret_cast<const char*>(v->data()) : "");
                    break;
                }
                case ftInteger: {
                    const auto* v = ds->FindValue(pos, ftInteger);
                    std::int32_t value = 0;
                    if (v && v->size() >= 4) std::memcpy(&value, v->data(), 4);
                    m_DB.SetField(f.name.szID, static_cast<int>(value));
                    break;
                }
                case ftFloat: {
                    const auto* v = ds->FindValue(pos, ftFloat);
                    float value = 0.0f;
                    if (v && v->size() >= 4) std::memcpy(&value, v->data(), 4);
                    m_DB.SetField(f.name.szID, value);
                    break;
                }
                case ftBoolean: {
                    const auto* v = ds->FindValue(pos, ftBoolean);
                    // The flag goes through the integer overload, which matches the four bytes
                    // Select expects when reading it back.
                    m_DB.SetField(f.name.szID, (v && !v->empty() && (*v)[0] != 0) ? 1 : 0);
                    break;
                }
                default:
                    break;  // wide text, vectors, type 6 and names are not stored
            }
        }
        // The result is kept for the return; the refresh and the release below happen whether or
        // not the write succeeded.
        bool ok = m_DB.Post();
        // The write changes the store's index, so the record list is rebuilt. It is rebuilt in
        // place, which keeps the data set's table pointer valid, and it sets the table's cursor
        // back to 0.
        RefreshDBTableInfo(d);
        ds->SetModified(false);
        if (release) {
            // FreeDataSet nulls this local copy. The caller's own pointer keeps its value and must
            // not be used after a release.
            IDBDataSet* p = ds;
            FreeDataSet(p);
        }
        return ok;
    XCATCH("CDataBaseBIN::Update")
}

// Sets the deleted mark and leaves the record in the store. The refresh then drops it from the
// list, unless the database was opened to include deleted records.
bool CDataBaseBIN::Delete(SNameID& table, const SNameID& record) {
    XTRY
        SDBTableDesc* d = FindTable(table);
        const char* name = d ? d->name.szID : table.szID;
        // SelectTable would create a missing table, so its existence is checked first.
        if (!m_DB.GetTableID(name)) return false;
        if (!m_DB.SelectTable(name)) return false;
        if (!m_DB.Edit(record.szID)) return false;
        m_DB.SetField(kDeleted, 1);
        bool ok = m_DB.Post();
        if (d) RefreshDBTableInfo(d);
        return ok;
    XCATCH("CDataBaseBIN::Delete")
}

// Gives the data set back to the pool and nulls the caller's pointer. An unmodified one keeps its
// contents until it is taken again.
bool CDataBaseBIN::FreeDataSet(IDBDataSet*& dataSet) {
    if (!dataSet) return false;
    auto* ds = static_cast<CDBDataSet*>(dataSet);
    if (ds->IsModified()) ds->Clear();  // changes not written are dropped
    ds->SetInUse(false);
    dataSet = nullptr;
    return true;
}

// Adds up the described lists, so deleted records count just when the database was opened to
// include them.
int CDataBaseBIN::GetTotalRecordCount() {
    int total = 0;
    for (const auto& d : m_Tables) total += d->iRecordCount;
    return total;
}

int CDataBaseBIN::GetRecordCount(SNameID& table) {
    SDBTableDesc* d = FindTable(table);
    return d ? d->iRecordCount : 0;
}

IDBDataSet* CDataBaseBIN::SelectListed(SDBTableDesc& desc) {
    // A record that cannot be read is passed over (the store logs it), so the records
    // after it stay reachable.
    for (; desc.iCursor >= 0 && desc.iCursor < static_cast<int>(desc.records.size()); ++desc.iCursor) {
        // Select writes the table's position into the id it is given; the copy keeps the
        // description's own name unchanged.
        SNameID name = desc.name;
        IDBDataSet* ds = Select(name, desc.records[desc.iCursor].id);
        // Null for another reason, such as no free data set, ends the walk here instead of running
        // through the remaining records.
        if (ds || !m_bUnreadable) return ds;
    }
    return nullptr;
}

// The cursor belongs to the table's description, so two walks over one table share it and disturb
// each other.
IDBDataSet* CDataBaseBIN::First(SNameID& table) {
    SDBTableDesc* d = FindTable(table);
    if (!d) return nullptr;
    d->iCursor = 0;
    return SelectListed(*d);
}

// Steps on from the cursor's present place, so First has to come before it. Null marks the end of
// the list, but also a lack of free data sets, so free each record before asking for the next.
IDBDataSet* CDataBaseBIN::Next(SNameID& table) {
    SDBTableDesc* d = FindTable(table);
    if (!d) return nullptr;
    ++d->iCursor;
    return SelectListed(*d);
}

// ===================================================================== registration

IInterface* CreateDBDataSet() { return new (std::nothrow) CDBDataSet(); }
// Returns null instead of throwing when memory for the object runs out.
IInterface* CreateDataBaseBIN() { return new (std::nothrow) CDataBaseBIN(); }

void RegisterDataBaseInterfaces() {
    // Static, so the addresses handed to the registry stay valid after the call returns.
    static int s_iDataSet = -1, s_iIDataSet = -1, s_iIDataBase = -1, s_iDataBaseBIN = -1;
    RegisterInterfaceFactory(&s_iDataSet, CreateDBDataSet, "IGUID_DBDataSet");
    RegisterInterfaceFactory(&s_iIDataSet, CreateDBDataSet, "IGUID_IDBDataSet");
    RegisterInterfaceFactory(&s_iIDataBase, CreateDataBaseBIN, "IGUID_IDataBase");
    RegisterInterfaceFactory(&s_iDataBaseBIN, CreateDataBaseBIN, "IGUID_DataBaseBIN");
}
