// Windows paths onto the Linux file system, directory search, file operations, file times and
// folder change notification.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "platform/PathResolver.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinThread.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The folder in Windows form with rest added unchanged, so rest brings its own leading backslash.
std::string Win(const TempDir& dir, const std::string& rest = "") { return platform::ToWinPath(dir.Str()) + rest; }

// Runs a whole search and returns the names in the order found. No match gives an empty list, with
// the search's error still in GetLastError; attrs, when given, gets one entry per name in the same
// order.
std::vector<std::string> Find(const std::string& pattern, std::vector<DWORD>* attrs = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(d.cFileName);
        if (attrs) attrs->push_back(d.dwFileAttributes);
    } while (FindNextFileA(h, &d));
    // Must be read before FindClose, which may set an error of its own. It shows that the loop
    // ended at the end of the list and not on a failure.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
}

}  // namespace

TEST(PathResolver, WindowsPathsFindTheFilesThatExist) {
    TempDir dir("paths");
    WriteFile(dir.Path() / "Data" / "CONFIG" / "cfg.ini", "x");
    WriteFile(dir.Path() / "Data" / "Locs" / "tracks.ini", "y");
    const std::string base = dir.Str();
    struct Case {
        std::string win;
        std::string linux;
    };
    // Parts that exist take their spelling on disk, and parts that do not are kept as written so
    // that they can be created. A parent step removes the part before it even when that folder
    // does not exist, doubled separators count as one, and parent steps at the root stay there.
    const Case cases[] = {
        {Win(dir, "\\DATA\\CONFIG\\cfg.ini"), base + "/Data/CONFIG/cfg.ini"},
        {Win(dir, "\\data\\config\\CFG.INI"), base + "/Data/CONFIG/cfg.ini"},
        {Win(dir, "\\Data\\Locs\\tracks.ini "), base + "/Data/Locs/tracks.ini"},   // trailing blank
        {Win(dir, "\\Data.\\Locs\\tracks.ini..."), base + "/Data/Locs/tracks.ini"},  // trailing dots
        {Win(dir, "\\Data\\Missing\\..\\CONFIG\\cfg.ini"), base + "/Data/CONFIG/cfg.ini"},
        {Win(dir, "\\Data\\.\\CONFIG\\\\cfg.ini"), base + "/Data/CONFIG/cfg.ini"},
        {Win(dir, "\\Data\\New Folder\\new.ini"), base + "/Data/New Folder/new.ini"},  // to be created
        {"C:\\..\\..\\tmp", "/tmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.win), c.linux) << c.win;
}

TEST(PathResolver, CodePage1251NamesAreUtf8OnDiskAndMatchWithoutCase) {
    TempDir dir("cyr");
    WriteFile(dir.Path() / "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD.acc", "p");  // "Иван.acc" in UTF-8
    // "ИВАН.ACC" in code page 1251 finds it.
    std::string resolved = platform::ResolvePath(Win(dir, "\\\xC8\xC2\xC0\xCD.ACC"));
    EXPECT_EQ(ReadFile(resolved), "p");
    // The search hands the name back in 1251 ("Иван.acc").
    EXPECT_EQ(Find(Win(dir, "\\*.acc")), std::vector<std::string>{"\xC8\xE2\xE0\xED.acc"});
    // A name 1251 cannot spell stays UTF-8 both ways.
    EXPECT_EQ(platform::LinuxNameToWin("\xE2\x82\xAC\xE4\xB8\xAD"), "\xE2\x82\xAC\xE4\xB8\xAD");
    // The first character, the euro sign, does exist in 1251, but the second does not; the name is
    // kept whole instead of being half converted.
    EXPECT_EQ(platform::WinNameToLinux("\xE2\x82\xAC\xE4\xB8\xAD"), "\xE2\x82\xAC\xE4\xB8\xAD");
}

TEST(Wildcards, MatchLikeWindowsWithoutCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Two Windows rules stand out: *.* also matches a name without a dot, and name.* matches plain
    // name. The pair *x and xyx needs a second try, since the star must give up the first x and
    // take the last.
    const Case cases[] = {
        {"*.pak", "data.pak", true},     {"*.pak", "DATA.PAK", true},    {"*.pak", "data.pak.bak", false},
        {"*.acc", "player.acc", true},   {"*.acc", "acc", false},        {"*", "anything", true},
        {"*", "", true},                 {"?.ini", "a.ini", true},       {"?.ini", "ab.ini", false},
        {"*.*", "README", true},         {"name.*", "name", true},       {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},      {"*.ogg", "track.OGG", true},   {"*x", "xyx", true},
        {"\xC8*", "\xE8\xE2\xE0\xED", true},  // 1251 letters fold too
    };
    for (const Case& c : cases) EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FindFiles, ListsMatchesSortedWithAttributesSizeAndTime) {
    TempDir dir("find");
    WriteFile(dir.Path() / "b.pak", "12345");
    WriteFile(dir.Path() / "A.PAK", "");
    WriteFile(dir.Path() / "c.txt", "");
    WriteFile(dir.Path() / ".hidden.pak", "");
    mkdir((dir.Str() + "/sub.pak").c_str(), 0755);

    std::vector<DWORD> attrs;
    // The pattern also matches the folder sub.pak, and a name with a leading dot is listed like
    // the others.
    EXPECT_EQ(Find(Win(dir, "\\*.pak"), &attrs), (std::vector<std::string>{".hidden.pak", "A.PAK", "b.pak", "sub.pak"}));
    // Hidden comes from the leading dot of the name. A plain file reports NORMAL, which stands
    // alone and is not combined with other attributes.
    EXPECT_EQ(attrs[0], FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(attrs[1], FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(attrs[3], FILE_ATTRIBUTE_DIRECTORY);
    // Four files, one folder and the two dot entries.
    EXPECT_EQ(Find(Win(dir, "\\*")).size(), 7u) << "with . and ..";

    WIN32_FIND_DATAA d;
    // The name is asked for in capitals, and the entry comes back as it is spelled on disk.
    HANDLE h = FindFirstFileA(Win(dir, "\\B.PAK").c_str(), &d);  // no wildcard: that one entry
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(d.cFileName, "b.pak");
    EXPECT_EQ(d.nFileSizeLow, 5u);
    FILETIME written;
    ASSERT_TRUE(platform::GetLastWriteTime(Win(dir, "\\b.pak"), &written));
    // The search and the direct query must give the same time to the last unit, or comparing one
    // with the other would report changes that never happened.
    EXPECT_EQ(CompareFileTime(&d.ftLastWriteTime, &written), 0);
    FindClose(h);
    // A closed handle is no longer known, so closing it again fails.
    EXPECT_FALSE(FindClose(h));

    h = FindFirstFileA(Win(dir, "\\sub.pak\\").c_str(), &d);  // a folder, with a separator
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(d.cFileName, "sub.pak");
    FindClose(h);
    // The two errors tell the cases apart: a folder without a match gives FILE_NOT_FOUND, a
    // missing folder PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileA(Win(dir, "\\*.none").c_str(), &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA(Win(dir, "\\nofolder\\*.pak").c_str(), &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileOperations, FoldersAttributesCopyMoveDelete) {
    TempDir dir("ops");
    const std::string deep = Win(dir, "\\My Games\\Velkor\\Profiles");
    // CreateDirectoryA makes only the last level and needs the parent to exist;
    // CreateDirectoryTree makes the missing levels as well.
    EXPECT_FALSE(CreateDirectoryA(deep.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(platform::CreateDirectoryTree(deep));
    EXPECT_TRUE(platform::CreateDirectoryTree(deep)) << "existing folders are fine";
    EXPECT_EQ(GetFileAttributesA(deep.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CreateDirectoryA(deep.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    const std::string a = deep + "\\a.acc", b = deep + "\\b.acc";
    WriteFile(platform::ResolvePath(a), "first");
    WriteFile(platform::ResolvePath(b), "second");
    EXPECT_EQ(GetFileAttributesA((deep + "\\none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // TRUE means fail if the target exists, so b must keep its own content.
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(platform::ResolvePath(b)), "second");
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(ReadFile(platform::ResolvePath(b)), "first");

    // The copy left both files equal; b gets different bytes again so that the move below has a
    // visible effect.
    WriteFile(platform::ResolvePath(b), "second");
    EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFile(platform::ResolvePath(b)), "first");
    EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_TRUE(SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_HIDDEN)) << "accepted, not kept";
    // Unlike hidden, read-only is kept and can be read back.
    EXPECT_TRUE(SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(b.c_str()), FILE_ATTRIBUTE_READONLY);
    // NORMAL takes read-only away again, ahead of the deletion below, which Windows refuses for
    // read-only files.
    EXPECT_TRUE(SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_NORMAL));
    // The move has taken a away, so there is nothing to set attributes on.
    EXPECT_FALSE(SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_HIDDEN));

    EXPECT_FALSE(DeleteFileA(deep.c_str())) << "not a folder";
    EXPECT_TRUE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(b.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Only an empty folder can be removed, which is why b is deleted first.
    EXPECT_TRUE(RemoveDirectoryA(deep.c_str()));
}

TEST(FileOperations, AtomicWriteKeepsTheOldFileWhenWritingFails) {
    TempDir dir("atomic");
    const std::string target = Win(dir, "\\cfg.ini");
    ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
    // The first write creates the file; this one has to replace it.
    ASSERT_TRUE(platform::WriteFileAtomically(target, "new"));
    EXPECT_EQ(ReadFile(platform::ResolvePath(target)), "new");
    chmod(dir.Str().c_str(), 0555);  // no temporary file can be made
    if (access(dir.Str().c_str(), W_OK) != 0) {  // (root writes anyway)
        EXPECT_FALSE(platform::WriteFileAtomically(target, "lost"));
        EXPECT_EQ(ReadFile(platform::ResolvePath(target)), "new");
    }
    // Write permission comes back before the search and before the temporary folder is cleaned up.
    chmod(dir.Str().c_str(), 0755);
    EXPECT_EQ(Find(Win(dir, "\\*.tmp*")).size(), 0u) << "no temporary file left behind";
}

TEST(FileOperations, SavesRefuseTargetsThatAreNotRegularFiles) {
    TempDir dir("special");
    const std::string fifo = dir.Str() + "/fifo.rec", device = dir.Str() + "/device.rec";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);  // a device node without being root
    WriteFile(dir.Str() + "/plain.rec", "x");
    for (const std::string& target : {fifo, device}) {
        SCOPED_TRACE(target);
        // On Linux a rename would simply replace a FIFO or a link with a regular file, so a save
        // has to look at the target first and refuse.
        EXPECT_FALSE(platform::WriteLinuxFileAtomically(target, "bytes"));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(platform::CommitLinuxFile(dir.Str() + "/plain.rec", target));
        // CommitLinuxFile drops its source when it fails, so the file is written again to give the
        // move something to work on.
        WriteFile(dir.Str() + "/plain.rec", "x");
        EXPECT_FALSE(MoveFileExA(Win(dir, "\\plain.rec").c_str(), platform::ToWinPath(target).c_str(),
                                 MOVEFILE_REPLACE_EXISTING));
        struct stat st;
        // stat follows the link, so for the second target this looks at the device itself; had the
        // link been replaced, a regular file would show up here.
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "still the special file";
    }
    EXPECT_EQ(Find(Win(dir, "\\*.tmp*")).size(), 0u) << "no temporary file left behind";
}

TEST(FileOperations, ReadersRefuseFifosAndDevicesWithoutWaiting) {
    TempDir dir("readspecial");
    const std::string fifo = dir.Str() + "/model.cmo", plain = dir.Str() + "/plain.cmo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    WriteFile(plain, "bytes");
    // A FIFO nobody writes would hold an open for ever, /dev/zero a read; each is refused at
    // once. Should one wait after all, a writer on the FIFO releases it and the case fails.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // The calls run on a thread of their own so that the test can limit the wait. Each of the
        // three ways to read adds one to refused when it turns the path down.
        auto refusals = std::async(std::launch::async, [&] {
            int refused = 0;
            // Cleared first, so that the EINVAL tested below can only come from this call.
            errno = 0;
            std::FILE* f = platform::OpenLinuxFileForReading(path);
            refused += !f && errno == EINVAL;
            if (f) std::fclose(f);
            f = platform::OpenFile(platform::ToWinPath(path), "rb");
            refused += !f;
            if (f) std::fclose(f);
            std::string bytes, error;
            refused += !platform::ReadFileLimited(path, 1 << 20, &bytes, &error) && error == path + " is not a file";
            return refused;
        });
        if (refusals.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            refusals.wait();
            if (writer >= 0) close(writer);
            ADD_FAILURE() << "waited";
            continue;
        }
        EXPECT_EQ(refusals.get(), 3);
    }
    std::string bytes, error;
    // The limit is inclusive: five bytes pass with a limit of 5 and fail with 4.
    EXPECT_TRUE(platform::ReadFileLimited(plain, 5, &bytes, &error)) << error;
    EXPECT_EQ(bytes, "bytes");
    EXPECT_FALSE(platform::ReadFileLimited(plain, 4, &bytes, &error));
}

TEST(FileOperations, CurrentFolderIsWindowsShaped) {
    TempDir dir("cwd");
    // The current folder belongs to the whole process, so it is saved here and restored at the end
    // for the other tests.
    char saved[4096];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(saved), saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(Win(dir).c_str()));
    char buf[4096];
    DWORD n = GetCurrentDirectoryA(sizeof(buf), buf);
    // On success the result is the length without the closing zero.
    EXPECT_EQ(std::string(buf, n), Win(dir));
    char tiny[4];
    // With too small a buffer the result is the size needed including the closing zero, hence n +
    // 1.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(tiny), tiny), n + 1) << "the size needed";
    EXPECT_FALSE(SetCurrentDirectoryA(Win(dir, "\\nowhere").c_str()));
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

TEST(FileTimes, ConvertToSystemTime) {
    // 2001-09-09 01:46:40.123 UTC is 1000000000.123 s after 1970.
    std::uint64_t v = (1000000000ULL + 11644473600ULL) * 10000000ULL + 1230000ULL;
    FILETIME ft{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2001);
    EXPECT_EQ(st.wMonth, 9);
    EXPECT_EQ(st.wDay, 9);
    EXPECT_EQ(st.wHour, 1);
    EXPECT_EQ(st.wMinute, 46);
    EXPECT_EQ(st.wSecond, 40);
    EXPECT_EQ(st.wMilliseconds, 123);
    // The low word is even, as v is a multiple of ten, so adding 1 cannot carry into the high
    // word.
    FILETIME later{ft.dwLowDateTime + 1, ft.dwHighDateTime};
    EXPECT_EQ(CompareFileTime(&ft, &later), -1);
    EXPECT_EQ(CompareFileTime(&later, &ft), 1);
}

TEST(ChangeNotification, SignalsOnNewFilesBelowTheFolderAndRearms) {
    TempDir dir("watch");
    mkdir((dir.Str() + "/music").c_str(), 0755);
    // TRUE includes the folders below, so the file written into music must signal too.
    HANDLE h = FindFirstChangeNotificationA(Win(dir).c_str(), TRUE,
                                            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    WriteFile(dir.Path() / "music" / "a.ogg", "x");
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "stays signalled until re-armed";
    // Re-arming clears the signal and has to absorb everything the one write caused, since
    // creating and filling a file can raise several events.
    ASSERT_TRUE(FindNextChangeNotification(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    // The second file lies directly in the watched folder and proves that the re-armed handle
    // still works.
    WriteFile(dir.Path() / "b.ogg", "x");
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(FindCloseChangeNotification(h));
    // A missing folder is reported as INVALID_HANDLE_VALUE, not as null.
    EXPECT_EQ(FindFirstChangeNotificationA(Win(dir, "\\none").c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME),
              INVALID_HANDLE_VALUE);
}
