// The input device in the started program: start-up creates it and hands it to the shell's
// pump, keys pushed through SDL reach the control state, typed text arrives as code page 1251
// characters, a virtual joystick drives, and shut-down lets it go.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <string>
#include <utility>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "resources/ResourceEngine.h"
#include "screens/Options.h"
#include "screens/ProfileServices.h"
#include "game/InputConfig.h"
#include "game/LegacyMenus.h"
#include "game/XqApp.h"
#include "game/XqMain.h"
#include "legacy_menus/LegacyProfiles.h"
#include "platform/InputState.h"
#include "platform/Joystick.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/WinWindow.h"
#include "platform/WinRegistry.h"
#include "platform/WinTime.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class XqInputStartup : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCwd = fs::current_path();
        std::snprintf(m_savedBase, sizeof(m_savedBase), "%s", g_szBaseFolder);
        m_savedLog = g_Log.GetFolder();
        g_Log.SetFolder(platform::ToWinPath(m_dir.Str()).c_str());
        ASSERT_TRUE(testsupport::CopySampleBase(Base()));
        fs::current_path(Base());
        std::string win = platform::ToWinPath(Base().string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        m_clock.AdvanceSeconds(10.0);
        platform::SetClock(&m_clock);
        platform::SetHeadlessWindows(true);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        platform::SetRegistryFile((m_dir.Path() / "registry.ini").string());
        setenv("VELKOR_DOCUMENTS_DIR", (m_dir.Path() / "docs").c_str(), 1);
        g_EngineOptions = SEngineOptions();
        // Options cached by earlier tests of this process came from other folders.
        g_OptionsManager.ForgetValues();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        platform::ResetInputState();
    }
    void TearDown() override {
        if (m_virtual >= 0) SDL_JoystickDetachVirtual(m_virtual);
        unsetenv("VELKOR_DOCUMENTS_DIR");
        platform::SetRegistryFile("");
        platform::SetMessageBoxHook({});
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::SetHeadlessWindows(false);
        platform::SetClock(nullptr);
        platform::ResetInputState();
        fs::current_path(m_savedCwd);
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", m_savedBase);
        g_EngineOptions = SEngineOptions();
        g_Log.SetFolder(m_savedLog.c_str());
    }

    fs::path Base() const { return m_dir.Path() / "base"; }
    bool Init(CXqApp& app) {
        return app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, XQ_CAPTION);
    }
    static void PushKey(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }

    testsupport::TempDir m_dir{"inputstart"};
    platform::FakeClock m_clock;
    fs::path m_savedCwd;
    char m_savedBase[256];
    std::string m_savedLog;
    int m_virtual = -1;
};

}  // namespace

TEST_F(XqInputStartup, KeysAndTypedTextReachTheGameThroughThePump) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_NE(g_pInput, nullptr);
    EXPECT_EQ(g_AppServices.pInput, static_cast<IApplicationInput*>(g_pInput));
    ASSERT_NE(g_AppServices.pfnUseSystemCursor, nullptr);
    EXPECT_GT(GetDICodeCount(), 100);
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FORWARD, false), 0xC8) << "the bindings of cfg.ini";

    // Up arrow held: the frame's control state drives forward.
    PushKey(SDL_SCANCODE_UP, true);
    app.ProcessMessages(false);
    g_InputConfig.ProcessInput(true);
    EXPECT_FLOAT_EQ(g_InputConfig.GetState().fDrive, 1.0f);
    g_InputConfig.ProcessInput(true);
    EXPECT_FLOAT_EQ(g_InputConfig.GetState().fDrive, 1.0f) << "still held";
    PushKey(SDL_SCANCODE_UP, false);
    app.ProcessMessages(false);
    g_InputConfig.ProcessInput(true);
    EXPECT_FLOAT_EQ(g_InputConfig.GetState().fDrive, 0.0f);

    // Typed text: characters in code page 1251 after the frame's key events.
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "\xD0\x96z");  // "Zhe" and z in UTF-8
    SDL_PushEvent(&text);
    app.ProcessMessages(false);  // every character queued, in one pump
    EXPECT_EQ(app.m_cLastChar, 'z');
    g_pInput->Update();
    SInputKeyEvents* events = g_pInput->GetKeyEvents();
    ASSERT_EQ(events->iCount, 2);
    EXPECT_EQ(events->aEvents[0].uKind, 0);
    EXPECT_EQ(events->aEvents[0].iCode & 0xFF, 0xC6);
    EXPECT_EQ(events->aEvents[1].iCode & 0xFF, 'z');

    // Focus lost and back: the device is acquired again on activation.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    app.ProcessMessages(false);
    EXPECT_TRUE(platform::IsKeyboardLost());
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&focus);
    app.ProcessMessages(false);
    EXPECT_FALSE(platform::IsKeyboardLost());

    app.Done();
    EXPECT_EQ(g_pInput, nullptr);
    EXPECT_EQ(g_AppServices.pInput, nullptr);
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqInputStartup, AVirtualJoystickDrivesTheControlState) {
    if (!platform::InitJoysticks()) GTEST_SKIP() << "no SDL joysticks";
    m_virtual = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 8, 1);
    if (m_virtual < 0) GTEST_SKIP() << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(m_virtual);
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_TRUE(g_pInput->IsJoystickEnabled()) << "the sample configuration switches it on";

    SDL_JoystickSetVirtualAxis(stick, 0, -32768);  // full left
    SDL_JoystickSetVirtualButton(stick, 0, 1);
    g_InputConfig.ProcessInput(true);
    EXPECT_FLOAT_EQ(g_InputConfig.GetState().fTurn, 1.0f);
    EXPECT_TRUE(g_InputConfig.IsKeyPressed(INPUT_JOY_FIRST));

    // A centred hat adds no drive.
    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
    g_InputConfig.ProcessInput(true);
    EXPECT_FLOAT_EQ(g_InputConfig.GetState().fDrive, 0.0f);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_UP);
    g_InputConfig.ProcessInput(true);
    EXPECT_FLOAT_EQ(g_InputConfig.GetState().fDrive, 1.0f);

    app.Done();
    DestroyWindow(app.m_hWnd);
    SDL_JoystickClose(stick);
}

// Key bindings live in each pilot's own copy of the settings: a new pilot starts from the
// shared file, not from the bindings of the pilot chosen before.
TEST_F(XqInputStartup, ANewPilotStartsFromTheSharedBindingsNotThePreviousPilots) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    // As the program's entry makes it: the application the game's hooks reach.
    CApplication* savedApp = g_pApp;
    g_pApp = &app;
    ASSERT_NE(g_ProfileServices.pfnCreateProfile, nullptr);
    ASSERT_NE(g_OptionsHooks.pfnSetControls, nullptr);
    const int shared = g_InputConfig.GetKey(0, IA_FIRE, false);
    ASSERT_NE(shared, 0x21);
    const int ann = g_ProfileServices.pfnCreateProfile("Ann", 1);
    ASSERT_GE(ann, 0);
    // Ann rebinds Fire to F through the options' own hooks (what Apply does).
    SOptions o;
    g_OptionsHooks.pfnGetControls(o);
    o.keys[0][IA_FIRE].first = 0x21;
    g_OptionsHooks.pfnSetControls(o);
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FIRE, false), 0x21);

    const int bob = g_ProfileServices.pfnCreateProfile("Bob", 1);
    ASSERT_GE(bob, 0);
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FIRE, false), shared) << "Bob inherited Ann's Fire key";
    // Bob's first Apply saves his own bindings, not Ann's.
    g_OptionsHooks.pfnGetControls(o);
    g_OptionsHooks.pfnSetControls(o);
    ASSERT_TRUE(g_ProfileServices.pfnSelectProfile(ann));
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FIRE, false), 0x21);
    ASSERT_TRUE(g_ProfileServices.pfnSelectProfile(bob));
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FIRE, false), shared);
    // The legacy menus' choice of a pilot loads its bindings too.
    InstallLegacyProfiles();
    GetLegacyProfiles()->SetCurrent(ann);
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FIRE, false), 0x21) << "the legacy choice kept Bob's keys";

    g_pApp = savedApp;
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// Windowed, the window is the chosen screen size: at start and after the options apply another
// (a fixed 1024 x 768 window stretched an 800 x 600 picture over it).
TEST_F(XqInputStartup, TheWindowTakesTheChosenSizeAtStartAndAfterApply) {
    const std::string cfg = platform::ToWinPath((Base() / "Data" / "CONFIG" / "cfg.ini").string());
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "ScreenWidth", "800", cfg.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "ScreenHeight", "600", cfg.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "Windowed", "1", cfg.c_str()));
    CXqApp app;
    ASSERT_TRUE(Init(app));
    CApplication* savedApp = g_pApp;
    g_pApp = &app;
    auto size = [&app] {
        RECT r{};
        GetClientRect(app.m_hWnd, &r);
        return std::make_pair(static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
    };
    EXPECT_EQ(size(), std::make_pair(800, 600));
    SOptions o;
    o.Get(1);
    o.video.iScreenWidth = 1024;
    o.video.iScreenHeight = 768;
    o.Set(1);
    EXPECT_EQ(size(), std::make_pair(1024, 768));
    g_pApp = savedApp;
    app.Done();
    DestroyWindow(app.m_hWnd);
}
