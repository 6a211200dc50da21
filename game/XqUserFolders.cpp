// The player's own folders below the documents folder, the command line and the
// configuration file in use.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "audio/MusicMng.h"
#include "engine/Log.h"
#include "resources/ResourceEngine.h"
#include "game/GameAccaunt.h"
#include "game/InputConfig.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "objects/equipment/MechConfig.h"
#include "game/XqEngine.h"
#include "engine/Seal.h"
#include "game/Records.h"
#include "objects/TrackManager.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/WinThread.h"
#include "platform/ShellFolders.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinRegistry.h"

namespace {

// Text keys naming the folders of each kind.
const char* const kFolderKeys[] = {"ACCAUNT_SAVE_FOLDER", "REPLAY_SAVE_FOLDER", "MY_MUSIC_FOLDER"};

// GetUserProgramGroupDir reads the name of the program group chosen at setup from this key under
// HKEY_LOCAL_MACHINE.
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkorRace";
// The program group when setup left no name of its own.
const char kDefaultProgramGroup[] = "Velkor Team\\Velkor Racing";

// The folder sources are plain functions with no object argument, so the app they ask is kept
// here. While it is null both report failure and leave the output string alone.
CXqApp* g_pFolderApp = nullptr;

bool ProfileFolder(std::string& out) {
    return g_pFolderApp && g_pFolderApp->GetUserFolder(out, XQ_FOLDER_PROFILES, CSIDL_PERSONAL);
}

// The documents folder common to all users of the machine, so records kept there are shared,
// unlike the profiles in the personal folder.
bool SharedProfileFolder(std::string& out) {
    return g_pFolderApp && g_pFolderApp->GetUserFolder(out, XQ_FOLDER_PROFILES, CSIDL_COMMON_DOCUMENTS);
}

}  // namespace

// The pointer is set before the two functions are handed out, so a source called straight after
// registration already finds its app.
void CXqApp::InstallUserFolderSources() {
    g_pFolderApp = this;
    SetProfileFolderSource(ProfileFolder);
    SetRecordsFolderSource(SharedProfileFolder);
}

void CXqApp::UninstallUserFolderSources() {
    // If another app has installed itself since, its sources stay in place; only the current owner
    // may clear them.
    if (g_pFolderApp != this) return;
    g_pFolderApp = nullptr;
    SetProfileFolderSource(nullptr);
    SetRecordsFolderSource(nullptr);
}

void CXqApp::LoadSealKeySetting() {
    XTRY
        char hex[600] = {};
        // The shared configuration is asked for whichever pilot is current, so one key setting
        // serves all pilots.
        std::string config = GetCurrentConfig(true);
        // The longest key, 256 bytes, takes 512 hex digits, so it fits the 600-character buffer
        // with its terminator. A missing entry comes back as the empty default and leaves the key
        // in use untouched, without a log line.
        GetPrivateProfileStringA("RECORDS", "SealKey", "", hex, sizeof(hex), config.c_str());
        if (!hex[0]) return;
        std::vector<std::uint8_t> key;
        // The key itself is never written to the log.
        if (ParseSealKeyHex(hex, key)) SetSealKey(key);
        else g_Log.Error("CXqApp::LoadSealKeySetting SealKey is not 1 to 256 bytes of hex; the default key is used");
    XCATCH("CXqApp::LoadSealKeySetting")
}

// Joins the system folder and the text resource for the kind, then makes sure the folder exists.
// On failure out keeps its old value. True means the path was built: the result of
// CreateUserFolder is not passed on, so a caller that needs the folder itself must still handle
// failing file access.
bool CXqApp::GetUserFolder(std::string& out, int kind, int specialFolder) {
    XTRY
        char folder[MAX_PATH];
        if (!SHGetSpecialFolderPathA(nullptr, folder, specialFolder, TRUE)) return false;
        // The kind indexes kFolderKeys directly, so the order of that table must match the
        // XQ_FOLDER_ values; with three keys, 0 to 2 pass.
        if (kind < 0 || kind >= static_cast<int>(std::size(kFolderKeys))) return false;
        const char* name = GetTextName(kFolderKeys[kind]);
        if (!name) return false;
        // The name carries its own separators.
        out = std::string(folder) + name;
        CreateUserFolder(out.c_str());
        return true;
    XCATCH("CXqApp::GetUserFolder")
}

// True when the folder is there on return, whether found or just made. Only a folder made by this
// call goes on to the registry step, so repeated calls do not add it again.
bool CXqApp::CreateUserFolder(const char* path) {
    XTRY
        if (!path || !*path) return false;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(path, &found);
        if (find != INVALID_HANDLE_VALUE) {
            FindClose(find);
            return true;
        }
        // This also creates missing parent folders, but only the full path is recorded below.
        int result = SHCreateDirectoryExA(nullptr, path, nullptr);
        // A folder that the search above did not match but that exists ends here, before it could
        // be recorded as new.
        if (result == ERROR_ALREADY_EXISTS) return true;
        if (result != ERROR_SUCCESS) return false;

        // Record the new folder for the uninstaller under the next free number.
        const char* keyName = GetTextName("PATH_REG_KEY");
        HKEY key = nullptr;
        if (keyName && RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            // Values are named "1", "2" and so on, and the first gap is filled: with 1, 2 and 4
            // present, the query for 3 finds nothing and the path is stored as "3".
            for (int n = 1; n > 0; ++n) {
                char valueName[16];
                std::snprintf(valueName, sizeof(valueName), "%d", n);
                DWORD type = 0, size = 0;
                LONG query = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size);
                if (query == ERROR_FILE_NOT_FOUND) {
                    // The size of a REG_SZ value counts the terminating zero, hence the extra 1.
                    RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                   static_cast<DWORD>(std::strlen(path) + 1));
                    break;
                }
                // Success or more data both mean that the number is taken. Any other error ends
                // the search, which would otherwise go on through the numbers on a key that cannot
                // be read.
                if (query != ERROR_SUCCESS && query != ERROR_MORE_DATA) break;
            }
            RegCloseKey(key);
        }
        // Recording is best effort: the folder exists, so a registry failure does not turn the
        // result into false.
        return true;
    XCATCH("CXqApp::CreateUserFolder")
}

// Leaves out empty when the programs folder cannot be found, which CreateMusicShortcut takes as
// failure. A missing key or value just keeps the default group.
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
                // Registry strings may lack a terminator. At most 256 bytes are read into 257, so
                // even a full value has index 256 left for the zero.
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

namespace {

// No glider choice runs before a race named on the command line: a configuration the table
// lacks would leave the player without a glider (a race that never ends), so the player takes
// the first configuration of the quick race's class, as velkor-race does.
void UseQuickRaceConfig(CTournament& setup) {
    CMechConfigManager* configs = g_XqEngine.m_pConfigs;
    if (!configs || configs->GetConfig(setup.m_CurrentConfig)) return;
    for (int i = 0; i < configs->GetCount(); ++i)
        if (SMechEqp* r = configs->GetConfigByIndex(i); r && r->League == setup.m_iQuickGliderClass) {
            // Items and configurations share one index, so item i names the configuration just
            // matched. If no configuration has the class, the choice stays as it was.
            g_Log.Debug("CXqApp::ParseCommandLine configuration '%s' not found; the player takes '%s'",
                        setup.m_CurrentConfig.GetText(), configs->GetItem(i).id.GetText());
            setup.m_CurrentConfig = configs->GetItem(i).id;
            return;
        }
}

}  // namespace

void CXqApp::ParseCommandLine(const char* text) {
    XTRY
        if (!text) return;
        char keys[3][256] = {};
        char values[3][256] = {};
        // Each width of 255 leaves room for the terminator. A key takes the next word as its value
        // even if that word starts with a dash: "-g -freecamera" is the single key g with the
        // value "-freecamera", while "-g 1 -freecamera" gives read = 3 and both keys count.
        int read = std::sscanf(text, "-%255s %255s -%255s %255s -%255s %255s", keys[0], values[0], keys[1],
                               values[1], keys[2], values[2]);
        // The pattern stops at the first word where a dash is missing; every key read up to
        // there counts.
        for (int i = 0; i < 3 && 2 * i < read; ++i) {
            if (strcasecmp(keys[i], "g") == 0) {
                m_iState = XQ_STATE_QUICK_RACE;
            } else if (strcasecmp(keys[i], "m") == 0) {
                // The race state is set even without a tournament object; only the track, mode,
                // profile and glider set-up is skipped then.
                if (CTournament* setup = GetTournament()) {
                    setup->m_CurrentTrack = MakeNameID(values[i]);
                    setup->m_iRaceMode = 1;
                    setup->m_iCurrentProfile = 0;
                    UseQuickRaceConfig(*setup);
                }
                m_iState = XQ_STATE_QUICK_RACE;
            } else if (strcasecmp(keys[i], "freecamera") == 0) {
                m_bFreeCamera = true;
            }
        }
    XCATCH("CXqApp::ParseCommandLine")
}

// The race is the current pilot's, and the set-up is saved over the pilot's championship file
// after it: that championship is loaded first, as a chosen pilot's is, or the save would put a
// fresh one in its place; without one a new championship starts.
void CXqApp::StartCommandLineChampionship() {
    XTRY
        CTournament* setup = GetTournament();
        if (!setup) return;
        if (setup->Load())
            UseQuickRaceConfig(*setup);
        else
            setup->OnStartTournament();
    XCATCH("CXqApp::StartCommandLineChampionship")
}

// Falls back to the shared cfg.ini when there is no tournament, the profile index is outside the
// list or the profile gives no file name. Callers therefore get a path in each case, and
// LoadUsersConfig compares two results to learn whether the pilot has a file of their own.
std::string CXqApp::GetCurrentConfig(bool shared) {
    XTRY
        CTournament* setup = GetTournament();
        const std::vector<CGameAccaunt>& profiles = GetAccaunts();
        if (!shared && setup && setup->m_iCurrentProfile >= 0 &&
            setup->m_iCurrentProfile < static_cast<int>(profiles.size())) {
            std::string path;
            if (profiles[static_cast<size_t>(setup->m_iCurrentProfile)].GetProfileFile(".ini", path)) return path;
        }
        return std::string(g_szBaseFolder) + "DATA\\CONFIG\\cfg.ini";
    XCATCH("CXqApp::GetCurrentConfig")
}

void CXqApp::LoadUsersConfig() {
    XTRY
        std::string own = GetCurrentConfig(false);
        std::string shared = GetCurrentConfig(true);
        if (own == shared) return;
        // The mode "r+b" opens an existing file for reading and writing but does not create one,
        // so the test leaves no empty file that would pass for the pilot's settings next time.
        if (std::FILE* f = platform::OpenFile(own, "r+b")) {
            std::fclose(f);
            g_InputConfig.Load(own.c_str());
            return;
        }
        const bool copied = CopyFileA(shared.c_str(), own.c_str(), FALSE) != FALSE;
        if (copied) SetFileAttributesA(own.c_str(), GetFileAttributesA(own.c_str()) | FILE_ATTRIBUTE_HIDDEN);
        // A new pilot starts from the shared bindings: left as they were, the pilot chosen
        // before would hand over theirs, and the next Apply would save them into this file.
        g_InputConfig.Load(copied ? own.c_str() : shared.c_str());
    XCATCH("CXqApp::LoadUsersConfig")
}

// Rebuilds the list from the .acc files and returns its size; files that fail to load are left
// out. The list is cleared first, so a missing folder gives an empty list, not the old one.
// m_iCurrentProfile is an index into this list, so after a reload the same number may mean another
// pilot.
int CXqApp::LoadAccaunts() {
    XTRY
        std::vector<CGameAccaunt>& profiles = GetAccaunts();
        profiles.clear();
        std::string folder;
        if (!GetUserFolder(folder, XQ_FOLDER_PROFILES, CSIDL_PERSONAL)) return 0;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder + "*.acc").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return 0;
        do {
            CGameAccaunt profile;
            if (profile.LoadFromFile((folder + found.cFileName).c_str())) profiles.push_back(profile);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        return static_cast<int>(profiles.size());
    XCATCH("CXqApp::LoadAccaunts")
}

void CXqApp::SaveAccaunt() {
    XTRY
        for (CGameAccaunt& profile : GetAccaunts()) profile.Save();
    XCATCH("CXqApp::SaveAccaunt")
}

// The folder string must end in a separator, as the search pattern and file names are appended
// directly. The watch is opened before the files are listed: a file added during the listing then
// signals the new handle and is picked up by the next check.
void CXqApp::ScanUserMusic(bool removeOld) {
    XTRY
        if (m_sUserMusicFolder.empty()) return;
        if (m_hMusicChange) FindCloseChangeNotification(m_hMusicChange);
        m_hMusicChange = FindFirstChangeNotificationA(m_sUserMusicFolder.c_str(), TRUE,
                                                      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                                          FILE_NOTIFY_CHANGE_LAST_WRITE);
        // Null is the one value for "no watch" that the other checks test.
        if (m_hMusicChange == INVALID_HANDLE_VALUE) m_hMusicChange = nullptr;
        // Old tracks go before new ones are added, because both carry the same kind and the key
        // numbers start again at MUS_USER_0000000.
        if (removeOld && g_pMusicMng) g_pMusicMng->RetireLocalTracks(kUserMusicKind);
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((m_sUserMusicFolder + "*.ogg").c_str(), &found);
        // An empty folder ends the scan with the watch still open, so the first track put there is
        // noticed.
        if (find == INVALID_HANDLE_VALUE) return;
        int n = 0;
        do {
            char key[32];
            std::snprintf(key, sizeof(key), "MUS_USER_%07d", n++);
            if (g_pMusicMng) g_pMusicMng->AddLocalTrack(key, (m_sUserMusicFolder + found.cFileName).c_str(), kUserMusicKind);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    XCATCH("CXqApp::ScanUserMusic")
}

void CXqApp::CheckUserMusicChanges() {
    // A timeout of 0 only polls, so the caller is not held up.
    XTRY
        if (!m_hMusicChange || WaitForSingleObject(m_hMusicChange, 0) != WAIT_OBJECT_0) return;
        ScanUserMusic(true);
        // The scan has replaced the signalled handle, so the member is tested afresh: it is null
        // if the folder could not be watched again.
        if (m_hMusicChange && FindNextChangeNotification(m_hMusicChange)) return;
        // The game goes on without noticing new music rather than ending unsaved.
        g_Log.Error("Change notification of user music is fail");
        if (m_hMusicChange) FindCloseChangeNotification(m_hMusicChange);
        // With the handle null, later calls return at the first test, so the error is not logged
        // on each of them.
        m_hMusicChange = nullptr;
    XCATCH("CXqApp::CheckUserMusicChanges")
}

bool CXqApp::CreateMusicShortcut() {
    XTRY
        if (m_sUserMusicFolder.empty()) return false;
        std::string group;
        GetUserProgramGroupDir(group);
        // The group folder may not exist yet; it is made here, and its creation is recorded like
        // that of the other user folders.
        if (group.empty() || !CreateUserFolder(group.c_str())) return false;
        const char* name = GetTextName("MYMUSIC_FOLDER_LINK");
        if (!name || !*name) return false;
        // A freedesktop link entry stands for the shell's shortcut.
        std::string target = platform::ResolvePath(m_sUserMusicFolder);
        // The URL needs the real path on this system, hence the resolved target instead of the
        // game's own folder string.
        std::string entry = std::string("[Desktop Entry]\nType=Link\nName=") + platform::WinNameToLinux(name) +
                            "\nComment=" + platform::WinNameToLinux(name) + "\nURL=file://" + target + "\n";
        return platform::WriteFileAtomically(group + "\\" + ProfileFileName(name) + ".desktop", entry);
    XCATCH("CXqApp::CreateMusicShortcut")
}
