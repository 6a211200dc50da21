// libFuzzer target: a mesh block (header, vertices, indices) read in both buffer kinds, then
// measured.
#include <cstdint>
#include <string>

#include "FuzzDevice.h"
#include "FuzzFile.h"
#include "engine/FileManager.h"
#include "graphics/Mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("mesh");
    if (!WriteFuzzFile(path, data, size)) return 0;
    for (int kind : {1, 5}) {
        CStdFileHandler file;
        if (!file.Open(path.c_str(), true)) return 0;
        Mesh mesh;
        if (mesh.Load(&file, kind)) {
            mesh.GetBoundingRadius();
            mesh.GetCenter();
            mesh.GetSize();
        }
    }
    return 0;
}
