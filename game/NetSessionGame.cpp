/*
 * Joins the network screens to the session client and to the game's race settings. The screens
 * reach the client through an INetSession adapter, which converts between the client's fixed-size
 * records and the screens' own structs, and reach the rest of the game through the hook table that
 * InstallNetSessionHooks fills. The adapter keeps no state of its own: it looks up the
 * CXqNetClient2 instance on every call, so a session pointer must not be used once the client is
 * destroyed. The server-player mark lives here and is passed on to the network stream when set.
 */
#include "game/NetSessionGame.h"

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "game/Records.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqNetClient2.h"
#include "objects/NetStream.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "screens/NetSession.h"

namespace {

bool s_bServerPlayer = false;

// Copies a fixed 32 bytes, so szID must hold at least that many. The last byte is overwritten with
// a terminator because a received record may lack one; at most 31 characters survive.
SNameID FromNet(const SNetNameID& id) {
    char text[32];
    std::memcpy(text, id.szID, sizeof(text));
    text[31] = '\0';
    return SNameID(text);
}

// Cuts the text to fit szID and always terminates it; the bytes after it stay zero from the
// initialiser. The id number is sent as -1, and FromNet rebuilds a name from the text alone.
SNetNameID ToNet(const SNameID& id) {
    SNetNameID out{};
    std::snprintf(out.szID, sizeof(out.szID), "%s", id.GetText());
    out.iID = -1;
    return out;
}

SNetSessionPlayer NetPlayerView(const SNetPlayerData& p) {
    SNetSessionPlayer v;
    char name[32];
    std::memcpy(name, p.szName, sizeof(name));
    name[31] = '\0';
    v.sName = name;
    v.iNumber = p.iNumber;
    v.bServer = p.bMaster != 0;
    v.config = FromNet(p.idConfig);
    v.iState = p.iState;
    // The record carries the colour as a signed number; the cast keeps the bits, so -1 reads as
    // 0xFFFFFFFF. SetOwnColour does the reverse.
    v.dwColour = static_cast<std::uint32_t>(p.iValue);
    return v;
}

// Forwards to the one session client; exists only while CXqNetClient2 does.
class CNetSessionAdapter : public INetSession {
public:
    // Dereferences without a test, so it may run only while the client exists; CurrentNetSession
    // hands out the adapter on that condition.
    CXqNetClient2& C() { return *CXqNetClient2::GetInstance(); }

    bool Init() override { return C().Init(); }
    int FindHosts() override { return C().FindHosts(); }
    bool GetHostInfo(int index, SNetSessionHost& out) override {
        SNetHostInfo info;
        // On failure out keeps its old contents, so callers must check the result.
        if (!C().GetHostInfo(index, &info)) return false;
        out.iLatency = info.iLatency;
        out.iMaxPlayers = info.iMaxPlayers;
        out.iCurrentPlayers = info.iCurrentPlayers;
        return true;
    }
    bool Connect(int hostIndex) override { return C().Connect(hostIndex); }
    bool IsConnected() override { return C().IsConnected(); }
    void Disconnect() override { C().Disconnect(); }
    int SyncTime() override { return C().SyncTime(); }
    int RequestGameData() override { return C().RequestGameData(); }
    void SetPlayerName(const char* name) override { C().SetPlayerName(name); }
    void SendPlayerData(int state) override { C().SendPlayerData(state); }
    bool WaitPlayerData() override { return C().WaitPlayerData(); }
    bool RequestPlayerData() override { return C().RequestPlayerData(); }
    SNetSessionPlayer GetOwnPlayer() override { return NetPlayerView(C().GetOwnPlayer()); }
    void SetOwnConfig(const SNameID& config) override {
        // Changes one field in a copy of the whole record and writes it back, so name, state and
        // colour are kept.
        SNetPlayerData p = C().GetOwnPlayer();
        p.idConfig = ToNet(config);
        C().SetOwnPlayer(p);
    }
    void SetOwnColour(std::uint32_t colour) override {
        SNetPlayerData p = C().GetOwnPlayer();
        p.iValue = static_cast<std::int32_t>(colour);
        C().SetOwnPlayer(p);
    }
    SNetSessionGame GetGameData() override {
        const SNetGameData g = C().GetGameData();
        SNetSessionGame v;
        v.iState = g.iServerState;
        v.track = FromNet(g.idTrack);
        // The slot order is laps, league, lives, difficulty. SetGameData writes the same order,
        // and both must change together.
        v.iLaps = g.iParams[0];
        v.iLeague = g.iParams[1];
        v.iLives = g.iParams[2];
        v.iDifficulty = g.iParams[3];
        return v;
    }
    void SetGameData(const SNetSessionGame& v) override {
        // Starts from the current record, so fields that SNetSessionGame does not carry keep their
        // values.
        SNetGameData g = C().GetGameData();
        g.iServerState = v.iState;
        g.idTrack = ToNet(v.track);
        g.iParams[0] = v.iLaps;
        g.iParams[1] = v.iLeague;
        g.iParams[2] = v.iLives;
        g.iParams[3] = v.iDifficulty;
        C().SetGameData(g);
    }
    void SendGameData() override { C().SendGameData(); }
    void RequestPlayerList() override { C().RequestPlayerList(); }
    bool TakePlayerList(std::vector<SNetSessionPlayer>& out) override {
        // Without a newly received list, out is left as it was; otherwise the new list replaces it
        // entirely.
        if (!C().TakePlayerListReceived()) return false;
        SNetPlayerData list[kNetMaxPlayers];
        const int n = C().GetPlayerList(list);
        out.clear();
        for (int i = 0; i < n; ++i) out.push_back(NetPlayerView(list[i]));
        return true;
    }
    void StartGame() override { C().StartGame(); }
    void CancelGame() override { C().CancelGame(); }
    void WaitData(DWORD ms) override { C().WaitData(ms); }
    void CancelWaits() override { C().CancelWaits(); }
    void ResetCancel() override { C().ResetCancel(); }
};

CNetSessionAdapter s_Adapter;

INetSession* CurrentNetSession() { return CXqNetClient2::GetInstance() ? &s_Adapter : nullptr; }

}  // namespace

bool IsNetServerPlayer() { return s_bServerPlayer; }

void SetNetServerPlayer(bool server) {
    s_bServerPlayer = server;
    // The cast gives null when there is no stream or it is of another type; the flag above is
    // stored regardless.
    if (auto* stream = dynamic_cast<CNetStream*>(g_XqEngine.m_pStream)) stream->SetHost(server);
}

void InstallNetSessionHooks() {
    SNetSessionHooks& h = g_NetSessionHooks;
    h.pfnGet = CurrentNetSession;
    h.pfnCreate = [] {
        CXqNetClient2::Create();
        // Looks the instance up again, so the caller gets null if none exists after Create.
        return CurrentNetSession();
    };
    h.pfnDestroy = [] { CXqNetClient2::Destroy(); };
    // Here custom goes to m_iQuickPerMech and lives to m_iQuickPerMechValue. Without a tournament
    // the values are dropped.
    h.pfnSetRaceParams = [](int custom, int league, int laps, int lives, int opponents) {
        CTournament* t = GetTournament();
        if (!t) return;
        t->m_iQuickPerMech = custom;
        t->m_iQuickGliderClass = league;
        t->m_iQuickLaps = laps;
        t->m_iQuickPerMechValue = lives;
        t->m_iQuickOpponents = opponents;
    };
    // Without a tournament the arguments stay untouched, so the caller should give them starting
    // values.
    h.pfnGetRaceParams = [](int& league, int& laps, int& lives, int& opponents) {
        if (CTournament* t = GetTournament()) {
            league = t->m_iQuickGliderClass;
            laps = t->m_iQuickLaps;
            lives = t->m_iQuickPerMechValue;
            opponents = t->m_iQuickOpponents;
        }
    };
    h.pfnGetDifficulty = [] { return g_iCurrentDifficulty; };
    h.pfnSetDifficulty = [](int difficulty) {
        // Another machine's value: the record tables hold kDifficulties levels.
        if (difficulty < 0 || difficulty >= CRecords::kDifficulties) {
            g_Log.Error("NetSession: difficulty %d from the game record is out of range; 0 used", difficulty);
            difficulty = 0;
        }
        g_iCurrentDifficulty = difficulty;
    };
    h.pfnSetServerPlayer = SetNetServerPlayer;
    h.pfnSetNetIDCounter = [](int value) {
        if (INetStream* stream = g_XqEngine.m_pStream) stream->SetNetIDCounter(value);
    };
    h.pfnConfigName = [](const SNameID& config) -> std::string {
        CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
        SNameID key = config;
        // No manager, an empty name and an unknown configuration all end in an empty string.
        SMechEqp* c = configs && !key.IsEmpty() ? configs->GetConfig(key) : nullptr;
        if (!c) return {};
        // Name may fill its array with no terminator; the extra zeroed byte ends the text even
        // then.
        char name[sizeof(c->Name) + 1] = {};
        std::memcpy(name, c->Name, sizeof(c->Name));
        return name;
    };
}
