// The session client and its transport against a race server running in this process on
// 127.0.0.1 and ::1 (port 0), and against raw peers where the server would not misbehave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "engine/InterfaceRegistry.h"
#include "engine/OptionsManager.h"
#include "game/NetClientDP.h"
#include "game/RegisterInterfaces.h"
#include "game/XqNetClient2.h"
#include "objects/NetStream.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"
#include "support/NetTestPeer.h"
#include "support/TestSupport.h"

using namespace testsupport;
using namespace platform::net;

namespace {

// Sends recorded instead of going out (the object data bounds).
class RecordingTransport : public CNetClientDP {
public:
    bool Send(const SNetMsgHeader* message) override {
        sent.push_back(message->iID);
        return true;
    }
    std::vector<std::int32_t> sent;
};

class NetClient : public ::testing::Test {
protected:
    void SetUp() override {
        ResetInterfaceRegistry();
        RegisterInterfaceFactory(&g_iSlot_INetClient, CreateNetClientDP, "IGUID_INetClient");
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
    }
    void TearDown() override {
        CXqNetClient2::Destroy();
        platform::SetWaitTimeoutLimit(INFINITE);
        platform::SetClock(nullptr);
        g_OptionsManager.SetIniPath(nullptr);
    }
    // A client set up for the host and port through [NET], its search shortened.
    CXqNetClient2* MakeClient(const char* host, int port) {
        WriteFile(dir.Path() / "cfg.ini", std::string("[net]\nhost=") + host + "\n");
        g_OptionsManager.SetInt("PORT", port, "NET");
        CXqNetClient2* client = CXqNetClient2::Create();
        EXPECT_TRUE(client->Init());
        if (auto* dp = dynamic_cast<CNetClientDP*>(client->GetTransport())) dp->SetEnumWait(50);
        return client;
    }
    CXqNetClient2* Joined(ServerThread& server, const char* host, const char* name) {
        CXqNetClient2* client = MakeClient(host, server.Port());
        EXPECT_EQ(client->FindHosts(), 1);
        EXPECT_TRUE(client->Connect(0));
        client->SetPlayerName(name);
        client->SendPlayerData(0);
        EXPECT_TRUE(client->WaitPlayerData());
        return client;
    }

    TempDir dir{"netclient"};
};

bool WaitFor(const std::function<bool()>& done, int waitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        WaitReadable(-1, 2);
    }
    return done();
}

}  // namespace

TEST(NetClientPort, OptionToPort) {
    const struct {
        int option;
        int port;
    } rows[] = {{-1, 2609}, {0, 2609}, {65536, 2609}, {-5, 2609}, {1, 1}, {2610, 2610}, {65535, 65535}};
    for (const auto& r : rows) EXPECT_EQ(NetPortFromOption(r.option), r.port) << r.option;
}

TEST_F(NetClient, PortZeroAndHostFromTheSettings) {
    CXqNetClient2* client = MakeClient("Example.Host.Name", 0);
    auto* dp = dynamic_cast<CNetClientDP*>(client->GetTransport());
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->GetPort(), 2609);
    EXPECT_STREQ(dp->GetHostName(), "Example.Host.Name");
    CXqNetClient2::Destroy();
    // A host name of up to 255 characters is read whole; a longer one is cut there.
    const std::string longName(300, 'h');
    client = MakeClient(longName.c_str(), 2610);
    dp = dynamic_cast<CNetClientDP*>(client->GetTransport());
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(std::string(dp->GetHostName()), longName.substr(0, 255));
    EXPECT_EQ(dp->GetPort(), 2610);
}

class NetSession : public NetClient, public ::testing::WithParamInterface<const char*> {};

TEST_P(NetSession, JoinRecordsChatAndEnd) {
    auto owned = std::make_unique<ServerThread>(GetParam());
    ServerThread& server = *owned;
    ASSERT_TRUE(server.Ok());
    CXqNetClient2* client = Joined(server, GetParam(), "Ann");
    SNetHostInfo info;
    ASSERT_TRUE(client->GetHostInfo(0, &info));
    EXPECT_EQ(info.iMaxPlayers, 8);
    EXPECT_FALSE(client->GetHostInfo(1, &info));
    const SNetPlayerData own = client->GetOwnPlayer();
    EXPECT_EQ(int(own.iNumber), 1);
    EXPECT_EQ(own.bMaster, 1);
    EXPECT_TRUE(server.WaitLine("join 1 name \"Ann\""));

    // The master's game data comes back to it as the server's record.
    SNetGameData game = client->GetGameData();
    game.iServerState = kServerSetup;
    game.iParams[0] = 3;
    client->SetGameData(game);
    client->SendGameData();
    EXPECT_EQ(client->RequestGameData(), kServerSetup);
    EXPECT_TRUE(server.WaitLine("state 1"));

    // Eleven lines: ten wait, the eleventh is dropped. The list asked for after them comes
    // after every chat echo on the same connection.
    for (int i = 0; i < 11; ++i) client->SendChatMessage(("line " + std::to_string(i)).c_str());
    ASSERT_TRUE(WaitFor([&] { return client->GetChatCount() == 10; }));
    client->TakePlayerListReceived();
    client->RequestPlayerList();
    ASSERT_TRUE(WaitFor([&] { return client->TakePlayerListReceived(); }));
    const std::vector<std::string> lines = client->TakeChatLines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "Ann: line 0");
    EXPECT_EQ(lines.back(), "Ann: line 9");

    client->RequestPlayerList();
    ASSERT_TRUE(WaitFor([&] { return client->TakePlayerListReceived(); }));
    SNetPlayerData list[kNetMaxPlayers];
    ASSERT_EQ(client->GetPlayerList(list), 1);
    EXPECT_STREQ(list[0].szName, "Ann");

    EXPECT_LT(client->SyncTime(), 100000000);

    // The server goes: the session ends once.
    owned.reset();
    ASSERT_TRUE(WaitFor([&] { return client->SessionEnded(); }));
    EXPECT_TRUE(client->TakeSessionEnded());
    EXPECT_FALSE(client->TakeSessionEnded());
}

INSTANTIATE_TEST_SUITE_P(Loopback, NetSession, ::testing::Values("127.0.0.1", "::1"));

TEST_F(NetClient, TimeOutsKeepTheOldState) {
    CXqNetClient2* client = MakeClient("127.0.0.1", 1);
    platform::SetWaitTimeoutLimit(0);
    SNetGameData game = client->GetGameData();
    game.iServerState = kServerBegun;
    client->SetGameData(game);
    EXPECT_EQ(client->RequestGameData(), kServerBegun) << "nothing came: the last known state";
    EXPECT_FALSE(client->RequestPlayerData());
    EXPECT_FALSE(client->WaitPlayerData());
    EXPECT_EQ(client->SyncTime(), 100000000) << "no answer";
}

// Echoes time sync at once, 250 microseconds later on the fake clock.
class EchoTransport : public CNetClientDP {
public:
    bool Send(const SNetMsgHeader* message) override {
        clock->counter += 250;
        OnMessage(message);
        return true;
    }
    platform::FakeClock* clock = nullptr;
};

TEST_F(NetClient, SyncTimeHoldsMicrosecondsAfterHours) {
    platform::FakeClock clock;  // microsecond ticks
    clock.counter = 10LL * 3600 * 1000000 + 123;  // ten hours in: a float second has no microseconds left
    platform::SetClock(&clock);
    EchoTransport echo;
    echo.clock = &clock;
    EXPECT_EQ(echo.SyncTime(), 250);
    platform::SetClock(nullptr);
}

// Echoes each request at once with its send time moved by shift, the fake clock moved by step.
class ShiftedEchoTransport : public CNetClientDP {
public:
    bool Send(const SNetMsgHeader* message) override {
        SNetTimeSyncMsg m;
        std::memcpy(&m, message, sizeof(m));
        m.fSendTime += shift;
        clock->counter += step;
        OnMessage(&m.header);
        return true;
    }
    platform::FakeClock* clock = nullptr;
    double shift = 0.0;
    std::int64_t step = 0;
};

TEST_F(NetClient, SyncTimeCountsOnlyTheEchoOfItsRequestWithinTheTimeOut) {
    platform::FakeClock clock;  // microsecond ticks
    clock.counter = 3600LL * 1000000;
    platform::SetClock(&clock);
    platform::SetWaitTimeoutLimit(0);
    const struct {
        const char* name;
        double shift;
        std::int64_t step;
        int result;
    } rows[] = {
        {"its own echo", 0.0, 250, 250},
        {"an earlier round's echo", -0.5, 250, 100000000},
        {"an echo of no request", 0.25, 250, 100000000},
        {"a negative round trip", 0.0, -250, 100000000},
        {"past the time-out", 0.0, 2000000, 100000000},
    };
    for (const auto& r : rows) {
        ShiftedEchoTransport echo;
        echo.clock = &clock;
        echo.shift = r.shift;
        echo.step = r.step;
        EXPECT_EQ(echo.SyncTime(), r.result) << r.name;
    }
    platform::SetClock(nullptr);
}

TEST_F(NetClient, CancelEndsAWait) {
    CXqNetClient2* client = MakeClient("127.0.0.1", 1);
    client->CancelWaits();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->RequestPlayerData());  // would wait 10 s
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(NetClient, HostSearchDuplicatesAndFifthHost) {
    SSocketAddress local;
    ASSERT_TRUE(ResolveAddress("127.0.0.1", 0, local));
    const int fd = UdpOpen(local);
    ASSERT_GE(fd, 0);
    LocalAddress(fd, local);
    std::thread responder([fd] {
        std::uint8_t buffer[64];
        SSocketAddress from;
        if (ReceiveFrom(fd, buffer, sizeof(buffer), 5000, &from) < static_cast<long>(sizeof(SNetEnumQuery))) return;
        SNetEnumQuery query;
        std::memcpy(&query, buffer, sizeof(query));
        // Instance 1 twice, then five more: four entries at most, the duplicate once.
        const int instances[] = {1, 1, 2, 3, 4, 5, 6};
        for (int instance : instances) {
            SNetEnumAnswerHead head{};
            std::memcpy(head.magic, kEnumAnswerMagic, 4);
            std::memcpy(head.appGuid, query.appGuid, 16);
            head.uNonce = query.uNonce;
            head.instanceGuid[0] = static_cast<std::uint8_t>(instance);
            head.iMaxPlayers = 8;
            head.iTcpPort = 4000 + instance;
            std::snprintf(head.szSessionName, sizeof(head.szSessionName), "host %d", instance);
            SendTo(fd, &head, sizeof(head), from);
        }
    });
    CXqNetClient2* client = MakeClient("127.0.0.1", local.Port());
    EXPECT_EQ(client->FindHosts(), 4);
    responder.join();
    CloseSocket(fd);
    SNetHostInfo info;
    ASSERT_TRUE(client->GetHostInfo(3, &info));
    EXPECT_STREQ(info.szAddress, "127.0.0.1:4004");
    EXPECT_EQ(info.name, "host 4");
}

// One object data message from player 2 as the server relays it: a state record of its
// object 0x02000001 whose bytes make n in all.
static std::vector<std::uint8_t> ObjectData(std::int32_t n, std::int32_t sender = 2, std::int32_t netId = 0x02000001,
                                     std::int32_t channel = 0, std::int32_t kind = 5) {
    std::vector<std::uint8_t> m(16 + static_cast<std::size_t>(n), 0);
    const SNetObjectDataHead head{{MSG_OBJECT_DATA, 16 + n}, sender, n};
    std::memcpy(m.data(), &head, 16);
    if (n >= 20) {
        const std::int32_t record[5] = {channel, kind, netId, 0, n - 20};
        std::memcpy(m.data() + 16, record, 20);
    }
    return m;
}

TEST_F(NetClient, ObjectDataBounds) {
    CXqNetClient2* client = MakeClient("127.0.0.1", 1);
    auto* transport = new RecordingTransport;
    client->AttachTransport(transport);
    auto objectData = [](std::int32_t n) { return ObjectData(n); };
    // The waiting data stays below 2,000,000 bytes: past that the oldest message goes.
    const std::vector<std::uint8_t> big = objectData(999000);
    client->Receive(reinterpret_cast<const SNetMsgHeader*>(big.data()));
    client->Receive(reinterpret_cast<const SNetMsgHeader*>(big.data()));
    EXPECT_EQ(client->GetDroppedObjectBytes(), 0);
    const std::vector<std::uint8_t> two = objectData(2000);
    client->Receive(reinterpret_cast<const SNetMsgHeader*>(two.data()));
    EXPECT_EQ(client->GetDroppedObjectBytes(), 999000) << "1,998,000 + 2,000 reaches the bound: the oldest went";
    const std::vector<std::uint8_t> fits = objectData(1999);
    client->Receive(reinterpret_cast<const SNetMsgHeader*>(fits.data()));
    EXPECT_EQ(client->GetDroppedObjectBytes(), 999000);
    EXPECT_EQ(client->GetWaitingMessages(), 3);

    // Into the stream's 512,000-byte frame buffer: whole messages that fit, in order; one that
    // does not is dropped and the later ones still go in.
    CNetStream stream;
    stream.SetMode(kNetLive);
    client->ReceiveObjectData(&stream);
    EXPECT_TRUE(client->DataArrived());
    EXPECT_EQ(stream.GetFrameBuffer()->GetPosition(), 2000 + 1999) << "the first message alone is larger";
    const std::vector<std::uint8_t> a = objectData(300000), b = objectData(300000), c = objectData(200000);
    for (const auto* m : {&a, &b, &c}) client->Receive(reinterpret_cast<const SNetMsgHeader*>(m->data()));
    client->ReceiveObjectData(&stream);
    EXPECT_EQ(stream.GetFrameBuffer()->GetPosition(), 300000 + 200000);
    client->ReceiveObjectData(&stream);
    EXPECT_FALSE(client->DataArrived());

    // Sending: below 1,000,000 with the head goes; 999,984 pending bytes do not.
    CMemoryStream* send = stream.GetSendBuffer();
    send->Grow(1000000 - send->GetCapacity());
    send->SetPosition(999983);
    client->SendObjectData(&stream);
    send->SetPosition(999984);
    client->SendObjectData(&stream);
    EXPECT_EQ(transport->sent, (std::vector<std::int32_t>{MSG_OBJECT_DATA}));
    EXPECT_EQ(send->GetPosition(), 0) << "emptied either way";
    EXPECT_EQ(client->FrameCounter(), 0);
}

TEST_F(NetClient, WaitingObjectDataIsBoundedAndOnlyTheSendersRecordsWait) {
    CXqNetClient2* client = MakeClient("127.0.0.1", 1);
    client->AttachTransport(new RecordingTransport);
    auto receive = [&](const std::vector<std::uint8_t>& m) {
        client->Receive(reinterpret_cast<const SNetMsgHeader*>(m.data()));
    };
    // Empty messages carry nothing and never wait; a flood of small ones keeps the newest.
    for (int i = 0; i < 100000; ++i) receive(ObjectData(0));
    EXPECT_EQ(client->GetWaitingMessages(), 0);
    for (int i = 0; i < 3 * CXqNetClient2::kMaxWaitingMessages; ++i) receive(ObjectData(24));
    EXPECT_EQ(client->GetWaitingMessages(), CXqNetClient2::kMaxWaitingMessages);
    EXPECT_EQ(client->GetWaitingBytes(), 24 * CXqNetClient2::kMaxWaitingMessages);
    CNetStream stream;
    stream.SetMode(kNetLive);
    client->ReceiveObjectData(&stream);
    EXPECT_EQ(client->GetWaitingMessages(), 0);

    // Player 1 is the master (its computer opponents' add-mech records); player 2 is not.
    std::vector<std::uint8_t> list(12 + 85 * 2, 0);
    const std::int32_t head[3] = {MSG_PLAYER_LIST, static_cast<std::int32_t>(list.size()), 2};
    std::memcpy(list.data(), head, 12);
    SNetPlayerData players[2] = {MakeNetPlayerData("A"), MakeNetPlayerData("B")};
    players[0].iNumber = 1;
    players[0].bMaster = 1;
    players[1].iNumber = 2;
    std::memcpy(list.data() + 12, &players[0], 85);
    std::memcpy(list.data() + 97, &players[1], 85);
    receive(list);
    const struct {
        std::int32_t sender, netId, channel, kind;
        bool kept;
        std::int32_t source = -1;  // a damage record's source
    } rows[] = {
        {2, 0x02000001, 0, 2, true},    // its own object's delete
        {2, 0x01000001, 0, 2, false},   // another player's object
        {2, 0x01000001, 0, 3, false},   // a take-over under another's id
        {2, 0x01000001, 0, 6, true, 0x02000003},   // damage it dealt to another's object
        {2, 0x01000001, 0, 6, false, 0x03000003},  // damage it says a third player dealt
        {2, 0x01000001, 0, 6, false},               // damage from nothing of its own
        {2, 0x02000001, 0, 6, true, 0x03000003},   // its own object's damage, whoever dealt it
        {1, 0x01000005, 2, 1, true},    // the master's computer opponent
        {2, 0x02000005, 2, 1, false},   // a glider added by a player who is not the master
        {1, 0x01000000, 2, 2, false},   // a race record: only a recording holds one
        {0, 0x00000001, 0, 5, false},   // no sender stamped
        {7, 0x07000001, 9, 5, false},   // an unknown channel
    };
    for (const auto& r : rows) {
        std::vector<std::uint8_t> m = ObjectData(60, r.sender, r.netId, r.channel, r.kind);
        std::memcpy(m.data() + 16 + 20 + 21, &r.source, 4);
        receive(m);
        EXPECT_EQ(client->GetWaitingMessages(), r.kept ? 1 : 0) << std::hex << r.netId << " kind " << r.kind;
        client->ReceiveObjectData(&stream);
    }
}

// A peer flooding object data: when the waiting bound is reached its own oldest messages go,
// and in the frame its large ones; another player's small record (a finish) comes through.
TEST_F(NetClient, AFloodCostsOnlyTheFlooder) {
    CXqNetClient2* client = MakeClient("127.0.0.1", 1);
    client->AttachTransport(new RecordingTransport);
    auto receive = [&](const std::vector<std::uint8_t>& m) {
        client->Receive(reinterpret_cast<const SNetMsgHeader*>(m.data()));
    };
    receive(ObjectData(60, 2, 0x02000001));
    for (int i = 0; i < 10; ++i) receive(ObjectData(400000, 3, 0x03000001));
    EXPECT_GT(client->GetDroppedObjectBytes(), 0);
    CNetStream stream;
    stream.SetMode(kNetLive);
    client->ReceiveObjectData(&stream);
    bool honest = false;
    SNetHeader header;
    auto read = [&] {
        stream.GetData(0.0f);
        stream.GetFrameBuffer()->SetPosition(0);
        while (stream.LoadNetData(&header, nullptr)) honest |= header.iNetID == 0x02000001;
    };
    read();
    EXPECT_TRUE(honest) << "the other player's record was dropped with the flood";

    // A message larger than the frame buffer ahead of a small one: the small one is read.
    receive(ObjectData(1480000, 3, 0x03000001));
    receive(ObjectData(60, 2, 0x02000001));
    client->ReceiveObjectData(&stream);
    honest = false;
    read();
    EXPECT_TRUE(honest);
}

TEST_F(NetClient, AfterTheRaceTheMasterSetsUpAgain) {
    const struct {
        std::uint8_t master;
        std::vector<std::int32_t> sent;
        int state;
    } rows[] = {{1, {MSG_GAME_DATA, MSG_PLAYER_DATA}, 1}, {0, {MSG_PLAYER_DATA}, 2}};
    for (const auto& r : rows) {
        CXqNetClient2* client = MakeClient("127.0.0.1", 1);
        auto* transport = new RecordingTransport;
        client->AttachTransport(transport);
        SNetPlayerData own = client->GetOwnPlayer();
        own.bMaster = r.master;
        own.iNumber = 3;
        client->SetOwnPlayer(own);
        client->SendAfterRace();
        EXPECT_EQ(transport->sent, r.sent) << int(r.master);
        EXPECT_EQ(int(client->GetOwnPlayer().iState), r.state);
        if (r.master) {
            EXPECT_EQ(int(client->GetGameData().iServerState), kServerSetup);
        }
        EXPECT_EQ(CXqNetClient2::NetIDPrefix(own), 0x03000000);
        CXqNetClient2::Destroy();
    }
}

TEST_F(NetClient, APlayerWhoLeftIsOutOfTheListAtOnce) {
    // The server says a player is gone before it sends the new master its role and the new
    // list; a master counting its players between the two never counts the one who left.
    CXqNetClient2* client = MakeClient("127.0.0.1", 1);
    std::vector<std::uint8_t> list(12 + 3 * 85, 0);
    const std::int32_t head[3] = {MSG_PLAYER_LIST, static_cast<std::int32_t>(list.size()), 3};
    std::memcpy(list.data(), head, 12);
    for (int i = 0; i < 3; ++i) {
        SNetPlayerData p = MakeNetPlayerData(("P" + std::to_string(i + 1)).c_str());
        p.iNumber = i + 1;
        std::memcpy(list.data() + 12 + 85 * i, &p, 85);
    }
    std::vector<std::uint64_t> aligned((list.size() + 7) / 8);
    std::memcpy(aligned.data(), list.data(), list.size());
    client->Receive(reinterpret_cast<const SNetMsgHeader*>(aligned.data()));
    const struct {
        std::int32_t gone;
        std::vector<int> left;
    } rows[] = {{1, {2, 3}}, {7, {2, 3}}, {3, {2}}, {2, {}}};
    for (const auto& r : rows) {
        const SNetPlayerLeftMsg gone{{MSG_PLAYER_LEFT, 12}, r.gone};
        client->Receive(&gone.header);
        SNetPlayerData out[kNetMaxPlayers];
        const int n = client->GetPlayerList(out);
        std::vector<int> numbers;
        for (int i = 0; i < n; ++i) numbers.push_back(int(out[i].iNumber));  // packed: a copy, not a reference
        EXPECT_EQ(numbers, r.left) << r.gone;
    }
}

TEST_F(NetClient, RecordsFromThePeerAreChecked) {
    CXqNetClient2* client = MakeClient("127.0.0.1", 1);
    client->AttachTransport(new RecordingTransport);
    // A record whose number is no net-id prefix (1-255) fails the registration.
    for (std::int32_t number : {0, 256, -1}) {
        SNetPlayerDataMsg m = PlayerDataMsg("Bob", 0);
        m.data.iNumber = number;
        client->Receive(&m.header);
        EXPECT_STREQ(client->GetOwnPlayer().szName, "") << number;
    }
    // A list that claims 9 players never reaches the list.
    std::vector<std::uint8_t> list(12 + 85 * 9, 0);
    const std::int32_t head[3] = {MSG_PLAYER_LIST, static_cast<std::int32_t>(list.size()), 9};
    std::memcpy(list.data(), head, 12);
    client->Receive(reinterpret_cast<const SNetMsgHeader*>(list.data()));
    EXPECT_FALSE(client->TakePlayerListReceived());
    // Unterminated names are cut.
    SNetPlayerDataMsg m = PlayerDataMsg("", 0);
    std::memset(m.data.szName, 'z', sizeof(m.data.szName));
    m.data.iNumber = 2;
    client->Receive(&m.header);
    EXPECT_EQ(std::strlen(client->GetOwnPlayer().szName), 31u);
}
