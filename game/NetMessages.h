#pragma once
// The race session's messages and the transport's frames (docs/network-protocol.md). Every
// message is {int32 id, int32 size} and a body, little-endian and packed; CheckNetMessage
// holds the one table of sizes that client, server and tests share, so a peer's message whose
// size does not fit its id never reaches a record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/NameID.h"

enum ENetMessage : std::int32_t {
    MSG_SESSION_TERMINATED = 0x1005,
    MSG_TIME_SYNC = 0x1006,
    MSG_PLAYER_LEFT = 0x200C,
    MSG_OBJECT_DATA = 0x3000,
    MSG_PLAYER_DATA = 0x4001,
    MSG_GAME_DATA = 0x4002,
    MSG_GET_GAME_DATA = 0x4003,
    MSG_PLAYER_LIST = 0x4004,
    MSG_GET_PLAYER_LIST = 0x4005,
    MSG_GET_PLAYER_DATA = 0x4007,
    MSG_START_GAME = 0x4008,
    MSG_CANCEL_GAME = 0x4009,
    MSG_CHAT = 0x400A,
};

inline constexpr std::int32_t kNetVersion = 0x01000077;
inline constexpr int kNetMaxPlayers = 8;
// Object data messages stay below this size, header included.
inline constexpr std::int32_t kNetObjectDataLimit = 1000000;
inline constexpr int kNetDefaultPort = 2609;

// Server states.
enum ENetServerState { kServerUndefined = -1, kServerReady = 0, kServerSetup = 1, kServerBegun = 3, kServerWait = 4,
                       kServerPlaying = 5 };

#pragma pack(push, 1)
// An SNameID as sent: plain bytes, so that it may sit unaligned in a packed record.
struct SNetNameID {
    char szID[32];
    std::int32_t iID;
};

struct SNetMsgHeader {
    std::int32_t iID;
    std::int32_t iSize;
};

struct SNetPlayerData {
    char szName[32];
    std::int32_t iNumber;
    std::uint8_t bMaster;
    SNetNameID idConfig;
    std::int32_t iValue;  // the player's net id, which also carries the glider colour
    std::int32_t iState;
    std::int32_t iVersion;
};

struct SNetGameData {
    std::int32_t iReserved;
    std::int32_t iServerState;
    SNetNameID idTrack;
    std::int32_t iParams[4];  // laps, league, lives, difficulty
};

struct SNetTimeSyncMsg {
    SNetMsgHeader header;
    double fSendTime;
};
struct SNetPlayerLeftMsg {
    SNetMsgHeader header;
    std::int32_t iPlayer;
};
struct SNetObjectDataHead {
    SNetMsgHeader header;
    std::int32_t iReserved;
    std::int32_t iLength;
};
struct SNetPlayerDataMsg {
    SNetMsgHeader header;
    SNetPlayerData data;
};
struct SNetGameDataMsg {
    SNetMsgHeader header;
    SNetGameData data;
};
struct SNetChatMsg {
    SNetMsgHeader header;
    char szName[32];
    char szText[256];
};
#pragma pack(pop)

static_assert(sizeof(SNetPlayerData) == 85 && offsetof(SNetPlayerData, bMaster) == 36, "sent whole");
static_assert(sizeof(SNetGameData) == 60, "sent whole");
static_assert(sizeof(SNetTimeSyncMsg) == 16 && sizeof(SNetPlayerLeftMsg) == 12, "sent whole");
static_assert(sizeof(SNetObjectDataHead) == 16 && sizeof(SNetPlayerDataMsg) == 93, "sent whole");
static_assert(sizeof(SNetGameDataMsg) == 68 && sizeof(SNetChatMsg) == 296, "sent whole");

// The size a message of this id must have: its whole length is checked against the header's
// size and the id's rule. False (with the reason) for an unknown id, a size that differs from
// the bytes, a player list count outside 0..8 or an object data length that does not add up.
bool CheckNetMessage(const void* data, std::size_t bytes, const char** reason = nullptr);

// Cuts the message's strings at their fields (a peer may send them unterminated).
void TerminateNetStrings(void* message);

static_assert(sizeof(SNetNameID) == sizeof(SNameID), "an id is sent whole");
inline SNameID ToNameID(const SNetNameID& id) {
    SNameID out;
    std::memcpy(static_cast<void*>(&out), &id, sizeof(out));
    out.szID[31] = '\0';
    return out;
}
inline SNetNameID ToNetNameID(const SNameID& id) {
    SNetNameID out;
    std::memcpy(&out, static_cast<const void*>(&id), sizeof(out));
    return out;
}

// A new player record: state -1, version set.
SNetPlayerData MakeNetPlayerData(const char* name);
SNetGameData MakeNetGameData();

// ---- Transport frames (one TCP connection per player) ----
// uint32 length of what follows, uint8 kind, body. A length above kNetMaxFrame ends the
// connection.
enum ENetFrame : std::uint8_t {
    kFrameConnect = 1,  // application GUID (16), answer data (0..kNetMaxAnswerData)
    kFrameAccept = 2,   // int32 transport player id
    kFrameGame = 3,     // one game message
    kFrameGone = 4,     // int32 transport player id
    kFrameEnd = 5,      // no body: the session ends
    kFrameAlive = 6,    // no body: keeps a quiet connection from being taken as silent
};
inline constexpr std::uint32_t kNetMaxFrame = 1 + kNetObjectDataLimit;
inline constexpr std::size_t kNetMaxAnswerData = 256;
// A connection that brought nothing for this long is taken as lost.
inline constexpr double kNetSilenceSeconds = 20.0;
inline constexpr double kNetAliveSeconds = 1.0;

// Appends a frame's bytes.
void AppendNetFrame(std::vector<std::uint8_t>& out, std::uint8_t kind, const void* body, std::size_t n);

// Splits a byte stream into frames as bytes arrive. Feed answers false once the stream is
// damaged (oversized or empty frame); Next gives complete frames in order.
class CNetFrameReader {
public:
    bool Feed(const void* data, std::size_t n);
    bool Next(std::uint8_t& kind, std::vector<std::uint8_t>& body);
    bool Damaged() const { return m_bDamaged; }
    std::size_t Pending() const { return m_Buffer.size() - m_iRead; }

private:
    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_iRead = 0;
    bool m_bDamaged = false;
};

// ---- Host search (UDP) ----
inline constexpr char kEnumQueryMagic[4] = {'V', 'K', 'Q', '1'};
inline constexpr char kEnumAnswerMagic[4] = {'V', 'K', 'A', '1'};

#pragma pack(push, 1)
struct SNetEnumQuery {
    char magic[4];
    std::uint8_t appGuid[16];
    std::uint32_t uNonce;
};
struct SNetEnumAnswerHead {
    char magic[4];
    std::uint8_t appGuid[16];
    std::uint32_t uNonce;
    std::uint8_t instanceGuid[16];
    std::int32_t iMaxPlayers;
    std::int32_t iCurrentPlayers;
    std::int32_t iTcpPort;
    char szSessionName[64];
    std::uint16_t uAnswerDataLength;  // the answer data follows
};
#pragma pack(pop)
static_assert(sizeof(SNetEnumQuery) == 24 && sizeof(SNetEnumAnswerHead) == 118, "sent whole");
// The query goes padded with zeros to the largest answer's size: a server answers no more bytes
// than it was sent, so its port never multiplies a forged sender's traffic.
inline constexpr std::size_t kEnumQuerySize = sizeof(SNetEnumAnswerHead) + kNetMaxAnswerData;

// A checked answer: false for a wrong magic, a length that does not add up or answer data
// above kNetMaxAnswerData. The session name comes back terminated.
bool ParseEnumAnswer(const void* data, std::size_t n, SNetEnumAnswerHead& head, std::vector<std::uint8_t>& answer);
// A query: its 24 bytes, padded up to kEnumQuerySize.
bool ParseEnumQuery(const void* data, std::size_t n, SNetEnumQuery& query);

// Error lines from peers' bytes go through here: at most a few per second, then a count.
void LogNetRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tests and the server read how many refusals were seen and logged.
struct SNetRefusalStats {
    long iSeen;
    long iLogged;
};
SNetRefusalStats GetNetRefusalStats();
// Starts a new logging window (tests that read a refusal's line from the log).
void ResetNetRefusalWindow();
