// The network screens through the real screen dialog against a race server in this process
// (127.0.0.1, port 0): the session screen's steps and refusals, the client's wait for the track,
// the lobby's list, start and cancel, and the network track and glider choices. Other players
// are raw peers; host answers the server cannot give (9 players) come from a small responder.
// Frames run on the fake clock; each wait for the worker or the server is bounded in frames and
// in real time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "engine/InterfaceRegistry.h"
#include "engine/OptionsManager.h"
#include "game/NetClientDP.h"
#include "game/NetSessionGame.h"
#include "game/RegisterInterfaces.h"
#include "game/XqNetClient2.h"
#include "screens/GliderSelectScreenNet.h"
#include "screens/NetPlayerListScreen.h"
#include "screens/NetScreen.h"
#include "screens/NetSession.h"
#include "screens/ProfileServices.h"
#include "screens/RoadSelectScreenNet.h"
#include "screens/ScreenFactories.h"
#include "support/NetTestPeer.h"
#include "support/TestSupport.h"
#include "tests/screens/ScreenTestKit.h"
#include "ui/markup/HTMLObject.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/NetChat.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/TextInput.h"
#include "script/StringPool.h"
#include "ui/widgets/ScrollList.h"

using namespace testsupport;
using namespace platform::net;

namespace {

// What the screens wrote into the set-up.
struct NetSetup {
    std::vector<std::string> selected;
    int custom = 0, league = 1, laps = 3, lives = 3, opponents = 7;
    int difficulty = 1;
    bool server = false;
    int netIdCounter = 0;
    // Creating or releasing the session client off the main thread.
    std::atomic<int> offMainThread{0};
    std::thread::id mainThread = std::this_thread::get_id();
    std::string current = "TRACK_02";
    std::uint32_t colour = 0xFF00B8E9;
};
NetSetup* g_Net = nullptr;

// Answers host searches with the given player counts, pointing at a TCP port.
class HostResponder {
public:
    HostResponder(int current, int maximum, int tcpPort) {
        ResolveAddress("127.0.0.1", 0, m_Address);
        m_iFd = UdpOpen(m_Address);
        LocalAddress(m_iFd, m_Address);
        m_Thread = std::thread([this, current, maximum, tcpPort] {
            for (int round = 0; round < 200 && !m_bStop; ++round) {
                std::uint8_t buffer[64];
                SSocketAddress from;
                if (ReceiveFrom(m_iFd, buffer, sizeof(buffer), 50, &from) < static_cast<long>(sizeof(SNetEnumQuery))) continue;
                SNetEnumQuery query;
                std::memcpy(&query, buffer, sizeof(query));
                SNetEnumAnswerHead head{};
                std::memcpy(head.magic, kEnumAnswerMagic, 4);
                std::memcpy(head.appGuid, query.appGuid, 16);
                head.uNonce = query.uNonce;
                head.instanceGuid[0] = 1;
                head.iMaxPlayers = maximum;
                head.iCurrentPlayers = current;
                head.iTcpPort = tcpPort;
                SendTo(m_iFd, &head, sizeof(head), from);
            }
        });
    }
    ~HostResponder() {
        m_bStop = true;
        m_Thread.join();
        CloseSocket(m_iFd);
    }
    int Port() const { return m_Address.Port(); }

private:
    SSocketAddress m_Address;
    int m_iFd = -1;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

int UnusedPort() {
    SSocketAddress a;
    ResolveAddress("127.0.0.1", 0, a);
    const int fd = UdpOpen(a);
    LocalAddress(fd, a);
    CloseSocket(fd);
    return a.Port();
}

SNetGameDataMsg GameMsg(int state, const char* track, int laps, int league, int lives, int difficulty) {
    SNetGameDataMsg m{};
    m.header = {MSG_GAME_DATA, 68};
    m.data = MakeNetGameData();
    m.data.iServerState = state;
    std::snprintf(m.data.idTrack.szID, sizeof(m.data.idTrack.szID), "%s", track);
    m.data.idTrack.iID = -1;
    m.data.iParams[0] = laps;
    m.data.iParams[1] = league;
    m.data.iParams[2] = lives;
    m.data.iParams[3] = difficulty;
    return m;
}

class NetScreens : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterInterfaceFactory(&g_iSlot_INetClient, CreateNetClientDP, "IGUID_INetClient");
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        f = std::make_unique<screentest::ScreenFixture>();
        f->slots.Add("IGUID_CNetScreenUI", CreateNetScreen);
        f->slots.Add("IGUID_CNetPlayerListScreenUI", CreateNetPlayerListScreen);
        f->slots.Add("IGUID_CRoadSelectScreenNetUI", CreateRoadSelectScreenNet);
        f->slots.Add("IGUID_CGliderSelectScreenNetUI", CreateGliderSelectScreenNet);
        server = std::make_unique<ServerThread>("127.0.0.1");
        ASSERT_TRUE(server->Ok());
        UseHost(server->Port());
        InstallHooks();
        for (const char* k : {"INT_NETLOG_FOUND_SERV", "INT_NETLOG_LATENCY", "INT_NETLOG_NETID"})
            f->texts.Add(k, std::string(k) + " %d");
        f->texts.Add("INT_NETLOG_USERS_COUNT", "USERS %d OF %d");
        f->texts.Add("INT_NETLOG_SYNCRONIZED", "SYNC %d %s");
    }
    void TearDown() override {
        if (f) f->dialog.reset();
        CXqNetClient2::Destroy();
        peers.clear();
        server.reset();
        g_NetSessionHooks = SNetSessionHooks{};
        g_OptionsManager.SetIniPath(nullptr);
        f.reset();
        g_Net = nullptr;
    }
    // A fresh server for the next row of a table.
    void NewServer() {
        server = std::make_unique<ServerThread>("127.0.0.1");
        ASSERT_TRUE(server->Ok());
        UseHost(server->Port());
    }
    void UseHost(int port) {
        WriteFile(dir.Path() / "cfg.ini", "[net]\nhost=127.0.0.1\n");
        g_OptionsManager.SetInt("PORT", port, "NET");
    }
    void InstallHooks() {
        g_Net = &setup;
        InstallNetSessionHooks();
        SNetSessionHooks& h = g_NetSessionHooks;
        // The client pointer changes on the main thread only.
        static INetSession* (*create)() = h.pfnCreate;
        static void (*destroy)() = h.pfnDestroy;
        create = h.pfnCreate;
        destroy = h.pfnDestroy;
        h.pfnCreate = [] {
            if (std::this_thread::get_id() != g_Net->mainThread) ++g_Net->offMainThread;
            return create();
        };
        h.pfnDestroy = [] {
            if (std::this_thread::get_id() != g_Net->mainThread) ++g_Net->offMainThread;
            destroy();
        };
        h.pfnSetRaceParams = [](int custom, int league, int laps, int lives, int opponents) {
            g_Net->custom = custom, g_Net->league = league, g_Net->laps = laps, g_Net->lives = lives;
            g_Net->opponents = opponents;
        };
        h.pfnGetRaceParams = [](int& league, int& laps, int& lives, int& opponents) {
            league = g_Net->league, laps = g_Net->laps, lives = g_Net->lives, opponents = g_Net->opponents;
        };
        // The track choice keeps the race's settings through the quick race's service, which
        // the game points at the same set-up fields.
        g_ProfileServices.pfnGetQuickSettings = [](SQuickSettings& q) {
            q.iCustom = g_Net->custom, q.iLeague = g_Net->league, q.iLaps = g_Net->laps, q.iLives = g_Net->lives;
            q.iOpponents = g_Net->opponents;
            return true;
        };
        g_ProfileServices.pfnSetQuickSettings = [](const SQuickSettings& q) {
            g_Net->custom = q.iCustom, g_Net->league = q.iLeague, g_Net->laps = q.iLaps, g_Net->lives = q.iLives;
            g_Net->opponents = q.iOpponents;
        };
        h.pfnGetDifficulty = [] { return g_Net->difficulty; };
        h.pfnSetDifficulty = [](int d) { g_Net->difficulty = d; };
        h.pfnSetServerPlayer = [](bool s) { g_Net->server = s; };
        h.pfnSetNetIDCounter = [](int v) { g_Net->netIdCounter = v; };
        h.pfnConfigName = [](const SNameID& id) { return std::string("Name of ") + id.GetText(); };
        SScreenServices& s = g_ScreenServices;
        s.pfnProfileName = [] { return std::string("Pilot"); };
        s.pfnSelectTrack = [](const SNameID& id) {
            g_Net->current = id.GetText();
            g_Net->selected.push_back(id.GetText());
        };
        s.pfnGetCurrentTrack = [] { return SNameID(g_Net->current.c_str()); };
        s.pfnGetStageTracks = [](std::vector<SSetupTrack>& out, SNameID&) {
            for (const char* id : {"TRACK_02", "TRACK_05"}) {
                SSetupTrack t;
                t.id = SNameID(id);
                out.push_back(t);
            }
            return true;
        };
        s.pfnGetSetupConfig = [] { return SNameID("CFG_SCOUT"); };
        s.pfnGetGliderColour = [] { return g_Net->colour; };
        s.pfnSetGliderColour = [](std::uint32_t c) { g_Net->colour = c; };
    }

    // Steps frames until the condition holds (at most `frames`, and 10 s of real time). The
    // default leaves the time as the bound: on a loaded machine 900 frames of socket waits ran
    // out in 6 s while the server's relay was still on its way.
    bool Until(const std::function<bool()>& done, int frames = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < end; ++i) {
            if (done()) return true;
            f->Wait(1);
            if (!done()) WaitReadable(-1, 5);
        }
        return done();
    }
    bool Done() const { return f->dialog->m_bDone != 0; }
    // The chat box overlaps the bottom buttons' inner ends: click their outer parts.
    void ClickLeftPart(IControl* button) {
        const RECT r = button->GetRect();
        f->Click(r.left + 40, (r.top + r.bottom) / 2);
    }
    void ClickRightPart(IControl* button) {
        const RECT r = button->GetRect();
        f->Click(r.right - 40, (r.top + r.bottom) / 2);
    }
    bool On(const char* id) const { return f->ScreenId() == id; }
    CNetScreen* Net() const { return dynamic_cast<CNetScreen*>(f->Screen()); }
    CNetPlayerListScreen* Lobby() const { return dynamic_cast<CNetPlayerListScreen*>(f->Screen()); }
    std::string LogText() const {
        std::string out;
        CNetScreen* s = Net();
        if (!s || !s->m_pLog) return out;
        const CHTMLObject* h = s->m_pLog->GetHTML();
        for (int i = 0; i < h->GetSegmentCount(); ++i) out += h->GetSegment(i).sText + " ";
        return out;
    }
    // A raw player registered on the server (the first one is the master).
    RawPeer& Peer(const char* name) {
        peers.push_back(std::make_unique<RawPeer>());
        RawPeer& p = *peers.back();
        EXPECT_TRUE(p.Connect(server->Address()));
        EXPECT_TRUE(p.Register(name));
        return p;
    }
    // The game's own client, registered as a plain caller would (the screens' state on entry).
    CXqNetClient2* JoinedClient() {
        CXqNetClient2* client = CXqNetClient2::Create();
        EXPECT_TRUE(client->Init());
        if (auto* dp = dynamic_cast<CNetClientDP*>(client->GetTransport())) dp->SetEnumWait(50);
        EXPECT_EQ(client->FindHosts(), 1);
        EXPECT_TRUE(client->Connect(0));
        client->SetPlayerName("Pilot");
        client->SendPlayerData(0);
        EXPECT_TRUE(client->WaitPlayerData());
        return client;
    }

    // The server player's track choice: the game record with state 2.
    static void ChoseTrack(CXqNetClient2* client) {
        SNetGameData game = client->GetGameData();
        game.iServerState = 2;
        client->SetGameData(game);
        client->SendGameData();
    }

    TempDir dir{"netscreens"};
    NetSetup setup;
    std::unique_ptr<screentest::ScreenFixture> f;
    std::unique_ptr<ServerThread> server;
    std::vector<std::unique_ptr<RawPeer>> peers;
};

// Each way the connection is refused: the line that says why, only Cancel active, the session
// client released, and Cancel then ends the dialog with 1011.
TEST_F(NetScreens, SessionRefusalsLogWhyAndLeaveOnlyCancel) {
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"no network service", "INT_NETLOG_NET_NOTDETECTED"},
        {"no server answers", "INT_NETLOG_NOTFOUND_SERV"},
        {"nine players", "INT_NETLOG_USERS_LIMIT"},
        {"a race is running", "INT_NETLOG_ALREADY_PLAYING"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HostResponder> responder;
        const std::string name = c.name;
        UseHost(server->Port());
        RegisterInterfaceFactory(&g_iSlot_INetClient, CreateNetClientDP, "IGUID_INetClient");
        if (name == "no network service") RegisterInterfaceFactory(&g_iSlot_INetClient, nullptr, "IGUID_INetClient");
        if (name == "no server answers") UseHost(UnusedPort());
        if (name == "nine players") {
            responder = std::make_unique<HostResponder>(9, 8, server->Port());
            UseHost(responder->Port());
        }
        if (name == "a race is running") {
            RawPeer& host = Peer("Host");
            const SNetGameDataMsg game = GameMsg(2, "TRACK_02", 3, 1, 3, 1);
            ASSERT_TRUE(host.SendMessage(&game, sizeof(game)));
            const SNetMsgHeader start{MSG_START_GAME, 8};
            ASSERT_TRUE(host.SendMessage(&start, sizeof(start)));
            const SNetPlayerDataMsg hold = PlayerDataMsg("Host", 6);
            ASSERT_TRUE(host.SendMessage(&hold, sizeof(hold)));
            ASSERT_TRUE(server->WaitLine("state 5"));
        }
        f->Open("IGUID_CNetScreenUI");
        ASSERT_TRUE(Until([&] { return LogText().find(c.line) != std::string::npos && !GetNetSession(); }))
            << LogText();
        EXPECT_NE(LogText().find("INT_NETLOG_NET_SEARCH"), std::string::npos);
        EXPECT_TRUE(Net()->m_pCancel->m_bEnabled);
        EXPECT_FALSE(Net()->m_pBegin->m_bEnabled);
        if (name == "nine players") {
            EXPECT_EQ(LogText().find("INT_NETLOG_CONNECTING"), std::string::npos);
        }
        if (name == "a race is running") {
            EXPECT_NE(LogText().find("INT_NETLOG_CONNECTED"), std::string::npos);
        }
        f->Wait(3);
        EXPECT_FALSE(Done());
        ClickLeftPart(Net()->m_pCancel);
        EXPECT_TRUE(Done());
        EXPECT_EQ(f->dialog->m_iResult, 1011);
        EXPECT_EQ(setup.offMainThread, 0);
        f->dialog.reset();
        peers.clear();
    }
}

// Eight players on the server are shown as seven others and let in; the first player to
// register chooses the track: the screen goes on to the network track choice by itself, with
// the net-id counter and the server-player flag set.
TEST_F(NetScreens, EightPlayersAreShownAsSevenAndTheServerPlayerGoesOnToTheTrack) {
    HostResponder responder(8, 8, server->Port());
    UseHost(responder.Port());
    f->Open("IGUID_CNetScreenUI");
    std::string log;
    ASSERT_TRUE(Until([&] {
        if (Net()) log = LogText();
        return On("IGUID_CRoadSelectScreenNet");
    })) << log;
    EXPECT_NE(log.find("USERS 7 OF 8"), std::string::npos) << log;
    EXPECT_TRUE(setup.server);
    EXPECT_EQ(setup.netIdCounter, (1 << 24) + 1);
    EXPECT_FALSE(Done());
}

TEST_F(NetScreens, SessionLogShowsEachStepInOrder) {
    f->Open("IGUID_CNetScreenUI");
    // The last frame before the switch still shows the whole log.
    std::string log;
    ASSERT_TRUE(Until([&] {
        if (Net()) log = LogText();
        return On("IGUID_CRoadSelectScreenNet");
    }));
    const char* order[] = {"INT_NETLOG_NET_SEARCH", "INT_NETLOG_NET_DETECTED", "INT_NETLOG_SEARCHING_SERV",
                           "INT_NETLOG_FOUND_SERV 1", "USERS 0 OF 8", "INT_NETLOG_CONNECTING",
                           "INT_NETLOG_CONNECTED", "INT_NETLOG_SYNCRONIZING", "SYNC", "INT_NETLOG_SERVER_STATUS",
                           "INT_NETLOG_REGISTERING", "INT_NETLOG_NETID 1", "INT_NETLOG_CONNECTING2G",
                           "INT_NETLOG_USER_SERVER"};
    std::size_t at = 0;
    for (const char* line : order) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in " << log;
        at = found;
    }
    // A text's own %s reads no argument it was not given.
    EXPECT_NE(log.find("%s"), std::string::npos);
}

// A client player waits with Cancel active until the server player has sent the track; the
// track and race settings are then taken over (another machine's values brought into range)
// and the glider choice follows without a click.
// The players already in the session: the server's count holds its own seat, which the log
// leaves out (a joining player once read "0 of 8" with the master waiting in the session).
TEST_F(NetScreens, SessionLogCountsThePlayersAlreadyIn) {
    Peer("Ann");
    Peer("Bob");
    f->Open("IGUID_CNetScreenUI");
    std::string log;
    ASSERT_TRUE(Until([&] {
        log = LogText();
        return log.find("INT_NETLOG_USER_CLIENT") != std::string::npos;
    })) << log;
    EXPECT_NE(log.find("USERS 2 OF 8"), std::string::npos) << log;
}

TEST_F(NetScreens, ClientWaitsForTheTrackThenTakesItOver) {
    const struct {
        int laps, league, lives;     // sent
        int wantLaps, wantLeague, wantLives;
    } cases[] = {{5, 2, 10, 5, 2, 10}, {0, 9, 99, 1, 4, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.laps);
        setup.selected.clear();
        RawPeer& host = Peer("Host");
        f->Open("IGUID_CNetScreenUI");
        ASSERT_TRUE(Until([&] { return LogText().find("INT_NETLOG_USER_CLIENT") != std::string::npos; }));
        ASSERT_TRUE(Until([&] { return Net()->m_pCancel->m_bEnabled != 0; }));
        f->Wait(30);
        EXPECT_FALSE(Net()->m_pBegin->m_bEnabled);
        EXPECT_TRUE(On("IGUID_CNetScreen"));
        const SNetGameDataMsg game = GameMsg(2, "TRACK_05", c.laps, c.league, c.lives, 2);
        ASSERT_TRUE(host.SendMessage(&game, sizeof(game)));
        ASSERT_TRUE(Until([&] { return On("IGUID_CGliderSelectScreenNet"); }));
        EXPECT_EQ(setup.selected, std::vector<std::string>{"TRACK_05"});
        EXPECT_EQ(setup.custom, 1);
        EXPECT_EQ(setup.league, c.wantLeague);
        EXPECT_EQ(setup.laps, c.wantLaps);
        EXPECT_EQ(setup.lives, c.wantLives);
        EXPECT_EQ(setup.difficulty, 2);
        EXPECT_FALSE(setup.server);
        f->dialog.reset();
        CXqNetClient2::Destroy();
        peers.clear();
        NewServer();
    }
}

// Cancel during the wait for the track is never lost: the worker's wait ends on the stop
// request, the screen finishes 1011 and the client is released.
TEST_F(NetScreens, CancelDuringTheWaitEndsItAtOnce) {
    Peer("Host");
    f->Open("IGUID_CNetScreenUI");
    ASSERT_TRUE(Until([&] { return Net() && Net()->m_pCancel->m_bEnabled; }));
    ClickLeftPart(Net()->m_pCancel);
    ASSERT_TRUE(Until([&] { return Done(); }, 5));
    EXPECT_EQ(f->dialog->m_iResult, 1011);
    EXPECT_EQ(GetNetSession(), nullptr);
    EXPECT_EQ(GetNetChatClient(), nullptr);
}

// Re-entered after a race with the client still there: the search line, the user-type line and
// on, with no connection steps.
TEST_F(NetScreens, ReenteredWithTheSessionSkipsTheConnection) {
    JoinedClient();
    f->Open("IGUID_CNetScreenUI");
    std::string log;
    ASSERT_TRUE(Until([&] {
        if (Net()) log = LogText();
        return On("IGUID_CRoadSelectScreenNet");
    }));
    EXPECT_NE(log.find("INT_NETLOG_USER_SERVER"), std::string::npos);
    EXPECT_EQ(log.find("INT_NETLOG_CONNECTING"), std::string::npos) << log;
    EXPECT_NE(GetNetSession(), nullptr);
}

// The lobby: the list with ready and waiting players; the server player's Start is active at
// once and starts everybody (the others get the begun state).
TEST_F(NetScreens, LobbyListsPlayersAndTheServerPlayerStarts) {
    ChoseTrack(JoinedClient());
    RawPeer& other = Peer("Other");
    f->Open("IGUID_CNetPlayerListScreenUI");
    ASSERT_TRUE(Until([&] { return Lobby()->m_pStart->m_bEnabled != 0; }, 60));
    ASSERT_TRUE(Until([&] { return Lobby()->m_pList->GetItemCount() == 2; }));
    // The list is rebuilt whole on each arrival: wait for the one that has the own ready record.
    auto row = [&](int i) { return dynamic_cast<CPlayerListItem2*>(Lobby()->m_pList->GetItem(i)); };
    ASSERT_TRUE(Until([&] { return row(0) && std::string(row(0)->m_Text3.c_str()) == "INT_NET_READY"; }));
    EXPECT_STREQ(row(0)->m_Text.c_str(), "Pilot");
    EXPECT_STREQ(row(0)->m_Text2.c_str(), "Name of CFG_SCOUT");
    EXPECT_STREQ(row(1)->m_Text.c_str(), "Other");
    EXPECT_STREQ(row(1)->m_Text3.c_str(), "INT_NET_WAIT");
    ClickRightPart(Lobby()->m_pStart);
    ASSERT_TRUE(Done());
    EXPECT_EQ(f->dialog->m_iResult, 1010);
    // The track choice's game record (state 2) may still be on its way: the start follows it.
    std::vector<std::uint8_t> bytes;
    SNetGameDataMsg m{};
    for (int k = 0; k < 4 && m.data.iServerState != 3; ++k) {
        ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &bytes));
        std::memcpy(&m, bytes.data(), sizeof(m));
    }
    EXPECT_EQ(m.data.iServerState, 3);
    EXPECT_NE(GetNetSession(), nullptr);  // it lives on into the race
}

// A client player's lobby follows the server: begun starts it without a click, ready sends it
// back to the main menu with the session released; its own Cancel is never lost.
TEST_F(NetScreens, LobbyClientFollowsTheServerPlayer) {
    const struct {
        const char* name;
        std::int32_t message;  // 0: the client presses Cancel
        int result;
    } cases[] = {{"start", MSG_START_GAME, 1010}, {"cancel", MSG_CANCEL_GAME, 1011}, {"own cancel", 0, 1011}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer& host = Peer("Host");
        const SNetGameDataMsg game = GameMsg(2, "TRACK_02", 3, 1, 3, 1);
        ASSERT_TRUE(host.SendMessage(&game, sizeof(game)));
        ASSERT_EQ(JoinedClient()->RequestGameData(), 2);
        f->Open("IGUID_CNetPlayerListScreenUI");
        f->Wait(20);
        EXPECT_FALSE(Lobby()->m_pStart->m_bEnabled);
        if (c.message) {
            const SNetMsgHeader m{c.message, 8};
            ASSERT_TRUE(host.SendMessage(&m, sizeof(m)));
        } else {
            ClickLeftPart(Lobby()->m_pCancel);
        }
        ASSERT_TRUE(Until([&] { return Done(); }));
        EXPECT_EQ(f->dialog->m_iResult, c.result);
        EXPECT_EQ(GetNetSession() != nullptr, c.result == 1010);
        f->dialog.reset();
        CXqNetClient2::Destroy();
        peers.clear();
        NewServer();
    }
}

// Eight players are listed whole; one who leaves is gone with the next list.
TEST_F(NetScreens, LobbyShowsEightPlayersWholeAndDropsOneWhoLeaves) {
    RawPeer& host = Peer("Host");
    const SNetGameDataMsg game = GameMsg(2, "TRACK_02", 3, 1, 3, 1);
    ASSERT_TRUE(host.SendMessage(&game, sizeof(game)));
    for (const char* name : {"P2", "P3", "P4", "P5", "P6", "P7"}) Peer(name);
    ASSERT_EQ(JoinedClient()->RequestGameData(), 2);
    f->Open("IGUID_CNetPlayerListScreenUI");
    ASSERT_TRUE(Until([&] { return Lobby()->m_pList->GetItemCount() == 8; }));
    peers.back()->Close();
    ASSERT_TRUE(Until([&] { return Lobby()->m_pList->GetItemCount() == 7; }));
    for (int i = 0; i < 7; ++i)
        EXPECT_STRNE(dynamic_cast<CPlayerListItem2*>(Lobby()->m_pList->GetItem(i))->m_Text.c_str(), "P7");
}

// Network glider choice: the server player cannot go back, by button or key; Start sends the
// own record with the chosen colour (the others see it ready) and opens the lobby.
TEST_F(NetScreens, GliderChoiceForTheServerPlayer) {
    ChoseTrack(JoinedClient());
    RawPeer& other = Peer("Other");
    f->Open("IGUID_CGliderSelectScreenNetUI");
    auto* screen = dynamic_cast<CGliderSelectScreenNet*>(f->Screen());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->m_pBack->m_bEnabled);
    EXPECT_STREQ(screen->m_pStart->GetText().c_str(), "INT_GLIDER_START");
    f->Key(1);   // Escape
    f->Key(28);  // Enter does nothing here either
    EXPECT_TRUE(On("IGUID_CGliderSelectScreenNet"));
    ClickRightPart(screen->m_pStart);
    EXPECT_TRUE(On("IGUID_CNetPlayerListScreen"));
    const SNetMsgHeader ask{MSG_GET_PLAYER_LIST, 8};
    bool seen = false;
    // Bounded in time, not in rounds: the record goes out on the client's sender thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!seen && std::chrono::steady_clock::now() < end) {
        WaitReadable(-1, 10);
        ASSERT_TRUE(other.SendMessage(&ask, sizeof(ask)));
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(other.WaitMessage(MSG_PLAYER_LIST, &bytes));
        SNetPlayerData first;
        std::memcpy(&first, bytes.data() + 12, sizeof(first));
        seen = first.iState == 4 && static_cast<std::uint32_t>(first.iValue) == setup.colour;
    }
    EXPECT_TRUE(seen);
}

// The chat boxes talk through the session client: a sent line comes back from the server
// under the registered name and is shown (and kept in the history).
TEST_F(NetScreens, ChatGoesThroughTheSessionClient) {
    JoinedClient();
    f->Open("IGUID_CGliderSelectScreenNetUI");
    auto* screen = dynamic_cast<CGliderSelectScreenNet*>(f->Screen());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(GetNetChatClient(), static_cast<INetChatClient*>(CXqNetClient2::GetInstance()));
    screen->m_pChat->m_pEntry->Text() = "hello";
    screen->m_pChat->OnCommand(UICMD_CHAT_SEND, 0);
    auto shown = [] {
        for (int i = 0; i < GetChatHistory().GetCount(); ++i)
            if (std::string(GetChatHistory().Get(i)) == "Pilot: hello") return true;
        return false;
    };
    ASSERT_TRUE(Until(shown));
    EXPECT_EQ(f->Count("SND_C_MESSAGE"), 1);
}

TEST_F(NetScreens, GliderChoiceForAClientPlayer) {
    Peer("Host");
    JoinedClient();
    f->Open("IGUID_CGliderSelectScreenNetUI");
    auto* screen = dynamic_cast<CGliderSelectScreenNet*>(f->Screen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->m_pBack->m_bEnabled);
    EXPECT_STREQ(screen->m_pStart->GetText().c_str(), "INT_GLIDER_READY");
    ClickLeftPart(screen->m_pBack);
    ASSERT_TRUE(Done());
    EXPECT_EQ(f->dialog->m_iResult, 1011);
    EXPECT_EQ(GetNetSession(), nullptr);
}

// The master leaves (on the session screen before its track choice, or in the lobby after it):
// the client the server names takes the master's way, from the track choice through the glider
// choice to the lobby, and its Start starts the race for the player who stayed.
TEST_F(NetScreens, ClientNamedMasterSetsTheRaceUpAndStartsIt) {
    const struct {
        const char* name;
        const char* screen;   // where the client waits when the master leaves
        bool trackChosen;     // the master had sent its game record
    } cases[] = {{"session screen", "IGUID_CNetScreenUI", false}, {"lobby", "IGUID_CNetPlayerListScreenUI", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setup.server = false;
        setup.current = "TRACK_02";
        RawPeer& host = Peer("Host");
        if (c.trackChosen) {
            const SNetGameDataMsg game = GameMsg(2, "TRACK_02", 3, 1, 3, 1);
            ASSERT_TRUE(host.SendMessage(&game, sizeof(game)));
            ASSERT_EQ(JoinedClient()->RequestGameData(), 2);
        }
        f->Open(c.screen);
        if (!c.trackChosen) {
            ASSERT_TRUE(Until([&] { return LogText().find("INT_NETLOG_USER_CLIENT") != std::string::npos; }));
        }
        RawPeer& other = Peer("Other");
        f->Wait(20);
        EXPECT_FALSE(setup.server);
        host.Close();
        ASSERT_TRUE(Until([&] { return On("IGUID_CRoadSelectScreenNet"); }));
        EXPECT_TRUE(setup.server);
        EXPECT_NE(GetNetSession(), nullptr);
        auto* road = dynamic_cast<CRoadSelectScreenNet*>(f->Screen());
        ASSERT_NE(road, nullptr);
        f->Wait(5);
        f->Key(205);  // Right: the second track
        ASSERT_EQ(setup.current, "TRACK_05");
        ClickRightPart(road->m_pForward);
        auto* glider = dynamic_cast<CGliderSelectScreenNet*>(f->Screen());
        ASSERT_NE(glider, nullptr);
        EXPECT_FALSE(glider->m_pBack->m_bEnabled);
        ClickRightPart(glider->m_pStart);
        ASSERT_TRUE(On("IGUID_CNetPlayerListScreen"));
        ASSERT_TRUE(Until([&] { return Lobby()->m_pStart->m_bEnabled != 0; }, 60));
        ClickRightPart(Lobby()->m_pStart);
        ASSERT_TRUE(Done());
        EXPECT_EQ(f->dialog->m_iResult, 1010);
        // The one who stayed hears the start of the race on the new master's track.
        SNetGameDataMsg m{};
        for (int k = 0; k < 8 && m.data.iServerState != 3; ++k) {
            std::vector<std::uint8_t> bytes;
            ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &bytes));
            std::memcpy(&m, bytes.data(), sizeof(m));
        }
        EXPECT_EQ(m.data.iServerState, 3);
        EXPECT_STREQ(m.data.idTrack.szID, "TRACK_05");
        f->dialog.reset();
        CXqNetClient2::Destroy();
        peers.clear();
        NewServer();
    }
}

// A client waiting in the lobby takes over a changed game record (a new master's track choice),
// so the race the master starts is the one every player set up.
TEST_F(NetScreens, LobbyClientTakesOverANewTrackChoice) {
    RawPeer& host = Peer("Host");
    const SNetGameDataMsg first = GameMsg(2, "TRACK_02", 3, 1, 3, 1);
    ASSERT_TRUE(host.SendMessage(&first, sizeof(first)));
    ASSERT_EQ(JoinedClient()->RequestGameData(), 2);
    f->Open("IGUID_CNetPlayerListScreenUI");
    f->Wait(20);
    EXPECT_TRUE(setup.selected.empty());
    const SNetGameDataMsg second = GameMsg(2, "TRACK_05", 5, 2, 4, 2);
    ASSERT_TRUE(host.SendMessage(&second, sizeof(second)));
    ASSERT_TRUE(Until([&] { return !setup.selected.empty(); }));
    EXPECT_EQ(setup.selected, std::vector<std::string>{"TRACK_05"});
    EXPECT_EQ(setup.laps, 5);
    EXPECT_EQ(setup.league, 2);
    EXPECT_EQ(setup.lives, 4);
    EXPECT_EQ(setup.difficulty, 2);
    EXPECT_FALSE(setup.server);
    EXPECT_TRUE(On("IGUID_CNetPlayerListScreen"));
}

// Network track choice: Enter does nothing; Forward sends the game record (track, settings,
// difficulty, state 2) to the others and opens the glider choice; Back leaves the session.
TEST_F(NetScreens, TrackChoiceSendsTheGameRecord) {
    JoinedClient();
    RawPeer& other = Peer("Other");
    setup.laps = 4;  // not offered: shown and sent as 1
    setup.league = 3;
    setup.lives = 5;
    setup.difficulty = 2;
    f->Open("IGUID_CRoadSelectScreenNetUI");
    auto* screen = dynamic_cast<CRoadSelectScreenNet*>(f->Screen());
    ASSERT_NE(screen, nullptr);
    // Never rated, every league offered.
    EXPECT_FALSE(screen->m_pRating->m_bOn);
    EXPECT_FALSE(screen->m_pRating->m_bVisible);
    EXPECT_TRUE(screen->m_pLaps->m_bVisible);
    EXPECT_EQ(screen->m_pLeague->GetCount(), 4);
    f->Key(28);
    EXPECT_TRUE(On("IGUID_CRoadSelectScreenNet"));
    f->Key(205);  // Right: the second track
    ClickRightPart(screen->m_pForward);
    EXPECT_TRUE(On("IGUID_CGliderSelectScreenNet"));
    SNetGameDataMsg m{};
    for (int round = 0; round < 5 && m.data.iServerState != 2; ++round) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &bytes));
        std::memcpy(&m, bytes.data(), sizeof(m));
    }
    EXPECT_EQ(m.data.iServerState, 2);
    EXPECT_STREQ(m.data.idTrack.szID, "TRACK_05");
    EXPECT_EQ(m.data.iParams[0], 1);  // laps
    EXPECT_EQ(m.data.iParams[1], 3);  // league
    EXPECT_EQ(m.data.iParams[2], 5);  // lives
    EXPECT_EQ(m.data.iParams[3], 2);  // difficulty
    EXPECT_EQ(setup.custom, 1);
}

TEST_F(NetScreens, TrackChoiceBackLeavesTheSession) {
    JoinedClient();
    f->Open("IGUID_CRoadSelectScreenNetUI");
    auto* screen = dynamic_cast<CRoadSelectScreenNet*>(f->Screen());
    ASSERT_NE(screen, nullptr);
    ClickLeftPart(screen->m_pBack);
    ASSERT_TRUE(Done());
    EXPECT_EQ(f->dialog->m_iResult, 1011);
    EXPECT_EQ(GetNetSession(), nullptr);
}

// A screen deleted while its worker waits (the dialog ends under it) joins the worker first.
TEST_F(NetScreens, ScreensGoWhileTheirWorkerWaits) {
    RawPeer& host = Peer("Host");
    f->Open("IGUID_CNetScreenUI");
    ASSERT_TRUE(Until([&] { return Net() && Net()->m_pCancel->m_bEnabled; }));
    f->dialog.reset();
    ASSERT_NE(GetNetSession(), nullptr);
    const SNetGameDataMsg game = GameMsg(2, "TRACK_02", 3, 1, 3, 1);
    ASSERT_TRUE(host.SendMessage(&game, sizeof(game)));
    ASSERT_EQ(CXqNetClient2::GetInstance()->RequestGameData(), 2);
    f->Open("IGUID_CNetPlayerListScreenUI");
    f->Wait(5);
    f->dialog.reset();
    // The session's waits work again after the screens stopped theirs.
    EXPECT_TRUE(CXqNetClient2::GetInstance()->RequestPlayerData());
}

// A session whose player-data request waits until it is cancelled (at most 10 s), as a server
// that stopped answering would leave it.
class StalledSession : public INetSession {
public:
    bool Init() override { return true; }
    int FindHosts() override { return 1; }
    bool GetHostInfo(int, SNetSessionHost& out) override {
        out.iMaxPlayers = 8;
        out.iCurrentPlayers = 2;
        return true;
    }
    bool Connect(int) override { return true; }
    bool IsConnected() override { return true; }
    void Disconnect() override {}
    int SyncTime() override { return 0; }
    int RequestGameData() override { return 0; }
    void SetPlayerName(const char*) override {}
    void SendPlayerData(int) override {}
    bool WaitPlayerData() override { return true; }
    bool RequestPlayerData() override {
        std::unique_lock<std::mutex> lock(m_Lock);
        waiting = true;
        cancelledWait = m_Wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_bCancel; });
        return false;
    }
    SNetSessionPlayer GetOwnPlayer() override {
        SNetSessionPlayer p;
        p.iNumber = 2;
        return p;
    }
    void SetOwnConfig(const SNameID&) override {}
    void SetOwnColour(std::uint32_t) override {}
    SNetSessionGame GetGameData() override { return {}; }
    void SetGameData(const SNetSessionGame&) override {}
    void SendGameData() override {}
    void RequestPlayerList() override {}
    bool TakePlayerList(std::vector<SNetSessionPlayer>&) override { return false; }
    void StartGame() override {}
    void CancelGame() override {}
    void WaitData(DWORD) override {}
    void CancelWaits() override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bCancel = true;
        m_Wake.notify_all();
    }
    void ResetCancel() override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bCancel = false;
    }

    std::atomic<bool> waiting{false};
    std::atomic<bool> cancelledWait{false};

private:
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_bCancel = false;
};
StalledSession* g_pStalled = nullptr;

// The dialog ends (the window closes) while the worker waits inside the session: the screen
// ends that wait and joins the worker before it goes; nothing of the worker outlives it.
TEST_F(NetScreens, SessionScreenGoesWhileItsWorkerWaitsInTheSession) {
    StalledSession session;
    g_pStalled = &session;
    // No client yet: the screen makes one (the stalled session) and connects through it.
    g_NetSessionHooks.pfnCreate = [] { return static_cast<INetSession*>(g_pStalled); };
    g_NetSessionHooks.pfnGet = [] { return static_cast<INetSession*>(nullptr); };
    g_NetSessionHooks.pfnDestroy = [] {};
    f->Open("IGUID_CNetScreenUI");
    g_NetSessionHooks.pfnGet = [] { return static_cast<INetSession*>(g_pStalled); };
    ASSERT_TRUE(Until([&] { return session.waiting.load(); }));
    f->dialog.reset();
    EXPECT_TRUE(session.cancelledWait);
    g_NetSessionHooks = SNetSessionHooks{};
    g_pStalled = nullptr;
}

}  // namespace
