#pragma once
// Files and folders by Windows path, through platform::ResolvePath (backslashes, any case,
// trailing blanks and dots dropped). Paths handed back use backslashes.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

struct SECURITY_ATTRIBUTES;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
using WIN32_FIND_DATA = WIN32_FIND_DATAA;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

// "folder\*.pak": the last component is a pattern ('*' any run, '?' one character, matched
// without case; "*.*" and a trailing ".*" also match names without a dot); "." and ".."
// are listed by "*" as on Windows. A path without wildcards finds that one entry (a trailing
// separator is allowed). Names longer than MAX_PATH - 1 bytes are skipped. Attributes:
// directory, read-only (not writable), hidden (a name starting with a dot), normal.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

BOOL CreateDirectoryA(const char* path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(const char* path);
DWORD GetFileAttributesA(const char* path);
BOOL GetFileAttributesExA(const char* path, GET_FILEEX_INFO_LEVELS level, void* info);
// Linux has no hidden attribute: FILE_ATTRIBUTE_HIDDEN (and the other flags but read-only)
// is accepted and not kept. FILE_ATTRIBUTE_READONLY clears the write permissions; without it
// the owner may write again. FALSE when the path does not exist.
BOOL SetFileAttributesA(const char* path, DWORD attributes);
BOOL DeleteFileA(const char* path);
// Copies through a temporary file renamed over the target, so a failed copy never leaves a
// half-written target.
BOOL CopyFileA(const char* existing, const char* target, BOOL failIfExists);
// Without MOVEFILE_REPLACE_EXISTING an existing target fails (ERROR_ALREADY_EXISTS). Renames
// atomically on one file system; MOVEFILE_COPY_ALLOWED copies then deletes across them.
BOOL MoveFileExA(const char* existing, const char* target, DWORD flags);
BOOL MoveFileA(const char* existing, const char* target);
// Returns the length without the terminator, or the size needed with it when size is too small.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);

// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime);

// Folder change notification (inotify): a handle that is signalled for WaitForSingleObject /
// WaitForMultipleObjects once something of the kinds asked for changed below the folder;
// FindNextChangeNotification re-arms it. Folders made below the folder after the call are not
// watched when watchSubtree is set.
constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x00000001;
constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x00000002;
constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x00000004;
constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x00000008;
constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x00000010;
HANDLE FindFirstChangeNotificationA(const char* path, BOOL watchSubtree, DWORD filter);
BOOL FindNextChangeNotification(HANDLE change);
BOOL FindCloseChangeNotification(HANDLE change);

inline HANDLE FindFirstFile(const char* p, WIN32_FIND_DATAA* d) { return FindFirstFileA(p, d); }
inline BOOL FindNextFile(HANDLE h, WIN32_FIND_DATAA* d) { return FindNextFileA(h, d); }
inline BOOL CreateDirectory(const char* p, SECURITY_ATTRIBUTES* s) { return CreateDirectoryA(p, s); }
inline BOOL RemoveDirectory(const char* p) { return RemoveDirectoryA(p); }
inline DWORD GetFileAttributes(const char* p) { return GetFileAttributesA(p); }
inline BOOL GetFileAttributesEx(const char* p, GET_FILEEX_INFO_LEVELS l, void* i) { return GetFileAttributesExA(p, l, i); }
inline BOOL SetFileAttributes(const char* p, DWORD a) { return SetFileAttributesA(p, a); }
inline BOOL DeleteFile(const char* p) { return DeleteFileA(p); }
inline BOOL CopyFile(const char* a, const char* b, BOOL f) { return CopyFileA(a, b, f); }
inline BOOL MoveFile(const char* a, const char* b) { return MoveFileA(a, b); }
inline BOOL MoveFileEx(const char* a, const char* b, DWORD f) { return MoveFileExA(a, b, f); }
inline DWORD GetCurrentDirectory(DWORD n, char* b) { return GetCurrentDirectoryA(n, b); }
inline BOOL SetCurrentDirectory(const char* p) { return SetCurrentDirectoryA(p); }
inline HANDLE FindFirstChangeNotification(const char* p, BOOL s, DWORD f) { return FindFirstChangeNotificationA(p, s, f); }

namespace platform {

// '*' and '?' against a name, without case (ASCII and code page 1251 letters).
bool WildcardMatch(std::string_view pattern, std::string_view name);
// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateDirectoryTree(std::string_view winPath);
bool PathExists(std::string_view winPath);
bool IsDirectory(std::string_view winPath);
bool GetLastWriteTime(std::string_view winPath, FILETIME* time);
// The durable save, which every save of the program goes through: the bytes go to a
// temporary file beside the target ("<name>.tmpXXXXXX"), which is flushed to disk, renamed
// over the target, and the folder flushed, so that after a crash or a kill at any point the
// target is the old file or the new one, whole. Once a save has succeeded, temporary files
// of that target left by interrupted saves are removed.
bool WriteFileAtomically(std::string_view winPath, std::string_view bytes);
// The same for a file of the platform's own, named by its Linux path (no resolving).
bool WriteLinuxFileAtomically(const std::string& linuxPath, std::string_view bytes);
// The second half of the durable save for a temporary file that the caller wrote itself
// (streamed saves): flushes it, renames it over the target, flushes the folder. The
// temporary file is removed when that fails.
bool CommitFile(std::string_view tempWinPath, std::string_view winPath);
bool CommitLinuxFile(const std::string& tempPath, const std::string& linuxPath);

// Opens a file named by its Linux path for reading, or nullptr (errno set). A FIFO, a socket
// or a character device is refused (EINVAL) without waiting: opening a FIFO that has no
// writer, or reading a terminal, would block for ever, and no game file is one.
std::FILE* OpenLinuxFileForReading(const std::string& linuxPath);

// Reads a whole file of at most maxBytes, named by its Linux path. A longer input (a device
// such as /dev/zero never ends) fails with "larger than N bytes" in *error, as does a file that
// cannot be opened or read ("can`t open", "can`t read") or is a FIFO, socket or device ("is not
// a file").
bool ReadFileLimited(const std::string& linuxPath, std::size_t maxBytes, std::string* out, std::string* error);

// An exclusive lock for the whole load-modify-save of a file that other processes update too
// (the record table). Saves replace the file by rename, so the lock is held on a lock file
// beside it ("<file>.lock"): a lock on the file would stay with the old one. Only those who
// may write the folder can open the lock file, so a user who can merely read the folder
// cannot hold its owner off. The wait is bounded: past it the lock is busy and not held.
class CFileUpdateLock {
public:
    explicit CFileUpdateLock(std::string_view winPath, int waitMs = kDefaultWaitMs);
    ~CFileUpdateLock();
    CFileUpdateLock(const CFileUpdateLock&) = delete;
    CFileUpdateLock& operator=(const CFileUpdateLock&) = delete;
    static constexpr int kDefaultWaitMs = 100;
    bool IsHeld() const { return m_fd >= 0; }
    // Another process held the lock for the whole wait.
    bool IsBusy() const { return m_bBusy; }

private:
    int m_fd = -1;
    bool m_bBusy = false;
};

}  // namespace platform
