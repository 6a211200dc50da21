// libFuzzer target: a particle system block from untrusted bytes (inside a one-part
// composite), run for a second and turned into vertices, then saved again.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "FuzzModelWrap.h"
#include "resources/ComplexObject.h"
#include "resources/ParticleEmitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string log = FuzzFilePath("particles");
    (void)log;
    if (size > (1u << 20)) return 0;
    const std::string file = WrapInComposite(4, data, size);
    CComplexObject object;
    if (!LoadComplexObjectBytes(object, file.data(), static_cast<int>(file.size()))) return 0;
    auto* viewer = static_cast<CParticleViewer*>(object.GetPart(0));
    if (!viewer) return 0;
    for (int i = 0; i < 5; ++i) viewer->Run(0.2f);
    viewer->BuildVertices(1.0);
    std::string bytes;
    object.SaveToBytes(bytes);
    return 0;
}
