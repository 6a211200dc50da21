// CLocation: loading, the cell block pools with their least-recently-used reuse, and the
// stitching of full cells to coarse neighbours.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "resources/ResourceEngine.h"
#include "world/Location.h"

#include "engine/Options.h"

// Opens a location and fills its cell table with blocks taken from two pools, one of full cells
// and one of coarse cells. LoadLocation empties the old map, reads the new one through one source,
// then keeps a second source open from which LoadCell seeks to and reads single cells. A cell's
// iState has to be set before LoadCell, because it selects the part to read and the way borders
// are handled. Table entries point at blocks and blocks remember their cell's x and y, so a reused
// block is first cut loose from its former cell. After a read, UpdateBorder fits the edges of full
// cells to coarse neighbours, or gives them back their stored heights.
CLocation g_Location;

namespace {

// Neighbour offsets by side: 0 low x, 1 low y, 2 high x, 3 high y.
constexpr int kSideDX[4] = {-1, 0, 1, 0};
constexpr int kSideDY[4] = {0, -1, 0, 1};

// The full vertex (row, column) of the k-th place along a side of a cell.
void SidePlace(int side, int k, int& row, int& column) {
    switch (side) {
        // Sides 0 and 2 run along rows at a fixed column, sides 1 and 3 along columns at a fixed
        // row. Place 5 on side 2 is row 5, column 64.
        case 0: row = k; column = 0; break;
        case 1: row = 0; column = k; break;
        case 2: row = k; column = 64; break;
        default: row = 64; column = k; break;
    }
}

// The coarse vertex of a neighbour's facing edge at place j along it.
float FacingCoarseHeight(const MapCell4& neighbour, int side, int j) {
    // The side is named from the full cell, so the edge read here is the opposite one: for side 0
    // the neighbour lies at lower x and touches with its last column, 32.
    switch (side) {
        case 0: return CoarseHeight(neighbour.At(j, 32).uHeightFlags);
        case 1: return CoarseHeight(neighbour.At(32, j).uHeightFlags);
        case 2: return CoarseHeight(neighbour.At(j, 0).uHeightFlags);
        default: return CoarseHeight(neighbour.At(0, j).uHeightFlags);
    }
}

// Stretches only the z range, so that the water surface lies inside the bounds too: ground from 2
// to 5 with water at 8 gives 2 to 8. A null water leaves the bounds as they are.
void WidenToWater(SMapBounds& b, const MapWater* water) {
    if (!water) return;
    b.fMin[2] = std::min(b.fMin[2], water->fLevel);
    b.fMax[2] = std::max(b.fMax[2], water->fLevel);
}

}  // namespace

void MapQuad::ReleaseMeshes(double engineTime) {
    for (SMapMeshSlot*& m : pMesh) ReleaseMapMeshSlot(m);
    ReleaseMapMeshSlot(pWaterMesh);
    fLastUse = static_cast<float>(engineTime);
    // The generated flag falls together with the set, so the quad does not claim details it no
    // longer holds.
    if (pDetails) {
        ReleaseDetailSet(pDetails);
        pDetails = nullptr;
        bDetailsGenerated = false;
    }
}

void MapCell::ReleaseMeshes(double engineTime) {
    for (MapQuad& q : aQuads) q.ReleaseMeshes(engineTime);
    // LoadFullPart sets this to 2 for a freshly read block, and a later release, also one caused
    // by stitching, puts it back to 0. ResetMeshes releases the quads directly and leaves the
    // value alone.
    iQuadsPerSide = 0;
    fMeshStamp = static_cast<float>(engineTime);
}

double CLocation::DefaultRealTime() { return g_FrameTimer.GetTime(); }

// The engine clock is kept as a pointer to the resource engine's time, so each reading sees the
// current value; the real clock is reached through a function pointer.
CLocation::CLocation()
    : m_bLoaded(false),
      m_pSurfaces(nullptr),
      m_dNoEngineClock(0.0),
      m_pEngineClock(&g_ResourceEngine.m_dEngineTime),
      m_pfnRealTime(&DefaultRealTime),
      m_pfnTextureColor(nullptr) {
    m_szFileName[0] = 0;
    std::memset(m_aPlaneScratch, 0, sizeof(m_aPlaneScratch));
    for (auto& row : m_CellObjects)
        for (CXList<CCellOccupant>& list : row) list.SetOwnItems(false);
}

CLocation::~CLocation() = default;

SNameID CLocation::GetGUID() { return MakeGUID("CLocation"); }

void CLocation::SetPoolSizes(int fullBlocks, int coarseBlocks) {
    // The table's pointers are dropped before the pools are resized, since they refer to blocks of
    // the pools as they were. Cells have to be loaded again afterwards.
    XTRY
    for (int y = 0; y < loc::kMaxCells; ++y)
        for (int x = 0; x < loc::kMaxCells; ++x) {
            m_aCells[y][x].pFull = nullptr;
            m_aCells[y][x].pCoarse = nullptr;
        }
    m_FullPool.SetSize(std::max(0, fullBlocks));
    m_CoarsePool.SetSize(std::max(0, coarseBlocks));
    // Quads hold the address of their block, so these links are set only once the pool has its
    // final size.
    for (MapCell& cell : m_FullPool)
        for (int q = 0; q < 4; ++q) {
            cell.aQuads[q].pCell = &cell;
            cell.aQuads[q].iQuad = q;
        }
    XCATCH("CLocation::SetPoolSizes")
}

void CLocation::Clear() {
    XTRY
    for (MapCell& cell : m_FullPool) {
        // The blocks stay in their pools; marked as not loaded, they are the first ones
        // GetFreeCell and GetFreeCell4 hand out for the next map.
        cell.bLoaded = false;
        cell.ReleaseMeshes(EngineTime());
        cell.fLastUse = 0.0f;
    }
    for (MapCell4& cell : m_CoarsePool) {
        cell.bLoaded = false;
        ReleaseMapMeshSlot(cell.pMesh);
        ReleaseMapMeshSlot(cell.pWaterMesh);
        cell.fLastUse = 0.0f;
    }
    // Cells hold pointers into m_Water, so the table is reset before the water list is emptied.
    ResetCellTable();
    m_Water.RemoveAll();
    m_Environment.Clear();
    m_HorizonModel = SNameID();
    m_iWidth = m_iHeight = m_iCellsX = m_iCellsY = 0;
    m_pCellSource.reset();
    m_bLoaded = false;
    m_szFileName[0] = 0;
    XCATCH("CLocation::Clear")
}

void CLocation::ResetMeshes() {
    XTRY
    for (MapCell& cell : m_FullPool)
        for (MapQuad& q : cell.aQuads) q.ReleaseMeshes(EngineTime());
    for (MapCell4& cell : m_CoarsePool) {
        ReleaseMapMeshSlot(cell.pMesh);
        ReleaseMapMeshSlot(cell.pWaterMesh);
    }
    const float now = static_cast<float>(RealTime());
    for (int p = 0; p < terrain::kPoolCount; ++p) {
        for (int i = 0; i < m_aSlotCount[p]; ++i) {
            SMapMeshSlot& slot = m_aSlots[p][i];
            // A slot that still has an owner is taken away from it here: the owner's pointer is
            // cleared before the slot is marked free, or the owner would go on using a slot that
            // may be given to another.
            if (slot.ppOwner) *slot.ppOwner = nullptr;
            slot.ppOwner = nullptr;
            slot.bInUse = false;
            slot.pDevice = nullptr;
        }
        for (int i = 0; i < m_aBufferCount[p]; ++i) {
            m_aBuffers[p][i].fStamp = now;
            m_aBuffers[p][i].bTaken = false;
        }
    }
    ResetDetailSets();
    XCATCH("CLocation::ResetMeshes")
}

bool CLocation::LoadLocation(const char* winPath) {
    XTRY
    Clear();
    // A view range changed on the options screen since the pools were made acts from this
    // track on, without a restart; the cleared cells hold no slot.
    bool pools = false;
    for (int p = 0; p < terrain::kPoolCount; ++p) pools = pools || m_aSlotCount[p] > 0;
    if (pools && g_EngineOptions.iVisibleRadius > 0 && g_EngineOptions.iVisibleRadius != m_iVisibleRadius)
        InitMeshPools(g_EngineOptions.iVisibleRadius, m_bFinestLevel);
    // A null path is treated as an empty one, so opening and logging always get a string.
    const char* path = winPath ? winPath : "";
    std::unique_ptr<ILocationSource> source = OpenLocationSource(path);
    if (!source) {
        g_Log.Error("File not found %s", path);
        return false;
    }
    // A failed load may have filled part of the map, hence the second Clear before returning
    // false. Callers then find an empty location, not the previous one.
    if (!Load(*source)) {
        g_Log.Error("CLocation::LoadLocation damaged location %s refused", path);
        Clear();
        return false;
    }
    // The source used for the whole-map read is let go before the same path is opened again for
    // cell loading. That second source lives until Clear.
    source.reset();
    ResetMeshes();
    m_pCellSource = OpenLocationSource(path);
    if (!m_pCellSource) {
        g_Log.Error("CLocation::LoadLocation can`t open %s for cell loading", path);
        Clear();
        return false;
    }
    std::strncpy(m_szFileName, path, sizeof(m_szFileName) - 1);
    // strncpy writes no terminator when the path fills the buffer, so the last byte is set by
    // hand; a longer path is stored cut short.
    m_szFileName[sizeof(m_szFileName) - 1] = 0;
    m_bLoaded = true;
    return true;
    XCATCH("CLocation::LoadLocation")
}

void CLocation::PreLoadMap() {
    XTRY
    if (!m_bLoaded || m_iCellsX <= 0 || m_iCellsY <= 0) return;
    const int count = m_iCellsX * m_iCellsY;
    // One block of each kind per cell, so no load has to evict another cell: a map of 10 by 8
    // cells gets 80 full and 80 coarse blocks.
    SetPoolSizes(count, count);
    for (int y = 0; y < m_iCellsY; ++y)
        for (int x = 0; x < m_iCellsX; ++x) {
            // The state is set first because UpdateBorder, at the end of LoadCell, chooses its
            // branch by it. The forced load reads both the coarse and the full part.
            m_aCells[y][x].iState = kCellStateFull;
            LoadCell(x, y, true);
        }
    XCATCH("CLocation::PreLoadMap")
}

MapCell* CLocation::GetCellData(int x, int y) {
    MapCellInfo* cell = GetCellInfo(x, y);
    if (!cell || !cell->pFull) return nullptr;
    // Asking for a cell counts as using it, which moves its block back in the order of reuse.
    cell->pFull->fLastUse = static_cast<float>(EngineTime());
    return cell->pFull;
}

MapCell4* CLocation::GetCoarseCell(int x, int y) {
    MapCellInfo* cell = GetCellInfo(x, y);
    if (!cell || !cell->pCoarse) return nullptr;
    cell->pCoarse->fLastUse = static_cast<float>(EngineTime());
    return cell->pCoarse;
}

void CLocation::DetachFull(MapCell& block) {
    MapCellInfo* owner = GetCellInfo(block.iX, block.iY);
    // The block's x and y can be out of date, so the owner's pointer is cleared only if it really
    // refers to this block.
    if (owner && owner->pFull == &block) owner->pFull = nullptr;
}

void CLocation::DetachCoarse(MapCell4& block) {
    MapCellInfo* owner = GetCellInfo(block.iX, block.iY);
    if (owner && owner->pCoarse == &block) owner->pCoarse = nullptr;
}

MapCell* CLocation::GetFreeCell() {
    XTRY
    const float now = static_cast<float>(RealTime());
    MapCell* best = nullptr;
    float bestStamp = std::numeric_limits<float>::max();
    for (MapCell& block : m_FullPool) {
        // A block without a loaded cell is taken at once and needs no detaching.
        if (!block.bLoaded) return &block;
        // A stamp ahead of the clock would keep its block from being reused for long. It is pulled
        // back to now and the block is passed over in this search only.
        if (block.fLastUse > now) {
            block.fLastUse = now;
            g_Log.Error("CRITICAL");
            continue;
        }
        // Equal stamps: the later block wins. The winner's stamp is nudged down so that the
        // next round does not pick the same tie again.
        if (!best || block.fLastUse <= bestStamp) {
            best = &block;
            bestStamp = block.fLastUse;
            block.fLastUse -= 0.000001f;
        }
    }
    // Reached with an empty pool, or when each block had a stamp ahead of the clock. In the latter
    // case a later call can succeed, as the stamps have been corrected.
    if (!best) {
        g_Log.Error("CLocation::GetFreeCell no block to load into");
        return nullptr;
    }
    best->ReleaseMeshes(EngineTime());
    DetachFull(*best);
    best->bLoaded = false;
    return best;
    XCATCH("CLocation::GetFreeCell")
}

MapCell4* CLocation::GetFreeCell4() {
    XTRY
    MapCell4* best = nullptr;
    for (MapCell4& block : m_CoarsePool) {
        if (!block.bLoaded) return &block;
        // The strict comparison keeps the earlier block on equal stamps, unlike GetFreeCell.
        if (!best || block.fLastUse < best->fLastUse) best = &block;
    }
    if (!best) {
        g_Log.Error("CLocation::GetFreeCell4 no block to load into");
        return nullptr;
    }
    // Detaching relies on the block's old x and y, so it has to come before the caller writes the
    // new ones.
    DetachCoarse(*best);
    ReleaseMapMeshSlot(best->pMesh);
    ReleaseMapMeshSlot(best->pWaterMesh);
    best->fLastUse = 0.0f;
    best->fMeshStamp = static_cast<float>(EngineTime());
    best->bLoaded = false;
    return best;
    XCATCH("CLocation::GetFreeCell4")
}

bool CLocation::ReadPlanes(int planes, int planeInts, void* dest, int stride) {
    // The file stores plane after plane; the blocks keep each vertex's values together.
    auto* out = static_cast<std::uint8_t*>(dest);
    for (int p = 0; p < planes; ++p) {
        if (!m_pCellSource->Read(m_aPlaneScratch, planeInts * 4)) return false;
        // Value i of plane p goes to byte i * stride + p * 4, so with plane 1 and vertex 2 it
        // lands 4 bytes into the third vertex. Reading starts at the source's current position,
        // and a failure part way leaves the earlier planes already written to dest.
        for (int i = 0; i < planeInts; ++i)
            std::memcpy(out + static_cast<std::size_t>(i) * stride + p * 4, &m_aPlaneScratch[i], 4);
    }
    return true;
}

bool CLocation::ReadWaterIndex(int x, int y, MapCellInfo& cell) {
    std::int32_t water = -1;
    if (!m_pCellSource->Seek(cell.iOffset) || !m_pCellSource->Read(&water, 4)) return false;
    // -1 stands for no water. An index outside the list is logged and treated the same way, so the
    // cell still loads: with 3 waters, index 3 becomes -1.
    if (water < -1 || water >= m_Water.GetCount()) {
        g_Log.Error("CLocation::LoadCell cell %d %d names water %d of %d", x, y, water, m_Water.GetCount());
        water = -1;
    }
    cell.pWater = water >= 0 ? &m_Water[water] : nullptr;
    return true;
}

void CLocation::LoadCoarsePart(int x, int y, MapCellInfo& cell) {
    // A cell that already has a block is read again into the same one; otherwise a block comes
    // from the pool, perhaps at another cell's expense.
    MapCell4* block = cell.pCoarse ? cell.pCoarse : GetFreeCell4();
    if (!block) return;
    // ReadWaterIndex leaves the source just behind the 4-byte index, where the coarse planes
    // begin, so the two calls must stay in this order.
    if (!ReadWaterIndex(x, y, cell) ||
        !ReadPlanes(loc::kCoarsePlanes, loc::kCoarsePlaneInts, block->aVertices, sizeof(SMapVertex4))) {
        g_Log.Error("CLocation::LoadCell can`t read the coarse data of cell %d %d", x, y);
        // The vertices may be half overwritten by now, so the block goes back to the free ones and
        // the cell must not keep pointing at it.
        block->bLoaded = false;
        if (cell.pCoarse == block) cell.pCoarse = nullptr;
        return;
    }
    block->bLoaded = true;
    block->fLastUse = static_cast<float>(RealTime());
    block->iX = x;
    block->iY = y;
    // Starting from the largest float and its negative lets the first vertex replace both limits.
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (const SMapVertex4& v : block->aVertices) {
        const float h = CoarseHeight(v.uHeightFlags);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    SMapBounds& b = block->bounds;
    b.fMin[0] = loc::kCellSize * x;
    b.fMin[1] = loc::kCellSize * y;
    b.fMax[0] = b.fMin[0] + 660.0f;
    b.fMax[1] = b.fMin[1] + 660.0f;
    b.fMin[2] = lo;
    b.fMax[2] = hi;
    WidenToWater(b, cell.pWater);
    b.UpdateSphere();
    block->fMeshStamp = static_cast<float>(EngineTime());
    cell.pCoarse = block;
}

void CLocation::SetupFullBlock(MapCell& block, const MapCellInfo& cell) {
    float cellLo = std::numeric_limits<float>::max(), cellHi = -cellLo;
    for (int q = 0; q < 4; ++q) {
        MapQuad& quad = block.aQuads[q];
        // Bit 1 of q selects the row half and bit 0 the column half: quad 2 starts at row
        // kQuadSteps, column 0. Rows run along y and columns along x.
        const int row0 = (q >> 1) * loc::kQuadSteps, col0 = (q & 1) * loc::kQuadSteps;
        float lo = std::numeric_limits<float>::max(), hi = -lo;
        for (int r = 0; r < loc::kQuadSteps; ++r)
            for (int c = 0; c < loc::kQuadSteps; ++c) {
                const float h = block.At(row0 + r, col0 + c).fHeight;
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
        SMapBounds& b = quad.bounds;
        // Quad corners are measured from the cell's low corner, so the caller must have set the
        // block's x and y bounds before this call.
        b.fMin[0] = block.bounds.fMin[0] + loc::kGridStep * col0;
        b.fMin[1] = block.bounds.fMin[1] + loc::kGridStep * row0;
        b.fMax[0] = b.fMin[0] + 330.0f;
        b.fMax[1] = b.fMin[1] + 330.0f;
        b.fMin[2] = lo;
        b.fMax[2] = hi;
        WidenToWater(b, cell.pWater);
        b.UpdateSphere();
        cellLo = std::min(cellLo, lo);
        cellHi = std::max(cellHi, hi);
        quad.pCell = &block;
        quad.iQuad = q;
        quad.bDetailsGenerated = false;
    }
    block.bounds.fMin[2] = cellLo;
    block.bounds.fMax[2] = cellHi;
    WidenToWater(block.bounds, cell.pWater);
    block.bounds.UpdateSphere();
}

void CLocation::LoadFullPart(int x, int y, MapCellInfo& cell) {
    MapCell* block = cell.pFull ? cell.pFull : GetFreeCell();
    if (!block) return;
    // The full part lies at a fixed distance from the cell's start, so unlike the coarse read this
    // one needs a second seek after the water index.
    if (!ReadWaterIndex(x, y, cell) || !m_pCellSource->Seek(static_cast<std::int64_t>(cell.iOffset) + loc::kFullPartOffset) ||
        !ReadPlanes(loc::kFullPlanes, loc::kFullPlaneInts, block->aVertices, sizeof(SMapVertex))) {
        g_Log.Error("CLocation::LoadCell can`t read the full data of cell %d %d", x, y);
        block->bLoaded = false;
        if (cell.pFull == block) cell.pFull = nullptr;
        return;
    }
    block->bLoaded = true;
    block->fLastUse = static_cast<float>(RealTime());
    block->iX = x;
    block->iY = y;
    cell.pFull = block;
    block->bounds.fMin[0] = loc::kCellSize * x;
    block->bounds.fMin[1] = loc::kCellSize * y;
    block->bounds.fMax[0] = block->bounds.fMin[0] + 650.0f;
    block->bounds.fMax[1] = block->bounds.fMin[1] + 650.0f;
    SetupFullBlock(*block, cell);
    block->fMeshStamp = static_cast<float>(EngineTime());
    block->iQuadsPerSide = 2;
    // The odd edge heights are saved as read from the file, before any stitching can change them:
    // place j holds vertex 2j + 1, so 0 to 31 cover vertices 1 to 63. The flags are cleared
    // because a fresh read has overwritten any earlier bend.
    for (int side = 0; side < 4; ++side) {
        block->bStitched[side] = false;
        for (int j = 0; j < 32; ++j) {
            int row, column;
            SidePlace(side, 2 * j + 1, row, column);
            block->aBorder[side][j] = block->At(row, column).fHeight;
        }
    }
}

void CLocation::LoadCell(int x, int y, bool force) {
    XTRY
    MapCellInfo* cell = GetCellInfo(x, y);
    if (!cell) return;
    if (!m_pCellSource) {
        g_Log.Error("CLocation::LoadCell no location file is open");
        return;
    }
    if (cell->iState == kCellStateCoarse || force) {
        XTRY
        LoadCoarsePart(x, y, *cell);
        XCATCH("4")
    }
    if (cell->iState == kCellStateFull || force) {
        XTRY
        LoadFullPart(x, y, *cell);
        XCATCH("1")
    }
    // Borders are updated even if a part could not be read; the functions below check for a
    // missing block themselves.
    XTRY
    UpdateBorder(x, y);
    XCATCH("3")
    XCATCH("CLocation::LoadCell")
}

void CLocation::BendSide(MapCell& block, int side, const MapCell4& neighbour) {
    // Only odd vertices are moved, each to the middle of the two coarse vertices around it, so the
    // edge runs straight between them and leaves no gap there. Vertex 1 uses coarse places 0 and
    // 1, vertex 63 uses 31 and 32; heights 10 and 14 give 12.
    for (int k = 1; k < 64; k += 2) {
        int row, column;
        SidePlace(side, k, row, column);
        const float a = FacingCoarseHeight(neighbour, side, (k - 1) / 2);
        const float b = FacingCoarseHeight(neighbour, side, (k + 1) / 2);
        block.At(row, column).fHeight = (a + b) * 0.5f;
    }
    // The meshes were built from the old heights, so they are given up whenever an edge changes.
    block.ReleaseMeshes(EngineTime());
    block.bStitched[side] = true;
}

void CLocation::StitchCellBorders(int x, int y) {
    XTRY
    MapCellInfo* cell = GetCellInfo(x, y);
    if (!cell || !cell->pFull) return;
    MapCell& block = *cell->pFull;
    for (int side = 0; side < 4; ++side) {
        const MapCellInfo* n = GetCellInfo(x + kSideDX[side], y + kSideDY[side]);
        // A side without a neighbouring cell keeps its heights.
        if (!n) continue;
        if (block.bStitched[side]) {
            // A bent side is undone only when the neighbour's state is full; in any other state
            // the bend stays and is not computed again.
            if (n->iState == kCellStateFull) {
                for (int j = 0; j < 32; ++j) {
                    int row, column;
                    SidePlace(side, 2 * j + 1, row, column);
                    block.At(row, column).fHeight = block.aBorder[side][j];
                }
                block.ReleaseMeshes(EngineTime());
                block.bStitched[side] = false;
            }
        } else if (n->iState == kCellStateCoarse && n->pCoarse) {
            BendSide(block, side, *n->pCoarse);
        }
    }
    XCATCH("CLocation::StitchCellBorders")
}

void CLocation::UpdateBorder4(int x, int y) {
    XTRY
    MapCellInfo* cell = GetCellInfo(x, y);
    if (!cell) return;
    if (!cell->pCoarse) {
        g_Log.Error("LPCELL4==0");
        return;
    }
    for (int side = 0; side < 4; ++side) {
        MapCellInfo* n = GetCellInfo(x + kSideDX[side], y + kSideDY[side]);
        if (!n || n->iState != kCellStateFull || !n->pFull) continue;
        // Opposite sides are two apart, modulo 4: side 0 faces 2, and side 3 gives 5 & 3 = 1.
        const int facing = (side + 2) & 3;  // the neighbour's side that faces this cell
        // The coarse cell itself is never altered; the full neighbour adapts to it, and a side
        // already bent is skipped.
        if (!n->pFull->bStitched[facing]) BendSide(*n->pFull, facing, *cell->pCoarse);
    }
    XCATCH("UpdateBorder4")
}

void CLocation::UpdateBorder(int x, int y) {
    XTRY
    MapCellInfo* cell = GetCellInfo(x, y);
    if (!cell) return;
    // A coarse cell has no full edge to fit, so only its full neighbours need work.
    if (cell->iState == kCellStateCoarse) {
        UpdateBorder4(x, y);
        return;
    }
    // The cell's own edges come first, then those of the four neighbours, since a change here can
    // also require a neighbour to bend or restore the side facing this cell.
    StitchCellBorders(x, y);
    for (int side = 0; side < 4; ++side)
        if (GetCellInfo(x + kSideDX[side], y + kSideDY[side]))
            StitchCellBorders(x + kSideDX[side], y + kSideDY[side]);
    XCATCH("CLocation::UpdateBorder")
}
