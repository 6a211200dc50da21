// libFuzzer target: a location file loaded whole (cells in both forms), then asked the ground
// queries the game asks: heights, normals, colours, surfaces and rays, inside and outside.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzFile.h"
#include "world/Location.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("loc") + ".xqp";
    if (!WriteFuzzFile(path, data, size)) return 0;
    auto location = std::make_unique<CLocation>();
    if (location->LoadLocation(path.c_str())) {
        location->SetPoolSizes(4, 4);
        location->PreLoadMap();
        const float spots[][2] = {{5, 5}, {320, 320}, {639, 1}, {-10, 50}, {1e6f, 3}, {100.5f, 630.25f}};
        for (const auto& s : spots) {
            const D3DXVECTOR3 p(s[0], s[1], 100.0f);
            bool water = false;
            location->GetExactHeight(p, true, true, &water);
            location->GetRoughHeight(p, false);
            D3DXVECTOR3 n;
            location->GetGroundNormal(&n, p, true, true);
            location->GetColorAt(s[0], s[1]);
            location->GetVertexColorAt(s[0], s[1]);
            location->GetSurfaceAt(p);
            D3DXVECTOR3 hit;
            location->GetRayIntersection(D3DXVECTOR3(0.3f, 0.2f, -1.0f), p, 500.0f, &hit, true);
            location->GetRoughRayIntersection(&hit, D3DXVECTOR3(0, 0, -1), p, 500.0f);
            location->GetGridPoint(static_cast<int>(s[0] / 10), static_cast<int>(s[1] / 10));
        }
    }
    return 0;
}
