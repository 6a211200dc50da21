#pragma once
// The text database: every text a player sees, looked up by key in the table "INFORMATION"
// of a record database (fields "TEXT" and "NAME"). A key K may have variants K.1, K.2, ...;
// a lookup picks K or one of them at random. "\n" in a stored text is a line break.
#include <mutex>
#include <set>
#include <string>

#include "engine/DataBase.h"
#include "engine/IInterface.h"
#include "engine/XString.h"

class ITextDB : public IInterface {
public:
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool Exists(SNameID id) = 0;
    // Empty text: the name.
    virtual bool GetText(SNameID id, CXAnsiString& text) = 0;
    // A missing key gives the key as text, an empty name and false, and its first lookup
    // writes `text "KEY" missing` to the error log.
    virtual bool GetTextAndName(SNameID id, CXAnsiString& text, CXAnsiString& name) = 0;
    // A missing key gives the key as name and false.
    virtual bool GetName(SNameID id, CXAnsiString& name) = 0;
};

class CTextDB : public ITextDB {
public:
    static constexpr const char* kTable = "INFORMATION";
    static constexpr const char* kDefaultFile = "SCRIPT\\VelkorTxt.dat";

    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    // The file named by cfg.ini [PATH] TextFile, below the base folder.
    bool Open() override;
    // A given file below the base folder (tests, tools).
    bool OpenFile(const char* name);
    void Close() override;
    bool Exists(SNameID id) override;
    bool GetText(SNameID id, CXAnsiString& text) override;
    bool GetTextAndName(SNameID id, CXAnsiString& text, CXAnsiString& name) override;
    bool GetName(SNameID id, CXAnsiString& name) override;

    DataBase& Store() { return m_DB; }

private:
    // Logs a key the game asked for that the file lacks, once per key.
    void ReportMissing(const char* key);

    DataBase m_DB;
    std::mutex m_MissingLock;
    std::set<std::string> m_Missing;
};

// The one text database of the program (set by start-up; null before and after).
ITextDB* GetTextDB();
void SetTextDB(ITextDB* db);

IInterface* CreateTextDB();
