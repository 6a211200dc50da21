// The drawing helpers on the recording back end: wrapping, aligned text with its shadow,
// grid and outline, and slides toward a target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "tests/ui/UITestKit.h"
#include "ui/toolkit/UI.h"
#include "ui/widgets/UIHelpers.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;
using uitest::RecordingGraphic;
using uitest::SFill;

// Text is 6 pixels a character and 10 high on the recording back end.
struct HelperFixture : testing::Test {
    // The root is declared after the input and the back end whose addresses it is handed, so it is
    // destroyed before either of them; keep the members in that order.
    HelperFixture() { ui.Init(&g, &input); }
    std::vector<std::string> Wrap(const char* text, int width) {
        CXArray<CXAnsiString> lines(16, 8);
        UI::ParseText(lines, text, RECT{0, 0, width, 100}, &ui);
        std::vector<std::string> out;
        // A std::string must not be built from a null pointer, so a line without a buffer is
        // turned into an empty string.
        for (int i = 0; i < lines.GetCount(); ++i) out.emplace_back(lines[i].GetBuffer() ? lines[i].GetBuffer() : "");
        return out;
    }
    FakeInput input;
    RecordingGraphic g;
    CUI ui;
};

TEST_F(HelperFixture, ParseTextWrapsAtSpacesAndLineFeeds) {
    struct SRow {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    // At 6 pixels a character "aaa bbb" takes 42: it stays whole in a width of 45 and breaks in
    // 30, where each 18-pixel word gets its own line. "abcdefgh" needs 48 and is still not cut at
    // 30.
    const SRow rows[] = {
        {"a b", 100, {"a b"}},
        {"a b", 10, {"a", "b"}},
        {"ab\ncd", 100, {"ab", "cd"}},
        {"aaa bbb ccc", 30, {"aaa", "bbb", "ccc"}},
        {"aaa bbb ccc", 45, {"aaa bbb", "ccc"}},
        {"", 100, {}},
        {"abcdefgh ij", 30, {"abcdefgh", "ij"}},  // an overlong first word stands alone
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Wrap(r.text, r.width), r.lines);
    }
}

TEST_F(HelperFixture, DrawTextPlacesShadowThenTextByAlignment) {
    struct SRow {
        const char* name;
        const char* text;
        RECT rect;
        int align;
        std::vector<POINT> textAt;  // each line's position (its shadow is one right and down)
    };
    // The positions follow from "ab" being 12 x 10. Centred in 100 x 50 it starts at (100 - 12) /
    // 2 = 44 and (50 - 10) / 2 = 20; with margins of 5 at the right and bottom, at 100 - 12 - 5 =
    // 83 and 50 - 10 - 5 = 35. Lines step by 10 + 2 = 12, so the third spans 29 to 39 and misses a
    // height of 38.
    const std::vector<SRow> rows = {
        {"one line, code 0: centred in the whole rectangle", "ab", {0, 0, 100, 50}, 0, {{44, 20}}},
        {"three lines, code 8: from the top margin, 2 apart", "aaa bbb ccc", {0, 0, 40, 100}, 8,
         {{5, 5}, {5, 17}, {5, 29}}},
        {"a line out of the rectangle by one pixel is skipped", "aaa bbb ccc", {0, 0, 40, 38}, 8,
         {{5, 5}, {5, 17}}},
        {"code 7: right and bottom margins", "ab", {0, 0, 100, 50}, 7, {{83, 35}}},
        {"empty text draws nothing", "", {0, 0, 100, 50}, 0, {}},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        g.Clear();
        UI::DrawText(r.rect, r.text, r.align, &ui, 0xFFFFFFFF, nullptr, true);
        // Each line records two positions, the shadow at the even index and the text at the odd
        // one. The assertion ends the test on a wrong count, before the loop could index past the
        // end.
        ASSERT_EQ(g.textPos.size(), 2 * r.textAt.size());
        for (size_t i = 0; i < r.textAt.size(); ++i) {
            EXPECT_EQ(g.textPos[2 * i].x, r.textAt[i].x + 1);
            EXPECT_EQ(g.textPos[2 * i].y, r.textAt[i].y + 1);
            EXPECT_EQ(g.textPos[2 * i + 1].x, r.textAt[i].x);
            EXPECT_EQ(g.textPos[2 * i + 1].y, r.textAt[i].y);
        }
    }
}

TEST_F(HelperFixture, ACaptionLeftOutIsLoggedOncePerLine) {
    // The words differ from the previous test's, where "ccc" drops out of a field of the same
    // size, so the count of one does not depend on what was logged there.
    LogCapture log;
    // "fff" falls a pixel below the field: left out, and said once however often it is drawn.
    for (int i = 0; i < 3; ++i) UI::DrawText(RECT{0, 0, 40, 38}, "ddd eee fff", 8, &ui, 0xFFFFFFFF, nullptr, true);
    UI::DrawText(RECT{0, 0, 40, 38}, "ddd eee fff", 8, &ui, 0xFFFFFFFF, nullptr, false);  // unclipped: drawn, not said
    UI::DrawText(RECT{0, 0, 100, 50}, "ab", 0, &ui, 0xFFFFFFFF, nullptr, true);
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 1u);
    // The sizes are those of the line alone, 3 x 6 = 18 by 10, and of the whole field: the line is
    // left out for its position, not its size.
    EXPECT_EQ(lines[0], "text \"fff\" does not fit its field (18 x 10 in 40 x 38)");
}

TEST_F(HelperFixture, FitTextRectGrowsSymmetricallyOrStays) {
    RECT r{100, 100, 110, 110};
    UI::FitTextRect(r, "", &ui, nullptr);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 110);
    // The text lacks 14 across and 8 down, shared equally between opposite sides: 7 moves left and
    // right to 93 and 127, 4 moves top and bottom to 96 and 116.
    r = RECT{100, 100, 120, 112};  // room 10 x 2 for "abcd" (24 x 10)
    UI::FitTextRect(r, "abcd", &ui, nullptr);
    EXPECT_EQ(r.left, 93);
    EXPECT_EQ(r.right, 127);
    EXPECT_EQ(r.top, 96);
    EXPECT_EQ(r.bottom, 116);
}

TEST_F(HelperFixture, GridAndOutline) {
    UI::DrawGrid(&ui, RECT{0, 0, 150, 30}, 0xFF123456);
    int vertical = 0, horizontal = 0;
    // A fill one pixel wide counts as a vertical line, any other as a horizontal one.
    for (const SFill& f : g.fills) (f.rect.right - f.rect.left == 1 ? vertical : horizontal)++;
    EXPECT_EQ(vertical, 11);
    EXPECT_EQ(horizontal, 3);
    EXPECT_EQ(g.fills[10].rect.left, 150);
    g.Clear();
    UI::DrawGrid(&ui, RECT{0, 0, 10, 10}, 0);  // below one pitch: nothing divided by zero
    g.Clear();
    UI::DrawRect(false, RECT{10, 20, 50, 60}, 0xFF00FF00, &ui);
    // Right and bottom are exclusive, so the far strips start at 59 and 49. The comparison is
    // ordered: top, bottom, left, right.
    const std::vector<SFill> outline = {{{10, 20, 50, 21}, 0xFF00FF00},
                                        {{10, 59, 50, 60}, 0xFF00FF00},
                                        {{10, 20, 11, 60}, 0xFF00FF00},
                                        {{49, 20, 50, 60}, 0xFF00FF00}};
    EXPECT_EQ(g.fills, outline);
    UI::DrawRect(true, RECT{0, 0, 1, 1}, 0, nullptr);  // no root: nothing, no crash
}

TEST(UIAnimation, SlidesReachTheTargetAtAnyFrameRate) {
    struct SRow {
        const char* name;
        float dt, speed;
        int frames;
        int left;  // where the left edge is after the frames, starting at 0 toward 50
    };
    // Steps per frame are 80, 12.5 and about 0.29 pixels. The last gives 18.75 after 64 frames,
    // seen as 18; if fractions were dropped each frame, the edge would never leave 0.
    const SRow rows[] = {
        {"a step past the target lands on it", 0.1f, 800, 2, 50},
        {"60 frames per second", 1.0f / 64, 800, 2, 25},
        {"1000 frames per second still moves", 1.0f / 1024, 300, 64, 18},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        // The animation calls take no time step, so the row's frame time reaches them only through
        // this clock, which has to outlive the loop.
        FakeFrameClock clock(r.dt);
        RECT cur{0, 0, 100, 100};
        POINT p{0, 0};
        // Each animated value needs its own carry, kept from frame to frame; resetting it inside
        // the loop would lose the fractions.
        float carryRect = 0, carryPoint = 0;
        for (int i = 0; i < r.frames; ++i) {
            UI::RectAnimation(RECT{50, 0, 100, 100}, cur, r.speed, carryRect);
            UI::PointAnimation(POINT{50, 0}, p, r.speed, carryPoint);
        }
        EXPECT_EQ(cur.left, r.left);
        EXPECT_EQ(cur.right, 100);
        EXPECT_EQ(p.x, r.left);
    }
}

}  // namespace
