#pragma once
// Test helpers for the network race: a race server turning on its own thread and a raw peer
// that speaks the frames by hand (and can break them). Every wait is bounded in real time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/NetMessages.h"
#include "platform/Socket.h"
#include "tools/lib/RaceServer.h"

namespace testsupport {

class ServerThread {
public:
    explicit ServerThread(const char* address = "127.0.0.1");
    ~ServerThread();
    bool Ok() const { return m_bOk; }
    int Port() const { return m_iPort; }
    platform::net::SSocketAddress Address() const;
    // The output lines so far.
    std::vector<std::string> Lines();
    // Waits (bounded) until a line equal to the text was printed.
    bool WaitLine(const std::string& line, int waitMs = 5000);

    CRaceServer server;

private:
    std::string m_Host;
    int m_iPort = 0;
    bool m_bOk = false;
    std::atomic<bool> m_bStop{false};
    std::mutex m_Lock;
    std::vector<std::string> m_Lines;
    std::thread m_Thread;
};

class RawPeer {
public:
    ~RawPeer();
    // Connects; with sendConnect the connect frame goes and the accept is awaited.
    bool Connect(const platform::net::SSocketAddress& address, bool sendConnect = true);
    // Connects from a loopback address of its own (127.0.0.0/8: "127.0.0.5"), as a machine of
    // that address would.
    bool ConnectFrom(const char* source, const platform::net::SSocketAddress& address, bool sendConnect = true);
    bool SendBytes(const void* data, std::size_t n);
    bool SendFrame(std::uint8_t kind, const void* body, std::size_t n);
    bool SendMessage(const void* message, std::size_t n) { return SendFrame(kFrameGame, message, n); }
    // Reads frames until a game message with the id arrives (its bytes in out).
    bool WaitMessage(std::int32_t id, std::vector<std::uint8_t>* out = nullptr, int waitMs = 5000);
    // Reads until the server ends the connection (an end frame or a close).
    bool WaitClosed(int waitMs = 5000);
    // Registers with the name (and version); answers the record the server gave.
    bool Register(const char* name, SNetPlayerData* record = nullptr, std::int32_t version = kNetVersion);
    std::int32_t Id() const { return m_iId; }
    int Fd() const { return m_iFd; }
    void Close();
    // Game messages seen so far while waiting for others, by id.
    int Seen(std::int32_t id) const;

private:
    // The connect frame and the accept, after the socket connected.
    bool Greet(bool sendConnect);
    bool ReadFrame(std::uint8_t& kind, std::vector<std::uint8_t>& body, int waitMs);

    int m_iFd = -1;
    std::int32_t m_iId = 0;
    CNetFrameReader m_Reader;
    std::vector<std::int32_t> m_Seen;
};

SNetPlayerDataMsg PlayerDataMsg(const char* name, std::int32_t state, std::int32_t version = kNetVersion);

}  // namespace testsupport
