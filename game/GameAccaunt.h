#pragma once
// Player profiles: CGameAccaunt is stored as the entry "ACCAUNT" of an archive file named
// after the player in the profile folder; CRecordEx is the best-result record it starts with.
//
// The name a player types is only the display name: the file name is a sanitised form of
// it (ProfileFileName), so no name can reach outside the profile folder. Different names
// can share a sanitised form ("a b", "a_b", "A_B" on a case-blind folder); a profile's files
// use the first stem of that form ("a_b", "a_b-2", "a_b-3", ...) whose ".acc" is free or
// already holds this very name, so no profile ever writes or deletes another's files.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/NameID.h"
#include "platform/WinUuid.h"

class CMemoryStream;

class CRecordEx {
public:
    static constexpr std::int32_t kVersion = 2;

    CRecordEx() { Reset(); }
    void Reset();
    void SaveToStream(CMemoryStream& stream) const;
    // False for a version other than 1 or 2 (only the version was read) or a short stream.
    bool LoadFromStream(CMemoryStream& stream);
    bool IsEqual(const CRecordEx& other) const;

    char szName[32];
    std::int32_t iValue0, iValue1, iValue2;
    float fValue3, fValue4;
    std::int32_t iValue5;
    float fValue6, fValue7, fValue8, fValue9;
    char szGliderName[32];
    std::int32_t iExtra[2];  // added in version 2 of the stream
};

// A date with its texts, filled from the system clock in UTC (92 bytes).
struct SDateRecord {
    std::int32_t iYear, iMonth, iDayOfWeek, iDay, iHour, iMinute, iSecond, iMilliseconds;
    char szDate[30];
    char szTime[30];
};
static_assert(sizeof(SDateRecord) == 92, "date records are stored whole");

void GetCurrentDateTime(SDateRecord& date);

class CGameAccaunt {
public:
    static constexpr std::int32_t kVersion = 6;

    CGameAccaunt();
    void Reset();

    void SaveToStream(CMemoryStream& stream) const;
    // False when the stream is too short for the fields its version names (the profile
    // keeps what was read before).
    bool LoadFromStream(CMemoryStream& stream);
    // Writes the archive through a temporary file renamed over the old one; false when the
    // write failed (the previous file is kept).
    bool SaveToFile(const char* path);
    bool LoadFromFile(const char* path);
    // The profile's ".acc" file (see above); false (empty) without a name, a folder or a
    // free stem.
    bool GetAccauntFileName(std::string& out) const;
    // The profile's file with another extension (".trn", ".ini"), beside its ".acc".
    bool GetProfileFile(const char* extension, std::string& out) const;
    // Replaces the profile's file; false when it could not be written.
    bool Save();
    // Deletes the profile's ".acc" (only a file that holds this name).
    void DeleteFile();
    void GenGUID();

    const char* GetName() const { return m_Best.szName; }
    void SetName(const char* name);

    CRecordEx m_Best;
    std::int32_t m_iViewMode;
    bool m_bChampionshipRecord;
    std::int32_t m_iDifficulty;
    SDateRecord m_FirstDate;
    SDateRecord m_SecondDate;
    SNameID m_GliderConfig;
    std::int32_t m_iUpgrades[5];
    char m_szFilePath[260];
    UUID m_Guid;
};

// The file-name part for a typed player name: letters and digits (code page 1251 letters
// too) kept, every other character replaced by '_', at most 40 characters; an empty result
// becomes "_". Never "." or "..", never a separator.
std::string ProfileFileName(const char* name);
// folder + ProfileFileName(name) + extension, or empty when the result would not lie
// directly inside folder.
std::string ProfileFilePath(const std::string& folder, const char* name, const char* extension);

// Looks up the profile folder (kind 0 below the user's documents); set by the application,
// so that profiles need no application object in tests.
using ProfileFolderFn = bool (*)(std::string& out);
void SetProfileFolderSource(ProfileFolderFn source);
bool GetProfileFolder(std::string& out);

// The application's profile list, in the order the profile folder gave them.
std::vector<CGameAccaunt>& GetAccaunts();
