// The scroll bar's layout and dragging at both scales and the scrolling list's rows,
// selection, keys and bar, driven through a screen on the recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::SImageDraw;
using uitest::SoundLog;
using uitest::WidgetGraphic;
using Seq = std::vector<std::pair<std::uint32_t, std::intptr_t>>;

class CScrollTestScreen : public CScreenUI {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        seen.emplace_back(code, param);
        CScreenUI::OnCommand(code, param);
    }
    // The commands of the bar and the list, without hover and focus traffic.
    Seq BarCommands() const {
        // Keeps the order of arrival. A bar's own small id, such as 4242, does not pass this
        // filter, so the drag test reads the full record instead.
        Seq out;
        for (const auto& c : seen)
            if (c.first >= 0x10000 || c.first == UICMD_LIST_SCROLLED) out.push_back(c);
        return out;
    }
    Seq seen;
};

// A screen of a chosen size with its input and clock. The size is set before Init because the
// layout depends on it, and the screen is the last member so that it is destroyed before the
// objects it was given.
struct ScrollScreen {
    explicit ScrollScreen(int w = 1024, int h = 768) : clock(0.05f) {
        g.m_iWidth = w;
        g.m_iHeight = h;
        s.Init(&g, &input);
    }
    // The keys listed are down for this frame only. The clock moves on after the messages are
    // processed.
    void Frame(int x, int y, bool left, std::vector<int> keys = {}) {
        input.Frame(x, y, left, std::move(keys));
        s.ProcessMessages();
        clock.Tick();
    }
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    CScrollTestScreen s;
};

// Sets the range before the position, since a position has meaning only within its range. The id
// 4242 is the command the bar sends while it is dragged.
CScrollBar* AddBar(ScrollScreen& sc, const RECT& rect, int max, int pos) {
    auto* bar = new CScrollBar();
    bar->Init(rect, &sc.s, 4242);
    sc.s.AddControl(bar);
    bar->SetMax(max);
    bar->SetPos(pos);
    return bar;
}

// Checks the rectangles after SetPos and then the sprites drawn from them, so that layout and
// drawing cannot drift apart.
TEST(UIScrollBar, LayoutAtFullAndHalfSize) {
    struct SRow {
        int screenW, screenH;
        RECT up, down, slider;
    };
    // At full size the slider's track is 300 - 2 x 30 - 70 = 170, a step of 17 for 10 positions.
    // Position 5 puts the top at 100 + 30 + 85 = 215 and the bottom 70 lower, at 285.
    const SRow rows[] = {
        {1024, 768, {900, 100, 950, 130}, {900, 370, 950, 400}, {900, 215, 952, 285}},
        // Half size: 25 x 15 arrows, a 26 x 35 slider, track 235, step 23.5: 5 x 23.5 = 117.
        {800, 600, {925, 100, 950, 115}, {925, 385, 950, 400}, {925, 232, 951, 267}},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.screenW);
        ScrollScreen sc(r.screenW, r.screenH);
        CScrollBar* bar = AddBar(sc, RECT{900, 100, 950, 400}, 10, 5);
        EXPECT_TRUE(SameRect(bar->m_UpRect, r.up));
        EXPECT_TRUE(SameRect(bar->m_DownRect, r.down));
        EXPECT_TRUE(SameRect(bar->m_SliderRect, r.slider));
        EXPECT_TRUE(SameRect(bar->m_pSlider->m_Rect, r.slider));
        // The control's own rectangle follows the arrows. At half size it starts at 925, not at
        // the 900 passed to Init, because the bar keeps its right edge.
        EXPECT_EQ(bar->m_Rect.left, r.up.left);
        sc.g.ClearAll();
        bar->Render();
        // Sprites keep their 50 x 30 and 52 x 70 texel windows at either size.
        const std::vector<SImageDraw> expected = {
            {"TEX_MENU_ELEMENTS", r.up, {256, 512}, {51, 126, 101, 156}, 24, 1},
            {"TEX_MENU_ELEMENTS", r.down, {256, 512}, {51, 157, 101, 187}, 24, 1},
            {"TEX_MENU_SCREEN_ELEMENTS", r.slider, {512, 512}, {225, 225, 277, 295}, 24, 1},
        };
        // The whole list is compared, so an extra draw or another order fails as well. The slider
        // comes last, over the arrows.
        EXPECT_EQ(sc.g.draws, expected);
    }
}

TEST(UIScrollBar, DragKeepsFullSizeOffsetsAtHalfSize) {
    // Position under the cursor: rel = y - top - 32 over a track of height - 64 (236, step 23.6),
    // at any scale.
    const std::vector<std::pair<int, int>> yToPos = {{50, 0},  {132, 0}, {155, 0},  {156, 1},  {200, 2},
                                                     {362, 9}, {367, 9}, {368, 10}, {399, 10}, {700, 10}};
    for (int width : {1024, 800}) {
        SCOPED_TRACE(width);
        ScrollScreen sc(width, 600);
        CScrollBar* bar = AddBar(sc, RECT{900, 100, 950, 400}, 10, 0);
        // A copy, taken before the drag starts to move the slider.
        const RECT slider = bar->m_SliderRect;
        sc.Frame(slider.left + 5, slider.top + 5, false);
        sc.Frame(slider.left + 5, slider.top + 5, true);  // press on the slider: dragging
        EXPECT_TRUE(bar->m_bDragging);
        // At y 155 rel is 23, still under one step of 23.6; at 156 it is 24, so position 1. At 367
        // rel 235 gives 9.96 and stays 9, and 368 reaches 236, the full track. Above the track the
        // position stays 0, below it 10.
        for (const auto& [y, pos] : yToPos) {
            sc.s.seen.clear();
            sc.Frame(10, y, true);  // the drag goes on anywhere while held
            EXPECT_EQ(bar->GetPos(), pos) << "y " << y;
            // The command comes on each held frame, even when the position is unchanged, as from y
            // 50 to y 132.
            EXPECT_EQ(sc.s.seen.back(), (std::pair<std::uint32_t, std::intptr_t>{4242, 0}));
        }
        // Releasing at 200 would mean position 2 if it still counted as a drag. The position stays
        // at 10, where the last held frame left it.
        sc.Frame(10, 200, false);
        EXPECT_FALSE(bar->m_bDragging);
        EXPECT_EQ(bar->GetPos(), 10);
    }
}

TEST(UIScrollBar, StepIsFractional) {
    // A 280-pixel bar with maximum 7: track 150 for the slider (step 21.43), 216 for the drag
    // (step 30.86). A whole-number step left the last slider 3 pixels short of the bottom arrow
    // and took a drag to 215 for position 7.
    struct SRow {
        int pos;
        int sliderTop;  // 100 + 30 + trunc(pos x 150 / 7)
    };
    // Truncation comes after the multiplication: position 6 is 6 x 150 / 7 = 128.57, so 130 + 128
    // = 258, and position 7 uses the whole 150.
    const SRow slider[] = {{0, 130}, {1, 151}, {6, 258}, {7, 280}};
    ScrollScreen sc;
    CScrollBar* bar = AddBar(sc, RECT{900, 100, 950, 380}, 7, 0);
    for (const SRow& r : slider) {
        bar->SetPos(r.pos);
        EXPECT_EQ(bar->m_SliderRect.top, r.sliderTop) << "pos " << r.pos;
    }
    EXPECT_EQ(bar->m_SliderRect.bottom, bar->m_DownRect.top);  // the last position ends on the arrow
    // Pairs on both sides of a step. 185 / 30.86 is 5.99 and gives 5, while 186 gives 6; 216 is
    // the full track and 217 is held at the maximum.
    const std::pair<int, int> relToPos[] = {{30, 0}, {31, 1}, {185, 5}, {186, 6}, {215, 6}, {216, 7}, {217, 7}};
    for (const auto& [rel, pos] : relToPos) EXPECT_EQ(bar->PosUnderCursor(100 + 32 + rel), pos) << "rel " << rel;
}

// Sizes and ranges that make a track or a step zero, negative or below one pixel. Whatever the
// cursor does, the position has to stay between 0 and the maximum.
TEST(UIScrollBar, ShortBarAndEmptyRangeDivideByNothing) {
    struct SRow {
        const char* name;
        RECT rect;
        int max;
    };
    // In the second row the drag track is 40 - 64 = -24. In the third it is 70 - 64 = 6 pixels for
    // 50 positions, a step of 0.12 that a whole number would turn into 0.
    const SRow rows[] = {
        {"max 0", {900, 100, 950, 400}, 0},
        {"bar shorter than its drag offsets", {900, 100, 950, 140}, 5},
        {"track of fewer pixels than positions", {900, 100, 950, 170}, 50},
        // Step 36 / 30 = 1: the bottom of the track would give 35 without the cap.
        {"track not a multiple of the range", {900, 100, 950, 200}, 30},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        ScrollScreen sc;
        CScrollBar* bar = AddBar(sc, r.rect, r.max, 0);
        const RECT top = bar->m_SliderRect;
        // Sweeps from above the bar to below the end of even the tallest one, so both ends of the
        // cap are crossed.
        for (int y = 90; y < 420; y += 7) EXPECT_LE(bar->PosUnderCursor(y), std::max(0, r.max));
        sc.Frame(top.left + 2, top.top + 2, true);
        sc.Frame(top.left + 2, r.rect.bottom + 100, true);
        EXPECT_GE(bar->GetPos(), 0);
        EXPECT_LE(bar->GetPos(), r.max);
        // With a single position there is nowhere to go, so dragging must leave the slider where
        // it was.
        if (r.max == 0) {
            EXPECT_TRUE(SameRect(bar->m_SliderRect, top));
        }
        EXPECT_GE(bar->m_SliderRect.top, r.rect.top);
    }
}

// Adds a list to the screen and fills it with plain controls as rows. The default rectangle, 300
// high, holds six rows.
struct ListScreen : ScrollScreen {
    explicit ListScreen(int items, int w = 1024, int h = 768, RECT rect = RECT{100, 100, 500, 400}) : ScrollScreen(w, h) {
        list = new CListUI();
        list->Init(rect, &s);
        s.AddControl(list);
        for (int i = 0; i < items; ++i) list->AddControl(new CControl());
        list->Show();
    }
    int Top(int i) const { return list->GetItem(i)->m_Rect.top; }
    bool Shown(int i) const { return list->GetItem(i)->m_bVisible != 0; }
    // A frame with the cursor resting inside the list, not on an item.
    void Key(int code) {
        // Keys work only while the cursor is over the list, and rows start at (110, 106), so (102,
        // 102) takes keys without touching a row. The second frame releases the key, so that the
        // next call counts as a new press.
        Frame(102, 102, false, {code});
        Frame(102, 102, false);
    }
    CListUI* list;
};

// Six rows fit, so the seventh is the one that brings up the bar and narrows the rows.
TEST(UIList, RowsFitAndTheBarAppearsWithOneMore) {
    struct SRow {
        int screenW, screenH, items;
        bool bar;
        int rowRight;
    };
    const SRow rows[] = {
        {1024, 768, 6, false, 490},
        {1024, 768, 7, true, 430},  // bar {440, 110, 490, 390}: rows end 10 left of it
        {800, 600, 7, true, 455},   // half-size bar starts at 465
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.items);
        ListScreen ls(r.items, r.screenW, r.screenH);
        EXPECT_EQ(ls.list->m_iVisible, 6);
        EXPECT_EQ(ls.list->m_iGap, 12);  // (300 - 6 x 38) / 6
        EXPECT_EQ(ls.list->m_pScrollBar->m_bVisible != 0, r.bar);
        for (int i = 0; i < 6; ++i) {
            // Rows start half a gap, 6, below the list's top and repeat every 38 + 12 = 50 pixels.
            // The sixth runs from 356 to 394, inside the list's bottom at 400.
            EXPECT_EQ(ls.Top(i), 106 + 50 * i);
            EXPECT_EQ(ls.list->GetItem(i)->m_Rect.right, r.rowRight);
            EXPECT_EQ(ls.list->GetItem(i)->m_Rect.left, 110);
        }
        if (r.items == 7) {
            EXPECT_FALSE(ls.Shown(6));
        }
        EXPECT_EQ(ls.list->m_iSelected, 0);
        // The first item is selected without any input, and the highlight has to follow the
        // narrower row once the bar is shown.
        EXPECT_TRUE(SameRect(ls.list->m_SelectionRect, ls.list->GetItem(0)->m_Rect));
    }
}

// Item 7 must be shown in the last of six rows, so the first visible item becomes 7 - 5 = 2. The
// bar's position follows the selection, 7, and not the first visible item.
TEST(UIList, KeysMoveTheSelectionAndKeepItInView) {
    ListScreen ls(8);
    for (int i = 0; i < 7; ++i) ls.Key(208);
    EXPECT_EQ(ls.list->m_iSelected, 7);
    EXPECT_EQ(ls.list->m_iFirst, 2);
    EXPECT_TRUE(ls.Shown(7));
    EXPECT_FALSE(ls.Shown(1));
    EXPECT_EQ(ls.Top(7), 106 + 50 * 5);
    EXPECT_EQ(ls.list->m_pScrollBar->GetPos(), 7);
    ls.Key(208);  // Down on the last item keeps it
    EXPECT_EQ(ls.list->m_iSelected, 7);
    // Going up from 7 to 4 stays within the visible items 2 to 7, so the list does not scroll.
    for (int i = 0; i < 3; ++i) ls.Key(200);
    EXPECT_EQ(ls.list->m_iSelected, 4);
    EXPECT_EQ(ls.list->m_iFirst, 2);
    ls.list->m_iSelected = -1;  // Up without a selection selects the first item
    ls.Key(200);
    EXPECT_EQ(ls.list->m_iSelected, 0);
    EXPECT_EQ(ls.list->m_iFirst, 0);
    // With the cursor away from the list the keys do nothing.
    ls.Frame(900, 700, false, {208});
    ls.Frame(900, 700, false);
    EXPECT_EQ(ls.list->m_iSelected, 0);
}

// The selection changes on the press, before any release. Row 3 spans 256 to 294, so y 261 hits it
// and y 301 falls in the gap before row 4 at 306.
TEST(UIList, ClickSelectsTheRowUnderTheCursor) {
    ListScreen ls(8);
    ls.Frame(200, 106 + 50 * 3 + 5, false);
    ls.Frame(200, 106 + 50 * 3 + 5, true);
    EXPECT_EQ(ls.list->m_iSelected, 3);
    EXPECT_EQ(ls.list->m_pScrollBar->GetPos(), 3);
    ls.Frame(200, 106 + 50 * 3 + 45, false);  // the gap between rows
    ls.Frame(200, 106 + 50 * 3 + 45, true);
    EXPECT_EQ(ls.list->m_iSelected, 3);
}

// The step and its sound belong to the press. The release sends the arrow button's own click,
// which must not step or play again.
TEST(UIList, ArrowClickPlaysOnceAndMovesByOne) {
    ListScreen ls(8);
    // Created after the list is set up, so it holds only the sounds of the frames below.
    SoundLog sounds;
    const RECT down = ls.list->m_pScrollBar->m_DownRect;
    ls.Frame(down.left + 5, down.top + 5, false);
    ls.s.seen.clear();
    ls.Frame(down.left + 5, down.top + 5, true);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"SND_I_SCROLL"});
    EXPECT_EQ(ls.list->m_iSelected, 1);
    // The screen sees the down command twice for one press, yet the selection moves by one and a
    // single sound is played.
    const Seq expected = {{UICMD_BAR_DOWN, 0}, {UICMD_BAR_DOWN, 0}, {UICMD_LIST_SCROLLED, 0}};
    EXPECT_EQ(ls.s.BarCommands(), expected);
    ls.s.seen.clear();
    ls.Frame(down.left + 5, down.top + 5, false);  // the arrow button's own click
    EXPECT_NE(std::find(ls.s.seen.begin(), ls.s.seen.end(),
                        std::pair<std::uint32_t, std::intptr_t>{UICMD_BAR_DOWN_BUTTON, 0}),
              ls.s.seen.end());
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(ls.list->m_iSelected, 1);
}

// The bar runs from 110 to 390, so y 399 gives a rel of 257, past the drag track of 280 - 64 =
// 216, and the position is capped at 19. Six rows are visible, so the first one shown is 14.
TEST(UIList, DraggingTheSliderToTheBottomSelectsTheLast) {
    for (int width : {1024, 800}) {
        SCOPED_TRACE(width);
        ListScreen ls(20, width, 600);
        const RECT slider = ls.list->m_pScrollBar->m_SliderRect;
        ls.Frame(slider.left + 3, slider.top + 3, false);
        ls.Frame(slider.left + 3, slider.top + 3, true);
        ls.Frame(slider.left + 3, 399, true);
        EXPECT_EQ(ls.list->m_iSelected, 19);
        EXPECT_EQ(ls.list->m_iFirst, 14);
        EXPECT_TRUE(ls.Shown(19));
        EXPECT_EQ(ls.Top(19), 106 + 50 * 5);
        // At the last position the slider may touch the down arrow but not cover it.
        EXPECT_LE(ls.list->m_pScrollBar->m_SliderRect.bottom, ls.list->m_pScrollBar->m_DownRect.top);
        ls.Frame(slider.left + 3, 399, false);
    }
}

// Eight presses leave item 8 selected and the list scrolled to 3. Clearing has to reset both, or
// the new item would sit outside the visible rows.
TEST(UIList, ClearThenOneItemSelectsItInTheFirstRow) {
    ListScreen ls(9);
    for (int i = 0; i < 8; ++i) ls.Key(208);
    ls.list->Clear();
    EXPECT_EQ(ls.list->GetItemCount(), 0);
    EXPECT_EQ(ls.list->m_iSelected, -1);
    ls.list->AddControl(new CControl());
    EXPECT_EQ(ls.list->m_iSelected, 0);
    EXPECT_EQ(ls.list->m_iFirst, 0);
    EXPECT_TRUE(ls.Shown(0));
    EXPECT_EQ(ls.Top(0), 106);
    EXPECT_FALSE(ls.list->m_pScrollBar->m_bVisible);
}

// Removes the selected last row and then the new last one. The selection falls back from 7 to 5,
// and the bar's maximum is the item count less one.
TEST(UIList, RemovingTheLastRowsKeepsSelectionAndBarInRange) {
    ListScreen ls(8);
    for (int i = 0; i < 7; ++i) ls.Key(208);
    ls.list->Clear(7);
    ls.list->Clear(6);
    // An index of -1 or past the end removes nothing; in particular -1 is not a request to empty
    // the list, so six items remain.
    ls.list->Clear(-1);
    ls.list->Clear(99);
    EXPECT_EQ(ls.list->GetItemCount(), 6);
    EXPECT_EQ(ls.list->m_iSelected, 5);
    EXPECT_EQ(ls.list->m_pScrollBar->m_iMax, 5);
    ls.s.Render();
}

// A list 20 high cannot hold a 38-pixel row, so no row is visible and the gap has no row count to
// be divided by. Keys, a press and a draw must still return, as they must for a list without
// items.
TEST(UIList, ListLowerThanOneRowOrEmptyTakesInputSafely) {
    ListScreen tiny(3, 1024, 768, RECT{100, 100, 500, 120});
    EXPECT_EQ(tiny.list->m_iVisible, 0);
    tiny.Key(208);
    tiny.Key(200);
    tiny.Frame(200, 110, true);
    tiny.s.Render();
    ListScreen empty(0);
    empty.Key(208);
    empty.Frame(200, 110, true);
    empty.s.Render();
    EXPECT_EQ(empty.list->m_iSelected, -1);
}

// The list is drawn on its own, so the screen's fills are not in the record. The highlight must be
// its first fill, so that the rows come over it, and it covers exactly row 0, from 106 to 106 + 38
// = 144.
TEST(UIList, HighlightIsDrawnUnderTheRowsOverNothingElse) {
    ListScreen ls(3);
    ls.g.ClearAll();
    ls.list->Render();
    ASSERT_FALSE(ls.g.fills.empty());
    EXPECT_EQ(ls.g.fills.front(), (uitest::SFill{{110, 106, 490, 144}, 0x44FFFFFF}));
}

}  // namespace

namespace {

// A handler that empties the list from inside the list's own walk (a refill on click).
class CRefillScreen : public CScrollTestScreen {
public:
    // Replaces the rows while the list is still handling the click on one of them, so the walk
    // must cope with its current item being removed. The command is recorded first.
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        CScrollTestScreen::OnCommand(code, param);
        if (code == UICMD_CLICK && list && list->GetItemCount() > 0) {
            list->Clear();
            list->AddControl(new CControl());
        }
    }
    // Null while the screen's Init runs, which is why the handler checks it.
    CListUI* list = nullptr;
};

TEST(UIList, RefillFromAnItemsClickIsSafe) {
    FakeFrameClock clock(0.05f);
    KeyInput input;
    WidgetGraphic g;
    CRefillScreen s;
    s.Init(&g, &input);
    s.list = new CListUI();
    s.list->Init(RECT{100, 100, 500, 400}, &s);
    s.AddControl(s.list);
    for (int i = 0; i < 8; ++i) s.list->AddControl(new CControl());
    s.list->Show();
    // Hover, press and release at y 112, inside row 0. Drawing follows in the same frame, so a
    // stale row would be used at once.
    for (bool held : {false, true, false}) {
        input.Frame(200, 112, held);
        s.ProcessMessages();
        s.Render();
        clock.Tick();
    }
    // The list started with 8 items, so a count of 1 shows that the handler ran.
    EXPECT_EQ(s.list->GetItemCount(), 1);
    // Nothing removed during the walk may still be waiting for deletion after the last frame.
    EXPECT_EQ(UIPendingDeletes(), 0);
    EXPECT_EQ(s.list->m_iSelected, 0);
}

}  // namespace

namespace {

// The list's corner on screen is (200 + 10, 100 + 10) = (210, 110). Seven items bring up the bar,
// whose left edge at 550 ends the rows at 540.
TEST(UIList, ListInsideAnOffsetGroupPlacesRowsOnScreen) {
    ScrollScreen sc;
    auto* group = new CGroupControl();
    group->Init(RECT{200, 100, 700, 500}, &sc.s);
    sc.s.AddControl(group);
    auto* list = new CListUI();
    list->Init(RECT{10, 10, 410, 310}, &sc.s);  // relative to the group
    group->AddControl(list);
    for (int i = 0; i < 7; ++i) list->AddControl(new CControl());
    list->Show();
    EXPECT_TRUE(SameRect(list->GetItem(0)->GetRect(), RECT{220, 116, 540, 154}));  // bar at 550
    EXPECT_TRUE(SameRect(list->m_pScrollBar->m_Rect, RECT{550, 120, 600, 400}));
    EXPECT_TRUE(SameRect(list->m_pFrame->m_Rect, RECT{210, 110, 610, 410}));
    // The arrow sits two levels below the list, so this shows that the group's offset is added
    // once on the way down; a second time would put it at 750.
    EXPECT_TRUE(SameRect(list->m_pScrollBar->m_pUp->m_Rect, RECT{550, 120, 600, 150}));
}

}  // namespace
