// The input device on a headless window: keyboard and mouse events pushed through SDL and the
// window layer, typed characters, loss and re-acquiring, the idle timers, SDL's virtual
// joystick (axes, buttons, hat, directions), a fake force-feedback device, and the key-name
// table's all-or-nothing rule.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/Input.h"
#include "resources/ResourceEngine.h"
#include "platform/Haptic.h"
#include "platform/InputState.h"
#include "platform/Joystick.h"
#include "platform/PathResolver.h"
#include "platform/WinMessages.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"
#include "support/TestSupport.h"

namespace {

// Leaves all messages to the default handling, so what the tests observe comes from the window
// layer and CInput.
LRESULT InputTestProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Empties the message queue without dispatching. Peeking is enough here, because the window layer
// turns the pending SDL events into input state while it fetches messages.
void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// Fills in the scancode and leaves the key symbol at zero, so the resulting code can depend on the
// physical key alone. SDL_PushEvent returns 1 when the event was queued, and 0 when a filter
// dropped it.
void PushKey(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Takes the event by value, so a test can change its own copy and push it again.
void PushEvent(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

// What a force-feedback device was asked to do, shared by every fake device.
struct SHapticLog {
    std::vector<platform::SHapticEffect> created;
    std::vector<std::pair<int, DWORD>> runs;  // effect, iterations
    std::vector<int> stops, destroyed;
    // Counts the calls that switched centring on; a call that switches it off leaves the number as
    // it is.
    int autoCentre = 0;
};
// Kept outside the devices because the factory gives them away as unique_ptr: the test holds no
// pointer to them, and the record has to outlive them. SetUp empties it for each test.
SHapticLog g_haptic;

// Records the calls and reports success for those that return a bool, so no test needs real
// force-feedback hardware.
class FakeHaptic : public platform::IHapticDevice {
public:
    int CreateEffect(const platform::SHapticEffect& e) override {
        g_haptic.created.push_back(e);
        // The effect's number is its index in the shared list: the first effect gets 0, the next
        // 1. Destroyed effects stay in the list, so a number is not given out twice within a test.
        return static_cast<int>(g_haptic.created.size()) - 1;
    }
    bool RunEffect(int effect, DWORD iterations) override {
        g_haptic.runs.emplace_back(effect, iterations);
        return true;
    }
    bool StopEffect(int effect) override {
        g_haptic.stops.push_back(effect);
        return true;
    }
    void DestroyEffect(int effect) override { g_haptic.destroyed.push_back(effect); }
    bool SetAutoCenter(bool on) override {
        g_haptic.autoCentre += on ? 1 : 0;
        return true;
    }
};

// Gives each test a headless window, a fake clock and empty input state. The input device itself
// is not created here: a test first attaches its stick or sets the haptic factory, then calls
// MakeInput.
class InputDevice : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetHeadlessWindows(true);
        m_clock.AdvanceSeconds(5.0);  // tick 0 would read as "no update yet"
        platform::SetClock(&m_clock);
        // The window class outlives a single test, and registering the same name a second time
        // would fail, so it is done once per process.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = InputTestProc;
            wc.lpszClassName = "InputTestWindow";
            ASSERT_NE(RegisterClassExA(&wc), 0);
            registered = true;
        }
        m_window = CreateWindowExA(0, "InputTestWindow", "Input", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        // Creating the window can queue events of its own. They are dropped, and the input state
        // is reset after the pump, so nothing from the set-up or an earlier test shows up in the
        // first frame.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Pump();
        platform::ResetInputState();
        g_haptic = SHapticLog{};
    }
    void TearDown() override {
        // The input device goes first, while the window, the stick and the clock it was set up
        // with still exist.
        m_input.reset();
        for (int id : m_virtual) SDL_JoystickDetachVirtual(id);
        platform::SetHapticFactory(nullptr);
        if (IsWindow(m_window)) DestroyWindow(m_window);
        Pump();
        platform::ResetInputState();
        platform::SetClock(nullptr);
        platform::SetHeadlessWindows(false);
    }

    // Init looks for joysticks and force feedback, so whatever a test wants found must be in place
    // before this call.
    void MakeInput() {
        m_input = std::make_unique<CInput>();
        SInputInitParams params;
        params.hWnd = m_window;
        ASSERT_TRUE(m_input->Init(params));
    }

    // Pumps the window (the events become messages and input state), then one frame.
    void Frame() {
        Pump();
        m_input->Update();
    }

    std::vector<int> Pressed() const { return Codes(&CInput::IsKeyPressed); }
    std::vector<int> Held() const { return Codes(&CInput::IsKeyDown); }
    std::vector<int> Released() const { return Codes(&CInput::IsKeyReleased); }
    // Runs one of the three key queries over the whole code range, keyboard, mouse and joystick
    // alike. The result is in ascending order, so expected lists must be written that way;
    // comparing whole lists also catches codes that should not be set.
    std::vector<int> Codes(bool (CInput::*test)(int)) const {
        std::vector<int> out;
        for (int c = 0; c < INPUT_KEY_COUNT; ++c)
            if ((m_input.get()->*test)(c)) out.push_back(c);
        return out;
    }

    // A virtual stick of 8 axes, 16 buttons and one hat; the input device opened after it
    // takes the first joystick there is.
    SDL_Joystick* AttachStick(SDL_JoystickType type = SDL_JOYSTICK_TYPE_FLIGHT_STICK) {
        if (!platform::InitJoysticks()) return nullptr;
        // The result is a device index, negative on failure. TearDown detaches by the same index.
        int index = SDL_JoystickAttachVirtual(type, 8, 16, 1);
        if (index < 0) return nullptr;
        m_virtual.push_back(index);
        SDL_Joystick* stick = SDL_JoystickOpen(index);
        m_sticks.push_back(stick);
        return stick;
    }

    platform::FakeClock m_clock;
    HWND m_window = nullptr;
    std::unique_ptr<CInput> m_input;
    std::vector<int> m_virtual;
    std::vector<SDL_Joystick*> m_sticks;
};

}  // namespace

TEST_F(InputDevice, KeyIsPressedOnceHeldThroughoutAndReleasedWhenItGoesUp) {
    MakeInput();
    PushKey(SDL_SCANCODE_W, true);
    Frame();
    EXPECT_EQ(Pressed(), std::vector<int>{0x11});
    EXPECT_EQ(Held(), std::vector<int>{0x11});
    EXPECT_TRUE(Released().empty());
    // One key change makes one event: kind 1 marks the keyboard, and uDown tells a press from a
    // release.
    ASSERT_EQ(m_input->GetKeyEvents()->iCount, 1);
    EXPECT_EQ(m_input->GetKeyEvents()->aEvents[0].uKind, 1);
    EXPECT_EQ(m_input->GetKeyEvents()->aEvents[0].uDown, 1);
    EXPECT_EQ(m_input->GetKeyEvents()->aEvents[0].iCode, 0x11);

    Frame();
    EXPECT_TRUE(Pressed().empty());
    EXPECT_EQ(Held(), std::vector<int>{0x11});
    // A key that is merely held makes no further event, which is why it is no longer reported as
    // pressed.
    EXPECT_EQ(m_input->GetKeyEvents()->iCount, 0);

    PushKey(SDL_SCANCODE_W, false);
    Frame();
    EXPECT_TRUE(Held().empty());
    EXPECT_EQ(Released(), std::vector<int>{0x11});

    // Down, up and down again within one frame: both edges are seen.
    PushKey(SDL_SCANCODE_RCTRL, true);
    PushKey(SDL_SCANCODE_RCTRL, false);
    PushKey(SDL_SCANCODE_RCTRL, true);
    Frame();
    // The key is up before this frame and down after it, so comparing those two states would miss
    // the release. The edges have to come from the three events.
    EXPECT_EQ(Pressed(), std::vector<int>{0x9D});
    EXPECT_EQ(Released(), std::vector<int>{0x9D});
    EXPECT_EQ(Held(), std::vector<int>{0x9D});
    EXPECT_EQ(m_input->GetKeyEvents()->iCount, 3);
}

TEST_F(InputDevice, MouseMotionWheelAndButtons) {
    MakeInput();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 7;
    motion.motion.yrel = -3;
    PushEvent(motion);
    motion.motion.xrel = 2;
    motion.motion.yrel = 0;
    PushEvent(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    PushEvent(wheel);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    PushEvent(button);
    Frame();
    float m[3];
    m_input->GetMousePos(m);
    // Motion events within a frame are added up: 7 + 2 = 9 across and -3 + 0 = -3 down.
    EXPECT_FLOAT_EQ(m[0], 9.0f);
    EXPECT_FLOAT_EQ(m[1], -3.0f);
    EXPECT_FLOAT_EQ(m[2], -240.0f);  // 120 a notch
    // Mouse buttons share one numbering with the keys, whose codes fit in a byte; the right button
    // is 258.
    EXPECT_EQ(Pressed(), std::vector<int>{258});
    EXPECT_EQ(Held(), std::vector<int>{258});

    button.type = SDL_MOUSEBUTTONUP;
    PushEvent(button);
    Frame();
    m_input->GetMousePos(m);
    EXPECT_FLOAT_EQ(m[0], 0.0f);  // motion is per frame
    EXPECT_EQ(Released(), std::vector<int>{258});
    EXPECT_TRUE(Held().empty());
}

// The cursor is read in the back-buffer pixels of the input's window, wherever the window
// stands and however the picture is stretched over it.
TEST_F(InputDevice, CursorIsInBackBufferPixelsOfTheWindow) {
    MakeInput();
    ASSERT_TRUE(SetWindowPos(m_window, nullptr, 100, 40, 320, 200, SWP_NOZORDER));
    struct SCase {
        int bufferWidth, bufferHeight;  // 0: no device presents over the window
        POINT screen, expected;
    };
    // The window stands at (100, 40) and is 320 by 200, so screen (260, 140) is (160, 100) inside
    // it. A 640 by 400 buffer doubles that to (320, 200). In the last case (319, 199) becomes 319
    // * 1024 / 320 = 1020.8 and 199 * 768 / 200 = 764.16, cut to (1020, 764).
    const SCase cases[] = {
        {0, 0, {100, 40}, {0, 0}},
        {0, 0, {260, 140}, {160, 100}},
        {320, 200, {260, 140}, {160, 100}},
        {640, 400, {260, 140}, {320, 200}},   // a larger back buffer shrunk into the window
        {1024, 768, {419, 239}, {1020, 764}},  // each axis scaled and truncated on its own
    };
    for (const SCase& c : cases) {
        platform::SetBackBufferSize(m_window, c.bufferWidth, c.bufferHeight);
        ASSERT_TRUE(SetCursorPos(c.screen.x, c.screen.y));
        // Starts at a value no case expects, so a call that writes nothing cannot pass for (0, 0).
        POINT p{-1, -1};
        m_input->GetCursorPos(&p);
        EXPECT_EQ(p.x, c.expected.x) << c.bufferWidth << " at " << c.screen.x;
        EXPECT_EQ(p.y, c.expected.y) << c.bufferHeight << " at " << c.screen.y;
    }
}

TEST_F(InputDevice, TypedCharactersFollowTheKeyEventsAndTheHundredAndFirstIsDropped) {
    MakeInput();
    m_input->AddChar(0xC6, 1);  // code page 1251 "Zhe"
    PushKey(SDL_SCANCODE_A, true);
    Frame();
    // Fetched once and read again after the next frame, so the device must go on using the same
    // buffer.
    SInputKeyEvents* events = m_input->GetKeyEvents();
    ASSERT_EQ(events->iCount, 2);
    EXPECT_EQ(events->aEvents[0].uKind, 1);
    EXPECT_EQ(events->aEvents[1].uKind, 0);
    EXPECT_EQ(events->aEvents[1].uDown, 1);
    // Compared on the low byte, so a code above 0x7F passes whether or not it was sign-extended on
    // the way.
    EXPECT_EQ(events->aEvents[1].iCode & 0xFF, 0xC6);
    // The update moves the typed characters into the event list and leaves their own buffer empty.
    EXPECT_EQ(m_input->GetChars()->iCount, 0);

    for (int i = 0; i < 150; ++i) m_input->AddChar('a' + i % 26, 1);
    EXPECT_EQ(m_input->GetChars()->iCount, INPUT_MAX_EVENTS);
    PushKey(SDL_SCANCODE_A, false);
    Frame();
    EXPECT_EQ(events->iCount, INPUT_MAX_EVENTS);
    EXPECT_EQ(events->aEvents[0].uKind, 1);  // the keyboard's event came first
    // The key event takes slot 0, so slot 99 holds the character with index 98: 98 % 26 = 20, a
    // 'u'. The hundredth stored character no longer fits.
    EXPECT_EQ(events->aEvents[INPUT_MAX_EVENTS - 1].iCode, 'a' + 98 % 26);
}

TEST_F(InputDevice, LostFocusReleasesKeysAndTheDeviceIsAcquiredAgain) {
    MakeInput();
    PushKey(SDL_SCANCODE_S, true);
    Frame();
    ASSERT_EQ(Held(), std::vector<int>{0x1F});

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    PushEvent(focus);
    // Pumps without updating, so the loss can be seen before the next frame acquires the device
    // again.
    Pump();
    EXPECT_TRUE(platform::IsKeyboardLost());
    PushKey(SDL_SCANCODE_D, true);  // arrives while the device is lost
    Frame();
    // D was pushed after the loss and is held, yet it gives no press: the re-acquiring frame takes
    // the key state but not the events.
    EXPECT_TRUE(Held().size() == 1 && Held()[0] == 0x20);  // the state is read; the lost S is up
    EXPECT_TRUE(Pressed().empty()) << "no events in the frame that re-acquires";
    EXPECT_FALSE(platform::IsKeyboardLost());

    PushKey(SDL_SCANCODE_F, true);
    Frame();
    EXPECT_EQ(Pressed(), std::vector<int>{0x21});
}

TEST_F(InputDevice, IdleTimersFollowActivityAndWatchedControls) {
    MakeInput();
    // Watching a control affects m_fControlIdleTime; m_fIdleTime goes back to 0 on other activity
    // as well.
    m_input->m_WatchedControls.Add(0x39);  // Space
    Frame();
    EXPECT_FLOAT_EQ(m_input->m_fIdleTime, 0.0f) << "the first update adds nothing";

    // Only the mouse moves: both stay at 0.
    for (int i = 0; i < 10; ++i) {
        m_clock.AdvanceSeconds(1.0);
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.xrel = 1;
        PushEvent(motion);
        Frame();
    }
    EXPECT_FLOAT_EQ(m_input->m_fIdleTime, 0.0f);
    EXPECT_FLOAT_EQ(m_input->m_fControlIdleTime, 0.0f);

    // Keys that are not watched: the idle time stays 0, the control idle time grows.
    for (SDL_Scancode key : {SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_J, SDL_SCANCODE_H}) {
        m_clock.AdvanceSeconds(0.5);
        PushKey(key, true);
        Frame();
    }
    EXPECT_FLOAT_EQ(m_input->m_fIdleTime, 0.0f);
    // Four frames of 0.5 s without the watched key add up to 2 s.
    EXPECT_NEAR(m_input->m_fControlIdleTime, 2.0f, 1e-4);

    m_clock.AdvanceSeconds(0.5);
    PushKey(SDL_SCANCODE_SPACE, true);
    Frame();
    EXPECT_FLOAT_EQ(m_input->m_fControlIdleTime, 0.0f);
    m_clock.AdvanceSeconds(3.0);
    PushKey(SDL_SCANCODE_SPACE, false);
    Frame();
    // The frame holds nothing but Space going up, and the 3 s still count as idle: a release is
    // not activity.
    EXPECT_NEAR(m_input->m_fIdleTime, 3.0f, 1e-4);
}

TEST_F(InputDevice, VirtualJoystickAxesButtonsHatAndDirections) {
    SDL_Joystick* stick = AttachStick();
    if (!stick) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    MakeInput();
    ASSERT_TRUE(m_input->HasJoystick());
    EXPECT_FALSE(m_input->HasForceFeedback());

    // Read only while switched on.
    SDL_JoystickSetVirtualButton(stick, 0, 1);
    Frame();
    EXPECT_TRUE(Held().empty());
    m_input->SetJoystickEnabled(true);

    // Raw values are scaled to -1..1: 32767 gives 1.0, -16384 gives -0.5 and -32768 gives -1.0.
    // Axes 0 and 1 land in the position, axis 3 in the first rotation and axis 6 in the first
    // slider.
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    SDL_JoystickSetVirtualAxis(stick, 1, -16384);
    SDL_JoystickSetVirtualAxis(stick, 3, -32768);
    SDL_JoystickSetVirtualAxis(stick, 6, 16384);
    SDL_JoystickSetVirtualButton(stick, 4, 1);
    Frame();
    float axes[3], rotation[3], sliders[3];
    m_input->GetJoystickAxes(axes);
    m_input->GetJoystickRotation(rotation);
    m_input->GetJoystickSliders(sliders);
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    EXPECT_NEAR(axes[1], -0.5f, 0.001f);
    EXPECT_FLOAT_EQ(rotation[0], -1.0f);
    EXPECT_NEAR(sliders[0], 0.5f, 0.001f);
    // Button 0 went down while the stick was switched off, so its press is reported now. Buttons
    // count from 513, which makes button 4 517. X at 1.0 counts as right, but Y at -0.5 is too
    // small to count as up.
    EXPECT_EQ(Pressed(), (std::vector<int>{513, 517, INPUT_JOY_RIGHT}));
    EXPECT_EQ(m_input->GetJoystickPOV(), -1);

    SDL_JoystickSetVirtualButton(stick, 4, 0);
    Frame();
    EXPECT_EQ(Released(), std::vector<int>{517});
    EXPECT_EQ(Held(), (std::vector<int>{513, INPUT_JOY_RIGHT}));

    // The hat alone, stick centred.
    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    SDL_JoystickSetVirtualAxis(stick, 1, 0);
    SDL_JoystickSetVirtualButton(stick, 0, 0);
    struct Case {
        Uint8 hat;
        int pov;
        std::vector<int> held;
    };
    // The hat angle is in hundredths of a degree, clockwise from up: 4500 is up and right, 27000
    // is left, and -1 means centred. A diagonal sets two directions. The held codes are listed in
    // ascending order, as Codes returns them.
    const Case cases[] = {
        {SDL_HAT_RIGHTUP, 4500, {INPUT_JOY_RIGHT, INPUT_JOY_UP}},
        {SDL_HAT_CENTERED, -1, {}},
        {SDL_HAT_UP, 0, {INPUT_JOY_UP}},
        {SDL_HAT_LEFT, 27000, {INPUT_JOY_LEFT}},
        {SDL_HAT_LEFTDOWN, 22500, {INPUT_JOY_LEFT, INPUT_JOY_DOWN}},
        {SDL_HAT_DOWN, 18000, {INPUT_JOY_DOWN}},
    };
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualHat(stick, 0, c.hat);
        Frame();
        EXPECT_EQ(m_input->GetJoystickPOV(), c.pov) << c.pov;
        EXPECT_EQ(Held(), c.held) << c.pov;
    }

    // X at -0.6 is left whatever the hat says.
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    // -19661 / 32768 is just past -0.6, enough for the stick to count as left while the hat points
    // right.
    SDL_JoystickSetVirtualAxis(stick, 0, -19661);
    Frame();
    EXPECT_TRUE(m_input->IsKeyDown(INPUT_JOY_LEFT));
}

TEST_F(InputDevice, PadsAreReadThroughTheirGameControllerMapping) {
    SDL_Joystick* stick = AttachStick(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    if (!stick) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    // SDL may know the stick yet have no controller mapping for it; the buttons would then be read
    // by raw number and the checks below would not apply.
    if (!SDL_IsGameController(m_virtual.back())) GTEST_SKIP() << "SDL maps no virtual pad";
    MakeInput();
    m_input->SetJoystickEnabled(true);
    // The virtual pad's own numbering: A is button 0, d-pad up 11 (SDL's button order).
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    Frame();
    EXPECT_TRUE(m_input->IsKeyPressed(514)) << "B is the second button";
    // D-pad up and right together give the same angle as a hat pointing up and right.
    EXPECT_EQ(m_input->GetJoystickPOV(), 4500) << "the d-pad is the hat";
    float axes[3];
    m_input->GetJoystickAxes(axes);
    EXPECT_FLOAT_EQ(axes[1], 1.0f);
    // Positive Y is down. The d-pad is held up at the same time, so the stick decides this axis.
    EXPECT_TRUE(m_input->IsKeyDown(INPUT_JOY_DOWN));
}

TEST_F(InputDevice, ForceFeedbackJoystickIsPreferredAndCentred) {
    // The factory ignores the name it is given, so whichever joystick is opened gets a fake haptic
    // device. It has to be set before MakeInput, because Init is where the device is requested.
    platform::SetHapticFactory([](const char*) -> std::unique_ptr<platform::IHapticDevice> {
        return std::make_unique<FakeHaptic>();
    });
    if (!AttachStick()) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    MakeInput();
    EXPECT_TRUE(m_input->HasForceFeedback());
    ASSERT_NE(m_input->GetForceFeedbackDevice(), nullptr);
    // One call in total: Init switches centring on once, not once per frame or effect.
    EXPECT_EQ(g_haptic.autoCentre, 1);
    // Release must drop the haptic device as well; TearDown then destroys an input that has
    // already been released.
    m_input->Release();
    EXPECT_FALSE(m_input->HasForceFeedback());
    EXPECT_EQ(m_input->GetForceFeedbackDevice(), nullptr);
}

TEST_F(InputDevice, InitNeedsAWindow) {
    LogCapture log;
    CInput input;
    // Default parameters carry no window, so Init has to fail, and with exactly one message in the
    // log.
    SInputInitParams params;
    EXPECT_FALSE(input.Init(params));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"CInput::Init error while create keyboard device"});
}

TEST(InputCodes, OutOfRangeCodesAreNeverSet) {
    CInput input;
    // Just below the range, just past its end, and far beyond. The input was never initialised, so
    // the queries must also work without a window or a device.
    for (int code : {-1, INPUT_KEY_COUNT, 0x7FFF}) {
        EXPECT_FALSE(input.IsKeyDown(code));
        EXPECT_FALSE(input.IsKeyPressed(code));
        EXPECT_FALSE(input.IsKeyReleased(code));
    }
    EXPECT_EQ(input.GetJoystickPOV(), -1);
}

TEST(KeyNames, TheTableIsAllOrNothing) {
    struct Case {
        const char* name;
        std::string text;
        int count;
    };
    // The count comes first, then name, code and label for each entry. Codes are hexadecimal with
    // or without 0x, so "11" is 0x11. An entry that is cut short or has a bad code empties the
    // whole table, while text after the counted entries is ignored. The zero-byte case passes its
    // length of 18, since the string would otherwise end at the zero.
    const Case cases[] = {
        {"complete", "3\nDIK_ESCAPE 0x01 ESC\nDIK_W 11 W\nJOY 0x201 JOY1\n", 3},
        {"count 3, two complete entries", "3\nDIK_ESCAPE 0x01 ESC\nDIK_W 0x11 W\nDIK_S 0x1F\n", 0},
        {"count 3, two entries", "3 A 1 ESC B 2 ONE", 0},
        {"more entries than counted", "1 A 1 ESC B 2 ONE", 1},
        {"code not hexadecimal", "1 A 1G ESC", 0},
        {"code past the numbering", "1 A 0x300 BIG", 0},
        {"negative code", "1 A -1 NEG", 0},
        {"negative count", "-1", 0},
        {"huge count", "99999999999 A 1 ESC", 0},
        {"empty", "", 0},
        {"zero byte inside", std::string("2 A 1 ESC\0 B 2 ONE", 18), 0},
    };
    for (const Case& c : cases) {
        // Each parse replaces the table of the one before: the first case leaves 3 entries, and
        // the second must bring that down to 0.
        ParseDICodes(c.text.data(), c.text.size());
        EXPECT_EQ(GetDICodeCount(), c.count) << c.name;
    }
    std::string longName = "1 A 0x39 SPACEBARTHATISTOOLONG";
    ASSERT_TRUE(ParseDICodes(longName.data(), longName.size()));
    EXPECT_STREQ(GetDICodes()[0].szName, "SPACEBARTHATIST");  // 15 characters kept
    EXPECT_EQ(GetDICodes()[0].iCode, 0x39);
}

TEST(KeyNames, LoadedFromTheConfigFolderBelowTheBase) {
    testsupport::TempDir dir("dicodes");
    // The loader finds its file through the global base folder, so the old value is saved here and
    // put back on the last line. The checks in between are EXPECTs, which carry on after a failure
    // and let that line run.
    char saved[256];
    std::snprintf(saved, sizeof(saved), "%s", g_szBaseFolder);
    std::string base = platform::ToWinPath(dir.Str()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());

    testsupport::WriteFile(dir.Path() / "Data" / "CONFIG" / "DICode.ini", "2\r\nDIK_A 0x1E A\r\nDIK_B 0x30 B\r\n");
    LoadDICodes();
    EXPECT_EQ(GetDICodeCount(), 2);
    testsupport::WriteFile(dir.Path() / "Data" / "CONFIG" / "DICode.ini", "3\r\nDIK_A 0x1E A\r\nDIK_B 0x30 B\r\n");
    {
        // The capture lives in its own block so that it covers this one load. The file claims
        // three entries and holds two, so the two loaded earlier must go as well, with a single
        // message.
        LogCapture log;
        LoadDICodes();
        EXPECT_EQ(GetDICodeCount(), 0);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", saved);
}
