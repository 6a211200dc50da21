// libFuzzer target: OBJ mesh text imported into a mesh.
#include <cstdint>
#include <string>

#include "FuzzDevice.h"
#include "FuzzFile.h"
#include "graphics/Mesh.h"

// Runs once before the first input, so all meshes of the run share one device.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("obj") + ".obj";
    if (!WriteFuzzFile(path, data, size)) return 0;
    Mesh mesh;
    // The result is ignored, so a refused import is measured too.
    mesh.LoadObj(path.c_str());
    mesh.GetBoundingRadius();
    mesh.GetCenter();
    return 0;
}
