// Collision shapes: volumes, masses, tensors and bounds of every kind, worked out by hand
// from the kinds' formulas (pi = 3.1415927, 4/3 pi = 4.1887903, 2 pi = 6.2831855).
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <limits>

#include "PhysTestSupport.h"
#include "PreparedModels.h"
#include "engine/LogCapture.h"
#include "resources/ModelManager.h"
#include "resources/ComplexObject.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/DynamicPhysObject.h"
#include "physics/MapShape.h"
#include "physics/MeshShape.h"
#include "physics/PointShape.h"
#include "physics/SphereShape.h"
#include "physics/SplineShape.h"

using namespace phystest;

namespace {

// Both constants are passed to the mass and density setters in MassAndDensityComplementEachOther.
// A NaN fails every ordered comparison, so a check of the form "mass <= 0" would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One row of the table. The centre field is the answer of GetCenter, not the middle of the
// bounding sphere: the box row expects (0, 0, 0) although its sphere sits at (1, 2, 3).
struct SKindCase {
    const char* name;
    CBaseShape* shape;
    float mass;            // after the first CalcInertia at density 1
    D3DXVECTOR3 diagonal;  // tensor diagonal
    D3DXVECTOR3 centre;
    float sphereRadius;
    D3DXVECTOR3 boxMin, boxMax;
};

TEST(Shapes, MassTensorAndBoundsOfEachKind) {
    auto* sphere = new CSphereShape;
    sphere->radius = 2.0f;
    // No size is set here, so the expected radius of 0.01 is the shape's own default.
    auto* point = new CPointShape;
    auto* capsule = new CCapsuleShape;
    capsule->capRadius = 1.0f;
    capsule->p0 = {-1, 0, 0};
    capsule->p1 = {1, 0, 0};
    auto* lifted = new CCapsuleShape;  // an axis away from the origin: the box keeps the origin
    lifted->capRadius = 0.5f;
    lifted->p0 = {0, 0, 1};
    lifted->p1 = {0, 0, 3};
    auto* box = new CBoxShape;
    box->box.size = {2, 4, 4};
    box->box.localMatrix = Translation(1, 2, 3);
    auto* map = new CMapShape;

    const float big = CMapShape::kExtent;
    SKindCase cases[] = {
        // V = 4.1887903 * 8; I = 0.4 m r^2 = 1.6 m
        {"sphere", sphere, 33.510322f, {53.616516f, 53.616516f, 53.616516f}, {0, 0, 0}, 2, {-2, -2, -2}, {2, 2, 2}},
        // V = pi 0.01^3, zero tensor
        {"point", point, 3.1415927e-6f, {0, 0, 0}, {0, 0, 0}, 0.01f, {-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f}},
        // V = 1 (6.2831855 * 2 + 4.1887903) = 16.755161; 0.4 m = 6.7020645; o = (-1, 0, 0)
        // adds m diag(0, 1, 1)
        {"capsule", capsule, 16.755161f, {6.7020645f, 23.457226f, 23.457226f}, {0, 0, 0}, 2, {-2, -1, -1}, {2, 1, 1}},
        // V = 0.25 (6.2831855 * 2 + 4.1887903 * 0.5) = 3.6651914; 0.4 m 0.25 = 0.36651914;
        // o = (0, 0, -1) adds m diag(1, 1, 0)
        {"lifted capsule", lifted, 3.6651914f, {4.0317106f, 4.0317106f, 0.36651914f}, {0, 0, 2}, 3.5f,
         {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 3.5f}},
        // V = 32; radius 0.5 |(2, 4, 4)| = 3 once the bounding sphere is asked: m r^2 = 288
        {"box", box, 32, {288, 288, 288}, {0, 0, 0}, 3, {-1, -2, -2}, {1, 2, 2}},
        // no volume: mass untouched, identity tensor
        {"landscape", map, 0, {1, 1, 1}, {0, 0, 0}, big, {-big, -big, -big}, {big, big, big}},
    };
    for (SKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXVECTOR3 centre;
        float r;
        // This call has to precede CalcInertia: the box stores its radius only when the sphere is
        // asked for, and with a radius of 0 its tensor would be 0 instead of 288.
        c.shape->GetBoundingSphere(centre, r);
        EXPECT_NEAR(c.sphereRadius, r, c.sphereRadius * 1e-6f);

        D3DXMATRIX tensor;
        c.shape->CalcInertia(tensor);
        // The tolerances are relative, so an expected 0 allows no error: the landscape's mass and
        // the point's tensor diagonal must be exactly 0.
        EXPECT_NEAR(c.mass, c.shape->GetMass(), c.mass * 1e-6f);
        const D3DXVECTOR3 tol = c.diagonal * 1e-6f;
        EXPECT_NEAR(c.diagonal.x, tensor._11, tol.x);
        EXPECT_NEAR(c.diagonal.y, tensor._22, tol.y);
        EXPECT_NEAR(c.diagonal.z, tensor._33, tol.z);
        EXPECT_EQ(0.0f, tensor._12);
        // The tensor is a full 4 x 4 matrix. Its last row and column stay those of the identity
        // even where the 3 x 3 part is zero, as for the point.
        EXPECT_EQ(0.0f, tensor._41);
        EXPECT_EQ(1.0f, tensor._44);

        D3DXVECTOR3 min, max;
        c.shape->GetBoundingBox(min, max);
        // The tolerance comes from x alone but covers all three components. For the lifted
        // capsule's upper corner, 0.5 * 1e-6 also applies to z = 3.5.
        ExpectVecNear(c.boxMin, min, std::fabs(c.boxMin.x) * 1e-6f);
        ExpectVecNear(c.boxMax, max, std::fabs(c.boxMax.x) * 1e-6f);
        // Reuses the variable that held the sphere's centre, which this test leaves unchecked; the
        // next test checks it for the box.
        c.shape->GetCenter(centre);
        ExpectVecNear(c.centre, centre);
        // The table owns its shapes and each pass frees its own. The checks above are EXPECTs,
        // which do not leave the function, so a failed one still reaches this line.
        delete c.shape;
    }
}

TEST(Shapes, BoxSphereCentreIsItsLocalTranslationAndItsInertiaWaitsForTheRadius) {
    CBoxShape box;
    box.box.size = {2, 4, 4};
    box.box.localMatrix = Translation(1, 2, 3);
    D3DXMATRIX tensor;
    // The inertia is m r^2 with the stored radius, so a box whose sphere was never asked for gives
    // 32 * 0 = 0. Callers need GetBoundingSphere first to get a useful tensor.
    box.CalcInertia(tensor);
    EXPECT_EQ(0.0f, tensor._11);  // radius not computed yet
    D3DXVECTOR3 centre;
    float r;
    // Stores half the diagonal, 0.5 * sqrt(4 + 16 + 16) = 3, in the box itself, and takes the
    // centre from the translation row of the local matrix.
    box.GetBoundingSphere(centre, r);
    ExpectVecNear({1, 2, 3}, centre);
    EXPECT_EQ(3.0f, box.box.radius);
}

TEST(Shapes, CoincidentCapsuleEndsGiveASphere) {
    CCapsuleShape capsule;
    capsule.capRadius = 2.0f;
    // With equal ends the axis length is 0, which leaves only the sphere's part of the volume. The
    // tensor's extra term is built from half of p0 - p1, so standing at x = 5 adds nothing to it.
    capsule.p0 = capsule.p1 = {5, 0, 0};
    capsule.SetDensity(3.0f);
    CSphereShape sphere;
    sphere.radius = 2.0f;
    sphere.SetDensity(3.0f);
    // Setting the density is enough for GetMass; no CalcInertia has run yet.
    EXPECT_NEAR(4.1887903f * 8 * 3, capsule.GetMass(), 1e-4f);
    D3DXMATRIX a, b;
    capsule.CalcInertia(a);
    sphere.CalcInertia(b);
    ExpectMatrixNear(b, a, 1e-4f);
}

TEST(Shapes, MassAndDensityComplementEachOther) {
    CSphereShape sphere;
    sphere.radius = 1.0f;
    // Zero, negative and non-finite values must leave both quantities at 0, the unset state. All
    // four go through both setters before the check, so a single accepted value would show.
    for (float ignored : {0.0f, -1.0f, kNaN, kInf}) {
        sphere.SetMass(ignored);
        sphere.SetDensity(ignored);
    }
    EXPECT_EQ(0.0f, sphere.GetMass());
    EXPECT_EQ(0.0f, sphere.GetDensity());

    sphere.SetMass(2.0f);
    EXPECT_EQ(2.0f, sphere.GetMass());
    // Setting one quantity derives the other through the volume: 2 / 4.1887903 is about 0.477.
    EXPECT_NEAR(2.0f / 4.1887903f, sphere.GetDensity(), 1e-7f);

    // The last setter wins: the mass of 2 is replaced by about 2.094 and not kept beside the new
    // density.
    sphere.SetDensity(0.5f);
    EXPECT_NEAR(0.5f * 4.1887903f, sphere.GetMass(), 1e-6f);

    // With neither mass nor density set, CalcInertia falls back to density 1 and stores the mass
    // that follows from it.
    CPointShape point;
    D3DXMATRIX tensor;
    point.CalcInertia(tensor);
    EXPECT_EQ(1.0f, point.GetDensity());
    EXPECT_NEAR(3.1415927e-6f, point.GetMass(), 1e-12f);
}

TEST(Shapes, CommonDefaultsAndSetters) {
    CSphereShape s;
    EXPECT_EQ(0.5f, s.GetCoefficient());
    // Zero and negative coefficients are ignored, so the default of 0.5 survives both calls.
    s.SetCoefficient(0.0f);
    s.SetCoefficient(-2.0f);
    EXPECT_EQ(0.5f, s.GetCoefficient());
    s.SetCoefficient(0.25f);
    EXPECT_EQ(0.25f, s.GetCoefficient());

    const SShapeMaterial* m = s.GetMaterial();
    EXPECT_EQ(0.1f, m->Bounce);
    EXPECT_EQ(0.3f, m->Friction);
    EXPECT_EQ(1.0f, m->StaticFriction);
    EXPECT_EQ(2, m->CombineMode);
    EXPECT_EQ(-1, s.GetCollisionMask());
    EXPECT_EQ(0, s.GetCollisionGroup());
    EXPECT_EQ(0.01f, s.radius);

    s.SetFlags(1 | 4);
    s.ClearFlags(4);
    EXPECT_TRUE(s.TestFlags(1));
    EXPECT_FALSE(s.TestFlags(4));
    EXPECT_STREQ("IGUID_IShape", s.GetGUID().szID);

    // A spline is created with SHAPE_SPLINE but answers SHAPE_MESH, so code that chooses by
    // GetType treats it as a mesh.
    CSplineShape spline;
    EXPECT_EQ(SHAPE_MESH, spline.GetType());

    // The landscape yields no contact whichever shape of the pair is asked, and the buffer stays
    // empty.
    CMapShape map;
    SPhysContactBuffer contacts;
    EXPECT_FALSE(map.Collide(&s, contacts));
    EXPECT_FALSE(s.Collide(&map, contacts));
    EXPECT_EQ(0, contacts.GetCount());
}

// ---- meshes and bent meshes through the model manager ----

class MeshShapes : public ::testing::Test {
protected:
    // Shapes find their models through the global manager, so it is swapped for the prepared one
    // before a test adds shapes. The order of registration matters: the rock becomes record 0 and
    // the road record 1, and tests below ask for them by those numbers.
    void SetUp() override {
        m_pSaved = g_pModelManager;
        g_pModelManager = &m_Models;
        auto* rock = new CComplexObject;
        // The box is centre plus and minus half the size, (0, -2, -3) to (2, 2, 3), while the
        // triangles span only (0, 0, 0) to (2, 2, 1). A box built from the triangles would
        // therefore fail the bounds test.
        rock->m_vMaxSize = {2, 4, 6};
        rock->m_vBoxCenter = {1, 0, 0};
        AddTriangle(*rock, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
        AddTriangle(*rock, {0, 0, 1}, {2, 0, 1}, {0, 2, 1});
        m_Models.RegisterModel("MOD_ROCK", rock, 5.0f);

        // A road piece 10 long along y; the curve lifts it with the first key.
        auto* road = new CComplexObject;
        AddTriangle(*road, {0, 0, 0}, {1, 10, 0}, {0, 10, 1});
        AddTriangle(*road, {1, 5, 0}, {1, 0, 0}, {0, 0, 0});
        m_Models.RegisterModel("MOD_ROAD", road, 12.0f);

        auto* flat = new CComplexObject;
        // The highest corner lies at y = 0, which leaves a spline no length to bend along.
        AddTriangle(*flat, {0, -1, 0}, {1, -1, 0}, {0, 0, 1});
        m_Models.RegisterModel("MOD_FLAT", flat, 1.0f);
    }
    // Runs before the fixture's members are destroyed, so the global pointer never refers to a
    // dead manager.
    void TearDown() override { g_pModelManager = m_pSaved; }

    // The normal, centre and radius are derived from the corners, so the update has to follow the
    // three assignments and precede the Add.
    static void AddTriangle(CComplexObject& model, D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) {
        SCollisionTriangle tri{};
        tri.corner0 = a;
        tri.corner1 = b;
        tri.corner2 = c;
        UpdateCollisionTriangle(tri);
        model.m_Shape1.Add(tri);
    }

    // Members are destroyed in reverse order: the body goes with its shapes while the manager and
    // its models still exist.
    CPreparedModels m_Models;
    CModelManager* m_pSaved = nullptr;
    CDynamicPhysObject m_Body;
};

// The first question loads the model at once: a mesh still queued in the loader gave no box and
// no triangles, so whether a contact happened depended on the loader thread's timing.
TEST_F(MeshShapes, BoundsAndTrianglesLoadTheModelAtOnceAndComeFromItsBox) {
    // FinishLoads is not called in this test, so the loader's gate is closed. Only a forced load,
    // which opens it, can deliver the model to the questions below.
    auto* mesh = static_cast<CMeshShape*>(m_Body.AddShape(SHAPE_MESH));
    mesh->model = SNameID("MOD_ROCK");

    D3DXVECTOR3 min, max;
    mesh->GetBoundingBox(min, max);
    ExpectVecNear({0, -2, -3}, min);
    ExpectVecNear({2, 2, 3}, max);
    D3DXVECTOR3 centre;
    ExpectVecNear({1, 0, 0}, mesh->GetCenter(centre));
    ASSERT_NE(nullptr, mesh->GetShapeData());
    EXPECT_EQ(2, mesh->GetShapeData()->GetCount());
    EXPECT_EQ(1, m_Models.GetLoadRequests());  // loaded once

    auto* tree = static_cast<CMeshShape*>(m_Body.AddShape(SHAPE_MESH));
    tree->model = SNameID("MOD_FLAT");
    EXPECT_NE(nullptr, tree->GetTree()) << "a tree on the first contact test";
    // A name without a model gives null for both triangles and tree, so callers have to check.
    auto* unknown = static_cast<CMeshShape*>(m_Body.AddShape(SHAPE_MESH));
    unknown->model = SNameID("MOD_NONE");
    EXPECT_EQ(nullptr, unknown->GetShapeData());
    EXPECT_EQ(nullptr, unknown->GetTree());
}

TEST_F(MeshShapes, RadiusScalesWithTheOwnerAndInertiaUsesIt) {
    m_Body.SetScale(2.0f);
    IShape* mesh = m_Body.AddMeshShape(SNameID("MOD_ROCK"));
    m_Models.FinishLoads();
    D3DXVECTOR3 centre;
    float r;
    mesh->GetBoundingSphere(centre, r);
    EXPECT_EQ(10.0f, r);  // recorded radius 5 times scale 2
    // The owner's scale enters the inertia through the radius of 10, but not the mass, which comes
    // from the unscaled box.
    D3DXMATRIX tensor;
    mesh->CalcInertia(tensor);
    EXPECT_EQ(48.0f, mesh->GetMass());   // box volume 2 * 4 * 6 at density 1
    EXPECT_EQ(4800.0f, tensor._22);      // m r^2 = 48 * 100

    IShape* unknown = m_Body.AddMeshShape(SNameID("MOD_NONE"));
    unknown->GetBoundingSphere(centre, r);
    EXPECT_EQ(2.0f, r);  // unknown model: radius 1 times the scale
}

TEST_F(MeshShapes, TreeIsBuiltOnceAndSharedByTheModelsShapes) {
    m_Models.FinishLoads();
    m_Models.GetResourceForce(0);
    auto* a = static_cast<CMeshShape*>(m_Body.AddMeshShape(SNameID("MOD_ROCK")));
    auto* b = static_cast<CMeshShape*>(m_Body.AddMeshShape(SNameID("MOD_ROCK")));
    // The first call builds the tree. The second shape then gets the same handle, and its
    // BuildTree returns false because nothing is left to build.
    COBBTreeHandle* tree = a->GetTree();
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ(tree, b->GetTree());
    EXPECT_FALSE(b->BuildTree());
    EXPECT_TRUE(tree->ready);
    EXPECT_EQ(1.0f, tree->scale);
    // The rock's two faces lie one above the other: one leaf each.
    ASSERT_NE(nullptr, tree->root);
    ASSERT_NE(nullptr, tree->root->first);
    ASSERT_NE(nullptr, tree->root->second);
    EXPECT_EQ(1, tree->root->first->triangles->GetCount());
    EXPECT_EQ(1, tree->root->second->triangles->GetCount());
}

TEST_F(MeshShapes, SplineBendsItsOwnCopyAlongTheKeys) {
    // Keys: only the first carries a translation (0, 0, 3), so a corner (x, y, z) goes to
    // (x, y * 1e-5, z + 3 t^3 / 3) with t = y / 10 for tStart 0, tEnd 1.
    m_Body.SetScale(2.0f);
    auto* spline = static_cast<CSplineShape*>(
        m_Body.AddSplineShape(SNameID("MOD_ROAD"), Translation(0, 0, 3), Identity(), Identity(), Identity(), 99.0f,
                              0.0f, 1.0f));
    EXPECT_EQ(10.0f, spline->height);  // the model's largest y replaces the given one
    CXSimpleArray<SCollisionTriangle>* tris = spline->GetShapeData();
    ASSERT_NE(nullptr, tris);
    ASSERT_EQ(2, tris->GetCount());
    const SCollisionTriangle& t0 = (*tris)[0];
    // At y = 0, t is 0 and the corner stays. At y = 10, t is 1 and the lift is 3 * 1 / 3 = 1, so z
    // goes from 0 to 1 and from 1 to 2.
    ExpectVecNear({0, 0, 0}, t0.corner0);
    ExpectVecNear({1, 1e-4f, 1}, t0.corner1);
    ExpectVecNear({0, 1e-4f, 2}, t0.corner2);
    // The normal must be derived again after the bending: the unbent triangle's points along (10,
    // -1, 10).
    ExpectVecNear({0, -1, 0}, t0.normal, 1e-4f);  // (1e-4, -2, 1e-4) normalised
    ExpectVecNear({1.0f / 3, 2e-4f / 3, 1}, t0.centre);
    ExpectVecNear({1, 5e-5f, 0.125f}, (*tris)[1].corner0);  // t = 0.5: 3 * 0.125 / 3

    // Record 1 is the road. Bending the model's own triangles would hand already bent ones to the
    // next shape that uses it.
    auto* model = static_cast<CComplexObject*>(m_Models.GetResource(1, false));
    ExpectVecNear({1, 10, 0}, (*model->GetShape(false))[0].corner1);  // the model keeps its own

    D3DXVECTOR3 centre, min, max;
    float r;
    // The radius is measured on the bent corners. Unlike a mesh's, it is neither the recorded 12
    // nor multiplied by the owner's scale of 2.
    spline->GetBoundingSphere(centre, r);
    EXPECT_NEAR(2.0f, r, 1e-5f);  // the farthest corner, (0, 1e-4, 2)
    spline->GetBoundingBox(min, max);
    ExpectVecNear({0, 0, 0}, min);
    ExpectVecNear({1, 1e-4f, 2}, max);

    // Each spline holds its tree as a member, since its triangles are its own; plain meshes of one
    // model share a handle.
    COBBTreeHandle* tree = spline->GetTree();
    EXPECT_EQ(&spline->tree, tree);
    EXPECT_TRUE(tree->ready);
    EXPECT_EQ(2.0f, tree->scale);  // built at the owner's scale
}

TEST_F(MeshShapes, SplineWithoutACornerAboveZeroHasNoTriangles) {
    // The capture has to exist before the call that logs.
    LogCapture log;
    auto* spline = static_cast<CSplineShape*>(m_Body.AddShape(SHAPE_SPLINE));
    spline->model = SNameID("MOD_FLAT");
    // The curve parameter is y divided by the largest y, which is 0 for this model, so the shape
    // refuses with a log line and no tree can be built.
    EXPECT_EQ(nullptr, spline->GetShapeData());
    EXPECT_FALSE(spline->BuildTree());
    EXPECT_FALSE(spline->tree.ready);
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ("CSplineShape::GetShapeData model MOD_FLAT has no corner above y = 0", log.Messages()[0]);

    spline->model = SNameID("MOD_MISSING");
    EXPECT_EQ(nullptr, spline->GetShapeData());
}

// The normal follows the order of the corners: (2, 0, 0) x (0, 2, 0) points to +z. The centre is
// the mean of the corners, and radius2 is the squared distance from it to the farthest one;
// corner0 is nearer, at 8/9.
TEST(CollisionTriangle, DerivedFields) {
    SCollisionTriangle tri{};
    tri.corner0 = {0, 0, 0};
    tri.corner1 = {2, 0, 0};
    tri.corner2 = {0, 2, 0};
    UpdateCollisionTriangle(tri);
    ExpectVecNear({0, 0, 1}, tri.normal);
    ExpectVecNear({2.0f / 3, 2.0f / 3, 0}, tri.centre);
    EXPECT_NEAR(20.0f / 9, tri.radius2, 1e-6f);  // (4/3)^2 + (2/3)^2 to the far corners
}

}  // namespace
