/*
 * Supplies the commands that game scripts can call. Each row of kCommands ties a number and a name
 * to a handler and to the kind of result it gives, and InstallGameCommands passes the table to
 * SetCommandRows. Handlers read their parameters as text through c.P(i), converting with Int and
 * Id where needed, then act on the script manager, the world, the player's equipment, the
 * championship or the cockpit. They reach the game through globals and getters that can be null,
 * for instance when no world or tournament exists, and then do nothing or log an error.
 */
#include "game/GameCommands.h"

#include <cstring>
#include <iterator>

#include "audio/SoundManager.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "game/GameAccaunt.h"
#include "engine/Random.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "objects/World.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/MechEqp.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "script/PilotNames.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "world/Environment.h"

namespace {

using T = ECommandEntry;

std::int32_t Int(const SCommandCall& c, int i) { return ScriptIntValue(c.P(i)); }
// Returns a temporary, so its szID may be used only within the same expression, as the log calls
// below do.
SNameID Id(const SCommandCall& c, int i) { return MakeNameID(c.P(i)); }

// The answer of commands that have nothing to report, and of those that gave up early.
SCommandResult None() { return {}; }

// Journal kinds stamped with the running script's name: 1, 2, 3 and 11.
template <int Kind, bool Stamp>
SCommandResult JournalText(CScriptManager& m, const SCommandCall& c) {
    // Kind and Stamp are fixed by the table row, so seven commands share this body: JOURNALTEXT is
    // kind 3 with the stamp, JOURNALBLOCK kind 5 without it.
    m.AddJournal(Kind, c.P(0), 0, Stamp);
    return None();
}

SCommandResult RunScript(CScriptManager& m, const SCommandCall& c) {
    m.RunScript(c.P(0), false);
    return None();
}

SCommandResult SetVarInt(CScriptManager& m, const SCommandCall& c) {
    m.SetVarInt(c.P(0), Int(c, 1));
    return None();
}

SCommandResult GetVarInt(CScriptManager& m, const SCommandCall& c) {
    SCommandResult r;
    r.value = m.GetVarInt(c.P(0));
    return r;
}

SCommandResult GotObject(CScriptManager& m, const SCommandCall& c) {
    int count = Int(c, 1);
    if (count == 0) {
        g_Log.Error("CXqScriptManager::AddObject invalid number of objects");
        return None();
    }
    // Anything whose name begins with "MDF" is entered under one common text, so a count of 2 for
    // such an object gives the entry "INT_MODIFIER" with 2 and the particular name is not kept.
    const char* text = std::strncmp(c.P(0), "MDF", 3) == 0 ? "INT_MODIFIER" : c.P(0);
    m.AddJournal(7, text, count, false);
    return None();
}

SCommandResult AllBlocks(CScriptManager& m, const SCommandCall&) {
    // The same kind as JOURNALBLOCK, told apart only by the text "ALL"; a JOURNALBLOCK given "ALL"
    // makes the identical entry.
    m.AddJournal(5, "ALL", 0, false);
    return None();
}

SCommandResult GaveObject(CScriptManager& m, const SCommandCall& c) {
    m.AddJournal(8, c.P(0), Int(c, 1), false);
    return None();
}

SCommandResult Random(CScriptManager&, const SCommandCall& c) {
    int n = Int(c, 0);
    SCommandResult r;
    // A negative bound is raised to 0 before it reaches the generator.
    r.value = GetRandom()->Rand(n < 0 ? 0 : n);
    return r;
}

SCommandResult CallProc(CScriptManager& m, const SCommandCall& c) {
    m.CallProc(c.P(0), c.P(1), c.P(2));
    return None();
}

SCommandResult SetVarChar(CScriptManager& m, const SCommandCall& c) {
    XTRY
        m.SetVarChar(c.P(0), c.P(1));
        return None();
    XCATCH("SCRIPT_SETVARCHAR")
}

SCommandResult GetVarChar(CScriptManager& m, const SCommandCall& c) {
    SCommandResult r;
    // The text is copied, so the result does not depend on the variable's storage after the call.
    r.text = std::string(m.GetVarChar(c.P(0)));
    return r;
}

SCommandResult KillTimer(CScriptManager& m, const SCommandCall& c) {
    m.KillTimer(c.P(0), c.P(1));
    return None();
}

SCommandResult AlwaysOne(CScriptManager&, const SCommandCall&) {
    SCommandResult r;
    r.value = 1;
    return r;
}

SCommandResult JournalCount(CScriptManager& m, const SCommandCall& c) {
    // Kind 10 carries just a number; JOURNALCOUNTTEXT is the form with a text, under kind 12.
    m.AddJournal(10, "", Int(c, 0), false);
    return None();
}

SCommandResult Speech(CScriptManager& m, const SCommandCall& c) {
    // The parameters change places: the second is the journal text, while the first goes in as the
    // extra last argument.
    m.AddJournal(11, c.P(1), 0, true, c.P(0));
    return None();
}

SCommandResult CountText(CScriptManager& m, const SCommandCall& c) {
    m.AddJournal(12, c.P(0), Int(c, 1), false);
    return None();
}

SCommandResult ClearJournal(CScriptManager& m, const SCommandCall&) {
    m.ClearJournal();
    return None();
}

// Does not look at the world, so the name may already belong to a mech; NEWPILOTNAME is the
// command that checks.
SCommandResult RandomPilotName(CScriptManager&, const SCommandCall&) {
    char name[16] = {};
    GenerateRandomName(nullptr, name, -1);
    SCommandResult r;
    r.text = std::string(name);
    return r;
}

// Null means either no world or no mech of that name; callers cannot tell which.
CMech* WorldMech(const SCommandCall& c, int i) {
    CWorld* world = g_XqEngine.m_pWorld;
    return world ? world->FindMechByName(Id(c, i)) : nullptr;
}

SCommandResult IsMechDead(CScriptManager&, const SCommandCall& c) {
    SCommandResult r;
    CMech* mech = WorldMech(c, 0);
    // 999 stands for a mech that cannot be found, so a script can tell absence from alive (0) and
    // destroyed (1).
    r.value = !mech ? 999 : (mech->destroyed ? 1 : 0);
    return r;
}

// A pilot name that no mech of the world bears.
SCommandResult NewPilotName(CScriptManager&, const SCommandCall&) {
    CWorld* world = g_XqEngine.m_pWorld;
    char name[16] = {};
    // The generator's names run out only in a world of more mechs than names; then the last
    // draw is taken.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        GenerateRandomName(nullptr, name, -1);
        // Scripts address mechs by name through WorldMech, so a repeated name would be ambiguous.
        // Without a world there is nothing to clash with and the first draw is taken.
        if (!world || !world->FindMechByName(MakeNameID(name))) break;
    }
    SCommandResult r;
    r.text = std::string(name);
    return r;
}

SCommandResult GliderInvis(CScriptManager&, const SCommandCall& c) {
    if (!WorldMech(c, 0)) g_Log.Error("SCRIPT:GLIDERINVIS Mech '%s' not found", Id(c, 0).szID);
    return None();
}

// The player's glider drawn and targetable again, its equipment's state groups all cleared.
SCommandResult ShowPlayerGlider(CScriptManager&, const SCommandCall&) {
    CWorld* world = g_XqEngine.m_pWorld;
    IGliderObj* glider = world ? world->GetPlayerGlider() : nullptr;
    if (!glider) return None();
    glider->drawable = true;
    glider->targetable = true;
    // The flags above are already set, so a glider lacking a mech or equipment is still shown.
    if (CMech* mech = glider->GetMech())
        if (CMechEqp* eqp = mech->GetMechEqp()) eqp->RepairParts(255);
    return None();
}

SCommandResult SetMechGen(CScriptManager&, const SCommandCall& c) {
    // CREATEMECH sets gen to 2, so a script wanting another value must call this after it.
    if (CMech* mech = WorldMech(c, 0)) mech->gen = Int(c, 1);
    else g_Log.Error("SCRIPT:SETMECHGEN mech '%s'  not found", Id(c, 0).szID);
    return None();
}

CMech* PlayerMech() {
    CWorld* world = g_XqEngine.m_pWorld;
    return world ? world->GetPlayerMech() : nullptr;
}

// Null when the world, the player's mech or its equipment is missing, which spares the equipment
// commands three separate tests.
CMechEqp* PlayerEqp() {
    CMech* mech = PlayerMech();
    return mech ? mech->GetMechEqp() : nullptr;
}

// Only a first parameter beginning with "1" pays.
SCommandResult AddBalance(CScriptManager& m, const SCommandCall& c) {
    // Just the first character counts, so "1" and "10" both pay, while an empty parameter does
    // not.
    if (c.P(0)[0] != '1') return None();
    const int amount = Int(c, 1);
    // The journal entry is made even when the player has no equipment to receive the money. A
    // negative amount lowers the balance.
    m.AddJournal(9, "", amount, false);
    if (CMechEqp* eqp = PlayerEqp()) eqp->cargo.money += static_cast<float>(amount);
    return None();
}

// Script slots 1-9 name these positions of the configuration's nine ids.
constexpr int kScriptSlotPosition[9] = {1, 4, 5, 6, 7, 8, 9, 2, 3};

// Turns a script slot into a zero-based index into config.ids. Slot 2 is position 4, hence index
// 3; slot 8 is position 2, hence index 1. Slots outside 1 to 9 give -1, which callers must test
// before indexing.
int SlotIndex(int slot) { return slot >= 1 && slot <= 9 ? kScriptSlotPosition[slot - 1] - 1 : -1; }

SCommandResult InstallEquipPlayer(CScriptManager&, const SCommandCall& c) {
    CMechEqp* eqp = PlayerEqp();
    const int slot = Int(c, 0);
    // Slot 10 is no single slot: it replaces the entire configuration with the one named by the
    // second parameter. It has to be caught before SlotIndex, which would answer -1 for it.
    if (slot == 10) {
        SNameID config = Id(c, 1);
        // The configuration is checked before the player's equipment, so an unknown id is logged
        // even when there is no player mech.
        if (!g_EquipmentLinks.pConfigs || !g_EquipmentLinks.pConfigs->HasID(config)) {
            g_Log.Error("SCRIPT:INSTALLEQUIPLAYER config %s not found", c.P(1));
            return None();
        }
        if (eqp) eqp->InitConfig(config, false);
        return None();
    }
    const int index = SlotIndex(slot);
    if (index < 0 || !eqp) return None();
    // The id is written first because InitFromSlots works from the slots; a change to config.ids
    // has to be followed by that call.
    eqp->config.ids[index] = Id(c, 1);
    eqp->InitFromSlots();
    return None();
}

SCommandResult RemoveEquipPlayer(CScriptManager&, const SCommandCall& c) {
    CMechEqp* eqp = PlayerEqp();
    const int index = SlotIndex(Int(c, 0));
    if (index < 0 || !eqp) return None();
    // A default id marks the slot as empty. Slot 10 has no meaning here and falls out through the
    // -1 above.
    eqp->config.ids[index] = SNameID();
    eqp->InitFromSlots();
    return None();
}

SCommandResult DamageGlider(CScriptManager&, const SCommandCall& c) {
    CMech* mech = WorldMech(c, 0);
    if (!mech) {
        g_Log.Error("SCRIPT:DAMAGEGLIDER mech '%s' not found", Id(c, 0).szID);
        return None();
    }
    CMechEqp* eqp = mech->GetMechEqp();
    if (!eqp) return None();
    eqp->Damage(SEqpDamage{static_cast<float>(ScriptFloatValue(c.P(1))), false, 10}, nullptr, nullptr);
    CMech::Kill(nullptr, mech);
    return None();
}

SCommandResult CreateMech(CScriptManager&, const SCommandCall& c) {
    SNameID config = Id(c, 2);
    // Checked before a mech is made, so a wrong configuration name leaves the world's list as it
    // was.
    if (!g_EquipmentLinks.pConfigs || !g_EquipmentLinks.pConfigs->HasID(config)) {
        g_Log.Error("SCRIPT:CREATEMECH glider config '%s' not found", c.P(2));
        return None();
    }
    CWorld* world = g_XqEngine.m_pWorld;
    if (!world) return None();
    CMech* mech = CWorld::NewMech();
    if (!mech) return None();
    // The name is what later commands find this mech by. It is not compared with those in use; a
    // script can get a free one from NEWPILOTNAME.
    mech->name = Id(c, 0);
    world->GetMechs().push_back(mech);
    mech->Setup(false, 2, 1, 1);
    mech->gen = 2;
    // The equipment must be created before GetMechEqp is asked for it, or the configuration would
    // have nothing to go into.
    mech->CreateMechEqp();
    if (CMechEqp* eqp = mech->GetMechEqp()) eqp->InitConfig(config, false);
    return None();
}

SCommandResult GetDifficulty(CScriptManager&, const SCommandCall&) {
    SCommandResult r;
    r.value = g_iCurrentDifficulty;
    return r;
}

// Hours from now on the environment's day clock.
SCommandResult SetTimer(CScriptManager& m, const SCommandCall& c) {
    const float hours = static_cast<float>(ScriptFloatValue(c.P(1)));
    // The present clock reading goes along with the delay, since the hours count from this moment.
    m.SetTimer(c.P(0), hours, c.P(2), g_Environment.m_fDayCount);
    g_Log.Debug("Script SETTIMER '%s' in %.3f hours of the day clock (now %.3f), procedure '%s'", c.P(0), hours,
                g_Environment.m_fDayCount, c.P(2));
    return None();
}

// A job sound, heard without position.
template <const char* Id>
SCommandResult JobSound(CScriptManager&, const SCommandCall&) {
    if (g_pSoundManager) {
        // Id here is the template's character array, which hides the Id function used by the other
        // handlers.
        SNameID id(Id);
        g_pSoundManager->Play2D(id, false);
        g_Log.Debug("Script job sound %s", Id);
    }
    return None();
}
// Named arrays are needed because a string literal cannot be a template argument; each gives
// JobSound its own instance for the table.
constexpr char kJobGot[] = "SND_I_JOB_GOT";
constexpr char kJobFailed[] = "SND_I_JOB_FAILED";
constexpr char kJobDone[] = "SND_I_JOB_DONE";
constexpr char kJobPart[] = "SND_I_JOB_PART";

// Queues p1; a p2 beginning "1" plays the queue now.
SCommandResult PlayVideo(CScriptManager&, const SCommandCall& c) {
    // The cast gives null when there is no application or it is of another type, and the command
    // is then ignored.
    auto* app = dynamic_cast<CXqApp*>(g_pApp);
    if (!app) return None();
    // The queueing call sits inside the arguments of the log call, so removing this log line would
    // also stop videos from being queued. An empty name skips it, which lets a script play what is
    // already waiting.
    if (*c.P(0)) g_Log.Debug("Script PLAYVIDEO '%s' %s", c.P(0), app->QueueVideo(c.P(0)) ? "queued" : "refused");
    if (c.P(1)[0] == '1') app->PlayVideos();
    return None();
}

// ---- the championship set-up ----


SCommandResult AddStage(CScriptManager&, const SCommandCall& c) {
    if (CTournament* t = GetTournament()) {
        CXAnsiString caption;
        // The stage is added even without a text database; its caption then stays as constructed.
        if (ITextDB* texts = GetTextDB()) texts->GetName(Id(c, 0), caption);
        t->AddStage(Id(c, 0), caption.c_str());
    }
    return None();
}

SCommandResult AddMap(CScriptManager&, const SCommandCall& c) {
    if (CTournament* t = GetTournament()) t->AddMap(Id(c, 0));
    return None();
}

SCommandResult SetLapParameters(CScriptManager&, const SCommandCall& c) {
    if (CTournament* t = GetTournament()) t->SetLapParameters(Id(c, 0), Int(c, 1), Int(c, 2));
    return None();
}

SCommandResult SetLapParameterUID(CScriptManager&, const SCommandCall& c) {
    if (CTournament* t = GetTournament()) t->SetLapParameterUID(Id(c, 0), 3, Id(c, 1));
    return None();
}

SCommandResult GetStage(CScriptManager&, const SCommandCall&) {
    SCommandResult r;
    CTournament* t = GetTournament();
    // With no tournament or no current stage the text is left at its default instead of raising an
    // error.
    if (CStage* stage = t ? t->GetCurStage() : nullptr) r.text = std::string(stage->m_ID.szID);
    return r;
}

SCommandResult AddEnemy(CScriptManager&, const SCommandCall& c) {
    if (CTournament* t = GetTournament()) t->AddEnemy(Id(c, 0), Id(c, 1), Id(c, 2), Int(c, 3), Id(c, 4));
    return None();
}

SCommandResult AddGlider(CScriptManager&, const SCommandCall& c) {
    if (CTournament* t = GetTournament()) t->AddGlider(Id(c, 0));
    return None();
}

SCommandResult SetPlayerGlider(CScriptManager&, const SCommandCall& c) {
    CTournament* t = GetTournament();
    if (!t) return None();
    t->m_CurrentConfig = Id(c, 0);
    std::vector<CGameAccaunt>& profiles = GetAccaunts();
    // The index is checked against the list because the profile may be unset or gone. The choice
    // is kept in the tournament and in the profile, but only in memory: it reaches the disk when
    // that profile is next saved.
    if (t->m_iCurrentProfile >= 0 && t->m_iCurrentProfile < static_cast<int>(profiles.size()))
        profiles[static_cast<size_t>(t->m_iCurrentProfile)].m_GliderConfig = Id(c, 0);
    return None();
}

SCommandResult OfferMods(CScriptManager&, const SCommandCall&) {
    if (CTournament* t = GetTournament()) t->m_bOfferMods = 1;
    return None();
}

SCommandResult ShowPage(CScriptManager&, const SCommandCall& c) {
    if (CTournament* t = GetTournament()) t->m_ShowPage = Id(c, 0);
    return None();
}

// The race ends for the championship record and its save.
SCommandResult EndRace(CScriptManager&, const SCommandCall&) {
    RaiseRaceExit(7);
    return None();
}

// The code the race ends with later, without ending it now.
SCommandResult SetRaceExitCode(CScriptManager&, const SCommandCall&) {
    // The same code that ENDRACE raises, but written straight into the request without
    // RaiseRaceExit.
    GetRaceExitRequest().iCode = 7;
    return None();
}

// Only an empty p1 clears them (the command's one form).
SCommandResult ClearWaypoints(CScriptManager&, const SCommandCall& c) {
    // A non-empty parameter makes the command do nothing, as does a missing radar.
    if (CRadar* radar = GetRadar(); radar && c.P(0)[0] == 0) radar->ClearWaypoints();
    return None();
}

SCommandResult RemoveMark(CScriptManager&, const SCommandCall& c) {
    if (CRadar* radar = GetRadar()) radar->RemoveMark(Id(c, 0));
    return None();
}

SCommandResult CockpitMessage(CScriptManager&, const SCommandCall& c) {
    if (ICockpit* cockpit = GetCockpit()) cockpit->AddMessage(Id(c, 0), 1.0f, SNameID("SND_C_MESSAGE"));
    return None();
}

// Columns are number, script name, result kind and handler. T::Integer goes with handlers that
// fill value, T::Text with those that fill text or return nothing, so a new row must match what
// its handler sets. Numbers are unique and ascending, with gaps. Some handlers serve two rows:
// RANDOM is both 24 and 211, and PLAYVIDEO2 runs the same code as PLAYVIDEO.
const SCommandRow kCommands[] = {
    {1, "JOURNALTEXT", T::Text, JournalText<3, true>},
    {2, "JOURNALUPDATED", T::Text, JournalText<4, false>},
    {3, "RUNSCRIPT", T::Text, RunScript},
    {4, "SETVARINT", T::Text, SetVarInt},
    {5, "GETVARINT", T::Integer, GetVarInt},
    {6, "JOURNALGOTOBJECT", T::Text, GotObject},
    {7, "ADDBALANCE", T::Text, AddBalance},
    {8, "CLEARWAYPOINTS", T::Text, ClearWaypoints},
    {16, "SETTIMER", T::Text, SetTimer},
    {18, "JOURNALBLOCK", T::Text, JournalText<5, false>},
    {19, "JOURNALSHOWBLOCK", T::Text, JournalText<6, false>},
    {20, "JOURNALALLBLOCKS", T::Text, AllBlocks},
    {22, "JOURNALGAVEOBJECT", T::Text, GaveObject},
    {24, "RANDOM", T::Integer, Random},
    {25, "CALLPROC", T::Text, CallProc},
    {26, "SETVARCHAR", T::Text, SetVarChar},
    {27, "GETVARCHAR", T::Text, GetVarChar},
    {31, "ISMECHDEAD", T::Integer, IsMechDead},
    {32, "JOURNALTEXT2", T::Text, JournalText<2, true>},
    {33, "KILLTIMER", T::Text, KillTimer},
    {37, "JOURNALTEXT1", T::Text, JournalText<1, true>},
    {38, "JOURNALTEXT0", T::Text, JournalText<0, false>},
    {39, "ALWAYSONE", T::Integer, AlwaysOne},
    {40, "NEWPILOTNAME", T::Text, NewPilotName},
    {42, "CREATEMECH", T::Text, CreateMech},
    {47, "SOUNDJOBGOT", T::Text, JobSound<kJobGot>},
    {48, "SOUNDJOBFAILED", T::Text, JobSound<kJobFailed>},
    {49, "SOUNDJOBDONE", T::Text, JobSound<kJobDone>},
    {50, "SOUNDJOBPART", T::Text, JobSound<kJobPart>},
    {60, "GLIDERINVIS", T::Text, GliderInvis},
    {62, "SHOWPLAYERGLIDER", T::Text, ShowPlayerGlider},
    {64, "INSTALLEQUIPLAYER", T::Text, InstallEquipPlayer},
    {65, "REMOVEEQUIPLAYER", T::Text, RemoveEquipPlayer},
    {67, "JOURNALCOUNT", T::Text, JournalCount},
    {71, "ALWAYSONE", T::Integer, AlwaysOne},
    {80, "DAMAGEGLIDER", T::Text, DamageGlider},
    {81, "SETMECHGEN", T::Text, SetMechGen},
    {84, "JOURNALSPEECH", T::Text, Speech},
    {85, "JOURNALCOUNTTEXT", T::Text, CountText},
    {87, "CLEARJOURNAL", T::Text, ClearJournal},
    {89, "REMOVEMARK", T::Text, RemoveMark},
    {94, "ENDRACE", T::Text, EndRace},
    {95, "PLAYVIDEO", T::Text, PlayVideo},
    {201, "ADDSTAGE", T::Text, AddStage},
    {202, "ADDMAP", T::Text, AddMap},
    {203, "SETLAPPARAMETERS", T::Text, SetLapParameters},
    {204, "SETLAPPARAMETERUID", T::Text, SetLapParameterUID},
    {205, "GETSTAGE", T::Text, GetStage},
    {206, "COCKPITMESSAGE", T::Text, CockpitMessage},
    {207, "PLAYVIDEO2", T::Text, PlayVideo},
    {208, "SETRACEEXITCODE", T::Text, SetRaceExitCode},
    {209, "ADDENEMY", T::Text, AddEnemy},
    {210, "ADDGLIDER", T::Text, AddGlider},
    {211, "RANDOM", T::Integer, Random},
    {212, "RANDOMPILOTNAME", T::Text, RandomPilotName},
    {213, "SETPLAYERGLIDER", T::Text, SetPlayerGlider},
    {214, "OFFERMODS", T::Text, OfferMods},
    {215, "GETDIFFICULTY", T::Integer, GetDifficulty},
    {216, "SHOWPAGE", T::Text, ShowPage},
};

}  // namespace

// The count is taken from the array, so added rows are included by themselves. The table has
// static storage, so a pointer to it remains valid for the whole run.
void InstallGameCommands() { SetCommandRows(kCommands, static_cast<int>(std::size(kCommands))); }
