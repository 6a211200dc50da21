// libFuzzer target: a track-object scene for velkor-objects from untrusted text. Building it
// needs a base folder's database, so only the reader runs here; what it accepts must hold
// values the runner can take as they are.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/lib/ObjectScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    SObjectScene scene;
    std::string error;
    if (!ParseObjectScene(std::string(reinterpret_cast<const char*>(data), size), scene, error)) return 0;
    if (!std::isfinite(scene.dt)) std::abort();
    return 0;
}
