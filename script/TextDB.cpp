#include "script/TextDB.h"

#include <cstdio>
#include <string>

#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/BasePath.h"
#include "engine/EffectRandom.h"
#include "platform/WinIni.h"

namespace {

ITextDB* g_pTextDB = nullptr;

// "\" "n" pairs become line feeds.
void SetConverted(CXAnsiString& out, const char* text) {
    std::string s = text ? text : "";
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            r += '\n';
            ++i;
        } else {
            r += s[i];
        }
    }
    out = r.c_str();
}

}  // namespace

ITextDB* GetTextDB() { return g_pTextDB; }
void SetTextDB(ITextDB* db) { g_pTextDB = db; }

SNameID CTextDB::GetGUID() { return MakeGUID("ITextDB"); }

bool CTextDB::Open() {
    XTRY
        char file[260] = {};
        std::string ini = MakeBasePath(kConfigFile);
        GetPrivateProfileStringA("PATH", "TextFile", kDefaultFile, file, sizeof(file), ini.c_str());
        return OpenFile(file);
    XCATCH("CTextDB::Open")
}

bool CTextDB::OpenFile(const char* name) {
    XTRY
        if (!m_DB.OpenDatabase(name, false, false)) {
            g_Log.Error("CTextDB::Open can`t open the text file '%s'", name ? name : "");
            return false;
        }
        return m_DB.SelectTable(kTable);
    XCATCH("CTextDB::OpenFile")
}

void CTextDB::Close() { m_DB.CloseDatabase(); }

void CTextDB::ReportMissing(const char* key) {
    // Callers also hand over finished texts (a kill notice, a pilot's name): only what is
    // written as a key is reported.
    for (const char* p = key; *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_' || *p == '.')) return;
    std::lock_guard<std::mutex> lock(m_MissingLock);
    if (m_Missing.insert(key).second) g_Log.Error("text \"%s\" missing", key);
}

bool CTextDB::Exists(SNameID id) {
    XTRY
        return m_DB.IsOpen() && !id.IsEmpty() && m_DB.GetRecordID(id.szID) >= 0;
    XCATCH("CTextDB::Exists")
}

bool CTextDB::GetTextAndName(SNameID id, CXAnsiString& text, CXAnsiString& name) {
    XTRY
        if (id.iID == -1 || id.IsEmpty() || !m_DB.IsOpen() || m_DB.GetRecordID(id.szID) < 0) {
            text = id.szID;  // an id whose index says "not found" still shows its key
            name.Empty();
            if (!id.IsEmpty() && (!m_DB.IsOpen() || m_DB.GetRecordID(id.szID) < 0)) ReportMissing(id.szID);
            return false;
        }
        // Variants end at the first missing or deleted one, or where the key gets too long.
        int variants = 0;
        char key[64];
        for (int n = 1;; ++n) {
            int len = std::snprintf(key, sizeof(key), "%s.%d", id.szID, n);
            if (len >= 32 || m_DB.GetRecordID(key) < 0 || !m_DB.Get(key) || m_DB.GetIntegerField("DELETED") != 0) break;
            variants = n;
        }
        // A text is looked up while drawing, in menus and when a record is saved: the choice
        // must not move the generator the race's simulation draws from.
        int choice = GetEffectRandom(EEffectStream::Texts).Rand(variants + 1);
        if (choice > 0) std::snprintf(key, sizeof(key), "%s.%d", id.szID, choice);
        else std::snprintf(key, sizeof(key), "%s", id.szID);
        m_DB.Get(key);
        SetConverted(text, m_DB.GetStringField("TEXT"));
        SetConverted(name, m_DB.GetStringField("NAME"));
        return true;
    XCATCH("CTextDB::GetTextAndName")
}

bool CTextDB::GetText(SNameID id, CXAnsiString& text) {
    CXAnsiString name;
    bool ok = GetTextAndName(id, text, name);
    if (ok && text.IsEmpty()) text = name;
    return ok;
}

bool CTextDB::GetName(SNameID id, CXAnsiString& name) {
    CXAnsiString text;
    bool ok = GetTextAndName(id, text, name);
    if (!ok) name = text;
    return ok;
}

IInterface* CreateTextDB() { return new CTextDB(); }
