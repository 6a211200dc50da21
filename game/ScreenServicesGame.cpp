// What the front-end screens read of the game: the championship set-up, the profiles, the last
// race's statistics and the replay folder's link. The race flow's hooks (state, time scale,
// pause, the recorded stream) are filled where the race flow lives.
#include "game/ScreenServicesGame.h"

#include <algorithm>
#include <cstring>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "game/GameAccaunt.h"
#include "game/InputConfig.h"
#include "game/Tournament.h"
#include "game/MWorld.h"
#include "game/NetFinishResults.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "objects/Mech.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/GameEvents.h"
#include "objects/GliderManager.h"
#include "objects/TrackManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "script/ScriptManager.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "platform/WinWindow.h"
#include "screens/ScreenServices.h"

namespace {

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

bool GliderConfig(const SNameID& id, SGliderConfigView& out) {
    CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
    if (!configs) return false;
    SNameID key = id;
    SMechEqp* c = configs->GetConfig(key);
    if (!c) return false;
    out = SGliderConfigView{};
    out.sName = c->Name;
    out.iLeague = c->League;
    out.gliderId = c->ids[SMechEqp::kGlider];
    static const int kRates[5] = {kRateShield, kRateSpeed, kRateTopSpeed, kRateHandling, kRateFirepower};
    for (int a = 0; a < 5; ++a) {
        out.fRating[a] = c->ratings[kRates[a]];
        out.fMax[a] = c->maxima[kRates[a]];
    }
    if (CGliderManager* gliders = GetGliderManager()) {
        SNameID gid = out.gliderId;
        SGliderRecord* g = gliders->GetRecord(gid);
        if (gid.iID >= 0) {  // a missing glider leaves the model empty
            out.model = g->Model;
            out.bRestore = g->Restore != 0;
            out.iSpecial = g->Special;
            out.bHeavyWeapon = g->shopFlagA;
        }
    }
    return true;
}

// The finish screens hide the cursor while the player watches the replay; shown again the
// way the dialog shows it (the system cursor or the application's sprite). The system
// cursor's show count moves once per change, so the dialog's own hide at its end balances.
void SetScreenCursorVisible(bool visible) {
    static bool s_bHidden = false;
    const bool system = g_AppServices.pfnUseSystemCursor && g_AppServices.pfnUseSystemCursor();
    if (system) {
        if (visible == !s_bHidden) return;
        ShowCursor(visible ? TRUE : FALSE);
        s_bHidden = !visible;
    } else if (g_pCurrentApp) {
        g_pCurrentApp->m_bSoftCursor = visible;
        s_bHidden = false;
    }
}

// The keys that count as the player's activity for the finish screens' idle hiding: the
// current scheme's ammo, select and cruise keys (first keys, then second), the view keys F1-F3
// and Print Screen.
void AddSleepingControls() {
    XTRY
    if (!g_pInput) return;
    CXArray<std::int32_t>& list = g_pInput->m_WatchedControls;
    auto add = [&list](int code) {
        if (code <= 0) return;
        for (int i = 0; i < list.GetCount(); ++i)
            if (list[i] == code) return;
        list.Add(code);
    };
    const int scheme = std::clamp(g_InputConfig.m_iControlType, 0, INPUT_SCHEMES - 1);
    for (bool second : {false, true})
        for (int action : {IA_CHANGEAMMO, IA_SELECT, IA_CRUISE}) add(g_InputConfig.GetKey(scheme, action, second));
    for (int code : {59, 60, 61, 183}) add(code);
    XCATCH("AddSleepingControls")
}

// The track panel's seven values from the set-up's best values of the track: best lap, maximum
// and average speed, kills, opponents knocked out, score and gun accuracy.
bool TrackStat(const SNameID& id, float values[7]) {
    CTournament* t = GetTournament();
    if (!t || !values) return false;
    SNameID key = id;
    const STrackStat& stat = t->GetStat(key);
    static const int kEntries[7] = {1, 2, 3, 4, 5, 9, 6};
    for (int i = 0; i < 7; ++i) values[i] = stat.values[kEntries[i]].fValue;
    return true;
}

}  // namespace


void AddRaceToProfile(CGameAccaunt& profile, const SFinishStat& stat, int place) {
    // The profile's record: score, kills, wins, best speed, average speed, defeats.
    CRecordEx& r = profile.m_Best;
    r.fValue3 = std::max(r.fValue3, stat.fMaxSpeed);
    const float v = stat.fRaceTime != 0.0f ? stat.fDistance / stat.fRaceTime : 0.0f;
    if (v != 0.0f) r.fValue4 = r.fValue4 != 0.0f ? (v + r.fValue4) * 0.5f : v;
    r.iValue1 += stat.iKills;
    r.iValue0 = static_cast<std::int32_t>(static_cast<float>(r.iValue0) + stat.fScore);
    GetCurrentDateTime(profile.m_SecondDate);
    if (place == 1) ++r.iValue2;
    else ++r.iValue5;
}

bool RaceResultsOfCurrentTrack(std::vector<SFinishResult>& out) {
    out.clear();
    CTournament* tour = GetTournament();
    SStageTrack* track = tour ? tour->GetCurTrack() : nullptr;
    // The set-up's result table of the track, as the race events keep it. One left empty (a
    // game over fills none) hides the list: the world is the replay's by now, and its places
    // at the replay's start listed the player alone, as "0.".
    if (track) {
        for (const SLapRecord& record : track->lapRecords) {
            // 28 bytes: name[15], destroyed, place, value, time.
            char name[16] = {};
            std::memcpy(name, record.bytes, 15);
            std::int32_t place;
            float time;
            std::memcpy(&place, record.bytes + 16, 4);
            std::memcpy(&time, record.bytes + 24, 4);
            SFinishResult r;
            r.sName = name;
            r.iPlace = std::max(place, 0);
            r.fTime = time;
            r.bKilled = record.bytes[15] != 0;
            out.push_back(r);
        }
        return true;
    }
    // No entry for the track: the race's own places.
    CWorld* world = g_XqEngine.m_pWorld;
    if (!world) return false;
    CollectRaceResults(*world, out);
    return !out.empty();
}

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
    s.pfnAddRaceToProfile = [](const SFinishStat& stat, int place) {
        CGameAccaunt* p = CurrentProfile();
        if (!p) return;
        AddRaceToProfile(*p, stat, place);
        if (!p->Save()) g_Log.Error("Finish: Can`t save the profile %s", p->GetName());
    };
    s.pfnGetResults = RaceResultsOfCurrentTrack;
    s.pfnUpdateResults = [] {
        if (g_XqEngine.m_pEvents) g_XqEngine.m_pEvents->UpdateResults();
    };
    // The finish and replay screens' idle hiding: the input's control idle time counts mouse
    // motion and the watched keys only.
    s.pfnIdleTime = [] { return g_pInput ? g_pInput->m_fControlIdleTime : 0.0f; };
    s.pfnSetCursorVisible = SetScreenCursorVisible;
    s.pfnAddSleepingControls = AddSleepingControls;
    s.pfnGetTrackStat = TrackStat;
    s.pfnReplayFolderLink = ReplayFolderLink;
    // The race just driven and its recording.
    s.pfnReplaySaveToStream = [](CMemoryStream& out) {
        CMWorld* race = GetRaceWorld();
        if (!race || !g_XqEngine.m_pWorld) return false;
        race->ReplaySaveToStream(out);
        return out.GetPosition() > 0;
    };
    s.pfnStreamAtEnd = [] { return g_XqEngine.m_pStream && g_XqEngine.m_pStream->IsEnd(); };
    s.pfnRewindStream = [] {
        if (!g_XqEngine.m_pStream) return;
        if (CMemoryStream* buffer = g_XqEngine.m_pStream->GetReplayBuffer()) buffer->SetPosition(0);
    };
    s.pfnPlayerSecondName = [] {
        CWorld* world = g_XqEngine.m_pWorld;
        CMech* mech = world ? world->GetPlayerMech() : nullptr;
        if (!mech) return std::string();
        CXAnsiString text;
        if (!TextOf(mech->displayName.GetText(), text)) text = mech->displayName.GetText();
        return std::string(text.c_str());
    };
    s.pfnGetTimeScale = [] { return g_fGameTimeScale; };
    s.pfnIsPaused = [] {
        auto* app = dynamic_cast<CXqApp*>(g_pApp);
        return app && app->m_bPaused;
    };
    s.pfnTogglePause = [] {
        if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) app->TogglePause();
    };
    s.pfnChangeTimeScale = [](bool faster) {
        if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) app->ChangeTimeScale(faster);
    };
    s.pfnPlayerFinishedOrOut = [] {
        CWorld* world = g_XqEngine.m_pWorld;
        CMech* mech = world ? world->GetPlayerMech() : nullptr;
        return mech && (mech->finished || mech->destroyed);
    };
    s.pfnSetTimeScale = [](float scale) { g_fGameTimeScale = scale; };
    // Track and glider choice.
    s.pfnGetStageTracks = [](std::vector<SSetupTrack>& out, SNameID& caption) {
        CTournament* t = GetTournament();
        CStage* stage = t ? t->GetCurStage() : nullptr;
        if (!stage) return false;
        caption = stage->m_ID;
        for (const SStageTrack& e : stage->m_Tracks) {
            SSetupTrack track;
            track.id = e.idTrack;
            track.iLaps = e.params.iLaps;
            track.bDone = e.bDone != 0;
            for (const SStageEnemy& enemy : e.enemies) {
                SSetupOpponent o;
                o.id = enemy.idUnit;
                o.config = enemy.idConfig;
                // The stars are the opponent's level, the integer that also sets its driver's
                // skill: taken from its glider's league they showed the strongest driver on a
                // league-1 glider with fewer stars than the weaker ones beside it. The set-up keeps
                // no clan flag: the fifth league's emblem marks the clan.
                o.iStars = std::clamp(enemy.iParam, 0, 5);
                SGliderConfigView view;
                if (GliderConfig(enemy.idConfig, view)) o.bClan = view.iLeague >= 5;
                track.opponents.push_back(o);
            }
            out.push_back(track);
        }
        return true;
    };
    s.pfnGetCurrentTrack = [] { return GetTournament() ? GetTournament()->m_CurrentTrack : SNameID(); };
    s.pfnSelectTrack = [](const SNameID& id) {
        CTournament* t = GetTournament();
        if (!t) return;
        t->m_CurrentTrack = id;
        if (!t->GetCurTrack()) t->AddMap(id);
    };
    s.pfnQuickLaps = [] { return GetTournament() ? GetTournament()->m_iQuickLaps : 0; };
    s.pfnRunStageStart = [] {
        CTournament* t = GetTournament();
        if (!t || !t->m_bStageStartPending) return;
        CStage* stage = t->GetCurStage();
        if (IScriptManager* sm = GetScriptManager(); sm && stage)
            sm->RunScriptProc("tournament.src", "OnStartStage", stage->m_ID.GetText(), false, nullptr);
        t->m_bStageStartPending = 0;
    };
    s.pfnApplyProfileDifficulty = [] {
        if (CGameAccaunt* p = CurrentProfile()) g_iCurrentDifficulty = p->m_iDifficulty;
    };
    s.pfnGetTrackView = [](const SNameID& id, STrackView& out) {
        CTrackManager* list = GetTrackList();
        SNameID key = id;
        STrackInfo* info = list ? list->GetTrack(key) : nullptr;
        if (!info) return false;
        out.model = info->idModel;
        out.preview = info->idTexMapPreview;
        out.disable = info->idTexMapDisable;
        out.large = info->idTexMapLarge;
        return true;
    };
    s.pfnGetStageConfigs = [](std::vector<SNameID>& out) {
        CTournament* t = GetTournament();
        // A network game offers every configuration of the set-up's league.
        if (t && t->m_iRaceMode == 2) {
            CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
            for (int i = 0; configs && i < configs->GetCount(); ++i) {
                SNameID id = configs->GetItem(i).id;
                const SMechEqp* c = configs->GetConfig(id);
                if (c && c->League == t->m_iQuickGliderClass) out.push_back(configs->GetItem(i).id);
            }
            return true;
        }
        CStage* stage = t ? t->GetCurStage() : nullptr;
        if (!stage) return false;
        for (const SNameID& id : stage->m_Gliders) {
            SGliderConfigView view;
            // The quick race keeps its league's configurations and those of league 0.
            if (t->m_iRaceMode == 1 && GliderConfig(id, view) && view.iLeague != 0 && view.iLeague != t->m_iQuickGliderClass)
                continue;
            out.push_back(id);
        }
        return true;
    };
    s.pfnGetSetupConfig = [] { return GetTournament() ? GetTournament()->m_CurrentConfig : SNameID(); };
    s.pfnSetSetupConfig = [](const SNameID& id) {
        if (CTournament* t = GetTournament()) t->m_CurrentConfig = id;
    };
    s.pfnSetProfileConfig = [](const SNameID& id) {
        if (CGameAccaunt* p = CurrentProfile()) p->m_GliderConfig = id;
    };
    s.pfnModLevel = [](int a) { return GetTournament() && a >= 0 && a < 5 ? GetTournament()->m_iUpgrades[a] : 0; };
    s.pfnGetGliderConfig = GliderConfig;
    s.pfnGetGliderColour = [] { return GetTournament() ? GetTournament()->m_uGliderColour : 0xFFFFFFFFu; };
    s.pfnSetGliderColour = [](std::uint32_t colour) {
        if (CTournament* t = GetTournament()) t->m_uGliderColour = colour;
    };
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
