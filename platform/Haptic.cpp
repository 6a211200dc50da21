/*
 * Turns effect descriptions into SDL haptic effects and plays them on a joystick.
 * OpenJoystickHaptic hands out a device from the installed factory or, without one, a CSDLHaptic
 * that owns an SDL handle. CreateEffect translates a description with ToSDL, checks it against the
 * capability bits read at opening and falls back to rumble. The number it returns is what the run,
 * stop and destroy calls take.
 */
#include "platform/Haptic.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

std::atomic<HapticFactory> g_factory{nullptr};

// Maps -10000..10000 onto SDL's signed range: 5000 gives 5000 * 32767 / 10000 = 16383. Clamping
// first keeps the product within int and the result within Sint16.
Sint16 SignedLevel(int strength) {
    strength = std::clamp(strength, -kHapticMaxStrength, kHapticMaxStrength);
    return static_cast<Sint16>(strength * 32767 / kHapticMaxStrength);
}

Uint16 Level(int strength) {
    strength = std::clamp(strength, 0, kHapticMaxStrength);
    return static_cast<Uint16>(strength * 32767 / kHapticMaxStrength);
}

// Rumble motors use all 16 bits: 10000 gives 65535, and a negative strength gives 0.
Uint16 MotorLevel(int strength) {
    strength = std::clamp(strength, 0, kHapticMaxStrength);
    return static_cast<Uint16>(strength * 65535 / kHapticMaxStrength);
}

// SDL keeps these times in 16 bits; a plain cast would turn 65536 ms into 0.
Uint16 Millis16(DWORD ms) { return static_cast<Uint16>(std::min<DWORD>(ms, 65535)); }

Uint32 Length(DWORD ms) { return ms == kHapticInfinite ? SDL_HAPTIC_INFINITY : ms; }

// SDL takes hundredths of a degree too. The double modulo brings negative angles into 0..35999:
// -9000 becomes 27000.
SDL_HapticDirection Polar(int hundredths) {
    SDL_HapticDirection d{};
    d.type = SDL_HAPTIC_POLAR;
    d.dir[0] = ((hundredths % 36000) + 36000) % 36000;
    return d;
}

// The SDL effect of a description, and the capability bit it needs.
bool ToSDL(const SHapticEffect& e, SDL_HapticEffect& out, unsigned int& needs) {
    out = SDL_HapticEffect{};
    switch (e.eKind) {
    case EHapticKind::Constant:
        needs = SDL_HAPTIC_CONSTANT;
        out.constant.type = SDL_HAPTIC_CONSTANT;
        out.constant.direction = Polar(e.iDirection);
        out.constant.length = Length(e.dwDuration);
        out.constant.level = SignedLevel(e.iStrength);
        out.constant.attack_level = Level(e.envelope.iAttackLevel);
        out.constant.attack_length = Millis16(e.envelope.dwAttackTime);
        out.constant.fade_level = Level(e.envelope.iFadeLevel);
        out.constant.fade_length = Millis16(e.envelope.dwFadeTime);
        return true;
    case EHapticKind::Sine:
    case EHapticKind::Square:
    case EHapticKind::Triangle:
    case EHapticKind::SawtoothUp:
    case EHapticKind::SawtoothDown: {
        // SDL has no square wave: a sine stands in for it.
        Uint16 type = e.eKind == EHapticKind::Triangle       ? SDL_HAPTIC_TRIANGLE
                      : e.eKind == EHapticKind::SawtoothUp   ? SDL_HAPTIC_SAWTOOTHUP
                      : e.eKind == EHapticKind::SawtoothDown ? SDL_HAPTIC_SAWTOOTHDOWN
                                                             : SDL_HAPTIC_SINE;
        needs = type;
        out.periodic.type = type;
        out.periodic.direction = Polar(e.iDirection);
        out.periodic.length = Length(e.dwDuration);
        // A period of 0 would describe no wave, so it is raised to 1 ms.
        out.periodic.period = Millis16(std::max<DWORD>(e.dwPeriod, 1));
        out.periodic.magnitude = SignedLevel(e.iStrength);
        out.periodic.attack_level = Level(e.envelope.iAttackLevel);
        out.periodic.attack_length = Millis16(e.envelope.dwAttackTime);
        out.periodic.fade_level = Level(e.envelope.iFadeLevel);
        out.periodic.fade_length = Millis16(e.envelope.dwFadeTime);
        return true;
    }
    case EHapticKind::Ramp:
        needs = SDL_HAPTIC_RAMP;
        out.ramp.type = SDL_HAPTIC_RAMP;
        out.ramp.direction = Polar(e.iDirection);
        // SDL ramps cannot last forever, as the slope needs an end, so an infinite one gets 65535
        // ms.
        out.ramp.length = Length(e.dwDuration == kHapticInfinite ? 65535 : e.dwDuration);
        out.ramp.start = SignedLevel(e.iStrength);
        out.ramp.end = SignedLevel(e.iEndStrength);
        out.ramp.attack_level = Level(e.envelope.iAttackLevel);
        out.ramp.attack_length = Millis16(e.envelope.dwAttackTime);
        out.ramp.fade_level = Level(e.envelope.iFadeLevel);
        out.ramp.fade_length = Millis16(e.envelope.dwFadeTime);
        return true;
    case EHapticKind::Spring:
    case EHapticKind::Damper: {
        Uint16 type = e.eKind == EHapticKind::Spring ? SDL_HAPTIC_SPRING : SDL_HAPTIC_DAMPER;
        needs = type;
        out.condition.type = type;
        out.condition.length = Length(e.dwDuration);
        // Both axes get the same force on either side of the centre, with saturation at its
        // maximum. Direction and envelope play no part here.
        for (int axis = 0; axis < 2; ++axis) {
            out.condition.right_sat[axis] = out.condition.left_sat[axis] = 0xFFFF;
            out.condition.right_coeff[axis] = out.condition.left_coeff[axis] = SignedLevel(e.iStrength);
        }
        return true;
    }
    case EHapticKind::Rumble:
        needs = SDL_HAPTIC_LEFTRIGHT;
        out.leftright.type = SDL_HAPTIC_LEFTRIGHT;
        out.leftright.length = Length(e.dwDuration);
        out.leftright.large_magnitude = MotorLevel(e.iStrength);
        out.leftright.small_magnitude = MotorLevel(e.iEndStrength);
        return true;
    }
    return false;
}

// Owns the SDL handle; closing it also frees its effects. SDL wants that done before the joystick
// itself is closed.
class CSDLHaptic : public IHapticDevice {
public:
    explicit CSDLHaptic(SDL_Haptic* haptic) : m_pHaptic(haptic), m_uCaps(SDL_HapticQuery(haptic)) {}
    ~CSDLHaptic() override { SDL_HapticClose(m_pHaptic); }

    int CreateEffect(const SHapticEffect& effect) override {
        SDL_HapticEffect e;
        unsigned int needs = 0;
        if (!ToSDL(effect, e, needs)) return -1;
        if (!(m_uCaps & needs)) {
            // Pads that only rumble still give a felt cue for the other kinds.
            if (!(m_uCaps & SDL_HAPTIC_LEFTRIGHT)) return -1;
            SHapticEffect rumble = effect;
            rumble.eKind = EHapticKind::Rumble;
            // The weak motor runs at half: strength 8000 gives 4000, so the motors get 52428 and
            // 26214.
            rumble.iEndStrength = effect.iStrength / 2;
            // An endless effect replaced by rumble is held to 65535 ms; a description that asks
            // for Rumble itself stays endless.
            if (rumble.dwDuration == kHapticInfinite) rumble.dwDuration = 65535;
            ToSDL(rumble, e, needs);
        }
        return SDL_HapticNewEffect(m_pHaptic, &e);
    }
    // The -1 of a failed CreateEffect may be passed in: it answers false without reaching SDL.
    // kHapticInfinite equals SDL_HAPTIC_INFINITY, so iterations need no conversion.
    bool RunEffect(int effect, DWORD iterations) override {
        return effect >= 0 && SDL_HapticRunEffect(m_pHaptic, effect, iterations) == 0;
    }
    bool StopEffect(int effect) override { return effect >= 0 && SDL_HapticStopEffect(m_pHaptic, effect) == 0; }
    void DestroyEffect(int effect) override {
        if (effect >= 0) SDL_HapticDestroyEffect(m_pHaptic, effect);
    }
    bool SetAutoCenter(bool on) override {
        if (!(m_uCaps & SDL_HAPTIC_AUTOCENTER)) return false;
        return SDL_HapticSetAutocenter(m_pHaptic, on ? 100 : 0) == 0;
    }

private:
    SDL_Haptic* m_pHaptic;
    unsigned int m_uCaps;
};

// SDL counts subsystem starts, so asking SDL_WasInit first keeps repeated calls from raising the
// count.
bool EnsureHapticSubsystem() {
    return SDL_WasInit(SDL_INIT_HAPTIC) != 0 || SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
}

}  // namespace

bool JoystickHasHaptic(SDL_Joystick* joystick) {
    if (!joystick) return false;
    if (g_factory.load()) return true;
    // SDL_JoystickIsHaptic returns -1 on an error; comparing with SDL_TRUE counts that as no
    // haptic.
    return EnsureHapticSubsystem() && SDL_JoystickIsHaptic(joystick) == SDL_TRUE;
}

std::unique_ptr<IHapticDevice> OpenJoystickHaptic(SDL_Joystick* joystick) {
    if (!joystick) return nullptr;
    // One load serves both the test and the call, so a change from another thread cannot leave a
    // null here.
    if (HapticFactory factory = g_factory.load()) {
        const char* name = SDL_JoystickName(joystick);
        return factory(name ? name : "");
    }
    if (!JoystickHasHaptic(joystick)) return nullptr;
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
    if (!haptic) return nullptr;
    return std::make_unique<CSDLHaptic>(haptic);
}

void SetHapticFactory(HapticFactory factory) { g_factory = factory; }

}  // namespace platform
