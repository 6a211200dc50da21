#pragma once
// CRaceServer: the race server of velkor-server (docs/network-protocol.md). One thread turns
// RunOnce: host search answers, connections (eight players at most, numbered 1-8), the
// lobby's records, the start and the relay of object data. Nothing a peer sends can block it:
// every socket is non-blocking, a slow reader's object data and chat are dropped over a bound
// and a reader that falls too far behind is cut off.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/OutputText.h"
#include "game/NetMessages.h"
#include "platform/Socket.h"

class CRaceServer {
public:
    // A client's pending output beyond this gets no more of what other players send (object
    // data and chat), so their floods cost a reader that falls behind only what it misses ...
    static constexpr std::size_t kRelayBacklog = 2 * 1000000;
    // ... and beyond this, which only the server's own messages can reach, it is cut off.
    static constexpr std::size_t kMaxBacklog = 4 * 1000000;
    // The race starts by itself this long after the start command.
    static constexpr double kStartHoldSeconds = 10.0;
    // A socket that has not registered (sent its player record) this long after it came is
    // closed; keep-alive frames do not count.
    static constexpr double kRegisterSeconds = 5.0;
    // Sockets not registered yet, from one address and in all. Past either cap the oldest of
    // them that has had its grace goes, so squatters never lock a player out; when every one
    // is still within its grace the newcomer is refused instead, so a flood of connects never
    // pushes out a client in the milliseconds between its connect and its registration.
    static constexpr int kMaxUnregisteredPerAddress = 4;
    static constexpr int kMaxUnregistered = 16;
    static constexpr double kRegisterGraceSeconds = 1.0;
    // Each address's connects, counted with a decay over kConnectRateSeconds: past the cap in
    // all, a newcomer takes the place of a socket whose address counts more than its own by
    // over kConnectRateMargin, even within its grace.
    static constexpr double kConnectRateSeconds = 10.0;
    static constexpr double kConnectRateMargin = 2.0;
    static constexpr std::size_t kMaxRateEntries = 1024;
    // Game changes (cancel, start, game data) the master may make while a start counts down,
    // and the time that gives one back.
    static constexpr int kCountdownChanges = 3;
    static constexpr double kCountdownRefillSeconds = 20.0;

    CRaceServer();
    ~CRaceServer();

    // Listens on the address and port (0: any free port), TCP and UDP on the same port.
    bool Start(const char* address, int port);
    void Stop();
    int GetPort() const { return m_iPort; }
    std::string GetAddress() const { return m_Address.ToString(); }
    // One turn: waits up to waitMs for traffic, then handles it.
    void RunOnce(int waitMs);

    // Output lines: "join ID name "N"", "state S", "leave ID"; names escaped (EscapeOutputText).
    void SetOutput(std::function<void(const std::string&)> output) { m_Output = std::move(output); }
    int GetState() const { return m_GameData.iServerState; }
    int GetPlayerCount() const;
    int GetMaster() const;
    int GetUnregisteredCount() const;
    long GetDroppedRelays() const { return m_iDroppedRelays; }

    // The fuzz target's way in: two players without sockets, the first half of the bytes from
    // the first, the rest from the second, as frames after their connect.
    void FeedUnconnected(const std::uint8_t* data, std::size_t n);

private:
    struct SClient;

    void Accept();
    void AnswerQueries();
    void ReadFrom(SClient& c);
    void HandleFrame(SClient& c, std::uint8_t kind, const std::vector<std::uint8_t>& body);
    void HandleMessage(SClient& c, const std::uint8_t* data, std::size_t n);
    void Register(SClient& c, const SNetPlayerData& data);
    // The name with " (2)", " (3)" ... when a registered player has it already.
    std::string UniqueName(const SClient& c, const char* name) const;
    // Makes room for a newcomer from the address under the caps; false: the newcomer is refused.
    bool MakeRoomForNewcomer(const platform::net::SSocketAddress& from);
    // Counts a connect from the address; its count now.
    double NoteConnect(const platform::net::SSocketAddress& from, double now);
    double ConnectScore(const std::string& host, double now) const;
    void SendMessage(SClient& c, const void* message, std::size_t n, bool relayed = false);
    void SendFrame(SClient& c, std::uint8_t kind, const void* body, std::size_t n, bool relayed = false);
    void PushGameData();
    void PushPlayerList();
    void SetState(int state);
    // False (logged) when the master has used up its game changes in this countdown.
    bool TakeCountdownChange(const SClient& c);
    void CheckStart();
    void Drop(SClient& c, const char* why);
    void Flush(SClient& c);
    void Say(const std::string& line);
    SClient* Master();

    platform::net::SSocketAddress m_Address;
    int m_iListen = -1;
    int m_iUdp = -1;
    int m_iPort = 0;
    std::uint8_t m_Instance[16] = {};
    std::vector<std::unique_ptr<SClient>> m_Clients;
    SNetGameData m_GameData;
    double m_fStartTime = -1.0;
    // The master's game changes in a countdown: a few, refilled one per kCountdownRefillSeconds.
    double m_fCountdownChanges = kCountdownChanges;
    double m_fCountdownRefill = 0.0;
    struct SConnectRate {
        double fScore = 0.0;
        double fTime = 0.0;
    };
    std::map<std::string, SConnectRate> m_ConnectRates;
    long m_iJoinCounter = 0;
    long m_iDroppedRelays = 0;
    std::function<void(const std::string&)> m_Output;
};
