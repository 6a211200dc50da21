// libFuzzer target: a collision shape file from untrusted bytes, loaded from disk and from
// memory, then every record and marker read back and the model saved again.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "graphics/PhysShapeModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("shape");
    if (!WriteFuzzFile(path, data, size)) return 0;

    CPhysShapeModel model;
    model.LoadFromFile(path.c_str());
    float sum = 0.0f;
    for (int i = 0; i < model.GetShapeCount(); ++i) sum += model.GetShape(i)->value;
    float value;
    D3DXVECTOR3 a, b;
    for (int i = 0; model.GetMarker(i, value, a, b); ++i) sum += value;

    // The stream reader alone, on the same bytes.
    CMemoryStream stream;
    stream.AttachRead(data, static_cast<std::int32_t>(size));
    model.LoadFromStream(stream);
    CMemoryStream out;
    model.SaveToBytes(out);
    (void)sum;
    return 0;
}
