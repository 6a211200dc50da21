/*
 * Sends debug text to stderr on request and reports the running program's path in Windows form.
 */
#include "platform/WinDebug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/PathResolver.h"

void OutputDebugStringA(const char* text) {
    // Read once, at the first call; changing the variable later has no effect.
    static const bool enabled = std::getenv("VELKOR_DEBUG_OUTPUT") != nullptr;
    if (enabled && text) std::fputs(text, stderr);
}

DWORD GetModuleFileNameA(void*, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    char path[4096];
    // readlink writes no terminator, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        buffer[0] = 0;
        return 0;
    }
    path[n] = 0;
    std::string win = platform::ToWinPath(path);
    DWORD len = static_cast<DWORD>(win.size());
    if (len >= size) len = size - 1;  // truncated, as Windows does
    std::memcpy(buffer, win.data(), len);
    buffer[len] = 0;
    return len;
}
