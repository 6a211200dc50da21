/*
 * Carries out the work behind the profile screens: listing, creating, deleting and selecting
 * profiles, and passing the quick race's settings back and forth. InstallProfileServices puts
 * these functions into g_ProfileServices, so it has to run before the screens call through that
 * table. The state they share is the profile list from GetAccaunts() and the tournament's
 * m_iCurrentProfile, an index into that list, so a removal must also correct the index. Creating
 * goes from the name check through saving and appending to selecting; deleting takes the files
 * first, then the list entry, then mends the index.
 */
#include "game/ProfileActions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "game/GameAccaunt.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "platform/CodePage1251.h"
#include "platform/WinFile.h"
#include "screens/ProfileServices.h"
#include "script/ScriptManager.h"

namespace {

// A null pointer gives an empty string. The change keeps the length, so two results can be
// compared directly.
std::string Upper1251(const char* text) {
    std::string s = text ? text : "";
    if (!s.empty()) CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

int ProfileCount() { return static_cast<int>(GetAccaunts().size()); }

// Also turns away -1, the index that stands for no current profile.
bool ValidIndex(int index) { return index >= 0 && index < ProfileCount(); }

void DateOf(const SDateRecord& d, std::int32_t out[3]) {
    out[0] = d.iDay;
    out[1] = d.iMonth;
    out[2] = d.iYear;
}

bool KnownConfig(const SNameID& id) {
    CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
    // The lookup gets a copy, so the caller's id stays as it was.
    SNameID key = id;
    return configs && !id.IsEmpty() && configs->GetConfig(key);
}

// The configuration a first quick race starts with: the glider choice offers the quick race's
// gliders of its class (or of no class) and, the stored one not among them, takes the first.
// Before the championship script has built the quick race (the pilot screens come first), the
// first configuration of the class, as a race named on the command line takes.
SNameID QuickRaceStartConfig() {
    CTournament* t = GetTournament();
    CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
    if (!t || !configs) return SNameID();
    // The list's order decides. With class 2 and gliders of leagues 3, 0 and 2, the second is
    // returned, because league 0 fits whichever class is chosen.
    for (const SNameID& id : t->m_QuickStage.m_Gliders) {
        SNameID key = id;
        const SMechEqp* c = configs->GetConfig(key);
        if (c && (c->League == 0 || c->League == t->m_iQuickGliderClass)) return id;
    }
    // Here the league must equal the class; a configuration of league 0 is not taken.
    for (int i = 0; i < configs->GetCount(); ++i)
        if (const SMechEqp* c = configs->GetConfigByIndex(i); c && c->League == t->m_iQuickGliderClass)
            return configs->GetItem(i).id;
    return SNameID();
}

// For a bad index nothing is written to out. The result is a copy, so the screen's view does not
// follow later changes of the profile.
bool ProfileView(int index, SProfileView& out) {
    if (!ValidIndex(index)) return false;
    const CGameAccaunt& p = GetAccaunts()[static_cast<size_t>(index)];
    out.sName = p.GetName();
    out.iScore = p.m_Best.iValue0;
    out.iKills = p.m_Best.iValue1;
    out.iWins = p.m_Best.iValue2;
    out.fBestSpeed = p.m_Best.fValue3;
    out.fAverageSpeed = p.m_Best.fValue4;
    out.iDefeats = p.m_Best.iValue5;
    out.iDifficulty = p.m_iDifficulty;
    DateOf(p.m_FirstDate, out.created);
    DateOf(p.m_SecondDate, out.lastPlayed);
    // A profile that never chose names the default configuration, which the data need not
    // hold; the screens show the glider its first race would give it. The profile keeps its id.
    out.config = KnownConfig(p.m_GliderConfig) ? p.m_GliderConfig : QuickRaceStartConfig();
    // The destination's size sets the length here and for the guid below, so the profile's fields
    // must be at least as large as the view's.
    std::memcpy(out.iLevels, p.m_iUpgrades, sizeof(out.iLevels));
    std::memcpy(out.guid, &p.m_Guid, sizeof(out.guid));
    return true;
}

bool QuickSettings(SQuickSettings& out) {
    CTournament* t = GetTournament();
    if (!t) return false;
    out.iCustom = t->m_iQuickPerMech;
    out.iLeague = t->m_iQuickGliderClass;
    out.iLaps = t->m_iQuickLaps;
    out.iLives = t->m_iQuickPerMechValue;
    out.iOpponents = t->m_iQuickOpponents;
    return true;
}

void SetQuickSettings(const SQuickSettings& in) {
    CTournament* t = GetTournament();
    if (!t) return;
    t->m_iQuickPerMech = in.iCustom;
    t->m_iQuickGliderClass = in.iLeague;
    t->m_iQuickLaps = in.iLaps;
    t->m_iQuickPerMechValue = in.iLives;
    t->m_iQuickOpponents = in.iOpponents;
}

// Gives the distinct leagues from 1 to 4 in rising order: gliders of leagues 3, 1, 3 and 0 give 1,
// 3. The list is cleared first, so it is empty after a false result, and it can be empty after a
// true one when no glider qualifies.
bool QuickLeagues(std::vector<int>& leagues) {
    leagues.clear();
    CTournament* t = GetTournament();
    CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
    if (!t || !configs) return false;
    for (const SNameID& id : t->m_QuickStage.m_Gliders) {
        SNameID key = id;
        SMechEqp* c = configs->GetConfig(key);
        if (c && c->League >= 1 && c->League <= 4 &&
            std::find(leagues.begin(), leagues.end(), c->League) == leagues.end())
            leagues.push_back(c->League);
    }
    std::sort(leagues.begin(), leagues.end());
    return true;
}

}  // namespace

void RemoveAccauntAt(std::vector<CGameAccaunt>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    list.erase(list.begin() + index);
}

// A null or empty name counts as unused, which is why CreateProfile tests for it separately.
bool IsProfileNameUsed(const char* name) {
    XTRY
        if (!name || !*name) return false;
        const std::string upper = Upper1251(name);
        // The profile folder is case-blind, so file names compare in one case too.
        const std::string file = Upper1251(ProfileFileName(name).c_str());
        for (const CGameAccaunt& p : GetAccaunts()) {
            if (Upper1251(p.GetName()) == upper) return true;
            if (Upper1251(ProfileFileName(p.GetName()).c_str()) == file) return true;
        }
        return false;
    XCATCH("IsProfileNameUsed")
}

int CreateProfile(const char* name, int difficulty) {
    XTRY
        if (!name || !*name || IsProfileNameUsed(name)) return -1;
        CGameAccaunt profile;
        profile.Reset();
        profile.SetName(name);
        profile.GenGUID();
        profile.m_iDifficulty = difficulty;
        GetCurrentDateTime(profile.m_FirstDate);
        // The profile joins the list only after its file is written, so a failed save leaves the
        // list and the current index as they were.
        if (!profile.Save()) {
            g_Log.Error("CreateProfile: Can`t save the profile %s", name);
            return -1;
        }
        std::vector<CGameAccaunt>& list = GetAccaunts();
        list.push_back(profile);
        const int index = static_cast<int>(list.size()) - 1;
        // The result is not consulted: without a tournament the profile is still created and its
        // index returned.
        SelectProfile(index);
        return index;
    XCATCH("CreateProfile")
}

bool DeleteProfile(int index) {
    XTRY
        if (!ValidIndex(index)) return false;
        std::vector<CGameAccaunt>& list = GetAccaunts();
        const CGameAccaunt& p = list[static_cast<size_t>(index)];
        std::string acc;
        // The stem found holds this very name or is free: another profile's files are never hit.
        if (p.GetProfileFile(".acc", acc) && platform::PathExists(acc)) {
            // Cuts off the four characters of ".acc", so that each extension can be put on the
            // same stem.
            const std::string stem = acc.substr(0, acc.size() - 4);
            for (const char* ext : {".acc", ".trn", ".ini"}) {
                const std::string path = stem + ext;
                if (platform::PathExists(path) && !DeleteFileA(path.c_str()))
                    g_Log.Error("DeleteProfile: Can`t delete %s", path.c_str());
            }
        }
        // p refers into the list, so the work on its files has to come before this call, which
        // ends the reference's validity.
        RemoveAccauntAt(list, index);
        if (CTournament* t = GetTournament()) {
            // Later entries move down by one. With 3 current, deleting 1 makes it 2, deleting 3
            // makes it -1, and deleting 4 leaves it at 3.
            if (t->m_iCurrentProfile == index) t->m_iCurrentProfile = -1;
            else if (t->m_iCurrentProfile > index) --t->m_iCurrentProfile;
        }
        return true;
    XCATCH("DeleteProfile")
}

bool SelectProfile(int index) {
    XTRY
        if (!ValidIndex(index)) return false;
        CTournament* t = GetTournament();
        if (!t) return false;
        t->m_iCurrentProfile = index;
        const CGameAccaunt& p = GetAccaunts()[static_cast<size_t>(index)];
        // A player mech already in the world takes the new name at once; without a world or a mech
        // the step is skipped.
        if (CWorld* world = g_XqEngine.m_pWorld)
            if (CMech* mech = world->GetPlayerMech()) mech->displayName = MakeNameID(p.GetName());
        // The cast gives null for a missing application or one of another type; the selection then
        // still succeeds, without a configuration load.
        if (auto* app = dynamic_cast<CXqApp*>(g_pApp)) app->LoadUsersConfig();
        return true;
    XCATCH("SelectProfile")
}

void InstallProfileServices() {
    SProfileServices& s = g_ProfileServices;
    s.pfnProfileCount = ProfileCount;
    s.pfnGetProfile = ProfileView;
    s.pfnCurrentProfile = [] { return GetTournament() ? GetTournament()->m_iCurrentProfile : -1; };
    s.pfnSelectProfile = SelectProfile;
    s.pfnIsNameUsed = IsProfileNameUsed;
    s.pfnCreateProfile = CreateProfile;
    s.pfnDeleteProfile = DeleteProfile;
    s.pfnGetQuickSettings = QuickSettings;
    s.pfnSetQuickSettings = SetQuickSettings;
    s.pfnGetQuickLeagues = QuickLeagues;
    InstallOptionsHooks();
    // A player made without a configuration takes the current profile's glider.
    CWorld::SetProfileConfigSource([] {
        CGameAccaunt* profile = CurrentProfile();
        return profile ? profile->m_GliderConfig : SNameID();
    });
    // "%NAME" in texts is the current profile's name, read when the text is shown.
    SetPlayerNameSource([](std::string& name) {
        CTournament* t = GetTournament();
        const int i = t ? t->m_iCurrentProfile : -1;
        // The stored index is checked against the list at each call; on false, name keeps what the
        // caller put there.
        if (!ValidIndex(i)) return false;
        name = GetAccaunts()[static_cast<size_t>(i)].GetName();
        return true;
    });
}
