// libFuzzer target: the input layer's files from untrusted bytes: the key-name table
// ("Data\CONFIG\DICode.ini", read through the file layer below a base folder) with lookups of
// every name it kept, and a force-feedback effect file, whose effect must read back the same
// from the text it is written as.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzFile.h"
#include "engine/Input.h"
#include "resources/ResourceEngine.h"
#include "game/FFEffectFile.h"
#include "game/InputConfig.h"
#include "platform/PathResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string base = [] {
        std::string folder = FuzzFilePath("input");
        std::filesystem::create_directories(folder + "/Data/CONFIG");
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s\\", platform::ToWinPath(folder).c_str());
        return folder;
    }();
    if (!WriteFuzzFile(base + "/Data/CONFIG/DICode.ini", data, size)) return 0;

    LoadDICodes();
    const SDICode* table = GetDICodes();
    for (int i = 0; i < GetDICodeCount(); ++i) {
        if (table[i].iCode < 0 || table[i].iCode >= INPUT_KEY_COUNT) __builtin_trap();
        GetDIKeyCode(table[i].szName);
        GetDIKeyName(table[i].iCode);
    }

    platform::SHapticEffect effect;
    std::string error;
    if (ParseFFEffect(reinterpret_cast<const char*>(data), size, effect, error)) {
        std::string text = FormatFFEffect(effect);
        platform::SHapticEffect again;
        if (!ParseFFEffect(text.data(), text.size(), again, error) || FormatFFEffect(again) != text) __builtin_trap();
    }
    return 0;
}
