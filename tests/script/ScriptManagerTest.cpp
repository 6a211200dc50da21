// The script manager: bindings, the cache, nested runs, the data tables and the commands.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "../engine/LogCapture.h"
#include "ScriptFixture.h"
#include "audio/SoundManager.h"
#include "engine/Application.h"
#include "engine/MemoryStream.h"
#include "engine/Options.h"
#include "engine/RaceExitRequest.h"
#include "game/GameAccaunt.h"
#include "engine/Random.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "objects/TrackManager.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/dsound/DSound.h"
#include "script/GameCommands.h"
#include "script/ScriptManager.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "game/GameCommands.h"
#include "tools/lib/SoundWriter.h"
#include "world/Environment.h"

namespace {

namespace fs = std::filesystem;

// The body of one procedure `name`(object, arg) that runs one command with constant
// texts: values[0] is the command number.
std::string Proc(const std::string& name, int line, int area, const std::vector<std::string>& values) {
    // Indentation of two spaces a level gives the tree's depth, so the order and indent of these
    // lines are the structure itself. The parameter lists nest on the left: the innermost list is
    // empty, "arg" sits beside it, and "object", the first parameter, comes last in the outermost
    // list.
    std::string l = std::to_string(line), a = std::to_string(area);
    std::string s = "  PROC_DECL @" + l + " shared PROC CHAR a=0 l=" + l + " n=\"" + name + "\" v=\"OK\"\n";
    s += "    PARAM_LIST @" + l + "\n      PARAM_LIST @" + l + "\n        PARAM_LIST @" + l + "\n";
    s += "        VAR_DECL @" + l + " shared VAR CHAR a=" + a + " l=" + l + " n=\"arg\"\n";
    s += "      VAR_DECL @" + l + " shared VAR CHAR a=" + a + " l=" + l + " n=\"object\"\n";
    s += "    EXPR_STMT @" + l + "\n      OPERATOR_STMT @" + l + " own OPERATOR CHAR a=" + a + " l=" + l + "\n";
    const int n = static_cast<int>(values.size());
    // For n values this writes n + 1 nested PARAMS nodes, the innermost left empty. With {"26",
    // "RAN", "x"} they stand at levels 4, 5, 6 and 7.
    for (int i = 0; i <= n; ++i) s += std::string(static_cast<size_t>(4 + i) * 2, ' ') + "PARAMS @" + l + "\n";
    // Runs backwards because each value belongs beside the deeper PARAMS already written. For
    // three values, value 2 goes to level 7, value 1 to 6 and value 0 to 5, so the command number
    // ends up nearest the root. Counting upwards would hang the values under the wrong parents.
    for (int i = n - 1; i >= 0; --i) {
        s += std::string(static_cast<size_t>(5 + i) * 2, ' ') + "PARAM @" + l + "\n";
        s += std::string(static_cast<size_t>(6 + i) * 2, ' ') + "STR_EXPR @" + l + " shared CONST CHAR a=0 l=" + l +
             " v=\"" + values[static_cast<size_t>(i)] + "\"\n";
    }
    return s;
}

// A script of procedures, each given as (name, command values).
std::string Script(const std::vector<std::pair<std::string, std::vector<std::string>>>& procs) {
    // Every list starts with its own STMT_LIST row. The root's has no indent, which matches Proc's
    // rows, already indented one level for a child of the root.
    std::string s = "STMT_LIST @1\n";
    // Three statements a list; more nest in a last list.
    int line = 1, area = 1;
    size_t i = 0;
    int depth = 0;
    for (; i < procs.size(); ++i) {
        // Each list takes two procedures, then a nested list as its third statement. Five
        // procedures give 0 and 1 in the root, 2 and 3 one level down, and 4 two levels down.
        if (i > 0 && i % 2 == 0) {
            ++depth;
            s += std::string(static_cast<size_t>(depth) * 2, ' ') + "STMT_LIST @1\n";
        }
        // Each procedure gets an area number of its own, which ties its two variables and its
        // operator together, and line numbers 1, 3, 5 and so on.
        std::string p = Proc(procs[i].first, line, area++, procs[i].second);
        // Indent the procedure under the current list.
        std::string indented, row;
        // Shifts whole rows, so the tree inside the procedure keeps its shape. A row is copied
        // only at its newline; Proc ends every row with one, so nothing is left behind in `row`.
        for (char c : p) {
            row += c;
            if (c == '\n') {
                indented += std::string(static_cast<size_t>(depth) * 2, ' ') + row;
                row.clear();
            }
        }
        s += indented;
        line += 2;
    }
    return s;
}

// Gives each test an empty temporary base folder and a fresh manager that is also installed as the
// global one, so commands that look up the global manager reach the same tables the test reads.
// Scripts and bindings are written to disk first and then loaded by the manager itself.
class ScriptManagerTest : public ::testing::Test {
protected:
    ScriptManagerTest() : m_Dir("scripts"), m_Scope(sampledata::WinBaseFolder(m_Dir.Path())) {
        InstallGameCommands();
        SetScriptManager(&m_Manager);
        ClearScriptErrors();
    }
    // Runs before the members are destroyed, so the global pointer is cleared while m_Manager
    // still exists.
    ~ScriptManagerTest() override { SetScriptManager(nullptr); }

    // Adds one line to a section of objects.ini; lines keep the order of the calls, which the
    // wildcard test depends on. Call it before Init, which reads the bindings. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void Bind(const char* section, const char* name, const char* script) {
        fs::path ini = m_Dir.Path() / "Data/CONFIG/objects.ini";
        fs::create_directories(ini.parent_path());
        ASSERT_TRUE(WritePrivateProfileStringA(section, name, script, ini.string().c_str()));
    }
    // Assembles the source into Data/Bin under the temporary base folder, where the manager finds
    // it by its bare name. On failure the assembler's message is shown.
    void Put(const std::string& name, const std::string& source) {
        std::string error;
        ASSERT_TRUE(sampledata::AssembleScriptFile(source, m_Dir.Path() / "Data/Bin" / (name + ".bin"), &error)) << error;
    }
    // A script whose procedure `proc` records the script's name in the string variable RAN.
    void PutMarker(const std::string& name, const std::string& proc = "OnHit") {
        // Command 26 sets a string variable, so after a run Ran() tells which script's procedure
        // was executed.
        Put(name, Script({{proc, {"26", "RAN", name}}}));
    }
    std::string Ran() { return m_Manager.GetVarChar("RAN"); }
    // Looks at the slots directly instead of running the script, since a run would load it and
    // change what is being checked. Slots without a script are skipped, whatever name they hold.
    bool Cached(const char* name) {
        for (int i = 0; i < CScriptManager::kCacheSize; ++i)
            if (m_Manager.GetCacheSlot(i).pScript && std::strcmp(m_Manager.GetCacheSlot(i).szName, name) == 0) return true;
        return false;
    }

    // Must stay declared before m_Scope: members are built in this order, and the scope's
    // initializer needs the folder's path. Destruction goes the other way, so the scope ends
    // before the folder goes.
    testsupport::TempDir m_Dir;
    sampledata::CBaseFolderScope m_Scope;
    CScriptManager m_Manager;
};

TEST_F(ScriptManagerTest, TheFirstMatchingObjectLineWinsAndEventsFallBack) {
    Bind("OBJECTS", "GATE*", "gates");
    Bind("OBJECTS", "GATE1", "special");
    Bind("OBJECTS", "Tower", "plain");
    Bind("EVENTS", "OnHit", "events");
    PutMarker("gates");
    PutMarker("special");
    PutMarker("plain", "OnOther");  // lacks OnHit
    PutMarker("events");
    ASSERT_TRUE(m_Manager.Init());
    // Only the three OBJECTS lines count; the EVENTS line is not among the object bindings.
    ASSERT_EQ(m_Manager.GetObjectBindings().GetCount(), 3);

    // GATE1 fits both GATE* and its own exact line. The wildcard was written first, so "gates"
    // runs and the more exact binding is never reached.
    EXPECT_TRUE(m_Manager.RunEvent("GATE1", "OnHit", "x"));
    EXPECT_EQ(Ran(), "gates");
    EXPECT_STREQ(m_Manager.GetScriptName(), "gates");
    EXPECT_TRUE(m_Manager.RunEvent("GAT", "OnHit", "x"));  // shorter than the wildcard's text
    EXPECT_EQ(Ran(), "events");
    // The last run already left "events" here, so without clearing it the next check would pass
    // even if nothing ran.
    m_Manager.SetVarChar("RAN", "");
    // Tower's own script loads but has no OnHit, so the event falls through to the script bound
    // under EVENTS.
    EXPECT_TRUE(m_Manager.RunEvent("Tower", "OnHit", ""));
    EXPECT_EQ(Ran(), "events");
    // Neither Tower's script nor an EVENTS line offers OnMissing, so nothing runs and the call
    // reports false.
    EXPECT_FALSE(m_Manager.RunEvent("Tower", "OnMissing", ""));
}

// "s0", "s1", ...: the scripts of the cache tests.
std::string ScriptName(int i) {
    std::string name(1, 's');
    name += std::to_string(i);
    return name;
}

TEST_F(ScriptManagerTest, TheTwentyFirstScriptEvictsTheOneLoadedFirst) {
    // Writes 21 scripts, s0 to s20, one more than the cache holds.
    for (int i = 0; i <= 20; ++i) PutMarker(ScriptName(i));
    for (int i = 0; i < 20; ++i) ASSERT_NE(m_Manager.RunScriptProc(ScriptName(i).c_str(), "OnHit", "", true, nullptr), nullptr);
    // Separates order of loading from order of use: if the least recently used script were
    // evicted, s1 would go here and s0 would stay.
    m_Manager.RunScriptProc("s0", "OnHit", "", true, nullptr);  // used last, loaded first
    m_Manager.RunScriptProc("s20", "OnHit", "", true, nullptr);
    EXPECT_FALSE(Cached("s0"));
    EXPECT_TRUE(Cached("s1"));
    EXPECT_TRUE(Cached("s20"));
    EXPECT_EQ(m_Manager.RunScriptProc("nothere", "OnHit", "", true, nullptr), nullptr);
}

TEST_F(ScriptManagerTest, ARunningScriptIsNotEvictedByTheScriptItLoads) {
    // Command 3 runs another script by name, so s20 is loaded while s0's procedure Go is still
    // being executed.
    Put("s0", Script({{"Go", {"3", "s20"}}}));
    for (int i = 1; i <= 20; ++i) PutMarker(ScriptName(i));
    // Asking for a procedure the script lacks still loads it, which makes s0 the oldest entry. The
    // loop below fills the other 19 slots with s1 to s19.
    m_Manager.RunScriptProc("s0", "OnHit", "", true, nullptr);  // loaded first (it has no OnHit)
    for (int i = 1; i < 20; ++i) m_Manager.RunScriptProc(ScriptName(i).c_str(), "OnHit", "", true, nullptr);
    m_Manager.SetVarChar("RAN", "");
    // s0 is the oldest; its run loads s20, which must take s1's slot instead.
    EXPECT_NE(m_Manager.RunScriptProc("s0", "Go", "", true, nullptr), nullptr);
    EXPECT_TRUE(Cached("s0"));
    EXPECT_FALSE(Cached("s1"));
    EXPECT_TRUE(Cached("s20"));
}

TEST_F(ScriptManagerTest, NestedProcedureRunsStopAtTheNameStack) {
    LogCapture log;
    // Command 25 calls a procedure given its script, its name and an argument. This one calls
    // itself without end, so only the manager's depth limit can stop it.
    Put("rec", Script({{"Deeper", {"25", "rec", "Deeper", ""}}}));
    ASSERT_NE(m_Manager.RunScriptProc("rec", "Deeper", "", true, nullptr), nullptr);
    std::vector<std::string> errors = ErrorTexts();
    // Each level makes a single call, so only the deepest one is refused and one error is
    // recorded; the outer levels then finish normally, and the outermost run still returns a
    // result.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("deeper than 10"), std::string::npos);
    EXPECT_STREQ(m_Manager.GetCurrentScript(), "rec");
}

TEST_F(ScriptManagerTest, ScriptNamesStayInsideTheScriptFolder) {
    LogCapture log;
    PutMarker("inside");
    std::string error;
    // Places a real script two folders above Data/Bin, exactly where "..\..\outside" would lead. A
    // null result for that name therefore means the name was refused, not that the file was
    // absent.
    ASSERT_TRUE(sampledata::AssembleScriptFile(Script({{"OnHit", {"26", "RAN", "outside"}}}), m_Dir.Path() / "outside.bin", &error));
    for (const char* name : {"..\\..\\outside", "../../outside", "\\outside", "C:\\outside", "", "a\\..\\..\\..\\outside"})
        EXPECT_EQ(m_Manager.RunScriptProc(name, "OnHit", "", true, nullptr), nullptr) << name;
    EXPECT_EQ(Ran(), "");
    // The counter-check: a plain name in the same set-up still runs.
    EXPECT_NE(m_Manager.RunScriptProc("inside", "OnHit", "", true, nullptr), nullptr);
}

TEST_F(ScriptManagerTest, TheJournalHoldsAtMost255EntriesWithItsCountRightAfter) {
    LogCapture log;
    // 256 entries are attempted, one more than the journal accepts; the last is dropped with a log
    // line and the count stays at 255.
    for (int i = 0; i < 256; ++i) m_Manager.UserFunc(38, "text", nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(m_Manager.GetJournalCount(), 255);
    std::int32_t count;
    // Reads the four bytes just past the last entry, so the test fixes the memory layout as well
    // as the value GetJournalCount returns. Moving the count away from the end of the array breaks
    // it.
    std::memcpy(&count, reinterpret_cast<const char*>(m_Manager.GetTextArray() + CScriptManager::kJournalSize), 4);
    EXPECT_EQ(count, 255);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages().back(), "Script: Text array override");
    m_Manager.UserFunc(87, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(m_Manager.GetJournalCount(), 0);
}

// Every id of the command table, by entry, with its name.
const std::map<int, const char*> kTextCommands = {
    {1, "JOURNALTEXT"}, {2, "JOURNALUPDATED"}, {3, "RUNSCRIPT"}, {4, "SETVARINT"}, {6, "JOURNALGOTOBJECT"},
    {7, "ADDBALANCE"}, {8, "CLEARWAYPOINTS"}, {16, "SETTIMER"}, {18, "JOURNALBLOCK"}, {19, "JOURNALSHOWBLOCK"},
    {20, "JOURNALALLBLOCKS"}, {22, "JOURNALGAVEOBJECT"}, {25, "CALLPROC"}, {26, "SETVARCHAR"}, {27, "GETVARCHAR"},
    {32, "JOURNALTEXT2"}, {33, "KILLTIMER"}, {37, "JOURNALTEXT1"}, {38, "JOURNALTEXT0"}, {40, "NEWPILOTNAME"},
    {42, "CREATEMECH"}, {47, "SOUNDJOBGOT"}, {48, "SOUNDJOBFAILED"}, {49, "SOUNDJOBDONE"}, {50, "SOUNDJOBPART"},
    {60, "GLIDERINVIS"}, {62, "SHOWPLAYERGLIDER"}, {64, "INSTALLEQUIPLAYER"}, {65, "REMOVEEQUIPLAYER"},
    {67, "JOURNALCOUNT"}, {80, "DAMAGEGLIDER"}, {81, "SETMECHGEN"}, {84, "JOURNALSPEECH"}, {85, "JOURNALCOUNTTEXT"},
    {87, "CLEARJOURNAL"}, {89, "REMOVEMARK"}, {94, "ENDRACE"}, {95, "PLAYVIDEO"}, {201, "ADDSTAGE"}, {202, "ADDMAP"},
    {203, "SETLAPPARAMETERS"}, {204, "SETLAPPARAMETERUID"}, {205, "GETSTAGE"}, {206, "COCKPITMESSAGE"},
    {207, "PLAYVIDEO2"}, {208, "SETRACEEXITCODE"}, {209, "ADDENEMY"}, {210, "ADDGLIDER"}, {212, "RANDOMPILOTNAME"},
    {213, "SETPLAYERGLIDER"}, {214, "OFFERMODS"}, {216, "SHOWPAGE"},
};
// Names repeat here (24 and 211, 39 and 71), so a row is identified by its id and entry, not by
// its name.
const std::map<int, const char*> kIntCommands = {
    {5, "GETVARINT"}, {24, "RANDOM"}, {31, "ISMECHDEAD"}, {39, "ALWAYSONE"}, {71, "ALWAYSONE"}, {211, "RANDOM"},
    {215, "GETDIFFICULTY"},
};

TEST(GameCommands, EveryIdHasItsRowNameAndEntry) {
    InstallGameCommands();
    int count = 0;
    GetCommandRows(&count);
    // Together with the lookups below, equal totals also rule out rows that neither map lists. A
    // new command has to be added to one of the maps.
    EXPECT_EQ(static_cast<size_t>(count), kTextCommands.size() + kIntCommands.size());
    for (const auto& [id, name] : kTextCommands) {
        const SCommandRow* row = FindCommand(id, ECommandEntry::Text);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_STREQ(row->szName, name);
        // An id of the text entry must not be found through the integer entry as well, since
        // callers choose the entry by whether they want a text or a number.
        EXPECT_EQ(FindCommand(id, ECommandEntry::Integer), nullptr) << id;
    }
    for (const auto& [id, name] : kIntCommands) {
        const SCommandRow* row = FindCommand(id, ECommandEntry::Integer);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_STREQ(row->szName, name);
    }
    // A row may exist without a handler, so the ids that must have one are listed apart. Ids such
    // as 7 and 8 are absent here and only their rows are checked.
    for (int built : {1, 2, 3, 4, 5, 6, 16, 18, 19, 20, 22, 24, 25, 26, 27, 31, 32, 33, 37, 38, 39, 40, 47, 48, 49, 50, 60, 67, 71, 81, 84, 85, 87, 94, 95, 207, 208, 201, 202, 203,
                      204, 205, 209, 210, 211, 212, 213, 214, 215, 216}) {
        const SCommandRow* row = FindCommand(built, ECommandEntry::Text);
        if (!row) row = FindCommand(built, ECommandEntry::Integer);
        ASSERT_NE(row, nullptr) << built;
        EXPECT_NE(row->pfnHandler, nullptr) << built;
    }
}

TEST_F(ScriptManagerTest, EndRaceRaisesTheExitRequestAndTheExitCodeCommandOnlySetsItsCode) {
    ClearRaceExit();
    // The request is global, so the code is zeroed to show that the 7 below comes from the
    // command.
    GetRaceExitRequest().iCode = 0;
    m_Manager.UserFunc(208, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(GetRaceExitRequest().bRequested);
    EXPECT_EQ(GetRaceExitRequest().iCode, 7);
    // Zeroed again, else the 7 left by command 208 would hide a command 94 that raised the request
    // without setting the code.
    GetRaceExitRequest().iCode = 0;
    m_Manager.UserFunc(94, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(GetRaceExitRequest().bRequested);
    EXPECT_EQ(GetRaceExitRequest().iCode, 7);
    ClearRaceExit();
}

TEST_F(ScriptManagerTest, CommandsActOnTheTables) {
    LogCapture log;
    auto call = [&](int id, const char* p1 = nullptr, const char* p2 = nullptr, const char* p3 = nullptr) {
        // The argument count follows the last non-null text: call(4, "A", "12") passes 2, and
        // call(20) passes 0.
        int n = p3 ? 3 : p2 ? 2 : p1 ? 1 : 0;
        return m_Manager.UserFunc(id, p1, p2, p3, nullptr, nullptr, n);
    };
    auto query = [&](int id, const char* p1 = nullptr) { return m_Manager.UserFuncInt(id, p1, nullptr, nullptr, nullptr, nullptr, p1 ? 1 : 0); };

    // Named integers: 0 removes an existing one, and creates an absent one with 0.
    call(4, "A", "12");
    EXPECT_EQ(query(5, "A"), 12);
    call(4, "A", "0");
    EXPECT_EQ(m_Manager.GetNamedInts().GetCount(), 0);
    call(4, "B", "0");
    EXPECT_EQ(m_Manager.GetNamedInts().GetCount(), 1);
    EXPECT_EQ(query(5, "B"), 0);

    // String variables: an empty text removes.
    call(26, "S", "hello");
    EXPECT_EQ(call(27, "S"), std::optional<std::string>("hello"));
    call(26, "S", "");
    EXPECT_EQ(call(27, "S"), std::optional<std::string>(""));

    // Journal kinds with their fields.
    call(6, "MDF_FAST", "2");
    call(6, "OBJ", "0");  // no entry, a log line
    call(84, "SPEAKER", "TEXT_ID");
    call(85, "COUNTED", "7");
    call(20);
    // Five journal commands gave four entries, because the object with amount 0 was refused.
    ASSERT_EQ(m_Manager.GetJournalCount(), 4);
    const SJournalEntry* j = m_Manager.GetTextArray();
    // The MDF_ name is not kept: the entry holds the general text INT_MODIFIER, kind 7, with the
    // amount 2 as its count.
    EXPECT_STREQ(j[0].szText, "INT_MODIFIER");
    EXPECT_EQ(j[0].iCount, 2);
    EXPECT_EQ(j[0].iKind, 7);
    // Command 84 takes the speaker first and the text second, but the entry stores them the other
    // way round: text in szText, speaker in szText2.
    EXPECT_STREQ(j[1].szText, "TEXT_ID");
    EXPECT_STREQ(j[1].szText2, "SPEAKER");
    EXPECT_EQ(j[1].iKind, 11);
    EXPECT_EQ(j[2].iCount, 7);
    EXPECT_STREQ(j[3].szText, "ALL");
    EXPECT_EQ(j[3].iKind, 5);
    EXPECT_NE(log.Read().find("CXqScriptManager::AddObject invalid number of objects"), std::string::npos);

    // Queries.
    EXPECT_EQ(query(39), 1);
    EXPECT_EQ(query(71), 1);
    // Seeding the game generator alike before the command and before a direct Rand(10) shows that
    // command 24 is that very draw; an extra draw before it would shift the result.
    GetRandom()->SetSeed(1234);
    int r = query(24, "10");
    GetRandom()->SetSeed(1234);
    EXPECT_EQ(GetRandom()->Rand(10), r);
    EXPECT_EQ(query(211, "0"), 0);
    // A pilot name of two or three groups.
    auto name = call(212);
    ASSERT_TRUE(name);
    EXPECT_GE(name->size(), 2u);
    EXPECT_LE(name->size(), 8u);

    // Unlisted ids and rows still waiting for their target answer nothing.
    EXPECT_EQ(call(34), std::nullopt);
    EXPECT_EQ(call(300), std::nullopt);
    EXPECT_EQ(call(7, "1", "250"), std::nullopt);
    // Id 1 exists only in the text entry, so asking for it as an integer gives 0.
    EXPECT_EQ(query(1), 0);
    // Without a world no mech answers to a name.
    EXPECT_EQ(query(31, "Mech"), 999);
}

// The commands that reach the environment's clock, the sound manager and the video queue.
class ServiceCommandsTest : public ScriptManagerTest {
protected:
    // Loopback output is switched on before the sound manager starts and, in TearDown, off only
    // after it is gone. The four job sounds share one short wave file, and each record must be
    // added before its file name can be filled in.
    void SetUp() override {
        platform::dsound::SetLoopbackOutput(true);
        m_Sounds = std::make_unique<CSoundManager>();
        ASSERT_TRUE(m_Sounds->InitSnd(SSoundFormat{}));
        sampledata::WriteBytes(m_Dir.Path() / "job.wav", sampledata::EncodeWave(sampledata::MakeTone(1, 22050, 0.05, 440.0)));
        for (const char* key : {"SND_I_JOB_GOT", "SND_I_JOB_FAILED", "SND_I_JOB_DONE", "SND_I_JOB_PART"}) {
            SNameID id(key);
            ASSERT_TRUE(m_Sounds->AddRecord(id, true));
            SSoundRecord* rec = m_Sounds->GetRecord(id.iID);
            std::snprintf(rec->szFileName, sizeof(rec->szFileName), "%s", (m_Dir.Path() / "job.wav").string().c_str());
        }
        m_Sounds->InitMngr("Sounds");
        g_pSoundManager = m_Sounds.get();
        g_pApp = &m_App;
        // The video option and the day count are globals that the tests overwrite, so their values
        // are kept here and put back in TearDown.
        m_bVideo = g_EngineOptions.bVideo;
        m_fDay = g_Environment.m_fDayCount;
    }
    // The global pointers are cleared before m_Sounds is destroyed, so nothing can reach a dead
    // manager through them. m_App is a member and outlives this call.
    void TearDown() override {
        g_pApp = nullptr;
        g_pSoundManager = nullptr;
        g_EngineOptions.bVideo = m_bVideo;
        g_Environment.m_fDayCount = m_fDay;
        m_Sounds.reset();
        platform::dsound::SetLoopbackOutput(false);
    }
    ScriptText Call(int id, const char* p1 = nullptr, const char* p2 = nullptr, const char* p3 = nullptr) {
        const int n = p3 ? 3 : p2 ? 2 : p1 ? 1 : 0;
        return m_Manager.UserFunc(id, p1, p2, p3, nullptr, nullptr, n);
    }

    std::unique_ptr<CSoundManager> m_Sounds;
    CXqApp m_App;
    bool m_bVideo = true;
    float m_fDay = 0.0f;
};

TEST_F(ServiceCommandsTest, JobSoundsPlayWithoutPosition) {
    const struct {
        int id;
        const char* sound;
    } cases[] = {{47, "SND_I_JOB_GOT"}, {48, "SND_I_JOB_FAILED"}, {49, "SND_I_JOB_DONE"}, {50, "SND_I_JOB_PART"}};
    for (const auto& c : cases) {
        SNameID id(c.sound);
        // Checked before the command too, so that the playing state afterwards can only come from
        // the command.
        EXPECT_FALSE(m_Sounds->IsPlaying(id)) << c.id;
        EXPECT_EQ(Call(c.id), std::nullopt);
        EXPECT_TRUE(m_Sounds->IsPlaying(id)) << c.id;
    }
    EXPECT_EQ(m_Sounds->GetSourceCount(), 4);
    for (int handle = 1; handle <= 4; ++handle) EXPECT_FALSE(m_Sounds->GetSource(handle)->b3D) << handle;
    // Without a sound manager the commands do nothing.
    g_pSoundManager = nullptr;
    // There is no value to check: the command has to return without touching the missing manager.
    // m_Sounds still owns the object, so TearDown can destroy it as usual.
    Call(47);
}

TEST_F(ServiceCommandsTest, TimersFallDueOnTheEnvironmentsDayClock) {
    // The clock counts days while command 16 takes hours. 12 hours become an interval of 0.5 and
    // fall due at 2.25 + 0.5 = 2.75.
    g_Environment.m_fDayCount = 2.25f;
    Call(16, "T", "12", "OnTime");
    Call(16, "U", "1.5", "OnTime");
    ASSERT_EQ(m_Manager.GetTimers().GetCount(), 2);
    EXPECT_STREQ(m_Manager.GetTimers()[0].szProcedure, "OnTime");
    EXPECT_FLOAT_EQ(m_Manager.GetTimers()[0].fInterval, 0.5f);
    EXPECT_FLOAT_EQ(m_Manager.GetTimers()[0].fDue, 2.75f);
    EXPECT_FLOAT_EQ(m_Manager.GetTimers()[1].fDue, 2.25f + 1.5f / 24.0f);
    // The second timer is due at 2.25 + 1.5 / 24 = 2.3125, ahead of the first at 2.75, so the next
    // timer is index 1 although it was set later.
    EXPECT_EQ(m_Manager.GetNextTimer(), 1);
}

TEST_F(ServiceCommandsTest, VideosQueueUpToFourAndAOneInTheSecondValuePlaysThem) {
    LogCapture log;
    g_EngineOptions.bVideo = true;  // no media player is registered: playing only empties the queue
    const struct {
        int id;
        const char* name;
        const char* play;
        int queued;  // afterwards
    } cases[] = {
        {95, "Data\\Video\\one", "0", 1},
        {207, "", "0", 1},  // an empty name is not queued
        {207, "two", "", 2},
        {95, "three", "0", 3},
        {95, "four", "0", 4},
        {207, "five", "0", 4},  // refused: the queue is full
        {95, "", "1", 0},       // plays the queue
        {207, "six", "1", 0},   // queued, then played
        {95, "seven", "10", 0},
        {95, "eight", "01", 1},
    };
    // The cases share one queue and each expected length builds on the row before, so rows cannot
    // be reordered or removed alone. The last rows show that "10" counts as a request to play
    // while "01" only queues.
    for (const auto& c : cases) {
        Call(c.id, c.name, c.play);
        EXPECT_EQ(m_App.m_iVideoCount, c.queued) << c.id << " " << c.name;
    }
    // Playing empties the queue completely, so the next video starts again in slot 0.
    EXPECT_STREQ(m_App.m_szVideoQueue[0], "eight");
    EXPECT_NE(log.Read().find("refused the video five"), std::string::npos);

    // With the option Video off the queue is dropped unplayed.
    g_EngineOptions.bVideo = false;
    // "eight" is still waiting here; the request to play removes it together with "nine".
    Call(95, "nine", "1");
    EXPECT_EQ(m_App.m_iVideoCount, 0);
}

TEST_F(ScriptManagerTest, TimersKeepOneEntryPerNameProcedureAndScript) {
    m_Manager.RunScriptProc("none", "x", "", true, nullptr);  // no file: the running name stays empty
    // The last argument is the current day. Setting the same timer again replaces the entry: due
    // first at 1 + 24 / 24 = 2, then at 1 + 48 / 24 = 3.
    m_Manager.SetTimer("T", 24.0f, "P", 1.0f);
    m_Manager.SetTimer("T", 48.0f, "P", 1.0f);
    ASSERT_EQ(m_Manager.GetTimers().GetCount(), 1);
    EXPECT_FLOAT_EQ(m_Manager.GetTimers()[0].fDue, 3.0f);
    m_Manager.SetTimer("U", 1.0f, "P", 1.0f);
    // U is due about an hour after day 1, before T at day 3, so it becomes the next timer.
    EXPECT_EQ(m_Manager.GetNextTimer(), 1);
    m_Manager.UserFunc(33, "U", "P", nullptr, nullptr, nullptr, 2);
    EXPECT_EQ(m_Manager.GetTimers().GetCount(), 1);
    // Removing the timer that was next makes the manager choose again; T at index 0 is all that
    // remains.
    EXPECT_EQ(m_Manager.GetNextTimer(), 0);
}

TEST_F(ScriptManagerTest, SavedTablesComeBackWithoutTheJournal) {
    m_Manager.SetTimer("T", 24.0f, "P", 0.0f);
    m_Manager.SetVarInt("I", 5);
    m_Manager.SetVarChar("S", "text");
    m_Manager.AddJournal(0, "kept?", 0, false);
    CMemoryStream stream;
    m_Manager.SaveToStream(stream);
    stream.RewindForRead();

    CScriptManager other;
    ASSERT_TRUE(other.LoadFromStream(stream));
    EXPECT_EQ(other.GetTimers().GetCount(), 1);
    // The index of the next timer is valid straight after loading, without another SetTimer call.
    EXPECT_EQ(other.GetNextTimer(), 0);
    EXPECT_EQ(other.GetVarInt("I"), 5);
    EXPECT_STREQ(other.GetVarChar("S"), "text");
    EXPECT_EQ(other.GetJournalCount(), 0);

    // A cut stream is refused and changes nothing.
    LogCapture log;
    std::vector<std::uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetEnd());
    // Tries lengths 0, 7, 14 and so on, all shorter than the full stream, so cuts fall at many
    // different points of the tables. Each load must fail as a whole.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        CMemoryStream cut;
        cut.AttachRead(bytes.data(), static_cast<std::int32_t>(n));
        EXPECT_FALSE(other.LoadFromStream(cut)) << n;
    }
    EXPECT_EQ(other.GetVarInt("I"), 5);

    // Reset blanks the entries but keeps their count.
    other.Reset();
    // The timers are the exception: their list becomes empty, while the named integer keeps its
    // entry and reads as 0.
    EXPECT_EQ(other.GetTimers().GetCount(), 0);
    EXPECT_EQ(other.GetNamedInts().GetCount(), 1);
    EXPECT_EQ(other.GetVarInt("I"), 0);
}

// The first percent sign decides. If it begins %NAME, every %NAME in the text is replaced; if not,
// as in "100% sure, %NAME", the text stays as it is. Inserted text is not searched again, so a
// player called "%NAME%NAME" cannot cause endless replacement.
TEST(ScriptNamesInTexts, OnlyAFirstPercentNameIsReplacedOnce) {
    CScriptManager manager;
    struct {
        const char* player;
        const char* text;
        const char* expected;
    } cases[] = {
        {nullptr, "Hi %NAME", "Hi %NAME"},
        {"Ace", "Hi %NAME", "Hi Ace"},
        {"Ace", "%NAME and %NAME", "Ace and Ace"},
        {"Ace", "100% sure, %NAME", "100% sure, %NAME"},
        {"%NAME%NAME", "%NAME!", "%NAME%NAME!"},
        {"Ace", "%NAM", "%NAM"},
    };
    // Static so that the lambda can read it without a capture. A null player makes the source
    // return false, and the text is then left alone.
    static const char* s_player;
    SetPlayerNameSource([](std::string& name) {
        if (!s_player) return false;
        name = s_player;
        return true;
    });
    for (const auto& c : cases) {
        s_player = c.player;
        CXAnsiString text(c.text);
        manager.UpdateStringWithNames(text);
        EXPECT_STREQ(text.c_str(), c.expected) << c.text;
    }
    SetPlayerNameSource(nullptr);
}

TEST(IniSections, AreListedAsKeyValueLines) {
    testsupport::TempDir dir("ini");
    fs::path ini = dir.Path() / "a.ini";
    testsupport::WriteFile(ini, "[ONE]\r\nx = 1\r\n; note\r\n\r\nGATE*=gates\r\n[TWO]\r\ny=2\r\n");
    char buffer[64];
    // The section is found regardless of case, blanks around the equals sign are dropped, and
    // comment and empty lines are left out.
    DWORD n = GetPrivateProfileSectionA("one", buffer, sizeof(buffer), ini.string().c_str());
    // The length is given because the text contains zeros: "x=1" with its zero takes 4 bytes and
    // "GATE*=gates" with its zero 12, which makes 16. One more zero closes the list and is not
    // counted.
    EXPECT_EQ(std::string(buffer, n), std::string("x=1\0GATE*=gates\0", 16));
    EXPECT_EQ(buffer[n], 0);
    EXPECT_EQ(GetPrivateProfileSectionA("none", buffer, sizeof(buffer), ini.string().c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileSectionA("ONE", buffer, 8, ini.string().c_str()), 6u);  // cut: size - 2
    EXPECT_EQ(GetPrivateProfileSectionA("ONE", buffer, sizeof(buffer), (dir.Str() + "/missing.ini").c_str()), 0u);
}

}  // namespace

namespace {

TEST_F(ScriptManagerTest, ChampionshipCommandsBuildTheSetUp) {
    testsupport::TempDir base("champcommands");
    testsupport::WriteFile(base.Path() / "Data/Locs/tracks.ini", "[TRACK_02]\nFileName=t.xqp\nLaps=2\n");
    // A second scope on top of the fixture's, so the track list is read from this test's own
    // folder.
    sampledata::CBaseFolderScope scope(platform::ToWinPath(base.Str()) + "\\");
    CTrackManager list;
    list.Init("Data\\Locs\\tracks.ini");
    SetTrackList(&list);
    CTournament setup;
    SetTournament(&setup);
    // One profile, selected by index 0, has to exist because command 213 also writes the glider
    // into the current profile.
    GetAccaunts().assign(1, CGameAccaunt());
    setup.m_iCurrentProfile = 0;
    auto call = [&](int id, const char* p1 = nullptr, const char* p2 = nullptr, const char* p3 = nullptr,
                    const char* p4 = nullptr, const char* p5 = nullptr) {
        int n = p5 ? 5 : p4 ? 4 : p3 ? 3 : p2 ? 2 : p1 ? 1 : 0;
        return m_Manager.UserFunc(id, p1, p2, p3, p4, p5, n);
    };
    EXPECT_FALSE(call(205).has_value());  // no stage yet
    // The order matters: the stage comes first, then the map inside it, and commands 203, 204 and
    // 209 then find that track by its name.
    call(201, "STAGE_ONE");
    call(202, "TRACK_02");
    call(203, "TRACK_02", "0", "5");
    call(204, "TRACK_02", "RAIN");
    call(209, "TRACK_02", "UNIT_A", "GL_B", "3", "CFG_C");
    call(210, "CFG_X");
    call(213, "CFG_Y");
    call(214);
    call(216, "PAGE_1");
    EXPECT_EQ(call(205).value_or(""), "STAGE_ONE");
    ASSERT_EQ(setup.m_Stages.size(), 1u);
    const SStageTrack& track = setup.m_Stages[0].m_Tracks.at(0);
    // The third value of command 203 replaces the two laps given in tracks.ini.
    EXPECT_EQ(track.params.iLaps, 5);
    EXPECT_STREQ(track.params.idWeather.szID, "RAIN");
    EXPECT_EQ(track.enemies.at(0).iParam, 3);
    EXPECT_STREQ(setup.m_Stages[0].m_Gliders.at(0).szID, "CFG_X");
    // Command 213 stores the configuration twice, in the tournament and in the current profile;
    // both must agree.
    EXPECT_STREQ(setup.m_CurrentConfig.szID, "CFG_Y");
    EXPECT_STREQ(GetAccaunts()[0].m_GliderConfig.szID, "CFG_Y");
    EXPECT_EQ(setup.m_bOfferMods, 1);
    EXPECT_STREQ(setup.m_ShowPage.szID, "PAGE_1");
    // The globals point at objects local to this test, so they are reset before those go out of
    // scope, and the shared profile list is emptied for the tests that follow.
    GetAccaunts().clear();
    SetTournament(nullptr);
    SetTrackList(nullptr);
}

}  // namespace
