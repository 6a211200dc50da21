/*
 * Converts force-feedback effects between their text form and SHapticEffect. The parser walks the
 * buffer line by line, splits each line at '=', finds the key in a name table and stores the
 * range-checked value in a local effect. The caller's effect is replaced only after the whole text
 * has passed. The formatter writes the same keys from the same tables, so a change to a key or
 * kind name affects both directions.
 */
#include "game/FFEffectFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using platform::EHapticKind;
using platform::SHapticEffect;

namespace {

// Indexed by the numeric value of EHapticKind, and the parser casts the index back to the enum, so
// the order here must follow the enum.
const char* const kKindNames[platform::kHapticKindCount] = {
    "Constant", "Sine", "Square", "Triangle", "SawtoothUp", "SawtoothDown", "Ramp", "Spring", "Damper", "Rumble",
};

// The order must match kKeyNames, because the index found there is used as the EKey value in the
// switch.
enum EKey { kKind, kStrength, kEndStrength, kDuration, kPeriod, kDirection, kAttackLevel, kAttackTime, kFadeLevel, kFadeTime, kKeyCount };

const char* const kKeyNames[kKeyCount] = {
    "Kind", "Strength", "EndStrength", "Duration", "Period", "Direction", "AttackLevel", "AttackTime", "FadeLevel", "FadeTime",
};

// '\r' is dropped at the end only, which lets lines ending in CR LF parse like those ending in LF.
std::string Trim(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    return std::string(begin, end);
}

bool ParseNumber(const std::string& text, long low, long high, long& out) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise
    // reject a good number. The stop check refuses trailing text: "80x" stops at 'x' and fails.
    // out is written only on success.
    errno = 0;
    char* stop = nullptr;
    long v = std::strtol(text.c_str(), &stop, 10);
    if (errno != 0 || *stop != 0 || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

const char* FFEffectKindName(EHapticKind kind) {
    int k = static_cast<int>(kind);
    return k >= 0 && k < platform::kHapticKindCount ? kKindNames[k] : nullptr;
}

bool ParseFFEffect(const char* text, std::size_t size, SHapticEffect& effect, std::string& error) {
    error.clear();
    // Null text is treated as an empty file and ends in the "no Kind" error.
    if (!text) size = 0;
    if (size > kMaxFFEffectFile) {
        error = "file larger than " + std::to_string(kMaxFFEffectFile) + " bytes";
        return false;
    }
    // Keys missing from the text keep the values this object starts with.
    SHapticEffect e;
    bool seen[kKeyCount] = {};
    const char* p = text;
    const char* end = text + size;
    int lineNo = 0;
    // Reads lineNo by reference, so the message carries the current line, and returns false so
    // that callers can return it directly.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (p < end) {
        // The search is bounded by end because the text need not be zero-terminated; a last line
        // without a newline runs up to end.
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol) eol = end;
        ++lineNo;
        std::string line = Trim(p, eol);
        p = eol < end ? eol + 1 : end;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // The comparisons and strtol below work on C strings and would stop at a zero byte, so
        // "Kind" followed by a zero and more text would pass as "Kind".
        if (line.find('\0') != std::string::npos) return fail("a zero byte");
        // The first '=' splits the line, and any later one belongs to the value. Comments need a
        // line of their own: "Period=100 ; x" fails, as the number stops at the space.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("no '=' in \"" + line.substr(0, 40) + "\"");
        std::string key = Trim(line.data(), line.data() + eq);
        std::string value = Trim(line.data() + eq + 1, line.data() + line.size());
        int k = 0;
        while (k < kKeyCount && strcasecmp(key.c_str(), kKeyNames[k]) != 0) ++k;
        if (k == kKeyCount) return fail("unknown key \"" + key.substr(0, 40) + "\"");
        if (seen[k]) return fail("key " + std::string(kKeyNames[k]) + " given twice");
        seen[k] = true;

        long v = 0;
        // Built before the switch for use by the numeric cases. It also reports values that are
        // not numbers, such as "abc".
        const std::string range = std::string(kKeyNames[k]) + " out of range: \"" + value.substr(0, 40) + "\"";
        switch (k) {
        case kKind: {
            int kind = 0;
            while (kind < platform::kHapticKindCount && strcasecmp(value.c_str(), kKindNames[kind]) != 0) ++kind;
            if (kind == platform::kHapticKindCount) return fail("unknown kind \"" + value.substr(0, 40) + "\"");
            e.eKind = static_cast<EHapticKind>(kind);
            break;
        }
        case kStrength:
            if (!ParseNumber(value, -platform::kHapticMaxStrength, platform::kHapticMaxStrength, v)) return fail(range);
            e.iStrength = static_cast<int>(v);
            break;
        case kEndStrength:
            if (!ParseNumber(value, -platform::kHapticMaxStrength, platform::kHapticMaxStrength, v)) return fail(range);
            e.iEndStrength = static_cast<int>(v);
            break;
        case kDuration:
            // The word is tested before the number, since ParseNumber would refuse it.
            if (strcasecmp(value.c_str(), "Infinite") == 0) {
                e.dwDuration = platform::kHapticInfinite;
                break;
            }
            if (!ParseNumber(value, 0, 3600000, v)) return fail(range);
            e.dwDuration = static_cast<DWORD>(v);
            break;
        case kPeriod:
            if (!ParseNumber(value, 1, 65535, v)) return fail(range);
            e.dwPeriod = static_cast<DWORD>(v);
            break;
        case kDirection:
            if (!ParseNumber(value, 0, 35999, v)) return fail(range);
            e.iDirection = static_cast<int>(v);
            break;
        // Both levels share one range, without negative values, and k selects the envelope field
        // to write.
        case kAttackLevel:
        case kFadeLevel:
            if (!ParseNumber(value, 0, platform::kHapticMaxStrength, v)) return fail(range);
            (k == kAttackLevel ? e.envelope.iAttackLevel : e.envelope.iFadeLevel) = static_cast<int>(v);
            break;
        case kAttackTime:
        case kFadeTime:
            if (!ParseNumber(value, 0, 65535, v)) return fail(range);
            (k == kAttackTime ? e.envelope.dwAttackTime : e.envelope.dwFadeTime) = static_cast<DWORD>(v);
            break;
        default:
            break;
        }
    }
    // This concerns the whole text, so the message has no line number.
    if (!seen[kKind]) {
        error = "no Kind";
        return false;
    }
    effect = e;
    return true;
}

std::string FormatFFEffect(const SHapticEffect& e, const char* comment) {
    std::string out;
    if (comment && *comment) out += std::string("; ") + comment + "\r\n";
    const char* kind = FFEffectKindName(e.eKind);
    // A kind outside the table is written as the first name, "Constant", so the required key is
    // present.
    out += std::string("Kind=") + (kind ? kind : kKindNames[0]) + "\r\n";
    auto line = [&out](const char* key, long value) { out += std::string(key) + "=" + std::to_string(value) + "\r\n"; };
    line("Strength", e.iStrength);
    line("EndStrength", e.iEndStrength);
    // Infinite has to be written as a word, because the parser accepts numbers only up to 3600000.
    if (e.dwDuration == platform::kHapticInfinite) out += "Duration=Infinite\r\n";
    else line("Duration", static_cast<long>(e.dwDuration));
    line("Period", static_cast<long>(e.dwPeriod));
    line("Direction", e.iDirection);
    line("AttackLevel", e.envelope.iAttackLevel);
    line("AttackTime", static_cast<long>(e.envelope.dwAttackTime));
    line("FadeLevel", e.envelope.iFadeLevel);
    line("FadeTime", static_cast<long>(e.envelope.dwFadeTime));
    return out;
}
