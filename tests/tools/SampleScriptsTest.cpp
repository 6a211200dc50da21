// The sample scripts, bindings and texts as the game reads them, and the velkor-script tool.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/DataBase.h"
#include "engine/DataBaseBIN.h"
#include "engine/MemoryStream.h"
#include "engine/PackFiles.h"
#include "engine/RaceExitRequest.h"
#include "resources/ResourceEngine.h"
#include "script/Script.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScripts.h"
#include "game/GameCommands.h"
#include "game/Tournament.h"
#include "objects/TrackManager.h"
#include "objects/equipment/MechConfig.h"
#include "tools/lib/EquipmentDump.h"

namespace {

namespace fs = std::filesystem;

// The championship script started on the open sample packs, with the game's services it calls;
// they are put back when it goes.
struct SStartedChampionship {
    CTextDB texts;
    CTrackManager tracks;
    CTournament setup;
    CTournament* saved = GetTournament();
    CScriptManager manager;

    bool Start() {
        if (!texts.Open()) return false;
        SetTextDB(&texts);
        tracks.Init("Data\\Locs\\tracks.ini");
        SetTrackList(&tracks);
        SetTournament(&setup);
        InstallGameCommands();
        SetScriptManager(&manager);
        return manager.Init() && manager.RunScriptProc("tournament.src", "OnStartTournament", "", true, nullptr) != nullptr;
    }
    ~SStartedChampionship() {
        SetScriptManager(nullptr);
        SetTournament(saved);
        SetTrackList(nullptr);
        SetTextDB(nullptr);
    }
};

TEST(SampleScripts, RunThroughTheManagerFromPackAndDisk) {
    testsupport::TempDir dir("sample-scripts");
    ASSERT_TRUE(testsupport::CopySampleBase(dir.Path()));
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
    g_MFFileSystem.SetBaseFolder(g_szBaseFolder);
    ASSERT_EQ(g_MFFileSystem.OpenPacks("Data"), 1);
    EXPECT_FALSE(fs::exists(dir.Path() / "Data/Bin/gates.bin")) << "the event script is only packed";

    CTextDB texts;
    ASSERT_TRUE(texts.Open());
    for (const char* key : {"ACCAUNT_SAVE_FOLDER", "REPLAY_SAVE_FOLDER", "MY_MUSIC_FOLDER", "PATH_REG_KEY",
                            "PROGRAM_GROUP_FROM_SETUP", "MYMUSIC_FOLDER_LINK", "REPLAY_FILE_EXT"})
        EXPECT_TRUE(texts.Exists(SNameID(key))) << key;

    InstallGameCommands();
    CScriptManager manager;
    SetScriptManager(&manager);
    ASSERT_TRUE(manager.Init());
    EXPECT_EQ(manager.GetObjectBindings().GetCount(), 2);
    EXPECT_EQ(manager.GetEventBindings().GetCount(), 1);

    EXPECT_TRUE(manager.RunEvent("World", "OnTen", ""));
    EXPECT_STREQ(manager.GetVarChar("LAST_EVENT"), "World");
    EXPECT_TRUE(manager.RunEvent("GATE7", "OnPass", "x"));
    EXPECT_STREQ(manager.GetVarChar("LAST_EVENT"), "GATE7");
    EXPECT_TRUE(manager.RunEvent("Lamp", "OnTen", ""));  // no object line: the event's script

    const char* milestones[][2] = {{"OnStartTournament", ""}, {"OnStartStage", "STAGE1"}, {"OnFinishStage", "STAGE1"},
                                   {"OnStartLap", ""}, {"OnFinishLap", "track02"}, {"OnFinishLap", "track02"}};
    int before = manager.GetJournalCount();
    for (const auto& m : milestones) {
        const char* r = manager.RunScriptProc("tournament.src", m[0], m[1], true, nullptr);
        ASSERT_NE(r, nullptr) << m[0];
        EXPECT_STRNE(r, "PROC_NOTFOUND") << m[0];
    }
    EXPECT_STREQ(manager.GetScriptName(), "tournament.src");
    EXPECT_EQ(manager.GetVarInt("LAPS"), 2);
    const SJournalEntry* j = manager.GetTextArray();
    ASSERT_EQ(manager.GetJournalCount(), before + 6);
    EXPECT_STREQ(j[before].szScript, "tournament.src");
    EXPECT_STREQ(j[before].szText, "JRN_TOURNAMENT_START");
    EXPECT_EQ(j[before + 1].iKind, 5);
    EXPECT_STREQ(j[before + 1].szText, "STAGE1");
    const SJournalEntry& lap = j[manager.GetJournalCount() - 1];
    EXPECT_EQ(lap.iKind, 12);
    EXPECT_STREQ(lap.szText, "track02");
    EXPECT_EQ(lap.iCount, 2);

    for (int i = 0; i < CScriptManager::kCacheSize; ++i) {
        auto* s = static_cast<CScript*>(manager.GetCacheSlot(i).pScript);
        if (s) {
            EXPECT_TRUE(s->CheckNames()) << manager.GetCacheSlot(i).szName;
        }
    }
    SetScriptManager(nullptr);
    g_MFFileSystem.ClosePacks();
    g_MFFileSystem.SetBaseFolder(nullptr);
}

// The championship script's start builds what the set-up screens show: a stage on the sample
// track with two opponents, and the quick race's five gliders; the set-up file keeps them.
TEST(SampleScripts, StartOfTheChampionshipBuildsStageOpponentsAndQuickGliders) {
    testsupport::TempDir dir("sample-tournament");
    ASSERT_TRUE(testsupport::CopySampleBase(dir.Path()));
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
    g_MFFileSystem.SetBaseFolder(g_szBaseFolder);
    ASSERT_EQ(g_MFFileSystem.OpenPacks("Data"), 1);
    SStartedChampionship champ;
    ASSERT_TRUE(champ.Start());
    CTextDB& texts = champ.texts;
    CTournament& setup = champ.setup;
    CScriptManager& manager = champ.manager;

    ASSERT_EQ(setup.m_Stages.size(), 1u);
    EXPECT_STREQ(setup.m_Stages[0].m_ID.szID, "STAGE_1");
    // A welcome page waits for the first menu: the keys and what a championship asks.
    EXPECT_STREQ(setup.m_ShowPage.szID, "PAGE_WELCOME");
    EXPECT_NE(setup.m_ShowPage.iID, -1);
    CXAnsiString pageText, pageName;
    ASSERT_TRUE(texts.GetTextAndName(setup.m_ShowPage, pageText, pageName));
    EXPECT_NE(std::string(pageText.GetBuffer() ? pageText.GetBuffer() : "").find("Options, Controls"), std::string::npos);
    EXPECT_STREQ(pageName.GetBuffer(), "Welcome, %NAME");
    EXPECT_EQ(setup.m_Stages[0].m_sCaption, "Stage 1");
    ASSERT_EQ(setup.m_Stages[0].m_Tracks.size(), 1u);
    EXPECT_EQ(setup.m_Stages[0].m_Gliders.size(), 4u);
    const SStageTrack& track = setup.m_Stages[0].m_Tracks[0];
    EXPECT_STREQ(track.idTrack.szID, "TRACK_02");
    ASSERT_EQ(track.enemies.size(), 2u);
    const char* const units[] = {"UNIT_VEGA", "UNIT_ORION"};
    const char* const configs[] = {"CFG_RACER", "CFG_GUNSHIP"};
    for (int k = 0; k < 2; ++k) {
        EXPECT_STREQ(track.enemies[k].idUnit.szID, units[k]);
        EXPECT_STREQ(track.enemies[k].idConfig.szID, configs[k]);
        EXPECT_TRUE(texts.Exists(SNameID(units[k]))) << units[k];
    }
    // The quick race offers the five sample tracks, the lakeside first.
    const char* const quick[] = {"TRACK_02", "TRACK_03", "TRACK_04", "TRACK_05", "TRACK_06"};
    ASSERT_EQ(setup.m_QuickStage.m_Tracks.size(), std::size(quick));
    for (std::size_t k = 0; k < std::size(quick); ++k) EXPECT_STREQ(setup.m_QuickStage.m_Tracks[k].idTrack.szID, quick[k]);
    // The quick race offers the five gliders from the start, before any stage adds its own.
    const char* const gliders[] = {"CFG_SCOUT", "CFG_RACER", "CFG_VIPER", "CFG_GUNSHIP", "CFG_MANTA"};
    ASSERT_EQ(setup.m_QuickStage.m_Gliders.size(), std::size(gliders));
    for (std::size_t k = 0; k < std::size(gliders); ++k) EXPECT_STREQ(setup.m_QuickStage.m_Gliders[k].szID, gliders[k]);
    // Each league the quick race lists (its gliders' leagues 1 to 4) offers that league's
    // gliders and those of league 0: five of their own models, so the five boxes of the glider
    // row are full (a league of three left two empty frames).
    {
        DataBase db;
        ASSERT_TRUE(db.OpenDatabase("Data\\VelkorDB.dat", false, false));
        std::map<int, std::set<std::string>> models;  // league -> models offered
        std::vector<std::pair<int, std::string>> offered;
        for (const SNameID& id : setup.m_QuickStage.m_Gliders) {
            ASSERT_TRUE(db.SelectTable("Configs"));
            ASSERT_NE(db.Get(id.szID), nullptr) << id.szID;
            const int league = db.GetIntegerField("League");
            const std::string glider = db.GetStringField("Glider");
            ASSERT_TRUE(db.SelectTable("Gliders"));
            ASSERT_NE(db.Get(glider.c_str()), nullptr) << glider;
            offered.emplace_back(league, db.GetStringField("Model"));
            if (league >= 1 && league <= 4) models[league];
        }
        ASSERT_FALSE(models.empty());
        for (auto& [league, set] : models) {
            int count = 0;
            for (const auto& [l, model] : offered)
                if (l == 0 || l == league) ++count, set.insert(model);
            EXPECT_EQ(count, 5) << "league " << league;
            EXPECT_EQ(set.size(), 5u) << "league " << league;
        }
        db.CloseDatabase();
    }

    CMemoryStream out;
    out.Reset(16);
    setup.SaveToStream(out);
    CMemoryStream in;
    in.AttachRead(out.GetData(), out.GetPosition());
    CTournament back;
    ASSERT_TRUE(back.LoadFromStream(in));
    ASSERT_EQ(back.m_Stages.size(), 1u);
    ASSERT_EQ(back.m_Stages[0].m_Tracks.size(), 1u);
    ASSERT_EQ(back.m_Stages[0].m_Tracks[0].enemies.size(), 2u);
    EXPECT_STREQ(back.m_Stages[0].m_Tracks[0].enemies[1].idUnit.szID, "UNIT_ORION");
    ASSERT_EQ(back.m_QuickStage.m_Gliders.size(), 5u);
    EXPECT_STREQ(back.m_QuickStage.m_Gliders[4].szID, "CFG_MANTA");

    // Each finished stage adds the next on the next two tracks, three opponents each and an upgrade offer;
    // the last stage adds none.
    const char* const stages[][3] = {{"STAGE_2", "TRACK_03", "TRACK_05"}, {"STAGE_3", "TRACK_04", "TRACK_06"}};
    GetRaceExitRequest() = {};
    for (int k = 0; k < 2; ++k) {
        setup.m_bOfferMods = 0;
        const std::string finished = "STAGE_" + std::to_string(k + 1);
        ASSERT_NE(manager.RunScriptProc("tournament.src", "OnFinishStage", finished.c_str(), true, nullptr), nullptr);
        ASSERT_EQ(setup.m_Stages.size(), static_cast<size_t>(k + 2));
        const CStage& stage = setup.m_Stages.back();
        EXPECT_STREQ(stage.m_ID.szID, stages[k][0]);
        EXPECT_EQ(stage.m_sCaption, "Stage " + std::to_string(k + 2));
        // Two tracks a later stage, so that the championship races on all five.
        ASSERT_EQ(stage.m_Tracks.size(), 2u);
        EXPECT_STREQ(stage.m_Tracks[0].idTrack.szID, stages[k][1]);
        EXPECT_STREQ(stage.m_Tracks[1].idTrack.szID, stages[k][2]);
        // The glider choice of a later stage shows that stage's gliders: without them its boxes
        // stood empty. The later stages offer all five.
        const char* const offered[] = {"CFG_SCOUT", "CFG_RACER", "CFG_VIPER", "CFG_MANTA", "CFG_GUNSHIP"};
        ASSERT_EQ(stage.m_Gliders.size(), std::size(offered));
        for (std::size_t g = 0; g < std::size(offered); ++g) EXPECT_STREQ(stage.m_Gliders[g].szID, offered[g]);
        // Each track its own three opponents: the second track's list stood empty, and its race
        // drew strangers the track choice never showed.
        DataBase db;
        ASSERT_TRUE(db.OpenDatabase("Data\\VelkorDB.dat", false, false));
        for (const SStageTrack& t : stage.m_Tracks) {
            SCOPED_TRACE(t.idTrack.szID);
            ASSERT_EQ(t.enemies.size(), 3u);
            for (const SStageEnemy& e : t.enemies) {
                EXPECT_TRUE(texts.Exists(e.idUnit)) << e.idUnit.szID;
                EXPECT_TRUE(texts.Exists(MakeNameID(("MECHMIND_" + std::string(e.idUnit.szID)).c_str()))) << e.idUnit.szID;
                ASSERT_TRUE(db.SelectTable("Configs"));
                EXPECT_NE(db.Get(e.idConfig.szID), nullptr) << e.idConfig.szID;
            }
        }
        db.CloseDatabase();
        EXPECT_EQ(setup.m_bOfferMods, 1);
        EXPECT_EQ(std::string(setup.m_ShowPage.szID), "PAGE_" + std::string(stages[k][0]));
        EXPECT_TRUE(texts.Exists(setup.m_ShowPage));
        EXPECT_EQ(setup.m_QuickStage.m_Tracks.size(), 5u);
    }
    // Only the last stage's end closes the race with the championship's record (exit code 7),
    // and says the championship is won.
    EXPECT_EQ(GetRaceExitRequest().iCode, 0);
    setup.m_bOfferMods = 0;
    ASSERT_NE(manager.RunScriptProc("tournament.src", "OnFinishStage", "STAGE_3", true, nullptr), nullptr);
    EXPECT_EQ(setup.m_Stages.size(), 3u);
    EXPECT_EQ(setup.m_bOfferMods, 0);
    EXPECT_EQ(GetRaceExitRequest().iCode, 7);
    EXPECT_FALSE(GetRaceExitRequest().bRequested);
    EXPECT_STREQ(setup.m_ShowPage.szID, "PAGE_CHAMPION");
    EXPECT_TRUE(texts.Exists(setup.m_ShowPage));
    GetRaceExitRequest() = {};

    g_MFFileSystem.ClosePacks();
    g_MFFileSystem.SetBaseFolder(nullptr);
}

// A quick race draws its opponents from every configuration of its class, the pilot's offer
// among them. A configuration drawn only as an opponent that outruns every glider the pilot may
// choose in that class leaves a newcomer on Easy (the computer driving at its least throttle)
// racing gliders faster than any they can have: the Sprinter of class 1 won its races so.
TEST(SampleScripts, NoQuickRaceClassDrawsAnOpponentFasterThanThePilotsChoice) {
    testsupport::TempDir dir("sample-field");
    ASSERT_TRUE(testsupport::CopySampleBase(dir.Path()));
    // Top speeds as the glider choice rates them (the game's own set-up, velkor-data --dump-configs).
    std::ostringstream dump;
    std::string error;
    ASSERT_TRUE(equipdump::DumpConfigs(dir.Str(), dump, &error)) << error;
    std::map<std::string, float> topSpeed;
    std::istringstream lines(dump.str());
    for (std::string line; std::getline(lines, line);) {
        char id[64];
        float r[6];
        if (std::sscanf(line.c_str(), "config %63s ratings %f %f %f %f %f %f", id, &r[0], &r[1], &r[2], &r[3], &r[4],
                        &r[5]) == 7)
            topSpeed[id] = r[2];
    }

    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
    g_MFFileSystem.SetBaseFolder(g_szBaseFolder);
    ASSERT_EQ(g_MFFileSystem.OpenPacks("Data"), 1);
    CDataBaseBIN db;
    ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
    IDataBase* savedDb = g_pDataBase;
    g_pDataBase = &db;
    CMechConfigManager configs;
    ASSERT_TRUE(configs.Init(SNameID("Configs")));
    SStartedChampionship champ;
    ASSERT_TRUE(champ.Start());
    CTournament& setup = champ.setup;

    // The classes the quick race offers and, per class, the fastest glider the pilot may take.
    std::map<int, float> offered;
    for (const SNameID& id : setup.m_QuickStage.m_Gliders) {
        SNameID key = id;
        const SMechEqp* c = configs.GetConfig(key);
        ASSERT_TRUE(c) << id.szID;
        ASSERT_TRUE(topSpeed.count(id.szID)) << id.szID;
        if (c->League > 0) offered[c->League] = std::max(offered[c->League], topSpeed[id.szID]);
    }
    ASSERT_TRUE(offered.count(setup.m_iQuickGliderClass)) << "a new pilot's class is on offer";
    for (const auto& [league, fastest] : offered)
        for (int i = 0; i < configs.GetCount(); ++i) {
            const SMechEqp* c = configs.GetConfigByIndex(i);
            const std::string id = configs.GetItem(i).id.szID;
            if (!c || c->League != league) continue;
            ASSERT_TRUE(topSpeed.count(id)) << id;
            EXPECT_LE(topSpeed[id], fastest + 0.01f) << id << " in class " << league;
        }

    g_pDataBase = savedDb;
    db.CloseDB();
    g_MFFileSystem.ClosePacks();
    g_MFFileSystem.SetBaseFolder(nullptr);
}

struct SRun {
    int status;
    std::string output;
};

SRun RunTool(const std::string& args) {
    const std::string command = testsupport::Quoted(testsupport::BinaryDir() / "tools" / "velkor-script") + " " + args + " 2>&1";
    SRun run{-1, ""};
    run.output = testsupport::RunCommand(command, &run.status);
    return run;
}

TEST(VelkorScript, AssemblesDumpsAndRuns) {
    if (!fs::is_regular_file(testsupport::BinaryDir() / "tools" / "velkor-script")) GTEST_SKIP() << "not built";
    testsupport::TempDir dir("velkor-script");
    fs::path src = dir.Path() / "gates.vsa", bin = dir.Path() / "gates.bin";
    testsupport::WriteFile(src, sampledata::GatesSource());
    ASSERT_EQ(RunTool("asm " + testsupport::Quoted(src) + " " + testsupport::Quoted(bin)).status, 0);

    SRun dump = RunTool("dump " + testsupport::Quoted(bin));
    EXPECT_EQ(dump.status, 0);
    EXPECT_NE(dump.output.find("  T=PROC_DECL C2 N=OnTen V=\"OK\" line = 1\n"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("Name       Area       T D P L    Value\n"), std::string::npos);

    SRun run = RunTool("run " + testsupport::Quoted(bin));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "rounds: 10\nresult: OK\n");
    EXPECT_EQ(RunTool("run " + testsupport::Quoted(bin) + " Missing").output, "result: PROC_NOTFOUND\n");

    // A run-time error: the result, then one line per error; exit code 1.
    testsupport::WriteFile(src, R"(PROC_DECL @1 shared PROC INT a=0 l=1 n="Main" v="0"
  PARAM_LIST @1
  ASSIGN_EXPR @3 shared VAR INT a=1 l=2 n="x"
    DIV_EXPR @3
      INT_EXPR @3 shared CONST INT a=0 l=3 v="1"
      INT_EXPR @3 shared CONST INT a=0 l=3 v="0"
)");
    ASSERT_EQ(RunTool("asm " + testsupport::Quoted(src) + " " + testsupport::Quoted(bin)).status, 0);
    run = RunTool("run " + testsupport::Quoted(bin));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "result: 0\nerror: 3: Runtime error: division by zero\n");

    // Assembly errors name their line; files that cannot be loaded give 2.
    testsupport::WriteFile(src, "STMT_LIST @1\n  BOGUS_NODE @2\n");
    SRun bad = RunTool("asm " + testsupport::Quoted(src) + " " + testsupport::Quoted(bin));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("line 2: unknown node kind BOGUS_NODE"), std::string::npos) << bad.output;
    EXPECT_EQ(RunTool("run " + testsupport::Quoted(dir.Path() / "missing.bin")).status, 2);
    testsupport::WriteFile(bin, std::string("\x08\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00", 12));
    EXPECT_EQ(RunTool("run " + testsupport::Quoted(bin)).status, 2);
    EXPECT_EQ(RunTool("dump " + testsupport::Quoted(bin)).status, 2);
}

}  // namespace
