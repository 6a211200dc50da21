// The in-race menu host: tooltips after 0.5 s, the exclusive control, removing controls in
// the middle of a walk, and the modal loop's single frame and restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/RaceExitRequest.h"
#include "tests/ui/WidgetRecorder.h"
#include "ui/toolkit/BaseMenu.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;

class AppInput : public IApplicationInput {
public:
    void Acquire() override {}
    void GetCursorPos(POINT* p) override { *p = cursor; }
    bool IsKeyPressed(int) override { return false; }
    bool IsKeyDown(int) override { return false; }
    void AddChar(WPARAM, LPARAM) override {}
    POINT cursor{0, 0};
};

// The application's mouse and the input device under the host for a test's lifetime.
struct Host {
    Host() : clock(0.05f) {
        saved = g_pApp;
        savedInput = g_pInput;
        savedAppInput = g_AppServices.pInput;
        g_pApp = &app;
        g_pInput = &input;
        g_AppServices.pInput = &appInput;
    }
    ~Host() {
        g_pApp = saved;
        g_pInput = savedInput;
        g_AppServices.pInput = savedAppInput;
    }
    void Frame(int x, int y, bool left = false) {
        appInput.cursor = POINT{x, y};
        input.Frame(x, y, left);
        menu.ProcessMessages();
        menu.RunControl();
        clock.Tick();
    }
    FakeFrameClock clock;
    FakeInput input;
    AppInput appInput;
    CApplication app;
    CApplication* saved;
    IInput* savedInput;
    IApplicationInput* savedAppInput;
    CBaseMenu menu;
};

struct Probe : CBaseControl {
    Probe(int l, int t, int r, int b, bool* deleted = nullptr) : CBaseControl(l, t, r, b), deleted(deleted) {}
    ~Probe() override {
        if (deleted) *deleted = true;
    }
    void OnMouseOver() override { ++over; }
    void OnMouseDown() override { ++down; }
    void OnMouseUp() override { ++up; }
    void ProcessKeys() override {
        ++keys;
        if (onKeys) onKeys();
    }
    void ProcessMouse() override { ++mouse; }
    int over = 0, down = 0, up = 0, keys = 0, mouse = 0;
    bool* deleted;
    std::function<void()> onKeys;
};

TEST(BaseMenu, ToolTipAfterHalfASecondOfHovering) {
    Host h;
    auto* quiet = new Probe(0, 0, 100, 100);
    auto* tip = new Probe(200, 0, 300, 100);
    tip->m_ToolTip = "Fire";
    h.menu.AddControl(quiet);
    h.menu.AddControl(tip);
    for (int i = 0; i < 40; ++i) h.Frame(50, 50);
    EXPECT_EQ(h.menu.m_pToolTip, nullptr);  // no text: never
    for (int i = 0; i < 9; ++i) h.Frame(250, 50);  // 0.45 s: not yet
    EXPECT_EQ(h.menu.m_pToolTip, nullptr);
    h.Frame(250, 50);
    h.Frame(250, 50);
    EXPECT_EQ(h.menu.m_pToolTip, tip);
    h.Frame(150, 50);
    EXPECT_EQ(h.menu.m_pToolTip, nullptr);
    EXPECT_EQ(tip->m_fHoverTime, 0.0f);
}

TEST(BaseMenu, ToolTipPlacement) {
    struct SCase {
        int mx, my, w, h;
        RECT expected;
    };
    const SCase cases[] = {
        {500, 300, 50, 20, {496, 284, 546, 304}},
        {1020, 300, 50, 20, {972, 284, 1022, 304}},  // ends 2 px left of the right edge
        {500, 5, 50, 20, {496, 2, 546, 22}},         // starts 2 px below the top
    };
    for (const SCase& c : cases) {
        const RECT r = CBaseMenu::ToolTipRect(c.mx, c.my, c.w, c.h, 1024);
        EXPECT_TRUE(uitest::SameRect(r, c.expected)) << c.mx << "," << c.my;
    }
}

TEST(BaseMenu, ExclusiveControlTakesAllInput) {
    Host h;
    auto* a = new Probe(0, 0, 100, 100);
    auto* b = new Probe(0, 0, 100, 100);
    a->m_ToolTip = "A";
    h.menu.AddControl(a);
    h.menu.AddControl(b);
    h.menu.m_pExclusive = b;
    for (int i = 0; i < 20; ++i) h.Frame(50, 50);
    EXPECT_EQ(a->over + a->keys + a->mouse, 0);
    EXPECT_EQ(h.menu.m_pToolTip, nullptr);
    EXPECT_EQ(b->over, 20);
    EXPECT_EQ(b->keys, 20);
    EXPECT_EQ(b->mouse, 20);
}

TEST(BaseMenu, RemovingControlsDuringTheWalk) {
    Host h;
    bool aGone = false, bGone = false;
    auto* a = new Probe(0, 0, 100, 100, &aGone);
    auto* b = new Probe(0, 0, 100, 100, &bGone);
    h.menu.AddControl(a);
    h.menu.AddControl(b);
    // Kept alive: removed without deletion, the list still owns the other.
    h.menu.RemoveControl(a, false);
    EXPECT_FALSE(aGone);
    EXPECT_FALSE(h.menu.HasControl(a));
    // The exclusive control removes itself from its own key handling: the host forgets it,
    // runs no more of it, and deletes it only after the walk.
    h.menu.m_pExclusive = b;
    b->onKeys = [&] {
        h.menu.RemoveControl(b, true);
        EXPECT_FALSE(bGone);
    };
    h.Frame(50, 50);
    EXPECT_TRUE(bGone);
    EXPECT_EQ(h.menu.m_pExclusive, nullptr);
    h.Frame(50, 50);
    delete a;
}

class CountingMenu : public CBaseMenu {
public:
    void Init() override { ++inits; }
    void ProcessMessages() override {
        CBaseMenu::ProcessMessages();
        if (restartOnce) m_bRestart = true, m_bDone = true, restartOnce = false;
        else if (++frames >= 3) m_bDone = true;
    }
    int inits = 0, frames = 0;
    bool restartOnce = true;
};

TEST(BaseMenu, DoModalSingleFrameAndRestart) {
    Host h;
    std::vector<bool> paused;
    BaseMenuServices().pauseGame = [&](bool p) { paused.push_back(p); };
    {
        CountingMenu once;
        once.AddControl(new Probe(0, 0, 10, 10));
        once.DoModal(0, false, false);
        EXPECT_EQ(once.m_iFramesRun, 1);
        EXPECT_EQ(once.inits, 1);  // the restart request is not honoured without a loop
        EXPECT_TRUE(once.m_Controls.empty());
    }
    {
        CountingMenu looped;
        looped.DoModal(0, true, false);
        EXPECT_EQ(looped.inits, 2);
        EXPECT_EQ(looped.frames, 3);
    }
    EXPECT_EQ(paused, (std::vector<bool>{true, false, true, false}));
    BaseMenuServices().pauseGame = nullptr;
}

// The round clears a stale race exit request, as the screen dialog's does; one raised while the
// menu runs ends its loop.
TEST(BaseMenu, ExitRequestClearedAtTheStartEndsTheLoop) {
    Host h;
    struct ExitMenu : CBaseMenu {
        void ProcessMessages() override {
            CBaseMenu::ProcessMessages();
            if (++frames == 2) RaiseRaceExit(5);
            if (frames >= 10) m_bDone = true;
        }
        int frames = 0;
    } menu;
    RaiseRaceExit(3);
    menu.DoModal(0, true, false);
    EXPECT_EQ(menu.frames, 2);
    EXPECT_TRUE(GetRaceExitRequest().bRequested);
    ClearRaceExit();
}

// A quit pending when the menu opens (the window closed) is kept: the menu runs no frame and
// the application still ends. One arriving during the menu ends it and stays too.
TEST(BaseMenu, DoModalKeepsAPendingQuit) {
    Host h;
    struct QuitMenu : CBaseMenu {
        void ProcessMessages() override {
            CBaseMenu::ProcessMessages();
            if (++frames == quitAt) g_pApp->m_iQuit = 1;
            if (frames >= 10) m_bDone = true;
        }
        int frames = 0, quitAt = 0;
    };
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "pending at the start" : "raised in the loop");
        QuitMenu menu;
        menu.quitAt = before ? 0 : 3;
        h.app.m_iQuit = before ? 1 : 0;
        menu.DoModal(0, true, false);
        EXPECT_EQ(menu.m_iFramesRun, before ? 0 : 3);
        EXPECT_EQ(h.app.m_iQuit, 1);
    }
    h.app.m_iQuit = 0;
}

// The loads are waited for between two frames: textures after the first, models after the
// second, then the loop.
TEST(BaseMenu, DoModalWaitsForTexturesThenModelsBetweenTwoFrames) {
    Host h;
    std::vector<std::string> log;
    struct LogMenu : CBaseMenu {
        void Init() override { log->push_back("init"); }
        void RenderBackGround() override { log->push_back("render"); }
        void ProcessMessages() override { m_bDone = true; }
        std::vector<std::string>* log = nullptr;
    } menu;
    menu.log = &log;
    SBaseMenuServices& host = BaseMenuServices();
    host.waitForTextures = [&] { log.push_back("textures"); };
    host.waitForModels = [&] { log.push_back("models"); };
    menu.DoModal(0, true, false);
    EXPECT_EQ(log, (std::vector<std::string>{"init", "render", "textures", "render", "models", "render"}));
    host.waitForTextures = nullptr;
    host.waitForModels = nullptr;
}

}  // namespace
