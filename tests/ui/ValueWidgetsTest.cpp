// Value widgets: segment counts and colours, the guards on odd maxima, swatch layout and
// selection, stars, and the comparison bars' glide on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/ValueWidgets.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::SoundLog;
using uitest::WidgetGraphic;

struct Fixture {
    Fixture() : clock(0.05f) { s.Init(&g, &input); }
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    CScreenUI s;
};

TEST(UIValueLine, SegmentsAndColourByValue) {
    // Bar 204 wide without caption: inner 200, pitch 9.9; at most 19 segments.
    struct SRow {
        float value, maximum;
        DWORD colour;
        int segments;
    };
    const std::vector<SRow> rows = {
        {10, 10, 0xFFCCFF00, 19},
        {0, 10, 0xFFFF0000, 0},
        {5, 10, 0xFFE67F00, 11},   // filled 100: trunc(i x 9.9) < 100 for i = 0..10
        {25, 10, 0xFFCCFF00, 19},  // above the maximum: held there, green does not wrap
        {-3, 10, 0xFFFF0000, 0},
        {5, 0, 0xFF000000, 0},     // no maximum: black, nothing filled
        {5, -4, 0xFF000000, 0},
    };
    for (const SRow& r : rows) {
        Fixture f;
        CValueLine line;
        line.Init("", RECT{100, 100, 304, 120}, &f.s);
        line.ShowCaption(false);
        line.SetValues(r.value, r.maximum, 0);
        f.g.ClearAll();
        line.Render();
        EXPECT_EQ(line.m_dwBar, r.colour) << r.value << "/" << r.maximum;
        int segs = 0;
        for (const auto& fill : f.g.fills)
            if (fill.colour == r.colour && fill.rect.bottom - fill.rect.top == 16) ++segs;
        EXPECT_EQ(segs, r.segments) << r.value << "/" << r.maximum;
    }
}

TEST(UIValueLine, SegmentGeometryAndComparedUnderTheBackground) {
    Fixture f;
    CValueLine line;
    line.Init("", RECT{100, 100, 304, 120}, &f.s);
    line.ShowCaption(false);
    line.SetValues(2, 10, 6);
    line.Render();
    // Order: compared segments, then the 0x88000000 background, then the value's.
    std::vector<int> order;
    for (const auto& fill : f.g.fills) {
        if (fill.colour == 0xFFFFFFFF) order.push_back(0);
        if (fill.colour == 0x88000000) order.push_back(1);
        if (fill.colour == UIValueColour(2, 10)) order.push_back(2);
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(std::count(order.begin(), order.end(), 0), 13);  // filled 120: i x 9.9 < 120 for i = 0..12
    // Segment 3 of a bar of inner left 102: x from 102 + trunc(29.7) = 131, 9 pixels wide less one.
    bool found = false;
    for (const auto& fill : f.g.fills)
        if (fill.colour == 0xFFFFFFFF && fill.rect.left == 131) found = SameRect(fill.rect, RECT{131, 102, 139, 118});
    EXPECT_TRUE(found);
}

TEST(UIColorLine, LayoutSelectionAndClick) {
    Fixture f;
    CColorLine row;
    row.Init(RECT{100, 50, 280, 70}, &f.s);
    for (int i = 0; i < 9; ++i) row.AddColor(0xFF000000 + i);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(SameRect(row.m_Swatches[i].rect, RECT{100 + 20 * i, 50, 110 + 20 * i, 70})) << i;
    EXPECT_EQ(row.GetSelectedColor(), 0xFF000000u);  // none yet
    row.SelectColor(0xFF000004);
    EXPECT_EQ(row.m_iSelected, 4);
    EXPECT_TRUE(SameRect(row.m_SelRect, row.m_Swatches[4].rect));
    row.SelectColor(0xFFABCDEF);
    EXPECT_EQ(row.m_iSelected, 0);
    row.SelectItem(9);
    EXPECT_EQ(row.m_iSelected, 0);
    SoundLog sounds;
    f.input.Frame(165, 60, false);
    row.ProcessMessages();
    f.input.Frame(165, 60, true);
    row.ProcessMessages();
    EXPECT_EQ(row.m_iSelected, 3);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"SND_I_GLIDER_COLOR"});
    f.input.Frame(115, 60, true);  // held, not pressed, over a gap
    row.ProcessMessages();
    EXPECT_EQ(row.m_iSelected, 3);
}

TEST(UIStars, PlacedFromTheRightAndDimmedFromTheLeft) {
    Fixture f;
    CCompareLines cmp;
    cmp.Init("", RECT{100, 100, 400, 160}, &f.s);
    cmp.m_iStars = 3;
    cmp.m_iDimmedStars = 1;
    // The bar's icon: the sheet's texels from the icon's origin, one per pixel.
    cmp.m_bShowIcon = true;
    cmp.m_IconTexture = SNameID("TEX_MENU_ELEMENTS");
    cmp.m_iIconTexWidth = 256;
    cmp.m_iIconTexHeight = 512;
    cmp.m_IconSource = RECT{0, 54, 22, 70};
    f.g.ClearAll();
    cmp.Render();
    std::vector<int> xs;
    int icons = 0;
    for (const auto& d : f.g.draws) {
        if (d.kind == 25) {
            xs.push_back(d.dest.left);
            EXPECT_TRUE(SameRect(d.source, RECT{92, 78, 114, 98}));
        }
        if (d.kind == 24) {
            ++icons;
            EXPECT_TRUE(SameRect(d.source, RECT{0, 54, 22, 70}));
            EXPECT_EQ(d.dest.right - d.dest.left, 22);
        }
    }
    EXPECT_EQ(icons, 1);
    const RECT r = cmp.m_StarRect;
    const int sx = r.left + (r.right - r.left - 22) / 2;
    EXPECT_EQ(xs, (std::vector<int>{sx + 9, sx + 3, sx - 3}));  // star 0 rightmost
}

TEST(UICompareLines, GlideTakesTenStepsOfFiftyMilliseconds) {
    Fixture f;
    CCompareLines cmp;
    cmp.Init("", RECT{100, 100, 400, 160}, &f.s);
    cmp.m_dwLastStep = 1000;
    cmp.SetFirstValues(80, 100, 150);  // compared above the maximum: to 100
    cmp.SetSecondValues(-5, 0, 0);     // negative: to 0; no new maximum keeps 100
    EXPECT_EQ(cmp.m_Bars[0].targetCompared, 100.0f);
    EXPECT_EQ(cmp.m_Bars[1].target, 0.0f);
    EXPECT_EQ(cmp.m_Bars[1].maximum, 100.0f);
    cmp.Glide(1050);  // not more than 50 ms
    EXPECT_EQ(cmp.m_Bars[0].shown, 0.0f);
    DWORD t = 1050;
    for (int i = 1; i <= 10; ++i) {
        t += 51;
        cmp.Glide(t);
        cmp.Glide(t + 10);  // too soon: no extra step
        if (i < 10) {
            EXPECT_LT(cmp.m_Bars[0].shown, 80.0f) << i;
        }
    }
    EXPECT_EQ(cmp.m_Bars[0].shown, 80.0f);
    EXPECT_EQ(cmp.m_Bars[0].shownCompared, 100.0f);
    // A new value mid-glide restarts from what is shown.
    cmp.SetFirstValues(0, 0, 100);
    cmp.Glide(t += 51);
    cmp.Glide(t += 51);
    EXPECT_NEAR(cmp.m_Bars[0].shown, 64.0f, 1e-3f);
    cmp.SetFirstValues(100, 0, 100);
    EXPECT_NEAR(cmp.m_Bars[0].start, 64.0f, 1e-3f);
    cmp.Glide(t += 51);
    EXPECT_NEAR(cmp.m_Bars[0].shown, 67.6f, 1e-3f);
}

TEST(UICompareLines, RenderGlidesOnTheFakeClock) {
    Fixture f;
    CCompareLines cmp;
    cmp.Init("", RECT{100, 100, 400, 160}, &f.s);
    cmp.Render();
    cmp.SetFirstValues(50, 100, 0);
    for (int i = 0; i < 40; ++i) {
        f.clock.Tick();  // 50 ms: a step every second frame
        cmp.Render();
    }
    EXPECT_EQ(cmp.m_Bars[0].shown, 50.0f);
}

}  // namespace
