// The spatial grid: layout rule, filing, queries and refiling on move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "PhysTestSupport.h"
#include "engine/LogCapture.h"
#include "engine/math/VectorOps.h"
#include "physics/DynamicPhysObject.h"
#include "physics/PhysSpace.h"

using namespace phystest;

namespace {

CTransform At(float x, float y, float z = 0.0f) {
    CTransform t;
    t.SetMatrix(Translation(x, y, z), true);
    return t;
}

// Bodies owned by the test, listed in a non-owning body list like the engine's.
class Bodies {
public:
    Bodies() { list.SetOwnItems(false); }
    template <class T = CStaticPhysObject>
    T* Add(float x, float y, float radius, bool listed = true) {
        auto body = std::make_unique<T>();
        body->SetScaledTransform(At(x, y));
        body->AddSphereShape(radius, {0, 0, 0});
        T* raw = body.get();
        owned.push_back(std::move(body));
        if (listed) list.AddTail(raw);
        return raw;
    }
    CPhysObjectList list;
    std::vector<std::unique_ptr<CStaticPhysObject>> owned;
};

// Re-files a body when it moves, as the engine does.
class CGridHost : public IPhysBodyHost {
public:
    explicit CGridHost(CPhysSpace& s) : space(s) {}
    void MoveObject(const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos, IPhysObject* item) override {
        if (oldPos == newPos) return;
        auto* body = static_cast<CStaticPhysObject*>(item);
        body->pose.SetPosition(oldPos);
        space.RemoveObject(item);
        body->pose.SetPosition(newPos);
        body->transform.SetPosition(newPos);
        space.AddObject(item);
    }
    bool TurnOnOff(bool, IPhysObject*) override { return true; }
    CPhysSpace& space;
};

int CellsHolding(CPhysSpace& space, IPhysObject* body, bool dynamic) {
    int n = 0;
    for (int i = 0; i < space.GetCellCount(); ++i) {
        const CXArray<IPhysObject*>& list = dynamic ? space.GetCell(i)->dynamicBodies : space.GetCell(i)->staticBodies;
        for (IPhysObject* b : list) n += b == body;
    }
    return n;
}

TEST(PhysSpace, LayoutByExtent) {
    // Two unit spheres at x = 1 and x = E - 1 (y = 1): the box runs from 0 to E along x and
    // over 2 units along y. cells = 2^max(1, floor(log2(trunc(E / 256)))), 64 above 64.
    const struct {
        float extent;
        int cells;
        float cellSize;
    } cases[] = {
        {300, 2, 0}, {600, 2, 0}, {1000, 2, 0}, {1024, 4, 512}, {2048, 8, 2048.0f / 6},
        {5000, 16, 5000.0f / 14}, {16384, 64, 16384.0f / 62}, {20000, 64, 20000.0f / 62},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extent);
        Bodies bodies;
        bodies.Add(1, 1, 1);
        bodies.Add(c.extent - 1, 1, 1);
        CPhysSpace space;
        space.RebuildGrid(bodies.list);
        EXPECT_EQ(c.cells, space.cells[0]);
        EXPECT_EQ(2, space.cells[1]);
        EXPECT_EQ(c.cells, 1 << space.shift[0]);
        EXPECT_EQ(c.cells * 2, space.GetCellCount());
        ExpectVecNear({0, 0, -1}, space.origin);
        if (c.cells == 2) EXPECT_EQ(0.0f, space.invCellSize[0]);
        else EXPECT_NEAR(c.cellSize, space.cellSize[0], c.cellSize * 1e-6f);
    }

    CPhysSpace empty;
    Bodies none;
    none.Add<CStaticPhysObject>(5000, 5000, 1)->AddMapShape();  // first shape not the landscape: filed
    none.list.RemoveAll();
    empty.RebuildGrid(none.list);
    EXPECT_EQ(2, empty.cells[0]);
    EXPECT_EQ(256.0f, empty.cellSize[1]);
    ExpectVecNear({0, 0, 0}, empty.origin);
}

TEST(PhysSpace, CellOfInnerAndOuterCells) {
    Bodies bodies;
    bodies.Add(1, 1, 1);
    bodies.Add(999, 19999, 1);  // 1000 along x, 20000 along y
    CPhysSpace space;
    space.RebuildGrid(bodies.list);
    ASSERT_EQ(2, space.cells[0]);
    ASSERT_EQ(64, space.cells[1]);
    const struct {
        D3DXVECTOR3 p;
        int ix, iy;
    } cases[] = {
        {{500, 1000, 0}, 1, 4},      // 1000 * 62 / 20000 = 3.1
        {{-50, 19000, 0}, 1, 59},    // 58.9; every x is in cell 1 with 2 cells
        {{5000, 25000, 0}, 1, 63},   // beyond the extent: the upper outer cell
        {{500, -1, 0}, 1, 0},        // below: the lower outer cell
        {{500, 19999.9f, 0}, 1, 62}, // t = 61.99...: the last inner cell
    };
    for (const auto& c : cases) EXPECT_EQ(c.ix + (c.iy << 1), space.CellOf(c.p)) << c.p.x << "," << c.p.y;
}

// A 4 x 4 grid of 512-unit inner cells over 0..1024, laid out by two frame bodies.
class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        bodies.Add(1, 1, 1);
        bodies.Add(1023, 1023, 1);
        space.RebuildGrid(bodies.list);
        ASSERT_EQ(4, space.cells[0]);
        ASSERT_EQ(4, space.cells[1]);
        ASSERT_EQ(512.0f, space.cellSize[0]);
    }
    Bodies bodies;
    CPhysSpace space;
    CNearestObjects out;
};

TEST_F(Grid, StaticBodySpanningSixCellsIsFoundOnce) {
    // Square -10..600 along x (cells 0, 1, 2), 45..655 along y (cells 1, 2).
    CStaticPhysObject* wall = bodies.Add(295, 350, 305, false);
    space.AddObject(wall);
    EXPECT_EQ(6, CellsHolding(space, wall, false));
    for (int ix = 0; ix <= 2; ++ix)
        for (int iy = 1; iy <= 2; ++iy) EXPECT_EQ(1, IndexOf(space.GetCell(ix + (iy << 2))->staticBodies, static_cast<IPhysObject*>(wall)) + 1);

    EXPECT_TRUE(space.GetNearestObjects(out, {295, 350, 0}, 400, false, -1));
    ASSERT_EQ(1, out.GetCount());
    EXPECT_EQ(wall, out[0]);
    out.Clear();
    EXPECT_FALSE(space.GetNearestObjects(out, {295, 350, 0}, 400, true, -1));  // dynamic bodies only

    space.AddObject(wall);  // no duplicate test for bodies that cannot move
    EXPECT_EQ(12, CellsHolding(space, wall, false));
    space.RemoveObject(wall);
    space.RemoveObject(wall);
    EXPECT_EQ(0, CellsHolding(space, wall, false));
}

TEST_F(Grid, QueriesWidenByTheLargestMovableRadius) {
    auto* ball = bodies.Add<CDynamicPhysObject>(515, 100, 10, false);  // cell (2, 1)
    space.AddObject(ball);
    EXPECT_EQ(10.0f, space.maxDynamicRadius);
    EXPECT_EQ(1, IndexOf(space.GetCell(2 + (1 << 2))->dynamicBodies, static_cast<IPhysObject*>(ball)) + 1);

    // From (505, 100) with radius 1 the square covers cell 1 only; widened to 11 it reaches
    // cell 2, and the spheres overlap (10 < 10 + 1).
    EXPECT_TRUE(space.GetNearestObjects(out, {505, 100, 0}, 1, true, -1));
    ASSERT_EQ(1, out.GetCount());
    out.Clear();
    EXPECT_FALSE(space.GetNearestObjects(out, {504, 100, 0}, 1, false, -1));  // 11 away: not below 11

    // The flag word filters: bodies start with flag 8 only.
    out.Clear();
    EXPECT_FALSE(space.GetNearestObjects(out, {515, 100, 0}, 1, false, 4));
    EXPECT_TRUE(space.GetNearestObjects(out, {515, 100, 0}, 1, false, 8 | 4));
}

TEST_F(Grid, AddingAMovableBodyTwiceIsRefused) {
    LogCapture log;
    auto* ball = bodies.Add<CDynamicPhysObject>(100, 100, 1, false);
    space.AddObject(ball);
    space.AddObject(ball);
    EXPECT_EQ(1, CellsHolding(space, ball, true));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Error: CPhysSpace::AddObject - Object already inserted", log.Messages()[0]);
}

TEST_F(Grid, MovedBodiesAreFoundOnlyInTheirNewCells) {
    CGridHost host(space);
    auto* ball = bodies.Add<CDynamicPhysObject>(100, 100, 5, false);
    CStaticPhysObject* crate = bodies.Add(100, 300, 50, false);
    for (CStaticPhysObject* b : {static_cast<CStaticPhysObject*>(ball), crate}) {
        b->SetHost(&host);
        space.AddObject(b);
    }
    ball->SetTransform(At(700, 100));  // cell (1, 1) to (2, 1)
    crate->SetTransform(At(700, 300));  // cells (1, 1) to (2, 1), the square being -50..+50

    EXPECT_EQ(1, IndexOf(space.GetCell(2 + (1 << 2))->dynamicBodies, static_cast<IPhysObject*>(ball)) + 1);
    EXPECT_EQ(1, CellsHolding(space, ball, true));
    EXPECT_EQ(1, CellsHolding(space, crate, false));
    EXPECT_EQ(1, IndexOf(space.GetCell(2 + (1 << 2))->staticBodies, static_cast<IPhysObject*>(crate)) + 1);

    EXPECT_FALSE(space.GetNearestObjects(out, {100, 100, 0}, 60, false, -1));
    EXPECT_FALSE(space.GetNearestObjects(out, {100, 300, 0}, 60, false, -1));
    EXPECT_TRUE(space.GetNearestObjects(out, {700, 100, 0}, 1, false, -1));
    EXPECT_TRUE(space.GetNearestObjects(out, {700, 300, 0}, 1, false, -1));
    EXPECT_EQ(2, out.GetCount());

    // A body moved behind the grid's back is still removed: the whole grid is searched.
    ball->pose.SetPosition({900, 900, 0});
    space.RemoveObject(ball);
    EXPECT_EQ(0, CellsHolding(space, ball, true));
}

TEST_F(Grid, FillGridFilesByKindAndKeepsTheWalk) {
    auto* ball = bodies.Add<CDynamicPhysObject>(100, 100, 7);
    CStaticPhysObject* wall = bodies.Add(295, 350, 305);
    CStaticPhysObject* ground = bodies.Add(500, 500, 1);
    ground->ClearShapes();
    ground->AddMapShape();
    CStaticPhysObject* bare = bodies.Add(500, 500, 1);
    bare->ClearShapes();

    bodies.list.SetCursor(true);
    IPhysObject* walked;
    ASSERT_TRUE(bodies.list.GetNext(walked));
    space.RebuildGrid(bodies.list);
    space.FillGrid(bodies.list);
    ASSERT_TRUE(bodies.list.GetNext(walked));  // the walk in progress goes on where it was
    EXPECT_EQ(bodies.owned[1].get(), walked);

    EXPECT_EQ(7.0f, space.maxDynamicRadius);
    EXPECT_EQ(1, CellsHolding(space, ball, true));
    EXPECT_EQ(0, CellsHolding(space, ball, false));
    EXPECT_GT(CellsHolding(space, wall, false), 1);
    EXPECT_EQ(0, CellsHolding(space, ground, false));  // the landscape is searched apart
    EXPECT_EQ(0, CellsHolding(space, bare, false));
}

// The grid's answer by the plain rule: every listed cell's movable bodies, then its static
// bodies not yet taken, each by the flag mask and the sphere test.
std::vector<IPhysObject*> WholeScan(CPhysSpace& space, const D3DXVECTOR3& centre, float radius, bool dynamicOnly,
                                    int mask) {
    std::vector<IPhysObject*> out;
    auto hits = [&](IPhysObject* item) {
        auto* b = static_cast<CStaticPhysObject*>(item);
        const float reach = b->GetRadius() + radius;
        return (mask == -1 || (b->flags & mask) != 0) && Vec3LengthSq(centre - b->GetPosition()) < reach * reach;
    };
    space.FillIndexes(centre, radius + space.maxDynamicRadius);
    for (int i = 0; i < space.indexCount; ++i) {
        SPhysCell* cell = space.GetCell(space.indexList[i]);
        for (IPhysObject* b : cell->dynamicBodies)
            if (hits(b)) out.push_back(b);
        if (dynamicOnly) continue;
        for (IPhysObject* b : cell->staticBodies)
            if (std::find(out.begin(), out.end(), b) == out.end() && hits(b)) out.push_back(b);
    }
    return out;
}

TEST_F(Grid, CrowdedCellsAnswerAsTheirWholeScan) {
    // Hundreds of statics per cell (a few large, a few filed twice, some flagged) and movable
    // bodies among them; statics come and go between the queries. Every other query reads the
    // movable bodies' snapshot (crowded enough for its finer grid; a few of them large); a movable
    // body moved after the snapshot is looked for where it went, and one stands at no finite place.
    std::uint32_t seed = 99;
    auto next = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<CStaticPhysObject*> statics;
    for (int i = 0; i < 1500; ++i) {
        const float r = i % 100 == 0 ? next(50, 300) : next(0.2f, 6);
        CStaticPhysObject* b = bodies.Add(next(-50, 1100), next(-50, 1100), r, false);
        if (i % 7 == 0) b->SetFlags(4);
        space.AddObject(b);
        if (i % 250 == 0) space.AddObject(b);
        statics.push_back(b);
    }
    std::vector<CDynamicPhysObject*> movable;
    for (int i = 0; i < 200; ++i) {
        const float r = i % 40 == 0 ? next(40, 150) : next(0.5f, 4);
        movable.push_back(bodies.Add<CDynamicPhysObject>(next(0, 1024), next(0, 1024), r, false));
        if (i % 9 == 0) movable.back()->SetFlags(4);
        space.AddObject(movable.back());
    }
    CDynamicPhysObject* lost = bodies.Add<CDynamicPhysObject>(300, 300, 1, false);
    lost->pose.SetPosition(D3DXVECTOR3(NAN, 300, 0));
    space.AddObject(lost);
    int compared = 0;
    for (int q = 0; q < 400; ++q) {
        if (q % 50 == 25) {
            CStaticPhysObject* gone = statics[static_cast<size_t>(next(0, 1499))];
            space.RemoveObject(gone);
            space.AddObject(bodies.Add(next(0, 1024), next(0, 1024), next(0.2f, 6), false));
        }
        if (q % 2 == 1) space.SnapshotDynamic();
        D3DXVECTOR3 centre(next(-100, 1124), next(-100, 1124), next(-3, 3));
        if (q % 40 == 3) {
            CDynamicPhysObject* b = movable[static_cast<size_t>(next(0, 199))];
            const D3DXVECTOR3 from = b->GetPosition(), to(next(0, 1024), next(0, 1024), 0);
            if (!space.MoveWithinCell(b, from, to)) space.RemoveObject(b);
            b->pose.SetPosition(to);
            if (space.CellOf(from) != space.CellOf(to)) space.AddObject(b);
            centre = to;
        }
        const float radius = q % 10 == 0 ? next(20, 200) : next(0.1f, 8);
        const int mask = q % 3 == 0 ? 4 : -1;
        const bool dynamicOnly = q % 17 == 0;
        out.Clear();
        space.GetNearestObjects(out, centre, radius, dynamicOnly, mask);
        const std::vector<IPhysObject*> got(out.begin(), out.end());
        ASSERT_EQ(WholeScan(space, centre, radius, dynamicOnly, mask), got) << "query " << q;
        compared += static_cast<int>(got.size());
    }
    EXPECT_GT(compared, 400);  // the queries do find bodies
}

TEST(PhysSpace, OverflowsAreLoggedAndDropped) {
    LogCapture log;
    Bodies bodies;
    bodies.Add(1, 1, 1);
    bodies.Add(19999, 19999, 1);
    CPhysSpace space;
    space.RebuildGrid(bodies.list);
    ASSERT_EQ(64 * 64, space.GetCellCount());
    space.FillIndexes({10000, 10000, 0}, 20000);  // every one of the 4096 cells
    EXPECT_EQ(CPhysSpace::kMaxIndexes, space.indexCount);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ("FillIndexes: Indexes overflow: Pos = (10000.000000, 10000.000000, 0.000000), Radius = (20000.000000)",
              log.Messages()[0]);

    for (int i = 0; i < kMaxNearestObjects + 1; ++i) space.AddObject(bodies.Add<CDynamicPhysObject>(5000, 5000, 1, false));
    CNearestObjects out;
    EXPECT_TRUE(space.GetNearestObjects(out, {5000, 5000, 0}, 1, true, -1));
    EXPECT_EQ(kMaxNearestObjects, out.GetCount());
    EXPECT_EQ("Warning: CPhysSpace::GetNearestObjects - objects overflow", log.Messages().back());
}

}  // namespace
