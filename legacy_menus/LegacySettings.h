#pragma once
// The legacy settings record: an ini file under "DATA\CONFIG\" with the section "CONFIG"
// (screen, volumes, mouse, joystick) and "INPUT" (thirteen actions, two keys each, stored by
// the key names of "Data\CONFIG\DICode.ini"). Nothing in the running game reads it.
#include <cstdint>
#include <string>

struct SInputKeys {
    static constexpr int kCount = 26;
    std::int16_t aCodes[kCount];
};

struct SGameConfig {
    std::int32_t iScreenWidth;
    std::int32_t iScreenHeight;
    std::int32_t iVisibleRadius;
    float fSoundVolume;
    float fMusicVolume;
    float fEngineVolume;
    bool bMouse;
    bool bMouseInverse;
    float fMouseSensitivity;
    bool bJoystick;
    float fForceFeedBack;
    SInputKeys Keys;
};

namespace legacy {
// The first record of the key-name table with the name (letter case ignored); 0 when none.
std::int16_t GetDIKeyCode(const char* name);
// The name of the first record with the code; null when none.
const char* GetDIKeyName(int code);
}  // namespace legacy

// base folder + "DATA\CONFIG\" + file name.
std::string LegacyConfigPath(const char* fileName);

bool ReadConfig(SGameConfig& config, const char* fileName);
void WriteConfig(const SGameConfig& config, const char* fileName);
void ReadInputConfig(SInputKeys& keys, const std::string& path);
void WriteInputConfig(const SInputKeys& keys, const std::string& path);
std::int16_t ReadInputKey(int defaultCode, const char* keyName, const std::string& path);
void WriteInputKey(int code, const char* keyName, const std::string& path);
