#pragma once
// The input device: keyboard, mouse and one joystick read once per frame, with one numbering
// of every key and button:
//
//     0-255    keyboard, by DirectInput scan code
//     257-264  mouse buttons 0-7
//     513-640  joystick buttons 0-127 (button n is 513 + n)
//     640-643  joystick left, right, up, down (640 shares button 127's code; the direction wins)
//
// 0 is no key. Each frame fills three tables: pressed this frame, held, released this frame.
// These codes are stored in configuration files, so they never change.
#include <cstdint>
#include <memory>

#include "engine/Application.h"
#include "engine/IInterface.h"
#include "engine/XArray.h"

namespace platform {
class CJoystick;
class IHapticDevice;
}  // namespace platform

constexpr int INPUT_KEY_COUNT = 768;
constexpr int INPUT_MOUSE_FIRST = 257;
constexpr int INPUT_JOY_FIRST = 513;
constexpr int INPUT_JOY_LEFT = 640;
constexpr int INPUT_JOY_RIGHT = 641;
constexpr int INPUT_JOY_UP = 642;
constexpr int INPUT_JOY_DOWN = 643;
constexpr int INPUT_MAX_EVENTS = 100;
constexpr int INPUT_BUFFER_SIZE = 256;

// A key event of the frame: kind 1 keyboard (code = scan code), kind 0 typed character (code's
// low byte = the code page 1251 character; always down).
struct SInputKeyEvent {
    std::uint8_t uKind;
    std::uint8_t uDown;
    std::int16_t iCode;
};
static_assert(sizeof(SInputKeyEvent) == 4);

struct SInputKeyEvents {
    SInputKeyEvent aEvents[INPUT_MAX_EVENTS];
    int iCount;
};

struct SInputInitParams {
    HWND hWnd = nullptr;
    HINSTANCE hInstance = nullptr;
    bool bWindowed = false;  // written by Init from the configuration
};

class IInput : public IInterface, public IApplicationInput {
public:
    IInput();
    ~IInput() override;

    virtual bool Init(SInputInitParams& params) = 0;
    virtual void Reserved0() {}
    void Acquire() override = 0;
    virtual void Release() = 0;
    virtual void Update() = 0;
    void AddChar(WPARAM wParam, LPARAM lParam) override = 0;
    virtual void Reserved1(int, int) {}
    void GetCursorPos(POINT* point) override = 0;
    bool IsKeyPressed(int code) override = 0;
    virtual bool IsKeyReleased(int code) = 0;
    bool IsKeyDown(int code) override = 0;
    virtual void SetJoystickEnabled(bool enabled) = 0;
    virtual bool IsJoystickEnabled() = 0;
    virtual bool HasForceFeedback() = 0;
    virtual void GetMousePos(float out[3]) = 0;
    virtual void GetJoystickAxes(float out[3]) = 0;
    virtual int GetJoystickPOV() = 0;
    virtual void GetJoystickSliders(float out[3]) = 0;
    virtual void GetJoystickRotation(float out[3]) = 0;
    virtual SInputKeyEvents* GetKeyEvents() = 0;
    virtual SInputKeyEvents* GetChars() = 0;
    // The joystick's force-feedback device; null without one.
    virtual platform::IHapticDevice* GetForceFeedbackDevice() = 0;

    bool m_bJoystickEnabled;
    float m_fIdleTime;         // seconds since the last input of any kind
    float m_fControlIdleTime;  // seconds since a watched control, mouse motion or stick move
    CXArray<std::int32_t> m_WatchedControls;
};

class CInput : public IInput {
public:
    CInput();
    ~CInput() override;

    SNameID GetGUID() override { return MakeGUID("IInput"); }
    int GetObjectSize() override { return sizeof(*this); }

    bool Init(SInputInitParams& params) override;
    void Acquire() override;
    void Release() override;
    void Update() override;
    void AddChar(WPARAM wParam, LPARAM lParam) override;
    void GetCursorPos(POINT* point) override;
    bool IsKeyPressed(int code) override { return InRange(code) && m_Pressed[code] != 0; }
    bool IsKeyReleased(int code) override { return InRange(code) && m_Released[code] != 0; }
    bool IsKeyDown(int code) override { return InRange(code) && m_Held[code] != 0; }
    void SetJoystickEnabled(bool enabled) override { m_bJoystickEnabled = enabled; }
    bool IsJoystickEnabled() override { return m_bJoystickEnabled; }
    bool HasForceFeedback() override { return m_bForceFeedback; }
    void GetMousePos(float out[3]) override;
    void GetJoystickAxes(float out[3]) override;
    int GetJoystickPOV() override { return m_iPOV; }
    void GetJoystickSliders(float out[3]) override;
    void GetJoystickRotation(float out[3]) override;
    SInputKeyEvents* GetKeyEvents() override { return &m_KeyEvents; }
    SInputKeyEvents* GetChars() override { return &m_Chars; }
    platform::IHapticDevice* GetForceFeedbackDevice() override;

    bool HasJoystick() const { return m_pJoystick != nullptr; }

private:
    static bool InRange(int code) { return code >= 0 && code < INPUT_KEY_COUNT; }
    bool IsWatched(int code) const;
    void ReadKeyboard(bool& idle, bool& controlIdle, bool watching);
    void ReadMouse(bool& idle, bool& controlIdle, bool watching);
    void ReadJoystick(bool& idle, bool& controlIdle, bool watching);
    // Held now against the previous frame's state: pressed and released edges.
    void Edge(int code, bool held, std::uint8_t& previous, bool& idle, bool& controlIdle, bool watching);

    HWND m_hWnd;
    bool m_bDevices;       // keyboard and mouse bound to the window
    bool m_bKeyboardAcquired, m_bMouseAcquired;
    std::unique_ptr<platform::CJoystick> m_pJoystick;
    SInputKeyEvents m_KeyEvents;
    SInputKeyEvents m_Chars;
    std::uint8_t m_Pressed[INPUT_KEY_COUNT];
    std::uint8_t m_Held[INPUT_KEY_COUNT];
    std::uint8_t m_Released[INPUT_KEY_COUNT];
    float m_fMouse[3];
    float m_fAxes[3];
    float m_fSliders[3];
    float m_fRotation[3];
    int m_iPOV;
    std::uint8_t m_PrevButtons[128];
    std::uint8_t m_PrevDirections[128];
    std::uint32_t m_uLastTick;
    bool m_bForceFeedback;
};

IInterface* CreateInput();

// The program's input device (null before start-up creates it).
extern IInput* g_pInput;

// Key names of "Data\CONFIG\DICode.ini": the first word is the count, then per key three
// words: an unused word, the code in hexadecimal, the name (at most 15 characters kept).
struct SDICode {
    std::int16_t iCode;
    char szName[16];
};

// Fills the table; a missing file, or one with fewer complete entries than its count, or an
// entry that is not a key code, leaves it empty.
void LoadDICodes();
// The same rules over text in memory (the file's bytes).
bool ParseDICodes(const char* text, std::size_t size);
int GetDICodeCount();
const SDICode* GetDICodes();
