#pragma once
// Errors of the platform layer. The layer sits below the game's log, so it reports through a
// sink the log installs; before that (or without a log) errors go to stderr.

namespace platform {

using ErrorSink = void (*)(const char* text);

// Null puts stderr back.
void SetErrorSink(ErrorSink sink);
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
