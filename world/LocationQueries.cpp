// CLocation's ground queries: heights, colours, surfaces, rays, the collision triangles under
// a box and the decal mesh around a point. Every query reads the grid vertex a point maps to.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "scene/ColorOps.h"
#include "graphics/MeshBuffer.h"
#include "world/Location.h"
#include "world/TerrainPatterns.h"

namespace {

using loc::TruncGrid;

// trunc(v) limited to lo..hi (a value that is not a number gives lo).
inline int TruncClamp(float v, int lo, int hi) {
    // The test is phrased as "not greater" so that a NaN, which fails every comparison, leaves
    // here as well.
    if (!(v > static_cast<float>(lo))) return lo;
    // Checked before the cast, because converting a float too large for an int is undefined
    // behaviour.
    if (v >= static_cast<float>(hi)) return hi;
    return std::clamp(static_cast<int>(v), lo, hi);
}

// Clears the lowest bit, which rounds down to an even number for negatives too: 7 gives 6 and -1
// gives -2. Terrain blocks are two grid steps wide, so this finds the first row or column of the
// block a vertex lies in.
inline int Even(int v) { return v & ~1; }

}  // namespace

// Expects the three corners to be set already; CollectQuadTriangles calls it right after storing
// them.
void CalcTriangleData(SCollisionTriangle& tri) { UpdateCollisionTriangle(tri); }

// Multiplies the three low bytes channel by channel and leaves the top byte zero. The result is in
// 256ths, not 255ths, so full by full gives (65025 + 127) >> 8 = 254.
std::uint32_t ModulateColor(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFFu, cb = (b >> shift) & 0xFFu;
        out |= (((ca * cb + 127u) >> 8) & 0xFFu) << shift;
    }
    return out;
}

// Scales the three low bytes by k / 256 and leaves the top byte zero: k = 128 turns 200 into 100,
// and k = 256 changes nothing. Keep k within 0 to 256, since a channel that passes 255 is cut to
// its low byte and not held at 255.
std::uint32_t ScaleColor(std::uint32_t color, int k) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = static_cast<int>((color >> shift) & 0xFFu);
        out |= (static_cast<std::uint32_t>((k * c) >> 8) & 0xFFu) << shift;
    }
    return out;
}

// Detail levels run from 0, the nearest, to 3, and -1 means beyond the last level. With
// modelQuality 1 the limits on x are 100, 400, 1600 and 40000; doubling modelQuality halves them.
// A limit belongs to the level below it.
int GetModelLOD(float x, float modelQuality) {
    const float s = modelQuality * x * 0.25f;
    if (s <= 25.0f) return 0;
    if (s <= 100.0f) return 1;
    if (s <= 400.0f) return 2;
    if (s <= 10000.0f) return 3;
    return -1;
}

// Reads the height of the vertex at the truncated grid position, without blending between
// vertices. The result 0 doubles as "no answer" for a point off the grid or a cell without a full
// block, which is why GetGroundHeight and GetGroundNormal try the rough height after a 0.
float CLocation::GetExactHeight(const D3DXVECTOR3& point, bool useWater, bool loadIfMissing, bool* outIsWater) {
    XTRY
    if (outIsWater) *outIsWater = false;
    int gx, gy;
    if (!TruncGrid(point.x * loc::kInvGridStep, gx) || !TruncGrid(point.y * loc::kInvGridStep, gy)) return 0.0f;
    if (gx < 0 || gy < 0 || gx >= m_iWidth - 1 || gy >= m_iHeight - 1) return 0.0f;
    const int cx = gx >> 6, cy = gy >> 6;
    MapCellInfo& cell = m_aCells[cy][cx];
    MapCell* block = cell.pFull;
    if (!block) {
        // Rays and the normal query pass false here, so sampling many points does not pull full
        // cells into memory.
        if (!loadIfMissing) return 0.0f;
        cell.iState = kCellStateFull;
        LoadCell(cx, cy, false);
        // The pointer taken above is a copy, so it has to be read again after the load; a null
        // here means the load gave no block.
        block = cell.pFull;
        if (!block) return 0.0f;
    }
    block->fLastUse = static_cast<float>(EngineTime());
    // Position inside the 64-step cell: gx = 130 lies in cell 2 at column 2.
    const int row = gy & 63, column = gx & 63;
    const float h = block->LoadedHeight(row, column);
    // The water flag is looked up at the first vertex of the two-step block, so vertex (5, 7) asks
    // (4, 6). The level replaces the ground just where it lies above it; a dry bank inside a water
    // block keeps its own height.
    if (useWater && cell.pWater && VertexIsWater(block->At(Even(row), Even(column)).uFlags) && cell.pWater->fLevel > h) {
        if (outIsWater) *outIsWater = true;
        return cell.pWater->fLevel;
    }
    return h;
    XCATCH("CLocation::GetExactHeight")
}

// Rounds to the nearest vertex where GetExactHeight truncates, and is content with the coarse
// block when no full one is in memory. A flagged vertex gives at least the water level plus 3, so
// near a shore the answer can differ from the exact one.
float CLocation::GetRoughHeight(const D3DXVECTOR3& point, bool useWater) {
    XTRY
    int gx, gy;
    if (!TruncGrid(point.x * loc::kInvGridStep + 0.5f, gx) || !TruncGrid(point.y * loc::kInvGridStep + 0.5f, gy))
        return 0.0f;
    if (gx < 0 || gy < 0 || gx >= m_iWidth - 1 || gy >= m_iHeight - 1) return 0.0f;
    const int cx = gx >> 6, cy = gy >> 6;
    MapCellInfo& cell = m_aCells[cy][cx];
    const int row = gy - 64 * cy, column = gx - 64 * cx;
    // A full block that is already there is preferred, as it holds twice the resolution along both
    // axes.
    if (MapCell* block = cell.pFull) {
        block->fLastUse = static_cast<float>(EngineTime());
        float h = block->LoadedHeight(row, column);
        if (useWater && cell.pWater && VertexIsWater(block->At(Even(row), Even(column)).uFlags))
            h = std::max(h, cell.pWater->fLevel + 3.0f);
        return h;
    }
    MapCell4* coarse = cell.pCoarse;
    if (!coarse) {
        // Unlike GetExactHeight, this has no switch to forbid loading: a cell with neither block
        // is loaded as coarse.
        cell.iState = kCellStateCoarse;
        LoadCell(cx, cy, false);
        coarse = cell.pCoarse;
        if (!coarse) return 0.0f;
    }
    coarse->fLastUse = static_cast<float>(EngineTime());
    // Coarse blocks keep every second vertex, so row 13 of the cell is coarse row 6.
    const int cr = row >> 1, cc = column >> 1;
    float h = CoarseHeight(coarse->At(cr, cc).uHeightFlags);
    if (useWater && cell.pWater && CoarseIsWater(coarse->At(Even(cr), Even(cc)).uHeightFlags))
        h = std::max(h, cell.pWater->fLevel + 3.0f);
    return h;
    XCATCH("CLocation::GetRoughHeight")
}

// Returns a copy of the vertex in the full layout, whichever block it came from. An all-zero
// record stands for a position off the grid or a cell without data.
SMapVertex CLocation::GetGridPoint(int gx, int gy) {
    SMapVertex out{};
    if (gx < 0 || gy < 0 || gx > 64 * m_iCellsX || gy > 64 * m_iCellsY) return out;
    // The far edge is a legal position: with 4 cells across, gx = 256 would fall in cell 4, is
    // moved back to cell 3 and becomes column 64. Blocks therefore have to hold a 65th row and
    // column.
    const int cx = std::min(gx >> 6, m_iCellsX - 1), cy = std::min(gy >> 6, m_iCellsY - 1);
    MapCellInfo* cell = GetCellInfo(cx, cy);
    if (!cell) return out;
    const int row = gy - 64 * cy, column = gx - 64 * cx;
    if (MapCell* block = GetCellData(cx, cy)) {
        // Reading the full block also renews the coarse one's time stamp, so the coarse one does
        // not age meanwhile.
        if (MapCell4* coarse = cell->pCoarse) coarse->fLastUse = static_cast<float>(EngineTime());
        SMapVertex v = block->At(row, column);
        // Only the copy gets this height; the vertex in the block stays as it is.
        v.fHeight = block->LoadedHeight(row, column);
        return v;
    }
    if (MapCell4* coarse = GetCoarseCell(cx, cy)) {
        // The coarse record widened to the full layout: no drop flags and no surface.
        const SMapVertex4& v = coarse->At(row >> 1, column >> 1);
        out.fHeight = CoarseHeight(v.uHeightFlags);
        out.uFlags = CoarseIsWater(v.uHeightFlags) ? 0x100u : 0u;
        out.uColor = v.uColor;
        out.uLight = v.uLight;
        out.uNormal = v.uNormal;
    }
    return out;
}

// Sets at most one of the two pointers, the coarse block being asked first. True means the point
// lies on the grid, not that a vertex was found: both pointers are null when the cell has no data.
bool CLocation::ColorVertexAt(float x, float y, const SMapVertex4** coarse, const SMapVertex** full) {
    *coarse = nullptr;
    *full = nullptr;
    int gx, gy;
    if (!TruncGrid(x * loc::kInvGridStep + 0.5f, gx) || !TruncGrid(y * loc::kInvGridStep + 0.5f, gy)) return false;
    if (gx < 0 || gy < 0 || gx >= m_iWidth || gy >= m_iHeight) return false;
    // This query accepts the last row and column too, so the cell index is held to the last cell
    // as in GetGridPoint.
    const int cx = std::min(gx >> 6, m_iCellsX - 1), cy = std::min(gy >> 6, m_iCellsY - 1);
    const int row = gy - 64 * cy, column = gx - 64 * cx;
    if (MapCell4* block4 = GetCoarseCell(cx, cy)) *coarse = &block4->At(row >> 1, column >> 1);
    else if (MapCell* block = GetCellData(cx, cy)) *full = &block->At(row, column);
    return true;
}

std::uint32_t CLocation::GetVertexColorAt(float x, float y) {
    XTRY
    const SMapVertex4* coarse;
    const SMapVertex* full;
    // The return value can be ignored because both pointers are cleared before the first exit.
    ColorVertexAt(x, y, &coarse, &full);
    // White with a zero top byte stands in when there is no vertex.
    return coarse ? coarse->uColor : full ? full->uColor : 0xFFFFFFu;
    XCATCH("CLocation::GetVertexColorAt")
}

float CLocation::GetGroundLight(const D3DXVECTOR3& point) {
    XTRY
    const SMapVertex4* coarse;
    const SMapVertex* full;
    if (!ColorVertexAt(point.x, point.y, &coarse, &full) || (!coarse && !full)) return 1.0f;
    const float shade = Shade(coarse ? coarse->uLight : full->uLight);
    // Maps shade 0 to full light, 255 / 255 = 1, and shade 1 to 63 / 255, about 0.25, so that
    // fully shaded ground is still not black.
    return (63.0f + 192.0f * (1.0f - shade)) / 255.0f;
    XCATCH("CLocation::GetGroundLight")
}

// Walks along the ray in growing steps until a sample lies under the ground, then refines between
// the last two samples. The distance t counts in lengths of direction, so length is in world units
// only for a unit direction. The start point itself is not tested, and outHit is left alone on a
// miss.
bool CLocation::GetRayIntersection(const D3DXVECTOR3& direction, const D3DXVECTOR3& start, float length,
                                   D3DXVECTOR3* outHit, bool useWater) {
    XTRY
    float step = 0.5f, t = 0.0f;
    // The limit is tested before the step is added, so the last sample can lie somewhat beyond
    // length.
    while (t < length) {
        t += step;
        const D3DXVECTOR3 p = start + direction * t;
        // The step starts at 0.5 and grows by a tenth, so the first eight samples, up to about 5.7
        // along the ray, use exact heights. From then on the step is above 1 and the rough height
        // is enough to notice the ground.
        const float ground = step < 1.0f ? GetExactHeight(p, useWater, false, nullptr) : GetRoughHeight(p, useWater);
        if (ground > p.z) {
            D3DXVECTOR3 hit;
            // The second point is the previous sample, which was not under the ground by the
            // height used there. The return value is not needed, as a point is written in every
            // case.
            RefineRayIntersection(&hit, p, p - direction * step, useWater);
            if (outHit) *outHit = hit;
            return true;
        }
        step *= 1.1f;
    }
    return false;
    XCATCH("CLocation::GetRayIntersection")
}

// Finds the crossing by linear interpolation of the two clearances, da above the ground and db
// below it. With da = 1 and db = 3 the hit is three parts above and one part below, a quarter of
// the way down.
bool CLocation::RefineRayIntersection(D3DXVECTOR3* outHit, const D3DXVECTOR3& below, const D3DXVECTOR3& above,
                                      bool useWater) {
    const float da = above.z - GetExactHeight(above, useWater, false, nullptr);
    const float db = GetExactHeight(below, useWater, false, nullptr) - below.z;
    // The samples may have come from rough heights, and the exact ones can disagree. In that case
    // one end point is returned unblended, which also keeps da + db above zero in the division.
    if (da <= 0.0f) {
        *outHit = above;
        return false;
    }
    if (db <= 0.0f) {
        *outHit = below;
        return false;
    }
    *outHit = (above * db + below * da) / (da + db);
    return true;
}

// A cheap first look: steps of 10, 20, 40 and 80 sample at 10, 30, 70 and 150. The point is not
// refined, so a hit can lie nearly a whole step under the ground, and thin ridges between samples
// are passed over.
bool CLocation::GetRoughRayIntersection(D3DXVECTOR3* outPoint, const D3DXVECTOR3& direction,
                                        const D3DXVECTOR3& start, float length) {
    XTRY
    float step = 10.0f, t = 0.0f;
    while (t < length) {
        t += step;
        *outPoint = start + direction * t;
        // outPoint is overwritten at each sample, so after a miss it holds the last point tried.
        if (GetRoughHeight(*outPoint, false) > outPoint->z) return true;
        step *= 2.0f;
    }
    return false;
    XCATCH("CLocation::GetRoughRayIntersection")
}

// Adds the quad's triangles near the box to the buffer, using the same block patterns as the decal
// mesh. There must be room for at least one triangle on entry; GetMapShape sees to that by
// stopping as soon as the buffer is full.
void CLocation::CollectQuadTriangles(const MapCell& cell, const MapQuad& quad, const SMapBox& box,
                                     SMapShapeBuffer* buffer) {
    const float qx = quad.bounds.fMin[0], qy = quad.bounds.fMin[1];
    const float cellX = loc::kCellSize * cell.iX, cellY = loc::kCellSize * cell.iY;
    // The range starts on a block boundary and ends past the box. A box from 5.2 to 6.4 steps
    // gives c0 = 4 and c1 = 9, so blocks 4, 6 and 8 are visited.
    const int c0 = Even(TruncClamp((box.fMin[0] - qx) * loc::kInvGridStep, 0, 32));
    const int c1 = TruncClamp((box.fMax[0] - qx) * loc::kInvGridStep + 3.0f, 0, 32);
    const int r0 = Even(TruncClamp((box.fMin[1] - qy) * loc::kInvGridStep, 0, 32));
    const int r1 = TruncClamp((box.fMax[1] - qy) * loc::kInvGridStep + 3.0f, 0, 32);
    // Bit 0 of the quad number picks the column half of the cell and bit 1 the row half: quad 2
    // starts at row kQuadSteps, column 0.
    const int rowBase = (quad.iQuad >> 1) * loc::kQuadSteps, colBase = (quad.iQuad & 1) * loc::kQuadSteps;
    for (int r = r0; r < r1; r += 2) {
        for (int c = c0; c < c1; c += 2) {
            const int R = rowBase + r, C = colBase + c;
            auto dropped = [&](int row, int column) { return (cell.At(row, column).uFlags & loc::kDropLod3) != 0; };
            // The four edge midpoints and the centre of the 3 by 3 block decide the pattern. The
            // corners are not asked, and the last two arguments are the block's column and row
            // within the quad.
            const int p = SelectBlockPattern(dropped(R, C + 1), dropped(R + 1, C), dropped(R + 1, C + 1),
                                             dropped(R + 1, C + 2), dropped(R + 2, C + 1), c >> 1, r >> 1);
            const STerrainBlockPattern& pat = g_TerrainBlockPatterns[p];
            for (int t = 0; t < pat.iTriangleCount; ++t) {
                D3DXVECTOR3 corner[3];
                bool above = false;
                for (int k = 0; k < 3; ++k) {
                    const int pos = pat.aTriangles[t][k];
                    // Pattern positions count row by row through the 3 by 3 vertices: position 5
                    // is one row down and two columns across.
                    const int row = R + pos / 3, column = C + pos % 3;
                    corner[k] = D3DXVECTOR3(cellX + loc::kGridStep * column, cellY + loc::kGridStep * row,
                                            cell.LoadedHeight(row, column));
                    if (corner[k].z > box.fMin[2]) above = true;
                }
                // A triangle wholly at or under the bottom of the box is dropped. The box's top is
                // not tested.
                if (!above) continue;
                SCollisionTriangle& tri = buffer->aTriangles[buffer->iCount];
                tri.corner0 = corner[0];
                tri.corner1 = corner[1];
                tri.corner2 = corner[2];
                CalcTriangleData(tri);
                // Tested straight after the count goes up, so the next write cannot land behind
                // the last entry.
                if (++buffer->iCount >= kMapShapeMaxTriangles) return;
            }
        }
    }
}

bool CLocation::GetMapShape(const SMapBox& box, SMapShapeBuffer* buffer) {
    XTRY
    if (!buffer) return false;
    buffer->iCount = 0;
    if (m_iCellsX <= 0 || m_iCellsY <= 0) return false;
    // A fixed bound for the grid positions, so that huge box coordinates are limited before they
    // become integers. The upper cell is then cut to the location's own size; a box past the far
    // edge gives an empty loop.
    const int maxGrid = 64 * loc::kMaxCells;
    const int cx0 = TruncClamp(box.fMin[0] * loc::kInvGridStep, 0, maxGrid) >> 6;
    const int cx1 = std::min(TruncClamp(box.fMax[0] * loc::kInvGridStep + 0.999f, 0, maxGrid) >> 6, m_iCellsX - 1);
    const int cy0 = TruncClamp(box.fMin[1] * loc::kInvGridStep, 0, maxGrid) >> 6;
    const int cy1 = std::min(TruncClamp(box.fMax[1] * loc::kInvGridStep + 0.999f, 0, maxGrid) >> 6, m_iCellsY - 1);
    for (int cy = cy0; cy <= cy1; ++cy) {
        for (int cx = cx0; cx <= cx1; ++cx) {
            MapCell* cell = GetCellData(cx, cy);
            if (!cell) continue;
            // A cell whose meshes were released keeps its quads: collision does not wait for
            // the cell to be drawn again.
            for (const MapQuad& quad : cell->aQuads) {
                const SMapBounds& q = quad.bounds;
                // Boxes that just touch still count as overlapping.
                if (std::max(q.fMin[0], box.fMin[0]) > std::min(q.fMax[0], box.fMax[0]) ||
                    std::max(q.fMin[1], box.fMin[1]) > std::min(q.fMax[1], box.fMax[1]))
                    continue;
                CollectQuadTriangles(*cell, quad, box, buffer);
                // A full buffer is a success with the triangles collected so far; the remaining
                // quads are left out.
                if (buffer->iCount >= kMapShapeMaxTriangles) return true;
            }
        }
    }
    return buffer->iCount > 0;
    XCATCH("CLocation::GetMapShape")
}

bool CLocation::GetMapMesh(float x, float y, float /*unused*/, float radius, SMeshBuffer* mesh) {
    XTRY
    if (!mesh || !mesh->pVertexData || !mesh->pIndexData || mesh->iStride < 32) return false;
    mesh->iVertexCount = 0;
    mesh->iIndexCount = 0;
    if (m_iCellsX <= 0 || m_iCellsY <= 0 || !(radius > 0.0f)) return false;
    // The cap affects the texture coordinates only, not the area covered. With radius 400 they run
    // from -0.5 to 1.5, so the image keeps its size in the middle.
    const float r = std::min(radius, 200.0f);
    const int maxX = 64 * m_iCellsX, maxY = 64 * m_iCellsY;
    const int g0x = std::max(0, Even(TruncClamp((x - radius) * loc::kInvGridStep, -2, maxX)));
    // Adding 1.999 before rounding down to even rounds up to a block edge: 6.0 stays 6 and 6.1
    // becomes 8.
    const int g1x = std::min(maxX, Even(TruncClamp((x + radius) * loc::kInvGridStep + 1.999f, -2, maxX)));
    const int g0y = std::max(0, Even(TruncClamp((y - radius) * loc::kInvGridStep, -2, maxY)));
    const int g1y = std::min(maxY, Even(TruncClamp((y + radius) * loc::kInvGridStep + 1.999f, -2, maxY)));
    if (g0x >= g1x || g0y >= g1y) return false;
    // Indices are 16 bits wide, so no more than 65536 vertices can be addressed.
    const int vertexLimit = std::min(mesh->iVertexCapacity, 65536);
    const float u0 = x - r, v0 = y - r, inv = 1.0f / (2.0f * r);

    for (int cy = g0y >> 6; cy <= std::min(g1y >> 6, m_iCellsY - 1); ++cy) {
        for (int cx = g0x >> 6; cx <= std::min(g1x >> 6, m_iCellsX - 1); ++cx) {
            MapCell* cell = GetCellData(cx, cy);
            if (!cell) continue;
            const float cellX = loc::kCellSize * cx, cellY = loc::kCellSize * cy;
            for (int q = 0; q < 4; ++q) {
                const int qs = 64 * cx + 32 * (q & 1), qrs = 64 * cy + 32 * (q >> 1);
                const int s = std::max(g0x, qs), e = std::min(g1x, qs + 32);
                const int rs = std::max(g0y, qrs), re = std::min(g1y, qrs + 32);
                if (s >= e || rs >= re) continue;
                for (int gr = rs; gr < re; gr += 2) {
                    for (int gc = s; gc < e; gc += 2) {
                        // Room for a complete block, nine vertices and eight triangles, is
                        // required before any of it is written. The mesh therefore ends on a whole
                        // block when space runs out.
                        if (mesh->iVertexCount + 9 > vertexLimit || mesh->iIndexCount + 24 > mesh->iIndexCapacity)
                            return mesh->iIndexCount > 0;
                        const int R = gr - 64 * cy, C = gc - 64 * cx;
                        auto dropped = [&](int row, int column) {
                            // The level 1 flags are used here, whereas the collision triangles go
                            // by the level 3 flags.
                            return (cell->At(row, column).uFlags & loc::kDropLod1) != 0;
                        };
                        const int p = SelectBlockPattern(dropped(R, C + 1), dropped(R + 1, C), dropped(R + 1, C + 1),
                                                         dropped(R + 1, C + 2), dropped(R + 2, C + 1),
                                                         (gc - qs) >> 1, (gr - qrs) >> 1);
                        const STerrainBlockPattern& pat = g_TerrainBlockPatterns[p];
                        const STerrainPatternRecord& rec = GetTerrainPatternRecord(p);
                        // The record's indices count from the block's own first vertex, in the
                        // order the vertices are written below.
                        const int first = mesh->iVertexCount;
                        for (int k = 0; k < pat.iVertexCount; ++k) {
                            const int pos = pat.aVertices[k];
                            const int row = R + pos / 3, column = C + pos % 3;
                            float* v = reinterpret_cast<float*>(mesh->VertexAt(mesh->iVertexCount++));
                            v[0] = cellX + loc::kGridStep * column;
                            v[1] = cellY + loc::kGridStep * row;
                            v[2] = cell->At(row, column).fHeight;
                            v[4] = v[6] = (v[0] - u0) * inv;
                            v[5] = v[7] = (v[1] - v0) * inv;
                        }
                        // The index list starts at entry 10 and ends at the first negative entry.
                        for (int k = 10; rec.aData[k] >= 0; ++k)
                            mesh->pIndexData[mesh->iIndexCount++] = static_cast<std::uint16_t>(first + rec.aData[k]);
                    }
                }
            }
        }
    }
    return mesh->iIndexCount > 0;
    XCATCH("CLocation::GetMapMesh")
}

void CLocation::GetGroundNormal(D3DXVECTOR3* normal, const D3DXVECTOR3& point, bool flatten, bool waterTest) {
    XTRY
    *normal = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    const float fxg = point.x * loc::kInvGridStep, fyg = point.y * loc::kInvGridStep;
    int gx, gy;
    // The result was set to straight up beforehand, so this and the later early exits leave a
    // usable normal.
    if (!TruncGrid(fxg, gx) || !TruncGrid(fyg, gy)) return;
    if (gx < 0 || gy < 0 || gx >= m_iWidth - 1 || gy >= m_iHeight - 1) return;
    const int cx = gx >> 6, cy = gy >> 6;
    MapCellInfo& cell = m_aCells[cy][cx];
    MapCell* block = GetCellData(cx, cy);
    if (!block) return;
    const float fx = fxg - static_cast<float>(gx), fy = fyg - static_cast<float>(gy);
    const int R = gy & 63, C = gx & 63;
    const float h00 = block->LoadedHeight(R, C), h10 = block->LoadedHeight(R, C + 1);
    const float h01 = block->LoadedHeight(R + 1, C), h11 = block->LoadedHeight(R + 1, C + 1);
    const float gradX = (h11 - h01) * (1.0f - fy) + fy * (h10 - h00);
    const float gradY = (h11 - h10) * (1.0f - fx) + fx * (h01 - h00);
    D3DXVECTOR3 n;
    // The gradient is a height difference over a run of 10, hence the 100. A rise of 10 gives -10
    // / sqrt(200), about -0.71.
    n.x = -gradX / std::sqrt(gradX * gradX + 100.0f);
    n.y = -gradY / std::sqrt(gradY * gradY + 100.0f);
    const float zz = 1.0f - n.x * n.x - n.y * n.y;
    // Two steep slopes together can make the squares exceed 1; z is then 0 instead of the root of
    // a negative number.
    n.z = zz > 0.0f ? std::sqrt(zz) : 0.0f;
    if (waterTest && cell.pWater && VertexIsWater(block->At(Even(R), Even(C)).uFlags)) {
        float ground = GetExactHeight(point, false, false, nullptr);
        // A 0 from the exact query means there was no answer.
        if (ground == 0.0f) ground = GetRoughHeight(point, false);
        if (cell.pWater->fLevel + 3.0f > ground) return;
    }
    // Gentle ground keeps only its z part, which is not stretched back to unit length: z = 0.9
    // gives (0, 0, 0.9).
    if (flatten && n.z > 0.75f) n = D3DXVECTOR3(0.0f, 0.0f, n.z);
    *normal = n;
    XCATCH("CLocation::GetGroundNormal")
}

float CLocation::GetGroundHeight(const D3DXVECTOR3& point, bool useWater) {
    const float h = GetExactHeight(point, useWater, true, nullptr);
    // A ground height of exactly 0 cannot be told from a failed query, so it is asked again from
    // the rough height.
    return h != 0.0f ? h : GetRoughHeight(point, useWater);
}

bool CLocation::GetGroundRay(const D3DXVECTOR3& dir, const D3DXVECTOR3& start, float length, D3DXVECTOR3* hit,
                             bool useWater) {
    return GetRayIntersection(dir, start, length, hit, useWater);
}

const MapWater* CLocation::GetWaterAt(const D3DXVECTOR3& point, float* level) {
    XTRY
    bool isWater = false;
    // Called for the flag and for loading the cell. The flag is set only where the water lies
    // above the ground.
    GetExactHeight(point, true, true, &isWater);
    if (!isWater) return nullptr;
    // The plain casts rely on the flag: it is set only after the same coordinates have passed the
    // range checks in GetExactHeight.
    const MapCellInfo* cell =
        GetCellInfo(static_cast<int>(point.x * loc::kInvGridStep) >> 6, static_cast<int>(point.y * loc::kInvGridStep) >> 6);
    if (!cell || !cell->pWater) return nullptr;
    // The level is optional and stays untouched when there is no water.
    if (level) *level = cell->pWater->fLevel;
    return cell->pWater;
    XCATCH("CLocation::GetWaterAt")
}
