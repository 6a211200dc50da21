// The text list, the grid of cells, the window and the tab page, driven by frame scripts
// against the recording 2D interface (text 10 pixels high, 6 pixels a character).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/LogCapture.h"
#include "tests/ui/UITestKit.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/ListControls.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/Window.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;
using uitest::RecordingGraphic;
using uitest::SFill;
using Cmds = std::vector<std::pair<std::uint32_t, std::intptr_t>>;

class CListTestUI : public CUI {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        if (code == 0xF0D || code == 0xF11 || code == 0xF12 || code >= 0xF000) seen.emplace_back(code, param);
        CUI::OnCommand(code, param);
    }
    Cmds seen;
};

struct ListScreen {
    ListScreen() : clock(0.1f) {
        ui.Init(&g, &input);
        root = new CGroupControl();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
    }
    void Frame(int x, int y, bool left, std::vector<int> keys = {}) {
        input.Frame(x, y, left);
        for (int k : keys) input.AddKeyEvent(k);
        ui.ProcessMessages();
        g.Clear();
        ui.Render();
        for (int i = 0; i < 4; ++i) clock.Tick();  // no double clicks between the script's clicks
    }
    void Click(int x, int y) {
        Frame(x, y, false);
        Frame(x, y, true);
        Frame(x, y, false);
    }
    FakeFrameClock clock;
    FakeInput input;
    RecordingGraphic g;
    CListTestUI ui;
    CGroupControl* root;
};

bool Drawn(const RecordingGraphic& g, RECT r, DWORD colour) {
    for (const SFill& f : g.fills)
        if (f == SFill{r, colour}) return true;
    return false;
}

TEST(UIListBox, KeysAndBoxesScrollTheCurrentItemThroughTheView) {
    struct SRow {
        const char* name;
        int items;
        std::vector<int> downs, ups;
        bool locked;
        int current, first;
    };
    // 100 pixels of 10-pixel rows: 10 visible.
    const std::vector<SRow> rows = {
        {"down twelve times", 15, std::vector<int>(12, 208), {}, false, 11, 2},
        {"down past the end stops at the last", 15, std::vector<int>(20, 208), {}, false, 14, 5},
        {"back up above the view", 15, std::vector<int>(14, 208), std::vector<int>(10, 200), false, 3, 3},
        {"up from nothing stops at the first", 15, {}, {200}, false, 0, 0},
        {"locked list does not move", 15, {208, 208}, {}, true, -1, 0},
        {"empty list", 0, {208}, {200}, false, -1, 0},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        ListScreen s;
        auto* list = new CListBox();
        list->Init(RECT{10, 10, 210, 110}, 32, 16);
        for (int i = 0; i < row.items; ++i) list->AddString(("item " + std::to_string(i)).c_str());
        list->m_bLocked = row.locked;
        s.root->AddControl(list);
        for (int k : row.downs) s.Frame(50, 50, false, {k});
        for (int k : row.ups) s.Frame(50, 50, false, {k});
        EXPECT_EQ(list->GetCurSel(), row.current);
        EXPECT_EQ(list->m_iFirst, row.first);
        const size_t scrolls = row.locked ? 0 : row.downs.size() + row.ups.size();
        EXPECT_EQ(s.ui.seen.size(), scrolls);
    }
}

TEST(UIListBox, ClickSelectsTheItemUnderTheMouseAndFullListRefuses) {
    LogCapture log;
    ListScreen s;
    auto* list = new CListBox();
    list->Init(RECT{10, 10, 210, 110}, 12, 6);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(list->AddString(("row" + std::to_string(i)).c_str()));
    EXPECT_FALSE(list->AddString("one more"));
    EXPECT_EQ(list->GetCount(), 12);
    EXPECT_STREQ(list->GetItemText(10), "row10");  // five characters and the end mark
    s.root->AddControl(list);
    for (int i = 0; i < 4; ++i) s.Frame(50, 50, false, {208});
    s.Click(50, 20 + 35);  // fourth row of the view, first visible 0
    EXPECT_EQ(list->GetCurSel(), 4);
    EXPECT_STREQ(list->GetText().GetBuffer(), "row4");
    // The current row is highlighted over the white fill; the thumb sits at the top of its bar
    // while the view shows the first items.
    EXPECT_TRUE(Drawn(s.g, RECT{10, 10, 210, 110}, 0xFFFFFFFF));
    EXPECT_TRUE(Drawn(s.g, RECT{11, 50, 204, 60}, 0xFF7F7F7F));
    EXPECT_TRUE(Drawn(s.g, RECT{205, 15, 210, 20}, 0xFF7F7F7F));
}

TEST(UIListBox, FlatOrEmptyListDrawsWithoutDividingByZero) {
    ListScreen s;
    auto* list = new CListBox();
    list->Init(RECT{10, 10, 210, 10}, 4, 8);  // no height
    s.root->AddControl(list);
    s.Frame(50, 50, false, {208});
    EXPECT_EQ(list->VisibleRows(), 1);
    list->AddString("a");
    list->AddString("b");
    s.Frame(50, 50, false, {208, 208});
    EXPECT_EQ(list->m_iFirst, 1);
}

TEST(UIListCtrl, CellsOutOfRangeAreRefusedAndColumnsShareTheWidth) {
    LogCapture log;
    CListCtrl grid;
    ASSERT_TRUE(grid.Init(RECT{0, 0, 300, 100}, 4, 3));
    EXPECT_EQ(grid.m_iDefaultColumnWidth, 100);
    EXPECT_TRUE(grid.AddItem(3, 2, "last"));
    for (auto [r, c] : std::vector<std::pair<int, int>>{{4, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
        EXPECT_FALSE(grid.AddItem(r, c, "x"));
    }
    EXPECT_EQ(log.Messages().back(), "CListCtrl::AddItem() Out of Range");
    EXPECT_STREQ(grid.GetItem(3, 2), "last");
    EXPECT_STREQ(grid.GetItem(0, 0), "");
    grid.SetColumnWidth(0, 0.5f);
    EXPECT_EQ(grid.m_ColumnWidths, (std::vector<std::int32_t>{150, 75, 75}));
    CListCtrl one;
    ASSERT_TRUE(one.Init(RECT{0, 0, 300, 100}, 2, 1));
    one.SetColumnWidth(0, 0.5f);  // nobody shares the rest
    EXPECT_EQ(one.m_ColumnWidths, (std::vector<std::int32_t>{150}));
    CListCtrl huge;
    EXPECT_FALSE(huge.Init(RECT{0, 0, 300, 100}, 1 << 20, 64));
    EXPECT_FALSE(huge.Init(RECT{0, 0, 300, 100}, 4, 0));
    EXPECT_FALSE(huge.AddItem(0, 0, "x"));
}

TEST(UIListCtrl, ClickSelectsACellActivatesTheKeysAndDrawsTheGrid) {
    ListScreen s;
    auto* grid = new CListCtrl();
    ASSERT_TRUE(grid->Init(RECT{0, 0, 300, 50}, 10, 3));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 3; ++c) grid->AddItem(r, c, (std::to_string(r) + ":" + std::to_string(c)).c_str());
    s.root->AddControl(grid);
    s.Frame(150, 25, false, {208});
    EXPECT_EQ(grid->m_iFirst, 0);  // not active yet
    s.Click(150, 25);
    EXPECT_EQ(grid->m_iSelRow, 2);
    EXPECT_EQ(grid->m_iSelColumn, 1);
    EXPECT_STREQ(grid->m_SelText.GetBuffer(), "2:1");
    s.Frame(150, 25, false, {208});
    EXPECT_EQ(grid->m_iFirst, 1);
    // Rows from one above the view to one below, each cell at its column's left.
    const auto& t = s.g.texts;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front(), "0:0");
    EXPECT_EQ(s.g.textPos.front().y, -10);
    EXPECT_EQ(s.g.textPos[1].x, 102);
    EXPECT_EQ(t.back(), "6:2");
    EXPECT_TRUE(Drawn(s.g, RECT{100, 10, 200, 20}, 0xFF7F7F7F));  // selected cell, one row up now
    // A press elsewhere deactivates the keys.
    s.Click(600, 600);
    s.Frame(150, 25, false, {208});
    EXPECT_EQ(grid->m_iFirst, 1);
}

TEST(UIWindow, LayoutDragByTitleAndCloseBox) {
    ListScreen s;
    auto* w = new CWindow();
    w->Init(RECT{100, 100, 400, 300}, &s.ui, "Title");
    s.root->AttachControl(w);
    auto* child = new CControl();
    child->Init(RECT{10, 20, 60, 40}, &s.ui);
    w->AddControl(child);
    // The title bar is at least 16 high; the client starts one text line down.
    EXPECT_EQ(w->m_TitleBar.bottom, 116);
    EXPECT_EQ(w->m_Rect.top, 110);
    EXPECT_EQ(w->m_CloseBox.left, 383);
    EXPECT_EQ(child->m_Rect.left, 110);  // relative to the window, moved once
    EXPECT_EQ(child->m_Rect.top, 130);
    // Drag by the title bar: the window, its boxes and children follow.
    s.Frame(150, 105, false);
    s.Frame(150, 105, true);
    s.Frame(170, 125, true);
    s.Frame(175, 125, false);
    EXPECT_EQ(w->m_Rect.left, 120);
    EXPECT_EQ(w->m_TitleBar.top, 120);
    EXPECT_EQ(child->m_Rect.left, 130);
    EXPECT_EQ(s.ui.m_bCapture, 0);
    EXPECT_TRUE(Drawn(s.g, w->m_CloseBox, 0xFFFF0000));
    // Press and release on the close box: hidden and disabled.
    const RECT box = w->m_CloseBox;
    s.Click(box.left + 5, box.top + 5);
    EXPECT_FALSE(w->m_bVisible);
    EXPECT_FALSE(w->m_bEnabled);
}

TEST(UITabPage, TabClickSwitchesThePageAndOnlyTheCurrentPageHearsTheMouse) {
    LogCapture log;
    ListScreen s;
    auto* tabs = new CTabPage();
    tabs->Init(RECT{100, 100, 500, 400}, &s.ui);
    s.root->AttachControl(tabs);
    std::vector<CControl*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* page = new CGroupControl();
        page->Init(RECT{0, 0, 400, 290}, &s.ui);
        auto* b = new CControl();
        b->Init(RECT{10, 10, 110, 40}, &s.ui);
        page->AddControl(b);
        buttons.push_back(b);
        EXPECT_TRUE(tabs->AddPage(page, i == 0 ? "One" : i == 1 ? "Two" : "Three"));
    }
    // Tabs of caption width + 10 side by side; pages below them.
    EXPECT_EQ(tabs->m_Pages[1].tab.left, 100 + 28);
    EXPECT_EQ(tabs->m_Pages[1].tab.right, 100 + 28 + 28);
    EXPECT_EQ(buttons[1]->m_Rect.top, 120);
    s.Frame(150, 130, false);
    EXPECT_TRUE(buttons[0]->m_bHovered);
    EXPECT_FALSE(buttons[1]->m_bHovered);
    s.Click(135, 105);
    EXPECT_EQ(tabs->m_iCurrentPage, 1);
    EXPECT_EQ(tabs->GetCurrentPage(), tabs->m_Pages[1].pPage);
    EXPECT_EQ(s.ui.m_bCapture, 0);
    s.Frame(150, 130, false);
    EXPECT_TRUE(buttons[1]->m_bHovered);
    EXPECT_FALSE(buttons[0]->m_bHovered);
    EXPECT_FALSE(buttons[2]->m_bHovered);
    // Current tab in the border colour, the others in window colour 3.
    EXPECT_TRUE(Drawn(s.g, tabs->m_Pages[1].tab, 0xFF7F7F7F));
    EXPECT_TRUE(Drawn(s.g, tabs->m_Pages[0].tab, 0xFFD3D3D3));

    // A null page and an eleventh page are refused.
    EXPECT_FALSE(tabs->AddPage(nullptr, "none"));
    EXPECT_EQ(log.Messages().back(), "CTabPage::AddPage   ERROR-Add Pages is NULL");
    for (int i = 3; i < 10; ++i) EXPECT_TRUE(tabs->AddPage(new CGroupControl(), "p"));
    auto* eleventh = new CGroupControl();
    EXPECT_FALSE(tabs->AddPage(eleventh, "p"));
    delete eleventh;
    EXPECT_EQ(tabs->GetPageCount(), 10);
}

}  // namespace
