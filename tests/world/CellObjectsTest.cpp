// The cell object lists: home cells, spreading, moves, and removal of exactly the entries
// made (also after the object's radius or flags changed, or a second add).
#include <gtest/gtest.h>

#include <memory>

#include "WorldTestSupport.h"
#include "objects/GameObj.h"

using namespace worldtest;

namespace {

class CellObjects : public ::testing::Test {
protected:
    void SetUp() override {
        loc = LoadFromBytes(Bytes(*MakeWriter(6, 6, [](int, int) { return 10.0f; })));
        ASSERT_TRUE(loc);
    }
    int Entries(int x, int y, const CGameObj* o) {
        int n = 0;
        for (auto* node = loc->GetCellObjects(x, y)->GetHead(); node; node = node->pNext) n += node->pItem == o;
        return n;
    }
    int Total(const CGameObj* o) {
        int n = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) n += Entries(x, y, o);
        return n;
    }
    std::unique_ptr<CLocation> loc;
};

TEST_F(CellObjects, HomeCellOfAPosition) {
    struct Case {
        float x, y;
        bool has;
        int cx, cy;
    } const cases[] = {
        {-15, 100, false, 0, 0},   // grid x truncates to -1
        {-5, 100, true, 0, 0},     // grid x truncates to 0
        {639.9f, 640, true, 0, 1},
        {3839, 10, true, 5, 0},
        {3840, 10, false, 0, 0},   // column 6 of 6
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        EXPECT_EQ(loc->GetHomeCell(D3DXVECTOR3(c.x, c.y, 0), &x, &y), c.has) << c.x << " " << c.y;
        if (c.has) {
            EXPECT_EQ(x * 100 + y, c.cx * 100 + c.cy) << c.x << " " << c.y;
        }
    }
    CGameObj o;
    o.radius = 5;
    o.transform.SetPosition(D3DXVECTOR3(-15, 100, 0));
    loc->AddCellObject(o.GetPosition(), &o, true);
    EXPECT_EQ(Total(&o), 0);
    loc->DeleteCellObject(o.GetPosition(), &o);
    EXPECT_EQ(Total(&o), 0);
}

TEST_F(CellObjects, SpreadDoubleAddMoveAndDelete) {
    CGameObj o;
    o.radius = 700;
    const D3DXVECTOR3 centre(3.5f * 640, 3.5f * 640, 0);
    o.transform.SetPosition(centre);
    loc->AddCellObject(centre, &o, true);
    EXPECT_EQ(Total(&o), 9);
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x) EXPECT_EQ(Entries(x, y, &o), 1) << x << " " << y;

    loc->AddCellObject(centre, &o, true);  // home searched, the others not
    EXPECT_EQ(Entries(3, 3, &o), 1);
    EXPECT_EQ(Entries(2, 2, &o), 2);
    EXPECT_EQ(Total(&o), 17);

    // A move within the home cell touches nothing; across a border only the home entry moves.
    loc->MoveCellObject(centre + D3DXVECTOR3(100, 0, 0), centre, &o);
    EXPECT_EQ(Entries(3, 3, &o), 1);
    loc->MoveCellObject(centre + D3DXVECTOR3(640, 0, 0), centre, &o);
    EXPECT_EQ(Entries(3, 3, &o), 0);
    EXPECT_EQ(Entries(4, 3, &o), 3);
    EXPECT_EQ(Total(&o), 17);

    loc->DeleteCellObject(o.GetPosition(), &o);
    EXPECT_EQ(Total(&o), 0);
}

TEST_F(CellObjects, HiddenMovingAndSphereShapes) {
    CGameObj moving, hidden, big;
    const D3DXVECTOR3 centre(3.5f * 640, 3.5f * 640, 0);
    moving.radius = hidden.radius = 700;
    moving.movingBody = true;
    hidden.hidden = true;
    loc->AddCellObject(centre, &moving, true);
    loc->AddCellObject(centre, &hidden, true);
    EXPECT_EQ(Total(&moving), 1);
    EXPECT_EQ(Total(&hidden), 1);
    // Radius 0 with an extra sphere: registered by that sphere.
    big.extraSphereCount = 1;
    big.extraSpheres[0] = SExtraSphere{true, 100, {0.5f * 640, 5.5f * 640, 0}};
    loc->AddCellObject(centre, &big, true);
    EXPECT_EQ(Entries(0, 5, &big), 1);
    EXPECT_EQ(Total(&big), 1);
}

// An object is found in the cell under it after every move, however its position got there:
// by SetPosition alone, by a whole matrix taken first (a glider following its body, whose
// SetPosition then sees no change), or by a position set without a move.
TEST_F(CellObjects, AMovingObjectStaysInTheCellUnderIt) {
    enum Way { kSetPosition, kMatrixFirst, kPlacedThenStep };
    for (const Way way : {kSetPosition, kMatrixFirst, kPlacedThenStep}) {
        CGameObj o;
        o.radius = 3.5f;
        o.movingBody = true;
        D3DXVECTOR3 p(0.5f * 640, 0.5f * 640, 10);
        o.transform.SetPosition(p);
        loc->AddCellObject(p, &o, true);
        // Diagonally across the map in steps shorter than a cell.
        for (int i = 0; i < 30; ++i) {
            p += D3DXVECTOR3(111, 97, 0);
            if (way == kMatrixFirst) {
                D3DXMATRIX m = o.transform.matrix;
                m._41 = p.x, m._42 = p.y, m._43 = p.z;
                o.transform.SetMatrix(&m._11, true);
            } else if (way == kPlacedThenStep && i % 7 == 0) {
                o.transform.SetPosition(p);
                p += D3DXVECTOR3(1, 1, 0);
            }
            o.SetPosition(p);
            int hx = -1, hy = -1;
            ASSERT_TRUE(loc->GetHomeCell(p, &hx, &hy));
            ASSERT_EQ(Entries(hx, hy, &o), 1) << "way " << way << " step " << i << " cell " << hx << " " << hy;
            ASSERT_EQ(Total(&o), 1) << "way " << way << " step " << i;
        }
        loc->DeleteCellObject(o.GetPosition(), &o);
        EXPECT_EQ(Total(&o), 0);
    }
}

// Entries made before the radius, position or flags changed all go, so no list keeps a
// pointer to a destroyed object (AddressSanitizer sees any walk that would touch one).
TEST_F(CellObjects, RemovalTakesExactlyTheEntriesMade) {
    LogCapture log;
    const D3DXVECTOR3 centre(3.5f * 640, 3.5f * 640, 0);
    {
        auto o = std::make_unique<CGameObj>();
        o->radius = 700;
        o->transform.SetPosition(centre);
        loc->AddCellObject(centre, o.get(), true);
        loc->AddCellObject(centre, o.get(), true);
        o->radius = 10;            // shrank since it was added
        o->movingBody = true;      // and no longer spreads
        loc->DeleteCellObject(centre + D3DXVECTOR3(640, 640, 0), o.get());  // and stands elsewhere
        EXPECT_EQ(Total(o.get()), 0);
    }
    {
        // Destroyed while still entered: the object takes its entries with it.
        auto o = std::make_unique<CGameObj>();
        o->radius = 700;
        loc->AddCellObject(centre, o.get(), true);
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_TRUE(loc->GetCellObjects(x, y)->IsEmpty()) << x << " " << y;
            for (auto* node = loc->GetCellObjects(x, y)->GetHead(); node; node = node->pNext) EXPECT_GE(node->pItem->radius, 0.0f);
        }
}

TEST_F(CellObjects, DeletingAnObjectNeverAddedIsLogged) {
    LogCapture log;
    CGameObj o;
    o.managerId = MakeNameID("Gliders");
    loc->DeleteCellObject(D3DXVECTOR3(100, 100, 0), &o);
    EXPECT_NE(log.Read().find("CLocation::DeleteCellObject Object not deleted. Type=Gliders"), std::string::npos);
}

}  // namespace
