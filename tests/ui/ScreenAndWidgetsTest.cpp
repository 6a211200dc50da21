// The screen base's layout and frame at two screen sizes, focus navigation, and the plain
// controls' behaviour, drawn on the recording back end.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/UITestKit.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/StandardControls.h"
#include "ui/toolkit/UISound.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;
using uitest::RecordingGraphic;
using uitest::SFill;

// Records the commands that reach the screen as code and parameter pairs, so the button tests can
// compare what a click sends and in which order.
class CWidgetsScreen : public CScreenUI {
public:
    // The pair is stored before the base class handles it, so a command sent from inside that
    // handling would land after the one that caused it.
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        seen.emplace_back(code, param);
        CScreenUI::OnCommand(code, param);
    }
    std::vector<std::pair<std::uint32_t, std::intptr_t>> seen;
};

// Each row holds the expected geometry for one screen size. The size goes into the graphic before
// Init, because the caption and the root group are laid out from it there.
TEST(UIScreen, FrameLayoutAtBothSizes) {
    struct SRow {
        int w, h;
        RECT caption;
        int band, scanFirst, scanThick, scanStep, scanLastTop;
    };
    // The second row is the first scaled by 800 / 1024 = 0.78125 and truncated: the caption's
    // right edge 535 gives 417.97, so 417, and the band 103 gives 80.47, so 80. The scan lines
    // stop before the bottom band. At 768 high that band starts at 665, so the last top is 103 +
    // 93 x 6 = 661. At 600 high it starts at 520, and a line at exactly 520 is left out, which
    // makes 516 the last.
    const SRow rows[] = {
        {1024, 768, {50, 0, 535, 100}, 103, 103, 3, 6, 661},
        {800, 600, {39, 0, 417, 78}, 80, 80, 2, 4, 516},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.w);
        FakeFrameClock clock(0.1f);
        FakeInput input;
        RecordingGraphic g;
        g.m_iWidth = r.w;
        g.m_iHeight = r.h;
        CWidgetsScreen s;
        s.Init(&g, &input);
        EXPECT_EQ(s.m_CaptionRect.left, r.caption.left);
        EXPECT_EQ(s.m_CaptionRect.top, r.caption.top);
        EXPECT_EQ(s.m_CaptionRect.right, r.caption.right);
        EXPECT_EQ(s.m_CaptionRect.bottom, r.caption.bottom);
        EXPECT_EQ(s.m_pRootGroup->m_Rect.right, r.w);
        EXPECT_EQ(s.m_iLineHeight, 12);
        // The checks below index the fills from 0, so whatever was recorded earlier has to go
        // first.
        g.Clear();
        s.DrawDecorativeLine();
        ASSERT_GE(g.fills.size(), 4u);
        // Fill order is part of the check: top band, bottom band, the veil over the whole screen,
        // then the scan lines from the top band's lower edge downwards.
        EXPECT_EQ(g.fills[0], (SFill{{0, 0, r.w, r.band}, 0xFF000000}));
        EXPECT_EQ(g.fills[1], (SFill{{0, r.h - r.band, r.w, r.h}, 0xFF000000}));
        EXPECT_EQ(g.fills[2], (SFill{{0, 0, r.w, r.h}, 0x40000000}));
        EXPECT_EQ(g.fills[3], (SFill{{0, r.scanFirst, r.w, r.scanFirst + r.scanThick}, 0x22000000}));
        EXPECT_EQ(g.fills.back().rect.top, r.scanLastTop);
        EXPECT_EQ(g.fills[4].rect.top - g.fills[3].rect.top, r.scanStep);
        EXPECT_EQ(g.images, 2);  // the two decorative lines
    }
}

// Four frames of 0.125 make up the half second. 0.125 and its multiples are exact in binary, so
// the faded value can be compared with 0 exactly.
TEST(UIScreen, VeilFadesOutWithinHalfASecondAndBack) {
    FakeFrameClock clock(0.125f);
    FakeInput input;
    RecordingGraphic g;
    CWidgetsScreen s;
    s.Init(&g, &input);
    s.m_bFadeIn = 0;
    for (int i = 0; i < 4; ++i) s.DrawDecorativeLine();
    EXPECT_EQ(s.m_fFade, 0.0f);
    g.Clear();
    s.DrawDecorativeLine();
    // At fade 0 the veil and the scan lines are both skipped, which leaves the two bands.
    EXPECT_EQ(g.fills.size(), 2u);  // bands only
    s.m_bFadeIn = 1;
    for (int i = 0; i < 4; ++i) s.DrawDecorativeLine();
    EXPECT_FLOAT_EQ(s.m_fFade, 1.0f);
}

// The hook has to be in place before Init, since that is where the loads are requested. Other
// kinds of request are ignored, so the count covers loads alone.
TEST(UIScreen, InitPreloadsMenuSoundsThroughTheToolkit) {
    std::vector<std::string> loads;
    SetUISoundHook([&](EUISoundRequest r, const SNameID& key) {
        if (r == EUISoundRequest::Load) loads.emplace_back(key.GetText());
    });
    FakeInput input;
    RecordingGraphic g;
    CWidgetsScreen s;
    s.Init(&g, &input);
    // The hook holds a reference to the local vector, so it is removed before the assertion below
    // can return early and leave it dangling.
    SetUISoundHook(nullptr);
    ASSERT_EQ(loads.size(), 15u);
    EXPECT_EQ(loads.front(), "SND_I_MENU_TOGGLE");
    EXPECT_EQ(loads.back(), "SND_I_START");
    EXPECT_STREQ(s.m_ClickSound.GetText(), "SND_I_MENU_CLICK");
}

// Builds a screen with one control per character. A control's index is its character's position,
// so the focus numbers in the tests read as positions in the kinds list. No frame is run, so focus
// moves only through the calls a test makes.
struct FocusScreen {
    explicit FocusScreen(const std::vector<char>& kinds) {  // 'b' button, 'd' disabled button, 'l' label
        s.Init(&g, &input);
        int y = 100;
        for (char k : kinds) {
            // Labels take a place in the control list like buttons do, which is what makes a
            // skipped index visible in the results.
            if (k == 'l') {
                auto* l = new CLabel();
                l->Init(RECT{10, y, 100, y + 20}, "label");
                s.AddControl(l);
            } else {
                auto* b = new CButton();
                b->Init(RECT{10, y, 100, y + 20}, "button", 0, 1000);
                b->SetEnabled(k == 'b');
                s.AddControl(b);
            }
            y += 30;
        }
    }
    // The input and the graphic are declared before the screen that was given their addresses, so
    // they are destroyed after it.
    FakeInput input;
    RecordingGraphic g;
    CWidgetsScreen s;
};

// Runs the forward steps and then the backward ones on the same screen, so the first backward step
// starts from the last forward result.
TEST(UIScreen, FocusNavigationVisitsEnabledButtonsOnly) {
    struct SRow {
        const char* name;
        std::vector<char> kinds;
        std::vector<int> next;  // focus after each SetNextElement from nothing
        std::vector<int> prev;  // then after each SetPrevElement
    };
    // In the first row the search goes from nothing to 0, skips label 1 and disabled button 2 to
    // reach 3, then wraps to 0. Going back from 0 wraps to 3 and then returns to 0. In the second
    // row the only button is found again after a full round.
    const std::vector<SRow> rows = {
        {"labels and disabled buttons are skipped", {'b', 'l', 'd', 'b'}, {0, 3, 0}, {3, 0}},
        {"a single button keeps the focus", {'l', 'b', 'l'}, {1, 1}, {1}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        FocusScreen f(row.kinds);
        for (int expected : row.next) {
            f.s.SetNextElement();
            EXPECT_EQ(f.s.GetFocusedControl(), expected);
        }
        for (int expected : row.prev) {
            f.s.SetPrevElement();
            EXPECT_EQ(f.s.GetFocusedControl(), expected);
        }
    }
}

// The search wraps around, so with nothing to stop at it has to give up after a bounded number of
// steps. For the first screen returning at all is the check; the screen without controls must also
// still report -1, no focus.
TEST(UIScreen, FocusSearchEndsWithoutAnyEnabledButton) {
    FocusScreen f({'l', 'd', 'l'});
    f.s.SetNextElement();
    f.s.SetPrevElement();
    FocusScreen empty({});
    empty.s.SetNextElement();
    empty.s.SetPrevElement();
    EXPECT_EQ(empty.s.GetFocusedControl(), -1);
}

// With three buttons the valid indexes are 0 to 2, so 3 is the first one past the end. It must
// change neither the reported focus nor the stored element.
TEST(UIScreen, SetCurElementOutOfRangeKeepsThePrevious) {
    FocusScreen f({'b', 'b', 'b'});
    f.s.SetCurElement(1);
    EXPECT_EQ(f.s.GetFocusedControl(), 1);
    f.s.SetCurElement(3);
    EXPECT_EQ(f.s.GetFocusedControl(), 1);
    EXPECT_EQ(f.s.m_iCurElement, 1);
}

// One button on a screen, driven a frame at a time. The cursor stays at (110, 110), which is
// inside the push button and also inside the smaller box of a toggle.
struct ButtonScreen {
    ButtonScreen(int kind, std::uint16_t id) : clock(0.1f) {
        s.Init(&g, &input);
        b = new CButton();
        b->Init(RECT{100, 100, 300, 140}, "OK", kind, id);
        // The third colour, green, is the face expected while the button is held down; the fourth
        // keeps the button's own back colour.
        b->SetColors(SControlColors{0, 0, 0xFF00FF00, b->m_dwBackColor, 0xFF000000, 0xFF000000});
        s.AddControl(b);
    }
    // Runs one frame and returns the commands of that frame alone, since the record is cleared
    // first. The clock moves on after the processing, ready for the next frame.
    std::vector<std::pair<std::uint32_t, std::intptr_t>> Frame(bool left) {
        s.seen.clear();
        input.Frame(110, 110, left);
        s.ProcessMessages();
        clock.Tick();
        std::vector<std::pair<std::uint32_t, std::intptr_t>> out;
        for (auto& c : s.seen)
            if (c.first != 0xF06) out.push_back(c);  // hover focus every frame
        return out;
    }
    // Draws the button alone and returns its face colour, or 0 if no fill matches its left, right
    // and top edges. The bottom edge is not compared.
    DWORD Face() {
        g.Clear();
        b->Render();
        DWORD face = 0;
        for (const SFill& f : g.fills)
            if (f.rect.left == b->m_Rect.left && f.rect.right == b->m_Rect.right && f.rect.top == b->m_Rect.top)
                face = f.colour;  // the last full fill is the face, over the border
        return face;
    }
    FakeFrameClock clock;
    FakeInput input;
    RecordingGraphic g;
    CWidgetsScreen s;
    CButton* b;
};

// Hovers, presses and releases over the button, and compares only what the release frame sent.
TEST(UIButton, ClickSendsClickIdAndUpInOrder) {
    using Seq = std::vector<std::pair<std::uint32_t, std::intptr_t>>;
    struct SRow {
        const char* name;
        int kind;
        std::uint16_t id;
        bool enabled;
        Seq release;
    };
    // A normal click sends 0xF0D, then the button's own id, then 0xF16. With id 0xF000 the middle
    // command is missing, and a disabled button sends none of the three.
    const std::vector<SRow> rows = {
        {"push button", 0, 1234, true, {{0xF0D, 257}, {1234, 0}, {0xF16, 0}}},
        {"no command id", 0, 0xF000, true, {{0xF0D, 257}, {0xF16, 0}}},
        {"disabled: no click", 0, 1234, false, {}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonScreen bs(row.kind, row.id);
        bs.b->SetEnabled(row.enabled);
        bs.Frame(false);
        bs.Frame(true);
        EXPECT_EQ(bs.Frame(false), row.release);
    }
}

TEST(UIButton, PushShowsPressedFaceOnlyWhileHeldAndToggleFlips) {
    ButtonScreen push(0, 1000);
    push.Frame(false);
    EXPECT_EQ(push.Face(), 0xFFD3D3D3u);  // hovered
    push.Frame(true);
    push.Frame(false);                    // click: captured, pressed
    push.Frame(true);                     // held while pressed
    EXPECT_EQ(push.Face(), 0xFF00FF00u);
    // The cursor is still over the button after the release, so the face goes back to the hover
    // colour and not to the idle one.
    push.Frame(false);
    EXPECT_EQ(push.Face(), 0xFFD3D3D3u);
    push.b->SetEnabled(false);
    EXPECT_EQ(push.Face(), 0xFF7F7F7Fu);

    ButtonScreen toggle(1, 1000);
    // The box of a toggle is half the height, a quarter down.
    EXPECT_EQ(toggle.b->m_Rect.top, 110);
    // The box is square: a height of 40 halves to 20, so it spans 100 to 120 across and starts at
    // 100 + 40 / 4 = 110.
    EXPECT_EQ(toggle.b->m_Rect.right, 120);
    for (int click = 0; click < 2; ++click) {
        toggle.Frame(false);
        toggle.Frame(true);
        toggle.Frame(false);
        EXPECT_EQ(toggle.b->m_bChecked, click == 0 ? 1 : 0);
        // Extra ticks put more time between the two clicks than their own frames would.
        toggle.clock.Tick();
        toggle.clock.Tick();
        toggle.clock.Tick();
    }
}

// Feeds each row's key events in a single frame, so a row also checks that events are handled in
// order within one batch.
TEST(UIEdit, KeysEditTheTextAndCaret) {
    struct SRow {
        const char* name;
        const char* start;
        std::vector<SInputKeyEvent> keys;
        const char* text;
        int caret;
        bool active;
    };
    // An event starting with 1 carries a key code (203 left, 205 right, 14 backspace, 28 enter),
    // one starting with 0 a character. The caret starts behind the text. In the first row it goes
    // from 2 to 0, yet the typed character is appended and the caret ends at 3. In the enter row
    // the character that follows in the same batch is dropped.
    const std::vector<SRow> rows = {
        {"left twice then a character", "ab", {{1, 1, 203}, {1, 1, 203}, {0, 1, 'c'}}, "abc", 3, true},
        {"backspace on empty", "", {{1, 1, 14}, {1, 1, 14}}, "", 0, true},
        {"enter ends the input", "x", {{1, 1, 28}, {0, 1, 'y'}}, "x", 1, false},
        {"right stops at the end", "ab", {{1, 1, 205}}, "ab", 2, true},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        FakeFrameClock clock(0.1f);
        FakeInput input;
        RecordingGraphic g;
        CWidgetsScreen s;
        s.Init(&g, &input);
        auto* e = new CEdit();
        e->Init(RECT{100, 100, 300, 120}, row.start);
        s.AddControl(e);
        input.Frame(500, 500, false);
        s.ProcessMessages();
        EXPECT_FALSE(e->IsActive());
        input.Frame(110, 110, false);  // hovering activates
        input.events.iCount = static_cast<int>(row.keys.size());
        for (size_t i = 0; i < row.keys.size(); ++i) input.events.aEvents[i] = row.keys[i];
        s.ProcessMessages();
        // An empty text may have no buffer at all, and a null pointer does not compare equal to an
        // empty string here.
        EXPECT_STREQ(e->GetText().GetBuffer() ? e->GetText().GetBuffer() : "", row.text);
        EXPECT_EQ(e->m_iCaret, row.caret);
        EXPECT_EQ(e->IsActive(), row.active);
        input.events.iCount = 1000;  // an oversized count is cut to the buffer
        s.ProcessMessages();
        EXPECT_LE(e->m_Keys.iCount, UI_EDIT_MAX_EVENTS);
    }
}

TEST(UIProgressBar, HalfFillsHalfTheInside) {
    FakeInput input;
    RecordingGraphic g;
    CWidgetsScreen s;
    s.Init(&g, &input);
    // The bar lives on the stack and is never added to the screen, so its owner is set by hand and
    // cleared again before the bar goes out of scope.
    CProgressBar bar;
    bar.m_pOwner = &s;
    bar.SetRect(RECT{0, 0, 104, 10});
    bar.m_fValue = 0.5f;
    g.Clear();
    bar.Render();
    ASSERT_EQ(g.fills.size(), 5u);
    // The fifth fill is the value. The inside is inset by 2 on each side, 100 wide, so a value of
    // 0.5 covers 50 pixels, from 2 to 52.
    EXPECT_EQ(g.fills[4].rect.left, 2);
    EXPECT_EQ(g.fills[4].rect.top, 2);
    EXPECT_EQ(g.fills[4].rect.right, 52);
    EXPECT_EQ(g.fills[4].rect.bottom, 8);
    bar.m_pOwner = nullptr;
}

}  // namespace
