// Road building from link nodes: sectors from node chains, twins paired and oriented, the
// link-node block read back (positions shifted past entries that were not created), and node
// lists whose links never close, which must still end.
#include <gtest/gtest.h>

#include "RoadFixtures.h"
#include "engine/MemoryStream.h"

namespace {

using NRoadUtils::SLinkNode;
using roadfix::Node;

TEST(RoadUtils, ACircuitFromStartRoundToStartIsOneSectorThatStartsAndFinishes) {
    CRoadEngine2 road;
    const std::vector<SLinkNode> nodes = roadfix::OvalNodes();
    NRoadUtils::InitRoads(road, nodes);
    ASSERT_EQ(road.GetSectorCount(), 1);
    EXPECT_EQ(road.GetKeyPointCount(0), 13);
    EXPECT_EQ(road.GetStartPoint(), nodes[0].Position());
    // START's first link sets the direction.
    D3DXVECTOR3 second;
    EXPECT_EQ(road.GetKeyPointCoord(second, 1, 0), nodes[1].Position());
    EXPECT_TRUE(road.GetSector(0)->IsStart());
    EXPECT_TRUE(road.GetSector(0)->IsFinish());
    EXPECT_TRUE(road.IsCorrect());
}

TEST(RoadUtils, ABranchThatMeetsAgainGivesTwinsRunningTheSameWay) {
    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, roadfix::TwinNodes());
    ASSERT_EQ(road.GetSectorCount(), 4);
    for (int twin : {1, 2}) {
        EXPECT_EQ(road.GetSector(twin)->GetKeyPoint(0), D3DXVECTOR3(200, 0, 0)) << twin;
        EXPECT_EQ(road.GetSector(twin)->GetKeyPoint(2), D3DXVECTOR3(400, 0, 0)) << twin;
    }
    EXPECT_EQ(road.GetAdjacentSector(1), 2);
    EXPECT_FALSE(NRoadUtils::IsInverseSector(road, 2));
    // The tangent after the twins enters from their mean.
    EXPECT_EQ(road.GetSector(3)->Curve().GetPrevPoint(), D3DXVECTOR3(300, 0, 0));
    EXPECT_TRUE(road.IsCorrect());
}

TEST(RoadUtils, WithoutStartTheRoadIsNotCorrect) {
    std::vector<SLinkNode> nodes = roadfix::TwinNodes();
    nodes[0].placement.name = MakeNameID("BEGIN");
    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, nodes);
    EXPECT_GT(road.GetSectorCount(), 0);
    EXPECT_EQ(road.GetStartSector(), -1);
    EXPECT_FALSE(road.IsCorrect());
}

TEST(RoadUtils, LinksThatNeverCloseStillEnd) {
    // One-way links round a ring that never leads back to START, and a node linked to itself.
    std::vector<SLinkNode> nodes = {
        Node("START", 0, 0, 0, {1}),
        Node("A", 10, 0, 0, {2}),
        Node("B", 20, 0, 0, {3}),
        Node("C", 30, 0, 0, {1}),
        Node("SELF", 40, 0, 0, {4, 4, 4}),
        Node("SAME", 10, 0, 0, {0, 1, 2, 3}),
    };
    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, nodes);
    EXPECT_FALSE(road.IsCorrect());
    EXPECT_LE(road.GetSectorCount(), 16);
}

TEST(RoadUtils, LinkNodeBlockRoundTripAndEntriesThatWereNotCreated) {
    std::vector<SLinkNode> nodes = roadfix::TwinNodes();
    // Positions (2, 3) and ids (0, 1) in version 18; version 15 holds ids and older entries.
    for (auto [version, format] : {std::pair{18, 0}, {18, 1}, {18, 2}, {18, 3}, {15, 0}}) {
        CMemoryStream s;
        NRoadUtils::SaveLinkNodes(s, version, format, nodes);
        s.WriteValue(std::int32_t{77});
        s.RewindForRead();
        std::vector<SLinkNode> back;
        ASSERT_TRUE(NRoadUtils::LoadLinkNodes(s, version, back)) << format;
        std::int32_t marker = 0;
        EXPECT_TRUE(s.ReadChecked(marker) && marker == 77) << version << " " << format;
        ASSERT_EQ(back.size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(back[i].links, nodes[i].links) << format << " " << i;
            EXPECT_EQ(back[i].Position(), nodes[i].Position());
            EXPECT_STREQ(back[i].placement.name.szID, nodes[i].placement.name.szID);
        }
    }
    // Entry 3 ("U") cannot be created: links to it go, later positions move down one.
    CMemoryStream s;
    NRoadUtils::SaveLinkNodes(s, 17, 3, nodes);
    s.RewindForRead();
    std::vector<SLinkNode> back;
    ASSERT_TRUE(NRoadUtils::LoadLinkNodes(s, 17, back, [](const SObjectPlacement& p) {
        return std::string(p.name.GetText()) != "U";
    }));
    ASSERT_EQ(back.size(), 7u);
    EXPECT_EQ(back[2].links, (std::vector<int>{1, 3}));     // J1: N1 and D
    EXPECT_EQ(back[4].links, (std::vector<int>{3, 5}));     // J2: D and N4
    EXPECT_EQ(back[3].links, (std::vector<int>{2, 4}));     // D: J1 and J2

    // Links past the entries are dropped; id formats and cut blocks are refused.
    std::vector<SLinkNode> wild = {Node("A", 0, 0, 0, {1, 5, -1})};
    CMemoryStream w;
    NRoadUtils::SaveLinkNodes(w, 18, 3, wild);
    w.RewindForRead();
    ASSERT_TRUE(NRoadUtils::LoadLinkNodes(w, 18, back));
    EXPECT_TRUE(back[0].links.empty());
    // Ids: a link names the first node carrying the id; an id no node carries is dropped, and
    // the node's own id never stays in its list.
    CMemoryStream ids;
    ids.WriteValue(std::int32_t{1});
    ids.WriteValue(std::int32_t{0});
    ids.WriteValue(std::int32_t{3});
    const std::vector<std::vector<std::int32_t>> values = {{7, 9, 8, 42}, {9, 7}, {9, 7, 9}};
    for (const auto& v : values) {
        WriteObjectPlacement(ids, MakeObjectPlacement("N", "R", 0, 0, 0));
        ids.WriteValue(static_cast<std::int32_t>(v.size()));
        for (std::int32_t x : v) ids.WriteValue(x);
    }
    ids.RewindForRead();
    ASSERT_TRUE(NRoadUtils::LoadLinkNodes(ids, 18, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].links, (std::vector<int>{1}));  // 9 is node 1 first; 8 and 42 name nothing
    EXPECT_EQ(back[1].links, (std::vector<int>{0}));
    EXPECT_EQ(back[2].links, (std::vector<int>{0, 1}));
    // Versions other than 15 and 17+ hold nothing.
    CMemoryStream none;
    none.Reset(4);
    EXPECT_TRUE(NRoadUtils::LoadLinkNodes(none, 16, back));
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(none.GetPosition(), 0);
    CMemoryStream cut;
    NRoadUtils::SaveLinkNodes(cut, 18, 3, nodes);
    cut.SetEnd(cut.GetPosition() - 3);
    cut.SetPosition(0);
    EXPECT_FALSE(NRoadUtils::LoadLinkNodes(cut, 18, back));
}

}  // namespace
