// libFuzzer target: the registry store file, loaded and asked for the game's keys and values
// of every type into buffers of several sizes.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "platform/WinError.h"
#include "platform/WinRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("reg") + ".ini";
    if (!WriteFuzzFile(path, data, size)) return 0;
    platform::SetRegistryFile(path);  // forgets what was loaded: the next call reads the file
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const char* sub : {"Software\\Velkor\\Game", "Software\\Velkor", "SOFTWARE\\VELKOR\\GAME", ""}) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(root, sub, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            for (const char* name : {"Path", "Count", "Blob", "", "x"}) {
                BYTE buffer[64];
                for (DWORD room : {DWORD{0}, DWORD{1}, DWORD{4}, DWORD{sizeof(buffer)}}) {
                    DWORD type = 0, got = room;
                    RegQueryValueExA(key, name, nullptr, &type, room ? buffer : nullptr, &got);
                }
            }
            RegCloseKey(key);
        }
    }
    return 0;
}
