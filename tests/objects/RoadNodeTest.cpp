// Road and boundary nodes: the road rebuilt from loaded road nodes with their segments and
// row objects; boundary walls between linked posts, long links, many links.
#include <gtest/gtest.h>

#include "ObjectsFixture.h"
#include "objects/track/BoundaryNode.h"
#include "objects/track/RoadNode.h"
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
    CMemoryStream s;
    NRoadUtils::SaveLinkNodes(s, 18, 3, posts);
    s.RewindForRead();
    int version = 18;
    walls->LoadObjects(s, &version);
    const std::vector<CGameObj*> made = Objects("Boundary");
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

}  // namespace
