// libFuzzer target: a physics scene from untrusted text, parsed and, when accepted, built and
// run for a few frames without a landscape.
#include <cstdint>
#include <string>

#include "tools/lib/PhysScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    SPhysScene scene;
    std::string error;
    if (!ParsePhysScene(std::string(reinterpret_cast<const char*>(data), size), scene, error)) return 0;
    if (scene.bodies.size() > 64) return 0;
    scene.location.clear();
    if (scene.frames > 3) scene.frames = 3;
    CPhysSceneRunner runner;
    if (runner.Build(scene, ".", error)) {
        runner.Run();
        runner.Report();
    }
    return 0;
}
