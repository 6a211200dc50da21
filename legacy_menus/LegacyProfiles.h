#pragma once
// What the legacy menus need of the player profiles, which live in the application above
// this room: the application installs an implementation over its profile list.
#include <cstdint>
#include <string>

struct SLegacyDate {
    std::int32_t iDay = 0, iMonth = 0, iYear = 0;
};

// A copy of what the dialogs show of one profile.
struct SLegacyProfile {
    std::string name;
    std::int32_t iScore = 0;
    std::string glider;  // the start-up configuration id
    float fMaxSpeed = 0, fMidSpeed = 0;
    std::int32_t iKills = 0;
    std::int32_t iLevel = -1;  // -1 none, 0 easy, 1 medium, 2 hard
    SLegacyDate created, lastPlay;
};

class ILegacyProfiles {
public:
    virtual ~ILegacyProfiles() = default;
    virtual int Count() = 0;
    virtual bool Get(int index, SLegacyProfile& out) = 0;
    // Names compare in code page 1251 upper case.
    virtual bool NameExists(const char* name) = 0;
    // Appends a new profile (new identifier, created now, level -1); not written to disk.
    virtual bool Create(const char* name) = 0;
    // Stores the level and saves the profile.
    virtual bool SetLevel(int index, int level) = 0;
    // Deletes the profile's own files in the profile folder and takes it out of the list;
    // the current profile index follows the list.
    virtual bool Delete(int index) = 0;
    // The profile chosen in the dialog becomes the set-up's current one.
    virtual void SetCurrent(int index) = 0;
};

void SetLegacyProfiles(ILegacyProfiles* profiles);
ILegacyProfiles* GetLegacyProfiles();

// Code page 1251 text from a UTF-8 literal (the menus' fixed captions).
std::string LegacyCp(const char* utf8);
