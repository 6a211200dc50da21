#pragma once
// DataBase: the file store under the record database. Named tables with named, typed
// fields; records named by a text id, each a list of field items. Three files: the table
// file (.tab), the index file (.ind) and the append-only data file; a lock file guards
// index writes against other processes.
//
// Layout (all integers int32 little-endian, names zero-terminated in 32 bytes):
//   .tab  tableCount, fieldCount, tables[40 bytes each], fields[44 bytes each]
//   .ind  entryCount, entries[44 bytes each]
//   data  records back to back; a record is items {fieldId, size, value[size]}
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#pragma pack(push, 1)
struct SDBTableRec {
    std::int32_t iTableID;
    char szName[32];
    std::int32_t iFieldCount;  // total field count when a field was last added; not read back
};
struct SDBFieldRec {
    std::int32_t iTableID;
    std::int32_t iFieldID;
    char szName[32];
    std::int32_t iType;
};
struct SDBIndexRec {
    std::int32_t iTableID;
    char szRecordID[32];
    std::int32_t iOffset;
    std::int32_t iLength;  // 0: the record has no values
};
struct SDBItemHeader {
    std::int32_t iFieldID;
    std::int32_t iSize;
};
#pragma pack(pop)
static_assert(sizeof(SDBTableRec) == 40);
static_assert(sizeof(SDBFieldRec) == 44);
static_assert(sizeof(SDBIndexRec) == 44);
static_assert(sizeof(SDBItemHeader) == 8);

// The store's own draws (the index archive's chance, new record ids), with the C runtime's
// formula but a state of their own: a record written during a race (the track statistics at the
// finish) must not move the generator the race's simulation draws from.
int DataBaseRand();
void DataBaseSRand(unsigned int seed);

// Field types of the store (the binary database adds types that live only in memory).
enum EDBFieldType : std::int32_t {
    ftString = 0,
    ftInteger = 1,
    ftFloat = 2,
    ftWString = 3,
    ftBoolean = 4,
    ftVector = 5,
    ftInteger6 = 6,
    ftNameID = 7,
};

// Field names are the same when they differ only in the case of ASCII letters.
bool EqualFieldNames(const char* a, const char* b);

class DataBase {
public:
    static constexpr int kMaxItems = 256;
    static constexpr int kMaxText = 4095;
    static constexpr int kLockTries = 100;
    static constexpr int kLockSleepMs = 100;

    DataBase();
    ~DataBase();
    DataBase(const DataBase&) = delete;
    DataBase& operator=(const DataBase&) = delete;

    // name: a path below the base folder ("Data\VelkorDB.dat"). create empties all three
    // files. deferWrite keeps table and index in memory until CloseDatabase.
    bool OpenDatabase(const char* name, bool create, bool deferWrite);
    // The first of the three files of a database named so that does not exist; empty when
    // all do. Opening creates missing files, so read-only callers ask first.
    static std::string FindMissingFile(const char* name);
    bool CloseDatabase();
    bool IsOpen() const { return m_pData != nullptr; }

    // Makes a table current, creating it (with its field "DELETED") when missing.
    bool SelectTable(const char* name);
    int GetTableID(const char* name) const;                // exact; 0 when absent
    int GetFloorID(const char* fieldName, int tableID);    // ignoring case; 0 absent, -1 bad name
    int GetRecordID(const char* id);                       // in the current table; -1 absent
    // Creates the table and the field when missing; fieldName " " creates only the table.
    // Returns the field's id (0 for " ", -1 when refused).
    int AddFloor(const char* tableName, const char* fieldName, int type);

    // Loads a record of the current table; null when absent or unreadable.
    const std::uint8_t* Get(const char* id);
    bool Edit(const char* id);
    bool Append(const char* id);
    bool SetField(const char* name, int value);
    bool SetField(const char* name, float value);
    bool SetField(const char* name, const char* value);
    bool SetWideField(const char* name, const char16_t* value);
    bool Post();

    int GetIntegerField(const char* name);
    float GetFloatField(const char* name);
    const char* GetStringField(const char* name);

    // ---- What the binary database and the tools read ----
    const std::vector<SDBTableRec>& GetTables() const { return m_Tables; }
    const std::vector<SDBFieldRec>& GetFields() const { return m_Fields; }
    const std::vector<SDBIndexRec>& GetIndex() const { return m_Index; }
    int GetCurrentTableID() const { return m_iCurTable; }
    int GetCurrentRecord() const { return m_iCurRecord; }
    // Item slot i of the current record: false when the slot is free.
    bool GetItem(int slot, int& fieldID, int& size, const std::uint8_t*& value) const;
    const std::string& GetDataPath() const { return m_sDataPath; }
    const std::string& GetTablePath() const { return m_sTablePath; }
    const std::string& GetIndexPath() const { return m_sIndexPath; }
    const std::string& GetLockPath() const { return m_sLockPath; }

private:
    bool ReadTableFile(bool create);
    bool ReadIndexFile(bool create);
    // Edit of a record of the index as it is in memory.
    bool EditLoaded(const char* id);
    bool WriteTableFile();
    bool WriteIndexFile();
    void ArchiveIndex();
    void WaitLock();
    bool IsLockStale() const;
    static void MakePaths(const char* name, std::string& data, std::string& table, std::string& index);
    // Sets m_iDataSize from the open data file.
    void MeasureData();
    // True, with an error line, when no database is open: writes would recreate its files.
    bool RefuseClosed(const char* who) const;
    void ClearItems();
    void ForgetRecord();
    void RebuildLookup();
    int FindTableRec(int tableID) const;
    bool SetItem(const char* name, int type, const void* value, int size);
    int FindItem(const char* name);
    bool ReopenData(const char* mode);
    std::string LookupKey(int tableID, const char* id) const;

    std::vector<SDBTableRec> m_Tables;
    std::vector<SDBFieldRec> m_Fields;
    std::vector<SDBIndexRec> m_Index;
    std::array<const std::uint8_t*, kMaxItems> m_apItems;   // header + value of each item
    std::array<std::vector<std::uint8_t>, kMaxItems> m_ItemBlocks;  // items being edited
    std::FILE* m_pData;
    int m_iCurTable;
    int m_iCurRecord;
    int m_iCacheTable;
    std::string m_sCacheID;
    int m_iCacheIndex;
    std::string m_sCurTableName;
    std::vector<std::uint8_t> m_RecordBuffer;
    std::string m_sDataPath, m_sTablePath, m_sIndexPath, m_sLockPath;
    bool m_bDefer;
    int m_iIndexCapacity;
    long m_iDataSize;  // size of the data file, kept by the writes; -1 unknown
    // (table id, id folded to lower case) -> first index entry: GetRecordID without a walk
    // over the whole index.
    std::unordered_map<std::string, int> m_Lookup;
    std::string m_sText;
};

