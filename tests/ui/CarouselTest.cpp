// The carousel: its geometry, the selection by keys and presses, the arrows that only
// scroll, the marks of empty places and the model's turn.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::SoundLog;
using uitest::WidgetGraphic;

// Runs a carousel on a recording screen and checks where its items go, which one is selected and
// which part of the row is shown. Two values are followed throughout: the selected index and
// m_iFirstShown, the first item in view. Keys and SetCurSelect move the selection and pull the
// view after it, while the arrow buttons move the view and leave the selection alone. AddCarousel
// builds the row, Click and Frame feed the mouse, and the geometry test supplies the pixel places
// the others rely on.
struct CarouselScreen {
    CarouselScreen() : clock(0.05f) { s.Init(&g, &input); }
    void Frame(int x, int y, bool left) {
        input.Frame(x, y, left);
        s.ProcessMessages();
        clock.Tick();
    }
    void Click(int x, int y) {
        Frame(x, y, false);
        Frame(x, y, true);
        Frame(x, y, false);
        for (int i = 0; i < 8; ++i) clock.Tick();
    }
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    CScreenUI s;
};

// 635 x 110 at (100, 300): item area {130, 300, 710, 410}, boxes of 110, 5 places.
CControlListUI* AddCarousel(CarouselScreen& sc, int items, int visible = 5) {
    auto* c = new CControlListUI();
    c->Init(RECT{100, 300, 735, 410}, &sc.s);
    c->SetVisibleCount(visible);
    sc.s.AddControl(c);
    // The items come with empty rectangles, since the carousel gives them their places. Their ids
    // start at 500.
    for (int i = 0; i < items; ++i) {
        auto* item = new CControlListItemUI();
        item->Init(RECT{0, 0, 0, 0}, &sc.s, static_cast<std::uint16_t>(500 + i));
        c->AddItemControl(item);
    }
    return c;
}

// Counts the draws of one 130 x 40 piece of the texture, used both for unselected items and for
// empty places. Texture, source and kind must all match.
int Flecks(const WidgetGraphic& g) {
    int n = 0;
    for (const auto& d : g.draws)
        if (d.texture == "TEX_MENU_ELEMENTS" && SameRect(d.source, RECT{0, 188, 130, 228}) && d.kind == 6) ++n;
    return n;
}

// Five boxes leave six gaps, counting both ends, so a place is 110 + 5 = 115 wide. The area of 580
// cannot hold six boxes, which would need 660, so that request is refused.
TEST(UICarousel, GeometryOfTheStandardRow) {
    CarouselScreen sc;
    CControlListUI* c = AddCarousel(sc, 7);
    EXPECT_TRUE(SameRect(c->m_ItemArea, RECT{130, 300, 710, 410}));
    EXPECT_EQ(c->m_iItemWidth, 110);
    EXPECT_EQ(c->m_iSpacing, 5);  // (580 - 550) / 6
    EXPECT_EQ(c->m_iVisibleCount, 5);
    c->SetVisibleCount(6);  // more than fit: unchanged
    EXPECT_EQ(c->m_iVisibleCount, 5);
    c->SetVisibleCount(2);
    EXPECT_EQ(c->m_iSpacing, (580 - 220) / 3);
    c->SetVisibleCount(5);
    // Places the items again after the changes of the visible count, before their rectangles are
    // read.
    c->RefreshList();
    for (int k = 0; k < 7; ++k) {
        // Item 0 starts at 130 + 7 = 137 and item 4 at 597, which ends at 707, inside the area's
        // edge of 710. Items 5 and 6 are just hidden; their rectangles are not looked at.
        const int left = 130 + k * 115 + 7;
        EXPECT_EQ(c->GetItem(k)->m_bVisible, k < 5 ? 1 : 0) << k;
        if (k < 5) {
            EXPECT_TRUE(SameRect(c->GetItem(k)->m_Rect, RECT{left, 300, left + 110, 410})) << k;
        }
    }
    EXPECT_TRUE(c->m_pLeft->m_bVisible && c->m_pRight->m_bVisible);
    EXPECT_TRUE(SameRect(c->m_pLeft->m_Rect, RECT{100, 300, 130, 410}));
    EXPECT_TRUE(SameRect(c->m_pRight->m_Rect, RECT{710, 300, 735, 410}));
    // The right arrow is the left one's picture mirrored left to right.
    EXPECT_EQ(c->m_pRight->m_iMirror, 1);
    EXPECT_EQ(c->GetItem(7), nullptr);
    EXPECT_EQ(c->GetItem(-1), nullptr);
}

// With no more items than places there is nothing to scroll, so both arrows go. The selected item
// has no fleck, which leaves two for the items and two for the empty places.
TEST(UICarousel, FewItemsHideTheArrowsAndDrawPlaceholders) {
    CarouselScreen sc;
    CControlListUI* c = AddCarousel(sc, 3);
    EXPECT_FALSE(c->m_pLeft->m_bVisible || c->m_pRight->m_bVisible);
    c->SetCurSelect(0);
    sc.g.ClearAll();
    c->Render();
    EXPECT_EQ(Flecks(sc.g), 2 + 2);  // two unselected items and two empty places
    // The empty places' flecks sit in places 3 and 4.
    int placeholders = 0;
    // The width of 112 tells an empty place's fleck from an item's. The first one expected starts
    // at 130 + 3 * 115 + 5 = 480, the second at 595.
    for (const auto& d : sc.g.draws)
        if (d.kind == 6 && d.dest.right - d.dest.left == 112) {
            const int x = 130 + (3 + placeholders) * 115 + 5;
            EXPECT_TRUE(SameRect(d.dest, RECT{x, 300, x + 112, 340}));
            ++placeholders;
        }
    EXPECT_EQ(placeholders, 2);

    CarouselScreen empty;
    CControlListUI* e = AddCarousel(empty, 0);
    EXPECT_EQ(e->m_bEnabled, 0);
    EXPECT_FALSE(e->m_pLeft->m_bVisible || e->m_pRight->m_bVisible);
    // With no items, neither a key nor a direct selection may leave -1.
    e->OnRight();
    e->SetCurSelect(3);
    EXPECT_EQ(e->GetCurSelect(), -1);
    EXPECT_EQ(e->GetCurrentItem(), nullptr);
}

// Eight items with five in view, so the first shown runs from 0 to 3. Selecting item 5 needs first
// = 5 - 4 = 1; index 99 is cut to 7, which gives 3. The selection stops at both ends and does not
// wrap.
TEST(UICarousel, KeysMoveTheSelectionAndKeepItInView) {
    struct SRow {
        const char* name;
        int start;  // -1: nothing selected
        int action;  // 0 left, 1 right, 2 SetCurSelect(99)
        int sel, first;
    };
    const std::vector<SRow> rows = {
        {"right from nothing", -1, 1, 0, 0},
        {"left on item 0", 0, 0, 0, 0},
        {"right on the last", 7, 1, 7, 3},
        {"right into hiding", 4, 1, 5, 1},
        {"select past the end", 0, 2, 7, 3},
        {"left out of view", 3, 0, 2, 2},
    };
    for (const SRow& r : rows) {
        CarouselScreen sc;
        CControlListUI* c = AddCarousel(sc, 8);
        if (r.start >= 0) c->SetCurSelect(r.start);
        // Selecting item 3 leaves the view at 0, so the view is moved by hand to make item 3 the
        // leftmost. The step to item 2 must then pull the view back to 2.
        if (r.name == std::string("left out of view")) c->m_iFirstShown = 3, c->RefreshList();
        if (r.action == 0) c->OnLeft();
        else if (r.action == 1) c->OnRight();
        else c->SetCurSelect(99);
        EXPECT_EQ(c->GetCurSelect(), r.sel) << r.name;
        EXPECT_EQ(c->m_iFirstShown, r.first) << r.name;
    }
}

// Seven items less five in view allow two steps, so three clicks go 0, 1, 2, 2.
TEST(UICarousel, ArrowsOnlyScrollAndAlwaysSound) {
    CarouselScreen sc;
    CControlListUI* c = AddCarousel(sc, 7);
    c->SetCurSelect(1);
    SoundLog sounds;
    const RECT right = c->m_pRight->m_Rect;
    for (int i = 0; i < 3; ++i) sc.Click(right.left + 5, right.top + 50);
    EXPECT_EQ(c->m_iFirstShown, 2);  // stopped at count - visible
    EXPECT_EQ(c->GetCurSelect(), 1);
    int scrolls = 0;
    // Counts just the scroll sound, so other sounds the clicks may cause do not disturb the
    // result.
    for (const std::string& s : sounds.played) scrolls += s == "SND_I_SCROLL";
    EXPECT_EQ(scrolls, 3);  // the third click, already at the end, sounds too
    EXPECT_EQ(c->GetItem(1)->m_bVisible, 0);  // the selection may leave the view
}

// The selection changes on the press, and the sound goes with a change of selection, not with each
// click.
TEST(UICarousel, PressSelectsOnceWithOneSound) {
    CarouselScreen sc;
    CControlListUI* c = AddCarousel(sc, 4);
    c->SetCurSelect(0);
    SoundLog sounds;
    const RECT r2 = c->GetItem(2)->m_Rect;
    sc.Frame(r2.left + 10, r2.top + 10, false);
    sc.Frame(r2.left + 10, r2.top + 10, true);
    EXPECT_EQ(c->GetCurSelect(), 2);  // on the press, not the release
    EXPECT_FALSE(c->GetItem(0)->m_bSelected);
    sc.Frame(r2.left + 10, r2.top + 10, false);
    // Lets time pass, so that the next click is not taken as the second half of a double click.
    for (int i = 0; i < 8; ++i) sc.clock.Tick();
    sc.Click(r2.left + 10, r2.top + 10);  // the selected one again: silent
    int race = 0;
    for (const std::string& s : sounds.played) race += s == "SND_I_RACE";
    EXPECT_EQ(race, 1);
    EXPECT_EQ(c->GetCurSelect(), 2);
    // x is 132 here and item 0 starts at 137, so the click lands inside the item area but on no
    // item.
    sc.Click(c->m_ItemArea.left + 2, r2.top + 10);  // the gap before item 0: nothing
    EXPECT_EQ(c->GetCurSelect(), 2);
}

// The selected model turns by the full step, the others by half of it: 1 + 0.5 / 2 = 1.25. Passing
// a full turn keeps the remainder, so -0.1 + 0.3 gives 0.2 with no visible jump.
TEST(UICarousel, ModelTurnWrapsAtAFullTurn) {
    CControlListItemUI item;
    const float turn = 2.0f * std::numbers::pi_v<float>;
    item.m_bSelected = true;
    item.m_fAngle = turn - 0.1f;
    item.AdvanceAngle(0.3f);
    EXPECT_NEAR(item.m_fAngle, 0.2f, 1e-4f);  // keeps turning, not reset to 0 nor left growing
    item.m_bSelected = false;
    item.m_fAngle = 1.0f;
    item.AdvanceAngle(0.5f);
    EXPECT_NEAR(item.m_fAngle, 1.25f, 1e-5f);
    // Adds about 50 radians, some eight turns, to show that the angle stays in range over many
    // wraps.
    for (int i = 0; i < 1000; ++i) item.AdvanceAngle(0.1f);
    EXPECT_LT(item.m_fAngle, turn);
    EXPECT_GE(item.m_fAngle, 0.0f);
}

}  // namespace
