// The mark-up window in a menu: entries with titles, links activated by the mouse and the
// digit keys, and chat lines (colour tags only, no name substitution, the oldest blocks
// giving way when the store fills).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/ScriptManager.h"
#include "tests/ui/WidgetRecorder.h"
#include "ui/markup/HTMLWnd.h"
#include "ui/toolkit/ScreenUI.h"

namespace {

using uitest::FakeFrameClock;
using uitest::KeyInput;
using uitest::SoundLog;
using uitest::WidgetGraphic;

// Letters 6 x 10, so rectangles can be worked out by hand.
class MonoHTML : public CHTMLObject {
public:
    MonoHTML() : CHTMLObject(0, 0, 0, 0) {}
    int GetTextHeight(int) override { return 10; }
    int GetTextWidth(int, const char* text) override { return 6 * static_cast<int>(std::strlen(text)); }
    void RenderText(const RECT&, int, const char*, DWORD) override {}
    void RenderIcon(const RECT&, const char*) override {}
};

class CHtmlTestScreen : public CScreenUI {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        if (code == HTMLCMD_LINK) links.emplace_back(reinterpret_cast<const char*>(param));
        CScreenUI::OnCommand(code, param);
    }
    std::vector<std::string> links;
};

struct Window {
    Window() : clock(0.05f) {
        s.Init(&g, &input);
        wnd = new CHTMLWnd();
        wnd->SetHTML(std::make_unique<MonoHTML>());
        wnd->Init(RECT{100, 100, 400, 300}, &s);
        s.AddControl(wnd);
    }
    void Frame(int x, int y, bool left, std::vector<int> keys = {}) {
        input.Frame(x, y, left, std::move(keys));
        s.ProcessMessages();
        clock.Tick();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        const CHTMLObject* h = const_cast<CHTMLWnd*>(wnd)->GetHTML();
        for (int i = 0; i < h->GetSegmentCount(); ++i)
            if (h->GetSegment(i).iKind == HTML_TEXT || h->GetSegment(i).iKind == HTML_LINK) out.push_back(h->GetSegment(i).sText);
        return out;
    }
    FakeFrameClock clock;
    KeyInput input;
    WidgetGraphic g;
    CHtmlTestScreen s;
    CHTMLWnd* wnd;
};

struct PlayerName {
    explicit PlayerName(const char* name) {
        s_name = name;
        SetPlayerNameSource([](std::string& out) {
            out = s_name;
            return true;
        });
        SetScriptManager(&m);
    }
    ~PlayerName() {
        SetScriptManager(nullptr);
        SetPlayerNameSource(nullptr);
    }
    CScriptManager m;
    static inline std::string s_name;
};

TEST(HTMLWnd, EntriesTitlesAndIds) {
    PlayerName player("Zed");
    Window w;
    w.wnd->AddText("hi %NAME", "\xe0\xe1 title", "one", 7, nullptr, true, false);
    // The title upper-cased in code page 1251, names substituted in both.
    EXPECT_EQ(w.Texts(), (std::vector<std::string>{"\xc0\xc1 TITLE", "hi Zed"}));
    EXPECT_EQ(w.wnd->GetHTML()->GetBlockValue("one"), 7);
    // The same id again scrolls to it and adds nothing.
    w.wnd->AddText("other", "", "one", -1, nullptr, false, false);
    EXPECT_EQ(w.Texts().size(), 2u);
    w.wnd->DelBlock("one");
    EXPECT_TRUE(w.Texts().empty());
}

TEST(HTMLWnd, LinksByMouseAndDigitKeys) {
    SoundLog sounds;
    Window w;
    w.wnd->AddText("<a href=first>One</a> <a href=second>Two</a>", "", "links", -1, "P#", false, false);
    const CHTMLObject* h = w.wnd->GetHTML();
    int second = -1;
    for (int i = 0; i < h->GetSegmentCount(); ++i)
        if (h->GetSegment(i).iKind == HTML_LINK && h->GetSegment(i).sRef == "P#second") second = i;
    ASSERT_GE(second, 0);
    const RECT two = h->GetSegment(second).rect;
    // Pressed and released over the link: activated once.
    w.Frame(two.left + 2, two.top + 2, false);
    w.Frame(two.left + 2, two.top + 2, true);
    w.Frame(two.left + 2, two.top + 2, false);
    EXPECT_EQ(w.s.links, (std::vector<std::string>{"P#second"}));
    // Pressed elsewhere and released over it: nothing.
    w.Frame(105, 250, true);
    w.Frame(two.left + 2, two.top + 2, false);
    EXPECT_EQ(w.s.links.size(), 1u);
    // Key "1" (code 2) activates the first link while the cursor is over the window.
    w.Frame(105, 250, false, {2});
    w.Frame(105, 250, false);
    EXPECT_EQ(w.s.links, (std::vector<std::string>{"P#second", "P#first"}));
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"SND_I_LINK", "SND_I_LINK"}));
}

TEST(HTMLWnd, ChatLinesKeepColoursOnlyAndNoNames) {
    PlayerName player("Zed");
    Window w;
    struct SCase {
        const char* line;
        const char* shown;
    };
    const SCase cases[] = {
        {"<color:red>brian: hi", "brian: hi"},
        {"<a href=quit>click</a>", "click"},
        {"<img:..\\..\\secret.bmp>x", "x"},
        {"%NAME is here", "%NAME is here"},
    };
    for (const SCase& c : cases) {
        w.wnd->HTMLClear();
        w.wnd->AddChatLine("<color:red>", "empty");  // a line of tags only adds nothing
        EXPECT_EQ(w.wnd->GetHTML()->GetSegmentCount(), 0);
        w.wnd->AddChatLine(c.line, "c");
        EXPECT_EQ(w.Texts(), (std::vector<std::string>{c.shown})) << c.line;
        for (int i = 0; i < w.wnd->GetHTML()->GetSegmentCount(); ++i)
            EXPECT_NE(w.wnd->GetHTML()->GetSegment(i).iKind, HTML_LINK) << c.line;
    }
}

TEST(HTMLWnd, FullStoreDropsTheOldestLines) {
    Window w;
    // Each line changes colour 40 times: 40 segments, so about a hundred lines fill the store.
    std::string words;
    for (int i = 0; i < 20; ++i) words += "<color:red>r<color:blue>b";
    for (int i = 0; i < 300; ++i) {
        const std::string id = "line" + std::to_string(i);
        w.wnd->AddChatLine((std::to_string(i) + " " + words).c_str(), id.c_str());
        ASSERT_GE(w.wnd->GetHTML()->FindBlock(id.c_str()), 0) << i;  // the new line always lands
    }
    const CHTMLObject* h = w.wnd->GetHTML();
    EXPECT_LE(h->GetSegmentCount(), CHTMLObject::kAddTextLimit);
    EXPECT_LT(h->FindBlock("line0"), 0);
    EXPECT_EQ(h->GetBlock(h->GetBlockCount() - 1)->szID, std::string("line299"));
    // The blocks left are the newest, in order, and their segments run on without a gap.
    const int first = std::stoi(std::string(h->GetBlock(0)->szID).substr(4));
    for (int b = 0; b < h->GetBlockCount(); ++b) {
        EXPECT_EQ(h->GetBlock(b)->szID, "line" + std::to_string(first + b));
        if (b > 0) {
            EXPECT_EQ(h->GetBlock(b)->iFirst, h->GetBlock(b - 1)->iLast + 1);
        }
    }
    // The newest line is in view.
    const SHTMLSegment& last = h->GetSegment(h->GetSegmentCount() - 1);
    EXPECT_LE(last.rect.bottom, 300);
    EXPECT_GE(last.rect.top, 100);
}

}  // namespace
