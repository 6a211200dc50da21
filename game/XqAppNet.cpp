// The network race's phase: the session client's players race in a live stream; afterwards the
// client stays for the lobby (and the network finish screens) and goes on every other way out.
#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "game/GameAccaunt.h"
#include "game/NetFinishResults.h"
#include "game/NetSessionGame.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqNetClient2.h"
#include "objects/NetStream.h"
#include "objects/World.h"

void CXqApp::ShowNetFinish() {
    // The racers list reads the race's places while the screen shows (they still arrive).
    struct SResultsSource {
        decltype(g_ScreenServices.pfnGetResults) saved = g_ScreenServices.pfnGetResults;
        SResultsSource() { g_ScreenServices.pfnGetResults = NetRaceResults; }
        ~SResultsSource() { g_ScreenServices.pfnGetResults = saved; }
    } source;
    RunDialog("IGUID_CFinishScreenNetUI");
}

void CXqApp::LeaveNetSession() {
    XTRY
        if (CXqNetClient2* client = CXqNetClient2::GetInstance()) {
            client->CancelWaits();
            client->Disconnect();
        }
        CXqNetClient2::Destroy();
    XCATCH("CXqApp::LeaveNetSession")
}

bool CXqApp::StartNetRace() {
    XTRY
        CXqNetClient2* client = CXqNetClient2::GetInstance();
        if (!client || !client->IsConnected() || client->IsSessionOver()) {
            g_Log.Error("CXqApp::StartNetRace no network session; back to the main menu");
            return false;
        }
        // 1.
        m_bBackgroundRace = false;
        CloseGame();
        if (g_pSoundManager) g_pSoundManager->StopAll();
        INetStream* stream = g_XqEngine.m_pStream;
        if (stream) {
            stream->SetMode(kNetLive);
            stream->Reset();
            // Our objects' net ids carry our number in their top byte (the receiver checked
            // it is 1-255); the server player's machine serves the computer opponents.
            const SNetPlayerData own = client->GetOwnPlayer();
            if (own.iNumber >= 1 && own.iNumber <= 255)
                stream->SetNetIDCounter(CXqNetClient2::NetIDPrefix(own) + 1);
            if (auto* live = dynamic_cast<CNetStream*>(stream)) live->SetHost(IsNetServerPlayer());
        }
        // Who left before this race is not in its player list; a later number may be reused.
        client->TakeLeftPrefixes();
        // 2.
        DrawWaitScreen("SUF_WAITING0", -1, "", false);
        PrepareGame();
        if (CWorld* world = g_XqEngine.m_pWorld) world->SendNetData();
        client->SendObjectData();
        return true;
    XCATCH("CXqApp::StartNetRace")
}

void CXqApp::EndNetRace() {
    XTRY
        // 4. The session goes on for the lobby: the master puts the server back to setup.
        CXqNetClient2* client = CXqNetClient2::GetInstance();
        const bool over = !client || !client->IsConnected() || client->IsSessionOver();
        if (client && !over) client->SendAfterRace();
        // The lobby and the network finish screens keep the client; a session that ended leaves
        // nothing to go back to, and a network race cannot be restarted on its own.
        const bool keep = !over && (m_iState == XQ_STATE_NET_LOBBY || m_iState == XQ_STATE_FINISH_NET);
        if (!keep) {
            if (client) LeaveNetSession();
            if (m_iState == XQ_STATE_NET_LOBBY || m_iState == XQ_STATE_QUICK_RACE ||
                m_iState == XQ_STATE_CHAMPIONSHIP_RACE || m_iState == XQ_STATE_NET_RACE)
                m_iState = XQ_STATE_MAIN_MENU;
        }
        // 5.
        CloseGame();
        // A quit that came without an exit request stays pending for Run.
        if (m_iLastRaceExit != -1) m_iQuit = 0;
        if (CGameAccaunt* profile = CurrentProfile()) g_iCurrentDifficulty = profile->m_iDifficulty;
    XCATCH("CXqApp::EndNetRace")
}

void CXqApp::RunNetRace() {
    XTRY
        if (!StartNetRace()) {
            LeaveNetSession();
            m_iState = XQ_STATE_MAIN_MENU;
            return;
        }
        CycleGame(0);
        EndNetRace();
    XCATCH("CXqApp::RunNetRace")
}
