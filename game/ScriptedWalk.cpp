#include "game/ScriptedWalk.h"

#include <cstdlib>
#include <memory>

#include "engine/Log.h"
#include "game/XqMain.h"
#include "graphics/Graphic.h"
#include "objects/World.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "platform/InputScript.h"

namespace {

std::unique_ptr<platform::CInputScript> g_pWalk;
// The loaders' requests when the picture of a pending shot began (-1: no shot pending), and the
// pictures passed over since.
int s_iShotLoads = -1;
int s_iShotWaits = 0;
// Loads run on real time and a walk on its frames: a picture drawn after this much waiting is
// taken as it is.
constexpr int kMaxShotWaits = 30;
// -drawevery: the race frames drawn while the script runs, and the count since the race began.
int s_iDrawEvery = 1;
int s_iRaceFrame = 0;
constexpr int kMaxDrawEvery = 1000;

// Slots of both loaders that were ever requested (queued or loaded): a picture drawn while this
// moved asked for a load that it did not show.
int RequestedLoads() {
    int n = 0;
    for (CMTResourceManager* m : {static_cast<CMTResourceManager*>(g_pModelManager),
                                  static_cast<CMTResourceManager*>(g_pTextureManager)}) {
        if (!m) continue;
        for (int i = 0, count = m->GetSlotCount(); i < count; ++i)
            n += m->GetStateResource(i) != CMTResourceManager::STATE_NOT_LOADED;
    }
    return n;
}

void ApplyWalkSwitch(SWalkSwitches& s, const std::string& key, const char* value) {
    if (!value) return;
    char* end = nullptr;
    if (key == "inputscript") {
        s.sInputScript = value;
    } else if (key == "frametime") {
        const double v = std::strtod(value, &end);
        if (end != value && v > 0 && v <= 1) s.fFrameTime = v;
        else g_Log.Error("Walk switches: frame time %s refused (0 < S <= 1)", value);
    } else if (key == "seed") {
        const unsigned long v = std::strtoul(value, &end, 10);
        if (end != value && *end == 0) {
            s.bHasSeed = true;
            s.uSeed = static_cast<std::uint32_t>(v);
        } else {
            g_Log.Error("Walk switches: seed %s refused", value);
        }
    } else if (key == "autopilot") {
        s.bAutopilot = std::atoi(value) != 0;
    } else if (key == "menubackground") {
        s.bMenuBackground = std::atoi(value) != 0;
    } else if (key == "laps") {
        const long v = std::strtol(value, &end, 10);
        if (end != value && *end == 0 && v >= 1 && v <= kMaxRecordedLaps) s.iLaps = static_cast<int>(v);
        else g_Log.Error("Walk switches: lap count %s refused (1 <= N <= %d)", value, kMaxRecordedLaps);
    } else if (key == "drawevery") {
        const long v = std::strtol(value, &end, 10);
        if (end != value && *end == 0 && v >= 1 && v <= kMaxDrawEvery) s.iDrawEvery = static_cast<int>(v);
        else g_Log.Error("Walk switches: draw every %s refused (1 <= N <= %d)", value, kMaxDrawEvery);
    }
}

}  // namespace

SWalkSwitches ReadWalkSwitches(const char* commandLine) {
    SWalkSwitches s;
    ApplyWalkSwitch(s, "inputscript", std::getenv("VELKOR_INPUT_SCRIPT"));
    ApplyWalkSwitch(s, "frametime", std::getenv("VELKOR_FRAME_TIME"));
    ApplyWalkSwitch(s, "seed", std::getenv("VELKOR_SEED"));
    ApplyWalkSwitch(s, "autopilot", std::getenv("VELKOR_AUTOPILOT"));
    ApplyWalkSwitch(s, "menubackground", std::getenv("VELKOR_MENU_BACKGROUND"));
    ApplyWalkSwitch(s, "laps", std::getenv("VELKOR_LAPS"));
    ApplyWalkSwitch(s, "drawevery", std::getenv("VELKOR_DRAW_EVERY"));
    ForEachDashOption(commandLine,
                      {"inputscript", "frametime", "seed", "autopilot", "menubackground", "laps", "drawevery"},
                      [&s](const std::string& key, const char* value) { ApplyWalkSwitch(s, key, value); });
    return s;
}

bool BeginScriptedWalk(const SWalkSwitches& switches) {
    g_pWalk.reset();
    s_iDrawEvery = switches.iDrawEvery;
    s_iRaceFrame = 0;
    if (switches.sInputScript.empty()) return true;
    g_pWalk = std::make_unique<platform::CInputScript>();
    // The walk alone drives the game: a real focus change would pause its race.
    platform::KeepOnlyInputScriptEvents(true);
    return g_pWalk->Load(switches.sInputScript);
}

bool ScriptedWalkActive() { return g_pWalk != nullptr; }

int ScriptedWalkFrame(HWND window, const char* screenId) {
    if (!g_pWalk) return -1;
    using EState = platform::CInputScript::EState;
    const EState state = g_pWalk->GetState() == EState::Running ? g_pWalk->Frame(window, screenId) : g_pWalk->GetState();
    if (g_pWalk->ShotPending() && s_iShotLoads < 0) {
        // The shot's picture is drawn next: every load asked for so far is in it.
        FinishLoadsForRepeatableRace(false);
        s_iShotLoads = RequestedLoads();
    }
    switch (state) {
    case EState::Quit: return 0;
    case EState::Failed:
        g_Log.Error("%s", g_pWalk->GetError().c_str());
        return 3;
    default: return -1;  // a finished script leaves the program to its own end
    }
}

void ScriptedWalkAfterPresent() {
    if (!g_pWalk) return;
    bool ready = true;
    if (g_pWalk->ShotPending() && s_iShotLoads >= 0) {
        const int loads = RequestedLoads();
        ready = loads == s_iShotLoads || ++s_iShotWaits > kMaxShotWaits;
        if (!ready) {
            FinishLoadsForRepeatableRace(false);
            s_iShotLoads = RequestedLoads();
        }
    }
    g_pWalk->AfterPresent(graph.GetDevice(), ready);
    if (!g_pWalk->ShotPending()) {
        s_iShotLoads = -1;
        s_iShotWaits = 0;
    }
}

bool ScriptedWalkDrawsRaceFrame(bool firstFrame, bool mustDraw) {
    if (firstFrame) s_iRaceFrame = 0;
    const bool due = s_iRaceFrame == 0;
    s_iRaceFrame = (s_iRaceFrame + 1) % (s_iDrawEvery > 1 ? s_iDrawEvery : 1);
    // Past the script's end the game runs on as a player sees it.
    if (!g_pWalk || g_pWalk->GetState() != platform::CInputScript::EState::Running || s_iDrawEvery <= 1) return true;
    return due || mustDraw || g_pWalk->ShotPending();
}

void EndScriptedWalk() {
    if (g_pWalk) platform::KeepOnlyInputScriptEvents(false);
    g_pWalk.reset();
    s_iShotLoads = -1;
    s_iShotWaits = 0;
    s_iDrawEvery = 1;
}

void FinishLoadsForRepeatableRace(bool everyModel) {
    if (g_pModelManager) {
        if (everyModel)
            for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i) g_pModelManager->LoadResource(i, false);
        g_pModelManager->WaitLoad();
    }
    if (g_pTextureManager) g_pTextureManager->WaitLoad();
}
