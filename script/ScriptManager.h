#pragma once
// The script manager: binds object and event names to scripts through objects.ini, keeps
// the last 20 loaded programs, runs scripts and procedures, carries out the game commands
// and keeps what scripts leave behind (journal, timers, named integers, string variables).
#include <cstdint>
#include <string>

#include "engine/XSimpleArray.h"
#include "engine/XString.h"
#include "script/CodeTree.h"

class IScript;

#pragma pack(push, 4)
struct SScriptBinding {
    char szName[32];
    char szScript[128];
};
struct SJournalEntry {
    char szScript[64];
    char szText[64];
    char szText2[64];
    std::int32_t iCount;
    std::int32_t iKind;
};
struct STimerEntry {
    char szName[32];
    char szProcedure[32];
    float fInterval;  // days
    float fDue;       // days on the environment's clock
    char szScript[128];
};
struct SNamedInt {
    char szName[32];
    std::int32_t iValue;
};
struct SStringVar {
    char szName[32];
    char szValue[32];
};
#pragma pack(pop)
static_assert(sizeof(SScriptBinding) == 160);
static_assert(sizeof(SJournalEntry) == 200);
static_assert(sizeof(STimerEntry) == 200);
static_assert(sizeof(SNamedInt) == 36);
static_assert(sizeof(SStringVar) == 64);

struct SScriptCacheSlot {
    std::int32_t iLoadNumber = 0;
    char szName[128] = {};
    IScript* pScript = nullptr;
};

class IScriptManager : public IInterface {
public:
    virtual bool Init() = 0;
    virtual void Done() = 0;
    virtual void Reset() = 0;
    virtual bool RunEvent(const char* object, const char* event, const char* argument) = 0;
    virtual void RunScript(const char* script, bool flag) = 0;
    // Null when the script cannot be loaded; the text stays owned by the script.
    virtual const char* RunScriptProc(const char* script, const char* proc, const char* arg1, bool record,
                                      const char* arg2) = 0;
    virtual const char* GetScriptName() = 0;
    virtual SJournalEntry* GetTextArray() = 0;
    virtual void Reserved(int) = 0;
    virtual void UpdateStringWithNames(CXAnsiString& text) = 0;
    virtual ScriptText UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                                int count) = 0;
    virtual std::int32_t UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4,
                                     const char* p5, int count) = 0;
    virtual void SaveToStream(CMemoryStream& stream) = 0;
    virtual bool LoadFromStream(CMemoryStream& stream) = 0;
};

class CScriptManager : public IScriptManager {
public:
    static constexpr int kCacheSize = 20;
    static constexpr int kNameStackSize = 10;
    static constexpr int kJournalSize = 256;
    static constexpr int kJournalLimit = 255;
    static constexpr int kSectionBuffer = 31998;

    CScriptManager();
    ~CScriptManager() override;

    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    bool Init() override;
    void Done() override;
    void Reset() override;
    bool RunEvent(const char* object, const char* event, const char* argument) override;
    void RunScript(const char* script, bool flag) override;
    const char* RunScriptProc(const char* script, const char* proc, const char* arg1, bool record,
                              const char* arg2) override;
    const char* GetScriptName() override { return m_szCurrentScriptName; }
    SJournalEntry* GetTextArray() override { return m_Journal; }
    void Reserved(int) override {}
    void UpdateStringWithNames(CXAnsiString& text) override;
    ScriptText UserFunc(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                        int count) override;
    std::int32_t UserFuncInt(int id, const char* p1, const char* p2, const char* p3, const char* p4, const char* p5,
                             int count) override;
    void SaveToStream(CMemoryStream& stream) override;
    bool LoadFromStream(CMemoryStream& stream) override;

    // ---- The data tables, as the commands use them ----
    // Appends a journal entry unless the journal is full (then logs); fields cut to width.
    bool AddJournal(int kind, const char* text, int count, bool stamp, const char* text2 = nullptr);
    int GetJournalCount() const { return m_iJournalCount; }
    void ClearJournal() { m_iJournalCount = 0; }
    void SetVarInt(const char* name, int value);
    int GetVarInt(const char* name) const;
    void SetVarChar(const char* name, const char* value);
    const char* GetVarChar(const char* name) const;
    void SetTimer(const char* name, float hours, const char* procedure, float now);
    void KillTimer(const char* name, const char* procedure);
    int GetNextTimer() const { return m_iNextTimer; }
    const CXSimpleArray<STimerEntry>& GetTimers() const { return m_Timers; }
    const CXSimpleArray<SNamedInt>& GetNamedInts() const { return m_NamedInts; }
    const CXSimpleArray<SStringVar>& GetStringVars() const { return m_StringVars; }
    const CXSimpleArray<SScriptBinding>& GetObjectBindings() const { return m_ObjectBindings; }
    const CXSimpleArray<SScriptBinding>& GetEventBindings() const { return m_EventBindings; }
    const char* GetCurrentScript() const { return m_sCurrentScript.c_str(); }

    // Command 25: runs a procedure with the running script's name saved around it; false
    // (and a script error) when the name stack is full.
    bool CallProc(const char* script, const char* proc, const char* argument);

    // The cache, for tests and tools.
    const SScriptCacheSlot& GetCacheSlot(int i) const { return m_Cache[i]; }
    IScript* LoadScript(const char* name);

private:
    void ReadBindings(const char* section, CXSimpleArray<SScriptBinding>& table);
    void RecomputeNextTimer();

    char m_szCurrentScriptName[128];
    int m_iNameStackCount;
    CXAnsiString m_NameStack[kNameStackSize];
    CXAnsiString m_sCurrentScript;
    SJournalEntry m_Journal[kJournalSize];
    std::int32_t m_iJournalCount;  // right after the entries: the journal screen reads it there
    CXSimpleArray<STimerEntry> m_Timers;
    int m_iNextTimer;
    CXSimpleArray<SNamedInt> m_NamedInts;
    CXSimpleArray<SStringVar> m_StringVars;
    CXSimpleArray<SScriptBinding> m_ObjectBindings;
    CXSimpleArray<SScriptBinding> m_EventBindings;
    std::int32_t m_iLoadCounter;
    SScriptCacheSlot m_Cache[kCacheSize];
};

// Where "%NAME" reads the current profile's name (false: no profile selected, the text is
// left as it is); the game installs it.
using PlayerNameSourceFn = bool (*)(std::string& name);
void SetPlayerNameSource(PlayerNameSourceFn source);

// The one manager of the program (set by start-up; null before and after).
IScriptManager* GetScriptManager();
void SetScriptManager(IScriptManager* manager);

// Checks a script name before it becomes a path below a fixed folder: a relative name of
// plain parts (no "..", no drive, no leading separator). Shared with the line interpreter.
bool IsSafeScriptName(const char* name);

IInterface* CreateScriptManager();
