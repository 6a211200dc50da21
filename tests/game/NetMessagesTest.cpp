// The message table against hand-written bytes: every id at its size and one byte either
// side, the player list's count, the object data's length, and the transport's frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/NetMessages.h"

namespace {

// Builds a message whose stated length and real length can disagree: size goes into the header,
// bytes is how many bytes exist. third and fourth fill the words at offsets 8 and 12, where a
// player list keeps its count and object data its length.
std::vector<std::uint8_t> Msg(std::int32_t id, std::int32_t size, std::size_t bytes, std::int32_t third = 0,
                              std::int32_t fourth = 0) {
    // At least 16 bytes are allocated so the four copies stay in bounds; the resize at the end
    // then cuts off whatever lies past bytes. With bytes at 4 only the id survives.
    std::vector<std::uint8_t> m(std::max<std::size_t>(bytes, 16), 0);
    std::memcpy(m.data(), &id, 4);
    std::memcpy(m.data() + 4, &size, 4);
    std::memcpy(m.data() + 8, &third, 4);
    std::memcpy(m.data() + 12, &fourth, 4);
    m.resize(bytes);
    return m;
}

bool Ok(const std::vector<std::uint8_t>& m) { return CheckNetMessage(m.data(), m.size()); }

}  // namespace

TEST(NetMessages, FixedSizesAndOneEitherSide) {
    const struct {
        std::int32_t id;
        std::int32_t size;
    } rows[] = {{0x1005, 8}, {0x1006, 16}, {0x200C, 12}, {0x4001, 93}, {0x4002, 68}, {0x4003, 8},
                {0x4005, 8}, {0x4007, 8},  {0x4008, 8},  {0x4009, 8},  {0x400A, 296}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_TRUE(Ok(Msg(r.id, r.size, r.size)));
        // Header and byte count agree in this and the next check, so only the size fixed for the
        // id can refuse them.
        EXPECT_FALSE(Ok(Msg(r.id, r.size + 1, r.size + 1)));
        EXPECT_FALSE(Ok(Msg(r.id, r.size - 1, r.size - 1)));
        // The header says one thing, the bytes another.
        EXPECT_FALSE(Ok(Msg(r.id, r.size, r.size + 1)));
        EXPECT_FALSE(Ok(Msg(r.id, r.size + 1, r.size)));
    }
    EXPECT_FALSE(Ok(Msg(0x4006, 8, 8))) << "unknown id";
    EXPECT_FALSE(Ok(Msg(0x4001, 93, 4))) << "shorter than a header";
    EXPECT_FALSE(Ok(Msg(0x4001, -93, 93)));
}

TEST(NetMessages, PlayerListCount) {
    const struct {
        std::int32_t n;
        std::int32_t size;
        bool ok;
    } rows[] = {{0, 12, true},        {1, 97, true},  {8, 12 + 85 * 8, true}, {9, 12 + 85 * 9, false},
                {-1, 12 - 85, false}, {-1, 12, false}, {2, 97, false},        {1, 98, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        // A size under 12 is raised to the 12-byte head, so 12 - 85 = -73 is sent as 12 and the
        // count of -1 has to fail it. Nine players fail although 12 + 85 * 9 = 777 is consistent.
        const std::size_t bytes = r.size < 12 ? 12 : static_cast<std::size_t>(r.size);
        EXPECT_EQ(Ok(Msg(0x4004, static_cast<std::int32_t>(bytes), bytes, r.n)), r.ok);
    }
}

// The total must be 16 + n and stay below 1,000,000. A length of -1 satisfies the sum with 15, so
// the sum alone is not enough to accept a message.
TEST(NetMessages, ObjectDataLength) {
    const struct {
        std::int32_t n;
        std::int32_t size;
        bool ok;
    } rows[] = {{0, 16, true},
                {100, 116, true},
                {999983, 999999, true},
                {999984, 1000000, false},  // at the limit
                {100, 117, false},
                {101, 116, false},
                {-1, 15, false},
                {-16, 0, false},
                {2147483647, 116, false}};  // no overflow in the length's sum
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        const std::size_t bytes = static_cast<std::size_t>(std::max(r.size, 8));
        EXPECT_EQ(Ok(Msg(0x3000, r.size, bytes, 0, r.n)), r.ok);
    }
}

TEST(NetMessages, StringsAreCutAtTheirFields) {
    SNetChatMsg chat;
    std::memset(&chat, 'x', sizeof(chat));
    // The fill overwrote the header too, and TerminateNetStrings gets no length or type, only the
    // pointer, so the id must be back before the call.
    chat.header = {MSG_CHAT, 296};
    TerminateNetStrings(&chat);
    EXPECT_EQ(std::strlen(chat.szName), 31u);
    EXPECT_EQ(std::strlen(chat.szText), 255u);

    std::vector<std::uint8_t> list = Msg(MSG_PLAYER_LIST, 12 + 85 * 2, 12 + 85 * 2, 2);
    std::memset(list.data() + 12, 'y', 85 * 2);
    TerminateNetStrings(list.data());
    // Looking at the second record, at byte 12 + 85 = 97, shows that the cut reaches past the
    // first player.
    const auto* second = reinterpret_cast<const SNetPlayerData*>(list.data() + 12 + 85);
    EXPECT_EQ(std::strlen(second->szName), 31u);
    EXPECT_EQ(second->idConfig.szID[31], '\0');
}

TEST(NetFrames, SplitAnywhereAndOversized) {
    std::vector<std::uint8_t> stream;
    const SNetMsgHeader get{MSG_GET_GAME_DATA, 8};
    AppendNetFrame(stream, kFrameGame, &get, sizeof(get));
    AppendNetFrame(stream, kFrameAlive, nullptr, 0);
    std::int32_t id = 3;
    AppendNetFrame(stream, kFrameGone, &id, 4);
    // Byte by byte: the same three frames come out.
    CNetFrameReader reader;
    std::vector<std::uint8_t> kinds, body;
    // Next is drained after every byte and yields nothing until a frame is complete. body keeps
    // the last frame's content, the four bytes of the id without the kind.
    for (std::uint8_t b : stream) {
        ASSERT_TRUE(reader.Feed(&b, 1));
        std::uint8_t kind;
        while (reader.Next(kind, body)) kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::uint8_t>{kFrameGame, kFrameAlive, kFrameGone}));
    EXPECT_EQ(body.size(), 4u);

    // A bad length is refused from the head alone, before any body arrives, and the reader stays
    // marked as damaged.
    const std::uint32_t lengths[] = {0, kNetMaxFrame + 1, 0xFFFFFFFFu};
    for (std::uint32_t length : lengths) {
        CNetFrameReader bad;
        std::uint8_t head[5];
        std::memcpy(head, &length, 4);
        head[4] = kFrameGame;
        EXPECT_FALSE(bad.Feed(head, 5)) << length;
        EXPECT_TRUE(bad.Damaged());
    }
    // The limit itself is allowed: the length is accepted while its body is still to come.
    CNetFrameReader atLimit;
    const std::uint32_t most = kNetMaxFrame;
    EXPECT_TRUE(atLimit.Feed(&most, 4));
}

TEST(NetFrames, EnumAnswerChecks) {
    SNetEnumAnswerHead head{};
    std::memcpy(head.magic, kEnumAnswerMagic, 4);
    head.iMaxPlayers = 8;
    head.iTcpPort = 2609;
    std::memset(head.szSessionName, 'n', sizeof(head.szSessionName));
    head.uAnswerDataLength = 3;
    std::vector<std::uint8_t> bytes(sizeof(head) + 3);
    std::memcpy(bytes.data(), &head, sizeof(head));
    SNetEnumAnswerHead out;
    std::vector<std::uint8_t> answer;
    ASSERT_TRUE(ParseEnumAnswer(bytes.data(), bytes.size(), out, answer));
    EXPECT_EQ(answer.size(), 3u);
    EXPECT_EQ(std::strlen(out.szSessionName), 63u);
    EXPECT_FALSE(ParseEnumAnswer(bytes.data(), bytes.size() - 1, out, answer)) << "answer data cut";
    head.uAnswerDataLength = kNetMaxAnswerData + 1;
    // All the announced bytes are present here, so only the cap can refuse the answer. The buffer
    // is zeroed by assign, so the changed head is copied in again.
    bytes.assign(sizeof(head) + kNetMaxAnswerData + 1, 0);
    std::memcpy(bytes.data(), &head, sizeof(head));
    EXPECT_FALSE(ParseEnumAnswer(bytes.data(), bytes.size(), out, answer)) << "answer data over the cap";
}
