// The legacy sprite button (kind x state -> atlas, source and destination) and scroll bar
// (styles, thumb placement, drags and steps and their notifications).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy_menus/MenuButton.h"
#include "tests/legacy_menus/LegacyKit.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UISound.h"

using legacytest::ImageGraphic;
using legacytest::Same;

namespace {

// The table rows fill this by position and leave the rest at the defaults, so {true} means hovered
// only and {false, false} means disabled. Reordering the fields would silently change those rows.
struct SState {
    bool hovered = false, enabled = true, checked = false, active = false;
};

// Serves as the root, so commands from the controls land in codes in order of arrival. Buttons
// made with command 0xF000 fall in the filtered range; the click test uses 4145, which is 0x1031,
// to be seen.
class ControlsRecordingGroup : public CGroupControl {
public:
    // The toolkit's own notices (focus, hover, clicks: 0xF00-0xF1F) are left out.
    void OnCommand(std::uint32_t code, UICommandParam) override {
        if (code < 0xF00 || code > 0xF1F) codes.push_back(code);
    }
    std::vector<std::uint32_t> codes;
};

// Members are destroyed in reverse order, so ui goes before the graphic and input objects whose
// addresses it was given in Init.
struct Fixture {
    Fixture() : clock(0.02f) {
        ui.Init(&g, &input);
        root = new ControlsRecordingGroup();
        root->Init(RECT{0, 0, 1024, 768}, &ui);
        ui.SetRootControl(root);
    }
    // The mouse state has to be set before ProcessMessages handles it, and the clock moves on
    // last. A click takes three calls: button up to hover, down, then up again.
    void Frame(int x, int y, bool left) {
        input.Frame(x, y, left);
        ui.ProcessMessages();
        clock.Tick();
    }
    uitest::FakeFrameClock clock;
    ImageGraphic g;
    uitest::FakeInput input;
    CUI ui;
    ControlsRecordingGroup* root;
};

}  // namespace

// A mirrored sprite shows as a source with swapped edges: row 21 reads from 902 to 880 where row
// 20 reads 880 to 902. Row 2 shows the centring: a 70 x 56 sprite in a 100 x 80 rectangle leaves
// 30 and 24 pixels, so it starts at 10 + 15 = 25 and 20 + 12 = 32.
TEST(LegacyMenuButton, KindAndStateChooseTheSprite) {
    const struct {
        const char* name;
        int kind;
        RECT rect;
        SState s;
        const char* texture;
        RECT source;
        RECT dest;
    } rows[] = {
        {"20 normal", 20, {0, 0, 17, 22}, {}, "TEX_INT_UII", {960, 880, 977, 902}, {0, 0, 17, 22}},
        {"20 hovered", 20, {0, 0, 17, 22}, {true}, "TEX_INT_UII", {924, 880, 941, 902}, {0, 0, 17, 22}},
        {"20 disabled", 20, {0, 0, 17, 22}, {false, false}, "TEX_INT_UII", {942, 880, 959, 902}, {0, 0, 17, 22}},
        {"20 checked wins over hover", 20, {0, 0, 17, 22}, {true, true, true}, "TEX_INT_UII", {992, 788, 1009, 810}, {0, 0, 17, 22}},
        {"20 checked but disabled", 20, {0, 0, 17, 22}, {false, false, true}, "TEX_INT_UII", {942, 880, 959, 902}, {0, 0, 17, 22}},
        {"21 mirrors 20 top to bottom", 21, {5, 5, 22, 27}, {}, "TEX_INT_UII", {960, 902, 977, 880}, {5, 5, 22, 27}},
        {"28 mirrors 29 left to right", 28, {0, 0, 22, 17}, {}, "TEX_INT_UII", {1022, 880, 1000, 897}, {0, 0, 22, 17}},
        {"30 checked even disabled", 30, {0, 0, 15, 15}, {false, false, true}, "TEX_INT_UII", {249, 47, 264, 62}, {0, 0, 15, 15}},
        {"40 has no disabled sprite", 40, {0, 0, 64, 64}, {false, false}, "TEX_INT_UII", {385, 225, 449, 289}, {0, 0, 64, 64}},
        {"31 active", 31, {0, 0, 17, 22}, {true, true, false, true}, "TEX_INT_UI1", {261, 1002, 278, 1024}, {0, 0, 17, 22}},
        {"94 hovered", 94, {0, 0, 105, 25}, {true}, "TEX_INT_UI1", {239, 908, 344, 933}, {0, 0, 105, 25}},
        {"55 family row", 55, {0, 0, 96, 26}, {true}, "TEX_INT_UII", {96, 205, 192, 231}, {0, 0, 96, 26}},
        {"89 family column", 89, {0, 0, 47, 26}, {false, true, false, true}, "TEX_INT_UI1", {883, 855, 930, 881}, {0, 0, 47, 26}},
        {"22 own texture", 22, {0, 0, 20, 23}, {true}, "TEX_OWN", {803, 764, 823, 787}, {0, 0, 20, 23}},
        {"1 at 70 wide fills", 1, {10, 20, 80, 76}, {}, "TEX_INT_UII", {0, 790, 70, 846}, {10, 20, 80, 76}},
        {"2 wider is centred", 2, {10, 20, 110, 100}, {false, false}, "TEX_INT_UII", {71, 967, 141, 1023}, {25, 32, 95, 88}},
    };
    for (const auto& row : rows) {
        // A new fixture per row keeps the sprites of earlier rows out of the count checked below.
        Fixture f;
        auto* b = new CMenuButton();
        b->Init(row.rect, "caption", 0, 0xF000);
        // Given to every button, yet only the kind 22 row expects it in the output; the others
        // expect an atlas chosen by their kind.
        b->SetTexture(SNameID("TEX_OWN"));
        b->SetKind(row.kind);
        f.root->AddControl(b);
        // The flags are set by hand and Render follows with no ProcessMessages between, so no
        // mouse handling can change them first.
        b->m_bHovered = row.s.hovered;
        b->m_bEnabled = row.s.enabled;
        b->m_bChecked = row.s.checked;
        b->m_bActive = row.s.active;
        b->Render();
        ASSERT_EQ(f.g.images_.size(), 1u) << row.name;
        const auto& im = f.g.images_[0];
        EXPECT_EQ(im.texture, row.texture) << row.name;
        EXPECT_TRUE(Same(im.source, row.source)) << row.name << " " << im.source.left << "," << im.source.top << ","
                                                 << im.source.right << "," << im.source.bottom;
        EXPECT_TRUE(Same(im.dest, row.dest)) << row.name;
        EXPECT_EQ(im.kind, 19) << row.name;
        EXPECT_TRUE(f.g.texts.empty()) << row.name;  // the caption is never drawn
    }
}

TEST(LegacyMenuButton, FramesTilesAndCheckBoxes) {
    Fixture f;
    // The root collects every button made here, but only the one rendered explicitly adds to the
    // record.
    auto make = [&](int kind, RECT r) {
        auto* b = new CMenuButton();
        b->Init(r, "", 0, 0xF000);
        b->SetKind(kind);
        f.root->AddControl(b);
        return b;
    };
    // Kind 0 draws nothing; an active tab draws its frame (two corners, lines, fills) first.
    make(0, RECT{0, 0, 50, 50})->Render();
    EXPECT_EQ(f.g.images_.size(), 0u);
    CMenuButton* tab = make(3, RECT{100, 100, 200, 180});
    tab->m_bActive = true;
    tab->Render();
    ASSERT_EQ(f.g.images_.size(), 3u);
    EXPECT_EQ(f.g.images_[0].texture, "TEX_INT_UI1");
    EXPECT_TRUE(Same(f.g.images_[0].dest, RECT{100, 100, 122, 122}));
    EXPECT_TRUE(Same(f.g.images_[1].dest, RECT{178, 100, 200, 122}));
    EXPECT_TRUE(Same(f.g.images_[1].source, RECT{692, 0, 670, 22}));  // read leftward
    EXPECT_TRUE(Same(f.g.images_[2].source, RECT{142, 849, 212, 905}));
    // The corners are 22 pixels square, so the top line and the upper fill run from 100 + 22 = 122
    // to 200 - 22 = 178, and the side lines and lower fill begin at y 122. Comparing whole vectors
    // makes the drawing order part of the expectation.
    const std::vector<uitest::SFill> frame = {
        {{122, 100, 178, 101}, 0xFFFFFFFF}, {{100, 122, 101, 180}, 0xFFFFFFFF}, {{199, 122, 200, 180}, 0xFFFFFFFF},
        {{101, 122, 199, 180}, 0x26FFFFFF}, {{122, 100, 178, 122}, 0x26FFFFFF}};
    EXPECT_EQ(f.g.fills, frame);

    // A vertical thumb 30 high: top cap, (30 - 7) / 4 = 5 slices, bottom cap.
    f.g.Reset();
    make(24, RECT{10, 40, 27, 70})->Render();
    // The top cap covers 41 to 44, five slices of 4 pixels reach 64 and the bottom cap ends at 68:
    // 1 + 5 + 1 = 7 sprites. The division drops a remainder of 3, so the pieces end short of 70.
    ASSERT_EQ(f.g.images_.size(), 7u);
    EXPECT_TRUE(Same(f.g.images_[0].dest, RECT{10, 41, 27, 44}));
    EXPECT_TRUE(Same(f.g.images_[5].dest, RECT{10, 60, 27, 64}));
    EXPECT_TRUE(Same(f.g.images_[6].dest, RECT{10, 64, 27, 68}));
    EXPECT_TRUE(Same(f.g.images_[6].source, RECT{273, 42, 290, 46}));
    f.g.Reset();
    make(25, RECT{0, 0, 12, 17})->Render();  // one slice; the cap may pass the rectangle by 3
    ASSERT_EQ(f.g.images_.size(), 3u);
    // (12 - 7) / 4 = 1 slice, so the last cap starts at 1 + 3 + 4 = 8.
    EXPECT_TRUE(Same(f.g.images_[2].dest, RECT{8, 0, 12, 17}));

    f.g.Reset();
    CMenuButton* check = make(62, RECT{0, 0, 120, 16});
    check->SetTexture(SNameID("TEX_BOX"));
    check->SetTexture(SNameID("TEX_LATER"));  // a texture key once given stays
    check->m_bActive = true;
    check->Render();
    ASSERT_EQ(f.g.images_.size(), 2u);
    EXPECT_EQ(f.g.images_[0].texture, "TEX_BOX");
    EXPECT_TRUE(Same(f.g.images_[0].source, RECT{884, 47, 898, 61}));
    EXPECT_TRUE(Same(f.g.images_[1].dest, RECT{15, 1, 121, 17}));
}

TEST(LegacyMenuButton, ClickPlaysItsSoundThenCommands) {
    Fixture f;
    std::vector<std::string> played;
    // The hook outlives this scope unless removed, and the lambda refers to the local vector, so
    // it is reset before played is destroyed.
    SetUISoundHook([&](EUISoundRequest r, const SNameID& id) {
        if (r == EUISoundRequest::Play) played.push_back(id.GetText());
    });
    auto* b = new CMenuButton();
    b->Init(RECT{10, 10, 46, 35}, "", 0, 4145);
    f.root->AddControl(b);
    f.Frame(20, 20, false);
    f.Frame(20, 20, true);
    f.Frame(20, 20, false);
    SetUISoundHook(nullptr);
    EXPECT_EQ(played, std::vector<std::string>{"SND_I_OK"});
    EXPECT_EQ(f.root->codes, std::vector<std::uint32_t>{4145});
}

// ---------------------------------------------------------------------------------------------

TEST(LegacyScrollControl, StylesBuildTheirRectangles) {
    Fixture f;
    // The expected rectangles do not share one origin. Style 1 works in the control's own 200 x
    // 200 area, with arrows 17 wide from x 183, while style 2 starts x at 0 but keeps y from 50 to
    // 250, which puts its arrows at 250 - 17 = 233. The knob's 15 pixel thumb is centred in
    // height: (50 + 250 - 15) / 2 = 142, truncated.
    const struct {
        int style;
        RECT bar, first, second, thumb;
        int thumbKind;
        bool arrowsChildren;
    } rows[] = {
        {0, {19, 184, 220, 201}, {}, {}, {19, 184, 30, 201}, 25, false},
        {1, {183, 22, 200, 178}, {183, 0, 200, 22}, {183, 178, 200, 200}, {183, 22, 200, 33}, 24, true},
        {2, {22, 50, 178, 250}, {0, 233, 22, 250}, {178, 233, 200, 250}, {22, 233, 33, 250}, 25, true},
        {4, {100, 50, 300, 250}, {100, 50, 300, 250}, {100, 50, 300, 250}, {100, 142, 115, 157}, 30, false},
    };
    for (const auto& row : rows) {
        CScrollControl bar;
        bar.Init(RECT{100, 50, 300, 250}, row.style, &f.ui);
        EXPECT_TRUE(Same(bar.m_Rect, row.bar)) << row.style;
        ASSERT_NE(bar.m_pThumb, nullptr);
        EXPECT_TRUE(Same(bar.m_pThumb->m_Rect, row.thumb)) << row.style;
        EXPECT_EQ(bar.m_pThumb->GetKind(), row.thumbKind) << row.style;
        if (row.style == 0) {
            // Style 0 has no arrows, so the row ends before the checks that would follow null
            // pointers.
            EXPECT_EQ(bar.m_pFirst, nullptr);
            continue;
        }
        EXPECT_TRUE(Same(bar.m_pFirst->m_Rect, row.first)) << row.style;
        EXPECT_TRUE(Same(bar.m_pSecond->m_Rect, row.second)) << row.style;
        EXPECT_EQ(bar.Contains(bar.m_pFirst), row.arrowsChildren) << row.style;
    }
}

TEST(LegacyScrollControl, ThumbPlacementRoundsVerticallyAndTruncatesOtherwise) {
    Fixture f;
    // Track 156 - 11 = 145 pixels; position 1 of 2 lands on 72.5.
    CScrollControl vertical, horizontal, knob;
    vertical.Init(RECT{0, 0, 200, 200}, 1, &f.ui);
    horizontal.Init(RECT{0, 0, 200, 20}, 2, &f.ui);
    knob.Init(RECT{0, 0, 20, 100}, 4, &f.ui);  // taller than wide, still placed along x
    // The range is set first because a position beyond it is lowered to it.
    for (CScrollControl* bar : {&vertical, &horizontal, &knob}) {
        bar->SetRange(2);
        bar->SetPos(1);
    }
    EXPECT_EQ(vertical.m_pThumb->m_Rect.top, 95);  // 94.5 rounded half away from zero
    EXPECT_EQ(horizontal.m_pThumb->m_Rect.left, 94);
    EXPECT_EQ(knob.m_pThumb->m_Rect.left, 2);  // 2.5 truncated
    vertical.SetPos(7);                        // beyond the range: lowered to it
    // 22 + 145 = 167, from where the 11 pixel thumb ends exactly at the second arrow, 178.
    EXPECT_EQ(vertical.m_pThumb->m_Rect.top, 167);
    EXPECT_EQ(vertical.GetPos(), 2);
    vertical.SetThumbSize(3);  // raised to 11
    EXPECT_EQ(vertical.m_pThumb->m_Rect.bottom - vertical.m_pThumb->m_Rect.top, 11);
    vertical.SetThumbSize(1000);  // at most the room between the arrows - 2
    EXPECT_EQ(vertical.m_pThumb->m_Rect.bottom - vertical.m_pThumb->m_Rect.top, 154);
}

// The grip point is kept during a drag: the press at y 25 is 3 pixels below the thumb's top, so
// moving the mouse by 58 moves the top by 58. The position follows each move, while a further
// notice waits until TakeChanged has been called.
TEST(LegacyScrollControl, DragNotifiesOnceUntilTaken) {
    Fixture f;
    auto* bar = new CScrollControl();
    bar->Init(RECT{0, 0, 200, 200}, 1, &f.ui);
    f.root->AddControl(bar);
    bar->SetRange(10);
    f.Frame(190, 25, false);
    f.Frame(190, 25, true);  // press on the thumb (22..33)
    EXPECT_TRUE(bar->m_bDragging);
    f.Frame(190, 25 + 58, true);  // thumb top 80: (80 - 22) / 145 x 10 = 4
    EXPECT_EQ(bar->m_iPos, 4);
    f.Frame(190, 25 + 87, true);  // 6, but no second notice before the owner took the first
    EXPECT_EQ(bar->m_iPos, 6);
    EXPECT_EQ(f.root->codes, std::vector<std::uint32_t>{LEGACY_SCROLL_DRAGGED});
    EXPECT_TRUE(bar->TakeChanged());
    f.Frame(190, 25 + 145, true);  // clamped at the bottom: 10
    EXPECT_EQ(bar->m_iPos, 10);
    EXPECT_EQ(f.root->codes.size(), 2u);
    f.Frame(190, 25, false);
    EXPECT_FALSE(bar->m_bDragging);

    // Range 0: the thumb stays and the position does not move.
    bar->SetRange(0);
    // Read after SetRange(0) and used to aim the press, so the mouse lands on the thumb wherever
    // the drag above left it.
    const RECT before = bar->m_pThumb->m_Rect;
    f.Frame(190, before.top + 1, true);
    f.Frame(190, before.top + 60, true);
    EXPECT_TRUE(Same(bar->m_pThumb->m_Rect, before));
    f.Frame(0, 0, false);
}

// Of the 50 pixels in height the arrows take 22 each, leaving 6. A thumb of 6 has no room to
// travel, so dividing its offset by the travel would divide by zero; the drag has to give position
// 0.
TEST(LegacyScrollControl, ShortTrackDragGivesZero) {
    Fixture f;
    auto* bar = new CScrollControl();
    bar->Init(RECT{0, 0, 100, 50}, 1, &f.ui);  // bar 6 high
    f.root->AddControl(bar);
    bar->SetRange(5);
    bar->m_pThumb->SetRect(RECT{83, 22, 100, 28});  // as long as the track
    f.Frame(90, 25, false);
    f.Frame(90, 25, true);
    f.Frame(90, 40, true);
    EXPECT_EQ(bar->m_iPos, 0);
}

// Unlike drags, steps are reported without TakeChanged in between, and the second step back is
// reported although the position is already 0.
TEST(LegacyScrollControl, ReleaseOverAHoveredArrowSteps) {
    Fixture f;
    auto* bar = new CScrollControl();
    bar->Init(RECT{0, 0, 200, 200}, 1, &f.ui);
    f.root->AddControl(bar);
    bar->SetRange(3);
    // Second arrow at (183, 178)-(200, 200).
    f.Frame(190, 190, false);
    f.Frame(190, 190, true);
    f.Frame(190, 190, false);
    EXPECT_EQ(bar->m_iPos, 1);
    f.Frame(190, 5, false);  // first arrow
    f.Frame(190, 5, true);
    f.Frame(190, 5, false);
    f.Frame(190, 5, true);
    f.Frame(190, 5, false);
    EXPECT_EQ(bar->m_iPos, 0);  // not below 0
    EXPECT_EQ(f.root->codes, (std::vector<std::uint32_t>{LEGACY_SCROLL_FORWARD, LEGACY_SCROLL_BACK, LEGACY_SCROLL_BACK}));

    // A knob's arrows are no children: never hovered, a release never steps it.
    auto* knob = new CScrollControl();
    knob->Init(RECT{300, 0, 500, 20}, 4, &f.ui);
    f.root->AddControl(knob);
    knob->SetRange(5);
    // This point is inside the arrows' rectangles, which cover the whole control, but right of the
    // 15 pixel thumb at its left end, so neither a step nor a drag may add a notice.
    f.Frame(400, 10, false);
    f.Frame(400, 10, true);
    f.Frame(400, 10, false);
    EXPECT_EQ(f.root->codes.size(), 3u);
}
