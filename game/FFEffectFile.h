#pragma once
// Force-feedback effect files: small text files, one "Key=Value" per line, that describe one
// effect for the joystick's force feedback. Blank lines and lines starting with ';' or '#'
// are ignored; keys match without case; every key may appear once.
//
//     ; a short, strong jolt
//     Kind=Constant
//     Strength=8000
//     Duration=150
//     FadeTime=100
//
// Keys (only Kind is required; the others default as shown):
//     Kind         Constant, Sine, Square, Triangle, SawtoothUp, SawtoothDown, Ramp, Spring,
//                  Damper or Rumble
//     Strength     -10000..10000 (10000 full force; a ramp's start, a rumble's strong motor) [10000]
//     EndStrength  -10000..10000 (a ramp's end, a rumble's weak motor)                    [0]
//     Duration     milliseconds 0..3600000, or Infinite (until stopped)                   [500]
//     Period       milliseconds 1..65535 of the periodic kinds                            [100]
//     Direction    hundredths of a degree 0..35999, 0 pushing the stick away              [0]
//     AttackLevel, FadeLevel   0..10000, the strength at the start and at the end         [0]
//     AttackTime, FadeTime     milliseconds 0..65535 of the envelope's start and end      [0]
#include <cstddef>
#include <string>

#include "platform/Haptic.h"

// The file extension the sample data uses.
constexpr const char* kFFEffectExtension = ".ffe";
// Effect files larger than this are refused.
constexpr std::size_t kMaxFFEffectFile = 64 * 1024;

// False with the reason in error (the line number first) for text that is not an effect file.
bool ParseFFEffect(const char* text, std::size_t size, platform::SHapticEffect& effect, std::string& error);
// The text of an effect, every key written, which ParseFFEffect reads back unchanged.
std::string FormatFFEffect(const platform::SHapticEffect& effect, const char* comment = nullptr);
// The name of a kind in effect files ("Sine"); null for a value outside the kinds.
const char* FFEffectKindName(platform::EHapticKind kind);
