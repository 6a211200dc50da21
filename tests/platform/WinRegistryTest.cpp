// The registry store, the shell folders and the message box routing; none touches the real
// home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "support/TestSupport.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/ShellFolders.h"
#include "platform/WinError.h"
#include "platform/WinRegistry.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvOverride {
public:
    void Set(const char* name, const std::string& value) {
        Save(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        Save(name);
        unsetenv(name);
    }
    // A variable that was not set before is unset again rather than left empty, because code that
    // reads the environment can tell the two apart.
    ~EnvOverride() {
        for (auto& [name, value] : m_saved) {
            if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void Save(const char* name) {
        // Only the first save of a name counts. Setting a variable twice would otherwise record
        // the test's own value as the old one.
        if (m_saved.count(name)) return;
        const char* v = std::getenv(name);
        // The value is copied at once, since the pointer from getenv may not survive the setenv
        // that follows.
        m_saved[name] = {v != nullptr, v ? v : ""};
    }
    // The bool tells whether the variable existed; the string is its old value and means nothing
    // when the bool is false.
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

class Registry : public ::testing::Test {
protected:
    void SetUp() override { platform::SetRegistryFile(file); }
    // TearDown runs before the members are destroyed, so the store lets go of the file before dir
    // ends.
    void TearDown() override { platform::SetRegistryFile(""); }
    TempDir dir{"registry"};
    // This is built from dir, so dir must stay declared first. The fixture does not create the
    // velkor folder, which leaves that to the store's first write.
    std::string file = dir.Str() + "/velkor/registry.ini";
};

std::string QueryString(HKEY key, const char* name) {
    char buf[260] = {};
    DWORD size = sizeof(buf), type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) return "<none>";
    EXPECT_EQ(type, REG_SZ);
    return std::string(buf);
}

}  // namespace

TEST_F(Registry, KeysAndValuesSurviveAReloadFromTheFile) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Folders", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor\\Folders", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

    // The way recorded folders are numbered: the first name "1", "2", ... that is free.
    const char* paths[] = {"\\home\\p\\Documents\\My \"Games\"", "C:\\\xCF\xE0\xEF\xEA\xE0\nnext"};
    // The first path finds "1" free; the second finds it taken and becomes "2". Between them the
    // paths hold backslashes, quotes, bytes above 0x7F and a line break, all of which the text
    // file must give back unchanged.
    for (const char* p : paths) {
        int n = 1;
        while (RegQueryValueExA(key, std::to_string(n).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) ++n;
        // The stored size includes the terminator, hence the + 1.
        ASSERT_EQ(RegSetValueExA(key, std::to_string(n).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(p),
                                 static_cast<DWORD>(std::strlen(p) + 1)),
                  ERROR_SUCCESS);
    }
    DWORD count = 7;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4), ERROR_SUCCESS);
    // A REG_DWORD must be exactly four bytes; two are refused.
    EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 2), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The variable still holds the closed handle, and the second close must recognise it as no
    // longer valid.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    platform::SetRegistryFile(file);  // forget everything held in memory
    // Another spelling of the path opens the same key, so key names keep matching without case
    // after a reload.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\VELKOR\\folders", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(key, "1"), paths[0]);
    EXPECT_EQ(QueryString(key, "2"), paths[1]);
    EXPECT_EQ(QueryString(key, "3"), "<none>");
    DWORD value = 0, size = sizeof(value), type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);

    HKEY parent = nullptr;
    // No call created this key directly; it exists because "Folders" lies below it.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velkor", 0, KEY_READ, &parent), ERROR_SUCCESS)
        << "a key holding only sub-keys exists";
    RegCloseKey(parent);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Velkor\\Folders", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
        << "the roots are apart";
}

TEST_F(Registry, QueriesReportSizesAndShortBuffers) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char text[] = "Velkor Racing";
    RegSetValueExA(key, "Group", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    DWORD size = 0, type = 0;
    // A null data pointer makes this a size query that succeeds and reports 14: thirteen
    // characters and the terminator.
    ASSERT_EQ(RegQueryValueExA(key, "Group", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(text));
    char small[4];
    size = sizeof(small);
    // With too small a buffer the call fails but still sets size to the 14 bytes needed, so a
    // caller can allocate that much and ask again. For the same reason size has to be set again
    // before each query that passes a buffer.
    EXPECT_EQ(RegQueryValueExA(key, "Group", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "group"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "Group", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, DamagedLinesAreSkippedAndTheRestIsRead) {
    // The good line stands between the damaged ones, so the reader has to carry on after a line
    // without an equals sign and after a number that is not hexadecimal. The last entry lacks its
    // closing quote and must be dropped, not taken as "no".
    WriteFile(file,
              "[HKEY_CURRENT_USER\\A]\n"
              "garbage line\n"
              "\"x\"=dword:zz\n"
              "\"ok\"=sz:\"yes\"\n"
              "\"unterminated\"=sz:\"no\n");
    // Setting the file again makes the store read the text just written.
    platform::SetRegistryFile(file);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(key, "ok"), "yes");
    EXPECT_EQ(QueryString(key, "unterminated"), "<none>");
    RegCloseKey(key);
}

// The store is a Linux file: it is written where it is read, also where a Windows path
// would drop a trailing dot or match another folder without case.
TEST_F(Registry, StoreIsWrittenWhereItIsRead) {
    // "Other" exists so that a lookup without case would have something wrong to match when the
    // store asks for "other".
    std::filesystem::create_directories(dir.Path() / "Other");
    for (const std::string& folder : {dir.Str() + "/cfg.", dir.Str() + "/other"}) {
        const std::string store = folder + "/registry.ini";
        platform::SetRegistryFile(store);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_SUCCESS);
        RegCloseKey(key);
        // Forgetting the state in memory forces the value to come from disk. If the write had gone
        // to "cfg" or "Other" instead, the key would not be found here.
        platform::SetRegistryFile(store);
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_READ, &key), ERROR_SUCCESS) << store;
        EXPECT_EQ(QueryString(key, "v"), "1");
        RegCloseKey(key);
    }
}

TEST(ShellFolders, EnvironmentOverridesGiveWindowsShapedFolders) {
    TempDir dir("shell");
    EnvOverride env;
    // The trailing slash is deliberate: the expected folder below has none, so it must be dropped.
    env.Set("VELKOR_DOCUMENTS_DIR", dir.Str() + "/docs/");
    env.Set("VELKOR_SHARED_DOCUMENTS_DIR", dir.Str() + "/shared");
    env.Set("VELKOR_PROGRAMS_DIR", dir.Str() + "/programs");
    struct Case {
        int csidl;
        std::string linux;
    };
    const Case cases[] = {{CSIDL_PERSONAL, dir.Str() + "/docs"},
                          {CSIDL_COMMON_DOCUMENTS, dir.Str() + "/shared"},
                          {CSIDL_PROGRAMS, dir.Str() + "/programs"}};
    for (const Case& c : cases) {
        char path[MAX_PATH];
        // The order matters: both calls that must fail run while the folder is missing, and the
        // TRUE call after them creates it.
        EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, FALSE)) << "missing and not created";
        EXPECT_EQ(SHGetFolderPathA(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
        ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, TRUE));
        EXPECT_EQ(std::string(path), platform::ToWinPath(c.linux));
        // The Windows-shaped path has to resolve back to the same Linux folder, so callers can
        // hand it straight to the file calls.
        EXPECT_EQ(platform::ResolvePath(path), c.linux);
        // Here the wish to create travels as a flag inside the folder id, which must be split off
        // before the id is looked up.
        EXPECT_EQ(SHGetFolderPathA(nullptr, c.csidl | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
    }
    char path[MAX_PATH];
    // An unknown id fails even when creation is asked for.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x1234, TRUE));
}

TEST(ShellFolders, DocumentsComeFromUserDirsElseTheHomeFolder) {
    TempDir dir("xdg");
    EnvOverride env;
    // If this variable were set on the machine running the test, it would win over both sources
    // tried below.
    env.Unset("VELKOR_DOCUMENTS_DIR");
    env.Set("HOME", dir.Str());
    env.Set("XDG_CONFIG_HOME", dir.Str() + "/cfg");
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, TRUE));
    // The cfg folder has no user-dirs.dirs yet, so the answer is Documents under HOME.
    EXPECT_EQ(platform::ResolvePath(path), dir.Str() + "/Documents");

    WriteFile(dir.Path() / "cfg" / "user-dirs.dirs", "# xdg\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The same process now sees the new file, so the earlier answer must not be cached. The entry
    // is picked out from the others, its quotes are removed and $HOME is expanded.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, TRUE));
    EXPECT_EQ(platform::ResolvePath(path), dir.Str() + "/Dokumente");
}

TEST(ShellFolders, CreateDirectoryExReportsWhatIsThere) {
    TempDir dir("shcreate");
    std::string win = platform::ToWinPath(dir.Str());
    // All three missing levels are made in one call; the repeat then reports that the folder
    // exists instead of succeeding.
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, (win + "\\My Games\\Velkor\\Replays").c_str(), nullptr), 0);
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, (win + "\\My Games\\Velkor\\Replays").c_str(), nullptr),
              static_cast<int>(ERROR_ALREADY_EXISTS));
    WriteFile(dir.Path() / "file", "x");
    // A plain file under that name gets its own code, so a caller can tell it from a folder that
    // is ready for use.
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, (win + "\\file").c_str(), nullptr), static_cast<int>(ERROR_FILE_EXISTS));
    // A file cannot be a parent folder; only the failure is checked, not which code is returned.
    EXPECT_NE(SHCreateDirectoryExA(nullptr, (win + "\\file\\below").c_str(), nullptr), 0);
    EXPECT_EQ(SHCreateDirectoryExA(nullptr, "", nullptr), static_cast<int>(ERROR_BAD_PATHNAME));
}

TEST(MessageBoxRouting, HookAnswersAndTheLogFileRecordsWhenNobodyCanClick) {
    std::string seen;
    UINT seenType = 0;
    // The hook captures the two locals by reference, so it must be removed before they go out of
    // scope.
    platform::SetMessageBoxHook([&](const char* text, const char* caption, UINT type) {
        seen = std::string(caption) + "|" + text;
        seenType = type;
        return IDNO;
    });
    // IDNO is not the answer given without a hook, which is IDYES for this kind of box below, so
    // it can only come from the hook.
    EXPECT_EQ(MessageBoxA(nullptr, "Graphic initialization fails.", "Initialization error", MB_YESNO | MB_ICONERROR), IDNO);
    EXPECT_EQ(seen, "Initialization error|Graphic initialization fails.");
    EXPECT_EQ(seenType, MB_YESNO | MB_ICONERROR);
    // From here on the boxes take the route without a hook, where the answer follows from the
    // buttons: IDOK for MB_OK and IDYES for MB_YESNO.
    platform::SetMessageBoxHook(nullptr);

    TempDir dir("mbox");
    EnvOverride env;
    env.Set("VELKOR_MESSAGEBOX_LOG", dir.Str() + "/boxes.log");
    EXPECT_EQ(MessageBoxA(nullptr, "Unknown Error.", "Initialization error", MB_OK | MB_ICONERROR), IDOK);
    // The text is passed in single-byte Windows-1251 and logged as UTF-8: the byte CE becomes D0
    // 9E, so six bytes turn into twelve.
    EXPECT_EQ(MessageBoxA(nullptr, "\xCE\xF8\xE8\xE1\xEA\xE0", "Error (code 0x0001)", MB_YESNO), IDYES);
    // Each box adds one line of caption, colon and text, and the second box must not overwrite the
    // first.
    EXPECT_EQ(ReadFile(dir.Path() / "boxes.log"),
              "Initialization error: Unknown Error.\n"
              "Error (code 0x0001): \xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\n");
}
