/*
 * Answers the Windows shell folder calls from environment variables and XDG conventions. Both
 * lookup calls go through GetFolder, which picks a Linux folder, checks that it exists or creates
 * it on request, and writes its Windows form into the caller's buffer. The environment is read
 * again on each call, so a changed variable takes effect at once.
 */
#include "platform/ShellFolders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/PathResolver.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"

namespace {

// A variable set to an empty text counts as unset, so callers test only for an empty string before
// taking their default.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string Home() {
    std::string h = Env("HOME");
    return h.empty() ? "." : h;
}

std::string DataHome() {
    std::string d = Env("XDG_DATA_HOME");
    return d.empty() ? Home() + "/.local/share" : d;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string XdgDocuments() {
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = Home() + "/.config";
    std::FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "rb");
    if (!f) return std::string();
    std::string result;
    char line[1024];
    while (std::fgets(line, sizeof(line), f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // The key must open the line, so commented or indented entries are passed over.
        if (s.rfind(key, 0) != 0) continue;
        std::string v = s.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only the five characters of $HOME are replaced: with HOME=/home/u, "$HOME/Documents"
        // becomes "/home/u/Documents".
        if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
        else if (v.empty() || v[0] != '/') continue;  // only absolute or $HOME-relative paths are valid
        // The home folder itself means "no documents folder" for the desktop.
        if (v != Home() && v != Home() + "/") result = v;
    }
    std::fclose(f);
    return result;
}

// The Linux folder behind a CSIDL, or empty for an unknown one.
std::string FolderFor(int csidl) {
    // The low byte is the folder and the flags sit above it: 0x8005 (create plus personal) selects
    // 0x0005.
    switch (csidl & 0xFF) {
    case CSIDL_PERSONAL: {
        std::string v = Env("VELKOR_DOCUMENTS_DIR");
        if (v.empty()) v = XdgDocuments();
        return v.empty() ? Home() + "/Documents" : v;
    }
    case CSIDL_COMMON_DOCUMENTS: {
        std::string v = Env("VELKOR_SHARED_DOCUMENTS_DIR");
        return v.empty() ? DataHome() + "/velkor/shared" : v;
    }
    case CSIDL_PROGRAMS: {
        std::string v = Env("VELKOR_PROGRAMS_DIR");
        return v.empty() ? DataHome() + "/applications" : v;
    }
    default:
        return std::string();
    }
}

bool CopyPath(const std::string& linuxPath, char* out) {
    std::string win = platform::ToWinPath(linuxPath);
    while (win.size() > 1 && win.back() == '\\') win.pop_back();
    // The terminator needs a place too, so the longest path accepted has MAX_PATH - 1 characters.
    if (win.size() >= MAX_PATH) return false;
    std::memcpy(out, win.c_str(), win.size() + 1);
    return true;
}

bool GetFolder(int csidl, bool create, char* out) {
    if (!out) return false;
    // Set before any lookup, so a failed call leaves an empty string in the buffer.
    out[0] = 0;
    std::string dir = FolderFor(csidl);
    if (dir.empty()) return false;
    struct stat st;
    bool exists = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // CreateDirectoryTree takes a Windows-shaped path, hence the conversion of the Linux folder
    // first.
    if (!exists && (!create || !platform::CreateDirectoryTree(platform::ToWinPath(dir)))) return false;
    return CopyPath(dir, out);
}

}  // namespace

BOOL SHGetSpecialFolderPathA(HWND, char* path, int folder, BOOL create) {
    return GetFolder(folder, create != FALSE, path) ? TRUE : FALSE;
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, char* path) {
    return GetFolder(folder, (folder & CSIDL_FLAG_CREATE) != 0, path) ? S_OK : E_FAIL;
}

int SHCreateDirectoryExA(HWND, const char* path, const SECURITY_ATTRIBUTES*) {
    if (!path || !*path) return static_cast<int>(ERROR_BAD_PATHNAME);
    std::string full = platform::ResolvePath(path);
    struct stat st;
    if (stat(full.c_str(), &st) == 0) return static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
    // A zero last error would read as ERROR_SUCCESS, so a failure without a code is reported as a
    // missing path.
    if (!platform::CreateDirectoryTree(path)) return static_cast<int>(GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND);
    return static_cast<int>(ERROR_SUCCESS);
}
