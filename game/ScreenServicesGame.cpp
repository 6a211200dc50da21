// What the front-end screens read of the game: the championship set-up, the profiles, the last
// race's statistics and the replay folder's link. The race flow's hooks (state, time scale,
// pause, the recorded stream) are filled where the race flow lives.
#include "game/ScreenServicesGame.h"

#include <cstring>

#include "engine/Log.h"
#include "game/GameAccaunt.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "screens/ScreenServices.h"

namespace {

CGameAccaunt* CurrentProfile() {
    CTournament* t = GetTournament();
    if (!t) return nullptr;
    auto& list = GetAccaunts();
    const int i = t->m_iCurrentProfile;
    return i >= 0 && i < static_cast<int>(list.size()) ? &list[static_cast<size_t>(i)] : nullptr;
}

void ReplayFolderLink(const char* folder) {
    XTRY
    auto* app = dynamic_cast<CXqApp*>(g_pApp);
    if (!app || !folder) return;
    std::string group;
    app->GetUserProgramGroupDir(group);
    if (group.empty() || !app->CreateUserFolder(group.c_str())) return;
    const CXAnsiString linkName = TextName("REPLAY_FOLDER_LINK");
    const char* name = linkName.c_str();
    if (!*name) return;
    CXAnsiString description = linkName;
    TextOf("REPLAY_FOLDER_LINK", description);
    // A freedesktop link entry stands for the shell's shortcut, as the music folder's does.
    const std::string target = platform::ResolvePath(folder);
    const std::string entry = std::string("[Desktop Entry]\nType=Link\nName=") + platform::WinNameToLinux(name) +
                              "\nComment=" + platform::WinNameToLinux(description.c_str()) + "\nURL=file://" + target + "\n";
    if (!platform::WriteFileAtomically(group + "\\" + ProfileFileName(name) + ".desktop", entry))
        g_Log.Error("ReplayFolderLink: Can`t write the link in %s", group.c_str());
    XCATCH("ReplayFolderLink")
}

}  // namespace

void InstallScreenServices() {
    SScreenServices& s = g_ScreenServices;
    s.pfnProfileName = [] {
        CGameAccaunt* p = CurrentProfile();
        return p ? std::string(p->GetName()) : std::string();
    };
    s.pfnChampionshipCompleted = [] {
        CGameAccaunt* p = CurrentProfile();
        return p && p->m_bChampionshipRecord;
    };
    s.pfnSetTournamentMode = [](int mode) {
        if (CTournament* t = GetTournament()) t->m_iRaceMode = mode;
    };
    s.pfnGetAppState = [] {
        auto* app = dynamic_cast<CXqApp*>(g_pApp);
        return app ? app->m_iState : 0;
    };
    s.pfnSetAppState = [](int state) {
        if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) app->m_iState = state;
    };
    s.pfnCurrentTrackId = [] { return GetTournament() ? GetTournament()->m_CurrentTrack : SNameID(); };
    s.pfnGetRaceStat = [](SFinishStat& out) {
        CTournament* t = GetTournament();
        if (!t) return false;
        const SMechStat& m = t->m_LastRace;
        out.fBestLap = m.s0;
        out.fRaceTime = m.s2;
        out.fDistance = m.s3;
        out.fMaxSpeed = m.s4;
        out.iKills = m.s5;
        out.iOuted = m.s6;
        out.iShots = m.s8;
        out.iHits = m.s9;
        out.iRocketShots = m.s10;
        out.iRocketHits = m.s11;
        out.fScore = m.s14;
        return true;
    };
    s.pfnAddRaceToProfile = [](const SFinishStat&, int) {
        CGameAccaunt* p = CurrentProfile();
        if (!p) return;
        GetCurrentDateTime(p->m_SecondDate);
        if (!p->Save()) g_Log.Error("Finish: Can`t save the profile %s", p->GetName());
    };
    s.pfnReplayFolderLink = ReplayFolderLink;
    s.pfnGetModOffer = [](int& first, int& second) {
        CTournament* t = GetTournament();
        if (!t) return false;
        first = t->m_iUpgradeOffer[0];
        second = t->m_iUpgradeOffer[1];
        return true;
    };
    s.pfnRaiseMod = [](int attribute) {
        CTournament* t = GetTournament();
        if (t && attribute >= 0 && attribute < 5) ++t->m_iUpgrades[attribute];
    };
}
