#pragma once
// The readers under test open files by path: each input goes to one file per process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/Log.h"

inline std::string FuzzFilePath(const char* tag) {
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir && *dir ? dir : "/tmp";
    // The log goes next to the inputs instead of beside the program.
    g_Log.SetFolder(base.c_str());
    return base + "/velkor-fuzz-" + tag + "-" + std::to_string(getpid());
}

inline bool WriteFuzzFile(const std::string& path, const std::uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
