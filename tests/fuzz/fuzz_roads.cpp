// libFuzzer target: a track archive's roads entry ("XQS_ROADS") from untrusted bytes, loaded
// and then asked what the race asks of it.
#include <cstdint>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "track/RoadEngine2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("roads"), true);
    (void)logged;
    CMemoryStream stream;
    stream.AttachRead(data, static_cast<std::int32_t>(size));
    CRoadEngine2 road;
    if (!road.LoadFromStream(stream)) return 0;
    road.IsCorrect();
    D3DXVECTOR3 out;
    for (float p : {0.0f, 0.37f, 1.0f}) {
        road.GetCoordFromPosition(out, p, 0, true);
        int sector = -1;
        road.GetPositionFromCoord(out, sector, p, true);
        road.GetNearKeyPoint(out, sector, true, true);
        road.GetDirectionFromPosition(out, p, sector);
    }
    CMemoryStream again;
    road.SaveToStream(again);
    return 0;
}
