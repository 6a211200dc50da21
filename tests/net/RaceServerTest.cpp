// The race server against raw peers: registration, the master's hand-over, the pushes of
// start, cancel and the 6 -> 5 hold, relays, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/WinTime.h"
#include "support/NetTestPeer.h"

using namespace testsupport;

namespace {

// Takes a complete MSG_GAME_DATA message, header included; the length is not checked here, so a
// shorter buffer would be read past its end. The copy avoids reading the struct in place from a
// byte buffer.
std::int32_t StateOf(const std::vector<std::uint8_t>& gameDataMsg) {
    SNetGameDataMsg m;
    std::memcpy(&m, gameDataMsg.data(), sizeof(m));
    return m.data.iServerState;
}

}  // namespace

// The peers join strictly one after another, which is what makes the numbers 1, 2 and 3
// predictable.
TEST(RaceServer, RegistrationAndMasterHandOver) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    RawPeer a, b, c;
    SNetPlayerData ra, rb, rc;
    ASSERT_TRUE(a.Connect(server.Address()) && a.Register("A", &ra));
    ASSERT_TRUE(b.Connect(server.Address()) && b.Register("B", &rb));
    ASSERT_TRUE(c.Connect(server.Address()) && c.Register("C", &rc));
    EXPECT_EQ(int(ra.iNumber), 1);
    EXPECT_EQ(int(rb.iNumber), 2);
    EXPECT_EQ(int(rc.iNumber), 3);
    // The sum shows that there is exactly one master, the next line that it is the first to
    // register.
    EXPECT_EQ(ra.bMaster + rb.bMaster + rc.bMaster, 1);
    EXPECT_EQ(ra.bMaster, 1);
    // The master leaves: the oldest left (B) is told it is the master now; C hears who went.
    a.Close();
    std::vector<std::uint8_t> record;
    ASSERT_TRUE(b.WaitMessage(MSG_PLAYER_DATA, &record));
    SNetPlayerDataMsg m;
    std::memcpy(&m, record.data(), sizeof(m));
    EXPECT_EQ(m.data.bMaster, 1);
    // D can only be given number 1 once A is gone, so the departure is awaited before D connects.
    EXPECT_TRUE(server.WaitLine("leave 1"));
    // The freed number goes to the next player.
    RawPeer d;
    SNetPlayerData rd;
    ASSERT_TRUE(d.Connect(server.Address()) && d.Register("D", &rd));
    // The free number 1 is used again rather than 4 being handed out. Being master does not come
    // with the number: B keeps that role, and D's flag is 0.
    EXPECT_EQ(int(rd.iNumber), 1);
    EXPECT_EQ(rd.bMaster, 0);
    EXPECT_TRUE(server.WaitLine("join 1 name \"D\""));
}

// Each wait for MSG_GAME_DATA takes the next such message on that connection. Every push therefore
// needs its own wait, or a later check would read an older state.
TEST(RaceServer, StartCancelAndTheHoldAtSix) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    RawPeer master, other;
    ASSERT_TRUE(master.Connect(server.Address()) && master.Register("M"));
    ASSERT_TRUE(other.Connect(server.Address()) && other.Register("O"));
    std::vector<std::uint8_t> got;
    const SNetMsgHeader start{MSG_START_GAME, 8}, cancel{MSG_CANCEL_GAME, 8};

    // Start and cancel reach everyone.
    ASSERT_TRUE(master.SendMessage(&start, 8));
    // The wait is on the other player's connection, which sent nothing, so the state can only have
    // come as a push.
    ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &got));
    EXPECT_EQ(StateOf(got), kServerBegun);
    ASSERT_TRUE(master.SendMessage(&cancel, 8));
    ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &got));
    EXPECT_EQ(StateOf(got), kServerReady);

    // Playing (5) once every player holds at 6, not before.
    ASSERT_TRUE(master.SendMessage(&start, 8));
    ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &got));
    SNetPlayerDataMsg six = PlayerDataMsg("M", 6);
    ASSERT_TRUE(master.SendMessage(&six, sizeof(six)));
    // Two connections have no order between them. Waiting here for the record that comes back
    // keeps the question below from overtaking the master's 6, in which case the check would prove
    // nothing.
    ASSERT_TRUE(master.WaitMessage(MSG_PLAYER_DATA));
    const SNetMsgHeader ask{MSG_GET_GAME_DATA, 8};
    // No push is due while one player is missing, so the state has to be asked for.
    ASSERT_TRUE(other.SendMessage(&ask, 8));
    ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &got));
    EXPECT_EQ(StateOf(got), kServerBegun) << "one player still on its way";
    six = PlayerDataMsg("O", 6);
    ASSERT_TRUE(other.SendMessage(&six, sizeof(six)));
    // This time nobody asks: the second 6 completes the set and the server pushes the new state
    // itself.
    ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &got));
    EXPECT_EQ(StateOf(got), kServerPlaying);
    EXPECT_TRUE(server.WaitLine("state 5"));
}

// The fake clock is set before the server thread starts and taken away only after the inner block
// has ended the server, so the server runs on one clock throughout, and the clock outlives it.
TEST(RaceServer, StartsByItselfTenSecondsAfterTheStart) {
    platform::FakeClock clock;
    clock.counter = 1000 * clock.frequency;
    platform::SetClock(&clock);
    {
        ServerThread server;
        ASSERT_TRUE(server.Ok());
        RawPeer master;
        ASSERT_TRUE(master.Connect(server.Address()) && master.Register("M"));
        const SNetMsgHeader start{MSG_START_GAME, 8};
        std::vector<std::uint8_t> got;
        ASSERT_TRUE(master.SendMessage(&start, 8));
        // The begun state has to arrive before the clock moves; otherwise the start could be
        // handled after the jump and its ten seconds would still lie ahead.
        ASSERT_TRUE(master.WaitMessage(MSG_GAME_DATA, &got));
        EXPECT_EQ(StateOf(got), kServerBegun);
        clock.AdvanceSeconds(10.0);
        // The master never reports state 6, so only the elapsed time can bring the playing state.
        // Exactly 10.0 seconds are enough.
        ASSERT_TRUE(master.WaitMessage(MSG_GAME_DATA, &got));
        EXPECT_EQ(StateOf(got), kServerPlaying);
    }
    platform::SetClock(nullptr);
}

// A master cycling cancel and start through the countdown: a few changes go through, then the
// countdown stands and the server plays by itself at the hold's end.
TEST(RaceServer, AMasterCyclingTheCountdownCannotHoldTheStart) {
    platform::FakeClock clock;
    clock.counter = 1000 * clock.frequency;
    platform::SetClock(&clock);
    {
        ServerThread server;
        ASSERT_TRUE(server.Ok());
        RawPeer master;
        ASSERT_TRUE(master.Connect(server.Address()) && master.Register("M"));
        const SNetMsgHeader start{MSG_START_GAME, 8}, cancel{MSG_CANCEL_GAME, 8}, ask{MSG_GET_PLAYER_DATA, 8};
        ASSERT_TRUE(master.SendMessage(&start, 8));
        // The clock stands still during the loop, so all ten rounds fall within the same
        // countdown.
        for (int i = 0; i < 10; ++i) {
            SNetGameDataMsg game{{MSG_GAME_DATA, 68}, MakeNetGameData()};
            game.data.iServerState = kServerSetup;
            ASSERT_TRUE(master.SendMessage(&cancel, 8) && master.SendMessage(&game, sizeof(game)) &&
                        master.SendMessage(&start, 8));
        }
        // The question goes last on the same connection, behind 31 other messages. Its answer
        // shows that the rounds have been worked through and the output lines can be counted.
        ASSERT_TRUE(master.SendMessage(&ask, 8) && master.WaitMessage(MSG_PLAYER_DATA));
        const std::vector<std::string> lines = server.Lines();
        // Whole lines are compared. Ten cancels are sent, so the count shows a limit only while
        // kCountdownChanges is below 10.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "state 0"), CRaceServer::kCountdownChanges)
            << "the cancels a countdown allows, then none";
        EXPECT_EQ(lines.back(), "state 3") << "the countdown stands";
        // Time has not moved since the first start, so one step of the full hold reaches its end.
        clock.AdvanceSeconds(CRaceServer::kStartHoldSeconds);
        EXPECT_TRUE(server.WaitLine("state 5"));
    }
    platform::SetClock(nullptr);
}

TEST(RaceServer, RelaysAndEchoes) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    RawPeer a, b;
    ASSERT_TRUE(a.Connect(server.Address()) && a.Register("A"));
    ASSERT_TRUE(b.Connect(server.Address()) && b.Register("B"));
    std::vector<std::uint8_t> data(16 + 100, 7);
    // The size 116 is the 16-byte head plus 100 bytes of payload. The sender is sent as 0, which
    // the server has to replace.
    const SNetObjectDataHead head{{MSG_OBJECT_DATA, 116}, 0, 100};
    std::memcpy(data.data(), &head, 16);
    ASSERT_TRUE(a.SendMessage(data.data(), data.size()));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(b.WaitMessage(MSG_OBJECT_DATA, &got));
    const std::int32_t sender = 1;  // the server names the sender in the head
    // The sender follows the 8-byte header. With it patched in the expected copy, the comparison
    // demands that every other byte is relayed unchanged.
    std::memcpy(data.data() + 8, &sender, 4);
    EXPECT_EQ(got, data);
    // Chat to all, the sender too, under the sender's registered name.
    SNetChatMsg chat{};
    chat.header = {MSG_CHAT, 296};
    std::snprintf(chat.szName, sizeof(chat.szName), "Impostor");
    std::snprintf(chat.szText, sizeof(chat.szText), "hi");
    ASSERT_TRUE(b.SendMessage(&chat, sizeof(chat)));
    ASSERT_TRUE(a.WaitMessage(MSG_CHAT, &got));
    ASSERT_TRUE(b.WaitMessage(MSG_CHAT, &got));
    EXPECT_STREQ(reinterpret_cast<const SNetChatMsg*>(got.data())->szName, "B");
    const SNetTimeSyncMsg sync{{MSG_TIME_SYNC, 16}, 12345.5};
    // The reply to this also serves as a marker: the object data went out earlier on the same
    // connection, so an echo of it would have reached A by the time its messages are counted
    // below.
    ASSERT_TRUE(a.SendMessage(&sync, sizeof(sync)));
    ASSERT_TRUE(a.WaitMessage(MSG_TIME_SYNC, &got));
    EXPECT_EQ(a.Seen(MSG_OBJECT_DATA), 0) << "object data goes to the others only";
}

TEST(RaceServer, Refusals) {
    ServerThread server;
    ASSERT_TRUE(server.Ok());
    RawPeer master, other;
    ASSERT_TRUE(master.Connect(server.Address()) && master.Register("M"));
    ASSERT_TRUE(other.Connect(server.Address()) && other.Register("O"));
    // Master-only messages from another player change nothing.
    const SNetMsgHeader start{MSG_START_GAME, 8}, ask{MSG_GET_GAME_DATA, 8};
    SNetGameDataMsg game{{MSG_GAME_DATA, 68}, MakeNetGameData()};
    game.data.iServerState = kServerSetup;
    ASSERT_TRUE(other.SendMessage(&start, 8));
    ASSERT_TRUE(other.SendMessage(&game, sizeof(game)));
    // Messages of one connection are handled in order, so the answer comes after both refusals.
    // Had the start been taken, its push of kServerBegun would have arrived first.
    ASSERT_TRUE(other.SendMessage(&ask, 8));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(other.WaitMessage(MSG_GAME_DATA, &got));
    EXPECT_EQ(StateOf(got), kServerReady);

    // Another version is refused and cut off.
    RawPeer old;
    ASSERT_TRUE(old.Connect(server.Address()));
    SNetPlayerDataMsg m = PlayerDataMsg("Old", 0, 0x01000076);
    ASSERT_TRUE(old.SendMessage(&m, sizeof(m)));
    EXPECT_TRUE(old.WaitClosed());

    // Eight players at most: the ninth registration is refused and its connection ends.
    std::vector<std::unique_ptr<RawPeer>> more;
    // With M and O these six fill the eight places. The peers are kept in the vector because a
    // closed connection would free its place again.
    for (int i = 0; i < 6; ++i) {
        more.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(more.back()->Connect(server.Address()) && more.back()->Register("P")) << i;
    }
    RawPeer ninth;
    ASSERT_TRUE(ninth.Connect(server.Address()));
    const SNetPlayerDataMsg ninthRecord = PlayerDataMsg("Ninth", 0);
    // Sent by hand instead of through Register, as no record is expected back. The connection
    // itself is accepted; it is the registration that ends it.
    ASSERT_TRUE(ninth.SendMessage(&ninthRecord, sizeof(ninthRecord)));
    EXPECT_TRUE(ninth.WaitClosed());
}
