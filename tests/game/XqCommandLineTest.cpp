// The command line, the test switches, the user folders and their registry record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/TestSupport.h"
#include "game/XqApp.h"
#include "game/XqMain.h"
#include "platform/PathResolver.h"
#include "platform/ShellFolders.h"
#include "platform/WinError.h"
#include "platform/WinRegistry.h"

namespace fs = std::filesystem;

namespace {

// The tests hand command lines, argument lists and paths to the application's start-up code and
// compare the results. Parsing is table-driven, while the test switches are read from environment
// variables first and then from the command line. The folder tests share a fixture that points the
// documents folder, the programs folder and the registry into a temporary directory before each
// test and undoes this afterwards. Folders are then created through CXqApp, and the numbered
// registry values are read back to see what was recorded.
struct SCommandLineCase {
    const char* szLine;
    int iState;
    bool bFreeCamera;
};

TEST(XqCommandLine, KeysUpToTheFirstMissingDash) {
    // A line is read as pairs of "-key value". "-m TRACK_02 -freecamera 1" gives two pairs: the
    // first selects the quick race, the second sets the camera flag. A line without a known key
    // leaves 0 and false, as the empty line does.
    const SCommandLineCase cases[] = {
        {"-m TRACK_02", XQ_STATE_QUICK_RACE, false},
        {"-m TRACK_02 -freecamera 1", XQ_STATE_QUICK_RACE, true},
        {"-freecamera", 0, true},                 // a key without a value still counts
        {"-freecamera -m TRACK_02", 0, true},     // "-m" is taken as the value; the pattern stops
        {"-G 1", XQ_STATE_QUICK_RACE, false},     // keys without case
        {"-FreeCamera 0", 0, true},               // the value is not looked at
        {"-m", XQ_STATE_QUICK_RACE, false},
        {"-x 1 -y 2 -z 3 -freecamera 1", 0, false},  // only three pairs are read
        {"-quitafterframes 3 -freecamera 1", 0, true},
        {"replay.rpl", 0, false},
        {" -g 1", 0, false},                      // the pattern starts with the dash
        {"", 0, false},
    };
    for (const SCommandLineCase& c : cases) {
        // A new application for each row keeps the state or flag set by one line from showing up
        // in the next.
        CXqApp app;
        app.ParseCommandLine(c.szLine);
        // The quotes in the failure text make an empty line or a leading blank visible.
        EXPECT_EQ(app.m_iState, c.iState) << '"' << c.szLine << '"';
        EXPECT_EQ(app.m_bFreeCamera, c.bFreeCamera) << '"' << c.szLine << '"';
    }
}

TEST(XqCommandLine, LongWordsDoNotOverflow) {
    // Key and value are 600 characters each, which makes a line of 1216 characters. Only the state
    // is checked, so the test does not settle whether the pair after the long words is still read.
    std::string line = "-" + std::string(600, 'k') + " " + std::string(600, 'v') + " -freecamera 1";
    CXqApp app;
    app.ParseCommandLine(line.c_str());
    EXPECT_EQ(app.m_iState, 0);
}

TEST(XqCommandLine, MadeFromTheArguments) {
    // The first argument is the program's own name and is left out, so a start without further
    // arguments gives an empty line.
    const char* none[] = {"velkor"};
    EXPECT_EQ(MakeCommandLine(1, none), "");
    const char* pairs[] = {"velkor", "-m", "TRACK_02"};
    EXPECT_EQ(MakeCommandLine(3, pairs), "-m TRACK_02");
    // An argument with a blank is put in quotes, which keeps it one word once all are joined by
    // blanks.
    const char* blank[] = {"velkor", "/tmp/my replay.rpl"};
    EXPECT_EQ(MakeCommandLine(2, blank), "\"/tmp/my replay.rpl\"");
    // UTF-8 arguments become code page 1251, the game's own.
    const char* cyrillic[] = {"velkor", "\xD0\x93\xD0\xBE\xD0\xBD\xD0\xBA\xD0\xB0.rpl"};
    // Each of the five letters takes two bytes in UTF-8 and one in the result, so ten bytes become
    // five; the ASCII ending is unchanged.
    EXPECT_EQ(MakeCommandLine(2, cyrillic), "\xC3\xEE\xED\xEA\xE0.rpl");
}

TEST(XqCommandLine, TestSwitchesFromEnvironmentAndCommandLine) {
    // Values inherited from the calling shell would otherwise reach the first case, which expects
    // every switch to be off.
    unsetenv("VELKOR_QUIT_AFTER_FRAMES");
    unsetenv("VELKOR_REFUSE_DEVICES");
    unsetenv("VELKOR_THROW_IN_GRAPHIC");
    SXqTestSwitches none = ReadTestSwitches("-m TRACK_02");
    EXPECT_EQ(none.iQuitAfterFrames, 0);
    EXPECT_EQ(none.iRefuseDevices, 0);
    EXPECT_FALSE(none.bThrowInGraphic);

    setenv("VELKOR_QUIT_AFTER_FRAMES", "7", 1);
    setenv("VELKOR_REFUSE_DEVICES", "1", 1);
    // Without a command line the environment alone decides.
    SXqTestSwitches env = ReadTestSwitches(nullptr);
    EXPECT_EQ(env.iQuitAfterFrames, 7);
    EXPECT_EQ(env.iRefuseDevices, 1);

    // The keys match in any case. A bare "-refusedevices" keeps the 1 from the environment, unlike
    // ParseCommandLine, where a bare "-freecamera" does set its flag.
    SXqTestSwitches line = ReadTestSwitches("-freecamera 1 -QuitAfterFrames 3 -throwingraphic 1 -refusedevices");
    EXPECT_EQ(line.iQuitAfterFrames, 3);  // the command line wins
    EXPECT_EQ(line.iRefuseDevices, 1);    // a key without a value changes nothing
    EXPECT_TRUE(line.bThrowInGraphic);
    // The environment belongs to the whole process, so values left here would reach the tests that
    // run later.
    unsetenv("VELKOR_QUIT_AFTER_FRAMES");
    unsetenv("VELKOR_REFUSE_DEVICES");
}

// The backslash itself is kept, so a file name can be appended directly. A path without one, or a
// null path, gives an empty folder.
TEST(XqCommandLine, ModuleFolderIsCutAfterTheLastBackslash) {
    EXPECT_EQ(ModuleFolder("\\opt\\velkor\\velkor"), "\\opt\\velkor\\");
    EXPECT_EQ(ModuleFolder("\\velkor"), "\\");
    EXPECT_EQ(ModuleFolder("velkor"), "");
    EXPECT_EQ(ModuleFolder(nullptr), "");
}

// An application whose text database knows the folder names.
class CNamedApp : public CXqApp {
public:
    std::map<std::string, std::string> names;

protected:
    // An unknown key gives null, which GetUserFolder must treat as "no such folder". The returned
    // pointer refers to the string inside the map and holds only while that entry is unchanged.
    const char* GetTextName(const char* key) override {
        auto it = names.find(key);
        return it == names.end() ? nullptr : it->second.c_str();
    }
};

class XqUserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELKOR_DOCUMENTS_DIR", (m_dir.Path() / "docs").c_str(), 1);
        setenv("VELKOR_PROGRAMS_DIR", (m_dir.Path() / "programs").c_str(), 1);
        platform::SetRegistryFile((m_dir.Path() / "registry.ini").string());
        // The replay folder has no entry on purpose, for the test of a kind without a name.
        // PATH_REG_KEY must match the key that Recorded opens, or the records would be written
        // where no test looks.
        m_app.names = {{"ACCAUNT_SAVE_FOLDER", "\\Velkor\\Profiles\\"},
                       {"MY_MUSIC_FOLDER", "\\Velkor\\Music\\"},
                       {"PATH_REG_KEY", "SOFTWARE\\VelkorTest\\Folders"},
                       {"PROGRAM_GROUP_FROM_SETUP", "Group"}};
    }
    void TearDown() override {
        platform::SetRegistryFile("");
        unsetenv("VELKOR_DOCUMENTS_DIR");
        unsetenv("VELKOR_PROGRAMS_DIR");
    }

    // The recorded folders: value name to path.
    std::map<std::string, std::string> Recorded() {
        // When the key does not exist yet, the empty map is returned, meaning that nothing was
        // recorded.
        std::map<std::string, std::string> result;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VelkorTest\\Folders", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return result;
        // A missing number is skipped and does not end the search, so gaps are tolerated. Names
        // above 19 are not seen.
        for (int n = 1; n < 20; ++n) {
            char value[300] = {};
            // RegQueryValueExA overwrites size with the length it found, so it is set anew for
            // each number. One byte less than the buffer is offered, which leaves a closing zero
            // even if the stored data has none.
            DWORD size = sizeof(value) - 1, type = 0;
            std::string name = std::to_string(n);
            if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS)
                result[name] = value;
        }
        RegCloseKey(key);
        return result;
    }

    // CreateUserFolder takes and records paths in Windows form, so expected values pass through
    // the same conversion before they are compared.
    std::string WinPath(const fs::path& p) { return platform::ToWinPath(p.string()); }

    testsupport::TempDir m_dir{"userfolders"};
    CNamedApp m_app;
};

TEST_F(XqUserFolders, CreatedOnceAndRecordedUnderTheNextFreeNumber) {
    std::string first = WinPath(m_dir.Path() / "a" / "b");
    // Neither "a" nor "b" is made beforehand, so one call has to create both levels, yet it
    // records only the full path.
    EXPECT_TRUE(m_app.CreateUserFolder(first.c_str()));
    EXPECT_TRUE(fs::is_directory(m_dir.Path() / "a" / "b"));
    EXPECT_TRUE(m_app.CreateUserFolder(first.c_str()));  // found: not recorded again
    EXPECT_EQ(Recorded(), (std::map<std::string, std::string>{{"1", first}}));

    // With "1" and "2" taken, the next folder is "3".
    std::string second = WinPath(m_dir.Path() / "c");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VelkorTest\\Folders", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // "2" is taken by a value the application did not write, which shows that the free number is
    // found from the registry and not from a count of its own. The size 2 covers "x" and its
    // closing zero.
    RegSetValueExA(key, "2", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(key);
    EXPECT_TRUE(m_app.CreateUserFolder(second.c_str()));
    // If "3" were missing, the lookup would give an empty string and fail the comparison.
    EXPECT_EQ(Recorded()["3"], second);

    // Below a file nothing can be made, and nothing is recorded.
    testsupport::WriteFile(m_dir.Path() / "file", "x");
    std::string blocked = WinPath(m_dir.Path() / "file" / "sub");
    EXPECT_FALSE(m_app.CreateUserFolder(blocked.c_str()));
    // The three are the first folder, the "x" placed by hand and the second folder; the blocked
    // one added nothing.
    EXPECT_EQ(Recorded().size(), 3u);
}

TEST_F(XqUserFolders, FolderOfAKindBelowTheDocuments) {
    std::string out;
    ASSERT_TRUE(m_app.GetUserFolder(out, XQ_FOLDER_PROFILES, CSIDL_PERSONAL));
    // The result is the documents folder followed by the name from the text database, including
    // that name's closing backslash.
    EXPECT_EQ(out, WinPath(m_dir.Path() / "docs") + "\\Velkor\\Profiles\\");
    EXPECT_TRUE(fs::is_directory(m_dir.Path() / "docs" / "Velkor" / "Profiles"));
    // Several levels were created, but the call counts as one folder and leaves one record.
    EXPECT_EQ(Recorded().size(), 1u);

    EXPECT_FALSE(m_app.GetUserFolder(out, XQ_FOLDER_REPLAYS, CSIDL_PERSONAL));  // no name for it
    EXPECT_FALSE(m_app.GetUserFolder(out, 7, CSIDL_PERSONAL));
    CXqApp plain;  // no text database yet: no folder has a name
    EXPECT_FALSE(plain.GetUserFolder(out, XQ_FOLDER_PROFILES, CSIDL_PERSONAL));
}

TEST_F(XqUserFolders, ProgramGroupFromSetupOrTheFallback) {
    std::string programs = WinPath(m_dir.Path() / "programs");
    std::string out;
    m_app.GetUserProgramGroupDir(out);
    // The registry file holds no uninstall key at this point, so the built-in group name is used
    // below the programs folder.
    EXPECT_EQ(out, programs + "\\Velkor Team\\Velkor Racing");

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkorRace", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The value is called "Group" because PROGRAM_GROUP_FROM_SETUP gives that name in the fixture.
    // The size 13 is the 12 characters of the text plus the closing zero.
    RegSetValueExA(key, "Group", 0, REG_SZ, reinterpret_cast<const BYTE*>("Games\\Velkor"), 13);
    RegCloseKey(key);
    // The same application is asked again and now gives the other answer, so the group has to be
    // looked up on each call and not kept from the first.
    m_app.GetUserProgramGroupDir(out);
    EXPECT_EQ(out, programs + "\\Games\\Velkor");
}

}  // namespace
