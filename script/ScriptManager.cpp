/*
 * Caches script programs, runs them for game events and holds the variables, timers and journal
 * entries that go with them. Init reads two binding tables from an ini file; RunEvent searches
 * them and goes through RunScript or RunScriptProc to LoadScript, which finds or loads the
 * program. Both set m_sCurrentScript before the program executes, because SetTimer and stamped
 * journal entries are filed under that name. m_iNextTimer is an index into the timer table, so it
 * must be renewed whenever that table changes. SaveToStream and LoadFromStream carry the tables in
 * one fixed order.
 */
#include "script/ScriptManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/FileManager.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/BasePath.h"
#include "platform/WinIni.h"
#include "script/Script.h"

namespace {

IScriptManager* g_pScriptManager = nullptr;

constexpr const char* kBindingFile = "DATA\\CONFIG\\objects.ini";
constexpr const char* kNotFound = "PROC_NOTFOUND";

template <size_t N>
void CopyField(char (&dest)[N], const char* text) {
    std::snprintf(dest, N, "%s", text ? text : "");
}

// Entries read as raw bytes may fill a field without a closing zero, and a later string compare
// would then run past its end.
template <size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = 0;
}

// A name as its 32-character field holds it.
std::string SName32Text(const char* text) { return std::string(text ? text : "").substr(0, 31); }

// Reallocated to the exact count, as on every change of these tables.
template <class T>
void RemoveAt(CXSimpleArray<T>& table, int index) {
    // The index must be valid, as the new table has room for exactly one entry less. Later entries
    // move down by one, so callers leave their loop after a removal.
    CXSimpleArray<T> rest;
    rest.SetSize(table.GetCount() - 1);
    for (int i = 0, j = 0; i < table.GetCount(); ++i)
        if (i != index) rest[j++] = table[i];
    table = std::move(rest);
}

}  // namespace

IScriptManager* GetScriptManager() { return g_pScriptManager; }
void SetScriptManager(IScriptManager* manager) { g_pScriptManager = manager; }

// Accepts "TOWN\GATE" but refuses "\TOWN", "C:TOWN", "TOWN\..\GATE" and "TOWN\\GATE". The closing
// zero is treated like a separator, so the last part is tested too and a name that ends in a
// separator fails. Script loading in both classes relies on this before a name becomes a path.
bool IsSafeScriptName(const char* name) {
    if (!name || !*name || std::strlen(name) > 120) return false;
    if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return false;
    // Every part between separators must be a plain name: no "..", no empty part.
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '\\' || *p == '/' || *p == 0) {
            size_t len = static_cast<size_t>(p - part);
            if (len == 0 || (len == 2 && part[0] == '.' && part[1] == '.') || (len == 1 && part[0] == '.'))
                return false;
            if (*p == 0) break;
            part = p + 1;
        }
    }
    return true;
}

CScriptManager::CScriptManager()
    : m_szCurrentScriptName{},
      m_iNameStackCount(0),
      m_Journal{},
      m_iJournalCount(0),
      m_iNextTimer(-1),
      m_iLoadCounter(0) {}

// The global pointer is cleared only if it still names this object, so another manager that has
// been set meanwhile stays in place.
CScriptManager::~CScriptManager() {
    for (SScriptCacheSlot& slot : m_Cache) {
        delete slot.pScript;
        slot.pScript = nullptr;
    }
    if (g_pScriptManager == this) g_pScriptManager = nullptr;
}

SNameID CScriptManager::GetGUID() { return MakeGUID("IScriptManager"); }

// Windows returns the section as zero-terminated lines one after another, with an empty one at the
// end. "DOOR*=doors" becomes the name "DOOR*" and the script "doors"; a line without '=' gets an
// empty script. The table is rebuilt in file order, which matters because RunEvent takes the first
// match.
void CScriptManager::ReadBindings(const char* section, CXSimpleArray<SScriptBinding>& table) {
    std::vector<char> buffer(kSectionBuffer, 0);
    std::string ini = MakeBasePath(kBindingFile);
    DWORD n = GetPrivateProfileSectionA(section, buffer.data(), kSectionBuffer, ini.c_str());
    std::vector<const char*> lines;
    for (DWORD i = 0; i < n && buffer[i];) {
        lines.push_back(&buffer[i]);
        i += static_cast<DWORD>(std::strlen(&buffer[i])) + 1;
    }
    table.SetSize(static_cast<int>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        SScriptBinding& b = table[static_cast<int>(i)];
        const char* eq = std::strchr(lines[i], '=');
        std::string name = eq ? std::string(lines[i], eq) : std::string(lines[i]);
        CopyField(b.szName, name.c_str());
        CopyField(b.szScript, eq ? eq + 1 : "");
    }
}

bool CScriptManager::Init() {
    XTRY
        ReadBindings("OBJECTS", m_ObjectBindings);
        ReadBindings("EVENTS", m_EventBindings);
        return true;
    XCATCH("CScriptManager::Init")
}

void CScriptManager::Done() { Reset(); }

// Deletes every cached program without asking IsRunning, so it must not be called while one of
// them executes. Variable entries are blanked in place and the tables keep their length; bindings
// and journal are left alone.
void CScriptManager::Reset() {
    for (SScriptCacheSlot& slot : m_Cache) {
        delete slot.pScript;
        slot.pScript = nullptr;
        slot.szName[0] = 0;
    }
    m_Timers.RemoveAll();
    m_iNextTimer = -1;
    for (int i = 0; i < m_NamedInts.GetCount(); ++i) m_NamedInts[i] = SNamedInt{};
    for (int i = 0; i < m_StringVars.GetCount(); ++i) m_StringVars[i] = SStringVar{};
}

// The cache owns the returned program: the pointer holds until its slot is reused or Reset runs.
// Null means that the name was refused, no slot was free or the file could not be read.
IScript* CScriptManager::LoadScript(const char* name) {
    XTRY
        if (!name) return nullptr;
        for (SScriptCacheSlot& slot : m_Cache)
            if (slot.pScript && std::strcmp(slot.szName, name) == 0) return slot.pScript;
        if (!IsSafeScriptName(name)) {
            g_Log.Error("CScriptManager::LoadScript refused script name '%s'", name);
            return nullptr;
        }
        // The slot loaded longest ago, but never one whose program is running now (a command
        // may load while its own script runs).
        SScriptCacheSlot* chosen = nullptr;
        for (SScriptCacheSlot& slot : m_Cache) {
            if (!slot.pScript) {
                chosen = &slot;
                break;
            }
        }
        if (!chosen) {
            for (SScriptCacheSlot& slot : m_Cache) {
                // Only loading sets iLoadNumber; a cache hit does not renew it. With load numbers
                // 4, 2 and 7 and number 2 running, slot 4 is replaced. The cast is unchecked, so a
                // class registered for the id must derive from CScript.
                if (static_cast<CScript*>(slot.pScript)->IsRunning()) continue;
                if (!chosen || slot.iLoadNumber < chosen->iLoadNumber) chosen = &slot;
            }
        }
        if (!chosen) {
            g_Log.Error("CScriptManager::LoadScript all %d cached scripts are running, '%s' not loaded", kCacheSize,
                        name);
            return nullptr;
        }
        // Emptied before the file is opened: if loading fails, the slot counts as free, and the
        // same name is tried again next time instead of being taken for a hit.
        delete chosen->pScript;
        chosen->pScript = nullptr;
        CopyField(chosen->szName, name);
        chosen->iLoadNumber = m_iLoadCounter++;

        std::string path = MakeBasePath((std::string("Data\\Bin\\") + name + ".bin").c_str());
        IFileHandler* file = OpenFileHandler(path.c_str(), true);
        if (!file) return nullptr;
        CMemoryStream stream;
        bool read = file->ReadStream(stream);
        CloseFileHandler(file);
        if (!read) {
            g_Log.Error("CScriptManager::LoadScript can`t read '%s'", path.c_str());
            return nullptr;
        }
        stream.SetPosition(0);
        // The game may register its own program class under the id.
        SNameID scriptId = MakeNameID("IGUID_IScript");
        auto* script = CreateInterfaceAs<IScript>(ResolveInterfaceSlot(scriptId));
        if (!script) script = new CGameScript();
        // A program that fails here is logged but still cached and returned, so a non-null result
        // does not prove that it loaded.
        if (!script->LoadFromStream(stream)) g_Log.Error("CScriptManager::LoadScript bad program in '%s'", path.c_str());
        chosen->pScript = script;
        return script;
    XCATCH("CScriptManager::LoadScript")
}

void CScriptManager::RunScript(const char* script, bool) {
    XTRY
        IScript* s = LoadScript(script);
        if (!s) return;
        CopyField(m_szCurrentScriptName, script);
        m_sCurrentScript = script;
        s->Execute();
    XCATCH("CScriptManager::RunScript")
}

const char* CScriptManager::RunScriptProc(const char* script, const char* proc, const char* arg1, bool record,
                                          const char* arg2) {
    XTRY
        IScript* s = LoadScript(script);
        if (!s) return nullptr;
        // Set after the load, so a script that cannot be loaded leaves the previous name. CallProc
        // passes record as false, which keeps m_szCurrentScriptName on the outer script during
        // nested calls.
        m_sCurrentScript = script;
        if (record) CopyField(m_szCurrentScriptName, script);
        const char* args[2] = {arg1, arg2};
        return s->ExecuteProc(proc, arg2 ? 2 : 1, args);
    XCATCH("CScriptManager::RunScriptProc")
}

// Object bindings come first and the first match decides. "DOOR*" compares four characters and so
// matches "DOOR_3", while "*" alone matches every object. Without an event the whole bound script
// runs. With one, the procedure of that name runs, and only the answer "PROC_NOTFOUND" leads on to
// the event table; a null result, as from a script that did not load, counts as handled.
bool CScriptManager::RunEvent(const char* object, const char* event, const char* argument) {
    XTRY
        const char* obj = object ? object : "";
        for (int i = 0; i < m_ObjectBindings.GetCount(); ++i) {
            const SScriptBinding& b = m_ObjectBindings[i];
            size_t len = std::strlen(b.szName);
            bool match = len > 0 && b.szName[len - 1] == '*'
                             ? std::strlen(obj) >= len - 1 && std::strncmp(obj, b.szName, len - 1) == 0
                             : std::strcmp(obj, b.szName) == 0;
            if (!match) continue;
            if (!event || !*event) {
                RunScript(b.szScript, false);
                return true;
            }
            const char* r = RunScriptProc(b.szScript, event, obj, true, argument);
            if (!r || std::strcmp(r, kNotFound) != 0) return true;
            break;
        }
        if (!event || !*event) return false;
        for (int i = 0; i < m_EventBindings.GetCount(); ++i) {
            if (std::strcmp(m_EventBindings[i].szName, event) != 0) continue;
            RunScriptProc(m_EventBindings[i].szScript, event, obj, true, argument);
            return true;
        }
        return false;
    XCATCH("CScriptManager::RunEvent")
}

// True means that the call was attempted, not that the procedure was found. The depth test comes
// before the push, so a refused call leaves the name stack as it was.
bool CScriptManager::CallProc(const char* script, const char* proc, const char* argument) {
    if (m_iNameStackCount >= kNameStackSize) {
        AddScriptError(-1, "Runtime error: procedure runs nested deeper than %d", kNameStackSize);
        g_Log.Error("CScriptManager::CallProc nested deeper than %d, '%s' not run", kNameStackSize, proc ? proc : "");
        return false;
    }
    m_NameStack[m_iNameStackCount++] = m_sCurrentScript;
    // The destructor restores the caller's script name however the scope is left, an exception
    // included, so pushes and pops stay paired.
    struct SRestore {
        CScriptManager* m;
        ~SRestore() { m->m_sCurrentScript = m->m_NameStack[--m->m_iNameStackCount]; }
    } restore{this};
    RunScriptProc(script, proc, argument, false, nullptr);
    return true;
}

// ===================================================================== data tables

bool CScriptManager::AddJournal(int kind, const char* text, int count, bool stamp, const char* text2) {
    if (m_iJournalCount >= kJournalLimit) {
        g_Log.Error("Script: Text array override");
        return false;
    }
    SJournalEntry& e = m_Journal[m_iJournalCount++];
    // Cleared first, so that an entry without a stamp has an empty script name.
    e = SJournalEntry{};
    if (stamp) CopyField(e.szScript, m_sCurrentScript.c_str());
    CopyField(e.szText, text);
    CopyField(e.szText2, text2);
    e.iCount = count;
    e.iKind = kind;
    return true;
}

// Names are compared as cut to 31 characters, so two that differ only later are the same variable.
// Setting an existing one to 0 removes its entry, which GetVarInt reports as 0 just the same.
void CScriptManager::SetVarInt(const char* name, int value) {
    for (int i = 0; i < m_NamedInts.GetCount(); ++i) {
        if (SName32Text(name) != m_NamedInts[i].szName) continue;
        if (value == 0) {
            RemoveAt(m_NamedInts, i);
        } else {
            m_NamedInts[i].iValue = value;
        }
        return;
    }
    SNamedInt e{};
    CopyField(e.szName, name);
    e.iValue = value;
    m_NamedInts.Add(e);
}

int CScriptManager::GetVarInt(const char* name) const {
    std::string key = SName32Text(name);
    for (int i = 0; i < m_NamedInts.GetCount(); ++i)
        if (key == m_NamedInts[i].szName) return m_NamedInts[i].iValue;
    return 0;
}

void CScriptManager::SetVarChar(const char* name, const char* value) {
    std::string key = SName32Text(name);
    for (int i = 0; i < m_StringVars.GetCount(); ++i) {
        if (key != m_StringVars[i].szName) continue;
        if (!value || !*value) RemoveAt(m_StringVars, i);
        else CopyField(m_StringVars[i].szValue, value);
        return;
    }
    if (!value || !*value) return;
    SStringVar e{};
    CopyField(e.szName, name);
    CopyField(e.szValue, value);
    m_StringVars.Add(e);
}

// The pointer leads into the table itself, so it must be used or copied before the string
// variables change again.
const char* CScriptManager::GetVarChar(const char* name) const {
    std::string key = SName32Text(name);
    for (int i = 0; i < m_StringVars.GetCount(); ++i)
        if (key == m_StringVars[i].szName) return m_StringVars[i].szValue;
    return "";
}

// Name, procedure and current script together identify a timer. Setting the same one again
// restarts it instead of adding a second. All three are cut to their field lengths before the
// search; otherwise a long name would never match its stored form.
void CScriptManager::SetTimer(const char* name, float hours, const char* procedure, float now) {
    std::string n = SName32Text(name), p = SName32Text(procedure);
    std::string script(m_sCurrentScript.c_str());
    script = script.substr(0, 127);
    STimerEntry* entry = nullptr;
    for (int i = 0; i < m_Timers.GetCount(); ++i) {
        STimerEntry& t = m_Timers[i];
        if (n == t.szName && p == t.szProcedure && script == t.szScript) {
            entry = &t;
            break;
        }
    }
    if (!entry) entry = m_Timers.AddItems(1);
    CopyField(entry->szName, name);
    CopyField(entry->szProcedure, procedure);
    // The factor is 1/24, so times are kept in days: 6 hours give an interval of 0.25, and with
    // now at 3.5 the timer is due at 3.75.
    entry->fInterval = hours * 0.041666668f;
    entry->fDue = now + entry->fInterval;
    CopyField(entry->szScript, script.c_str());
    RecomputeNextTimer();
}

// The script that set the timer is not compared: the first entry with this name and procedure
// goes, and at most one.
void CScriptManager::KillTimer(const char* name, const char* procedure) {
    std::string n = SName32Text(name), p = SName32Text(procedure);
    for (int i = 0; i < m_Timers.GetCount(); ++i) {
        if (n == m_Timers[i].szName && p == m_Timers[i].szProcedure) {
            RemoveAt(m_Timers, i);
            break;
        }
    }
    RecomputeNextTimer();
}

// With due times 3.75, 12000 and 3.5 the result is index 2. Entries due at 10000 or later are
// passed over, a tie keeps the lower index, and -1 means that no timer is waiting.
void CScriptManager::RecomputeNextTimer() {
    m_iNextTimer = -1;
    for (int i = 0; i < m_Timers.GetCount(); ++i) {
        float due = m_Timers[i].fDue;
        if (due < 10000.0f && (m_iNextTimer < 0 || due < m_Timers[m_iNextTimer].fDue)) m_iNextTimer = i;
    }
}

namespace {
PlayerNameSourceFn g_PlayerNameSource = nullptr;
}  // namespace

void SetPlayerNameSource(PlayerNameSourceFn source) { g_PlayerNameSource = source; }

// Without a registered source, or when the source answers false, the text stays unchanged.
void CScriptManager::UpdateStringWithNames(CXAnsiString& text) {
    XTRY
        std::string player;
        if (!g_PlayerNameSource || !g_PlayerNameSource(player)) return;
        int at = text.FindChar('%');
        if (at < 0 || std::strncmp(text.c_str() + at, "%NAME", 5) != 0) return;
        // One pass: a name that itself holds "%NAME" is not expanded again.
        text.Replace("%NAME", player.c_str());
    XCATCH("CScriptManager::UpdateStringWithNames")
}

// ===================================================================== stream form

namespace {

// Entries go out as raw memory after an int32 count, so T must be plain data without pointers, and
// a change to its layout makes earlier streams unreadable.
template <class T>
void WriteTable(CMemoryStream& stream, const CXSimpleArray<T>& table) {
    std::int32_t count = table.GetCount();
    stream.WriteValue(count);
    for (int i = 0; i < count; ++i) stream.Write(&table[i], sizeof(T));
}

template <class T>
bool ReadTable(CMemoryStream& stream, CXSimpleArray<T>& table) {
    // Filled in a local table and moved over only when every entry has arrived, so a short stream
    // leaves the caller's table untouched.
    std::int32_t count;
    if (!stream.ReadCount(count, sizeof(T))) return false;
    CXSimpleArray<T> read;
    read.SetSize(count);
    for (int i = 0; i < count; ++i)
        if (!stream.ReadChecked(&read[i], sizeof(T))) return false;
    table = std::move(read);
    return true;
}

}  // namespace

void CScriptManager::SaveToStream(CMemoryStream& stream) {
    // The tables carry no tags; LoadFromStream has to read them in this same order.
    XTRY
        WriteTable(stream, m_ObjectBindings);
        WriteTable(stream, m_EventBindings);
        WriteTable(stream, m_Timers);
        WriteTable(stream, m_NamedInts);
        WriteTable(stream, m_StringVars);
    XCATCH("CScriptManager::SaveToStream")
}

// All five tables are read before a member changes, so a damaged stream leaves the manager as it
// was. Both binding tables are read only to reach the timers behind them and are then dropped: the
// bindings in use stay those from Init. The next timer is not in the stream and is worked out
// again.
bool CScriptManager::LoadFromStream(CMemoryStream& stream) {
    XTRY
        CXSimpleArray<SScriptBinding> objects, events;
        CXSimpleArray<STimerEntry> timers;
        CXSimpleArray<SNamedInt> ints;
        CXSimpleArray<SStringVar> vars;
        if (!ReadTable(stream, objects) || !ReadTable(stream, events) || !ReadTable(stream, timers) ||
            !ReadTable(stream, ints) || !ReadTable(stream, vars)) {
            g_Log.Error("CScriptManager::LoadFromStream damaged script tables");
            return false;
        }
        // Texts from the stream end inside their fields.
        for (int i = 0; i < timers.GetCount(); ++i) {
            Terminate(timers[i].szName);
            Terminate(timers[i].szProcedure);
            Terminate(timers[i].szScript);
        }
        for (int i = 0; i < ints.GetCount(); ++i) Terminate(ints[i].szName);
        for (int i = 0; i < vars.GetCount(); ++i) {
            Terminate(vars[i].szName);
            Terminate(vars[i].szValue);
        }
        m_Timers = std::move(timers);
        m_NamedInts = std::move(ints);
        m_StringVars = std::move(vars);
        RecomputeNextTimer();
        return true;
    XCATCH("CScriptManager::LoadFromStream")
}

// Does not make the new manager the current one; that takes a call to SetScriptManager.
IInterface* CreateScriptManager() { return new CScriptManager(); }
