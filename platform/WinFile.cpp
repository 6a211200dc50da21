/*
 * Carries out Windows-style file calls on Linux: a Windows path is resolved to a Linux one, POSIX
 * calls do the work, and the Windows calls leave their failure in the thread's last error.
 * Searches and change notifications are kernel objects handed out as handles; a search is a
 * snapshot taken by its first call, a notification is a latch fed from inotify when polled. Copies
 * and atomic writes go through a temporary file that is locked, flushed and renamed over the
 * target. Helpers that report through errno rely on their caller to convert it before another call
 * changes it.
 */
#include "platform/WinFile.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/CodePage1251.h"
#include "platform/PathResolver.h"
#include "platform/WinError.h"
#include "platform/WinInternal.h"
#include "platform/WinTime.h"

using platform::internal::SKernelObject;

namespace {

constexpr std::int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970

// Counts 100-nanosecond ticks: 1 s and 250 ns after the start of 1970 gives (1 + 11644473600) *
// 10000000 + 2 = 116444736010000002, the odd 50 ns being dropped.
FILETIME ToFileTime(const timespec& ts) {
    std::uint64_t v = static_cast<std::uint64_t>(ts.tv_sec + kEpochDifference) * 10000000ULL +
                      static_cast<std::uint64_t>(ts.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFF), static_cast<DWORD>(v >> 32)};
}

// The cast comes before the shift, because a 32-bit value cannot be shifted by 32.
std::uint64_t FileTimeValue(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The name is passed in because stat data holds none. ".cfg" is hidden, "." and ".." are not.
// NORMAL stands only alone: a writable folder gives 0x10, not 0x90.
DWORD AttributesOf(const struct stat& st, std::string_view name) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit counts, whoever runs the program; SetFileAttributesA sets the
    // same bit, so the two agree.
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// A path without a slash comes back whole; one that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
    auto p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Has to run before a close or unlink can change errno. The save functions, which clean up first,
// keep errno in a local and use Fail instead.
bool FailErrno() { return Fail(platform::ErrorFromErrno(errno)); }

// Attributes are judged by the name on disk, while cFileName gets the converted one. When it
// returns false, d is untouched.
bool FillFindData(const std::string& fullPath, const std::string& diskName, WIN32_FIND_DATAA* d) {
    struct stat st;
    // lstat is the fallback for a symbolic link whose target is missing, so that the link is still
    // listed.
    if (stat(fullPath.c_str(), &st) != 0 && lstat(fullPath.c_str(), &st) != 0) return false;
    std::string name = platform::LinuxNameToWin(diskName);
    // Leaves room for the terminator, which the memset below supplies, since only the name's own
    // bytes are copied.
    if (name.size() >= MAX_PATH) return false;
    std::memset(d, 0, sizeof(*d));
    d->dwFileAttributes = AttributesOf(st, diskName);
    // stat gives no creation time, so the modification time stands in for it.
    d->ftCreationTime = ToFileTime(st.st_mtim);
    d->ftLastAccessTime = ToFileTime(st.st_atim);
    d->ftLastWriteTime = ToFileTime(st.st_mtim);
    std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    std::memcpy(d->cFileName, name.data(), name.size());
    return true;
}

// Holds the whole result from the first call on, so files made or deleted during the enumeration
// do not alter it. next is the index of the entry that FindNextFileA hands out next.
struct SFind : SKernelObject {
    SFind() : SKernelObject(EKind::Find) {}
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Upper case in code page 1251, the order NTFS lists names in.
std::string SortKey(const char* name) {
    std::string k(name);
    for (char& c : k) c = static_cast<char>(platform::Cp1251ToUpper(static_cast<unsigned char>(c)));
    return k;
}

}  // namespace

// Splits at the last separator of either kind: "maps\*.pak" gives the folder "maps\" and the
// pattern "*.pak". Without a wildcard the one path is looked up directly; otherwise the folder is
// read, filtered and sorted. The SFind belongs to this function until RegisterHandle, so the
// failures after its creation delete it.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !*pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string p(pattern);
    while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    auto sep = p.find_last_of("\\/");
    std::string dir = sep == std::string::npos ? "" : p.substr(0, sep + 1);
    std::string namePattern = sep == std::string::npos ? p : p.substr(sep + 1);
    while (!namePattern.empty() && namePattern.back() == ' ') namePattern.pop_back();

    auto* find = new SFind();
    if (!HasWildcards(namePattern)) {
        std::string full = platform::ResolvePath(p);
        WIN32_FIND_DATAA d;
        // The name is taken from the resolved path, so data carries that spelling and not the
        // caller's.
        if (FillFindData(full, BaseName(full), &d)) find->entries.push_back(d);
    } else {
        std::string linuxDir = platform::ResolvePath(dir.empty() ? "." : dir);
        DIR* dh = opendir(linuxDir.c_str());
        if (!dh) {
            delete find;
            SetLastError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        while (dirent* e = readdir(dh)) {
            std::string diskName = e->d_name;
            // The pattern is compared with the converted name, the one the caller will see, not
            // with the bytes on disk.
            if (!platform::WildcardMatch(namePattern, platform::LinuxNameToWin(diskName))) continue;
            WIN32_FIND_DATAA d;
            // An entry that vanished since readdir, or whose name is too long, is left out without
            // failing the search.
            if (FillFindData(linuxDir + "/" + diskName, diskName, &d)) find->entries.push_back(d);
        }
        closedir(dh);
        // readdir promises no order, so the entries are sorted by their upper-case names.
        std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
            return SortKey(a.cFileName) < SortKey(b.cFileName);
        });
    }
    if (find->entries.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = find->entries[0];
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return platform::internal::RegisterHandle(find);
}

// The reference from Ref is given back on both ways out. next stops at the end of the list, so
// further calls keep failing with ERROR_NO_MORE_FILES.
BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    auto* find = static_cast<SFind*>(platform::internal::Ref(handle, SKernelObject::EKind::Find));
    if (!find || !data) {
        platform::internal::Unref(find);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    BOOL ok = FALSE;
    if (find->next < find->entries.size()) {
        *data = find->entries[find->next++];
        ok = TRUE;
    } else {
        SetLastError(ERROR_NO_MORE_FILES);
    }
    platform::internal::Unref(find);
    return ok;
}

BOOL FindClose(HANDLE handle) {
    if (platform::internal::CloseKernelHandle(handle, SKernelObject::EKind::Find)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL CreateDirectoryA(const char* path, SECURITY_ATTRIBUTES*) {
    if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
    if (mkdir(platform::ResolvePath(path).c_str(), 0755) != 0) {
        // ENOENT here means that a parent is missing, as the folder itself is still to be made; so
        // it becomes path not found instead of file not found.
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(errno));
    }
    return TRUE;
}

BOOL RemoveDirectoryA(const char* path) {
    if (!path || rmdir(platform::ResolvePath(path).c_str()) != 0) return FailErrno();
    return TRUE;
}

DWORD GetFileAttributesA(const char* path) {
    struct stat st;
    if (!path || !*path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string full = platform::ResolvePath(path);
    // stat follows symbolic links: a link reports its target's attributes, and one without a
    // target fails here although a search lists it.
    if (stat(full.c_str(), &st) != 0) {
        FailErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st, BaseName(full));
}

// Uses the entry builder of the searches, so both report the same times and sizes. Whatever makes
// it fail is reported as file not found.
BOOL GetFileAttributesExA(const char* path, GET_FILEEX_INFO_LEVELS, void* info) {
    if (!path || !info) return Fail(ERROR_INVALID_PARAMETER);
    std::string full = platform::ResolvePath(path);
    WIN32_FIND_DATAA d;
    if (!FillFindData(full, BaseName(full), &d)) return Fail(ERROR_FILE_NOT_FOUND);
    auto* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    *out = WIN32_FILE_ATTRIBUTE_DATA{d.dwFileAttributes, d.ftCreationTime, d.ftLastAccessTime,
                                     d.ftLastWriteTime, d.nFileSizeHigh, d.nFileSizeLow};
    return TRUE;
}

BOOL SetFileAttributesA(const char* path, DWORD attributes) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    std::string full = platform::ResolvePath(path);
    struct stat st;
    if (stat(full.c_str(), &st) != 0) return FailErrno();
    mode_t mode = st.st_mode & 07777;
    // Read-only takes write permission from everyone, but the way back gives it to the owner
    // alone: 0664 becomes 0444 and then 0644.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    // Without a change chmod is skipped, so a file of another owner that already has the wanted
    // mode does not fail.
    if (wanted != mode && chmod(full.c_str(), wanted) != 0) return FailErrno();
    return TRUE;
}

BOOL DeleteFileA(const char* path) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    std::string full = platform::ResolvePath(path);
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is unlinked like a file while a real
    // folder is refused.
    if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (unlink(full.c_str()) != 0) return FailErrno();
    return TRUE;
}

namespace {

// A copy is of a game file; a device that never ends is not copied.
constexpr std::size_t kMaxCopyBytes = std::size_t{1} << 31;

// Reads to the end of the file instead of relying on a size, and tests the limit before appending,
// so out never grows past kMaxCopyBytes.
bool ReadWhole(const std::string& path, std::string* out) {
    std::FILE* f = platform::OpenLinuxFileForReading(path);
    if (!f) return false;
    char buf[65536];
    std::size_t n;
    out->clear();
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        if (out->size() + n > kMaxCopyBytes) {
            std::fclose(f);
            // Set after fclose, which may change errno itself.
            errno = EFBIG;
            return false;
        }
        out->append(buf, n);
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The folder part of a Linux path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    auto p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    // "/a" lies in the root, so it gives "/" and not an empty string.
    return p == 0 ? "/" : path.substr(0, p);
}

// A rename is only kept across a crash once the folder that holds it is on disk too.
bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    close(fd);
    return ok;
}

// Temporary files of earlier saves of this target that were cut short ("<name>.tmpXXXXXX",
// the writer's own pattern) go once a save of it has succeeded.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = BaseName(target) + ".tmp";
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    // Names are gathered first and removed after closedir, so the folder is not changed while it
    // is being read.
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        // Exactly six more characters must follow the prefix: for "a.sav", "a.sav.tmpQ3x9Zk"
        // qualifies and "a.sav.tmpold" does not.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool pattern = true;
        for (char c : name.substr(prefix.size()))
            if (!std::isalnum(static_cast<unsigned char>(c))) pattern = false;
        if (pattern) stale.emplace_back(name);
    }
    closedir(d);
    for (const std::string& name : stale) {
        std::string path = folder + "/" + name;
        // A save under way in another process holds the lock on its temporary file: only
        // unlocked ones were left behind by a save that died.
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        // O_NOFOLLOW makes the open fail for a symbolic link, and O_NONBLOCK keeps a FIFO from
        // stalling the save. Whatever cannot be opened is skipped.
        if (fd < 0) continue;
        struct stat st;
        // The lock is tried without waiting and kept until the close, so the unlink happens under
        // it.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
        close(fd);
    }
}

// A fresh temporary file beside the target, locked for the time of the save so that another
// process's clean-up of stale temporaries leaves it alone. A name that such a clean-up
// removed between its creation and the lock is given up for a new one.
int CreateLockedTemporary(const std::string& target, std::vector<char>& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string tmpl = target + ".tmpXXXXXX";
        // mkostemp writes the final letters into its argument, so it needs a writable, terminated
        // buffer. The caller renames or unlinks by this name.
        name.assign(tmpl.begin(), tmpl.end());
        name.push_back(0);
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st;
        // A link count of 0 means that a clean-up got the lock first and unlinked the name; the
        // descriptor would then lead to a file that no rename can reach.
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        close(fd);
    }
    errno = EEXIST;
    return -1;
}

// A save replaces a regular file or makes a new one: renamed over a device node or a FIFO it
// would put a plain file where the system had a device.
bool IsSpecialTarget(const std::string& target) {
    struct stat st;
    // A missing target is not special, so a first save passes; a folder is, not being a regular
    // file.
    return stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Flushes a finished temporary file, renames it over the target and flushes the folder.
bool CommitTemporary(const std::string& temp, const std::string& target) {
    if (IsSpecialTarget(target)) {
        unlink(temp.c_str());
        return Fail(ERROR_ACCESS_DENIED);
    }
    // The file was written elsewhere, so it is opened again just for fsync, which flushes the
    // file's data whichever descriptor wrote it.
    int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Kept in a local because unlink may overwrite errno.
        int err = errno;
        unlink(temp.c_str());
        return Fail(platform::ErrorFromErrno(err));
    }
    // Flushed before the rename: the other way round, a crash could leave the target's name on
    // data that was never written out.
    if (fsync(fd) != 0) {
        int err = errno;
        close(fd);
        unlink(temp.c_str());
        return Fail(platform::ErrorFromErrno(err));
    }
    close(fd);
    if (rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        unlink(temp.c_str());
        return Fail(platform::ErrorFromErrno(err));
    }
    SyncFolder(FolderOf(target));
    RemoveStaleTemporaries(target);
    return true;
}

// Writes a temporary file in the target's folder, then puts it in place durably.
bool WriteAtomicLinux(const std::string& target, std::string_view bytes) {
    if (IsSpecialTarget(target)) return Fail(ERROR_ACCESS_DENIED);
    std::vector<char> name;
    int fd = CreateLockedTemporary(target, name);
    if (fd < 0) return FailErrno();
    struct stat st;
    // mkostemp creates the file for its owner alone, and the rename brings that mode along. So the
    // target's permissions are copied first, or 0644 set for a new file; fchmod is not cut by the
    // umask.
    fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    std::size_t done = 0;
    // write may take only part: if 4096 of 10000 bytes were taken, the next call offers the other
    // 5904 from offset 4096.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are offered again.
            if (errno == EINTR) continue;
            int err = errno;
            close(fd);
            unlink(name.data());
            return Fail(platform::ErrorFromErrno(err));
        }
        done += static_cast<std::size_t>(n);
    }
    // Renamed while still locked: closing first would let a clean-up take the file.
    if (fsync(fd) != 0 || rename(name.data(), target.c_str()) != 0) {
        int err = errno;
        unlink(name.data());
        close(fd);
        return Fail(platform::ErrorFromErrno(err));
    }
    close(fd);  // the bytes are on disk since fsync
    // The result is not looked at: the new file is already in place, so a folder that cannot be
    // flushed does not turn the save into a failure.
    SyncFolder(FolderOf(target));
    // This save's own temporary name is gone since the rename, so only names from other saves can
    // match.
    RemoveStaleTemporaries(target);
    return true;
}

}  // namespace

// The source is read completely before the target is touched, so a file can be copied onto itself;
// memory use grows with its size. Only the contents are carried over: the times are new, and the
// mode is the one WriteAtomicLinux picks.
BOOL CopyFileA(const char* existing, const char* target, BOOL failIfExists) {
    if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
    std::string from = platform::ResolvePath(existing);
    std::string to = platform::ResolvePath(target);
    struct stat st;
    if (stat(from.c_str(), &st) != 0) return FailErrno();
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (failIfExists && stat(to.c_str(), &st) == 0) return Fail(ERROR_FILE_EXISTS);
    std::string bytes;
    if (!ReadWhole(from, &bytes)) return FailErrno();
    return WriteAtomicLinux(to, bytes) ? TRUE : FALSE;
}

BOOL MoveFileExA(const char* existing, const char* target, DWORD flags) {
    if (!existing || !target) return Fail(ERROR_INVALID_PARAMETER);
    std::string from = platform::ResolvePath(existing);
    std::string to = platform::ResolvePath(target);
    struct stat st;
    // lstat, because rename moves a symbolic link itself. st is needed again below, where only a
    // regular file may be copied.
    if (lstat(from.c_str(), &st) != 0) return FailErrno();
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (replace && IsSpecialTarget(to)) return Fail(ERROR_ACCESS_DENIED);
    // With RENAME_NOREPLACE the kernel refuses an existing target in the same step as the rename,
    // so no file can appear between a check and the move.
    int rc = replace ? rename(from.c_str(), to.c_str())
                     : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc == 0) return TRUE;
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // EXDEV means that the paths lie on different file systems, where rename cannot work. Folders
    // and links are not copied and end in the plain error.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(st.st_mode)) {
        // CopyFileA has set the last error when it fails. The source is deleted only after the
        // copy is in place.
        if (!CopyFileA(existing, target, replace ? FALSE : TRUE)) return FALSE;
        unlink(from.c_str());
        return TRUE;
    }
    return FailErrno();
}

BOOL MoveFileA(const char* existing, const char* target) { return MoveFileExA(existing, target, MOVEFILE_COPY_ALLOWED); }

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) {
        FailErrno();
        return 0;
    }
    std::string win = platform::ToWinPath(cwd);
    DWORD len = static_cast<DWORD>(win.size());
    // The terminator needs a byte too: for 7 characters, size 7 returns 8 and writes nothing,
    // while size 8 copies and returns 7. A nonzero result below size therefore means success.
    if (!buffer || size <= len) return len + 1;
    std::memcpy(buffer, win.c_str(), len + 1);
    return len;
}

// The working folder belongs to the whole process, so the change affects relative paths in other
// threads as well.
BOOL SetCurrentDirectoryA(const char* path) {
    if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
    if (chdir(platform::ResolvePath(path).c_str()) != 0) return FailErrno();
    return TRUE;
}

// Both pointers must be valid; unlike the conversions below, this call does not check them.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    std::uint64_t x = FileTimeValue(*a), y = FileTimeValue(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* st) {
    if (!fileTime || !st) return Fail(ERROR_INVALID_PARAMETER);
    std::uint64_t v = FileTimeValue(*fileTime);
    if (v >> 63) return Fail(ERROR_INVALID_PARAMETER);
    // Whole seconds since 1601, moved to 1970, are negative for earlier dates. The milliseconds
    // are taken from v separately: 12345678 ticks are 1 s, and 1234 % 1000 leaves 234 ms.
    time_t secs = static_cast<time_t>(v / 10000000ULL) - static_cast<time_t>(kEpochDifference);
    std::tm tmv{};
    if (!gmtime_r(&secs, &tmv)) return Fail(ERROR_INVALID_PARAMETER);
    *st = platform::ToSystemTime(tmv, static_cast<WORD>((v / 10000ULL) % 1000ULL));
    return TRUE;
}

// Adds the UTC offset that applies at the given moment, not today's, so a summer date gets the
// summer offset even in winter. An offset of 7200 s adds 72000000000 ticks.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime) {
    if (!fileTime || !localTime) return Fail(ERROR_INVALID_PARAMETER);
    std::uint64_t v = FileTimeValue(*fileTime);
    time_t secs = static_cast<time_t>(v / 10000000ULL) - static_cast<time_t>(kEpochDifference);
    std::tm tmv{};
    localtime_r(&secs, &tmv);
    // Signed, since offsets west of Greenwich are negative.
    std::int64_t shifted = static_cast<std::int64_t>(v) + static_cast<std::int64_t>(tmv.tm_gmtoff) * 10000000LL;
    *localTime = FILETIME{static_cast<DWORD>(shifted & 0xFFFFFFFF), static_cast<DWORD>(static_cast<std::uint64_t>(shifted) >> 32)};
    return TRUE;
}

namespace {

// A latch over an inotify descriptor: Poll drains the queued events and sets signalled when one
// passes the filter, and FindNextChangeNotification clears it. No thread here waits on the
// descriptor, so the flag is set only when Poll is called. Closing the descriptor in the
// destructor ends its watches.
struct SChangeNotification : SKernelObject {
    SChangeNotification() : SKernelObject(EKind::ChangeNotification) {}
    ~SChangeNotification() override {
        if (fd >= 0) close(fd);
    }
    bool IsWaitable() const override { return true; }
    bool IsSignalled() const override { return signalled; }
    bool NeedsPolling() const override { return true; }
    void Poll() override {
        // Events are read in place through inotify_event pointers, so the byte buffer needs that
        // type's alignment.
        alignas(inotify_event) char buf[4096];
        bool hit = false;
        // Held to the end of Poll, so the order is readLock, then the wait lock. Calling Poll with
        // the wait lock already held would deadlock.
        std::lock_guard<std::mutex> lock(readLock);
        for (;;) {
            ssize_t n = read(fd, buf, sizeof(buf));
            // The descriptor is non-blocking, so an empty queue ends the loop instead of waiting.
            if (n <= 0) break;
            // One read may return several events, each followed by len bytes of name; off steps
            // over both.
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                bool dir = (ev->mask & IN_ISDIR) != 0;
                std::uint32_t nameMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
                // The kind of entry picks the filter bit: a new folder counts for DIR_NAME only, a
                // new file for FILE_NAME only.
                if ((ev->mask & nameMask) && (dir ? (filter & FILE_NOTIFY_CHANGE_DIR_NAME) : (filter & FILE_NOTIFY_CHANGE_FILE_NAME)))
                    hit = true;
                if ((ev->mask & IN_ATTRIB) && (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES)) hit = true;
                // These events do not tell a change of size from a rewrite, so either filter bit
                // accepts them.
                if ((ev->mask & (IN_MODIFY | IN_CLOSE_WRITE)) &&
                    (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)))
                    hit = true;
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        if (hit) {
            {
                std::lock_guard<std::mutex> wl(platform::internal::WaitLock());
                signalled = true;
            }
            // Notified once the wait lock is released, so that woken waiters do not run straight
            // into it.
            platform::internal::WaitCondition().notify_all();
        }
    }
    int fd = -1;
    DWORD filter = 0;
    bool signalled = false;  // under the wait lock
    std::mutex readLock;
};

// inotify watches single folders, so a subtree takes one watch for each, set by recursion. lstat
// keeps out links to folders, which could lead round in a circle, and the depth limit stops the
// descent. A folder that cannot be watched is passed over with everything below it, without an
// error.
void AddWatches(int fd, const std::string& dir, std::uint32_t mask, bool subtree, int depth) {
    if (inotify_add_watch(fd, dir.c_str(), mask) < 0 || !subtree || depth > 32) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string child = dir + "/" + name;
        struct stat st;
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) AddWatches(fd, child, mask, true, depth + 1);
    }
    closedir(d);
}

}  // namespace

HANDLE FindFirstChangeNotificationA(const char* path, BOOL watchSubtree, DWORD filter) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string dir = platform::ResolvePath(path);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return INVALID_HANDLE_VALUE;
    }
    auto* change = new SChangeNotification();
    change->fd = fd;
    change->filter = filter;
    // The watch covers more than the filter may ask for; Poll does the choosing, since names of
    // files and folders share the same inotify events.
    std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE;
    AddWatches(fd, dir, mask, watchSubtree != FALSE, 0);
    return platform::internal::RegisterHandle(change);
}

BOOL FindNextChangeNotification(HANDLE handle) {
    auto* change = platform::internal::Ref(handle, SKernelObject::EKind::ChangeNotification);
    if (!change) return Fail(ERROR_INVALID_HANDLE);
    {
        std::lock_guard<std::mutex> lock(platform::internal::WaitLock());
        // Only the flag is cleared. Events that arrived since the last Poll stay queued and can
        // signal the handle again at the next one.
        static_cast<SChangeNotification*>(change)->signalled = false;
    }
    platform::internal::Unref(change);
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE handle) {
    if (!platform::internal::CloseKernelHandle(handle, SKernelObject::EKind::ChangeNotification))
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

namespace platform {

// For names without a dot the pattern is tried again without its last two characters, so "save.*"
// matches "save" and "*.*" works as "*".
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    auto fold = [](char c) { return Cp1251ToLower(static_cast<unsigned char>(c)); };
    // Windows lets "*.*" and a trailing ".*" also match names without a dot.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos && WildcardMatch(pattern.substr(0, pattern.size() - 2), name))
        return true;
    // Greedy matching with one back-tracking point: linear in practice.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    // With "*ab" on "aab" the star first stands for nothing: "a" fits, "b" fails on the second
    // "a". The star then takes one character and matching restarts at position 1, where "ab" fits.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so the match holds only if nothing but stars was left, as they may
    // stand for an empty run.
    return p == pattern.size();
}

// Goes down one component at a time, skipping empty ones: "/a//b" makes "/a" and then "/a/b". A
// last component that exists as a file passes the EEXIST test, so the stat at the end decides.
bool CreateDirectoryTree(std::string_view winPath) {
    std::string full = ResolvePath(winPath);
    std::string partial;
    std::size_t i = 0;
    if (!full.empty() && full[0] == '/') {
        partial = "/";
        i = 1;
    }
    while (i <= full.size()) {
        std::size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string comp = full.substr(i, j - i);
        if (!comp.empty()) {
            if (!partial.empty() && partial.back() != '/') partial += '/';
            partial += comp;
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return FailErrno();
        }
        i = j + 1;
    }
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(ERROR_ALREADY_EXISTS);
    return true;
}

// Also false when the path cannot be examined, for instance below a folder without search
// permission. The last error is not set.
bool PathExists(std::string_view winPath) {
    struct stat st;
    return stat(ResolvePath(winPath).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view winPath) {
    struct stat st;
    return stat(ResolvePath(winPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetLastWriteTime(std::string_view winPath, FILETIME* time) {
    struct stat st;
    if (!time || stat(ResolvePath(winPath).c_str(), &st) != 0) return false;
    *time = ToFileTime(st.st_mtim);
    return true;
}

bool WriteFileAtomically(std::string_view winPath, std::string_view bytes) {
    return WriteAtomicLinux(ResolvePath(winPath), bytes);
}

bool WriteLinuxFileAtomically(const std::string& linuxPath, std::string_view bytes) {
    return WriteAtomicLinux(linuxPath, bytes);
}

// The caller must have flushed or closed its stream, as fsync does not reach bytes still in a
// stdio buffer. Both paths must lie on one file system, or the rename fails.
bool CommitFile(std::string_view tempWinPath, std::string_view winPath) {
    return CommitTemporary(ResolvePath(tempWinPath), ResolvePath(winPath));
}

std::FILE* OpenLinuxFileForReading(const std::string& linuxPath) {
    // O_NONBLOCK lets the open of a FIFO return at once, so the type can be checked on the very
    // file that was opened.
    const int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)) {
        close(fd);
        // Set after close, which could change errno; ReadFileLimited tells "is not a file" by this
        // value.
        errno = EINVAL;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    // The flag was wanted only for the open; the stream gets ordinary blocking reads.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "rb");
    // On success the stream owns fd and fclose closes it, so it is closed here only on failure.
    if (!f) close(fd);
    return f;
}

bool ReadFileLimited(const std::string& linuxPath, std::size_t maxBytes, std::string* out, std::string* error) {
    out->clear();
    std::FILE* f = OpenLinuxFileForReading(linuxPath);
    if (!f) {
        if (error) *error = errno == EINVAL ? linuxPath + " is not a file" : "can`t open " + linuxPath;
        return false;
    }
    // A file that says it is too large is refused unread.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        std::fclose(f);
        if (error) *error = linuxPath + " is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    char buf[65536];
    std::size_t n;
    // Counted while reading as well, since a device has no useful st_size and a file may grow.
    // With maxBytes 100000 a first block of 65536 is kept; a second full one would make 131072, so
    // the call fails and out is emptied.
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        if (out->size() + n > maxBytes) {
            std::fclose(f);
            out->clear();
            if (error) *error = linuxPath + " is larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        out->append(buf, n);
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    // After a read error out still holds the bytes read so far, so callers have to go by the
    // result.
    if (!ok && error) *error = "can`t read " + linuxPath;
    return ok;
}

// The outcome is read from IsHeld and IsBusy. Neither is true when the path is empty or the lock
// file could not be opened.
CFileUpdateLock::CFileUpdateLock(std::string_view winPath, int waitMs) {
    if (winPath.empty()) return;
    const std::string target = ResolvePath(winPath);
    const std::string path = target + ".lock";
    struct stat folder;
    if (stat(FolderOf(target).c_str(), &folder) != 0) {
        FailErrno();
        return;
    }
    // Readable and writable by exactly those who may write the folder (the umask aside).
    const mode_t mode = S_IRUSR | S_IWUSR | ((folder.st_mode & S_IWGRP) ? S_IRGRP | S_IWGRP : 0) |
                        ((folder.st_mode & S_IWOTH) ? S_IROTH | S_IWOTH : 0);
    // O_EXCL tells a new lock file from an existing one, so that only its maker sets the mode. A
    // folder of mode 0775 gives 0660, one of 0755 gives 0600.
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (m_fd >= 0) {
        // Repeats the mode because open cuts it by the umask, which could shut out others who may
        // write the folder.
        fchmod(m_fd, mode);
    } else if (errno == EEXIST) {
        m_fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Taken before the close, which may change errno.
        FailErrno();
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        return;
    }
    // The wall clock, not the game's: a race run on a simulated clock must still stop waiting.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    for (;;) {
        // The deadline is looked at only after a refused attempt, so the lock is tried once even
        // when waitMs is 0 or negative.
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
        const int error = errno;
        // An interrupted attempt is repeated whatever the time; an error other than these two ends
        // the wait without marking the lock busy.
        if (error != EWOULDBLOCK && error != EINTR) break;
        if (error == EWOULDBLOCK && std::chrono::steady_clock::now() >= end) {
            m_bBusy = true;
            break;
        }
        usleep(5000);
    }
    FailErrno();
    close(m_fd);
    m_fd = -1;
}

CFileUpdateLock::~CFileUpdateLock() {
    // The lock file stays on disk: if it were removed, one process could hold the unlinked file
    // while another locked a fresh one.
    if (m_fd >= 0) close(m_fd);  // closing releases the lock
}

bool CommitLinuxFile(const std::string& tempPath, const std::string& linuxPath) {
    return CommitTemporary(tempPath, linuxPath);
}

}  // namespace platform
