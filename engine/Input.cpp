/*
 * Collects keyboard, mouse and joystick input into per-frame tables, and loads a table of key
 * names. Init binds the window and opens a joystick; after that each Update clears the tables and
 * lets the device readers fill them, so key queries answer for the latest Update. Characters
 * arrive in between through AddChar and are appended to the frame's event list. The readers share
 * two flags, which they only ever lower, and Update advances or restarts the idle timers by them.
 * The key names live in a file-wide vector that does not depend on the device object.
 */
#include "engine/Input.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/BasePath.h"
#include "platform/InputState.h"
#include "platform/Joystick.h"
#include "platform/WinIni.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"

IInput* g_pInput = nullptr;

// Null when the allocation fails.
IInterface* CreateInput() { return new (std::nothrow) CInput(); }

// ===================================================================== IInput

IInput::IInput() : m_bJoystickEnabled(false), m_fIdleTime(0.0f), m_fControlIdleTime(0.0f), m_WatchedControls(16, 8) {}

IInput::~IInput() {}

// ===================================================================== CInput

CInput::CInput()
    : m_hWnd(nullptr),
      m_bDevices(false),
      m_bKeyboardAcquired(false),
      m_bMouseAcquired(false),
      m_KeyEvents{},
      m_Chars{},
      m_Pressed{},
      m_Held{},
      m_Released{},
      m_fMouse{},
      m_fAxes{},
      m_fSliders{},
      m_fRotation{},
      m_iPOV(-1),
      m_PrevButtons{},
      m_PrevDirections{},
      m_uLastTick(0),
      m_bForceFeedback(false) {}

CInput::~CInput() {
    // The global pointers are cleared only when they refer to this object, so destroying one input
    // does not unhook another.
    if (g_pInput == this) g_pInput = nullptr;
    if (g_AppServices.pInput == this) g_AppServices.pInput = nullptr;
    Release();
}

bool CInput::Init(SInputInitParams& params) {
    XTRY
        // 1. The window mode decides whether the system keys stay with the desktop.
        std::string cfg = MakeBasePath("DATA\\CONFIG\\CFG.INI");
        // Written back for the caller; a missing entry counts as 0, which means not windowed.
        params.bWindowed = GetPrivateProfileIntA("CONFIG", "Windowed", 0, cfg.c_str()) != 0;

        // 2. The event source under the keyboard and the mouse.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGTERM and SIGINT end the program
        if (SDL_WasInit(SDL_INIT_EVENTS) == 0 && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
            g_Log.Error("DirectInput8Create fails");
            return false;
        }

        // 3-5. Keyboard and mouse come with the window.
        m_hWnd = params.hWnd;
        if (!IsWindow(m_hWnd)) {
            g_Log.Error("CInput::Init error while create keyboard device");
            return false;
        }
        // Acquire, at the end of Init, does nothing until this is set.
        m_bDevices = true;

        // 6. A force-feedback joystick first, else the first that opens.
        m_pJoystick.reset();
        m_bForceFeedback = false;
        if (platform::InitJoysticks()) {
            int count = platform::GetJoystickCount();
            // The device list can promise force feedback that the opened stick lacks. Such a stick
            // is dropped again, which keeps the loop condition true and lets the search go on.
            for (int i = 0; i < count && !m_pJoystick; ++i) {
                if (!platform::JoystickHasForceFeedback(i)) continue;
                m_pJoystick = platform::CJoystick::Open(i);
                if (m_pJoystick && !m_pJoystick->GetInfo().bForceFeedback) m_pJoystick.reset();
            }
            m_bForceFeedback = m_pJoystick != nullptr;
            // Opens nothing if the first pass found a stick, because the condition is then false
            // from the start.
            for (int i = 0; i < count && !m_pJoystick; ++i) m_pJoystick = platform::CJoystick::Open(i);
        }
        // 7-8.
        if (m_pJoystick) {
            g_Log.Debug("CInput::Init joystick \"%s\"%s%s", m_pJoystick->GetInfo().sName.c_str(),
                        m_pJoystick->GetInfo().bGamepad ? ", gamepad" : "", m_bForceFeedback ? ", force feedback" : "");
            if (m_bForceFeedback) m_pJoystick->GetHaptic()->SetAutoCenter(true);
        }

        // 9.
        std::memset(m_Pressed, 0, sizeof(m_Pressed));
        std::memset(m_Held, 0, sizeof(m_Held));
        std::memset(m_Released, 0, sizeof(m_Released));
        Acquire();
        return true;
    XCATCH("CInput::Init")
}

void CInput::Acquire() {
    XTRY
        if (!m_bDevices) return;
        platform::AcquireKeyboard();
        platform::AcquireMouse();
        m_bKeyboardAcquired = m_bMouseAcquired = true;
    XCATCH("CInput::Acquire")
}

// Afterwards Acquire has no effect and Update reports no keyboard or mouse input until Init
// succeeds again. The window handle stays, so GetCursorPos still converts.
void CInput::Release() {
    XTRY
        m_bDevices = false;
        m_bKeyboardAcquired = m_bMouseAcquired = false;
        m_pJoystick.reset();
        m_bForceFeedback = false;
    XCATCH("CInput::Release")
}

// Null after Release, so callers should ask again rather than keep the pointer across Release or a
// new Init.
platform::IHapticDevice* CInput::GetForceFeedbackDevice() {
    return m_bForceFeedback && m_pJoystick ? m_pJoystick->GetHaptic() : nullptr;
}

void CInput::AddChar(WPARAM wParam, LPARAM) {
    // Characters beyond 100 between two updates are dropped.
    if (m_Chars.iCount >= INPUT_MAX_EVENTS) return;
    // Kind 0, always down. The mask keeps the code within 0 to 255, so a character above 127 does
    // not turn negative.
    m_Chars.aEvents[m_Chars.iCount++] = SInputKeyEvent{0, 1, static_cast<std::int16_t>(wParam & 0xFF)};
}

// In the back-buffer pixels of the input's window, in every window mode: the screens lay
// their controls out in those.
void CInput::GetCursorPos(POINT* point) {
    if (!point) return;
    if (!::GetCursorPos(point)) {
        *point = POINT{0, 0};
        return;
    }
    // Two conversions: screen to client area, then client area to back buffer. Without a window,
    // or when the first one fails, the point stays in screen coordinates.
    if (m_hWnd && ScreenToClient(m_hWnd, point)) platform::ClientToBackBuffer(m_hWnd, point);
}

void CInput::GetMousePos(float out[3]) { std::memcpy(out, m_fMouse, sizeof(m_fMouse)); }
void CInput::GetJoystickAxes(float out[3]) { std::memcpy(out, m_fAxes, sizeof(m_fAxes)); }
void CInput::GetJoystickSliders(float out[3]) { std::memcpy(out, m_fSliders, sizeof(m_fSliders)); }
void CInput::GetJoystickRotation(float out[3]) { std::memcpy(out, m_fRotation, sizeof(m_fRotation)); }

bool CInput::IsWatched(int code) const {
    // A linear search; the readers call it only when the list is not empty.
    for (int i = 0; i < m_WatchedControls.GetCount(); ++i)
        if (m_WatchedControls[i] == code) return true;
    return false;
}

// Call once per frame: a second call would wipe the pressed and released marks before the game had
// seen them.
void CInput::Update() {
    XTRY
        // 1.
        m_KeyEvents.iCount = 0;
        const bool watching = m_WatchedControls.GetCount() > 0;
        // The device readers mostly set marks and rarely remove them, so all three tables have to
        // start from zero.
        std::memset(m_Pressed, 0, sizeof(m_Pressed));
        std::memset(m_Held, 0, sizeof(m_Held));
        std::memset(m_Released, 0, sizeof(m_Released));
        bool idle = true, controlIdle = true;

        // 2-7.
        if (m_bDevices) {
            ReadKeyboard(idle, controlIdle, watching);
            ReadMouse(idle, controlIdle, watching);
        } else {
            m_fMouse[0] = m_fMouse[1] = m_fMouse[2] = 0.0f;
        }
        if (m_pJoystick && m_bJoystickEnabled) ReadJoystick(idle, controlIdle, watching);

        // 9. Characters typed since the last update follow the keyboard events.
        for (int i = 0; i < m_Chars.iCount && m_KeyEvents.iCount < INPUT_MAX_EVENTS; ++i)
            m_KeyEvents.aEvents[m_KeyEvents.iCount++] = m_Chars.aEvents[i];
        // The list is emptied even when the event list had no room for all of it, so leftover
        // characters are lost and not delivered a frame late.
        m_Chars.iCount = 0;

        // 10.
        std::uint32_t now = GetTickCount();
        // The first update has no earlier tick and counts as 0 ms. The unsigned difference
        // survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32 ms.
        std::uint32_t elapsed = m_uLastTick == 0 ? 0 : now - m_uLastTick;
        m_uLastTick = now;
        m_fIdleTime = idle ? m_fIdleTime + static_cast<float>(elapsed) / 1000.0f : 0.0f;
        m_fControlIdleTime = controlIdle ? m_fControlIdleTime + static_cast<float>(elapsed) / 1000.0f : 0.0f;
    XCATCH("CInput::Update")
}

void CInput::ReadKeyboard(bool& idle, bool& controlIdle, bool watching) {
    // A lost keyboard is acquired again; the frame then has no keyboard events.
    if (!m_bKeyboardAcquired || platform::IsKeyboardLost()) {
        platform::AcquireKeyboard();
        m_bKeyboardAcquired = true;
    } else {
        platform::SKeyboardEvent events[INPUT_BUFFER_SIZE];
        int n = platform::ReadKeyboardEvents(events, INPUT_BUFFER_SIZE);
        for (int i = 0; i < n; ++i) {
            const int code = events[i].dik;
            // A full list loses the event, but the tables below are still updated, so key queries
            // stay right.
            if (m_KeyEvents.iCount < INPUT_MAX_EVENTS)
                m_KeyEvents.aEvents[m_KeyEvents.iCount++] =
                    SInputKeyEvent{1, static_cast<std::uint8_t>(events[i].down ? 1 : 0), static_cast<std::int16_t>(code)};
            // A key that goes down and up within one frame is marked both pressed and released.
            // Only the down event ends the idle time; a release does not.
            if (events[i].down) {
                m_Pressed[code] = 1;
                idle = false;
                if (watching && IsWatched(code)) controlIdle = false;
            } else {
                m_Released[code] = 1;
            }
        }
    }
    // 3.
    BYTE keys[256];
    // The held table comes from the current state and not from the events, so it is filled even in
    // a frame that had to acquire the keyboard again.
    platform::GetDIKeyboardState(keys);
    for (int code = 0; code < 256; ++code)
        if (keys[code] == 0x80) m_Held[code] = 1;
}

void CInput::ReadMouse(bool& idle, bool& controlIdle, bool watching) {
    // 4.
    m_fMouse[0] = m_fMouse[1] = m_fMouse[2] = 0.0f;
    // A lost mouse is acquired again and read once more.
    if (!m_bMouseAcquired || platform::IsMouseLost()) {
        platform::AcquireMouse();
        m_bMouseAcquired = true;
    }
    {
        platform::SMouseEvent events[INPUT_BUFFER_SIZE];
        int n = platform::ReadMouseEvents(events, INPUT_BUFFER_SIZE);
        for (int i = 0; i < n; ++i) {
            const platform::SMouseEvent& e = events[i];
            switch (e.kind) {
            case platform::EMouseEvent::MoveX:
            case platform::EMouseEvent::MoveY:
            case platform::EMouseEvent::Wheel:
                // The event kind is the index, so the three motion kinds must have the values 0, 1
                // and 2. Several events in a frame add up: 3, 4 and -2 give 5.
                m_fMouse[static_cast<int>(e.kind)] += static_cast<float>(e.value);
                idle = controlIdle = false;
                break;
            case platform::EMouseEvent::Button:
                // Only eight buttons have codes, 257 to 264; events of further buttons are
                // ignored.
                if (e.button < 8) {
                    if (e.value & 0x80) m_Pressed[INPUT_MOUSE_FIRST + e.button] = 1;
                    else m_Released[INPUT_MOUSE_FIRST + e.button] = 1;
                }
                break;
            }
        }
    }
    // 5.
    BYTE buttons[8];
    platform::GetMouseButtons(buttons);
    for (int b = 0; b < 8; ++b) {
        if (buttons[b] != 0x80) continue;
        const int code = INPUT_MOUSE_FIRST + b;
        m_Held[code] = 1;
        // Unlike a keyboard key, a mouse button keeps the idle time at zero for as long as it is
        // held.
        idle = false;
        if (watching && IsWatched(code)) controlIdle = false;
    }
}

// The joystick is read as a state without events, so presses and releases are found by comparing
// with the previous reading, which this updates. Each code needs its own previous slot and one
// call per reading.
void CInput::Edge(int code, bool held, std::uint8_t& previous, bool& idle, bool& controlIdle, bool watching) {
    // Assigns instead of only setting. Button 127 and the left direction share code 640, and the
    // directions are handled after the buttons, so the direction decides the held state.
    m_Held[code] = held ? 1 : 0;
    if (held && !previous) {
        m_Pressed[code] = 1;
        idle = false;
        if (watching && IsWatched(code)) controlIdle = false;
    } else if (!held && previous) {
        m_Released[code] = 1;
    }
    previous = held ? 1 : 0;
}

void CInput::ReadJoystick(bool& idle, bool& controlIdle, bool watching) {
    // 6. An unplugged stick gives nothing this frame.
    if (!m_pJoystick->Poll()) return;
    platform::SJoystickState s;
    m_pJoystick->GetState(s);
    const float axes[3] = {s.lX * 0.001f, s.lY * 0.001f, s.lZ * 0.001f};
    // An exact comparison: the smallest change of an axis ends both idle times. Rotation, sliders
    // and the hat's raw value are not compared here.
    if (std::memcmp(axes, m_fAxes, sizeof(axes)) != 0) {
        std::memcpy(m_fAxes, axes, sizeof(axes));
        idle = controlIdle = false;
    }
    m_fRotation[0] = s.lRx * 0.001f;
    m_fRotation[1] = s.lRy * 0.001f;
    m_fRotation[2] = s.lRz * 0.001f;
    m_fSliders[0] = s.rglSlider[0] * 0.001f;
    m_fSliders[1] = s.rglSlider[1] * 0.001f;
    // A centred hat, 0xFFFFFFFF, becomes -1, the same value the constructor sets.
    m_iPOV = static_cast<int>(s.rgdwPOV[0]);

    // 7.
    for (int n = 0; n < 128; ++n)
        Edge(INPUT_JOY_FIRST + n, s.rgbButtons[n] == 0x80, m_PrevButtons[n], idle, controlIdle, watching);

    // 8. The hat as unsigned, so that a centred hat (0xFFFFFFFF) lies in no range.
    const std::uint32_t h = s.rgdwPOV[0];
    // Stick and hat are merged into four directions. The hat counts hundredths of a degree
    // clockwise from up, and the open ranges overlap so that diagonals give two directions: 4500
    // is right and up, 9000 is right alone, 31500 is left and up. An axis counts beyond half way:
    // a reading of 600 scales to 0.6 and means right or down.
    const bool left = m_fAxes[0] < -0.5f || (h > 18000 && h < 36000);
    const bool right = m_fAxes[0] > 0.5f || (h > 0 && h < 18000);
    const bool up = m_fAxes[1] < -0.5f || h < 9000 || (h > 27000 && h <= 36000);
    const bool down = m_fAxes[1] > 0.5f || (h > 9000 && h < 27000);
    const bool directions[4] = {left, right, up, down};
    for (int d = 0; d < 4; ++d)
        Edge(INPUT_JOY_LEFT + d, directions[d], m_PrevDirections[d], idle, controlIdle, watching);
}

// ===================================================================== key names

namespace {

std::vector<SDICode> g_DICodes;

// Bigger than any key table; a larger file is not one.
constexpr int kMaxDICodeFile = 1 << 20;

// The next white-space-separated word, or false at the end.
bool NextWord(const char*& p, const char* end, std::string& word) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')) ++p;
    if (p >= end) return false;
    const char* start = p;
    while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') && *p != 0) ++p;
    // The position does not move past the zero byte, so later calls return false as well.
    if (p == start) return false;  // a zero byte ends the text
    word.assign(start, p);
    return true;
}

}  // namespace

// Entries are collected in a local table that replaces the shared one only when all of them are
// valid. Since the shared table is cleared first, any failure leaves it empty rather than half
// filled or stale.
bool ParseDICodes(const char* text, std::size_t size) {
    XTRY
        g_DICodes.clear();
        const char* p = text;
        const char* end = text + size;
        std::string word;
        if (!text || !NextWord(p, end, word)) return false;
        char* stop = nullptr;
        long count = std::strtol(word.c_str(), &stop, 10);
        // Checked before the reserve below, so a damaged count cannot ask for a huge allocation;
        // the limit is 3072 entries.
        if (count < 0 || count > INPUT_KEY_COUNT * 4) {
            g_Log.Error("LoadDICodes: bad key count %s", word.c_str());
            return false;
        }
        std::vector<SDICode> table;
        table.reserve(static_cast<std::size_t>(count));
        std::string unused, code, name;
        for (long i = 0; i < count; ++i) {
            if (!NextWord(p, end, unused) || !NextWord(p, end, code) || !NextWord(p, end, name)) {
                g_Log.Error("LoadDICodes: %ld keys announced, %ld complete", count, i);
                return false;
            }
            long value = std::strtol(code.c_str(), &stop, 16);
            // The whole word must be hexadecimal: 1C gives 28, while 1G stops at the G and is
            // refused. The highest code accepted is 2FF, which is 767.
            if (*stop != 0 || value < 0 || value >= INPUT_KEY_COUNT) {
                g_Log.Error("LoadDICodes: %s is no key code", code.c_str());
                return false;
            }
            SDICode entry{};
            entry.iCode = static_cast<std::int16_t>(value);
            // The entry starts zeroed and at most 15 characters are copied, so the name always
            // ends in a zero byte.
            std::strncpy(entry.szName, name.c_str(), sizeof(entry.szName) - 1);
            table.push_back(entry);
        }
        g_DICodes = std::move(table);
        return true;
    XCATCH("ParseDICodes")
}

void LoadDICodes() {
    XTRY
        g_DICodes.clear();
        std::string path = MakeBasePath("Data\\CONFIG\\DICode.ini");
        IFileHandler* file = OpenFileHandler(path.c_str(), true);
        if (!file) {
            g_Log.Error("LoadDICodes: Can`t open %s", path.c_str());
            return;
        }
        int length = file->GetLength();
        std::vector<char> text;
        // The length is checked before it sizes the buffer; above 1 MiB the file is refused
        // unread.
        bool ok = length >= 0 && length <= kMaxDICodeFile;
        if (ok) {
            text.resize(static_cast<std::size_t>(length));
            ok = length == 0 || ReadFully(file, text.data(), length);
        }
        // Closed before the result is looked at, so the failure path does not leak the handler.
        CloseFileHandler(file);
        if (!ok) {
            g_Log.Error("LoadDICodes: Can`t read %s", path.c_str());
            return;
        }
        ParseDICodes(text.data(), text.size());
    XCATCH("LoadDICodes")
}

int GetDICodeCount() { return static_cast<int>(g_DICodes.size()); }
// The pointer goes stale when LoadDICodes or ParseDICodes runs again, since both clear or replace
// the vector.
const SDICode* GetDICodes() { return g_DICodes.empty() ? nullptr : g_DICodes.data(); }
