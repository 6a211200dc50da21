#pragma once
// The legacy menu set inside the game: the profile list as the legacy dialogs see it, the
// switches that put the legacy roots into the running game, and the frame loop that runs one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CGameAccaunt;
class IGraphicInterface;
class IInput;
class IUI;


// Makes the legacy dialogs work on the application's profile list (GetAccaunts) and the
// championship set-up's current profile index.
void InstallLegacyProfiles();
// Gives the legacy race menu the current stage's configurations, the start-up configuration
// field and the race's track file name of the game engine.
void InstallLegacyRaceLinks();

// [DEVELOP] LegacyMenus of the settings file (0 by default), overridden by VELKOR_LEGACY_MENUS
// or the command line's "-legacymenus N" (which wins); VELKOR_LEGACY_BOX / "-legacybox KEY"
// names a text key shown in the box UI before the first menu.
struct SLegacySwitches {
    bool bEnabled = false;
    std::string sBoxKey;
};
SLegacySwitches ReadLegacySwitches(const char* commandLine, const char* configPath);

// One frame of the legacy loop as the caller provides it; a null member is skipped.
struct SLegacyFrame {
    std::function<void()> beginFrame;  // input update and the window pump
    std::function<void()> clear;       // clear to black
    std::function<void()> endFrame;    // own cursor and present
    std::function<bool()> stop;        // the shell's quit flag or an exit request
};

// Runs a UI root by its registry id: Init with the interface and input, SetParam when param
// is not 0, then per frame input, ProcessMessages, clear, Render, cursor and present until it
// is done or `stop` answers true. Returns the UI's result (0 when stopped or not created).
std::int32_t RunLegacyUILoop(const char* id, std::intptr_t param, IGraphicInterface* graphic, IInput* input,
                             const SLegacyFrame& frame, int maxFrames = 0);
