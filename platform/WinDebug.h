#pragma once
// Debugger output and the program's own file name.
#include "platform/WinTypes.h"

// Written to standard error when VELKOR_DEBUG_OUTPUT is set (what a debugger watching the
// process would show); dropped otherwise.
void OutputDebugStringA(const char* text);

// The full path of the running executable, with backslashes (see platform::ToWinPath).
// The module handle is ignored: there is only the one program.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);
