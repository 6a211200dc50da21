// A hostile peer against the race server and against the game's client: damaged sizes and
// counts, unterminated strings, half frames then silence, floods. Neither may crash, hang or
// write an unbounded log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "engine/InterfaceRegistry.h"
#include "engine/OptionsManager.h"
#include "game/NetClientDP.h"
#include "game/RegisterInterfaces.h"
#include "game/XqNetClient2.h"
#include "platform/WinTime.h"
#include "support/NetTestPeer.h"
#include "support/TestSupport.h"

using namespace testsupport;
using namespace platform::net;

namespace {

std::vector<std::uint8_t> Bytes(std::int32_t id, std::int32_t size, std::size_t n, std::int32_t third = 0) {
    std::vector<std::uint8_t> m(std::max<std::size_t>(n, 12), 0xEE);
    std::memcpy(m.data(), &id, 4);
    std::memcpy(m.data() + 4, &size, 4);
    std::memcpy(m.data() + 8, &third, 4);
    m.resize(n);
    return m;
}

bool WaitFor(const std::function<bool()>& done, int waitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        WaitReadable(-1, 2);
    }
    return done();
}

}  // namespace

TEST(HostilePeer, ServerSurvivesDamagedMessages) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    RawPeer bad, good;
    ASSERT_TRUE(bad.Connect(server.Address()) && bad.Register("Bad"));
    ASSERT_TRUE(good.Connect(server.Address()) && good.Register("Good"));
    const SNetRefusalStats before = GetNetRefusalStats();
    const std::vector<std::vector<std::uint8_t>> attacks = {
        Bytes(MSG_PLAYER_LIST, 12 + 85 * 9, 12 + 85 * 9, 9),  // a list from a client, 9 players
        Bytes(MSG_PLAYER_LIST, 12, 12, -1),
        Bytes(MSG_OBJECT_DATA, 116, 116, 0),                  // length field says 0xEEEEEEEE
        Bytes(MSG_CHAT, 295, 295),
        Bytes(MSG_PLAYER_DATA, 93, 92),
        Bytes(MSG_SESSION_TERMINATED, 8, 8),                  // only the transport makes it
        Bytes(0x7777, 8, 8),
        Bytes(MSG_CHAT, 296, 296),                            // unterminated name and text
    };
    for (int round = 0; round < 50; ++round)
        for (const auto& attack : attacks) ASSERT_TRUE(bad.SendMessage(attack.data(), attack.size()));
    // The good player still gets answers, and the chat it sees is cut at its fields.
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(good.WaitMessage(MSG_CHAT, &got));
    const auto* chat = reinterpret_cast<const SNetChatMsg*>(got.data());
    EXPECT_EQ(std::strlen(chat->szText), 255u);
    const SNetMsgHeader ask{MSG_GET_GAME_DATA, 8};
    ASSERT_TRUE(good.SendMessage(&ask, 8));
    EXPECT_TRUE(good.WaitMessage(MSG_GAME_DATA));
    const SNetRefusalStats after = GetNetRefusalStats();
    EXPECT_GE(after.iSeen - before.iSeen, 300);
    EXPECT_LE(after.iLogged - before.iLogged, 20) << "refusals are logged at a bounded rate";
}

TEST(HostilePeer, ServerCutsOversizedHalfAndSilentPeers) {
    platform::FakeClock clock;
    clock.counter = 5000 * clock.frequency;
    platform::SetClock(&clock);
    {
        ServerThread server;
        ASSERT_TRUE(server.Ok());
        // An oversized frame ends the connection at its length, before its bytes come.
        RawPeer huge;
        ASSERT_TRUE(huge.Connect(server.Address()) && huge.Register("Huge"));
        const std::uint32_t length = kNetMaxFrame + 1;
        ASSERT_TRUE(huge.SendBytes(&length, 4));
        EXPECT_TRUE(huge.WaitClosed());
        // No connect frame at all.
        RawPeer rude;
        ASSERT_TRUE(rude.Connect(server.Address(), false));
        const SNetMsgHeader ask{MSG_GET_GAME_DATA, 8};
        ASSERT_TRUE(rude.SendMessage(&ask, 8));
        EXPECT_TRUE(rude.WaitClosed());
        // Half a frame, then silence: cut once the silence is long enough, and the others go on.
        RawPeer half, good;
        ASSERT_TRUE(half.Connect(server.Address()) && half.Register("Half"));
        ASSERT_TRUE(good.Connect(server.Address()) && good.Register("Good"));
        const std::uint8_t part[7] = {100, 0, 0, 0, kFrameGame, 1, 0};
        ASSERT_TRUE(half.SendBytes(part, sizeof(part)));
        ASSERT_TRUE(good.SendMessage(&ask, 8));
        ASSERT_TRUE(good.WaitMessage(MSG_GAME_DATA));
        clock.AdvanceSeconds(kNetSilenceSeconds + 1.0);
        EXPECT_TRUE(half.WaitClosed());
    }
    platform::SetClock(nullptr);
}

TEST(HostilePeer, ServerFloodDropsRelaysForASlowReader) {
    // What one player sends the others, object data or chat, several times the cut-off bound
    // at a player who never reads: its share is dropped past the relay bound, it is never cut
    // off for the flooder's sake, and the server keeps answering the flooder.
    SNetChatMsg chat{};
    chat.header = {MSG_CHAT, 296};
    std::snprintf(chat.szText, sizeof(chat.szText), "%s", std::string(200, 'y').c_str());
    std::vector<std::uint8_t> objects(16 + 60000, 1);
    const SNetObjectDataHead head{{MSG_OBJECT_DATA, 16 + 60000}, 0, 60000};
    std::memcpy(objects.data(), &head, 16);
    const struct {
        const char* what;
        const void* message;
        std::size_t size;
    } rows[] = {{"object data", objects.data(), objects.size()}, {"chat", &chat, sizeof(chat)}};
    for (const auto& r : rows) {
        ServerThread server;
        ASSERT_TRUE(server.Ok());
        RawPeer flood, sleeper;
        ASSERT_TRUE(flood.Connect(server.Address()) && flood.Register("Flood"));
        ASSERT_TRUE(sleeper.Connect(server.Address()) && sleeper.Register("Sleeper"));
        const std::size_t count = 3 * CRaceServer::kMaxBacklog / r.size;
        for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(flood.SendMessage(r.message, r.size)) << r.what << i;
        const SNetMsgHeader ask{MSG_GET_GAME_DATA, 8};
        ASSERT_TRUE(flood.SendMessage(&ask, 8));
        EXPECT_TRUE(flood.WaitMessage(MSG_GAME_DATA)) << r.what;
        // The sleeper wakes: what was kept for it comes, then the answer to its own question.
        ASSERT_TRUE(sleeper.SendMessage(&ask, 8));
        EXPECT_TRUE(sleeper.WaitMessage(MSG_GAME_DATA)) << r.what << ": cut off";
    }
}

namespace {

// A fake server for the client: accepts one connection and plays a script.
class FakeServer {
public:
    FakeServer() {
        SSocketAddress a;
        ResolveAddress("127.0.0.1", 0, a);
        listener = TcpListen(a);
        LocalAddress(listener, a);
        port = a.Port();
        udp = UdpOpen(a);
    }
    ~FakeServer() {
        if (thread.joinable()) thread.join();
        CloseSocket(peer);
        CloseSocket(listener);
        CloseSocket(udp);
    }
    // Answers the host search, accepts, then runs the script on the connection.
    void Run(std::function<void(int fd)> script) {
        thread = std::thread([this, script] {
            std::uint8_t buffer[64];
            SSocketAddress from;
            if (ReceiveFrom(udp, buffer, sizeof(buffer), 5000, &from) < static_cast<long>(sizeof(SNetEnumQuery))) return;
            SNetEnumQuery query;
            std::memcpy(&query, buffer, sizeof(query));
            SNetEnumAnswerHead head{};
            std::memcpy(head.magic, kEnumAnswerMagic, 4);
            std::memcpy(head.appGuid, query.appGuid, 16);
            head.uNonce = query.uNonce;
            head.iMaxPlayers = 8;
            head.iTcpPort = port;
            SendTo(udp, &head, sizeof(head), from);
            peer = TcpAccept(listener, 5000);
            if (peer < 0) return;
            std::uint8_t connect[64];
            ReceiveSome(peer, connect, 5 + 16, 5000);
            std::vector<std::uint8_t> accept;
            const std::int32_t id = 1;
            AppendNetFrame(accept, kFrameAccept, &id, 4);
            SendAll(peer, accept.data(), accept.size(), 1000);
            script(peer);
        });
    }
    int listener = -1, udp = -1, peer = -1, port = 0;
    std::thread thread;
};

class HostileServer : public ::testing::Test {
protected:
    void SetUp() override {
        ResetInterfaceRegistry();
        RegisterInterfaceFactory(&g_iSlot_INetClient, CreateNetClientDP, "IGUID_INetClient");
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        WriteFile(dir.Path() / "cfg.ini", "[NET]\nHOST=127.0.0.1\n");
    }
    void TearDown() override {
        CXqNetClient2::Destroy();
        platform::SetClock(nullptr);
        g_OptionsManager.SetIniPath(nullptr);
    }
    CXqNetClient2* Connected(FakeServer& fake) {
        g_OptionsManager.SetInt("PORT", fake.port, "NET");
        CXqNetClient2* client = CXqNetClient2::Create();
        EXPECT_TRUE(client->Init());
        EXPECT_EQ(client->FindHosts(), 1);
        EXPECT_TRUE(client->Connect(0));
        return client;
    }
    TempDir dir{"hostile"};
    platform::FakeClock clock;  // outlives the client's threads
};

}  // namespace

TEST_F(HostileServer, DamagedMessagesNeverReachTheRecords) {
    FakeServer fake;
    fake.Run([](int fd) {
        std::vector<std::uint8_t> out;
        auto game = [&](const std::vector<std::uint8_t>& m) { AppendNetFrame(out, kFrameGame, m.data(), m.size()); };
        game(Bytes(MSG_PLAYER_LIST, 12 + 85 * 9, 12 + 85 * 9, 9));
        game(Bytes(MSG_PLAYER_LIST, 12, 12, -3));
        game(Bytes(MSG_PLAYER_DATA, 93, 94));
        game(Bytes(MSG_OBJECT_DATA, 20, 20, 0));
        SNetPlayerDataMsg record;
        std::memset(&record, 'q', sizeof(record));
        record.header = {MSG_PLAYER_DATA, 93};
        record.data.iNumber = 4;
        const auto* r = reinterpret_cast<const std::uint8_t*>(&record);
        game(std::vector<std::uint8_t>(r, r + sizeof(record)));
        // Frames of unknown kinds, a gone frame of the wrong size, then the end twice.
        AppendNetFrame(out, 99, "x", 1);
        AppendNetFrame(out, kFrameGone, "ab", 2);
        AppendNetFrame(out, kFrameEnd, nullptr, 0);
        AppendNetFrame(out, kFrameEnd, nullptr, 0);
        SendAll(fd, out.data(), out.size(), 1000);
    });
    CXqNetClient2* client = Connected(fake);
    ASSERT_TRUE(WaitFor([&] { return client->SessionEnded(); }));
    EXPECT_FALSE(client->TakePlayerListReceived());
    const SNetPlayerData own = client->GetOwnPlayer();
    EXPECT_EQ(int(own.iNumber), 4);
    EXPECT_EQ(std::strlen(own.szName), 31u);
    EXPECT_TRUE(client->TakeSessionEnded());
    EXPECT_FALSE(client->TakeSessionEnded()) << "ended once";
}

TEST_F(HostileServer, OversizedFrameEndsTheSession) {
    FakeServer fake;
    fake.Run([](int fd) {
        const std::uint32_t length = 0x7FFFFFFF;
        SendAll(fd, &length, 4, 1000);
    });
    CXqNetClient2* client = Connected(fake);
    EXPECT_TRUE(WaitFor([&] { return client->SessionEnded(); }));
}

TEST_F(HostileServer, HalfFrameThenSilenceEndsTheSession) {
    clock.counter = 100 * clock.frequency;
    platform::SetClock(&clock);
    std::atomic<bool> sent{false};
    FakeServer fake;
    fake.Run([&sent](int fd) {
        const std::uint8_t part[6] = {50, 0, 0, 0, kFrameGame, 1};
        SendAll(fd, part, sizeof(part), 1000);
        sent = true;
    });
    CXqNetClient2* client = Connected(fake);
    ASSERT_TRUE(WaitFor([&] { return sent.load(); }));
    EXPECT_FALSE(client->SessionEnded());
    clock.AdvanceSeconds(kNetSilenceSeconds + 1.0);
    EXPECT_TRUE(WaitFor([&] { return client->SessionEnded(); }));
}

TEST_F(HostileServer, AServerThatNeverReadsCannotBlockTheGame) {
    std::atomic<bool> done{false};
    FakeServer fake;
    fake.Run([&done](int) {
        for (int i = 0; i < 1000 && !done; ++i) WaitReadable(-1, 5);
    });
    CXqNetClient2* client = Connected(fake);
    auto* dp = dynamic_cast<CNetClientDP*>(client->GetTransport());
    ASSERT_NE(dp, nullptr);
    std::vector<std::uint8_t> data(16 + 500000, 3);
    const SNetObjectDataHead head{{MSG_OBJECT_DATA, 16 + 500000}, 0, 500000};
    std::memcpy(data.data(), &head, 16);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i) dp->Send(reinterpret_cast<const SNetMsgHeader*>(data.data()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "sends never wait";
    EXPECT_GT(dp->GetDroppedObjectData(), 0);
    done = true;
}

// A server that never echoes the time sync would hold a connecting worker for ten rounds of a
// second; the client's CancelWaits ends the transport's wait too.
TEST_F(HostileServer, CancelEndsASyncWithAServerThatNeverAnswers) {
    std::atomic<bool> done{false};
    FakeServer fake;
    fake.Run([&done](int) {
        for (int i = 0; i < 2000 && !done; ++i) WaitReadable(-1, 5);
    });
    CXqNetClient2* client = Connected(fake);
    std::atomic<bool> returned{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        client->SyncTime();
        returned = true;
    });
    WaitReadable(-1, 50);
    client->CancelWaits();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "ten silent rounds take 10 s";
    done = true;
}
