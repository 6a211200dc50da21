// CLocation: the per-cell lists of game objects. Every entry made for an object is recorded
// in the object, so that removal takes out exactly those entries even when the object's
// radius, position or flags changed since it was added, or it was added twice.
#include <algorithm>

#include "engine/Log.h"
#include "world/CellOccupant.h"
#include "world/Location.h"

namespace {

// trunc(v * 0.1) >> 6 (an arithmetic shift, so -1 stays -1); false for values no map holds.
bool CellCoord(float v, int* out) {
    int g;
    if (!loc::TruncGrid(v * loc::kInvGridStep, g)) return false;
    *out = g >> 6;
    return true;
}

bool RemoveEntry(CXList<CCellOccupant>& list, CCellOccupant* object) {
    // A walk in progress keeps its place unless it stood on the removed node.
    SXListNode<CCellOccupant>* cursor = list.GetCursor();
    SXListNode<CCellOccupant>* node = list.GetHead();
    while (node && node->pItem != object) node = node->pNext;
    if (!node) return false;
    const bool onNode = cursor == node;
    SXListNode<CCellOccupant>* after = node->pNext;
    list.Remove(object);
    if (!onNode && cursor != after) {
        // Put the cursor back where the walk had it.
        list.SetCursor(true);
        CCellOccupant* item;
        while (list.GetCursor() != cursor && list.GetNext(item)) {
        }
    }
    return true;
}

}  // namespace

bool CLocation::GetHomeCell(const D3DXVECTOR3& position, int* x, int* y) const {
    int cx, cy;
    if (!CellCoord(position.x, &cx) || !CellCoord(position.y, &cy)) return false;
    if (cx < 0 || cy < 0 || cx >= m_iCellsX || cy >= m_iCellsY) return false;
    *x = cx;
    *y = cy;
    return true;
}

CXList<CCellOccupant>* CLocation::GetCellObjects(int x, int y) {
    if (x < 0 || y < 0 || x >= loc::kMaxCells || y >= loc::kMaxCells) return nullptr;
    return &m_CellObjects[y][x];
}

void CLocation::CellObjectShape(const D3DXVECTOR3& position, const CCellOccupant* object, D3DXVECTOR3* centre,
                                float* radius) const {
    *centre = position;
    *radius = object->radius;
    if (object->radius == 0.0f && object->extraSphereCount > 0) {
        const SExtraSphere& s = object->extraSpheres[0];
        *centre = D3DXVECTOR3(s.centre[0], s.centre[1], s.centre[2]);
        *radius = s.radius;
    }
}

bool CLocation::MaySpread(const CCellOccupant* object) const { return !object->hidden && !object->movingBody; }

void CLocation::SpreadRect(const D3DXVECTOR3& centre, float radius, int rect[4]) const {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!CellCoord(centre.x - radius, &x0)) x0 = 0;
    if (!CellCoord(centre.y - radius, &y0)) y0 = 0;
    if (!CellCoord(centre.x + radius, &x1)) x1 = m_iCellsX - 1;
    if (!CellCoord(centre.y + radius, &y1)) y1 = m_iCellsY - 1;
    rect[0] = std::max(x0, 0);
    rect[1] = std::max(y0, 0);
    rect[2] = std::min(x1, m_iCellsX - 1);
    rect[3] = std::min(y1, m_iCellsY - 1);
}

void CLocation::AddCellObject(const D3DXVECTOR3& position, CCellOccupant* object, bool spread) {
    XTRY
    if (!object) return;
    D3DXVECTOR3 centre;
    float r;
    CellObjectShape(position, object, &centre, &r);
    int hx, hy;
    if (!GetHomeCell(centre, &hx, &hy)) return;
    if (object->cellOwner && object->cellOwner != this && !object->cellEntries.empty())
        object->cellOwner->DeleteCellObject(position, object);
    object->cellOwner = this;
    CXList<CCellOccupant>& home = m_CellObjects[hy][hx];
    if (!home.Contains(object)) {
        // A home entry left elsewhere (a position set without a move) goes first.
        if (object->cellHomeSet && !object->cellEntries.empty()) {
            const SCellEntry old = object->cellEntries.front();
            RemoveEntry(m_CellObjects[old.y][old.x], object);
        }
        home.AddHead(object);
        if (object->cellHomeSet && !object->cellEntries.empty())
            object->cellEntries.front() = SCellEntry{static_cast<std::int16_t>(hx), static_cast<std::int16_t>(hy)};
        else
            object->cellEntries.insert(object->cellEntries.begin(),
                                       SCellEntry{static_cast<std::int16_t>(hx), static_cast<std::int16_t>(hy)});
        object->cellHomeSet = true;
    }
    if (!spread || !MaySpread(object)) return;
    int rect[4];
    SpreadRect(centre, r, rect);
    for (int y = rect[1]; y <= rect[3]; ++y)
        for (int x = rect[0]; x <= rect[2]; ++x) {
            if (x == hx && y == hy) continue;
            m_CellObjects[y][x].AddHead(object);
            object->cellEntries.push_back(SCellEntry{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
        }
    XCATCH("CLocation::AddCellObject")
}

void CLocation::MoveCellObject(const D3DXVECTOR3& newPosition, const D3DXVECTOR3& oldPosition, CCellOccupant* object) {
    XTRY
    if (!object) return;
    int nx = -1, ny = -1, ox = -1, oy = -1;
    const bool hasNew = GetHomeCell(newPosition, &nx, &ny);
    if (object->cellHomeSet) {
        // The home entry where it was made is the one to compare: an object whose position was
        // taken over by a whole matrix before the move (a glider following its body) brings an
        // old position already equal to the new one, and would stay in its start cell.
        const SCellEntry old = object->cellEntries.front();
        if (hasNew && nx == old.x && ny == old.y) return;
        RemoveEntry(m_CellObjects[old.y][old.x], object);
        object->cellEntries.erase(object->cellEntries.begin());
        object->cellHomeSet = false;
    } else {
        const bool hasOld = GetHomeCell(oldPosition, &ox, &oy);
        if (hasNew == hasOld && nx == ox && ny == oy) return;
    }
    if (hasNew) {
        object->cellOwner = this;
        m_CellObjects[ny][nx].AddHead(object);
        object->cellEntries.insert(object->cellEntries.begin(),
                                   SCellEntry{static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny)});
        object->cellHomeSet = true;
    }
    XCATCH("CLocation::MoveCellObject")
}

void CLocation::DeleteCellObject(const D3DXVECTOR3& position, CCellOccupant* object) {
    XTRY
    if (!object) return;
    D3DXVECTOR3 centre;
    float r;
    CellObjectShape(position, object, &centre, &r);
    int hx, hy;
    const bool hasHome = GetHomeCell(centre, &hx, &hy);
    if (!hasHome && object->cellEntries.empty()) return;
    std::size_t first = 0;
    bool removed = false;
    if (object->cellHomeSet) {
        const SCellEntry home = object->cellEntries.front();
        removed = RemoveEntry(m_CellObjects[home.y][home.x], object);
        first = 1;
    }
    if (!removed && hasHome)
        g_Log.Error("CLocation::DeleteCellObject Object not deleted. Type=%s", object->GetCellTypeName());
    for (std::size_t i = first; i < object->cellEntries.size(); ++i) {
        const SCellEntry e = object->cellEntries[i];
        RemoveEntry(m_CellObjects[e.y][e.x], object);
    }
    object->cellEntries.clear();
    object->cellHomeSet = false;
    object->cellOwner = nullptr;
    XCATCH("CLocation::DeleteCellObject")
}

void CLocation::ClearCellObjects() {
    XTRY
    for (auto& row : m_CellObjects)
        for (CXList<CCellOccupant>& list : row) {
            for (SXListNode<CCellOccupant>* n = list.GetHead(); n; n = n->pNext) {
                if (!n->pItem) continue;
                n->pItem->cellEntries.clear();
                n->pItem->cellHomeSet = false;
            }
            list.SetOwnItems(false);
            list.RemoveAll();
        }
    XCATCH("CLocation::ClearCellObjects")
}
