// libFuzzer target: a track archive's roads entry ("XQS_ROADS") from untrusted bytes, loaded
// and then asked what the race asks of it.
#include <cstdint>
#include <cstring>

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
    // The pruned searches answer as the plain scans, to the bit, on any curve.
    for (int s = 0; s < road.GetSectorCount() && s < 8; ++s) {
        const CSplineCurve& curve = road.GetSector(s)->Curve();
        for (int k = 0; k < curve.GetKeyPointCount() && k < 4; ++k) {
            const D3DXVECTOR3 q = curve.GetKeyPoint(k) + D3DXVECTOR3(3.0f, -2.0f, 16.0f);
            int a = -1, b = -1, wa = -1, wb = -1;
            curve.GetNearSegment(q, a, b);
            curve.GetNearSegmentByScan(q, wa, wb);
            const float got = curve.GetPosition(q, 100.0f), want = curve.GetPositionByScan(q, 100.0f);
            if (a != wa || b != wb || std::memcmp(&got, &want, sizeof(got)) != 0) __builtin_trap();
        }
    }
    CMemoryStream again;
    road.SaveToStream(again);
    return 0;
}
