// The legacy control list (layout, capacity, filters, drops), the race menu's panels and the
// race menu's pages and results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy_menus/ControlList.h"
#include "legacy_menus/RaceMenu.h"
#include "tests/legacy_menus/LegacyKit.h"
#include "ui/toolkit/UISound.h"

using legacytest::ImageGraphic;
using legacytest::Same;

namespace {

// Checks the legacy list, the race panels and the race menu by calling them directly and reading
// back their fields. A ListScene joins a root control to a fake clock, graphic and input;
// input.Frame places the pointer for the ProcessMessages or OnDragDrop call that follows, and
// clock.Tick moves time on. PageUI plays the owner of the current page: a drop on one of that
// page's controls comes back through OnCommand and is kept for the test to read. The race menu
// test builds its own clock and input and feeds the menu through global links.
class PageUI : public CUI, public ILegacyPageOwner {
public:
    IGroupControl* GetCurrentPageGroup() override { return page; }
    // The drop code carries the target control's address in its integer parameter, so it is cast
    // back before being stored. The command still goes on to CUI, so recording it does not replace
    // the base handling.
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        if (code == LEGACY_ITEM_DROPPED) drops.push_back(reinterpret_cast<IControl*>(param));
        CUI::OnCommand(code, param);
    }
    // Null until a test sets it, which only the drop test does.
    IGroupControl* page = nullptr;
    std::vector<IControl*> drops;
};

struct ListScene {
    // The root covers 1024 x 768 from the origin, so the rectangles of its direct children read as
    // screen coordinates.
    ListScene() : clock(0.05f) {
        ui.Init(&g, &input);
        root = new CGroupControl();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
    }
    // Makes one item per entry of bits, the entry being that item's filter mask. The 10 x 10
    // rectangle does not last, since the list lays its items out itself. Names run from ITEM_0
    // because the count is read before the item is added.
    CControlList* MakeList(RECT r, std::vector<std::uint16_t> bits) {
        auto* list = new CControlList();
        list->Init(r, &ui);
        root->AddControl(list);
        for (std::uint16_t b : bits) {
            auto* item = new CControlListItem();
            item->Init(RECT{0, 0, 10, 10}, "", 0, b);
            item->m_Name.SetText(("ITEM_" + std::to_string(list->m_iItemCount)).c_str());
            list->AddControl(item);
        }
        return list;
    }
    uitest::FakeFrameClock clock;
    ImageGraphic g;
    uitest::FakeInput input;
    // Declared after g and input, whose addresses it holds, so it is destroyed before them.
    PageUI ui;
    CGroupControl* root;
};

}  // namespace

TEST(LegacyControlList, LayoutFromTheArea) {
    ListScene s;
    // Items 73 square; area 260 wide: three places, gap (260 - 219 - 2) / 2 = 19.
    CControlList* list = s.MakeList(RECT{100, 50, 400, 141}, {1, 1, 1, 1, 1});
    EXPECT_EQ(list->m_iCapacity, 3);
    EXPECT_EQ(list->m_iGap, 19);
    // Five items less three places leave two scroll steps.
    EXPECT_EQ(list->m_pScroll->m_iRange, 2);
    EXPECT_TRUE(Same(list->m_pScroll->m_Rect, RECT{119, 124, 380, 141}));
    EXPECT_TRUE(Same(list->m_pRight->m_Rect, RECT{384, 50, 400, 141}));
    const auto items = list->Items();
    // Each left edge is one item and one gap after the last: 121 + 73 + 19 = 213, then 305.
    const int xs[] = {121, 213, 305};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i]->m_bVisible != 0, i < 3) << i;
        if (i < 3) {
            EXPECT_TRUE(Same(items[i]->m_Rect, RECT{xs[i], 51, xs[i] + 73, 124})) << i;
        }
    }
    // Two calls bring the first visible item to 2, the end of the scroll range, and the third must
    // leave it there. The places then hold items 2, 3 and 4.
    list->OnScrollRight();
    list->OnScrollRight();
    list->OnScrollRight();  // stops at the last full page
    EXPECT_EQ(list->m_iFirstVisible, 2);
    EXPECT_FALSE(items[1]->m_bVisible);
    EXPECT_TRUE(items[4]->m_bVisible);

    // Room for one item only: no gap to divide.
    CControlList* narrow = s.MakeList(RECT{0, 300, 120, 391}, {1, 1});
    // The wide list divides its spare room by 3 - 1 = 2 gaps; with one place that divisor would be
    // 0, so the gap has to be settled without dividing.
    EXPECT_EQ(narrow->m_iCapacity, 1);
    EXPECT_EQ(narrow->m_iGap, 0);

    // Removing every item leaves no stale count behind; an empty list is disabled.
    list->RemoveAllControls();
    EXPECT_EQ(list->m_iItemCount, 0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_FALSE(list->m_bEnabled);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
}

TEST(LegacyControlList, FiltersSelectionAndButtons) {
    ListScene s;
    CControlList* list = s.MakeList(RECT{0, 0, 500, 91}, {1, 2, 1, 4, 3});
    const auto items = list->Items();
    // Two items are marked selected directly, giving SetFilter a surplus selection to clear.
    items[0]->m_iSelected = 1;
    items[2]->m_iSelected = 1;
    CMenuButton* buttons[16];
    for (int i = 0; i < 16; ++i) {
        buttons[i] = new CMenuButton();
        buttons[i]->Init(RECT{10 + 20 * i, 200, 28 + 20 * i, 218}, "", 0, 0xF000);
        // Tags cycle through 1, 2 and 4, so button 0 stands for filter 1 and button 1 for filter
        // 2.
        buttons[i]->m_iTag = 1 << (i % 3);
        s.root->AddControl(buttons[i]);
    }
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(list->AddFilterButton(buttons[i]));
    EXPECT_FALSE(list->AddFilterButton(buttons[15]));  // a sixteenth is refused
    EXPECT_EQ(list->m_iFilterCount, 15);

    // An item matches when its mask shares a bit with the filter: masks 1 and 3 pass filter 1,
    // masks 2 and 4 do not.
    list->SetFilter(1, false);
    EXPECT_EQ(list->GetCount(), 3);  // bits 1, 1 and 3
    EXPECT_EQ(items[0]->m_iSelected, 1);
    EXPECT_EQ(items[2]->m_iSelected, 0);  // one selection among the matching items
    EXPECT_FALSE(items[1]->m_bVisible);
    EXPECT_TRUE(items[4]->m_bVisible);
    EXPECT_TRUE(buttons[0]->m_bActive);
    EXPECT_FALSE(buttons[1]->m_bActive);
    // Reading the flag also clears it; otherwise the check after the repeated SetFilter would
    // still see this change.
    EXPECT_TRUE(list->TakeChanged());
    list->SetFilter(1, false);  // the same filter, not forced: nothing
    EXPECT_FALSE(list->TakeChanged());
    // The index counts matching items only, here items 0, 2 and 4, so 7 is brought down to 2 and
    // lands on item 4.
    list->SelectIndex(7);  // past the end: the last matching item
    EXPECT_EQ(list->GetSelectedItem(), items[4]);
    EXPECT_EQ(list->GetSelectedIndex(), 2);

    // A filter button clicked with its own tag already set is silent.
    std::vector<std::string> sounds;
    SetUISoundHook([&](EUISoundRequest r, const SNameID& id) {
        if (r == EUISoundRequest::Play) sounds.push_back(id.GetText());
    });
    // x = 15 is on button 0 (10 to 28), whose tag is the current filter; x = 35 is on button 1 (30
    // to 48). The frame with the mouse button up between them makes the second press a new click.
    s.input.Frame(15, 205, true);
    list->ProcessMessages();
    s.input.Frame(35, 205, false);
    list->ProcessMessages();
    s.input.Frame(35, 205, true);
    list->ProcessMessages();
    // The hook refers to the local vector, so it must be gone before the test returns.
    SetUISoundHook(nullptr);
    EXPECT_EQ(sounds, std::vector<std::string>{"SND_I_FOLDER_MIN"});
    EXPECT_EQ(list->GetFilter(), 2u);

    list->SetFilter(8, false);  // nothing matches
    EXPECT_EQ(list->GetCount(), 0);
    for (auto* item : items) EXPECT_FALSE(item->m_bVisible);
    list->ShowElement(SNameID("NO_SUCH"), true);
    EXPECT_EQ(list->GetFilter(), 8u);
}

TEST(LegacyControlList, DropOnAPageTargetReportsIt) {
    ListScene s;
    CControlList* list = s.MakeList(RECT{0, 0, 500, 91}, {1, 1});
    auto* page = new CGroupControl();
    page->Init(RECT{0, 300, 400, 500}, &s.ui);
    s.root->AddControl(page);
    auto* target = new CControl();
    // The rectangle is relative to the page at (0, 300), so on the screen the target spans (50,
    // 350) to (150, 450) and the pointer at (100, 400) hits it.
    target->Init(RECT{50, 50, 150, 150}, &s.ui);
    target->m_bWidgetState1 = 1;  // takes drops
    page->AddControl(target);
    s.ui.page = page;
    CControlListItem* item = list->Items()[0];
    s.input.Frame(100, 400, false);
    item->OnDragDrop();
    ASSERT_EQ(s.ui.drops.size(), 1u);
    EXPECT_EQ(s.ui.drops[0], target);
    s.input.Frame(300, 600, false);  // nowhere: the item becomes the hovered control
    item->OnDragDrop();
    EXPECT_EQ(s.ui.drops.size(), 1u);
    EXPECT_EQ(s.ui.m_pHovered, item);
}

TEST(LegacyRacePanels, LinesAndScale) {
    ListScene s;
    auto* lines = new CLinesList();
    lines->Init(100, 100, 300, 200, &s.ui);
    s.root->AddControl(lines);
    lines->AddLine("a", 50, 100);
    lines->AddLine("b", 5, 0);
    lines->AddLine("c", 300, 100);
    // The tops step by 24 and then 25 pixels, so a fixed whole-pixel line height would not give
    // these positions.
    EXPECT_EQ(lines->m_Lines[0].rect.top, 101);
    EXPECT_EQ(lines->m_Lines[1].rect.top, 125);
    EXPECT_EQ(lines->m_Lines[2].rect.top, 150);
    s.g.Reset();
    lines->Render();
    // Frame (4), then per line: black, bar.
    ASSERT_EQ(s.g.fills.size(), 10u);
    EXPECT_TRUE(Same(s.g.fills[5].rect, RECT{103, 103, 200, 119}));  // half of 198 - 4 = 97
    EXPECT_TRUE(Same(s.g.fills[7].rect, RECT{103, 127, 297, 143}));  // maximum 0: full width
    // A value of 300 out of 100 is not clamped: 194 * 3 = 582 pixels, far past the right edge.
    EXPECT_EQ(s.g.fills[9].rect.right, 103 + 582);                   // beyond the line

    auto* panel = new CEnemyGliderInfo();
    panel->Init(RECT{600, 300, 800, 500}, &s.ui);
    s.root->AddControl(panel);
    // Forty frames of 0.05 s give the panel two seconds under the pointer. Without the Tick no
    // time would pass between frames.
    for (int i = 0; i < 40; ++i) {
        s.input.Frame(700, 400, false);
        panel->ProcessMessages();
        s.clock.Tick();
    }
    // Exact comparison holds only if the scale stops on its limit instead of drifting close to it.
    EXPECT_EQ(panel->m_fScale, 0.5f);
    EXPECT_TRUE(Same(panel->m_ModelRect, RECT{700, 310, 790, 400}));
    EXPECT_TRUE(panel->m_pText->m_bVisible);
    for (int i = 0; i < 40; ++i) {
        s.input.Frame(10, 10, false);
        panel->ProcessMessages();
        s.clock.Tick();
    }
    EXPECT_EQ(panel->m_fScale, 1.0f);
    EXPECT_FALSE(panel->m_pText->m_bVisible);
}

TEST(LegacyRaceMenu, PagesAndResults) {
    std::vector<std::string> started;
    SLegacyRaceLinks links;
    links.stageConfigs = [] { return std::vector<std::string>{"CFG_A", "CFG_B"}; };
    links.setStartConfig = [&](const std::string& id) { started.push_back(id); };
    // The links must be in place before Init, which fills the glider list from stageConfigs.
    SetLegacyRaceLinks(links);
    uitest::FakeFrameClock clock(0.02f);
    ImageGraphic g;
    uitest::FakeInput input;
    {
        CRaceMenu menu;
        menu.Init(&g, &input);
        EXPECT_TRUE(menu.m_pTracks->m_bVisible);
        EXPECT_FALSE(menu.m_pStageGliders->m_bVisible);
        EXPECT_EQ(menu.m_pStageGliders->m_iItemCount, 2);
        menu.OnCommand(10101, 0);
        EXPECT_FALSE(menu.m_pTracks->m_bVisible);
        EXPECT_TRUE(menu.m_pStageGliders->m_bVisible);
        EXPECT_TRUE(menu.m_pLeave->m_bVisible);
        menu.OnCommand(20100, 0);  // nothing selected: nothing taken
        EXPECT_TRUE(started.empty());
        menu.m_pStageGliders->SelectIndex(1);
        menu.OnCommand(20100, 0);
        EXPECT_STREQ(menu.m_pConfigPanel->m_ConfigId.GetText(), "CFG_B");
        EXPECT_TRUE(started.empty());  // no configuration table: the field keeps its id
        input.Frame(0, 0, false);
        menu.ProcessMessages();
        menu.Render();
        menu.OnCommand(10103, 0);
        EXPECT_EQ(menu.GetResult(), LEGACY_RESULT_START_RACE);
    }
    {
        CRaceMenu menu;
        menu.Init(&g, &input);
        menu.OnCommand(10102, 0);
        EXPECT_TRUE(menu.IsDone());
        EXPECT_EQ(menu.GetResult(), 1006);
    }
    // setStartConfig refers to the local started vector, so the global links are emptied before it
    // goes away.
    SetLegacyRaceLinks(SLegacyRaceLinks{});
}
