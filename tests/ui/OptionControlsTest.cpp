// The key binding list (rebinding, Delete, keys, clicks, scroll bar, drawing) and the look of
// the options screen's slider and drop-down, on the recording back end with a fake input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/ScrollList.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SameRect;
using uitest::SFill;
using uitest::WidgetGraphic;

// Codes below 256 are keyboard keys; the mouse button and the joystick button lie above.
// TestKeyName has no name for kUnnamed, kDelete, kUp or kDown, and a waiting list takes only codes
// that have a name.
constexpr int kEsc = 1, kQ = 16, kEnter = 28, kA = 30, kS = 31, kD = 32, kGrave = 41, kUnnamed = 99;
constexpr int kDelete = 211, kUp = 200, kDown = 208, kMouse1 = 257, kJoy1 = 513;

// Null marks a code the list may not bind and, when such a code is already bound, makes its cell
// draw empty.
const char* TestKeyName(int code) {
    switch (code) {
        case kEsc: return "ESC";
        case kQ: return "Q";
        case kEnter: return "ENTER";
        case kA: return "A";
        case kS: return "S";
        case kD: return "D";
        case kGrave: return "GRAVE";
        case kMouse1: return "MOUSE1";
        case kJoy1: return "JOY1";
        default: return nullptr;
    }
}

// Adds codes above the keyboard (mouse, joystick) to a frame.
class CodeInput : public KeyInput {
public:
    // The base frame gets only the keyboard codes; the higher ones are pressed one by one after
    // it. kMouse1 is left out of both loops because the left argument stands for it, so a caller
    // who wants the mouse button must pass left as true too.
    void Frame(int x, int y, bool left, std::vector<int> codes = {}) {
        std::vector<int> keys;
        for (int c : codes)
            if (c < 256) keys.push_back(c);
        KeyInput::Frame(x, y, left, keys);
        for (int c : codes)
            if (c >= 256 && c != kMouse1) PressKey(c);
    }
};

// Screen with the fake key names installed for its lifetime. The hook is global, so the destructor
// takes it out again for the tests that follow.
struct OptionsScreen {
    explicit OptionsScreen(float dt = 0.05f) : clock(dt) {
        SetUIKeyNameHook(TestKeyName);
        s.Init(&g, &input);
    }
    ~OptionsScreen() { SetUIKeyNameHook(nullptr); }
    // The input must be set before the messages are processed, and the clock moves on last, so a
    // Render after this call already sees the time of the next frame.
    void Frame(int x, int y, bool left, std::vector<int> codes = {}) {
        input.Frame(x, y, left, std::move(codes));
        s.ProcessMessages();
        clock.Tick();
    }
    // Keys pressed with the mouse far from every control.
    void Keys(std::vector<int> codes) { Frame(5, 5, false, std::move(codes)); }
    FakeFrameClock clock;
    CodeInput input;
    WidgetGraphic g;
    CScreenUI s;
};

// 10 visible rows at {100, 100, 600, 370}; entries' value indexes run 0, 1, ...
COptionControlList* AddList(OptionsScreen& sc, int entries, int height = 270) {
    // Each entry's value index equals its row, so slot i of the array given to SetValues belongs
    // to row i. Rows are 27 px high: the default height of 270 shows ten of them, 8 * 27 = 216
    // shows eight.
    auto* list = new COptionControlList();
    for (int i = 0; i < entries; ++i) list->AddItem(SNameID(("ACTION_" + std::to_string(i)).c_str()), i);
    list->Init(RECT{100, 100, 600, 100 + height}, &sc.s);
    sc.s.AddControl(list);
    list->Show();
    return list;
}

// SetValues gets a bare pointer without a count, so the array has the full kMaxEntries slots.
// Slots past the given pairs stay (0, 0), which leaves their entries unbound; pairs must not be
// longer than kMaxEntries.
void Bind(COptionControlList* list, std::vector<SKeyBinding> pairs) {
    SKeyBinding values[COptionControlList::kMaxEntries]{};
    for (size_t i = 0; i < pairs.size(); ++i) values[i] = pairs[i];
    list->SetValues(values);
}

bool Same(SKeyBinding a, SKeyBinding b) { return a.first == b.first && a.second == b.second; }

// A taken code becomes the first key and the old first key moves to second place, so (A, S) with D
// becomes (D, A) and S is lost. A code already bound elsewhere is zeroed there: (Q, D) becomes (Q,
// 0). While the list waits, the entry reads (A, A). Code 41 blocks the others while held and does
// not end the wait itself, even when pressed a second time.
TEST(UIOptionList, RebindingTakesTheLowestNamedCode) {
    struct SRow {
        const char* what;
        std::vector<std::vector<int>> frames;  // codes of each frame after Enter
        SKeyBinding selected, other;             // entry 0 (selected) and entry 1 afterwards
        bool waiting;
    };
    // Entry 0 starts as (A, S), entry 1 as (Q, D).
    const SRow rows[] = {
        {"new key: (X, Y) -> Z gives (Z, X)", {{kD}}, {kD, kA}, {kQ, 0}, false},
        {"its own first key gives (X, 0)", {{kA}}, {kA, 0}, {kQ, kD}, false},
        {"its own second key", {{kS}}, {kS, kA}, {kQ, kD}, false},
        {"Escape restores", {{kEsc}}, {kA, kS}, {kQ, kD}, false},
        {"lowest of two codes", {{kD, kQ}}, {kQ, kA}, {0, kD}, false},
        {"unnamed code ignored", {{kUnnamed}}, {kA, kA}, {kQ, kD}, true},
        {"nothing while 41 is held", {{kGrave, kD}}, {kA, kA}, {kQ, kD}, true},
        {"41 itself is taken once released", {{kGrave}, {}, {kGrave}}, {kA, kA}, {kQ, kD}, true},
        {"then the next key", {{kGrave}, {kD}}, {kD, kA}, {kQ, 0}, false},
        {"mouse button", {{kMouse1}}, {kMouse1, kA}, {kQ, kD}, false},
        {"joystick", {{kJoy1}}, {kJoy1, kA}, {kQ, kD}, false},
        {"no key pressed", {{}, {}}, {kA, kA}, {kQ, kD}, true},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.what);
        OptionsScreen sc;
        COptionControlList* list = AddList(sc, 3);
        Bind(list, {{kA, kS}, {kQ, kD}});
        // Enter has a name too, yet the press that starts the wait must not be taken as the new
        // key.
        sc.Keys({kEnter});
        ASSERT_TRUE(list->IsWaiting());
        EXPECT_TRUE(sc.s.m_bCapture);
        // The left button is down only in the frame made of kMouse1 alone, since CodeInput does
        // not press that code by itself.
        for (const std::vector<int>& f : r.frames) sc.Frame(5, 5, f == std::vector<int>{kMouse1}, f);
        EXPECT_TRUE(Same(list->GetBinding(0), r.selected)) << list->GetBinding(0).first << "," << list->GetBinding(0).second;
        EXPECT_TRUE(Same(list->GetBinding(1), r.other)) << list->GetBinding(1).first << "," << list->GetBinding(1).second;
        EXPECT_EQ(list->IsWaiting(), r.waiting);
        EXPECT_EQ(sc.s.m_bCapture != 0, r.waiting);
    }
}

// Enter pressed with the mouse resting on another control, one the walk reaches after the list:
// the list keeps the capture, takes the next key and gives the screen back.
TEST(UIOptionList, EnterWithTheMouseOnAnotherControlStillTakesTheKey) {
    OptionsScreen sc;
    auto* other = new CControl();
    other->Init(RECT{700, 100, 800, 150}, &sc.s);
    // Added before the list, which makes it the control the walk reaches later; it lies right of
    // the list's edge at 600, so the mouse at (750, 120) is over this one only.
    sc.s.AddControl(other);
    COptionControlList* list = AddList(sc, 3);
    Bind(list, {{kA, kS}, {kQ, kD}});
    sc.Frame(750, 120, false, {kEnter});
    ASSERT_TRUE(list->IsWaiting());
    // The capture outweighs the mouse position: the list stays the hovered control although the
    // pointer rests on the other one.
    EXPECT_EQ(sc.s.m_pHovered, list);
    sc.Frame(750, 120, false, {kD});
    EXPECT_FALSE(list->IsWaiting());
    EXPECT_TRUE(Same(list->GetBinding(0), {kD, kA}));
    EXPECT_FALSE(sc.s.m_bCapture);
    // The frame that took the key also ended the capture; the hover is checked after one more
    // frame, in which the mouse position decides again.
    sc.Frame(750, 120, false);
    EXPECT_EQ(sc.s.m_pHovered, other);
}

TEST(UIOptionList, WaitingSuspendsKeysAndDelete) {
    OptionsScreen sc;
    COptionControlList* list = AddList(sc, 3);
    Bind(list, {{kA, kS}, {kQ, kD}});
    sc.Keys({kEnter});
    sc.Keys({kDown, kDelete});  // unnamed: nothing, and no selection move or clearing
    EXPECT_EQ(list->GetSelected(), 0);
    EXPECT_TRUE(list->IsWaiting());
    // (A, A) is how a waiting entry reads, not a damaged binding: the second key is put back if
    // the wait is cancelled.
    EXPECT_TRUE(Same(list->GetBinding(0), {kA, kA}));
}

// Hiding cancels the wait as Escape does, with both old keys back. If the capture stayed, a list
// no longer on show would still hold the screen's mouse.
TEST(UIOptionList, HidingWhileWaitingRestoresAndFreesTheMouse) {
    OptionsScreen sc;
    COptionControlList* list = AddList(sc, 3);
    Bind(list, {{kA, kS}});
    sc.Keys({kEnter});
    ASSERT_TRUE(list->IsWaiting());
    list->Hide();
    EXPECT_FALSE(list->IsWaiting());
    EXPECT_FALSE(sc.s.m_bCapture);
    EXPECT_TRUE(Same(list->GetBinding(0), {kA, kS}));
}

// Each press clears one slot and moves nothing up: (A, S), then (0, S), then (0, 0), and a further
// press changes nothing.
TEST(UIOptionList, DeleteClearsFirstThenSecond) {
    OptionsScreen sc;
    COptionControlList* list = AddList(sc, 2);
    Bind(list, {{kA, kS}});
    const SKeyBinding expected[] = {{0, kS}, {0, 0}, {0, 0}};
    for (SKeyBinding e : expected) {
        sc.Keys({kDelete});
        // Lets the key up, so that the next Delete is a new press and not the same one still held.
        sc.Keys({});
        EXPECT_TRUE(Same(list->GetBinding(0), e));
    }
}

TEST(UIOptionList, KeysMoveTheSelectionAndTheViewFollows) {
    OptionsScreen sc;
    COptionControlList* list = AddList(sc, 15);
    CScrollBar* bar = list->GetScrollBar();
    // 15 entries less the 10 visible rows leave 5 positions to scroll.
    EXPECT_EQ(bar->m_iMax, 5);
    EXPECT_TRUE(bar->m_bVisible);
    struct SStep {
        int key, count;
        int selected, first;
    };
    // The steps build on each other. The view moves only as far as it must: nine presses down
    // reach row 9, the last one visible, with the view still at 0; the tenth selects 10 and shifts
    // it to 1. On the way back the selection climbs from 14 to 5, the top row, before the view
    // moves again. Both ends stop without wrapping round.
    const SStep steps[] = {{kUp, 1, 0, 0},   {kDown, 9, 9, 0},  {kDown, 1, 10, 1}, {kDown, 10, 14, 5},
                           {kDown, 1, 14, 5}, {kUp, 9, 5, 5},   {kUp, 1, 4, 4},    {kUp, 10, 0, 0}};
    for (const SStep& s : steps) {
        for (int i = 0; i < s.count; ++i) {
            sc.Keys({s.key});
            sc.Keys({});
        }
        EXPECT_EQ(list->GetSelected(), s.selected);
        EXPECT_EQ(list->GetFirstShown(), s.first);
        EXPECT_EQ(bar->GetPos(), s.first);
    }
    EXPECT_EQ(list->GetCurrentItemID(), SNameID("ACTION_0"));
}

TEST(UIOptionList, ScrollBarHiddenWithNothingToScroll) {
    OptionsScreen sc;
    // Eight rows for eight entries: nothing is left to scroll.
    COptionControlList* list = AddList(sc, 8, 8 * 27);
    EXPECT_FALSE(list->GetScrollBar()->m_bVisible);
    // Showing the page again keeps it hidden; hiding and moving carry the bar along.
    list->Hide();
    list->Show();
    EXPECT_FALSE(list->GetScrollBar()->m_bVisible);
    // A second screen with a list that does scroll, to show that Show brings the bar back only
    // where it is needed.
    OptionsScreen sc2;
    COptionControlList* big = AddList(sc2, 15);
    const RECT before = big->GetScrollBar()->m_Rect;
    big->Hide();
    EXPECT_FALSE(big->GetScrollBar()->m_bVisible);
    big->Show();
    EXPECT_TRUE(big->GetScrollBar()->m_bVisible);
    // Move takes a distance, not a new position, and the bar must shift by the same amount as the
    // list.
    big->Move(10, 20);
    EXPECT_EQ(big->GetScrollBar()->m_Rect.left, before.left + 10);
    EXPECT_EQ(big->GetScrollBar()->m_Rect.top, before.top + 20);
}

TEST(UIOptionList, FortyEntriesAndValueIndexBounds) {
    COptionControlList list;
    // AddItem does not check the value index: entry 3 gets 45 and entry 4 gets -1, and both are
    // accepted. The range is checked only when values are read or written through the index. No
    // Init is needed for any of this.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(list.AddItem(SNameID("K"), i == 3 ? 45 : (i == 4 ? -1 : i)));
    EXPECT_FALSE(list.AddItem(SNameID("K41"), 0));
    EXPECT_EQ(list.GetCount(), 40);
    SKeyBinding in[40], out[40];
    for (int i = 0; i < 40; ++i) in[i] = {static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 100)};
    // Cleared first, so that a slot GetValues leaves alone can be told from one it writes.
    std::memset(out, 0, sizeof(out));
    list.SetValues(in);
    EXPECT_TRUE(Same(list.GetBinding(2), in[2]));
    EXPECT_TRUE(Same(list.GetBinding(3), {0, 0}));  // its slot is out of range: skipped
    EXPECT_TRUE(Same(list.GetBinding(4), {0, 0}));
    list.GetValues(out);
    EXPECT_TRUE(Same(out[39], in[39]));
    // Entry 3 points at slot 45 and no other entry at slot 3, so nothing is written here and the
    // cleared value remains.
    EXPECT_TRUE(Same(out[3], {0, 0}));
    EXPECT_EQ(list.GetCurrentItemID(), SNameID("K"));
    COptionControlList empty;
    EXPECT_TRUE(empty.GetCurrentItemID().IsEmpty());
}

TEST(UIOptionList, ClicksSelectRowsAndDoubleClickWaits) {
    OptionsScreen sc;
    COptionControlList* list = AddList(sc, 3);
    Bind(list, {{kA, kS}, {kQ, kD}});
    // A full click is three frames: arrive, press, release. The eight frames after it take 8 *
    // 0.05 = 0.4 s, which keeps two calls in a row from counting as one double click.
    auto click = [&](int x, int y) {
        sc.Frame(x, y, false);
        sc.Frame(x, y, true);
        sc.Frame(x, y, false);
        for (int i = 0; i < 8; ++i) sc.Frame(5, 5, false);  // past the double-click time
    };
    // The row is the distance from the top divided by 27: y = 159 gives 59 / 27, row 2. In the
    // same way y = 186 gives row 3 and y = 360 row 9, neither of which has an entry here.
    click(200, 100 + 27 * 2 + 5);
    EXPECT_EQ(list->GetSelected(), 2);
    click(200, 100 + 27 * 3 + 5);  // below the last entry: ignored
    EXPECT_EQ(list->GetSelected(), 2);
    click(200, 360);
    EXPECT_EQ(list->GetSelected(), 2);
    EXPECT_FALSE(list->IsWaiting());
    // A quick second click on another row waits for that row.
    sc.Frame(200, 105, false);
    sc.Frame(200, 105, true);
    sc.Frame(200, 105, false);
    // y = 132 lies in row 1, while the first click was in row 0. The two presses are three frames
    // apart, 0.15 s, and it is the time between them, not the same row, that makes the double
    // click.
    sc.Frame(200, 132, false);
    sc.Frame(200, 132, true);
    sc.Frame(200, 132, false);
    EXPECT_EQ(list->GetSelected(), 1);
    ASSERT_TRUE(list->IsWaiting());
    sc.Keys({kS});
    // Row 1 goes from (Q, D) to (S, Q), and row 0, which held S as its second key, loses it.
    EXPECT_TRUE(Same(list->GetBinding(1), {kS, kQ}));
    EXPECT_TRUE(Same(list->GetBinding(0), {kA, 0}));
}

TEST(UIOptionList, RenderRowsCellsAndBlink) {
    OptionsScreen sc(0.07f);
    COptionControlList* list = AddList(sc, 15);
    Bind(list, {{kA, 0}, {kUnnamed, kD}});
    // Taken from the bar itself, so the rectangles expected below hold for whatever width it has.
    const int sw = list->GetScrollBar()->m_Rect.right - list->GetScrollBar()->m_Rect.left;
    const int R = 600;
    sc.g.ClearAll();
    list->Render();
    // Texts of the first two rows: caption, then the two cells.
    ASSERT_GE(sc.g.textDraws.size(), 6u);
    // Code 0 draws as "---", while a code that is set but has no name draws as an empty text.
    const std::vector<std::string> firstRows = {"ACTION_0", "A", "---", "ACTION_1", "", "D"};
    for (size_t i = 0; i < firstRows.size(); ++i) EXPECT_EQ(sc.g.textDraws[i].text, firstRows[i]) << i;
    EXPECT_EQ(sc.g.font, "small");
    // Caption at L + 10, centred (text height 10): (100 + 126 - 10) / 2 + 3.
    EXPECT_EQ(sc.g.textDraws[0].x, 110);
    EXPECT_EQ(sc.g.textDraws[0].y, 111);
    // Cells right of the caption, left of the scroll bar, 92 apart; the selection over row 0.
    const RECT cell1{R - sw - 186, 100, R - sw - 95, 126}, cell2{R - sw - 94, 100, R - sw - 3, 126};
    // The order counts: the translucent selection comes after both cells and so tints them. Rows
    // are filled 26 px high, which leaves one pixel of the 27 as a gap, and the cells are 91 wide
    // with a gap of one pixel.
    const std::vector<SFill> rowFills = {{cell1, 0x90FFD400}, {cell2, 0x90FFD400}, {{100, 100, R - 1 - sw, 126}, 0x80FF0000}};
    ASSERT_GE(sc.g.fills.size(), 3u);
    EXPECT_EQ(std::vector<SFill>(sc.g.fills.begin(), sc.g.fills.begin() + 3), rowFills);
    // "A" is centred in the first cell: (left + right - 6) / 2, (top + bottom - 10) / 2 + 2.
    EXPECT_EQ(sc.g.textDraws[1].x, (cell1.left + cell1.right - 6) / 2);
    EXPECT_EQ(sc.g.textDraws[1].y, 110);
    // Drawing must leave the graphic's alpha at full for whatever is drawn next.
    EXPECT_EQ(sc.g.alpha, 1.0f);
    int rows = 0;
    // rfind from position 0 is a test for the prefix, so this counts captions: ten of the 15
    // entries are drawn.
    for (const auto& t : sc.g.textDraws) rows += t.text.rfind("ACTION_", 0) == 0;
    EXPECT_EQ(rows, 10);

    // Waiting: the first cell flips once more than 0.2 s have passed (frames of 0.07 s: at the
    // 3rd, 6th and 9th frame after Enter); the row turns green.
    sc.Keys({kEnter});
    std::vector<std::string> cells;
    // The picture is taken before the frame passes, so the first one already shows the time after
    // the Enter frame. The third comes after 3 * 0.07 = 0.21 s, just over the limit, and is the
    // first to show the question marks.
    for (int frame = 0; frame < 10; ++frame) {
        sc.g.ClearAll();
        list->Render();
        cells.push_back(sc.g.textDraws[1].text);
        sc.Keys({});
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"", "", "???", "???", "???", "", "", "", "???", "???"}));
    EXPECT_EQ(sc.g.fills[2], (SFill{{100, 100, R - 1 - sw, 126}, 0x8000FF00}));
}

TEST(UIOptionTrackBar, ValueCellsThumbAndCaption) {
    struct SRow {
        const char* what;
        int minimum, maximum, step, pos;
        int cells;
        DWORD colour;
    };
    // Width 300: 283 pixels over the steps.
    const SRow rows[] = {
        {"position 0: no cells", 0, 10, 1, 0, 0, 0},
        {"maximum: green", 0, 10, 1, 10, 40, 0xFF00FF00},
        {"one step", 0, 10, 1, 1, 4, 0xFFFF0000 + 0},
        {"one value (maximum = minimum)", 5, 5, 1, 0, 0, 0},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.what);
        OptionsScreen sc;
        auto* bar = new COptionTrackBar();
        bar->Init(200, 100, 500, 130, r.minimum, r.maximum, r.step);
        bar->SetCaption("Volume");
        sc.s.AddControl(bar);
        bar->Show();
        bar->SetPos(r.pos);
        sc.g.ClearAll();
        bar->Render();
        // Track {L, T + 15 - 6, R, + 13}: filled, then four border lines.
        const RECT track{200, 109, 500, 122};
        ASSERT_GE(sc.g.fills.size(), 5u);
        EXPECT_EQ(sc.g.fills[0], (SFill{track, 0xA0000000}));
        // These four are the border lines; the value cells start at index 5.
        for (int i = 1; i < 5; ++i) EXPECT_EQ(sc.g.fills[i].colour, 0xFFFFFFFFu);
        ASSERT_EQ(static_cast<int>(sc.g.fills.size()), 5 + r.cells);
        if (r.cells > 0) {
            EXPECT_EQ(sc.g.fills[5], (SFill{{202, 111, 208, 120}, sc.g.fills[5].colour}));
            // Cells are 6 px wide with a gap of one, hence the step of 7. At the maximum 283 / 7
            // gives 40 whole cells, the last at 202 + 7 * 39 = 475; one step is 28.3 px and gives
            // 4.
            EXPECT_EQ(sc.g.fills.back().rect.left, 202 + 7 * (r.cells - 1));
            if (r.colour == 0xFF00FF00) {
                EXPECT_EQ(sc.g.fills[5].colour, r.colour);
            }
        }
        // Thumb: 20 x 20, centred on the groove position, normal look.
        ASSERT_EQ(sc.g.draws.size(), 1u);
        // The cast drops the fraction: at position 1, 28.3 becomes 28. Vertically the thumb is
        // centred on the bar, (100 + 130) / 2 = 115, ten pixels either way.
        const int cx = bar->m_Groove.left + static_cast<int>(bar->m_iPosition * bar->m_dPixelsPerStep);
        EXPECT_TRUE(SameRect(sc.g.draws[0].dest, RECT{cx - 10, 105, cx + 10, 125}));
        EXPECT_TRUE(SameRect(sc.g.draws[0].source, RECT{23, 290, 43, 310}));
        EXPECT_EQ(sc.g.draws[0].kind, 19);
        // Caption left of the slider with its shadow.
        const auto& t = sc.g.textDraws;
        // The shadow is drawn first, one pixel to the right, so the white caption is the last
        // text. "Volume" is 36 px wide and ends 20 px before the slider, so it starts at 144.
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[t.size() - 2].x, 200 - 36 - 20 + 1);
        EXPECT_EQ(t.back().x, 200 - 36 - 20);
        EXPECT_EQ(t.back().y, (100 + 130 - 10) / 2);
        EXPECT_EQ(t.back().colour, 0xFFFFFFFFu);
    }
}

TEST(UIOptionTrackBar, HoverLooksAndCaptionClicks) {
    OptionsScreen sc;
    auto* bar = new COptionTrackBar();
    bar->Init(200, 100, 500, 130, 0, 10, 1);
    bar->SetCaption("Volume");
    sc.s.AddControl(bar);
    bar->Show();
    // The hit area reaches left to the start of the caption at 144, so the mouse at x = 150 hovers
    // the slider although its own rectangle begins at 200.
    EXPECT_EQ(bar->GetHitRect().left, 200 - 36 - 20);
    sc.Frame(150, 115, false);  // over the caption
    EXPECT_TRUE(bar->m_bHovered);
    sc.g.ClearAll();
    bar->Render();
    EXPECT_TRUE(SameRect(sc.g.draws[0].source, RECT{3, 290, 23, 310}));
    EXPECT_EQ(sc.g.TextsIn(0xFFFFD400), std::vector<std::string>{"Volume"});
}

TEST(UIOptionComboBox, ClosedAndOpenLooks) {
    OptionsScreen sc;
    auto* box = new COptionComboBox();
    box->Init(RECT{300, 200, 450, 222}, "Laps", 77);
    for (const char* s : {"1", "3", "5"}) box->AddString(s);
    box->SetCurSel(1);
    sc.s.AddControl(box);
    box->Show();
    // "Laps" is 24 px wide and keeps a gap of 20, so the hit area starts at 256, with the caption.
    EXPECT_EQ(box->GetHitRect().left, 300 - 24 - 20);
    sc.g.ClearAll();
    box->Render();
    ASSERT_FALSE(sc.g.fills.empty());
    EXPECT_EQ(sc.g.fills[0], (SFill{{300, 200, 450, 222}, 0x80060200}));
    ASSERT_EQ(sc.g.draws.size(), 2u);
    // The corner piece is 9 x 9, sticks out 4 px to the left of the box and ends on its bottom
    // edge; the second draw is the 21 x 21 button at the right edge.
    EXPECT_TRUE(SameRect(sc.g.draws[0].dest, RECT{296, 213, 305, 222}));
    EXPECT_TRUE(SameRect(sc.g.draws[0].source, RECT{831, 762, 840, 753}));  // mirrored top to bottom
    EXPECT_TRUE(SameRect(sc.g.draws[1].dest, RECT{429, 200, 450, 221}));
    EXPECT_TRUE(SameRect(sc.g.draws[1].source, RECT{195, 941, 216, 962}));
    // Caption with shadow at (L - width - 20, T - height / 2 + 13); the chosen text last.
    const auto& t = sc.g.textDraws;
    // Two texts, each with its shadow before it: the caption at 0 and 1, the chosen text at 2 and
    // 3.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1].text, "Laps");
    EXPECT_EQ(t[1].x, 300 - 24 - 20);
    EXPECT_EQ(t[1].y, 200 - 5 + 13);
    EXPECT_EQ(t[3].text, box->GetText().GetBuffer());
    EXPECT_EQ(t[3].x, 305);
    EXPECT_EQ(t[2].colour, 0xFF000000u);

    box->Open();
    sc.g.ClearAll();
    box->Render();
    const RECT l = box->m_ListRect;
    ASSERT_GE(sc.g.fills.size(), 6u);
    EXPECT_EQ(sc.g.fills[0], (SFill{l, 0xC7060200}));
    // List rows are 10 px high, so the highlight from top + 11 to top + 17 belongs to row 1, the
    // entry picked with SetCurSel(1).
    EXPECT_EQ(sc.g.fills[5], (SFill{{l.left + 1, l.top + 10 + 1, l.right, l.top + 20 - 3}, 0xC7FFD400}));
    EXPECT_EQ(sc.g.draws.size(), 1u);  // no corner while open
    std::vector<std::string> white = sc.g.TextsIn(0xFFFFFFFF);
    // The chosen text comes last here too, after the caption and the three list entries.
    EXPECT_EQ(white, (std::vector<std::string>{"Laps", "1", "3", "5", box->GetText().GetBuffer()}));
}

}  // namespace
