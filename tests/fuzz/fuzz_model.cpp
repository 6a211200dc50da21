// libFuzzer target: a model block from untrusted bytes (inside a one-part composite), then
// animated at several weights, sorted, damaged and saved again.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "FuzzModelWrap.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string log = FuzzFilePath("model");
    (void)log;
    if (size > (1u << 24)) return 0;
    const std::string file = WrapInComposite(0, data, size);
    CComplexObject object;
    if (!LoadComplexObjectBytes(object, file.data(), static_cast<int>(file.size()))) return 0;
    CModel* model = object.GetModel(0);
    if (!model) return 0;
    for (float w : {0.3f, -0.7f, 1.0f}) {
        float weights[4] = {w, -w, w * 0.5f, 0.9f};
        model->RenderParts(weights, 0x5, nullptr, nullptr, nullptr, nullptr);
    }
    model->RenderParts(nullptr, 0xFF, nullptr, nullptr, nullptr, nullptr);
    model->SortByView(D3DXVECTOR3(-1, 0, 0), false);
    STransData markers;
    try {
        if (CreateTransData(markers, model)) {
            D3DXMATRIX m;
            GetTransMatrix(m, nullptr, model, markers);
        }
    } catch (...) {
        g_Log.ResetTrace();  // markers without a centre are refused by an exception
    }
    std::string bytes;
    object.SaveToBytes(bytes);
    return 0;
}
