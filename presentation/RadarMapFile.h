#pragma once
// CRadarMapFile: the track's radar map image beside its location file (the location path with
// its last letter replaced by 'm'): a 16-byte header (tile data offset, unused, width and
// height in map pixels), then 64 x 64 pixel tiles of DXT5 blocks, 4096 bytes each, row by row.
// The header is outside data: an impossible one is refused and every tile then reads as zero.
#include <cstdint>

#include "engine/PackFiles.h"

class CRadarMapFile {
public:
    static constexpr int kTileSide = 64;
    static constexpr int kTileBytes = 4096;
    // Largest side accepted; a larger one is taken as damage (the biggest location is far below).
    static constexpr std::int32_t kMaxSide = 1 << 20;

    enum ETileRead { kTileZero, kTileData, kTileShort };

    CRadarMapFile() = default;
    CRadarMapFile(const CRadarMapFile&) = delete;
    CRadarMapFile& operator=(const CRadarMapFile&) = delete;

    // False (logged) when the file is missing or its header is impossible; the reader is then
    // closed and every tile reads as zero.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_File.m_bOpen; }
    // Fills 4096 bytes: the tile's data (kTileData), or zero: a tile of zero bytes, outside
    // the image or beyond the end of the file (kTileZero), or one the file ends inside
    // (kTileShort; Open logs such a file).
    ETileRead ReadTile(void* dst, int tx, int ty);
    // As ReadTile inside the image; the texels of a tile beyond the image's width or height
    // carry the nearest edge texel outward, so a radar whose view passes the landscape's edge
    // shows the rim going on instead of a cut. Zero when the image has no such tile to copy.
    ETileRead ReadTileOrEdge(void* dst, int tx, int ty);

    // The location file's map image: its path with the last character replaced by 'm'.
    static void MapPathFor(const char* locationPath, char* out, int capacity);

    std::int32_t m_iTileOffset = 0;
    std::int32_t m_iWidth = 0;
    std::int32_t m_iHeight = 0;
    std::int32_t m_iTilesX = 0;
    std::int32_t m_iTilesY = 0;
    std::int64_t m_iFileLength = 0;
    char m_szPath[MAX_PATH] = {};

private:
    SMFFile m_File;
};

// Why a header is impossible, or null when it can be read (shared with the dump tool).
const char* CheckRadarMapHeader(std::int32_t offset, std::int32_t width, std::int32_t height, std::int64_t length);
