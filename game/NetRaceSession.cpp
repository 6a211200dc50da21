/*
 * Takes a player from a server address to the start of a network race without a screen.
 * JoinNetSession comes first and leaves a registered session client behind; WaitNetRaceStart picks
 * up that shared client together with the tournament set-up and fails without either. The master
 * writes the set-up into the game record, the other players copy the record into theirs. A failed
 * join destroys the client, while a failed wait leaves it in place for the caller.
 */
#include "game/NetRaceSession.h"

#include <cstdlib>
#include <cstring>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "game/NetClientDP.h"
#include "game/NetSessionGame.h"
#include "game/RegisterInterfaces.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqNetClient2.h"
#include "objects/NetStream.h"
#include "platform/WinTime.h"

namespace {

// The common way out for each failing step once the client exists, so no step has to release it on
// its own.
bool JoinFailed(std::string& error, const char* why) {
    error = why;
    g_Log.Error("JoinNetSession: %s", why);
    CXqNetClient2::Destroy();
    return false;
}

// The unsigned difference stays right when the tick counter wraps.
bool TimeLeft(DWORD start, int timeoutMs) { return GetTickCount() - start < static_cast<DWORD>(timeoutMs); }

// Sends the text with iID -1 instead of this machine's own index; the receiver below rebuilds the
// track id from the text alone.
SNetNameID NetNameOf(const SNameID& id) {
    SNetNameID out{};
    std::snprintf(out.szID, sizeof(out.szID), "%s", id.GetText());
    out.iID = -1;
    return out;
}

}  // namespace

bool ParseNetAddress(const std::string& text, std::string& host, int& port) {
    std::string portText;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        // "[::1]:2609" gives host "::1" and port text "2609"; a bracket without a colon right
        // behind it is refused.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        const std::size_t colon = text.find(':');
        // A second colon means an IPv6 literal without its brackets: which part is the port?
        if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    // Five characters at most keep the number within a long, so strtol cannot overflow. The host
    // may already be overwritten when this fails; the port is set on success alone.
    if (host.empty() || host.size() > 255 || portText.empty() || portText.size() > 5) return false;
    char* end = nullptr;
    const long value = std::strtol(portText.c_str(), &end, 10);
    // Text behind the digits leaves end short of the terminator, so "80x" is refused.
    if (*end || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

bool JoinNetSession(const char* host, int port, const char* name, std::string& error) {
    XTRY
    CXqNetClient2* client = CXqNetClient2::Create();
    INetClient2* transport = CreateInterfaceAs<INetClient2>(g_iSlot_INetClient);
    if (!transport) transport = new CNetClientDP();
    SNetAddress address{};
    address.iSize = sizeof(address);
    address.iPort = port;
    std::snprintf(address.szHost, sizeof(address.szHost), "%s", host ? host : "");
    transport->SetAddress(&address);
    if (!transport->Init(CXqNetClient2::kApplicationId)) {
        // The client does not know the transport before AttachTransport, so destroying the client
        // would not release it.
        delete transport;
        return JoinFailed(error, "no network transport");
    }
    client->AttachTransport(transport);
    if (client->FindHosts() <= 0) return JoinFailed(error, "no race server answered");
    SNetHostInfo info;
    if (client->GetHostInfo(0, &info) && info.iCurrentPlayers > kNetMaxPlayers)
        return JoinFailed(error, "the server is full");
    if (!client->Connect(0)) return JoinFailed(error, "connection failed");
    client->SyncTime();
    // Asked before SendPlayerData, so a player who finds a race running leaves without having
    // registered.
    if (client->RequestGameData() == kServerPlaying) {
        client->Disconnect();
        return JoinFailed(error, "a race is running on the server");
    }
    client->SetPlayerName(name);
    // The set-up's glider goes with the registration, so the others' lists carry it from the start.
    if (CTournament* setup = GetTournament()) {
        // The record is read, changed in one field and set back, which keeps its other fields as
        // they are.
        SNetPlayerData own = client->GetOwnPlayer();
        own.idConfig = NetNameOf(setup->m_CurrentConfig);
        client->SetOwnPlayer(own);
    }
    client->SendPlayerData(0);
    if (!client->WaitPlayerData()) return JoinFailed(error, "registration not answered");
    const SNetPlayerData own = client->GetOwnPlayer();
    // Has to follow WaitPlayerData, since the prefix is taken from the record as it stands after
    // the server's answer. The counter starts one above it.
    if (INetStream* stream = g_XqEngine.m_pStream) stream->SetNetIDCounter(CXqNetClient2::NetIDPrefix(own) + 1);
    if (!client->RequestPlayerData()) {
        client->Disconnect();
        return JoinFailed(error, "the player record did not come");
    }
    // Reads the record anew instead of using own, because RequestPlayerData ran in between.
    SetNetServerPlayer(client->GetOwnPlayer().bMaster != 0);
    return true;
    XCATCH("JoinNetSession")
}

bool WaitNetRaceStart(int players, int timeoutMs, std::string& error) {
    XTRY
    CXqNetClient2* client = CXqNetClient2::GetInstance();
    CTournament* setup = GetTournament();
    if (!client || !setup) {
        error = "no session";
        return false;
    }
    // One start time serves all the waits: with a timeout of 30000, 20 s spent on the players
    // leave 10 s for the start and the list.
    const DWORD start = GetTickCount();
    auto ended = [&] { return client->IsSessionOver() || !client->IsConnected(); };
    SNetPlayerData list[kNetMaxPlayers];
    // The master's role may come while waiting (the master left): the race is then set up here,
    // as the first master would have.
    bool master = client->GetOwnPlayer().bMaster != 0;
    SNetGameData game = client->GetGameData();
    // State 2 is what the master sets below along with the track. A state that has already moved
    // on to begun ends the wait as well.
    while (!master && game.iServerState != 2 && game.iServerState != kServerBegun) {
        if (ended() || !TimeLeft(start, timeoutMs)) {
            error = "the master did not set the race up";
            return false;
        }
        client->WaitData(100);
        game = client->GetGameData();
        master = client->GetOwnPlayer().bMaster != 0;
    }
    if (master) {
        SetNetServerPlayer(true);
        // Until every player has joined (the list is asked for about every 100 ms).
        int count = 0;
        while ((count = client->GetPlayerList(list)) < players) {
            if (ended() || !TimeLeft(start, timeoutMs)) {
                error = "the players did not come";
                return false;
            }
            // Each answer would end a wait for data at once: the requests keep their own pace.
            client->RequestPlayerList();
            Sleep(100);
        }
        game = client->GetGameData();
        game.iServerState = 2;
        game.idTrack = NetNameOf(setup->m_CurrentTrack);
        // The branch for the other players reads these four by index, so both sides must keep the
        // same order.
        game.iParams[0] = setup->m_iQuickLaps;
        game.iParams[1] = setup->m_iQuickGliderClass;
        game.iParams[2] = setup->m_iQuickPerMechValue;
        game.iParams[3] = g_iCurrentDifficulty;
        client->SetGameData(game);
        // The record goes out before StartGame, so the race is described before it is asked to
        // start.
        client->SendGameData();
        client->SendPlayerData(4);
        client->StartGame();
    } else {
        // The master's game record names the race.
        char track[32];
        // The name comes from another machine and may fill its field, so the copy gets its own
        // terminator.
        std::memcpy(track, game.idTrack.szID, sizeof(track));
        track[31] = '\0';
        setup->m_CurrentTrack = MakeNameID(track);
        if (!setup->GetCurTrack()) setup->AddMap(setup->m_CurrentTrack);
        // Another machine's values: kept within what the track choice offers.
        auto within = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
        // A received 50 laps becomes 10, and 0 becomes 1.
        setup->m_iQuickLaps = within(game.iParams[0], 1, 10);
        setup->m_iQuickGliderClass = within(game.iParams[1], 1, 4);
        setup->m_iQuickPerMechValue = within(game.iParams[2], 1, 10);
        g_iCurrentDifficulty = within(game.iParams[3], 0, 3);
        client->SendPlayerData(3);
        client->SendPlayerData(4);
    }
    // The master waits here too: its own StartGame does not count as the start until the game
    // record says so.
    while (client->GetGameData().iServerState != kServerBegun && client->GetGameData().iServerState != kServerPlaying) {
        if (ended() || !TimeLeft(start, timeoutMs)) {
            error = "the race did not begin";
            return false;
        }
        client->WaitData(100);
    }
    // Discards the mark of a list that came earlier, so the loop below waits for one that arrives
    // from here on.
    client->TakePlayerListReceived();
    client->RequestPlayerList();
    while (!client->TakePlayerListReceived()) {
        if (ended() || !TimeLeft(start, timeoutMs)) {
            error = "no player list";
            return false;
        }
        client->WaitData(100);
    }
    return true;
    XCATCH("WaitNetRaceStart")
}
