// The game's own registration and start-up install every hook the screens, the options, the
// profile and network screens, the menus' loop, the in-race menu host and the legacy menus
// declare. The screen tests install fakes, and a null hook answers neutrally, so a hook the
// game forgot shows nowhere else: the screen simply does nothing in the running game.
//
// Every function-pointer slot of each hook record must be named in its table below (a new hook
// fails the coverage check until it is listed), and every listed slot must be set after
// CXqApp::Init, unless it stands in the table of deliberate nulls with its reason.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/BasePath.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "engine/RaceExitRequest.h"
#include "platform/WinMessages.h"
#include "world/Environment.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/NetClientDP.h"
#include "game/XqNetClient2.h"
#include "engine/MemoryStream.h"
#include "objects/NetStream.h"
#include "presentation/Cockpit.h"
#include "game/XqMain.h"
#include "legacy_menus/ControlList.h"
#include "legacy_menus/SmallControls.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinRegistry.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "screens/NetSession.h"
#include "screens/Options.h"
#include "screens/ProfileServices.h"
#include "screens/ScreenServices.h"
#include "support/TestSupport.h"
#include "ui/toolkit/BaseMenu.h"
#include "ui/toolkit/UIDialog.h"
#include "ui/widgets/ModelDrawHook.h"

namespace fs = std::filesystem;

namespace {

struct SHookSlot {
    const char* szName;
    std::size_t uOffset;
};

#define HOOK(Record, name) SHookSlot{#name, offsetof(Record, name)}

// Null on purpose: the screen's own step for a null hook is what the game does.
const std::set<std::string> kDeliberateNulls = {
    // The device's anisotropy capability and its X8R8G8B8 modes are what the game offers.
    "SOptionsHooks::pfnMaxAnisotropy",
    "SOptionsHooks::pfnDisplayModes",
    // The screens' own reset is the game's: the application's InvalidateResources, the new
    // size in the device wrapper, the options and the presentation parameters, the device's
    // Reset, the application's ResetResources.
    "SOptionsHooks::pfnResetDevice",
    // The texture manager's Purge, which the screens call without the hook.
    "SOptionsHooks::pfnPurgeTextures",
    // The screens rebuild the font manager of the new resolution and its two fonts.
    "SOptionsHooks::pfnRecreateFonts",
};

// Every slot of the record is a function pointer, and every one is named in the table.
template <typename Record>
std::vector<std::string> CheckRecord(const char* recordName, const Record& record, const std::vector<SHookSlot>& slots) {
    static_assert(sizeof(Record) % sizeof(void (*)()) == 0, "a hook record holds function pointers only");
    std::vector<std::string> faults;
    constexpr std::size_t kSlots = sizeof(Record) / sizeof(void (*)());
    std::vector<bool> named(kSlots, false);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (const SHookSlot& slot : slots) {
        const std::size_t index = slot.uOffset / sizeof(void (*)());
        named[index] = true;
        void (*fn)() = nullptr;
        std::memcpy(&fn, bytes + slot.uOffset, sizeof(fn));
        const std::string full = std::string(recordName) + "::" + slot.szName;
        const bool deliberate = kDeliberateNulls.count(full) != 0;
        if (!fn && !deliberate) faults.push_back(full + " is not installed by the game");
        if (fn && deliberate) faults.push_back(full + " is installed: take it off the list of deliberate nulls");
    }
    for (std::size_t i = 0; i < kSlots; ++i)
        if (!named[i]) faults.push_back(std::string(recordName) + ": the hook at slot " + std::to_string(i) + " is not listed in this test");
    return faults;
}

class GameWiring : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCwd = fs::current_path();
        std::snprintf(m_savedBase, sizeof(m_savedBase), "%s", g_szBaseFolder);
        m_savedLog = g_Log.GetFolder();
        g_Log.SetFolder(platform::ToWinPath(m_dir.Str()).c_str());
        ASSERT_TRUE(testsupport::CopySampleBase(Base()));
        fs::current_path(Base());
        const std::string win = platform::ToWinPath(Base().string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        g_OptionsManager.ForgetValues();
        platform::SetClock(&m_clock);
        platform::SetHeadlessWindows(true);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        platform::SetRegistryFile((m_dir.Path() / "registry.ini").string());
        setenv("VELKOR_DOCUMENTS_DIR", (m_dir.Path() / "docs").c_str(), 1);
        setenv("VELKOR_PROGRAMS_DIR", (m_dir.Path() / "programs").c_str(), 1);
        g_EngineOptions = SEngineOptions();
        // Whatever an earlier test left in the records does not count: only the game's start-up.
        // The records come back as they were, so the game's hooks do not reach later tests.
        m_ScreenServices = g_ScreenServices;
        m_OptionsHooks = g_OptionsHooks;
        m_ProfileServices = g_ProfileServices;
        m_NetSessionHooks = g_NetSessionHooks;
        m_MenuLoopServices = g_MenuLoopServices;
        m_BaseMenuServices = BaseMenuServices();
        m_pfnTournamentMode = g_pfnTournamentMode;
        m_LegacyDrawer = GetLegacyModelDrawer();
        g_ScreenServices = SScreenServices();
        g_OptionsHooks = SOptionsHooks();
        g_ProfileServices = SProfileServices();
        g_NetSessionHooks = SNetSessionHooks();
        g_MenuLoopServices = SMenuLoopServices();
        BaseMenuServices() = SBaseMenuServices();
        SetUIModelDrawHook(nullptr);
        SetLegacyModelDrawer(nullptr);
        SetLegacyCargoSource(nullptr);
    }

    void TearDown() override {
        g_ScreenServices = m_ScreenServices;
        g_OptionsHooks = m_OptionsHooks;
        g_ProfileServices = m_ProfileServices;
        g_NetSessionHooks = m_NetSessionHooks;
        g_MenuLoopServices = m_MenuLoopServices;
        BaseMenuServices() = m_BaseMenuServices;
        g_pfnTournamentMode = m_pfnTournamentMode;
        SetLegacyModelDrawer(m_LegacyDrawer);
        SetUIModelDrawHook(nullptr);
        SetLegacyCargoSource(nullptr);
        // The closed window's last messages and the exit request stay with this test.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ClearRaceExit();
        unsetenv("VELKOR_DOCUMENTS_DIR");
        unsetenv("VELKOR_PROGRAMS_DIR");
        platform::SetRegistryFile("");
        platform::SetMessageBoxHook({});
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::SetHeadlessWindows(false);
        platform::SetClock(nullptr);
        fs::current_path(m_savedCwd);
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", m_savedBase);
        g_EngineOptions = SEngineOptions();
        g_Log.SetFolder(m_savedLog.c_str());
    }

    fs::path Base() const { return m_dir.Path() / "base"; }

    testsupport::TempDir m_dir{"wiring"};
    platform::FakeClock m_clock;
    fs::path m_savedCwd;
    char m_savedBase[256];
    std::string m_savedLog;
    SScreenServices m_ScreenServices;
    SOptionsHooks m_OptionsHooks;
    SProfileServices m_ProfileServices;
    SNetSessionHooks m_NetSessionHooks;
    SMenuLoopServices m_MenuLoopServices;
    SBaseMenuServices m_BaseMenuServices;
    int (*m_pfnTournamentMode)() = nullptr;
    LegacyModelDrawer m_LegacyDrawer = nullptr;
};

TEST_F(GameWiring, StartUpInstallsEveryHookTheScreensOptionsAndMenusDeclare) {
    CXqApp app;
    ASSERT_TRUE(app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, XQ_CAPTION));

    std::vector<std::string> faults;
    auto add = [&faults](const std::vector<std::string>& more) { faults.insert(faults.end(), more.begin(), more.end()); };
    using SS = SScreenServices;
    add(CheckRecord("SScreenServices", g_ScreenServices,
                    {HOOK(SS, pfnProfileName), HOOK(SS, pfnChampionshipCompleted), HOOK(SS, pfnSetTournamentMode),
                     HOOK(SS, pfnGetAppState), HOOK(SS, pfnSetAppState), HOOK(SS, pfnGetTimeScale), HOOK(SS, pfnIsPaused),
                     HOOK(SS, pfnTogglePause), HOOK(SS, pfnSetTimeScale), HOOK(SS, pfnChangeTimeScale),
                     HOOK(SS, pfnRewindStream), HOOK(SS, pfnStreamAtEnd), HOOK(SS, pfnPlayerFinishedOrOut),
                     HOOK(SS, pfnIdleTime), HOOK(SS, pfnSetCursorVisible), HOOK(SS, pfnAddSleepingControls),
                     HOOK(SS, pfnGetRaceStat), HOOK(SS, pfnGetResults), HOOK(SS, pfnAddRaceToProfile),
                     HOOK(SS, pfnUpdateResults), HOOK(SS, pfnCurrentTrackId), HOOK(SS, pfnReplaySaveToStream),
                     HOOK(SS, pfnPlayerSecondName), HOOK(SS, pfnGetModOffer), HOOK(SS, pfnRaiseMod),
                     HOOK(SS, pfnGetStageTracks), HOOK(SS, pfnGetCurrentTrack), HOOK(SS, pfnSelectTrack),
                     HOOK(SS, pfnQuickLaps), HOOK(SS, pfnRunStageStart), HOOK(SS, pfnApplyProfileDifficulty),
                     HOOK(SS, pfnGetTrackView), HOOK(SS, pfnGetTrackStat), HOOK(SS, pfnGetStageConfigs),
                     HOOK(SS, pfnGetSetupConfig), HOOK(SS, pfnSetSetupConfig), HOOK(SS, pfnSetProfileConfig),
                     HOOK(SS, pfnGetGliderColour), HOOK(SS, pfnSetGliderColour), HOOK(SS, pfnModLevel),
                     HOOK(SS, pfnGetGliderConfig), HOOK(SS, pfnReplayFolderLink)}));
    using SO = SOptionsHooks;
    add(CheckRecord("SOptionsHooks", g_OptionsHooks,
                    {HOOK(SO, pfnMaxAnisotropy), HOOK(SO, pfnResetDevice), HOOK(SO, pfnPurgeTextures),
                     HOOK(SO, pfnGetControls), HOOK(SO, pfnSetControls), HOOK(SO, pfnReinitCockpit),
                     HOOK(SO, pfnRecreateFonts), HOOK(SO, pfnDisplayModes)}));
    using SP = SProfileServices;
    add(CheckRecord("SProfileServices", g_ProfileServices,
                    {HOOK(SP, pfnProfileCount), HOOK(SP, pfnGetProfile), HOOK(SP, pfnCurrentProfile),
                     HOOK(SP, pfnSelectProfile), HOOK(SP, pfnIsNameUsed), HOOK(SP, pfnCreateProfile),
                     HOOK(SP, pfnDeleteProfile), HOOK(SP, pfnGetQuickSettings), HOOK(SP, pfnSetQuickSettings),
                     HOOK(SP, pfnGetQuickLeagues)}));
    using SN = SNetSessionHooks;
    add(CheckRecord("SNetSessionHooks", g_NetSessionHooks,
                    {HOOK(SN, pfnGet), HOOK(SN, pfnCreate), HOOK(SN, pfnDestroy), HOOK(SN, pfnSetRaceParams),
                     HOOK(SN, pfnGetRaceParams), HOOK(SN, pfnGetDifficulty), HOOK(SN, pfnSetDifficulty),
                     HOOK(SN, pfnSetServerPlayer), HOOK(SN, pfnSetNetIDCounter), HOOK(SN, pfnConfigName)}));
    using SM = SMenuLoopServices;
    add(CheckRecord("SMenuLoopServices", g_MenuLoopServices,
                    {HOOK(SM, pfnProcessInput), HOOK(SM, pfnCollectCheatKeys), HOOK(SM, pfnProcessTimeScaleKeys),
                     HOOK(SM, pfnReplayMusic), HOOK(SM, pfnSoundSeed), HOOK(SM, pfnFramePresented)}));

    // The in-race menu host's services come with the race objects, which start-up makes.
    const SBaseMenuServices& host = BaseMenuServices();
    const struct {
        const char* szName;
        bool bSet;
    } kHost[] = {{"pauseGame", bool(host.pauseGame)},           {"textCapture", bool(host.textCapture)},
                 {"drawWaitScreen", bool(host.drawWaitScreen)}, {"renderRaceView", bool(host.renderRaceView)},
                 {"setFog", bool(host.setFog)},                 {"disableLights", bool(host.disableLights)},
                 {"waitForTextures", bool(host.waitForTextures)},
                 {"waitForModels", bool(host.waitForModels)}};
    static_assert(sizeof(SBaseMenuServices) == 8 * sizeof(std::function<void()>), "list the new in-race menu service here");
    for (const auto& h : kHost)
        if (!h.bSet) faults.push_back(std::string("SBaseMenuServices::") + h.szName + " is not installed by the game");
    if (!g_pfnTournamentMode) faults.push_back("g_pfnTournamentMode is not installed by the game");
    if (!HasUIModelDrawHook()) faults.push_back("the widgets' model view (SetUIModelDrawHook) is not installed");
    if (!GetLegacyModelDrawer()) faults.push_back("the legacy model drawer is not installed");
    if (!g_Environment.HasSunBlockedTest()) faults.push_back("the sun glare's body test is not installed");
    if (!HasLegacyCargoSource()) faults.push_back("the legacy money and cargo source is not installed");

    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// Options' Apply: the cockpit style shows in the cockpit at once, and the replay size is the
// next recording's, with no restart between.
TEST_F(GameWiring, OptionsApplyReachesTheCockpitAndTheNextRecording) {
    CXqApp app;
    ASSERT_TRUE(app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, XQ_CAPTION));
    auto* cockpit = dynamic_cast<CCockpit*>(GetCockpit());
    ASSERT_NE(cockpit, nullptr);
    INetStream* stream = g_XqEngine.m_pStream;
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(g_OptionsHooks.pfnReinitCockpit, nullptr);

    for (const bool old : {true, false}) {
        SOptions values;
        values.Get(0);
        values.game[9] = old;  // the old cockpit
        values.Set(5);
        g_OptionsHooks.pfnReinitCockpit();
        EXPECT_STREQ(cockpit->atlasId.GetText(), old ? "TEX_RACE_COCKPIT1_GRAY" : "TEX_RACE_COCKPIT1");
    }
    for (const int megabytes : {7, 2}) {
        SOptions values;
        values.Get(0);
        values.iReplaySize = megabytes;
        values.Set(4);
        stream->SetMode(kNetRecord);
        stream->Reset();
        EXPECT_EQ(stream->GetReplayBuffer()->GetCapacity(), megabytes * 1048576);
    }
    stream->SetMode(kNetOff);
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// The Options' Network page takes effect at the next session without a restart: each new
// session client reads the host and port that Apply wrote.
TEST_F(GameWiring, TheNetworkPageReachesTheNextSession) {
    CXqApp app;
    ASSERT_TRUE(app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, XQ_CAPTION));
    const struct {
        const char* host;
        int port;
    } rows[] = {{"::1", 40123}, {"127.0.0.1", 2609}};
    for (const auto& r : rows) {
        SOptions values;
        values.Get(0);
        values.sHost = r.host;
        values.iPort = r.port;
        values.Set(4);
        CXqNetClient2* client = CXqNetClient2::Create();
        ASSERT_TRUE(client->Init());
        auto* dp = dynamic_cast<CNetClientDP*>(client->GetTransport());
        ASSERT_NE(dp, nullptr);
        EXPECT_EQ(dp->GetPort(), r.port) << r.host;
        EXPECT_STREQ(dp->GetHostName(), r.host);
        CXqNetClient2::Destroy();
    }
    app.Done();
    DestroyWindow(app.m_hWnd);
}

}  // namespace
