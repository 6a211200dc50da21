// The legacy lists, the difficulty box and the main and escape menus driven frame by frame
// (keys and clicks) to their Finish codes, over an in-memory profile list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "legacy_menus/ElementLists.h"
#include "legacy_menus/StartMenu.h"
#include "tests/legacy_menus/LegacyKit.h"
#include "tools/lib/SampleMenuArt.h"
#include "ui/markup/HTMLObject.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/TextInput.h"

using legacytest::ImageGraphic;
using legacytest::MemoryTextDB;
using legacytest::RecordingScripts;

namespace {

class MemoryProfiles : public ILegacyProfiles {
public:
    int Count() override { return static_cast<int>(list.size()); }
    bool Get(int i, SLegacyProfile& out) override {
        if (i < 0 || i >= Count()) return false;
        out = list[i];
        return true;
    }
    bool NameExists(const char* name) override {
        for (auto& p : list)
            if (strcasecmp(p.name.c_str(), name) == 0) return true;
        return false;
    }
    bool Create(const char* name) override {
        SLegacyProfile p;
        p.name = name;
        list.push_back(p);
        return true;
    }
    bool SetLevel(int i, int level) override {
        if (i < 0 || i >= Count()) return false;
        list[i].iLevel = level;
        ++saves;
        return true;
    }
    bool Delete(int i) override {
        if (i < 0 || i >= Count()) return false;
        list.erase(list.begin() + i);
        return true;
    }
    void SetCurrent(int i) override { current = i; }
    std::vector<SLegacyProfile> list;
    int current = -1;
    int saves = 0;
};

struct MenusScene {
    MenusScene() : clock(0.02f) {
        SetTextDB(&db);
        SetScriptManager(&scripts);
        SetLegacyProfiles(&profiles);
        CSwitchLevelBox::s_iLastChoice = -1;
    }
    ~MenusScene() {
        SetLegacyProfiles(nullptr);
        SetTextDB(nullptr);
        SetScriptManager(nullptr);
    }
    void Frame(IUI& ui, int x, int y, bool left, std::vector<int> keys = {}, const std::string& typed = "") {
        input.Frame(x, y, left);
        for (int k : keys) input.PressKey(k);
        for (char c : typed)
            input.events.aEvents[input.events.iCount++] =
                SInputKeyEvent{0, 1, static_cast<std::int16_t>(static_cast<unsigned char>(c))};
        ui.ProcessMessages();
        ui.Render();
        clock.Tick();
    }
    void Keys(IUI& ui, std::vector<int> keys, const std::string& typed = "") { Frame(ui, 0, 0, false, keys, typed); }
    void Click(IUI& ui, int x, int y) {
        Frame(ui, x, y, false);
        Frame(ui, x, y, true);
        Frame(ui, x, y, false);
    }
    uitest::FakeFrameClock clock;
    MemoryTextDB db;
    RecordingScripts scripts;
    MemoryProfiles profiles;
    ImageGraphic g;
    uitest::FakeInput input;
};

// Buttons of the column: (110, 110 + 67 i) - (290, 152 + 67 i) on the screen.
int ButtonY(int i) { return 130 + 67 * i; }

}  // namespace

TEST(LegacyListElement, RowsScrollAndSelect) {
    MenusScene s;
    CUI ui;
    ui.Init(&s.g, &s.input);
    auto* list = new CPlayersList();
    list->Init(RECT{0, 0, 200, 225}, &ui, 0);
    ui.SetRootControl(list);
    SLegacyRecord r{};
    r.Reset();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(list->AddItem(r));
    EXPECT_EQ(list->m_iVisibleRows, 5);
    EXPECT_EQ(list->m_pScroll->m_iRange, 15);
    EXPECT_EQ(list->m_iSelected, 0);  // the first row is selected at once, later ones not
    EXPECT_TRUE(list->GetElement(0)->m_bActive);
    EXPECT_FALSE(list->GetElement(1)->m_bActive);
    list->RefreshControls();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(list->GetElement(i)->m_bVisible != 0, i < 5) << i;
    EXPECT_EQ(list->GetElement(1)->m_Rect.top, 7 + 45);

    // Up and Down with no row selected.
    for (auto* row : list->m_Elements) row->m_bActive = false;
    s.Keys(ui, {LEGACY_KEY_DOWN});
    EXPECT_EQ(list->m_iSelected, 0);  // unchanged: Down selects nothing
    s.Keys(ui, {LEGACY_KEY_UP});
    EXPECT_TRUE(list->GetElement(0)->m_bActive);

    // Scrolled to row 3, row 4 selected: Up, then Down scrolls though row 4 is visible.
    list->m_pScroll->SetPos(3);
    list->RefreshControls();
    for (auto* row : list->m_Elements) row->m_bActive = false;
    list->GetElement(4)->m_bActive = true;
    s.Keys(ui, {LEGACY_KEY_UP});
    EXPECT_EQ(list->m_iSelected, 3);
    EXPECT_EQ(list->m_iFirstVisible, 3);
    s.Keys(ui, {LEGACY_KEY_DOWN});
    EXPECT_EQ(list->m_iSelected, 4);
    EXPECT_EQ(list->m_iFirstVisible, 4);

    // Deleting needs a selection; the table follows its rows; a 102nd record is refused.
    list->m_iSelected = -1;
    list->DeleteItem(2);
    EXPECT_EQ(list->GetElementCount(), 20);
    EXPECT_EQ(list->m_Table.iCount, 20);
    list->m_iSelected = 5;
    list->DeleteItem(2);
    EXPECT_EQ(list->GetElementCount(), 19);
    EXPECT_EQ(list->m_Table.iCount, 19);
    // A row stays selected: the same row after an earlier one goes; the next one when the
    // selected row goes; the one before when the last row goes.
    EXPECT_EQ(list->m_iSelected, 4);
    list->DeleteItem(4);
    EXPECT_EQ(list->m_iSelected, 4);
    list->m_iSelected = 17;
    list->DeleteItem(17);
    EXPECT_EQ(list->m_iSelected, 16);
    EXPECT_EQ(list->GetElementCount(), 17);
    while (list->m_Table.iCount < 101) list->AddItem(r);
    EXPECT_FALSE(list->AddItem(r));
    EXPECT_EQ(list->GetElementCount(), 101);
}

// A profile, and the level box on the interface's root.
class LegacySwitchLevelBox : public ::testing::Test {
protected:
    void SetUp() override {
        s.profiles.Create("Ann");
        ui.Init(&s.g, &s.input);
        auto* root = new CGroupControl();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
        box = new CSwitchLevelBox();
        box->Init(RECT{100, 100, 400, 350}, &ui, 0);
        root->AddControl(box);
    }
    MenusScene s;
    CUI ui;
    CSwitchLevelBox* box = nullptr;
};

TEST_F(LegacySwitchLevelBox, SwitchCheckKeepsTheChoiceThatDiffersFromTheLast) {
    ui.SetMessageBox(box);
    EXPECT_TRUE(legacytest::Same(box->m_pOK->m_Rect, RECT{196, 307, 232, 332}));
    bool& easy = box->m_pLevels[0]->m_bOn;
    bool& medium = box->m_pLevels[1]->m_bOn;
    bool& hard = box->m_pLevels[2]->m_bOn;
    auto on = [&] { return std::string(easy ? "E" : "") + (medium ? "M" : "") + (hard ? "H" : ""); };

    // Clicks: easy, then medium twice.
    easy = true;
    medium = true;
    box->SwitchCheck();
    EXPECT_EQ(on(), "E");
    EXPECT_EQ(CSwitchLevelBox::s_iLastChoice, 1);
    medium = true;
    box->SwitchCheck();
    EXPECT_EQ(on(), "M");
    EXPECT_EQ(CSwitchLevelBox::s_iLastChoice, 2);

    // Keys: with none on, Down turns easy on and Up hard; OK follows in the next frame.
    CSwitchLevelBox::s_iLastChoice = -1;
    easy = medium = hard = false;
    s.Keys(ui, {});
    EXPECT_FALSE(box->m_pOK->m_bEnabled);
    s.Keys(ui, {LEGACY_KEY_DOWN});
    EXPECT_EQ(on(), "E");
    EXPECT_FALSE(box->m_pOK->m_bEnabled);
    s.Keys(ui, {LEGACY_KEY_DOWN});  // first Down from easy: easy stays
    s.Keys(ui, {});
    EXPECT_EQ(on(), "E");
    s.Keys(ui, {LEGACY_KEY_DOWN});  // the second moves on
    s.Keys(ui, {});
    EXPECT_EQ(on(), "M");
    easy = medium = hard = false;
    s.Keys(ui, {LEGACY_KEY_UP});
    EXPECT_EQ(on(), "H");
    s.Keys(ui, {LEGACY_KEY_ENTER});
    EXPECT_EQ(s.profiles.list[0].iLevel, 2);
    EXPECT_EQ(box->GetResult(), 1);
}

// The level box's check buttons draw 130 x 20 texels of the interface atlas from their on or
// off origin: on the bare sample atlas both showed the same dark strip with specks of other
// pieces, so the chosen level could not be told from the others.
TEST_F(LegacySwitchLevelBox, ItsChecksShowOnAndOffApartOnTheSampleAtlas) {
    const sampledata::SMenuSheet* sheet = nullptr;
    for (const auto& sh : sampledata::MenuSheets())
        if (std::strcmp(sh.key, "TEX_INT_UI1") == 0) sheet = &sh;
    ASSERT_NE(sheet, nullptr);
    const auto texels = sampledata::MenuSheetTexels(*sheet);
    const std::uint32_t onKnob = sampledata::MenuRegionColour("TEX_INT_UI1", "level check on");
    const std::uint32_t offKnob = sampledata::MenuRegionColour("TEX_INT_UI1", "level check off");
    ASSERT_NE(onKnob, 0u);
    ASSERT_NE(offKnob, 0u);
    EXPECT_NE(onKnob, offKnob);
    for (CCheckButton* b : box->m_pLevels) {
        ASSERT_NE(b, nullptr);
        SCOPED_TRACE(b->m_Text.c_str());
        EXPECT_TRUE(b->m_TextureKey == SNameID("TEX_INT_UI1"));
        const int w = b->m_Rect.right - b->m_Rect.left, h = b->m_Rect.bottom - b->m_Rect.top;
        ASSERT_EQ(w, 130);
        ASSERT_EQ(h, 20);
        auto at = [&](const RECT& src, int x, int y) {
            return texels[static_cast<size_t>(src.top + y) * static_cast<size_t>(sheet->width) + static_cast<size_t>(src.left + x)];
        };
        auto count = [&](const RECT& src, std::uint32_t colour, int x0, int x1) {
            int n = 0;
            for (int y = 0; y < h; ++y)
                for (int x = x0; x < x1; ++x) n += at(src, x, y) == colour ? 1 : 0;
            return n;
        };
        const RECT& on = b->m_OnSprite;
        const RECT& off = b->m_OffSprite;
        // On: the ticked knob fills the left end, and no plain knob shows.
        const int ticks = count(on, sampledata::kMenuGlyphColour, 0, 20);
        EXPECT_GE(ticks, 30);
        EXPECT_EQ(ticks + count(on, onKnob, 0, 20), 400);
        EXPECT_EQ(count(on, offKnob, 0, w), 0);
        // Off: the plain knob fills the right end, with neither tick nor lit knob anywhere.
        EXPECT_EQ(count(off, offKnob, w - 20, w), 400);
        EXPECT_EQ(count(off, onKnob, 0, w) + count(off, sampledata::kMenuGlyphColour, 0, w), 0);
    }
}

TEST(LegacyStartMenu, QuitAndNewProfileReachTheirCodes) {
    {
        MenusScene s;
        CStartMenu menu;
        menu.Init(&s.g, &s.input);
        ASSERT_EQ(menu.GetChildCount(), 6);
        EXPECT_FALSE(dynamic_cast<CControl*>(menu.GetChildAt(0))->m_bEnabled);  // no profile yet
        EXPECT_TRUE(legacytest::Same(menu.GetChildAt(5)->m_Rect, RECT{110, 445, 290, 487}));
        // Escape asks to quit; the second answer only closes the box.
        s.Keys(menu, {LEGACY_KEY_ESCAPE});
        ASSERT_NE(menu.m_pMessageBox, nullptr);
        s.Keys(menu, {LEGACY_KEY_ESCAPE});
        s.Keys(menu, {});
        EXPECT_EQ(menu.m_pMessageBox, nullptr);
        EXPECT_FALSE(menu.IsDone());
        // The quit button, then Enter: 1001.
        s.Click(menu, 200, ButtonY(5));
        ASSERT_NE(menu.m_pMessageBox, nullptr);
        auto* box = dynamic_cast<CMessageBox*>(menu.m_pMessageBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(std::string(box->m_Title.GetBuffer()), LegacyCp("Выход из игры"));
        EXPECT_EQ(std::string(box->m_Lines[1].GetBuffer()), LegacyCp("и выйти из игры?"));
        s.Keys(menu, {LEGACY_KEY_ENTER});
        s.Keys(menu, {});
        EXPECT_TRUE(menu.IsDone());
        EXPECT_EQ(menu.GetResult(), LEGACY_RESULT_QUIT);
    }
    {
        MenusScene s;
        CStartMenu menu;
        menu.Init(&s.g, &s.input);
        s.Click(menu, 200, ButtonY(1));  // "New game": the name box
        ASSERT_NE(dynamic_cast<CNewAccaunt*>(menu.m_pMessageBox), nullptr);
        s.Keys(menu, {}, "Ann");
        s.Keys(menu, {LEGACY_KEY_ENTER});
        ASSERT_EQ(s.profiles.Count(), 1);
        s.Keys(menu, {});
        ASSERT_NE(menu.m_pProfiles, nullptr);  // 606 opened the dialog
        EXPECT_TRUE(dynamic_cast<CControl*>(menu.GetChildAt(0))->m_bEnabled);
        EXPECT_TRUE(legacytest::Same(menu.m_pProfiles->m_Rect, RECT{304, 100, 804, 500}));
        s.Keys(menu, {});
        s.Keys(menu, {LEGACY_KEY_ENTER});  // OK on a profile without a level: the level box
        auto* level = dynamic_cast<CSwitchLevelBox*>(menu.m_pMessageBox);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(s.profiles.current, 0);
        s.Keys(menu, {LEGACY_KEY_DOWN});
        s.Keys(menu, {LEGACY_KEY_ENTER});
        s.Keys(menu, {});
        EXPECT_TRUE(menu.IsDone());
        EXPECT_EQ(menu.GetResult(), LEGACY_RESULT_PROFILE);
        EXPECT_EQ(s.profiles.list[0].iLevel, 0);
    }
    {
        // A quit asked and cancelled, then Continue and a level for a new pilot: the level box
        // only stores the level (it used to answer the cancelled quit, and the game ended).
        MenusScene s;
        CStartMenu menu;
        menu.Init(&s.g, &s.input);
        s.Click(menu, 200, ButtonY(1));
        s.Keys(menu, {}, "Bob");
        s.Keys(menu, {LEGACY_KEY_ENTER});
        s.Keys(menu, {});
        ASSERT_NE(menu.m_pProfiles, nullptr);
        s.Click(menu, 200, ButtonY(5));
        ASSERT_NE(dynamic_cast<CMessageBox*>(menu.m_pMessageBox), nullptr);
        s.Keys(menu, {LEGACY_KEY_ESCAPE});
        s.Keys(menu, {});
        ASSERT_EQ(menu.m_pMessageBox, nullptr);
        s.Click(menu, 200, ButtonY(0));  // Continue
        s.Keys(menu, {});
        s.Keys(menu, {LEGACY_KEY_ENTER});
        ASSERT_NE(dynamic_cast<CSwitchLevelBox*>(menu.m_pMessageBox), nullptr);
        s.Keys(menu, {LEGACY_KEY_DOWN});
        s.Keys(menu, {LEGACY_KEY_ENTER});
        s.Keys(menu, {});
        EXPECT_FALSE(menu.IsDone()) << "result " << menu.GetResult();
        EXPECT_EQ(s.profiles.list[0].iLevel, 0);
        s.Keys(menu, {LEGACY_KEY_ENTER});  // OK again, on a pilot with a level
        s.Keys(menu, {});
        EXPECT_TRUE(menu.IsDone());
        EXPECT_EQ(menu.GetResult(), LEGACY_RESULT_PROFILE);
    }
}

TEST(LegacyStartMenu, DialogsReplaceEachOtherAndNamesAreUnique) {
    MenusScene s;
    s.profiles.Create("Ann");
    s.profiles.list[0].iLevel = 1;
    s.profiles.Create("Bob");
    CStartMenu menu;
    menu.Init(&s.g, &s.input);
    s.Click(menu, 200, ButtonY(0));
    ASSERT_NE(menu.m_pProfiles, nullptr);
    EXPECT_EQ(menu.m_pProfiles->m_pList->GetElementCount(), 2);
    s.Click(menu, 200, ButtonY(4));  // records replace the profiles
    EXPECT_EQ(menu.m_pProfiles, nullptr);
    ASSERT_NE(menu.m_pRecords, nullptr);
    s.Keys(menu, {LEGACY_KEY_ESCAPE});  // Escape released hides the dialog
    s.Keys(menu, {});
    EXPECT_FALSE(menu.m_pRecords->m_bVisible);
    EXPECT_FALSE(menu.IsDone());

    s.Click(menu, 200, ButtonY(1));
    s.Keys(menu, {}, "aNN");
    s.Keys(menu, {LEGACY_KEY_ENTER});
    auto* box = dynamic_cast<CNewAccaunt*>(menu.m_pMessageBox);
    ASSERT_NE(box, nullptr);  // stays open
    EXPECT_EQ(box->m_iLineCount, 1);
    EXPECT_EQ(std::string(box->m_Lines[0].GetBuffer()), LegacyCp("Такое имя уже существует!"));
    EXPECT_EQ(s.profiles.Count(), 2);
    s.Keys(menu, {LEGACY_KEY_ESCAPE});
    s.Keys(menu, {});

    // Continue with a profile that has a level: 1009 at once, the choice made current.
    s.Click(menu, 200, ButtonY(0));
    s.Keys(menu, {LEGACY_KEY_ENTER});
    EXPECT_TRUE(menu.IsDone());
    EXPECT_EQ(menu.GetResult(), LEGACY_RESULT_PROFILE);
    EXPECT_EQ(s.profiles.current, 0);
}

TEST(LegacyProfileDialog, DeleteConfirmsThroughTheParentAndEndsWithTwo) {
    MenusScene s;
    s.profiles.Create("Ann");
    s.profiles.Create("Bob");
    CStartMenu menu;
    menu.Init(&s.g, &s.input);
    s.Click(menu, 200, ButtonY(0));
    CProfileDialog* dialog = menu.m_pProfiles;
    ASSERT_NE(dialog, nullptr);
    s.Keys(menu, {});
    dialog->OnCommand(LEGACY_CMD_CONFIRM_DELETE, 0);
    auto* box = dynamic_cast<CDeleteMsgBox*>(menu.m_pMessageBox);
    ASSERT_NE(box, nullptr);
    s.Keys(menu, {LEGACY_KEY_ENTER});
    EXPECT_EQ(box->GetResult(), 2);  // confirming also ends with 2
    s.Keys(menu, {});
    EXPECT_EQ(s.profiles.Count(), 1);
    EXPECT_EQ(s.profiles.list[0].name, "Bob");
    EXPECT_EQ(dialog->m_pList->GetElementCount(), 1);
    EXPECT_FALSE(menu.IsDone());
}

TEST(LegacyGameMenu, EscapeDoesNothingAndButtonsFinish) {
    MenusScene s;
    {
        CGameMenu menu;
        menu.Init(&s.g, &s.input);
        ASSERT_EQ(menu.GetChildCount(), 5);
        s.Keys(menu, {LEGACY_KEY_ESCAPE});
        EXPECT_EQ(menu.m_pMessageBox, nullptr);
        s.Click(menu, 200, ButtonY(0));
        EXPECT_TRUE(menu.IsDone());
        EXPECT_EQ(menu.GetResult(), LEGACY_RESULT_RESUME);
    }
    {
        CGameMenu menu;
        menu.Init(&s.g, &s.input);
        s.Click(menu, 200, ButtonY(3));
        ASSERT_NE(menu.m_pMessageBox, nullptr);
        s.Keys(menu, {LEGACY_KEY_ENTER});
        s.Keys(menu, {});
        EXPECT_EQ(menu.GetResult(), LEGACY_RESULT_TO_MENU);
    }
    EXPECT_EQ(LegacyGlowCell(0.0), 0);
    EXPECT_EQ(LegacyGlowCell(0.5), 15);   // trunc(15) mod 16
    EXPECT_EQ(LegacyGlowCell(0.54), 0);   // 16.2 -> 16 -> 0
    EXPECT_EQ(LegacyGlowCell(10.0), 12);  // 300 mod 16
}

TEST(LegacyOptionDialog, WaitsScrollsAndJumpsBack) {
    MenusScene s;
    s.db.texts["INT_AUTORS"] = {"", "Authors"};
    CUI ui;
    ui.Init(&s.g, &s.input);
    // Lines 10 pixels high, so the 20 blank lines overflow the 60-pixel window.
    struct CTenPixelText : CHTMLObject {
        CTenPixelText() : CHTMLObject(0, 0, 1, 1) {}
        int GetTextHeight(int) override { return 10; }
        int GetTextWidth(int, const char* t) override { return t ? 6 * static_cast<int>(std::strlen(t)) : 0; }
    };
    auto* dialog = new COptionDialog();
    dialog->m_pText = new CTenPixelText();
    dialog->Init(RECT{100, 100, 400, 200}, &ui);
    ui.SetRootControl(dialog);
    auto pos = [&] {
        int p = 0, total = 0, page = 0;
        dialog->m_pText->GetScrollInfo(false, &p, &total, &page);
        return p;
    };
    for (int i = 0; i < 240; ++i) {  // 4.8 s
        dialog->ProcessMessages();
        s.clock.Tick();
    }
    EXPECT_FALSE(dialog->m_bScrolling);
    EXPECT_EQ(pos(), 0);
    for (int i = 0; i < 20; ++i) {
        dialog->ProcessMessages();
        s.clock.Tick();
    }
    EXPECT_TRUE(dialog->m_bScrolling);
    EXPECT_GT(pos(), 0);
    for (int i = 0; i < 100000 && dialog->m_bScrolling; ++i) {
        dialog->ProcessMessages();
        s.clock.Tick();
    }
    EXPECT_FALSE(dialog->m_bScrolling);  // the end was reached and the text is back at the top
    EXPECT_EQ(pos(), 0);
    s.g.Reset();
    dialog->Render();
    EXPECT_FALSE(s.g.fills.empty());
}
