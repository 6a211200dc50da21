// The window layer: SDL events into window messages, the queue's filters, the default window
// procedure's close chain, placement and the cursor counter. Headless unless a test says so.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/InputState.h"
#include "platform/KeyMap.h"
#include "platform/NoDisplay.h"
#include "platform/WinMessages.h"
#include "platform/WinThread.h"
#include "platform/WinWindow.h"

namespace {

// TestWndProc appends here on each call, so the list holds what was sent or dispatched, not what a
// test merely peeked. SetUp empties it after creating the window, which keeps the creation
// messages out of a fixture test's list.
std::vector<MSG> g_seen;  // messages that reached the test window procedure

// Records the message before handling it, so nested sends appear in the order they begin: WM_CLOSE
// stands ahead of the WM_DESTROY that its default handling causes. The quit code 3 has no meaning
// of its own; the close-chain test looks for it in WM_QUIT's wParam. Every destroyed window of
// this class therefore leaves a quit in the thread's queue, which has to be drained before the
// next test.
LRESULT TestWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    g_seen.push_back(MSG{w, m, wp, lp, 0, {0, 0}});
    if (m == WM_DESTROY) PostQuitMessage(3);
    return DefWindowProcA(w, m, wp, lp);
}

// A class name can be registered only once, so the static flag lets each test call this, whichever
// runs first. The flag is set after the assertion, so a failed registration is tried again at the
// next call.
void RegisterTestClass() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TestWndProc;
    wc.lpszClassName = "PlatformTestWindow";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    done = true;
}

// Takes everything the thread has, window messages, thread messages and the quit, and this pumping
// is also where pushed SDL events turn into messages. Nothing is dispatched, so the window
// procedure doesn't see what is returned. WM_QUIT comes back from PeekMessageA as an ordinary
// message, and the loop ends only when the queue is empty.
std::vector<MSG> DrainThread() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
    return out;
}

// Modifiers travel inside the event, so a test can claim Alt or Num Lock without pressing it
// first. The window id stays 0, and the messages are still expected at the fixture's window.
// ASSERT_EQ returns from the function it stands in, so a failed push ends this helper and not the
// calling test.
void PushKey(SDL_Scancode sc, Uint16 mod, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// A headless window has no SDL window to name, hence the default id of 0; the test with a real
// window passes that window's id.
void PushWindowEvent(Uint8 kind, Uint32 windowId = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.windowID = windowId;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Gives each test one fresh headless window with its origin at (10, 20) and a size of 300 by 200,
// together with empty queues and no keys held. The cursor test relies on that origin.
class HeadlessWindow : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetHeadlessWindows(true);
        RegisterTestClass();
        window = CreateWindowExA(0, "PlatformTestWindow", "Test", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // SDL events go first, since draining the thread would otherwise turn leftovers into
        // messages and input state. The input reset and the clearing of g_seen come last, to wipe
        // whatever creation and draining left behind.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        DrainThread();
        platform::ResetInputState();
        g_seen.clear();
    }
    void TearDown() override {
        // A test may have destroyed the window itself. Destroying it here posts a quit through
        // TestWndProc, so the drain has to follow or the next test would start with a WM_QUIT
        // waiting.
        if (IsWindow(window)) DestroyWindow(window);
        DrainThread();
        platform::ResetInputState();
        platform::SetHeadlessWindows(false);
    }
    HWND window = nullptr;
};

}  // namespace

// Checks both halves of a key message: the virtual key in wParam and the bit fields packed into
// lParam. The dik column is the DirectInput code, whose 0x80 bit marks an extended key. Right
// Ctrl, 0x9D, must thus give scan code 0x1D with the extended bit set.
TEST_F(HeadlessWindow, KeyEventsBecomeKeyMessagesWithScanCodes) {
    struct Case {
        const char* name;
        SDL_Scancode sc;
        Uint16 mod;
        bool down;
        UINT message;
        int vk;
        int dik;
        bool altBit;
    };
    // The less obvious rows: AltGr arrives as right Alt plus left Ctrl and must not count as Alt,
    // or typing with it would make system keys. F10 is a system key even without Alt, so its Alt
    // bit stays clear. Keypad 8 shares scan code 0x48 with the up arrow but isn't extended, and
    // Num Lock changes only its virtual key.
    const Case cases[] = {
        {"letter", SDL_SCANCODE_A, KMOD_NONE, true, WM_KEYDOWN, 'A', 0x1E, false},
        {"letter up", SDL_SCANCODE_A, KMOD_NONE, false, WM_KEYUP, 'A', 0x1E, false},
        {"left alt", SDL_SCANCODE_LALT, KMOD_LALT, true, WM_SYSKEYDOWN, VK_MENU, 0x38, true},
        {"alt+F4", SDL_SCANCODE_F4, KMOD_LALT, true, WM_SYSKEYDOWN, VK_F4, 0x3E, true},
        {"AltGr letter", SDL_SCANCODE_A, KMOD_RALT | KMOD_LCTRL, true, WM_KEYDOWN, 'A', 0x1E, false},
        {"F10 alone", SDL_SCANCODE_F10, KMOD_NONE, true, WM_SYSKEYDOWN, VK_F10, 0x44, false},
        {"right ctrl", SDL_SCANCODE_RCTRL, KMOD_RCTRL, true, WM_KEYDOWN, VK_CONTROL, 0x9D, false},
        {"print screen up", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, false, WM_KEYUP, VK_SNAPSHOT, 0xB7, false},
        {"arrow", SDL_SCANCODE_UP, KMOD_NONE, true, WM_KEYDOWN, VK_UP, 0xC8, false},
        {"keypad 8, num lock", SDL_SCANCODE_KP_8, KMOD_NUM, true, WM_KEYDOWN, VK_NUMPAD0 + 8, 0x48, false},
        {"keypad 8, no num lock", SDL_SCANCODE_KP_8, KMOD_NONE, true, WM_KEYDOWN, VK_UP, 0x48, false},
    };
    for (const Case& c : cases) {
        PushKey(c.sc, c.mod, c.down);
        std::vector<MSG> got = DrainThread();
        ASSERT_EQ(got.size(), 1u) << c.name;
        const MSG& m = got[0];
        EXPECT_EQ(m.hwnd, window) << c.name;
        EXPECT_EQ(m.message, c.message) << c.name;
        EXPECT_EQ(static_cast<int>(m.wParam), c.vk) << c.name;
        auto bits = static_cast<DWORD>(m.lParam);
        EXPECT_EQ(platform::DIKFromKeyLParam(m.lParam), c.dik) << c.name;
        // Bits 16 to 23 hold the scan code without its 0x80 bit, which moves to bit 24. Bit 29
        // tells that Alt is held, bit 31 that the key is being released, and the low word is the
        // repeat count.
        EXPECT_EQ((bits >> 16) & 0xFF, static_cast<DWORD>(c.dik & 0x7F)) << c.name;
        EXPECT_EQ((bits >> 24) & 1, static_cast<DWORD>((c.dik & 0x80) ? 1 : 0)) << c.name;
        EXPECT_EQ((bits >> 29) & 1, c.altBit ? 1u : 0u) << c.name;
        EXPECT_EQ((bits >> 31) & 1, c.down ? 0u : 1u) << c.name;
        EXPECT_EQ(bits & 0xFFFF, 1u) << c.name;
        // Most cases press a key and never release it. Without the reset, the Alt of one row would
        // still be held in the next.
        platform::ResetInputState();
    }
}

// A held key repeats as WM_KEYDOWN with bit 30 set, while the buffered input that
// ReadKeyboardEvents returns holds changes of state only. Two presses of W therefore give two
// messages but one event. Reading empties the buffer, so the second read finds the release alone.
TEST_F(HeadlessWindow, KeyRepeatsAreMessagesButNotInputEvents) {
    PushKey(SDL_SCANCODE_W, KMOD_NONE, true);
    PushKey(SDL_SCANCODE_W, KMOD_NONE, true, true);
    std::vector<MSG> got = DrainThread();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ((static_cast<DWORD>(got[0].lParam) >> 30) & 1, 0u);
    EXPECT_EQ((static_cast<DWORD>(got[1].lParam) >> 30) & 1, 1u);  // was down before

    EXPECT_TRUE(platform::IsDIKeyDown(0x11));
    platform::SKeyboardEvent events[8];
    ASSERT_EQ(platform::ReadKeyboardEvents(events, 8), 1);
    EXPECT_EQ(events[0].dik, 0x11);
    EXPECT_TRUE(events[0].down);

    PushKey(SDL_SCANCODE_W, KMOD_NONE, false);
    DrainThread();
    EXPECT_FALSE(platform::IsDIKeyDown(0x11));
    ASSERT_EQ(platform::ReadKeyboardEvents(events, 8), 1);
    EXPECT_FALSE(events[0].down);
}

// SDL delivers UTF-8 and the messages carry one code page 1251 byte each: the three bytes 61 D0 96
// become two WM_CHAR messages, 0x61 and 0xC6.
TEST_F(HeadlessWindow, TextInputBecomesCodePage1251Characters) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "a\xD0\x96");  // 'a' and Cyrillic Zhe
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::vector<MSG> got = DrainThread();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_CHAR);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(0xC6));

    // With Alt held the character is a system character, as on Windows.
    PushKey(SDL_SCANCODE_LALT, KMOD_LALT, true);
    std::strcpy(e.text.text, "x");
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    got = DrainThread();
    // The first message is the Alt key press itself; the character follows it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].message, WM_SYSCHAR);
}

// Gaining and losing focus mirror each other: the application is activated before its window and
// deactivated after it. The order is part of the expectation, since the messages are compared by
// index.
TEST_F(HeadlessWindow, WindowEventsBecomeActivationAndCloseMessages) {
    struct Case {
        Uint8 event;
        std::vector<std::pair<UINT, WPARAM>> expected;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_FOCUS_GAINED, {{WM_ACTIVATEAPP, TRUE}, {WM_ACTIVATE, WA_ACTIVE}}},
        {SDL_WINDOWEVENT_FOCUS_LOST, {{WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}}},
        {SDL_WINDOWEVENT_CLOSE, {{WM_SYSCOMMAND, SC_CLOSE}}},
    };
    for (const Case& c : cases) {
        PushWindowEvent(c.event);
        std::vector<MSG> got = DrainThread();
        ASSERT_EQ(got.size(), c.expected.size()) << int(c.event);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].message, c.expected[i].first);
            EXPECT_EQ(got[i].wParam, c.expected[i].second);
        }
    }
    // SDL's quit request must become the same close command as the window's close button and not a
    // WM_QUIT, so that the window procedure gets to handle it.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    std::vector<MSG> got = DrainThread();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(got[0].wParam, SC_CLOSE);
}

// One set of SDL events feeds two outputs: messages with absolute client positions, and buffered
// input with relative motion. The motion to (15, 7) by (3, -2) is one WM_MOUSEMOVE but two input
// events, which is why three messages stand against four events.
TEST_F(HeadlessWindow, MouseEventsBecomeMouseMessages) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 15;
    e.motion.y = 7;
    e.motion.xrel = 3;
    e.motion.yrel = -2;
    SDL_PushEvent(&e);
    // The event is a union, so it is cleared before reuse; fields of the previous kind would
    // otherwise be read as fields of the next.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 15;
    e.button.y = 7;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    SDL_PushEvent(&e);

    std::vector<MSG> got = DrainThread();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 15);
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 7);
    EXPECT_EQ(got[1].message, WM_RBUTTONDOWN);
    EXPECT_EQ(got[2].message, WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[2].wParam), -WHEEL_DELTA);

    // Headless windows track the cursor from the events, in screen coordinates.
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 10 + 15);
    EXPECT_EQ(pt.y, 20 + 7);

    platform::SMouseEvent events[8];
    ASSERT_EQ(platform::ReadMouseEvents(events, 8), 4);  // x, y, button, wheel
    EXPECT_EQ(events[0].kind, platform::EMouseEvent::MoveX);
    EXPECT_EQ(events[0].value, 3);
    EXPECT_EQ(events[1].value, -2);
    EXPECT_EQ(events[2].kind, platform::EMouseEvent::Button);
    // Buttons count from 0 with the right one at 1, the same index as in the state array below,
    // where 0x80 means held.
    EXPECT_EQ(events[2].button, 1);
    EXPECT_EQ(events[3].value, -WHEEL_DELTA);
    BYTE buttons[8];
    platform::GetMouseButtons(buttons);
    EXPECT_EQ(buttons[1], 0x80);
}

// Alt+F4 through the default procedure: the key posts the close command, the command sends
// WM_CLOSE, which destroys the window, whose WM_DESTROY posts the quit.
TEST_F(HeadlessWindow, DefaultProcedureTurnsAltF4IntoCloseDestroyAndQuit) {
    PushKey(SDL_SCANCODE_LALT, KMOD_LALT, true);
    PushKey(SDL_SCANCODE_F4, KMOD_LALT, true);
    MSG m;
    // GetMessageA returns 0 for WM_QUIT, which ends the loop and leaves the quit in m for the
    // checks below. If messages keep coming instead, the guard stops at the fiftieth and the
    // WM_QUIT check fails.
    int guard = 0;
    while (GetMessageA(&m, nullptr, 0, 0) > 0 && ++guard < 50) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    std::vector<UINT> order;
    for (const MSG& s : g_seen) order.push_back(s.message);
    // The two WM_SYSKEYDOWN entries are Alt and F4. WM_QUIT is missing because it ends the loop
    // and is never dispatched.
    std::vector<UINT> expected{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

TEST_F(HeadlessWindow, PeekFiltersByWindowRangeAndKeepsQuitLast) {
    // Asked for first on purpose: the quit must still come out after the thread message posted
    // later.
    PostQuitMessage(7);
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 1, 11, 0));
    ASSERT_TRUE(PostMessageA(window, WM_USER + 2, 22, 0));
    ASSERT_TRUE(PostMessageA(window, WM_APP, 33, 0));

    MSG m;
    // A window filter never takes thread messages (nor the quit).
    ASSERT_TRUE(PeekMessageA(&m, window, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 33u);
    // PM_NOREMOVE left the WM_APP message in place, so the unfiltered reads return both window
    // messages in posting order, 22 and then 33.
    ASSERT_TRUE(PeekMessageA(&m, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 22u);
    ASSERT_TRUE(PeekMessageA(&m, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 33u);
    EXPECT_FALSE(PeekMessageA(&m, window, 0, 0, PM_REMOVE));
    // Thread messages only: the posted one before the quit, which was asked for first.
    ASSERT_TRUE(PeekMessageA(&m, HWND_THREAD_MESSAGES, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));  // any range admits the quit
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// Printable characters arrive through SDL_TEXTINPUT, so translating a plain C as well would type
// it twice. Enter, Backspace, Escape, Tab and Ctrl combinations give no text input and need a
// character made here: Ctrl+C is 'C' & 0x1F, or 0x43 & 0x1F = 3. The call returns TRUE for a key
// message even when it makes no character.
TEST_F(HeadlessWindow, TranslateMakesCharactersOnlyWhereTextInputGivesNone) {
    struct Case {
        int vk;
        bool ctrl;
        int expected;  // 0: no character
    };
    const Case cases[] = {{VK_RETURN, false, 0x0D}, {VK_BACK, false, 0x08}, {VK_ESCAPE, false, 0x1B},
                          {VK_TAB, false, 0x09},    {'C', true, 0x03},      {'C', false, 0}};
    for (const Case& c : cases) {
        // The key message is built by hand and never passes through SDL, so the held left Ctrl,
        // code 0x1D, is put into the input state directly.
        if (c.ctrl) platform::OnKeyboardEvent(0x1D, true);
        // A marker in the queue: the character has to come out ahead of it, and when none is made
        // the marker is the only message left.
        ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));
        MSG key{window, WM_KEYDOWN, static_cast<WPARAM>(c.vk), 1, 0, {0, 0}};
        EXPECT_TRUE(TranslateMessage(&key));
        std::vector<MSG> got = DrainThread();
        if (c.expected) {
            ASSERT_EQ(got.size(), 2u) << c.vk;
            EXPECT_EQ(got[0].message, WM_CHAR);  // placed ahead of what was queued
            EXPECT_EQ(static_cast<int>(got[0].wParam), c.expected);
        } else {
            EXPECT_EQ(got.size(), 1u) << c.vk;
        }
        platform::ResetInputState();
    }
    MSG other{window, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&other));
}

TEST_F(HeadlessWindow, PlacementStyleAndVisibility) {
    EXPECT_FALSE(IsWindowVisible(window));
    // ShowWindow returns whether the window was visible before the call, not whether it succeeded,
    // hence FALSE first and TRUE the second time.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(window));

    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 5, 6, 1024, 768, 0));
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 5 + 1024);
    EXPECT_EQ(r.bottom, 6 + 768);
    ASSERT_TRUE(GetClientRect(window, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom, 768);
    // Both flags tell the call to ignore the zeros, so only the stacking order is asked for and
    // the rectangle must stay as it was.
    ASSERT_TRUE(SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 5);

    platform::SetHeadlessDesktopSize(1600, 900);
    RECT desk;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
    EXPECT_EQ(desk.right, 1600);
    EXPECT_EQ(desk.bottom, 900);
    // The desktop size outlives the window, so it is put back for the tests that follow.
    platform::SetHeadlessDesktopSize(1024, 768);

    // Hidden first, so that the visibility checked below can only come from WS_VISIBLE in the new
    // style.
    ShowWindow(window, SW_HIDE);
    LONG old = SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    EXPECT_TRUE(static_cast<DWORD>(old) & WS_CAPTION);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);

    char title[8];
    EXPECT_EQ(GetWindowTextA(window, title, sizeof(title)), 4);
    EXPECT_STREQ(title, "Test");
    // The size counts the terminating zero: a buffer of 3 holds "Te" and the terminator, and the
    // result is 2.
    EXPECT_EQ(GetWindowTextA(window, title, 3), 2);  // cut to the buffer
}

// Destroying a window discards the messages queued for it but not those posted to its thread.
// GetMessageA answers -1 for the dead handle, which a loop testing for nonzero would take for a
// message; the loops here test for > 0.
TEST_F(HeadlessWindow, DestroyedWindowDropsItsMessagesAndRefusesCalls) {
    ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 0, 0));
    HWND dead = window;
    ASSERT_TRUE(DestroyWindow(window));
    std::vector<MSG> left = DrainThread();
    ASSERT_EQ(left.size(), 2u);  // the thread message and the quit of WM_DESTROY
    EXPECT_EQ(left[0].message, WM_USER + 5u);
    EXPECT_EQ(left[1].message, WM_QUIT);
    RECT r;
    EXPECT_FALSE(GetWindowRect(dead, &r));
    EXPECT_FALSE(DestroyWindow(dead));
    EXPECT_EQ(platform::GetSDLWindow(dead), nullptr);
    MSG m;
    EXPECT_EQ(GetMessageA(&m, dead, 0, 0), -1);
}

TEST(WindowClass, CreationNeedsARegisteredClassAndHonoursCreateResult) {
    platform::SetHeadlessWindows(true);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpszClassName = "RefusingWindow";
    // Returning -1 from WM_CREATE cancels the creation, so CreateWindowExA must return null
    // although the class exists.
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        return m == WM_CREATE ? -1 : DefWindowProcA(w, m, wp, lp);
    };
    ASSERT_NE(RegisterClassExA(&wc), 0);
    EXPECT_EQ(RegisterClassExA(&wc), 0);  // once per name (names match without case)
    EXPECT_EQ(CreateWindowExA(0, "refusingwindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    platform::SetHeadlessWindows(false);
}

TEST(Cursor, ShowCursorCountsAndClipKeepsThePointerInside) {
    // ShowCursor returns the count after its change, so one less is the count before the test. The
    // calls balance: up one, down three, up two, which ends at start again.
    int start = ShowCursor(TRUE) - 1;
    EXPECT_EQ(ShowCursor(FALSE), start);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(FALSE), start - 2);
    EXPECT_EQ(ShowCursor(TRUE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);

    RECT clip{100, 100, 200, 150};
    ASSERT_TRUE(ClipCursor(&clip));
    SetCursorPos(500, 10);
    POINT pt;
    GetCursorPos(&pt);
    // The right and bottom edges lie outside the clip rectangle, so x = 500 is pulled back to 199,
    // one less than right, while y = 10 is raised to the top edge, 100, which is inside.
    EXPECT_EQ(pt.x, 199);
    EXPECT_EQ(pt.y, 100);
    RECT got;
    GetClipCursor(&got);
    EXPECT_EQ(got.right, 200);
    // A null rectangle lifts the clip, which would otherwise go on confining the pointer in later
    // tests.
    ASSERT_TRUE(ClipCursor(nullptr));
}

TEST(KeyboardLayout, SwitchingSucceedsAndIsCounted) {
    // The counter runs on for the whole process, so only the difference is checked.
    int before = platform::GetKeyboardLayoutSwitches();
    EXPECT_NE(ActivateKeyboardLayout(HKL_NEXT, 0), nullptr);
    EXPECT_EQ(platform::GetKeyboardLayoutSwitches(), before + 1);
}

// SDL's fallback to a driver without a screen counts as no display; the same driver asked for
// by name stays (any case, alone or in a list).
TEST(NoDisplay, ADriverThatShowsNothingIsNoDisplayUnlessAskedFor) {
    struct SCase {
        const char* driver;
        const char* requested;
        bool nothing;
    };
    // The driver in use decides first: one with a screen is fine whatever was requested. A driver
    // without a screen passes only if that same name is in the request, so dummy isn't excused by
    // offscreen. Names in a list must match whole, which is why "offscreenx" doesn't admit
    // offscreen, and an empty request counts as none.
    const SCase cases[] = {
        {"x11", nullptr, false},
        {"wayland", "", false},
        {"x11", "offscreen", false},
        {"offscreen", nullptr, true},
        {"dummy", nullptr, true},
        {"offscreen", "", true},
        {"offscreen", "x11", true},
        {"dummy", "offscreen", true},
        {"offscreen", "offscreen", false},
        {"dummy", "DUMMY", false},
        {"offscreen", "x11,offscreen", false},
        {"offscreen", "x11,offscreenx", true},
        {nullptr, nullptr, false},
    };
    for (const SCase& c : cases) {
        // Building a std::string from a null pointer is undefined, so null names are replaced by
        // text first.
        SCOPED_TRACE(std::string(c.driver ? c.driver : "(none)") + " / " + (c.requested ? c.requested : "(unset)"));
        EXPECT_EQ(platform::VideoDriverShowsNothing(c.driver, c.requested), c.nothing);
    }
}

// Without a display (the sanitizer tree's run), a window that was not asked to be headless is
// headless all the same, and the reason names the missing display; asked-for headless windows
// report none.
TEST(NoDisplay, AWindowWithoutADisplayIsHeadlessAndSaysWhy) {
    // The test only makes sense where SDL finds no display by itself. An empty DISPLAY counts as
    // unset, while the other variables cause a skip by merely being present.
    const char* display = std::getenv("DISPLAY");
    if ((display && *display) || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER") ||
        std::getenv("VELKOR_HEADLESS"))
        GTEST_SKIP() << "a display or a chosen driver";
    platform::SetHeadlessWindows(false);
    RegisterTestClass();
    HWND w = CreateWindowExA(0, "PlatformTestWindow", "t", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(platform::IsHeadlessWindow(w));
    EXPECT_NE(platform::MissingDisplay().find("DISPLAY not set"), std::string::npos) << platform::MissingDisplay();
    // Asking for headless windows clears the reason even though the display is still missing,
    // because nothing was denied any more.
    platform::SetHeadlessWindows(true);
    EXPECT_EQ(platform::MissingDisplay(), "");
    platform::SetHeadlessWindows(false);
    DestroyWindow(w);
    DrainThread();
}

// A real SDL window under the display ./test.sh provides.
TEST(SDLWindow, RealWindowTranslatesItsEventsAndFollowsPlacement) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || std::getenv("VELKOR_HEADLESS")) GTEST_SKIP() << "no display";
    platform::SetHeadlessWindows(false);
    RegisterTestClass();
    // The caption is code page 1251 ("Гонка").
    HWND w = CreateWindowExA(0, "PlatformTestWindow", "\xC3\xEE\xED\xEA\xE0", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SDL_Window* sdl = platform::GetSDLWindow(w);
    // DISPLAY may be set and video still fail to start; the window then has no SDL window behind
    // it and there is nothing to test.
    if (!sdl) {
        DestroyWindow(w);
        GTEST_SKIP() << "SDL video unavailable";
    }
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    // SDL wants UTF-8, so each caption byte becomes two: 0xC3 turns into D0 93.
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "\xD0\x93\xD0\xBE\xD0\xBD\xD0\xBA\xD0\xB0");

    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(SetWindowPos(w, HWND_TOPMOST, 0, 0, 640, 480, SWP_NOMOVE));
    int cw = 0, ch = 0;
    SDL_GetWindowSize(sdl, &cw, &ch);
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 480);
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);

    // Showing, resizing and restyling a real window produce events of their own, which are removed
    // before the test's two are pushed.
    DrainThread();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(sdl);
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE, SDL_GetWindowID(sdl));
    // The display may still add focus or paint events at any moment, so only the two kinds under
    // test are kept before counting.
    std::vector<MSG> got;
    for (const MSG& m : DrainThread())
        if (m.message == WM_KEYDOWN || m.message == WM_SYSCOMMAND) got.push_back(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, w);
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(platform::DIKFromKeyLParam(got[0].lParam), 0x01);
    EXPECT_EQ(got[1].wParam, SC_CLOSE);

    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_EQ(platform::GetSDLWindow(w), nullptr);
    DrainThread();
    // Escape was pressed and never released, so the held key is cleared for later tests.
    platform::ResetInputState();
}
