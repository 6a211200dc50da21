/*
 * Checks, builds and splits the bytes that race peers exchange. A received game message has to
 * pass CheckNetMessage before TerminateNetStrings, which takes no length and casts the bytes
 * straight to records. On the TCP stream AppendNetFrame writes what CNetFrameReader takes apart:
 * Feed collects bytes, Next hands out whole frames, and a damaged stream stays damaged. The two
 * Parse functions check search datagrams in one step. Refusals are logged through a time window
 * that all threads share under one lock.
 */
#include "game/NetMessages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/Log.h"
#include "engine/OutputText.h"
#include "platform/WinTime.h"

namespace {

// Goes through memcpy because a field inside a received message may be unaligned.
std::int32_t ReadI32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The fixed sizes; 0 marks the ids with a count in the body.
struct SSizeRule {
    std::int32_t id;
    std::int32_t size;
};
constexpr SSizeRule kSizes[] = {
    {MSG_SESSION_TERMINATED, 8}, {MSG_TIME_SYNC, 16},       {MSG_PLAYER_LEFT, 12},     {MSG_OBJECT_DATA, 0},
    {MSG_PLAYER_DATA, 93},       {MSG_GAME_DATA, 68},        {MSG_GET_GAME_DATA, 8},    {MSG_PLAYER_LIST, 0},
    {MSG_GET_PLAYER_LIST, 8},    {MSG_GET_PLAYER_DATA, 8},   {MSG_START_GAME, 8},       {MSG_CANCEL_GAME, 8},
    {MSG_CHAT, 296},
};

// A text its sender filled to the field's end is cut to leave the terminator, at a character's
// boundary: half a UTF-8 character would end the name.
void Cut(char* field, std::size_t n) {
    if (strnlen(field, n) < n) return;
    // Of a full 32-byte name at most 31 bytes stay. Everything behind the cut is zeroed, so no
    // half character is left in the field.
    const std::size_t keep = CharacterCutLength(field, n, n - 1);
    std::memset(field + keep, 0, n - keep);
}

// Guards the window's start, count and suppressed number. The two totals are atomic instead,
// because they are counted and read outside this lock.
std::mutex g_RefusalLock;
std::atomic<long> g_iRefusalsSeen{0};
std::atomic<long> g_iRefusalsLogged{0};
DWORD g_uWindowStart = 0;
int g_iWindowCount = 0;
long g_iSuppressed = 0;
constexpr int kRefusalsPerWindow = 10;
constexpr DWORD kRefusalWindowMs = 5000;

}  // namespace

bool CheckNetMessage(const void* data, std::size_t bytes, const char** reason) {
    const char* why = nullptr;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Has to come first: reading id and size below needs 8 bytes.
    if (bytes < sizeof(SNetMsgHeader)) {
        why = "shorter than its header";
    } else {
        const std::int32_t id = ReadI32(p), size = ReadI32(p + 4);
        const SSizeRule* rule = nullptr;
        for (const SSizeRule& r : kSizes)
            if (r.id == id) rule = &r;
        // The order of these tests matters: once size equals the received bytes, the reads at
        // offsets 8 and 12 need only a test against size to stay inside the message.
        if (!rule) why = "unknown id";
        else if (size < 0 || static_cast<std::size_t>(size) != bytes) why = "size differs from its bytes";
        else if (rule->size && size != rule->size) why = "wrong size for its id";
        else if (id == MSG_PLAYER_LIST) {
            if (size < 12) why = "player list shorter than its count";
            else {
                const std::int32_t n = ReadI32(p + 8);
                // The count is bounded before it is multiplied, so 85 * n cannot overflow. Three
                // players need 12 + 85 * 3 = 267 bytes.
                if (n < 0 || n > kNetMaxPlayers) why = "player count outside 0..8";
                else if (size != 12 + 85 * n) why = "player list size differs from its count";
            }
        } else if (id == MSG_OBJECT_DATA) {
            if (size < 16) why = "object data shorter than its head";
            else if (size >= kNetObjectDataLimit) why = "object data over the limit";
            else {
                // A message of 116 bytes must state a length of 100.
                const std::int32_t n = ReadI32(p + 12);
                if (n != size - 16) why = "object data length differs from its size";  // size - 16 cannot overflow
            }
        }
    }
    if (reason) *reason = why ? why : "";
    return why == nullptr;
}

void TerminateNetStrings(void* message) {
    auto* header = static_cast<SNetMsgHeader*>(message);
    auto* p = static_cast<std::uint8_t*>(message);
    switch (header->iID) {
    case MSG_PLAYER_DATA: {
        auto* m = reinterpret_cast<SNetPlayerDataMsg*>(p);
        Cut(m->data.szName, sizeof(m->data.szName));
        Cut(m->data.idConfig.szID, sizeof(m->data.idConfig.szID));
        break;
    }
    case MSG_GAME_DATA:
        Cut(reinterpret_cast<SNetGameDataMsg*>(p)->data.idTrack.szID, 32);
        break;
    case MSG_PLAYER_LIST: {
        std::int32_t n = ReadI32(p + 8);
        // Records lie 85 bytes apart behind the header and count, so the one at index 2 starts at
        // byte 182.
        for (std::int32_t i = 0; i < n && i < kNetMaxPlayers; ++i) {
            auto* d = reinterpret_cast<SNetPlayerData*>(p + 12 + 85 * i);
            Cut(d->szName, sizeof(d->szName));
            Cut(d->idConfig.szID, sizeof(d->idConfig.szID));
        }
        break;
    }
    case MSG_CHAT: {
        auto* m = reinterpret_cast<SNetChatMsg*>(p);
        Cut(m->szName, sizeof(m->szName));
        Cut(m->szText, sizeof(m->szText));
        break;
    }
    default:
        break;
    }
}

SNetPlayerData MakeNetPlayerData(const char* name) {
    SNetPlayerData d;
    // The record is sent whole, so bytes behind a short name must not carry leftover stack
    // content.
    std::memset(&d, 0, sizeof(d));
    std::snprintf(d.szName, sizeof(d.szName), "%s", name ? name : "");
    d.idConfig = ToNetNameID(SNameID());
    d.iState = -1;
    d.iVersion = kNetVersion;
    return d;
}

SNetGameData MakeNetGameData() {
    SNetGameData g;
    std::memset(&g, 0, sizeof(g));
    g.idTrack = ToNetNameID(SNameID());
    g.iServerState = kServerUndefined;
    return g;
}

void AppendNetFrame(std::vector<std::uint8_t>& out, std::uint8_t kind, const void* body, std::size_t n) {
    // The length counts the kind byte but not itself: a 4-byte body gives length 5 and 9 bytes in
    // the stream.
    const std::uint32_t length = static_cast<std::uint32_t>(n + 1);
    std::uint8_t head[5];
    std::memcpy(head, &length, 4);
    head[4] = kind;
    out.insert(out.end(), head, head + 5);
    // With n 0 the body is not touched, so a frame without a body may pass null.
    if (n) out.insert(out.end(), static_cast<const std::uint8_t*>(body), static_cast<const std::uint8_t*>(body) + n);
}

bool CNetFrameReader::Feed(const void* data, std::size_t n) {
    if (m_bDamaged) return false;
    // Drop what was read before growing, so a long session keeps one frame's worth.
    if (m_iRead > 0 && m_iRead >= m_Buffer.size() / 2) {
        // Erasing moves the unread rest to the front, so it waits until at least half of the
        // buffer has been read.
        m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_iRead));
        m_iRead = 0;
    }
    m_Buffer.insert(m_Buffer.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    // Check the length of the next frame at once: an oversized one ends the stream before
    // its bytes pile up.
    if (Pending() >= 4) {
        std::uint32_t length;
        std::memcpy(&length, m_Buffer.data() + m_iRead, 4);
        if (length == 0 || length > kNetMaxFrame) m_bDamaged = true;
    }
    return !m_bDamaged;
}

// False means either that more bytes are needed or that the stream is damaged; Damaged() tells
// which.
bool CNetFrameReader::Next(std::uint8_t& kind, std::vector<std::uint8_t>& body) {
    if (m_bDamaged || Pending() < 4) return false;
    std::uint32_t length;
    std::memcpy(&length, m_Buffer.data() + m_iRead, 4);
    if (length == 0 || length > kNetMaxFrame) {
        m_bDamaged = true;
        return false;
    }
    // Pending() is at least 4 here, so the subtraction cannot wrap. An incomplete frame stays in
    // the buffer for a later call.
    if (Pending() - 4 < length) return false;
    const std::uint8_t* p = m_Buffer.data() + m_iRead + 4;
    kind = p[0];
    // One byte of the length was the kind, so length 1 gives an empty body.
    body.assign(p + 1, p + length);
    m_iRead += 4 + length;
    if (Pending() >= 4) {
        std::uint32_t next;
        std::memcpy(&next, m_Buffer.data() + m_iRead, 4);
        // Damage in the following header shows at once, yet the frame just read is still handed
        // out.
        if (next == 0 || next > kNetMaxFrame) m_bDamaged = true;
    }
    return true;
}

bool ParseEnumQuery(const void* data, std::size_t n, SNetEnumQuery& query) {
    // Accepts 24 to 374 bytes (118 + 256); the padding's content is not looked at.
    if (n < sizeof(SNetEnumQuery) || n > kEnumQuerySize) return false;
    std::memcpy(&query, data, sizeof(query));
    return std::memcmp(query.magic, kEnumQueryMagic, 4) == 0;
}

bool ParseEnumAnswer(const void* data, std::size_t n, SNetEnumAnswerHead& head, std::vector<std::uint8_t>& answer) {
    if (n < sizeof(SNetEnumAnswerHead)) return false;
    std::memcpy(&head, data, sizeof(head));
    if (std::memcmp(head.magic, kEnumAnswerMagic, 4) != 0) return false;
    // The stated length must fit the datagram exactly before anything is copied: 20 bytes of
    // answer data need n = 138.
    if (head.uAnswerDataLength > kNetMaxAnswerData || n != sizeof(head) + head.uAnswerDataLength) return false;
    if (head.iMaxPlayers < 0 || head.iCurrentPlayers < 0 || head.iTcpPort <= 0 || head.iTcpPort > 65535) return false;
    Cut(head.szSessionName, sizeof(head.szSessionName));
    const auto* p = static_cast<const std::uint8_t*>(data) + sizeof(head);
    answer.assign(p, p + head.uAnswerDataLength);
    return true;
}

void LogNetRefusal(const char* format, ...) {
    ++g_iRefusalsSeen;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    long suppressed = 0;
    {
        std::lock_guard<std::mutex> lock(g_RefusalLock);
        const DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick counter wraps. A new window opens with
        // a refusal, not by a timer.
        if (now - g_uWindowStart >= kRefusalWindowMs) {
            g_uWindowStart = now;
            g_iWindowCount = 0;
            suppressed = g_iSuppressed;
            g_iSuppressed = 0;
        }
        // Of 25 refusals in one window 10 are logged; the first one of a later window reports the
        // other 15.
        if (g_iWindowCount >= kRefusalsPerWindow) {
            ++g_iSuppressed;
            return;
        }
        ++g_iWindowCount;
    }
    ++g_iRefusalsLogged;
    // Written after the lock is released, so other threads do not wait for the log.
    if (suppressed) g_Log.Error("net: %ld further refusals not logged", suppressed);
    g_Log.Error("%s", text);
}

// Suppressed refusals not yet reported are dropped without a line; the totals stay.
void ResetNetRefusalWindow() {
    std::lock_guard<std::mutex> lock(g_RefusalLock);
    g_uWindowStart = GetTickCount();
    g_iWindowCount = 0;
    g_iSuppressed = 0;
}

SNetRefusalStats GetNetRefusalStats() { return {g_iRefusalsSeen.load(), g_iRefusalsLogged.load()}; }
