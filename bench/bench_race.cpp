// A headless race frame of the game (CXqApp::Render with nothing drawn) on the builder's track:
// 1, 8, 16 and the most gliders a race carries (the player and its opponents) racing at 1/60 s, after the game's own start-up and
// PrepareGame. Counters: us per frame, simulated seconds per wall second (goal >= 100), the
// shares of the world (mechs, their drivers inside), the object list and the physics step, and,
// in the same run, the physics step alone on the same bodies (physics_us) and the frame's ratio
// to it. A glider count beyond the most a race carries is reported as skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/BasePath.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/MWorld.h"
#include "game/RaceLimits.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqMain.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "physics/IPhysEngine.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"
#include "tools/lib/SampleData.h"

namespace {

constexpr int kDivisor = 60;
constexpr float kStep = 1.0f / kDivisor;

// Moves by exactly one frame at each frame's end.
class CBenchApp : public CXqApp {
public:
    void OnRaceFrameEnd() override { clock.counter += clock.frequency / kDivisor; }
    platform::FakeClock clock;
};

using Clock = std::chrono::steady_clock;
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_RaceFrame(benchmark::State& state) {
    const int gliders = static_cast<int>(state.range(0));
    if (gliders - 1 > kMaxRaceOpponents) {
        const std::string why = "a race carries at most " + std::to_string(kMaxRaceOpponents + 1) + " gliders";
        state.SkipWithError(why.c_str());
        return;
    }
    const std::filesystem::path base = std::filesystem::absolute(std::filesystem::temp_directory_path() /
                                                                 ("velkor_bench_race_" + std::to_string(::getpid())));
    std::string error;
    if (!sampledata::WriteSampleBase(base, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::filesystem::create_directories(base / "home");
    setenv("VELKOR_DOCUMENTS_DIR", (base / "home").c_str(), 1);
    setenv("VELKOR_SHARED_DOCUMENTS_DIR", (base / "home").c_str(), 1);
    setenv("VELKOR_PROGRAMS_DIR", (base / "home").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    auto app = std::make_unique<CBenchApp>();
    app->clock.frequency = 60000000;
    platform::SetClock(&app->clock);
    g_FrameTimer = CFrameTimer();
    platform::SetHeadlessWindows(true);
    platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
    std::filesystem::current_path(base);
    const std::string winBase = platform::ToWinPath(base.string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    g_Log.SetFolder(winBase.c_str());
    g_pApp = app.get();
    char noCommandLine[1] = {0};
    const bool up = app->Init(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOW, 0, XQ_CAPTION);
    CTournament* setup = GetTournament();
    CWorld* world = nullptr;
    if (up && setup) {
        if (g_pSoundManager) g_pSoundManager->SetVolumeMng(0.0f);
        if (g_pMusicMng) g_pMusicMng->SetVolume(0.0f);
        app->m_bDrawFrames = false;
        setup->m_iCurrentProfile = -1;
        setup->m_iRaceMode = 1;
        setup->m_CurrentTrack = MakeNameID("TRACK_02");
        setup->m_CurrentConfig = MakeNameID("CFG_SCOUT");
        setup->m_iQuickOpponents = gliders - 1;
        setup->AddMap(setup->m_CurrentTrack);
        app->m_iState = XQ_STATE_QUICK_RACE;
        GetRandom()->SetSeed(1);
        app->PrepareGame();
        world = g_XqEngine.m_pWorld;
        // Straight to racing: the start's fly-in would run the world with a zero step.
        app->m_pRaceWorld->SetRaceStage(CMWorld::kStageRace);
        if (world) world->m_fCountdown = 0.0f;
    }
    int racing = 0;
    if (world)
        for (CMech* mech : world->GetMechs()) racing += mech->Object() ? 1 : 0;
    if (!world || racing != gliders) {
        state.SkipWithError("the race was not prepared with its gliders");
    } else {
        app->Render(true);
        const auto wall0 = Clock::now();
        for (auto _ : state) app->Render(false);
        const double frameUs = Us(Clock::now() - wall0) / static_cast<double>(state.iterations());
        // The frame's parts, on the same race, each timed over the same number of steps.
        IObjectList* list = world->GetObjectList();
        IPhysEngine* physics = world->GetPhysEngine();
        const int n = 300;
        Clock::duration tWorld{}, tObjects{}, tPhysics{};
        for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            world->Run(kStep);
            auto t1 = Clock::now();
            list->Run(kStep);
            auto t2 = Clock::now();
            physics->Run(kStep);
            auto t3 = Clock::now();
            tWorld += t1 - t0;
            tObjects += t2 - t1;
            tPhysics += t3 - t2;
        }
        // The physics step alone on the same bodies (no glider logic, no world).
        const auto p0 = Clock::now();
        for (int i = 0; i < n; ++i) physics->Run(kStep);
        const double physicsUs = Us(Clock::now() - p0) / n;
        const double parts = Us(tWorld + tObjects + tPhysics);
        state.counters["us_frame"] = frameUs;
        state.counters["sim_per_wall"] = frameUs > 0 ? kStep * 1e6 / frameUs : 0;
        state.counters["share_world"] = parts > 0 ? Us(tWorld) / parts : 0;
        state.counters["share_objects"] = parts > 0 ? Us(tObjects) / parts : 0;
        state.counters["share_physics"] = parts > 0 ? Us(tPhysics) / parts : 0;
        state.counters["physics_us"] = physicsUs;
        state.counters["ratio_to_physics"] = physicsUs > 0 ? frameUs / physicsUs : 0;
        app->CloseGame();
    }
    app->Done();
    if (app->m_hWnd && IsWindow(app->m_hWnd)) DestroyWindow(app->m_hWnd);
    app.reset();
    g_pApp = nullptr;
    platform::SetClock(nullptr);
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(base, ec);
}
BENCHMARK(BM_RaceFrame)
    ->ArgName("gliders")
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(kMaxRaceOpponents + 1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

}  // namespace
