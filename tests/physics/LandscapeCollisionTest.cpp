// Capsules and boxes against the landscape: small hand-made height fields (flat, slope,
// ridge) and the sample data builder's location.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "PhysTestSupport.h"
#include "engine/LogCapture.h"
#include "engine/math/VectorOps.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionRoutines.h"
#include "physics/IMap.h"
#include "physics/StaticPhysObject.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleLocation.h"
#include "world/Location.h"

using namespace phystest;

namespace {

// A height field on a 10-unit grid: every square under the query box as two faces, split
// along the diagonal from (x, y) to (x + 10, y + 10).
class CHeightField : public IMap {
public:
    explicit CHeightField(std::function<float(float, float)> height) : m_Height(std::move(height)) {}
    SNameID GetGUID() override { return MakeGUID("CHeightField"); }
    int GetObjectSize() override { return sizeof(*this); }

    bool GetMapShape(const SMapBox& box, SMapShapeBuffer* buffer) override {
        buffer->iCount = 0;
        for (float y = std::floor(box.fMin[1] / 10) * 10; y < box.fMax[1]; y += 10)
            for (float x = std::floor(box.fMin[0] / 10) * 10; x < box.fMax[0]; x += 10) {
                const D3DXVECTOR3 a = P(x, y), b = P(x + 10, y), c = P(x + 10, y + 10), d = P(x, y + 10);
                Add(buffer, a, b, c);
                Add(buffer, a, c, d);
            }
        return buffer->iCount > 0;
    }

private:
    D3DXVECTOR3 P(float x, float y) const { return D3DXVECTOR3(x, y, m_Height(x, y)); }
    static void Add(SMapShapeBuffer* buffer, D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) {
        if (buffer->iCount >= kMapShapeMaxTriangles) return;
        SCollisionTriangle& t = buffer->aTriangles[buffer->iCount++];
        t.corner0 = a;
        t.corner1 = b;
        t.corner2 = c;
        UpdateCollisionTriangle(t);
    }
    std::function<float(float, float)> m_Height;
};

std::unique_ptr<CStaticPhysObject> Body(const D3DXMATRIX& m = Identity()) {
    auto body = std::make_unique<CStaticPhysObject>();
    CTransform t;
    t.SetMatrix(m, true);
    body->SetScaledTransform(t);
    return body;
}

TEST(LandscapeCollisions, CapsuleOnHandMadeFields) {
    const float slope = 0.5f;
    const D3DXVECTOR3 up(0, 0, 1);
    const D3DXVECTOR3 slopeNormal = D3DXVECTOR3(-slope, 0, 1) / std::sqrt(1 + slope * slope);
    // A capsule end r - 0.1 off the slope along its normal, axis along the normal.
    const D3DXVECTOR3 onSlope(4, 3, slope * 4);
    struct {
        const char* what;
        std::function<float(float, float)> height;
        D3DXVECTOR3 p0, p1;
        std::vector<D3DXVECTOR3> points;
        D3DXVECTOR3 normal;
    } cases[] = {
        {"flat, lying inside one face", [](float, float) { return 0.0f; }, {3, 1, 0.4f}, {7, 1, 0.4f},
         {{3, 1, 0}, {7, 1, 0}}, up},
        // Both faces meet the capsule at the diagonal: that hit merges, the normal stays up.
        {"flat, across the diagonal", [](float, float) { return 0.0f; }, {2, 5, 0.4f}, {8, 5, 0.4f},
         {{2, 5, 0}, {5, 5, 0}, {8, 5, 0}}, up},
        {"slope, standing on it", [=](float x, float) { return slope * x; }, onSlope + slopeNormal * 0.4f,
         onSlope + slopeNormal * 3.0f, {onSlope}, slopeNormal},
        // On a ridge both slopes' hits merge into the sum of their normals.
        {"ridge, lying along its top", [](float x, float) { return -0.5f * std::fabs(x - 10); }, {10, 2, 0.4f},
         {10, 8, 0.4f}, {{10, 2, 0}, {10, 8, 0}}, up},
        {"flat, below the ground", [](float, float) { return 0.0f; }, {3, 1, -0.4f}, {7, 1, -0.4f}, {}, up},
    };
    for (const auto& c : cases) {
        CHeightField field(c.height);
        auto body = Body();
        IShape* capsule = body->AddCapsuleShape(0.5f, c.p0, c.p1);
        SPhysContactBuffer contacts;
        EXPECT_EQ(!c.points.empty(), CollideCapculeMap(&field, capsule, contacts)) << c.what;
        ASSERT_EQ(static_cast<int>(c.points.size()), contacts.GetCount()) << c.what;
        std::sort(contacts.begin(), contacts.end(),
                  [](const SPhysContact& a, const SPhysContact& b) { return a.point.x + a.point.y < b.point.x + b.point.y; });
        for (int i = 0; i < contacts.GetCount(); ++i) {
            ExpectVecNear(c.points[i], contacts[i].point, 1e-4f);
            ExpectVecNear(c.normal, contacts[i].normal, 1e-4f);
            EXPECT_NEAR(0.1f, contacts[i].depth, 1e-4f) << c.what;
        }
    }

    // Two-sided, the capsule below the ground touches it from behind.
    CHeightField flat([](float, float) { return 0.0f; });
    auto body = Body();
    IShape* below = body->AddCapsuleShape(0.5f, {3, 1, -0.4f}, {7, 1, -0.4f});
    below->SetFlags(SHAPE_FLAG_TWO_SIDED);
    SPhysContactBuffer contacts;
    EXPECT_TRUE(CollideCapculeMap(&flat, below, contacts));

    // The axis piercing the ground: face normal, depth r - 1.
    contacts.Clear();
    IShape* piercing = body->AddCapsuleShape(2.0f, {3, 1, -0.5f}, {3, 1, 1.5f});
    ASSERT_TRUE(CollideCapculeMap(&flat, piercing, contacts));
    ExpectVecNear(up, contacts[0].normal);
    EXPECT_NEAR(1.0f, contacts[0].depth, 1e-5f);

    LogCapture log;
    CCapsuleShape orphan;
    EXPECT_FALSE(CollideCapculeMap(&flat, &orphan, contacts));
    EXPECT_NE(std::string::npos, log.Read().find("CollideCapculeMap: Form does not have owner"));
}

TEST(LandscapeCollisions, BoxOnHandMadeFields) {
    struct {
        const char* what;
        std::function<float(float, float)> height;
        D3DXVECTOR3 centre;
        int count;  // 4 per face the bottom lies over, clipped to it
    } cases[] = {
        {"flat, inside one face", [](float, float) { return 0.0f; }, {6, 2.5f, 0.95f}, 4},
        {"flat, above the ground", [](float, float) { return 0.0f; }, {6, 2.5f, 1.05f}, 0},
        {"raised field", [](float, float) { return 7.0f; }, {6, 2.5f, 7.95f}, 4},
    };
    for (const auto& c : cases) {
        CHeightField field(c.height);
        auto body = Body(Translation(c.centre.x, c.centre.y, c.centre.z));
        IShape* box = body->AddBoxShape({2, 2, 2}, Identity());
        SPhysContactBuffer contacts;
        EXPECT_EQ(c.count > 0, CollideBoxMap(&field, box, contacts)) << c.what;
        ASSERT_EQ(c.count, contacts.GetCount()) << c.what;
        for (const SPhysContact& k : contacts) {
            ExpectVecNear({0, 0, 1}, k.normal);
            EXPECT_NEAR(0.05f, k.depth, 1e-4f) << c.what;
        }
    }
    // A box turned 45 degrees about x on a slope along y: the terrain's normal, always.
    CHeightField slope([](float, float y) { return 0.5f * y; });
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    auto body = Body(Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 6, 3, 2.0f, 1}));
    IShape* box = body->AddBoxShape({2, 2, 2}, Identity());
    SPhysContactBuffer contacts;
    ASSERT_TRUE(CollideBoxMap(&slope, box, contacts));
    const D3DXVECTOR3 n = D3DXVECTOR3(0, -0.5f, 1) / std::sqrt(1.25f);
    for (const SPhysContact& k : contacts) ExpectVecNear(n, k.normal, 1e-4f);
}

TEST(LandscapeCollisions, BuildersLocation) {
    testsupport::TempDir dir("landcollide");
    ASSERT_TRUE(WriteSampleLocation(dir.Path()));
    CLocation loc;
    const std::string path = platform::ToWinPath(dir.Str()) + "\\" + sampleloc::kWinPath;
    ASSERT_TRUE(loc.LoadLocation(path.c_str()));
    loc.PreLoadMap();

    // Over a few points of the map: a capsule standing on the face under the point, its
    // lower end r - 0.1 off the face along its normal.
    for (const D3DXVECTOR3 at : {D3DXVECTOR3(705, 705, 0), D3DXVECTOR3(333, 1207, 0), D3DXVECTOR3(1290, 402, 0)}) {
        SMapShapeBuffer faces;
        ASSERT_TRUE(loc.GetMapShape(SMapBox{{at.x - 0.5f, at.y - 0.5f, -1e4f}, {at.x + 0.5f, at.y + 0.5f, 1e4f}}, &faces));
        // The face whose footprint holds the point.
        const SCollisionTriangle* face = nullptr;
        D3DXVECTOR3 foot;
        for (int i = 0; i < faces.iCount && !face; ++i) {
            const SCollisionTriangle& t = faces.aTriangles[i];
            const float z = t.corner0.z - ((at.x - t.corner0.x) * t.normal.x + (at.y - t.corner0.y) * t.normal.y) / t.normal.z;
            D3DXVECTOR3 q;
            foot = D3DXVECTOR3(at.x, at.y, z);
            if (ClosestPointOnTriangle(foot, t, q) < 1e-6f) face = &t;
        }
        ASSERT_NE(nullptr, face);
        const D3DXVECTOR3 n = face->normal;
        auto body = Body();
        IShape* capsule = body->AddCapsuleShape(0.5f, foot + n * 0.4f, foot + n * 3.0f);
        SPhysContactBuffer contacts;
        ASSERT_TRUE(CollideCapculeMap(&loc, capsule, contacts)) << at.x << " " << at.y;
        ASSERT_GE(contacts.GetCount(), 1);
        EXPECT_NEAR(0.1f, contacts[0].depth, 1e-3f);
        EXPECT_GT(Vec3Dot(contacts[0].normal, D3DXVECTOR3(0, 0, 1)), 0.0f);  // away from the ground

        // A box well above the ground, and one whose bottom reaches below it at the point.
        auto boxBody = Body(Translation(foot.x, foot.y, foot.z + 2.0f));
        IShape* box = boxBody->AddBoxShape({1, 1, 1}, Identity());
        contacts.Clear();
        EXPECT_FALSE(CollideBoxMap(&loc, box, contacts));  // well above
        auto resting = Body(Translation(foot.x, foot.y, foot.z + 0.45f));
        contacts.Clear();
        ASSERT_TRUE(CollideBoxMap(&loc, resting->AddBoxShape({1, 1, 1}, Identity()), contacts));
        for (const SPhysContact& k : contacts) EXPECT_GT(k.normal.z, 0.0f);
    }
}

}  // namespace
