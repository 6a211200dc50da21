#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/NameID.h"
#include "engine/XArray.h"
#include "engine/XList.h"
#include "engine/XSimpleArray.h"

namespace {

TEST(XArray, GrowsByItsStepWhenFull) {
    CXArray<int> a(16, 8);
    int* block = a.GetData();
    for (int i = 0; i < 16; ++i) a.Add(i);
    EXPECT_EQ(a.GetData(), block);  // 16 fit without reallocating
    EXPECT_EQ(a.GetCapacity(), 16);
    a.Add(16);
    EXPECT_EQ(a.GetCapacity(), 24);
    EXPECT_EQ(a.GetCount(), 17);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(a[i], i);

    a.Add(a[0]);  // a value inside the array's own block survives the growth
    EXPECT_EQ(a[17], 0);
}

TEST(XArray, InsertRemoveAndIndexes) {
    CXArray<int> a(2, 1);
    a.Add(1);
    a.Add(3);
    a.InsertAt(1, 2);  // grows when full
    a.InsertAt(3, 4);  // at count: appends
    a.InsertAt(9, 99); // outside: nothing
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 3, 4}));
    a.RemoveAt(0);
    a.RemoveAt(7);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(a.ElementAt(3), nullptr);
    EXPECT_EQ(a.ElementAt(-1), nullptr);
    EXPECT_EQ(*a.ElementAt(2), 4);
    *a.AddNew() = 5;
    EXPECT_EQ(a.GetCount(), 4);
}

TEST(XArray, NameIdsStartEmptyAndRemoveAllLeavesAUsableArray) {
    CXArray<SNameID> ids(4, 4);
    SNameID* fresh = ids.AddNew();
    EXPECT_EQ(fresh->iID, -1);
    EXPECT_TRUE(fresh->IsEmpty());
    ids.RemoveAll();
    EXPECT_EQ(ids.GetCount(), 0);
    ids.Add(SNameID("A"));  // allocates a new block instead of writing into the freed one
    EXPECT_STREQ(ids[0].szID, "A");
    ids.Init(8, 2);
    EXPECT_EQ(ids.GetCount(), 0);
    EXPECT_EQ(ids.GetCapacity(), 8);
}

TEST(XSimpleArray, HoldsExactlyItsElements) {
    CXSimpleArray<int> a;
    a.Add(10);
    a.Add(11);
    int* last = a.AddItems(3, true);
    EXPECT_EQ(last, a.ElementAt(4));
    EXPECT_EQ(a.GetCount(), 5);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(a[i], 0);
    EXPECT_EQ(a[1], 11);
    a.Add(a[0]);
    EXPECT_EQ(a[5], 10);
    a.SetSize(2);
    EXPECT_EQ(a.GetCount(), 2);
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.ElementAt(0), nullptr);
}

// Items count their destructions, to see which removals delete them.
struct SItem {
    explicit SItem(char n, int* deaths = nullptr) : name(n), pDeaths(deaths) {}
    virtual ~SItem() {
        if (pDeaths) ++*pDeaths;
    }
    char name;
    int* pDeaths;
};

std::string Names(CXList<SItem>& list) {
    std::string out;
    for (auto* node = list.GetHead(); node; node = node->pNext) out += node->pItem->name;
    // The back links tell the same story.
    std::string back;
    for (auto* node = list.GetTail(); node; node = node->pPrev) back.insert(back.begin(), node->pItem->name);
    EXPECT_EQ(out, back);
    return out;
}

class XListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (char c : std::string("PQR")) {
            items[c - 'P'] = new SItem(c, &deaths);
            list.AddTail(items[c - 'P']);
        }
    }
    int deaths = 0;
    SItem* items[3] = {};
    CXList<SItem> list;
};

TEST_F(XListTest, RemoveCurrentWhileWalking) {
    SItem* item = nullptr;
    list.SetCursor(true);
    list.RemoveCurrent();  // nothing returned yet: nothing removed
    EXPECT_EQ(Names(list), "PQR");
    ASSERT_TRUE(list.GetNext(item));
    EXPECT_EQ(item->name, 'P');
    list.RemoveCurrent();
    EXPECT_EQ(deaths, 1);  // owned items are deleted with their node
    EXPECT_EQ(Names(list), "QR");
    ASSERT_TRUE(list.GetNext(item));
    EXPECT_EQ(item->name, 'Q');
    ASSERT_TRUE(list.GetNext(item));
    EXPECT_FALSE(list.GetNext(item));
    list.RemoveCurrent();  // the walk ran off the end: the tail goes
    EXPECT_EQ(Names(list), "Q");
    list.RemoveCurrent();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(deaths, 3);
}

TEST_F(XListTest, NotOwnedItemsSurviveRemoval) {
    list.SetOwnItems(false);
    EXPECT_TRUE(list.Remove(items[1]));
    EXPECT_EQ(Names(list), "PR");
    EXPECT_EQ(deaths, 0);
    EXPECT_FALSE(list.Remove(items[1]));
    EXPECT_EQ(list.GetCursor(), nullptr);
    delete items[1];
    list.RemoveAll();
    EXPECT_EQ(deaths, 1);
    delete items[0];
    delete items[2];
}

TEST_F(XListTest, NestedWalksWithSavedCursors) {
    std::string seen;
    SItem* outer = nullptr;
    list.SetCursor(true);
    while (list.GetNext(outer)) {
        list.PushCursor();
        SItem* inner = nullptr;
        EXPECT_TRUE(list.Contains(items[2]));
        list.SetCursor(true);
        while (list.GetNext(inner)) seen += std::string(1, outer->name) + inner->name + " ";
        list.PopCursor();
    }
    EXPECT_EQ(seen, "PP PQ PR QP QQ QR RP RQ RR ");

    // Contains in the middle of a walk leaves the cursor where it was.
    list.SetCursor(true);
    list.GetNext(outer);
    auto* cursor = list.GetCursor();
    EXPECT_FALSE(list.Contains(nullptr));
    EXPECT_EQ(list.GetCursor(), cursor);
    list.PopCursor();  // an empty stack leaves the cursor
    EXPECT_EQ(list.GetCursor(), cursor);
}

TEST_F(XListTest, NestedRemovalDoesNotLeaveTheOuterWalkOnAFreedNode) {
    // The outer walk has returned P (its cursor is on Q); a nested walk removes Q.
    SItem* item = nullptr;
    list.SetCursor(true);
    list.GetNext(item);
    list.PushCursor();
    list.Remove(items[1]);
    list.PopCursor();
    ASSERT_TRUE(list.GetNext(item));
    EXPECT_EQ(item->name, 'R');  // goes on where Q was
    EXPECT_FALSE(list.GetNext(item));
}

TEST_F(XListTest, InsertBeforeTheCurrentItem) {
    SItem* item = nullptr;
    list.SetCursor(true);
    list.GetNext(item);
    list.GetNext(item);  // Q is current
    list.InsertBefore(new SItem('x', &deaths), items[1]);
    EXPECT_EQ(Names(list), "PxQR");
    ASSERT_TRUE(list.GetNext(item));
    EXPECT_EQ(item->name, 'Q');  // the current item again

    list.SetCursor(true);  // nothing returned: before the head, which it becomes
    list.InsertBefore(new SItem('y', &deaths), items[0]);
    EXPECT_EQ(Names(list), "yPxQR");

    SItem stranger('s');
    SItem z('z');
    list.InsertBefore(&z, &stranger);  // reference not in the list: nothing
    EXPECT_EQ(Names(list), "yPxQR");
}

TEST_F(XListTest, MoveItem) {
    SItem* item = nullptr;
    struct Case {
        int returned;  // items returned by the walk before the move
        int mode;
        const char* result;
        bool ok;
    } cases[] = {
        {1, 0, "QRP", true},  // P to the tail
        {3, 1, "RPQ", true},  // R to the head
        {2, 2, "PRQ", true},  // Q swaps with the next
        {2, 3, "QPR", true},  // Q swaps with the previous
        {3, 2, "PQR", true},  // no next neighbour: nothing
        {1, 7, "PQR", false},
        {0, 0, "PQR", false},  // no current item
    };
    for (const auto& c : cases) {
        CXList<SItem> l;
        SItem p('P'), q('Q'), r('R');
        l.SetOwnItems(false);
        l.AddTail(&p);
        l.AddTail(&q);
        l.AddTail(&r);
        l.SetCursor(true);
        for (int i = 0; i < c.returned; ++i) l.GetNext(item);
        EXPECT_EQ(l.MoveItem(&p, c.mode), c.ok) << c.returned << "/" << c.mode;
        EXPECT_EQ(Names(l), c.result) << c.returned << "/" << c.mode;
    }
    SItem stranger('s');
    list.SetCursor(true);
    list.GetNext(item);
    EXPECT_FALSE(list.MoveItem(&stranger, 0));
}

}  // namespace
