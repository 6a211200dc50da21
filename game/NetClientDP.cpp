/*
 * Finds hosts by UDP query and holds one framed TCP session with a chosen one. The order is Init,
 * SetAddress, EnumHosts, then Connect with an index into the list that search left; Connect starts
 * a receiving and a sending thread, and Disconnect joins them. Outgoing messages pass from Send
 * through Enqueue to SendLoop, while incoming bytes pass from ReceiveLoop through HandleFrame to
 * Deliver. Three locks split the shared state: m_HostLock for the host list, m_QueueLock for the
 * queue, m_Lock for the callback and the time-sync round.
 */
#include "game/NetClientDP.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/Log.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"

using namespace platform::net;

namespace {

constexpr int kConnectWaitMs = 5000;
constexpr int kSendWaitMs = 10000;
// Also bounds how late the receive thread notices m_bStop or that its next alive frame is due.
constexpr int kReceivePollMs = 50;
// After the first answer of an attempt, later answers (other hosts) are still collected
// this long before the search ends.
constexpr int kEnumGraceMs = 100;

// The multiplier is odd, so distinct counter values give distinct products modulo 2^32 and a nonce
// repeats only after the counter wraps. Counter 1 gives 2654435761 and counter 2 gives 1013904226,
// each then XORed with the random base of this process.
std::uint32_t NewNonce() {
    static std::atomic<std::uint32_t> counter{0};
    static const std::uint32_t base = std::random_device{}();
    return base ^ (++counter * 2654435761u);
}

std::string AddressText(const SSocketAddress& a) {
    char text[128];
    if (a.IsV6()) std::snprintf(text, sizeof(text), "[%s]:%d", a.ToString().c_str(), a.Port());
    else std::snprintf(text, sizeof(text), "%s:%d", a.ToString().c_str(), a.Port());
    return text;
}

}  // namespace

// Dividing ticks by ticks per second gives seconds, for example 30000000 ticks at 10000000 per
// second are 3.0. A frequency of zero gives 0.0 instead of a division by zero.
double NetClockSeconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart ? static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart) : 0.0;
}

CNetClientDP::CNetClientDP() = default;

// A std::thread destroyed while still joinable terminates the process, so the session has to be
// taken down before the members go.
CNetClientDP::~CNetClientDP() {
    Disconnect();
}

bool CNetClientDP::Init(const std::uint8_t applicationId[16]) {
    XTRY
    if (!applicationId) return false;
    std::memcpy(m_AppId, applicationId, 16);
    m_bInit = true;
    return true;
    XCATCH("CNetClientDP::Init")
}

void CNetClientDP::SetAddress(const SNetAddress* address) {
    if (!address) return;
    m_iPort = address->iPort;
    // The precision stops the read after 255 characters, so a host field filled without a
    // terminator is not read past its end. An empty host makes EnumHosts broadcast.
    std::snprintf(m_szHost, sizeof(m_szHost), "%.255s", address->szHost);
}

// Deliver holds the same lock during a callback, so once this returns to another thread the
// previous callback is no longer running. The lock is recursive, which lets a callback replace
// itself.
void CNetClientDP::SetReceiveCallback(NetReceiveCallback callback) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_pCallback = callback;
}

int CNetClientDP::GetHostCount() {
    std::lock_guard<std::mutex> lock(m_HostLock);
    return static_cast<int>(m_Hosts.size());
}

// The index counts in the list as it is now; a new EnumHosts empties that list and makes earlier
// indices meaningless.
bool CNetClientDP::GetHostInfo(int index, SNetHostInfo* info) {
    std::lock_guard<std::mutex> lock(m_HostLock);
    if (!info || index < 0 || index >= static_cast<int>(m_Hosts.size())) return false;
    const SHost& h = m_Hosts[static_cast<std::size_t>(index)];
    info->name = h.name;
    info->iLatency = h.iLatency;
    info->iMaxPlayers = h.iMaxPlayers;
    info->iCurrentPlayers = h.iCurrentPlayers;
    std::snprintf(info->szAddress, sizeof(info->szAddress), "%s", AddressText(h.address).c_str());
    return true;
}

// Adds the sender of one datagram to the host list if it is intact, comes from the same
// application and echoes a nonce of this search. The send time stored with that nonce gives the
// latency, so a late answer to an earlier attempt is still measured from its own query.
void CNetClientDP::TakeAnswer(const std::uint8_t* data, long n, const SSocketAddress& from,
                              const std::vector<std::pair<std::uint32_t, double>>& sent) {
    SNetEnumAnswerHead head;
    std::vector<std::uint8_t> answer;
    if (!ParseEnumAnswer(data, static_cast<std::size_t>(n), head, answer)) {
        LogNetRefusal("CNetClientDP::EnumHosts damaged answer from %s (%ld bytes)", from.ToString().c_str(), n);
        return;
    }
    if (std::memcmp(head.appGuid, m_AppId, 16) != 0) return;  // another game's host
    double sentAt = -1.0;
    for (const auto& s : sent)
        if (s.first == head.uNonce) sentAt = s.second;
    if (sentAt < 0.0) return;  // not an answer to this search
    std::lock_guard<std::mutex> lock(m_HostLock);
    // A host that answers several attempts, or over several addresses, keeps its first entry and
    // the latency measured then.
    for (const SHost& h : m_Hosts)
        if (std::memcmp(h.instance, head.instanceGuid, 16) == 0) return;
    if (static_cast<int>(m_Hosts.size()) >= kMaxHosts) {
        LogNetRefusal("CNetClientDP::EnumHosts more than %d hosts answered; %s ignored", kMaxHosts,
                      from.ToString().c_str());
        return;
    }
    SHost h;
    h.address = from;
    // The datagram came from the host's UDP port, while Connect needs the TCP port named in the
    // answer.
    h.address.SetPort(head.iTcpPort);
    std::memcpy(h.instance, head.instanceGuid, 16);
    h.iMaxPlayers = head.iMaxPlayers;
    h.iCurrentPlayers = head.iCurrentPlayers;
    h.answer = std::move(answer);
    // Seconds become whole milliseconds, cut off: 0.0329 s is stored as 32.
    h.iLatency = static_cast<std::int32_t>((NetClockSeconds() - sentAt) * 1000.0);
    h.name = head.szSessionName;
    m_Hosts.push_back(std::move(h));
}

// Blocks for up to kEnumAttempts windows, which at the default 250 ms is about one second when
// nobody answers; a further attempt starts only while the list is empty. The old list is dropped
// first, so a search that fails early leaves no hosts behind. A cancel stays in force until
// CancelWaits(false), and until then no query is sent.
bool CNetClientDP::EnumHosts() {
    XTRY
    {
        std::lock_guard<std::mutex> lock(m_HostLock);
        m_Hosts.clear();
    }
    if (!m_bInit) return false;
    std::vector<SSocketAddress> targets;
    const bool broadcast = m_szHost[0] == '\0';
    if (broadcast) targets = BroadcastAddresses(m_iPort);
    else {
        SSocketAddress a;
        if (!ResolveAddress(m_szHost, m_iPort, a)) return false;
        targets.push_back(a);
    }
    SSocketAddress local;
    std::memset(local.storage, 0, sizeof(local.storage));
    // Port 0 lets the system pick a free local port; the address family has to match that of the
    // targets.
    ResolveAddress(targets[0].IsV6() ? "::" : "0.0.0.0", 0, local, true);
    const int fd = UdpOpen(local, broadcast);
    if (fd < 0) return false;
    // Nonces of earlier attempts are kept, so their late answers are still recognised.
    std::vector<std::pair<std::uint32_t, double>> sent;
    std::uint8_t buffer[sizeof(SNetEnumAnswerHead) + kNetMaxAnswerData + 16];
    for (int attempt = 0; attempt < kEnumAttempts && GetHostCount() == 0 && !m_bCancel; ++attempt) {
        SNetEnumQuery query;
        std::memcpy(query.magic, kEnumQueryMagic, 4);
        std::memcpy(query.appGuid, m_AppId, 16);
        query.uNonce = NewNonce();
        sent.emplace_back(query.uNonce, NetClockSeconds());
        std::vector<std::uint8_t> padded(kEnumQuerySize, 0);
        std::memcpy(padded.data(), &query, sizeof(query));
        for (const SSocketAddress& t : targets) SendTo(fd, padded.data(), padded.size(), t);
        // Bounded in real time: the window of the attempt, cut short once a host answered.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_iEnumWaitMs);
        bool answered = false;
        for (int guard = 0; guard < 10000 && !m_bCancel; ++guard) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) break;
            // The cast cuts off fractions, so 0.4 ms left would become a wait of 0; the added 1
            // keeps the wait positive.
            const int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
            SSocketAddress from;
            const long n = ReceiveFrom(fd, buffer, sizeof(buffer), wait, &from);
            if (n == -2) break;
            if (n < 0) break;
            TakeAnswer(buffer, n, from, sent);
            if (!answered && GetHostCount() > 0) {
                answered = true;
                // The minimum can only shorten the window. In a 250 ms window, a first answer at
                // 60 ms moves the end to about 160 ms, while one at 200 ms leaves it at 250 ms.
                end = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(kEnumGraceMs));
            }
        }
    }
    CloseSocket(fd);
    return GetHostCount() > 0;
    XCATCH("CNetClientDP::EnumHosts")
}

// Opens the session with a host from the last search. A bad index returns before the running
// session is touched; after that the old session is closed even if the new one fails. The members
// describing the session are set once the accept has arrived, so a refused attempt leaves
// m_iSocket at -1.
bool CNetClientDP::Connect(int index) {
    XTRY
    SHost host;
    {
        std::lock_guard<std::mutex> lock(m_HostLock);
        if (index < 0 || index >= static_cast<int>(m_Hosts.size())) return false;
        // A copy, so the host lock is not held through the network waits below.
        host = m_Hosts[static_cast<std::size_t>(index)];
    }
    Disconnect();
    const int fd = TcpConnect(host.address, kConnectWaitMs);
    if (fd < 0) return false;
    // The connect frame carries the 16-byte application id followed by the host's own answer data,
    // sent back unchanged.
    std::vector<std::uint8_t> connect(m_AppId, m_AppId + 16);
    connect.insert(connect.end(), host.answer.begin(), host.answer.end());
    std::vector<std::uint8_t> frame;
    AppendNetFrame(frame, kFrameConnect, connect.data(), connect.size());
    if (!SendAll(fd, frame.data(), frame.size(), kConnectWaitMs)) {
        CloseSocket(fd);
        return false;
    }
    // The accept (or an end) comes first; anything else refuses the connection.
    m_Reader = CNetFrameReader();
    CNetFrameReader& reader = m_Reader;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> body;
    std::uint8_t chunk[512];
    bool accepted = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (reader.Next(kind, body)) {
            accepted = kind == kFrameAccept && body.size() == 4;
            break;
        }
        // Waiting in slices of 100 ms lets the loop check its deadline; -2 means nothing came in
        // this slice.
        const long n = ReceiveSome(fd, chunk, sizeof(chunk), 100);
        if (n == -2) continue;
        if (n <= 0 || !reader.Feed(chunk, static_cast<std::size_t>(n))) break;
    }
    if (!accepted) {
        g_Log.Error("CNetClientDP::Connect %s refused the connection", AddressText(host.address).c_str());
        CloseSocket(fd);
        return false;
    }
    m_iSocket = fd;
    m_fAcceptTime = NetClockSeconds();
    // The flags and the queue are reset before the threads start: with m_bStop still true from the
    // last session both loops would leave at once.
    m_bStop = false;
    m_bEnded = false;
    m_iQueuedObjectBytes = 0;
    m_Queue.clear();
    m_Receiver = std::thread([this] { ReceiveLoop(); });
    m_Sender = std::thread([this] { SendLoop(); });
    return true;
    XCATCH("CNetClientDP::Connect")
}

void CNetClientDP::StopThreads() {
    {
        // Under the queue's lock, so the sender cannot miss the wake-up between its check and
        // its wait.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_bStop = true;
    }
    // Shutting the socket down ends a send or receive in progress. m_bStop is already set by then,
    // so the loops take the failure as a stop and neither log it nor report a session end.
    Shutdown(m_iSocket);
    m_QueueWake.notify_all();
    if (m_Receiver.joinable()) m_Receiver.join();
    if (m_Sender.joinable()) m_Sender.join();
}

// Does nothing without a socket, so repeated calls are harmless. It joins both threads and
// therefore must not be called from the receive callback, which runs on one of them.
bool CNetClientDP::Disconnect() {
    XTRY
    if (m_iSocket < 0) return true;
    m_bEnded = true;  // our own leaving is no session end for the game
    {
        // The end frame goes after what is queued, unless the queue is stuck.
        std::vector<std::uint8_t> frame;
        AppendNetFrame(frame, kFrameEnd, nullptr, 0);
        // Enqueue does not look at m_bEnded, so this frame is still accepted although Send now
        // refuses game messages.
        Enqueue(std::move(frame), false);
        std::unique_lock<std::mutex> lock(m_QueueLock);
        // SendLoop removes an entry after writing it, so an empty queue means the end frame has
        // been handed to the socket, not merely picked up.
        m_QueueWake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_Queue.empty(); });
    }
    StopThreads();
    CloseSocket(m_iSocket);
    m_iSocket = -1;
    return true;
    XCATCH("CNetClientDP::Disconnect")
}

bool CNetClientDP::Release() {
    Disconnect();
    m_bInit = false;
    return true;
}

// Drops object data that would exceed the bound and counts it; other frames are queued whatever
// the load. With 3999000 bytes waiting, an object frame of 900 bytes is taken and one of 1200 is
// dropped.
void CNetClientDP::Enqueue(std::vector<std::uint8_t>&& frame, bool objectData) {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (objectData) {
        if (m_iQueuedObjectBytes + frame.size() > kObjectQueueBound) {
            ++m_iDroppedObjects;
            return;
        }
        m_iQueuedObjectBytes += frame.size();
    }
    m_Queue.emplace_back(std::move(frame), objectData);
    m_QueueWake.notify_all();
}

// The caller's memory must hold iSize bytes, since that field alone sets how much is read. True
// means the message was accepted, not sent: object data dropped by Enqueue returns true as well.
bool CNetClientDP::Send(const SNetMsgHeader* message) {
    XTRY
    if (!message) return false;
    const char* why = "";
    // Testing for less than 8 first keeps a negative size from turning into a huge unsigned
    // length.
    if (message->iSize < 8 || !CheckNetMessage(message, static_cast<std::size_t>(message->iSize), &why)) {
        g_Log.Error("CNetClientDP::Send refused its own message 0x%04X of %d bytes (%s)",
                    static_cast<unsigned>(message->iID), message->iSize, why);
        return false;
    }
    if (m_iSocket < 0 || m_bEnded) return false;
    std::vector<std::uint8_t> frame;
    frame.reserve(static_cast<std::size_t>(message->iSize) + 5);
    AppendNetFrame(frame, kFrameGame, message, static_cast<std::size_t>(message->iSize));
    Enqueue(std::move(frame), message->iID == MSG_OBJECT_DATA);
    return true;
    XCATCH("CNetClientDP::Send")
}

void CNetClientDP::SendLoop() {
    for (;;) {
        std::pair<std::vector<std::uint8_t>, bool> item;
        {
            std::unique_lock<std::mutex> lock(m_QueueLock);
            m_QueueWake.wait(lock, [this] { return m_bStop || !m_Queue.empty(); });
            if (m_bStop) return;
            // The bytes move out but the emptied entry stays at the front until they are written.
            // Other threads only append, so the front is still this entry when it is popped.
            item = std::move(m_Queue.front());
        }
        // Written without the queue's lock, so Send does not wait for a slow connection.
        const bool ok = SendAll(m_iSocket, item.first.data(), item.first.size(), kSendWaitMs);
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            m_Queue.pop_front();
            // Object bytes count against the bound until their write is over, including those in
            // flight.
            if (item.second) m_iQueuedObjectBytes -= item.first.size();
            m_QueueWake.notify_all();
        }
        if (!ok) {
            if (!m_bStop) g_Log.Error("CNetClientDP: the server takes no more data; session ended");
            EndSession();
            return;
        }
    }
}

// Turns the byte stream into frames until a stop, a closed connection, a damaged frame or too long
// a silence. The poll's time-out also drives the alive frames, which go through the queue so that
// SendLoop stays the one writer on the socket.
void CNetClientDP::ReceiveLoop() {
    CNetFrameReader& reader = m_Reader;
    std::vector<std::uint8_t> chunk(65536), body;
    {
        // Frames that came with the accept.
        std::uint8_t kind;
        while (!m_bStop && reader.Next(kind, body)) HandleFrame(kind, body);
        if (reader.Damaged()) {
            LogNetRefusal("CNetClientDP: oversized frame from the server; session ended");
            EndSession();
            return;
        }
    }
    // Heard last when the accept came, not when this thread got going.
    double lastHeard = m_fAcceptTime, lastAlive = lastHeard;
    while (!m_bStop) {
        const long n = ReceiveSome(m_iSocket, chunk.data(), chunk.size(), kReceivePollMs);
        const double now = NetClockSeconds();
        if (n > 0) {
            if (!reader.Feed(chunk.data(), static_cast<std::size_t>(n))) {
                LogNetRefusal("CNetClientDP: oversized frame from the server; session ended");
                EndSession();
                return;
            }
            // Only whole frames count as heard: a peer trickling half a frame is silent.
            std::uint8_t kind;
            while (!m_bStop && reader.Next(kind, body)) {
                lastHeard = now;
                HandleFrame(kind, body);
            }
            if (reader.Damaged()) {
                LogNetRefusal("CNetClientDP: oversized frame from the server; session ended");
                EndSession();
                return;
            }
        } else if (n == -2) {
            if (now - lastHeard > kNetSilenceSeconds) {
                g_Log.Error("CNetClientDP: the server was silent for %.0f s; session ended", kNetSilenceSeconds);
                EndSession();
                return;
            }
        } else {
            // During StopThreads the failed read is expected, and no session end is reported.
            if (!m_bStop) EndSession();
            return;
        }
        if (now - lastAlive >= kNetAliveSeconds) {
            lastAlive = now;
            std::vector<std::uint8_t> frame;
            AppendNetFrame(frame, kFrameAlive, nullptr, 0);
            Enqueue(std::move(frame), false);
        }
    }
}

// Checks one frame's body and passes it on as a message. A bad game or player-gone frame is logged
// and dropped while the session goes on.
void CNetClientDP::HandleFrame(std::uint8_t kind, const std::vector<std::uint8_t>& body) {
    XTRY
    switch (kind) {
    case kFrameGame: {
        const char* why = "";
        if (!CheckNetMessage(body.data(), body.size(), &why)) {
            std::int32_t id = 0;
            if (body.size() >= 4) std::memcpy(&id, body.data(), 4);
            LogNetRefusal("CNetClientDP: message 0x%04X of %zu bytes dropped (%s)", static_cast<unsigned>(id),
                          body.size(), why);
            return;
        }
        // Aligned copy, strings cut at their fields.
        std::vector<std::uint64_t> copy((body.size() + 7) / 8);
        std::memcpy(copy.data(), body.data(), body.size());
        TerminateNetStrings(copy.data());
        const auto* message = reinterpret_cast<const SNetMsgHeader*>(copy.data());
        // A server's own session end counts once, like the connection's.
        if (message->iID == MSG_SESSION_TERMINATED) EndSession();
        else Deliver(message);
        break;
    }
    case kFrameGone: {
        if (body.size() != 4) {
            LogNetRefusal("CNetClientDP: player-gone frame of %zu bytes dropped", body.size());
            return;
        }
        // The frame holds just the 4-byte player number; the 12-byte message the game expects is
        // built around it here.
        SNetPlayerLeftMsg m{{MSG_PLAYER_LEFT, 12}, 0};
        std::memcpy(&m.iPlayer, body.data(), 4);
        Deliver(&m.header);
        break;
    }
    case kFrameEnd:
        EndSession();
        break;
    case kFrameAlive:
        break;
    default:
        LogNetRefusal("CNetClientDP: frame kind %u of %zu bytes dropped", kind, body.size());
        break;
    }
    XCATCH("CNetClientDP::HandleFrame")
}

// With a callback set, OnMessage is not called from here, so a time-sync echo reaches SyncTime
// only if the callback hands it on.
void CNetClientDP::Deliver(const SNetMsgHeader* message) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_pCallback) m_pCallback(message);
    else OnMessage(message);
}

// Both threads can find the connection broken at the same time; the atomic exchange lets one of
// them report it. Disconnect sets the flag beforehand, which keeps the game's own leaving silent.
// The socket stays open until Disconnect.
void CNetClientDP::EndSession() {
    if (m_bEnded.exchange(true)) return;
    const SNetMsgHeader end{MSG_SESSION_TERMINATED, 8};
    Deliver(&end);
}

// Runs on the receive thread and completes the round SyncTime is waiting in; without such a round
// m_hSync is null and the echo is ignored.
void CNetClientDP::OnMessage(const SNetMsgHeader* message) {
    if (!message || message->iID != MSG_TIME_SYNC) return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_hSync) return;
    // Only the echo of the request in flight counts: a late echo of an earlier round or one
    // the server made up would measure nothing.
    if (message->iSize < static_cast<std::int32_t>(sizeof(SNetTimeSyncMsg))) return;
    SNetTimeSyncMsg echo;
    std::memcpy(&echo, message, sizeof(echo));
    // Compares the bits of the send time, which serves as the request's identity.
    if (std::memcmp(&echo.fSendTime, &m_fSyncSend, sizeof(double)) != 0) {
        LogNetRefusal("CNetClientDP: time-sync echo of another request dropped");
        return;
    }
    m_fSyncReceive = NetClockSeconds();
    SetEvent(m_hSync);
}

// Returns the shortest of up to ten round trips in microseconds, or 100000000 if none counted. It
// waits without holding m_Lock, because OnMessage needs that lock to record the echo; called from
// the receive callback it would block the very thread that delivers it.
int CNetClientDP::SyncTime() {
    XTRY
    constexpr DWORD kSyncTimeoutMs = 1000;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_hSync = CreateEventA(nullptr, TRUE, FALSE, "NetClientDP.SYNC");
    }
    double best = 100000000.0;
    for (int round = 0; round < 10 && !m_bCancel; ++round) {
        SNetTimeSyncMsg m{{MSG_TIME_SYNC, 16}, NetClockSeconds()};
        {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            // Stored before sending, so even an immediate echo finds the value it is compared
            // with.
            m_fSyncSend = m.fSendTime;
        }
        if (!Send(&m.header)) break;
        // CancelWaits sets the same event without an echo, so the flag is checked again before the
        // times are used.
        if (WaitForSingleObject(m_hSync, kSyncTimeoutMs) == WAIT_OBJECT_0 && !m_bCancel) {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            // A trip of 0.025 s becomes 25000; the limit of 1000 ms is 1000000 in the same unit.
            const double trip = (m_fSyncReceive - m_fSyncSend) * 1000000.0;
            // Below 0 or past the wait's time-out is no round trip of this request.
            if (trip >= 0.0 && trip <= kSyncTimeoutMs * 1000.0 && trip <= best) best = trip;
            // The event is manual-reset: left set, it would end the next round's wait before its
            // echo came.
            ResetEvent(m_hSync);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        CloseHandle(m_hSync);
        m_hSync = nullptr;
    }
    return static_cast<int>(std::llround(best));
    XCATCH("CNetClientDP::SyncTime")
}

void CNetClientDP::CancelWaits(bool cancel) {
    // Set before the event, so the woken SyncTime already sees the cancel.
    m_bCancel = cancel;
    // Wakes a time sync waiting for its echo.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (cancel && m_hSync) SetEvent(m_hSync);
}

IInterface* CreateNetClientDP() { return new CNetClientDP; }
