// velkor-phys: runs a physics scene headless and prints where its bodies ended up.
//
//   velkor-phys SCENE.ini [--base FOLDER]
//
// After the last frame: one line per body "NAME x y z vx vy vz" (position and linear
// velocity, %.4f), then "hash XXXXXXXXXXXXXXXX" (64-bit hash of every body's full state).
// A scene's location file is looked up below FOLDER (default: the current folder). Exit
// code 0 on success, 1 when the scene cannot be built, 2 for bad arguments or a bad scene.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/WinFile.h"
#include "tools/lib/PhysScene.h"

// A scene is a short text file.
constexpr std::size_t kMaxSceneBytes = 4u << 20;

int main(int argc, char** argv) {
    // An empty argument names no file or folder: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) {
            std::fprintf(stderr, "usage: velkor-phys SCENE.ini [--base FOLDER]\n");
            return 2;
        }
    std::string scenePath;
    std::filesystem::path base = std::filesystem::current_path();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc) {
            base = argv[++i];
        } else if (argv[i][0] != '-' && scenePath.empty()) {
            scenePath = argv[i];
        } else {
            scenePath.clear();
            break;
        }
    }
    if (scenePath.empty()) {
        std::fprintf(stderr, "usage: velkor-phys SCENE.ini [--base FOLDER]\n");
        return 2;
    }
    std::string text, error;
    if (!platform::ReadFileLimited(scenePath, kMaxSceneBytes, &text, &error)) {
        std::fprintf(stderr, "velkor-phys: %s\n", error.c_str());
        return 2;
    }
    SPhysScene scene;
    if (!ParsePhysScene(text, scene, error)) {
        std::fprintf(stderr, "velkor-phys: %s: %s\n", scenePath.c_str(), error.c_str());
        return 2;
    }
    CPhysSceneRunner runner;
    if (!runner.Build(scene, base, error)) {
        std::fprintf(stderr, "velkor-phys: %s: %s\n", scenePath.c_str(), error.c_str());
        return 1;
    }
    runner.Run();
    std::fputs(runner.Report().c_str(), stdout);
    return 0;
}
