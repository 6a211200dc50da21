#pragma once
// SOptions: every value the options screen shows, read from the configuration and the running
// engine (Get), written back and applied (Set), by group: 1 video, 2 sound, 3 controls,
// 4 network, 5 game, 0 all. What reaches the game above (the input bindings, the device reset
// and its resources, the cockpit, the fonts) goes through g_OptionsHooks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/widgets/OptionControls.h"

constexpr int kOptionSchemes = 5;
constexpr int kOptionKeys = COptionControlList::kMaxEntries;
// The options manager keeps texts of 31 characters.
constexpr int kOptionHostLength = 31;

struct SVideoOptions {
    std::int32_t iScreenWidth = 1024, iScreenHeight = 768;
    std::int32_t iDistance = 0, iTexture = 0, iReflection = 0;
    bool bMotionBlur = false, bBloom = false, bHeat = false, bCollision = false;
    std::int32_t iAnisotropy = 0, iAntialiasing = 0, iOverall = 0;
    bool bUseDetail = false;
};

struct SOptions {
    SVideoOptions video;
    SVideoOptions applied;  // as last read or applied
    float fMusicVolume = 0, fSoundVolume = 0, fPlayerFade = 0, fSoundSources = 0;
    bool bHardwareSounds = false, bUserMusic = false, bSoundExtended = false;
    SKeyBinding keys[kOptionSchemes][kOptionKeys] = {};
    std::int32_t iControlType = 0, iMouseSensitivity = 1, iJoySensitivity = 0;
    bool bMouseAutoRotate = false, bForceFeedback = false;
    std::string sHost;
    std::int32_t iPort = 0, iReplaySize = 5;
    bool bNetExtended = false;
    bool game[10] = {};  // auto target, arrow, map, enemy list, enemy status, gun, camera inertia,
                         // auto respawn, slow motion, old cockpit

    void Get(int group);
    void Set(int group);
    void VideoOverallToDetail();
};

// The game's keys of the ten game flags, in order.
extern const char* const kGameOptionKeys[10];

struct SOptionsHooks {
    unsigned (*pfnMaxAnisotropy)() = nullptr;  // null: the device's capability
    // The device reset for a new size or antialiasing (invalidate, reset, restore).
    void (*pfnResetDevice)(int width, int height) = nullptr;
    void (*pfnPurgeTextures)() = nullptr;
    // The input bindings: read into and taken from the record, the latter saved to the
    // configuration file in use.
    void (*pfnGetControls)(SOptions& out) = nullptr;
    void (*pfnSetControls)(const SOptions& in) = nullptr;
    void (*pfnReinitCockpit)() = nullptr;
    void (*pfnRecreateFonts)() = nullptr;
    // The display modes offered (width, height), in the device's order; null: the device's
    // X8R8G8B8 modes.
    void (*pfnDisplayModes)(std::vector<std::pair<int, int>>& out) = nullptr;
};
extern SOptionsHooks g_OptionsHooks;

// A number typed in a digits-only box: empty gives emptyValue; too long a number gives the
// maximum; the result is clamped to [low, high].
int ParseOptionNumber(const char* text, int low, int high, int emptyValue);
