#pragma once
// CXqNetClient2: the game's side of a network race. One process-wide object (created and
// destroyed on the main thread only, so a reader of GetInstance never sees it change under
// it) that talks to the race server through INetClient2 and keeps what arrived: the records
// and chat under one lock, handed out as copies; object data as whole messages, handed to the
// world stream's frame buffer by the race frame. The end of the session is a flag that the
// race frame applies (it never touches the race from the transport's thread).
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "game/NetClientDP.h"
#include "game/NetMessages.h"
#include "platform/WinTypes.h"
#include "ui/widgets/NetChat.h"

class INetStream;

// It is the chat boxes' client while it exists.
class CXqNetClient2 : public INetChatClient {
public:
    static constexpr int kChatCapacity = 10;
    static constexpr std::int32_t kSendBufferSize = 1000000;
    static constexpr std::int32_t kReceiveBufferSize = 2000000;
    static constexpr int kMaxWaitingMessages = 512;
    // The game's application id: enumeration and connection find only its own hosts.
    static const std::uint8_t kApplicationId[16];

    static CXqNetClient2* Create();
    static void Destroy();
    static CXqNetClient2* GetInstance();

    CXqNetClient2();
    ~CXqNetClient2() override;

    bool Init();
    int FindHosts();
    bool GetHostInfo(int index, SNetHostInfo* info);
    bool Connect(int hostIndex);
    bool IsConnected() const { return m_bConnected; }
    bool Disconnect();
    int SyncTime();
    void SetPlayerName(const char* name);
    void SendPlayerData(int state);
    bool WaitPlayerData();
    bool RequestPlayerData();
    int RequestGameData();
    void SendGameData();
    void RequestPlayerList();
    void StartGame();
    void CancelGame();
    void SendChatMessage(const char* text) override;
    void ClearPlayerList();
    void SendObjectData();
    void ReceiveObjectData();
    void SendObjectData(INetStream* stream);
    void ReceiveObjectData(INetStream* stream);
    void LoadObjects(const SNetMsgHeader* message);
    static void OnReceive(const SNetMsgHeader* message);
    void Receive(const SNetMsgHeader* message);

    // After a network race: the master puts the server back to setup (game data state 1, then
    // its player data with state 1); every other player sends state 2.
    void SendAfterRace();
    // The net-id prefix of a player's objects: its number in the top byte.
    static int NetIDPrefix(const SNetPlayerData& player) { return static_cast<int>(static_cast<std::uint32_t>(player.iNumber & 0xFF) << 24); }

    // Copies, taken under the lock.
    SNetGameData GetGameData();
    void SetGameData(const SNetGameData& data);
    SNetPlayerData GetOwnPlayer();
    void SetOwnPlayer(const SNetPlayerData& data);
    int GetPlayerList(SNetPlayerData out[kNetMaxPlayers]);
    bool TakePlayerListReceived();
    int GetChatCapacity() const { return kChatCapacity; }
    int GetChatCount();
    // Takes the waiting chat lines (oldest first).
    std::vector<std::string> TakeChatLines() override;

    // Set once when the session ended; the race frame takes it and enters the finish stage.
    bool TakeSessionEnded() { return m_bSessionEnded.exchange(false); }
    bool SessionEnded() const { return m_bSessionEnded.load(); }
    // The net-id prefixes of the players who left the session since the last call (the race
    // shows their gliders as having left).
    std::vector<int> TakeLeftPrefixes();
    // Stays set after the race took the flag: the race flow then leaves the session.
    bool IsSessionOver() const { return m_bSessionOver.load(); }
    // Ends every wait at once (a screen's Cancel or its worker's stop request).
    void CancelWaits();
    void ResetCancel();
    // Waits until a player record, game record or player list arrives (since the last wait),
    // the time passes or the waits are cancelled.
    void WaitData(DWORD ms);

    bool DataArrived() const { return m_bDataArrived; }
    int& FrameCounter() { return m_iFrameCounter; }
    INetClient2* GetTransport() { return m_pTransport; }
    // Takes over a transport made elsewhere (tests; velkor-race) in place of Init's.
    void AttachTransport(INetClient2* transport);
    long GetDroppedObjectBytes() const { return m_iDroppedObjectBytes.load(); }
    // Object data messages and bytes waiting for the race frame.
    int GetWaitingMessages();
    std::int32_t GetWaitingBytes();
    // The records of one object data message that its sender may send: channel 0 records of
    // objects under the sender's net-id prefix (damage records of any object: the damager
    // sends them), add-mech records only from the master (its
    // computer opponents), time records; the rest is dropped and logged. False when nothing
    // is left (not even a time record). The server stamps the sender's number in the message head.
    static bool KeepOwnedRecords(const std::uint8_t* data, std::int32_t n, int sender, int master,
                                 std::vector<std::uint8_t>& kept);

private:
    // Waits for the event or the cancel request; true when the event came.
    bool WaitFor(HANDLE event, DWORD ms);

    bool m_bDataArrived = true;
    int m_iFrameCounter = 0;
    SNetGameData m_GameData;
    SNetPlayerData m_OwnPlayer;
    HANDLE m_hGameDataEvent = nullptr;
    HANDLE m_hPlayerDataEvent = nullptr;
    HANDLE m_hCancelEvent = nullptr;
    HANDLE m_hDataEvent = nullptr;  // auto-reset: any record arrived
    bool m_bPlayerListReceived = false;
    std::vector<std::string> m_ChatLines;
    INetClient2* m_pTransport = nullptr;
    bool m_bConnected = false;
    std::vector<std::uint8_t> m_SendBuffer;
    // Whole messages' records waiting for the race frame (in a lobby, for a race not started),
    // at most kMaxWaitingMessages of them and kReceiveBufferSize bytes: past that the oldest of
    // the sender with the most waiting go, so one peer's flood never pushes out another's.
    struct SWaiting {
        int iSender;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<SWaiting> m_Waiting;
    std::int32_t m_iReceived = 0;
    bool m_bWaitingOverflowLogged = false;
    std::mutex m_Lock;
    SNetPlayerData m_PlayerList[kNetMaxPlayers];
    int m_iPlayerCount = 0;
    std::vector<int> m_LeftPrefixes;
    std::atomic<bool> m_bSessionEnded{false};
    std::atomic<bool> m_bSessionOver{false};
    std::atomic<long> m_iDroppedObjectBytes{0};
};

// Reads [NET] PORT's value into the port a session uses: missing, 0 or outside 1-65535 is 2609.
int NetPortFromOption(int value);
