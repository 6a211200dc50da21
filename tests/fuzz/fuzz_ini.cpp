// libFuzzer target: ini files read through the private-profile calls: every section, every
// key, as text, as a number and as a section list, into a small and a large buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "platform/WinIni.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("ini") + ".ini";
    if (!WriteFuzzFile(path, data, size)) return 0;
    std::vector<char> sections(65536), keys(65536), value(4096), small(5);
    GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(), static_cast<DWORD>(sections.size()), path.c_str());
    GetPrivateProfileStringA(nullptr, nullptr, "", small.data(), static_cast<DWORD>(small.size()), path.c_str());
    for (const char* s = sections.data(); *s; s += std::strlen(s) + 1) {
        GetPrivateProfileSectionA(s, keys.data(), static_cast<DWORD>(keys.size()), path.c_str());
        GetPrivateProfileSectionA(s, small.data(), static_cast<DWORD>(small.size()), path.c_str());
        GetPrivateProfileStringA(s, nullptr, "", keys.data(), static_cast<DWORD>(keys.size()), path.c_str());
        for (const char* k = keys.data(); *k; k += std::strlen(k) + 1) {
            GetPrivateProfileStringA(s, k, "def", value.data(), static_cast<DWORD>(value.size()), path.c_str());
            GetPrivateProfileStringA(s, k, "def", small.data(), static_cast<DWORD>(small.size()), path.c_str());
            GetPrivateProfileIntA(s, k, 7, path.c_str());
        }
    }
    return 0;
}
