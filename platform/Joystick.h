#pragma once
// Joysticks and gamepads on SDL2, read the way the game reads a DirectInput joystick: axes in
// -1000..1000, two sliders, the first hat in hundredths of a degree (0xFFFFFFFF centred) and
// 128 button bytes (0x80 held). A pad that SDL's game-controller mappings know is read through
// its mapping, laid out as such pads appear to DirectInput: left stick X/Y, triggers on Z
// (left positive, right negative), right stick Rx/Ry, buttons A B X Y, left and right
// shoulder, back, start, left and right stick, guide; the d-pad is the hat.
// Main thread only (SDL's joystick calls).
#include <memory>
#include <string>

#include "platform/Haptic.h"
#include "platform/WinTypes.h"

struct _SDL_Joystick;
struct _SDL_GameController;

namespace platform {

constexpr LONG kJoystickAxisRange = 1000;
constexpr DWORD kHatCentred = 0xFFFFFFFFu;

struct SJoystickState {
    LONG lX = 0, lY = 0, lZ = 0;
    LONG lRx = 0, lRy = 0, lRz = 0;
    LONG rglSlider[2] = {0, 0};
    DWORD rgdwPOV[4] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
    BYTE rgbButtons[128] = {};
};

struct SJoystickInfo {
    std::string sName;
    bool bGamepad = false;        // read through a game-controller mapping
    bool bForceFeedback = false;  // a haptic device is open
    int iAxes = 0, iButtons = 0, iHats = 0;
};

// Starts SDL's joystick and game-controller support once (joystick events are not queued:
// the state is read by polling) and adds the mappings of "gamecontrollerdb.txt" when the
// file is found in the current folder or the folder named by VELKOR_GAMECONTROLLERDB. False
// when SDL's joystick support cannot start.
bool InitJoysticks();
int GetJoystickCount();
bool JoystickHasForceFeedback(int index);

class CJoystick {
public:
    // The device at the index (0..GetJoystickCount()-1), with its haptic device when it has
    // one; null when it cannot be opened.
    static std::unique_ptr<CJoystick> Open(int index);
    ~CJoystick();
    CJoystick(const CJoystick&) = delete;
    CJoystick& operator=(const CJoystick&) = delete;

    // Reads the device's current values; false when it was unplugged.
    bool Poll();
    // The values of the last poll.
    void GetState(SJoystickState& state) const;
    const SJoystickInfo& GetInfo() const { return m_Info; }
    // Null without force feedback.
    IHapticDevice* GetHaptic() const { return m_pHaptic.get(); }
    _SDL_Joystick* GetSDLJoystick() const { return m_pJoystick; }

private:
    CJoystick() = default;
    void ReadJoystick();
    void ReadGamepad();

    _SDL_Joystick* m_pJoystick = nullptr;
    _SDL_GameController* m_pPad = nullptr;
    std::unique_ptr<IHapticDevice> m_pHaptic;
    SJoystickInfo m_Info;
    SJoystickState m_State;
};

// SDL hat bits (SDL_HAT_UP = 1, RIGHT = 2, DOWN = 4, LEFT = 8) -> hundredths of a degree
// clockwise from up; kHatCentred when centred or contradictory.
DWORD HatToAngle(int sdlHat);
// An SDL axis value (-32768..32767) -> -1000..1000.
LONG ScaleAxis(int sdlValue);

}  // namespace platform
