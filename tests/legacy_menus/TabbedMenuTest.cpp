// The older tabbed menu, the script-link menu and the glow frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "legacy_menus/TabbedMenu.h"
#include "tests/legacy_menus/LegacyKit.h"

using legacytest::ImageGraphic;
using legacytest::Same;

TEST(LegacyGlowFrame, PiecesFollowTheRectangle) {
    uitest::FakeFrameClock clock(0.02f);
    ImageGraphic g;
    uitest::FakeInput input;
    CUI ui;
    ui.Init(&g, &input);
    DrawGlowFrame(&ui, RECT{100, 100, 300, 200});  // half 100: e 16, m 8
    ASSERT_EQ(g.images_.size(), 6u);
    EXPECT_TRUE(Same(g.images_[0].dest, RECT{92, 84, 212, 116}));   // 92 + trunc(20 + 100)
    EXPECT_TRUE(Same(g.images_[2].dest, RECT{192, 84, 312, 116}));
    EXPECT_TRUE(Same(g.images_[4].dest, RECT{84, 89, 116, 216}));  // v = 22: from 100 - 11, trunc(27.5 + 100) long
    // The glow is a 4 by 4 sheet of 16 pictures played at 30 a second; picture 5 is column 1, row
    // 1, giving the source {1, 1, 2, 2}. The clock is not ticked between drawing and this line, so
    // both see the same time.
    const int f = static_cast<int>(std::fmod(std::trunc(UIAppTime() * 30.0), 16.0));
    EXPECT_TRUE(Same(g.images_[0].source, RECT{f % 4, f / 4, f % 4 + 1, f / 4 + 1}));
    EXPECT_EQ(g.images_[4].size.x, -4);
    EXPECT_EQ(g.images_[0].kind, 38);
    g.Reset();
    DrawGlowFrame(&ui, RECT{0, 0, 700, 100});  // half 350: e 48, m 24
    // The piece starts m to the left, at -24, and is 60 + 350 = 410 long, ending at 386. The 60 is
    // two and a half times m, as 20 was for m 8 above. The height is again 100, and the piece
    // still reaches 16 up and down although e is now 48.
    EXPECT_TRUE(Same(g.images_[0].dest, RECT{-24, -16, 386, 16}));
}

TEST(LegacyTabbedMenu, LayoutCloseAndPanel) {
    uitest::FakeFrameClock clock(0.02f);
    ImageGraphic g;
    uitest::FakeInput input;
    CUIMenu menu;
    menu.Init(&g, &input);
    auto* root = new CGroupControl();
    root->Init(RECT{0, 0, 1024, 768}, &menu);
    menu.SetRootControl(root);
    CControl main;
    main.Init(RECT{50, 100, 900, 700}, &menu);
    menu.m_pMainWindow = &main;
    menu.m_TabBar = RECT{40, 20, 910, 90};
    CControl buttons[4], pages[4], close;
    for (int i = 0; i < 4; ++i) {
        // The 10 by 10 size is only a start: the layout gives each checked button 70 by 56.
        buttons[i].Init(RECT{0, 30, 10, 40}, &menu);
        menu.m_pPageButtons[i] = &buttons[i];
        pages[i].Init(RECT{0, 0, 0, 0}, &menu);
        menu.m_pPages[i] = &pages[i];
    }
    close.Init(RECT{0, 0, 0, 0}, &menu);
    menu.m_pCloseButton = &close;
    menu.m_iButtonStep = 80;
    menu.LayoutButtons();
    EXPECT_TRUE(Same(buttons[0].m_Rect, RECT{60, 30, 130, 86}));
    // Buttons 0 and 2 share one place, and button 3 stands one step of 80 to the right, which
    // leaves a gap of 10 between the 70 wide buttons.
    EXPECT_TRUE(Same(buttons[2].m_Rect, RECT{60, 30, 130, 86}));
    EXPECT_TRUE(Same(buttons[3].m_Rect, RECT{140, 30, 210, 86}));
    EXPECT_TRUE(Same(close.m_Rect, RECT{818, 30, 888, 86}));
    // The panel steps below run without a main window.
    menu.m_pMainWindow = nullptr;

    auto* panel = new CControl();
    // 60 high and starting with its bottom 32 below the screen edge at 768, so it has room to move
    // both ways.
    panel->Init(RECT{0, 740, 1024, 800}, &menu);
    root->AddControl(panel);
    menu.m_pBottomPanel = panel;
    menu.m_bAutoHide = true;
    input.Frame(500, 100, false);  // mouse away: the panel slides down a third of the rest
    menu.ProcessMessages();
    // The top has 28 left to go to 768, and a third of that, cut to 9, gives 749. Each
    // ProcessMessages call makes one such step, so the panel slows as it nears its end.
    EXPECT_EQ(panel->m_Rect.top, 749);
    input.Frame(500, 760, false);  // mouse near the bottom: it comes up
    menu.ProcessMessages();
    EXPECT_EQ(panel->m_Rect.bottom, 796);  // 809 - (809 - 768) / 3
    menu.OnCommand(CUIMenu::kClose, 0);
    // Closing shows up as a result code that the menu's owner can read.
    EXPECT_EQ(menu.GetResult(), 1000);
}

TEST(LegacyScriptMenu, LinksPromptAndKeyTexts) {
    uitest::FakeFrameClock clock(0.02f);
    ImageGraphic g;
    uitest::FakeInput input;
    legacytest::MemoryTextDB db;
    legacytest::RecordingScripts scripts;
    // The text database and the script manager are set globally but live on this test's stack, so
    // both are cleared again at the end.
    SetTextDB(&db);
    SetScriptManager(&scripts);
    db.texts["INT_MENU_TEXT_01"] = {"Name", "Your name"};
    db.texts["INT_KEY_ADD"] = {"", "Key %s %n %s"};
    db.texts["KEY_RED"] = {"Red key", ""};
    CUI ui;
    ui.Init(&g, &input);
    auto* menu = new CGMenu();
    menu->InitRect(RECT{0, 0, 400, 300}, &ui);
    ui.SetRootControl(menu);
    // The script result is written into this text window, so it has to exist before
    // ViewScriptResult is called.
    menu->m_pText = new CHTMLScrollWnd();
    menu->m_pText->Init(RECT{0, 0, 400, 300}, &ui);
    menu->AddControl(menu->m_pText);

    // The link travels as a plain character pointer in the command parameter. The part before the
    // "#" is the script's name, and GetName also opens the name prompt.
    menu->OnCommand(HTMLCMD_LINK, reinterpret_cast<UICommandParam>("shop#GetName(x)"));
    ASSERT_EQ(scripts.calls.size(), 1u);
    EXPECT_EQ(scripts.calls[0].script, "shop");
    ASSERT_NE(menu->m_pNamePrompt, nullptr);
    // The prompt is installed as the interface's message box, with its title taken from the first
    // text of INT_MENU_TEXT_01.
    EXPECT_EQ(ui.m_pMessageBox, menu->m_pNamePrompt);
    EXPECT_STREQ(menu->m_pNamePrompt->m_Title.GetBuffer(), "Name");
    // 300 characters and no "#": the link is refused and no second script call is made.
    const std::string tooLong(300, 'x');
    menu->OnCommand(HTMLCMD_LINK, reinterpret_cast<UICommandParam>(tooLong.c_str()));
    EXPECT_EQ(scripts.calls.size(), 1u);

    // Leaves a result waiting in the script manager; viewing it must also use it up, so the count
    // ends at 0.
    scripts.Leave(12, "KEY_RED", 0);
    menu->ViewScriptResult();
    std::string shown;
    // The window splits its text into segments, so they are joined before the search. The key's
    // display name must appear, looked up from KEY_RED.
    for (int i = 0; i < menu->m_pText->GetHTML()->GetSegmentCount(); ++i) shown += menu->m_pText->GetHTML()->GetSegment(i).sText;
    EXPECT_NE(shown.find("Red key"), std::string::npos) << shown;
    EXPECT_EQ(scripts.Count(), 0);
    SetTextDB(nullptr);
    SetScriptManager(nullptr);
}
