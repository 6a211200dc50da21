// Link nodes: toggling links, nodes of another kind, deletions, and the link-node block in
// position and id formats with entries that make no object.
#include <gtest/gtest.h>

#include "ObjectsFixture.h"
#include "objects/track/LinkNode.h"
#include "track/RoadUtils.h"

namespace {

// Checks that link nodes keep their mutual links right when links are toggled, when nodes are
// deleted and when a saved block is loaded. The fixture registers a node and a manager factory;
// Category makes a named manager holding a NODE record, and Make creates nodes from it at the
// origin. Tests then call Link or load a stream and compare the link lists. Removal is checked
// after the object list's Pack, not straight after DeleteObject.
class CTestNodeManager : public CCategoryManager<SGameObjRecord, CLinkNodeManager> {};
int g_iNodeSlot = -1, g_iNodeManagerSlot = -1;

class LinkNodeTest : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iNodeSlot, [] { return static_cast<IInterface*>(new CLinkNodeObj()); }, "IGUID_ITestNode");
        RegisterInterfaceFactory(&g_iNodeManagerSlot, [] { return static_cast<IInterface*>(new CTestNodeManager()); },
                                 "IGUID_ITestNodeManager");
    }
    // Managers made here share one class and one node type and differ only by category name, so
    // the refused link between Roads and Boundary below depends on the category, not on the C++
    // class.
    CObjectManager* Category(const char* name) {
        SNameID id(name);
        CObjectManager* m = managers->AddManager(&id, name, g_iNodeManagerSlot, g_iNodeSlot);
        SNameID rec("NODE");
        m->AddRecord(rec, true);
        return m;
    }
    // Gives null when no node is made, so the first test asserts its nodes before use.
    CLinkNodeObj* Make(CObjectManager* m, const char* record = "NODE") {
        SNameID id(record);
        const SObjectPlacement p = MakeObjectPlacement("", record, 0, 0, 0);
        return dynamic_cast<CLinkNodeObj*>(static_cast<CGameObj*>(m->CreateObject(id, p.matrix, nullptr, nullptr)));
    }
    static std::vector<CLinkNodeObj*> Links(const CLinkNodeObj* n) { return n->GetLinks(); }
};

TEST_F(LinkNodeTest, LinkTogglesAndRefusesOtherKinds) {
    CObjectManager* roads = Category("Roads");
    CObjectManager* walls = Category("Boundary");
    CLinkNodeObj *a = Make(roads), *b = Make(roads), *w = Make(walls);
    ASSERT_TRUE(a && b && w);
    a->Link(b, true);
    EXPECT_EQ(Links(a), std::vector<CLinkNodeObj*>{b});
    EXPECT_EQ(Links(b), std::vector<CLinkNodeObj*>{a});
    EXPECT_TRUE(a->watchesDeletions && a->notifyOnDelete && b->watchesDeletions);
    a->Link(b, true);  // twice: the link goes again
    EXPECT_TRUE(Links(a).empty());
    EXPECT_TRUE(Links(b).empty());
    // With its last link gone, a node no longer asks for deletion notices.
    EXPECT_FALSE(a->notifyOnDelete);
    a->Link(b, false);  // one way only
    EXPECT_EQ(Links(a), std::vector<CLinkNodeObj*>{b});
    EXPECT_TRUE(Links(b).empty());
    // The refusal leaves both sides alone: a keeps its link to b, w gains none, and the error is
    // logged.
    a->Link(w, true);
    EXPECT_EQ(Links(a), std::vector<CLinkNodeObj*>{b});
    EXPECT_TRUE(Links(w).empty());
    EXPECT_NE(ErrorLog().find("CLinkNodeObj::Link - link differnt type LinkNodeObjects"), std::string::npos);
}

TEST_F(LinkNodeTest, DeletedNodeLeavesTheLinks) {
    CObjectManager* roads = Category("Roads");
    CLinkNodeObj *a = Make(roads), *b = Make(roads), *c = Make(roads);
    a->Link(b, true);
    a->Link(c, true);
    // Only b goes; a's link to c must survive the clean-up.
    List().DeleteObject(b, false);
    List().Pack();
    EXPECT_EQ(Links(a), std::vector<CLinkNodeObj*>{c});
    // This second call toggles the link off, so deleting c afterwards concerns a node that a no
    // longer knows.
    a->Link(c, true);
    List().DeleteObject(c, false);
    List().Pack();
    EXPECT_TRUE(Links(a).empty());
    EXPECT_FALSE(a->notifyOnDelete);
}

TEST_F(LinkNodeTest, BlockFormatsAndEntriesWithoutObject) {
    CObjectManager* roads = Category("Roads");
    // A - B - C in a chain, with B's record unknown: links to B go, C moves down to 1.
    std::vector<NRoadUtils::SLinkNode> nodes(3);
    const char* records[] = {"NODE", "UNKNOWN", "NODE"};
    for (int i = 0; i < 3; ++i) nodes[i].placement = MakeObjectPlacement(std::string(1, char('A' + i)).c_str(), records[i], 10.0f * i, 0, 0);
    // Links are indices into the saved block, not into the objects made. A's {1, 2} loses 1 (B),
    // and 2 becomes the second object, C; C's {1, 0} keeps just A.
    nodes[0].links = {1, 2};
    nodes[1].links = {0, 2};
    nodes[2].links = {1, 0};
    for (auto [version, format] : {std::pair{18, 3}, {17, 2}, {18, 0}, {15, 0}}) {
        // Nodes from the previous round must go first, or the count of two below would fail.
        List().Purge();
        CMemoryStream s;
        NRoadUtils::SaveLinkNodes(s, version, format, nodes);
        s.RewindForRead();
        // The loader takes the version by pointer, so it gets a copy. It must match the version
        // the block was saved with.
        int v = version;
        roads->LoadObjects(s, &v);
        const std::vector<CGameObj*> made = Objects("Roads");
        ASSERT_EQ(made.size(), 2u) << version << " " << format;
        auto* a = dynamic_cast<CLinkNodeObj*>(made[0]);
        auto* c = dynamic_cast<CLinkNodeObj*>(made[1]);
        ASSERT_TRUE(a && c);
        EXPECT_STREQ(c->nameId.szID, "C");
        EXPECT_EQ(Links(a), std::vector<CLinkNodeObj*>{c}) << version << " " << format;
        EXPECT_EQ(Links(c), std::vector<CLinkNodeObj*>{a}) << version << " " << format;
        EXPECT_TRUE(a->notifyOnDelete && a->watchesDeletions);
    }
}

}  // namespace
