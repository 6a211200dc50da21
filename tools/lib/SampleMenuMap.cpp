/*
 * Builds the menus' background track from the sample circuit and points the configuration at it.
 * The road nodes feed both the road engine, which is saved as its own entry, and the object
 * stream, which stores them again beside the replay cameras. Each part is first gathered in a
 * memory stream, then written to one archive. The option in cfg.ini is set last, once the archive
 * has closed without error.
 */
#include "tools/lib/SampleMenuMap.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Archive.h"
#include "engine/MemoryStream.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleTrack.h"
#include "track/ObjectPlacement.h"
#include "track/RoadEngine2.h"

namespace {

using NRoadUtils::SLinkNode;

// A post out from the road at a station (outward: positive), raised, looking at the road
// there.
SObjectPlacement CameraPost(const std::vector<SLinkNode>& road, const char* name, const char* record, int station,
                            float out, float up) {
    // Multiplying before dividing keeps the integer station from being rounded away.
    const int i = station * sampletrack::kRoadNodes / sampletrack::kStations;
    const D3DXVECTOR3 a = road[static_cast<size_t>(i)].Position();
    // The modulo lets the last node take its direction from node 0, as the road is a closed lap.
    const D3DXVECTOR3 b = road[static_cast<size_t>((i + 1) % sampletrack::kRoadNodes)].Position();
    D3DXVECTOR3 d = b - a;
    D3DXVec3Normalize(&d, &d);
    // The road's direction turned a quarter clockwise seen from above: heading (0, 1) gives side
    // (1, 0), so out = -150 puts the post 150 units to the left.
    const D3DXVECTOR3 side(d.y, -d.x, 0.0f);
    D3DXVECTOR3 p = a + side * out;
    // Height is taken from the ground under the post itself, not from the road it looks at.
    p.z = sampleloc::GroundHeight(p.x, p.y) + up;
    SObjectPlacement post = MakeObjectPlacement(name, record, p.x, p.y, p.z);
    sampletrack::AimCamera(post, p, a);
    return post;
}

void WriteCategory(CMemoryStream& stream, const char* name) {
    const SNameID category = MakeNameID(name);
    stream.Write(&category, static_cast<std::int32_t>(sizeof(category)));
}

}  // namespace

bool WriteSampleMenuMap(const std::filesystem::path& baseFolder) {
    using namespace samplemenumap;
    const std::vector<SLinkNode> nodes = sampletrack::BuildRoadNodes();
    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, nodes);
    // Checked before any output, so a bad road leaves the archive and cfg.ini untouched.
    if (!road.IsCorrect()) return false;

    // Four posts a quarter lap apart inside the circuit (outside, they would stand in the rim);
    // the finish's stands closer to the start than any of them.
    std::vector<SObjectPlacement> cameras;
    const int stations[kMenuCameras] = {0, 5, 10, 15};
    for (int k = 0; k < kMenuCameras; ++k)
        cameras.push_back(CameraPost(nodes, kCameraNames[k], k == 2 ? sampletrack::kCameraPostRecord : sampletrack::kCameraLookRecord,
                                     stations[k], -150.0f, 30.0f));
    cameras.push_back(CameraPost(nodes, kFinishCamera, sampletrack::kCameraLookRecord, 0, -40.0f, 10.0f));

    CMemoryStream version, roads, objects;
    const int archiveVersion = sampletrack::kArchiveVersion;
    version.WriteValue(static_cast<std::int32_t>(archiveVersion));
    road.SaveToStream(roads);
    objects.WriteValue(static_cast<std::int32_t>(archiveVersion));
    objects.WriteValue(static_cast<std::int32_t>(0));
    // Matches the two category blocks that follow, road nodes and then cameras; another block
    // would need this raised.
    objects.WriteValue(static_cast<std::int32_t>(2));
    WriteCategory(objects, sampletrack::kRoadsCategory);
    NRoadUtils::SaveLinkNodes(objects, archiveVersion, NRoadUtils::kLinkFormatPositions, nodes);
    WriteCategory(objects, sampletrack::kReplayCameraCategory);
    WriteObjectBlock(objects, archiveVersion, cameras);

    const std::string path = (baseFolder / "Data" / "Locs" / kFileName).string();
    CArchive archive;
    if (!archive.Create(path.c_str())) {
        archive.Close();
        return false;
    }
    // The first failed entry skips the rest, but the result is held so that the archive still gets
    // closed.
    const bool ok = archive.WriteEntry(MakeNameID("XQS_VERSION"), version) &&
                    archive.WriteEntry(MakeNameID("XQS_ROADS"), roads) &&
                    archive.WriteEntry(MakeNameID("XQS_OBJECTS"), objects);
    // Close stands first in the condition so that it runs even when an entry failed.
    if (!archive.Close() || !ok) return false;
    const std::string ini = platform::ToWinPath((baseFolder / "Data" / "CONFIG" / "cfg.ini").string());
    return WritePrivateProfileStringA("CONFIG", "MenuMap", kMenuMapOption, ini.c_str()) != 0;
}
