// The private-profile calls against hand-written ini files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/WinThread.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The oddities are deliberate, and the tests below depend on them: blanks around one equals sign,
// paired and unpaired quotes, a blank line before [Develop], and a second [config] that differs
// from the first only in case. Changing a line here also changes the listing counts and the
// expected text of the write test.
const char* const kConfig =
    "; game settings\r\n"
    "[CONFIG]\r\n"
    "ScreenWidth = 1024\r\n"
    "Windowed=1\r\n"
    "Name = \"  Quoted Value  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Bad=12abc\r\n"
    "Letters=abc\r\n"
    "Neg=-5\r\n"
    "Plus=+7\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Develop]\r\n"
    "Video=0\r\n"
    "[config]\r\n"
    "ScreenWidth=800\r\n";

// Each test gets a fresh fixture with its own copy of the file, so writes in one test do not show
// in another.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir.Path() / "DATA" / "CONFIG" / "cfg.ini", kConfig);
        // The folders and the file name are spelled in another case than on disk, so every call
        // through this path also depends on the lookup without case.
        path = platform::ToWinPath(dir.Str()) + "\\data\\config\\CFG.INI";
    }
    std::string Read(const char* section, const char* key, const char* def = "dflt", DWORD size = 256) {
        // The buffer is one byte larger than the size passed on and is filled with '#', so
        // leftover bytes are visible. The returned count must match the length up to the
        // terminator, which checks each read made through this helper.
        std::vector<char> buf(size + 1, '#');
        DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, path.c_str());
        EXPECT_EQ(n, std::string(buf.data()).size());
        return std::string(buf.data());
    }
    std::string Text() { return ReadFile(dir.Path() / "DATA" / "CONFIG" / "cfg.ini"); }

    TempDir dir{"ini"};
    std::string path;
};

}  // namespace

TEST_F(IniFile, StringsAreTrimmedUnquotedAndFoundWithoutCase) {
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        std::string expected;
    };
    const Case cases[] = {
        {"CONFIG", "ScreenWidth", "0", "1024"},
        {"config", "SCREENWIDTH", "0", "1024"},  // the first section of the name wins
        {"CONFIG", "Name", "", "  Quoted Value  "},
        {"CONFIG", "Single", "", "x"},
        {"CONFIG", "Half", "", "\"open"},        // not a pair: kept
        {"CONFIG", "Empty", "dflt", ""},         // present but empty: not the default
        {"CONFIG", "Missing", "dflt  ", "dflt"}, // the default, trailing blanks trimmed
        {"CONFIG", "Missing", nullptr, ""},
        {"Nowhere", "Video", "d", "d"},
        {"develop", "video", "1", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;

    // The quotes are removed before the cut: size 6 leaves five characters, and those are the two
    // inner blanks and "Quo", not a quote mark.
    EXPECT_EQ(Read("CONFIG", "Name", "", 6), "  Quo") << "cut to size - 1";
    // The default obeys the same limit, so size 4 keeps three characters and the terminator.
    EXPECT_EQ(Read("CONFIG", "Missing", "default", 4), "def");
    std::string missing = platform::ToWinPath(dir.Str()) + "\\none.ini";
    char buf[16];
    // A file that does not exist is no error for a read; the default is copied and its length, 1,
    // returned.
    EXPECT_EQ(GetPrivateProfileStringA("A", "B", "x", buf, sizeof(buf), missing.c_str()), 1u);
    EXPECT_STREQ(buf, "x");
}

TEST_F(IniFile, IntegersTakeTheLeadingDigits) {
    struct Case {
        const char* key;
        int def;
        UINT expected;
    };
    // A present key without leading digits gives 0, not the default: "Letters" answers 0 although
    // 9 was offered. An empty value does fall back, so "Empty" answers 33. Negative numbers come
    // back wrapped into UINT, which is why -5 and -1 are cast.
    const Case cases[] = {
        {"ScreenWidth", 0, 1024}, {"Bad", 0, 12},  {"Letters", 9, 0}, {"Neg", 0, static_cast<UINT>(-5)},
        {"Plus", 0, 7},           {"Empty", 33, 33}, {"Missing", -1, static_cast<UINT>(-1)}, {"Name", 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("CONFIG", c.key, c.def, path.c_str()), c.expected) << c.key;
}

TEST_F(IniFile, NullNamesListSectionsAndKeys) {
    char buf[256];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), path.c_str());
    // The names are counted with their zeros: 7 + 8 + 7 = 22. Both spellings of the repeated
    // section are listed in file order. The lengths are given explicitly because a plain literal
    // would end at the first zero.
    EXPECT_EQ(std::string(buf, n), std::string("CONFIG\0Develop\0config\0", 22));
    n = GetPrivateProfileStringA("develop", nullptr, "", buf, sizeof(buf), path.c_str());
    EXPECT_EQ(std::string(buf, n), std::string("Video\0", 6));
    n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, 12, path.c_str());
    // A cut list returns size - 2: of 12 bytes, 10 hold "CONFIG", its zero and "Dev", and the last
    // two are the closing zeros.
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 12), std::string("CONFIG\0Dev\0\0", 12)) << "cut lists end in two zeros";
}

TEST_F(IniFile, WritesChangeOnlyTheirLineAndKeepTheRest) {
    // The section and key match without case, and the line keeps the key spelling of the file: the
    // result is "Windowed=0", not "windowed=0".
    ASSERT_TRUE(WritePrivateProfileStringA("config", "windowed", "0", path.c_str()));
    // A new key goes after the last entry of its section and before the blank line, so the gap
    // ahead of [Develop] stays where it was.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "Gamma", "3", path.c_str()));
    // A missing section is added at the end of the file, set off by a blank line.
    ASSERT_TRUE(WritePrivateProfileStringA("INPUT", "ForceFeedback", "1", path.c_str()));
    // A null value deletes the key's line but leaves the section header, even when the section is
    // then empty. Deleting a key that is not there, as the next call does, still succeeds.
    ASSERT_TRUE(WritePrivateProfileStringA("Develop", "Video", nullptr, path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Develop", "NotThere", nullptr, path.c_str()));

    const std::string expected =
        "; game settings\r\n"
        "[CONFIG]\r\n"
        "ScreenWidth = 1024\r\n"
        "Windowed=0\r\n"
        "Name = \"  Quoted Value  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "Bad=12abc\r\n"
        "Letters=abc\r\n"
        "Neg=-5\r\n"
        "Plus=+7\r\n"
        "Empty=\r\n"
        "Gamma=3\r\n"
        "\r\n"
        "[Develop]\r\n"
        "[config]\r\n"
        "ScreenWidth=800\r\n"
        "\r\n"
        "[INPUT]\r\n"
        "ForceFeedback=1\r\n";
    EXPECT_EQ(Text(), expected);
    EXPECT_EQ(GetPrivateProfileIntA("INPUT", "ForceFeedback", 0, path.c_str()), 1u);

    // A null key removes the whole section. Only the first match goes, so the later [config] now
    // answers with 800.
    ASSERT_TRUE(WritePrivateProfileStringA("config", nullptr, nullptr, path.c_str()));  // the first one
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "800");
}

TEST_F(IniFile, LineEndsOfTheFileAreKeptAndNewFilesAreMade) {
    WriteFile(dir.Path() / "lf.ini", "[A]\nx=1\n");
    std::string lf = platform::ToWinPath(dir.Str()) + "\\lf.ini";
    // The added line takes the line end already used in the file, a bare LF here. The new file
    // below has none to copy and gets CRLF.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", lf.c_str()));
    EXPECT_EQ(ReadFile(dir.Path() / "lf.ini"), "[A]\nx=1\ny=2\n");
    EXPECT_EQ(GetPrivateProfileIntA("a", "X", 0, lf.c_str()), 1u);

    std::string fresh = platform::ToWinPath(dir.Str()) + "\\fresh.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", fresh.c_str()));
    EXPECT_EQ(ReadFile(dir.Path() / "fresh.ini"), "[S]\r\nk=v\r\n");

    std::string nofolder = platform::ToWinPath(dir.Str()) + "\\missing\\x.ini";
    // The file is created on demand, its folder is not.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", nofolder.c_str()));
}

TEST_F(IniFile, LineBreaksInAWrittenValueCannotAddLines) {
    // The CR and the LF each become one blank, hence two blanks at each break. Written unchanged,
    // the value would put a [Develop] section ahead of the real one, and its ShowFPS would be
    // found.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "Player", "Bob\r\n[Develop]\r\nShowFPS=1", path.c_str()));
    EXPECT_EQ(Read("Develop", "ShowFPS"), "dflt");
    EXPECT_EQ(Read("CONFIG", "Player"), "Bob  [Develop]  ShowFPS=1");
}

TEST_F(IniFile, WritesFromTwoThreadsAreNotLost) {
    // Both contexts live on the test's stack, so the threads must have ended before the test
    // returns.
    struct Ctx {
        std::string path;
        const char* section;
    };
    Ctx a{path, "ThreadA"}, b{path, "ThreadB"};
    auto writer = [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        for (int i = 0; i < 25; ++i) {
            std::string key(1, 'k');
            key += std::to_string(i);
            // Both threads change the same file but different sections. Each write has to keep the
            // rest of the file, so two overlapping writes without a common lock could drop each
            // other's keys.
            WritePrivateProfileStringA(c->section, key.c_str(), "1", c->path.c_str());
        }
        return 0;
    };
    HANDLE t[2] = {CreateThread(nullptr, 0, writer, &a, 0, nullptr), CreateThread(nullptr, 0, writer, &b, 0, nullptr)};
    // TRUE waits for both threads, so the 50 keys are checked only after the last write.
    WaitForMultipleObjects(2, t, TRUE, INFINITE);
    CloseHandle(t[0]);
    CloseHandle(t[1]);
    for (const char* s : {"ThreadA", "ThreadB"})
        for (int i = 0; i < 25; ++i) {
            std::string key(1, 'k');
            key += std::to_string(i);
            // The default 0 differs from the written 1, so a lost key shows up as a mismatch.
            EXPECT_EQ(GetPrivateProfileIntA(s, key.c_str(), 0, path.c_str()), 1u) << s << i;
        }
}

namespace {

TEST_F(IniFile, ReadsServedFromMemorySeeEveryChangeOnDisk) {
    // This first read gives the later ones something to be stale against.
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "1024");
    const auto file = dir.Path() / "DATA" / "CONFIG" / "cfg.ini";
    // Another writer: the same size, then another size, then the file replaced by a rename.
    std::string same = kConfig;
    // "1280" is as long as "1024", so a check of the file size alone would miss this change.
    same.replace(same.find("1024"), 4, "1280");
    WriteFile(file, same);
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "1280");
    WriteFile(file, "[CONFIG]\r\nScreenWidth=640\r\n");
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "640");
    WriteFile(dir.Path() / "other.ini", "[CONFIG]\r\nScreenWidth=320\r\n");
    // The rename puts a different file under the same name, without writing to the old one.
    std::filesystem::rename(dir.Path() / "other.ini", file);
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "320");
    // A write goes through to the file and is read back from memory.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "Windowed", "0", path.c_str()));
    EXPECT_EQ(Text(), "[CONFIG]\r\nScreenWidth=320\r\nWindowed=0\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("CONFIG", "Windowed", 5, path.c_str()), 0u);
    // A file that went away reads as missing.
    std::filesystem::remove(file);
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "dflt");
}

TEST_F(IniFile, SectionListsItsKeysWithValues) {
    char buf[256];
    std::fill(std::begin(buf), std::end(buf), '#');
    DWORD n = GetPrivateProfileSectionA("develop", buf, sizeof(buf), path.c_str());
    EXPECT_EQ(std::string(buf, n), std::string("Video=0\0", 8));
    // The count of 8 covers "Video=0" and its zero; the second zero that ends the list lies just
    // after it. The '#' fill proves that the call wrote it.
    EXPECT_EQ(buf[n], '\0');
    // Cut to the buffer: size - 2, two zeros at the end.
    n = GetPrivateProfileSectionA("CONFIG", buf, 12, path.c_str());
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(buf[10], '\0');
    EXPECT_EQ(buf[11], '\0');
    EXPECT_EQ(GetPrivateProfileSectionA("Nope", buf, sizeof(buf), path.c_str()), 0u);
    // An unknown section still clears the buffer, so the earlier list is not left for the caller
    // to read.
    EXPECT_EQ(buf[0], '\0');
}

}  // namespace

TEST_F(IniFile, OverridesAnswerReadsAndNeverReachTheFile) {
    const std::string before = Text();
    // The override is set in one spelling and read in others, since its section and key match
    // without case like those of the file.
    SetPrivateProfileOverride(path.c_str(), "config", "SCREENWIDTH", "640");
    SetPrivateProfileOverride(path.c_str(), "CONFIG", "Added", "5");
    // Another file's keys are its own.
    const std::string other = platform::ToWinPath(dir.Str()) + "\\other.ini";
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "640");
    EXPECT_EQ(GetPrivateProfileIntA("CONFIG", "Added", -1, path.c_str()), 5u);
    EXPECT_EQ(GetPrivateProfileIntA("CONFIG", "Added", -1, other.c_str()), static_cast<UINT>(-1));
    EXPECT_EQ(Text(), before);
    // A write goes to the file, the override still answers.
    EXPECT_TRUE(WritePrivateProfileStringA("CONFIG", "ScreenWidth", "800", path.c_str()));
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "640");
    EXPECT_NE(Text().find("ScreenWidth=800"), std::string::npos);
    std::string value;
    EXPECT_TRUE(GetPrivateProfileOverride("Config", "screenwidth", path.c_str(), &value));
    EXPECT_EQ(value, "640");
    // A null value removes this one override, which uncovers the 800 written to the file
    // meanwhile.
    SetPrivateProfileOverride(path.c_str(), "CONFIG", "ScreenWidth", nullptr);
    EXPECT_EQ(Read("CONFIG", "ScreenWidth"), "800");
    // This call takes no path and drops the overrides that remain. The checks above are all
    // EXPECTs, so a failed one does not skip it.
    ClearPrivateProfileOverrides();
    EXPECT_EQ(GetPrivateProfileIntA("CONFIG", "Added", -1, path.c_str()), static_cast<UINT>(-1));
}
