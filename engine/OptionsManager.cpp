/*
 * Looks up single settings and keeps each result in memory, so that later reads need neither the
 * database nor the file. A first read goes through GetValue, which joins section and key into one
 * name, finds or adds the entry of that name in the base manager and has Fill fetch the value.
 * m_Values and m_Stale run parallel to the base manager's entries and must grow and shrink with
 * them. The setters write the ini file and touch the cached value only when an entry already
 * exists.
 */
#include "engine/OptionsManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/DataBaseBIN.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/BasePath.h"
#include "platform/CodePage1251.h"
#include "platform/WinIni.h"

OptionsManager g_OptionsManager;

namespace {

// Reset on each call, because callers share this one object by reference.
const SOptionValue& EmptyValue() {
    static SOptionValue s_Empty;
    s_Empty.szText[0] = 0;
    s_Empty.iValue = -1;
    return s_Empty;
}

}  // namespace

OptionsManager::OptionsManager() : m_szIniPath{}, m_ConstTable("Const"), m_ValueField("Value") {
    m_Name = SNameID("OptionsManager");
}

// Only marks the entries; GetValue clears and refills each one when it is next asked for.
void OptionsManager::ForgetValues() {
    for (bool& stale : m_Stale) stale = true;
}

void OptionsManager::SetIniPath(const char* path) { std::snprintf(m_szIniPath, sizeof(m_szIniPath), "%s", path ? path : ""); }

// GetValue uses the index that the base class leaves in the id as the position in m_Values, so
// each record added must push exactly one value and one flag.
bool OptionsManager::AddRecord(SNameID& id, bool local) {
    CDefaultManager::AddRecord(id, local);
    SOptionValue value;
    value.szText[0] = 0;
    value.iValue = -1;
    m_Values.push_back(value);
    m_Stale.push_back(false);
    return true;
}

bool OptionsManager::DeleteRecord(SNameID& id) {
    // Taken before the base class removes the record, since the name could not be found
    // afterwards.
    int index = FindID(id);
    if (!CDefaultManager::DeleteRecord(id)) return false;
    if (index >= 0 && index < static_cast<int>(m_Values.size())) {
        m_Values.erase(m_Values.begin() + index);
        m_Stale.erase(m_Stale.begin() + index);
    }
    return true;
}

// Section "CONFIG" and key "CameraInertia" give "CONFIG_CAMERAINERTIA", so callers that differ
// only in case share one entry. A null part counts as empty.
SNameID OptionsManager::MakeKey(const char* key, const char* section) const {
    std::string text = std::string(section ? section : "") + "_" + (key ? key : "");
    CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return SNameID(text.c_str());
}

void OptionsManager::Fill(SOptionValue& value, const char* key, const char* section, bool asText) {
    std::string ini = m_szIniPath[0] ? std::string(m_szIniPath) : MakeBasePath(kConfigFile);
    // A run's override of the ini key (a tool's command line) wins over the database too.
    const bool overridden = GetPrivateProfileOverride(section, key, ini.c_str(), nullptr);
    if (IDataBase* db = overridden ? nullptr : g_pDataBase) {
        SNameID record(key);
        if (IDBDataSet* ds = db->Select(m_ConstTable, record)) {
            SNameID field = m_ValueField;
            const char* text = ds->GetText(field);
            if (asText) CopyName32(value.szText, text);
            else value.iValue = std::atoi(text ? text : "");
            db->FreeDataSet(ds);
            // A record found in the table ends the search even when its field has no text; the
            // integer is then 0, not the -1 of a missing option.
            return;
        }
    }
    if (asText) {
        char buffer[32] = {};
        // The call cuts longer text to 31 characters and the terminator, which is what szText can
        // hold.
        GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), ini.c_str());
        CopyName32(value.szText, buffer);
    } else {
        value.iValue = static_cast<int>(GetPrivateProfileIntA(section, key, -1, ini.c_str()));
    }
}

const SOptionValue& OptionsManager::GetValue(SNameID& key, const SNameID& section, bool asText) {
    XTRY
        if (key.iID >= 0) {
            if (key.iID >= static_cast<int>(m_Values.size())) return EmptyValue();
            SOptionValue& cached = m_Values[key.iID];
            if (m_Stale[key.iID]) {
                // The whole value is reset before Fill, which writes only the half asked for;
                // otherwise the other half would keep its outdated content.
                m_Stale[key.iID] = false;
                cached.szText[0] = 0;
                cached.iValue = -1;
                Fill(cached, key.szID, section.szID, asText);
            }
            return cached;
        }
        if (key.iID == -1) return EmptyValue();
        SNameID combined = MakeKey(key.szID, section.szID);
        int index = FindID(combined);
        if (index >= 0) {
            key.iID = index;
            // Goes round once more with the index now set, so that an entry marked stale is
            // refilled here too.
            return GetValue(key, section, asText);
        }
        AddRecord(combined, false);
        key.iID = combined.iID;
        SOptionValue& value = m_Values[combined.iID];
        Fill(value, key.szID, section.szID, asText);
        return value;
    XCATCH("OptionsManager::GetValue")
}

const char* OptionsManager::GetString(const char* key, const char* section) {
    SNameID k(key);
    return GetString(k, SNameID(section));
}

int OptionsManager::GetInt(const char* key, const char* section) {
    SNameID k(key);
    return GetInt(k, SNameID(section));
}

void OptionsManager::SetString(const char* key, const char* value, const char* section) {
    XTRY
        SNameID combined = MakeKey(key, section);
        int index = FindID(combined);
        if (index >= 0) {
            CopyName32(m_Values[index].szText, value);
            // The old integer no longer belongs to the new text.
            m_Values[index].iValue = -1;
        }
        std::string ini = m_szIniPath[0] ? std::string(m_szIniPath) : MakeBasePath(kConfigFile);
        WritePrivateProfileStringA(section, key, value ? value : "", ini.c_str());
    XCATCH("OptionsManager::SetString")
}

void OptionsManager::SetInt(const char* key, int value, const char* section) {
    XTRY
        SNameID combined = MakeKey(key, section);
        int index = FindID(combined);
        if (index >= 0) m_Values[index].iValue = value;
        // Enough for the longest int: "-2147483648" takes 11 characters and the terminator.
        char text[16];
        std::snprintf(text, sizeof(text), "%d", value);
        std::string ini = m_szIniPath[0] ? std::string(m_szIniPath) : MakeBasePath(kConfigFile);
        WritePrivateProfileStringA(section, key, text, ini.c_str());
    XCATCH("OptionsManager::SetInt")
}
