#pragma once
// The 33 triangulations of a 2 x 2 block of grid steps, chosen by which of its five inner
// vertices the drop flags of a mesh level let go. Block positions number the 3 x 3 vertices
// row-major, row 0 at low y: position = 3 * row + column. Every triangle faces up.
#include <cstdint>

struct STerrainBlockPattern {
    int iVertexCount;
    int aVertices[9];       // block positions in emission order
    int iTriangleCount;
    int aTriangles[8][3];   // corners as block positions
};

// The stored form of a pattern: 10 vertex places, 26 triangle-index places (places in the
// vertex list) and 26 strip places, each list ended by -1.
struct STerrainPatternRecord {
    std::int32_t aData[62];
};

extern const STerrainBlockPattern g_TerrainBlockPatterns[33];

// Stored form of pattern i (built from the table above).
const STerrainPatternRecord& GetTerrainPatternRecord(int pattern);

// Pattern of a block from the drop bits of its inner vertices (positions 1, 3, 4, 5, 7); the
// all-dropped case alternates its diagonal by the parity of block column + block row.
inline int SelectBlockPattern(bool drop1, bool drop3, bool drop4, bool drop5, bool drop7, int blockColumn, int blockRow) {
    int p = (drop1 ? 1 : 0) | (drop3 ? 2 : 0) | (drop4 ? 4 : 0) | (drop5 ? 8 : 0) | (drop7 ? 16 : 0);
    if (p == 31 && ((blockColumn + blockRow) & 1) == 0) p = 32;
    return p;
}
