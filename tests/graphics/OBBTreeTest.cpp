// The box-tree builder: the cubic solver, principal axes, the split rule, and the tree's
// invariants (every triangle in one leaf, inside every box above it).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "graphics/OBBTree.h"

namespace {

SCollisionTriangle Tri(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) {
    SCollisionTriangle t{};
    t.corner0 = a;
    t.corner1 = b;
    t.corner2 = c;
    UpdateCollisionTriangle(t);
    return t;
}

// p inside box (scaled units) within tol.
bool Inside(const COrientedBox& box, const D3DXVECTOR3& p, float tol = 1e-3f) {
    const D3DXVECTOR3 d = p - *GetMatrixPos(box.localMatrix);
    const float half[3] = {box.size.x / 2, box.size.y / 2, box.size.z / 2};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Vec3Dot(d, *GetMatrixRow(box.localMatrix, i))) > half[i] + tol) return false;
    return true;
}

// Walks the tree: checks node invariants, the leaf triangles against every box above, and
// counts the leaf triangles.
void CheckNode(const COBBNode* node, std::vector<const COrientedBox*>& above, float scale, int& count) {
    ASSERT_EQ(node->first == nullptr, node->second == nullptr);
    ASSERT_NE(node->first == nullptr, node->triangles == nullptr);  // leaf xor inner
    above.push_back(&node->box);
    EXPECT_NEAR(node->box.radius, 0.5f * Vec3Length(node->box.size), 1e-4f);
    if (node->triangles) {
        for (const SCollisionTriangle& t : *node->triangles) {
            ++count;
            for (const COrientedBox* box : above)
                for (const D3DXVECTOR3& c : {t.corner0, t.corner1, t.corner2}) EXPECT_TRUE(Inside(*box, c * scale));
        }
    } else {
        CheckNode(node->first, above, scale, count);
        CheckNode(node->second, above, scale, count);
    }
    above.pop_back();
}

TEST(SolveCubic, RootsByCase) {
    struct {
        float a, b, c, d;
        int count;
        float roots[3];
    } cases[] = {
        {1, -6, 11, -6, 3, {1, 2, 3}},              // three distinct, ascending
        {1, -3, 3, -1, 1, {1, 0, 0}},               // triple root
        {1, 0, 0, -8, 1, {2, -1, 1.7320508f}},      // one real root; real part and imaginary size
        {0, 1, -3, 2, 2, {1, 2, 0}},                // a = 0: the quadratic
        {1, 0, -3, 2, 2, {-2, 1, 0}},               // double root 1 and simple root -2
        {0, 0, 0, 1, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        float out[3] = {0, 0, 0};
        ASSERT_EQ(c.count, SolveCubic(out, c.a, c.b, c.c, c.d)) << c.b << " " << c.c << " " << c.d;
        const int checked = c.count == 1 && c.roots[1] != 0 ? 3 : c.count;
        for (int i = 0; i < checked; ++i) EXPECT_NEAR(c.roots[i], out[i], 2e-3f) << i;
    }
    float out[2];
    EXPECT_EQ(0, SolveQuadratic(out, 1, 0, 1));
    float x;
    EXPECT_EQ(0, SolveLinear(0, 1, x));
    ASSERT_EQ(1, SolveLinear(2, -3, x));
    EXPECT_FLOAT_EQ(1.5f, x);
}

TEST(OBBTree, AxesFollowTheSpreadOfTheCorners) {
    // A long thin triangle pair along (1, 1, 0): one of the axes follows it.
    CTriangleArray list(4, 4);
    list.Add(Tri({0, 0, 0}, {10, 10, 0}, {0.5f, 0, 0}));
    list.Add(Tri({10, 10, 0}, {10.5f, 10, 0}, {0, 0, 0}));
    COrientedBox box;
    COBBTree::BuildOBB(list, box);
    float along = 0.0f;
    for (int i = 0; i < 3; ++i)
        along = std::fmax(along, std::fabs(Vec3Dot(*GetMatrixRow(box.localMatrix, i), D3DXVECTOR3(0.70710678f, 0.70710678f, 0))));
    EXPECT_NEAR(1.0f, along, 1e-3f);
    for (const SCollisionTriangle& t : list)
        for (const D3DXVECTOR3& c : {t.corner0, t.corner1, t.corner2}) EXPECT_TRUE(Inside(box, c));

    // The corners of a cube, each as often: equal eigenvalues, one eigenvector of all-free
    // components and its perpendiculars.
    CTriangleArray cube(8, 4);
    const float s = 1.0f;
    cube.Add(Tri({-s, -s, -s}, {s, s, s}, {s, -s, -s}));
    cube.Add(Tri({-s, s, s}, {s, -s, s}, {-s, s, -s}));
    cube.Add(Tri({-s, -s, s}, {s, s, -s}, {-s, -s, -s}));
    cube.Add(Tri({s, s, s}, {s, -s, -s}, {-s, s, s}));
    cube.Add(Tri({s, -s, s}, {-s, s, -s}, {-s, -s, s}));
    cube.Add(Tri({s, s, -s}, {s, -s, s}, {-s, s, -s}));
    cube.Add(Tri({-s, -s, s}, {s, s, -s}, {s, s, s}));
    cube.Add(Tri({-s, -s, -s}, {-s, s, s}, {s, -s, -s}));
    COBBTree::BuildOBB(cube, box);
    const float r3 = 1 / std::sqrt(3.0f), r6 = 1 / std::sqrt(6.0f), r2 = 1 / std::sqrt(2.0f);
    const D3DXVECTOR3 expected[3] = {{r3, r3, r3}, {-r6, -r6, 2 * r6}, {r2, -r2, 0}};
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3 row = *GetMatrixRow(box.localMatrix, i);
        EXPECT_NEAR(expected[i].x, row.x, 1e-4f) << i;
        EXPECT_NEAR(expected[i].y, row.y, 1e-4f) << i;
        EXPECT_NEAR(expected[i].z, row.z, 1e-4f) << i;
    }
}

TEST(OBBTree, SplitRuleAndLeaves) {
    // A triangle whose centre lies on the plane goes to the second list.
    CTriangleArray list(4, 4), first(2, 2), second(2, 2);
    list.Add(Tri({-1, 0, 0}, {1, 0, 0}, {0, 0, 0}));     // centre x = 0
    list.Add(Tri({2, 0, 0}, {4, 0, 0}, {3, 1, 0}));      // centre x = 3
    ASSERT_TRUE(COBBTree::TryDivide({1, 0, 0}, list, first, second, {0, 0, 0}));
    EXPECT_EQ(1, first.GetCount());
    EXPECT_EQ(3.0f, first[0].centre.x);
    ASSERT_EQ(1, second.GetCount());
    EXPECT_EQ(0.0f, second[0].centre.x);
    // Triangles sharing one centre cannot be split: they stay together in one leaf.
    CXSimpleArray<SCollisionTriangle> same;
    same.Add(Tri({-1, 0, 0}, {1, 0, 0}, {0, 3, 0}));
    same.Add(Tri({1, 0, 0}, {-1, 0, 0}, {0, 3, 0}));
    COBBTreeHandle handle;
    COBBTree::BuildTree(&handle, same, 1.0f);
    ASSERT_NE(nullptr, handle.root->triangles);
    EXPECT_EQ(2, handle.root->triangles->GetCount());

    // A single triangle: the root is a leaf whose box holds its corners.
    CXSimpleArray<SCollisionTriangle> one;
    one.Add(Tri({0, 0, 0}, {4, 0, 0}, {0, 2, 0}));
    COBBTree::BuildTree(&handle, one, 1.0f);
    ASSERT_NE(nullptr, handle.root->triangles);
    std::vector<const COrientedBox*> above;
    int count = 0;
    CheckNode(handle.root, above, 1.0f, count);
    EXPECT_EQ(1, count);
}

TEST(OBBTree, EveryTriangleInOneLeafInsideEveryBoxAboveUnderScaleAndClone) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-50, 50), off(-2, 2);
    CXSimpleArray<SCollisionTriangle> mesh;
    for (int i = 0; i < 300; ++i) {
        const D3DXVECTOR3 c(pos(rng), pos(rng), pos(rng) * 0.2f);
        mesh.Add(Tri(c, c + D3DXVECTOR3(off(rng), off(rng), off(rng)), c + D3DXVECTOR3(off(rng), off(rng), off(rng))));
    }
    for (float scale : {1.0f, 2.0f}) {
        COBBTreeHandle handle;
        COBBTree::BuildTree(&handle, mesh, scale);
        EXPECT_TRUE(handle.ready);
        EXPECT_EQ(scale, handle.scale);
        ASSERT_NE(nullptr, handle.root->first);  // split
        std::vector<const COrientedBox*> above;
        int count = 0;
        CheckNode(handle.root, above, scale, count);
        EXPECT_EQ(300, count);
    }
    COBBTreeHandle two, six;
    COBBTree::BuildTree(&two, mesh, 2.0f);
    COBBTree::CloneTree(&six, two, 3.0f);
    EXPECT_EQ(6.0f, six.scale);
    EXPECT_NEAR(two.root->box.size.x * 3, six.root->box.size.x, 1e-3f);
    std::vector<const COrientedBox*> above;
    int count = 0;
    CheckNode(six.root, above, 6.0f, count);
    EXPECT_EQ(300, count);
}

TEST(OBBTree, LongestAxisIsTriedFirst) {
    // Four triangles in a row along y, two apart along x: y is the longest side, so the
    // first split separates the rows along y.
    CXSimpleArray<SCollisionTriangle> mesh;
    for (float y : {0.0f, 10.0f, 20.0f, 30.0f})
        for (float x : {0.0f, 4.0f}) mesh.Add(Tri({x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}));
    COBBTreeHandle handle;
    COBBTree::BuildTree(&handle, mesh, 1.0f);
    const COBBNode* root = handle.root;
    ASSERT_NE(nullptr, root->first);
    auto ys = [](const COBBNode* n, auto&& self, std::vector<float>& out) -> void {
        if (n->triangles)
            for (const SCollisionTriangle& t : *n->triangles) out.push_back(t.centre.y);
        if (n->first) self(n->first, self, out), self(n->second, self, out);
    };
    std::vector<float> a, b;
    ys(root->first, ys, a);
    ys(root->second, ys, b);
    for (float y : a)
        for (float yb : b) EXPECT_NE(y, yb);  // no row split across the two halves
    EXPECT_EQ(4u, a.size());
}

}  // namespace
