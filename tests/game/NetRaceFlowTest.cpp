// The network race's flow: the players' gliders from the session's list, the end of a race into
// the lobby or out of the session, the network finish screens and the lobby, against a race
// server running in the test (127.0.0.1) and scripted screens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameTimer.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "game/MWorld.h"
#include "game/NetFinishResults.h"
#include "game/NetMessages.h"
#include "game/NetRaceSession.h"
#include "game/NetSessionGame.h"
#include "game/RaceHooks.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqNetClient2.h"
#include "graphics/Graphic.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/MechConfig.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/NetTestPeer.h"
#include "support/TestSupport.h"
#include "ui/toolkit/ScreenUI.h"

using namespace testsupport;

namespace {

// The screens shown and the results they give, in order; -1 is a close request of the window.
std::vector<std::string> g_NetShown;
// The network finish screen and the lobby screen each take one entry from the front. Once it is
// empty they answer XQ_RESULT_QUIT, so a screen the script did not foresee still gives a result.
std::deque<int> g_NetResults;
// The factories take no arguments, so the scripted screens reach the app through this pointer.
// SetUp points it at the fixture's app and TearDown clears it.
CXqApp* g_pNetApp = nullptr;

// The order matters: the template argument of CNetScriptScreen indexes this array, and SetUp pairs
// its factories with the names by the same index.
const char* const kNetScreens[] = {"IGUID_CNetScreenUI", "IGUID_CFinishScreenNetUI",
                                   "IGUID_CFinishScreenBackgroundUI"};

template <int I>
class CNetScriptScreen : public CScreenUI {
public:
    // Works once per instance. m_bGiven is set before anything else happens, so further passes on
    // the same screen neither log it again nor use up another result.
    void ProcessMessages() override {
        CScreenUI::ProcessMessages();
        if (m_bGiven) return;
        m_bGiven = true;
        g_NetShown.push_back(kNetScreens[I]);
        // The background screen (index 2) answers 0 and leaves the queue alone. With
        // {XQ_RESULT_QUICK_RACE, XQ_RESULT_START} the background comes first and takes nothing,
        // the finish screen takes the first entry and the lobby the second.
        const int result = I == 2 ? 0 : g_NetResults.empty() ? XQ_RESULT_QUIT : g_NetResults.front();
        if (I != 2 && !g_NetResults.empty()) g_NetResults.pop_front();
        // A close request goes through the app's quit path and returns before Finish, so this
        // screen gives no result of its own and leaves m_iState as it is here.
        if (result == -1) {
            g_pNetApp->m_iQuit = 1;
            g_pNetApp->OnQuit();
            return;
        }
        // The finish screens' Continue: the lobby after a network race, else the set-up.
        if (I == 1 && result == XQ_RESULT_QUICK_RACE)
            g_pNetApp->m_iState = g_pNetApp->m_iState == XQ_STATE_FINISH_NET ? XQ_STATE_NET_LOBBY : 3;
        Finish(result);
    }
    bool m_bGiven = false;
};

// One plain function per index, because the registry is given function pointers that carry no data
// of their own.
template <int I>
IInterface* MakeNetScreen() {
    return new CNetScriptScreen<I>();
}

// The player's glider: where it was put on the grid.
class StubGlider : public IGliderObj {
public:
    // Only records the grid index; -1 in start means the glider was never placed. The returned
    // position is a dummy.
    D3DXVECTOR3 SetStartPos(int index) override {
        start = index;
        return D3DXVECTOR3(0, 0, 0);
    }
    void InitPhysObject() override {}
    int start = -1;
};

// Advances the fake clock by a tenth of a second per race frame; gives up after a bound.
class CNetTestApp : public CXqApp {
public:
    // The bound keeps a race that never ends from hanging the test: at frame 400, which is 40 s of
    // fake time, it raises exit code 5, a code that no case expects, so the check of the exit code
    // fails.
    void OnRaceFrameEnd() override {
        if (clock) clock->AdvanceSeconds(0.1);
        if (++frames == 400) RaiseRaceExit(5);
    }
    // Null outside the race test, where frames are counted but no time is advanced. The test owns
    // the clock and must clear this before the clock goes out of scope.
    platform::FakeClock* clock = nullptr;
    int frames = 0;
};

// Polls done() about every 2 ms, with WaitReadable on no socket serving as the pause. The last
// call after the deadline catches a condition that came true during the final pause. The deadline
// uses the real steady clock, so a fake game clock does not affect it.
bool WaitUntil(const std::function<bool()>& done, int waitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        platform::net::WaitReadable(-1, 2);
    }
    return done();
}

// Puts the test's own stream, configurations, tournament and screens into the program's globals
// and takes them out again afterwards. What was there before, such as the world links and the
// tournament, is saved in SetUp and must be restored in TearDown, or later tests would see
// pointers into a dead fixture.
class NetRace : public ::testing::Test {
protected:
    void SetUp() override {
        ResetNetRefusalWindow();  // the refusals this test reads in the log are not held back
        // Saved before PublishLinks below replaces the links with those of this fixture.
        m_SavedLinks = g_WorldLinks;
        m_pSavedTournament = GetTournament();
        SetTournament(&tour);
        stream.SetMode(kNetLive);
        g_XqEngine.m_pStream = &stream;
        g_XqEngine.m_pConfigs = &configs;
        g_XqEngine.PublishLinks();
        // Only these three configurations exist. The case with 'CFG_MOD' relies on that name being
        // absent.
        for (int i = 0; i < 3; ++i) {
            const char* ids[] = {"CFG_A", "CFG_B", "CFG_C"};
            SNameID id(ids[i]);
            ASSERT_TRUE(configs.AddRecord(id, true));
            configs.GetConfigByIndex(configs.FindID(id))->League = 1;
        }
        tour.m_CurrentConfig = MakeNameID("CFG_A");
        tour.m_iQuickGliderClass = 1;
        // Three opponents make a grid of four: with two listed players the host case expects two
        // computers.
        tour.m_iQuickOpponents = 3;
        // The value every mech must carry as setupValue after CreateNetGliders.
        tour.m_iQuickPerMechValue = 4;
        tour.m_iRaceMode = 2;
        g_pNetApp = &app;
        g_NetShown.clear();
        g_NetResults.clear();
        IInterface* (*const factories[3])() = {MakeNetScreen<0>, MakeNetScreen<1>, MakeNetScreen<2>};
        for (int i = 0; i < 3; ++i) {
            // The address of each int identifies a registration, so the ints live on the heap,
            // where they stay put while the vector grows. TearDown passes the same addresses
            // again.
            m_Slots.push_back(std::make_unique<int>(-1));
            RegisterInterfaceFactory(m_Slots.back().get(), factories[i], kNetScreens[i]);
        }
        GetRaceExitRequest() = SRaceExitRequest{};
        g_Log.SetFolder(platform::ToWinPath(dir.Path().string()).c_str());
        g_Log.ForgetLastMessage();
    }
    // Also cleans up after a test that a failed ASSERT ended early, which is why it resets the
    // clock, the client and the world although the tests do so themselves.
    void TearDown() override {
        CXqNetClient2::Destroy();
        SetNetServerPlayer(false);
        // Replaces the factories with null under the same slots before the slots are freed with
        // the fixture.
        for (size_t i = 0; i < m_Slots.size(); ++i) RegisterInterfaceFactory(m_Slots[i].get(), nullptr, kNetScreens[i]);
        if (CWorld* world = g_XqEngine.m_pWorld) {
            // The glider is a member of the fixture and not a heap object of the world, so every
            // link to it is cut before the world is deleted.
            for (CMech* mech : world->GetMechs())
                if (mech->GetMechEqp() && mech->GetMechEqp()->glider == &own) mech->GetMechEqp()->glider = nullptr;
            world->SetPlayerGlider(nullptr);
            delete world;
        }
        g_XqEngine.m_pWorld = nullptr;
        g_XqEngine.m_pStream = nullptr;
        g_XqEngine.m_pConfigs = nullptr;
        g_WorldLinks = m_SavedLinks;
        SetTournament(m_pSavedTournament);
        GetRaceExitRequest() = SRaceExitRequest{};
        g_pNetApp = nullptr;
        platform::SetClock(nullptr);
        g_FrameTimer = CFrameTimer();
        g_Log.SetFolder("");
    }
    // A world holding the player, whose glider carries our net-id prefix.
    CWorld* MakeWorld(int ownNumber) {
        // The world is reachable through g_XqEngine.m_pWorld, so TearDown deletes it unless the
        // test has done so and set that pointer to null.
        auto* world = new CWorld();
        g_XqEngine.m_pWorld = world;
        g_XqEngine.PublishLinks();
        // A net id holds the player's number in its top byte. For player 2 the glider gets
        // 0x02000000 and the counter starts one above it, at 0x02000001, so ids handed out later
        // do not collide with it.
        stream.SetNetIDCounter((ownNumber << 24) + 1);
        CMech* player = world->GetPlayerMech();
        player->CreateMechEqp();
        player->GetMechEqp()->glider = &own;
        own.netId = ownNumber << 24;
        player->netId = own.netId;
        world->SetPlayerGlider(&own);
        return world;
    }
    std::string ErrorLog() { return ReadFile(dir.Path() / "error.log"); }

    TempDir dir{"netrace"};
    CTournament tour;
    CNetStream stream;
    CMechConfigManager configs;
    CNetTestApp app;
    StubGlider own;
    SWorldLinks m_SavedLinks;
    CTournament* m_pSavedTournament = nullptr;
    std::vector<std::unique_ptr<int>> m_Slots;
};

// One row of the player list. The number is a full 32-bit value so that rows can carry numbers
// which do not fit the top byte of a net id, such as 300.
struct SListed {
    std::int32_t number;
    const char* name;
    const char* config;
};

// The player list as the server sends it, handed to the client as its transport would.
void ReceiveList(CXqNetClient2& client, const std::vector<SListed>& players) {
    // The message is a 12-byte head of three 32-bit values (type, total size, player count)
    // followed by 85 bytes per player. Three players give 12 + 255 = 267 bytes.
    std::vector<std::uint8_t> m(12 + 85 * players.size(), 0);
    const std::int32_t head[3] = {MSG_PLAYER_LIST, static_cast<std::int32_t>(m.size()),
                                  static_cast<std::int32_t>(players.size())};
    std::memcpy(m.data(), head, sizeof(head));
    for (size_t i = 0; i < players.size(); ++i) {
        SNetPlayerData p = MakeNetPlayerData(players[i].name);
        p.iNumber = players[i].number;
        std::snprintf(p.idConfig.szID, sizeof(p.idConfig.szID), "%s", players[i].config);
        p.iValue = static_cast<std::int32_t>(0xFF102030u);
        // Copied bytewise because records are packed without padding: the second one starts at
        // offset 97, which is not aligned for its 32-bit fields.
        std::memcpy(m.data() + 12 + 85 * i, &p, 85);
    }
    client.Receive(reinterpret_cast<const SNetMsgHeader*>(m.data()));
}

}  // namespace

// Runs CreateNetGliders on hand-made player lists, always as player 2, and checks which mechs
// appear, in what order and where our own glider starts.
TEST_F(NetRace, GlidersFromTheSessionsPlayerList) {
    struct SCase {
        const char* name;
        std::vector<SListed> list;
        bool host;
        std::vector<std::int32_t> netIds;  // the world's mechs in order, the player's first
        // The grid index equals our position in the received list, refused entries included: with
        // player 0 refused ahead of us we still start at 1. If the list lacks us, the index is the
        // list's length, so two entries give 2.
        int ownStart;
        int computers;  // opponents added with our own net ids
        // In the third case these are the numbers 0 and 300 and the second entry with number 5,
        // which makes 3.
        long refusals;  // list entries left out, counted whether or not the log's rate bound wrote them
        const char* logged;
    };
    const std::vector<SCase> cases = {
        {"client: the others by net id", {{1, "Ann", "CFG_B"}, {2, "Me", "CFG_A"}, {3, "Cid", "CFG_C"}}, false,
         {2 << 24, 1 << 24, 3 << 24}, 1, 0, 0, nullptr},
        {"host: computers up to opponents + 1", {{1, "Ann", "CFG_B"}, {2, "Me", "CFG_A"}}, true,
         {2 << 24, 1 << 24}, 1, 2, 0, nullptr},
        {"net ids outside 1-255 and twice left out",
         {{0, "Zero", "CFG_B"}, {2, "Me", "CFG_A"}, {300, "Big", "CFG_B"}, {5, "Eve", "CFG_B"}, {5, "Eve2", "CFG_B"}},
         false, {2 << 24, 5 << 24}, 1, 0, 3, nullptr},
        {"our record missing: behind the list", {{0, "Zero", "CFG_B"}, {7, "Ann", "CFG_B"}}, false,
         {2 << 24, 7 << 24}, 2, 0, 1, nullptr},
        {"unknown configuration drives ours", {{2, "Me", "CFG_A"}, {4, "Dan", "CFG_MOD"}}, false, {2 << 24, 4 << 24}, 0,
         0, 0, "unknown configuration 'CFG_MOD'"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWorld* world = MakeWorld(2);
        CXqNetClient2* client = CXqNetClient2::Create();
        ReceiveList(*client, c.list);
        stream.SetHost(c.host);
        own.start = -1;
        // The counter runs on across cases, so only the difference belongs to this call.
        const long refusedBefore = GetNetRefusalStats().iSeen;
        app.CreateNetGliders();
        EXPECT_EQ(GetNetRefusalStats().iSeen - refusedBefore, c.refusals);
        std::vector<CMech*>& mechs = world->GetMechs();
        // Must hold before the loops below index the mechs. The host case expects 2 listed + 2
        // computers = 4.
        ASSERT_EQ(mechs.size(), c.netIds.size() + static_cast<size_t>(c.computers));
        for (size_t i = 0; i < c.netIds.size(); ++i) EXPECT_EQ(mechs[i]->netId, c.netIds[i]) << i;
        EXPECT_EQ(own.start, c.ownStart);
        // Remote players keep their names; their drivers stay off (their machines steer them).
        for (size_t i = 1; i < c.netIds.size(); ++i) {
            EXPECT_STREQ(mechs[i]->name.szID, mechs[i]->displayName.szID);
            // A remote mech may have no driver at all; if it has one, it must be switched off.
            if (IUnitAI* driver = mechs[i]->GetDriver()) {
                EXPECT_FALSE(driver->IsOn());
            }
        }
        // The server player's computers take ids of its own range.
        for (size_t i = c.netIds.size(); i < mechs.size(); ++i)
            EXPECT_EQ(static_cast<std::uint32_t>(mechs[i]->netId) & 0xFF000000u, 2u << 24);
        for (CMech* mech : mechs) EXPECT_EQ(mech->setupValue, 4);
        if (c.logged) {
            EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << ErrorLog();
        }
        CXqNetClient2::Destroy();
        // The next case uses the same glider in a new world, so it is detached before this world
        // is deleted. Setting m_pWorld to null afterwards keeps TearDown from deleting the world a
        // second time.
        world->GetPlayerMech()->GetMechEqp()->glider = nullptr;
        world->SetPlayerGlider(nullptr);
        delete world;
        g_XqEngine.m_pWorld = nullptr;
    }
}

// Joins a real server, sets the state a race loop would have left and calls EndNetRace, then
// checks both the client's survival and the state the app ends in.
TEST_F(NetRace, AfterTheRaceOnlyTheLobbyAndTheFinishScreensKeepTheSession) {
    ServerThread server("127.0.0.1");
    ASSERT_TRUE(server.Ok());
    struct SCase {
        const char* name;
        int stateAfterLoop;  // as the race loop mapped its exit code
        bool kept;
        int state;
    };
    const SCase cases[] = {
        {"code 10: lobby", XQ_STATE_NET_LOBBY, true, XQ_STATE_NET_LOBBY},
        {"finish screens", XQ_STATE_FINISH_NET, true, XQ_STATE_FINISH_NET},
        {"pause menu's main menu", XQ_STATE_MAIN_MENU, false, XQ_STATE_MAIN_MENU},
        {"quit", XQ_STATE_QUIT, false, XQ_STATE_QUIT},
        // A network race is not restarted alone (the quick-race flag 2 named a quick race).
        {"restart", XQ_STATE_QUICK_RACE, false, XQ_STATE_MAIN_MENU},
    };
    // Counts the server's "state 1" lines. One server serves all cases and its lines add up, so
    // the expected count is the number of races so far, not 1.
    auto setups = [&] {
        int n = 0;
        for (const std::string& line : server.Lines()) n += line == "state 1";
        return n;
    };
    int races = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++races;
        std::string error;
        ASSERT_TRUE(JoinNetSession("127.0.0.1", server.Port(), "Ann", error)) << error;
        // Ann is the only player and therefore the master, which the return to setup checked below
        // depends on. Joining must also have made the stream the host.
        ASSERT_TRUE(CXqNetClient2::GetInstance()->GetOwnPlayer().bMaster);
        EXPECT_TRUE(IsNetServerPlayer());
        EXPECT_TRUE(stream.IsHost());
        app.m_iState = c.stateAfterLoop;
        app.m_iLastRaceExit = 0;
        app.EndNetRace();
        EXPECT_EQ(CXqNetClient2::GetInstance() != nullptr, c.kept);
        EXPECT_EQ(app.m_iState, c.state);
        // The master put the server back to setup, kept or not.
        EXPECT_TRUE(WaitUntil([&] { return setups() == races; })) << setups();
        CXqNetClient2::Destroy();
        // The server notices the departure later than the client. Without this wait the next Ann
        // could join beside the old one and not become master.
        ASSERT_TRUE(WaitUntil([&] { return server.server.GetPlayerCount() == 0; }));
    }
}

// Drives a whole race loop on a fake clock, from the running or finishing race through the network
// finish screen to EndNetRace.
TEST_F(NetRace, TheRaceEndsThroughTheNetworkFinishScreen) {
    // Chosen before Direct3DCreate8 so that the device made from it belongs to the recording
    // backend; the last line of the test sets the choice back to Auto.
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    SGraphicMode mode{0, 1024, 768, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE,
                      false};
    ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
    CMWorld race;
    SetRaceWorld(&race);
    app.m_pRaceWorld = &race;
    struct SCase {
        const char* name;
        bool serverGoes;  // the session ends mid-race
        int finishResult;
        int exit;
        int state;  // after the race's end
        bool kept;
    };
    const SCase cases[] = {
        {"the session ends mid-race", true, XQ_RESULT_QUICK_RACE, 10, XQ_STATE_MAIN_MENU, false},
        {"finished: the lobby", false, XQ_RESULT_QUICK_RACE, 10, XQ_STATE_NET_LOBBY, true},
        // A close request on the finish screen stays a quit (code 10 used to replace it).
        {"quit on the finish screen", false, -1, 6, XQ_STATE_QUIT, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A server of its own for each case, because the first case destroys it in mid-race.
        auto server = std::make_unique<ServerThread>("127.0.0.1");
        ASSERT_TRUE(server->Ok());
        std::string error;
        ASSERT_TRUE(JoinNetSession("127.0.0.1", server->Port(), "Ann", error)) << error;
        CXqNetClient2* client = CXqNetClient2::GetInstance();
        // When the server goes, the race starts in the race stage and must reach the finish stage
        // by itself; the other cases start there directly.
        race.SetRaceStage(c.serverGoes ? CMWorld::kStageRace : CMWorld::kStageFinish);
        if (c.serverGoes) {
            server.reset();
            // The loop may start only after the client has seen the loss, otherwise the case would
            // depend on network timing.
            ASSERT_TRUE(WaitUntil([&] { return client->SessionEnded(); }));
        }
        g_NetShown.clear();
        g_NetResults = {c.finishResult};
        platform::FakeClock clock;
        platform::SetClock(&clock);
        // Rebuilt after the fake clock is in place, so the frame timer holds no reading from the
        // clock used before.
        g_FrameTimer = CFrameTimer();
        app.clock = &clock;
        app.frames = 0;
        app.m_iQuit = 0;
        app.m_iState = XQ_STATE_NET_RACE;
        app.CycleGame(0);
        EXPECT_EQ(g_NetShown, std::vector<std::string>{"IGUID_CFinishScreenNetUI"});
        EXPECT_EQ(race.m_iStage, CMWorld::kStageFinish);
        // Codes 10 and 6 come from the scripted finish screen's answer. The frame bound's code 5
        // would show up here.
        EXPECT_EQ(app.m_iLastRaceExit, c.exit);
        // The finish screen comes 3 s into the finish stage: about 30 frames of 0.1 s.
        EXPECT_LT(app.frames, 60);
        app.EndNetRace();
        // The first two cases both leave with code 10; only the live session tells them apart,
        // giving the lobby with one and the main menu without.
        EXPECT_EQ(app.m_iState, c.state);
        EXPECT_EQ(CXqNetClient2::GetInstance() != nullptr, c.kept);
        // The clock is local to this pass of the loop, so both pointers to it are cleared before
        // it ends.
        platform::SetClock(nullptr);
        app.clock = nullptr;
        CXqNetClient2::Destroy();
        app.m_iQuit = 0;
        GetRaceExitRequest() = SRaceExitRequest{};
    }
    // The race world is a local variable, so the app and the global link let go of it before the
    // test returns.
    app.m_pRaceWorld = nullptr;
    SetRaceWorld(nullptr);
    graph.Release();
    platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
}

// Runs the states after a race through CXqApp::Process, checking the order of the screens, the
// state reached and whether the client survives.
TEST_F(NetRace, FinishScreensLeadToTheLobbyAndTheLobbyToTheNextRace) {
    ServerThread server("127.0.0.1");
    ASSERT_TRUE(server.Ok());
    struct SCase {
        const char* name;
        bool session;
        std::vector<int> results;  // finish screen, then the lobby's network screen
        std::vector<const char*> shown;
        int state;
        bool kept;
    };
    const std::vector<SCase> cases = {
        {"lobby, then the next race", true, {XQ_RESULT_QUICK_RACE, XQ_RESULT_START},
         {kNetScreens[2], kNetScreens[1], kNetScreens[0]}, XQ_STATE_NET_RACE, true},
        {"lobby, then back", true, {XQ_RESULT_QUICK_RACE, XQ_RESULT_BACK},
         {kNetScreens[2], kNetScreens[1], kNetScreens[0]}, XQ_STATE_MAIN_MENU, true},
        // Without a session there is no lobby to go back to.
        {"session gone", false, {XQ_RESULT_QUICK_RACE}, {kNetScreens[2], kNetScreens[1]}, XQ_STATE_MAIN_MENU, false},
        {"quit on the finish screen", true, {-1}, {kNetScreens[2], kNetScreens[1]}, XQ_STATE_FINISH_NET, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        if (c.session) {
            ASSERT_TRUE(JoinNetSession("127.0.0.1", server.Port(), "Ann", error)) << error;
        }
        g_NetShown.clear();
        g_NetResults.assign(c.results.begin(), c.results.end());
        app.m_iQuit = 0;
        GetRaceExitRequest() = SRaceExitRequest{};
        app.m_iState = XQ_STATE_FINISH_NET;
        app.Process();
        // Each Process call handles one state here. The second call is made only when the finish
        // screens led to the lobby; the other cases must already be in their final state.
        if (app.m_iState == XQ_STATE_NET_LOBBY) app.Process();
        EXPECT_EQ(g_NetShown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
        // A quit leaves XQ_STATE_FINISH_NET in place, because the scripted screen returns before
        // it would change the state, yet the client is gone.
        EXPECT_EQ(app.m_iState, c.state);
        // The scripted lobby screen does not release the client as the real one's Back does.
        EXPECT_EQ(CXqNetClient2::GetInstance() != nullptr, c.kept);
        // The stream must be off in every case, even without a session, so it is set live again
        // below for the next one.
        EXPECT_EQ(stream.GetMode(), kNetOff);
        CXqNetClient2::Destroy();
        stream.SetMode(kNetLive);
    }
}

// Accepted are a non-empty host and a decimal port from 1 to 65535. An IPv6 address needs
// brackets, since in "::1:2609" the port cannot be told from the address; the brackets are dropped
// from the host.
TEST(NetRaceAddress, HostAndPortOfTheRunner) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } rows[] = {{"127.0.0.1:2609", true, "127.0.0.1", 2609}, {"[::1]:40000", true, "::1", 40000},
                {"race.example:1", true, "race.example", 1}, {"::1:2609", false, "", 0},
                {"[::1]2609", false, "", 0},                 {"[::1:2609", false, "", 0},
                {"host:0", false, "", 0},                    {"host:65536", false, "", 0},
                {"host:", false, "", 0},                     {":2609", false, "", 0},
                {"host:26x9", false, "", 0},                 {"host", false, "", 0}};
    for (const auto& r : rows) {
        std::string host;
        int port = 0;
        EXPECT_EQ(ParseNetAddress(r.text, host, port), r.ok) << r.text;
        // Host and port are compared only after a success; the values in the failing rows are mere
        // fillers.
        if (r.ok) {
            EXPECT_EQ(host, r.host) << r.text;
            EXPECT_EQ(port, r.port) << r.text;
        }
    }
}

// The network finish screen's racers: the race's gliders by place, the unplaced after them in
// the world's order, finish times only for those that finished, the knocked out marked.
TEST(NetFinishResults, GlidersByPlaceWithTheirTimes) {
    // Carries just what the result list reads from a glider, its place and its race time. Place 0
    // stands for unplaced.
    class PlacedGlider : public IGliderObj {
    public:
        PlacedGlider(int place, float time) : time(time) { SetPlace(place); }
        float GetRaceTime() override { return time; }
        float time;
    };
    struct SRow {
        const char* name;
        int place;
        float time;
        bool finished, destroyed;
    };
    // The rows are deliberately out of order, and both racers that did not finish have a non-zero
    // time, so sorting and the blanking of times are both put to the test.
    const SRow rows[] = {{"Bob", 2, 61.5f, true, false}, {"Out", 0, 20.0f, false, true},
                         {"Ann", 1, 60.0f, true, false}, {"Cpu", 3, 40.0f, false, false}};
    CWorld world;
    std::vector<std::unique_ptr<PlacedGlider>> gliders;
    for (const SRow& r : rows) {
        gliders.push_back(std::make_unique<PlacedGlider>(r.place, r.time));
        CMech* mech = new CMech();
        mech->CreateMechEqp();
        // The mech gets a plain pointer while the vector keeps ownership of the glider.
        mech->GetMechEqp()->glider = gliders.back().get();
        mech->displayName = MakeNameID(r.name);
        mech->finished = r.finished;
        mech->destroyed = r.destroyed;
        world.GetMechs().push_back(mech);
    }
    world.GetMechs().push_back(new CMech());  // no glider: not listed
    std::vector<SFinishResult> out;
    CollectRaceResults(world, out);
    ASSERT_EQ(out.size(), 4u);
    const char* const order[] = {"Ann", "Bob", "Cpu", "Out"};
    // Cpu's 40 s and Out's 20 s are reported as 0 because neither finished. Cpu still keeps third
    // place, ahead of the unplaced Out.
    const float times[] = {60.0f, 61.5f, 0.0f, 0.0f};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].sName, order[i]);
        EXPECT_FLOAT_EQ(out[i].fTime, times[i]) << order[i];
        EXPECT_EQ(out[i].bKilled, i == 3) << order[i];
    }
    EXPECT_EQ(out[0].iPlace, 1);
    EXPECT_EQ(out[3].iPlace, 0);
    // The gliders belong to the vector, which is destroyed before the world because it was
    // declared after it, so the mechs must not point to them any more. The mech added last has no
    // equipment, hence the check.
    for (CMech* mech : world.GetMechs()) {
        if (mech->GetMechEqp()) mech->GetMechEqp()->glider = nullptr;
    }
}
