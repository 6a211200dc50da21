// The legacy message boxes: name box and keys -> results, the box UI's size and OK, link
// commands against a recording script manager, and the script results a box shows once.
#include <gtest/gtest.h>

#include <string>

#include "legacy_menus/LinkCommands.h"
#include "legacy_menus/MessageBoxes.h"
#include "tests/legacy_menus/LegacyKit.h"
#include "ui/widgets/TextInput.h"

using legacytest::ImageGraphic;
using legacytest::MemoryTextDB;
using legacytest::RecordingScripts;
using legacytest::Same;

namespace {

// Stands in for the screen that opened the box: it keeps each box result in order of arrival, so a
// test can check both the values and that nothing arrived too early.
class ResultRoot : public CGroupControl {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        if (code == UICMD_BOXRESULT) results.push_back(static_cast<int>(param));
    }
    std::vector<int> results;
};

// Joins the text of all segments, each followed by a bar, so a search cannot match across two
// segments. A window without a document gives an empty string.
std::string AllText(CHTMLWnd* w) {
    std::string s;
    CHTMLObject* h = w->GetHTML();
    for (int i = 0; h && i < h->GetSegmentCount(); ++i) s += h->GetSegment(i).sText + "|";
    return s;
}

// Installs the text database and script manager as globals and clears them before these members
// die. A UI must be destroyed first: BoxScene's own members go before this base destructor runs,
// and the tests that use CBoxUI declare it after the scene.
struct BoxesScene {
    BoxesScene() : clock(0.02f) {
        SetTextDB(&db);
        SetScriptManager(&scripts);
        db.texts["INT_HELP"] = {"Help", "Press the keys"};
        db.texts["INT_PLAYER_ADD_BALANCE"] = {"", "Balance %COUNT"};
        db.texts["INT_PLAYER_GOT_OBJECT_MULTY"] = {"", "Got %OBJECTCOUNT x %OBJECTNAME (%OBJECTID)"};
        db.texts["OBJ_GEM"] = {"Gem", "A gem"};
    }
    ~BoxesScene() {
        SetTextDB(nullptr);
        SetScriptManager(nullptr);
    }
    uitest::FakeFrameClock clock;
    MemoryTextDB db;
    RecordingScripts scripts;
    ImageGraphic g;
    uitest::FakeInput input;
};

struct BoxScene : BoxesScene {
    BoxScene() {
        ui.Init(&g, &input);
        root = new ResultRoot();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
    }
    CMessageBox* Open(std::uint32_t style) {
        auto* box = new CMessageBox();
        const RECT r{0, 0, 300, 150};
        box->Init(&r, &ui, style);
        root->AddControl(box);
        ui.SetMessageBox(box);
        return box;
    }
    // Keys and typed characters are separate input: keys go through PressKey, characters are
    // appended as events with key code 0. The clock ticks after the messages, so each call is one
    // frame.
    void Frame(std::vector<int> keys = {}, const std::string& typed = "") {
        input.Frame(0, 0, false);
        for (int k : keys) input.PressKey(k);
        // Going through unsigned char keeps characters above 127 from becoming negative when
        // widened to 16 bits.
        for (char c : typed)
            input.events.aEvents[input.events.iCount++] =
                SInputKeyEvent{0, 1, static_cast<std::int16_t>(static_cast<unsigned char>(c))};
        ui.ProcessMessages();
        clock.Tick();
    }
    CUI ui;
    ResultRoot* root;
};

}  // namespace

// Follows one box from its opening to its result, then a second box for the line limit and Escape.
// OK gives result 1, Escape gives 2.
TEST(LegacyMessageBox, NameBoxHoldsOkUntilANameIsTyped) {
    BoxScene s;
    CMessageBox* box = s.Open(LBS_OK | LBS_CANCEL | LBS_NAME | LBS_CENTRE_SCREEN);
    EXPECT_TRUE(Same(box->m_Rect, RECT{362, 309, 662, 459}));  // centred on the 1024 x 768 screen
    EXPECT_TRUE(Same(box->m_pOK->m_Rect, RECT{458, 416, 494, 441}));
    EXPECT_FALSE(box->m_pOK->m_bEnabled);
    s.Frame({LEGACY_KEY_ENTER});
    // An empty frame follows the key press before the results are read, so a result delivered one
    // frame late would be seen too.
    s.Frame();
    EXPECT_TRUE(s.root->results.empty());
    s.Frame({}, "Bob");
    EXPECT_TRUE(box->m_pOK->m_bEnabled);
    // The name is drawn inside its framed field, not below it.
    box->Render();  // the first frame moves the field under the lines
    s.g.Reset();
    box->Render();
    // The rectangle is read only after rendering, since the first Render moves the field.
    const RECT field = box->m_pNameBox->m_Rect;
    bool drawn = false;
    // Each drawn "Bob" must lie in the field, taking the text as 10 pixels high. The drawn flag
    // keeps the check from passing when the name was not drawn at all.
    for (std::size_t i = 0; i < s.g.texts.size(); ++i) {
        if (s.g.texts[i] != "Bob") continue;
        drawn = true;
        const POINT p = s.g.textPos[i];
        EXPECT_TRUE(p.x >= field.left && p.x < field.right && p.y >= field.top && p.y + 10 <= field.bottom)
            << p.x << "," << p.y << " outside the field " << field.left << "," << field.top << "-" << field.right
            << "," << field.bottom;
    }
    EXPECT_TRUE(drawn);
    s.Frame({LEGACY_KEY_ENTER});
    s.Frame();
    EXPECT_EQ(s.root->results, std::vector<int>{1});
    EXPECT_EQ(s.ui.m_pMessageBox, nullptr);

    CMessageBox* second = s.Open(LBS_OK | LBS_CANCEL);
    for (int i = 0; i < 6; ++i) second->AddLine("line");
    EXPECT_EQ(second->m_iLineCount, 5);  // a sixth line is refused
    s.Frame({LEGACY_KEY_ESCAPE});
    s.Frame();
    EXPECT_EQ(s.root->results, (std::vector<int>{1, 2}));
}

// The box is centred with halves rounded down: on 800 x 600 it is 405 wide, and (800 - 405) / 2
// gives a left edge of 197. The screen size is set before Init, which creates the box.
TEST(LegacyBoxUI, SizedFromTheScreenAndOkEndsIt) {
    BoxesScene s;
    const struct {
        int w, h;
        RECT box;
    } rows[] = {{1024, 768, {209, 151, 815, 617}}, {800, 600, {197, 142, 602, 457}}, {1600, 1200, {400, 300, 1200, 900}}};
    for (const auto& row : rows) {
        s.g.m_iWidth = row.w, s.g.m_iHeight = row.h;
        CBoxUI ui;
        ui.Init(&s.g, &s.input);
        ASSERT_NE(ui.m_pBox, nullptr);
        EXPECT_TRUE(Same(ui.m_pBox->m_Rect, row.box)) << row.w;
        s.input.Frame(0, 0, false);
        s.input.PressKey(LEGACY_KEY_ESCAPE);  // Escape acts as OK
        ui.ProcessMessages();
        EXPECT_TRUE(ui.IsDone());
        EXPECT_EQ(ui.GetResult(), 1);
    }
}

TEST(LegacySimpleBox, LinksRunTheirCommands) {
    BoxesScene s;
    CBoxUI ui;
    ui.Init(&s.g, &s.input);
    CSimpleMessageBox* box = ui.m_pBox;
    CHTMLScrollWnd* text = box->m_pText;
    ui.SetParam(reinterpret_cast<std::intptr_t>("INT_HELP"));
    EXPECT_NE(AllText(text).find("Press the keys"), std::string::npos);

    // One link carries four commands, split at the commas. A call without a script name goes to
    // "quest", exit ends the UI with result 0 where OK would give 1, and clear empties the text.
    box->OnCommand(HTMLCMD_LINK, reinterpret_cast<UICommandParam>("#Reward(gold),other#Go,exit,clear"));
    ASSERT_EQ(s.scripts.calls.size(), 2u);
    EXPECT_EQ(s.scripts.calls[0].script, "quest");
    EXPECT_EQ(s.scripts.calls[0].proc, "Reward");
    EXPECT_EQ(s.scripts.calls[0].args, "gold");
    EXPECT_EQ(s.scripts.calls[1].script, "other");
    EXPECT_EQ(s.scripts.calls[1].proc, "Go");
    EXPECT_TRUE(ui.IsDone());
    EXPECT_EQ(ui.GetResult(), 0);
    EXPECT_EQ(text->GetHTML()->GetBlockCount(), 0);

    // Parts beyond their limits are refused whole, nothing is cut and run.
    const std::string longProc = std::string("#").append(32, 'p').append("(x)");
    const std::string longArgs = std::string("#P(").append(32, 'a').append(")");
    const std::string longCommand = std::string("#").append(300, 'q');
    for (const std::string& ref : {longProc, longArgs, longCommand})
        box->OnCommand(HTMLCMD_LINK, reinterpret_cast<UICommandParam>(ref.c_str()));
    // The count is still 2 from the first link, so none of the three long commands reached the
    // script manager.
    EXPECT_EQ(s.scripts.calls.size(), 2u);
    // The text was emptied by clear above, so finding the help text again shows that this command
    // loaded it.
    box->OnCommand(HTMLCMD_LINK, reinterpret_cast<UICommandParam>("help#INT_HELP"));
    EXPECT_NE(AllText(text).find("Press the keys"), std::string::npos);
}

// Results left with the script manager are turned into text through the database, with %COUNT and
// the object fields filled in. Reading them also empties the list, which is why they are shown
// once.
TEST(LegacySimpleBox, ScriptResultsAreShownOnce) {
    BoxesScene s;
    CBoxUI ui;
    ui.Init(&s.g, &s.input);
    CSimpleMessageBox* box = ui.m_pBox;
    s.scripts.Leave(9, "", 250);
    s.scripts.Leave(7, "OBJ_GEM", 3);
    s.scripts.Leave(10, "", 1);
    box->CViewScriptResults();
    const std::string shown = AllText(box->m_pText);
    EXPECT_NE(shown.find("Balance 250"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Got 3 x Gem (OBJ_GEM)"), std::string::npos) << shown;
    EXPECT_FALSE(box->m_bReady);
    EXPECT_EQ(s.scripts.Count(), 0);
    s.input.Frame(0, 0, false);
    s.input.PressKey(LEGACY_KEY_ENTER);  // not ready: OK hidden, keys ignored
    ui.ProcessMessages();
    EXPECT_FALSE(ui.IsDone());
    EXPECT_FALSE(box->m_pOK->m_bVisible);

    // "ALL" empties the text, and result 10 with 0 makes the box ready again, after the 1 above
    // had held it back.
    s.scripts.Leave(5, "ALL");
    s.scripts.Leave(10, "", 0);
    box->CViewScriptResults();
    EXPECT_EQ(box->m_pText->GetHTML()->GetBlockCount(), 0);
    EXPECT_TRUE(box->m_bReady);
    // A count beyond the array is read as the array's size, never past it.
    std::int32_t huge = 1 << 30;
    // The count is stored directly behind the kJournalSize entries, so it is overwritten in place
    // to get a value that Leave would not produce.
    std::memcpy(reinterpret_cast<char*>(s.scripts.GetTextArray() + CScriptManager::kJournalSize), &huge, 4);
    box->CViewScriptResults();
    EXPECT_EQ(s.scripts.Count(), 0);
}

TEST(LegacyLinkCommands, SplitAndParse) {
    // The empty part between the two commas is dropped, not returned as an empty command.
    EXPECT_EQ(SplitLinkCommands("a,,b#c(d)"), (std::vector<std::string>{"a", "b#c(d)"}));
    // A name without # is a procedure with no script, and a missing closing bracket is accepted
    // with empty arguments. An empty procedure name or one of 32 letters is refused. The parser
    // leaves the script empty; "quest" is filled in later, when the box runs the link.
    const struct {
        const char* command;
        bool ok;
        const char* script;
        const char* proc;
        const char* args;
    } rows[] = {
        {"Proc", true, "", "Proc", ""},
        {"s#Proc(arg)", true, "s", "Proc", "arg"},
        {"#Proc()", true, "", "Proc", ""},
        {"#Proc(", true, "", "Proc", ""},
        {"#(x)", false, "", "", ""},
        {"#ProcProcProcProcProcProcProcProc(x)", false, "", "", ""},
    };
    for (const auto& row : rows) {
        SLinkCall call;
        EXPECT_EQ(ParseLinkCall(row.command, call), row.ok) << row.command;
        // After a refusal the fields of the call are not compared, so callers should use them only
        // when the result is true.
        if (!row.ok) continue;
        EXPECT_EQ(call.script, row.script) << row.command;
        EXPECT_EQ(call.proc, row.proc) << row.command;
        EXPECT_EQ(call.args, row.args) << row.command;
    }
    SLinkCall call;
    // The limit for the script name lies between these two lines: 127 characters pass, 128 do not.
    EXPECT_FALSE(ParseLinkCall(std::string(128, 's') + "#P", call));
    EXPECT_TRUE(ParseLinkCall(std::string(127, 's') + "#P", call));
}
