// The player's own folders below the documents folder, the command line and the
// configuration file in use.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "engine/Log.h"
#include "engine/ResourceEngine.h"
#include "game/XqApp.h"
#include "platform/ShellFolders.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinRegistry.h"

namespace {

// Text keys naming the folders of each kind.
const char* const kFolderKeys[] = {"ACCAUNT_SAVE_FOLDER", "REPLAY_SAVE_FOLDER", "MY_MUSIC_FOLDER"};

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkorRace";
// The program group when setup left no name of its own.
const char kDefaultProgramGroup[] = "Velkor Team\\Velkor Racing";

}  // namespace

bool CXqApp::GetUserFolder(std::string& out, int kind, int specialFolder) {
    XTRY
        char folder[MAX_PATH];
        if (!SHGetSpecialFolderPathA(nullptr, folder, specialFolder, TRUE)) return false;
        if (kind < 0 || kind >= static_cast<int>(std::size(kFolderKeys))) return false;
        const char* name = GetTextName(kFolderKeys[kind]);
        if (!name) return false;
        // The name carries its own separators.
        out = std::string(folder) + name;
        CreateUserFolder(out.c_str());
        return true;
    XCATCH("CXqApp::GetUserFolder")
}

bool CXqApp::CreateUserFolder(const char* path) {
    XTRY
        if (!path || !*path) return false;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(path, &found);
        if (find != INVALID_HANDLE_VALUE) {
            FindClose(find);
            return true;
        }
        int result = SHCreateDirectoryExA(nullptr, path, nullptr);
        if (result == ERROR_ALREADY_EXISTS) return true;
        if (result != ERROR_SUCCESS) return false;

        // Record the new folder for the uninstaller under the next free number.
        const char* keyName = GetTextName("PATH_REG_KEY");
        HKEY key = nullptr;
        if (keyName && RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            for (int n = 1; n > 0; ++n) {
                char valueName[16];
                std::snprintf(valueName, sizeof(valueName), "%d", n);
                DWORD type = 0, size = 0;
                LONG query = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size);
                if (query == ERROR_FILE_NOT_FOUND) {
                    RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                   static_cast<DWORD>(std::strlen(path) + 1));
                    break;
                }
                if (query != ERROR_SUCCESS && query != ERROR_MORE_DATA) break;
            }
            RegCloseKey(key);
        }
        return true;
    XCATCH("CXqApp::CreateUserFolder")
}

void CXqApp::GetUserProgramGroupDir(std::string& out) {
    XTRY
        out.clear();
        char group[257];
        std::strcpy(group, kDefaultProgramGroup);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char value[257] = {};
            DWORD size = 256, type = 0;
            const char* valueName = GetTextName("PROGRAM_GROUP_FROM_SETUP");
            if (valueName && RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                              &size) == ERROR_SUCCESS) {
                value[size < 256 ? size : 256] = 0;
                std::strcpy(group, value);
            }
            RegCloseKey(key);
        }
        char programs[MAX_PATH];
        if (SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, TRUE))
            out = std::string(programs) + "\\" + group;
    XCATCH("CXqApp::GetUserProgramGroupDir")
}

void CXqApp::ParseCommandLine(const char* text) {
    XTRY
        if (!text) return;
        char keys[3][256] = {};
        char values[3][256] = {};
        int read = std::sscanf(text, "-%255s %255s -%255s %255s -%255s %255s", keys[0], values[0], keys[1],
                               values[1], keys[2], values[2]);
        // The pattern stops at the first word where a dash is missing; every key read up to
        // there counts.
        for (int i = 0; i < 3 && 2 * i < read; ++i) {
            if (strcasecmp(keys[i], "g") == 0) {
                m_iState = XQ_STATE_QUICK_RACE;
            } else if (strcasecmp(keys[i], "m") == 0) {
                // The set-up's current track becomes values[i] here, with the quick-race
                // flag 1 and the first profile, once the championship set-up exists.
                m_iState = XQ_STATE_QUICK_RACE;
            } else if (strcasecmp(keys[i], "freecamera") == 0) {
                m_bFreeCamera = true;
            }
        }
    XCATCH("CXqApp::ParseCommandLine")
}

std::string CXqApp::GetCurrentConfig(bool shared) {
    XTRY
        // A current profile's own copy is used when not shared, once profiles exist.
        (void)shared;
        return std::string(g_szBaseFolder) + "DATA\\CONFIG\\cfg.ini";
    XCATCH("CXqApp::GetCurrentConfig")
}

int CXqApp::LoadAccaunts() {
    XTRY
        std::string folder;
        if (!GetUserFolder(folder, XQ_FOLDER_PROFILES, CSIDL_PERSONAL)) return 0;
        // Every "*.acc" file of the folder is loaded into the profile list here once the
        // player profile (CGameAccaunt) exists; the count of those that load is returned.
        return 0;
    XCATCH("CXqApp::LoadAccaunts")
}

void CXqApp::SaveAccaunt() {
    // Every profile of the list is saved here, in order, once the player profile exists.
}
