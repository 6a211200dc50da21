/*
 * Hosts a race session over TCP and answers host queries over UDP, all from repeated calls of
 * RunOnce after Start. Each turn polls the sockets, handles whole frames, sends what is queued,
 * accepts newcomers, applies the time limits and sweeps out the dead. A client goes from accepted
 * to connected to registered; one registered player is the master and alone may change the game or
 * start it. Handlers queue frames in each client's buffer, and Drop only marks a client dead, so
 * the client list keeps its shape while loops run over it.
 */
#include "tools/lib/RaceServer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <random>

#include "engine/Log.h"
#include "game/NetClientDP.h"
#include "game/XqNetClient2.h"

using namespace platform::net;

// One accepted socket. A dead entry stays in the list until the end of the turn, so code that
// means players must test both bRegistered and bDead. The data is what the other players are told,
// and it is filled by Register, not copied whole from the client.
struct CRaceServer::SClient {
    int fd = -1;
    int iId = 0;  // 1-8, given at registration
    bool bConnected = false;  // sent a valid connect frame
    bool bRegistered = false;
    bool bDead = false;
    long iJoinOrder = 0;
    SNetPlayerData data{};
    CNetFrameReader reader;
    std::vector<std::uint8_t> out;
    // Bytes of out before this index are already sent; the rest is the backlog. SendFrame and
    // Flush move the two together.
    std::size_t iOutSent = 0;
    // Time of the last whole frame received, not of the last byte. fLastAlive below is when an
    // alive frame was last sent to the client, and fAccepted starts the time it has to register.
    double fLastHeard = 0.0;
    double fLastAlive = 0.0;
    double fAccepted = 0.0;
    platform::net::SSocketAddress peer;
    std::size_t Backlog() const { return out.size() - iOutSent; }
};

CRaceServer::CRaceServer() : m_GameData(MakeNetGameData()) {
    m_GameData.iServerState = kServerReady;
    std::random_device device;
    // The instance id is drawn anew for each server object and goes out in every query answer.
    for (std::uint8_t& b : m_Instance) b = static_cast<std::uint8_t>(device());
}

CRaceServer::~CRaceServer() { Stop(); }

bool CRaceServer::Start(const char* address, int port) {
    if (!ResolveAddress(address, port, m_Address, true)) return false;
    m_iListen = TcpListen(m_Address);
    if (m_iListen < 0) return false;
    // The bound address is read back so that the UDP socket opens on the very port the TCP socket
    // got, also when the system picked the number. Queries then reach the same port that players
    // connect to.
    LocalAddress(m_iListen, m_Address);
    m_iPort = m_Address.Port();
    m_iUdp = UdpOpen(m_Address);
    if (m_iUdp < 0) {
        Stop();
        return false;
    }
    return true;
}

// Tells each client the session ends, sends what its socket takes at once and closes it. SendFrame
// and Flush may call Drop in here, which is harmless to the loop because Drop removes nothing.
// With m_iListen at -1 a later RunOnce returns at once.
void CRaceServer::Stop() {
    for (auto& c : m_Clients) {
        if (c->fd >= 0) {
            SendFrame(*c, kFrameEnd, nullptr, 0);
            Flush(*c);
            CloseSocket(c->fd);
        }
    }
    m_Clients.clear();
    CloseSocket(m_iListen);
    CloseSocket(m_iUdp);
    m_iListen = m_iUdp = -1;
}

void CRaceServer::Say(const std::string& line) {
    if (m_Output) m_Output(line);
}

int CRaceServer::GetPlayerCount() const {
    int n = 0;
    for (const auto& c : m_Clients) n += c->bRegistered && !c->bDead;
    return n;
}

CRaceServer::SClient* CRaceServer::Master() {
    for (auto& c : m_Clients)
        if (c->bRegistered && !c->bDead && c->data.bMaster) return c.get();
    return nullptr;
}

int CRaceServer::GetUnregisteredCount() const {
    int n = 0;
    for (const auto& c : m_Clients) n += !c->bRegistered && !c->bDead;
    return n;
}

int CRaceServer::GetMaster() const {
    for (const auto& c : m_Clients)
        if (c->bRegistered && !c->bDead && c->data.bMaster) return c->iId;
    return 0;
}

void CRaceServer::RunOnce(int waitMs) {
    if (m_iListen < 0) return;
    // Item 0 is the listening socket, item 1 the UDP socket and item 2 + i client i. This mapping
    // holds only while the list neither grows nor shrinks, which is why Accept comes after the
    // client loop and the erasing comes last.
    std::vector<SPollItem> items(2 + m_Clients.size());
    items[0].fd = m_iListen;
    items[1].fd = m_iUdp;
    for (std::size_t i = 0; i < m_Clients.size(); ++i) {
        items[2 + i].fd = m_Clients[i]->fd;
        // Write readiness is asked for only when something waits; an idle socket is nearly always
        // writable and would end every poll at once.
        items[2 + i].bWantWrite = m_Clients[i]->Backlog() > 0;
    }
    PollSockets(items.data(), items.size(), waitMs);
    if (items[1].bReadable) AnswerQueries();
    for (std::size_t i = 0; i < m_Clients.size(); ++i) {
        SClient& c = *m_Clients[i];
        // A closed socket is read as well: bytes that came before the end are still handled, and
        // the read that finds the end drops the client.
        if (items[2 + i].bReadable || items[2 + i].bClosed) ReadFrom(c);
        if (!c.bDead) Flush(c);
    }
    if (items[0].bReadable) Accept();
    const double now = NetClockSeconds();
    // The tests go in order, so a client gets one reason at most: too long unregistered, then
    // silent, and only a healthy one is sent an alive frame. A client that sends alive frames but
    // never registers still falls to the first test.
    for (auto& c : m_Clients) {
        if (c->bDead) continue;
        if (!c->bRegistered && now - c->fAccepted > kRegisterSeconds) Drop(*c, "not registered in time");
        else if (now - c->fLastHeard > kNetSilenceSeconds) Drop(*c, "silent");
        else if (now - c->fLastAlive >= kNetAliveSeconds) {
            c->fLastAlive = now;
            SendFrame(*c, kFrameAlive, nullptr, 0);
            Flush(*c);
        }
    }
    // Runs after the drops above, so a player who has just gone no longer holds up the start.
    CheckStart();
    // Leavers go last: the hand-over and the pushes above saw the whole list.
    bool left = false;
    for (auto it = m_Clients.begin(); it != m_Clients.end();) {
        if ((*it)->bDead) {
            // Sockets of dropped clients are closed here rather than in Drop, so a descriptor
            // number cannot be handed out again while its old entry is still in the list.
            CloseSocket((*it)->fd);
            it = m_Clients.erase(it);
            left = true;
        } else {
            ++it;
        }
    }
    // One list goes out however many left this turn. A client dropped while it is being sent stays
    // marked until the next turn.
    if (left) PushPlayerList();
}

void CRaceServer::Accept() {
    // At most 16 newcomers a turn, so a rush of connections cannot keep the players waiting; the
    // others are taken in the next turns.
    for (int guard = 0; guard < 16; ++guard) {
        SSocketAddress peer;
        const int fd = TcpAccept(m_iListen, 0, &peer);
        if (fd < 0) return;
        // The player number comes at registration; until then the socket is one of the few
        // unregistered ones an address, and all, may hold.
        NoteConnect(peer, NetClockSeconds());
        // Decided before the newcomer joins the list, so it is neither counted nor chosen to give
        // way. A refused one is still added and then dropped, which sends it an end frame and
        // leaves the closing to the usual sweep.
        const bool room = MakeRoomForNewcomer(peer);
        auto c = std::make_unique<SClient>();
        c->fd = fd;
        c->peer = peer;
        c->fLastHeard = c->fLastAlive = c->fAccepted = NetClockSeconds();
        m_Clients.push_back(std::move(c));
        if (!room) Drop(*m_Clients.back(), "no room for another unregistered socket");
    }
}

double CRaceServer::NoteConnect(const SSocketAddress& from, double now) {
    // Bounded: addresses whose count has faded go when the table grows.
    if (m_ConnectRates.size() > kMaxRateEntries)
        for (auto it = m_ConnectRates.begin(); it != m_ConnectRates.end();)
            it = ConnectScore(it->first, now) < 0.05 ? m_ConnectRates.erase(it) : std::next(it);
    SConnectRate& rate = m_ConnectRates[from.ToString()];
    // Worked out while fTime still holds the previous connect; with the time set first, nothing
    // would ever fade.
    rate.fScore = ConnectScore(from.ToString(), now) + 1.0;
    rate.fTime = now;
    return rate.fScore;
}

double CRaceServer::ConnectScore(const std::string& host, double now) const {
    const auto it = m_ConnectRates.find(host);
    if (it == m_ConnectRates.end()) return 0.0;
    // A time earlier than the stored one counts as no time passed, so the score can never grow
    // here.
    return it->second.fScore * std::exp(-std::max(now - it->second.fTime, 0.0) / kConnectRateSeconds);
}

// Makes two passes, first over the sockets from the newcomer's address, then over all, each
// against its own cap. Every round counts the unregistered sockets, picks one to give way and
// drops it; the dead mark takes it out of the next count, until the count is below the cap. False
// means nobody had to yield and the newcomer is to be refused.
bool CRaceServer::MakeRoomForNewcomer(const SSocketAddress& from) {
    const double now = NetClockSeconds();
    const double newcomer = ConnectScore(from.ToString(), now);
    for (int pass = 0; pass < 2; ++pass) {
        const bool sameAddress = pass == 0;
        const int cap = sameAddress ? kMaxUnregisteredPerAddress : kMaxUnregistered;
        for (int guard = 0; guard < kMaxUnregistered + 1; ++guard) {
            // The place taken back is the one whose address opens the fastest (the oldest of
            // equals): a newcomer from an address that opens seldom outranks sockets from one
            // that opens many, even within their grace, so squatters spread over many
            // addresses never keep an honest player out.
            SClient* worst = nullptr;
            double worstScore = 0.0;
            int count = 0;
            for (auto& c : m_Clients) {
                if (c->bRegistered || c->bDead) continue;
                if (sameAddress && !c->peer.SameHost(from)) continue;
                ++count;
                const double score = sameAddress ? newcomer : ConnectScore(c->peer.ToString(), now);
                // Scores closer than 1e-9 count as equal and go by age. In the first pass every
                // candidate carries the newcomer's own score, so the oldest is picked there.
                if (!worst || score > worstScore + 1e-9 ||
                    (score > worstScore - 1e-9 && c->fAccepted < worst->fAccepted)) {
                    worst = c.get();
                    worstScore = score;
                }
            }
            if (count < cap) break;
            const bool pastGrace = now - worst->fAccepted >= kRegisterGraceSeconds;
            // If the margin were 1 and the newcomer scored 1, a socket scoring 5 would yield at
            // once, and one scoring 1.5 only after its grace. Against a newcomer scoring 5, a
            // socket scoring 1 would stay even past its grace. In the first pass the scores are
            // equal, so the grace alone decides.
            const bool yields = (pastGrace && worstScore >= newcomer - kConnectRateMargin) ||
                                worstScore > newcomer + kConnectRateMargin;
            if (!yields) {
                LogNetRefusal("velkor-server: %s: %d sockets not registered%s, none to give way; the newcomer refused",
                              from.ToString().c_str(), count, sameAddress ? " from its address" : "");
                return false;
            }
            LogNetRefusal("velkor-server: %s: %d sockets not registered%s; one from %s closed", from.ToString().c_str(),
                          count, sameAddress ? " from its address" : "", worst->peer.ToString().c_str());
            Drop(*worst, "too many unregistered sockets");
        }
    }
    return true;
}

void CRaceServer::AnswerQueries() {
    std::uint8_t buffer[512];
    // At most 64 datagrams a turn, so a flood of queries cannot hold up the race.
    for (int guard = 0; guard < 64; ++guard) {
        SSocketAddress from;
        const long n = ReceiveFrom(m_iUdp, buffer, sizeof(buffer), 0, &from);
        if (n < 0) return;
        SNetEnumQuery query;
        if (!ParseEnumQuery(buffer, static_cast<std::size_t>(n), query)) {
            LogNetRefusal("velkor-server: damaged host query from %s (%ld bytes)", from.ToString().c_str(), n);
            continue;
        }
        // Queries of other applications are left without answer or log line.
        if (std::memcmp(query.appGuid, CXqNetClient2::kApplicationId, 16) != 0) continue;
        static const char kAnswer[] = "velkor race";
        // Never more bytes back than came: the answer's data only when the query was padded
        // for it, and no answer to a query shorter than the head.
        std::size_t answerData = sizeof(kAnswer);
        // The answer text takes 12 bytes with its terminator. A query of head size plus 12 gets
        // all of it, one from head size up to head size plus 11 gets the head alone with data
        // length 0, and a shorter one gets nothing.
        if (static_cast<std::size_t>(n) < sizeof(SNetEnumAnswerHead) + answerData) answerData = 0;
        if (static_cast<std::size_t>(n) < sizeof(SNetEnumAnswerHead)) {
            LogNetRefusal("velkor-server: host query from %s of %ld bytes is shorter than the answer; not answered",
                          from.ToString().c_str(), n);
            continue;
        }
        std::vector<std::uint8_t> answer(sizeof(SNetEnumAnswerHead) + answerData);
        SNetEnumAnswerHead head{};
        std::memcpy(head.magic, kEnumAnswerMagic, 4);
        std::memcpy(head.appGuid, query.appGuid, 16);
        head.uNonce = query.uNonce;
        std::memcpy(head.instanceGuid, m_Instance, 16);
        head.iMaxPlayers = kNetMaxPlayers;
        // A session's host counts itself among its players, and the game leaves that seat out of
        // the count it shows: ours is that seat, though it races no glider.
        head.iCurrentPlayers = GetPlayerCount() + 1;
        head.iTcpPort = m_iPort;
        std::snprintf(head.szSessionName, sizeof(head.szSessionName), "Velkor race");
        head.uAnswerDataLength = static_cast<std::uint16_t>(answerData);
        std::memcpy(answer.data(), &head, sizeof(head));
        if (answerData) std::memcpy(answer.data() + sizeof(head), kAnswer, answerData);
        SendTo(m_iUdp, answer.data(), answer.size(), from);
    }
}

void CRaceServer::ReadFrom(SClient& c) {
    std::uint8_t chunk[65536];
    // One client gets at most 64 reads of 64 KiB a turn, 4 MiB in all, before the others have
    // their go; what is left shows up in the next poll. A result of -2 means nothing more for now,
    // while 0 or another negative value ends the connection.
    for (int guard = 0; guard < 64 && !c.bDead; ++guard) {
        const long n = ReceiveSome(c.fd, chunk, sizeof(chunk), 0);
        if (n == -2) return;
        if (n <= 0) {
            Drop(c, "closed");
            return;
        }
        if (!c.reader.Feed(chunk, static_cast<std::size_t>(n))) {
            Drop(c, "oversized frame");
            return;
        }
        std::uint8_t kind;
        std::vector<std::uint8_t> body;
        // Only whole frames count as heard: a peer trickling half a frame is silent.
        while (!c.bDead && c.reader.Next(kind, body)) {
            c.fLastHeard = NetClockSeconds();
            HandleFrame(c, kind, body);
        }
        // Tested after the loop, so whole frames that came ahead of a bad one are still handled.
        // If one of them already dropped the client, this Drop does nothing.
        if (c.reader.Damaged()) Drop(c, "oversized frame");
    }
}

// The first frame must be a connect frame that opens with the 16-byte application id; up to
// kNetMaxAnswerData further bytes are allowed and ignored. Anything else drops the client. Later
// an unknown kind, a second connect frame included, is only logged.
void CRaceServer::HandleFrame(SClient& c, std::uint8_t kind, const std::vector<std::uint8_t>& body) {
    if (!c.bConnected) {
        if (kind != kFrameConnect || body.size() < 16 || body.size() > 16 + kNetMaxAnswerData ||
            std::memcmp(body.data(), CXqNetClient2::kApplicationId, 16) != 0) {
            Drop(c, "no valid connect frame");
            return;
        }
        c.bConnected = true;
        const std::int32_t id = 0;  // the player number comes with the registration
        SendFrame(c, kFrameAccept, &id, 4);
        return;
    }
    switch (kind) {
    case kFrameGame:
        HandleMessage(c, body.data(), body.size());
        break;
    case kFrameEnd:
        Drop(c, "left");
        break;
    // Nothing to do: ReadFrom noted the time when the frame came out of the reader.
    case kFrameAlive:
        break;
    default:
        LogNetRefusal("velkor-server: player %d sent frame kind %u; dropped", c.iId, kind);
        break;
    }
}

void CRaceServer::HandleMessage(SClient& c, const std::uint8_t* data, std::size_t n) {
    const char* why = "";
    // Everything below relies on this check: the cases copy fixed-size structs out of the message
    // without testing its length again.
    if (!CheckNetMessage(data, n, &why)) {
        std::int32_t id = 0;
        if (n >= 4) std::memcpy(&id, data, 4);
        LogNetRefusal("velkor-server: player %d: message 0x%04X of %zu bytes refused (%s)", c.iId,
                      static_cast<unsigned>(id), n, why);
        return;
    }
    // A writable copy in 8-byte words, so that the header can be read through a cast and the
    // strings can be terminated in place. A message of 93 bytes takes (93 + 7) / 8 = 12 words.
    std::vector<std::uint64_t> aligned((n + 7) / 8);
    std::memcpy(aligned.data(), data, n);
    TerminateNetStrings(aligned.data());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(aligned.data());
    const auto* header = reinterpret_cast<const SNetMsgHeader*>(bytes);
    const bool master = c.bRegistered && c.data.bMaster;
    switch (header->iID) {
    case MSG_PLAYER_DATA: {
        SNetPlayerData d;
        std::memcpy(&d, bytes + 8, sizeof(d));
        if (d.iVersion != kNetVersion) {
            LogNetRefusal("velkor-server: player %d has version 0x%08X; refused", c.iId,
                          static_cast<unsigned>(d.iVersion));
            Drop(c, "wrong version");
            return;
        }
        Register(c, d);
        break;
    }
    case MSG_GAME_DATA:
        if (!master) {
            LogNetRefusal("velkor-server: game data from player %d, who is not the master; refused", c.iId);
            return;
        }
        // Checked after the master test, so refused senders use up none of the allowance.
        if (!TakeCountdownChange(c)) return;
    {
        SNetGameData d;
        std::memcpy(&d, bytes + 8, sizeof(d));
        const int state = d.iServerState;
        if (state < kServerUndefined || state > kServerPlaying) {
            LogNetRefusal("velkor-server: game data with state %d from player %d; refused", state, c.iId);
            return;
        }
        // The current state is put back before the record is stored, and SetState then makes the
        // change. Stored directly, the new state would already match and SetState would return
        // without announcing it.
        d.iServerState = m_GameData.iServerState;
        m_GameData = d;
        SetState(state);
    }
        PushGameData();
        break;
    case MSG_START_GAME:
    case MSG_CANCEL_GAME:
        if (!master) {
            LogNetRefusal("velkor-server: start or cancel from player %d, who is not the master; refused", c.iId);
            return;
        }
        if (!TakeCountdownChange(c)) return;
        SetState(header->iID == MSG_START_GAME ? kServerBegun : kServerReady);
        // Starts the clock that CheckStart measures the longest wait from; -1 switches it off
        // after a cancel.
        m_fStartTime = header->iID == MSG_START_GAME ? NetClockSeconds() : -1.0;
        PushGameData();
        break;
    case MSG_GET_GAME_DATA: {
        SNetGameDataMsg m{{MSG_GAME_DATA, 68}, m_GameData};
        SendMessage(c, &m, sizeof(m));
        break;
    }
    case MSG_GET_PLAYER_DATA:
        if (c.bRegistered) {
            SNetPlayerDataMsg m{{MSG_PLAYER_DATA, 93}, c.data};
            SendMessage(c, &m, sizeof(m));
        }
        break;
    case MSG_GET_PLAYER_LIST: {
        // Room for the head is kept first and filled in last, when size and count are known. Each
        // player adds 85 bytes, so two players make 12 + 170 = 182.
        std::vector<std::uint8_t> list(12);
        std::int32_t count = 0;
        for (const auto& other : m_Clients) {
            if (!other->bRegistered || other->bDead) continue;
            const auto* p = reinterpret_cast<const std::uint8_t*>(&other->data);
            list.insert(list.end(), p, p + 85);
            ++count;
        }
        const std::int32_t head[3] = {MSG_PLAYER_LIST, static_cast<std::int32_t>(list.size()), count};
        std::memcpy(list.data(), head, 12);
        SendMessage(c, list.data(), list.size());
        break;
    }
    case MSG_CHAT: {
        if (!c.bRegistered) {
            LogNetRefusal("velkor-server: chat from a socket that has not registered (%s); refused",
                          c.peer.ToString().c_str());
            return;
        }
        SNetChatMsg m;
        std::memcpy(&m, bytes, sizeof(m));
        std::memcpy(m.szName, c.data.szName, sizeof(m.szName));  // always under the registered name
        // Chat goes to the sender too, unlike object data. Both are sent as relayed, so they may
        // be left out for a client that is behind.
        for (auto& other : m_Clients)
            if (other->bRegistered && !other->bDead) SendMessage(*other, &m, sizeof(m), true);
        break;
    }
    case MSG_TIME_SYNC:
        // Goes straight back to the client that sent it, which need not have registered.
        SendMessage(c, bytes, n);
        break;
    case MSG_OBJECT_DATA: {
        if (!c.bRegistered) {
            LogNetRefusal("velkor-server: object data from a socket that has not registered (%s); refused",
                          c.peer.ToString().c_str());
            return;
        }
        // The sender's number goes in the head: the clients keep only what it may send.
        const std::int32_t sender = c.iId;
        // Written into the aligned copy that bytes points into, so the loop below sends the
        // changed message. The length check has already passed, so the field is there.
        std::memcpy(reinterpret_cast<std::uint8_t*>(aligned.data()) + 8, &sender, 4);
        for (auto& other : m_Clients)
            if (other.get() != &c && other->bRegistered && !other->bDead) SendMessage(*other, bytes, n, true);
        break;
    }
    default:
        LogNetRefusal("velkor-server: player %d sent message 0x%04X, which only the server sends; refused", c.iId,
                      static_cast<unsigned>(header->iID));
        break;
    }
}

// Three players called Anna become "Anna", "Anna (2)" and "Anna (3)". The base is shortened to
// make room: " (2)" takes 4 of the 31 bytes and leaves 27. The loop has kNetMaxPlayers candidates,
// all with different suffixes, against at most kNetMaxPlayers - 1 other players, so one of them is
// free.
std::string CRaceServer::UniqueName(const SClient& c, const char* name) const {
    // Cut to the field at a character's boundary: half a character ends no name.
    const std::string base(name, CharacterCutLength(name, strnlen(name, 32), 31));
    auto taken = [&](const std::string& candidate) {
        for (const auto& other : m_Clients)
            if (other.get() != &c && other->bRegistered && !other->bDead && candidate == other->data.szName) return true;
        return false;
    };
    if (!taken(base)) return base;
    for (int i = 2; i <= kNetMaxPlayers + 1; ++i) {
        const std::string suffix = " (" + std::to_string(i) + ")";
        const std::string candidate = base.substr(0, CharacterCutLength(base.data(), base.size(), 31 - suffix.size())) + suffix;
        if (!taken(candidate)) return candidate;
    }
    return base;
}

// Serves both the first registration and later updates. An update changes only the config, value,
// state and version; the number, name and master mark are the server's to give, and whatever the
// client wrote there is ignored.
void CRaceServer::Register(SClient& c, const SNetPlayerData& d) {
    const bool first = !c.bRegistered;
    // Tested before anything is stored, so a refused record changes nothing. The socket stays
    // open, and a newcomer may try again until its time to register runs out.
    if (d.iState != 0 && d.iState != 1 && d.iState != 2 && d.iState != 3 && d.iState != 4 && d.iState != 6) {
        LogNetRefusal("velkor-server: player record with state %d from %s; refused", d.iState,
                      c.peer.ToString().c_str());
        return;
    }
    if (first) {
        // The number: the lowest one no registered player holds.
        int id = 0;
        for (int candidate = 1; candidate <= kNetMaxPlayers && !id; ++candidate) {
            bool used = false;
            for (const auto& other : m_Clients) used |= other->bRegistered && !other->bDead && other->iId == candidate;
            if (!used) id = candidate;
        }
        if (!id) {
            LogNetRefusal("velkor-server: %s refused, %d players registered", c.peer.ToString().c_str(),
                          kNetMaxPlayers);
            Drop(c, "session full");
            return;
        }
        c.iId = id;
    }
    // The name stays the one registered first: chat and the lists go under it.
    if (first) {
        const std::string name = UniqueName(c, d.szName);
        // The field is cleared and at most 31 bytes are copied, so the last one stays zero and the
        // name can be used as a string.
        std::memset(c.data.szName, 0, sizeof(c.data.szName));
        std::memcpy(c.data.szName, name.data(), std::min<std::size_t>(name.size(), 31));
    }
    std::memcpy(&c.data.idConfig, &d.idConfig, sizeof(c.data.idConfig));
    c.data.iValue = d.iValue;
    c.data.iState = d.iState;
    c.data.iVersion = d.iVersion;
    c.data.iNumber = c.iId;
    if (first) {
        c.bRegistered = true;
        c.iJoinOrder = ++m_iJoinCounter;
        // Whoever registers while no living master exists becomes the master, as the first player
        // of a session does.
        c.data.bMaster = Master() == nullptr || Master() == &c;
        Say("join " + std::to_string(c.iId) + " name \"" + EscapeOutputText(c.data.szName, 31) + "\"");
    }
    // The sender gets the record back as the server keeps it, since number, name and master mark
    // may differ from what it sent.
    SNetPlayerDataMsg m{{MSG_PLAYER_DATA, 93}, c.data};
    SendMessage(c, &m, sizeof(m));
    if (first) PushPlayerList();
}

// Moves a begun game to playing once every registered player reports state 6, or when
// kStartHoldSeconds have passed since the start message. With three players of whom two report it,
// the third is waited for until that time. The test for players > 0 matters because 0 of 0 would
// otherwise count as all.
void CRaceServer::CheckStart() {
    if (m_GameData.iServerState != kServerBegun) return;
    int players = 0, holding = 0;
    for (const auto& c : m_Clients) {
        if (!c->bRegistered || c->bDead) continue;
        ++players;
        holding += c->data.iState == 6;
    }
    const bool allHold = players > 0 && holding == players;
    if (allHold || (m_fStartTime >= 0.0 && NetClockSeconds() - m_fStartTime >= kStartHoldSeconds)) {
        SetState(kServerPlaying);
        PushGameData();
    }
}

bool CRaceServer::TakeCountdownChange(const SClient& c) {
    if (m_GameData.iServerState != kServerBegun) return true;
    // A few changes in a countdown (a start called off), refilled slowly: a master cycling
    // cancel, game data and start would otherwise hold every client at the line.
    const double now = NetClockSeconds();
    // Outside the countdown changes are free and nothing is counted. Inside it the allowance grows
    // by 1 every kCountdownRefillSeconds up to kCountdownChanges, and each accepted change takes
    // 1: with 0.5 left, half a period later makes 1.0 and the change passes. The refill time moves
    // on refusals too, because the part earned so far is already added.
    m_fCountdownChanges = std::min(static_cast<double>(kCountdownChanges),
                                   m_fCountdownChanges + (now - m_fCountdownRefill) / kCountdownRefillSeconds);
    m_fCountdownRefill = now;
    if (m_fCountdownChanges >= 1.0) {
        m_fCountdownChanges -= 1.0;
        return true;
    }
    LogNetRefusal("velkor-server: master %d changes the game in the countdown too often; refused", c.iId);
    return false;
}

// Reports only real changes to the output. The clients are not told here; callers with players to
// inform follow up with PushGameData.
void CRaceServer::SetState(int state) {
    if (m_GameData.iServerState == state) return;
    m_GameData.iServerState = state;
    Say("state " + std::to_string(state));
}

void CRaceServer::PushGameData() {
    SNetGameDataMsg m{{MSG_GAME_DATA, 68}, m_GameData};
    for (auto& c : m_Clients)
        if (c->bRegistered && !c->bDead) SendMessage(*c, &m, sizeof(m));
}

// Takes the same path as a player's own request, so the list is built in one place only.
void CRaceServer::PushPlayerList() {
    for (auto& c : m_Clients) {
        if (!c->bRegistered || c->bDead) continue;
        const std::uint8_t get[8] = {0x05, 0x40, 0, 0, 8, 0, 0, 0};  // as if the player asked
        HandleMessage(*c, get, sizeof(get));
    }
}

// Marks the client dead first: the sends below can fail and call Drop again, and the mark ends
// that at once. The order after it matters too: the leaver loses the master mark before a new
// master is chosen, and the entry itself stays for RunOnce to close and erase.
void CRaceServer::Drop(SClient& c, const char* why) {
    if (c.bDead) return;
    c.bDead = true;
    const bool wasMaster = c.bRegistered && c.data.bMaster;
    if (c.bRegistered) {
        Say("leave " + std::to_string(c.iId));
        g_Log.Debug("velkor-server: player %d left (%s)", c.iId, why);
    }
    SendFrame(c, kFrameEnd, nullptr, 0);
    Flush(c);
    Shutdown(c.fd);
    c.data.bMaster = 0;
    if (c.bRegistered) {
        const std::int32_t id = c.iId;
        // Goes to connected clients that have not registered as well, but only when the leaver had
        // a number others could know.
        for (auto& other : m_Clients)
            if (other->bConnected && !other->bDead) SendFrame(*other, kFrameGone, &id, 4);
    }
    if (wasMaster) {
        // The oldest player left takes over.
        SClient* next = nullptr;
        for (auto& other : m_Clients)
            if (other->bRegistered && !other->bDead && (!next || other->iJoinOrder < next->iJoinOrder)) next = other.get();
        if (next) {
            next->data.bMaster = 1;
            SNetPlayerDataMsg m{{MSG_PLAYER_DATA, 93}, next->data};
            SendMessage(*next, &m, sizeof(m));
        }
    }
    // When the last player goes, the game returns to ready, so whoever joins next does not land in
    // a countdown or race without players.
    if (GetPlayerCount() == 0 && m_GameData.iServerState != kServerReady) {
        m_fStartTime = -1.0;
        SetState(kServerReady);
    }
}

void CRaceServer::SendMessage(SClient& c, const void* message, std::size_t n, bool relayed) {
    SendFrame(c, kFrameGame, message, n, relayed);
}

void CRaceServer::SendFrame(SClient& c, std::uint8_t kind, const void* body, std::size_t n, bool relayed) {
    if (c.fd < 0) return;
    // A relayed message is merely skipped when the client is behind, and counted. The server's own
    // frames are not skipped: if one would push the backlog past kMaxBacklog, the client is
    // dropped instead of being left with a gap.
    if (relayed && c.Backlog() + n > kRelayBacklog) {
        ++m_iDroppedRelays;
        return;
    }
    if (c.Backlog() + n > kMaxBacklog) {
        if (!c.bDead) Drop(c, "reads too slowly");
        return;
    }
    // The sent part is cut off only once it is at least half of the buffer: with 1000 bytes
    // queued, 400 sent ones stay and 500 go. So the cost of moving the rest stays small against
    // the bytes already sent.
    if (c.iOutSent > 0 && c.iOutSent >= c.out.size() / 2) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.iOutSent));
        c.iOutSent = 0;
    }
    AppendNetFrame(c.out, kind, body, n);
}

void CRaceServer::Flush(SClient& c) {
    if (c.Backlog() == 0 || c.fd < 0) return;
    // Non-blocking: what the socket takes now; the rest waits for the next turn.
    const long sent = SendSome(c.fd, c.out.data() + c.iOutSent, c.Backlog());
    if (sent < 0) {
        // The unsent bytes are thrown away before Drop queues its end frame. Should that fail as
        // well, the dead mark keeps this from calling Drop again.
        c.out.clear();
        c.iOutSent = 0;
        if (!c.bDead) Drop(c, "send failed");
        return;
    }
    c.iOutSent += static_cast<std::size_t>(sent);
    if (c.iOutSent == c.out.size()) {
        c.out.clear();
        c.iOutSent = 0;
    }
}

// Runs raw bytes through the frame and message handling without any socket. Two made-up clients,
// already past the connect frame, get the first half and the rest: 5 bytes split into 2 and 3.
// Their descriptor is -1, so SendFrame queues nothing. At the end all clients are dropped and the
// list is cleared without closing sockets, so it belongs on a server that has no real clients.
void CRaceServer::FeedUnconnected(const std::uint8_t* data, std::size_t n) {
    for (int id = 1; id <= 2; ++id) {
        auto c = std::make_unique<SClient>();
        c->iId = id;
        c->bConnected = true;
        c->fLastHeard = c->fLastAlive = NetClockSeconds();
        m_Clients.push_back(std::move(c));
    }
    const std::size_t half = n / 2;
    const std::uint8_t* parts[2] = {data, data + half};
    const std::size_t sizes[2] = {half, n - half};
    for (int i = 0; i < 2; ++i) {
        SClient& c = *m_Clients[m_Clients.size() - 2 + static_cast<std::size_t>(i)];
        if (!c.reader.Feed(parts[i], sizes[i])) {
            Drop(c, "oversized frame");
            continue;
        }
        std::uint8_t kind;
        std::vector<std::uint8_t> body;
        // The loop also ends when the client is dropped by one of its own frames or by the
        // other's, and the guard bounds the work for one input.
        for (int guard = 0; guard < 100000 && !c.bDead && c.reader.Next(kind, body); ++guard) HandleFrame(c, kind, body);
    }
    CheckStart();
    for (auto& c : m_Clients) Drop(*c, "fuzz input ended");
    m_Clients.clear();
}
