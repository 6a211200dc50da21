/*
 * Formats a platform error into a fixed buffer, cutting longer text, and passes it to an
 * atomically replaceable sink, or to stderr when none is set.
 */
#include "platform/PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace platform {

namespace {
std::atomic<ErrorSink> s_Sink{nullptr};
}

void SetErrorSink(ErrorSink sink) { s_Sink.store(sink); }

void LogError(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (ErrorSink sink = s_Sink.load()) sink(text);
    else std::fprintf(stderr, "%s\n", text);
}

}  // namespace platform
