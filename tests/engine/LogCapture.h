/*
 * Construction swaps the folder of the shared g_Log and destruction puts the old one back; both
 * clear the last message and the calling thread's trace, so neither leaks into the next test.
 * Captures that overlap must end in reverse order to restore the right folder.
 */
#pragma once
// Points the global log at a fresh temporary folder for one test and reads back its lines.
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "engine/Log.h"
#include "platform/PathResolver.h"

class LogCapture {
public:
    LogCapture() : m_dir("log") {
        m_saved = g_Log.GetFolder();
        g_Log.SetFolder(platform::ToWinPath(m_dir.Str()).c_str());
        g_Log.ForgetLastMessage();
        g_Log.ResetTrace();
    }
    ~LogCapture() {
        // This body runs before m_dir is destroyed, so the log has already left the temporary
        // folder.
        g_Log.SetFolder(m_saved.c_str());
        g_Log.ForgetLastMessage();
        g_Log.ResetTrace();
    }

    std::string Read(const char* name = "error.log") const { return testsupport::ReadFile(m_dir.Path() / name); }
    std::vector<std::string> Lines(const char* name = "error.log") const {
        std::vector<std::string> lines;
        std::string text = Read(name), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        // Keeps a last line that has no newline.
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // The error lines without their 24-character stamp.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        // A line under 24 characters stays whole, since substr past the end would throw.
        for (const auto& line : Lines()) out.push_back(line.size() >= 24 ? line.substr(24) : line);
        return out;
    }
    const testsupport::TempDir& Dir() const { return m_dir; }

private:
    testsupport::TempDir m_dir;
    std::string m_saved;
};
