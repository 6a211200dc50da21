// libFuzzer target: the "Roads" block of a track's object block from untrusted bytes: the
// link nodes are read, their links resolved, and the road is built from them.
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "track/RoadEngine2.h"
#include "track/RoadUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("roadnodes"), true);
    (void)logged;
    CMemoryStream stream;
    stream.AttachRead(data, static_cast<std::int32_t>(size));
    std::vector<NRoadUtils::SLinkNode> nodes;
    // Every third entry fails to be created, so the position shift runs too.
    int entry = 0;
    if (!NRoadUtils::LoadLinkNodes(stream, 17, nodes, [&entry](const SObjectPlacement&) { return ++entry % 3 != 0; }))
        return 0;
    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, nodes);
    road.IsCorrect();
    return 0;
}
