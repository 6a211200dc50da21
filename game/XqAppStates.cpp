// The application's state machine: one phase per Process call, the menu runners, the pause
// and the time scale. A quit lives in the shell's quit flag: the modal loop clears the race
// exit request at each round's start, so the flag is what ends every runner and Process.
#include <cstring>

#include "audio/SoundManager.h"
#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "game/GameAccaunt.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/ScriptedWalk.h"
#include "game/Tournament.h"
#include "game/Records.h"
#include "game/XqApp.h"
#include "presentation/Messager.h"
#include "game/XqEngine.h"
#include "game/XqNetClient2.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/CameraObject.h"
#include "objects/World.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UIDialog.h"
#include "world/Environment.h"

namespace {

// The mode is set before the reset, so the stream resets in the mode it will be used in. Process
// asks for kNetRecord before a local race and for kNetReplay before the race is built again from
// it.
void ResetStream(int mode) {
    if (INetStream* stream = g_XqEngine.m_pStream) {
        stream->SetMode(mode);
        stream->Reset();
    }
}

void StopAllSounds() {
    if (g_pSoundManager) g_pSoundManager->StopAll();
}

// The upgrade offer after a won race; one not shown, or left by a quit, stays pending in the file.
void OfferUpgrade(CXqApp& app, CTournament& setup) {
    int first = 0, second = 0;
    // RunDialog answers XQ_RESULT_EXIT_PENDING without opening anything when a quit or race exit
    // is already raised, so the marks must survive that. With no offer to make, the dialog is
    // skipped and the marks are cleared and saved.
    if (setup.GetUpgradeOffer(first, second) && app.RunDialog("IGUID_CSelectModScreenUI") == XQ_RESULT_EXIT_PENDING)
        return;
    if (app.m_iQuit) return;
    setup.m_bWon = 0;
    setup.m_bOfferPending = 0;
    setup.Save();
}

}  // namespace

// The pointer leads into the accounts vector itself, so changes through it reach the stored
// profile, and it must not be kept across anything that resizes the vector. Callers have to expect
// null, as with an index of -1.
CGameAccaunt* CurrentProfile() {
    CTournament* setup = GetTournament();
    std::vector<CGameAccaunt>& profiles = GetAccaunts();
    if (!setup || setup->m_iCurrentProfile < 0 || setup->m_iCurrentProfile >= static_cast<int>(profiles.size()))
        return nullptr;
    return &profiles[static_cast<size_t>(setup->m_iCurrentProfile)];
}

// RunPauseMenu raises 5, 6 and 9: to the main menu, to quit, and to the same kind of race again. A
// code without a case means results, and the network flag picks which ones.
int StateForRaceExit(int code, int quickRaceFlag, bool networkRace) {
    switch (code) {
    case 5:
        return XQ_STATE_MAIN_MENU;
    case 6:
        return XQ_STATE_QUIT;
    case 7:
        return XQ_STATE_FINISH_RECORD;
    case 9:
        return quickRaceFlag != 0 ? XQ_STATE_QUICK_RACE : XQ_STATE_CHAMPIONSHIP_RACE;
    case 10:
        return XQ_STATE_NET_LOBBY;
    default:
        return networkRace ? XQ_STATE_FINISH_NET : XQ_STATE_FINISH;
    }
}

// Slower runs 1, 0.5, 0.25, 0 and faster runs 0, 0.25, 0.5 and so on up to 4, where it stays. Zero
// needs its own cases because doubling it would never leave it. The exact comparisons hold since
// these values are powers of two.
float NextTimeScale(float scale, bool faster) {
    if (scale == 0.25f && !faster) return 0.0f;
    if (scale == 0.0f && faster) return 0.25f;
    float next = faster ? scale * 2.0f : scale * 0.5f;
    if (next >= 4.0f) next = 4.0f;
    if (next <= 0.0f) next = 0.0f;
    return next;
}

int CXqApp::RunDialog(const char* screenId, bool withBackground, bool finishAtOnce, std::intptr_t param) {
    XTRY
        if (GetRaceExitRequest().bRequested || m_iQuit) return XQ_RESULT_EXIT_PENDING;
        CUIDialog dialog;
        dialog.m_pWorld = m_pRaceWorld;
        dialog.m_fOpenTime = 5.0f;
        // The pause menu stands over the race as it stands: shown, never stepped.
        dialog.m_bFrozen = std::strcmp(screenId, "IGUID_CGameMenuScreenUI") == 0 ? 1 : 0;
        SNameID id(screenId);
        dialog.CreateScreen(ResolveInterfaceSlot(id), withBackground);
        if (!dialog.m_pScreen) {
            // A screen the registry cannot make: leaving the menu is all the player could do.
            g_Log.Error("CXqApp::RunDialog screen '%s' is not available", screenId);
            // Flag, exit request and state are set together, so the menu loops, a running race and
            // Process each meet the quit in the form they test.
            m_iQuit = 1;
            RaiseRaceExit(6);
            m_iState = XQ_STATE_QUIT;
            return XQ_RESULT_QUIT;
        }
        if (finishAtOnce) dialog.m_pScreen->Finish(0);
        // Dialogs can nest, and each lives on this function's stack. The outer one is put back
        // after DoModal so that m_pActiveDialog never points to a dialog that has been destroyed.
        CUIDialog* interrupted = m_pActiveDialog;
        m_pInterruptedDialog = interrupted;
        m_pActiveDialog = &dialog;
        const int result = dialog.DoModal(param, 1);
        m_pActiveDialog = interrupted;
        m_pInterruptedDialog = nullptr;
        return result;
    XCATCH("CXqApp::RunDialog")
}

void CXqApp::Process() {
    XTRY
        if (m_iQuit) return;
        // Between phases, never inside a race frame: records kept while another program held
        // their file's lock.
        CRecords::SavePendingRecords(0);
        CTournament* setup = GetTournament();
        RunLegacyBoxOnce();
        // The legacy menu takes over just the four menu states; a race, replay or results state
        // still runs through the switch below.
        if (m_LegacySwitches.bEnabled &&
            (m_iState == XQ_STATE_MAIN_MENU || m_iState == XQ_STATE_RECORDS_FIRST ||
             m_iState == XQ_STATE_NEW_PROFILE || m_iState == XQ_STATE_SELECT_PROFILE)) {
            m_iState = XQ_STATE_MAIN_MENU;
            RunLegacyMainMenu();
            return;
        }
        switch (m_iState) {
        case XQ_STATE_RECORDS_FIRST:
            // The state moves on before the menu runs, so the records screen opens first this once
            // and the next menu phase starts normally.
            m_iState = XQ_STATE_MAIN_MENU;
            RunMainMenu(3);
            break;
        case XQ_STATE_MAIN_MENU:
            RunMainMenu(0);
            break;
        case XQ_STATE_CHAMPIONSHIP_CONTINUE:
            // Continues at the last stage of the list; an empty list gives -1. Type 2 then skips
            // the start screen and goes straight to the setup menu.
            if (setup) setup->m_iCurrentStage = static_cast<int>(setup->m_Stages.size()) - 1;
            RunMainMenu(2);
            break;
        case XQ_STATE_CHAMPIONSHIP_RACE:
        case XQ_STATE_QUICK_RACE: {
            m_bBackgroundRace = false;
            // Whatever world is still up, such as a race behind the results, is closed and
            // silenced before the new one is prepared. The stream has to be recording before
            // CycleGame, as the results screens rebuild the race from it.
            CloseGame();
            StopAllSounds();
            ResetStream(kNetRecord);
            DrawWaitScreen("SUF_WAITING0", -1, "", false);
            PrepareGame();
            if (m_WalkSwitches.fFrameTime > 0.0) FinishLoadsForRepeatableRace(true);
            CycleGame(0);
            CloseGame();
            // A quit that came without an exit request stays pending for Run.
            if (m_iLastRaceExit != -1) m_iQuit = 0;
            XTRY
                if (setup)
                    if (CGameAccaunt* profile = CurrentProfile()) {
                        // The size is that of the profile's array, so the tournament's array must
                        // be at least as large.
                        std::memcpy(profile->m_iUpgrades, setup->m_iUpgrades, sizeof(profile->m_iUpgrades));
                        profile->Save();
                        // Only a race that ends on its results here: the win mark outlives
                        // a network race, which offers nothing.
                        setup->m_bOfferPending =
                            setup->m_bWon && (m_iState == XQ_STATE_FINISH || m_iState == XQ_STATE_FINISH_RECORD);
                        setup->Save();
                    }
            XCATCH("Save")
            break;
        }
        case XQ_STATE_NET_RACE:
            RunNetRace();
            break;
        case XQ_STATE_REPLAY:
            XTRY
                ResetStream(kNetReplay);
                PrepareGame();
                // Enters the race stage directly, without the start stage.
                if (m_pRaceWorld) m_pRaceWorld->SetRaceStage(CMWorld::kStageRace);
                GetRaceHooks().SetCameraMode(1);
                if (g_pInput) g_pInput->Update();
                RunDialog("IGUID_CReplayShowScreenUI");
                DrawWaitScreen("SUF_WAITING0", -1, "", false);
                CloseGame();
            XCATCH("LoadReplay")
            break;
        case XQ_STATE_FINISH:
        case XQ_STATE_FINISH_AGAIN:
        case XQ_STATE_FINISH_RECORD:
        case XQ_STATE_FINISH_NET: {
            // The dialogs below may change m_iState, so the kind of results this phase began with
            // is kept apart: began tells what to tidy up, m_iState where to go next.
            const int began = m_iState;
            // 1. The background dialog finishes at once; its screen is all it is for (the still
            //    picture while the race is rebuilt for the replay).
            if (RunDialog("IGUID_CFinishScreenBackgroundUI", true, true) == XQ_RESULT_QUIT && m_iQuit) break;
            // 2.
            if (began == XQ_STATE_FINISH_NET) {
                if (g_XqEngine.m_pStream) g_XqEngine.m_pStream->SetMode(kNetOff);
            } else {
                // Local results have the race running behind them, rebuilt from the recorded
                // stream. Network results only switch the stream off and build no race.
                m_bBackgroundRace = true;
                ResetStream(kNetReplay);
                PrepareGame();
                if (m_pRaceWorld) m_pRaceWorld->SetRaceStage(CMWorld::kStageRace);
                CGameAccaunt* profile = CurrentProfile();
                GetRaceHooks().SetCameraMode(profile && profile->m_iViewMode != 0 ? 1 : 0);
            }
            // 3.
            if (g_pInput) g_pInput->Update();
            RunDialog(began == XQ_STATE_FINISH_NET ? "IGUID_CFinishScreenNetUI" : "IGUID_CFinishScreenSingleUI");
            // After a network race only the lobby keeps the session client.
            if (began == XQ_STATE_FINISH_NET && (m_iQuit || m_iState != XQ_STATE_NET_LOBBY)) LeaveNetSession();
            // The lobby can't work without its client; if that is gone, the player lands in the
            // main menu.
            if (began == XQ_STATE_FINISH_NET && m_iState == XQ_STATE_NET_LOBBY && !CXqNetClient2::GetInstance())
                m_iState = XQ_STATE_MAIN_MENU;
            if (m_iQuit) break;
            // 4. A restarted replay shows the same results again, so the offer and the move to
            //    the next stage wait until the player leaves them: taken at the restart, the
            //    results were read from the next stage's track and a won race read "Not won".
            const bool again = m_iState == XQ_STATE_FINISH_AGAIN;
            if (m_iState != XQ_STATE_FINISH_RECORD && m_iState != XQ_STATE_FINISH_NET && setup) {
                if (setup->m_bWon && !again) OfferUpgrade(*this, *setup);
                // Closed on a restart as well, because the next pass through this phase prepares
                // the replay anew. The offer comes before this, while the finished race is still
                // up.
                CloseGame();
                if (!again) setup->m_iCurrentStage = static_cast<int>(setup->m_Stages.size()) - 1;
            }
            // 5.
            if (m_iState != XQ_STATE_FINISH_AGAIN && m_iState != XQ_STATE_FINISH_RECORD)
                DrawWaitScreen("SUF_WAITING0", -1, "", false);
            // 6.
            if (began == XQ_STATE_FINISH_RECORD) {
                PlayVideos();
                m_iState = XQ_STATE_RECORDS_FIRST;
            }
            break;
        }
        case XQ_STATE_NEW_PROFILE:
        case XQ_STATE_SELECT_PROFILE: {
            const int result =
                RunDialog(m_iState == XQ_STATE_NEW_PROFILE ? "IGUID_CNewPlayerScreenUI" : "IGUID_CPlayerSelectScreenUI");
            if (result == XQ_RESULT_QUIT || m_iQuit) {
                m_iQuit = 1;
                break;
            }
            m_iState = XQ_STATE_MAIN_MENU;
            if (CGameAccaunt* profile = CurrentProfile()) g_iCurrentDifficulty = profile->m_iDifficulty;
            // A tournament that can't be loaded is replaced by a fresh one and saved at once, so
            // the next load has something to read.
            if (setup && !setup->Load()) {
                setup->OnStartTournament();
                setup->Save();
            }
            break;
        }
        case XQ_STATE_NET_LOBBY:
            RunMainMenu(4);
            break;
        default:
            m_iQuit = 1;
            break;
        }
    XCATCH("CXqApp::Process")
}

namespace {

// The championship page a script left pending is shown before the menus, with its page key.
void ShowPendingPage(CXqApp& app) {
    CTournament* setup = GetTournament();
    // Only a championship, race mode 0, has such pages, and an iID of -1 means none is waiting.
    if (!setup || setup->m_iRaceMode != 0 || setup->m_ShowPage.iID == -1) return;
    if (app.m_LegacySwitches.bEnabled) {
        app.RunLegacyUI("IGUID_CBoxUI", reinterpret_cast<std::intptr_t>(setup->m_ShowPage.GetText()));
    } else {
        // A local copy, so the dialog's pointer stays good even if m_ShowPage is changed while the
        // page is open.
        const SNameID page = setup->m_ShowPage;
        app.RunDialog("IGUID_CHTMLScreenUI", true, false, reinterpret_cast<std::intptr_t>(&page));
    }
    setup->m_ShowPage = SNameID();
    setup->m_ShowPage.iID = -1;
}

}  // namespace

// Runs menus until one settles the next state. The type picks the first screen: 4 the network
// screen, 3 the records, 2 no screen but the setup menu of the current race mode, anything else
// the start screen. A result that is neither a start, a way back nor a quit goes round again.
void CXqApp::RunMainMenu(int type) {
    XTRY
        CTournament* setup = GetTournament();
        for (;;) {
            ShowPendingPage(*this);
            // Must come before any dialog of this round: with a request still raised, RunDialog
            // would return XQ_RESULT_EXIT_PENDING each time and this loop would spin without
            // showing a menu.
            ClearRaceExit();
            if (m_iQuit) return;
            // The offer of a race won before the game was closed on its results.
            if (setup && setup->m_bOfferPending) OfferUpgrade(*this, *setup);
            if (m_iQuit) return;
            int result;
            if (type == 2) {
                result = setup && setup->m_iRaceMode == 1 ? XQ_RESULT_QUICK_RACE : XQ_RESULT_CHAMPIONSHIP;
                type = 0;
            } else {
                result = RunDialog(type == 4 ? "IGUID_CNetScreenUI"
                                             : type == 3 ? "IGUID_CRecordScreenUI" : "IGUID_CStartScreenUI");
            }
            if (m_iQuit) return;
            switch (result) {
            case XQ_RESULT_QUIT:
                m_iQuit = 1;
                return;
            case XQ_RESULT_CHAMPIONSHIP:
            case XQ_RESULT_QUICK_RACE:
                if (setup) setup->m_iRaceMode = result == XQ_RESULT_QUICK_RACE ? 1 : 0;
                // Set before RunSetupMenu, which chooses its road screen by m_iState. On
                // XQ_RESULT_START the state is left alone, and Process runs that race next.
                m_iState = result == XQ_RESULT_QUICK_RACE ? XQ_STATE_QUICK_RACE : XQ_STATE_CHAMPIONSHIP_RACE;
                result = RunSetupMenu();
                break;
            case XQ_RESULT_NETWORK:
                if (setup) setup->m_iRaceMode = 2;
                m_iState = XQ_STATE_NET_RACE;
                result = RunNetworkMenu();
                break;
            case XQ_RESULT_START:
                // A start out of the lobby still has the lobby's state; without this change
                // Process would open the lobby menu again.
                if (m_iState == XQ_STATE_NET_LOBBY) m_iState = XQ_STATE_NET_RACE;
                break;
            case XQ_RESULT_MAIN_MENU:
            case XQ_RESULT_BACK:
                m_iState = XQ_STATE_MAIN_MENU;
                return;
            case XQ_RESULT_NET_RACE:
                m_iState = XQ_STATE_NET_RACE;
                return;
            default:
                break;
            }
            if (m_iQuit) return;
            if (result == XQ_RESULT_BACK) m_iState = XQ_STATE_MAIN_MENU;
            if (result == XQ_RESULT_QUIT) {
                m_iQuit = 1;
                return;
            }
            if (result == XQ_RESULT_START || result == XQ_RESULT_BACK) return;
        }
    XCATCH("CXqApp::RunMainMenu")
}

int CXqApp::RunSetupMenu() {
    XTRY
        ShowPendingPage(*this);
        for (;;) {
            if (m_iQuit) return XQ_RESULT_QUIT;
            int result = RunDialog(m_iState == XQ_STATE_CHAMPIONSHIP_RACE ? "IGUID_CRoadSelectScreenChampUI"
                                                                          : "IGUID_CRoadSelectScreenQuickUI");
            if (m_iQuit) return XQ_RESULT_QUIT;
            if (result == XQ_RESULT_BACK) return result;
            if (result == XQ_RESULT_GLIDER_CHOICE) {
                result = RunGliderMenu();
                if (m_iQuit) return XQ_RESULT_QUIT;
                // Back from the glider screen means back to the road screen, not out of the setup
                // menu. XQ_RESULT_EXIT_PENDING serves as a value the test below doesn't return, so
                // the loop shows the road screen again.
                if (result == XQ_RESULT_BACK) result = XQ_RESULT_EXIT_PENDING;
            }
            if (result == XQ_RESULT_BACK || result == XQ_RESULT_START || result == XQ_RESULT_QUIT) return result;
        }
    XCATCH("CXqApp::RunSetupMenu")
}

int CXqApp::RunNetworkMenu() {
    XTRY
        const int result = RunDialog("IGUID_CNetScreenUI");
        if (result == XQ_RESULT_START) m_iState = XQ_STATE_NET_RACE;
        return result;
    XCATCH("CXqApp::RunNetworkMenu")
}

int CXqApp::RunGliderMenu() {
    XTRY
        return RunDialog("IGUID_CGliderSelectScreenUI");
    XCATCH("CXqApp::RunGliderMenu")
}

// Returns true if the race is to end, with the exit request already raised, and false if it goes
// on. The path below only pauses and never calls PauseGame(false), so resuming is left to the
// caller.
bool CXqApp::RunPauseMenu() {
    XTRY
        PauseGame(true);
        if (m_LegacySwitches.bEnabled) return RunLegacyPauseMenu();
        int result = RunDialog("IGUID_CGameMenuScreenUI");
        // Back from the options opened here ends their dialog with 1011; the player came from the
        // pause menu and goes back to it, not straight into the race.
        while (result == XQ_RESULT_BACK && !m_iQuit && !GetRaceExitRequest().bRequested)
            result = RunDialog("IGUID_CGameMenuScreenUI");
        bool ends = true;
        // Each ending raises a code that StateForRaceExit understands: quit 6, restart 9, leaving
        // 5. Leaving, for example, leads to XQ_STATE_MAIN_MENU.
        if (result == XQ_RESULT_QUIT) {
            m_iQuit = 1;
            RaiseRaceExit(6);
            m_iState = XQ_STATE_QUIT;
        } else if (result == XQ_RESULT_RESTART) {
            RaiseRaceExit(9);
        } else if (result == XQ_RESULT_LEAVE_RACE) {
            RaiseRaceExit(5);
        } else {
            ends = false;
        }
        // A network race does not stop: its pause mark goes with the menu (with the client).
        return ends;
    XCATCH("CXqApp::RunPauseMenu")
}

void CXqApp::TogglePause() {
    XTRY
        m_bPaused = !m_bPaused;
        if (CMessager* log = GetMessager()) log->UpdateState(m_bPaused);
        PauseGame(m_bPaused);
    XCATCH("CXqApp::TogglePause")
}

// Stops or resumes the objects and the environment but doesn't touch m_bPaused; TogglePause,
// ChangeTimeScale and OnActivate keep that flag themselves.
void CXqApp::PauseGame(bool pause) {
    XTRY
        CWorld* world = g_XqEngine.m_pWorld;
        if (world)
            if (IObjectList* list = world->GetObjectList()) list->PauseGame(pause);
        g_Environment.PauseGame(pause);
        if (pause) {
            if (g_pSoundManager) {
                SNameID critical("SND_C_DAMAGE_CRITICAL_L");
                g_pSoundManager->Stop(critical, false);
            }
            // Cleared together with the stopped loop. If the bit stayed on, StepSoundScheme would
            // see no change after the pause and a hull still critical would stay silent.
            m_uSoundScheme &= ~XQ_SCHEME_CRITICAL;
        } else if (world && world->GetPlayerGlider()) {
            // Ready bits are replaced, not added to: a loaded gun counts as already announced,
            // while one still reloading has its bit off and will sound when it is done.
            m_uSoundScheme = (m_uSoundScheme & ~(XQ_SCHEME_READY_1 | (XQ_SCHEME_READY_1 << 1))) | ResumeReadyBits();
        }
        if (g_pSoundManager) g_pSoundManager->ApplySettings();
    XCATCH("CXqApp::PauseGame")
}

void CXqApp::ProcessTimeScaleKeys() {
    XTRY
        IInput* input = g_pInput;
        if (!input) return;
        // F3 sets the view flag: the race's views show no cockpit.
        if (input->IsKeyPressed(61)) CCameraObject2::viewFlag = true;
        if (m_iState != XQ_STATE_REPLAY && m_iState != XQ_STATE_FINISH) return;
        const bool faster = input->IsKeyPressed(78) || input->IsKeyPressed(13);
        const bool slower = input->IsKeyPressed(74) || input->IsKeyPressed(12);
        // Both directions pressed in the same frame cancel out.
        if (faster != slower) ChangeTimeScale(faster);
    XCATCH("CXqApp::ProcessTimeScaleKeys")
}

void CXqApp::ChangeTimeScale(bool faster) {
    XTRY
        g_fGameTimeScale = NextTimeScale(g_fGameTimeScale, faster);
        // The current frame's time is scaled too, so the change acts at once; at scale 0 it
        // becomes 0.
        g_FrameTimer.m_fFrameTime *= g_fGameTimeScale;
        const bool stopped = g_fGameTimeScale == 0.0f;
        // Scale 0 and the pause are kept as one state. From 0.25 slower gives 0 and pauses, faster
        // then gives 0.25 and resumes, while 1 to 0.5 leaves a running replay alone.
        if (m_bPaused != stopped) {
            m_bPaused = stopped;
            if (CMessager* log = GetMessager()) log->UpdateState(m_bPaused);
            PauseGame(m_bPaused);
        }
    XCATCH("CXqApp::ChangeTimeScale")
}
