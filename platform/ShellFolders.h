#pragma once
// The shell's special folders on Linux, as Windows-shaped paths (backslashes, no trailing
// separator):
//  CSIDL_PERSONAL          the documents folder: $VELKOR_DOCUMENTS_DIR, else the XDG documents
//                          folder (user-dirs.dirs), else ~/Documents
//  CSIDL_COMMON_DOCUMENTS  shared documents: $VELKOR_SHARED_DOCUMENTS_DIR, else
//                          $XDG_DATA_HOME/velkor/shared (~/.local/share/velkor/shared)
//  CSIDL_PROGRAMS          the start menu's programs: $VELKOR_PROGRAMS_DIR, else
//                          $XDG_DATA_HOME/applications
#include "platform/WinWindow.h"

struct SECURITY_ATTRIBUTES;

constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// FALSE for an unknown folder, or when the folder is missing and create is FALSE.
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int folder, BOOL create);
// CSIDL_FLAG_CREATE in folder creates it; E_FAIL when missing or unknown.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, char* path);
// Creates the folder with every missing parent: ERROR_SUCCESS, ERROR_ALREADY_EXISTS (a folder
// is there), ERROR_FILE_EXISTS (a file is there), ERROR_BAD_PATHNAME (empty path) or the
// error that stopped it.
int SHCreateDirectoryExA(HWND owner, const char* path, const SECURITY_ATTRIBUTES* security);

inline BOOL SHGetSpecialFolderPath(HWND o, char* p, int f, BOOL c) { return SHGetSpecialFolderPathA(o, p, f, c); }
inline HRESULT SHGetFolderPath(HWND o, int f, HANDLE t, DWORD fl, char* p) { return SHGetFolderPathA(o, f, t, fl, p); }
inline int SHCreateDirectoryEx(HWND o, const char* p, const SECURITY_ATTRIBUTES* s) {
    return SHCreateDirectoryExA(o, p, s);
}
