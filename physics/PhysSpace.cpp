/*
 * Files physics bodies in a grid over x and y so that a sphere query visits a few cells instead of
 * the whole list. RebuildGrid sizes the grid and FillGrid then files the bodies; AddObject,
 * RemoveObject and MoveWithinCell keep it current. A movable body sits in the cell of its centre,
 * other bodies in the cells their bounding square touches. Crowded cells get a finer bin index,
 * built on demand for statics and by SnapshotDynamic for movable bodies. FillIndexes and
 * SphereCandidates leave their results in shared members that the next call overwrites.
 */
#include "physics/PhysSpace.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "engine/math/VectorOps.h"
#include "physics/IShape.h"
#include "physics/StaticPhysObject.h"

namespace {

// Every body is one of the two body classes.
CStaticPhysObject* Body(IPhysObject* body) { return static_cast<CStaticPhysObject*>(body); }

// Removes the first occurrence; true when there was one.
bool RemoveFirst(CXArray<IPhysObject*>& list, IPhysObject* body) {
    const int index = IndexOf(list, body);
    if (index < 0) return false;
    list.RemoveAt(index);
    return true;
}

// Taking entries off the end leaves nothing behind them to shift.
void EmptyKeepingMemory(CXArray<IPhysObject*>& list) {
    while (list.GetCount() > 0) list.RemoveAt(list.GetCount() - 1);
}

// Calls fn(item, body, bounding radius) for every body of the list that the grid files. The
// list's cursor is saved and restored, so a walk the engine has in progress goes on.
template <class Fn>
void ForEachFiled(CPhysObjectList& bodies, Fn fn) {
    bodies.PushCursor();
    bodies.SetCursor(true);
    IPhysObject* item;
    while (bodies.GetNext(item)) {
        if (!CPhysSpace::IsFiled(item)) continue;
        CStaticPhysObject* body = Body(item);
        fn(item, body, body->GetRadius());
    }
    bodies.PopCursor();
}

}  // namespace

// An empty list yields the default grid of 2 by 2 cells, so cell 0, the fallback of CellOf, exists
// from the start.
CPhysSpace::CPhysSpace() {
    CPhysObjectList none;
    RebuildGrid(none);
}

// Bodies without shapes, and those whose first shape is a map, stay out of the grid. AddObject
// does not make this check itself.
bool CPhysSpace::IsFiled(IPhysObject* body) {
    CXArray<IShape*>& shapes = body->GetShapes();
    return shapes.GetCount() > 0 && shapes[0]->GetType() != SHAPE_MAP;
}

// Chooses the cell layout from the bodies' extents, radius included. It files nothing: FillGrid
// has to follow, since a body's cell depends on the new layout.
void CPhysSpace::RebuildGrid(CPhysObjectList& bodies) {
    XTRY
    m_bDynamicSnapshot = false;
    // The limits start inside out, so the first body sets both of them.
    D3DXVECTOR3 min(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    D3DXVECTOR3 max(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    bool any = false;
    ForEachFiled(bodies, [&](IPhysObject*, CStaticPhysObject* body, float r) {
        const D3DXVECTOR3 reach(r, r, r);
        Vec3Min(min, min, body->GetPosition() - reach);
        Vec3Max(max, max, body->GetPosition() + reach);
        any = true;
    });

    if (any) {
        origin = min;
        const float extent[2] = {max.x - min.x, max.y - min.y};
        for (int axis = 0; axis < 2; ++axis) {
            // Aims at cells of about 256 units, rounds their number down to a power of two and
            // caps it at 64. An extent of 3000 gives n = 11.7, whole 11 and shift 3, hence 8
            // cells; a power of two lets a row be addressed by shifting.
            const float n = extent[axis] / 256.0f;
            if (n > 64.0f) {
                cells[axis] = 64;
                shift[axis] = 6;
            } else {
                const int whole = static_cast<int>(n);
                const int k = whole <= 1 ? 0 : static_cast<int>(std::floor(std::log2(static_cast<double>(whole))));
                shift[axis] = k > 1 ? k : 1;
                cells[axis] = 1 << shift[axis];
            }
            if (cells[axis] == 2) {
                // No inner width: every position falls into cell 1.
                cellSize[axis] = std::numeric_limits<float>::infinity();
                invCellSize[axis] = 0.0f;
            } else {
                // The first and last cell of an axis are reserved for positions outside the
                // extent, so only cells - 2 share the width: 3000 over 6 inner cells makes 500
                // each.
                cellSize[axis] = extent[axis] / static_cast<float>(cells[axis] - 2);
                invCellSize[axis] = 1.0f / cellSize[axis];
            }
        }
    } else {
        origin = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        for (int axis = 0; axis < 2; ++axis) {
            cells[axis] = 2;
            shift[axis] = 1;
            cellSize[axis] = 256.0f;
            invCellSize[axis] = 1.0f / 256.0f;
        }
    }
    cellArray.SetSize(cells[0] * cells[1]);
    indexCount = 0;
    XCATCH("CPhysSpace::RebuildGrid")
}

// Maps a coordinate to 0 below the origin, to cells - 1 beyond the extent and to the inner cells
// in between. With 8 cells of width 500, a position 1250 from the origin gives t = 2.5 and cell 3.
int CPhysSpace::CellCoord(float p, int axis) const {
    const float origin2[2] = {origin.x, origin.y};
    const float t = (p - origin2[axis]) * invCellSize[axis];
    // A NaN position lands in the lower outer cell instead of an undefined conversion.
    if (!(t >= 0.0f)) return 0;
    // Limiting t before the conversion also keeps huge values from overflowing the int.
    if (t > static_cast<float>(cells[axis] - 2)) return cells[axis] - 1;
    return static_cast<int>(t) + 1;
}

// Cells lie row by row, x running fastest. An index out of range falls back to cell 0.
int CPhysSpace::CellOf(const D3DXVECTOR3& p) const {
    const int index = CellCoord(p.x, 0) + (CellCoord(p.y, 1) << shift[0]);
    return index >= 0 && index < cellArray.GetCount() ? index : 0;
}

// Writes to indexList the cells touched by the square around the centre; z plays no part.
// FileStatic, RemoveObject and GetNearestObjects all use this one list, so it must be consumed
// before the next call.
void CPhysSpace::FillIndexes(const D3DXVECTOR3& centre, float radius) {
    XTRY
    indexCount = 0;
    const int ix0 = CellCoord(centre.x - radius, 0), ix1 = CellCoord(centre.x + radius, 0);
    const int iy0 = CellCoord(centre.y - radius, 1), iy1 = CellCoord(centre.y + radius, 1);
    for (int iy = iy0; iy <= iy1; ++iy) {
        for (int ix = ix0; ix <= ix1; ++ix) {
            const int index = ix + (iy << shift[0]);
            if (index < 0 || index >= cellArray.GetCount()) {
                g_Log.Error("FillIndexes: Error index is out of Bound %d, vCenter = (%f, %f, %f), fRadius = %f", index,
                            centre.x, centre.y, centre.z, radius);
                continue;
            }
            // When the list is full the remaining cells are logged and dropped, so the result may
            // be incomplete.
            if (indexCount >= kMaxIndexes) {
                g_Log.Error("FillIndexes: Indexes overflow: Pos = (%f, %f, %f), Radius = (%f)", centre.x, centre.y,
                            centre.z, radius);
                continue;
            }
            indexList[indexCount++] = index;
        }
    }
    XCATCH("CPhysSpace::FillIndexes")
}

// Adds the body to every cell in indexList. Each cell keeps a packed copy of its sphere at the
// same position as the body pointer, and the bin index goes stale with each addition.
void CPhysSpace::FileStatic(IPhysObject* item, const D3DXVECTOR3& centre, float radius) {
    FillIndexes(centre, radius);
    const SPhysCellSphere sphere{centre.x, centre.y, centre.z, radius};
    for (int i = 0; i < indexCount; ++i) {
        cellArray[indexList[i]].staticBodies.Add(item);
        cellArray[indexList[i]].staticSpheres.Add(sphere);
        cellArray[indexList[i]].staticIndex.valid = false;
    }
}

bool CPhysSpace::RemoveStatic(SPhysCell& cell, IPhysObject* item) {
    const int index = IndexOf(cell.staticBodies, item);
    if (index < 0) return false;
    // Both arrays must lose the same position, or later spheres would be matched with the wrong
    // bodies.
    cell.staticBodies.RemoveAt(index);
    cell.staticSpheres.RemoveAt(index);
    cell.staticIndex.valid = false;
    return true;
}

// Empties the cells but leaves the grid's dimensions as they are.
void CPhysSpace::ClearCells() {
    m_bDynamicSnapshot = false;
    for (SPhysCell& cell : cellArray) {
        EmptyKeepingMemory(cell.staticBodies);
        while (cell.staticSpheres.GetCount() > 0) cell.staticSpheres.RemoveAt(cell.staticSpheres.GetCount() - 1);
        EmptyKeepingMemory(cell.dynamicBodies);
        cell.staticIndex.valid = false;
    }
}

namespace {

// Cells with fewer spheres of a kind (statics, or movable bodies in a snapshot) are scanned whole.
constexpr int kIndexedSpheres = 24;

// Clamps to the border bins. Spheres and queries go through the same clamp, so one reaching past
// the edge still meets the other in a border bin. NaN goes to bin 0.
int Bin(float p, float min, float inv, int bins) {
    const float t = (p - min) * inv;
    if (!(t >= 0.0f)) return 0;
    if (t >= static_cast<float>(bins - 1)) return bins - 1;
    return static_cast<int>(t);
}

}  // namespace

// Sorts the positions of n spheres into square bins, entering a sphere in each bin its square
// touches. Entries are positions in the cell's list, so any change to that list calls for a new
// index.
void CPhysSpace::BuildSphereIndex(SPhysSphereIndex& index, const SPhysCellSphere* spheres, int n) {
    index.valid = true;
    index.entries.clear();
    index.unplaced.clear();
    // Marks start at the current query number. SphereCandidates raises that number before it
    // compares, so no sphere counts as seen at first.
    index.seen.assign(static_cast<size_t>(n), index.query);
    float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
    int placed = 0;
    for (int k = 0; k < n; ++k) {
        const SPhysCellSphere& s = spheres[k];
        // Spheres with a non-finite x, y or radius would spoil the limits. They go to unplaced
        // instead and are offered to every query that uses the index.
        if (!(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.r))) continue;
        minX = std::min(minX, s.x);
        minY = std::min(minY, s.y);
        maxX = std::max(maxX, s.x);
        maxY = std::max(maxY, s.y);
        ++placed;
    }
    // About two spheres per bin, bins square, at most 64 along an axis.
    const float extent = std::max(std::max(maxX - minX, maxY - minY), 1e-3f);
    const float area = std::max(maxX - minX, 1e-3f) * std::max(maxY - minY, 1e-3f);
    // For 32 spheres spread over 400 by 400 the bin is sqrt(160000 * 2 / 32) = 100 wide, which
    // gives 5 bins per axis.
    float bin = placed > 0 ? std::sqrt(area * 2.0f / static_cast<float>(placed)) : extent;
    bin = std::max(bin, extent / 64.0f);
    index.minX = placed > 0 ? minX : 0.0f;
    index.minY = placed > 0 ? minY : 0.0f;
    index.invBin = 1.0f / bin;
    index.binsX = std::clamp(static_cast<int>((maxX - minX) / bin) + 1, 1, 64);
    index.binsY = std::clamp(static_cast<int>((maxY - minY) / bin) + 1, 1, 64);
    if (placed == 0) index.binsX = index.binsY = 1;
    const int bins = index.binsX * index.binsY;
    index.binStart.assign(static_cast<size_t>(bins) + 1, 0);
    // Two passes: count per bin, then place positions in ascending order.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int>& start = index.binStart;
        if (pass == 1) {
            // Turns counts into start offsets. Counts 2, 0, 3 become 0, 2, 2, 5; placing the
            // entries advances them to 2, 2, 5, 5, and the shift at the end restores 0, 2, 2, 5.
            for (int b = 0; b < bins; ++b) start[b + 1] += start[b];
            index.entries.resize(static_cast<size_t>(start[bins]));
        }
        for (int k = 0; k < n; ++k) {
            const SPhysCellSphere& s = spheres[k];
            if (!(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.r))) {
                if (pass == 1) index.unplaced.push_back(k);
                continue;
            }
            const int x0 = Bin(s.x - s.r, index.minX, index.invBin, index.binsX);
            const int x1 = Bin(s.x + s.r, index.minX, index.invBin, index.binsX);
            const int y0 = Bin(s.y - s.r, index.minY, index.invBin, index.binsY);
            const int y1 = Bin(s.y + s.r, index.minY, index.invBin, index.binsY);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const int b = x + y * index.binsX;
                    if (pass == 0) ++start[b + 1];
                    else index.entries[start[b]++] = k;
                }
        }
        if (pass == 1) {
            // start[b] now holds the end of bin b: shift back to the starts.
            for (int b = bins; b > 0; --b) start[b] = start[b - 1];
            start[0] = 0;
        }
    }
}

// Returns false when the caller should scan the whole cell, and true when m_Candidates holds the
// positions to check. The index is rebuilt here only after filing, removal or clearing has marked
// it invalid.
bool CPhysSpace::StaticCandidates(SPhysCell& cell, const D3DXVECTOR3& centre, float radius) {
    const int count = cell.staticBodies.GetCount();
    if (count < kIndexedSpheres) return false;
    if (!cell.staticIndex.valid) BuildSphereIndex(cell.staticIndex, cell.staticSpheres.GetData(), count);
    return SphereCandidates(cell.staticIndex, count, centre, radius);
}

bool CPhysSpace::SphereCandidates(SPhysSphereIndex& index, int count, const D3DXVECTOR3& centre, float radius) {
    // Bins mean nothing for a non-finite query, so it is left to the full scan.
    if (!(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius))) return false;
    // Widened a little: the exact sphere test follows, so a spare candidate costs nothing
    // but a rounding at a bin border must not lose one.
    const float pad = 1e-3f + 1e-5f * (std::fabs(centre.x) + std::fabs(centre.y) + radius);
    const float reach = radius + pad;
    const int x0 = Bin(centre.x - reach, index.minX, index.invBin, index.binsX);
    const int x1 = Bin(centre.x + reach, index.minX, index.invBin, index.binsX);
    const int y0 = Bin(centre.y - reach, index.minY, index.invBin, index.binsY);
    const int y1 = Bin(centre.y + reach, index.minY, index.invBin, index.binsY);
    // An index lookup pays off only while it touches few bins. With 24 spheres, 3 by 4 bins are
    // accepted, whereas 4 by 4 give 32 > 24 and the whole cell is scanned.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) * 2 > count) return false;
    // A new number invalidates all earlier marks without touching them. When it wraps to 0 the
    // marks are wiped, since an old one could otherwise match again.
    if (++index.query == 0) {
        std::fill(index.seen.begin(), index.seen.end(), 0u);
        index.query = 1;
    }
    m_Candidates.clear();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int b = x + y * index.binsX;
            for (int e = index.binStart[b]; e < index.binStart[b + 1]; ++e) {
                const int k = index.entries[e];
                // A sphere spanning several bins turns up once per bin, and the mark lets it
                // through only the first time.
                if (index.seen[k] == index.query) continue;
                index.seen[k] = index.query;
                m_Candidates.push_back(k);
            }
        }
    for (int k : index.unplaced) m_Candidates.push_back(k);
    // One bin is ascending already; several are merged back into filing order.
    if (x0 != x1 || y0 != y1 || !index.unplaced.empty()) std::sort(m_Candidates.begin(), m_Candidates.end());
    return true;
}

// Refiles everything from scratch into the present grid. Unlike adding and moving, which can only
// raise maxDynamicRadius, this also lets it shrink.
void CPhysSpace::FillGrid(CPhysObjectList& bodies) {
    XTRY
    ClearCells();
    maxDynamicRadius = 0.0f;
    ForEachFiled(bodies, [&](IPhysObject* item, CStaticPhysObject* body, float r) {
        if (body->IsMovable()) {
            if (r > maxDynamicRadius) maxDynamicRadius = r;
            cellArray[CellOf(body->GetPosition())].dynamicBodies.Add(item);
        } else {
            FileStatic(item, body->GetPosition(), r);
        }
    });
    XCATCH("CPhysSpace::FillGrid")
}

// Files one body by its current position and radius. A movable body already in its cell is logged
// and not added twice.
void CPhysSpace::AddObject(IPhysObject* item) {
    XTRY
    m_bDynamicSnapshot = false;
    CStaticPhysObject* body = Body(item);
    const float r = body->GetRadius();
    if (body->IsMovable()) {
        // Queries widen their cell search by this value, so it must not fall below the radius of
        // any filed movable body.
        if (r > maxDynamicRadius) maxDynamicRadius = r;
        const int ix = CellCoord(body->GetPosition().x, 0), iy = CellCoord(body->GetPosition().y, 1);
        const int index = ix + (iy << shift[0]);
        if (index < 0 || index >= cellArray.GetCount()) {
            g_Log.Error("Error: CPhysSpace::AddObject - Error index");
            return;
        }
        CXArray<IPhysObject*>& list = cellArray[index].dynamicBodies;
        if (IndexOf(list, item) >= 0) {
            g_Log.Error("Error: CPhysSpace::AddObject - Object already inserted");
            return;
        }
        list.Add(item);
    } else {
        FileStatic(item, body->GetPosition(), r);
    }
    XCATCH("CPhysSpace::AddObject")
}

// Handles a move that stays in one cell. False means that the cell changed or the body was not
// found under oldPos; the list is then unchanged, and the caller has to refile the body.
bool CPhysSpace::MoveWithinCell(IPhysObject* item, const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos) {
    m_bDynamicSnapshot = false;
    const int index = CellOf(oldPos);
    if (CellOf(newPos) != index) return false;
    CXArray<IPhysObject*>& list = cellArray[index].dynamicBodies;
    const int at = IndexOf(list, item);
    if (at < 0) return false;
    const float r = Body(item)->GetRadius();
    if (r > maxDynamicRadius) maxDynamicRadius = r;
    const int last = list.GetCount() - 1;
    // Moving the entry to the end gives the same order as removing and adding the body again, and
    // query results follow that order.
    if (at != last) {
        list.RemoveAt(at);
        list.Add(item);
    }
    return true;
}

// Copies position and radius of the movable bodies so that queries need not visit each body for
// them. Until a change to the grid clears the flag, queries trust these copies, so a body moved
// without notice is still found at its old place.
void CPhysSpace::SnapshotDynamic() {
    for (SPhysCell& cell : cellArray) {
        const int count = cell.dynamicBodies.GetCount();
        // Old copies may remain in an empty cell; they are not read, because queries count by
        // dynamicBodies.
        if (count == 0) continue;
        cell.dynamicSpheres.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            CStaticPhysObject* body = Body(cell.dynamicBodies[k]);
            const D3DXVECTOR3& p = body->GetPosition();
            cell.dynamicSpheres[static_cast<std::size_t>(k)] = {p.x, p.y, p.z, body->GetRadius()};
        }
        if (count >= kIndexedSpheres) BuildSphereIndex(cell.dynamicIndex, cell.dynamicSpheres.data(), count);
    }
    m_bDynamicSnapshot = true;
}

// Looks first where the body's current placement says it should be, and searches all cells only if
// that fails.
void CPhysSpace::RemoveObject(IPhysObject* item) {
    XTRY
    m_bDynamicSnapshot = false;
    CStaticPhysObject* body = Body(item);
    if (body->IsMovable()) {
        if (RemoveFirst(cellArray[CellOf(body->GetPosition())].dynamicBodies, item)) return;
        // Moved since it was filed: its cell is unknown.
        for (SPhysCell& cell : cellArray) RemoveFirst(cell.dynamicBodies, item);
        return;
    }
    FillIndexes(body->GetPosition(), body->GetRadius());
    // A listed cell without the body means that its position or radius has changed since filing,
    // so its other entries could be anywhere.
    bool missing = false;
    for (int i = 0; i < indexCount; ++i)
        if (!RemoveStatic(cellArray[indexList[i]], item)) missing = true;
    if (missing)
        for (SPhysCell& cell : cellArray) RemoveStatic(cell, item);
    XCATCH("CPhysSpace::RemoveObject")
}

// Appends the bodies whose bounding sphere overlaps the query sphere. A mask of -1 accepts any
// flags; otherwise one shared bit is enough. The result is also true if the list already held
// something.
bool CPhysSpace::GetNearestObjects(CNearestObjects& out, const D3DXVECTOR3& centre, float radius, bool dynamicOnly,
                                   int mask) {
    XTRY
    FillIndexes(centre, radius + maxDynamicRadius);
    // One sphere test for the live bodies and the snapshot's copies alike.
    auto takeAt = [&](IPhysObject* item, const D3DXVECTOR3& position, float bodyRadius) {
        const float reach = bodyRadius + radius;
        // The strict comparison leaves out touching spheres and also any with a NaN distance.
        if (!(Vec3LengthSq(centre - position) < reach * reach)) return;
        if (!out.Add(item)) g_Log.Error("Warning: CPhysSpace::GetNearestObjects - objects overflow");
    };
    auto take = [&](IPhysObject* item) {
        CStaticPhysObject* body = Body(item);
        takeAt(item, body->GetPosition(), body->GetRadius());
    };
    for (int i = 0; i < indexCount; ++i) {
        SPhysCell& cell = cellArray[indexList[i]];
        const int movable = cell.dynamicBodies.GetCount();
        if (!m_bDynamicSnapshot) {
            for (int k = 0; k < movable; ++k) {
                IPhysObject* item = cell.dynamicBodies[k];
                if (mask != -1 && (Body(item)->flags & mask) == 0) continue;
                take(item);
            }
        } else {
            // The copied spheres; in a crowded cell only those near the query, in the list's
            // order.
            const bool near = movable >= kIndexedSpheres && SphereCandidates(cell.dynamicIndex, movable, centre, radius);
            // Without a usable index c is the list position itself; with one it is looked up in
            // m_Candidates. That list must be used up here, because the static search below
            // refills it.
            const int count = near ? static_cast<int>(m_Candidates.size()) : movable;
            for (int c = 0; c < count; ++c) {
                const int k = near ? m_Candidates[static_cast<std::size_t>(c)] : c;
                IPhysObject* item = cell.dynamicBodies[k];
                if (mask != -1 && (Body(item)->flags & mask) == 0) continue;
                const SPhysCellSphere& s = cell.dynamicSpheres[static_cast<std::size_t>(k)];
                takeAt(item, D3DXVECTOR3(s.x, s.y, s.z), s.r);
            }
        }
        if (dynamicOnly) continue;
        // In a crowded cell the finer index names the few statics near the query, in the
        // order of the cell's list, so the answer is the same as from the whole scan.
        const bool indexed = StaticCandidates(cell, centre, radius);
        const int count = indexed ? static_cast<int>(m_Candidates.size()) : cell.staticBodies.GetCount();
        for (int c = 0; c < count; ++c) {
            const int k = indexed ? m_Candidates[c] : c;
            // The packed spheres reject most bodies before any of them is visited.
            const SPhysCellSphere& s = cell.staticSpheres[k];
            const float dx = centre.x - s.x, dy = centre.y - s.y, dz = centre.z - s.z, reach = s.r + radius;
            if (!(dx * dx + dy * dy + dz * dz < reach * reach)) continue;
            IPhysObject* item = cell.staticBodies[k];
            if (mask != -1 && (Body(item)->flags & mask) == 0) continue;
            // Static bodies are filed in several cells: take each once.
            if (out.IndexOf(item) >= 0) continue;
            // The body's live position and radius are tested once more, so the packed copy can
            // only rule a body out, not let it in.
            take(item);
        }
    }
    return out.GetCount() > 0;
    XCATCH("CPhysSpace::GetNearestObjects")
}
