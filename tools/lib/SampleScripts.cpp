// Sample scripts, texts and script bindings: the text database, objects.ini and two compiled
// scripts assembled from the sources below (the assembler's text form, ScriptAssembler.h).
#include "tools/lib/SampleScripts.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/DataBase.h"
#include "platform/WinIni.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/ScriptAssembler.h"

namespace sampledata {

// The two scripts are generated from the calls below: the assembler's text form spells every
// call as a nest of PARAMS nodes, a level an argument, and every list the same way.
namespace {

// One node of the assembler's text: its line after the indent, and the nodes below it.
struct SNode {
    std::string sHead;
    std::vector<SNode> children;
};

// Where a node stands: its source line and the variable area of its procedure.
struct SAt {
    int iLine;
    int iArea;
};

std::string At(int iLine) { return " @" + std::to_string(iLine); }
std::string Num(int i) { return std::to_string(i); }

// A call's argument: a text or integer constant, or a variable (its type and declaration line).
struct SArg {
    enum EKind { kText, kInt, kVar } eKind;
    std::string sValue;
    const char* szType = "";
    int iDeclLine = 0;
};

SArg Text(const char* sz) { return {SArg::kText, sz}; }
SArg Int(int i) { return {SArg::kInt, Num(i)}; }
SArg Var(const char* szName, const char* szType, int iDeclLine) { return {SArg::kVar, szName, szType, iDeclLine}; }

SNode Expr(const SAt& at, const SArg& a) {
    switch (a.eKind) {
        case SArg::kText:
            return {"STR_EXPR" + At(at.iLine) + " shared CONST CHAR a=0 l=" + Num(at.iLine) + " v=\"" + a.sValue + "\"", {}};
        case SArg::kInt:
            return {"INT_EXPR" + At(at.iLine) + " shared CONST INT a=0 l=" + Num(at.iLine) + " v=\"" + a.sValue + "\"", {}};
        case SArg::kVar:
            break;
    }
    return {"IDENT_EXPR" + At(at.iLine) + " shared VAR " + a.szType + " a=" + Num(at.iArea) + " l=" + Num(a.iDeclLine) +
                " n=\"" + a.sValue + "\"",
            {}};
}

// A list node holds the list without its last item, then the last item.
SNode Nest(const std::string& sHead, std::vector<SNode> items) {
    SNode node{sHead, {}};
    if (!items.empty()) {
        SNode last = std::move(items.back());
        items.pop_back();
        node.children.push_back(Nest(sHead, std::move(items)));
        node.children.push_back(std::move(last));
    }
    return node;
}

SNode Params(const SAt& at, const std::vector<SArg>& args) {
    std::vector<SNode> items;
    for (const SArg& a : args) items.push_back({"PARAM" + At(at.iLine), {Expr(at, a)}});
    return Nest("PARAMS" + At(at.iLine), std::move(items));
}

// A command: the arguments, then the command's number; its result is text unless said.
SNode Operator(const SAt& at, int iCommand, std::vector<SArg> args, const char* szType = "CHAR") {
    args.push_back(Int(iCommand));
    return {"OPERATOR_STMT" + At(at.iLine) + " own OPERATOR " + szType + " a=" + Num(at.iArea) + " l=" + Num(at.iLine),
            {Params(at, args)}};
}

SNode Call(const SAt& at, int iCommand, std::vector<SArg> args) {
    return {"EXPR_STMT" + At(at.iLine), {Operator(at, iCommand, std::move(args))}};
}

// A node holds three children at most: a longer list keeps two and nests the rest.
SNode List(int iLine, std::vector<SNode> stmts) {
    if (stmts.size() > 3) {
        std::vector<SNode> rest(std::make_move_iterator(stmts.begin() + 2), std::make_move_iterator(stmts.end()));
        stmts.resize(2);
        stmts.push_back(List(iLine, std::move(rest)));
    }
    return {"STMT_LIST" + At(iLine), std::move(stmts)};
}

SNode VarDecl(const SAt& at, const char* szName, const char* szType, const char* szInit = nullptr) {
    std::string head = "VAR_DECL" + At(at.iLine) + " shared VAR " + szType + " a=" + Num(at.iArea) + " l=" + Num(at.iLine) +
                       " n=\"" + szName + "\"";
    if (szInit) head += std::string(" i=\"") + szInit + "\"";
    return {head, {}};
}

// A procedure declared at `at` with its text parameters, in order.
SNode Proc(const SAt& at, const char* szName, const std::vector<const char*>& params, SNode body) {
    std::vector<SNode> decls;
    for (const char* szParam : params) decls.push_back(VarDecl(at, szParam, "CHAR"));
    return {"PROC_DECL" + At(at.iLine) + " shared PROC CHAR a=0 l=" + Num(at.iLine) + " n=\"" + szName + "\" v=\"OK\"",
            {Nest("PARAM_LIST" + At(at.iLine), std::move(decls)), std::move(body)}};
}

void Print(const SNode& n, int iDepth, std::string& out) {
    out.append(static_cast<size_t>(iDepth) * 2, ' ');
    out += n.sHead;
    out += '\n';
    for (const SNode& c : n.children) Print(c, iDepth + 1, out);
}

std::string Source(const char* szTitle, const SNode& root) {
    std::string out = std::string("# ") + szTitle + "\n";
    Print(root, 0, out);
    return out;
}

// The commands the scripts call.
enum : int {
    kSetNamedInt = 4,
    kGetNamedInt = 5,
    kJournalStageStart = 18,
    kJournalStageEnd = 19,
    kSetNamedText = 26,
    kJournalText = 37,
    kJournalObject = 38,
    kJournalCount = 85,
    kAddStage = 201,
    kAddTrack = 202,
    kSetRaceExitCode = 208,
    kAddOpponent = 209,
    kAddConfig = 210,
    kOfferUpgrades = 214,
    kShowPage = 216,
};

// An opponent of a stage's track: its configuration, level, glider and unit.
struct SOpponentRow {
    const char* szConfig;
    int iLevel;
    const char* szGlider;
    const char* szUnit;
};

// A stage of the championship: the stage it follows ("" for the first), its tracks, the glider
// configurations it offers and each track's opponents (in the tracks' order). Every track has
// its own field: a track without one showed an empty opponent list, and its race then drew
// strangers in their place.
struct SStageRow {
    const char* szAfter;
    const char* szStage;
    const char* szPage;  // the page shown before the stage's first menu
    std::vector<const char*> tracks;
    std::vector<const char*> configs;
    std::vector<std::vector<SOpponentRow>> opponents;
};

// The quick race's tracks and gliders (added before any stage, they join no stage). Scout, Racer
// and Viper are league 1; Gunship and Manta, of no league, join every league's quick race.
const char* const kQuickTracks[] = {"TRACK_02", "TRACK_03", "TRACK_04", "TRACK_05", "TRACK_06"};
const char* const kQuickConfigs[] = {"CFG_SCOUT", "CFG_RACER", "CFG_VIPER", "CFG_GUNSHIP", "CFG_MANTA"};

const SStageRow kStages[] = {
    {"", "STAGE_1", "PAGE_WELCOME", {"TRACK_02"}, {"CFG_SCOUT", "CFG_RACER", "CFG_VIPER", "CFG_GUNSHIP"},
     {{{"CFG_RACER", 1, "GL_RACER", "UNIT_VEGA"}, {"CFG_GUNSHIP", 2, "GL_GUNSHIP", "UNIT_ORION"}}}},
    {"STAGE_1", "STAGE_2", "PAGE_STAGE_2", {"TRACK_03", "TRACK_05"}, {"CFG_SCOUT", "CFG_RACER", "CFG_VIPER", "CFG_MANTA", "CFG_GUNSHIP"},
     {{{"CFG_RACER", 1, "GL_RACER", "UNIT_VEGA"},
       {"CFG_SCOUT", 2, "GL_SCOUT", "UNIT_LYRA"},
       {"CFG_GUNSHIP", 2, "GL_GUNSHIP", "UNIT_SIRIUS"}},
      {{"CFG_MANTA", 2, "GL_MANTA", "UNIT_ORION"},
       {"CFG_VIPER", 2, "GL_VIPER", "UNIT_LYRA"},
       {"CFG_GUNSHIP", 2, "GL_GUNSHIP", "UNIT_SIRIUS"}}}},
    {"STAGE_2", "STAGE_3", "PAGE_STAGE_3", {"TRACK_04", "TRACK_06"}, {"CFG_SCOUT", "CFG_RACER", "CFG_VIPER", "CFG_MANTA", "CFG_GUNSHIP"},
     {{{"CFG_RACER", 2, "GL_RACER", "UNIT_LYRA"},
       {"CFG_GUNSHIP", 2, "GL_GUNSHIP", "UNIT_ORION"},
       {"CFG_STALKER", 3, "GL_RACER", "UNIT_ALTAIR"}},
      {{"CFG_VIPER", 2, "GL_VIPER", "UNIT_VEGA"},
       {"CFG_MANTA", 2, "GL_MANTA", "UNIT_SIRIUS"},
       {"CFG_STALKER", 3, "GL_RACER", "UNIT_ALTAIR"}}}},
};

// A stage's calls: the stage, its tracks, its gliders, its opponents and its page; a later stage
// also offers upgrades.
SNode StageCalls(const SAt& at, const SStageRow& stage) {
    std::vector<SNode> calls{Call(at, kAddStage, {Text(stage.szStage)})};
    for (const char* szTrack : stage.tracks) calls.push_back(Call(at, kAddTrack, {Text(szTrack)}));
    for (const char* szConfig : stage.configs) calls.push_back(Call(at, kAddConfig, {Text(szConfig)}));
    for (size_t t = 0; t < stage.tracks.size() && t < stage.opponents.size(); ++t)
        for (const SOpponentRow& o : stage.opponents[t])
            calls.push_back(Call(at, kAddOpponent,
                                 {Text(o.szConfig), Int(o.iLevel), Text(o.szGlider), Text(o.szUnit), Text(stage.tracks[t])}));
    if (stage.szAfter[0]) calls.push_back(Call(at, kOfferUpgrades, {Text("")}));
    // The welcome says what a championship asks and which keys race, a later stage's page what
    // it brings: nothing in the game told a newcomer either.
    calls.push_back(Call(at, kShowPage, {Text(stage.szPage)}));
    return List(at.iLine, std::move(calls));
}

// OnStartTournament builds the set-up: the quick race's tracks and gliders and the first stage.
SNode StartTournament() {
    const SAt at{2, 1};
    std::vector<SNode> quick;
    for (const char* szTrack : kQuickTracks) quick.push_back(Call(at, kAddTrack, {Text(szTrack)}));
    for (const char* szConfig : kQuickConfigs) quick.push_back(Call(at, kAddConfig, {Text(szConfig)}));
    return Proc({1, 1}, "OnStartTournament", {"arg"},
                List(2, {Call(at, kJournalText, {Text("JRN_TOURNAMENT_START")}), List(2, std::move(quick)),
                         StageCalls(at, kStages[0])}));
}

// OnFinishStage adds the stage that follows the one finished.
SNode FinishStage() {
    const SAt at{8, 3};
    const SArg stage = Var("stage", "CHAR", 7);
    std::vector<SNode> body{Call(at, kJournalStageEnd, {stage})};
    for (const SStageRow& row : kStages) {
        if (!row.szAfter[0]) continue;
        body.push_back({"IFTHEN_STMT @8",
                        {{"EQUAL_EXPR @8", {Expr(at, stage), Expr(at, Text(row.szAfter))}}, StageCalls(at, row)}});
    }
    // Winning the last stage ended in silence: the player came back to the stage's own tracks,
    // both marked won, the championship's record table stayed empty, and nothing said the
    // championship was theirs. The race now ends with the championship's record, which the
    // records screen shows next, and the champion's page waits for the next menu.
    body.push_back({"IFTHEN_STMT @8",
                    {{"EQUAL_EXPR @8", {Expr(at, stage), Expr(at, Text(std::end(kStages)[-1].szStage))}},
                     List(8, {Call(at, kSetRaceExitCode, {}), Call(at, kShowPage, {Text("PAGE_CHAMPION")})})}});
    return Proc({7, 3}, "OnFinishStage", {"stage"}, List(8, std::move(body)));
}

// OnFinishLap counts the laps in the named integer LAPS and notes the count with the track.
SNode FinishLap() {
    const SArg laps = Var("laps", "INT", 14);
    return Proc({13, 5}, "OnFinishLap", {"track"},
                List(14, {VarDecl({14, 5}, "laps", "INT", "0"),
                          {"ASSIGN_EXPR @15 shared VAR INT a=5 l=14 n=\"laps\"",
                           {{"PLUS_EXPR @15",
                             {Operator({15, 5}, kGetNamedInt, {Text("LAPS")}, "INT"), Expr({15, 5}, Int(1))}}}},
                          List(16, {Call({16, 5}, kSetNamedInt, {laps, Text("LAPS")}),
                                    Call({17, 5}, kJournalCount, {laps, Var("track", "CHAR", 13)})})}));
}

}  // namespace

// The championship's milestones. Each procedure takes one text (a stage or track id, or an
// empty text) and notes the milestone in the journal.
std::string TournamentSource() {
    return Source("tournament.src",
                  List(1, {List(1, {StartTournament(),
                                    Proc({4, 2}, "OnStartStage", {"stage"},
                                         Call({5, 2}, kJournalStageStart, {Var("stage", "CHAR", 4)})),
                                    FinishStage()}),
                           List(10, {Proc({10, 4}, "OnStartLap", {"arg"},
                                          Call({11, 4}, kJournalText, {Text("JRN_LAP_START")})),
                                     FinishLap()})}));
}

// Object and world events: OnTen (every 20 seconds of race time, for the world) and OnPass (a
// glider passing a gate) receive the object's name and the event's argument and remember the
// last object in the named text LAST_EVENT; OnTen also notes the object in the journal. Main
// counts to ten and writes the count.
std::string GatesSource() {
    const SArg n = Var("n", "INT", 9);
    SNode main = Proc({8, 3}, "Main", {},
                      List(9, {VarDecl({9, 3}, "n", "INT", "0"),
                               {"WHILE_STMT @10",
                                {{"LESS_EXPR @10", {Expr({10, 3}, n), Expr({10, 3}, Int(10))}},
                                 {"INC_STMT @11 shared VAR INT a=3 l=9 n=\"n\"", {}}}},
                               {"WRITELN_STMT @12", {Params({12, 3}, {n, Text("rounds: ")})}}}));
    return Source("gates", List(1, {Proc({1, 1}, "OnTen", {"arg", "object"},
                                         List(2, {Call({2, 1}, kSetNamedText, {Var("object", "CHAR", 1), Text("LAST_EVENT")}),
                                                  Call({3, 1}, kJournalObject, {Var("object", "CHAR", 1)})})),
                                    Proc({5, 2}, "OnPass", {"arg", "object"},
                                         Call({6, 2}, kSetNamedText, {Var("object", "CHAR", 5), Text("LAST_EVENT")})),
                                    std::move(main)}));
}

namespace {

struct SText {
    const char* szKey;
    const char* szText;
    const char* szName;
    bool bDeleted;
};

// Folder names carry their own separators; "\n" is stored as the two characters.
const SText kTexts[] = {
    {"ACCAUNT_SAVE_FOLDER", "", "\\Velkor Racing\\Profiles\\", false},
    {"REPLAY_SAVE_FOLDER", "", "\\Velkor Racing\\Replays\\", false},
    {"MY_MUSIC_FOLDER", "", "\\Velkor Racing\\My Music\\", false},
    {"PATH_REG_KEY", "", "SOFTWARE\\Velkor Team\\Velkor Racing\\Folders", false},
    {"PROGRAM_GROUP_FROM_SETUP", "", "Program Group", false},
    {"MYMUSIC_FOLDER_LINK", "Your own music for the races", "My Velkor Music", false},
    {"REPLAY_FILE_EXT", "", ".vrp", false},
    // Cockpit.
    {"COCKPIT_PAUSE", "", "PAUSE", false},
    {"COCKPIT_WRONG_WAY", "", "WRONG WAY", false},
    {"COCKPIT_LAP", "", "LAP", false},
    {"COCKPIT_GO", "", "GO!", false},
    {"COCKPIT_GO.1", "", "GO GO GO!", false},
    {"COCKPIT_GO.2", "", "FLY!", true},  // deleted: ends the variants after .1
    {"COCKPIT_GO.3", "", "RUN!", false},
    {"COCKPIT_FINISH", "Well done, %NAME!", "FINISH", false},
    {"COCKPIT_FINISH.1", "Great race, %NAME!", "FINISH", false},
    // Dialogs.
    {"DLG_YES", "", "Yes", false},
    {"DLG_NO", "", "No", false},
    {"DLG_QUIT", "Leave the race?\\nThe lap is lost.", "Quit", false},
    // Message-box buttons.
    {"INT_DIALOG_OK", "", "OK", false},
    {"INT_DIALOG_CANCEL", "", "Cancel", false},
    {"INT_DIALOG_YES", "", "Yes", false},
    {"INT_DIALOG_NO", "", "No", false},
    // Cyrillic, code page 1251.
    {"DLG_HELLO_RU", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEF\xE8\xEB\xEE\xF2!", "\xCF\xF0\xE8\xE2\xE5\xF2", false},
    // Journal texts of the sample scripts.
    {"JRN_TOURNAMENT_START", "The championship begins.", "Championship", false},
    {"JRN_LAP_START", "A new lap.", "Lap", false},
    // The championship's pages (mark-up: <br> a new line, <p> a paragraph, <color:RRGGBB>).
    {"PAGE_WELCOME",
     "Race the championship stage by stage. Finish first on every track of a stage to open the next; each win "
     "lets you upgrade one part of your glider.<p><color:ffd400>The keys to start with<color><br>"
     "Up and Down, or W and S: speed up and brake<br>Left and Right, or A and D: steer<br>"
     "Ctrl: guns    Z: rocket    C: bomb    M: mine<br>Space: jump    Home: back onto the road<br>"
     "Escape: the race menu    P: pause<p>Options, Controls changes any of them. Good luck!",
     "Welcome, %NAME", false},
    {"PAGE_STAGE_2",
     "Two tracks this time: the tight bends of Red Canyon and the snow of Frost Pass, each with its own rivals. "
     "Win both to open the last stage. Your upgrades come with you.",
     "Stage 2 is open", false},
    {"PAGE_STAGE_3",
     "The last stage: Harbour Lights by night and the long sweeps of Sun Dunes. Altair races here, best when the "
     "lights are low. Win both and the championship is yours.",
     "Stage 3 is open", false},
    {"PAGE_CHAMPION",
     "You won every race of the championship: your name stands in its records, and this pilot's "
     "championship is done. Quick race puts any glider on any track to better your times in Records, "
     "and a new pilot on Normal or Hard meets faster rivals.",
     "Champion, %NAME!", false},
};

}  // namespace

bool WriteTextDatabase(const fs::path& base) {
    std::error_code ec;
    fs::create_directories(base / "SCRIPT", ec);
    CBaseFolderScope scope(WinBaseFolder(base));
    DataBase db;
    if (!db.OpenDatabase(kSampleTextFile, true, true) || !db.SelectTable("INFORMATION")) return false;
    for (const SText& t : kTexts) {
        if (!db.Append(t.szKey) || !db.SetField("TEXT", t.szText) || !db.SetField("NAME", t.szName) ||
            !db.SetField("DELETED", t.bDeleted ? 1 : 0) || !db.Post())
            return false;
    }
    return db.CloseDatabase();
}

bool WriteScriptBindings(const fs::path& base) {
    fs::path ini = base / "Data/CONFIG/objects.ini";
    std::error_code ec;
    fs::remove(ini, ec);
    const char* const lines[][3] = {
        {"OBJECTS", "GATE*", "gates"},
        {"OBJECTS", "World", "gates"},
        {"EVENTS", "OnTen", "gates"},
    };
    for (const auto& l : lines)
        if (!WritePrivateProfileStringA(l[0], l[1], l[2], ini.string().c_str())) return false;
    return true;
}

bool WriteSampleScripts(const fs::path& base) {
    std::string error;
    // The championship script loose, the event script packed: both ways of reading a program.
    bool ok = AssembleScriptFile(TournamentSource(), base / "Data/Bin/tournament.src.bin", &error) &&
              AssembleScriptFile(GatesSource(), PackStage(base) / "Data/Bin/gates.bin", &error);
    if (!ok) std::fprintf(stderr, "sample scripts: %s\n", error.c_str());
    return ok;
}

}  // namespace sampledata
