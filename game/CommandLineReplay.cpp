/*
 * Turns the raw command line into the path of an existing replay file, or reports that there is
 * none. The finder writes its result to the caller's string, and a separate shared string holds
 * the path for later use.
 */
#include "game/CommandLineReplay.h"

#include "platform/CodePage1251.h"
#include "platform/WinFile.h"

namespace {

bool IsFile(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Compares from the tail with Windows-1251 case folding. An empty ending never matches, so a null
// extension makes the search fail.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (end.empty() || end.size() > text.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
        const auto b = static_cast<unsigned char>(end[i]);
        if (platform::Cp1251ToUpper(a) != platform::Cp1251ToUpper(b)) return false;
    }
    return true;
}

}  // namespace

bool FindCommandLineReplay(const char* commandLine, const char* startFolder, const char* extension, std::string& path) {
    path.clear();
    std::string line = commandLine ? commandLine : "";
    while (!line.empty() && (line.front() == '"' || line.front() == ' ')) line.erase(0, 1);
    while (!line.empty() && (line.back() == '"' || line.back() == ' ')) line.pop_back();
    if (line.empty()) return false;
    std::string found;
    // The line as given wins over the start folder. If that file has the wrong extension, the
    // folder is not tried.
    if (IsFile(line)) found = line;
    else if (startFolder && *startFolder && IsFile(std::string(startFolder) + "\\" + line))
        found = std::string(startFolder) + "\\" + line;
    if (found.empty() || !EndsWithNoCase(found, extension ? extension : "")) return false;
    path = found;
    return true;
}

// One string, created on the first call; writers and readers share it by reference.
std::string& CommandLineReplayPath() {
    static std::string path;
    return path;
}
