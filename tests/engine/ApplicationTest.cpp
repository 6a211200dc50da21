// The application shell: its message pump and its frame loop across a lost device, on a
// headless window and a headless device with the device-loss simulator.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/Application.h"
#include "platform/KeyMap.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace {

class FakeInput : public IApplicationInput {
public:
    void Acquire() override { ++acquired; }
    void GetCursorPos(POINT* p) override { *p = cursor; }
    bool IsKeyPressed(int code) override { return pressed.count(code) != 0; }
    bool IsKeyDown(int code) override { return held.count(code) != 0; }
    void AddChar(WPARAM w, LPARAM) override { chars.push_back(static_cast<int>(w)); }

    int acquired = 0;
    POINT cursor{0, 0};
    std::set<int> pressed, held;
    std::vector<int> chars;
};

// Records every callback by name in one list, so a test can compare the order between different
// kinds of callback and not just how often each came.
class TestApp : public CApplication {
public:
    void Process() override {
        calls.push_back("Process");
        // The count goes up before the comparison, so quitAfter = 2 gives exactly two Process
        // calls: the second one sets the quit flag.
        if (++frames >= quitAfter) m_iQuit = 1;
    }
    void InvalidateResources() override { calls.push_back("Invalidate"); }
    void ResetResources() override { calls.push_back("Reset"); }
    void OnQuit() override { calls.push_back("OnQuit"); }
    void OnActivate(bool active) override { calls.push_back(active ? "Activate" : "Deactivate"); }

    std::vector<std::string> calls;
    int frames = 0;
    // High enough to stay out of the way of tests that count few frames, yet a loop whose test
    // sets no limit still gets its quit flag.
    int quitAfter = 1000;
};

// The device and its parameters are globals because the service callbacks below are lambdas
// without captures, which cannot reach members of the fixture.
IDirect3DDevice8* g_device = nullptr;
D3DPRESENT_PARAMETERS g_params{};

// Each test gets a fresh application with a window, a fake input and an empty message queue. The
// platform settings and g_AppServices are process-wide, so whatever SetUp or a test changes in
// them has to be put back in TearDown, or it would leak into the next test.
class ApplicationShell : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before Init, which creates the window.
        platform::SetHeadlessWindows(true);
        platform::SetClock(&clock);  // the device waits sleep on it
        // Starts from default services, so a callback is present only if this test installs it.
        g_AppServices = SApplicationServices{};
        g_AppServices.pInput = &input;
        ASSERT_TRUE(app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, "Shell test"));
        app.m_bTranslateKeys = true;
        // Throws away the messages that creating and showing the window left behind; the tests
        // count messages exactly and need to start from zero.
        Drain();
    }
    void TearDown() override {
        // The close-message test has already destroyed its window by now, hence the check. The
        // drain comes after the destruction so that messages it posts, WM_QUIT among them, do not
        // reach the next test.
        if (IsWindow(app.m_hWnd)) DestroyWindow(app.m_hWnd);
        Drain();
        g_AppServices = SApplicationServices{};
        // Both pointers are still null in tests that never call CreateDevice. The device goes
        // before the interface that created it.
        if (g_device) g_device->Release();
        if (d3d) d3d->Release();
        g_device = nullptr;
        platform::d3d8::ClearDeviceLossSimulation();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        // The clock is a member of the fixture and dies with it, so the platform must let go of
        // the pointer here.
        platform::SetClock(nullptr);
        platform::SetHeadlessWindows(false);
    }
    static void Drain() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Counts the window's waiting messages by taking them all out and posting them again in the
    // same order. They are collected first because posting inside the peek loop would feed it for
    // ever. Messages that belong to no window, such as WM_QUIT, are not counted.
    int Queued() {
        int n = 0;
        MSG m;
        std::vector<MSG> kept;
        while (PeekMessageA(&m, app.m_hWnd, 0, 0, PM_REMOVE)) kept.push_back(m);
        for (const MSG& k : kept) PostMessageA(k.hwnd, k.message, k.wParam, k.lParam), ++n;
        return n;
    }
    // For tests that need a device. It uses the window made in SetUp and fills in the two device
    // services; all other tests run with those services at their defaults.
    void CreateDevice() {
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        g_params = D3DPRESENT_PARAMETERS{};
        g_params.Windowed = TRUE;
        g_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        g_params.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, app.m_hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &g_params,
                                    &g_device),
                  D3D_OK);
        g_AppServices.pfnGetDevice = [] { return g_device; };
        g_AppServices.pfnGetPresentParams = [] { return &g_params; };
    }

    // Members are destroyed in reverse order, so the clock and the input declared before the
    // application outlive it.
    platform::FakeClock clock;
    FakeInput input;
    TestApp app;
    IDirect3D8* d3d = nullptr;
};

}  // namespace

TEST_F(ApplicationShell, InitCreatesTheWindowOfItsClassAndClearsTheFlags) {
    EXPECT_STREQ(app.m_szClassName, "DIZUD0");
    EXPECT_EQ(g_pCurrentApp, &app);
    EXPECT_TRUE(IsWindowVisible(app.m_hWnd));
    char caption[32];
    GetWindowTextA(app.m_hWnd, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Shell test");
    EXPECT_EQ(app.m_iQuit, 0);
    EXPECT_FALSE(app.m_bSoftCursor);
    EXPECT_TRUE(app.m_Cursor.IsEmpty());
}

TEST_F(ApplicationShell, PumpTakesAtMostTenMessagesPerCall) {
    // One more than the cap: the first call takes ten messages and leaves one, which the second
    // call takes. The cursor position is read in the same call.
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(PostMessageA(app.m_hWnd, WM_USER + i, 0, 0));
    input.cursor = POINT{40, 50};
    app.ProcessMessages(false);
    EXPECT_EQ(Queued(), 1);
    EXPECT_EQ(app.m_iCursorX, 40);
    EXPECT_EQ(app.m_iCursorCopyY, 50);
    app.ProcessMessages(true);
    EXPECT_EQ(Queued(), 0);
}

// Characters go to the input as they come, all of them in one call: a typed word followed by
// Return reaches a text field whole in the frame the Return is seen.
TEST_F(ApplicationShell, CharactersGoToTheInputAllInOneCall) {
    // The two WM_USER messages around the text show that other messages neither hold the
    // characters back nor end the call; six messages in all stay under the cap of ten.
    PostMessageA(app.m_hWnd, WM_USER, 0, 0);
    // 0xC6 lies above the ASCII range and must arrive as 198, not as a negative number from a
    // signed char.
    for (int c : {int('h'), int('e'), 0xC6, int('y')}) PostMessageA(app.m_hWnd, WM_CHAR, c, 1);
    PostMessageA(app.m_hWnd, WM_USER + 1, 0, 0);
    app.ProcessMessages(false);
    EXPECT_EQ(input.chars, (std::vector<int>{'h', 'e', 0xC6, 'y'}));
    EXPECT_EQ(app.m_cLastChar, 'y');
    EXPECT_EQ(Queued(), 0);

    // Without an input device the character is still taken; the cap of ten messages holds.
    g_AppServices.pInput = nullptr;
    Drain();
    // Eleven characters, 'a' to 'k': the tenth is 'j', so that is the last one taken and 'k' stays
    // queued.
    for (int i = 0; i < 11; ++i) PostMessageA(app.m_hWnd, WM_CHAR, 'a' + i, 1);
    app.ProcessMessages(false);
    EXPECT_EQ(app.m_cLastChar, 'j');
    EXPECT_EQ(Queued(), 1);
}

// Alt+F4 as a key message: dispatched, the default procedure turns it into the close command
// on the next turn; with the translate-keys flag off the key is consumed and nothing follows.
TEST_F(ApplicationShell, TranslateKeysFlagDecidesWhetherKeysAreDispatched) {
    // Both passes use the same application, so the queue, the quit flag and the recorded calls are
    // cleared at the start of each.
    for (bool translate : {false, true}) {
        Drain();
        app.m_iQuit = 0;
        app.calls.clear();
        app.m_bTranslateKeys = translate;
        PostMessageA(app.m_hWnd, WM_SYSKEYDOWN, VK_F4, platform::MakeKeyLParam(0x3E, true, false, false));
        // A marker behind the key: if it is still queued after the call, the key ended that call.
        PostMessageA(app.m_hWnd, WM_USER, 0, 0);
        app.ProcessMessages(false);
        if (!translate) {
            EXPECT_EQ(Queued(), 1) << "the key ends the call";
            // Takes the marker too, so a close command that arrived one turn late would show up
            // here.
            app.ProcessMessages(false);
            EXPECT_EQ(app.m_iQuit, 0) << "the consumed key never closes";
        } else {
            EXPECT_EQ(app.m_iQuit, 1);
            EXPECT_EQ(app.calls, std::vector<std::string>{"OnQuit"});
            EXPECT_TRUE(IsWindow(app.m_hWnd));
        }
    }
}

TEST_F(ApplicationShell, CloseCommandQuitsWithoutDestroyingTheWindow) {
    PostMessageA(app.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Again a marker, to see whether the command ends the call before the queue is empty.
    PostMessageA(app.m_hWnd, WM_USER, 0, 0);
    app.ProcessMessages(false);
    EXPECT_EQ(app.m_iQuit, 1);
    EXPECT_EQ(app.calls, std::vector<std::string>{"OnQuit"});
    EXPECT_TRUE(IsWindow(app.m_hWnd));
    EXPECT_EQ(Queued(), 1) << "the command ends the call";

    // The window system's close request arrives as the same command.
    app.m_iQuit = 0;
    Drain();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    app.ProcessMessages(false);
    EXPECT_EQ(app.m_iQuit, 1);
    EXPECT_TRUE(IsWindow(app.m_hWnd));
}

// Unlike the close command, which leaves the window standing, WM_CLOSE destroys it.
TEST_F(ApplicationShell, CloseMessageQuitsAndTheWindowIsDestroyed) {
    PostMessageA(app.m_hWnd, WM_CLOSE, 0, 0);
    app.ProcessMessages(false);
    EXPECT_EQ(app.m_iQuit, 1);
    EXPECT_EQ(app.calls, std::vector<std::string>{"OnQuit"});
    EXPECT_FALSE(IsWindow(app.m_hWnd));
    MSG m;
    // WM_QUIT belongs to the thread and not to a window, so the peek has to pass a null window
    // handle to find it.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

// A switch needs a Ctrl or Alt key held and a Shift key newly pressed in the same frame. Shift
// that is merely held does not count, otherwise the layout would flip on every later key message.
TEST_F(ApplicationShell, CtrlOrAltWithShiftSwitchesTheKeyboardLayout) {
    struct Case {
        const char* name;
        std::set<int> held, pressed;
        int switches;
    };
    const Case cases[] = {
        {"left alt + left shift", {0x38}, {0x2A}, 1},
        {"right ctrl + right shift", {0x9D}, {0x36}, 1},
        {"left ctrl + right shift", {0x1D}, {0x36}, 1},
        {"shift alone", {}, {0x2A}, 0},
        {"alt held, shift not pressed this frame", {0x38, 0x2A}, {}, 0},
    };
    for (const Case& c : cases) {
        input.held = c.held;
        input.pressed = c.pressed;
        // The counter is global and keeps growing, so each case looks at the difference.
        int before = platform::GetKeyboardLayoutSwitches();
        // The message is the same in every case, even for the right Shift; the differing results
        // therefore come from the state of the input and not from the message.
        PostMessageA(app.m_hWnd, WM_KEYDOWN, VK_SHIFT, platform::MakeKeyLParam(0x2A, false, false, false));
        app.ProcessMessages(false);
        EXPECT_EQ(platform::GetKeyboardLayoutSwitches() - before, c.switches) << c.name;
    }
    // No input device: no switch.
    g_AppServices.pInput = nullptr;
    int before = platform::GetKeyboardLayoutSwitches();
    PostMessageA(app.m_hWnd, WM_KEYDOWN, VK_SHIFT, 0);
    app.ProcessMessages(false);
    EXPECT_EQ(platform::GetKeyboardLayoutSwitches(), before);
}

TEST_F(ApplicationShell, PrintScreenReleaseWritesAScreenshot) {
    // Static so that the captureless callback can reach it, and set to zero separately because a
    // static keeps its value when the test is repeated in one process.
    static int shots;
    shots = 0;
    g_AppServices.pfnWriteScreenshot = [] { ++shots; };
    // The press of the same key and the release of another one are there as controls: three
    // messages, one screenshot.
    PostMessageA(app.m_hWnd, WM_KEYDOWN, VK_SNAPSHOT, 0);
    PostMessageA(app.m_hWnd, WM_KEYUP, VK_SNAPSHOT, 0);
    PostMessageA(app.m_hWnd, WM_KEYUP, 'A', 0);
    app.ProcessMessages(false);
    EXPECT_EQ(shots, 1);
}

TEST_F(ApplicationShell, ActivationReacquiresTheInputAndReachesTheApplication) {
    // Three messages lead to two Acquire calls and two OnActivate calls, and the last message
    // leaves the application inactive.
    PostMessageA(app.m_hWnd, WM_ACTIVATEAPP, TRUE, 0);
    PostMessageA(app.m_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
    PostMessageA(app.m_hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
    app.ProcessMessages(false);
    EXPECT_EQ(input.acquired, 2);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"Activate", "Deactivate"}));
    EXPECT_FALSE(app.m_bActive);
}

// The whole recovery happens before the first frame: resources are released, the device is reset
// once, the resources come back, and then Process runs twice. Afterwards CheckDevice returns
// false, as there is nothing left to restore.
TEST_F(ApplicationShell, LostDeviceIsInvalidatedWaitedForAndReset) {
    CreateDevice();
    platform::d3d8::SimulateDeviceLoss(3);
    app.quitAfter = 2;
    app.Run();
    EXPECT_EQ(app.calls, (std::vector<std::string>{"Invalidate", "Reset", "Process", "Process"}));
    EXPECT_EQ(platform::d3d8::GetDeviceStats(g_device).iResets, 1);
    EXPECT_EQ(g_device->TestCooperativeLevel(), D3D_OK);
    EXPECT_FALSE(app.CheckDevice(nullptr));
}

TEST_F(ApplicationShell, WaitHandleIsWaitedOnAndSettingsApplied) {
    CreateDevice();
    // A manual-reset event that is already signalled, so a wait on it returns at once.
    HANDLE ready = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    platform::d3d8::SimulateDeviceLoss(1);
    // Hidden on purpose: the visibility check below then proves that restoring the device shows
    // the window again.
    ShowWindow(app.m_hWnd, SW_HIDE);
    EXPECT_TRUE(app.CheckDevice(ready));
    EXPECT_TRUE(IsWindowVisible(app.m_hWnd));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"Invalidate", "Reset"}));
    CloseHandle(ready);
}

// The queued close message ends the wait long before the simulated loss is over. RestoreDevice is
// called directly and must still attempt the reset, and the failure comes out as an exception.
TEST_F(ApplicationShell, QuitDuringTheWaitStillTriesTheReset) {
    LogCapture log;
    CreateDevice();
    platform::d3d8::SimulateDeviceLoss(1000);
    PostMessageA(app.m_hWnd, WM_CLOSE, 0, 0);
    // The device is still lost when the wait ends, so the reset fails.
    EXPECT_THROW(app.RestoreDevice(nullptr), std::exception);
    std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "hr==D3DERR_DEVICENOTRESET");
    EXPECT_EQ(messages[1], "Application can`t restore to fullscreen mode");
}

// The missing "Reset" in the recorded calls shows that resources are not rebuilt after a failed
// reset, and the missing "Process" that no frame runs on the lost device.
TEST_F(ApplicationShell, FailedResetLogsQuitsAndThrowsOutOfTheLoop) {
    LogCapture log;
    CreateDevice();
    platform::d3d8::SimulateDeviceLoss(1, 1);
    EXPECT_THROW(app.Run(), std::exception);
    EXPECT_EQ(app.m_iQuit, 1);
    EXPECT_EQ(app.calls, std::vector<std::string>{"Invalidate"});
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Application can`t restore to fullscreen mode"});
    EXPECT_NE(std::string(g_Log.GetTrace()).find("CApplication::RestoreDevice"), std::string::npos);
}

TEST_F(ApplicationShell, SoftwareCursorIsDrawnAroundThePointerUnlessTheSystemCursorIsUsed) {
    // Statics for the captureless callbacks, cleared here because they outlive the test.
    static std::vector<RECT> drawn;
    static bool systemCursor;
    drawn.clear();
    systemCursor = false;
    g_AppServices.pfnDrawCursor = [](const RECT& r, SNameID&) { drawn.push_back(r); };
    g_AppServices.pfnUseSystemCursor = [] { return systemCursor; };
    input.cursor = POINT{100, 60};
    // The pump picks up the cursor position that RenderCursor then draws at.
    app.ProcessMessages(false);
    app.RenderCursor();
    EXPECT_TRUE(drawn.empty()) << "the software cursor is off";
    app.m_bSoftCursor = true;
    app.RenderCursor();
    ASSERT_EQ(drawn.size(), 1u);
    // The rectangle starts 2 pixels up and left of the pointer and is 32 pixels on each side: 100
    // - 2 = 98 and 98 + 32 = 130 across, 60 - 2 = 58 and 58 + 32 = 90 down.
    EXPECT_EQ(drawn[0].left, 98);
    EXPECT_EQ(drawn[0].top, 58);
    EXPECT_EQ(drawn[0].right, 130);
    EXPECT_EQ(drawn[0].bottom, 90);
    systemCursor = true;
    app.RenderCursor();
    EXPECT_EQ(drawn.size(), 1u);
}
