// Command routing of the toolkit: frame scripts against a small screen, the exact (code,
// param) sequence the screen's handler sees, and the ownership rules of the tree.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/InterfaceRegistry.h"
#include "game/RegisterInterfaces.h"
#include "tests/ui/UITestKit.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/Window.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;
using uitest::RecordingGraphic;
using Cmd = std::pair<std::uint32_t, std::intptr_t>;
using Cmds = std::vector<Cmd>;

class CRoutingScreen : public CUI {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        seen.emplace_back(code, param);
        if (onCommand) onCommand(code, param);
        CUI::OnCommand(code, param);
    }
    Cmds seen;
    std::function<void(std::uint32_t, UICommandParam)> onCommand;
};

class CRecordingBox : public CGroupControl {
public:
    void OnCommand(std::uint32_t code, UICommandParam param) override {
        (*log).emplace_back(code, param);
        CGroupControl::OnCommand(code, param);
    }
    Cmds* log = nullptr;
};

CControl* MakeControl(RECT r) {
    auto* c = new CControl();
    c->Init(r, nullptr);
    return c;
}

// Two overlapping buttons A and B (B added later), a label L and a group G holding C.
struct SmallScreen {
    SmallScreen() : clock(0.1f) {
        screen.Init(&graphic, &input);
        root = new CGroupControl();
        root->Init(RECT{0, 0, 1024, 768}, &screen);
        screen.SetRootControl(root);
        A = MakeControl({10, 10, 110, 40});
        B = MakeControl({60, 20, 160, 50});
        L = MakeControl({200, 10, 300, 40});
        L->SetText("label");
        G = new CGroupControl();
        G->Init(RECT{300, 200, 500, 300}, &screen);
        root->AddControl(A);
        root->AddControl(B);
        root->AddControl(L);
        root->AddControl(G);
        C = MakeControl({10, 20, 110, 40});
        G->AddControl(C);
    }
    // Runs one frame and returns what the handler saw in it.
    Cmds Frame(int x, int y, bool left) {
        screen.seen.clear();
        input.Frame(x, y, left);
        screen.ProcessMessages();
        clock.Tick();
        return screen.seen;
    }

    FakeFrameClock clock;
    FakeInput input;
    RecordingGraphic graphic;
    CRoutingScreen screen;
    CGroupControl* root;
    CControl *A, *B, *L, *C;
    CGroupControl* G;
};

constexpr Cmd kFocus{0xF06, 0}, kKill{0xF05, 0}, kLeave{0xF09, 0}, kOutside{0xF0D, 0}, kClick{0xF0D, 257},
    kDbl{0xF0E, 0}, kUpCmd{0xF16, 0}, kDownCmd{0xF15, 0};
// B takes the hover: it sets the focus and the root kills A's, L's and G's.
const Cmds kHoverB{kFocus, kKill, kKill, kKill};

struct SFrame {
    int x, y;
    bool left;
    Cmds expected;
};
struct SRoutingRow {
    const char* name;
    std::vector<SFrame> frames;
    CControl* SmallScreen::*hovered;  // the root's hovered control after the last frame
};

TEST(UIRouting, FrameScriptsGiveExactCommandSequences) {
    const std::vector<SRoutingRow> rows = {
        {"hover in the overlap goes to the later button",
         {{80, 30, false, kHoverB}, {80, 30, false, kHoverB}},
         &SmallScreen::B},
        {"click fires on release, then mouse-up, in one frame",
         {{80, 30, false, kHoverB},
          // Press: C leaves (notified from the start), L and A see a press outside them.
          {80, 30, true, {kLeave, kOutside, kOutside}},
          {80, 30, false, {kClick, kUpCmd, kFocus, kKill, kKill, kKill}}},
         &SmallScreen::B},
        {"second click within 0.3 s adds a double click first",
         {{80, 30, false, kHoverB},
          {80, 30, true, {kLeave, kOutside, kOutside}},
          {80, 30, false, {kClick, kUpCmd, kFocus, kKill, kKill, kKill}},
          {80, 30, true, {kOutside, kOutside, kOutside}},
          {80, 30, false, {kDbl, kClick, kUpCmd, kFocus, kKill, kKill, kKill}}},
         &SmallScreen::B},
        {"pressed, dragged out and released outside: kill focus, no click",
         {{80, 30, false, kHoverB},
          {80, 30, true, {kLeave, kOutside, kOutside}},
          {600, 600, true, {kLeave}},
          {600, 600, false, {kKill, kOutside}}},
         &SmallScreen::B},
        {"hover only the part of A that B does not cover",
         {{20, 15, false, {kFocus, kKill, kKill, kKill}}},
         &SmallScreen::A},
        {"a child of a group is offset by the group and hovered through it",
         {{320, 225, false, {kFocus}}},
         &SmallScreen::C},
    };
    for (const SRoutingRow& row : rows) {
        SCOPED_TRACE(row.name);
        SmallScreen s;
        for (size_t f = 0; f < row.frames.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const SFrame& fr = row.frames[f];
            EXPECT_EQ(s.Frame(fr.x, fr.y, fr.left), fr.expected);
        }
        EXPECT_EQ(s.screen.m_pHovered, s.*row.hovered);
    }
}

TEST(UIRouting, HeldButtonAfterClickSendsMouseDownUntilRelease) {
    SmallScreen s;
    s.Frame(80, 30, false);
    s.Frame(80, 30, true);
    s.Frame(80, 30, false);  // click: capture taken and given back by mouse-up
    EXPECT_EQ(s.screen.m_bCapture, 0);
    EXPECT_EQ(s.B->m_bPressed, 0);
    // A control pressed by the code (as a widget does) reports every held frame.
    s.screen.SetCapture(s.B);
    EXPECT_EQ(s.Frame(80, 30, true), (Cmds{kDownCmd}));
    EXPECT_EQ(s.Frame(300, 300, true), (Cmds{kLeave}));  // captured: only B is processed
    EXPECT_EQ(s.Frame(300, 300, true), (Cmds{kOutside}));
    EXPECT_EQ(s.Frame(80, 30, false), (Cmds{kClick, kUpCmd, kFocus, kKill, kKill, kKill}));
}

TEST(UIRouting, StopResultEndsTheWalkOfEveryGroupOnTheWay) {
    SmallScreen s;
    s.screen.onCommand = [&](std::uint32_t code, UICommandParam) {
        if (code == 0xF06) s.screen.m_iResult = 0xF10;
    };
    // C takes the hover; G's walk and the root's stop there: L, B and A never see the press.
    EXPECT_EQ(s.Frame(320, 225, false), (Cmds{kFocus}));
    EXPECT_EQ(s.screen.m_pHovered, nullptr);
    s.screen.onCommand = nullptr;
    s.screen.m_iResult = 0;
    // Nobody killed the focus of L, B and A: a press elsewhere tells each it was left.
    EXPECT_EQ(s.Frame(320, 225, true), (Cmds{kLeave, kLeave, kLeave}));
}

TEST(UIRouting, InvisibleOrDisabledGroupNeitherProcessesNorHovers) {
    for (bool hide : {true, false}) {
        SmallScreen s;
        if (hide) s.G->Hide();
        else s.G->SetEnabled(false);
        EXPECT_EQ(s.Frame(320, 225, false), Cmds{});
        EXPECT_EQ(s.C->m_bHovered, 0);
    }
}

TEST(UIRouting, MessageBoxTakesAllInputAndClosesWithResultCodes) {
    SmallScreen s;
    Cmds boxLog;
    auto* box = new CRecordingBox();
    box->log = &boxLog;
    box->Init(RECT{400, 300, 600, 400}, &s.screen);
    s.root->AddControl(box);
    CControl* ok = MakeControl({10, 10, 90, 40});
    box->AddControl(ok);
    s.screen.SetMessageBox(box);

    // The buttons behind the box are neither processed nor hovered; only the box's button
    // hears the press (outside it).
    EXPECT_EQ(s.Frame(80, 30, true), (Cmds{kLeave}));
    EXPECT_EQ(s.Frame(80, 30, false), Cmds{});
    EXPECT_EQ(s.B->m_bHovered, 0);
    // The box's button: the screen's handler sees the command once, then the box gets it.
    boxLog.clear();
    EXPECT_EQ(s.Frame(420, 320, false), (Cmds{kFocus}));
    EXPECT_EQ(boxLog, (Cmds{kFocus, kFocus}));  // from its child, then handed back by the root

    // A 4151 with 2 reaching the root while the box is open becomes the box's result...
    s.screen.OnCommand(4151, 2);
    EXPECT_EQ(box->GetResult(), 2);
    // ...and the next frame reports it, removes the box and reports the close.
    bool boxAliveAt4151 = false;
    s.screen.onCommand = [&](std::uint32_t code, UICommandParam) {
        if (code == 4151) boxAliveAt4151 = s.root->Contains(box);
    };
    EXPECT_EQ(s.Frame(420, 320, false), (Cmds{{4151, 2}, {4152, 2}}));
    EXPECT_TRUE(boxAliveAt4151);
    EXPECT_EQ(s.screen.m_pMessageBox, nullptr);
    EXPECT_EQ(s.screen.m_pHovered, nullptr);  // the box's button was hovered
    EXPECT_EQ(s.root->GetCount(), 4);
}

TEST(UIRouting, BoxButtonOpenedOverTheOverlapTakesTheMouseEveryFrame) {
    // B holds the mouse in the overlap when the box opens; the box's frames start free.
    SmallScreen s;
    EXPECT_EQ(s.Frame(80, 30, false), kHoverB);
    Cmds boxLog;
    auto* box = new CRecordingBox();
    box->log = &boxLog;
    box->Init(RECT{400, 300, 600, 400}, &s.screen);
    s.root->AddControl(box);
    CControl* ok = MakeControl({10, 10, 90, 40});
    box->AddControl(ok);
    s.screen.SetMessageBox(box);
    const std::vector<SFrame> frames = {
        {420, 320, false, {kFocus}},
        {420, 320, false, {kFocus}},
        {420, 320, true, {}},
        {420, 320, false, {kClick, kUpCmd, kFocus}},
    };
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        EXPECT_EQ(s.Frame(frames[f].x, frames[f].y, frames[f].left), frames[f].expected);
    }
    EXPECT_EQ(s.screen.m_pHovered, ok);
}

TEST(UIRouting, OkAndCancelReachingTheRootFinish) {
    for (std::uint32_t code : {0xF001u, 0xF002u}) {
        SmallScreen s;
        s.B->SetCommand(code, 0);
        EXPECT_TRUE(s.screen.IsDone());
        EXPECT_EQ(s.screen.GetResult(), static_cast<std::int32_t>(code));
    }
}

// A handler that removes the control that sent the click: the control is unlinked at once,
// stays alive until the walk is over, and is then deleted (the sanitizer checks the rest).
TEST(UIRouting, ControlRemovedByItsOwnClickIsDeletedAfterTheWalk) {
    SmallScreen s;
    int pendingDuringWalk = -1;
    s.screen.onCommand = [&](std::uint32_t code, UICommandParam param) {
        if (code == 0xF0D && param == 257 && s.root->Contains(s.B)) {
            s.root->RemoveControl(s.B);
            pendingDuringWalk = UIPendingDeletes();
        }
    };
    s.Frame(80, 30, false);
    s.Frame(80, 30, true);
    const Cmds release = s.Frame(80, 30, false);
    EXPECT_EQ(pendingDuringWalk, 1);
    EXPECT_EQ(UIPendingDeletes(), 0);
    EXPECT_EQ(s.root->GetCount(), 3);
    EXPECT_EQ(s.screen.m_pHovered, nullptr);
    EXPECT_EQ(s.screen.m_bCapture, 0);
    EXPECT_EQ(release.front(), kClick);
    // A, now uncovered, takes the hover on the next frame.
    s.screen.onCommand = nullptr;
    s.Frame(80, 30, false);
    EXPECT_EQ(s.screen.m_pHovered, s.A);
}

TEST(UIRouting, RemovingASubtreeClearsEveryRootPointerIntoIt) {
    struct SRow {
        const char* name;
        std::function<void(SmallScreen&)> point;  // makes a root pointer point below G
        std::function<bool(SmallScreen&)> cleared;
    };
    const std::vector<SRow> rows = {
        {"hovered grandchild", [](SmallScreen& s) { s.Frame(320, 225, false); },
         [](SmallScreen& s) { return s.screen.m_pHovered == nullptr; }},
        {"captured grandchild", [](SmallScreen& s) { s.screen.SetCapture(s.C); },
         [](SmallScreen& s) { return s.screen.m_pHovered == nullptr && s.screen.m_bCapture == 0; }},
        {"dragged grandchild", [](SmallScreen& s) { s.screen.m_pDrag = s.C; },
         [](SmallScreen& s) { return s.screen.m_pDrag == nullptr; }},
        {"message box inside", [](SmallScreen& s) {
             auto* box = new CGroupControl();
             box->Init(RECT{0, 0, 10, 10}, &s.screen);
             s.G->AttachControl(box);
             s.screen.SetMessageBox(box);
         },
         [](SmallScreen& s) { return s.screen.m_pMessageBox == nullptr; }},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        {
            SmallScreen s;
            row.point(s);
            s.root->RemoveControl(s.G);
            EXPECT_TRUE(row.cleared(s));
            s.Frame(320, 225, false);  // nothing freed is touched
        }
        {
            SmallScreen s;  // deleted without RemoveControl: the destructor clears them
            row.point(s);
            s.root->m_Children.erase(s.root->m_Children.end() - 1);
            delete s.G;
            EXPECT_TRUE(row.cleared(s));
        }
    }
}

TEST(UIGroup, AddMovesIntoTheGroupAndResizeClipsChildren) {
    SmallScreen s;
    EXPECT_EQ(s.C->m_Rect.left, 310);
    EXPECT_EQ(s.C->m_Rect.top, 220);
    EXPECT_EQ(s.C->m_Rect.right, 410);
    EXPECT_EQ(s.C->m_Rect.bottom, 240);
    s.G->AddControl(s.C);  // moved twice, listed once
    EXPECT_EQ(s.C->m_Rect.left, 610);
    EXPECT_EQ(s.G->GetCount(), 1);
    s.G->Resize(300, 200, 400, 230);
    EXPECT_EQ(s.C->m_Rect.right, 400);
    EXPECT_EQ(s.C->m_Rect.bottom, 230);
    EXPECT_EQ(s.C->m_Rect.left, 610);  // wholly outside: left inverted
}

TEST(UIGroup, HoveredChildIsDrawnLastByTheRoot) {
    struct CFace : CControl {
        void Render() override { RenderBorder(); }
    };
    SmallScreen s;
    auto* a = new CFace();
    auto* b = new CFace();
    a->Init({600, 600, 700, 700}, nullptr);
    b->Init({650, 650, 750, 750}, nullptr);
    for (CFace* f : {a, b}) {
        f->SetBorderKind(2);
        f->SetColors(SControlColors{0, 0, 0, f == a ? 0xFF0000AAu : 0xFF0000BBu, 0, 0});
        s.root->AddControl(f);
    }
    const auto order = [&] {
        s.graphic.Clear();
        s.screen.Render();
        std::vector<DWORD> colours;
        for (const auto& f : s.graphic.fills) colours.push_back(f.colour);
        return colours;
    };
    s.Frame(680, 680, false);  // the later face wins the overlap
    EXPECT_EQ(s.screen.m_pHovered, b);
    EXPECT_EQ(order(), (std::vector<DWORD>{0xFF0000AAu, 0xFF0000BBu}));
    s.Frame(610, 610, false);  // the earlier face, hovered, is drawn over the later
    EXPECT_EQ(s.screen.m_pHovered, a);
    EXPECT_EQ(order(), (std::vector<DWORD>{0xFF0000BBu, 0xFF0000AAu}));
}

TEST(UIRegistry, ToolkitRowsCreateTheirClasses) {
    ResetInterfaceRegistry();
    RegisterGameInterfaces();
    std::unique_ptr<IInterface> ui(CreateInterface(g_iSlot_IUI));
    std::unique_ptr<IInterface> control(CreateInterface(g_iSlot_IControl));
    std::unique_ptr<IInterface> edit(CreateInterface(g_iSlot_IEdit));
    std::unique_ptr<IInterface> group(CreateInterface(g_iSlot_IGroupControl));
    EXPECT_NE(dynamic_cast<CUI*>(ui.get()), nullptr);
    EXPECT_NE(dynamic_cast<CControl*>(control.get()), nullptr);
    EXPECT_NE(dynamic_cast<CControl*>(edit.get()), nullptr);
    EXPECT_NE(dynamic_cast<CGroupControl*>(group.get()), nullptr);
    EXPECT_STREQ(group->GetGUID().GetText(), MakeGUID("IGroupControl").GetText());
    std::unique_ptr<IInterface> window(CreateInterface(g_iSlot_IWindow));
    std::unique_ptr<IInterface> tabs(CreateInterface(g_iSlot_ITabPage));
    EXPECT_NE(dynamic_cast<CWindow*>(window.get()), nullptr);
    EXPECT_NE(dynamic_cast<CTabPage*>(tabs.get()), nullptr);
    EXPECT_STREQ(window->GetGUID().GetText(), "IGUID_IWindow");
    EXPECT_STREQ(tabs->GetGUID().GetText(), "IGUID_ITabPage");
    ReleaseStandardInterfaces();
    ResetInterfaceRegistry();
}

}  // namespace
