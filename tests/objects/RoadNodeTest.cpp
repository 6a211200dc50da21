// Road and boundary nodes: the road rebuilt from loaded road nodes with their segments and
// row objects; boundary walls between linked posts, long links, many links, the cells a wall
// reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "ObjectsFixture.h"
#include "objects/track/BoundaryNode.h"
#include "objects/track/RoadNode.h"
#include "physics/IShape.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "tests/physics/PreparedModels.h"
#include "track/RoadDressing.h"
#include "track/RoadEngine2.h"
#include "track/RoadUtils.h"
#include "../track/RoadFixtures.h"

namespace {

class RoadNodeTest : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_IRoadManager, CreateRoadNodeManager, "IGUID_IRoadManager");
        RegisterInterfaceFactory(&g_iSlot_IRoadNodeObject, CreateRoadNodeObj, "IGUID_IRoadNodeObject");
        RegisterInterfaceFactory(&g_iSlot_IBoundaryManager, CreateBoundaryNodeManager, "IGUID_IBoundaryManager");
        RegisterInterfaceFactory(&g_iSlot_IBoundaryNodeObject, CreateBoundaryNodeObj, "IGUID_IBoundaryNodeObject");
    }
    void TearDown() override {
        WorldFixture::TearDown();
        g_iSlot_IRoadManager = g_iSlot_IRoadNodeObject = g_iSlot_IBoundaryManager = g_iSlot_IBoundaryNodeObject = -1;
    }
    // The posts as a track's object block stores them, loaded by the boundary manager.
    std::vector<CGameObj*> LoadPosts(CBoundaryNodeManager* walls, const std::vector<NRoadUtils::SLinkNode>& posts) {
        CMemoryStream s;
        NRoadUtils::SaveLinkNodes(s, 18, 3, posts);
        s.RewindForRead();
        int version = 18;
        walls->LoadObjects(s, &version);
        return Objects("Boundary");
    }
    template <class M>
    M* Add(const char* category, int managerSlot, int objectSlot, const char* record) {
        SNameID id(category);
        auto* m = dynamic_cast<M*>(managers->AddManager(&id, category, managerSlot, objectSlot));
        SNameID r(record);
        m->AddRecord(r, true);
        return m;
    }
};

TEST_F(RoadNodeTest, LoadedNodesRebuildTheRoadAndPlaceTheirRows) {
    CRoadEngine2 road;
    g_WorldLinks.pRoadEngine = &road;
    auto* stones = Add<CObjectManager>("Stones", 0, 0, "ROCK");
    (void)stones;
    auto* roads = Add<CRoadNodeManager>("Roads", g_iSlot_IRoadManager, g_iSlot_IRoadNodeObject, "ROAD_NODE");
    SNameID rec("ROAD_NODE");
    SRoadNodeRecord* r = roads->GetRecord(rec);
    r->Object.SetText("ROCK");
    r->Left = 100.0f;
    r->Right = 0.0f;
    CMemoryStream s;
    NRoadUtils::SaveLinkNodes(s, 18, 3, roadfix::OvalNodes());
    s.RewindForRead();
    int version = 18;
    roads->LoadObjects(s, &version);
    EXPECT_TRUE(road.IsCorrect());
    const std::vector<CGameObj*> nodes = Objects("Roads");
    ASSERT_EQ(nodes.size(), 13u);
    // Each of the eleven nodes between START and its return dresses the segment leaving it;
    // START and FINISH share the loop's end point, whose near key may be the last one.
    for (size_t i = 1; i < 12; ++i) EXPECT_EQ(dynamic_cast<CRoadNodeObj*>(nodes[i])->GetSegmentCount(), 1) << i;
    const size_t rocks = Objects("Stones").size();
    EXPECT_GT(rocks, 0u);
    // Rows lie Wide (50) to one side of the road, on the first side only.
    for (CGameObj* rock : Objects("Stones")) {
        const D3DXVECTOR3 p = rock->GetPosition();
        const float ellipse = (p.x / 400.0f) * (p.x / 400.0f) + (p.y / 250.0f) * (p.y / 250.0f);
        EXPECT_TRUE(ellipse < 0.9f || ellipse > 1.1f) << p.x << " " << p.y;
    }
    // Deleting a node drops its links and the road is built again, now open.
    List().DeleteObject(nodes[3], false);
    List().Pack();
    EXPECT_FALSE(road.IsCorrect());
    g_WorldLinks.pRoadEngine = nullptr;
}

TEST_F(RoadNodeTest, BoundaryWallsBetweenLinkedPosts) {
    auto* walls = Add<CBoundaryNodeManager>("Boundary", g_iSlot_IBoundaryManager, g_iSlot_IBoundaryNodeObject, "POST");
    std::vector<NRoadUtils::SLinkNode> posts(3);
    posts[0].placement = MakeObjectPlacement("P0", "POST", 100, 100, 0);
    posts[1].placement = MakeObjectPlacement("P1", "POST", 140, 100, 0);
    posts[2].placement = MakeObjectPlacement("FAR", "POST", 2640, 100, 0);
    posts[0].links = {1, 2};
    posts[1].links = {0};
    posts[2].links = {0};
    const std::vector<CGameObj*> made = LoadPosts(walls, posts);
    ASSERT_EQ(made.size(), 3u);
    auto* a = dynamic_cast<CBoundaryNodeObj*>(made[0]);
    auto* b = dynamic_cast<CBoundaryNodeObj*>(made[1]);
    auto* far = dynamic_cast<CBoundaryNodeObj*>(made[2]);
    EXPECT_EQ(a->GetLinkCount(), 1) << "the link 2540 units long is dropped";
    EXPECT_EQ(far->GetLinkCount(), 0);
    // Post radius 1 (no model), scale length sqrt(3): h0 = 1.732.
    const float h0 = std::sqrt(3.0f);
    ASSERT_EQ(a->vertices.size(), 4u);
    EXPECT_EQ(a->indices, (std::vector<std::uint16_t>{1, 0, 2, 2, 3, 1}));
    struct V {
        float x, z, u, v;
        std::uint32_t colour;
    } const want[] = {{100, -1, 0, 0, 0x10FFFFFF}, {100, h0, 0, h0 * 0.03f, 0x10FFFFFF},
                      {120, -1, 0.6f, 0, 0xFFFFFFFF}, {120, h0, 0.6f, 2 * h0 * 0.015f, 0xFFFFFFFF}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a->vertices[i].pos.x, want[i].x, 1e-4f) << i;
        EXPECT_NEAR(a->vertices[i].pos.z, want[i].z, 1e-4f) << i;
        EXPECT_NEAR(a->vertices[i].u, want[i].u, 1e-5f) << i;
        EXPECT_NEAR(a->vertices[i].v, want[i].v, 1e-5f) << i;
        EXPECT_EQ(a->vertices[i].colour, want[i].colour) << i;
    }
    EXPECT_NEAR(a->radius, h0 + 20.0f, 1e-4f);
    // Both ways across 2000 units does nothing; one way links.
    a->Link(far, true);
    EXPECT_EQ(a->GetLinkCount(), 1);
    a->Link(far, false);
    EXPECT_EQ(a->GetLinkCount(), 2);
    // Moving a post rebuilds both halves.
    b->SetPosition(D3DXVECTOR3(160, 100, 0));
    EXPECT_NEAR(a->vertices[2].pos.x, 130.0f, 1e-4f);
    EXPECT_NEAR(b->vertices[2].pos.x, 130.0f, 1e-4f);
}

// A post's wall reaches half-way to each linked post: the post stands in every cell of the
// location that its grown sphere touches, after the load and after a move of a linked post,
// and no longer in a cell it left.
TEST_F(RoadNodeTest, PostsStandInEveryCellTheirWallReaches) {
    loc->SetCellGrid(4, 4);  // cells of 640 units
    auto* walls = Add<CBoundaryNodeManager>("Boundary", g_iSlot_IBoundaryManager, g_iSlot_IBoundaryNodeObject, "POST");
    std::vector<NRoadUtils::SLinkNode> posts(2);
    posts[0].placement = MakeObjectPlacement("A", "POST", 600, 100, 0);
    posts[1].placement = MakeObjectPlacement("B", "POST", 680, 100, 0);
    posts[0].links = {1};
    posts[1].links = {0};
    const std::vector<CGameObj*> made = LoadPosts(walls, posts);
    ASSERT_EQ(made.size(), 2u);
    auto cellsOf = [&](CGameObj* o) {
        std::set<std::pair<int, int>> cells;
        for (const SCellEntry& e : o->cellEntries) {
            EXPECT_TRUE(loc->GetCellObjects(e.x, e.y)->Contains(o)) << e.x << " " << e.y;
            cells.insert({e.x, e.y});
        }
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (!cells.count({x, y})) {
                    EXPECT_FALSE(loc->GetCellObjects(x, y)->Contains(o)) << x << " " << y;
                }
        return cells;
    };
    using Cells = std::set<std::pair<int, int>>;
    // A about 600 and B about 680, each 40 + 1.7 units round: both reach over x = 640.
    EXPECT_EQ(cellsOf(made[0]), (Cells{{0, 0}, {1, 0}}));
    EXPECT_EQ(cellsOf(made[1]), (Cells{{0, 0}, {1, 0}}));
    // B moves to 1300: A's wall reaches 951 (cells 0, 1), B's from 948 to 1652 (cells 1, 2).
    made[1]->SetPosition(D3DXVECTOR3(1300, 100, 0));
    EXPECT_EQ(cellsOf(made[0]), (Cells{{0, 0}, {1, 0}}));
    EXPECT_EQ(cellsOf(made[1]), (Cells{{1, 0}, {2, 0}}));
}

TEST_F(RoadNodeTest, ManyLinksKeepEveryQuad) {
    auto* walls = Add<CBoundaryNodeManager>("Boundary", g_iSlot_IBoundaryManager, g_iSlot_IBoundaryNodeObject, "POST");
    SNameID rec("POST");
    std::vector<CBoundaryNodeObj*> posts;
    for (int i = 0; i < 6; ++i) {
        const SObjectPlacement p = MakeObjectPlacement("", "POST", 100.0f + 10.0f * i, 100, 0);
        SNameID id = rec;
        posts.push_back(dynamic_cast<CBoundaryNodeObj*>(static_cast<CGameObj*>(walls->CreateObject(id, p.matrix, nullptr, nullptr))));
    }
    for (int i = 1; i < 6; ++i) posts[0]->Link(posts[i], true);
    EXPECT_EQ(posts[0]->nQuads, 5);
    EXPECT_EQ(posts[0]->vertices.size(), 12u);
    EXPECT_EQ(posts[0]->indices.size(), 30u);
    EXPECT_EQ(posts[0]->indices.back(), 1);
    EXPECT_EQ(posts[0]->indices[27], 10);
}

// Tunnels: the bent copy cached once per model with its cross-section radius, the body on the
// default material, and a model of length 0 along y skipped.
class RoadTunnelTest : public RoadNodeTest {
protected:
    void RegisterMore() override {
        RoadNodeTest::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IStaticPhysObject, CreateStaticPhysObject, "IGUID_IStaticPhysObject");
    }
    void SetUp() override {
        RoadNodeTest::SetUp();
        saved = g_pModelManager;
        g_pModelManager = &models;
        ClearTunnelModels();
    }
    void TearDown() override {
        RoadNodeTest::TearDown();
        g_iSlot_IPhysEngine = g_iSlot_IStaticPhysObject = -1;
        g_pModelManager = saved;
        ClearTunnelModels();
    }
    // A ring of radius r in x and z, `length` long along y (both ends), as one model part.
    void AddTunnel(const char* name, float r, float length) {
        auto* model = new CComplexObject;
        auto* mesh = new Mesh(8, 5, D3DFVF_XYZ | D3DFVF_NORMAL, Mesh::kTriangleList, 6);
        SMeshVertex v[8] = {};
        for (int i = 0; i < 8; ++i) {
            const float a = 1.5707964f * static_cast<float>(i % 4);
            v[i].position[0] = r * std::cos(a);
            v[i].position[1] = i < 4 ? 0.0f : length;
            v[i].position[2] = r * std::sin(a);
        }
        mesh->SetVertices(v);
        const WORD idx[6] = {0, 1, 4, 1, 5, 4};
        std::memcpy(mesh->m_pIndexData, idx, sizeof(idx));
        auto* part = new CModel;
        part->SetMesh(mesh);
        model->AddPart(PART_MODEL, "TUNNEL", part);
        model->m_vMaxSize = {2 * r, length, 2 * r};
        models.RegisterModel(name, model, r);
    }
    CPreparedModels models;
    CModelManager* saved = nullptr;
};

TEST_F(RoadTunnelTest, TunnelsAreBentOnceAndZeroLengthOnesSkipped) {
    AddTunnel("MOD_TUBE", 70.0f, 40.0f);
    AddTunnel("MOD_FLAT", 70.0f, 0.0f);
    ASSERT_NE(world->GetPhysEngine(), nullptr);
    CRoadEngine2 road;
    g_WorldLinks.pRoadEngine = &road;
    auto* roads = Add<CRoadNodeManager>("Roads", g_iSlot_IRoadManager, g_iSlot_IRoadNodeObject, "TUBE");
    for (const char* rec : {"TUBE", "FLAT"}) {
        SNameID id(rec);
        roads->AddRecord(id, true);
        SRoadNodeRecord* r = roads->GetRecord(id);
        r->Tunnel = SNameID(std::strcmp(rec, "TUBE") == 0 ? "MOD_TUBE" : "MOD_FLAT");
        ASSERT_TRUE(models.HasID(r->Tunnel));
        r->Size = 1.0f;
        r->Wide = 20.0f;
        r->Left = r->Right = 0.0f;
    }
    // Every node of the oval bends the tube; one node (the fourth) takes the flat model.
    std::vector<NRoadUtils::SLinkNode> nodes = roadfix::OvalNodes();
    for (NRoadUtils::SLinkNode& n : nodes) n.placement.recordId = MakeNameID("TUBE");
    nodes[4].placement.recordId = MakeNameID("FLAT");
    CMemoryStream s;
    NRoadUtils::SaveLinkNodes(s, 18, 3, nodes);
    s.RewindForRead();
    int version = 18;
    roads->LoadObjects(s, &version);
    ASSERT_TRUE(road.IsCorrect());
    const STunnelModel* tube = GetTunnelModel(SNameID("MOD_TUBE"));
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(GetTunnelModel(SNameID("MOD_TUBE")), tube) << "one copy serves every segment";
    ASSERT_NE(tube->model, nullptr);
    EXPECT_NEAR(tube->radius, 70.0f, 1e-3f);
    auto* bent = static_cast<CModel*>(tube->model->GetPart(0));
    EXPECT_EQ(bent->GetCurrentMesh(nullptr)->m_dwFVF & D3DFVF_POSITION_MASK, D3DFVF_XYZB3);
    const std::vector<CGameObj*> made = Objects("Roads");
    auto* dressed = dynamic_cast<CRoadNodeObj*>(made[2]);
    ASSERT_EQ(dressed->GetSegmentCount(), 1);
    // The tunnel (70) is wider than the rows (20): the bounds grow by it.
    const CRoadNodeObj::SSegment& seg = dressed->GetSegment(0);
    const D3DXVECTOR3 a = NRoadDressing::CubicAt(seg.aCoef, 0.0f), b = NRoadDressing::CubicAt(seg.aCoef, 1.0f);
    D3DXVECTOR3 lo(std::min({a.x, b.x, dressed->GetPosition().x}), std::min({a.y, b.y, dressed->GetPosition().y}),
                   std::min({a.z, b.z, dressed->GetPosition().z}));
    D3DXVECTOR3 hi(std::max({a.x, b.x, dressed->GetPosition().x}), std::max({a.y, b.y, dressed->GetPosition().y}),
                   std::max({a.z, b.z, dressed->GetPosition().z}));
    const D3DXVECTOR3 diagonal = hi - lo;
    EXPECT_NEAR(dressed->radius, (D3DXVec3Length(&diagonal) + 70.0f) * 1.25f, 1e-2f);
    // Its body carries the default material, not the shape's own defaults.
    ASSERT_NE(dressed->body, nullptr);
    ASSERT_GT(dressed->body->GetShapes().GetCount(), 0);
    EXPECT_FLOAT_EQ(dressed->body->GetShapes()[0]->GetMaterial()->Bounce, dressed->defaultMaterial.fBounce);
    EXPECT_FLOAT_EQ(dressed->body->GetShapes()[0]->GetMaterial()->Friction, dressed->defaultMaterial.fFriction);
    // The flat model is cached as not bendable, logged, and its node has no body and draws nothing.
    const STunnelModel* flat = GetTunnelModel(SNameID("MOD_FLAT"));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->model, nullptr);
    auto* skipped = dynamic_cast<CRoadNodeObj*>(made[4]);
    EXPECT_EQ(skipped->body, nullptr);
    EXPECT_FALSE(skipped->drawable);
    EXPECT_NE(ErrorLog().find("'MOD_FLAT' has no length along y"), std::string::npos) << ErrorLog();
    g_WorldLinks.pRoadEngine = nullptr;
}

}  // namespace
