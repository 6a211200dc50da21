// The legacy small controls: the cargo bar, picture states, the small field's keys, the option
// and ratio bars, the number spinner, the colour selector and the model tile.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "legacy_menus/SmallControls.h"
#include "tests/legacy_menus/LegacyKit.h"
#include "ui/toolkit/UI.h"

using legacytest::ImageGraphic;
using legacytest::Same;

namespace {

// Keeps the command codes that reach the root so a test can count them afterwards. It drops the
// parameter and does not call the base handler.
class SmallRecordingGroup : public CGroupControl {
public:
    void OnCommand(std::uint32_t code, UICommandParam) override {
        // Skips the codes 0xF00 to 0xF1F, both ends included, so an empty list means that nothing
        // outside that range arrived.
        if (code < 0xF00 || code > 0xF1F) codes.push_back(code);
    }
    std::vector<std::uint32_t> codes;
};

// The clock is the first member, so it is set up before the interface and destroyed after it. Time
// moves only when Keys or Mouse ticks it; a direct Render or ProcessMessages call leaves it
// standing.
struct SmallScene {
    SmallScene() : clock(0.02f) {
        ui.Init(&g, &input);
        root = new SmallRecordingGroup();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
    }
    // All keys of one call fall in the same frame, which is how a test holds a modifier with
    // another key. Separate presses need separate calls.
    void Keys(std::vector<int> keys) {
        input.Frame(0, 0, false);
        for (int k : keys) {
            input.PressKey(k);
            input.AddKeyEvent(k);
        }
        ui.ProcessMessages();
        clock.Tick();
    }
    // One call is one frame with the button in the given state, so a full click takes a frame with
    // it up, one with it down and one with it up again.
    void Mouse(int x, int y, bool left) {
        input.Frame(x, y, left);
        ui.ProcessMessages();
        clock.Tick();
    }
    uitest::FakeFrameClock clock;
    ImageGraphic g;
    uitest::FakeInput input;
    CUI ui;
    SmallRecordingGroup* root;
};

}  // namespace

TEST(LegacySmallControls, CargoBarAndPictures) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float goods, maximum;
        int length;
    } rows[] = {{25, 50, 26}, {50, 50, 52}, {60, 50, 52}, {-5, 50, 52}, {10, 0, 52}, {0, 0, 52}, {inf, 10, 52}, {0, 50, 0}};
    // The full length is 52, so 25 of 50 gives 26. A share above one is held at 52, and a negative
    // amount, a zero maximum or an infinite amount also gives the full 52; only a true 0 of 50
    // gives 0.
    for (const auto& row : rows) EXPECT_EQ(CPlayerInfoLabel::BarLength(row.goods, row.maximum), row.length) << row.goods;

    SmallScene s;
    auto* b = new CMenuPictureButton();
    b->Init(RECT{10, 10, 110, 43}, "", 0, 3941);
    b->SetTexture(SNameID("TEX_MENU"));
    b->SetPicture(3941);
    s.root->AddControl(b);
    b->m_bHovered = 1;
    b->m_bChecked = 1;  // pressed wins over hovered
    b->Render();
    ASSERT_EQ(s.g.images_.size(), 1u);
    EXPECT_TRUE(Same(s.g.images_[0].source, RECT{362, 357, 462, 390}));
    b->m_bChecked = 0;
    b->Render();
    // The recorder was not reset, so the second Render is at index 1. Both sources are 100 by 33,
    // the size of the button, and only the left edge differs: 362 pressed, 540 hovered.
    EXPECT_TRUE(Same(s.g.images_[1].source, RECT{540, 357, 640, 390}));
}

TEST(LegacySmallControls, SimpleEditKeys) {
    SmallScene s;
    auto* e = new CSimpleEdit();
    e->Init(RECT{10, 10, 200, 30}, "");
    s.root->AddControl(e);
    e->m_bEntryActive = true;
    e->SetMode(0);
    s.Keys({2, 52, 16});  // only the point in mode 0
    EXPECT_EQ(e->Text(), ".");
    s.Keys({14});
    s.Keys({14});  // Backspace on an empty text
    EXPECT_EQ(e->Text(), "");
    e->SetMode(2);
    // The eleven presses run over codes 16 to 25 and then 16 again. The first nine are stored, and
    // the last two, "p" and "q", are refused.
    for (int i = 0; i < 11; ++i) s.Keys({16 + (i % 10)});
    EXPECT_EQ(e->Text(), "qwertyuio");  // a tenth character is refused
    // Backspace with 42 held still deletes, leaving "qwertyui". That frees the ninth place for
    // code 30, which comes out as a capital because 42 is held with it.
    s.Keys({14, 42});
    s.Keys({30, 42});
    EXPECT_EQ(e->Text(), "qwertyuiA");
}

TEST(LegacySmallControls, OptionAndRatioBars) {
    SmallScene s;
    auto* bar = new COptionScrollControl();
    bar->Init(RECT{0, 0, 100, 200}, &s.ui);
    s.root->AddControl(bar);
    // The bar keeps only a strip 17 wide at the right edge of the given rectangle. The two end
    // buttons take 22 each from its height, leaving 22 to 178 for the bar.
    EXPECT_TRUE(Same(bar->m_Rect, RECT{83, 22, 100, 178}));
    EXPECT_TRUE(Same(bar->m_pFirst->m_Rect, RECT{83, 0, 100, 22}));
    EXPECT_TRUE(Same(bar->m_pSecond->m_Rect, RECT{83, 178, 100, 200}));
    // A copy, taken before the drag, to compare with the thumb's place afterwards.
    const RECT thumb = bar->m_pThumb->m_Rect;
    s.Mouse(90, thumb.top + 2, false);
    s.Mouse(90, thumb.top + 2, true);
    s.Mouse(90, thumb.top + 80, true);  // range 0: nothing moves, nothing is sent
    EXPECT_TRUE(Same(bar->m_pThumb->m_Rect, thumb));
    EXPECT_TRUE(s.root->codes.empty());
    // Lets go of the button so that the drag is over before the range is changed.
    s.Mouse(0, 0, false);
    bar->m_iRange = 2;
    bar->m_iPos = 1;
    // The fields were written directly, so the thumb has to be placed by hand. Position 1 of 2 is
    // half the travel, which gives the 72.5 below.
    bar->UpdateThumb();
    EXPECT_EQ(bar->m_pThumb->m_Rect.top, 94);  // 72.5 + 22 truncated, not rounded

    auto* ratio = new CRatioScrollControl();
    ratio->Init(RECT{0, 300, 300, 330}, 4, &s.ui);
    s.root->AddControl(ratio);
    ratio->SetRange(8);
    // Past the range of 8 on purpose: Render itself pulls the position back to 8, and the text is
    // made from the corrected value.
    ratio->m_iPos = 11;
    s.g.Reset();
    ratio->Render();
    EXPECT_EQ(ratio->m_iPos, 8);
    ASSERT_GE(s.g.texts.size(), 2u);
    EXPECT_EQ(s.g.texts[0], "0:8");
}

TEST(LegacySmallControls, SpinFieldAndSpinner) {
    SmallScene s;
    auto* spin = new CSpinControl();
    spin->Init(RECT{100, 100, 140, 160}, &s.ui);
    s.root->AddControl(spin);
    CSpinField* f = spin->m_pField;
    f->m_iMax = 100;
    const struct {
        int key;
        int value;
    } rows[] = {// from 1: digits append; a result not below the maximum starts again
                {2, 11}, {11, 1}, {11, 10}, {11, 1}, {207, 100}, {201, 1}, {209, 1}, {5, 14}, {200, 15}, {14, 1}};
    // The rows are one running sequence, each starting from the value the last one left. From 11,
    // a 0 would make 110, so the field returns to 1; from 10, a 0 would make exactly 100, which is
    // refused too. The last row takes 15 down to 1 by removing a digit.
    for (const auto& row : rows) {
        s.Keys({row.key});
        EXPECT_EQ(f->m_iValue, row.value) << row.key;
    }
    // A click on the up arrow: one step; held past 5 s: ten at a time, stopping at the maximum.
    s.Mouse(120, 105, false);
    s.Mouse(120, 105, true);
    s.Mouse(120, 105, false);
    // The table ended at 1, so the click made exactly one step.
    EXPECT_EQ(f->m_iValue, 2);
    s.Mouse(120, 105, false);
    s.Mouse(120, 105, true);
    // 400 frames of 0.02 s are 8 s, well past the 5 s after which the steps grow to ten.
    for (int i = 0; i < 400; ++i) s.Mouse(120, 105, true);
    EXPECT_EQ(f->m_iValue, 100);
    s.Mouse(0, 0, false);
    int notices = 0, steps = 0;
    // Each comparison adds 0 or 1. Both codes lie above the range the root skips, and the list
    // also holds what the key table sent.
    for (std::uint32_t c : s.root->codes) notices += c == 4150, steps += c == 4153;
    EXPECT_GT(steps, 5);
    EXPECT_GE(notices, 1);

    // Too narrow for its number: "1".
    auto* narrow = new CSpinField();
    narrow->Init(RECT{0, 0, 10, 20}, &s.ui);
    s.root->AddControl(narrow);
    // 250 is within this maximum, so the fall back to 1 comes from the width and not from the
    // range.
    narrow->m_iMax = 500;
    narrow->SetValue(false, 250);
    EXPECT_EQ(narrow->m_iValue, 1);
}

TEST(LegacySmallControls, ColourSelectorWrapsAndFades) {
    SmallScene s;
    auto* sel = new CColorSelector();
    sel->Init(RECT{200, 200, 295, 260}, &s.ui);
    s.root->AddControl(sel);
    sel->Render();  // no colours: nothing to fade toward
    for (DWORD c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) sel->AddColour(c);
    for (int i = 0; i < 40; ++i) sel->AddColour(0xFF000000u);
    // 43 colours were offered and 40 kept; the surplus is ignored.
    EXPECT_EQ(sel->m_iCount, 40);
    sel->m_iSelected = 2;
    // Feeds the selector directly, past the interface and without a clock tick: one frame pressed,
    // one released.
    auto click = [&](int y) {
        s.input.Frame(250, y, true);
        sel->ProcessMessages();
        s.input.Frame(250, y, false);
        sel->ProcessMessages();
    };
    // Cuts the list to the three colours added first, so index 2 is the last and the next step
    // down must wrap.
    sel->m_iCount = 3;
    click(255);  // down arrow: wraps to 0
    EXPECT_EQ(sel->m_iSelected, 0);
    click(205);  // up arrow: wraps to 2
    EXPECT_EQ(sel->m_iSelected, 2);
    for (int i = 0; i < 200; ++i) sel->Render();
    // An exact match: the fade has to land on the selected colour and not stop just short of it.
    EXPECT_EQ(sel->m_dwShown, 0xFF0000FFu);
}

TEST(LegacySmallControls, ModelTilePictureAndProgress) {
    SmallScene s;
    auto* tile = new CModelTile();
    tile->Init(RECT{10, 10, 74, 74}, &s.ui);
    tile->SetTexture(SNameID("TEX_TILE"));
    s.root->AddControl(tile);
    tile->m_bModelShown = true;
    tile->Render();  // no model id: nothing drawn, the flag cleared
    EXPECT_EQ(s.g.images_.size(), 0u);
    EXPECT_FALSE(tile->m_bModelShown);
    // With the flag cleared by the Render before, the tile now draws its flat picture.
    tile->Render();
    ASSERT_EQ(s.g.images_.size(), 1u);
    tile->m_bModelShown = true;
    tile->m_ModelId.SetText("MODEL");
    tile->m_fProgress = 0.5f;
    s.g.Reset();
    tile->Render();
    ASSERT_GE(s.g.images_.size(), 2u);
    // At progress 0.5 the 64 high tile splits at 10 + 32 = 42. The lower half is drawn first, from
    // the matching lower half of its source, and the upper half second.
    EXPECT_TRUE(Same(s.g.images_[0].dest, RECT{10, 42, 74, 74}));
    EXPECT_TRUE(Same(s.g.images_[0].source, RECT{371, 32, 435, 64}));
    EXPECT_TRUE(Same(s.g.images_[1].dest, RECT{10, 10, 74, 42}));
    for (int i = 0; i < 1000; ++i) tile->Render();
    // The spin value must keep its lower bound however many times the tile is drawn.
    EXPECT_GE(tile->m_fSpin, 0.0001f);
}
