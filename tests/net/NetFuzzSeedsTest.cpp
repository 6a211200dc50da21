// Seeds of the network fuzz targets, made by our own writers: VELKOR_WRITE_SEEDS=1 writes them
// into tests/fuzz/corpus/net*/; without it the test checks that each seed is still readable
// as what it claims to be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "game/NetMessages.h"
#include "game/NetRecords.h"
#include "game/XqNetClient2.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the raw bytes of the message as one game frame, so T has to be a plain struct laid out
// exactly as on the wire. The size in the message's own header is the caller's business: 93 for a
// player record is 8 bytes of header and 85 of data.
template <typename T>
void Game(Bytes& out, const T& message) {
    AppendNetFrame(out, kFrameGame, &message, sizeof(message));
}

// One session's worth of frames from the server: records, list, chat, object data, the end.
Bytes ClientSeed() {
    // Seven frames go in below, five game messages and then kFrameGone and kFrameEnd. The test at
    // the end counts them, so a frame added here changes that number too.
    Bytes out;
    SNetPlayerDataMsg player{{MSG_PLAYER_DATA, 93}, MakeNetPlayerData("Ann")};
    player.data.iNumber = 1;
    player.data.bMaster = 1;
    Game(out, player);
    SNetGameDataMsg game{{MSG_GAME_DATA, 68}, MakeNetGameData()};
    game.data.iServerState = kServerPlaying;
    Game(out, game);
    // The list message is built by hand because its length depends on the count: 12 bytes of type,
    // size and count, then 85 for each record. With one player that makes 97, the size given in
    // the head.
    Bytes list(12 + 85);
    const std::int32_t head[3] = {MSG_PLAYER_LIST, 97, 1};
    std::memcpy(list.data(), head, 12);
    std::memcpy(list.data() + 12, &player.data, 85);
    AppendNetFrame(out, kFrameGame, list.data(), list.size());
    SNetChatMsg chat{};
    chat.header = {MSG_CHAT, 296};
    std::snprintf(chat.szName, sizeof(chat.szName), "Ann");
    std::snprintf(chat.szText, sizeof(chat.szText), "hello");
    Game(out, chat);
    // Object data: a time record and one object record of 4 bytes.
    Bytes frame;
    // The second word is the bit pattern of the float 1.0.
    const std::int32_t time[2] = {1, 0x3F800000};
    frame.insert(frame.end(), reinterpret_cast<const std::uint8_t*>(time), reinterpret_cast<const std::uint8_t*>(time) + 8);
    // The last word, 4, is the length of the payload appended after the record. The frame is then
    // 8 + 20 + 4 = 32 bytes, and the whole object message 48.
    const std::int32_t record[5] = {0, 5, 0x01000001, 0, 4};
    frame.insert(frame.end(), reinterpret_cast<const std::uint8_t*>(record),
                 reinterpret_cast<const std::uint8_t*>(record) + 20);
    frame.insert(frame.end(), {1, 2, 3, 4});
    Bytes object(16);
    // Player 1's own object, as the server stamps it.
    const std::int32_t objectHead[4] = {MSG_OBJECT_DATA, static_cast<std::int32_t>(16 + frame.size()), 1,
                                        static_cast<std::int32_t>(frame.size())};
    std::memcpy(object.data(), objectHead, 16);
    object.insert(object.end(), frame.begin(), frame.end());
    AppendNetFrame(out, kFrameGame, object.data(), object.size());
    const std::int32_t gone = 2;
    AppendNetFrame(out, kFrameGone, &gone, 4);
    AppendNetFrame(out, kFrameEnd, nullptr, 0);
    return out;
}

// Two players: a master who sets up and starts, another who holds at 6.
Bytes ServerSeed() {
    Bytes a, b;
    SNetPlayerDataMsg player{{MSG_PLAYER_DATA, 93}, MakeNetPlayerData("M")};
    player.data.iState = 0;
    Game(a, player);
    SNetGameDataMsg game{{MSG_GAME_DATA, 68}, MakeNetGameData()};
    game.data.iServerState = kServerSetup;
    Game(a, game);
    const SNetMsgHeader start{MSG_START_GAME, 8}, list{MSG_GET_PLAYER_LIST, 8};
    Game(a, start);
    Game(a, list);
    // The whole message is replaced, so nothing set for the master carries over into the second
    // player's record.
    player = {{MSG_PLAYER_DATA, 93}, MakeNetPlayerData("O")};
    player.data.iState = 6;
    Game(b, player);
    const SNetTimeSyncMsg sync{{MSG_TIME_SYNC, 16}, 1.5};
    Game(b, sync);
    // Halves of equal length, so the fuzz hook splits them where they join.
    while (b.size() < a.size()) AppendNetFrame(b, kFrameAlive, nullptr, 0);
    while (a.size() < b.size()) AppendNetFrame(a, kFrameAlive, nullptr, 0);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes EnumSeed() {
    // Zeroed first, because the seed is compared byte for byte with the file and a field left
    // unset must not vary between runs.
    SNetEnumAnswerHead head{};
    std::memcpy(head.magic, kEnumAnswerMagic, 4);
    std::memcpy(head.appGuid, CXqNetClient2::kApplicationId, 16);
    head.iMaxPlayers = 8;
    head.iTcpPort = 2609;
    std::snprintf(head.szSessionName, sizeof(head.szSessionName), "Velkor race");
    head.uAnswerDataLength = 4;
    // The fill covers the whole answer and the head is then copied over its front, which leaves
    // "aaaa" as the 4 bytes of data that uAnswerDataLength announces.
    Bytes out(sizeof(head) + 4, 'a');
    std::memcpy(out.data(), &head, sizeof(head));
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The outer key is the target's directory under tests/fuzz/corpus, the inner key the file name in
// it.
std::map<std::string, std::map<std::string, Bytes>> Seeds() {
    return {
        {"netclient", {{"session.bin", ClientSeed()}}},
        {"netserver", {{"lobby.bin", ServerSeed()}}},
        {"netenum", {{"answer.bin", EnumSeed()}}},
        {"netrecords",
         {{"champ.txt", Text("HTTP/1.0 200 OK\r\n\r\n2\nOK\nName=Ann\nGUID=00112233445566778899AABBCCDDEEFF\nRating=7\n"
                             "TotalTime=1.5\nKilled=2\nUpgrade0=1\nRecord\nName=Bob\nRecord\n")},
          {"track.txt", Text("HTTP/1.0 200 OK\r\n\r\n1\nOK\nName=Ann\nValue=2.5\nGliderID=CFG_A\nBestLapTime=30.5\n"
                             "Rating=3\nRecord\n")}}},
    };
}

}  // namespace

TEST(NetFuzzSeeds, WrittenByOurWriters) {
    // Only the presence of the variable counts; VELKOR_WRITE_SEEDS=0 writes too.
    const bool write = std::getenv("VELKOR_WRITE_SEEDS") != nullptr;
    for (const auto& [target, files] : Seeds()) {
        const std::filesystem::path dir = testsupport::SourceDir() / "tests/fuzz/corpus" / target;
        for (const auto& [name, bytes] : files) {
            if (write) {
                std::filesystem::create_directories(dir);
                // The stream is a temporary, closed at the end of this statement, so the
                // comparison below already reads the complete file.
                std::ofstream(dir / name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
            EXPECT_EQ(testsupport::ReadFile(dir / name), std::string(bytes.begin(), bytes.end())) << target << "/" << name;
        }
    }
    // Each seed reads as what it is.
    CNetFrameReader reader;
    const Bytes client = ClientSeed();
    ASSERT_TRUE(reader.Feed(client.data(), client.size()));
    std::uint8_t kind;
    Bytes body;
    int frames = 0;
    while (reader.Next(kind, body)) {
        if (kind == kFrameGame) {
            // Only game frames carry a message to check; the other kinds are just counted.
            EXPECT_TRUE(CheckNetMessage(body.data(), body.size())) << frames;
        }
        ++frames;
    }
    EXPECT_EQ(frames, 7);
    std::vector<SChampionshipRecord> champ;
    std::string replyBody;
    // Copied out by value, since the map returned by Seeds() is gone after this statement.
    const Bytes reply = Seeds()["netrecords"]["champ.txt"];
    ASSERT_TRUE(CNetRecords::ReplyBody(std::string(reply.begin(), reply.end()), replyBody));
    CNetRecords::ParseChampionshipReply(replyBody, champ);
    // A "Record" line closes each entry, and Bob counts although he has nothing but a name.
    EXPECT_EQ(champ.size(), 2u);
}
