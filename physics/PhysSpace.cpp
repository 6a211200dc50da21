#include "physics/PhysSpace.h"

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

CPhysSpace::CPhysSpace() {
    CPhysObjectList none;
    RebuildGrid(none);
}

bool CPhysSpace::IsFiled(IPhysObject* body) {
    CXArray<IShape*>& shapes = body->GetShapes();
    return shapes.GetCount() > 0 && shapes[0]->GetType() != SHAPE_MAP;
}

void CPhysSpace::RebuildGrid(CPhysObjectList& bodies) {
    XTRY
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

int CPhysSpace::CellCoord(float p, int axis) const {
    const float origin2[2] = {origin.x, origin.y};
    const float t = (p - origin2[axis]) * invCellSize[axis];
    // A NaN position lands in the lower outer cell instead of an undefined conversion.
    if (!(t >= 0.0f)) return 0;
    if (t > static_cast<float>(cells[axis] - 2)) return cells[axis] - 1;
    return static_cast<int>(t) + 1;
}

int CPhysSpace::CellOf(const D3DXVECTOR3& p) const {
    const int index = CellCoord(p.x, 0) + (CellCoord(p.y, 1) << shift[0]);
    return index >= 0 && index < cellArray.GetCount() ? index : 0;
}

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

void CPhysSpace::FileStatic(IPhysObject* item, const D3DXVECTOR3& centre, float radius) {
    FillIndexes(centre, radius);
    const SPhysCellSphere sphere{centre.x, centre.y, centre.z, radius};
    for (int i = 0; i < indexCount; ++i) {
        cellArray[indexList[i]].staticBodies.Add(item);
        cellArray[indexList[i]].staticSpheres.Add(sphere);
    }
}

bool CPhysSpace::RemoveStatic(SPhysCell& cell, IPhysObject* item) {
    const int index = IndexOf(cell.staticBodies, item);
    if (index < 0) return false;
    cell.staticBodies.RemoveAt(index);
    cell.staticSpheres.RemoveAt(index);
    return true;
}

void CPhysSpace::ClearCells() {
    for (SPhysCell& cell : cellArray) {
        EmptyKeepingMemory(cell.staticBodies);
        while (cell.staticSpheres.GetCount() > 0) cell.staticSpheres.RemoveAt(cell.staticSpheres.GetCount() - 1);
        EmptyKeepingMemory(cell.dynamicBodies);
    }
}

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

void CPhysSpace::AddObject(IPhysObject* item) {
    XTRY
    CStaticPhysObject* body = Body(item);
    const float r = body->GetRadius();
    if (body->IsMovable()) {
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

void CPhysSpace::RemoveObject(IPhysObject* item) {
    XTRY
    CStaticPhysObject* body = Body(item);
    if (body->IsMovable()) {
        if (RemoveFirst(cellArray[CellOf(body->GetPosition())].dynamicBodies, item)) return;
        // Moved since it was filed: its cell is unknown.
        for (SPhysCell& cell : cellArray) RemoveFirst(cell.dynamicBodies, item);
        return;
    }
    FillIndexes(body->GetPosition(), body->GetRadius());
    bool missing = false;
    for (int i = 0; i < indexCount; ++i)
        if (!RemoveStatic(cellArray[indexList[i]], item)) missing = true;
    if (missing)
        for (SPhysCell& cell : cellArray) RemoveStatic(cell, item);
    XCATCH("CPhysSpace::RemoveObject")
}

bool CPhysSpace::GetNearestObjects(CNearestObjects& out, const D3DXVECTOR3& centre, float radius, bool dynamicOnly,
                                   int mask) {
    XTRY
    FillIndexes(centre, radius + maxDynamicRadius);
    auto take = [&](IPhysObject* item) {
        CStaticPhysObject* body = Body(item);
        const float reach = body->GetRadius() + radius;
        if (!(Vec3LengthSq(centre - body->GetPosition()) < reach * reach)) return;
        if (!out.Add(item)) g_Log.Error("Warning: CPhysSpace::GetNearestObjects - objects overflow");
    };
    for (int i = 0; i < indexCount; ++i) {
        SPhysCell& cell = cellArray[indexList[i]];
        for (IPhysObject* item : cell.dynamicBodies) {
            if (mask != -1 && (Body(item)->flags & mask) == 0) continue;
            take(item);
        }
        if (dynamicOnly) continue;
        const int count = cell.staticBodies.GetCount();
        for (int k = 0; k < count; ++k) {
            // The packed spheres reject most bodies before any of them is visited.
            const SPhysCellSphere& s = cell.staticSpheres[k];
            const float dx = centre.x - s.x, dy = centre.y - s.y, dz = centre.z - s.z, reach = s.r + radius;
            if (!(dx * dx + dy * dy + dz * dz < reach * reach)) continue;
            IPhysObject* item = cell.staticBodies[k];
            if (mask != -1 && (Body(item)->flags & mask) == 0) continue;
            // Static bodies are filed in several cells: take each once.
            if (out.IndexOf(item) >= 0) continue;
            take(item);
        }
    }
    return out.GetCount() > 0;
    XCATCH("CPhysSpace::GetNearestObjects")
}
