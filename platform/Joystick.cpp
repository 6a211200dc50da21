/*
 * Reads joysticks and gamepads through SDL and hands them out in the shape of a DirectInput
 * joystick state. InitJoysticks has to succeed first: until it sets g_started, the count is 0 and
 * CJoystick::Open gives null. An opened device is then polled; Poll refreshes SDL, reads through
 * either the controller mapping or the raw joystick, and replaces m_State, which GetState copies
 * out. Both ways of reading use ScaleAxis and HatToAngle, so the ranges agree.
 */
#include "platform/Joystick.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/PathResolver.h"

namespace platform {
namespace {

// Set only once InitJoysticks has got through, so a failed start can be tried again by another
// call.
bool g_started = false;

// SDL answers -1 for a file it cannot read, so a missing mapping file passes without a message.
void AddMappingFile(const std::string& path) {
    if (path.empty()) return;
    int added = SDL_GameControllerAddMappingsFromFile(path.c_str());
    if (added > 0) std::fprintf(stderr, "%d game-controller mappings from %s\n", added, path.c_str());
}

// Game-controller axes and buttons in the order a DirectInput pad shows them.
const SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,       SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
};

}  // namespace

// Diagonals are sums of two hat bits: right and down give 2 + 4 = 6, hence 13500. Opposite
// directions, such as up and down (1 + 4 = 5), match no case and count as centred.
DWORD HatToAngle(int hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
    }
}

LONG ScaleAxis(int v) {
    v = std::clamp(v, -32768, 32767);
    // Dividing by 32767 lets full positive travel reach exactly 1000; 16384 gives 500, and -32768
    // truncates to -1000. The clamp before it keeps the product within 32 bits.
    LONG scaled = static_cast<LONG>(v) * kJoystickAxisRange / 32767;
    return std::clamp<LONG>(scaled, -kJoystickAxisRange, kJoystickAxisRange);
}

bool InitJoysticks() {
    if (g_started) return true;
    // SDL reads the hint when its events start, so it has to be set before SDL_InitSubSystem.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the joysticks start SDL's events (WinWindow.cpp)
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL joysticks unavailable: %s\n", SDL_GetError());
        return false;
    }
    // The game polls once a frame; queued joystick events would only pile up unread.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    // The variable's value is used as the path of the file itself and does not go through
    // ResolvePath.
    if (const char* env = std::getenv("VELKOR_GAMECONTROLLERDB"); env && *env) AddMappingFile(env);
    AddMappingFile(ResolvePath("gamecontrollerdb.txt"));
    g_started = true;
    return true;
}

int GetJoystickCount() {
    if (!g_started) return 0;
    // Joystick events are ignored, so SDL has to be told to look for devices plugged in or
    // removed.
    SDL_JoystickUpdate();
    return std::max(SDL_NumJoysticks(), 0);
}

bool JoystickHasForceFeedback(int index) {
    if (!g_started) return false;
    // SDL counts how often a device is opened, so closing it here leaves a CJoystick on the same
    // device working.
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (!j) return false;
    bool has = JoystickHasHaptic(j);
    SDL_JoystickClose(j);
    return has;
}

std::unique_ptr<CJoystick> CJoystick::Open(int index) {
    if (!g_started || index < 0 || index >= SDL_NumJoysticks()) return nullptr;
    std::unique_ptr<CJoystick> j(new CJoystick());
    // When the mapped open fails, m_pPad stays null and the device is opened as a plain joystick
    // instead.
    if (SDL_IsGameController(index)) j->m_pPad = SDL_GameControllerOpen(index);
    j->m_pJoystick = j->m_pPad ? SDL_GameControllerGetJoystick(j->m_pPad) : SDL_JoystickOpen(index);
    if (!j->m_pJoystick) return nullptr;
    const char* name = j->m_pPad ? SDL_GameControllerName(j->m_pPad) : SDL_JoystickName(j->m_pJoystick);
    j->m_Info.sName = name ? name : "";
    j->m_Info.bGamepad = j->m_pPad != nullptr;
    // The limits are the array sizes of SJoystickState (six axes plus two sliders, 128 buttons,
    // four hats), which ReadJoystick relies on for its indexes. They also turn SDL's negative
    // error results into 0.
    j->m_Info.iAxes = std::clamp(SDL_JoystickNumAxes(j->m_pJoystick), 0, 8);
    j->m_Info.iButtons = std::clamp(SDL_JoystickNumButtons(j->m_pJoystick), 0, 128);
    j->m_Info.iHats = std::clamp(SDL_JoystickNumHats(j->m_pJoystick), 0, 4);
    j->m_pHaptic = OpenJoystickHaptic(j->m_pJoystick);
    j->m_Info.bForceFeedback = j->m_pHaptic != nullptr;
    return j;
}

CJoystick::~CJoystick() {
    // The haptic device was opened from the joystick, so it goes first; left to member destruction
    // it would outlive the joystick.
    m_pHaptic.reset();
    // Closing the controller also releases the joystick obtained from it, so only one of the two
    // is closed.
    if (m_pPad) SDL_GameControllerClose(m_pPad);
    else if (m_pJoystick) SDL_JoystickClose(m_pJoystick);
}

bool CJoystick::Poll() {
    SDL_JoystickUpdate();
    // After an unplug m_State keeps the values of the last successful poll.
    if (!SDL_JoystickGetAttached(m_pJoystick)) return false;
    if (m_pPad) ReadGamepad();
    else ReadJoystick();
    return true;
}

void CJoystick::GetState(SJoystickState& state) const { state = m_State; }

void CJoystick::ReadJoystick() {
    // Starting from a fresh state leaves axes and buttons the device lacks at 0 and its absent
    // hats centred.
    SJoystickState s;
    LONG* axes[8] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
    for (int a = 0; a < m_Info.iAxes; ++a) *axes[a] = ScaleAxis(SDL_JoystickGetAxis(m_pJoystick, a));
    for (int h = 0; h < m_Info.iHats; ++h) s.rgdwPOV[h] = HatToAngle(SDL_JoystickGetHat(m_pJoystick, h));
    for (int b = 0; b < m_Info.iButtons; ++b) s.rgbButtons[b] = SDL_JoystickGetButton(m_pJoystick, b) ? 0x80 : 0;
    m_State = s;
}

void CJoystick::ReadGamepad() {
    SJoystickState s;
    auto axis = [this](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(m_pPad, a); };
    s.lX = ScaleAxis(axis(SDL_CONTROLLER_AXIS_LEFTX));
    s.lY = ScaleAxis(axis(SDL_CONTROLLER_AXIS_LEFTY));
    // Both triggers share one axis: the left alone fully pressed gives 1000, the right alone
    // -1000, and equal pressure cancels to 0.
    s.lZ = ScaleAxis(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    s.lRx = ScaleAxis(axis(SDL_CONTROLLER_AXIS_RIGHTX));
    s.lRy = ScaleAxis(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    int b = 0;
    for (SDL_GameControllerButton button : kPadButtons)
        s.rgbButtons[b++] = SDL_GameControllerGetButton(m_pPad, button) ? 0x80 : 0;
    // The d-pad arrives as four buttons, so the hat bits are rebuilt from them: up and right give
    // 1 + 2 = 3, which becomes 4500.
    int hat = 0;
    if (SDL_GameControllerGetButton(m_pPad, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(m_pPad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    if (SDL_GameControllerGetButton(m_pPad, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(m_pPad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    s.rgdwPOV[0] = HatToAngle(hat);
    m_State = s;
}

}  // namespace platform
