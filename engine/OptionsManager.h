#pragma once
// OptionsManager: single settings by section and key. A key is looked up first as a record
// of the database table "Const" (its field "Value"; the record is named by the key alone),
// then in "DATA\CONFIG\cfg.ini" under section and key. The value is cached under
// "SECTION_KEY" (upper case) and the caller's key id keeps the cache index:
//
//     static SNameID key("CameraInertia"), section("CONFIG");
//     int inertia = g_OptionsManager.GetInt(key, section);   // -1 when the option is missing
//
// An override of the ini key (platform/WinIni.h, a tool's command line) comes before both.
// Only the part asked for is filled on first use: a key first read as text keeps the
// integer -1, one first read as an integer keeps an empty text. Changes go to the ini file
// at once (never to the database).
#include <cstdint>
#include <deque>

#include "engine/DefaultManager.h"

struct SOptionValue {
    char szText[32];
    std::int32_t iValue;
};
static_assert(sizeof(SOptionValue) == 36);

class OptionsManager : public CDefaultManager {
public:
    OptionsManager();
    int GetObjectSize() override { return sizeof(OptionsManager); }

    bool AddRecord(SNameID& id, bool local) override;
    bool DeleteRecord(SNameID& id) override;

    // The cached value of the key (key id index >= 0), the empty value (index -1), or the
    // value looked up and cached on first use (index -2).
    const SOptionValue& GetValue(SNameID& key, const SNameID& section, bool asText);
    const char* GetString(SNameID& key, const SNameID& section) { return GetValue(key, section, true).szText; }
    int GetInt(SNameID& key, const SNameID& section) { return GetValue(key, section, false).iValue; }
    // Without a caching id (a fresh lookup of the combined key each call).
    const char* GetString(const char* key, const char* section);
    int GetInt(const char* key, const char* section);

    void SetString(const char* key, const char* value, const char* section);
    void SetInt(const char* key, int value, const char* section);

    // Every cached value is read again from the database and the ini file at its next use; the
    // entries and their indexes stay. For a process that starts the game more than once
    // (tests): values cached from another base folder would otherwise live for the whole run.
    void ForgetValues();

    // The ini file (below the base folder unless set; tests point it elsewhere).
    void SetIniPath(const char* path);
    const char* GetIniPath() const { return m_szIniPath; }

private:
    SNameID MakeKey(const char* key, const char* section) const;
    void Fill(SOptionValue& value, const char* key, const char* section, bool asText);

    // One value per entry, at the entry's index. A deque, so that a text handed out stays
    // where it is while later keys are added.
    std::deque<SOptionValue> m_Values;
    std::deque<bool> m_Stale;  // per entry: ForgetValues ran since it was filled
    char m_szIniPath[260];
    SNameID m_ConstTable;
    SNameID m_ValueField;
};

extern OptionsManager g_OptionsManager;
