// The race's text panel: the console typed into through the application's character, the
// strip's thumb, dragging, and links reported to the owning menu.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Input.h"
#include "tests/ui/WidgetRecorder.h"
#include "ui/markup/HTMLObject.h"
#include "ui/markup/HtmlControl.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;

class GridHTML : public CHTMLObject {
public:
    GridHTML(int l, int t, int r, int b) : CHTMLObject(l, t, r, b) {}
    int GetTextHeight(int) override { return 10; }
    int GetTextWidth(int, const char* text) override { return 6 * static_cast<int>(std::strlen(text)); }
    void RenderText(const RECT&, int, const char*, DWORD) override {}
    void RenderIcon(const RECT&, const char*) override {}
};

class NotifyMenu : public CBaseMenu {
public:
    void OnNotify(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

struct Panel {
    Panel() : clock(0.05f), text(100, 100, 386, 300) {
        savedApp = g_pApp;
        savedInput = g_pInput;
        g_pApp = &app;
        g_pInput = &input;
        control = new CHtmlControl(100, 100, 400, 300, &text);
        menu.AddControl(control);
    }
    ~Panel() {
        g_pApp = savedApp;
        g_pInput = savedInput;
    }
    // One frame: the mouse, an optional key going down and a typed character.
    void Frame(int key = -1, char typed = 0) {
        input.Frame(app.m_iCursorX, app.m_iCursorY, false);
        if (key >= 0) input.PressKey(key);
        app.m_cLastChar = typed;
        control->ProcessKeys();
        clock.Tick();
    }
    void Type(const char* s) {
        for (; *s; ++s) Frame(-1, *s);
    }
    std::string Line() const {
        const int b = text.FindBlock("CONSOLE COMMAND");
        if (b < 0) return "<none>";
        std::string s;
        const SHTMLBlock* block = text.GetBlock(b);
        for (int i = block->iFirst; i <= block->iLast; ++i) s += text.GetSegment(i).sText;
        return s;
    }
    FakeFrameClock clock;
    FakeInput input;
    CApplication app;
    CApplication* savedApp;
    IInput* savedInput;
    GridHTML text;
    NotifyMenu menu;
    CHtmlControl* control;
};

TEST(HtmlControl, ConsoleOpensTypesAndRunsTheCommand) {
    Panel p;
    p.text.AddText(nullptr, "first line", "a", true);
    p.Frame(28);
    EXPECT_TRUE(p.control->m_bConsoleActive);
    EXPECT_EQ(p.menu.m_pTextInput, p.control);
    EXPECT_EQ(p.Line(), "\\\\");
    EXPECT_EQ(p.text.GetBlock(p.text.GetBlockCount() - 1)->szID, std::string("CONSOLE COMMAND"));
    p.Type("a:b<>");  // the mark-up delimiters are refused
    EXPECT_EQ(p.Line(), "\\\\ab_");
    // With nothing typed the cursor flickers frame by frame.
    p.Frame();
    const std::string a = p.Line();
    p.Frame();
    EXPECT_NE(a, p.Line());
    EXPECT_EQ(p.app.m_cLastChar, 0);  // taken
    p.Frame(28);
    EXPECT_FALSE(p.control->m_bConsoleActive);
    EXPECT_EQ(p.Line(), "\\\\ab");
    EXPECT_STREQ(p.control->m_LastCommand.c_str(), "ab");
    EXPECT_STREQ(p.control->m_LastCommandUpper.c_str(), "AB");
    EXPECT_EQ(p.menu.codes, (std::vector<int>{HTMLCTRL_NOTIFY_COMMAND}));
    EXPECT_EQ(p.menu.m_pTextInput, nullptr);
}

TEST(HtmlControl, ConsoleLengthAndBackspaceLimits) {
    Panel p;
    p.Frame(28);
    p.Type(std::string(45, 'x').c_str());
    std::string line = p.Line();
    if (!line.empty() && line.back() == '_') line.pop_back();  // the flickering cursor
    EXPECT_EQ(line, "\\\\" + std::string(40, 'x'));
    for (int i = 0; i < 50; ++i) p.Frame(-1, 8);
    EXPECT_EQ(p.Line(), "\\\\_");  // the prompt stays
}

// A fast typist's frame brings several characters at once (the pump hands over all that are
// queued): each reaches the line, in order, a Backspace among them too.
TEST(HtmlControl, ConsoleTakesEveryCharacterOfTheFrame) {
    Panel p;
    p.Frame(28);
    p.input.Frame(p.app.m_iCursorX, p.app.m_iCursorY, false);
    for (char c : std::string("ab\bcd:"))
        p.input.events.aEvents[p.input.events.iCount++] = SInputKeyEvent{0, 1, static_cast<std::int16_t>(c)};
    p.app.m_cLastChar = ':';  // the frame's last one, already among the events
    p.control->ProcessKeys();
    EXPECT_EQ(p.Line(), "\\\\acd_");
    EXPECT_EQ(p.app.m_cLastChar, 0);
}

TEST(HtmlControl, ThumbOfTheStrip) {
    Panel p;
    int top = 0, pos = 0, total = 0, page = 0;
    float L = 0;
    // A text shorter than the panel (or none): the thumb fills the whole track.
    ASSERT_TRUE(p.control->ThumbOf(&top, &L, &pos, &total, &page));
    EXPECT_EQ(top, 113);
    EXPECT_FLOAT_EQ(L, 174.0f);
    for (int i = 0; i < 40; ++i) p.text.AddText(nullptr, ("line " + std::to_string(i)).c_str(), nullptr, true);
    ASSERT_TRUE(p.control->ThumbOf(&top, &L, &pos, &total, &page));
    EXPECT_EQ(total, 400);
    EXPECT_FLOAT_EQ(L, 174.0f * 200 / 400);
    // Dragging the thumb by 87 px (half the track) moves the text by half of what is hidden.
    p.app.m_iCursorX = 395, p.app.m_iCursorY = 120;
    p.control->OnMouseDown();
    p.app.m_iCursorY = 207;
    p.Frame();
    p.control->GetText()->GetScrollInfo(false, &pos, &total, &page);
    EXPECT_EQ(pos, 200);
    // A panel too low for a track shows no thumb and never divides by it.
    CHtmlControl tiny(0, 0, 100, 20, &p.text);
    EXPECT_FALSE(tiny.ThumbOf(&top, &L, &pos, &total, &page));
}

TEST(HtmlControl, ReleasedLinkNotifiesTheMenu) {
    Panel p;
    p.text.AddText(nullptr, "<a href=INT_HELP>help</a>", "h", true);
    const RECT r = p.text.GetSegment(0).rect;
    p.app.m_iCursorX = r.left + 2, p.app.m_iCursorY = r.top + 2;
    p.control->OnMouseDown();
    p.control->OnMouseUp();
    EXPECT_TRUE(p.control->m_bLinkFound);
    EXPECT_STREQ(p.control->m_LinkID.GetText(), "INT_HELP");
    EXPECT_EQ(p.menu.codes, (std::vector<int>{HTMLCTRL_NOTIFY_LINK}));
    // While the console takes typing a release opens nothing.
    p.Frame(28);
    p.control->OnMouseUp();
    EXPECT_EQ(p.menu.codes.size(), 1u);
}

}  // namespace
