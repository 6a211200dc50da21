#pragma once
// Force feedback of a joystick on SDL's haptic API: effects described by kind, strength,
// duration, direction and envelope, created on a device and started for a number of
// iterations. Strengths run from 0 to 10000 (full force), times are milliseconds.
#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

struct _SDL_Joystick;

namespace platform {

enum class EHapticKind : int {
    Constant = 0,
    Sine,
    Square,
    Triangle,
    SawtoothUp,
    SawtoothDown,
    Ramp,
    Spring,
    Damper,
    Rumble,
};
constexpr int kHapticKindCount = 10;

// Effects and starts that play forever.
constexpr DWORD kHapticInfinite = 0xFFFFFFFFu;
constexpr int kHapticMaxStrength = 10000;

struct SHapticEnvelope {
    int iAttackLevel = 0;   // strength the effect starts from, 0..10000
    DWORD dwAttackTime = 0;
    int iFadeLevel = 0;     // strength the effect ends at, 0..10000
    DWORD dwFadeTime = 0;
};

struct SHapticEffect {
    EHapticKind eKind = EHapticKind::Constant;
    int iStrength = kHapticMaxStrength;  // 0..10000; a ramp's start, a rumble's strong motor
    int iEndStrength = 0;                // a ramp's end; a rumble's weak motor (0..10000)
    DWORD dwDuration = 500;              // kHapticInfinite: until stopped
    DWORD dwPeriod = 100;                // periodic kinds
    int iDirection = 0;                  // hundredths of a degree, 0 = the stick pushes away
    SHapticEnvelope envelope;
};

// One force-feedback device. Effects are numbered by the device; -1 means none.
class IHapticDevice {
public:
    virtual ~IHapticDevice() = default;
    // -1 when the device cannot play the effect.
    virtual int CreateEffect(const SHapticEffect& effect) = 0;
    // Starts the effect from its beginning; iterations kHapticInfinite repeats until stopped.
    virtual bool RunEffect(int effect, DWORD iterations) = 0;
    virtual bool StopEffect(int effect) = 0;
    virtual void DestroyEffect(int effect) = 0;
    // The centring spring of the stick (on or off); false when the device has none.
    virtual bool SetAutoCenter(bool on) = 0;
};

// The haptic device of an open SDL joystick; null when it has none.
std::unique_ptr<IHapticDevice> OpenJoystickHaptic(_SDL_Joystick* joystick);
bool JoystickHasHaptic(_SDL_Joystick* joystick);

// Tests: from now on every joystick gets a device from this factory (it is asked with the
// joystick's name) in place of SDL's; null restores SDL's.
using HapticFactory = std::unique_ptr<IHapticDevice> (*)(const char* joystickName);
void SetHapticFactory(HapticFactory factory);

}  // namespace platform
