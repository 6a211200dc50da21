/*
 * Keeps the client's side of a network game: it sends requests through a transport and turns the
 * messages that come back into records, flags and signalled events. The transport calls the static
 * OnReceive, which passes each message to the one instance; Receive checks it, stores the content
 * under m_Lock and sets the events that the request methods wait on. Object data takes a longer
 * way: LoadObjects filters and queues it, ReceiveObjectData later empties the queue into the
 * stream's frame buffer, and SendObjectData sends what the stream has gathered. Init or
 * AttachTransport has to provide the transport before anything can be sent.
 */
#include "game/XqNetClient2.h"

#include <algorithm>
#include <cstring>

#include "engine/BasePath.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "game/RegisterInterfaces.h"
#include "objects/NetStream.h"
#include "objects/WorldLinks.h"
#include "platform/WinIni.h"
#include "platform/WinThread.h"

namespace {

// Set by the constructor and cleared by the destructor; the static receive callback has no other
// way to reach the object.
CXqNetClient2* g_pNetClient = nullptr;

}  // namespace

const std::uint8_t CXqNetClient2::kApplicationId[16] = {0x5B, 0x3E, 0x71, 0xA2, 0x94, 0x0C, 0x4D, 0x1F,
                                                        0xB6, 0x28, 0xE3, 0x57, 0x0A, 0xC9, 0x66, 0x81};

// Values outside the valid port range, such as 0 or 70000, fall back to the default port.
int NetPortFromOption(int value) { return value >= 1 && value <= 65535 ? value : kNetDefaultPort; }

// The result of new is not stored here because the constructor itself writes g_pNetClient. Later
// calls return the same object.
CXqNetClient2* CXqNetClient2::Create() {
    if (!g_pNetClient) new CXqNetClient2;
    return g_pNetClient;
}

void CXqNetClient2::Destroy() {
    delete g_pNetClient;
    g_pNetClient = nullptr;
}

CXqNetClient2* CXqNetClient2::GetInstance() { return g_pNetClient; }

CXqNetClient2::CXqNetClient2()
    : m_GameData(MakeNetGameData()), m_OwnPlayer(MakeNetPlayerData("")), m_SendBuffer(kSendBufferSize),
      m_Waiting() {
    // Manual reset: once set, the cancel event ends current and later waits alike until
    // ResetCancel clears it.
    m_hCancelEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Automatic reset: a successful wait consumes the signal, and several arrivals before that
    // wait merge into one.
    m_hDataEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ClearPlayerList();
    g_pNetClient = this;
    SetNetChatClient(this);
}

CXqNetClient2::~CXqNetClient2() {
    // The transport's threads end before the records they write go.
    if (m_pTransport) {
        m_pTransport->SetReceiveCallback(nullptr);
        delete m_pTransport;
        m_pTransport = nullptr;
    }
    if (m_hGameDataEvent) CloseHandle(m_hGameDataEvent);
    if (m_hPlayerDataEvent) CloseHandle(m_hPlayerDataEvent);
    if (m_hCancelEvent) CloseHandle(m_hCancelEvent);
    if (m_hDataEvent) CloseHandle(m_hDataEvent);
    // The registrations are withdrawn only if they still point to this object, so another client's
    // registration is left alone.
    if (GetNetChatClient() == this) SetNetChatClient(nullptr);
    if (g_pNetClient == this) g_pNetClient = nullptr;
}

bool CXqNetClient2::Init() {
    XTRY
    if (m_pTransport) return true;
    m_pTransport = CreateInterfaceAs<INetClient2>(g_iSlot_INetClient);
    if (!m_pTransport) {
        g_Log.Error("CXqNetClient2::Init can`t create the network transport");
        return false;
    }
    SNetAddress address{};
    // The structure carries its own size, which is filled in before the transport gets it.
    address.iSize = sizeof(address);
    address.iPort = NetPortFromOption(g_OptionsManager.GetInt("PORT", "NET"));
    // HOST may be longer than an option's cached text: read it from the settings file whole.
    const char* iniPath = g_OptionsManager.GetIniPath();
    const std::string ini = iniPath && *iniPath ? std::string(iniPath) : MakeBasePath(kConfigFile);
    GetPrivateProfileStringA("NET", "HOST", "", address.szHost, sizeof(address.szHost), ini.c_str());
    m_pTransport->SetAddress(&address);
    if (!m_pTransport->Init(kApplicationId)) {
        g_Log.Error("CXqNetClient2::Init the network transport failed");
        return false;
    }
    // The callback is installed only after the transport has initialised, so a failed start
    // delivers no messages here.
    m_pTransport->SetReceiveCallback(&CXqNetClient2::OnReceive);
    // Both reply events are manual reset: they stay signalled after a reply until the next request
    // resets them, so a reply that beats the wait is not lost.
    if (!m_hGameDataEvent) m_hGameDataEvent = CreateEventA(nullptr, TRUE, FALSE, "GameDataEvent.Name");
    if (!m_hPlayerDataEvent) m_hPlayerDataEvent = CreateEventA(nullptr, TRUE, FALSE, "PlayerDataEvent.Name");
    return true;
    XCATCH("CXqNetClient2::Init")
}

// Takes ownership of the transport: the one held before is deleted first, and the new one is
// deleted by the destructor or the next call. It must therefore be a different object from the one
// held. Null just detaches.
void CXqNetClient2::AttachTransport(INetClient2* transport) {
    if (m_pTransport) {
        m_pTransport->SetReceiveCallback(nullptr);
        delete m_pTransport;
    }
    m_pTransport = transport;
    if (m_pTransport) m_pTransport->SetReceiveCallback(&CXqNetClient2::OnReceive);
    if (!m_hGameDataEvent) m_hGameDataEvent = CreateEventA(nullptr, TRUE, FALSE, "GameDataEvent.Name");
    if (!m_hPlayerDataEvent) m_hPlayerDataEvent = CreateEventA(nullptr, TRUE, FALSE, "PlayerDataEvent.Name");
}

// A missing transport and a failed search both count as no hosts found.
int CXqNetClient2::FindHosts() {
    if (!m_pTransport || !m_pTransport->EnumHosts()) return 0;
    return m_pTransport->GetHostCount();
}

bool CXqNetClient2::GetHostInfo(int index, SNetHostInfo* info) {
    return m_pTransport && m_pTransport->GetHostInfo(index, info);
}

bool CXqNetClient2::Connect(int hostIndex) {
    // The end-of-session flags are cleared before connecting, not after, so a termination that
    // arrives during the connection attempt stays recorded.
    m_bSessionEnded = false;
    m_bSessionOver = false;
    m_bConnected = m_pTransport && m_pTransport->Connect(hostIndex);
    return m_bConnected;
}

bool CXqNetClient2::Disconnect() {
    m_bConnected = false;
    return m_pTransport && m_pTransport->Disconnect();
}

int CXqNetClient2::SyncTime() { return m_pTransport ? m_pTransport->SyncTime() : 100000000; }

void CXqNetClient2::SetPlayerName(const char* name) {
    // The lock is needed because Receive replaces the whole own record when a player message comes
    // in. A name longer than the field is cut and still terminated.
    std::lock_guard<std::mutex> lock(m_Lock);
    std::snprintf(m_OwnPlayer.szName, sizeof(m_OwnPlayer.szName), "%s", name ? name : "");
}

void CXqNetClient2::SendPlayerData(int state) {
    XTRY
    SNetPlayerDataMsg m;
    {
        // State and version are written into the own record and the copy is taken under one lock;
        // the sending happens outside it, so the transport is never called with m_Lock held here.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_OwnPlayer.iState = state;
        m_OwnPlayer.iVersion = kNetVersion;
        m.data = m_OwnPlayer;
    }
    // The event is reset before the message goes out. Resetting it afterwards could wipe out a
    // reply that had already arrived.
    if (m_hPlayerDataEvent) ResetEvent(m_hPlayerDataEvent);
    m.header = {MSG_PLAYER_DATA, static_cast<std::int32_t>(sizeof(m))};
    if (m_pTransport) m_pTransport->Send(&m.header);
    XCATCH("CXqNetClient2::SendPlayerData")
}

// Returns true only when the wanted event was signalled; a time-out or a cancel gives false. The
// wanted event stands first in the array, and the lowest signalled index is reported, so a reply
// wins over a cancel that is set at the same time.
bool CXqNetClient2::WaitFor(HANDLE event, DWORD ms) {
    if (!event) return false;
    HANDLE both[2] = {event, m_hCancelEvent};
    return WaitForMultipleObjects(2, both, FALSE, ms) == WAIT_OBJECT_0;
}

// Meant to follow SendPlayerData, which resets the event and sends the record; this gives the
// answer one second.
bool CXqNetClient2::WaitPlayerData() { return WaitFor(m_hPlayerDataEvent, 1000); }

// Sends the bare 8-byte header as a request and waits up to ten seconds for Receive to store the
// answer in the own record. Without a transport nothing is sent, but the wait still runs.
bool CXqNetClient2::RequestPlayerData() {
    if (m_hPlayerDataEvent) ResetEvent(m_hPlayerDataEvent);
    const SNetMsgHeader m{MSG_GET_PLAYER_DATA, 8};
    if (m_pTransport) m_pTransport->Send(&m);
    return WaitFor(m_hPlayerDataEvent, 10000);
}

// Asks for the game data, waits up to a second and returns the server state from the stored copy.
// The wait's result is not passed on, so a caller cannot tell a fresh state from an old one.
int CXqNetClient2::RequestGameData() {
    if (m_hGameDataEvent) ResetEvent(m_hGameDataEvent);
    const SNetMsgHeader m{MSG_GET_GAME_DATA, 8};
    if (m_pTransport) m_pTransport->Send(&m);
    WaitFor(m_hGameDataEvent, 1000);
    // On a time-out the last known state stands.
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_GameData.iServerState;
}

void CXqNetClient2::SendGameData() {
    SNetGameDataMsg m;
    m.header = {MSG_GAME_DATA, static_cast<std::int32_t>(sizeof(m))};
    m.data = GetGameData();
    if (m_pTransport) m_pTransport->Send(&m.header);
}

void CXqNetClient2::SendAfterRace() {
    XTRY
    if (GetOwnPlayer().bMaster) {
        // The master puts the server state back to setup and sends the game data before its own
        // record with state 1; other players send just their record, with state 2.
        SNetGameData game = GetGameData();
        game.iServerState = kServerSetup;
        SetGameData(game);
        SendGameData();
        SendPlayerData(1);
    } else {
        SendPlayerData(2);
    }
    XCATCH("CXqNetClient2::SendAfterRace")
}

void CXqNetClient2::RequestPlayerList() {
    const SNetMsgHeader m{MSG_GET_PLAYER_LIST, 8};
    if (m_pTransport) m_pTransport->Send(&m);
}

void CXqNetClient2::StartGame() {
    const SNetMsgHeader m{MSG_START_GAME, 8};
    if (m_pTransport) m_pTransport->Send(&m);
}

void CXqNetClient2::CancelGame() {
    const SNetMsgHeader m{MSG_CANCEL_GAME, 8};
    if (m_pTransport) m_pTransport->Send(&m);
}

void CXqNetClient2::SendChatMessage(const char* text) {
    SNetChatMsg m;
    // The whole fixed-size structure is sent, so the bytes behind a short name or text are zeroed
    // first rather than sent as leftovers.
    std::memset(&m, 0, sizeof(m));
    m.header = {MSG_CHAT, static_cast<std::int32_t>(sizeof(m))};
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::memcpy(m.szName, m_OwnPlayer.szName, sizeof(m.szName));
    }
    m.szName[31] = '\0';
    // A longer text is cut at its field.
    std::snprintf(m.szText, sizeof(m.szText), "%s", text ? text : "");
    if (m_pTransport) m_pTransport->Send(&m.header);
}

// Blanks the records as well as the count; the constructor uses it to give the list a defined
// start.
void CXqNetClient2::ClearPlayerList() {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (SNetPlayerData& p : m_PlayerList) p = MakeNetPlayerData("");
    m_iPlayerCount = 0;
}

SNetGameData CXqNetClient2::GetGameData() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_GameData;
}

void CXqNetClient2::SetGameData(const SNetGameData& data) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_GameData = data;
}

SNetPlayerData CXqNetClient2::GetOwnPlayer() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_OwnPlayer;
}

void CXqNetClient2::SetOwnPlayer(const SNetPlayerData& data) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_OwnPlayer = data;
}

// Fills only as many entries as it returns and leaves the rest of the caller's array untouched.
// The array needs room for kNetMaxPlayers.
int CXqNetClient2::GetPlayerList(SNetPlayerData out[kNetMaxPlayers]) {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (int i = 0; i < m_iPlayerCount; ++i) out[i] = m_PlayerList[i];
    return m_iPlayerCount;
}

// Reading and clearing happen under one lock, so a list that arrives between them cannot be
// missed.
bool CXqNetClient2::TakePlayerListReceived() {
    std::lock_guard<std::mutex> lock(m_Lock);
    const bool received = m_bPlayerListReceived;
    m_bPlayerListReceived = false;
    return received;
}

int CXqNetClient2::GetChatCount() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<int>(m_ChatLines.size());
}

// The swap hands over the lines and leaves the queue empty in one step, which also makes room
// again for Receive, since it stops adding lines at kChatCapacity.
std::vector<std::string> CXqNetClient2::TakeChatLines() {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::string> lines;
    lines.swap(m_ChatLines);
    return lines;
}

// Ends the waits here and in the transport. The cancelled state lasts, so later waits fail at once
// unless their event is already set; ResetCancel must be called before waiting again.
void CXqNetClient2::CancelWaits() {
    if (m_hCancelEvent) SetEvent(m_hCancelEvent);
    if (m_pTransport) m_pTransport->CancelWaits(true);
}

void CXqNetClient2::ResetCancel() {
    if (m_hCancelEvent) ResetEvent(m_hCancelEvent);
    if (m_pTransport) m_pTransport->CancelWaits(false);
}

// Wakes early when Receive has stored a player record, game data, a player list or a departure.
// Chat lines and object data do not set this event.
void CXqNetClient2::WaitData(DWORD ms) { WaitFor(m_hDataEvent, ms); }

void CXqNetClient2::OnReceive(const SNetMsgHeader* message) {
    // The transport ends its threads before the client goes (destructor), so the instance
    // seen here is the one that installed the callback.
    if (g_pNetClient && message) g_pNetClient->Receive(message);
}

void CXqNetClient2::Receive(const SNetMsgHeader* message) {
    XTRY
    // The transport checked the table already; a message from elsewhere is checked again.
    const char* why = "";
    // The size is tested against 8 before the cast: a negative size would turn into a huge
    // unsigned one.
    if (message->iSize < 8 || !CheckNetMessage(message, static_cast<std::size_t>(message->iSize), &why)) {
        LogNetRefusal("CXqNetClient2: message 0x%04X of %d bytes dropped (%s)", static_cast<unsigned>(message->iID),
                      message->iSize, why);
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message);
    switch (message->iID) {
    case MSG_OBJECT_DATA:
        LoadObjects(message);
        break;
    case MSG_SESSION_TERMINATED:
        m_bSessionOver = true;
        m_bSessionEnded = true;
        break;
    case MSG_PLAYER_DATA: {
        SNetPlayerData d;
        std::memcpy(&d, bytes + 8, sizeof(d));
        // Text from the network may fill its field without a terminator, so the last byte is
        // forced to zero here and in the cases below.
        d.szName[31] = '\0';
        d.idConfig.szID[31] = '\0';
        // The number is the player's net-id prefix: one byte, never 0.
        if (d.iNumber < 1 || d.iNumber > 255) {
            LogNetRefusal("CXqNetClient2: player record with number %d refused", d.iNumber);
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // The message replaces the entire own record, so a name or state set locally since the
            // request is overwritten too.
            m_OwnPlayer = d;
        }
        // Signalled after the record is stored, so a thread woken by it reads the new data.
        if (m_hPlayerDataEvent) SetEvent(m_hPlayerDataEvent);
        if (m_hDataEvent) SetEvent(m_hDataEvent);
        break;
    }
    case MSG_GAME_DATA: {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::memcpy(&m_GameData, bytes + 8, sizeof(m_GameData));
        m_GameData.idTrack.szID[31] = '\0';
        if (m_hGameDataEvent) SetEvent(m_hGameDataEvent);
        if (m_hDataEvent) SetEvent(m_hDataEvent);
        break;
    }
    case MSG_PLAYER_LIST: {
        std::int32_t n;
        std::memcpy(&n, bytes + 8, 4);
        std::lock_guard<std::mutex> lock(m_Lock);
        // The count comes from the message, so it is held within the array before it bounds the
        // loop.
        m_iPlayerCount = std::clamp(n, 0, kNetMaxPlayers);
        for (int i = 0; i < m_iPlayerCount; ++i) {
            // Records lie 85 bytes apart behind the 8-byte header and the 4-byte count: the third
            // one, index 2, starts at 12 + 170 = 182.
            std::memcpy(&m_PlayerList[i], bytes + 12 + 85 * i, 85);
            m_PlayerList[i].szName[31] = '\0';
            m_PlayerList[i].idConfig.szID[31] = '\0';
        }
        m_bPlayerListReceived = true;
        if (m_hDataEvent) SetEvent(m_hDataEvent);
        break;
    }
    case MSG_CHAT: {
        SNetChatMsg m;
        std::memcpy(&m, bytes, sizeof(m));
        m.szName[31] = '\0';
        m.szText[255] = '\0';
        std::lock_guard<std::mutex> lock(m_Lock);
        // With the queue full, new lines are dropped and the older ones stay.
        if (static_cast<int>(m_ChatLines.size()) < kChatCapacity)
            m_ChatLines.push_back(std::string(m.szName) + ": " + m.szText);
        break;
    }
    case MSG_PLAYER_LEFT: {
        // The player leaves the list at once, not with the server's next list: a master taken
        // over from the one who left counts only who is still there.
        std::int32_t who;
        std::memcpy(&who, bytes + 8, 4);
        std::lock_guard<std::mutex> lock(m_Lock);
        // The list is compacted in place and keeps its order: with players 3, 5 and 7, the
        // departure of 5 leaves 3 and 7 and a count of 2. The prefix of 5 is queued for
        // TakeLeftPrefixes.
        int kept = 0;
        for (int i = 0; i < m_iPlayerCount; ++i)
            if (m_PlayerList[i].iNumber != who) m_PlayerList[kept++] = m_PlayerList[i];
            else if (m_LeftPrefixes.size() < kNetMaxPlayers) m_LeftPrefixes.push_back(NetIDPrefix(m_PlayerList[i]));
        m_iPlayerCount = kept;
        if (m_hDataEvent) SetEvent(m_hDataEvent);
        break;
    }
    default:
        // Messages of other kinds belong to the transport and are handed back to it.
        if (m_pTransport) m_pTransport->OnMessage(message);
        break;
    }
    XCATCH("CXqNetClient2::Receive")
}

std::vector<int> CXqNetClient2::TakeLeftPrefixes() {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<int> out;
    out.swap(m_LeftPrefixes);
    return out;
}

// Walks the records in one player's object data and copies into kept those the sender may send. A
// record on channel 1 is 8 bytes long and passes without an owner check; others have a 20-byte
// head and length bytes of content. A time record followed by one with 10 content bytes moves pos
// from 0 to 8 to 38. The result is false when nothing was kept.
bool CXqNetClient2::KeepOwnedRecords(const std::uint8_t* data, std::int32_t n, int sender, int master,
                                     std::vector<std::uint8_t>& kept) {
    kept.clear();
    std::int32_t pos = 0;
    while (pos < n) {
        std::int32_t channel;
        if (n - pos < 4) break;
        std::memcpy(&channel, data + pos, 4);
        if (channel == 1) {
            if (n - pos < 8) break;
            kept.insert(kept.end(), data + pos, data + pos + 8);
            pos += 8;
            continue;
        }
        SNetHeader header;
        // The value -1 stands for a head that does not fit in the remaining bytes, so the range
        // test below refuses it together with real bad lengths.
        std::int32_t length = -1;
        if (n - pos >= 20) {
            std::memcpy(&header, data + pos, 16);
            std::memcpy(&length, data + pos + 16, 4);
        }
        // The length is compared with what remains instead of being added to pos, so a huge value
        // cannot overflow. With n = 60 and pos = 8, at most 32 is accepted. After a bad length the
        // next record cannot be located, so the walk stops but keeps what it has.
        if (length < 0 || length > n - pos - 20) {
            LogNetRefusal("CXqNetClient2: object data of player %d damaged at byte %d of %d; the rest dropped", sender,
                          pos, n);
            break;
        }
        const int owner = NetIDOwner(header.iNetID);
        // Damage is told by the object's owner or by the owner of what dealt it (the source the
        // record names, 21 bytes into it): nobody else hurts an object, nor credits a hit.
        bool damager = false;
        // The length test guarantees that the 4 bytes of the source lie inside the record before
        // they are read. A source of -1 names nobody and gives no right to send the damage.
        if (channel == 0 && header.iKind == 6 && length >= 29) {
            std::int32_t source;
            std::memcpy(&source, data + pos + 20 + 21, 4);
            damager = source != -1 && NetIDOwner(source) == sender;
        }
        // Channel 0 takes records from the object's owner or the dealer of the damage; channel 2
        // takes kind 1 only from the master, and only for the master's own objects.
        const bool ok = (channel == 0 && (owner == sender || damager)) ||
                        (channel == 2 && header.iKind == 1 && owner == sender && sender == master);
        if (ok) {
            kept.insert(kept.end(), data + pos, data + pos + 20 + length);
        } else {
            // A refused record is skipped by its length and the walk goes on, so the sender's
            // other records still count.
            LogNetRefusal("CXqNetClient2: record channel %d kind %d for net id 0x%08X from player %d (master %d) "
                          "dropped: not the sender's",
                          channel, header.iKind, static_cast<unsigned>(header.iNetID), sender, master);
        }
        pos += 20 + length;
    }
    return !kept.empty();  // a frame of time records alone still tells the peer is there
}

void CXqNetClient2::LoadObjects(const SNetMsgHeader* message) {
    const auto* head = reinterpret_cast<const SNetObjectDataHead*>(message);
    const std::int32_t n = head->iLength;
    const int sender = head->iReserved;
    // The content starts behind a 16-byte head, so a stated length beyond the rest of the message
    // is refused before anything is read.
    if (n <= 0 || n > message->iSize - 16) return;  // an empty message carries nothing to wait
    // The sender's number is also an index into the 256-entry table below. SendObjectData writes 0
    // into this field, and 0 is refused here.
    if (sender < 1 || sender > 255) {
        LogNetRefusal("CXqNetClient2::LoadObjects object data without its sender (%d); dropped", sender);
        return;
    }
    // Stays 0 while the list names no master; as senders start at 1, no sender then passes for the
    // master.
    int master = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (int i = 0; i < m_iPlayerCount; ++i)
            if (m_PlayerList[i].bMaster) master = m_PlayerList[i].iNumber;
    }
    std::vector<std::uint8_t> kept;
    if (!KeepOwnedRecords(reinterpret_cast<const std::uint8_t*>(message) + 16, n, sender, master, kept)) return;
    const std::int32_t size = static_cast<std::int32_t>(kept.size());
    std::lock_guard<std::mutex> lock(m_Lock);
    // A message that could not fit even into an empty queue is dropped at once, so the loop below
    // does not clear others' data for it.
    if (size >= kReceiveBufferSize) {
        m_iDroppedObjectBytes += size;
        LogNetRefusal("CXqNetClient2::LoadObjects buffer overflow: %d bytes dropped", size);
        return;
    }
    // Room is made from the sender with the most bytes waiting (this one counted with its new
    // message), its oldest first: what waits longest is the staleest, and a flood costs only
    // the flooder.
    long dropped = 0;
    while (!m_Waiting.empty() && (static_cast<int>(m_Waiting.size()) >= kMaxWaitingMessages ||
                                  static_cast<std::int64_t>(m_iReceived) + size >= kReceiveBufferSize)) {
        std::int64_t bytes[256] = {};
        bytes[sender] += size;
        for (const SWaiting& w : m_Waiting) bytes[w.iSender] += static_cast<std::int64_t>(w.bytes.size());
        // The search starts with the newcomer and needs a strictly larger sum, so a tie goes
        // against the newcomer. If player 2 has 300 bytes waiting and sends 100 more while player
        // 3 has 500 waiting, player 3 loses its oldest message.
        int flooder = sender;
        for (int i = 1; i < 256; ++i)
            if (bytes[i] > bytes[flooder]) flooder = i;
        auto oldest = std::find_if(m_Waiting.begin(), m_Waiting.end(),
                                   [flooder](const SWaiting& w) { return w.iSender == flooder; });
        if (oldest == m_Waiting.end()) {
            // The newcomer's own message is the flood: it is the one left out.
            m_iDroppedObjectBytes += size;
            if (!m_bWaitingOverflowLogged)
                g_Log.Error("CXqNetClient2::LoadObjects buffer overflow: object data of player %d dropped", sender);
            m_bWaitingOverflowLogged = true;
            return;
        }
        const std::int32_t n = static_cast<std::int32_t>(oldest->bytes.size());
        // m_iReceived is the byte total of the waiting messages and has to change together with
        // the queue, under the same lock.
        m_iReceived -= n;
        dropped += n;
        m_Waiting.erase(oldest);
    }
    if (dropped) {
        m_iDroppedObjectBytes += dropped;
        // The overflow is logged once; the flag is lifted when ReceiveObjectData empties the
        // queue, so a flood does not fill the log as well.
        if (!m_bWaitingOverflowLogged)
                g_Log.Error("CXqNetClient2::LoadObjects buffer overflow: the oldest waiting object data of the player "
                        "with the most waiting dropped (%d messages, %d bytes at most)",
                        kMaxWaitingMessages, kReceiveBufferSize);
        m_bWaitingOverflowLogged = true;
    }
    m_iReceived += size;
    // The bytes are moved, not copied, which is why size was taken from kept beforehand.
    m_Waiting.push_back({sender, std::move(kept)});
}

int CXqNetClient2::GetWaitingMessages() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<int>(m_Waiting.size());
}

std::int32_t CXqNetClient2::GetWaitingBytes() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_iReceived;
}

void CXqNetClient2::ReceiveObjectData() { ReceiveObjectData(g_WorldLinks.pStream); }
void CXqNetClient2::SendObjectData() { SendObjectData(g_WorldLinks.pStream); }

void CXqNetClient2::ReceiveObjectData(INetStream* stream) {
    XTRY
    if (!stream) return;
    CMemoryStream* frame = stream->GetFrameBuffer();
    // The frame buffer is rewound even when nothing waits, so the previous frame's data is not
    // read again.
    frame->SetPosition(0);
    std::lock_guard<std::mutex> lock(m_Lock);
    // Taken before the queue is emptied; it tells that data came in, even if some of it does not
    // fit below.
    m_bDataArrived = m_iReceived > 0;
    // Whole messages while they fit the frame buffer (a partial one would be read as damage);
    // one that does not fit is dropped and the later ones still go in, so a flooder's large
    // message never takes another player's small one (a finish) with it.
    std::int32_t taken = 0, left = 0;
    for (const SWaiting& m : m_Waiting) {
        const std::int32_t length = static_cast<std::int32_t>(m.bytes.size());
        // With a capacity of 100 and messages of 60, 50 and 30 bytes, the first and third go in:
        // taken ends at 90 and left at 50.
        if (length > frame->GetCapacity() - taken) {
            left += length;
            continue;
        }
        if (length) frame->Write(m.bytes.data(), length);
        taken += length;
    }
    if (left) {
        m_iDroppedObjectBytes += left;
        LogNetRefusal("CXqNetClient2::ReceiveObjectData %d bytes beyond the frame buffer dropped", left);
    }
    // The position is left at the end of the written bytes, so it shows how much this frame holds.
    frame->SetPosition(taken);
    // The queue is emptied whether or not its messages fitted, so nothing is carried over to the
    // next frame.
    m_iReceived = 0;
    m_Waiting.clear();
    m_bWaitingOverflowLogged = false;
    XCATCH("CXqNetClient2::ReceiveObjectData")
}

void CXqNetClient2::SendObjectData(INetStream* stream) {
    XTRY
    m_iFrameCounter = 0;
    if (!stream) return;
    CMemoryStream* send = stream->GetSendBuffer();
    // The write position of the send buffer is the number of bytes gathered since the last send.
    const std::int32_t n = send->GetPosition();
    // The 16-byte head counts towards the limit, and the sum is made in 64 bits so that it cannot
    // overflow.
    if (n < 0 || static_cast<std::int64_t>(n) + 16 >= kSendBufferSize) {
        g_Log.Error("CXqNetClient2::SendObjectData Datasize = %d. More than limit.", n + 16);
    } else {
        // The head goes in front of the data in one buffer, because the transport takes a single
        // block. With n = 0 the head alone is still sent.
        SNetObjectDataHead head{{MSG_OBJECT_DATA, n + 16}, 0, n};
        std::memcpy(m_SendBuffer.data(), &head, sizeof(head));
        if (n) std::memcpy(m_SendBuffer.data() + 16, send->GetData(), static_cast<std::size_t>(n));
        if (m_pTransport) m_pTransport->Send(reinterpret_cast<const SNetMsgHeader*>(m_SendBuffer.data()));
    }
    // Rewound after an oversized frame too: that data is discarded and the next frame starts
    // empty.
    send->SetPosition(0);
    XCATCH("CXqNetClient2::SendObjectData")
}
