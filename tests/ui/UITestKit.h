#pragma once
// Fakes for toolkit tests: an input whose cursor and buttons a frame script sets, a 2D
// interface that records what is drawn, and a fake clock under the engine's frame clock.
#include <cstring>
#include <string>
#include <vector>

#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "resources/GraphicInterface.h"
#include "platform/WinTime.h"

namespace uitest {

class FakeInput : public IInput {
public:
    FakeInput() {
        std::memset(m_Held, 0, sizeof(m_Held));
        std::memset(m_Prev, 0, sizeof(m_Prev));
    }
    SNameID GetGUID() override { return MakeGUID("IInput"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Init(SInputInitParams&) override { return true; }
    void Acquire() override {}
    void Release() override {}
    void Update() override {}
    void AddChar(WPARAM, LPARAM) override {}
    void GetCursorPos(POINT* p) override { *p = m_Cursor; }
    bool IsKeyPressed(int c) override { return (Ok(c) && m_Held[c] && !m_Prev[c]) || (c == 257 && tap); }
    bool IsKeyReleased(int c) override { return (Ok(c) && !m_Held[c] && m_Prev[c]) || (c == 257 && tap); }
    bool IsKeyDown(int c) override { return Ok(c) && m_Held[c]; }
    void SetJoystickEnabled(bool) override {}
    bool IsJoystickEnabled() override { return false; }
    bool HasForceFeedback() override { return false; }
    void GetMousePos(float out[3]) override { out[0] = out[1] = 0, out[2] = wheel; }
    void GetJoystickAxes(float out[3]) override { out[0] = out[1] = out[2] = 0; }
    int GetJoystickPOV() override { return -1; }
    void GetJoystickSliders(float out[3]) override { out[0] = out[1] = out[2] = 0; }
    void GetJoystickRotation(float out[3]) override { out[0] = out[1] = out[2] = 0; }
    SInputKeyEvents* GetKeyEvents() override { return &events; }
    SInputKeyEvents* GetChars() override { return &events; }
    platform::IHapticDevice* GetForceFeedbackDevice() override { return nullptr; }

    // One frame of the script: where the cursor is and what is held.
    void Frame(int x, int y, bool left, bool right = false) {
        std::memcpy(m_Prev, m_Held, sizeof(m_Held));
        for (int c = 0; c < INPUT_KEY_COUNT; ++c)
            if (c != 257 && c != 258) m_Held[c] = false;
        events.iCount = 0;
        m_Cursor = POINT{x, y};
        m_Held[257] = left;
        m_Held[258] = right;
        tap = false;
        wheel = 0;
    }

    // A key goes down in this frame (up again at the next Frame).
    void PressKey(int code) {
        if (Ok(code)) m_Held[code] = true, m_Prev[code] = false;
    }
    // A key-down event of this frame (lists read them); Frame clears them.
    void AddKeyEvent(int code) {
        if (events.iCount < INPUT_MAX_EVENTS) events.aEvents[events.iCount++] = SInputKeyEvent{1, 1, static_cast<std::int16_t>(code)};
    }

private:
    static bool Ok(int c) { return c >= 0 && c < INPUT_KEY_COUNT; }
    POINT m_Cursor{0, 0};
    bool m_Held[INPUT_KEY_COUNT];
    bool m_Prev[INPUT_KEY_COUNT];
public:
    SInputKeyEvents events{};
    // This frame only: the left button went down and up again (a click within one frame), and
    // the wheel's turn (120 a notch, positive away from the player).
    bool tap = false;
    float wheel = 0;
};

struct SFill {
    RECT rect;
    DWORD colour;
    bool operator==(const SFill& o) const {
        return rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
               rect.bottom == o.rect.bottom && colour == o.colour;
    }
};

class RecordingGraphic : public IGraphicInterface {
public:
    int GetObjectSize() override { return sizeof(*this); }
    void Restore() override {}
    void Release() override {}
    CFont* Init() override { return nullptr; }
    void GetScreenSize(int* w, int* h) override { *w = m_iWidth, *h = m_iHeight; }
    void FillRect(const RECT& r, DWORD c) override { fills.push_back({r, c}); }
    void DrawImage(SNameID&, const RECT&, const RECT&, int) override { ++images; }
    void DrawImageFlip(SNameID&, const RECT&, const POINT&, const RECT&, int) override { ++images; }
    void SetAlpha(float) override {}
    void SetColor(DWORD) override {}
    void SetParam(int) override {}
    CFont* SetFont(SNameID&) override { return nullptr; }
    void DrawText(const char* t, int x, int y, DWORD) override {
        texts.push_back(t);
        textPos.push_back(POINT{x, y});
    }
    int TextWidth(const char* t) override { return 6 * static_cast<int>(std::strlen(t)); }
    int TextHeight() override { return 10; }
    void SetClipRect(const RECT&) override {}
    void ResetClipRect() override {}

    void Clear() {
        fills.clear();
        texts.clear();
        textPos.clear();
        images = 0;
    }
    int m_iWidth = 1024, m_iHeight = 768;
    std::vector<SFill> fills;
    std::vector<std::string> texts;
    std::vector<POINT> textPos;
    int images = 0;
};

// Puts the engine's frame clock on a fake clock for the test's lifetime: frame time `dt`,
// application time starting at 10 s.
class FakeFrameClock {
public:
    explicit FakeFrameClock(float dt) : m_Saved(g_FrameTimer) {
        platform::SetClock(&m_Clock);
        g_FrameTimer.m_iStart = 0;
        g_FrameTimer.m_iFrequency = m_Clock.frequency;
        g_FrameTimer.m_fFrameTime = dt;
        m_Clock.AdvanceSeconds(10.0);
        m_fDt = dt;
    }
    ~FakeFrameClock() {
        platform::SetClock(nullptr);
        g_FrameTimer = m_Saved;
    }
    void Tick() { m_Clock.AdvanceSeconds(m_fDt); }
    platform::FakeClock& Clock() { return m_Clock; }

private:
    CFrameTimer m_Saved;
    platform::FakeClock m_Clock;
    float m_fDt;
};

}  // namespace uitest
