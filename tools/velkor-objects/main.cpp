// velkor-objects: runs track objects headless on a race world and prints what they did.
//
//   velkor-objects SCENE.ini [--base FOLDER] [--draw] [--sound]
//
// Prints "T CATEGORY NAME EVENT ..." per event (T in seconds, %.3f: state S, fire, move X Y,
// taken, respawn, damage TARGET AMOUNT (on the source's line when the target names it, else
// on the target's), spawn CHILD, sound start|stop, delete), then "NAME X Y Z" per
// object and "hash H" (the simulation state). --draw draws every object between the steps on
// the recording device and --sound runs a sound device; neither may change the hash. The
// database and the track come from FOLDER (default: the current folder). Exit code 0 on
// success, 1 when the scene cannot be built, 2 for bad arguments or a bad scene.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/WinFile.h"
#include "tools/lib/ObjectScene.h"

// A scene is a short text file.
constexpr std::size_t kMaxSceneBytes = 4u << 20;

int main(int argc, char** argv) {
    // An empty argument names no file or folder: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) {
            std::fprintf(stderr, "usage: velkor-objects SCENE.ini [--base FOLDER] [--draw] [--sound]\n");
            return 2;
        }
    std::string scenePath;
    std::filesystem::path base = std::filesystem::current_path();
    SObjectSceneOptions options;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc) base = argv[++i];
        else if (std::strcmp(argv[i], "--draw") == 0) options.draw = true;
        else if (std::strcmp(argv[i], "--sound") == 0) options.sound = true;
        else if (argv[i][0] != '-' && scenePath.empty()) scenePath = argv[i];
        else bad = true;
    }
    if (bad || scenePath.empty()) {
        std::fprintf(stderr, "usage: velkor-objects SCENE.ini [--base FOLDER] [--draw] [--sound]\n");
        return 2;
    }
    std::string text, error;
    if (!platform::ReadFileLimited(scenePath, kMaxSceneBytes, &text, &error)) {
        std::fprintf(stderr, "velkor-objects: %s\n", error.c_str());
        return 2;
    }
    SObjectScene scene;
    if (!ParseObjectScene(text, scene, error)) {
        std::fprintf(stderr, "velkor-objects: %s: %s\n", scenePath.c_str(), error.c_str());
        return 2;
    }
    CObjectSceneRunner runner;
    if (!runner.Build(scene, base, options, error)) {
        std::fprintf(stderr, "velkor-objects: %s: %s\n", scenePath.c_str(), error.c_str());
        return 1;
    }
    runner.Run();
    std::fputs(runner.Report().c_str(), stdout);
    if (options.draw) std::fprintf(stderr, "velkor-objects: %d draw calls\n", runner.DrawCalls());
    return 0;
}
