// libFuzzer target: a composite model file from untrusted bytes, read as the game reads it,
// then queried, its collision triangles built, drawn without a device and saved again.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "resources/ComplexObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string log = FuzzFilePath("composite");
    (void)log;
    if (size > (1u << 24)) return 0;
    CComplexObject object;
    if (LoadComplexObjectBytes(object, data, static_cast<int>(size))) {
        float weights[4] = {0.5f, -0.5f, 0.25f, 1.0f};
        object.GetRadius();
        object.GetMaxSize();
        object.GetBoxCenter();
        object.GetShape(false);
        object.GetShape(true);
        object.Render(weights, -1, 0xFF, false);
        std::string bytes;
        object.SaveToBytes(bytes);
    }
    return 0;
}
