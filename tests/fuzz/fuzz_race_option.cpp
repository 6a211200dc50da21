// libFuzzer target: velkor-race's --option text: parsed, and when accepted put on an ini file
// as an override, which every read of the key must then answer with the value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFile.h"
#include "platform/WinIni.h"
#include "tools/lib/RaceOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("race_option") + ".ini";
    const std::string text(reinterpret_cast<const char*>(data), size);
    racetool::SIniOption option;
    std::string error;
    if (!racetool::ParseIniOption(text, option, error)) return 0;
    SetPrivateProfileOverride(path.c_str(), option.section.c_str(), option.key.c_str(), option.value.c_str());
    char value[64] = {};
    GetPrivateProfileStringA(option.section.c_str(), option.key.c_str(), "", value, sizeof(value), path.c_str());
    if (option.value != value) std::abort();
    GetPrivateProfileIntA(option.section.c_str(), option.key.c_str(), -1, path.c_str());
    ClearPrivateProfileOverrides();
    return 0;
}
