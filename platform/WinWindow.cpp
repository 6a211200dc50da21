/*
 * Implements the Win32 window, cursor and capture calls over SDL2, or over plain records when
 * windows are headless. A window is an SPlatformWindow entered in shared tables under one
 * recursive lock; its sdl pointer is null when headless, and many calls branch on that. Events
 * flow one way: the pump polls SDL on the thread that started it, the Convert functions update the
 * input state and translate events into Win32 messages, and Post puts those on the queue the
 * window took at creation. A class must be registered before a window of it can be created,
 * because creation takes the procedure from there.
 */
#include "platform/WinWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/CodePage1251.h"
#include "platform/InputState.h"
#include "platform/KeyMap.h"
#include "platform/NoDisplay.h"
#include "platform/WinError.h"
#include "platform/WinInternal.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"

using platform::internal::SMessageQueue;

namespace {

// Class names match without case.
std::string ClassKey(const char* name) { return platform::Cp1251Lower(name ? name : ""); }

// Our own copy of a registered class. The name string backs wc.lpszClassName, so the caller's
// buffer need not outlive the registration.
struct SClass {
    WNDCLASSEXA wc{};
    std::string name;
};

// Everything below is guarded by g_lock; window procedures are always called without it.
std::recursive_mutex g_lock;
// Keyed by ClassKey. Elements of an unordered_map stay in place on a rehash, which the name
// pointer kept inside SClass relies on.
std::unordered_map<std::string, SClass> g_classes;
// Counts up with each successful registration; classes are looked up by name, not by this number.
ATOM g_nextAtom = 0xC000;
// A handle is live while it is in this set. The test compares the pointer without reading through
// it, so the handle of a destroyed window can still be asked about.
std::unordered_set<HWND> g_windows;
std::vector<HWND> g_windowOrder;  // creation order: the first live one gets unaddressed events
// Holds windows that have an SDL window; a headless one has no entry and is reached through window
// id 0.
std::unordered_map<Uint32, HWND> g_bySdlId;
// Stands for the whole screen. It is not in g_windows but Live accepts it, so calls that must not
// touch it exclude it themselves; the rectangle queries answer for it.
SPlatformWindow g_desktop;
// Set by SetForegroundWindow and cleared on destruction; SDL focus events do not change it.
HWND g_foreground = nullptr;
HWND g_capture = nullptr;

// Read when a window is created, so switching it leaves existing windows as they are.
bool g_forceHeadless = false;
int g_headlessDesktopW = 1024;
int g_headlessDesktopH = 768;

// SDL belongs to the thread that first made a window; only that thread reads its events.
std::atomic<DWORD> g_sdlThread{0};
bool g_sdlEvents = false;
int g_sdlVideo = 0;  // 0 not tried, 1 running, -1 unavailable

// Display count as in Win32: the cursor shows while it is 0 or more, so two hides need two shows.
int g_cursorCount = 0;
// Screen coordinates, written by motion events and by SetCursorPos.
POINT g_cursor{0, 0};
bool g_clipped = false;
RECT g_clip{0, 0, 0, 0};
std::atomic<int> g_layoutSwitches{0};

// Only the addresses of these tokens matter: they serve as distinct non-null handles.
char g_moduleToken;
char g_cursorToken;
char g_brushToken;

// The oldest window still live, or null when there is none. The caller holds g_lock.
HWND MainWindow() {
    for (HWND w : g_windowOrder)
        if (g_windows.count(w)) return w;
    return nullptr;
}

// The first success ties SDL to the calling thread. A failure leaves the flag false, so the next
// window creation tries again.
bool EnsureSDLEvents() {
    if (g_sdlEvents) return true;
    // Without this SDL adds a quit event when its last window is closed, and ConvertEvent would
    // post a second SC_CLOSE beside the one from the close event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SIGTERM and SIGINT end the program as they end any other: SDL's own handlers would turn
    // them into a quit event that a loop waiting on something else never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL events unavailable: %s\n", SDL_GetError());
        return false;
    }
    g_sdlEvents = true;
    g_sdlThread = GetCurrentThreadId();
    return true;
}

// The display that could not be opened, as the no-display line names it: empty while windows
// are on a display or headless because someone asked.
std::string g_missingDisplay;

// A variable that is set but empty counts as unset. With DISPLAY=:0 the result is display ":0",
// and WAYLAND_DISPLAY is not looked at.
std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return std::string("display \"") + display + "\"";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return std::string("display \"") + wayland + "\"";
    return "DISPLAY not set";
}

// Keeps the text for MissingDisplay and prints it. EnsureSDLVideo makes one attempt per run, so
// the line appears at most once.
void NoDisplay(const std::string& why) {
    g_missingDisplay = DisplayName() + ": " + why;
    std::fprintf(stderr, "No display (%s): windows are headless\n", g_missingDisplay.c_str());
}

// Starts SDL video on the first call and answers from the stored state afterwards.
bool EnsureSDLVideo() {
    if (g_sdlVideo == 0) {
        // Marked unavailable before the attempt, so each path that fails or is skipped leaves -1
        // behind and later windows do not retry.
        g_sdlVideo = -1;
        const char* env = std::getenv("VELKOR_HEADLESS");
        // A non-empty value other than "0" asks for headless windows. NoDisplay is not called
        // then, so MissingDisplay stays empty: nothing is missing when someone asked for this.
        if (!(env && *env && std::strcmp(env, "0") != 0) && EnsureSDLEvents()) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                NoDisplay(SDL_GetError());
            } else if (const char* driver = SDL_GetCurrentVideoDriver();
                       platform::VideoDriverShowsNothing(driver, std::getenv("SDL_VIDEODRIVER"))) {
                // SDL falls back to a driver without a screen when the display cannot be
                // opened: its windows would run a whole game that nobody sees.
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
                NoDisplay(std::string("SDL fell back to its \"") + driver + "\" video driver");
            } else {
                g_sdlVideo = 1;
                // ShowCursor may have changed the count before video was running, when it could
                // not reach SDL; the count is applied here.
                SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
                // SDL sends text events only while text input is on, and ConvertText makes the
                // WM_CHAR messages from them.
                SDL_StartTextInput();
            }
        }
    }
    return g_sdlVideo == 1;
}

bool Live(HWND w) { return w && (w == &g_desktop || g_windows.count(w) != 0); }

// Asks SDL when there is an SDL window, since the user can move or resize it, and otherwise uses
// the stored rectangle. SDL's size is that of the client area, so the frame is not counted.
void ReadRect(HWND w, RECT* r) {
    if (w->sdl) {
        int x, y, cw, ch;
        SDL_GetWindowPosition(w->sdl, &x, &y);
        SDL_GetWindowSize(w->sdl, &cw, &ch);
        *r = RECT{x, y, x + cw, y + ch};
    } else {
        *r = w->rect;
    }
}

// The bounds of the first display, or the configured headless size when video is not running or
// SDL cannot tell.
void DesktopRect(RECT* r) {
    SDL_Rect b;
    if (g_sdlVideo == 1 && SDL_GetDisplayBounds(0, &b) == 0) *r = RECT{b.x, b.y, b.x + b.w, b.y + b.h};
    else *r = RECT{0, 0, g_headlessDesktopW, g_headlessDesktopH};
}

// The cursor position stamped on a message is the last one the events reported (asking the
// display for every message would cost a round trip each).
void Post(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!w || !w->queue) return;
    POINT pt;
    {
        // Held just for the copy, so this function does not hold g_lock while it works on the
        // queue.
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        pt = g_cursor;
    }
    MSG m{w, message, wParam, lParam, GetTickCount(), pt};
    platform::internal::PostToQueue(*w->queue, m);
}

// Buttons come from the SDL mask, Shift and Ctrl from our own keyboard state. Two key codes are
// tested for each modifier, and either one sets the flag.
WPARAM MouseKeyFlags(Uint32 buttons) {
    WPARAM f = 0;
    if (buttons & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
    if (platform::IsDIKeyDown(0x2A) || platform::IsDIKeyDown(0x36)) f |= MK_SHIFT;
    if (platform::IsDIKeyDown(0x1D) || platform::IsDIKeyDown(0x9D)) f |= MK_CONTROL;
    return f;
}

// The window an SDL event is for: its own window, or for events without one (pushed by tests,
// or the quit request) the first window.
HWND Target(Uint32 windowId) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (windowId == 0) return MainWindow();
    // An event can still be waiting when its window is destroyed. Its id is then unknown and the
    // answer is null, on which the callers post no message.
    auto it = g_bySdlId.find(windowId);
    return it == g_bySdlId.end() ? nullptr : it->second;
}

// Updates the keyboard state first, even when no window takes the event, and then posts a key
// message. A key with neither a virtual-key code nor a DIK code posts nothing.
void ConvertKey(const SDL_KeyboardEvent& e) {
    HWND w = Target(e.windowID);
    const int sc = e.keysym.scancode;
    const int dik = platform::SDLScancodeToDIK(sc);
    const bool down = e.type == SDL_KEYDOWN;
    // An auto-repeat is not a new press, so the state hears of the first one only; the message
    // below is still posted for repeats.
    if (!e.repeat) platform::OnKeyboardEvent(dik, down);
    const int vk = platform::SDLScancodeToVK(sc, (e.keysym.mod & KMOD_NUM) != 0);
    if (!w || (vk == 0 && dik == 0)) return;

    const bool altKey = dik == 0x38 || dik == 0xB8;
    const bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    // The press of Alt itself counts as Alt held. On its release the modifier may already be gone,
    // but altKey still makes the message WM_SYSKEYUP.
    const bool alt = (e.keysym.mod & KMOD_ALT) != 0 || (altKey && down);
    // Windows makes system keys of keys pressed with Alt (not AltGr, which holds Ctrl too), of
    // Alt itself and of F10.
    const bool sys = ((alt || altKey) && !ctrl) || vk == VK_F10;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The second argument is true just for a system key with Alt held, so F10 alone passes false.
    // The third is true for a repeat or a release, when the key was down before.
    Post(w, message, static_cast<WPARAM>(vk), platform::MakeKeyLParam(dik, sys && alt, e.repeat || !down, !down));
}

// Posts one message per CP1251 byte, so a text event with two characters gives two messages. Alt
// without Ctrl makes them WM_SYSCHAR; AltGr, which holds both, still types ordinary characters.
void ConvertText(const SDL_TextInputEvent& e) {
    HWND w = Target(e.windowID);
    if (!w) return;
    const bool alt = platform::IsDIKeyDown(0x38) || platform::IsDIKeyDown(0xB8);
    const bool ctrl = platform::IsDIKeyDown(0x1D) || platform::IsDIKeyDown(0x9D);
    const UINT message = alt && !ctrl ? WM_SYSCHAR : WM_CHAR;
    std::string text = platform::Utf8ToCp1251(e.text);
    // Where char is signed, a byte such as 0xC0 would be widened to a negative value; the cast
    // keeps it at 192.
    for (char c : text) Post(w, message, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

void ConvertWindowEvent(const SDL_WindowEvent& e) {
    HWND w = Target(e.windowID);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Gaining focus tells the application first and then the window; losing it below goes in
        // the reverse order.
        Post(w, WM_ACTIVATEAPP, TRUE, 0);
        Post(w, WM_ACTIVATE, WA_ACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys held now may be released in another program, where we get no release event, so the
        // input state is told before the messages are queued.
        platform::OnInputLost();
        Post(w, WM_ACTIVATE, WA_INACTIVE, 0);
        Post(w, WM_ACTIVATEAPP, FALSE, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // As the close box on Windows: a close command, which the frame loop answers by
        // quitting while the window (and the device on it) stays until shut-down.
        Post(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // A headless window has no SDL size to ask for, so a pushed size event must be stored here
        // for ReadRect to see it.
        if (!w->sdl) {
            w->rect.right = w->rect.left + e.data1;
            w->rect.bottom = w->rect.top + e.data2;
        }
        Post(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->minimized = true;
        Post(w, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        w->minimized = false;
        break;
    default:
        break;
    }
}

void ConvertMouse(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        HWND w = Target(e.motion.windowID);
        // Relative motion reaches the input state even when no window is found for the event.
        platform::OnMouseMotion(e.motion.xrel, e.motion.yrel);
        if (!w) return;
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            RECT r;
            ReadRect(w, &r);
            // The event is relative to the window and the cursor is kept in screen coordinates: a
            // window at (100, 50) and an event at (10, 20) give (110, 70). The message below still
            // carries (10, 20).
            g_cursor = POINT{r.left + e.motion.x, r.top + e.motion.y};
        }
        Post(w, WM_MOUSEMOVE, MouseKeyFlags(e.motion.state), MAKELPARAM(e.motion.x, e.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND w = Target(e.button.windowID);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        int button = -1;
        UINT message = 0;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: button = 0; message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: button = 1; message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: button = 2; message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        // SDL counts buttons from 1 and the state from 0: button 4 becomes index 3. The message
        // stays 0, so nothing is posted.
        default: button = e.button.button - 1; break;  // extra buttons: input state only
        }
        platform::OnMouseButton(button, down);
        if (!w || message == 0) return;
        Uint32 state = SDL_GetMouseState(nullptr, nullptr);
        Post(w, message, MouseKeyFlags(state), MAKELPARAM(e.button.x, e.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND w = Target(e.wheel.windowID);
        // One notch up gives +WHEEL_DELTA. A flipped direction means that SDL reports the opposite
        // sign, so it is turned back. Purely sideways scrolling has y 0 and posts nothing.
        int delta = e.wheel.y * WHEEL_DELTA;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        platform::OnMouseWheel(delta);
        if (!w || delta == 0) return;
        POINT pt;
        {
            std::lock_guard<std::recursive_mutex> lock(g_lock);
            pt = g_cursor;
        }
        // The high word of wParam is the signed delta. Unlike the other mouse messages this one
        // carries screen coordinates, hence g_cursor and not a position in the window.
        Post(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr))), delta),
             MAKELPARAM(pt.x, pt.y));
        break;
    }
    default:
        break;
    }
}

void ConvertEvent(const SDL_Event& e) {
    switch (e.type) {
    // A quit request has no window of its own, so it becomes the same close command as the close
    // box, sent to the oldest window.
    case SDL_QUIT: {
        HWND w = Target(0);
        if (w) Post(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    case SDL_WINDOWEVENT: ConvertWindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: ConvertKey(e.key); break;
    case SDL_TEXTINPUT: ConvertText(e.text); break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: ConvertMouse(e); break;
    default: break;
    }
}

void ApplyBorder(HWND w) {
    if (!w->sdl) return;
    bool bordered = !(w->style & WS_POPUP);
    SDL_SetWindowBordered(w->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

// Keeps the flag, the WS_VISIBLE bit and the SDL window in step; SetWindowLongA compares the bit
// with the flag to see whether anything changed.
void SetVisible(HWND w, bool visible) {
    w->visible = visible;
    if (visible) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (w->sdl) {
        if (visible) SDL_ShowWindow(w->sdl);
        else SDL_HideWindow(w->sdl);
    }
}

}  // namespace

namespace platform::internal {

// The desktop does not count as live here, which keeps DestroyWindow from ever deleting that
// static object.
bool IsLiveWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return Live(window) && window != &g_desktop;
}

// Returns a shared pointer, so the queue stays valid for the caller even if the window is
// destroyed right after the lock is released.
std::shared_ptr<SMessageQueue> WindowQueue(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) return nullptr;
    return window->queue;
}

WNDPROC WindowProc(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) return nullptr;
    return window->proc;
}

// Drains all waiting SDL events. False means that this thread does not own SDL or that SDL was not
// started; true means that it was polled, not that an event came.
bool PumpWindowEvents() {
    if (!g_sdlEvents || g_sdlThread.load() != GetCurrentThreadId()) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) ConvertEvent(e);
    return true;
}

}  // namespace platform::internal

HINSTANCE GetModuleHandleA(const char*) { return &g_moduleToken; }

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    std::string key = ClassKey(windowClass->lpszClassName);
    if (g_classes.count(key)) {
        SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    SClass& c = g_classes[key];
    c.wc = *windowClass;
    c.name = windowClass->lpszClassName;
    // Points the stored class at our own copy of the name. The menu name is dropped, as nothing
    // here loads menus.
    c.wc.lpszClassName = c.name.c_str();
    c.wc.lpszMenuName = nullptr;
    return g_nextAtom++;
}

// Existing windows go on working, because creation copied the procedure and the class name into
// them.
BOOL UnregisterClassA(const char* className, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return g_classes.erase(ClassKey(className)) ? TRUE : FALSE;
}

HICON LoadIconA(HINSTANCE, const char*) { return nullptr; }

HCURSOR LoadCursorA(HINSTANCE, const char* name) {
    // IDC_ARROW is an identifier in pointer form, so the pointer itself is compared and never read
    // as text.
    return name == IDC_ARROW ? reinterpret_cast<HCURSOR>(&g_cursorToken) : nullptr;
}

HGDIOBJ GetStockObject(int object) { return object == BLACK_BRUSH ? &g_brushToken : nullptr; }

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    WNDPROC proc = nullptr;
    std::string clsName;
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        auto it = g_classes.find(ClassKey(className));
        if (it == g_classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // Copied out so that the lock can be released: WM_CREATE is sent later without it.
        proc = it->second.wc.lpfnWndProc;
        clsName = it->second.name;
    }

    // A default width sets the height as well, whatever the caller passed for it.
    if (width == CW_USEDEFAULT) {
        width = 1024;
        height = 768;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);

    auto* w = new SPlatformWindow();
    w->ownerThread = GetCurrentThreadId();
    w->queue = platform::internal::CurrentQueue();
    w->proc = proc;
    w->className = clsName;
    w->instance = instance;
    // As on Windows, an overlapped (not popup) window always has a caption and frame.
    if (!(style & WS_POPUP)) style |= WS_CAPTION;
    // The window starts hidden even when WS_VISIBLE was asked for; it is shown at the end, after
    // WM_CREATE has accepted it.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->title = windowName ? windowName : "";
    // A default x makes y be ignored, too. Headless windows then sit at (0, 0), while SDL is left
    // to choose a place.
    int px = x == CW_USEDEFAULT ? 0 : x;
    int py = x == CW_USEDEFAULT ? 0 : y;
    w->rect = RECT{px, py, px + width, py + height};

    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        // Started for headless windows as well, so that events pushed into SDL's queue can still
        // be pumped to them.
        EnsureSDLEvents();
        if (!g_forceHeadless && EnsureSDLVideo()) {
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            // The device draws into targets of its own and only blits the picture to the
            // window: a depth and stencil buffer of the window's size would go unused.
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
            Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
            if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
            std::string title = platform::Cp1251ToUtf8(w->title);
            int sx = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
            int sy = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
            w->sdl = SDL_CreateWindow(title.c_str(), sx, sy, width, height, flags);
            // The window is in no table yet and has received no message, so deleting the record is
            // enough here.
            if (!w->sdl) {
                std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
                delete w;
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            g_bySdlId[SDL_GetWindowID(w->sdl)] = w;
        }
        // Entered before WM_CREATE is sent, because the procedure may already use the handle in
        // calls that check whether it is live.
        g_windows.insert(w);
        g_windowOrder.push_back(w);
    }

    CREATESTRUCTA cs{param, instance, menu, parent, height, width, py, px, static_cast<LONG>(style), windowName,
                     className, exStyle};
    // An answer of -1 refuses the window. DestroyWindow then undoes the registration, and the
    // procedure still gets WM_DESTROY and WM_NCDESTROY.
    if (proc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(w);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (style & WS_VISIBLE) SetVisible(w, true);
    return w;
}

BOOL DestroyWindow(HWND window) {
    if (!platform::internal::IsLiveWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Copied first, since the procedure may destroy the window during WM_DESTROY and the record
    // could not be read after that.
    WNDPROC proc = window->proc;
    proc(window, WM_DESTROY, 0, 0);
    proc(window, WM_NCDESTROY, 0, 0);
    SDL_Window* sdl = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        // From here on the window is no longer live for other calls. If a nested call got here
        // first, the record is already deleted and must not be touched.
        if (!g_windows.erase(window)) return TRUE;  // destroyed meanwhile by its own procedure
        g_windowOrder.erase(std::remove(g_windowOrder.begin(), g_windowOrder.end(), window), g_windowOrder.end());
        sdl = window->sdl;
        // The id has to be read while the SDL window still exists, so this comes before
        // SDL_DestroyWindow.
        if (sdl) g_bySdlId.erase(SDL_GetWindowID(sdl));
        if (g_foreground == window) g_foreground = nullptr;
        if (g_capture == window) {
            if (sdl && g_sdlVideo == 1) SDL_CaptureMouse(SDL_FALSE);
            g_capture = nullptr;
        }
    }
    // Removes messages still waiting for this window, so that none is delivered with a handle to
    // the deleted record.
    if (window->queue) platform::internal::DropWindowMessages(*window->queue, window);
    if (sdl) SDL_DestroyWindow(sdl);
    delete window;
    return TRUE;
}

BOOL IsWindow(HWND window) { return platform::internal::IsLiveWindow(window) ? TRUE : FALSE; }

// Closing runs in steps: SC_CLOSE sends WM_CLOSE, and WM_CLOSE destroys the window. A procedure
// that handles either message itself stops the chain there.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of a command itself, so they are masked off: 0xF063 is
        // read as 0xF060, SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 says that Alt was held. The command is posted, not sent, so it is handled after
        // the current message.
        if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29))) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    default:
        return 0;
    }
}

// Returns whether the window was visible before, not whether the call worked; a dead handle gives
// FALSE as well. Commands without a case of their own simply show the window.
BOOL ShowWindow(HWND window, int command) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) return FALSE;
    BOOL was = window->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE: SetVisible(window, false); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SetVisible(window, true);
        window->minimized = true;
        if (window->sdl) SDL_MinimizeWindow(window->sdl);
        break;
    case SW_RESTORE:
        SetVisible(window, true);
        window->minimized = false;
        if (window->sdl) SDL_RestoreWindow(window->sdl);
        break;
    default: SetVisible(window, true); break;
    }
    return was;
}

// Only checks the handle; no paint message is sent.
BOOL UpdateWindow(HWND window) { return platform::internal::IsLiveWindow(window) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return Live(window) && window != &g_desktop && window->visible ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) return FALSE;
    if (window->sdl) SDL_RaiseWindow(window->sdl);
    g_foreground = window;
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return g_foreground;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & SWP_NOZORDER)) {
        // Other values of insertAfter leave the topmost flag as it was; there is no ordering among
        // our own windows.
        if (insertAfter == HWND_TOPMOST) window->topmost = true;
        else if (insertAfter == HWND_NOTOPMOST) window->topmost = false;
        if (window->sdl) SDL_SetWindowAlwaysOnTop(window->sdl, window->topmost ? SDL_TRUE : SDL_FALSE);
    }
    RECT r = window->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Moving keeps the size: (10, 10, 110, 60) moved to (0, 0) becomes (0, 0, 100, 50). The
        // size step below then works from the new corner.
        r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        if (window->sdl) SDL_SetWindowPosition(window->sdl, x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        width = std::max(width, 1);
        height = std::max(height, 1);
        r.right = r.left + width;
        r.bottom = r.top + height;
        if (window->sdl) SDL_SetWindowSize(window->sdl, width, height);
    }
    window->rect = r;
    if (flags & SWP_SHOWWINDOW) SetVisible(window, true);
    if (flags & SWP_HIDEWINDOW) SetVisible(window, false);
    return TRUE;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_STYLE) {
        LONG old = static_cast<LONG>(window->style);
        window->style = static_cast<DWORD>(value);
        ApplyBorder(window);
        bool visible = (window->style & WS_VISIBLE) != 0;
        // Changing WS_VISIBLE through the style shows or hides the window. With the bit unchanged,
        // SDL is not called for it.
        if (visible != window->visible) SetVisible(window, visible);
        return old;
    }
    if (index == GWL_EXSTYLE) {
        LONG old = static_cast<LONG>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
        return old;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG GetWindowLongA(HWND window, int index) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_STYLE) return static_cast<LONG>(window->style);
    if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// The origin is always (0, 0). The size equals that of GetWindowRect, because the frame is counted
// in neither.
BOOL GetClientRect(HWND window, RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT r;
    if (window == &g_desktop) DesktopRect(&r);
    else ReadRect(window, &r);
    *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (window == &g_desktop) DesktopRect(rect);
    else ReadRect(window, rect);
    return TRUE;
}

HWND GetDesktopWindow() {
    g_desktop.desktop = true;
    return &g_desktop;
}

// The window rectangle starts at the client area, so its corner is the offset: in a window at
// (100, 50), (10, 20) becomes (110, 70). ScreenToClient subtracts the same corner.
BOOL ClientToScreen(HWND window, POINT* point) {
    RECT r;
    if (!point || !GetWindowRect(window, &r)) return FALSE;
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

namespace platform {

void SetBackBufferSize(HWND window, int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // IsLiveWindow takes g_lock again, which works because the mutex is recursive.
    if (!internal::IsLiveWindow(window)) return;
    // Negative sizes become 0, and with a 0 in either direction ClientToBackBuffer leaves points
    // unscaled.
    window->backBufferWidth = std::max(0, width);
    window->backBufferHeight = std::max(0, height);
}

BOOL ClientToBackBuffer(HWND window, POINT* point) {
    RECT client;
    if (!point || !GetClientRect(window, &client)) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    if (window->backBufferWidth > 0 && window->backBufferHeight > 0 && cw > 0 && ch > 0) {
        // Multiplied in 64 bits, so large values do not overflow, and before the division, so
        // precision is kept: x 400 in a client 800 wide with a back buffer of 1024 gives 512.
        point->x = static_cast<LONG>(static_cast<long long>(point->x) * window->backBufferWidth / cw);
        point->y = static_cast<LONG>(static_cast<long long>(point->y) * window->backBufferHeight / ch);
    }
    return TRUE;
}

}  // namespace platform

BOOL ScreenToClient(HWND window, POINT* point) {
    RECT r;
    if (!point || !GetWindowRect(window, &r)) return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

BOOL SetWindowTextA(HWND window, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!Live(window) || window == &g_desktop) return FALSE;
    window->title = text ? text : "";
    // The title is kept in CP1251, as GetWindowTextA returns it, and converted because SDL expects
    // UTF-8.
    if (window->sdl) SDL_SetWindowTitle(window->sdl, platform::Cp1251ToUtf8(window->title).c_str());
    return TRUE;
}

int GetWindowTextA(HWND window, char* text, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!text || size <= 0) return 0;
    text[0] = 0;
    if (!Live(window) || window == &g_desktop) return 0;
    // Leaves room for the final zero: a buffer of 5 gets at most 4 characters. The return value
    // does not count the zero.
    int n = std::min<int>(static_cast<int>(window->title.size()), size - 1);
    std::memcpy(text, window->title.data(), static_cast<std::size_t>(n));
    text[n] = 0;
    return n;
}

HWND SetCapture(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    HWND previous = g_capture;
    // A dead handle or the desktop changes nothing; the answer is still the current holder.
    if (!Live(window) || window == &g_desktop) return previous;
    g_capture = window;
    if (window->sdl && g_sdlVideo == 1) SDL_CaptureMouse(SDL_TRUE);
    return previous;
}

BOOL ReleaseCapture() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_capture && g_capture->sdl && g_sdlVideo == 1) SDL_CaptureMouse(SDL_FALSE);
    g_capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return g_capture;
}

int ShowCursor(BOOL show) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    g_cursorCount += show ? 1 : -1;
    if (g_sdlVideo == 1) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

BOOL ClipCursor(const RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // Stored even without an SDL window, so that GetClipCursor and the clamping in GetCursorPos
    // and SetCursorPos also work headless.
    g_clipped = rect != nullptr;
    if (rect) g_clip = *rect;
    for (HWND w : g_windows) {
        if (!w->sdl) continue;
        if (!rect) {
            SDL_SetWindowMouseRect(w->sdl, nullptr);
            continue;
        }
        RECT wr;
        ReadRect(w, &wr);
        // SDL wants the area relative to the window: a clip starting at x 150 over a window at x
        // 100 starts at 50.
        SDL_Rect local{rect->left - wr.left, rect->top - wr.top, rect->right - rect->left, rect->bottom - rect->top};
        SDL_SetWindowMouseRect(w->sdl, &local);
    }
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_clipped) *rect = g_clip;
    else DesktopRect(rect);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // The position the window's motion events (and SetCursorPos) left, so that the cursor
    // follows the events the program receives, pushed ones included.
    *point = g_cursor;
    if (g_clipped) {
        // The right and bottom edges lie outside the clip: from 0 to 100 the last position is 99.
        // The inner max covers an empty rectangle, where the upper bound would fall below the
        // lower one, which std::clamp does not allow.
        point->x = std::clamp(point->x, g_clip.left, std::max(g_clip.left, g_clip.right - 1));
        point->y = std::clamp(point->y, g_clip.top, std::max(g_clip.top, g_clip.bottom - 1));
    }
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_clipped) {
        x = std::clamp(x, g_clip.left, std::max(g_clip.left, g_clip.right - 1));
        y = std::clamp(y, g_clip.top, std::max(g_clip.top, g_clip.bottom - 1));
    }
    // Stored directly, so GetCursorPos answers the new position at once, without waiting for a
    // motion event and also when video is not running.
    g_cursor = POINT{x, y};
    if (g_sdlVideo == 1) SDL_WarpMouseGlobal(x, y);
    return TRUE;
}

HKL ActivateKeyboardLayout(HKL, UINT) {
    // Only counts the call, which GetKeyboardLayoutSwitches reports; no layout is changed. The
    // counter is atomic because no lock is taken here.
    ++g_layoutSwitches;
    // The layout that was active: a fixed token, since the desktop owns the real one.
    return reinterpret_cast<HKL>(static_cast<std::uintptr_t>(0x04190419));
}

namespace platform {

SDL_Window* GetSDLWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return Live(window) && window != &g_desktop ? window->sdl : nullptr;
}

void SetHeadlessWindows(bool headless) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    g_forceHeadless = headless;
}

// A dead handle and the desktop have no SDL window to return either, so they count as headless,
// too.
bool IsHeadlessWindow(HWND window) { return GetSDLWindow(window) == nullptr; }

// True when SDL ended up on a driver without a screen that nobody requested. A driver that is
// named in the request is a deliberate choice and gives false.
bool VideoDriverShowsNothing(const char* driver, const char* requested) {
    if (!driver || (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0)) return false;
    // SDL_VIDEODRIVER may list several drivers, tried in order.
    const std::string wanted = requested ? requested : "";
    std::size_t start = 0;
    // Compares the comma-separated names one by one: for "x11,dummy" and the driver "dummy" the
    // second piece matches. When no comma is left, end is the length and start moves past it,
    // which ends the loop.
    while (start <= wanted.size()) {
        std::size_t end = wanted.find(',', start);
        if (end == std::string::npos) end = wanted.size();
        if (SDL_strcasecmp(wanted.substr(start, end - start).c_str(), driver) == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string MissingDisplay() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // Once headless windows have been forced, an earlier failure to open a display is no longer
    // reported.
    return g_forceHeadless ? std::string() : g_missingDisplay;
}

// Affects DesktopRect while there are no display bounds from SDL; existing windows keep their
// size.
void SetHeadlessDesktopSize(int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    g_headlessDesktopW = width;
    g_headlessDesktopH = height;
}

int GetKeyboardLayoutSwitches() { return g_layoutSwitches.load(); }

}  // namespace platform
