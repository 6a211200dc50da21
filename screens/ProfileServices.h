#pragma once
// What the profile, quick-race, options and records screens read and change of the game above
// them: the profile list, the quick-race settings. The game installs g_ProfileServices at
// registration; a hook left null answers neutrally (tests install their own or the game's).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/NameID.h"

// One profile as the screens show it.
struct SProfileView {
    std::string sName;
    std::int32_t iScore = 0;
    float fBestSpeed = 0, fAverageSpeed = 0;
    std::int32_t iKills = 0, iWins = 0, iDefeats = 0;
    std::int32_t iDifficulty = 0;
    // Day, month, year; all zero: none.
    std::int32_t created[3] = {0, 0, 0};
    std::int32_t lastPlayed[3] = {0, 0, 0};
    SNameID config;
    std::int32_t iLevels[5] = {0, 0, 0, 0, 0};
    std::uint8_t guid[16] = {};
};

// The quick race's settings, in the order the set-up keeps them.
struct SQuickSettings {
    std::int32_t iCustom = 0;  // 1: unrated, with the player's own laps, opponents and lives
    std::int32_t iLeague = 1;
    std::int32_t iLaps = 3;
    std::int32_t iLives = 3;
    std::int32_t iOpponents = 7;
};

struct SProfileServices {
    int (*pfnProfileCount)() = nullptr;
    bool (*pfnGetProfile)(int index, SProfileView& out) = nullptr;
    // The set-up's current profile index (-1: none).
    int (*pfnCurrentProfile)() = nullptr;
    // Makes the profile current (its own configuration copy loaded); false for a bad index.
    bool (*pfnSelectProfile)(int index) = nullptr;
    // A name another profile has: the same letters in any case, or the same file name.
    bool (*pfnIsNameUsed)(const char* name) = nullptr;
    // Appends, saves and selects a new profile; its index, or -1 when it could not be saved.
    int (*pfnCreateProfile)(const char* name, int difficulty) = nullptr;
    // Removes the profile and its files; false for a bad index.
    bool (*pfnDeleteProfile)(int index) = nullptr;
    // Quick race: the settings, and the leagues (1-4) its stage offers, ascending.
    bool (*pfnGetQuickSettings)(SQuickSettings& out) = nullptr;
    void (*pfnSetQuickSettings)(const SQuickSettings& in) = nullptr;
    bool (*pfnGetQuickLeagues)(std::vector<int>& leagues) = nullptr;
};
extern SProfileServices g_ProfileServices;

int ScreenProfileCount();
bool ScreenGetProfile(int index, SProfileView& out);
