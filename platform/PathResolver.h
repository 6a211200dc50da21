#pragma once
// Maps the Windows paths the game is written with ("DATA\CONFIG\cfg.ini",
// "Data\Locs\tracks.ini ") onto the Linux file system. Every file access goes through it.
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Backslashes and slashes both separate components; trailing blanks and dots of a
// component are dropped as Windows does; a drive prefix ("C:") stands for the root; each
// component is matched case-insensitively (exact spelling first) against what exists.
// Components that do not exist keep their spelling, so the result can name a file to create.
// ".." removes the component before it (never above the root). Names are code page 1251 on
// the game's side and UTF-8 on disk (see WinNameToLinux).
std::string ResolvePath(std::string_view winPath);

// A name of the game (code page 1251) as the file system spells it (UTF-8). A name that is
// valid UTF-8 already (a path the platform handed out earlier with characters 1251 lacks) is
// left as it is.
std::string WinNameToLinux(std::string_view name);
// The reverse: UTF-8 to 1251 when every character has a 1251 byte, else left as it is.
std::string LinuxNameToWin(std::string_view name);

// The reverse direction, for paths the platform hands back to the game (module file name,
// current folder, user folders): a Linux path written with backslashes.
std::string ToWinPath(std::string_view linuxPath);

// fopen through the resolver; a reading mode opens as OpenLinuxFileForReading (platform/WinFile.h).
std::FILE* OpenFile(std::string_view winPath, const char* mode);

// Whether a name taken from data (a pack entry, a record's file name) stays below the folder
// it is joined to: not empty, not absolute, no drive, no control characters and no component
// of dots and blanks only (Windows drops trailing dots and blanks, so ". ." climbs too).
bool IsSafeRelativeName(const char* name);

}  // namespace platform
