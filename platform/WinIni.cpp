/*
 * Reads and writes ini files through the Windows private profile calls, keeping each parsed file
 * in memory. A call takes the lock, gets the file's lines from the cache or from disk, and finds
 * the section and then the key by name without regard to case. A write edits those lines in place
 * and then saves the whole file, so comments, blank lines and unknown lines survive. Overrides are
 * kept apart from the files and win when a single value is looked up; lists of names and whole
 * sections come from the file alone. The cache, the overrides and references into either may be
 * used only while the lock is held.
 */
#include "platform/WinIni.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "platform/CodePage1251.h"
#include "platform/PathResolver.h"
#include "platform/PlatformLog.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

namespace {

// Reads and writes of ini files are serialised, so two threads updating one file never lose
// each other's change.
std::recursive_mutex g_iniLock;

// Save writes only text; name and value are what the parser took from it. To change a line,
// replace it whole through ParseLine so that the three stay in step.
struct SLine {
    std::string text;  // without its line end
    enum class EKind { Blank, Comment, Section, Key, Other } kind = EKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed (quotes still on)
};

struct SIniFile {
    bool exists = false;
    // A new file, which has no lines to judge by, gets Windows line ends.
    bool crlf = true;
    bool bom = false;
    std::vector<SLine> lines;
};

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Compares byte by byte in code page 1251, so Cyrillic names match in either case too. The cast to
// unsigned keeps bytes above 127 from turning negative.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (platform::Cp1251ToLower(static_cast<unsigned char>(a[i])) != platform::Cp1251ToLower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Classifies one line by its first character after trimming, while the untrimmed text is kept for
// saving.
SLine ParseLine(std::string text) {
    SLine line;
    std::string t = Trim(text);
    line.text = std::move(text);
    if (t.empty()) {
        line.kind = SLine::EKind::Blank;
    } else if (t[0] == ';') {
        line.kind = SLine::EKind::Comment;
    } else if (t[0] == '[') {
        line.kind = SLine::EKind::Section;
        std::size_t close = t.find(']');
        // Text after the closing bracket is ignored, and a header without one takes the rest of
        // the line as its name: both "[ a ] x" and "[a" give "a".
        line.name = Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        std::size_t eq = t.find('=');
        line.kind = SLine::EKind::Key;
        // Without an equals sign eq is npos, so the whole line becomes the key name and the value
        // stays empty.
        line.name = Trim(std::string_view(t).substr(0, eq));
        if (eq != std::string::npos) line.value = Trim(std::string_view(t).substr(eq + 1));
        // A line such as "=5" has no name to search for; it is kept as text only.
        if (line.name.empty()) line.kind = SLine::EKind::Other;
    }
    return line;
}

// Far above any settings file; an endless input (a device) stops here.
constexpr std::size_t kMaxIniBytes = 16u << 20;

// A null f gives a file marked as missing with no lines. Otherwise the input is read whole and
// then split.
SIniFile Parse(std::FILE* f, const std::string& path) {
    SIniFile ini;
    if (!f) return ini;
    ini.exists = true;
    std::string data;
    char buf[16384];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        if (data.size() + n > kMaxIniBytes) {
            platform::LogError("%s is larger than %zu bytes: read as empty", path.c_str(), kMaxIniBytes);
            return ini;
        }
        data.append(buf, n);
    }
    // The mark is taken off so that a section header on the first line is still recognised, and
    // remembered so that Save can put it back.
    if (data.size() >= 3 && std::memcmp(data.data(), "\xEF\xBB\xBF", 3) == 0) {
        ini.bom = true;
        data.erase(0, 3);
    }
    // A single CRLF marks the whole file as CRLF, as does having no line end at all. A file with
    // mixed ends therefore becomes uniform at its next save.
    ini.crlf = data.find("\r\n") != std::string::npos || data.find('\n') == std::string::npos;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        std::size_t stop = end == std::string::npos ? data.size() : end;
        std::size_t textEnd = stop;
        if (textEnd > start && data[textEnd - 1] == '\r') --textEnd;
        ini.lines.push_back(ParseLine(data.substr(start, textEnd - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return ini;
}

// What tells one state of a file from another without reading it.
struct SStamp {
    bool exists = false;
    dev_t dev = 0;
    // A file replaced by renaming another over it gets a different inode, even if size and times
    // happen to agree.
    ino_t ino = 0;
    off_t size = 0;
    // The change time also moves when a program sets the modification time back, which would
    // otherwise hide an edit.
    timespec mtime{}, ctime{};
    bool operator==(const SStamp& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// Anything that is missing or is not a regular file gives the default stamp, with exists false.
SStamp StampOf(const std::string& linuxPath) {
    SStamp stamp;
    struct stat st;
    if (stat(linuxPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    stamp.ctime = st.st_ctim;
    return stamp;
}

// Each file is parsed once and served from memory until it changes on disk (another
// process, an editor); the calls here write through.
struct SCached {
    SStamp stamp;
    SIniFile ini;
    // File times tick coarsely: a file changed within a tick of its reading may change again
    // without a new stamp, so such a copy is read again until the file is older than that.
    bool racy = true;
};

constexpr long long kRacyNanoseconds = 100000000;  // well above the file system's time step

bool IsRacy(const SStamp& stamp) {
    // A missing file has no times to judge; its stamp changes as soon as the file appears.
    if (!stamp.exists) return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long age = (static_cast<long long>(now.tv_sec) - stamp.mtime.tv_sec) * 1000000000LL +
                          (now.tv_nsec - stamp.mtime.tv_nsec);
    const long long ctimeAge = (static_cast<long long>(now.tv_sec) - stamp.ctime.tv_sec) * 1000000000LL +
                               (now.tv_nsec - stamp.ctime.tv_nsec);
    // Either time being recent is enough: a file changed 40 ms ago is racy, one last touched 150
    // ms ago is not. A time in the future gives a negative age and also counts as racy.
    return age < kRacyNanoseconds || ctimeAge < kRacyNanoseconds;
}
std::unordered_map<std::string, SCached> g_cache;

// Returns a reference into the cache, which callers may edit before passing it to Save. Unordered
// map elements do not move when others are added, so it lasts until its own entry is erased.
SIniFile& Load(const char* fileName) {
    const std::string path = platform::ResolvePath(fileName);
    // The stamp is taken before reading, so that comparing it with a second one afterwards reveals
    // a change made in between.
    SStamp stamp = StampOf(path);
    auto it = g_cache.find(path);
    // Missing files are served from here too: two default stamps compare equal, so no open is
    // tried until the file exists.
    if (it != g_cache.end() && it->second.stamp == stamp && !it->second.racy) return it->second.ini;
    SCached entry;
    entry.stamp = stamp;
    entry.racy = IsRacy(stamp);
    if (stamp.exists) {
        std::FILE* f = platform::OpenLinuxFileForReading(path);
        entry.ini = Parse(f, path);
        if (f) std::fclose(f);
        // Changed while it was read: read again next time.
        if (!(StampOf(path) == stamp)) entry.stamp = SStamp{};
    }
    SCached& slot = g_cache[path];
    slot = std::move(entry);
    return slot.ini;
}

// Writes all lines in the file's own style, ending the last one as well. On failure the cache
// entry is erased, which leaves ini dangling if it came from Load, so callers must not touch it
// afterwards.
bool Save(const char* fileName, SIniFile& ini) {
    std::string out;
    if (ini.bom) out = "\xEF\xBB\xBF";
    const char* eol = ini.crlf ? "\r\n" : "\n";
    for (const SLine& l : ini.lines) {
        out += l.text;
        out += eol;
    }
    const std::string path = platform::ResolvePath(fileName);
    auto it = g_cache.find(path);
    if (!platform::WriteFileAtomically(fileName, out)) {
        // Memory may hold a change the file does not: read the file again next time.
        if (it != g_cache.end()) g_cache.erase(it);
        return false;
    }
    ini.exists = true;
    // The stamp is renewed only when the cached copy is the one just written; otherwise it would
    // vouch for lines that are not in the file.
    if (it != g_cache.end() && &it->second.ini == &ini) {
        it->second.stamp = StampOf(path);
        // The file has only just changed, so the next Load reads it again rather than relying on
        // the new stamp.
        it->second.racy = true;
    }
    return true;
}

// Index of the first section header with this name, or -1.
int FindSection(const SIniFile& ini, const char* section) {
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        const SLine& l = ini.lines[i];
        if (l.kind == SLine::EKind::Section && SameName(l.name, section)) return static_cast<int>(i);
    }
    return -1;
}

// One past the last line of the section starting at header.
std::size_t SectionEnd(const SIniFile& ini, int header) {
    std::size_t i = static_cast<std::size_t>(header) + 1;
    while (i < ini.lines.size() && ini.lines[i].kind != SLine::EKind::Section) ++i;
    return i;
}

// Searches only up to the next header and returns the first match, or -1; a later duplicate of the
// key is not reached.
int FindKey(const SIniFile& ini, int header, const char* key) {
    std::size_t end = SectionEnd(ini, header);
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
        const SLine& l = ini.lines[i];
        if (l.kind == SLine::EKind::Key && SameName(l.name, key)) return static_cast<int>(i);
    }
    return -1;
}

// Removes one pair of matching quotes, single or double. The size check keeps a lone quote
// character from counting as both ends.
std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

struct SOverride {
    std::string section, key, value;
};
// Keyed by resolved path, like the cache, so different spellings that resolve to one file share
// their overrides.
std::unordered_map<std::string, std::vector<SOverride>> g_overrides;

// The pointer leads into the override list and becomes invalid when that list changes, so use it
// only under the lock.
const SOverride* FindOverride(const char* section, const char* key, const char* fileName) {
    if (g_overrides.empty()) return nullptr;
    auto it = g_overrides.find(platform::ResolvePath(fileName));
    if (it == g_overrides.end()) return nullptr;
    for (const SOverride& o : it->second)
        if (SameName(o.section, section) && SameName(o.key, key)) return &o;
    return nullptr;
}

// Looks the value up; false when the section or key is missing.
bool Lookup(const char* section, const char* key, const char* fileName, std::string* value) {
    if (const SOverride* o = FindOverride(section, key, fileName)) {
        *value = o->value;
        return true;
    }
    const SIniFile& ini = Load(fileName);
    int header = FindSection(ini, section);
    if (header < 0) return false;
    int k = FindKey(ini, header, key);
    if (k < 0) return false;
    *value = Unquote(ini.lines[static_cast<std::size_t>(k)].value);
    return true;
}

// Cuts the text to leave room for the final zero and returns the length without it. Size must be
// at least 1, since size - 1 would wrap at zero; the callers turn that away.
DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

// A list of zero-terminated names ending in a second zero, cut to the buffer as Windows does.
DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::string all;
    for (const std::string& n : names) {
        all += n;
        all += '\0';
    }
    // The extra byte is the second zero. Names "a" and "bc" take 5 bytes with their zeros, so a
    // buffer of 6 holds them and 5 is returned.
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = 0;
        return static_cast<DWORD>(all.size());
    }
    // Too long: the last two bytes are kept for the zeros. With a buffer of 5 the same names give
    // "a", a zero and "b", then two zeros, and 3 is returned.
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// Null becomes an empty string, so callers must test the original pointer to tell "absent" from
// "empty".
std::string OneLine(const char* s) {
    std::string out(s ? s : "");
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* fileName) {
    if (!buffer || size == 0) return 0;
    if (!fileName) {
        buffer[0] = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(g_iniLock);
    // A null section asks for all section names, a null key for the key names of one section. A
    // section that is not found gives an empty list, and the default is not used.
    if (!section || !key) {
        const SIniFile& ini = Load(fileName);
        std::vector<std::string> names;
        if (!section) {
            for (const SLine& l : ini.lines)
                if (l.kind == SLine::EKind::Section) names.push_back(l.name);
        } else {
            int header = FindSection(ini, section);
            if (header >= 0) {
                std::size_t end = SectionEnd(ini, header);
                for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
                    if (ini.lines[i].kind == SLine::EKind::Key) names.push_back(ini.lines[i].name);
            }
        }
        return CopyList(names, buffer, size);
    }
    std::string value;
    if (Lookup(section, key, fileName, &value)) return CopyOut(value, buffer, size);
    // Trailing spaces of the default are dropped, but not tabs; a value found in the file does not
    // pass through here.
    std::string def = defaultValue ? defaultValue : "";
    while (!def.empty() && def.back() == ' ') def.pop_back();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyOut(def, buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName) {
    if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
    std::string value;
    {
        std::lock_guard<std::recursive_mutex> lock(g_iniLock);
        // A key that is present but empty also gives the default, whereas text without leading
        // digits, such as "abc", gives 0.
        if (!Lookup(section, key, fileName, &value) || value.empty()) return static_cast<UINT>(defaultValue);
    }
    // The value is a local copy by now, so the number is parsed outside the lock. Parsing stops at
    // the first character that is not a digit: "12px" gives 12.
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    UINT result = 0;  // wraps on overflow, as Windows does, without undefined behaviour
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') result = result * 10u + static_cast<UINT>(value[i++] - '0');
    // Negation in unsigned arithmetic gives the two's complement pattern, so "-5" comes back as
    // 4294967291 and reads as -5 once converted to int.
    return negative ? 0u - result : result;
}

// A null key deletes the section and a null value deletes the key; otherwise the key is set and
// the section made if needed. Deleting something that is not there succeeds without writing the
// file.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName) {
    if (!section && !key && !value) return TRUE;  // "flush the cache": there is none
    if (!section || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line end inside a name or value would add lines of its own to the file.
    std::string sec = Trim(OneLine(section));
    std::string k = Trim(OneLine(key));
    // Outer spaces are lost unless the caller puts quotes round the value; the quotes go into the
    // file and Lookup takes them off again.
    std::string v = Trim(OneLine(value));

    std::lock_guard<std::recursive_mutex> lock(g_iniLock);
    SIniFile& ini = Load(fileName);
    int header = FindSection(ini, sec.c_str());
    if (!key) {
        if (header < 0) return TRUE;
        // Removes the header and everything up to the next one, comments and blank lines included.
        ini.lines.erase(ini.lines.begin() + header, ini.lines.begin() + static_cast<long>(SectionEnd(ini, header)));
        return Save(fileName, ini) ? TRUE : FALSE;
    }
    if (!value) {
        if (header < 0) return TRUE;
        int line = FindKey(ini, header, k.c_str());
        if (line < 0) return TRUE;
        ini.lines.erase(ini.lines.begin() + line);
        return Save(fileName, ini) ? TRUE : FALSE;
    }
    if (header < 0) {
        // Puts one blank line before the new section, unless the file is empty or already ends
        // with one.
        if (!ini.lines.empty() && ini.lines.back().kind != SLine::EKind::Blank) ini.lines.push_back(ParseLine(""));
        ini.lines.push_back(ParseLine("[" + sec + "]"));
        ini.lines.push_back(ParseLine(k + "=" + v));
        return Save(fileName, ini) ? TRUE : FALSE;
    }
    int line = FindKey(ini, header, k.c_str());
    if (line >= 0) {
        SLine& l = ini.lines[static_cast<std::size_t>(line)];
        // The name is taken from the existing line, so the file keeps its own spelling when the
        // caller's differs in case.
        l = ParseLine(l.name + "=" + v);
    } else {
        std::size_t end = SectionEnd(ini, header);
        std::size_t at = static_cast<std::size_t>(header) + 1;
        // Finds the place just after the section's last key, so that blank lines and comments
        // before the next header stay below the new one. With the header at 3, keys at 4 and 5 and
        // a blank at 6, the new key goes in at 6. A section without keys gets it right under the
        // header.
        for (std::size_t i = at; i < end; ++i)
            if (ini.lines[i].kind == SLine::EKind::Key) at = i + 1;
        ini.lines.insert(ini.lines.begin() + static_cast<long>(at), ParseLine(k + "=" + v));
    }
    return Save(fileName, ini) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName) {
    if (!buffer || size == 0) return 0;
    if (!section || !fileName) {
        buffer[0] = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(g_iniLock);
    const SIniFile& ini = Load(fileName);
    std::vector<std::string> lines;
    int header = FindSection(ini, section);
    if (header >= 0) {
        std::size_t end = SectionEnd(ini, header);
        for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
            const SLine& l = ini.lines[i];
            // Entries are rebuilt from the trimmed parts, so "a = 1" is returned as "a=1"; quotes
            // stay on, unlike in a single lookup. A line without an equals sign is returned
            // without one.
            if (l.kind == SLine::EKind::Key) lines.push_back(l.text.find('=') == std::string::npos ? l.name : l.name + "=" + l.value);
            else if (l.kind == SLine::EKind::Other) lines.push_back(Trim(l.text));
        }
    }
    return CopyList(lines, buffer, size);
}

// Any earlier override of the same key is removed first, so a list holds at most one for each key,
// and a null value simply ends the override. The file itself is not changed.
void SetPrivateProfileOverride(const char* fileName, const char* section, const char* key, const char* value) {
    if (!fileName || !section || !key) return;
    std::lock_guard<std::recursive_mutex> lock(g_iniLock);
    std::vector<SOverride>& list = g_overrides[platform::ResolvePath(fileName)];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (SameName(it->section, section) && SameName(it->key, key)) {
            list.erase(it);
            break;
        }
    if (value) list.push_back(SOverride{Trim(OneLine(section)), Trim(OneLine(key)), Trim(OneLine(value))});
}

void ClearPrivateProfileOverrides() {
    std::lock_guard<std::recursive_mutex> lock(g_iniLock);
    g_overrides.clear();
}

// Tells whether a value comes from an override, without looking at the file. A null value pointer
// only asks whether there is one; the text is copied while the lock is held.
bool GetPrivateProfileOverride(const char* section, const char* key, const char* fileName, std::string* value) {
    if (!section || !key || !fileName) return false;
    std::lock_guard<std::recursive_mutex> lock(g_iniLock);
    const SOverride* o = FindOverride(section, key, fileName);
    if (!o) return false;
    if (value) *value = o->value;
    return true;
}
