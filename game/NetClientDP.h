#pragma once
// INetClient2: the game's network transport; CNetClientDP is ours over POSIX sockets
// (platform/Socket.h, docs/network-protocol.md). A UDP host search, then one TCP connection
// with length-prefixed frames. Received messages are checked against the message table and
// handed to one callback on the transport's receive thread, under its lock. Sends never block
// the caller: a sender thread writes the queue, and object data over the queue's bound is
// dropped at once. The end of the session (closed, damaged or silent connection, or the
// server's end) reaches the callback once as {0x1005, 8}.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/IInterface.h"
#include "game/NetMessages.h"
#include "platform/Socket.h"
#include "platform/WinTypes.h"

struct SNetAddress {
    std::int32_t iSize;  // 264
    std::int32_t iPort;
    char szHost[256];
};
static_assert(sizeof(SNetAddress) == 264, "the address record");

struct SNetHostInfo {
    std::string name;  // given empty: callers only show it
    std::int32_t iLatency = 0;
    std::int32_t iMaxPlayers = 0;
    std::int32_t iCurrentPlayers = 0;
    char szAddress[128] = {};
};

using NetReceiveCallback = void (*)(const SNetMsgHeader* message);

class INetClient2 : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("INetClient2"); }
    virtual bool Init(const std::uint8_t applicationId[16]) = 0;
    virtual bool EnumHosts() = 0;
    virtual bool Release() = 0;
    virtual int GetHostCount() = 0;
    virtual bool GetHostInfo(int index, SNetHostInfo* info) = 0;
    virtual bool Connect(int index) = 0;
    virtual bool Disconnect() = 0;
    virtual int SyncTime() = 0;
    virtual void SetReceiveCallback(NetReceiveCallback callback) = 0;
    virtual bool Send(const SNetMsgHeader* message) = 0;
    virtual void OnMessage(const SNetMsgHeader* message) = 0;
    virtual void SetAddress(const SNetAddress* address) = 0;
    // Ends the transport's own waits at once (the host search, the time sync) until called
    // again with false; callable from any thread.
    virtual void CancelWaits(bool cancel) { (void)cancel; }
};

class CNetClientDP : public INetClient2 {
public:
    static constexpr int kMaxHosts = 4;
    static constexpr int kEnumAttempts = 4;
    // Queued object data beyond this is dropped at the sender.
    static constexpr std::size_t kObjectQueueBound = 4 * 1000000;

    CNetClientDP();
    ~CNetClientDP() override;
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    bool Init(const std::uint8_t applicationId[16]) override;
    bool EnumHosts() override;
    bool Release() override;
    int GetHostCount() override;
    bool GetHostInfo(int index, SNetHostInfo* info) override;
    bool Connect(int index) override;
    bool Disconnect() override;
    int SyncTime() override;
    void SetReceiveCallback(NetReceiveCallback callback) override;
    bool Send(const SNetMsgHeader* message) override;
    void OnMessage(const SNetMsgHeader* message) override;
    void SetAddress(const SNetAddress* address) override;
    void CancelWaits(bool cancel) override;

    // The window of one enumeration attempt in real milliseconds (tests shorten it).
    void SetEnumWait(int ms) { m_iEnumWaitMs = ms; }
    int GetPort() const { return m_iPort; }
    const char* GetHostName() const { return m_szHost; }
    long GetDroppedObjectData() const { return m_iDroppedObjects.load(); }
    // Hands one received frame in (the receive thread and the fuzz target).
    void HandleFrame(std::uint8_t kind, const std::vector<std::uint8_t>& body);

private:
    struct SHost {
        platform::net::SSocketAddress address;
        std::uint8_t instance[16];
        std::int32_t iMaxPlayers;
        std::int32_t iCurrentPlayers;
        std::vector<std::uint8_t> answer;
        std::int32_t iLatency;
        std::string name;
    };

    void Deliver(const SNetMsgHeader* message);
    void EndSession();
    void ReceiveLoop();
    void SendLoop();
    void StopThreads();
    void Enqueue(std::vector<std::uint8_t>&& frame, bool objectData);
    void TakeAnswer(const std::uint8_t* data, long n, const platform::net::SSocketAddress& from,
                    const std::vector<std::pair<std::uint32_t, double>>& sent);

    std::mutex m_HostLock;
    std::vector<SHost> m_Hosts;
    std::recursive_mutex m_Lock;  // the receive callback runs under it
    std::int32_t m_iPort = kNetDefaultPort;
    char m_szHost[256] = {};
    std::uint8_t m_AppId[16] = {};
    bool m_bInit = false;
    int m_iEnumWaitMs = 250;
    NetReceiveCallback m_pCallback = nullptr;

    int m_iSocket = -1;
    double m_fAcceptTime = 0.0;
    CNetFrameReader m_Reader;  // Connect reads the accept with it; the receive thread goes on
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bEnded{false};
    std::thread m_Receiver;
    std::thread m_Sender;
    std::mutex m_QueueLock;
    std::condition_variable m_QueueWake;
    std::deque<std::pair<std::vector<std::uint8_t>, bool>> m_Queue;
    std::size_t m_iQueuedObjectBytes = 0;
    std::atomic<long> m_iDroppedObjects{0};

    // The time-sync round: seconds as 64-bit floats (a float loses the round trip after hours).
    HANDLE m_hSync = nullptr;
    std::atomic<bool> m_bCancel{false};
    double m_fSyncSend = 0.0;
    double m_fSyncReceive = 0.0;
};

IInterface* CreateNetClientDP();

// Seconds on the platform clock (the tests' fake clock moves it).
double NetClockSeconds();
