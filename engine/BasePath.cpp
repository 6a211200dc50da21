/*
 * Holds the program's base folder and builds full paths from it. A static object fills the folder
 * from the current directory during static initialisation; MakeBasePath joins a path to it, and
 * MakeDataPath first refuses names that would leave it.
 */
#include "engine/BasePath.h"

#include <cstdio>
#include <unistd.h>

#include "engine/Log.h"
#include "platform/PathResolver.h"

char g_szBaseFolder[256] = "";

namespace {

// Fills the base folder with the current folder at program start, unless set already.
struct SCurrentFolderDefault {
    SCurrentFolderDefault() {
        if (g_szBaseFolder[0] != 0) return;
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd))) return;
        std::string folder = platform::ToWinPath(cwd);
        if (folder.empty() || folder.back() != '\\') folder += '\\';
        // A folder of 256 characters or more, backslash included, does not fit with its
        // terminator; the base then stays empty.
        if (folder.size() < sizeof(g_szBaseFolder)) std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", folder.c_str());
    }
} s_CurrentFolderDefault;

}  // namespace

std::string MakeBasePath(const char* path) {
    std::string result = g_szBaseFolder;
    if (!result.empty() && result.back() != '\\' && result.back() != '/') result += '\\';
    result += path ? path : "";
    return result;
}

bool MakeDataPath(const char* name, std::string& path, const char* who) {
    if (!platform::IsSafeRelativeName(name)) {
        g_Log.Error("%s: file name '%s' leaves the base folder; refused", who, name ? name : "");
        path.clear();
        return false;
    }
    path = MakeBasePath(name);
    return true;
}
