// libFuzzer target: the desktop's user-dirs file, read when the documents folder is asked for.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzFile.h"
#include "platform/ShellFolders.h"

// Stores each input as the user-dirs file of a private config folder, then asks for the documents
// folder through both shell calls, ignoring their answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string folder = [] {
        std::string f = FuzzFilePath("xdg");
        std::filesystem::create_directories(f);
        // Set once, before the first query, so the lookup reads the fuzzed file rather than the
        // user's own.
        setenv("XDG_CONFIG_HOME", f.c_str(), 1);
        unsetenv("VELKOR_DOCUMENTS_DIR");
        return f;
    }();
    if (!WriteFuzzFile(folder + "/user-dirs.dirs", data, size)) return 0;
    char path[MAX_PATH];
    SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path);
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, FALSE);
    return 0;
}
