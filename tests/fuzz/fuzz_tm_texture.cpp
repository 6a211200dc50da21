// libFuzzer target: the game's own texture files ("TM"), loaded into a texture at every
// reduction and both colour depths.
#include <cstdint>
#include <string>

#include "FuzzDevice.h"
#include "FuzzFile.h"
#include "graphics/Texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("tm") + ".tm";
    if (!WriteFuzzFile(path, data, size)) return 0;
    for (int reduction = 0; reduction <= 2; ++reduction) {
        CTexture texture;
        texture.LoadFromFile(0, path.c_str(), reduction == 1 ? 16 : 32, reduction, reduction != 2);
        texture.ReleaseTexture();
    }
    return 0;
}
