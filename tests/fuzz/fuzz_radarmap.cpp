// libFuzzer target: a radar map image from untrusted bytes, opened and read tile by tile the
// way the radar's window reads it (inside, outside and far beyond the image, past the edge
// with the edge carried outward).
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "presentation/RadarMapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("radarmap");
    if (!WriteFuzzFile(path, data, size)) return 0;
    CRadarMapFile map;
    std::vector<std::uint8_t> tile(CRadarMapFile::kTileBytes);
    map.Open(path.c_str());
    const int far = 1 << 20;
    const int coords[][2] = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {3, 5}, {far, far}, {map.m_iTilesX - 1, map.m_iTilesY - 1}};
    for (const auto& c : coords) {
        map.ReadTile(tile.data(), c[0], c[1]);
        map.ReadTileOrEdge(tile.data(), c[0], c[1]);
    }
    return 0;
}
