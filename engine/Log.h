#pragma once
// The one global log: error.log (stamped lines) and debug.log in the program's folder, and
// the exception call trace that catch-all handlers build while an exception passes outward.
#include <cstdarg>
#include <mutex>

class CLog {
public:
    CLog();
    ~CLog() {}

    // Folder the log files live in; a backslash is appended unless empty or present.
    void SetFolder(const char* folder);
    const char* GetFolder() const { return m_szFolder; }

    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteTo(bool stamp, const char* fileName, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void WriteLine(const char* fileName, const char* text, bool stamp);

    // The trace belongs to the calling thread, so that a loader thread's failure never
    // mixes its names into the main thread's trace.
    void AddTrace(const char* name);
    void FlushTrace();
    void ResetTrace();
    const char* GetTrace() const;

    // Forgets the last message (tests start from a clean log).
    void ForgetLastMessage();

    static constexpr int kMaxText = 2047;

private:
    void WriteLineLocked(const char* fileName, const char* text, bool stamp);
    // Formats the message and writes it; forget empties the last message afterwards.
    void WriteFormatted(const char* fileName, bool stamp, bool forget, const char* format, va_list args);

    mutable std::recursive_mutex m_lock;
    char m_szFolder[260];
    // Room for the longest folder and the file name.
    char m_szDebugPath[260 + 16];
    char m_szErrorPath[260 + 16];
    char m_szLastMessage[2048];
};

extern CLog g_Log;

// The catch-all handler of every non-trivial method body:
//     XTRY
//         ...
//     XCATCH("CClass::Method")
// adds the name to the calling thread's trace and passes the exception on.
#define XTRY try {
#define XCATCH(name)               \
    }                              \
    catch (...) {                  \
        g_Log.AddTrace(name);      \
        throw;                     \
    }
// The same for a destructor, which cannot pass an exception on (it would end the program):
// the trace is written to the log and the exception ends there.
#define XCATCH_END(name)           \
    }                              \
    catch (...) {                  \
        g_Log.AddTrace(name);      \
        g_Log.FlushTrace();        \
    }
