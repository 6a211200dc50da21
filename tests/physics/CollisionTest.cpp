// Pair routines, ray tests and the segment tests, against hand-computed geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PhysTestSupport.h"
#include "PreparedModels.h"
#include "engine/LogCapture.h"
#include "resources/ModelManager.h"
#include "engine/math/VectorOps.h"
#include "resources/ComplexObject.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionRoutines.h"
#include "physics/MeshShape.h"
#include "physics/SphereShape.h"
#include "physics/StaticPhysObject.h"

using namespace phystest;

namespace {

// Sine and cosine of 45 degrees, which is also the distance from the centre of a unit cube to its
// edges across the turn axis. The edge-against-edge case builds its heights from it.
const float kHalf = 0.70710678f;

// A body placed by a shape-form matrix (rows are its axes, translation in row 3).
std::unique_ptr<CStaticPhysObject> Body(const D3DXMATRIX& m = Identity(), float scale = 1.0f) {
    // The scale multiplies only the three axis rows. Row 3 is left alone, so a body scaled by 2
    // and placed at x = 1 still sits at x = 1, with axes of length 2.
    auto body = std::make_unique<CStaticPhysObject>();
    CTransform t;
    D3DXMATRIX scaled = m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) scaled.m[i][j] *= scale;
    t.SetMatrix(scaled, true);
    body->SetScaledTransform(t);
    return body;
}

// Rows are the images of the axes: y goes to (0, c, s) and z to (0, -s, c), so a positive angle
// turns y towards z.
D3DXMATRIX RotX(float a, D3DXVECTOR3 at = {0, 0, 0}) {
    const float c = std::cos(a), s = std::sin(a);
    return Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, at.x, at.y, at.z, 1});
}

// A positive angle turns z towards x: row 2 becomes (s, 0, c).
D3DXMATRIX RotY(float a, D3DXVECTOR3 at = {0, 0, 0}) {
    const float c = std::cos(a), s = std::sin(a);
    return Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, at.x, at.y, at.z, 1});
}

// The corner order decides which side is the front: counter-clockwise seen from +z gives a normal
// of +z. UpdateCollisionTriangle has to run after the corners are set, because it works from them.
SCollisionTriangle Tri(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) {
    SCollisionTriangle t{};
    t.corner0 = a;
    t.corner1 = b;
    t.corner2 = c;
    UpdateCollisionTriangle(t);
    return t;
}

// ---- sphere and capsule pairs ----

TEST(PairContract, SphereAgainstCapsuleAndTheTurnedCall) {
    // The centres are 1.5 apart and the radii add up to 2, which gives the depth of 0.5 expected
    // below.
    auto a = Body(), b = Body(Translation(1.5f, 0, 0));
    IShape* sphere = a->AddSphereShape(1.0f, {0, 0, 0});
    IShape* point = b->AddCapsuleShape(1.0f, {0, 0, 0}, {0, 0, 0});  // ends together: a sphere
    SPhysContactBuffer contacts;
    ASSERT_TRUE(sphere->Collide(point, contacts));
    // Asserted rather than expected, so that a missing contact ends the test before contacts[0] is
    // read.
    ASSERT_EQ(1, contacts.GetCount());
    EXPECT_NEAR(0.5f, contacts[0].depth, 1e-6f);
    ExpectVecNear({-1, 0, 0}, contacts[0].normal);  // from the capsule towards the sphere
    ExpectVecNear({1, 0, 0}, contacts[0].point);     // the sphere's surface facing it

    // The capsule's Collide turns the call: the same contact, normal the other way.
    ASSERT_TRUE(point->Collide(sphere, contacts));
    // Collide appends to the buffer and does not clear it. The first contact is still at index 0
    // and the turned one lands at index 1.
    ASSERT_EQ(2, contacts.GetCount());
    ExpectVecNear({1, 0, 0}, contacts[1].normal);
    EXPECT_NEAR(0.5f, contacts[1].depth, 1e-6f);

    // Exactly at rs + rc: no contact.
    auto far = Body(Translation(2, 0, 0));
    // The comparison is strict: a distance of 2 against radii of 1 + 1 is touching without depth
    // and counts as a miss.
    EXPECT_FALSE(sphere->Collide(far->AddCapsuleShape(1.0f, {0, 0, 0}, {0, 0, 0}), contacts));

    // A shape without owner: the routine's line and nothing added.
    LogCapture log;
    // Shapes get their owner from a body's Add call. One built directly has none, and so no place
    // in the world to test from.
    CSphereShape orphan;
    orphan.radius = 1.0f;
    EXPECT_FALSE(orphan.Collide(point, contacts));
    // Still the two contacts from the first two calls, so neither the touching pair nor the
    // ownerless one has added anything.
    EXPECT_EQ(2, contacts.GetCount());
    EXPECT_NE(std::string::npos, log.Read().find("CollideSphereMesh: Form does not have owner"));
}

// The buffer is filled to two below capacity with dummy contacts, then a box pair that yields four
// contacts is collided three times. This pins down the return value on a partial fit, on a full
// buffer, and how often the overflow is logged.
TEST(PairContract, FullBufferDropsContactsAndLogsOncePerFrame) {
    LogCapture log;
    auto a = Body(), b = Body(Translation(0.9f, 0, 0));
    IShape* box1 = a->AddBoxShape({1, 1, 1}, Identity());
    IShape* box2 = b->AddBoxShape({1, 1, 1}, Identity());
    auto contacts = std::make_unique<SPhysContactBuffer>();
    // Opens the frame in which the overflow line may be logged once. The filling below stops short
    // of capacity and so does not use that line up.
    BeginContactFrame();
    while (contacts->GetCount() < SPhysContactBuffer::kCapacity - 2) AppendContact(*contacts, {0, 0, 0}, {0, 0, 1}, 0);
    // True as long as something was stored, even though two contacts are dropped. The first drop
    // also writes this frame's single log line.
    EXPECT_TRUE(box1->Collide(box2, *contacts));  // 2 of its 4 contacts fit
    EXPECT_EQ(SPhysContactBuffer::kCapacity, contacts->GetCount());
    // The boxes still overlap, but with no room left nothing is stored and the result is false. A
    // caller therefore can't read false as "apart" once the buffer is full.
    EXPECT_FALSE(box1->Collide(box2, *contacts));
    EXPECT_EQ(SPhysContactBuffer::kCapacity, contacts->GetCount());
    // Counts over everything captured since the start of the test, so the totals add up across
    // frames: 1 after the first, 2 after the second.
    auto overflowLines = [&]() {
        int n = 0;
        for (const std::string& line : log.Lines()) n += line.find("Contact buffer is full") != std::string::npos;
        return n;
    };
    EXPECT_EQ(1, overflowLines());
    // A new frame allows the line again but does not empty the buffer, so the next call overflows
    // at once.
    BeginContactFrame();
    EXPECT_FALSE(box1->Collide(box2, *contacts));
    EXPECT_EQ(2, overflowLines());
}

// Both bodies stand at the origin, so the table's coordinates are world coordinates. The depth is
// the sum of the radii minus the distance of the axes: 1 - 0.8 = 0.2 for the side by side rows,
// and 1 - 0.9 = 0.1 for the end to end row, where A stops at x = 4 and B starts at 4.9.
TEST(CapsuleCollisions, CapsulePairs) {
    struct {
        const char* what;
        D3DXVECTOR3 b0, b1;
        // A count of 0 also means that Collide must return false.
        int count;
        float depth;
        // Compared index by index, so the order matters. The reversed row lists the same points in
        // the same order: the direction of B's axis must not change how the contacts are sorted.
        std::vector<D3DXVECTOR3> points;  // on capsule A's surface
    } cases[] = {
        // A: x from 0 to 4, radius 0.5 each; B side by side 0.8 above, overlapping half.
        {"side by side", {2, 0, 0.8f}, {6, 0, 0.8f}, 2, 0.2f, {{2, 0, 0.5f}, {4, 0, 0.5f}}},
        {"side by side, B reversed", {6, 0, 0.8f}, {2, 0, 0.8f}, 2, 0.2f, {{2, 0, 0.5f}, {4, 0, 0.5f}}},
        {"crossed", {2, -2, 0.8f}, {2, 2, 0.8f}, 1, 0.2f, {{2, 0, 0.5f}}},
        {"end to end with a gap of 0.9", {4.9f, 0, 0}, {8, 0, 0}, 1, 0.1f, {{4.5f, 0, 0}}},
        {"end to end with a gap of 1.2", {5.2f, 0, 0}, {8, 0, 0}, 0, 0, {}},
        {"crossed too far", {2, -2, 1.1f}, {2, 2, 1.1f}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        auto a = Body(), b = Body();
        IShape* ca = a->AddCapsuleShape(0.5f, {0, 0, 0}, {4, 0, 0});
        IShape* cb = b->AddCapsuleShape(0.5f, c.b0, c.b1);
        SPhysContactBuffer contacts;
        EXPECT_EQ(c.count > 0, ca->Collide(cb, contacts)) << c.what;
        // Has to hold before the loop, which indexes both the contacts and the expected points up
        // to this count.
        ASSERT_EQ(c.count, contacts.GetCount()) << c.what;
        for (int i = 0; i < c.count; ++i) {
            ExpectVecNear(c.points[i], contacts[i].point, 1e-4f);
            EXPECT_NEAR(c.depth, contacts[i].depth, 1e-4f) << c.what;
            // Only the length is checked here, since the direction differs by row: along z for the
            // stacked capsules, along x for those end to end.
            EXPECT_NEAR(1.0f, Vec3Length(contacts[i].normal), 1e-5f);
        }
    }
}

// Covers the regions the nearest pair can fall in: an end against an end, an end against the
// inside of the other segment, inside against inside, and the parallel case.
TEST(CapsuleCollisions, SegmentClosestPointsRules) {
    struct {
        const char* what;
        D3DXVECTOR3 p0, p1, q0, q1;
        bool ok;
        // Parallel segments have a whole stretch of equally near pairs. The expected one is at the
        // start of the overlap: in both rows the overlap runs from x = 1 to 3, so x = 1 is taken.
        D3DXVECTOR3 p, q;
    } cases[] = {
        {"Q0 before P0", {0, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {-2, 2, 0}, true, {0, 0, 0}, {-1, 1, 0}},
        {"Q0 beyond P1", {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 0}, true, {1, 0, 0}, {2, 1, 0}},
        {"Q1 before P0", {0, 0, 0}, {1, 0, 0}, {-2, 2, 0}, {-1, 1, 0}, true, {0, 0, 0}, {-1, 1, 0}},
        {"Q1 beyond P1", {0, 0, 0}, {1, 0, 0}, {3, 2, 0}, {2, 1, 0}, true, {1, 0, 0}, {2, 1, 0}},
        {"P0 over the inside of Q", {0, 0, 0}, {1, 0, 0}, {-1, -1, 0}, {-1, 1, 0}, true, {0, 0, 0}, {-1, 0, 0}},
        {"P1 over the inside of Q", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, true, {1, 0, 0}, {2, 0, 0}},
        {"Q0 over the inside of P", {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {1, 3, 0}, true, {1, 0, 0}, {1, 1, 0}},
        {"crossing lines", {0, 0, 0}, {4, 0, 0}, {2, -1, 1}, {2, 1, 1}, true, {2, 0, 0}, {2, 0, 1}},
        {"parallel, Q inside P", {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {3, 1, 0}, true, {1, 0, 0}, {1, 1, 0}},
        {"parallel, P inside Q", {1, 0, 0}, {3, 0, 0}, {0, 1, 0}, {4, 1, 0}, true, {1, 0, 0}, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        D3DXVECTOR3 p, q;
        ASSERT_EQ(c.ok, SegmentClosestPoints(c.p0, c.p1, c.q0, c.q1, p, q)) << c.what;
        ExpectVecNear(c.p, p);
        ExpectVecNear(c.q, q);
        // SegmentDistance2 returns the squared distance and must agree with the pair found above.
        // For "Q0 before P0" that is from (0, 0, 0) to (-1, 1, 0), so 2.
        EXPECT_NEAR(Vec3LengthSq(c.p - c.q), SegmentDistance2(c.p0, c.p1, c.q0, c.q1), 1e-5f) << c.what;
    }
}

// ---- boxes ----

TEST(BoxCollisions, BoxAgainstBox) {
    // Shared by all the blocks below. Since Collide appends, each later block clears it before
    // counting.
    SPhysContactBuffer contacts;
    {
        // Unit cubes 0.9 apart: four contacts at box 2's face towards box 1.
        auto a = Body(), b = Body(Translation(0.9f, 0, 0));
        // Box 1 ends at x = 0.5 and box 2 begins at 0.9 - 0.5 = 0.4. That gives the depth of 0.1
        // and puts the contacts at x = 0.4.
        IShape* box1 = a->AddBoxShape({1, 1, 1}, Identity());
        IShape* box2 = b->AddBoxShape({1, 1, 1}, Identity());
        ASSERT_TRUE(box1->Collide(box2, contacts));
        ASSERT_EQ(4, contacts.GetCount());
        for (const SPhysContact& c : contacts) {
            EXPECT_NEAR(0.1f, c.depth, 1e-5f);
            ExpectVecNear({-1, 0, 0}, c.normal);
            EXPECT_NEAR(0.4f, c.point.x, 1e-5f);
            // The absolute value leaves the order of the four corners open; each must sit at plus
            // or minus 0.5 in y and z.
            EXPECT_NEAR(0.5f, std::fabs(c.point.y), 1e-5f);
            EXPECT_NEAR(0.5f, std::fabs(c.point.z), 1e-5f);
        }
        // The box's Collide from the other side mirrors the normal.
        contacts.Clear();
        ASSERT_TRUE(box2->Collide(box1, contacts));
        for (const SPhysContact& c : contacts) ExpectVecNear({1, 0, 0}, c.normal);
    }
    {
        contacts.Clear();
        auto a = Body(), b = Body(Translation(1.1f, 0, 0));
        // The facing sides are at x = 0.5 and x = 0.6, so a gap of 0.1 separates the boxes.
        EXPECT_FALSE(a->AddBoxShape({1, 1, 1}, Identity())->Collide(b->AddBoxShape({1, 1, 1}, Identity()), contacts));
        EXPECT_EQ(0, contacts.GetCount());
    }
    {
        // A small box resting 0.05 into the top of a big one: the small box's four corners.
        auto a = Body(), b = Body(Translation(1, 1, 1.45f));
        // The top of the big box is at z = 1 and the bottom of the small one at 1.45 - 0.5 = 0.95.
        // The small box spans 0.5 to 1.5 in x and y, well inside the big face, so none of its
        // corners is clipped.
        IShape* big = a->AddBoxShape({4, 4, 2}, Identity());
        IShape* small = b->AddBoxShape({1, 1, 1}, Identity());
        contacts.Clear();
        ASSERT_TRUE(big->Collide(small, contacts));
        ASSERT_EQ(4, contacts.GetCount());
        for (const SPhysContact& c : contacts) {
            EXPECT_NEAR(0.05f, c.depth, 1e-5f);
            ExpectVecNear({0, 0, -1}, c.normal);  // from the small box down into the big one
            EXPECT_NEAR(0.95f, c.point.z, 1e-5f);
        }
    }
    {
        // Edge against edge: box 1 turned 45 degrees about y (top edge along y at z = 0.7071),
        // box 2 about x (bottom edge along x), overlapping by 0.1 where they cross.
        auto a = Body(RotY(0.78539816f)), b = Body(RotX(0.78539816f, {0, 0, 2 * kHalf - 0.1f}));
        // Box 2's centre is at 1.3142, so its bottom edge is at 0.6071, while box 1's top edge is
        // at 0.7071. The contact is expected halfway between the two edges, at 0.6571.
        IShape* box1 = a->AddBoxShape({1, 1, 1}, Identity());
        IShape* box2 = b->AddBoxShape({1, 1, 1}, Identity());
        contacts.Clear();
        ASSERT_TRUE(box1->Collide(box2, contacts));
        ASSERT_EQ(1, contacts.GetCount());
        EXPECT_NEAR(0.1f, contacts[0].depth, 1e-4f);
        ExpectVecNear({0, 0, -1}, contacts[0].normal, 1e-4f);
        ExpectVecNear({0, 0, kHalf - 0.05f}, contacts[0].point, 1e-4f);
    }
}

TEST(BoxCollisions, BoxAgainstSphereAndCapsule) {
    // The box reaches from -1 to 1 and the sphere's radius is 1. In the second row the centre is
    // only 0.9 beyond each face, but the distance to the edge is 0.9 * sqrt(2) = 1.27, a miss that
    // a test axis by axis would take for a hit.
    struct {
        const char* what;
        D3DXVECTOR3 centre;
        bool hit;
        D3DXVECTOR3 point, normal;
        // In the corner row the centre lies inside the box, yet the depth is still the radius
        // minus the distance to the contact point: the corner is 0.2 * sqrt(3) = 0.35 away,
        // leaving about 0.65.
        float depth;
    } spheres[] = {
        {"0.5 outside a face", {1.5f, 0, 0}, true, {1, 0, 0}, {-1, 0, 0}, 0.5f},
        {"0.9 outside two faces", {1.9f, 1.9f, 0}, false, {}, {}, 0},
        {"inside near a corner", {0.8f, 0.8f, 0.8f}, true, {1, 1, 1}, {-1, -1, -1}, 1 - 0.2f * std::sqrt(3.0f)},
    };
    for (const auto& c : spheres) {
        auto a = Body(), b = Body(Translation(c.centre.x, c.centre.y, c.centre.z));
        IShape* box = a->AddBoxShape({2, 2, 2}, Identity());
        IShape* sphere = b->AddSphereShape(1.0f, {0, 0, 0});
        SPhysContactBuffer contacts;
        ASSERT_EQ(c.hit, box->Collide(sphere, contacts)) << c.what;
        if (!c.hit) continue;
        ExpectVecNear(c.point, contacts[0].point);
        // The table gives a direction of any length, such as (-1, -1, -1), and it is normalised
        // here.
        ExpectVecNear(c.normal / Vec3Length(c.normal), contacts[0].normal);
        EXPECT_NEAR(c.depth, contacts[0].depth, 1e-5f) << c.what;
    }

    // A capsule lying along a face, 0.4 above it, reaching past both ends: two contacts, at
    // the ends of the stretch over the face, the second listed first.
    auto a = Body(), b = Body();
    IShape* box = a->AddBoxShape({2, 2, 2}, Identity());
    // The capsule's underside is at 1.4 - 0.5 = 0.9 and the box's top at 1, hence the depth of
    // 0.1. The contacts lie on the box's face, with x cut to the box's -1 to 1.
    IShape* capsule = b->AddCapsuleShape(0.5f, {-3, 0, 1.4f}, {3, 0, 1.4f});
    SPhysContactBuffer contacts;
    ASSERT_TRUE(box->Collide(capsule, contacts));
    ASSERT_EQ(2, contacts.GetCount());
    ExpectVecNear({1, 0, 1}, contacts[0].point);
    ExpectVecNear({-1, 0, 1}, contacts[1].point);
    for (const SPhysContact& c : contacts) {
        ExpectVecNear({0, 0, -1}, c.normal);
        EXPECT_NEAR(0.1f, c.depth, 1e-5f);
    }
    // The capsule's own Collide turns the normals up.
    contacts.Clear();
    ASSERT_TRUE(capsule->Collide(box, contacts));
    for (const SPhysContact& c : contacts) ExpectVecNear({0, 0, 1}, c.normal);
}

TEST(BoxCollisions, BoxAgainstTriangle) {
    // A 2 x 2 x 2 box over a large face of normal +z, its bottom 0.05 below the face.
    const SCollisionTriangle ground = Tri({-10, -10, 0}, {10, -10, 0}, {0, 10, 0});
    auto body = Body(Translation(0, 0, 0.95f));
    auto* shape = static_cast<CBoxShape*>(body->AddBoxShape({2, 2, 2}, Identity()));
    // BoxTriCollide takes an oriented box in the world instead of a shape, so the shape is placed
    // from its body first.
    const COrientedBox& box = PlaceBoxShape(shape);
    // Both modes must give the same four contacts for this plain case.
    for (bool meshMode : {false, true}) {
        // Made anew for each mode, otherwise the second pass would count eight.
        SPhysContactBuffer contacts;
        ASSERT_TRUE(BoxTriCollide(Identity(), ground, &contacts, box, meshMode));
        ASSERT_EQ(4, contacts.GetCount());
        for (const SPhysContact& c : contacts) {
            ExpectVecNear({0, 0, 1}, c.normal);
            EXPECT_NEAR(0.05f, c.depth, 1e-5f);
            EXPECT_NEAR(-0.05f, c.point.z, 1e-5f);  // the box's bottom corners
        }
    }
    // Without a buffer the routine serves as a plain overlap test and still returns true.
    EXPECT_TRUE(BoxTriCollide(Identity(), ground, nullptr, box, false));

    // Under the face (centre behind it): nothing.
    auto below = Body(Translation(0, 0, -0.5f));
    SPhysContactBuffer contacts;
    EXPECT_FALSE(BoxTriCollide(Identity(), ground, &contacts,
                               PlaceBoxShape(below->AddBoxShape({2, 2, 2}, Identity())), false));

    // A small face inside the box's bottom region, touching it: the box face is the reference
    // and the triangle's corners are the contacts.
    const SCollisionTriangle small = Tri({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0.02f});
    auto tilted = Body(Translation(0, 0, 0.99f));
    const COrientedBox& over = PlaceBoxShape(tilted->AddBoxShape({2, 2, 2}, Identity()));
    ASSERT_TRUE(BoxTriCollide(Identity(), small, &contacts, over, true));
    // A triangle has three corners to offer. The count also relies on the refused call above
    // having left the buffer empty.
    EXPECT_LE(contacts.GetCount(), 3);
    for (const SPhysContact& c : contacts) EXPECT_GT(c.depth, 0.0f);

    // A face whose stored normal opposes its corners logs "Error Normal".
    LogCapture log;
    SCollisionTriangle flipped = ground;
    // Only the stored normal is turned. UpdateCollisionTriangle is not called again, so the
    // corners still describe a face looking towards +z.
    flipped.normal = -flipped.normal;
    // The centre has to be on the side the turned normal points to, or the box would be dropped as
    // lying behind the face before the normals are compared.
    auto under = Body(Translation(0, 0, -0.95f));
    // The result is ignored on purpose; only the log line matters here.
    BoxTriCollide(Identity(), flipped, &contacts, PlaceBoxShape(under->AddBoxShape({2, 2, 2}, Identity())), false);
    EXPECT_NE(std::string::npos, log.Read().find("Error Normal"));
}

// ---- meshes ----

class MeshCollisions : public ::testing::Test {
protected:
    // Puts a model manager owned by the fixture in place of the global one, so that Floor can find
    // its model by name without the game's data. The old pointer is kept for TearDown.
    void SetUp() override {
        m_pSaved = g_pModelManager;
        g_pModelManager = &m_Models;
        // Two faces of normal +z sharing the edge x = y, covering 0..10 x 0..10 at z = 0.
        auto* floor = new CComplexObject;
        // Both faces list their corners counter-clockwise seen from above, which makes +z the
        // front. Swapping two corners would turn a face over, and the tests from above would miss
        // it.
        floor->m_Shape1.Add(Tri({0, 0, 0}, {10, 0, 0}, {10, 10, 0}));
        floor->m_Shape1.Add(Tri({0, 0, 0}, {10, 10, 0}, {0, 10, 0}));
        // The extent and the centre are set by hand and must match the corners above; the floor is
        // flat, so the size in z is 0.
        floor->m_vMaxSize = {10, 10, 0};
        floor->m_vBoxCenter = {5, 5, 0};
        m_Models.RegisterModel("MOD_FLOOR", floor, 8.0f);
        // Registration comes first, then the loads are finished and the model is fetched, all
        // before a test body can ask for the name.
        m_Models.FinishLoads();
        m_Models.GetResourceForce(0);
    }
    // Runs before the fixture's members are destroyed, so the global never points at a dead
    // m_Models.
    void TearDown() override { g_pModelManager = m_pSaved; }

    // The floor model as a mesh shape of a body placed by m and scale.
    IShape* Floor(const D3DXMATRIX& m = Identity(), float scale = 1.0f) {
        // The body must outlive the raw shape pointer handed out, so it is kept until the end of
        // the test. The vector may grow freely, since only the unique_ptrs move and not the
        // bodies.
        m_Bodies.push_back(Body(m, scale));
        // The name must be the one registered in SetUp.
        return m_Bodies.back()->AddMeshShape(SNameID("MOD_FLOOR"));
    }
    // The returned pointer does not own the body; m_Bodies does.
    CStaticPhysObject* NewBody(const D3DXMATRIX& m = Identity()) {
        m_Bodies.push_back(Body(m));
        return m_Bodies.back().get();
    }

    CPreparedModels m_Models;
    CModelManager* m_pSaved = nullptr;
    // Declared after m_Models and therefore destroyed before it, so the mesh shapes are gone
    // before the model they were made from.
    std::vector<std::unique_ptr<CStaticPhysObject>> m_Bodies;
};

TEST_F(MeshCollisions, SphereAgainstMesh) {
    // The scale applies to the mesh's body only. In the last row the floor covers 0 to 20 and the
    // sphere of radius 2 hangs at 1.6, so the depth is 2 - 1.6 = 0.4 in world units, not 0.2 in
    // the model's.
    struct {
        const char* what;
        D3DXVECTOR3 centre;
        float radius, scale;
        // Zero covers two rules: a centre behind the face is refused however near it is, and a
        // distance equal to the radius is not a hit.
        int count;
        D3DXVECTOR3 point;
        float depth;
    } cases[] = {
        {"over one face", {7, 2, 0.8f}, 1, 1, 1, {7, 2, 0}, 0.2f},
        // The faces sit in two leaves of the tree, and each leaf reports its own hit.
        {"over the shared edge: one contact per leaf", {5, 5, 0.8f}, 1, 1, 2, {5, 5, 0}, 0.2f},
        {"under the faces", {5, 2, -0.5f}, 1, 1, 0, {}, 0},
        {"exactly r above", {5, 2, 1.0f}, 1, 1, 0, {}, 0},
        {"owner scale 2: world depths", {8, 4, 1.6f}, 2, 2, 1, {8, 4, 0}, 0.4f},
    };
    for (const auto& c : cases) {
        // Bodies of earlier rows stay alive but do not disturb this one, since Collide looks only
        // at the two shapes it is given.
        IShape* mesh = Floor(Identity(), c.scale);
        IShape* sphere = NewBody(Translation(c.centre.x, c.centre.y, c.centre.z))->AddSphereShape(c.radius, {0, 0, 0});
        SPhysContactBuffer contacts;
        EXPECT_EQ(c.count > 0, sphere->Collide(mesh, contacts)) << c.what;
        ASSERT_EQ(c.count, contacts.GetCount()) << c.what;
        if (!c.count) continue;
        ExpectVecNear(c.point, contacts[0].point, 1e-4f);
        ExpectVecNear({0, 0, 1}, contacts[0].normal);
        EXPECT_NEAR(c.depth, contacts[0].depth, 1e-4f) << c.what;
    }
}

TEST_F(MeshCollisions, CapsuleAgainstMesh) {
    // The side of the face is judged by the middle of the axis. For "piercing" it is at z = 0.5,
    // in front, though one end is below; for "middle behind the face" it is at -0.5 and the hit is
    // refused unless the capsule is two-sided.
    struct {
        const char* what;
        D3DXVECTOR3 p0, p1;
        // Under scale 2 the radius of 3 is 1.5 in the model's units; less 1 that leaves 0.5, and
        // times 2 it is a world depth of 1.
        float radius, scale;
        int flags;
        int count;
        float depth;
    } cases[] = {
        // The axis pierces the face: the face's normal and the depth r - 1 (times the scale).
        {"piercing", {8, 1, -0.5f}, {8, 1, 1.5f}, 2.0f, 1, 0, 1, 1.0f},
        {"piercing under owner scale 2", {16, 2, -1}, {16, 2, 3}, 3.0f, 2, 0, 1, 1.0f},
        {"lying on a face", {2, 1, 0.4f}, {8, 1, 0.4f}, 0.5f, 1, 0, 2, 0.1f},
        {"middle behind the face", {3, 1, -1.5f}, {3, 1, 0.5f}, 1.0f, 1, 0, 0, 0},
        {"middle behind, two-sided", {3, 1, -1.5f}, {3, 1, 0.5f}, 1.0f, 1, SHAPE_FLAG_TWO_SIDED, 1, 0},
    };
    for (const auto& c : cases) {
        IShape* mesh = Floor(Identity(), c.scale);
        IShape* capsule = NewBody()->AddCapsuleShape(c.radius, c.p0, c.p1);
        // The flags belong to the capsule, not to the mesh, and must be set before Collide reads
        // them.
        capsule->SetFlags(c.flags);
        SPhysContactBuffer contacts;
        EXPECT_EQ(c.count > 0, capsule->Collide(mesh, contacts)) << c.what;
        ASSERT_EQ(c.count, contacts.GetCount()) << c.what;
        for (const SPhysContact& k : contacts) {
            // The two-sided row is checked by its count alone, so the depth of 0 in its table row
            // is not compared.
            if (c.flags) continue;
            ExpectVecNear({0, 0, 1}, k.normal);
            EXPECT_NEAR(c.depth, k.depth, 1e-4f) << c.what;
            // Contacts are reported on the face itself, not on the capsule's surface.
            EXPECT_NEAR(0.0f, k.point.z, 1e-4f);
        }
    }
}

TEST_F(MeshCollisions, BoxAgainstMesh) {
    IShape* mesh = Floor();
    // The box stands over x = 6 to 8 and y = 1 to 3, entirely on the x > y side of the shared
    // edge. Only one face is touched, so the four bottom corners are reported once.
    IShape* box = NewBody(Translation(7, 2, 0.95f))->AddBoxShape({2, 2, 2}, Identity());
    SPhysContactBuffer contacts;
    ASSERT_TRUE(box->Collide(mesh, contacts));  // the tree is built with the shape
    ASSERT_EQ(4, contacts.GetCount());
    for (const SPhysContact& c : contacts) {
        ExpectVecNear({0, 0, 1}, c.normal);
        EXPECT_NEAR(0.05f, c.depth, 1e-5f);
    }
}

// ---- rays ----

TEST_F(MeshCollisions, RaysAgainstMeshBoxAndCapsule) {
    // Written as if the floor were at z = 0. The floor's body is in fact raised by 1, so that a
    // ray not carried into the mesh's own space would give a wrong point.
    struct {
        const char* what;
        D3DXVECTOR3 start, end;
        bool hit;
        D3DXVECTOR3 point;
    } meshRays[] = {
        {"straight down", {2, 1, 5}, {2, 1, -5}, true, {2, 1, 0}},
        {"from behind", {2, 1, -5}, {2, 1, 5}, false, {}},
        // Slanted, ending 0.05 above the face (within the tree boxes' 0.1): the face lies at
        // 1.01 of the segment.
        {"stops short by less than a tenth", {-1, 1, 5}, {2.7125f, 1, 0.05f}, true, {2.75f, 1, 0}},
        {"stops short by more", {-1, 1, 5}, {2, 1, 1}, false, {}},
        {"beside the mesh", {12, 1, 5}, {12, 1, -5}, false, {}},
    };
    IShape* mesh = Floor(Translation(0, 0, 1));
    for (const auto& c : meshRays) {
        // Raises both the rays and the expected points to the height of the floor's body.
        const D3DXVECTOR3 lift(0, 0, 1);
        D3DXVECTOR3 normal, point;
        ASSERT_EQ(c.hit, MeshRayIntersection(mesh, c.start + lift, c.end + lift, normal, point)) << c.what;
        if (!c.hit) continue;
        ExpectVecNear(c.point + lift, point, 1e-4f);
        ExpectVecNear({0, 0, 1}, normal);
    }
    // The body's own ray reaches meshes too.
    D3DXVECTOR3 hit;
    // This form takes a start, a direction and a length: from z = 6 down over 10 units, which
    // passes the floor at z = 1.
    ASSERT_TRUE(static_cast<CStaticPhysObject*>(mesh->GetOwner())->RayIntersection({2, 1, 6}, {0, 0, -1}, 10, &hit));
    ExpectVecNear({2, 1, 1}, hit, 1e-4f);

    // Boxes count a ray passing within 0.1 as a hit.
    IShape* box = NewBody()->AddBoxShape({2, 2, 2}, Identity());
    D3DXVECTOR3 normal, point;
    // The shape stands between the start and the end in this parameter list. The ray enters at the
    // face x = -1.
    ASSERT_TRUE(BoxRayIntersection({-5, 0, 0}, box, {5, 0, 0}, normal, point));
    EXPECT_NEAR(-1.0f, point.x, 1e-5f);
    ExpectVecNear({-1, 0, 0}, normal);
    // The side face is at y = 1: this ray passes 0.05 outside it and still counts, while the next
    // one is 0.2 outside and does not.
    EXPECT_TRUE(BoxRayIntersection({-5, 1.05f, 0}, box, {5, 1.05f, 0}, normal, point));
    EXPECT_FALSE(BoxRayIntersection({-5, 1.2f, 0}, box, {5, 1.2f, 0}, normal, point));

    // Capsules: the normal points from the ray into the capsule.
    IShape* capsule = NewBody()->AddCapsuleShape(1.0f, {-5, 0, 0}, {5, 0, 0});
    struct {
        const char* what;
        D3DXVECTOR3 start, end;
        bool hit;
        // The point is not where the ray enters the surface. It is the axis point nearest to the
        // ray, moved by the radius towards the ray: the "across" ray passes over x = 0 at z = 0.5,
        // so (0, 0, 1) is expected. Along the axis, the start of the shared stretch is used, x =
        // -3 or -5.
        D3DXVECTOR3 point;
    } capsuleRays[] = {
        {"across", {0, -5, 0.5f}, {0, 5, 0.5f}, true, {0, 0, 1}},
        {"along, inside the range", {-3, 0, 0.5f}, {3, 0, 0.5f}, true, {-3, 0, 1}},
        {"along, from before the axis", {-8, 0, 0.5f}, {3, 0, 0.5f}, true, {-5, 0, 1}},
        {"across, too high", {0, -5, 1.5f}, {0, 5, 1.5f}, false, {}},
    };
    for (const auto& c : capsuleRays) {
        // The end comes before the start here, the reverse of the mesh and box routines. Swapping
        // them would move the point of the "along" rows to the other end.
        ASSERT_EQ(c.hit, CapsuleRayIntersection(c.end, c.start, capsule, normal, point)) << c.what;
        if (!c.hit) continue;
        ExpectVecNear({0, 0, -1}, normal);
        ExpectVecNear(c.point, point, 1e-5f);
    }
}

TEST(Rays, OwnerlessShapesLogTheirRoutine) {
    LogCapture log;
    // Built without a body, so neither shape has an owner to place it in the world.
    CBoxShape box;
    CCapsuleShape capsule;
    // Left unset, and not read afterwards because both calls must fail.
    D3DXVECTOR3 n, p;
    EXPECT_FALSE(BoxRayIntersection({0, 0, 0}, &box, {1, 0, 0}, n, p));
    EXPECT_FALSE(CapsuleRayIntersection({1, 0, 0}, {0, 0, 0}, &capsule, n, p));
    const std::string text = log.Read();
    EXPECT_NE(std::string::npos, text.find("BoxRayIntersection: Form does not have owner"));
    EXPECT_NE(std::string::npos, text.find("Form does not have owner"));
}

}  // namespace
