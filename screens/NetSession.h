#pragma once
// The network session as the network screens see it. The game's session client lives in the
// room above; it installs itself behind INetSession and fills g_NetSessionHooks. The screens
// read the records as copies and never hold a pointer across frames: the client may go when a
// screen releases it (on the main thread only).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/NameID.h"
#include "platform/WinTypes.h"

// A player record as the screens read it.
struct SNetSessionPlayer {
    std::string sName;
    std::int32_t iNumber = 0;  // the net id the server gave (1-255)
    bool bServer = false;      // this player chooses the track and starts the race
    SNameID config;
    std::int32_t iState = 0;
    std::uint32_t dwColour = 0;
};

// The session's game record.
struct SNetSessionGame {
    std::int32_t iState = -1;
    SNameID track;
    std::int32_t iLaps = 0, iLeague = 0, iLives = 0, iDifficulty = 0;
};

struct SNetSessionHost {
    std::int32_t iLatency = 0;
    std::int32_t iMaxPlayers = 0;
    std::int32_t iCurrentPlayers = 0;
};

class INetSession {
public:
    virtual ~INetSession() = default;
    // The transport (reads [NET] HOST and PORT).
    virtual bool Init() = 0;
    // The host search; answers the number of hosts found.
    virtual int FindHosts() = 0;
    virtual bool GetHostInfo(int index, SNetSessionHost& out) = 0;
    virtual bool Connect(int hostIndex) = 0;
    virtual bool IsConnected() = 0;
    virtual void Disconnect() = 0;
    virtual int SyncTime() = 0;
    // Asks the server for the game record; the session state (the old one on a time-out).
    virtual int RequestGameData() = 0;
    virtual void SetPlayerName(const char* name) = 0;
    virtual void SendPlayerData(int state) = 0;
    virtual bool WaitPlayerData() = 0;
    virtual bool RequestPlayerData() = 0;
    virtual SNetSessionPlayer GetOwnPlayer() = 0;
    virtual void SetOwnConfig(const SNameID& config) = 0;
    virtual void SetOwnColour(std::uint32_t colour) = 0;
    virtual SNetSessionGame GetGameData() = 0;
    virtual void SetGameData(const SNetSessionGame& game) = 0;
    virtual void SendGameData() = 0;
    virtual void RequestPlayerList() = 0;
    // The list when a new one arrived since the last call (true), else nothing (false).
    virtual bool TakePlayerList(std::vector<SNetSessionPlayer>& out) = 0;
    virtual void StartGame() = 0;
    virtual void CancelGame() = 0;
    // Waits until a record arrives, the time passes or the waits are cancelled.
    virtual void WaitData(DWORD ms) = 0;
    // Ends the session's waits at once (from any thread); ResetCancel before new ones.
    virtual void CancelWaits() = 0;
    virtual void ResetCancel() = 0;
};

// What the game fills in. Create and Destroy run on the main thread only.
struct SNetSessionHooks {
    INetSession* (*pfnGet)() = nullptr;     // the session client, null when there is none
    INetSession* (*pfnCreate)() = nullptr;  // makes it (or answers the one there is)
    void (*pfnDestroy)() = nullptr;         // deletes it; pfnGet answers null after
    // The set-up's quick-race block, taken over from the session's game record, and the
    // game's difficulty.
    void (*pfnSetRaceParams)(int custom, int league, int laps, int lives, int opponents) = nullptr;
    void (*pfnGetRaceParams)(int& league, int& laps, int& lives, int& opponents) = nullptr;
    int (*pfnGetDifficulty)() = nullptr;
    void (*pfnSetDifficulty)(int difficulty) = nullptr;
    // Whether this machine is the server player, which the race reads; the net-id counter of
    // the network stream ((net id << 24) + 1).
    void (*pfnSetServerPlayer)(bool server) = nullptr;
    void (*pfnSetNetIDCounter)(int value) = nullptr;
    // The name of a mech configuration (empty when there is none).
    std::string (*pfnConfigName)(const SNameID& config) = nullptr;
};
extern SNetSessionHooks g_NetSessionHooks;

INetSession* GetNetSession();
// Disconnects and deletes the session client (main thread).
void ReleaseNetSession();

// The server player's record comes from another machine: values the track choice never offers
// are logged and brought into its ranges.
SNetSessionGame CheckedNetGame(SNetSessionGame game);
// A client player's set-up takes over the server player's track, race settings and difficulty
// (main thread). The opponents stay the set-up's own: the game record does not carry them.
void TakeOverNetGame(const SNetSessionGame& game);
// Whether two game records set up the same race (the state aside).
bool SameNetRace(const SNetSessionGame& a, const SNetSessionGame& b);
