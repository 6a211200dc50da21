// Text entry: filters, length and width limits (measured in the field's text font),
// Backspace with its repeat on the fake clock, double click, the caret's blink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/widgets/TextInput.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::WidgetGraphic;

// "big" letters are twice as wide as the others, so the measuring font shows.
class FontGraphic : public WidgetGraphic {
public:
    int TextWidth(const char* t) override { return (font == "big" ? 12 : 6) * static_cast<int>(std::strlen(t)); }
};

struct Field {
    Field() : clock(0.05f) {
        s.Init(&g, &input);
        f = new CTextInput();
        f->CButton::Init(RECT{100, 100, 300, 130}, "", 0, 0xF000);
        s.AddControl(f);
        f->m_bActive = f->m_bEditable = true;
        UIResetBackspaceRepeat();
    }
    // One frame: typed characters, then key codes (held keys go down with them).
    void Frame(const std::string& typed, std::vector<int> keys = {}, std::vector<int> keyEvents = {}) {
        input.Frame(0, 0, false, keys);
        for (char c : typed)
            input.events.aEvents[input.events.iCount++] = SInputKeyEvent{0, 1, static_cast<std::int16_t>(static_cast<unsigned char>(c))};
        for (int k : keyEvents) input.AddKeyEvent(k);
        s.ProcessMessages();
        clock.Tick();
    }
    std::string Text() { return f->Text().GetBuffer() ? f->Text().GetBuffer() : ""; }
    FakeFrameClock clock;
    KeyInput input;
    FontGraphic g;
    CScreenUI s;
    CTextInput* f;
};

TEST(UITextInput, FiltersAndLimits) {
    struct SRow {
        const char* name;
        int mode;
        bool spaces;
        int maxLength;
        std::string typed, expected;
    };
    const std::vector<SRow> rows = {
        {"digits only", 1, false, 10, "12a3", "123"},
        {"space refused", 2, false, 10, "a b", "ab"},
        {"space allowed", 2, true, 10, "a b", "a b"},
        {"control characters", 2, true, 10, std::string("a\x07\tb"), "ab"},
        {"high characters pass", 2, false, 10, "\xC0\xFF", "\xC0\xFF"},
        {"eleventh dropped", 2, false, 10, "abcdefghijk", "abcdefghij"},
    };
    for (const SRow& r : rows) {
        Field fx;
        fx.f->m_iInputMode = r.mode;
        fx.f->m_bSpacesAllowed = r.spaces;
        fx.f->m_iMaxLength = r.maxLength;
        fx.Frame(r.typed);
        EXPECT_EQ(fx.Text(), r.expected) << r.name;
    }
}

TEST(UITextInput, WidthIsMeasuredInTheTextFont) {
    Field fx;
    fx.f->SetRect(RECT{100, 100, 160, 130});  // 60 wide, 6 kept free: text below 54 pixels
    fx.f->m_TextFont = SNameID("big");
    fx.f->Render();  // leaves "FT_DEFAULT" selected, whose letters are narrower
    fx.Frame("abcdefg");
    EXPECT_EQ(fx.Text(), "abcd");  // 48 fits, 60 does not
    fx.f->m_TextFont = SNameID("small");
    fx.f->Text() = "";
    fx.Frame("abcdefghij");
    EXPECT_EQ(fx.Text(), "abcdefgh");  // 48 fits, 54 is not below 54
}

TEST(UITextInput, TypingNeedsEditableAndActiveOrHovered) {
    Field fx;
    fx.f->m_bActive = false;
    fx.Frame("ab");
    EXPECT_EQ(fx.Text(), "");
    fx.f->m_bActive = true;
    fx.f->m_bEditable = false;
    fx.Frame("ab");
    EXPECT_EQ(fx.Text(), "");
}

TEST(UITextInput, BackspaceRepeatsAfter300Milliseconds) {
    Field fx;
    fx.Frame("abcdefghij");
    fx.Frame("", {14}, {14});  // pressed: one removed, the repeat starts
    EXPECT_EQ(fx.Text(), "abcdefghi");
    fx.Frame("", {14}, {14});  // held 50 ms, an incoming repeat event: too early
    EXPECT_EQ(fx.Text(), "abcdefgh");
    for (int i = 0; i < 4; ++i) fx.Frame("", {14});  // held, no events: nothing
    EXPECT_EQ(fx.Text(), "abcdefgh");
    fx.Frame("", {14}, {14});  // 300 ms on: the event removes one and the repeat one more
    EXPECT_EQ(fx.Text(), "abcdef");
    fx.Frame("", {}, {});  // released
    fx.Frame("", {14}, {14});
    EXPECT_EQ(fx.Text(), "abcde");  // a fresh press: no repeat at once
    for (int i = 0; i < 12; ++i) fx.Frame("", {14}, {14});
    EXPECT_EQ(fx.Text(), "");  // an empty text stays empty
}

TEST(UITextInput, KeyEventsBeyondTheBufferAreNotRead) {
    Field fx;
    fx.f->m_iMaxLength = 200;
    fx.f->SetRect(RECT{0, 0, 2000, 30});
    fx.input.Frame(0, 0, false);
    for (int i = 0; i < INPUT_MAX_EVENTS; ++i) fx.input.events.aEvents[i] = SInputKeyEvent{0, 1, 'x'};
    fx.input.events.iCount = 5000;  // a corrupt count
    fx.s.ProcessMessages();
    EXPECT_EQ(fx.f->m_iKeyCount, UI_TEXT_INPUT_EVENTS);
    EXPECT_EQ(fx.Text(), std::string(100, 'x'));
    fx.input.events.iCount = -3;
    fx.s.ProcessMessages();
    EXPECT_EQ(fx.f->m_iKeyCount, 0);
}

TEST(UITextInput, DoubleClickEmptiesOnlyAnEditableField) {
    for (bool editable : {true, false}) {
        Field fx;
        fx.f->Text() = "abc";
        fx.f->m_bEditable = editable;
        fx.f->OnMouseLDblClick();
        EXPECT_EQ(fx.Text(), editable ? "" : "abc");
    }
}

TEST(UITextInput, CaretBlinksWhileEditableAndShowsWhileActive) {
    Field fx;
    fx.f->Text() = "ab";
    auto caretDrawn = [&] {
        fx.g.ClearAll();
        fx.f->Render();
        for (const auto& fill : fx.g.fills)
            if (fill.colour == 0xFFFFFFFF && fill.rect.bottom == 128) return true;
        return false;
    };
    std::vector<bool> seen;
    // 50 ms frames: a flip once the timer passes 0.5 s (the tenth frame, float sums aside).
    for (int i = 0; i < 30; ++i) seen.push_back(caretDrawn());
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(seen[i]) << i;
    for (int i = 11; i < 19; ++i) EXPECT_TRUE(seen[i]) << i;
    for (int i = 21; i < 28; ++i) EXPECT_FALSE(seen[i]) << i;
    fx.f->m_bActive = false;
    for (int i = 0; i < 24; ++i) EXPECT_FALSE(caretDrawn());
    fx.f->m_bActive = true;
    fx.f->m_bEditable = false;
    EXPECT_FALSE(caretDrawn());
}

}  // namespace
