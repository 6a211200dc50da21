// Who the race server lets in and speaks for: numbers at registration, the registration
// deadline and the caps on sockets that never register (squatters go, a waiting client stays), names (unique, escaped in the output),
// object data and chat from registered players only, refused states and the host search's
// answer size.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/OutputText.h"
#include "game/XqNetClient2.h"
#include "platform/WinTime.h"
#include "support/NetTestPeer.h"

using namespace testsupport;
using namespace platform::net;

TEST(ServerAdmission, SquattersNeverLockPlayersOut) {
    platform::FakeClock clock;
    clock.counter = 5000 * clock.frequency;
    platform::SetClock(&clock);
    {
        ServerThread server;
        ASSERT_TRUE(server.Ok());
        // Sockets that connect and only keep alive: no number, at most a few at a time.
        const int cap = CRaceServer::kMaxUnregisteredPerAddress;
        std::vector<std::unique_ptr<RawPeer>> squatters;
        for (int i = 0; i < cap; ++i) {
            squatters.push_back(std::make_unique<RawPeer>());
            ASSERT_TRUE(squatters.back()->Connect(server.Address())) << i;
            EXPECT_EQ(squatters.back()->Id(), 0) << "no number before the registration";
            ASSERT_TRUE(squatters.back()->SendFrame(kFrameAlive, nullptr, 0));
        }
        // Once they have waited out their grace, players coming push the oldest out.
        clock.AdvanceSeconds(CRaceServer::kRegisterGraceSeconds);
        RawPeer a, b;
        SNetPlayerData ra, rb;
        ASSERT_TRUE(a.Connect(server.Address()) && a.Register("A", &ra));
        ASSERT_TRUE(b.Connect(server.Address()) && b.Register("B", &rb));
        EXPECT_EQ(int(ra.iNumber), 1);
        EXPECT_EQ(int(rb.iNumber), 2);
        EXPECT_TRUE(squatters[0]->WaitClosed()) << "A's place at the cap";
        // Keep-alives do not register: past the deadline every squatter is closed.
        for (int i = 0; i < 3; ++i) {
            clock.AdvanceSeconds(CRaceServer::kRegisterSeconds / 2.0);
            for (auto& s : squatters) s->SendFrame(kFrameAlive, nullptr, 0);
            ASSERT_TRUE(a.SendFrame(kFrameAlive, nullptr, 0));
            ASSERT_TRUE(b.SendFrame(kFrameAlive, nullptr, 0));
        }
        for (auto& s : squatters) EXPECT_TRUE(s->WaitClosed());
        // The lists pushed at the joins come first; the one asked for last has both players.
        const SNetMsgHeader ask{MSG_GET_PLAYER_LIST, 8};
        ASSERT_TRUE(a.SendMessage(&ask, 8));
        std::int32_t count = 0;
        for (int i = 0; i < 3 && count != 2; ++i) {
            std::vector<std::uint8_t> list;
            ASSERT_TRUE(a.WaitMessage(MSG_PLAYER_LIST, &list));
            std::memcpy(&count, list.data() + 8, 4);
        }
        EXPECT_EQ(count, 2);
    }
    platform::SetClock(nullptr);
}

// Squatters from 16 addresses, 20 sockets a second in all, every place within its grace: an
// honest newcomer from an address of its own still gets a place and registers, and the
// squatters never take it back.
TEST(ServerAdmission, SquattersFromManyAddressesLeaveANewcomerAPlace) {
    platform::FakeClock clock;
    clock.counter = 5000 * clock.frequency;
    platform::SetClock(&clock);
    {
        ServerThread server;
        ASSERT_TRUE(server.Ok());
        std::vector<std::unique_ptr<RawPeer>> squatters;
        int next = 0;
        auto squat = [&](int count) {
            for (int i = 0; i < count; ++i, ++next) {
                squatters.push_back(std::make_unique<RawPeer>());
                const std::string from = "127.0.0." + std::to_string(2 + next % 16);
                squatters.back()->ConnectFrom(from.c_str(), server.Address());
                clock.AdvanceSeconds(0.05);
            }
        };
        squat(60);
        EXPECT_EQ(server.server.GetUnregisteredCount(), CRaceServer::kMaxUnregistered);
        for (const char* honest : {"127.0.0.1", "127.0.0.99"}) {
            RawPeer player;
            ASSERT_TRUE(player.ConnectFrom(honest, server.Address())) << honest;
            squat(10);  // half a second of squatting while it registers
            SNetPlayerData record;
            ASSERT_TRUE(player.Register(honest, &record)) << honest;
            EXPECT_GE(int(record.iNumber), 1) << honest;
            squat(20);
            EXPECT_TRUE(player.SendFrame(kFrameAlive, nullptr, 0)) << "still in after more squatting";
        }
    }
    platform::SetClock(nullptr);
}

TEST(ServerAdmission, ConnectFloodNeverPushesOutAWaitingClient) {
    platform::FakeClock clock;
    clock.counter = 5000 * clock.frequency;
    platform::SetClock(&clock);
    {
        ServerThread server;
        ASSERT_TRUE(server.Ok());
        const int cap = CRaceServer::kMaxUnregisteredPerAddress;
        // A client between its connect and its registration, then a flood from its address in
        // the same instant: the flood fills the address's cap and the rest is refused at once.
        RawPeer honest;
        ASSERT_TRUE(honest.Connect(server.Address()));
        std::vector<std::unique_ptr<RawPeer>> flood;
        int admitted = 0;
        for (int i = 0; i < 3 * cap; ++i) {
            flood.push_back(std::make_unique<RawPeer>());
            admitted += flood.back()->Connect(server.Address());
        }
        EXPECT_EQ(admitted, cap - 1);
        SNetPlayerData record;
        ASSERT_TRUE(honest.Register("Honest", &record));
        EXPECT_EQ(int(record.iNumber), 1);
        EXPECT_TRUE(server.WaitLine("join 1 name \"Honest\""));
        // Its registration freed its place: one more from the flood gets in, then none.
        RawPeer next, over;
        EXPECT_TRUE(next.Connect(server.Address()));
        EXPECT_FALSE(over.Connect(server.Address()));
    }
    platform::SetClock(nullptr);
}

TEST(ServerAdmission, UnregisteredSocketsSpeakForNobody) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    RawPeer a, b, stranger;
    ASSERT_TRUE(a.Connect(server.Address()) && a.Register("A"));
    ASSERT_TRUE(b.Connect(server.Address()) && b.Register("B"));
    ASSERT_TRUE(stranger.Connect(server.Address()));
    SNetChatMsg chat{};
    chat.header = {MSG_CHAT, 296};
    std::snprintf(chat.szName, sizeof(chat.szName), "A");
    std::snprintf(chat.szText, sizeof(chat.szText), "forged");
    std::vector<std::uint8_t> data(16 + 40, 0);
    const SNetObjectDataHead head{{MSG_OBJECT_DATA, 56}, 1, 40};
    std::memcpy(data.data(), &head, 16);
    ASSERT_TRUE(stranger.SendMessage(&chat, sizeof(chat)));
    ASSERT_TRUE(stranger.SendMessage(data.data(), data.size()));
    // Then a registered player's own line, which is the first chat B sees.
    std::snprintf(chat.szText, sizeof(chat.szText), "honest");
    std::snprintf(chat.szName, sizeof(chat.szName), "B");
    ASSERT_TRUE(a.SendMessage(&chat, sizeof(chat)));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(b.WaitMessage(MSG_CHAT, &got));
    const auto* line = reinterpret_cast<const SNetChatMsg*>(got.data());
    EXPECT_STREQ(line->szText, "honest");
    EXPECT_STREQ(line->szName, "A") << "under the registered name";
    EXPECT_EQ(b.Seen(MSG_OBJECT_DATA), 0);
}

TEST(ServerAdmission, NamesAreUniqueAndEscapedAndStatesChecked) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    RawPeer a, b, c, forger;
    SNetPlayerData ra, rb, rc, rf;
    ASSERT_TRUE(a.Connect(server.Address()) && a.Register("Racer", &ra));
    ASSERT_TRUE(b.Connect(server.Address()) && b.Register("Racer", &rb));
    ASSERT_TRUE(c.Connect(server.Address()) && c.Register("Racer", &rc));
    EXPECT_STREQ(ra.szName, "Racer");
    EXPECT_STREQ(rb.szName, "Racer (2)");
    EXPECT_STREQ(rc.szName, "Racer (3)");
    // A name that would forge output lines stays on its own line, escaped.
    ASSERT_TRUE(forger.Connect(server.Address()) && forger.Register("x\"\nleave 1\nstate 5\x7f", &rf));
    EXPECT_TRUE(server.WaitLine("join 4 name \"x\\\"\\x0Aleave 1\\x0Astate 5\\x7F\""));
    for (const std::string& l : server.Lines()) EXPECT_NE(l, "leave 1");
    // A name that fills its field is cut at a character's boundary, with and without the
    // number that makes it unique: 16 two-byte letters give 15, and 13 beside " (2)".
    SNetPlayerDataMsg wide = PlayerDataMsg("x", 0);
    for (int i = 0; i < 16; ++i) std::memcpy(wide.data.szName + 2 * i, "\xD1\x8F", 2);
    RawPeer w1, w2;
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(w1.Connect(server.Address()) && w1.SendMessage(&wide, sizeof(wide)) &&
                w1.WaitMessage(MSG_PLAYER_DATA, &reply));
    SNetPlayerDataMsg given;
    std::memcpy(&given, reply.data(), sizeof(given));
    std::string letters;
    for (int i = 0; i < 15; ++i) letters += "\xD1\x8F";
    EXPECT_EQ(std::string(given.data.szName), letters);
    ASSERT_TRUE(w2.Connect(server.Address()) && w2.SendMessage(&wide, sizeof(wide)) &&
                w2.WaitMessage(MSG_PLAYER_DATA, &reply));
    std::memcpy(&given, reply.data(), sizeof(given));
    EXPECT_EQ(std::string(given.data.szName), letters.substr(0, 26) + " (2)");
    // Bytes that are not UTF-8 (a code page's letters) keep the byte cut.
    const struct {
        const char* text;
        std::size_t max, keep;
    } cuts[] = {{"abc", 2, 2}, {"a\xD1\x8F", 2, 1}, {"\xE2\x82\xAC\xE2\x82\xAC", 5, 3},
                {"\xC8\xE2\xE0\xED", 3, 3}, {"ab", 5, 2}};
    for (const auto& c : cuts) EXPECT_EQ(CharacterCutLength(c.text, std::strlen(c.text), c.max), c.keep) << c.text;
    // A game state outside the states is refused; a known one is taken.
    const struct {
        std::int32_t state;
        std::int32_t after;
    } rows[] = {{99, kServerReady}, {-2, kServerReady}, {kServerSetup, kServerSetup}, {7, kServerSetup}};
    for (const auto& r : rows) {
        SNetGameDataMsg game{{MSG_GAME_DATA, 68}, MakeNetGameData()};
        game.data.iServerState = r.state;
        ASSERT_TRUE(a.SendMessage(&game, sizeof(game)));
        const SNetMsgHeader ask{MSG_GET_GAME_DATA, 8};
        ASSERT_TRUE(a.SendMessage(&ask, 8));
        std::vector<std::uint8_t> got;
        ASSERT_TRUE(a.WaitMessage(MSG_GAME_DATA, &got));
        SNetGameDataMsg m;
        std::memcpy(&m, got.data(), sizeof(m));
        EXPECT_EQ(m.data.iServerState, r.after) << r.state;
    }
    // Player states outside the game's are refused too: the record stays as it was.
    SNetPlayerDataMsg odd = PlayerDataMsg("Racer", 77);
    ASSERT_TRUE(b.SendMessage(&odd, sizeof(odd)));
    const SNetMsgHeader askOwn{MSG_GET_PLAYER_DATA, 8};
    ASSERT_TRUE(b.SendMessage(&askOwn, 8));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(b.WaitMessage(MSG_PLAYER_DATA, &got));
    SNetPlayerDataMsg own;
    std::memcpy(&own, got.data(), sizeof(own));
    const std::int32_t state = own.data.iState;
    EXPECT_EQ(state, 0);
    EXPECT_STREQ(own.data.szName, "Racer (2)");
}

TEST(ServerAdmission, HostSearchAnswerNeverLargerThanTheQuery) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    SSocketAddress local;
    ASSERT_TRUE(ResolveAddress("127.0.0.1", 0, local));
    const int fd = UdpOpen(local);
    ASSERT_GE(fd, 0);
    // A bare query, one of the answer head's size and one padded as the game pads it: the
    // first gets nothing, the others no more bytes than they brought.
    const std::size_t sizes[] = {sizeof(SNetEnumQuery), sizeof(SNetEnumAnswerHead), kEnumQuerySize};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SNetEnumQuery query;
        std::memcpy(query.magic, kEnumQueryMagic, 4);
        std::memcpy(query.appGuid, CXqNetClient2::kApplicationId, 16);
        query.uNonce = i;
        std::vector<std::uint8_t> q(sizes[i], 0);
        std::memcpy(q.data(), &query, sizeof(query));
        ASSERT_TRUE(SendTo(fd, q.data(), q.size(), server.Address()));
    }
    for (std::uint32_t expected = 1; expected < 3; ++expected) {
        std::uint8_t buffer[1024];
        SSocketAddress from;
        const long n = ReceiveFrom(fd, buffer, sizeof(buffer), 5000, &from);
        ASSERT_GT(n, 0) << expected;
        SNetEnumAnswerHead head;
        std::vector<std::uint8_t> answer;
        ASSERT_TRUE(ParseEnumAnswer(buffer, static_cast<std::size_t>(n), head, answer));
        EXPECT_EQ(head.uNonce, expected) << "the bare query got no answer";
        EXPECT_LE(static_cast<std::size_t>(n), sizes[expected]);
        EXPECT_EQ(head.iTcpPort, server.Port());
    }
    CloseSocket(fd);
}
