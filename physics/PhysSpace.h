#pragma once
// CPhysSpace: the broad phase, a uniform grid over the horizontal plane (x, y; z is up).
//
// A body that cannot move is filed in every cell its bounding sphere overlaps. A movable
// body is filed only in the cell of its centre, and the grid remembers the largest radius of
// any movable body; a query widens its search by that radius, so a movable body reaching in
// from a neighbouring cell is still found while refiling stays one append per body.
//
// Cells 0 and n-1 of each axis are outer cells that collect everything below and above the
// extent covered at the last rebuild; cells 1..n-2 are the inner cells.
#include <vector>

#include "engine/XArray.h"
#include "engine/XSimpleArray.h"
#include "physics/PhysContainers.h"
#include "platform/d3dx8/D3DXMath.h"

class IPhysObject;
class CStaticPhysObject;

// Where a static body was filed: its centre and radius, kept beside staticBodies (same
// index) so that a query scans a packed array instead of visiting every body.
struct SPhysCellSphere {
    float x, y, z, r;
};

// A finer grid over one cell's spheres, so that a query looks at the few that lie near it
// instead of all of them. It lists positions in the cell's list, ascending within each bin;
// the statics' is built on the first query after they changed, the movable bodies' with each
// snapshot.
struct SPhysSphereIndex {
    bool valid = false;
    float minX = 0.0f, minY = 0.0f, invBin = 0.0f;
    int binsX = 0, binsY = 0;
    std::vector<int> binStart;   // binsX * binsY + 1 offsets into entries
    std::vector<int> entries;    // staticBodies positions, bin by bin
    std::vector<int> unplaced;   // positions whose sphere is not finite: tested by every query
    std::vector<unsigned> seen;  // per position, the last query that listed it
    unsigned query = 0;
};

struct SPhysCell {
    CXArray<IPhysObject*> staticBodies{0, 8};
    CXArray<SPhysCellSphere> staticSpheres{0, 8};
    CXArray<IPhysObject*> dynamicBodies{0, 8};
    // The movable bodies' spheres (same index as dynamicBodies) and their finer grid, while
    // a snapshot holds.
    std::vector<SPhysCellSphere> dynamicSpheres;
    SPhysSphereIndex dynamicIndex;
    SPhysSphereIndex staticIndex;
};

class CPhysSpace {
public:
    static constexpr int kMaxIndexes = 1024;

    int cells[2];            // per axis, a power of two from 2 to 64
    int shift[2];            // log2 of cells
    float cellSize[2];       // inner cell width
    float invCellSize[2];
    D3DXVECTOR3 origin;      // minimum corner of the bodies' box at the last rebuild
    int indexList[kMaxIndexes];  // cells found by the last FillIndexes
    int indexCount = 0;
    float maxDynamicRadius = 0.0f;
    CXSimpleArray<SPhysCell> cellArray;

    // A 2 x 2 layout at the origin (as after a rebuild over no bodies).
    CPhysSpace();

    // Lays the grid out anew over the bodies and empties every cell.
    void RebuildGrid(CPhysObjectList& bodies);
    // Empties every cell and files every body.
    void FillGrid(CPhysObjectList& bodies);
    void AddObject(IPhysObject* body);
    void RemoveObject(IPhysObject* body);
    // For a movable body that stays in its cell: what removing and adding it again would
    // leave (the body last in the cell's list) without the scans. False when it changes
    // cells or is not where it should be; the caller then removes and adds it.
    bool MoveWithinCell(IPhysObject* body, const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos);
    // Appends the bodies whose spheres reach within radius of centre, at most up to the
    // list's capacity; bodies whose flag word shares no bit with mask are left out (mask -1
    // takes all). True when out is non-empty.
    bool GetNearestObjects(CNearestObjects& out, const D3DXVECTOR3& centre, float radius, bool dynamicOnly, int mask);
    // The cells that the square of half-width radius around centre touches.
    void FillIndexes(const D3DXVECTOR3& centre, float radius);
    // The cell holding a position (0 when the index falls outside the array).
    int CellOf(const D3DXVECTOR3& p) const;
    // While no body moves (a step's collision detection), queries read the movable bodies'
    // positions and radii from a packed copy taken here instead of visiting every body: the
    // same answers, in the same order. Refiling any body drops the copy.
    void SnapshotDynamic();
    void DropDynamicSnapshot() { m_bDynamicSnapshot = false; }

    int GetCellCount() const { return cellArray.GetCount(); }
    SPhysCell* GetCell(int index) { return cellArray.ElementAt(index); }

    // Whether the grid files a body at all: not the landscape (searched separately) and not
    // a body without shapes.
    static bool IsFiled(IPhysObject* body);

private:
    int CellCoord(float p, int axis) const;
    // The positions in cell's staticBodies whose spheres may reach within radius of centre,
    // ascending, in m_Candidates; false when the cell is better scanned whole.
    bool StaticCandidates(SPhysCell& cell, const D3DXVECTOR3& centre, float radius);
    // The same from any finer grid over `count` spheres, built by BuildSphereIndex.
    bool SphereCandidates(SPhysSphereIndex& index, int count, const D3DXVECTOR3& centre, float radius);
    static void BuildSphereIndex(SPhysSphereIndex& index, const SPhysCellSphere* spheres, int n);
    std::vector<int> m_Candidates;
    bool m_bDynamicSnapshot = false;
    // Files a body that cannot move in every cell its square touches.
    void FileStatic(IPhysObject* item, const D3DXVECTOR3& centre, float radius);
    // Takes a static body (and its sphere) out of one cell; false when it was not there.
    static bool RemoveStatic(SPhysCell& cell, IPhysObject* item);
    void ClearCells();
};
