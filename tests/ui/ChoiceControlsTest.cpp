// The slider and the drop-down list driven by frame scripts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/UITestKit.h"
#include "ui/toolkit/ChoiceControls.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;
using uitest::RecordingGraphic;

// Runs sliders and drop-down lists through whole frames of a small UI and checks their values,
// sounds and commands. ChoiceScreen holds the fake clock, mouse and graphic, a root group for the
// controls and the list of sounds; each Frame handles the messages, renders and lets enough time
// pass to keep clicks apart. This UI class records the commands outside 0xF00 to 0xF20, so the
// tests see just those that controls send under their own ids. ComboScreen starts from there with
// a list already open, and its tests go on by choosing a row or clicking elsewhere.
class CChoiceTestUI : public CUI {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        if (code < 0xF00 || code > 0xF20) seen.emplace_back(code, param);
        CUI::OnCommand(code, param);
    }
    std::vector<std::pair<std::uint32_t, std::intptr_t>> seen;
};

struct ChoiceScreen {
    ChoiceScreen() : clock(0.1f) {
        ui.Init(&g, &input);
        root = new CGroupControl();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
        // The hook is global and captures this object, so it must not outlive it.
        SetUISoundHook([this](EUISoundRequest, const SNameID& key) { sounds.emplace_back(key.GetText()); });
    }
    // The destructor's body runs before the members are destroyed, so the hook is gone while the
    // list it writes to still exists.
    ~ChoiceScreen() { SetUISoundHook(nullptr); }
    void Frame(int x, int y, bool left) {
        input.Frame(x, y, left);
        ui.ProcessMessages();
        ui.Render();
        clock.Tick();
        clock.Tick();
        clock.Tick();  // no double clicks between the script's clicks
    }
    FakeFrameClock clock;
    FakeInput input;
    RecordingGraphic g;
    CChoiceTestUI ui;
    CGroupControl* root;
    std::vector<std::string> sounds;
};

// Ten steps between 0 and 100 make eleven positions, and 200 pixels of travel over ten steps give
// 20 each. Dragging beyond either end stops at that end's value.
TEST(UITrackBar, ZeroToHundredByTenHasElevenPositionsAndStopsAtTheEnds) {
    ChoiceScreen s;
    auto* bar = new CTrackBar();
    bar->Init(100, 100, 317, 120, 0, 100, 10);  // 200 pixels of travel: 20 a step
    bar->m_iCommandId = 555;
    s.root->AddControl(bar);
    EXPECT_EQ(bar->m_iStepCount, 11);
    EXPECT_DOUBLE_EQ(bar->m_dPixelsPerStep, 20.0);
    s.Frame(110, 110, false);
    s.Frame(110, 110, true);
    s.Frame(110, 110, false);  // click
    s.Frame(110, 110, true);   // held: drags
    s.Frame(600, 110, true);   // far past the right end
    EXPECT_EQ(bar->m_iPosition, 10);
    EXPECT_EQ(bar->GetValue(), 100);
    ASSERT_FALSE(s.ui.seen.empty());
    // The parameter is the slider's own address, not its value; the receiver asks the control for
    // that.
    EXPECT_EQ(s.ui.seen.back(), (std::pair<std::uint32_t, std::intptr_t>{555, reinterpret_cast<std::intptr_t>(bar)}));
    s.Frame(0, 110, true);
    EXPECT_EQ(bar->GetValue(), 0);
    s.Frame(0, 110, false);
    EXPECT_EQ(bar->m_bTrackDragging, 0);
    CTrackBar zero;
    // Equal limits and a step of 0 still leave one position.
    zero.Init(0, 0, 100, 20, 5, 5, 0);  // no range, no step: no division by zero
    EXPECT_EQ(zero.m_iStepCount, 1);
}

// Opens a list of three rows with "mid" chosen. The rows are 10 pixels high below the box: row 0
// covers 110 to 120, row 1 to 130 and row 2 to 140.
struct ComboScreen : ChoiceScreen {
    ComboScreen() {
        combo = new CComboBox();
        combo->Init(RECT{100, 100, 300, 110}, "", 777);
        for (const char* t : {"low", "mid", "high"}) combo->AddString(t);
        combo->SetCurSel(1);
        root->AddControl(combo);
        Frame(150, 105, false);  // hover; measures the item height (10)
        Frame(150, 105, true);
        Frame(150, 105, false);  // click: opens
        // Forgets the sounds and commands of the opening, so that a test can compare the whole
        // lists with what it caused itself.
        sounds.clear();
        ui.seen.clear();
    }
    CComboBox* combo;
};

// The cursor goes straight outside without crossing a row, so the choice stays at 1. The list
// closes with its own sound and sends no command.
TEST(UIComboBox, ReleasingOutsideKeepsTheChoice) {
    ComboScreen s;
    ASSERT_TRUE(s.combo->m_bDropped);
    s.Frame(600, 600, true);
    s.Frame(600, 600, false);
    EXPECT_FALSE(s.combo->m_bDropped);
    EXPECT_EQ(s.combo->GetCurSel(), 1);
    EXPECT_EQ(s.sounds, (std::vector<std::string>{"SND_I_MOVE"}));
    EXPECT_TRUE(s.ui.seen.empty());
    EXPECT_EQ(s.combo->m_Rect.bottom, 110);
}

TEST(UIComboBox, ChoosingAnotherItemSendsIdWithIndex) {
    ComboScreen s;
    s.Frame(150, 135, false);  // over the third row: (135 - 100) / 10 - 1 = 2
    // The choice already follows the cursor before any press; the command with the index is sent
    // once, by the click.
    EXPECT_EQ(s.combo->GetCurSel(), 2);
    s.Frame(150, 135, true);
    s.Frame(150, 135, false);
    EXPECT_FALSE(s.combo->m_bDropped);
    EXPECT_EQ(s.ui.seen, (std::vector<std::pair<std::uint32_t, std::intptr_t>>{{777, 2}}));
    EXPECT_EQ(s.sounds, (std::vector<std::string>{"SND_I_RACE"}));
    EXPECT_STREQ(s.combo->GetText().GetBuffer(), "high");
    // Three items allow 0 to 2, so 3 is the first index out of range.
    s.combo->SetCurSel(3);  // the count: ignored
    EXPECT_EQ(s.combo->GetCurSel(), 2);
}

// The point at y = 135 lies in row 2 and also on the slider, which covers 128 to 142. The open
// list has to take the whole click, although the slider was added after it.
TEST(UIComboBox, AnOpenListTakesTheClickOverTheControlBeneathIt) {
    ComboScreen s;
    ASSERT_TRUE(s.combo->m_bDropped);
    // A slider under the third row, later in the controls' order.
    auto* bar = new CTrackBar();
    bar->Init(100, 128, 300, 142, 0, 100, 10);
    bar->m_iCommandId = 555;
    s.root->AddControl(bar);
    const int before = bar->m_iPosition;
    s.Frame(150, 135, false);
    s.Frame(150, 135, true);
    s.Frame(150, 135, false);
    EXPECT_FALSE(s.combo->m_bDropped);
    EXPECT_EQ(s.combo->GetCurSel(), 2);
    EXPECT_EQ(bar->m_iPosition, before);
    EXPECT_EQ(bar->m_bTrackDragging, 0);
    // The exact comparison also shows that the slider's 555 was not sent.
    EXPECT_EQ(s.ui.seen, (std::vector<std::pair<std::uint32_t, std::intptr_t>>{{777, 2}}));
}

// The texts share a limited store that takes one text of 40000 characters but not two. A refused
// text leaves the count as it was.
TEST(UIComboBox, ItemTextsRefuseBeyondTheirCapacity) {
    CComboBox c;
    c.Init(RECT{0, 0, 10, 10}, "", 1);
    const std::string big(40000, 'x');
    EXPECT_TRUE(c.AddString(big.c_str()));
    EXPECT_FALSE(c.AddString(big.c_str()));
    EXPECT_EQ(c.GetCount(), 1);
}

}  // namespace

// An open list over the row below (the option rows of a settings frame): its items there are
// still its own.
TEST(UIComboBox, AnOpenListOverTheNextRowKeepsItsItems) {
    // The upper list starts on its last item, so that a choice of item 0 shows as a change.
    ChoiceScreen s;
    auto* upper = new CComboBox();
    upper->Init(RECT{100, 100, 300, 110}, "", 777);
    for (const char* t : {"1", "2", "3"}) upper->AddString(t);
    upper->SetCurSel(2);
    s.root->AddControl(upper);
    auto* lower = new CComboBox();
    lower->Init(RECT{100, 112, 300, 122}, "", 778);
    for (const char* t : {"a", "b"}) lower->AddString(t);
    s.root->AddControl(lower);
    s.Frame(150, 105, false);
    s.Frame(150, 105, true);
    s.Frame(150, 105, false);  // opens the upper list over the lower row
    ASSERT_TRUE(upper->m_bDropped);
    // y = 115 is row 0 of the open list, (115 - 100) / 10 - 1 = 0, and also inside the lower box
    // at 112 to 122. The upper list must get the click, and the lower one must not open.
    s.Frame(150, 115, false);
    s.Frame(150, 115, true);
    s.Frame(150, 115, false);
    EXPECT_FALSE(upper->m_bDropped);
    EXPECT_FALSE(lower->m_bDropped);
    EXPECT_EQ(upper->GetCurSel(), 0);
}
