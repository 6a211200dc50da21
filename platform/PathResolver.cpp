#include "platform/PathResolver.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform {
namespace {

bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Picks the entry of `dir` matching `name`: the exact spelling when it exists, else the
// alphabetically first case-insensitive match, so the choice never depends on readdir order.
std::string MatchComponent(const std::string& dir, const std::string& name) {
    std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    struct stat st;
    if (lstat(probe.c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (EqualNoCaseAscii(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    closedir(d);
    return best.empty() ? name : best;
}

}  // namespace

std::string ResolvePath(std::string_view winPath) {
    std::string_view p = winPath;
    bool absolute = false;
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
        if (comp != "." && comp != "..") {
            while (!comp.empty() && (comp.back() == ' ' || comp.back() == '.')) comp.pop_back();
        }
        if (!comp.empty() && comp != ".") parts.push_back(comp);
        i = j + 1;
    }

    std::string out = absolute ? "/" : "";
    for (const std::string& comp : parts) {
        std::string matched = comp == ".." ? comp : MatchComponent(out, comp);
        if (out.empty()) out = matched;
        else if (out == "/") out += matched;
        else out += "/" + matched;
    }
    if (out.empty()) out = ".";
    return out;
}

std::string ToWinPath(std::string_view linuxPath) {
    std::string out(linuxPath);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::FILE* OpenFile(std::string_view winPath, const char* mode) {
    return std::fopen(ResolvePath(winPath).c_str(), mode);
}

}  // namespace platform
