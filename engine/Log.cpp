/*
 * Appends log lines to files and collects the names of the methods an exception passes through.
 * Formatted messages and ready text both end in one writer that runs under the lock, drops a line
 * equal to the remembered last one, chooses the file and appends. The trace is kept apart in a
 * buffer per thread until a flush sends it through the same writer as a stamped line. The
 * constructor sets the folder to that of the running program and routes the platform layer's
 * errors into the global log.
 */
#include "engine/Log.h"

#include <cstdio>
#include <cstring>

#include "platform/PathResolver.h"
#include "platform/PlatformLog.h"
#include "platform/WinDebug.h"
#include "platform/WinTime.h"

CLog g_Log;

namespace {

const char kTraceStart[] = "EXEPTION:";

struct STrace {
    char text[2048];
    STrace() { std::strcpy(text, kTraceStart); }
};

STrace& ThreadTrace() {
    thread_local STrace trace;
    return trace;
}

// The result is cut to size - 1 characters and is always terminated; a null source gives an empty
// text.
void CopyText(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

}  // namespace

CLog::CLog() {
    m_szFolder[0] = m_szDebugPath[0] = m_szErrorPath[0] = m_szLastMessage[0] = 0;
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    platform::SetErrorSink([](const char* text) { g_Log.Error("%s", text); });
    char module[260];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof(module));
    if (n > 0) {
        char* cut = std::strrchr(module, '\\');
        // Cutting behind the last backslash turns "C:\game\app.exe" into "C:\game\".
        if (cut) cut[1] = 0;
        else module[0] = 0;
        SetFolder(module);
    }
}

void CLog::SetFolder(const char* folder) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CopyText(m_szFolder, sizeof(m_szFolder), folder);
    size_t len = std::strlen(m_szFolder);
    if (len > 0 && m_szFolder[len - 1] != '\\' && len + 1 < sizeof(m_szFolder)) {
        m_szFolder[len] = '\\';
        m_szFolder[len + 1] = 0;
    }
    std::snprintf(m_szDebugPath, sizeof(m_szDebugPath), "%sdebug.log", m_szFolder);
    std::snprintf(m_szErrorPath, sizeof(m_szErrorPath), "%serror.log", m_szFolder);
}

void CLog::WriteFormatted(const char* fileName, bool stamp, bool forget, const char* format, va_list args) {
    // Longer messages are cut to the 2047 characters the buffer holds.
    char buffer[kMaxText + 1];
    if (std::vsnprintf(buffer, sizeof(buffer), format ? format : "", args) < 0) buffer[0] = 0;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    WriteLineLocked(fileName, buffer, stamp);
    // Debug and WriteTo forget their line, so the same debug line twice in a row is written twice,
    // while Error keeps it and a repeated error is written once.
    if (forget) m_szLastMessage[0] = 0;
}

void CLog::Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteFormatted(nullptr, true, false, format, args);
    va_end(args);
}

void CLog::Debug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteFormatted(nullptr, false, true, format, args);
    va_end(args);
}

void CLog::WriteTo(bool stamp, const char* fileName, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Null would select the standard log files in the writer, so a missing name becomes an empty
    // one.
    WriteFormatted(fileName ? fileName : "", stamp, true, format, args);
    va_end(args);
}

void CLog::WriteLine(const char* fileName, const char* text, bool stamp) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    WriteLineLocked(fileName, text, stamp);
}

void CLog::WriteLineLocked(const char* fileName, const char* text, bool stamp) {
    if (!text) text = "";
    // The memory is also empty after a forget, so an empty text is skipped then.
    if (std::strcmp(text, m_szLastMessage) == 0) return;
    CopyText(m_szLastMessage, sizeof(m_szLastMessage), text);

    char path[600];
    if (fileName) {
        std::snprintf(path, sizeof(path), "%s%s", m_szFolder, fileName);
    } else {
        OutputDebugStringA(text);
        OutputDebugStringA("\n");
        char* target = stamp ? m_szErrorPath : m_szDebugPath;
        // The path is empty only if the constructor got no program path and no folder was set
        // since.
        if (target[0] == 0) std::strcpy(target, stamp ? "C:\\error.log" : "C:\\debug.log");
        CopyText(path, sizeof(path), target);
    }

    // The file is opened and closed for each line, so a line already written is not lost in a
    // buffer if the program crashes next.
    std::FILE* f = platform::OpenFile(path, "at");
    if (!f) return;
    if (stamp) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        std::fprintf(f, "%2d-%2d-%4d %2d:%2d:%2d:%3d ", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond,
                     t.wMilliseconds);
    }
    std::fputs(text, f);
    std::fputs("\n", f);
    std::fclose(f);
}

// Inner handlers run first, so the names read from the throw outward: B called by A gives
// "EXEPTION:->B->A".
void CLog::AddTrace(const char* name) {
    if (!name) name = "";
    char* trace = ThreadTrace().text;
    size_t len = std::strlen(trace);
    size_t add = std::strlen(name) + (len > 0 ? 2 : 0);
    // The sum counts the arrow and the terminator. A trace that would outgrow its buffer is
    // replaced by a short mark, and the names so far are lost.
    if (len + add + 1 > sizeof(STrace::text)) {
        std::strcpy(trace, "...->");
        return;
    }
    if (len > 0) std::strcat(trace, "->");
    std::strcat(trace, name);
}

// Belongs where an exception ends; without the reset its names would stand in front of the next
// one's.
void CLog::FlushTrace() {
    WriteLine(nullptr, ThreadTrace().text, true);
    ResetTrace();
}

void CLog::ResetTrace() { std::strcpy(ThreadTrace().text, kTraceStart); }

const char* CLog::GetTrace() const { return ThreadTrace().text; }

void CLog::ForgetLastMessage() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_szLastMessage[0] = 0;
}
