/*
 * Turns Windows-style paths into names that exist on a case-sensitive Linux file system, and Linux
 * names back into code page 1251. ResolvePath splits the path, settles dots and drive letters on
 * the text alone, and only then matches each component against the disk from the top down.
 * OpenFile opens whatever ResolvePath returns. IsSafeRelativeName stands apart: it judges a name
 * by its characters and does not touch the disk.
 */
#include "platform/PathResolver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/CodePage1251.h"
#include "platform/WinFile.h"

namespace platform {
namespace {

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte tell how many bytes follow: 0xD0 >> 5 is 6, so one. A
        // stray continuation byte gives -1 and fails.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || (extra == 1 && c < 0xC2)) return false;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Names compare in code page 1251 without case, so Cyrillic names match in any case too.
std::string FoldName(std::string_view name) { return Cp1251Lower(LinuxNameToWin(name)); }

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Plain ASCII names skip the code page conversion, which matters as this runs for each entry
    // of a folder.
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        }
        return true;
    }
    return FoldName(a) == FoldName(b);
}

// Picks the entry of `dir` matching `name`: the exact spelling when it exists, else the
// alphabetically first case-insensitive match, so the choice never depends on readdir order.
std::string MatchComponent(const std::string& dir, const std::string& name) {
    std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    struct stat st;
    // lstat rather than stat, so a symbolic link whose target is missing still counts as an exact
    // match.
    if (lstat(probe.c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (EqualNoCase(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    closedir(d);
    // Without a match the name keeps the spelling asked for, which lets a new file be created
    // under it.
    return best.empty() ? name : best;
}

}  // namespace

std::string ResolvePath(std::string_view winPath) {
    std::string_view p = winPath;
    bool absolute = false;
    // The drive letter is dropped and the rest taken from the root: "C:\Data" becomes "/Data", and
    // so does "C:Data".
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        p.remove_prefix(2);
        absolute = true;
    }
    if (!p.empty() && (p[0] == '\\' || p[0] == '/')) absolute = true;

    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = i;
        while (j < p.size() && p[j] != '\\' && p[j] != '/') ++j;
        std::string comp(p.substr(i, j - i));
        // Trailing spaces and dots go, as Windows ignores them: "cfg.ini. " becomes "cfg.ini", and
        // "..." becomes empty and is skipped.
        if (comp != "." && comp != "..") {
            while (!comp.empty() && (comp.back() == ' ' || comp.back() == '.')) comp.pop_back();
        }
        // ".." removes the component before it, as Windows normalises paths before using them
        // (so "Data\Missing\..\cfg.ini" works although "Missing" does not exist); above the
        // root it stays at the root, and a relative path keeps leading "..".
        if (comp == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(comp);
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(WinNameToLinux(comp));
        }
        i = j + 1;
    }

    std::string out = absolute ? "/" : "";
    for (const std::string& comp : parts) {
        // Each component is looked up in the folder already matched, so "DATA\CFG.INI" first finds
        // "Data" and then searches inside it.
        std::string matched = comp == ".." ? comp : MatchComponent(out, comp);
        if (out.empty()) out = matched;
        else if (out == "/") out += matched;
        else out += "/" + matched;
    }
    // Reached for an empty path and for a relative one that cancels out, such as "a\..".
    if (out.empty()) return ".";  // (an assignment here trips gcc 12's -Wrestrict)
    return out;
}

std::string WinNameToLinux(std::string_view name) {
    // Bytes that already form valid UTF-8 are kept, so converting a name twice does no harm.
    if (IsAscii(name) || IsValidUtf8(name)) return std::string(name);
    return Cp1251ToUtf8(name);
}

std::string LinuxNameToWin(std::string_view name) {
    if (IsAscii(name)) return std::string(name);
    bool lossy = false;
    std::string win = Utf8ToCp1251(name, &lossy);
    // A name that code page 1251 cannot hold is returned unchanged, not with characters lost.
    return lossy ? std::string(name) : win;
}

std::string ToWinPath(std::string_view linuxPath) {
    std::string out = LinuxNameToWin(linuxPath);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::FILE* OpenFile(std::string_view winPath, const char* mode) {
    // Only pure read modes take the reading helper; "r+", "w" and "a" go to fopen.
    if (mode && mode[0] == 'r' && !std::strchr(mode, '+')) return OpenLinuxFileForReading(ResolvePath(winPath));
    return std::fopen(ResolvePath(winPath).c_str(), mode);
}

}  // namespace platform

namespace platform {

// Refuses rooted names, any colon, control characters and components made only of dots and spaces:
// "a\..\b" fails, while "a..b" passes.
bool IsSafeRelativeName(const char* name) {
    if (!name || !*name) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (std::strchr(name, ':')) return false;
    const char* p = name;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        bool onlyDots = end > p;
        for (const char* q = p; q < end; ++q)
            if (*q != '.' && *q != ' ') onlyDots = false;
        if (onlyDots) return false;
        for (const char* q = p; q < end; ++q)
            if (static_cast<unsigned char>(*q) < 32) return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

}  // namespace platform
