// The screen dialog's modal loop: result codes that switch screens inside the dialog and codes
// that end it, the hand-over data, the pause screen's keys and the race exit request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/RaceExitRequest.h"
#include "graphics/GraphicFixture.h"
#include "resources/ResourceEngine.h"
#include "scene/LightWare.h"
#include "platform/KeyMap.h"
#include "platform/WinMessages.h"
#include "platform/WinWindow.h"
#include "tests/ui/UITestKit.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/UIDialog.h"

namespace {

using uitest::FakeFrameClock;
using uitest::FakeInput;
using uitest::RecordingGraphic;

// What the scripted screens did, in order.
std::vector<std::string> g_Events;

// Finishes with its code on its n-th frame, leaving its name as hand-over data.
template <int Code, int Frames>
class CScriptedScreen : public CScreenUI {
public:
    void ProcessMessages() override {
        CScreenUI::ProcessMessages();
        if (++m_iFrames == Frames) {
            m_HandOver = 1000 + Code;
            Finish(Code);
        }
    }
    void OnParam(std::intptr_t data) override { g_Events.push_back("param " + std::to_string(data)); }
    void SetParam(std::intptr_t value) override { g_Events.push_back("start " + std::to_string(value)); }
    ~CScriptedScreen() override { g_Events.push_back("deleted " + std::to_string(Code)); }
    int m_iFrames = 0;
};

class CPauseScreen : public CScreenUI {
public:
    SNameID GetGUID() override { return MakeGUID("CGameMenuScreen"); }
};

// Registers test screens under screen ids for the test's lifetime.
class ScreenSlots {
public:
    void Add(const char* id, InterfaceFactory f) {
        int* slot = new int(-1);
        RegisterInterfaceFactory(slot, f, id);
        m_Ids.push_back(id);
        m_Slots.push_back(slot);
    }
    int Slot(size_t i) const { return *m_Slots[i]; }
    ~ScreenSlots() {
        for (size_t i = 0; i < m_Ids.size(); ++i) {
            RegisterInterfaceFactory(m_Slots[i], nullptr, m_Ids[i]);
            delete m_Slots[i];
        }
    }

private:
    std::vector<const char*> m_Ids;
    std::vector<int*> m_Slots;
};

struct DialogFixture {
    DialogFixture() : clock(1.0f / 60) {
        saved = g_pInput;
        g_pInput = &input;
        g_Events.clear();
        ClearRaceExit();
    }
    ~DialogFixture() {
        g_pInput = saved;
        ClearRaceExit();
    }
    FakeFrameClock clock;
    FakeInput input;
    IInput* saved;
    ScreenSlots slots;
};

template <class T>
IInterface* Make() {
    return new T();
}

TEST(UIDialog, CodesThatNameAScreenSwitchInsideTheDialogAndOthersEndIt) {
    // The table of the dialog by its edges and a few inner rows.
    const std::vector<std::pair<std::int32_t, const char*>> rows = {
        {1014, nullptr},
        {1016, "IGUID_CGliderSelectScreenUI"},
        {1021, "IGUID_CDialogScreenUI"},
        {1024, "IGUID_COptionScreenUI"},
        {1027, "IGUID_CReplayShowScreenUI"},
        {1028, nullptr},
        {1030, nullptr},
        {1034, nullptr},
        {1035, "IGUID_CNetPlayerListScreenUI"},
        {1037, "IGUID_CRoadSelectScreenNetUI"},
        {1038, nullptr},
    };
    for (const auto& [code, id] : rows) {
        SCOPED_TRACE(code);
        SNameID next = CUIDialog::ScreenForCode(code);
        if (id) {
            EXPECT_STREQ(next.GetText(), id);
        }
        else EXPECT_TRUE(next.IsEmpty());
    }
    int mode = 0;
    static int* s_mode;
    s_mode = &mode;
    g_pfnTournamentMode = [] { return *s_mode; };
    EXPECT_STREQ(CUIDialog::ScreenForCode(1015).GetText(), "IGUID_CRoadSelectScreenChampUI");
    mode = 1;
    EXPECT_STREQ(CUIDialog::ScreenForCode(1015).GetText(), "IGUID_CRoadSelectScreenQuickUI");
    g_pfnTournamentMode = nullptr;
}

TEST(UIDialog, ScreenEndingWith1024IsReplacedInTheSameFrameAnd1030EndsTheDialog) {
    DialogFixture f;
    f.slots.Add("IGUID_CTestFirstScreenUI", Make<CScriptedScreen<1024, 3>>);
    f.slots.Add("IGUID_COptionScreenUI", Make<CScriptedScreen<1030, 2>>);
    CUIDialog dialog;
    dialog.CreateScreen(f.slots.Slot(0), true, new RecordingGraphic());
    ASSERT_NE(dialog.m_pScreen, nullptr);
    EXPECT_EQ(dialog.DoModal(77, 1), 1030);
    // The first screen got the start parameter; in its third frame it finished, was deleted,
    // and the options screen was made with its hand-over data in that same frame.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"start 77", "deleted 1024", "param 2024"}));
    EXPECT_EQ(dialog.m_iFrame, 3 + 2);
    EXPECT_EQ(dialog.m_iResult, 1030);
}

// Print Screen reaches the screenshot step from the menus' own loop, not only the race's frame:
// the dialog pumps the application's messages each frame.
TEST(UIDialog, PrintScreenInTheMenuLoopWritesAScreenshot) {
    DialogFixture f;
    f.slots.Add("IGUID_CTestFirstScreenUI", Make<CScriptedScreen<1030, 4>>);
    platform::SetHeadlessWindows(true);
    const SApplicationServices saved = g_AppServices;
    static int shots;
    shots = 0;
    g_AppServices.pfnWriteScreenshot = [] { ++shots; };
    CApplication app;
    ASSERT_TRUE(app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, "Dialog shot"));
    CApplication* current = g_pCurrentApp;
    g_pCurrentApp = &app;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    PostMessageA(app.m_hWnd, WM_KEYDOWN, VK_SNAPSHOT, 0);
    PostMessageA(app.m_hWnd, WM_KEYUP, VK_SNAPSHOT, 0);
    CUIDialog dialog;
    dialog.CreateScreen(f.slots.Slot(0), false, new RecordingGraphic());
    EXPECT_EQ(dialog.DoModal(0, 1), 1030);
    EXPECT_EQ(shots, 1);
    g_pCurrentApp = current;
    DestroyWindow(app.m_hWnd);
    g_AppServices = saved;
    platform::SetHeadlessWindows(false);
}

TEST(UIDialog, CodeOfAScreenWithoutFactoryEndsTheDialog) {
    DialogFixture f;
    f.slots.Add("IGUID_CTestFirstScreenUI", Make<CScriptedScreen<1019, 1>>);
    f.slots.Add("IGUID_CNewPlayerScreenUI", nullptr);
    CUIDialog dialog;
    dialog.CreateScreen(f.slots.Slot(0), true, new RecordingGraphic());
    EXPECT_EQ(dialog.DoModal(0, 1), 1019);
    EXPECT_EQ(dialog.m_iFrame, 1);
}

TEST(UIDialog, EscapeEndsOnlyThePauseScreenWithResume) {
    for (bool pause : {true, false}) {
        SCOPED_TRACE(pause);
        DialogFixture f;
        f.slots.Add("IGUID_CTestFirstScreenUI", pause ? Make<CPauseScreen> : Make<CScreenUI>);
        CUIDialog dialog;
        dialog.CreateScreen(f.slots.Slot(0), true, new RecordingGraphic());
        f.input.PressKey(1);
        dialog.BeginRound(0);
        dialog.Frame();
        EXPECT_EQ(dialog.m_pScreen->IsDone(), pause);
        EXPECT_EQ(dialog.m_bDone, pause);
        EXPECT_EQ(dialog.m_iResult, pause ? 1000 : 0);
    }
}

TEST(UIDialog, ExitRequestIsClearedOnEntryAndEndsTheLoopWithTheResultAsItStands) {
    DialogFixture f;
    f.slots.Add("IGUID_CTestFirstScreenUI", Make<CScreenUI>);
    CUIDialog dialog;
    dialog.CreateScreen(f.slots.Slot(0), true, new RecordingGraphic());
    RaiseRaceExit(6);  // left over from before: cleared by DoModal
    // The window's quit arrives during the fourth frame.
    static CUIDialog* s_dialog;
    s_dialog = &dialog;
    g_MenuLoopServices.pfnCollectCheatKeys = [] {
        if (s_dialog->m_iFrame == 3) RaiseRaceExit(6);
    };
    EXPECT_EQ(dialog.DoModal(0, 1), 0);
    g_MenuLoopServices.pfnCollectCheatKeys = nullptr;
    EXPECT_EQ(dialog.m_iFrame, 4);
    EXPECT_TRUE(GetRaceExitRequest().bRequested);
    EXPECT_EQ(GetRaceExitRequest().iCode, 6);
}

TEST(UIDialog, OneFrameWithoutLoopAndNoScreenForAnEmptySlot) {
    DialogFixture f;
    f.slots.Add("IGUID_CTestFirstScreenUI", Make<CScreenUI>);
    CUIDialog dialog;
    dialog.CreateScreen(f.slots.Slot(0), false, new RecordingGraphic());
    EXPECT_EQ(dialog.DoModal(0, 0), 0);
    EXPECT_EQ(dialog.m_iFrame, 1);
    EXPECT_FALSE(dialog.m_bDone);

    CUIDialog empty;
    empty.CreateScreen(-1, false, new RecordingGraphic());
    EXPECT_EQ(empty.m_pScreen, nullptr);
    EXPECT_EQ(empty.DoModal(0, 1), 0);  // ends at once instead of spinning
}

// The frame on the recording device: the race's lamps go out when the dialog starts, the
// environment's fog is set before and after the background inside the scene, the drawing
// counters start again after every present, and the resource statistics close each frame.
class DialogFrame : public GraphicFixture {};

TEST_F(DialogFrame, LightsFogCountersAndResourceStatistics) {
    DialogFixture f;
    f.slots.Add("IGUID_CTestFrameScreenUI", Make<CScriptedScreen<1030, 3>>);
    D3DLIGHT8 lamp{};
    lamp.Type = D3DLIGHT_POINT;
    lamp.Range = 50;
    lamp.Attenuation0 = 1;
    ASSERT_TRUE(g_LightWare.AddLight(&lamp, 1.0f));
    const float at[3] = {0, 0, 0};
    g_LightWare.SetLights(at, 10);  // left on by the race
    ASSERT_EQ(g_LightWare.GetEnabledCount(), 1);
    graph.CountDraw(7, 21);  // drawn before the dialog
    g_ResourceEngine.CountTextureRequest(true);
    const unsigned frame0 = graph.m_uFrameNumber;
    platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);

    CUIDialog dialog;
    dialog.CreateScreen(f.slots.Slot(0), false, new RecordingGraphic());
    EXPECT_EQ(dialog.DoModal(0, 1), 1030);

    EXPECT_EQ(g_LightWare.GetEnabledCount(), 0);
    EXPECT_EQ(g_LightWare.GetLightCount(), 0);
    // Three frames presented; the counters were zeroed after each.
    EXPECT_EQ(graph.m_uFrameNumber - frame0, 3u);
    EXPECT_EQ(graph.m_iFrameDraws, 0);
    EXPECT_EQ(graph.m_iFramePrimitives, 0);
    EXPECT_EQ(g_ResourceEngine.GetLastFrameStats().iTexturesPending, 0);

    // Per frame: lamp off before the first scene; in every scene fog on twice; a present per
    // frame (two renders of the round's start without one).
    const auto calls = platform::d3d8::GetRecordedCalls(graph.m_lpDevice);
    const std::string fogOn = "SetRenderState " + std::to_string(D3DRS_FOGENABLE) + " 1";
    std::vector<int> fogPerScene;
    int presents = 0;
    bool lampOffFirst = false, inScene = false;
    for (const std::string& c : calls) {
        if (c == "LightEnable 32 0" && fogPerScene.empty()) lampOffFirst = true;
        if (c == "BeginScene") {
            inScene = true;
            fogPerScene.push_back(0);
        } else if (c == "EndScene") {
            inScene = false;
        } else if (c == fogOn) {
            EXPECT_TRUE(inScene);
            ++fogPerScene.back();
        } else if (c == "Present") {
            ++presents;
        }
    }
    EXPECT_TRUE(lampOffFirst);
    EXPECT_EQ(fogPerScene, std::vector<int>(5, 2));
    EXPECT_EQ(presents, 3);
}

}  // namespace
