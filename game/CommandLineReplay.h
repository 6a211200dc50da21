#pragma once
// A replay file named on the command line (start-up step 30): the whole line, quotation marks
// trimmed from both ends, is a path; when no file is there, the start-up folder + "\" + the
// path is tried. It counts when a file is found and its name ends with the replay extension.
#include <string>

bool FindCommandLineReplay(const char* commandLine, const char* startFolder, const char* extension, std::string& path);

// The replay that start-up found on the command line (empty: none); the replay phase loads it.
std::string& CommandLineReplayPath();
