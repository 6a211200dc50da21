/*
 * Offers the registry calls over a text file: the first call that needs it reads the whole file
 * into g_keys, queries are answered from there, and a change is made in memory and then written
 * back as a whole file. Handles hold a key's path rather than a pointer to its data, so they
 * outlive a switch to another file. Keys and values are looked up by names folded with
 * Cp1251Lower, while the spelling given is kept for the file. g_lock guards all of this state, and
 * the helpers expect their caller to hold it.
 */
#include "platform/WinRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/CodePage1251.h"
#include "platform/WinError.h"
#include "platform/PlatformLog.h"
#include "platform/WinFile.h"

struct SPlatformRegKey {
    std::string path;  // "HKEY_LOCAL_MACHINE\SOFTWARE\..."
};

namespace {

// data holds raw bytes: for a dword the number's four bytes, for a string the text, with a final
// zero only if one was passed in.
struct SValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct SKeyData {
    std::string path;
    std::map<std::string, SValue> values;  // by folded name
};

std::mutex g_lock;
std::string g_file;     // empty: the default place
bool g_loaded = false;
std::map<std::string, SKeyData> g_keys;  // by folded path
std::set<HKEY> g_handles;

std::string DefaultFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/velkor/registry.ini";
}

std::string FilePath() { return g_file.empty() ? DefaultFile() : g_file; }

const char* RootName(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    return nullptr;
}

// The full path of an open key, or false for a bad handle.
bool KeyPath(HKEY key, std::string* path) {
    if (const char* root = RootName(key)) {
        *path = root;
        return true;
    }
    // Looked up before key is followed, so a closed or made-up handle is refused without touching
    // its memory.
    if (!g_handles.count(key)) return false;
    *path = key->path;
    return true;
}

// Joins a sub-key (components split by backslashes; empty ones dropped) to a path.
std::string Join(const std::string& base, const char* subKey) {
    std::string out = base;
    std::string comp;
    for (const char* p = subKey ? subKey : "";; ++p) {
        // The closing zero counts as a separator too, so the last component is added before the
        // loop ends. \Software\\Game/ under HKEY_CURRENT_USER gives
        // HKEY_CURRENT_USER\Software\Game; a null or empty subKey gives base itself.
        if (*p == '\\' || *p == '/' || *p == 0) {
            if (!comp.empty()) out += "\\" + comp;
            comp.clear();
            if (*p == 0) break;
        } else {
            comp += *p;
        }
    }
    return out;
}

std::string Escape(const std::string& s) {
    std::string out;
    // Unsigned, since as signed chars the bytes from 0x80 up would be negative and be escaped as
    // control characters. A line feed becomes \x0a, which keeps each value on one line of the
    // file.
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reads a quoted string at s[i] (on the opening quote); false when malformed.
bool Unescape(const std::string& s, std::size_t& i, std::string* out) {
    if (i >= s.size() || s[i] != '"') return false;
    out->clear();
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size()) return false;
            char n = s[++i];
            if (n == 'x') {
                if (i + 2 >= s.size()) return false;
                *out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                *out += n;
            }
        } else {
            *out += c;
        }
    }
    return false;
}

// Bytes 1 and 255 give 01,ff: three characters a byte with the comma, the step ParseValueLine
// reads by.
std::string HexBytes(const std::string& data) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof(buf), "%02x", static_cast<unsigned char>(data[i]));
        if (i) out += ',';
        out += buf;
    }
    return out;
}

// Reads the three forms SaveStore writes: "name"=sz:"text", "name"=dword:0000001f and
// "name"=hex(3):01,ff. The quoted name is read first, so it may contain = itself.
bool ParseValueLine(const std::string& line, SValue* v) {
    std::size_t i = 0;
    if (!Unescape(line, i, &v->name) || i >= line.size() || line[i] != '=') return false;
    std::string rest = line.substr(i + 1);
    if (rest.rfind("sz:", 0) == 0) {
        std::size_t j = 3;
        v->type = REG_SZ;
        return Unescape(rest, j, &v->data);
    }
    if (rest.rfind("dword:", 0) == 0) {
        char* end = nullptr;
        unsigned long d = std::strtoul(rest.c_str() + 6, &end, 16);
        if (end == rest.c_str() + 6) return false;
        v->type = REG_DWORD;
        DWORD dw = static_cast<DWORD>(d);
        // Kept in the machine's byte order, as RegSetValueExA stores it from a caller's DWORD;
        // 0000001f is 1f 00 00 00 on a little-endian machine.
        v->data.assign(reinterpret_cast<const char*>(&dw), 4);
        return true;
    }
    if (rest.rfind("hex(", 0) == 0) {
        std::size_t close = rest.find("):");
        if (close == std::string::npos) return false;
        v->type = static_cast<DWORD>(std::strtoul(rest.c_str() + 4, nullptr, 10));
        v->data.clear();
        // The type in the brackets is decimal, the bytes hex. In hex(3):01,ff the list starts at
        // index 7, so p is 7, then 10, and 13 ends the loop.
        for (std::size_t p = close + 2; p + 2 <= rest.size(); p += 3)
            v->data += static_cast<char>(std::strtol(rest.substr(p, 2).c_str(), nullptr, 16));
        return true;
    }
    return false;
}

void EnsureLoaded() {
    if (g_loaded) return;
    g_loaded = true;
    g_keys.clear();
    std::string data, error;
    // Far above any registry file: an endless input (a device) is refused, the keys empty.
    if (!platform::ReadFileLimited(FilePath(), 16u << 20, &data, &error)) {
        if (error.find("larger") != std::string::npos) platform::LogError("registry: %s", error.c_str());
        return;
    }
    SKeyData* current = nullptr;
    std::size_t start = 0;
    int lineNo = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Comments are not kept in g_keys, so the next SaveStore writes the file without them.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[' && line.back() == ']') {
            std::string path = line.substr(1, line.size() - 2);
            // A section that appears twice, even in other case, fills the same key; for a repeated
            // value the later line wins.
            SKeyData& k = g_keys[platform::Cp1251Lower(path)];
            k.path = path;
            current = &k;
            continue;
        }
        SValue v;
        if (current && ParseValueLine(line, &v)) {
            current->values[platform::Cp1251Lower(v.name)] = v;
        } else {
            std::fprintf(stderr, "%s:%d: unreadable registry line skipped\n", FilePath().c_str(), lineNo);
        }
    }
}

// RegCreateKeyExA and RegSetValueExA change the store first and undo their change when this
// returns false.
bool SaveStore() {
    std::string out = "; Registry values of the game\n";
    for (const auto& [folded, key] : g_keys) {
        out += "[" + key.path + "]\n";
        for (const auto& [vf, v] : key.values) {
            // Appended piece by piece: "literal" + temporary trips gcc 12's -Wrestrict.
            out += '"';
            out += Escape(v.name);
            out += "\"=";
            if (v.type == REG_SZ) {
                out += "sz:\"";
                out += Escape(v.data);
                out += '"';
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                // A REG_DWORD of another length, which a hex(4) line can bring in, fails the size
                // test and is written as hex bytes again.
                DWORD dw;
                std::memcpy(&dw, v.data.data(), 4);
                char buf[16];
                std::snprintf(buf, sizeof(buf), "dword:%08x", dw);
                out += buf;
            } else {
                out += "hex(" + std::to_string(v.type) + "):" + HexBytes(v.data);
            }
            out += "\n";
        }
    }
    // A Linux file, written where EnsureLoaded reads it: not through the Windows path rules.
    const std::filesystem::path file = FilePath();
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return platform::WriteLinuxFileAtomically(file.string(), out);
}

bool KeyExists(const std::string& path) {
    std::string f = platform::Cp1251Lower(path);
    if (g_keys.count(f)) return true;
    // A key exists also when it only holds sub-keys.
    auto it = g_keys.lower_bound(f + "\\");
    // lower_bound gives the first path not before f plus a backslash, which is a sub-key if there
    // is one. A stored ...\software\game makes ...\software exist but not ...\soft, because the
    // backslash is part of the prefix.
    return it != g_keys.end() && it->first.rfind(f + "\\", 0) == 0;
}

HKEY NewHandle(const std::string& path) {
    auto* h = new SPlatformRegKey{path};
    g_handles.insert(h);
    return h;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    std::string base;
    if (!KeyPath(key, &base)) return ERROR_INVALID_HANDLE;
    EnsureLoaded();
    std::string path = Join(base, subKey);
    if (path != base && !KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    // An open handle can name a key the store no longer has, after SetRegistryFile for one, so
    // reopening it is checked too; roots always pass.
    if (path == base && !RootName(key) && !KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM, SECURITY_ATTRIBUTES*, HKEY* result,
                     DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    std::string base;
    if (!KeyPath(key, &base)) return ERROR_INVALID_HANDLE;
    EnsureLoaded();
    std::string path = Join(base, subKey);
    bool existed = path == base || KeyExists(path);
    if (!existed) {
        SKeyData& k = g_keys[platform::Cp1251Lower(path)];
        k.path = path;
        // A new key is saved at once, as a section without values; if that fails it is taken out
        // again, so memory matches the file.
        if (!SaveStore()) {
            g_keys.erase(platform::Cp1251Lower(path));
            return ERROR_ACCESS_DENIED;
        }
    }
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::string path;
    if (!KeyPath(key, &path)) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    EnsureLoaded();
    auto k = g_keys.find(platform::Cp1251Lower(path));
    if (k == g_keys.end()) return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(platform::Cp1251Lower(valueName ? valueName : ""));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    const SValue& val = v->second;
    if (type) *type = val.type;
    DWORD len = static_cast<DWORD>(val.data.size());
    if (!data) {
        if (size) *size = len;
        return ERROR_SUCCESS;
    }
    if (*size < len) {
        *size = len;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, val.data.data(), len);
    bool isString = val.type == REG_SZ || val.type == REG_EXPAND_SZ;
    // Adds a closing zero when the stored string has none and there is room. "abc" stored without
    // it, read into 4 bytes, comes back closed, with *size set to 3.
    if (isString && (len == 0 || data[len - 1] != 0) && len < *size) data[len] = 0;
    *size = len;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::string path;
    if (!KeyPath(key, &path)) return ERROR_INVALID_HANDLE;
    if ((!data && size) || (type == REG_DWORD && size != 4)) return ERROR_INVALID_PARAMETER;
    EnsureLoaded();
    SKeyData& k = g_keys[platform::Cp1251Lower(path)];
    k.path = path;
    std::string name = valueName ? valueName : "";
    const std::string folded = platform::Cp1251Lower(name);
    auto had = k.values.find(folded);
    // A copy, because v below overwrites the same map entry; it is put back when the save fails.
    std::optional<SValue> old;
    if (had != k.values.end()) old = had->second;
    SValue& v = k.values[folded];
    v.name = name;
    v.type = type;
    if (size) v.data.assign(reinterpret_cast<const char*>(data), size);
    else v.data.clear();
    if (!SaveStore()) {
        if (old) v = *old;
        else k.values.erase(folded);
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::string path;
    if (!KeyPath(key, &path)) return ERROR_INVALID_HANDLE;
    EnsureLoaded();
    auto k = g_keys.find(platform::Cp1251Lower(path));
    // A null name means the value with the empty name. The key stays even when its last value
    // goes.
    if (k == g_keys.end() || !k->second.values.erase(platform::Cp1251Lower(valueName ? valueName : ""))) return ERROR_FILE_NOT_FOUND;
    return SaveStore() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key) {
    if (RootName(key)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_handles.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

namespace platform {

// Nothing is read here; the next call that needs the store loads the new file. An empty path goes
// back to the default place, and open handles stay open.
void SetRegistryFile(const std::string& linuxPath) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_file = linuxPath;
    g_loaded = false;
    g_keys.clear();
}

std::string GetRegistryFile() {
    std::lock_guard<std::mutex> lock(g_lock);
    return FilePath();
}

}  // namespace platform
