#pragma once
// The program's base folder: the folder that holds "Data", ending with a backslash, or ""
// (paths are then relative to the current folder). Start-up sets it; until then it holds the
// current folder at program start.
#include <string>

extern char g_szBaseFolder[256];
// The base folder followed by a path below it ("Data\VelkorDB.dat"), one backslash between.
std::string MakeBasePath(const char* path);
// The same for a file name taken from data: false (logged with who asks) when the name would
// leave the base folder (absolute, a drive, "..").
bool MakeDataPath(const char* name, std::string& path, const char* who);
