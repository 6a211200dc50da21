/*
 * Packs an ARGB picture into a radar map's bytes and, the other way, lists a stored map's tiles
 * and can turn one back into a picture. The two functions share no state, only the layout: a
 * 16-byte header, then DXT5 tiles of equal size, so a tile's place follows from its column and row
 * alone. Reading goes through CRadarMapFile, which must open the file before its sizes or tiles
 * are used.
 */
#include "tools/lib/RadarMap.h"

#include <cstring>

#include "graphics/Texture.h"
#include "platform/d3dx8/D3DXImage.h"
#include "presentation/RadarMapFile.h"
#include "tools/lib/BmpWriter.h"

namespace sampledata {

std::vector<std::uint8_t> BuildRadarMap(int width, int height, const std::vector<std::uint32_t>& argb) {
    // Rounds up to whole tiles: a width of 64 gives 1, 65 gives (65 + 63) >> 6 = 2.
    const int tx = (width + 63) >> 6, ty = (height + 63) >> 6;
    std::vector<std::uint8_t> out(16 + static_cast<std::size_t>(tx) * ty * CRadarMapFile::kTileBytes, 0);
    const std::int32_t head[4] = {16, 0, width, height};
    std::memcpy(out.data(), head, sizeof(head));
    std::vector<std::uint32_t> tile(64 * 64);
    for (int j = 0; j < ty; ++j)
        for (int i = 0; i < tx; ++i) {
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const int px = i * 64 + x, py = j * 64 + y;
                    // A pixel count other than width * height isn't reported: every texel becomes
                    // 0, which also keeps the index inside argb.
                    tile[static_cast<std::size_t>(y * 64 + x)] =
                        px < width && py < height && argb.size() == static_cast<std::size_t>(width) * height
                            ? argb[static_cast<std::size_t>(py) * width + px]
                            : 0u;
                }
            std::uint8_t* dst = out.data() + 16 + static_cast<std::size_t>(i + j * tx) * CRadarMapFile::kTileBytes;
            // 256 is the pitch of one block row: 64 / 4 = 16 blocks of 16 bytes.
            platform::d3dx8::CompressDXT(D3DFMT_DXT5, tile.data(), 64, 64, dst, 256);
        }
    return out;
}

bool DumpRadarMap(const std::string& path, int tileX, int tileY, const std::string& tileBmp, std::ostream& out,
                  std::string* error) {
    CRadarMapFile map;
    if (!map.Open(path.c_str())) {
        if (error) *error = "missing file or damaged header (see the log)";
        return false;
    }
    out << "size " << map.m_iWidth << ' ' << map.m_iHeight << " tiles " << map.m_iTilesX << ' ' << map.m_iTilesY
        << " offset " << map.m_iTileOffset << '\n';
    std::vector<std::uint8_t> tile(CRadarMapFile::kTileBytes);
    for (int j = 0; j < map.m_iTilesY; ++j)
        for (int i = 0; i < map.m_iTilesX; ++i) {
            const auto r = map.ReadTile(tile.data(), i, j);
            // Lines already printed for earlier tiles stay in the output when this fails.
            if (r == CRadarMapFile::kTileShort) {
                if (error) *error = "the file ends inside tile " + std::to_string(i) + " " + std::to_string(j);
                return false;
            }
            out << i << ' ' << j << ' ' << (r == CRadarMapFile::kTileZero ? "zero" : "data") << '\n';
        }
    if (tileX >= 0) {
        if (tileX >= map.m_iTilesX || tileY < 0 || tileY >= map.m_iTilesY) {
            if (error) *error = "no tile " + std::to_string(tileX) + " " + std::to_string(tileY);
            return false;
        }
        // Read again because the buffer was reused for each tile in the loop above.
        map.ReadTile(tile.data(), tileX, tileY);
        std::vector<std::uint32_t> argb(64 * 64);
        DecodeDXT5Level(tile.data(), 64, 64, argb.data());
        if (!WriteBmp24(tileBmp, argb.data(), 64, 64)) {
            if (error) *error = "can`t write " + tileBmp;
            return false;
        }
    }
    return true;
}

}  // namespace sampledata
