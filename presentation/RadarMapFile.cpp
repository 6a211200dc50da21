// The radar map reader: every offset is computed in 64 bits and checked against the file's
// length before a seek, so a damaged header can neither seek outside the file nor overflow.
#include "presentation/RadarMapFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/Log.h"
#include "graphics/Texture.h"
#include "platform/d3dx8/D3DXImage.h"

// Reads a tiled map image whose header decides where each tile lies. Open runs this check before
// it stores any size or offset, so the tile arithmetic later works on positive sizes and an offset
// within the file. ReadTile turns a tile's column and row into a file position and hands back
// either its blocks or zeros. ReadTileOrEdge builds on it for tiles that cross or lie beyond the
// image's edge, by decoding the nearest tile, stretching its rim and compressing the result again.
// Both need an open file to give data, and both move the one shared file position.
const char* CheckRadarMapHeader(std::int32_t offset, std::int32_t width, std::int32_t height, std::int64_t length) {
    if (width <= 0 || height <= 0) return "non-positive size";
    if (width > CRadarMapFile::kMaxSide || height > CRadarMapFile::kMaxSide) return "size too large";
    if (offset < 0) return "negative tile offset";
    if (offset > length) return "tile offset beyond the end of the file";
    return nullptr;
}

void CRadarMapFile::MapPathFor(const char* locationPath, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    out[0] = 0;
    if (!locationPath) return;
    std::strncpy(out, locationPath, static_cast<std::size_t>(capacity) - 1);
    // strncpy writes no terminator when the path fills the buffer, and strlen below needs one.
    out[capacity - 1] = 0;
    const std::size_t n = std::strlen(out);
    if (n > 0) out[n - 1] = 'm';
}

void CRadarMapFile::Close() {
    m_File.Close();
    // Zero tile counts make ReadTile refuse all coordinates and leave the big map's tile range
    // empty. The width, height and offset keep their old values.
    m_iTilesX = m_iTilesY = 0;
}

bool CRadarMapFile::Open(const char* path) {
    XTRY
    Close();
    std::strncpy(m_szPath, path ? path : "", sizeof(m_szPath) - 1);
    m_szPath[sizeof(m_szPath) - 1] = 0;
    if (!m_File.Open(m_szPath)) {
        g_Log.Error("CRadarMapFile::Open can`t open %s", m_szPath);
        return false;
    }
    std::uint8_t header[16] = {};
    m_iFileLength = m_File.GetLength();
    if (m_File.Read(header, 16) != 16) {
        g_Log.Error("CRadarMapFile::Open %s: header cut short", m_szPath);
        Close();
        return false;
    }
    std::int32_t v[4];
    // The second header word, v[1], is read but not used.
    std::memcpy(v, header, sizeof(v));
    if (const char* why = CheckRadarMapHeader(v[0], v[2], v[3], m_iFileLength)) {
        g_Log.Error("CRadarMapFile::Open %s: damaged header (%s)", m_szPath, why);
        Close();
        return false;
    }
    m_iTileOffset = v[0];
    m_iWidth = v[2];
    m_iHeight = v[3];
    // Rounds up, so a partly filled last tile counts: a width of 100 gives 163 >> 6 = 2 tiles.
    m_iTilesX = (m_iWidth + 63) >> 6;
    m_iTilesY = (m_iHeight + 63) >> 6;
    const std::int64_t cut = m_iFileLength - m_iTileOffset;
    const std::int64_t tile = cut / kTileBytes;
    // Spare bytes after the last tile are no damage, hence the second test. With 3 tiles across
    // and 4 whole tiles plus 100 bytes present, tile is 4, which is column 1 of row 1. The file
    // stays open, as the tiles before the cut can still be read.
    if (cut % kTileBytes != 0 && tile < static_cast<std::int64_t>(m_iTilesX) * m_iTilesY)
        g_Log.Error("CRadarMapFile::Open %s ends inside tile %d %d; it and the tiles after it are drawn empty", m_szPath,
                    static_cast<int>(tile % m_iTilesX), static_cast<int>(tile / m_iTilesX));
    return true;
    XCATCH("CRadarMapFile::Open")
}

CRadarMapFile::ETileRead CRadarMapFile::ReadTile(void* dst, int tx, int ty) {
    XTRY
    std::memset(dst, 0, kTileBytes);
    if (!IsOpen() || tx < 0 || ty < 0 || tx >= m_iTilesX || ty >= m_iTilesY) return kTileZero;
    // With 3 tiles across, tile (1, 2) has index 7 and starts 28672 bytes after the offset.
    const std::int64_t at = static_cast<std::int64_t>(m_iTileOffset) +
                            (static_cast<std::int64_t>(tx) + static_cast<std::int64_t>(ty) * m_iTilesX) * kTileBytes;
    // Seek takes an int, so positions beyond 31 bits are refused before the cast.
    if (at >= m_iFileLength || at > 0x7FFFFFFF) return kTileZero;
    if (!m_File.Seek(static_cast<int>(at), 0)) return kTileZero;
    const int got = m_File.Read(dst, kTileBytes);
    if (got != kTileBytes) {
        // A file cut inside a tile: the part that is there is not a picture either.
        std::memset(dst, 0, kTileBytes);
        return got <= 0 ? kTileZero : kTileShort;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(dst);
    for (int i = 0; i < kTileBytes; ++i)
        if (bytes[i] != 0) return kTileData;
    return kTileZero;
    XCATCH("CRadarMapFile::ReadTile")
}

CRadarMapFile::ETileRead CRadarMapFile::ReadTileOrEdge(void* dst, int tx, int ty) {
    XTRY
    const std::int64_t x0 = static_cast<std::int64_t>(tx) * kTileSide, y0 = static_cast<std::int64_t>(ty) * kTileSide;
    // A closed reader goes this way too: its tile counts are 0, and clamping to 0 .. -1 below
    // would be undefined.
    if (!IsOpen() || (x0 >= 0 && y0 >= 0 && x0 + kTileSide <= m_iWidth && y0 + kTileSide <= m_iHeight))
        return ReadTile(dst, tx, ty);
    // Every clamped texel of this tile lies in one tile of the image: the nearest.
    const int nx = std::clamp(tx, 0, m_iTilesX - 1), ny = std::clamp(ty, 0, m_iTilesY - 1);
    const ETileRead got = ReadTile(dst, nx, ny);
    if (got != kTileData) return got;
    std::vector<std::uint32_t> near(kTileSide * kTileSide), out(kTileSide * kTileSide);
    if (!DecodeDXT5Level(static_cast<const std::uint8_t*>(dst), kTileSide, kTileSide, near.data())) {
        std::memset(dst, 0, kTileBytes);
        return kTileZero;
    }
    const std::int64_t nearX = static_cast<std::int64_t>(nx) * kTileSide, nearY = static_cast<std::int64_t>(ny) * kTileSide;
    for (int y = 0; y < kTileSide; ++y)
        for (int x = 0; x < kTileSide; ++x) {
            // The texel is clamped in image coordinates, then made relative to the near tile. With
            // a width of 100, texel 50 of tile 1 is image column 114, clamped to 99, which is
            // column 35 of that tile.
            const std::int64_t sx = std::clamp<std::int64_t>(x0 + x, 0, m_iWidth - 1) - nearX;
            const std::int64_t sy = std::clamp<std::int64_t>(y0 + y, 0, m_iHeight - 1) - nearY;
            out[static_cast<std::size_t>(y * kTileSide + x)] = near[static_cast<std::size_t>(sy * kTileSide + sx)];
        }
    // dst was decoded into near before, so it can be overwritten here. Compressing again loses
    // some precision, which tiles wholly inside the image avoid by returning early.
    if (!platform::d3dx8::CompressDXT(D3DFMT_DXT5, out.data(), kTileSide, kTileSide, static_cast<std::uint8_t*>(dst),
                                      kTileSide / 4 * 16)) {
        std::memset(dst, 0, kTileBytes);
        return kTileZero;
    }
    return kTileData;
    XCATCH("CRadarMapFile::ReadTileOrEdge")
}
