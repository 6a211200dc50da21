/*
 * Runs a race server on a background thread and plays the other end of the connection by hand,
 * frame by frame. A test starts a ServerThread, passes its Address to a RawPeer, lets Connect
 * exchange the greeting and usually calls Register before sending game messages. The peer's waits
 * rest on ReadFrame, which feeds received bytes to a frame reader until a whole frame comes out.
 * The server's printed lines cross between threads under a lock.
 */
#include "support/NetTestPeer.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "game/XqNetClient2.h"

using namespace platform::net;

namespace testsupport {

ServerThread::ServerThread(const char* address) : m_Host(address) {
    // Set before Start so that lines printed while starting are kept too. The callback may run on
    // the server's thread, hence the lock.
    server.SetOutput([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Lines.push_back(line);
    });
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide; the
    // real number can be read only after the start.
    m_bOk = server.Start(address, 0);
    m_iPort = server.GetPort();
    if (m_bOk) m_Thread = std::thread([this] {
            while (!m_bStop) server.RunOnce(5);
            // Stop runs on the thread that turned the server, after its last turn, so the two
            // cannot overlap.
            server.Stop();
        });
}

ServerThread::~ServerThread() {
    m_bStop = true;
    // When Start failed no thread was made, and joining one that is not joinable would throw.
    if (m_Thread.joinable()) m_Thread.join();
}

SSocketAddress ServerThread::Address() const {
    SSocketAddress a;
    ResolveAddress(m_Host.c_str(), m_iPort, a);
    return a;
}

std::vector<std::string> ServerThread::Lines() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Lines;
}

// Lines printed before the call count as well. The lock is held only for the look, so the server
// can add lines during the pause.
bool ServerThread::WaitLine(const std::string& line, int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            for (const std::string& l : m_Lines)
                if (l == line) return true;
        }
        std::this_thread::yield();
        WaitReadable(-1, 2);  // a short bounded pause between looks
    }
    return false;
}

RawPeer::~RawPeer() { Close(); }

void RawPeer::Close() {
    CloseSocket(m_iFd);
    m_iFd = -1;
}

bool RawPeer::ConnectFrom(const char* source, const SSocketAddress& address, bool sendConnect) {
    SSocketAddress from;
    if (!ResolveAddress(source, 0, from) || from.Family() != address.Family()) return false;
    const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Binding before connecting fixes the source address the server sees, while port 0 leaves the
    // source port to the system. The socket turns non-blocking only after the connect, which
    // therefore blocks until it is settled.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(from.storage), from.length) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(address.storage), address.length) != 0) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_iFd = fd;
    return Greet(sendConnect);
}

bool RawPeer::Connect(const SSocketAddress& address, bool sendConnect) {
    m_iFd = TcpConnect(address, 5000);
    return Greet(sendConnect);
}

// Without sendConnect, having a socket is already success, and a test can then send frames of its
// own choice. Otherwise the reply must be an accept frame with exactly 4 bytes, taken as the
// peer's id in the machine's own byte order.
bool RawPeer::Greet(bool sendConnect) {
    if (m_iFd < 0 || !sendConnect) return m_iFd >= 0;
    if (!SendFrame(kFrameConnect, CXqNetClient2::kApplicationId, 16)) return false;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> body;
    if (!ReadFrame(kind, body, 5000) || kind != kFrameAccept || body.size() != 4) return false;
    std::memcpy(&m_iId, body.data(), 4);
    return true;
}

// Sends the bytes without framing them, so a test can send broken or partial frames.
bool RawPeer::SendBytes(const void* data, std::size_t n) { return SendAll(m_iFd, data, n, 5000); }

bool RawPeer::SendFrame(std::uint8_t kind, const void* body, std::size_t n) {
    std::vector<std::uint8_t> frame;
    AppendNetFrame(frame, kind, body, n);
    return SendBytes(frame.data(), frame.size());
}

bool RawPeer::ReadFrame(std::uint8_t& kind, std::vector<std::uint8_t>& body, int waitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::uint8_t chunk[65536];
    for (;;) {
        // Frames already buffered go first, since one receive may bring several. Even with no time
        // left, a whole frame that is waiting is still returned.
        if (m_Reader.Next(kind, body)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end || m_Reader.Damaged()) return false;
        // The cast cuts fractions, so the 1 rounds up: with 0.4 ms left it waits 1 ms instead of
        // spinning on 0.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
        const long n = ReceiveSome(m_iFd, chunk, sizeof(chunk), left);
        // This result does not end the read; the loop goes round and the deadline check above
        // decides.
        if (n == -2) continue;
        if (n <= 0) return false;
        m_Reader.Feed(chunk, static_cast<std::size_t>(n));
    }
}

// The wait applies to each frame, not to the whole call, so a steady flow of other messages can
// stretch it; the guard ends it after 100000 frames. Messages with other ids are counted for Seen
// and then dropped, so a later wait cannot find them.
bool RawPeer::WaitMessage(std::int32_t id, std::vector<std::uint8_t>* out, int waitMs) {
    std::uint8_t kind;
    std::vector<std::uint8_t> body;
    for (int guard = 0; guard < 100000; ++guard) {
        if (!ReadFrame(kind, body, waitMs)) return false;
        if (kind != kFrameGame || body.size() < 8) continue;
        std::int32_t got;
        std::memcpy(&got, body.data(), 4);
        m_Seen.push_back(got);
        if (got == id) {
            // The copy keeps the 8-byte header, so a reader of the payload starts at offset 8, as
            // Register does.
            if (out) *out = body;
            return true;
        }
    }
    return false;
}

bool RawPeer::WaitClosed(int waitMs) {
    std::uint8_t kind;
    std::vector<std::uint8_t> body;
    for (int guard = 0; guard < 100000; ++guard) {
        if (!ReadFrame(kind, body, waitMs)) return !WaitReadable(m_iFd, 0) || ReceiveSome(m_iFd, &kind, 1, 0) == 0;
        if (kind == kFrameEnd) return true;
    }
    return false;
}

// Includes the messages that ended a successful wait, not only those passed over.
int RawPeer::Seen(std::int32_t id) const {
    int n = 0;
    for (std::int32_t s : m_Seen) n += s == id;
    return n;
}

SNetPlayerDataMsg PlayerDataMsg(const char* name, std::int32_t state, std::int32_t version) {
    SNetPlayerDataMsg m;
    m.header = {MSG_PLAYER_DATA, 93};
    m.data = MakeNetPlayerData(name);
    m.data.iState = state;
    m.data.iVersion = version;
    return m;
}

// Sends state 0 with the given version and takes the next player data message as the answer. On
// success the id from the accept frame is replaced, so Id then gives the record's number.
bool RawPeer::Register(const char* name, SNetPlayerData* record, std::int32_t version) {
    SNetPlayerDataMsg m = PlayerDataMsg(name, 0, version);
    if (!SendMessage(&m, sizeof(m))) return false;
    std::vector<std::uint8_t> reply;
    if (!WaitMessage(MSG_PLAYER_DATA, &reply)) return false;
    SNetPlayerData given;
    std::memcpy(&given, reply.data() + 8, sizeof(given));
    m_iId = given.iNumber;  // the number comes with the registration
    if (record) *record = given;
    return true;
}

}  // namespace testsupport
