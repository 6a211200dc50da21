/*
 * Moves the settings record to and from an ini file, one key at a time. Reading and writing share
 * the path from LegacyConfigPath and the kKeys table, so both directions agree on names and order.
 * Key bindings are stored as names and translated through the table from GetDICodes, which
 * therefore has to be filled before bindings are read or written. Numbers are stored whole:
 * volumes as hundredths and the mouse sensitivity one lower than in memory.
 */
#include "legacy_menus/LegacySettings.h"

#include <cmath>
#include <strings.h>

#include "engine/BasePath.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "platform/WinIni.h"

namespace {

struct SKeyRow {
    const char* key;
    std::int16_t def;
};
// Primary and secondary binding of each action, in the record's order.
constexpr SKeyRow kKeys[SInputKeys::kCount] = {
    {"FORWARD", 17},      {"FORWARD2", 200},    {"BACKWARD", 31},      {"BACKWARD2", 208},
    {"STRAFELEFT", 30},   {"STRAFELEFT2", 30},  {"STRAFERIGHT", 32},   {"STRAFERIGHT2", 32},
    {"JUMP", 57},         {"JUMP2", 516},       {"RIGHT", 205},        {"RIGHT2", 0},
    {"LEFT", 203},        {"LEFT2", 0},         {"SELECT", 15},        {"SELECT2", 15},
    {"ROCKET", 58},       {"ROCKET2", 259},     {"MINE", 47},          {"MINE2", 47},
    {"FIRE", 29},         {"FIRE2", 257},       {"FIREALT", 54},       {"FIREALT2", 258},
    {"BACKBROWSER", 0},   {"BACKBROWSER2", 0},
};

constexpr float kVolumeStep = 0.01f;

std::uint32_t ReadNumber(const char* key, int def, const std::string& path) {
    return GetPrivateProfileIntA("CONFIG", key, def, path.c_str());
}

void WriteNumber(const char* key, long long value, const std::string& path) {
    WritePrivateProfileStringA("CONFIG", key, std::to_string(value).c_str(), path.c_str());
}

// Volumes are written as trunc(value x 100) with the single-precision value widened first.
long long VolumeOut(float v) {
    // Fractions of a hundredth are dropped: 0.75 is written as 75 and 0.999 as 99. Infinity and
    // NaN become 0, since converting them to an integer is undefined.
    const double d = static_cast<double>(v) * 100.0;
    return std::isfinite(d) ? static_cast<long long>(std::trunc(d)) : 0;
}

long long Trunc(double d) { return std::isfinite(d) ? static_cast<long long>(std::trunc(d)) : 0; }

}  // namespace

namespace legacy {
std::int16_t GetDIKeyCode(const char* name) {
    if (!name) return 0;
    const SDICode* table = GetDICodes();
    // The table is tested in the loop condition, so a null table finds nothing and gives 0, the
    // same answer as an unknown name.
    for (int i = 0; table && i < GetDICodeCount(); ++i)
        if (strcasecmp(table[i].szName, name) == 0) return table[i].iCode;
    return 0;
}

const char* GetDIKeyName(int code) {
    const SDICode* table = GetDICodes();
    for (int i = 0; table && i < GetDICodeCount(); ++i)
        if (table[i].iCode == code) return table[i].szName;
    return nullptr;
}
}  // namespace legacy

std::string LegacyConfigPath(const char* fileName) {
    // No separator is put after the base folder, so g_szBaseFolder has to end with one. A null
    // file name gives the folder alone.
    return std::string(g_szBaseFolder) + "DATA\\CONFIG\\" + (fileName ? fileName : "");
}

std::int16_t ReadInputKey(int defaultCode, const char* keyName, const std::string& path) {
    const char* def = legacy::GetDIKeyName(defaultCode);
    char buffer[1024] = {};
    // The default goes in as a name, so a missing entry and a stored one take the same way back to
    // a code. The buffer starts zeroed and its last byte is held back, which keeps the text
    // terminated. A name that is not in the table reads as 0.
    GetPrivateProfileStringA("INPUT", keyName, def ? def : "", buffer, sizeof(buffer) - 1, path.c_str());
    return legacy::GetDIKeyCode(buffer);
}

void WriteInputKey(int code, const char* keyName, const std::string& path) {
    const char* name = legacy::GetDIKeyName(code);
    // A code without a name writes nothing, and an entry already in the file stays as it was.
    if (name) WritePrivateProfileStringA("INPUT", keyName, name, path.c_str());
}

void ReadInputConfig(SInputKeys& keys, const std::string& path) {
    for (int i = 0; i < SInputKeys::kCount; ++i) keys.aCodes[i] = ReadInputKey(kKeys[i].def, kKeys[i].key, path);
}

void WriteInputConfig(const SInputKeys& keys, const std::string& path) {
    for (int i = 0; i < SInputKeys::kCount; ++i) WriteInputKey(keys.aCodes[i], kKeys[i].key, path);
}

bool ReadConfig(SGameConfig& c, const char* fileName) {
    XTRY
    const std::string path = LegacyConfigPath(fileName);
    c.iScreenWidth = static_cast<std::int32_t>(ReadNumber("ScreenWidth", 1024, path));
    c.iScreenHeight = static_cast<std::int32_t>(ReadNumber("ScreenHeight", 768, path));
    c.iVisibleRadius = static_cast<std::int32_t>(ReadNumber("VisibleRadius", 0, path));
    c.fSoundVolume = static_cast<float>(ReadNumber("SoundVolume", 0, path)) * kVolumeStep;
    c.fMusicVolume = static_cast<float>(ReadNumber("MusicVolume", 0, path)) * kVolumeStep;
    c.fEngineVolume = static_cast<float>(ReadNumber("EngineVolume", 0, path)) * kVolumeStep;
    // Exactly 1 counts as on; a stored 2 reads as off.
    c.bMouse = ReadNumber("Mouse", 1, path) == 1;
    c.bMouseInverse = ReadNumber("MouseInverse", 0, path) == 1;
    // Stored 5 becomes 6.0 here, and WriteConfig takes the 1 off again.
    c.fMouseSensitivity = static_cast<float>(ReadNumber("MouseSensitivity", 5, path)) + 1.0f;
    c.bJoystick = ReadNumber("Joystick", 0, path) == 1;
    c.fForceFeedBack = static_cast<float>(ReadNumber("ForceFeedBack", 0, path));
    ReadInputConfig(c.Keys, path);
    return true;
    XCATCH("ReadConfig")
}

void WriteConfig(const SGameConfig& c, const char* fileName) {
    XTRY
    const std::string path = LegacyConfigPath(fileName);
    WriteNumber("ScreenWidth", c.iScreenWidth, path);
    WriteNumber("ScreenHeight", c.iScreenHeight, path);
    WriteNumber("VisibleRadius", c.iVisibleRadius, path);
    WriteNumber("SoundVolume", VolumeOut(c.fSoundVolume), path);
    WriteNumber("MusicVolume", VolumeOut(c.fMusicVolume), path);
    WriteNumber("EngineVolume", VolumeOut(c.fEngineVolume), path);
    WriteNumber("Mouse", c.bMouse ? 1 : 0, path);
    WriteNumber("MouseInverse", c.bMouseInverse ? 1 : 0, path);
    // Truncated after the subtraction, so 6.7 is written as 5 and comes back as 6.0.
    WriteNumber("MouseSensitivity", Trunc(static_cast<double>(c.fMouseSensitivity) - 1.0), path);
    WriteNumber("Joystick", c.bJoystick ? 1 : 0, path);
    WriteNumber("ForceFeedBack", Trunc(c.fForceFeedBack), path);
    WriteInputConfig(c.Keys, path);
    XCATCH("WriteConfig")
}
