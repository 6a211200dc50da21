/*
 * Turns the text of a command-line option into a section, key and value, and lays such triples
 * over the ini file in memory. ParseIniOption does all the checking: form, names, characters, then
 * the range table for the keys listed there. ApplyIniOptions checks nothing, so it should be given
 * only options that parsed.
 */
#include "tools/lib/RaceOptions.h"

#include <cerrno>
#include <cstdlib>

#include "engine/BasePath.h"
#include "engine/Options.h"
#include "platform/WinIni.h"

namespace racetool {

namespace {

// Keys the game reads as numbers, with the values it can use (the options screen's ranges).
struct SOptionRange {
    const char* section;
    const char* key;
    // Both ends are allowed values.
    long lo, hi;
};
constexpr SOptionRange kOptionRanges[] = {
    {"CONFIG", "Bloom", 0, 1},
    {"CONFIG", "MotionBlur", 0, 1},
    {"CONFIG", "HeatEffect", 0, 1},
    {"CONFIG", "Reflection", 0, 2},
    {"CONFIG", "ScreenAA", 0, 8},
    {"CONFIG", "MotionBlurMultiplier", 0, 10000},
    {"CONFIG", "MotionBlurMaxPixels", 0, 1024},
    {"CONFIG", "MotionMinSpeed", 0, 100000},
    {"CONFIG", "ScreenWidth", 320, 8192},
    {"CONFIG", "ScreenHeight", 200, 8192},
    {"CONFIG", "DrawMap", 0, 1},
    {"CONFIG", "DrawEnemyList", 0, 1},
    {"CONFIG", "DrawEnemyStatus", 0, 1},
    {"CONFIG", "DrawArrow", 0, 1},
    {"CONFIG", "ForsageStartPercent", -1, 100},
    {"CONFIG", "CockpitMechStyle", 0, 1},
    {"DEVELOP", "ShowFPS", 0, 1},
    {"DEVELOP", "ShowObjInfo", 0, 1},
};

// Folds only the letters a to z, whatever the locale, so "screenwidth" finds "ScreenWidth". Both
// strings must end together; a mere prefix is no match.
bool OptionNameEquals(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

bool IsOptionName(const std::string& s) {
    if (s.empty() || s.size() > 31) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

// Splits at the first ':' and the first '=': "CONFIG:Bloom=1" has them at 6 and 12, so the key is
// the 5 characters from 7. Further ones belong to the value. The parts are stored before they are
// checked, so out is not to be used after false.
bool ParseIniOption(const std::string& text, SIniOption& out, std::string& error) {
    const std::size_t colon = text.find(':'), equals = text.find('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
        error = "not SECTION:KEY=VALUE";
        return false;
    }
    out.section = text.substr(0, colon);
    out.key = text.substr(colon + 1, equals - colon - 1);
    out.value = text.substr(equals + 1);
    if (!IsOptionName(out.section) || !IsOptionName(out.key)) {
        error = "section and key are letters, digits and '_' (31 at most)";
        return false;
    }
    if (out.value.size() > 31) {
        error = "the value is longer than 31 characters";
        return false;
    }
    if (!out.value.empty() && (out.value.front() == ' ' || out.value.back() == ' ')) {
        error = "the value starts or ends with a blank (the ini file would drop it)";
        return false;
    }
    for (char c : out.value)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E || c == ';') {
            error = "the value holds a character an ini line cannot keep";
            return false;
        }
    // A key that is not in the table passes with its value as text. For a listed one strtol must
    // use up the whole value: "8x" stops at the x. The empty value needs its own test, since
    // strtol returns 0 for it with end already at the terminator.
    for (const SOptionRange& r : kOptionRanges) {
        if (!OptionNameEquals(out.section, r.section) || !OptionNameEquals(out.key, r.key)) continue;
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(out.value.c_str(), &end, 10);
        if (out.value.empty() || errno != 0 || *end != '\0' || v < r.lo || v > r.hi) {
            error = out.key + " takes an integer " + std::to_string(r.lo) + ".." + std::to_string(r.hi);
            return false;
        }
    }
    return true;
}

void ApplyIniOptions(const std::vector<SIniOption>& options) {
    const std::string ini = MakeBasePath(kConfigFile);
    for (const SIniOption& o : options)
        SetPrivateProfileOverride(ini.c_str(), o.section.c_str(), o.key.c_str(), o.value.c_str());
}

}  // namespace racetool
