#pragma once
// What the screens read and change of the application above them (the championship set-up,
// the profiles, the race flow, the replay stream). The game installs g_ScreenServices at
// registration; a hook left null answers neutrally (tests install their own).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/NameID.h"
#include "engine/XString.h"

class CMemoryStream;

// One racer's line of the current track's results.
struct SFinishResult {
    std::string sName;
    std::int32_t iPlace = 0;
    std::int32_t iStars = 0;
    float fTime = 0;  // 0: no finish time
    bool bKilled = false;
    bool bLeft = false;  // left the network race before its end
};

// The player's statistics of the last race, as the finish screen shows them.
struct SFinishStat {
    float fBestLap = 0, fRaceTime = 0, fDistance = 0, fMaxSpeed = 0;
    std::int32_t iKills = 0, iOuted = 0, iShots = 0, iHits = 0, iRocketShots = 0, iRocketHits = 0;
    float fScore = 0;
};

// The race set-up as the choice screens see it.
struct SSetupOpponent {
    SNameID id;
    SNameID config;
    bool bClan = false;
    std::int32_t iStars = 0;
};
struct SSetupTrack {
    SNameID id;
    std::int32_t iLaps = 0;
    bool bDone = false;
    std::vector<SSetupOpponent> opponents;
};
// A track record's pictures and model.
struct STrackView {
    SNameID model, preview, disable, large;
};
// A mech configuration with its glider, as glider choice shows it.
struct SGliderConfigView {
    std::string sName;
    SNameID gliderId;      // the description key
    SNameID model;         // the glider's model (empty: no glider record)
    std::int32_t iLeague = 0;
    float fRating[5] = {};  // strength, acceleration, top speed, handling, firepower
    float fMax[5] = {};     // the largest of each over all configurations
    bool bRestore = false;  // the glider's "Restore" is not 0
    std::int32_t iSpecial = 0;
    bool bHeavyWeapon = false;
};

struct SScreenServices {
    // Name of the current profile; empty when the set-up's profile index is not a valid one.
    std::string (*pfnProfileName)() = nullptr;
    bool (*pfnChampionshipCompleted)() = nullptr;
    void (*pfnSetTournamentMode)(int mode) = nullptr;
    int (*pfnGetAppState)() = nullptr;
    void (*pfnSetAppState)(int state) = nullptr;

    // The race flow's replay controls.
    float (*pfnGetTimeScale)() = nullptr;
    bool (*pfnIsPaused)() = nullptr;
    void (*pfnTogglePause)() = nullptr;
    void (*pfnSetTimeScale)(float scale) = nullptr;
    void (*pfnChangeTimeScale)(bool faster) = nullptr;
    void (*pfnRewindStream)() = nullptr;            // the recorded stream's read position = 0
    bool (*pfnStreamAtEnd)() = nullptr;
    bool (*pfnPlayerFinishedOrOut)() = nullptr;     // finished the race or lost the last life
    float (*pfnIdleTime)() = nullptr;               // seconds without input
    void (*pfnSetCursorVisible)(bool visible) = nullptr;
    void (*pfnAddSleepingControls)() = nullptr;     // the finish screens' ignored keys

    // The last race: statistics, results of the current track, adding it to the profile.
    bool (*pfnGetRaceStat)(SFinishStat& out) = nullptr;
    bool (*pfnGetResults)(std::vector<SFinishResult>& out) = nullptr;  // false: no track entry
    // Adds the race to the profile's statistics and saves the profile (place as the screen found it).
    void (*pfnAddRaceToProfile)(const SFinishStat& stat, int place) = nullptr;
    void (*pfnUpdateResults)() = nullptr;           // network results refresh

    // Replay saving.
    SNameID (*pfnCurrentTrackId)() = nullptr;
    bool (*pfnReplaySaveToStream)(CMemoryStream& stream) = nullptr;
    std::string (*pfnPlayerSecondName)() = nullptr;
    // The championship's modification offer (two attribute indexes 0-4) and raising one level.
    bool (*pfnGetModOffer)(int& first, int& second) = nullptr;
    void (*pfnRaiseMod)(int attribute) = nullptr;
    // Track choice: the offered stage's tracks and caption (false: no stage), the set-up's
    // current track, choosing one (added to the stage when it has no entry), laps, the stage
    // start's script, the profile's difficulty, track records and statistics.
    bool (*pfnGetStageTracks)(std::vector<SSetupTrack>& tracks, SNameID& caption) = nullptr;
    SNameID (*pfnGetCurrentTrack)() = nullptr;
    void (*pfnSelectTrack)(const SNameID& id) = nullptr;
    int (*pfnQuickLaps)() = nullptr;
    void (*pfnRunStageStart)() = nullptr;
    void (*pfnApplyProfileDifficulty)() = nullptr;
    bool (*pfnGetTrackView)(const SNameID& id, STrackView& out) = nullptr;
    bool (*pfnGetTrackStat)(const SNameID& id, float values[7]) = nullptr;
    // Glider choice: the offered configurations, the chosen one (set-up and profile), colour,
    // modification levels and the configuration records.
    bool (*pfnGetStageConfigs)(std::vector<SNameID>& configs) = nullptr;
    SNameID (*pfnGetSetupConfig)() = nullptr;
    void (*pfnSetSetupConfig)(const SNameID& id) = nullptr;
    void (*pfnSetProfileConfig)(const SNameID& id) = nullptr;
    std::uint32_t (*pfnGetGliderColour)() = nullptr;
    void (*pfnSetGliderColour)(std::uint32_t colour) = nullptr;
    int (*pfnModLevel)(int attribute) = nullptr;
    bool (*pfnGetGliderConfig)(const SNameID& id, SGliderConfigView& out) = nullptr;
    // The shortcut to the replay folder in the program's group (the user folders' form).
    void (*pfnReplayFolderLink)(const char* folder) = nullptr;
};
extern SScreenServices g_ScreenServices;

// Neutral answers for hooks left null.
std::string ScreenProfileName();
int ScreenAppState();
void ScreenSetAppState(int state);
float ScreenTimeScale();
bool ScreenPaused();
int ScreenTournamentMode();

// "IGUID_" + the class name of a screen, as GetGUID gives it.
SNameID ScreenGUID(const char* className);
// The text database's name of a key (the key itself when it is missing or there is none).
CXAnsiString TextName(const char* key);
bool TextOf(const char* key, CXAnsiString& text);
