// The physics step, contacts and response, queries and effectors, against figures worked
// out by hand from the integration and response laws.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PhysTestSupport.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "game/RegisterInterfaces.h"
#include "physics/DynamicPhysObject.h"
#include "physics/ForceField.h"
#include "physics/IMap.h"
#include "physics/IShape.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "physics/SpringAndDamper.h"
#include "physics/WaterEffector.h"
#include "world/LocationFormat.h"

using namespace phystest;

namespace {

// Flat ground at height 0, water with its surface at waterLevel where x < 0 (when set).
class CFlatMap : public IMap {
public:
    // Defaults give dry ground at height 0; a test sets these fields before it hands the map to
    // the engine.
    float height = 0.0f;
    bool water = false;
    MapWater area{};

    SNameID GetGUID() override { return MakeGUID("CFlatMap"); }
    int GetObjectSize() override { return sizeof(*this); }
    // Two triangles cover the query box widened by 1 on each side, so the box's footprint lies
    // inside them. The box's z range is ignored: a query far above the ground also gets both faces
    // and the answer true.
    bool GetMapShape(const SMapBox& box, SMapShapeBuffer* buffer) override {
        buffer->iCount = 2;
        const D3DXVECTOR3 a(box.fMin[0] - 1, box.fMin[1] - 1, height), b(box.fMax[0] + 1, box.fMin[1] - 1, height),
            c(box.fMax[0] + 1, box.fMax[1] + 1, height), d(box.fMin[0] - 1, box.fMax[1] + 1, height);
        // Both faces run a, b, c and a, c, d, counter-clockwise seen from above, and share the
        // diagonal a-c, so the square has no gap.
        Set(buffer->aTriangles[0], a, b, c);
        Set(buffer->aTriangles[1], a, c, d);
        return true;
    }
    // Water counts only where it stands higher than the ground. With height 0 and level 5, x = -10
    // gives 5 with useWater and 0 without it; x = 10 gives 0 either way.
    float GetGroundHeight(const D3DXVECTOR3& p, bool useWater) override {
        return useWater && water && p.x < 0.0f && area.fLevel > height ? area.fLevel : height;
    }
    const MapWater* GetWaterAt(const D3DXVECTOR3& p, float* level) override {
        // On dry ground level stays unwritten, so a caller must test the pointer before reading
        // it. The height of p is not looked at: a point above the surface still gets the area, and
        // the caller compares the level itself.
        if (!water || p.x >= 0.0f) return nullptr;
        *level = area.fLevel;
        // The address of a member, valid as long as the map itself.
        return &area;
    }

private:
    static void Set(SCollisionTriangle& t, D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) {
        t.corner0 = a;
        t.corner1 = b;
        t.corner2 = c;
        UpdateCollisionTriangle(t);
    }
};

// Copies every contact its body is told about.
class CContactSink : public CRecordingSink {
public:
    // Held by value, so a test can read them after the step that reported them.
    std::vector<SPhysContact> contacts;
    // Runs parallel to contacts: sides[i] came with contacts[i].
    std::vector<int> sides;
    int water = 0;
    void OnContact(const SPhysContact* c, int side) override {
        contacts.push_back(*c);
        sides.push_back(side);
    }
    void OnWater(const D3DXVECTOR3&, IShape*, const MapWater*, float) override { ++water; }
};

// Records the sub-step times it is run with.
class CStepRecorder : public IEffector {
public:
    std::vector<float> steps;
    SNameID GetGUID() override { return MakeGUID("CStepRecorder"); }
    int GetObjectSize() override { return sizeof(*this); }
    // Appends one entry for each call, so after one frame the length of steps is the number of
    // sub-steps and the entries are their lengths.
    void Run(float dt, IPhysEngine*) override { steps.push_back(dt); }
};

// Gives each test its own engine. Tests that loop over cases call SetUp again to start from an
// empty world, which also destroys the bodies of the earlier pass; pointers to them must not be
// kept across that call.
class PhysEngine : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the interfaces are registered before any
    // engine is made.
    static void SetUpTestSuite() { RegisterGameInterfaces(); }
    void SetUp() override { engine = std::make_unique<CPhysEngine>(); }

    // The shape goes in first because the inertia is worked out from the shapes the body holds at
    // that moment. The body belongs to the engine; tests keep a plain pointer.
    CDynamicPhysObject* Ball(const D3DXVECTOR3& pos, float r = 1.0f, float mass = 1.0f) {
        auto* b = static_cast<CDynamicPhysObject*>(engine->CreatePhysObject(g_iSlot_IDynamicPhysObject));
        b->AddSphereShape(r, D3DXVECTOR3(0, 0, 0));
        b->CalcInertiaFromShapes(mass, 0.0f);
        Place(b, pos);
        return b;
    }
    // Takes half extents, while AddBoxShape wants full edge lengths, hence the doubling. A wall at
    // z = -5 with half height 5 spans -10 to 0, so its top face is at height 0.
    CStaticPhysObject* Wall(const D3DXVECTOR3& pos, const D3DXVECTOR3& half) {
        auto* b = static_cast<CStaticPhysObject*>(engine->CreatePhysObject(g_iSlot_IStaticPhysObject));
        b->AddBoxShape(half * 2.0f, Identity());
        Place(b, pos);
        return b;
    }
    // The transform stores the translation twice, in the matrix and in position, and both are
    // filled so that they agree. Tests also use this to move a body between two calls, without
    // passing through the points between.
    static void Place(IPhysObject* b, const D3DXVECTOR3& pos) {
        CTransform t;
        t.matrix = Translation(pos.x, pos.y, pos.z);
        t.position = pos;
        b->SetScaledTransform(t);
    }
    static void SetSurface(IPhysObject* b, float bounce, float friction, int mode) {
        SShapeMaterial m;
        m.Bounce = bounce;
        m.Friction = friction;
        m.CombineMode = mode;
        // Sets the first shape only, which is enough for the one-shape bodies of Ball and Wall; a
        // body without shapes must not be passed in.
        b->GetShapes()[0]->SetMaterial(m);
    }
    void RunFrames(int n, float dt) {
        for (int i = 0; i < n; ++i) engine->Run(dt);
    }

    // The landscape a test hands the engine; it outlives the engine, which keeps its address.
    CFlatMap map;
    std::unique_ptr<CPhysEngine> engine;
};

// ---- the step ----

TEST_F(PhysEngine, FreeFallFollowsSemiImplicitEuler) {
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 0), 1.0f, 3.0f);
    RunFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(-294.0f, b->velocity.z, 1e-3f);  // whatever the mass
    // Velocity is updated before position, so step k moves the body by k * 294 / 3600. The sum of
    // 1 to 60 is 1830, which gives 149.45; updating position first would give 1770 / 3600 * 294 =
    // 144.55.
    EXPECT_NEAR(-149.45f, b->pose.position.z, 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, b->pose.position.x);
}

// A frame of 0.05 s becomes two steps of 0.025 s rather than three shorter ones. At three steps of
// 1/30 s the simulated time stops at 0.1 s, so a frame of 0.5 s loses the other 0.4 s.
TEST_F(PhysEngine, FramesSplitIntoAtMostThreeSubSteps) {
    const struct {
        float frame;
        size_t count;
        float step;
    } cases[] = {{0.02f, 1, 0.02f}, {0.04f, 2, 0.02f}, {0.05f, 2, 0.025f}, {0.1f, 3, 1.0f / 30}, {0.5f, 3, 1.0f / 30}};
    for (const auto& c : cases) {
        auto* recorder = new CStepRecorder;
        engine->effectors.AddTail(recorder);
        engine->Run(c.frame);
        ASSERT_EQ(c.count, recorder->steps.size()) << c.frame;
        for (float s : recorder->steps) EXPECT_NEAR(c.step, s, 1e-7f) << c.frame;
        // Taken out again before the next case, so that each frame is counted by its own recorder.
        EXPECT_TRUE(engine->DeleteEffector(recorder));
    }
}

// The balls stand 100 units apart, so no contact disturbs the velocities.
TEST_F(PhysEngine, GravityFlagScaleAndDamping) {
    CDynamicPhysObject* plain = Ball(D3DXVECTOR3(0, 0, 0));
    CDynamicPhysObject* weightless = Ball(D3DXVECTOR3(100, 0, 0));
    weightless->SetFlags(PHYS_FLAG_NO_GRAVITY);
    CDynamicPhysObject* heavy = Ball(D3DXVECTOR3(200, 0, 0));
    heavy->SetGravityScale(2.0f);
    CDynamicPhysObject* damped = Ball(D3DXVECTOR3(300, 0, 0));
    damped->SetFlags(PHYS_FLAG_NO_GRAVITY);
    damped->SetLinearDamping(1.0f);
    damped->SetVelocity(D3DXVECTOR3(10, 0, 0));
    engine->Run(0.02f);
    EXPECT_NEAR(-294.0f * 0.02f, plain->velocity.z, 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, weightless->velocity.z);
    EXPECT_NEAR(-2 * 294.0f * 0.02f, heavy->velocity.z, 1e-4f);
    engine->Run(0.05f);  // two sub-steps of 0.025 s
    // Damping 1 halves the speed each second. The two frames add up to 0.07 s, giving 10 * 2^-0.07
    // = 9.526; the decay is exponential, so the split into sub-steps does not change the result.
    EXPECT_NEAR(10.0f * std::pow(2.0f, -0.07f), damped->velocity.x, 1e-4f);
}

TEST_F(PhysEngine, RestingBodySleepsAndForceWakesIt) {
    Wall(D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(20, 20, 5));
    // Radius 1 at height 0.95 overlaps the wall's top face by 0.05, so there is a contact in the
    // first step.
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 0.95f));
    SetSurface(b, 0.0f, 0.3f, 0);
    CRecordingSink sink;
    b->SetEventSink(&sink);
    engine->Run(1.0f / 60);
    EXPECT_TRUE(b->IsDeActivated());
    EXPECT_FALSE(engine->activeBodies.Contains(b));
    // The sink hears -1 when the body falls asleep and 1 when it wakes.
    ASSERT_EQ(std::vector<int>{-1}, sink.events);
    const float z = b->pose.position.z;
    engine->Run(1.0f / 60);
    EXPECT_FLOAT_EQ(z, b->pose.position.z);  // asleep: no gravity, no motion
    // Waking happens inside AddForce: the checks below pass without another Run.
    b->AddForce(D3DXVECTOR3(0, 0, 1000), FORCE_MODE_FORCE);
    EXPECT_FALSE(b->IsDeActivated());
    EXPECT_TRUE(engine->activeBodies.Contains(b));
    EXPECT_EQ((std::vector<int>{-1, 1}), sink.events);
    int bodies, movable, kinematic, effectors, awake;
    // Bodies counts the engine's own two as well, so an otherwise empty world already reports 2.
    engine->GetStat(&bodies, &movable, &kinematic, &effectors, &awake);
    EXPECT_EQ(4, bodies);  // landscape, probe, wall, ball
    EXPECT_EQ(1, movable);
    EXPECT_EQ(1, awake);
    EXPECT_EQ(1, effectors);  // the water effector
}

// Each Run here is 0.02 s, which is one sub-step, so the effect of a single skipped sub-step can
// be seen after each call.
TEST_F(PhysEngine, NaNStateIsRepairedAndSkipsOneSubStep) {
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(5, 0, 0));
    // Written straight into the fields, so the NaN is there when the step begins.
    b->velocity = D3DXVECTOR3(NAN, 0, 0);
    b->angularMomentum = D3DXVECTOR3(0, NAN, 0);
    engine->Run(0.02f);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), b->velocity);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), b->angularMomentum);
    // Position is untouched and z is still 0: the broken velocity was not integrated, and gravity
    // was left out for that sub-step too.
    EXPECT_FLOAT_EQ(5.0f, b->pose.position.x);
    EXPECT_FLOAT_EQ(0.0f, b->pose.position.z);
    b->pose.position.y = NAN;
    engine->Run(0.02f);
    // The whole vector is reset, not just the broken y, so the x of 5 is lost as well.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), b->pose.position);  // back to the origin
    engine->Run(0.02f);
    EXPECT_LT(b->velocity.z, 0.0f);  // clean again: falls
}

TEST_F(PhysEngine, KinematicBodyReachesItsTargetInOneSecond) {
    CStaticPhysObject* k = Wall(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    k->SetKinematic(true);
    // Rows are the turned axes: x goes to (0, 1, 0) and y to (-1, 0, 0). The last row is the
    // position (10, 0, 5).
    D3DXMATRIX target = Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 5, 1});  // a quarter turn about z
    k->SetTarget(target, 1.0f);
    RunFrames(60, 1.0f / 60);
    ExpectVecNear(D3DXVECTOR3(10, 0, 5), k->pose.position, 1e-3f);
    ExpectBlockNear(target, k->pose.matrix, 1e-4f);
    // Arrival clears the velocity; a leftover would carry the body past its target during the ten
    // further frames below.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), k->velocity);
    RunFrames(10, 1.0f / 60);
    ExpectVecNear(D3DXVECTOR3(10, 0, 5), k->pose.position, 1e-3f);
    int kinematic;
    engine->GetStat(nullptr, nullptr, &kinematic, nullptr, nullptr);
    EXPECT_EQ(1, kinematic);
}

// The sub-step count grows with the distance moved, measured in units of 0.3 r. Speed 30 over 1/30
// s moves 1, which is 3.3 units and gives 3; speed 3000 moves 100, about 333 units, and is held at
// 30.
TEST_F(PhysEngine, SweptSubStepsStopAFastBodyAtAThinWall) {
    EXPECT_EQ(3, SweptSubSteps(1.0f, 30.0f, 1.0f / 30));
    EXPECT_EQ(0, SweptSubSteps(1.0f, 5.0f, 1.0f / 30));  // moves less than 0.3 r
    EXPECT_EQ(30, SweptSubSteps(1.0f, 3000.0f, 1.0f / 30));
    // The quotient here is far too large for an int, yet the result must still be the cap.
    EXPECT_EQ(30, SweptSubSteps(1.0f, 1.0e30f, 1.0f / 30));  // a damaged replay's speed
    for (bool swept : {false, true}) {
        // A fresh world for each pass, so the ball of the first pass is gone.
        SetUp();
        // The wall spans x = 2.15 to 2.25. At speed 150 the ball moves 5 in this frame, so a
        // single step ends with the ball spanning 4 to 6, wholly beyond the wall, and no overlap
        // is ever seen.
        Wall(D3DXVECTOR3(2.2f, 0, 0), D3DXVECTOR3(0.05f, 5, 5));
        CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 0));
        b->SetFlags(PHYS_FLAG_NO_GRAVITY);
        if (swept) b->SetFlags(PHYS_FLAG_SWEPT);
        b->SetVelocity(D3DXVECTOR3(150, 0, 0));
        engine->Run(1.0f / 30);
        if (swept) EXPECT_LT(b->pose.position.x, 2.2f);
        else EXPECT_GT(b->pose.position.x, 2.2f);  // tunnels through in one sub-step
    }
}

// Deletes its body through the engine at the first contact it is told about.
class CDeletingSink : public CRecordingSink {
public:
    // The test must set engine and body before it attaches the sink; with body null the sink only
    // counts.
    CPhysEngine* engine = nullptr;
    IPhysObject* body = nullptr;
    int contacts = 0;
    void OnContact(const SPhysContact*, int) override {
        ++contacts;
        if (IPhysObject* doomed = body) {
            // Cleared before the delete, so a further contact, even one reported from inside the
            // delete, cannot delete the same body twice.
            body = nullptr;
            engine->DeletePhysObject(doomed);
        }
    }
};

TEST_F(PhysEngine, BodyDeletedByASinkDuringASweptStepIsNeverUsedAgain) {
    // Two fast swept balls hit the wall in the same frame; the first one's sink deletes it
    // inside its swept step, while the step's walk still lists it.
    Wall(D3DXVECTOR3(2.2f, 0, 0), D3DXVECTOR3(0.05f, 5, 5));
    CDynamicPhysObject* doomed = Ball(D3DXVECTOR3(0, 0, 0));
    // Three units to the side: the two balls of radius 1 do not touch each other, but both meet
    // the wall, which reaches from y = -5 to 5.
    CDynamicPhysObject* other = Ball(D3DXVECTOR3(0, 3, 0));
    CDeletingSink sink;
    sink.engine = engine.get();
    sink.body = doomed;
    doomed->SetEventSink(&sink);
    for (CDynamicPhysObject* b : {doomed, other}) {
        b->SetFlags(PHYS_FLAG_NO_GRAVITY | PHYS_FLAG_SWEPT);
        b->SetVelocity(D3DXVECTOR3(150, 0, 0));
    }
    int before;
    engine->GetStat(&before, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 5; ++i) engine->Run(1.0f / 30);
    int after;
    engine->GetStat(&after, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(before - 1, after);
    // A second call would mean that the engine still reported contacts for the deleted body.
    EXPECT_EQ(1, sink.contacts);
    EXPECT_LT(other->pose.position.x, 2.2f);  // the other ball still stops at the wall
}

TEST_F(PhysEngine, DeleteAndPurge) {
    CPhysEngine other;
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 0));
    // An engine refuses a body it did not create, and a null pointer, with false; the body stays
    // usable, as the successful delete below shows.
    EXPECT_FALSE(other.DeletePhysObject(b));
    EXPECT_FALSE(engine->DeletePhysObject(nullptr));
    EXPECT_TRUE(engine->DeletePhysObject(b));
    EXPECT_EQ(nullptr, engine->CreatePhysObject(-1));
    EXPECT_EQ(nullptr, engine->CreatePhysObject(g_iSlot_IPhysEngine));  // not a body
    // Purge also removes what a new engine brings along, its landscape and probe bodies and its
    // water effector, so both counts drop to 0.
    engine->Purge();
    int bodies, effectors;
    engine->GetStat(&bodies, nullptr, nullptr, &effectors, nullptr);
    EXPECT_EQ(0, bodies);
    EXPECT_EQ(0, effectors);
}

// ---- contacts and response ----

TEST_F(PhysEngine, SphereSphereContactGeometry) {
    CDynamicPhysObject* a = Ball(D3DXVECTOR3(0, 0, 0));
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(1.5f, 0, 0));
    SPhysContactBuffer buffer;
    ASSERT_TRUE(engine->DetectObjectContacts(a, buffer));
    ASSERT_EQ(1, buffer.GetCount());
    EXPECT_NEAR(0.5f, buffer[0].depth, 1e-6f);
    ExpectVecNear(D3DXVECTOR3(1, 0, 0), buffer[0].point);
    ExpectVecNear(D3DXVECTOR3(-1, 0, 0), buffer[0].normal);
    EXPECT_EQ(a, buffer[0].bodyA);
    EXPECT_EQ(b, buffer[0].bodyB);
    // Filters: the same non-zero group, or masks without a common bit.
    a->SetCollisionGroup(3);
    b->SetCollisionGroup(3);
    EXPECT_FALSE(engine->DetectObjectContacts(a, buffer));
    // Putting b back in group 0 switches the group filter off, so the refusal below comes from the
    // masks alone: 2 & 4 is 0.
    b->SetCollisionGroup(0);
    a->SetCollisionMask(2);
    b->SetCollisionMask(4);
    EXPECT_FALSE(engine->DetectObjectContacts(a, buffer));
}

// In both cases the ball's bounce is 1. Mode 2 with a wall of 1 returns the full speed, 10 to -10;
// mode 0 with a wall of 0 leaves none, so one elastic side is not enough there.
TEST_F(PhysEngine, RestitutionAgainstAStaticWall) {
    const struct {
        float wallBounce;
        int mode;
        float vx;
    } cases[] = {{1.0f, 2, -10.0f}, {0.0f, 0, 0.0f}};
    for (const auto& c : cases) {
        SetUp();
        // The near face is at 1.95 - 1 = 0.95, so the ball overlaps it by 0.05 before the step
        // starts.
        CStaticPhysObject* wall = Wall(D3DXVECTOR3(1.95f, 0, 0), D3DXVECTOR3(1, 5, 5));
        SetSurface(wall, c.wallBounce, 0.0f, c.mode);
        CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 0));
        SetSurface(b, 1.0f, 0.0f, c.mode);
        b->SetFlags(PHYS_FLAG_NO_GRAVITY);
        b->SetVelocity(D3DXVECTOR3(10, 0, 0));
        engine->Run(1.0f / 60);
        EXPECT_NEAR(c.vx, b->velocity.x, 1e-4f) << c.mode;
    }
}

TEST_F(PhysEngine, FrictionNeverExceedsMuTimesTheNormalImpulse) {
    Wall(D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(50, 50, 5));
    const float speeds[] = {1.0f, 40.0f};
    for (float vx : speeds) {
        CDynamicPhysObject* b = Ball(D3DXVECTOR3(vx * 0.1f, 0, 0.9f));
        // Mode 3 takes the larger friction of the pair and the wall keeps its default, so the
        // bound below holds only while that default is not above 0.5.
        SetSurface(b, 0.0f, 0.5f, 3);
        CContactSink sink;
        b->SetEventSink(&sink);
        b->SetVelocity(D3DXVECTOR3(vx, 0, -3));
        engine->Run(1.0f / 60);
        ASSERT_FALSE(sink.contacts.empty());
        const SPhysContact& c = sink.contacts[0];
        const float mu = 0.5f;  // the larger friction, mode 3
        EXPECT_GT(c.normalImpulse, 0.0f);
        EXPECT_LE(std::fabs(c.frictionImpulse), mu * c.normalImpulse + 1e-4f);
        // The friction impulse is signed and opposes the sliding, which is why the bound above
        // uses its absolute value.
        EXPECT_LE(c.frictionImpulse, 0.0f);
        EXPECT_GT(b->velocity.x, -1e-4f);  // never reverses the sliding direction
        // The sink dies at the end of this pass, so the body that points to it has to go first. It
        // also keeps the next ball from meeting this one.
        engine->DeletePhysObject(b);
    }
}

TEST_F(PhysEngine, SensorContactsCarryNoImpulseFromOlderContacts) {
    Wall(D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(20, 20, 5));
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 0.9f));
    // Without this the ball could fall asleep after the first step and report no contact in the
    // second.
    b->ClearFlags(PHYS_FLAG_MAY_SLEEP);
    CContactSink sink;
    b->SetEventSink(&sink);
    b->SetVelocity(D3DXVECTOR3(0, 0, -5));
    // The first step runs with a normal response, so non-zero impulses exist that a reused contact
    // could carry into the sensor step.
    engine->Run(1.0f / 60);
    ASSERT_FALSE(sink.contacts.empty());
    EXPECT_GT(sink.contacts[0].normalImpulse, 0.0f);
    sink.contacts.clear();
    b->SetFlags(PHYS_FLAG_SENSOR);
    b->SetVelocity(D3DXVECTOR3(0, 0, -5));
    const D3DXVECTOR3 before = b->velocity;
    engine->Run(1.0f / 60);
    ASSERT_FALSE(sink.contacts.empty());
    for (const SPhysContact& c : sink.contacts) {
        EXPECT_EQ(0.0f, c.normalImpulse);
        EXPECT_EQ(0.0f, c.frictionImpulse);
        EXPECT_EQ(0.0f, c.energyA);
        EXPECT_EQ(0.0f, c.energyB);
    }
    // Gravity alone changes the speed: -5 - 294 / 60 = -9.9. The contact is reported but does not
    // stop the ball.
    EXPECT_NEAR(before.z - 294.0f / 60, b->velocity.z, 1e-3f);  // no response
}

// The ball should rest with its centre one radius above the ground, at height 1. The wide
// tolerance leaves room for the depth it settles at; falling asleep within two seconds is the
// stricter check.
TEST_F(PhysEngine, BallSettlesOnTheLandscape) {
    engine->SetMap(&map);
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 3));
    RunFrames(120, 1.0f / 60);
    EXPECT_NEAR(1.0f, b->pose.position.z, 0.5f);
    EXPECT_TRUE(b->IsDeActivated());
}

// ---- queries ----

TEST_F(PhysEngine, QueriesOfAnEmptyWorld) {
    CNearestObjects list;
    EXPECT_TRUE(engine->GetNearestObjects(list, D3DXVECTOR3(0, 0, 0), 10.0f, false, -1));
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ(engine->landscapeBody, list[0]);
    D3DXVECTOR3 hit;
    EXPECT_FALSE(engine->RayCollisionFirst(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 5.0f, &hit, nullptr, nullptr,
                                           nullptr, -1, -1, 0));
    // A miss still writes hit: the far end of the ray, origin + 5 * direction. The return value is
    // what tells hit from miss.
    ExpectVecNear(D3DXVECTOR3(5, 0, 0), hit);
}

TEST_F(PhysEngine, ThinRayAndProbeTests) {
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(5, 0.5f, 0));
    D3DXVECTOR3 hit, normal;
    IShape* shape = nullptr;
    ASSERT_TRUE(engine->RayCollisionFirst(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 10.0f, &hit, &normal, &shape,
                                          nullptr, -1, -1, 0));
    // The hit on a sphere is the point of the ray nearest to its centre, not where the ray enters
    // the surface, which would be x = 5 - sqrt(0.75) = 4.13.
    ExpectVecNear(D3DXVECTOR3(5, 0, 0), hit);
    // The normal runs from the sphere's centre (5, 0.5, 0) back to the ray's origin; its length
    // before scaling is sqrt(25 + 0.25).
    D3DXVECTOR3 expected = D3DXVECTOR3(-5, -0.5f, 0) / std::sqrt(25.25f);
    ExpectVecNear(expected, normal);
    EXPECT_EQ(b->GetShapes()[0], shape);
    // The centres are 1.5 apart and the radii add up to 2, so the spheres overlap. The two calls
    // after this one change one filter each.
    EXPECT_TRUE(engine->TestSphere(D3DXVECTOR3(5, 2, 0), 1.0f, 0, nullptr, nullptr, -1, 0, -1));
    EXPECT_FALSE(engine->TestSphere(D3DXVECTOR3(5, 2, 0), 1.0f, 1, nullptr, nullptr, -1, 0, -1));  // static only
    EXPECT_FALSE(engine->TestSphere(D3DXVECTOR3(5, 2, 0), 1.0f, 0, b, nullptr, -1, 0, -1));        // ignored
    // The capsule's axis passes the ball's centre at the same distance of 1.5.
    EXPECT_TRUE(engine->TestCapsule(D3DXVECTOR3(3, 2, 0), D3DXVECTOR3(7, 2, 0), 1.0f, 0, nullptr, nullptr, -1, 0, -1));
}

// The force is 14406 * (2 / h)^2, where 2 is the fourth argument. Close to the ground it stops
// growing: height 3 gives 14406 / 25 = 576.24, the value for h = 10, instead of 6402.7.
TEST_F(PhysEngine, LevityLawOverFlatGround) {
    engine->SetMap(&map);
    const struct {
        float height, expected;
    } cases[] = {{30.0f, 14406.0f * (2.0f / 30) * (2.0f / 30)}, {3.0f, 14406.0f / 25}};
    for (const auto& c : cases) {
        D3DXVECTOR3 force;
        // Starts at -1, a value the flat map does not return, so the check below proves it was
        // written.
        float ground = -1;
        engine->GetLevityForce(&force, D3DXVECTOR3(0, 0, c.height), nullptr, 2.0f, &ground);
        EXPECT_NEAR(c.expected, force.z, 0.01f) << c.height;
        EXPECT_FLOAT_EQ(0.0f, ground);
    }
    EXPECT_NEAR(64.03f, cases[0].expected, 0.01f);
}

TEST_F(PhysEngine, ForceSphereFollowsItsProfile) {
    CDynamicPhysObject* near = Ball(D3DXVECTOR3(15, 0, 0));
    CDynamicPhysObject* far = Ball(D3DXVECTOR3(0, 25, 0));
    engine->Run(0.0f);  // files the bodies in a grid laid out over them
    near->force = far->force = D3DXVECTOR3(0, 0, 0);
    engine->ForceSphere(D3DXVECTOR3(0, 0, 0), 10.0f, 20.0f, 100.0f, FORCE_MODE_FORCE, 2);
    // At distance 15 the linear fade from 10 to 20 is half way, so 100 * 0.5 = 50 pushes outward
    // along x. The other ball, at 25, is beyond the outer radius.
    ExpectVecNear(D3DXVECTOR3(50, 0, 0), near->force, 1e-3f);
    ExpectVecNear(D3DXVECTOR3(0, 0, 0), far->force);
    // Profile 0 is constant, 1 cuts off at the inner radius and 2 fades linearly. Profiles 3 and 4
    // fall with 1/d and 1/d^2, shifted and scaled to give 1 at the inner radius and 0 at the
    // outer: at 15 they give 0.333 and 0.259. An unknown profile such as 7 gives 0.
    const struct {
        int profile;
        float d, expected;
    } cases[] = {{0, 99, 1}, {1, 10, 1}, {1, 10.1f, 0}, {2, 5, 1}, {2, 15, 0.5f}, {2, 25, 0},
                 {3, 15, 10 * (20.0f / 15 - 1) / 10}, {4, 15, 100 * (400.0f / 225 - 1) / 300}, {3, 0.5f, 0}, {7, 1, 0}};
    // The profile 3 case at d = 0.5 runs with inner radius 0, where the law must give 0; all
    // others use 10.
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, ForceProfile(c.profile, c.d, c.profile == 3 && c.d < 1 ? 0.0f : 10.0f, 20.0f), 1e-5f)
            << c.profile << " at " << c.d;
}

// ---- effectors ----

TEST_F(PhysEngine, SpringPullsWithItsRelativeStretch) {
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(1, 0, 0));
    auto* spring = static_cast<CSpringAndDamper*>(engine->CreateEffector(g_iSlot_ISpringAndDamper));
    ASSERT_NE(nullptr, spring);
    // The anchors are world points at the moment of Init, and their distance becomes the rest
    // length: from (1, 0, 0) to the origin is 1.
    spring->Init(b, D3DXVECTOR3(1, 0, 0), nullptr, D3DXVECTOR3(0, 0, 0), 10.0f, 0.0f, false, false);
    EXPECT_FLOAT_EQ(1.0f, spring->restLength);
    Place(b, D3DXVECTOR3(2, 0, 0));
    b->force = D3DXVECTOR3(0, 0, 0);
    // Called directly instead of through the engine's step, so gravity and integration do not mix
    // into the force.
    spring->Run(0.0f, engine.get());
    // Stretch is relative to the rest length: (2 - 1) / 1 = 1, times the stiffness 10, pulling
    // back towards the origin.
    ExpectVecNear(D3DXVECTOR3(-10, 0, 0), b->force, 1e-4f);
    Place(b, D3DXVECTOR3(0.5f, 0, 0));  // slack rope
    b->force = D3DXVECTOR3(0, 0, 0);
    spring->Run(0.0f, engine.get());
    ExpectVecNear(D3DXVECTOR3(0, 0, 0), b->force);
    // A zero rest length has no stretch to measure: no force, never NaN.
    spring->Init(b, D3DXVECTOR3(0.5f, 0, 0), nullptr, D3DXVECTOR3(0.5f, 0, 0), 10.0f, 1.0f, true, false);
    Place(b, D3DXVECTOR3(3, 0, 0));
    b->SetVelocity(D3DXVECTOR3(1, 0, 0));
    b->force = D3DXVECTOR3(0, 0, 0);
    spring->Run(0.0f, engine.get());
    EXPECT_TRUE(Vec3IsFinite(b->force));
    EXPECT_FLOAT_EQ(0.0f, b->force.y);
}

TEST_F(PhysEngine, LevityEngineLiftsByTheInverseSquare) {
    engine->SetMap(&map);
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(0, 0, 0.5f), 0.25f, 2.0f);
    auto* levity = static_cast<CLevityEngine*>(engine->CreateEffector(g_iSlot_ILevityEngine));
    ASSERT_NE(nullptr, levity);
    levity->Init(b, D3DXVECTOR3(0, 0, 0), 1.0f, 0.0f, 30.0f);
    b->force = D3DXVECTOR3(0, 0, 0);
    levity->Run(1.0f / 60, engine.get());
    // The same 14406 / 25 as in LevityLawOverFlatGround for a height near the ground.
    EXPECT_NEAR(576.24f, levity->liftCoefficient, 0.01f);
    // lift k m up, minus a quarter of the weight
    EXPECT_NEAR(576.24f * 2 - 0.25f * 2 * 294, b->force.z, 0.05f);
    ExpectVecNear(D3DXVECTOR3(0, 0, 1), levity->liftDirection);
}

TEST_F(PhysEngine, ForceFieldsPushTheirBodies) {
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(5, 0, 0));
    auto* sphere = static_cast<CForceField*>(engine->CreateEffector(g_iSlot_ISphereForce));
    ASSERT_NE(nullptr, sphere);
    sphere->SetForceMode(FORCE_MODE_FORCE);
    b->force = D3DXVECTOR3(0, 0, 0);
    sphere->Run(0.01f, engine.get());
    ExpectVecNear(D3DXVECTOR3(1, 0, 0), b->force);  // full power outward inside inner 10
    D3DXVECTOR3 f;
    ASSERT_TRUE(sphere->GetForceAt(0, D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(0, 0, 0), f));
    // Profile 4 between inner radius 10 and outer 1000: 100 * (1e6 / 1e4 - 1) / (1e6 - 100), about
    // 0.0099. Just past the outer radius, at 1001, the call returns false.
    EXPECT_NEAR(100.0f * (1e6f - 1e4f) / (1e4f * (1e6f - 100.0f)), f.x, 1e-5f);
    EXPECT_FALSE(sphere->GetForceAt(0, D3DXVECTOR3(1001, 0, 0), D3DXVECTOR3(0, 0, 0), f));
    auto* box = static_cast<CForceField*>(engine->CreateEffector(g_iSlot_IBoxForce));
    ASSERT_NE(nullptr, box);
    // The same linear fade on all three axes. At (5, 0, 0) the x share is (5.5 - 5) / 1 = 0.5,
    // while the other two sit at the centre with 1, so the product is 0.5.
    box->SetProfile1(2, 4.5f, 5.5f);
    box->SetProfile2(2, 4.5f, 5.5f);
    box->SetProfile3(2, 4.5f, 5.5f);
    ASSERT_TRUE(box->GetForceAt(0, D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(0, 0, 0), f));
    ExpectVecNear(D3DXVECTOR3(0, 0.5f, 0), f);  // along Y1 only, half way through the fade
    // Time profile (1, 5, 0): acts only during the first 5 s; the timer runs while off.
    sphere->SetTimeProfile(1, 5.0f, 0.0f);
    sphere->TurnOff();
    for (int i = 0; i < 6; ++i) sphere->Run(1.0f, engine.get());
    sphere->TurnOn();
    // Six seconds passed while the field was off, but TurnOn starts the timer again from 0.
    EXPECT_FLOAT_EQ(0.0f, sphere->timer);
    // Past the 5 s during which the profile acts, so Run must add nothing.
    sphere->timer = 5.5f;
    b->force = D3DXVECTOR3(0, 0, 0);
    sphere->Run(0.01f, engine.get());
    ExpectVecNear(D3DXVECTOR3(0, 0, 0), b->force);
}

TEST_F(PhysEngine, WaterVolumes) {
    SBuoyancySample s;
    SubmergedSphere(1.0f, 2.0f, s);
    // Centre two radii deep, so the whole sphere counts: 4/3 * pi.
    EXPECT_NEAR(4.1887903f, s.volume, 1e-5f);
    SubmergedSphere(1.0f, 0.0f, s);  // half
    EXPECT_NEAR(0.5f, s.fraction, 1e-5f);
    // The unit box spans z = -0.75 to 0.25, so 0.75 of it is under the surface at 0, and the
    // centre of that part is at -0.375.
    ASSERT_TRUE(SubmergedBox(Translation(0, 0, -0.25f), D3DXVECTOR3(1, 1, 1), 0.0f, s));
    EXPECT_NEAR(0.75f, s.volume, 1e-5f);
    EXPECT_NEAR(0.75f, s.fraction, 1e-5f);
    ExpectVecNear(D3DXVECTOR3(0, 0, -0.375f), s.point, 1e-5f);
    // Spans z = -6.5 to -3.5, wholly under water: the volume is 1 * 2 * 3 and the point is the
    // box's own centre.
    ASSERT_TRUE(SubmergedBox(Translation(0, 0, -5), D3DXVECTOR3(1, 2, 3), 0.0f, s));
    EXPECT_NEAR(6.0f, s.volume, 1e-4f);
    ExpectVecNear(D3DXVECTOR3(0, 0, -5), s.point, 1e-4f);
    EXPECT_FALSE(SubmergedBox(Translation(0, 0, 5), D3DXVECTOR3(1, 1, 1), 0.0f, s));
}

TEST_F(PhysEngine, WaterBuoysASubmergedSphereAndReportsTheSplash) {
    // The bed lies far below, so only the water acts on the balls.
    map.height = -50.0f;
    map.water = true;
    map.area.fLevel = 0.0f;
    engine->SetMap(&map);
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(-10, 0, -2), 1.0f, 10.0f);
    CContactSink sink;
    b->SetEventSink(&sink);
    b->force = D3DXVECTOR3(0, 0, 0);
    engine->waterEffector->Run(0.01f, engine.get());
    // The lift is 0.1 * volume * 294 = 123.15. The ball's mass of 10 does not enter, and being at
    // rest it adds no drag to the figure.
    EXPECT_NEAR(0.1f * 4.1887903f * 294, b->force.z, 1e-2f);
    CDynamicPhysObject* diver = Ball(D3DXVECTOR3(-20, 0, 0.5f), 1.0f, 10.0f);
    diver->SetEventSink(&sink);
    diver->SetVelocity(D3DXVECTOR3(0, 0, -6));
    engine->waterEffector->Run(0.01f, engine.get());
    // Both balls share the sink and the effector ran twice, so 1 means that the resting submerged
    // ball reported no splash in either run; the diver breaking the surface at speed 6 did.
    EXPECT_EQ(1, sink.water);
}

// Deletes its body through the engine at its first splash (a glider lost in the lake).
class CDrowningSink : public CRecordingSink {
public:
    CPhysEngine* engine = nullptr;
    IPhysObject* body = nullptr;
    int splashes = 0;
    void OnWater(const D3DXVECTOR3&, IShape*, const MapWater*, float) override {
        ++splashes;
        if (IPhysObject* doomed = body) {
            // Cleared first for the same reason as in CDeletingSink: one delete per body, whatever
            // is reported afterwards.
            body = nullptr;
            engine->DeletePhysObject(doomed);
        }
    }
};

TEST_F(PhysEngine, BodyDeletedByItsSplashLeavesTheWaterWalkWhole) {
    // Three divers in one step; each sink deletes its own body at its splash. The walk over
    // the awake bodies read a deleted body's list link and crashed the race.
    map.height = -50.0f;
    map.water = true;
    map.area.fLevel = 0.0f;
    engine->SetMap(&map);
    CDrowningSink sinks[3];
    for (int i = 0; i < 3; ++i) {
        // Five units apart, so the divers do not touch, and all at x < 0, where the water is.
        CDynamicPhysObject* diver = Ball(D3DXVECTOR3(-20.0f - 5.0f * i, 0, 0.5f), 1.0f, 10.0f);
        diver->SetVelocity(D3DXVECTOR3(0, 0, -6));
        sinks[i].engine = engine.get();
        sinks[i].body = diver;
        diver->SetEventSink(&sinks[i]);
    }
    int before = 0, after = 0;
    engine->GetStat(&before, nullptr, nullptr, nullptr, nullptr);
    engine->waterEffector->Run(0.01f, engine.get());
    engine->GetStat(&after, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(before - 3, after);
    // Exactly one splash each: the walk neither stopped at a deletion nor skipped the body that
    // followed it.
    for (const CDrowningSink& sink : sinks) EXPECT_EQ(1, sink.splashes);
    engine->waterEffector->Run(0.01f, engine.get());  // and the next step finds none of them
    for (const CDrowningSink& sink : sinks) EXPECT_EQ(1, sink.splashes);
}

TEST_F(PhysEngine, SphereOnTheBedOfShallowWaterTouchesAtItsCentre) {
    // Ground at 0, water at 5 where x < 0. The contact point lies where the segment from the
    // lowest point to the centre crosses the ground with water: under water the centre is
    // already below that surface.
    map.water = true;
    map.area.fLevel = 5.0f;
    engine->SetMap(&map);
    for (float x : {-10.0f, 10.0f}) {
        // The lowest point is at -0.5, below the ground at 0, so the sphere touches on both sides
        // of the shore.
        const D3DXVECTOR3 c(x, 0, 0.5f);
        D3DXVECTOR3 n, p;
        ASSERT_TRUE(engine->CollideSphereMap(&n, &p, c, 1.0f));
        ExpectVecNear(D3DXVECTOR3(0, 0, 1), n);
        ExpectVecNear(x < 0.0f ? c : D3DXVECTOR3(x, 0, 0), p);
    }
}

// ---- mended faults of the bodies ----

TEST_F(PhysEngine, ZeroScalePlacementIsRefused) {
    CDynamicPhysObject* b = Ball(D3DXVECTOR3(1, 2, 3));
    CTransform flat;
    // The first row is zero, so the x axis has no length and scaling it to unit length would
    // divide by zero. The translation of 7 would show if part of the placement were applied.
    flat.matrix = Rows({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 7, 7, 1});
    flat.position = D3DXVECTOR3(7, 7, 7);
    b->SetScaledTransform(flat);
    b->MoveTo(flat.matrix, 1.0f);
    ExpectVecNear(D3DXVECTOR3(1, 2, 3), b->pose.position);
    EXPECT_FLOAT_EQ(1.0f, b->GetScale());
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(static_cast<const float*>(b->pose.matrix)[i]));
}

// A zero tensor has no inverse. The impulse applied off centre would give an angular momentum of
// (1, 0, 0) x (0, 10, 0) = (0, 0, 10), but the angular velocity must stay zero.
TEST_F(PhysEngine, SingularInertiaGivesNoRotationNeverNaN) {
    auto* b = static_cast<CDynamicPhysObject*>(engine->CreatePhysObject(g_iSlot_IDynamicPhysObject));
    b->AddPointShape(D3DXVECTOR3(0, 0, 0));
    D3DXMATRIX zero = Diagonal(0, 0, 0);
    b->SetInertiaTensor(zero);
    b->AddForcePos(D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(1, 0, 0), FORCE_MODE_IMPULSE);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), b->angularVelocity);
    // The linear part still acts in full: impulse 10 on a body whose mass was left at its default
    // gives speed 10.
    EXPECT_FLOAT_EQ(10.0f, b->velocity.y);
}

}  // namespace
