// libFuzzer target: the settings a configuration file gives (the shared cfg.ini or a
// profile's own ini): the engine options, the key bindings and the record seal key.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "engine/Options.h"
#include "engine/Seal.h"
#include "game/InputConfig.h"
#include "platform/WinIni.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("settings") + ".ini";
    if (!WriteFuzzFile(path, data, size)) return 0;
    SEngineOptions options{};
    LoadConfig(options, path.c_str());
    CInputConfig bindings;
    bindings.Load(path.c_str());
    char hex[600] = {};
    GetPrivateProfileStringA("RECORDS", "SealKey", "", hex, sizeof(hex), path.c_str());
    std::vector<std::uint8_t> key;
    if (ParseSealKeyHex(hex, key) && (key.empty() || key.size() > 256)) __builtin_trap();
    return 0;
}
