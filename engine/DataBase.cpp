/*
 * Stores named records as lists of typed fields in three files: tables and fields, an index, and
 * the record data. SelectTable picks the table the later calls work on, Append or Edit makes one
 * record current, the SetField calls collect its items in memory, and Post appends them to the
 * data file and repoints the index entry. Reading goes through Get, which loads a record and marks
 * where its items lie, after which the field getters search those items. The current table,
 * current record and item slots are shared by these calls, so their order matters. With deferred
 * writing the index stays in memory until the database is closed.
 */
#include "engine/DataBase.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "engine/Log.h"
#include "engine/NameID.h"
#include "engine/BasePath.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "platform/WinTime.h"

namespace fs = std::filesystem;

namespace {

// The store's own messages, code page 1251 bytes.
const char kMsgTableNameLong[] =
    "ERROR: \xC1\xEE\xEB\xFC\xF8\xE0\xFF \xE4\xEB\xE8\xED\xE0 \xE8\xEC\xE5\xED\xE8 \xF2\xE0\xE1\xEB\xE8\xF6\xFB";
const char kMsgFloorIDLong[] = "DataBase::GetFloorID : \xC1\xEE\xEB\xFC\xF8\xE0\xFF \xE4\xEB\xE8\xED\xE0 ID='%s'";
const char kMsgRecordIDLong[] = "DataBase::GetRecordID : \xC1\xEE\xEB\xFC\xF8\xE0\xFF \xE4\xEB\xE8\xED\xE0 ID '%s' = %d";

// The field a table is created with when SelectTable meets a name that does not exist yet.
const char kDeletedField[] = "DELETED";
// Returned by GetStringField when no record is current, which tells that case apart from a missing
// field, where the text is empty.
const char kDefaultText[] = "_DEFAULT_";

// Folds only A to Z. Bytes above 127, such as Cyrillic letters in code page 1251, stay as they
// are, so names that differ in the case of those letters are different names.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A 32-byte name read from a file: terminated whatever the file holds.
void TerminateName(char (&name)[32]) { name[31] = 0; }

// The error_code overload does not throw for file system errors: a path that cannot be examined
// counts as absent.
bool FileExists(const std::string& winPath) {
    std::error_code ec;
    return fs::exists(platform::ResolvePath(winPath), ec);
}

// Reads a whole file; false when it cannot be opened or read, or is larger than any table or
// index (an endless input such as a device).
bool ReadWholeFile(const std::string& winPath, std::vector<std::uint8_t>& bytes) {
    constexpr size_t kMaxBytes = size_t{256} << 20;
    std::FILE* f = platform::OpenFile(winPath, "rb");
    if (!f) return false;
    bytes.clear();
    std::uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof(chunk), f);
        // Checked before the chunk is added, so the buffer never grows past the limit of 268435456
        // bytes.
        if (bytes.size() + n > kMaxBytes) {
            g_Log.Error("DataBase: %s is larger than %zu bytes", winPath.c_str(), kMaxBytes);
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        // A short read means either the end of the file or an error, and only ferror tells them
        // apart. A file of exactly 65536 bytes takes a second pass that reads 0 bytes and ends
        // here.
        if (n < sizeof(chunk)) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

// A whole file through a temporary file renamed over the old one, so an interrupted write
// leaves the previous file as it was.
bool WriteWholeFile(const std::string& winPath, const void* data, size_t size) {
    return platform::WriteFileAtomically(winPath, std::string_view(static_cast<const char*>(data), size));
}

// Writes the value as it lies in memory, padding and byte order included, so the layout of the
// record structures is the file format. Changing a member changes what existing files mean.
template <class T>
void PutBytes(std::vector<std::uint8_t>& out, const T& value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Copies instead of casting the pointer, because items follow each other without padding. After a
// text value of 5 bytes the next header starts at offset 13, which is not aligned for an int.
template <class T>
T Load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

}  // namespace

// Compares without regard to ASCII case. A shorter name ends the loop too: its terminator differs
// from the other name's next character, so neither string is read past its end.
bool EqualFieldNames(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

DataBase::DataBase()
    : m_pData(nullptr),
      m_iCurTable(0),
      m_iCurRecord(-1),
      m_iCacheTable(-1),
      m_iCacheIndex(-1),
      m_bDefer(false),
      m_iIndexCapacity(0),
      m_iDataSize(-1) {
    m_apItems.fill(nullptr);
    // The buffer is never empty, so Get has a non-null pointer to return even for a record of
    // length 0. Get enlarges it for longer records.
    m_RecordBuffer.resize(16384);
}

// Closing here also writes a deferred index. Exceptions are swallowed because one leaving a
// destructor would end the program.
DataBase::~DataBase() {
    if (m_pData) {
        try {
            CloseDatabase();
        } catch (...) {
        }
    }
}

// The table and index files sit beside the data file and share its stem: a data path ending in
// records.dat gives records.tab and records.ind. A path without a dot just gets the extensions
// added.
void DataBase::MakePaths(const char* name, std::string& data, std::string& table, std::string& index) {
    data = MakeBasePath(name ? name : "");
    std::string stem = data;
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    table = stem + ".tab";
    index = stem + ".ind";
}

// Returns the path of the first of the three files that does not exist, in the order data, table,
// index, or an empty string when all are there.
std::string DataBase::FindMissingFile(const char* name) {
    std::string data, table, index;
    MakePaths(name, data, table, index);
    for (const std::string* p : {&data, &table, &index})
        if (!FileExists(*p)) return *p;
    return std::string();
}

// With create set, the three files are replaced by empty ones. The paths and the deferred flag
// must be set before the files are read, since ReadIndexFile waits on the lock path and derives
// its capacity from the flag. A missing data file is created empty, so opening it for reading can
// succeed.
bool DataBase::OpenDatabase(const char* name, bool create, bool deferWrite) {
    XTRY
        if (m_pData) CloseDatabase();
        MakePaths(name, m_sDataPath, m_sTablePath, m_sIndexPath);
        m_sLockPath = m_sIndexPath + ".lock";
        m_bDefer = deferWrite;
        m_iCurTable = 0;
        m_sCurTableName.clear();
        ForgetRecord();

        if (create) {
            if (!WriteWholeFile(m_sTablePath, nullptr, 0) || !WriteWholeFile(m_sIndexPath, nullptr, 0) ||
                !WriteWholeFile(m_sDataPath, nullptr, 0)) {
                g_Log.Error("DataBase::OpenDatabase can`t create '%s'", m_sDataPath.c_str());
                return false;
            }
        }
        if (!ReadTableFile(create) || !ReadIndexFile(create)) {
            m_Tables.clear();
            m_Fields.clear();
            m_Index.clear();
            m_Lookup.clear();
            return false;
        }
        if (!FileExists(m_sDataPath)) {
            if (std::FILE* f = platform::OpenFile(m_sDataPath, "wb")) std::fclose(f);
        }
        if (!ReopenData("rb")) {
            g_Log.Error("DataBase::OpenDatabase can`t open '%s'", m_sDataPath.c_str());
            return false;
        }
        if (std::fseek(m_pData, 0, SEEK_SET) != 0) return false;
        MeasureData();
        return true;
    XCATCH("DataBase::OpenDatabase()")
}

// Only deferred mode has anything to write here, as Post otherwise writes the index itself. The
// memory is cleared even when a write fails, and the result then reports the failure.
bool DataBase::CloseDatabase() {
    XTRY
        bool ok = true;
        if (m_pData && m_bDefer) {
            // The data file reaches the disk before the index that points into it.
            if (std::FILE* f = platform::OpenFile(m_sDataPath, "rb")) {
                ok = fsync(fileno(f)) == 0 && ok;
                std::fclose(f);
            }
            ok = WriteTableFile() && ok;
            ok = WriteIndexFile() && ok;
        }
        if (m_pData) {
            ok = std::fclose(m_pData) == 0 && ok;
            m_pData = nullptr;
        }
        ClearItems();
        m_Tables.clear();
        m_Fields.clear();
        m_Index.clear();
        m_Lookup.clear();
        m_iCurTable = 0;
        m_sCurTableName.clear();
        ForgetRecord();
        return ok;
    XCATCH("DataBase::CloseDatabase()")
}

bool DataBase::ReopenData(const char* mode) {
    if (m_pData) std::fclose(m_pData);
    m_pData = platform::OpenFile(m_sDataPath, mode);
    return m_pData != nullptr;
}

// Leaves the file position at the end, so a reader has to seek afterwards. A size of -1 marks a
// failed measurement, which makes Get refuse the record.
void DataBase::MeasureData() {
    m_iDataSize = -1;
    if (m_pData && std::fseek(m_pData, 0, SEEK_END) == 0) m_iDataSize = std::ftell(m_pData);
}

// Returns true when the operation must be refused, so callers leave on true.
bool DataBase::RefuseClosed(const char* who) const {
    if (m_pData) return false;
    g_Log.Error("%s refused: the database is closed", who);
    return true;
}

bool DataBase::ReadTableFile(bool create) {
    XTRY
        // Read into locals: a file that cannot be read leaves the tables in memory as they
        // were, so that the next write does not put an empty table file over the old one.
        std::vector<SDBTableRec> tables;
        std::vector<SDBFieldRec> fields;
        if (!create && FileExists(m_sTablePath)) {
            std::vector<std::uint8_t> bytes;
            if (!ReadWholeFile(m_sTablePath, bytes)) {
                g_Log.Error("DataBase::ReadTableFile can`t read '%s'", m_sTablePath.c_str());
                return false;
            }
            if (!bytes.empty()) {  // an empty file was created and never written
                std::int32_t tableCount = bytes.size() >= 8 ? Load<std::int32_t>(bytes.data()) : -1;
                std::int32_t fieldCount = bytes.size() >= 8 ? Load<std::int32_t>(bytes.data() + 4) : -1;
                // The size the counts call for: 2 tables and 5 fields need 8 + 80 + 220 = 308
                // bytes. The sum is taken in 64 bits so that huge counts from a damaged file
                // cannot wrap around to a small number, and it is checked before any memory is
                // reserved for them. Extra bytes at the end are ignored.
                std::uint64_t need = 8 + 40ull * static_cast<std::uint32_t>(tableCount) +
                                     44ull * static_cast<std::uint32_t>(fieldCount);
                if (tableCount < 0 || fieldCount < 0 || need > bytes.size()) {
                    g_Log.Error("DataBase::ReadTableFile damaged file '%s' (%d tables, %d fields, %d bytes)",
                                m_sTablePath.c_str(), tableCount, fieldCount, static_cast<int>(bytes.size()));
                    return false;
                }
                const std::uint8_t* p = bytes.data() + 8;
                tables.resize(tableCount);
                for (auto& t : tables) {
                    t = Load<SDBTableRec>(p);
                    TerminateName(t.szName);
                    p += sizeof(SDBTableRec);
                }
                fields.resize(fieldCount);
                for (auto& f : fields) {
                    f = Load<SDBFieldRec>(p);
                    TerminateName(f.szName);
                    p += sizeof(SDBFieldRec);
                }
                // Id 0 means "no such table or field" to every caller.
                for (const auto& t : tables) {
                    if (t.iTableID <= 0) {
                        g_Log.Error("DataBase::ReadTableFile damaged file '%s' (table id %d)", m_sTablePath.c_str(),
                                    t.iTableID);
                        return false;
                    }
                }
                for (const auto& f : fields) {
                    if (f.iFieldID <= 0) {
                        g_Log.Error("DataBase::ReadTableFile damaged file '%s' (field id %d)", m_sTablePath.c_str(),
                                    f.iFieldID);
                        return false;
                    }
                }
            }
        }
        m_Tables = std::move(tables);
        m_Fields = std::move(fields);
        return true;
    XCATCH("DataBase::ReadTableFile()")
}

// Writes both counts first and then the table and field records, which is the order ReadTableFile
// expects.
bool DataBase::WriteTableFile() {
    std::vector<std::uint8_t> out;
    out.reserve(8 + m_Tables.size() * 40 + m_Fields.size() * 44);
    PutBytes(out, static_cast<std::int32_t>(m_Tables.size()));
    PutBytes(out, static_cast<std::int32_t>(m_Fields.size()));
    for (const auto& t : m_Tables) PutBytes(out, t);
    for (const auto& f : m_Fields) PutBytes(out, f);
    if (!WriteWholeFile(m_sTablePath, out.data(), out.size())) {
        g_Log.Error("DataBase::WriteTableFile can`t write '%s'", m_sTablePath.c_str());
        return false;
    }
    return true;
}

bool DataBase::IsLockStale() const {
    const std::string path = platform::ResolvePath(m_sLockPath);
    struct stat st;
    // The lock vanished between the caller's check and this one, so there is nothing to break.
    if (stat(path.c_str(), &st) != 0) return false;
    // The writer records its process id; a lock whose writer is gone is left by a kill.
    long pid = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char text[32] = {};
        size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        std::fclose(f);
        text[n] = 0;
        pid = std::strtol(text, nullptr, 10);
    }
    // Zero and negative numbers address process groups in kill, and larger ones would be cut by
    // the cast, so these fall through to the age test. Signal 0 sends nothing and only probes:
    // ESRCH means that no such process exists, while a refusal for lack of permission means that
    // it is still running.
    if (pid > 0 && pid <= std::numeric_limits<pid_t>::max())
        return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    // Without a process id only its age tells: older than the longest wait, nobody holds it.
    const std::time_t age = std::time(nullptr) - st.st_mtime;
    return age > static_cast<std::time_t>(kLockTries) * kLockSleepMs / 1000;
}

// Returns when the lock is gone, when a stale one has been removed, or when kLockTries waits of
// kLockSleepMs have passed. It does not report which, so callers go on in every case.
void DataBase::WaitLock() {
    if (!FileExists(m_sLockPath)) return;
    if (IsLockStale()) {
        g_Log.Error("DataBase::WaitLock broke the stale lock '%s'", m_sLockPath.c_str());
        std::error_code ec;
        fs::remove(platform::ResolvePath(m_sLockPath), ec);
        return;
    }
    g_Log.Error("DataBase::WaitLock waiting for the lock '%s'", m_sLockPath.c_str());
    for (int i = 0; i < kLockTries; ++i) {
        if (!FileExists(m_sLockPath)) return;
        Sleep(kLockSleepMs);
    }
    g_Log.Error("DataBase::WaitLock the lock '%s' stayed; reading regardless", m_sLockPath.c_str());
}

bool DataBase::ReadIndexFile(bool create) {
    XTRY
        WaitLock();
        // Read into a local: an index that cannot be read leaves the one in memory as it was,
        // so that the next write does not put a short index over the records on disk.
        std::vector<SDBIndexRec> index;
        if (!create && FileExists(m_sIndexPath)) {
            std::vector<std::uint8_t> bytes;
            if (!ReadWholeFile(m_sIndexPath, bytes)) {
                g_Log.Error("DataBase::ReadIndexFile can`t read '%s'", m_sIndexPath.c_str());
                return false;
            }
            if (!bytes.empty()) {
                std::int32_t count = bytes.size() >= 4 ? Load<std::int32_t>(bytes.data()) : -1;
                // An index of 3 entries needs 4 + 132 = 136 bytes. A file too short to hold the
                // count has -1 here and is refused as well.
                if (count < 0 || 4 + 44ull * static_cast<std::uint32_t>(count) > bytes.size()) {
                    g_Log.Error("DataBase::ReadIndexFile damaged file '%s' (%d entries, %d bytes)",
                                m_sIndexPath.c_str(), count, static_cast<int>(bytes.size()));
                    return false;
                }
                index.resize(count);
                const std::uint8_t* p = bytes.data() + 4;
                for (auto& e : index) {
                    e = Load<SDBIndexRec>(p);
                    TerminateName(e.szRecordID);
                    p += sizeof(SDBIndexRec);
                }
            }
        }
        // The current record and the cached lookup are positions in the old index. They may mean
        // other records in the new one, so they are dropped before the exchange.
        ForgetRecord();
        m_Index = std::move(index);
        // In deferred mode the capacity equals the number of entries, or 1 for an empty index.
        // Append raises it along with the entries, and Post relies on that to tell whether to
        // write.
        m_iIndexCapacity = std::max(m_bDefer ? 1 : 100, static_cast<int>(m_Index.size()));
        RebuildLookup();
        return true;
    XCATCH("DataBase::ReadIndexFile()")
}

namespace {
std::atomic<unsigned int> s_DataBaseSeed{1};
}  // namespace

// Advances the shared seed by one step and returns bits 16 to 30 of it, a number from 0 to 32767.
// From the starting seed 1 the next seed is 2745024, which gives 41. When another thread changed
// the seed in between, the exchange fails, reloads it and the step is computed again.
int DataBaseRand() {
    unsigned int seed = s_DataBaseSeed.load();
    unsigned int next;
    do next = seed * 214013u + 2531011u;
    while (!s_DataBaseSeed.compare_exchange_weak(seed, next));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void DataBaseSRand(unsigned int seed) { s_DataBaseSeed.store(seed); }

void DataBase::ArchiveIndex() {
    // Now and then a copy of the index is kept in "<index>.ARCHIVE\HH_MM_SS", when that
    // folder exists. A copy, not a move: the index stays in place until the new one is in.
    if (DataBaseRand() % 100 != 0) return;
    std::string folder = m_sIndexPath + ".ARCHIVE";
    std::error_code ec;
    // The folder is not created here, so copies are kept only where someone has made it. At
    // 14:05:09 the copy is named 14_05_09, and a later copy with the same time replaces it.
    if (!fs::is_directory(platform::ResolvePath(folder), ec)) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char name[32];
    std::snprintf(name, sizeof(name), "%02d_%02d_%02d", t.wHour, t.wMinute, t.wSecond);
    std::vector<std::uint8_t> bytes;
    if (ReadWholeFile(m_sIndexPath, bytes)) WriteWholeFile(folder + "\\" + name, bytes.data(), bytes.size());
}

bool DataBase::WriteIndexFile() {
    ArchiveIndex();
    // Another writer's lock has to be waited for before ours is put down, since opening the file
    // for writing would overwrite the process id in it.
    WaitLock();
    std::string lock = platform::ResolvePath(m_sLockPath);
    if (std::FILE* f = std::fopen(lock.c_str(), "wb")) {
        // IsLockStale reads this number back to find out whether the writer still runs.
        std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
        std::fclose(f);
    }

    std::vector<std::uint8_t> out;
    out.reserve(4 + m_Index.size() * 44);
    PutBytes(out, static_cast<std::int32_t>(m_Index.size()));
    for (const auto& e : m_Index) PutBytes(out, e);
    bool ok = WriteWholeFile(m_sIndexPath, out.data(), out.size());

    // The lock goes whatever happened, or every later run would wait for it.
    std::error_code ec;
    fs::remove(lock, ec);
    if (!ok) g_Log.Error("DataBase::WriteIndexFile can`t write '%s'", m_sIndexPath.c_str());
    return ok;
}

// Joins table and id so that one map serves all tables: table 3 and id "Pistol" give "3:pistol".
// The digits end at the first colon, so ids containing colons cannot collide with another table.
// Folding makes record ids ignore ASCII case.
std::string DataBase::LookupKey(int tableID, const char* id) const {
    std::string key = std::to_string(tableID);
    key += ':';
    for (const char* p = id; *p; ++p) key += FoldAscii(*p);
    return key;
}

// The map holds positions in m_Index, so it must be rebuilt whenever the index is replaced. When
// two entries have the same key, emplace keeps the first one.
void DataBase::RebuildLookup() {
    m_Lookup.clear();
    m_Lookup.reserve(m_Index.size());
    for (size_t i = 0; i < m_Index.size(); ++i)
        m_Lookup.emplace(LookupKey(m_Index[i].iTableID, m_Index[i].szRecordID), static_cast<int>(i));
}

// The slots may point into the item blocks, so both are dropped together. Swapping with an empty
// vector gives the memory back, which clear would not do.
void DataBase::ClearItems() {
    m_apItems.fill(nullptr);
    for (auto& b : m_ItemBlocks) std::vector<std::uint8_t>().swap(b);
}

void DataBase::ForgetRecord() {
    ClearItems();
    m_iCurRecord = -1;
    m_iCacheTable = -1;
    m_sCacheID.clear();
    m_iCacheIndex = -1;
}

int DataBase::FindTableRec(int tableID) const {
    for (size_t i = 0; i < m_Tables.size(); ++i)
        if (m_Tables[i].iTableID == tableID) return static_cast<int>(i);
    return -1;
}

// Table names are compared with case, unlike field names and record ids. 0 means that there is no
// such table.
int DataBase::GetTableID(const char* name) const {
    if (!name) return 0;
    for (const auto& t : m_Tables)
        if (std::strcmp(t.szName, name) == 0) return t.iTableID;
    return 0;
}

// Drops the current record, including fields set but not posted. An unknown table is created with
// its first field, which writes the table file. On a closed database that is refused, the id stays
// 0 and the previous table remains selected.
bool DataBase::SelectTable(const char* name) {
    XTRY
        if (!name || std::strlen(name) > 31) {
            g_Log.Error("%s", kMsgTableNameLong);
            return false;
        }
        ClearItems();
        m_iCurRecord = -1;
        int id = GetTableID(name);
        if (id == 0) {
            AddFloor(name, kDeletedField, ftInteger);
            id = GetTableID(name);
            if (id == 0) return false;
        }
        m_iCurTable = id;
        m_sCurTableName = name;
        return true;
    XCATCH("DataBase::SelectTable()")
}

// Returns 0 when the table has no such field and -1 when the name is too long to be stored.
// Callers must keep the two apart, because AddFloor creates a field only on 0.
int DataBase::GetFloorID(const char* fieldName, int tableID) {
    XTRY
        if (!fieldName) return 0;
        if (std::strlen(fieldName) >= 32) {
            g_Log.Error(kMsgFloorIDLong, fieldName);
            return -1;
        }
        for (const auto& f : m_Fields)
            if (f.iTableID == tableID && EqualFieldNames(f.szName, fieldName)) return f.iFieldID;
        return 0;
    XCATCH("DataBase::GetFloorID()")
}

int DataBase::GetRecordID(const char* id) {
    XTRY
        if (!id) return -1;
        int len = static_cast<int>(std::strlen(id));
        if (len >= 32) {
            g_Log.Error(kMsgRecordIDLong, id, len);
            return -1;
        }
        // Only hits are served from the cache; an id that was not found is looked up again. An id
        // spelled in another case misses this exact comparison and is found through the folded
        // key.
        if (m_iCacheTable == m_iCurTable && m_iCacheIndex >= 0 && m_sCacheID == id) return m_iCacheIndex;
        auto it = m_Lookup.find(LookupKey(m_iCurTable, id));
        int index = it == m_Lookup.end() ? -1 : it->second;
        m_iCacheTable = m_iCurTable;
        m_sCacheID = id;
        m_iCacheIndex = index;
        return index;
    XCATCH("DataBase::GetRecordID()")
}

// Returns the id of a field, creating the table and the field as needed. An existing field keeps
// its stored type, whatever type is passed. A field name of one space creates only the table and
// returns 0. Additions are written at once, in deferred mode too.
int DataBase::AddFloor(const char* tableName, const char* fieldName, int type) {
    XTRY
        if (!tableName || !fieldName) return -1;
        // A closed database refuses only calls that would have to add something; names already
        // known are still answered.
        if (GetTableID(tableName) == 0 || GetFloorID(fieldName, GetTableID(tableName)) == 0)
            if (RefuseClosed("DataBase::AddFloor")) return -1;
        if (std::strlen(tableName) > 31) {
            g_Log.Error("%s", kMsgTableNameLong);
            return -1;
        }
        bool changed = false;
        int tableID = GetTableID(tableName);
        if (tableID == 0) {
            SDBTableRec t{};
            // Ids continue from the last entry and not from the count: after a last id of 7 the
            // next is 8. They start at 1, since 0 means "none".
            t.iTableID = m_Tables.empty() ? 1 : m_Tables.back().iTableID + 1;
            CopyName32(t.szName, tableName);
            m_Tables.push_back(t);
            tableID = t.iTableID;
            changed = true;
        }
        int fieldID = 0;
        if (std::strcmp(fieldName, " ") != 0) {
            fieldID = GetFloorID(fieldName, tableID);
            if (fieldID < 0) return -1;
            if (fieldID == 0) {
                SDBFieldRec f{};
                f.iTableID = tableID;
                f.iFieldID = m_Fields.empty() ? 1 : m_Fields.back().iFieldID + 1;
                CopyName32(f.szName, fieldName);
                f.iType = type;
                m_Fields.push_back(f);
                m_Tables.back().iFieldCount = static_cast<std::int32_t>(m_Fields.size());
                fieldID = f.iFieldID;
                changed = true;
            }
        }
        if (changed && WriteTableFile()) ReadTableFile(false);
        return fieldID;
    XCATCH("DataBase::AddFloor()")
}

const std::uint8_t* DataBase::Get(const char* id) {
    XTRY
        int index = GetRecordID(id);
        // The record that is already current is not loaded again, which keeps the fields set on it
        // since and not yet posted.
        if (index >= 0 && index == m_iCurRecord) return m_RecordBuffer.data();
        // The slots point into the record buffer, which may be moved by the resize below, so they
        // are emptied first.
        ClearItems();
        m_iCurRecord = index;
        if (index < 0) return nullptr;

        const SDBIndexRec& e = m_Index[index];
        // The index is outside input: the copy it points at must lie inside the data file.
        // The size is kept per open file; another writer may have appended since it was taken.
        bool ok = e.iOffset >= 0 && e.iLength >= 0 && m_pData;
        const long end = static_cast<long>(e.iOffset) + e.iLength;
        if (ok && end > m_iDataSize) MeasureData();
        ok = ok && m_iDataSize >= 0 && end <= m_iDataSize;
        if (ok && static_cast<size_t>(e.iLength) >= m_RecordBuffer.size())
            m_RecordBuffer.resize(static_cast<size_t>(e.iLength) + 1024);
        if (ok && e.iLength > 0) {
            ok = std::fseek(m_pData, e.iOffset, SEEK_SET) == 0 &&
                 std::fread(m_RecordBuffer.data(), 1, e.iLength, m_pData) == static_cast<size_t>(e.iLength);
        }
        int slot = 0;
        // Walks the items, each an 8-byte header and its value. An integer followed by the text
        // "Gun" takes 12 + 12 = 24 bytes: pos goes 0, 12, 24 and fills slots 0 and 1. A rest
        // shorter than a header, or a 257th item, makes the record unreadable.
        for (int pos = 0; ok && pos < e.iLength; ++slot) {
            if (slot >= kMaxItems || e.iLength - pos < 8) {
                ok = false;
                break;
            }
            SDBItemHeader h = Load<SDBItemHeader>(m_RecordBuffer.data() + pos);
            // The size is compared with what is left, not added to pos, so a huge value from the
            // file cannot overflow the sum.
            if (h.iSize < 0 || h.iSize > e.iLength - pos - 8) {
                ok = false;
                break;
            }
            m_apItems[slot] = m_RecordBuffer.data() + pos;
            pos += 8 + h.iSize;
        }
        if (!ok) {
            // A record that cannot be read is reported and left as it is on disk: the
            // failure may be passing, and the files are not ours to cut.
            g_Log.Error("DataBase::Get error in %s", id);
            ClearItems();
            m_iCurRecord = -1;
            return nullptr;
        }
        return m_RecordBuffer.data();
    XCATCH("DataBase::Get")
}

// Outside deferred mode, reading the index again forgets the current record, so changes not yet
// posted are lost and the record comes from the file. In deferred mode a record that is still
// current keeps them.
bool DataBase::Edit(const char* id) {
    XTRY
        if (RefuseClosed("DataBase::Edit")) return false;
        // The index is read again so that other writers' records are seen; one that cannot
        // be read refuses the edit rather than writing over theirs.
        if (!m_bDefer && !ReadIndexFile(false)) return false;
        return EditLoaded(id);
    XCATCH("DataBase::Edit()")
}

// Moves the items from the shared record buffer into blocks of their own, so that SetItem can
// resize one value without touching its neighbours. Fields that are not set again are thereby
// carried over into the copy that Post writes.
bool DataBase::EditLoaded(const char* id) {
    if (!Get(id)) return false;
    for (int i = 0; i < kMaxItems; ++i) {
        const std::uint8_t* item = m_apItems[i];
        if (!item) continue;
        SDBItemHeader h = Load<SDBItemHeader>(item);
        auto& block = m_ItemBlocks[i];
        // Editing the record being edited: its items already are blocks of their own.
        if (item == block.data()) continue;
        block.assign(item, item + 8 + h.iSize);
        m_apItems[i] = block.data();
    }
    return true;
}

// Makes the record current for SetField, whether it exists or not. An existing one keeps its other
// fields, as with Edit. Nothing reaches the data file before Post.
bool DataBase::Append(const char* id) {
    XTRY
        if (!id) return false;
        int len = static_cast<int>(std::strlen(id));
        if (len >= 32) {
            // Refused rather than cut: a cut id could name another record.
            g_Log.Error("DataBase::Append : Incorrect length ID '%s' = %d!!!", id, len);
            return false;
        }
        if (m_iCurTable == 0) return false;
        if (RefuseClosed("DataBase::Append")) return false;
        if (!m_bDefer && !ReadIndexFile(false)) return false;
        // The index was just read: an existing record is edited without reading it again.
        if (int index = GetRecordID(id); index >= 0) {
            if (EditLoaded(id)) return true;
            // A record that cannot be read is written anew: its entry gets the new copy.
            g_Log.Error("DataBase::Append '%s' could not be read and is replaced", id);
            ClearItems();
            m_iCurRecord = index;
            m_iCacheTable = -1;
            return true;
        }

        // The new entry has offset and length 0 until Post fills them in.
        SDBIndexRec e{};
        e.iTableID = m_iCurTable;
        CopyName32(e.szRecordID, id);
        // Keeps the capacity at least as large as the index will be: with 5 entries and a capacity
        // of 5 it becomes 6 before the sixth entry is added.
        if (static_cast<int>(m_Index.size()) >= m_iIndexCapacity) m_iIndexCapacity = static_cast<int>(m_Index.size()) + 1;
        m_Index.push_back(e);
        int index = static_cast<int>(m_Index.size()) - 1;
        m_Lookup.emplace(LookupKey(e.iTableID, e.szRecordID), index);
        ClearItems();
        m_iCurRecord = index;
        m_iCacheTable = -1;
        return true;
    XCATCH("DataBase::Append()")
}

// Needs a current record and a selected table. A field the table lacks is added on the way. The
// value replaces the item with the same field id or else takes the first empty slot, so a record
// holds a field set here only once.
bool DataBase::SetItem(const char* name, int type, const void* value, int size) {
    if (m_iCurRecord < 0 || m_iCurTable == 0) return false;
    if (RefuseClosed("DataBase::SetField")) return false;
    int fieldID = AddFloor(m_sCurTableName.c_str(), name, type);
    // Covers both a name that is too long (-1) and the single space that stands for no field (0).
    if (fieldID <= 0) return false;
    int slot = -1;
    for (int i = 0; i < kMaxItems; ++i) {
        if (m_apItems[i] && Load<SDBItemHeader>(m_apItems[i]).iFieldID == fieldID) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        for (int i = 0; i < kMaxItems && slot < 0; ++i)
            if (!m_apItems[i]) slot = i;
    }
    if (slot < 0) return false;  // a 257th field has no slot
    auto& block = m_ItemBlocks[slot];
    block.resize(8 + static_cast<size_t>(size));
    SDBItemHeader h{fieldID, size};
    std::memcpy(block.data(), &h, 8);
    if (size > 0) std::memcpy(block.data() + 8, value, size);
    m_apItems[slot] = block.data();
    return true;
}

bool DataBase::SetField(const char* name, int value) {
    XTRY
        return SetItem(name, ftInteger, &value, 4);
    XCATCH("DataBase::SetField")
}

bool DataBase::SetField(const char* name, float value) {
    XTRY
        return SetItem(name, ftFloat, &value, 4);
    XCATCH("DataBase::SetField")
}

bool DataBase::SetField(const char* name, const char* value) {
    XTRY
        std::string text(value ? value : "");
        if (text.size() > kMaxText) text.resize(kMaxText);
        // The terminator is stored too, so "Gun" takes 4 bytes and an empty text takes 1. Null is
        // stored as an empty text.
        return SetItem(name, ftString, text.c_str(), static_cast<int>(text.size()) + 1);
    XCATCH("DataBase::SetField")
}

bool DataBase::SetWideField(const char* name, const char16_t* value) {
    XTRY
        std::u16string text(value ? value : u"");
        if (text.size() > kMaxText) text.resize(kMaxText);
        // The size is in bytes and, unlike ordinary text, no terminator is stored: 3 characters
        // take 6 bytes. A reader has to use the item's size.
        return SetItem(name, ftWString, text.data(), static_cast<int>(text.size() * 2));
    XCATCH("DataBase::SetField")
}

// Gathers all items of the current record into one block, so the data file always receives a
// complete copy and not a change to the old one. Afterwards no record is current, on success or
// failure, once the write has been tried; further changes need a new Edit or Append.
bool DataBase::Post() {
    XTRY
        if (RefuseClosed("DataBase::Post")) return false;
        if (m_iCurRecord < 0 || m_iCurRecord >= static_cast<int>(m_Index.size())) return false;
        std::vector<std::uint8_t> bytes;
        for (const std::uint8_t* item : m_apItems) {
            if (!item) continue;
            SDBItemHeader h = Load<SDBItemHeader>(item);
            bytes.insert(bytes.end(), item, item + 8 + h.iSize);
        }
        // Appending never touches the copies already in the file; the index only points at
        // the new copy once it is complete.
        bool ok = ReopenData("ab");
        long end = ok ? std::ftell(m_pData) : -1;
        // Offsets in the index are 32-bit, so a copy that would take the data file past 2147483647
        // bytes is refused before anything is written.
        if (ok && (end < 0 || static_cast<std::uint64_t>(end) + bytes.size() >
                                  static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())))
            ok = false;
        if (ok && !bytes.empty()) ok = std::fwrite(bytes.data(), 1, bytes.size(), m_pData) == bytes.size();
        if (ok) ok = std::fflush(m_pData) == 0;
        // The copy is on disk before an index that points at it can be.
        if (ok && !m_bDefer) ok = fsync(fileno(m_pData)) == 0;
        ClearItems();
        if (!ok) {
            g_Log.Error("DataBase::Post can`t write '%s'", m_sDataPath.c_str());
            // Goes back to reading mode so that other records stay readable. The size is measured
            // anew because part of the copy may have reached the file; no index entry points at
            // those bytes.
            if (!ReopenData("rb")) m_pData = nullptr;
            MeasureData();
            m_iCurRecord = -1;
            return false;
        }
        m_iDataSize = end + static_cast<long>(bytes.size());
        SDBIndexRec& e = m_Index[m_iCurRecord];
        e.iOffset = static_cast<std::int32_t>(end);
        e.iLength = static_cast<std::int32_t>(bytes.size());

        // The record buffer still holds the old copy: the next Get loads the new one.
        m_iCurRecord = -1;
        // Deferred mode normally skips this: 5 loaded entries have a capacity of 5, and an
        // appended sixth raises both to 6, so the index is not below the capacity. The files are
        // then written by CloseDatabase.
        if (!m_bDefer || static_cast<int>(m_Index.size()) < m_iIndexCapacity) {
            ok = WriteTableFile();
            ok = WriteIndexFile() && ok;
            ReadIndexFile(false);
        }
        if (!ReopenData("rb")) {
            g_Log.Error("DataBase::Post can`t open '%s'", m_sDataPath.c_str());
            return false;
        }
        return ok;
    XCATCH("DataBase::Post()")
}

// Gives access to an item by slot, without its name. The value pointer leads into the record's own
// memory and is good only until the items are cleared or the field is set again.
bool DataBase::GetItem(int slot, int& fieldID, int& size, const std::uint8_t*& value) const {
    if (slot < 0 || slot >= kMaxItems || !m_apItems[slot]) return false;
    SDBItemHeader h = Load<SDBItemHeader>(m_apItems[slot]);
    fieldID = h.iFieldID;
    size = h.iSize;
    value = m_apItems[slot] + 8;
    return true;
}

// Expects the record to be loaded already. It returns -1 both when the table has no such field and
// when only this record lacks it, so the getters treat the two alike.
int DataBase::FindItem(const char* name) {
    int fieldID = GetFloorID(name, m_iCurTable);
    if (fieldID <= 0) return -1;
    for (int i = 0; i < kMaxItems; ++i)
        if (m_apItems[i] && Load<SDBItemHeader>(m_apItems[i]).iFieldID == fieldID) return i;
    return -1;
}

int DataBase::GetIntegerField(const char* name) {
    XTRY
        if (m_iCurRecord < 0) return 0;
        int slot = FindItem(name);
        if (slot < 0) return 0;
        SDBItemHeader h = Load<SDBItemHeader>(m_apItems[slot]);
        // A value shorter than 4 bytes yields 0 instead of a read past the item. The stored type
        // is not checked, so a float field read here gives its raw bits.
        return h.iSize >= 4 ? Load<std::int32_t>(m_apItems[slot] + 8) : 0;
    XCATCH("DataBase::GetIntegerField")
}

float DataBase::GetFloatField(const char* name) {
    XTRY
        if (m_iCurRecord < 0) return 0.0f;
        int slot = FindItem(name);
        if (slot < 0) return 0.0f;
        SDBItemHeader h = Load<SDBItemHeader>(m_apItems[slot]);
        return h.iSize >= 4 ? Load<float>(m_apItems[slot] + 8) : 0.0f;
    XCATCH("DataBase::GetFloatField")
}

// The returned text lives in m_sText when the field is found, so the next successful call
// overwrites it. Callers that need two texts at once must copy the first.
const char* DataBase::GetStringField(const char* name) {
    XTRY
        if (m_iCurRecord < 0) return kDefaultText;
        int slot = FindItem(name);
        if (slot < 0) return "";
        SDBItemHeader h = Load<SDBItemHeader>(m_apItems[slot]);
        const char* text = reinterpret_cast<const char*>(m_apItems[slot] + 8);
        // A value without its terminator is copied out rather than read past.
        m_sText.assign(text, strnlen(text, h.iSize));
        return m_sText.c_str();
    XCATCH("DataBase::GetStringField()")
}
