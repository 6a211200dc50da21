#pragma once
// The scripted walk: a text of steps, one a line, played into the window as SDL events pushed
// before each frame's pump, so the game sees them as a player's input.
//   wait N            N frames without input
//   move X Y          the pointer to back-buffer pixel (X, Y)
//   click X Y         move; press next frame; release the frame after (rclick: right button)
//   dclick X Y        move; press, release, press, release on the next frames
//   key NAME          an SDL scancode name: down, up next frame
//   type TEXT         UTF-8, one character a frame
//   screen ID [N]     wait up to N frames (1800) until the current screen's id is ID ("-": none)
//   shot FILE         the next presented frame (the next ready one) as a 24-bit BMP
//   until N FILE      wait up to N frames for FILE to appear (another process's sign: a walk
//                     waits for its peer instead of a fixed time)
//   quit              the caller ends the program
// Blank lines and lines starting with '#' are skipped. A bad step or a time-out is an error
// ("Script: ..."), after which the caller exits with code 3.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinWindow.h"

class IDirect3DDevice8;
union SDL_Event;

namespace platform {

struct SScriptStep {
    enum EKind { Wait, Move, Click, RClick, DClick, Key, Type, Screen, Shot, Until, Quit };
    EKind kind = Wait;
    int x = 0, y = 0;      // Move/clicks: the pixel; Wait, Screen, Until: the frames; Key: the scancode
    std::string text;      // Type: the characters; Screen: the id; Shot, Until: the file
    int line = 0;
};

// The whole script; false with "Script: line N: ..." in error for the first bad line.
bool ParseInputScript(const std::string& text, std::vector<SScriptStep>& steps, std::string& error);

// The client point of a window that ClientToBackBuffer maps to the back-buffer pixel.
POINT BackBufferToClient(HWND window, POINT pixel);

class CInputScript {
public:
    enum class EState { Running, Done, Quit, Failed };

    // Reads and parses a file (a Linux path); false with the error logged.
    bool Load(const std::string& linuxPath);
    bool LoadText(const std::string& text);

    // Once a frame, before the pump: pushes this frame's events for the window; screenId is the
    // current screen's id ("-" or empty for none). Steps that need no frame (screen found,
    // shot requested) run on into the next step in the same call.
    EState Frame(HWND window, const char* screenId);
    // After each present: writes a requested shot of the presented picture. A picture the
    // caller calls not ready (drawn while loads it asked for were still coming) is passed over:
    // the shot takes a later one, and the steps after it wait for it.
    void AfterPresent(IDirect3DDevice8* device, bool pictureReady = true);
    bool ShotPending() const { return !m_sPendingShot.empty(); }

    EState GetState() const { return m_State; }
    const std::string& GetError() const { return m_sError; }
    int GetStepIndex() const { return m_iStep; }

private:
    void Fail(const std::string& message);
    void PushMotion(HWND window, POINT pixel);
    void PushButton(HWND window, bool down, bool right);
    void PushKey(HWND window, int scancode, bool down);
    void PushText(HWND window, const std::string& character);

    std::vector<SScriptStep> m_Steps;
    int m_iStep = 0;
    int m_iPhase = 0;  // frames spent in the current step
    POINT m_Pointer{0, 0};
    std::string m_sPendingShot;
    bool m_bShotHeld = false;  // a shot passed over a picture; the steps wait for it
    EState m_State = EState::Running;
    std::string m_sError;
};

// The script's own events carry these marks (mouse `which`, key `padding2`), so a test that
// shares the display can let through only them (OnlyInputScriptEvents as SDL's event filter).
constexpr std::uint32_t kInputScriptMouse = 0x5C21A7u;
constexpr std::uint8_t kInputScriptKey = 0x5D;
int OnlyInputScriptEvents(void* unused, ::SDL_Event* event);
// Puts OnlyInputScriptEvents in as SDL's event filter (off: no filter), so that a walk of the
// game on a shared display is neither steered nor paused by another window's focus or pointer.
void KeepOnlyInputScriptEvents(bool on);

// Writes 32-bit pixels (0xAARRGGBB, rows from the top) as a 24-bit BMP file (a Linux path).
bool WriteBmp24File(const std::string& linuxPath, int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace platform
