// Box-tree nodes, their triangle arrays and the fixed-capacity arrays of the engine.
#include <gtest/gtest.h>

#include "PhysTestSupport.h"
#include "graphics/OBBNode.h"
#include "physics/PhysContainers.h"

using namespace phystest;

namespace {

SCollisionTriangle Triangle(float z) {
    SCollisionTriangle t{};
    t.corner0 = {0, 0, z};
    t.corner1 = {1, 0, z};
    t.corner2 = {0, 1, z};
    UpdateCollisionTriangle(t);
    return t;
}

TEST(OBBNode, TriangleArrayGrowsByItsStep) {
    CTriangleArray array(0, 1);
    InitTriangleArray(16, array, 8);
    for (int i = 0; i < 16; ++i) AddTriangle(array, Triangle(static_cast<float>(i)));
    EXPECT_EQ(16, array.GetCapacity());
    AddTriangle(array, Triangle(16));
    EXPECT_EQ(24, array.GetCapacity());
    ASSERT_EQ(17, array.GetCount());
    EXPECT_EQ(16.0f, array[16].corner0.z);
    EXPECT_EQ(5.0f, array[5].corner2.z);  // copied across the growth

    ClearTriangleArray(array);
    EXPECT_EQ(0, array.GetCount());
    AddTriangle(array, Triangle(1));  // a cleared array takes triangles again
    EXPECT_EQ(1, array.GetCount());
}

TEST(OBBNode, NodesOwnTheirSubtreeAndHandlesTheirRoot) {
    // A leaf with neither children nor triangles is valid and contributes nothing.
    COBBNode empty;
    EXPECT_EQ(nullptr, empty.first);
    EXPECT_EQ(nullptr, empty.triangles);

    // Deleting the handle frees every node and triangle array below it (the leak checker
    // of the sanitizer build watches this).
    auto* handle = new COBBTreeHandle;
    EXPECT_FALSE(handle->ready);
    handle->root = new COBBNode;
    handle->root->first = new COBBNode;
    handle->root->second = new COBBNode;
    handle->root->second->triangles = new CTriangleArray(16, 8);
    AddTriangle(*handle->root->second->triangles, Triangle(0));
    handle->ready = true;

    COrientedBox copy = handle->root->box;  // the routines copy a box to scale it
    copy.size = {2, 3, 6};
    copy.CalcBoxRadius();
    EXPECT_EQ(3.5f, copy.radius);  // half of |(2, 3, 6)| = 7
    delete handle;
}

TEST(PhysContainers, IndexOfAndFixedCapacity) {
    CXArray<int> empty(0, 8);
    EXPECT_EQ(-1, IndexOf(empty, 3));
    CXArray<int> values(1, 5);
    for (int v : {4, 7, 4}) values.Add(v);
    EXPECT_EQ(0, IndexOf(values, 4));
    EXPECT_EQ(1, IndexOf(values, 7));

    CFixedArray<int, 2> fixed;
    EXPECT_EQ(-1, fixed.IndexOf(1));
    EXPECT_TRUE(fixed.Add(1));
    EXPECT_TRUE(fixed.Add(2));
    EXPECT_FALSE(fixed.Add(3));  // full: dropped, nothing written past the end
    EXPECT_EQ(nullptr, fixed.AddNew());
    EXPECT_EQ(2, fixed.GetCount());
    EXPECT_EQ(1, fixed.IndexOf(2));
    fixed.Clear();
    EXPECT_EQ(0, fixed.GetCount());
}

}  // namespace
