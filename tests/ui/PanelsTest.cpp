// The frame's corners, edges, fill and header; the message box body's buttons and growth; the
// data table's rows; the stacked group's heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Panels.h"

namespace {

using uitest::FakeInput;
using uitest::SameRect;
using uitest::SFill;
using uitest::SImageDraw;
using uitest::WidgetGraphic;

// Checks where panel widgets put their pictures, fills, text and children, down to the pixel. A
// screen is wired to a fake input and a recording graphic; a widget is given a rect, its fields
// are set directly, and then it is rendered or laid out. Drawing tests compare what the graphic
// recorded, while dialog and list tests read the resulting rects. Table-driven tests build a fresh
// screen for each row, so no recorded call or control carries over. Fields must be set before the
// render or layout call that reads them.
struct PanelsScreen {
    PanelsScreen() { s.Init(&g, &input); }
    // Member order matters: s is given pointers to g and input in the constructor, so it is
    // declared last and destroyed first, while both still exist.
    FakeInput input;
    WidgetGraphic g;
    CScreenUI s;
};

// Builds the expected record of one picture from the menu sheet. A dest whose left exceeds its
// right, or whose top exceeds its bottom, stands for a mirrored picture, which is how one source
// serves four corners.
SImageDraw Sheet(const RECT& dest, const RECT& source) { return {"TEX_MENU_ELEMENTS", dest, {256, 512}, source, 24, 1}; }

// Source sizes fix the expected geometry: small is 5 x 5, window 8 x 8, large 19 x 21.
const RECT kSmall{114, 47, 119, 52}, kWindow{114, 53, 122, 61}, kLarge{91, 47, 110, 68};
// Edge sources are one pixel long and 4 or 8 thick, and are stretched along the side between two
// corners.
const RECT kAcross4{112, 47, 113, 51}, kDown4{91, 70, 95, 71}, kAcross8{123, 53, 124, 61}, kDown8{114, 62, 122, 63};
// Same 19 x 21 size as the large corner, so the rounded fill lies exactly under it.
const RECT kRound{3, 230, 22, 251};

TEST(UIFrame, CornersAndEdgesByStyle) {
    struct SRow {
        const char* name;
        int corners[4];  // stored top-left, bottom-left, top-right, bottom-right
        int edge;
        // Zero means no fill: such rows expect neither fill pieces nor rounded fill pictures.
        DWORD fill;
        std::vector<SImageDraw> draws;
        std::vector<SFill> fills;
    };
    // Edges start where the corners end. With large corners on 100..300 by 100..200, the top edge
    // runs from 100 + 19 = 119 to 300 - 19 = 281, and the left edge from 121 to 179. With mixed
    // corners each end uses its own corner, so the right edge of the third row runs from 105 to
    // 195. The lists are compared in order, so rounded fills must come before the corners, and
    // corners before the edges.
    const std::vector<SRow> rows = {
        {"tiny corners, thin edges, no fill",
         {2, 2, 2, 2},
         0,
         0,
         {Sheet({100, 100, 105, 105}, kSmall), Sheet({300, 100, 295, 105}, kSmall), Sheet({100, 200, 105, 195}, kSmall),
          Sheet({300, 200, 295, 195}, kSmall), Sheet({105, 100, 295, 104}, kAcross4),
          Sheet({105, 196, 295, 200}, kAcross4), Sheet({100, 105, 104, 195}, kDown4),
          Sheet({296, 105, 300, 195}, kDown4)},
         {}},
        {"defaults: rounded fill under large corners",
         {0, 0, 0, 0},
         0,
         0x66121827,
         {Sheet({100, 100, 119, 121}, kRound), Sheet({300, 100, 281, 121}, kRound), Sheet({100, 200, 119, 179}, kRound),
          Sheet({300, 200, 281, 179}, kRound), Sheet({100, 100, 119, 121}, kLarge), Sheet({300, 100, 281, 121}, kLarge),
          Sheet({100, 200, 119, 179}, kLarge), Sheet({300, 200, 281, 179}, kLarge),
          Sheet({119, 100, 281, 104}, kAcross4), Sheet({119, 196, 281, 200}, kAcross4),
          Sheet({100, 121, 104, 179}, kDown4), Sheet({296, 121, 300, 179}, kDown4)},
         {{{119, 121, 281, 179}, 0x66121827},
          {{100, 121, 119, 179}, 0x66121827},
          {{281, 121, 300, 179}, 0x66121827},
          {{119, 100, 281, 121}, 0x66121827},
          {{119, 179, 281, 200}, 0x66121827}}},
        // Stored order: large on the left, tiny on the right.
        {"large left, tiny right, thick edges",
         {0, 0, 2, 2},
         1,
         0,
         {Sheet({100, 100, 119, 121}, kLarge), Sheet({300, 100, 295, 105}, kSmall), Sheet({100, 200, 119, 179}, kLarge),
          Sheet({300, 200, 295, 195}, kSmall), Sheet({119, 100, 295, 108}, kAcross8),
          Sheet({119, 192, 295, 200}, kAcross8), Sheet({100, 121, 108, 179}, kDown8),
          Sheet({292, 105, 300, 195}, kDown8)},
         {}},
        {"window corners",
         {1, 1, 1, 1},
         0,
         0,
         {Sheet({100, 100, 108, 108}, kWindow), Sheet({300, 100, 292, 108}, kWindow),
          Sheet({100, 200, 108, 192}, kWindow), Sheet({300, 200, 292, 192}, kWindow),
          Sheet({108, 100, 292, 104}, kAcross4), Sheet({108, 196, 292, 200}, kAcross4),
          Sheet({100, 108, 104, 192}, kDown4), Sheet({296, 108, 300, 192}, kDown4)},
         {}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        PanelsScreen sc;
        // Declared after sc, so the frame is destroyed while the screen passed to Init is still
        // there.
        CFrameUI f;
        f.Init(RECT{100, 100, 300, 200}, &sc.s);
        for (int i = 0; i < 4; ++i) f.m_iCorners[i] = row.corners[i];
        f.m_iEdgeStyle = row.edge;
        f.m_dwFillColour = row.fill;
        // Drops whatever was recorded during setup, so that the comparison sees Render's calls
        // alone.
        sc.g.ClearAll();
        f.Render();
        EXPECT_EQ(sc.g.draws, row.draws);
        EXPECT_EQ(sc.g.fills, row.fills);
    }
}

// The fill pieces and the rounded fill pictures cover the inside exactly once, apart from the
// 5 x 5 squares left to small corners.
TEST(UIFrame, FillTilesTheInsideForEveryCornerMix) {
    // Stored order again: top-left, bottom-left, top-right, bottom-right. The mixes put different
    // styles side by side, where fill pieces of unequal size must meet without a gap or an
    // overlap.
    const int mixes[][4] = {{0, 0, 0, 0}, {0, 0, 2, 2}, {1, 2, 0, 1}, {2, 1, 1, 0}, {1, 1, 1, 1}};
    for (const auto& m : mixes) {
        SCOPED_TRACE(testing::Message() << m[0] << m[1] << m[2] << m[3]);
        PanelsScreen sc;
        CFrameUI f;
        f.Init(RECT{0, 0, 80, 60}, &sc.s);
        for (int i = 0; i < 4; ++i) f.m_iCorners[i] = m[i];
        sc.g.ClearAll();
        // The arguments go row by row, top pair then bottom pair, while the array is stored column
        // by column; hence indexes 1 and 2 change places.
        f.DrawFrame(m[0], m[2], m[1], m[3]);
        // One counter per pixel, row by row. A count of 0 reveals a gap and 2 an overlap, which
        // would show as a darker patch with a translucent fill.
        std::vector<int> cover(80 * 60, 0);
        // Takes the rect by value because mirrored pictures arrive with swapped sides and must be
        // put in order before the loops can run. Right and bottom are exclusive.
        auto paint = [&](RECT r) {
            if (r.left > r.right) std::swap(r.left, r.right);
            if (r.top > r.bottom) std::swap(r.top, r.bottom);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) ++cover[y * 80 + x];
        };
        for (const SFill& fill : sc.g.fills) paint(fill.rect);
        // Pictures count as cover too, since a style 0 corner is filled by its rounded picture
        // rather than by a plain fill.
        for (const SImageDraw& d : sc.g.draws) paint(d.dest);
        // Tells whether a pixel lies in a 5 x 5 square that must stay unpainted. For the mix 0, 0,
        // 2, 2 only the two right-hand squares are left out, 50 pixels in all; the left corners
        // must be covered.
        auto cornerSquare = [&](int x, int y) {
            const bool left = x < 5, top = y < 5, right = x >= 75, bottom = y >= 55;
            return (left && top && m[0] != 0) || (left && bottom && m[1] != 0) || (right && top && m[2] != 0) ||
                   (right && bottom && m[3] != 0);
        };
        // Bad pixels are summed so that a broken tiling gives one failure per mix instead of up to
        // 4800.
        int wrong = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) wrong += cover[y * 80 + x] != (cornerSquare(x, y) ? 0 : 1);
        EXPECT_EQ(wrong, 0);
    }
}

// The band is 50 high and made of three pieces: a column below each top corner and a full-height
// middle. For style 1 the columns start at 100 + 8 = 108. Only style 0 adds pictures, one rounded
// fill for each top corner.
TEST(UIFrame, HeaderBandAndCentredTitle) {
    struct SRow {
        int corner;  // top corners
        std::vector<SFill> band;
        size_t pictures;
    };
    const std::vector<SRow> rows = {
        {0,
         {{{100, 121, 119, 150}, 0xFF000000}, {{281, 121, 300, 150}, 0xFF000000}, {{119, 100, 281, 150}, 0xFF000000}},
         2},
        {1, {{{100, 108, 108, 150}, 0xFF000000}, {{292, 108, 300, 150}, 0xFF000000}, {{108, 100, 292, 150}, 0xFF000000}}, 0},
        {2, {{{100, 105, 105, 150}, 0xFF000000}, {{295, 105, 300, 150}, 0xFF000000}, {{105, 100, 295, 150}, 0xFF000000}}, 0},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.corner);
        PanelsScreen sc;
        CFrameUI f;
        f.Init(RECT{100, 100, 300, 200}, &sc.s);
        f.SetCornerStyle(row.corner);
        f.SetHeader("Title");
        sc.g.ClearAll();
        f.DrawHeader();
        EXPECT_EQ(sc.g.fills, row.band);
        EXPECT_EQ(sc.g.draws.size(), row.pictures);
        ASSERT_EQ(sc.g.textDraws.size(), 1u);  // no shadow
        EXPECT_EQ(sc.g.textDraws[0].x, 185);   // 100 + (200 - 30) / 2
        EXPECT_EQ(sc.g.textDraws[0].y, 127);   // 100 + (50 - 10) / 2 + 7
        EXPECT_EQ(sc.g.textDraws[0].font, "big");
        // The title is drawn in the big font, but the small one must be current again afterwards,
        // or later text would come out in the wrong size.
        EXPECT_EQ(sc.g.font, "small");
    }
}

TEST(UIDialogWindow, ButtonKindsPlaceTheirButtons) {
    struct SRow {
        int kind;
        int ok, cancel, yes, no;  // left edges, -1 hidden
    };
    // Buttons are 100 wide around x = 512. One button starts at 512 - 50 = 462; a pair starts at
    // 392 and 532, leaving a gap of 40; three stand edge to edge from 512 - 150 = 362.
    const SRow rows[] = {
        {0, 462, -1, -1, -1}, {1, 392, 532, -1, -1}, {2, -1, -1, 392, 532},
        {3, -1, 462, -1, -1}, {4, -1, 562, 362, 462},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.kind);
        PanelsScreen sc;
        // Allocated with new and not deleted here, because AddControl hands the window to the
        // screen.
        auto* w = new CDialogWindow();
        w->Init(RECT{312, 259, 712, 509}, &sc.s);  // 400 x 250, centred at x = 512
        sc.s.AddControl(w);
        w->m_iButtonKind = r.kind;
        // The kind is written straight into the field, so the layout has to be run afterwards for
        // the buttons to follow it.
        w->CalcRect();
        const std::pair<CTextButton*, int> buttons[] = {{w->m_pOK, r.ok}, {w->m_pCancel, r.cancel}, {w->m_pYes, r.yes},
                                                        {w->m_pNo, r.no}};
        for (const auto& [b, left] : buttons) {
            EXPECT_EQ(b->m_bVisible != 0, left >= 0) << b->m_uCommandId;
            // A hidden button's rect is not part of the contract, so only its visibility is
            // checked.
            if (left < 0) continue;
            EXPECT_TRUE(SameRect(b->m_Rect, RECT{left, 449, left + 100, 489})) << b->m_uCommandId;
        }
    }
}

TEST(UIDialogWindow, LongMessageGrowsTheWindowBothWays) {
    struct SRow {
        const char* name;
        std::string message;
        RECT window;
    };
    std::string tall;
    // Each word is 360 pixels wide at 6 per letter. One fits a 390-pixel line and two do not, so
    // every word takes a line of its own.
    for (int i = 0; i < 25; ++i) tall += std::string(60, 'w') + " ";
    // Growth is split evenly: the tall text exceeds its room by 298 - 200 = 98, so the top moves
    // up 49 to 210 and the bottom down 49 to 558.
    const std::vector<SRow> rows = {
        {"short", "Quit?", {312, 259, 712, 509}},
        // One 600-pixel word in a 390-pixel line: 105 more on each side.
        {"wide", std::string(100, 'x'), {207, 259, 817, 509}},
        // 25 lines: 298 pixels in 200.
        {"tall", tall, {312, 210, 712, 558}},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        PanelsScreen sc;
        auto* w = new CDialogWindow();
        w->Init(RECT{312, 259, 712, 509}, &sc.s);
        sc.s.AddControl(w);
        w->m_Message = r.message.c_str();
        w->m_iButtonKind = 1;
        w->CalcRect();
        EXPECT_TRUE(SameRect(w->m_Rect, r.window));
        EXPECT_TRUE(SameRect(w->m_pFrame->m_Rect, r.window));
        // The lowest 40 pixels are kept out of the text area. At the starting size that leaves 400
        // x 210, and 10 less each way gives the 390 x 200 the message has to fit.
        EXPECT_TRUE(SameRect(w->m_TextRect, RECT{r.window.left, r.window.top, r.window.right, r.window.bottom - 40}));
        EXPECT_EQ(w->m_pOK->m_Rect.top, r.window.bottom - 60);
        // Growing evenly keeps the centre: (207 + 817) / 2 is still 512, so OK stays at 392 even
        // in the wide window.
        EXPECT_EQ(w->m_pOK->m_Rect.left, (r.window.left + r.window.right) / 2 - 120);
        // The frame and four buttons; Yes and No are hidden for this kind but remain in the list.
        EXPECT_EQ(w->GetCount(), 5);  // the frame is listed once
    }
}

TEST(UIDialogWindow, CaptionsComeFromTheTextKeysAndClicksReachTheScreen) {
    PanelsScreen sc;
    auto* w = new CDialogWindow();
    w->Init(RECT{312, 259, 712, 509}, &sc.s);
    sc.s.AddControl(w);
    // Without a text to look up, the key itself becomes the caption, which lets the test see which
    // key was used.
    EXPECT_STREQ(w->m_pOK->GetText().GetBuffer(), "INT_DIALOG_OK");  // no text database here
    EXPECT_EQ(w->m_pNo->m_uCommandId, 17003);
    EXPECT_STREQ(w->m_pCancel->m_ClickSound.GetText(), "SND_I_BACKWARD");
}

TEST(UIDataTable, RowsSplitAndBlankRowsPullUp) {
    struct SRow {
        const char* name;
        RECT rect;
        float split;
        std::vector<std::pair<const char*, const char*>> rows;
        std::vector<std::pair<std::string, POINT>> texts;  // text, where (shadows apart)
    };
    // Captions are right-aligned and values left-aligned, each 5 from the split. "Laps" is 24
    // wide, so it starts at 100 - 5 - 24 = 71, and its value at 105. Text 10 high in a row of 30
    // starts 10 below the row's top.
    const std::vector<SRow> rows = {
        {"blank middle row",
         {0, 0, 200, 90},
         50,
         {{"Laps", "3"}, {"", ""}, {"Time", "1:02"}},
         // Row height 30; the third row moves up by 15 to y = 45; captions end 5 before 100.
         {{"Laps", {71, 10}}, {"3", {105, 10}}, {"Time", {71, 55}}, {"1:02", {105, 55}}}},
        {"split 60 on an odd width: each product truncated",
         {1, 0, 200, 30},
         60,
         {{"Best", "42"}},
         // s = 119.4: caption cell ends at 1 + 119 = 120, value cell starts at trunc(120.4) = 120.
         {{"Best", {91, 10}}, {"42", {125, 10}}}},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        PanelsScreen sc;
        CDataTable t;
        t.m_pOwner = &sc.s;
        t.Init(r.rect);
        t.m_fSplit = r.split;
        for (const auto& [c, v] : r.rows) t.AddLines(c, v, 0xFFFFFFFF, 0xFFFFD400);
        sc.g.ClearAll();
        t.Render();
        std::vector<std::pair<std::string, POINT>> seen;
        // Shadows are recorded as ordinary text in opaque black. The row colours used above are
        // not black, so the colour alone separates them.
        for (const auto& d : sc.g.textDraws)
            if (d.colour != 0xFF000000) seen.push_back({d.text, POINT{d.x, d.y}});
        // Stops here on a mismatch, because the loop below indexes both lists by the same i.
        ASSERT_EQ(seen.size(), r.texts.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, r.texts[i].first);
            EXPECT_EQ(seen[i].second.x, r.texts[i].second.x) << seen[i].first;
            EXPECT_EQ(seen[i].second.y, r.texts[i].second.y) << seen[i].first;
        }
        // The table is a local object whose owner was set by hand, so the link is undone by hand
        // before its destructor runs.
        t.m_pOwner = nullptr;
    }
}

TEST(UIDataTable, OutOfRangeEditsAndEmptyTableDoNothing) {
    PanelsScreen sc;
    CDataTable t;
    t.m_pOwner = &sc.s;
    t.Init(RECT{0, 0, 200, 90});
    t.Render();
    EXPECT_TRUE(sc.g.textDraws.empty());
    t.AddLines("Laps", "3", 0xFFFFFFFF, 0xFFFFFFFF);
    // With one row only index 0 exists; 1 is just past the end and -1 just before the start.
    // Neither may add a row or alter row 0.
    t.SetValue(1, "x");
    t.SetCaption(-1, "x");
    t.SetValue(0, "4");
    EXPECT_EQ(t.GetLinesCount(), 1);
    EXPECT_STREQ(t.m_Rows[0].value.GetBuffer(), "4");
    EXPECT_STREQ(t.m_Rows[0].caption.GetBuffer(), "Laps");
    for (int i = 0; i < 40; ++i) t.AddLines("a", "b", 0, 0);  // grows past its first block
    EXPECT_EQ(t.GetLinesCount(), 41);
    // Row 0 is read again because growing the storage must carry over the rows already there.
    EXPECT_STREQ(t.m_Rows[0].value.GetBuffer(), "4");
    t.m_pOwner = nullptr;
}

TEST(UIListElements, ChildrenShareTheHeight) {
    struct SRow {
        int children, height;
        int h;
    };
    // Gaps of 5 come off first and the rest is divided, rounding down: (100 - 2 * 5) / 3 = 30, and
    // (100 - 3 * 5) / 4 = 21 with one pixel left over. An empty list returns its full height.
    const SRow rows[] = {{3, 100, 30}, {1, 100, 100}, {0, 100, 100}, {4, 100, 21}};
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.children);
        PanelsScreen sc;
        auto* list = new CListElements();
        list->Init(RECT{10, 20, 110, 20 + r.height}, &sc.s);
        sc.s.AddControl(list);
        // A null child must be ignored; the count below would be one too high otherwise.
        list->AddControl(nullptr);
        for (int i = 0; i < r.children; ++i) list->AddControl(new CControl());
        EXPECT_EQ(list->m_iCount, r.children);
        // LayOut both places the children and returns the height given to each, so it must run
        // before their rects are read.
        EXPECT_EQ(list->LayOut(), r.h);
        for (int i = 0; i < r.children; ++i) {
            const RECT c = list->GetChild(i)->GetRect();
            EXPECT_TRUE(SameRect(c, RECT{10, 20 + i * (r.h + 5), 110, 20 + i * (r.h + 5) + r.h})) << i;
        }
    }
    CControl c;
    UIHideControl(&c);
    // Hiding also disables. Both flags are summed, so 0 means both are off and 2 below means both
    // are on.
    EXPECT_EQ(c.m_bVisible + c.m_bEnabled, 0);
    UIShowControl(&c);
    // Null is accepted and does nothing.
    UIShowControl(nullptr);
    EXPECT_EQ(c.m_bVisible + c.m_bEnabled, 2);
}

}  // namespace
