#pragma once
// Writes location files (".xqp"): the header, the water and environment chunks, the cell
// directory and the cell data blocks, laid out as the game's reader expects them.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "world/EnvironmentData.h"
#include "world/LocationFormat.h"

// The planes of one cell as they are stored.
struct SLocationCellPlanes {
    std::int32_t iWater = -1;
    std::uint32_t coarse[loc::kCoarsePlanes][loc::kCoarsePlaneInts] = {};
    std::uint32_t full[loc::kFullPlanes][loc::kFullPlaneInts] = {};
    float fBoxMin[3] = {0, 0, 0};
    float fBoxMax[3] = {0, 0, 0};
};

// A chunk written as given (for files with unknown or old chunks).
struct SLocationRawChunk {
    std::int32_t iType = 0;
    std::int32_t iVersion = 0;
    std::vector<std::uint8_t> payload;
};

class CLocationWriter {
public:
    std::int32_t iWidth = 65;
    std::int32_t iHeight = 65;
    SNameID idHorizon;
    std::vector<MapWater> water;            // written as a version 258 chunk when not empty
    bool bWriteEnvironment = false;
    SEnvironmentData environment;
    std::vector<SLocationRawChunk> extraChunks;  // written after the water and environment
    std::vector<SLocationCellPlanes> cells;      // cellsX * cellsY, rows of increasing y

    int CellsX() const { return ((iWidth - 2) >> 6) + 1; }
    int CellsY() const { return ((iHeight - 2) >> 6) + 1; }

    // The whole file; false when the cell list does not match the size.
    bool Build(std::vector<std::uint8_t>& out) const;
    // Writes the file through a temporary file renamed over the old one.
    bool WriteFile(const std::filesystem::path& path) const;
};

// Writes bytes to a file through a temporary file renamed over the old one.
bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
