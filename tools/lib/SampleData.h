#pragma once
// The sample data builder's writers. Each content kind is one function that writes its part
// of a base folder (a folder on disk that will hold "Data"); WriteSampleBase runs them all in
// the order of GetContentKinds. A new kind of content adds one function and one row.
//
// Everything goes through the engine's own writers (the record database, the ini calls, the
// pack builder), and the same input always gives the same bytes.
#include <filesystem>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <utility>

class DataBase;

namespace sampledata {

namespace fs = std::filesystem;

// Points the program's base folder (g_szBaseFolder) at another folder while it lives: the
// engine's writers and readers take their paths below it.
class CBaseFolderScope {
public:
    explicit CBaseFolderScope(const std::string& winBase);
    ~CBaseFolderScope();
    CBaseFolderScope(const CBaseFolderScope&) = delete;
    CBaseFolderScope& operator=(const CBaseFolderScope&) = delete;

private:
    char m_szSaved[256];
};

// The record database of a base folder ("Data\VelkorDB.dat") opened for writing, with the
// program's base folder pointed at it while the object lives.
class CSampleDB {
public:
    explicit CSampleDB(const fs::path& base);
    ~CSampleDB();
    CSampleDB(const CSampleDB&) = delete;
    CSampleDB& operator=(const CSampleDB&) = delete;

    bool IsOpen() const;
    DataBase& Store() { return *m_pStore; }
    // Writes a record of text fields: id, then (field, value) pairs, in one post.
    bool Put(const char* table, const char* id, std::initializer_list<std::pair<const char*, const char*>> texts);
    bool Close();

private:
    CBaseFolderScope m_Base;
    DataBase* m_pStore;
};

// Files that a content kind wants in the sample pack go below this folder under their path
// inside the base folder ("<stage>/Data/CONFIG/x.ini" is packed as "Data\CONFIG\x.ini").
// WriteSamplePack packs them and removes the folder.
fs::path PackStage(const fs::path& base);

// The base folder as the engine writes it: a Windows path ending with a backslash.
std::string WinBaseFolder(const fs::path& base);

struct SContentKind {
    const char* szName;
    bool (*pfnWrite)(const fs::path& base);
};
const SContentKind* GetContentKinds(int* count);

// The content kinds, in the order they run.
bool WriteDataFolders(const fs::path& base);    // the Data folder tree
bool WriteConfigIni(const fs::path& base);      // DATA\CONFIG\cfg.ini
bool WriteKeyCodes(const fs::path& base);       // Data\CONFIG\DICode.ini
bool WriteEmptyDatabase(const fs::path& base);  // Data\VelkorDB.dat with its .tab and .ind, empty
bool WriteConstTable(const fs::path& base);     // the table "Const"
bool WritePackProbe(const fs::path& base);      // a file both loose and packed, told apart by text
bool WriteSamplePack(const fs::path& base);     // Data\velkor.pak from the pack stage; runs last

// Packs every file below `folder` into `pack`, each under its path relative to the folder
// with backslashes ("Data\CONFIG\x.ini"), in name order, so that the same folder always gives
// the same pack. statistics: null or MFPacker::STAT_COUNT counters. False with a message.
bool PackFolder(const fs::path& folder, const fs::path& pack, int blockSize, int methods, int* statistics,
                std::string* error = nullptr);

// The whole base folder (created when missing). False with a message on the first failure.
bool WriteSampleBase(const fs::path& base, std::string* error = nullptr);

// The tables of a record database (the path of its data file) as text: a line per table
// with its fields and types, then one line per record: its id and "field=value" for every
// value it holds. table null: every table.
bool DumpDataBase(const std::string& dataFile, const char* table, std::ostream& out, std::string* error = nullptr);

// What the pack probe holds in the pack and loose.
constexpr const char* kPackProbe = "Data\\CONFIG\\pack.txt";
constexpr const char* kPackProbePacked = "from the pack\n";
constexpr const char* kPackProbeLoose = "from the loose file\n";
constexpr const char* kSamplePack = "Data\\velkor.pak";

}  // namespace sampledata
