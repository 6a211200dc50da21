// The legacy menu set in the running game: the main menu with its profile dialog and race
// menu in place of the front end's main-menu phase and profile states, the pause menu over the
// frozen race and the championship page's box.
#include <cstdint>
#include <cstring>

#include "engine/BasePath.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "game/GameAccaunt.h"
#include "game/LegacyMenus.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "objects/TrackManager.h"
#include "platform/PathResolver.h"

namespace {

// Results of the legacy roots.
constexpr int kLegacyResume = 1000;
constexpr int kLegacyQuit = 1001;
constexpr int kLegacyLeave = 1006;
constexpr int kLegacyProfileChosen = 1009;
constexpr int kLegacyStartRace = 1010;

// The track list's id of a track file name; an empty id when none has it.
SNameID TrackOfFile(const char* file) {
    CTrackManager* tracks = GetTrackList();
    if (!tracks || !file || !*file) return SNameID();
    for (int i = 0; i < tracks->GetCount(); ++i)
        if (STrackInfo* info = tracks->GetTrackAt(i); info && strcasecmp(info->szFileName, file) == 0)
            return tracks->GetItem(i).id;
    return SNameID();
}

}  // namespace

void CXqApp::ReadLegacyMenuSwitches(const char* commandLine) {
    const std::string ini = std::string(g_szBaseFolder) + "DATA\\CONFIG\\cfg.ini";
    m_LegacySwitches = ReadLegacySwitches(commandLine, ini.c_str());
}

bool CXqApp::RunLegacyBoxOnce() {
    if (!m_LegacySwitches.bEnabled || m_LegacySwitches.sBoxKey.empty()) return false;
    const std::string key = m_LegacySwitches.sBoxKey;
    m_LegacySwitches.sBoxKey.clear();
    RunLegacyUI("IGUID_CBoxUI", reinterpret_cast<std::intptr_t>(key.c_str()));
    return true;
}

void CXqApp::RunLegacyMainMenu() {
    XTRY
        CTournament* setup = GetTournament();
        for (;;) {
            ClearRaceExit();
            if (m_iQuit) return;
            const int result = RunLegacyUI("IGUID_CMainUI", 0);
            if (m_iQuit) return;
            if (result == kLegacyQuit || result == 0) {
                m_iQuit = 1;
                m_iState = XQ_STATE_QUIT;
                return;
            }
            if (result != kLegacyProfileChosen) continue;
            // The dialog's profile becomes the game's, as the profile states make it.
            if (CGameAccaunt* profile = CurrentProfile()) g_iCurrentDifficulty = profile->m_iDifficulty;
            if (setup && !setup->Load()) {
                setup->OnStartTournament();
                setup->Save();
            }
            const int race = RunLegacyUI("IGUID_CRaceUI", 0);
            if (m_iQuit) return;
            if (race != kLegacyStartRace) continue;  // 1006 and the rest: back to the main menu
            if (setup) {
                // A quick race before its track is added: in the championship's mode AddMap put
                // the track into the pilot's current stage, which kept it for good.
                setup->m_iRaceMode = 1;
                const SNameID track = TrackOfFile(g_XqEngine.m_szStartTrack);
                if (!track.IsEmpty()) {
                    setup->m_CurrentTrack = track;
                    setup->AddMap(track);
                } else {
                    g_Log.Error("CXqApp::RunLegacyMainMenu no track of file %s; the set-up's stays",
                                g_XqEngine.m_szStartTrack);
                }
                if (!g_XqEngine.m_StartConfig.IsEmpty()) setup->m_CurrentConfig = g_XqEngine.m_StartConfig;
            }
            m_iState = XQ_STATE_QUICK_RACE;
            return;
        }
    XCATCH("CXqApp::RunLegacyMainMenu")
}

bool CXqApp::RunLegacyPauseMenu() {
    XTRY
        const int result = RunLegacyUI("IGUID_CEscUI", 0, true);
        if (result == kLegacyLeave) {
            RaiseRaceExit(5);
            return true;
        }
        if (result == kLegacyQuit || (m_iQuit && result != kLegacyResume)) {
            m_iQuit = 1;
            RaiseRaceExit(6);
            m_iState = XQ_STATE_QUIT;
            return true;
        }
        return false;
    XCATCH("CXqApp::RunLegacyPauseMenu")
}
