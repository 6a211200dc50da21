// Rigid bodies: placement forms, forces, impulses, inertia and the shape factory. Figures
// are worked out by hand from the body formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <limits>

#include "PhysTestSupport.h"
#include "engine/InterfaceRegistry.h"
#include "engine/LogCapture.h"
#include "game/RegisterInterfaces.h"
#include "graphics/PhysShapeModel.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/DynamicPhysObject.h"
#include "physics/SphereShape.h"
#include "physics/StaticPhysObject.h"

using namespace phystest;

namespace {

// NaN fails every ordered comparison, so a plain check such as "value < 0" lets it through, while
// infinity passes "value > 0". The tests below feed both to setters that have to refuse them.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The game form of the identity orientation: x negated, y and z exchanged.
const D3DXMATRIX kS = Rows({-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1});

// The wrapped matrix has no fixed meaning until a setter reads it. SetTransform converts it
// through S, while SetScaledTransform divides out the scale and transposes. An unturned matrix
// therefore gives pose identity through SetScaledTransform but S through SetTransform.
CTransform GameTransform(const D3DXMATRIX& m) {
    CTransform t;
    t.SetMatrix(m, true);
    return t;
}

// The other tests lean on these defaults: mass 1, identity tensor and pose, and an angular damping
// of 0.05 that a refused setter call has to leave in place.
TEST(Bodies, NewBodiesStartWithTheirDefaults) {
    CDynamicPhysObject dyn;
    EXPECT_EQ(1.0f, dyn.GetMass());
    EXPECT_EQ(0.05f, dyn.GetAngularDamping());
    EXPECT_EQ(0.0f, dyn.GetLinearDamping());
    ExpectMatrixNear(Identity(), dyn.GetInertiaTensor(), 0.0f);
    ExpectMatrixNear(Identity(), dyn.GetWorldInvInertia(), 0.0f);
    EXPECT_EQ(8, dyn.flags);
    // -1 has all bits set, so a new body's mask excludes no bit.
    EXPECT_EQ(-1, dyn.GetCollisionMask());
    EXPECT_TRUE(dyn.IsMovable());
    EXPECT_STREQ("IGUID_CDynamicPhysObject", dyn.GetGUID().szID);
    ExpectMatrixNear(Identity(), dyn.pose.matrix, 0.0f);
    ExpectMatrixNear(Identity(), dyn.transform.matrix, 0.0f);

    CStaticPhysObject body;
    EXPECT_FALSE(body.IsMovable());
    EXPECT_EQ(0.0f, body.GetMass());
    EXPECT_STREQ("IGUID_CStaticPhysObject", body.GetGUID().szID);

    dyn.SetKinematic(true);  // only bodies that cannot move can be kinematic
    EXPECT_FALSE(dyn.IsKinematic());
    body.SetKinematic(true);
    EXPECT_TRUE(body.IsKinematic());
}

TEST(Bodies, GameFormConversion) {
    CDynamicPhysObject body;
    // A tolerance of 0 is fair here, because the conversion only moves and negates entries and
    // nothing is rounded.
    ExpectMatrixNear(kS, body.GetTransform().matrix, 0.0f);  // identity orientation reports S

    // S with a translation in its fourth row. The rotation part is converted to the identity, but
    // the translation has to arrive as (1, 2, 3), with no sign change and no exchange of y and z.
    D3DXMATRIX s = kS;
    s._41 = 1;
    s._42 = 2;
    s._43 = 3;
    body.SetTransform(GameTransform(s));
    ExpectMatrixNear(Translation(1, 2, 3), body.pose.matrix, 0.0f);
    ExpectVecNear({1, 2, 3}, body.pose.position);
    const CTransform back = body.GetTransform();
    ExpectMatrixNear(s, back.matrix, 0.0f);
    ExpectVecNear({1, 2, 3}, back.position);

    // A game turn G (rows (0,1,0), (-1,0,0), (0,0,1)): transform = S G^T has rows
    // (0,1,0), (0,0,1), (1,0,0); pose is its transpose.
    const D3DXMATRIX g = Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});
    body.SetTransform(GameTransform(g));
    ExpectMatrixNear(Rows({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 4, 5, 6, 1}), body.transform.matrix, 0.0f);
    ExpectMatrixNear(Rows({0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4, 5, 6, 1}), body.pose.matrix, 0.0f);
    // The way back is pose times S, since S is its own inverse. Row one of the pose, (0,0,1),
    // picks the third row of S and gives (0,1,0), the first row of g.
    ExpectMatrixNear(g, body.GetTransform().matrix, 0.0f);
}

TEST(Bodies, ScaledTransformTakesTheScaleFromTheFirstRow) {
    CStaticPhysObject body;
    // A quarter turn about z with rows of length 2.
    body.SetScaledTransform(GameTransform(Rows({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1})));
    // The scale is the length of the first row: |(0, 2, 0)| = 2.
    EXPECT_EQ(2.0f, body.GetScale());
    // Despite its name the getter returns rows of unit length. The scale has to be read separately
    // through GetScale.
    ExpectMatrixNear(Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}), body.GetScaledTransform().matrix, 0.0f);
    // The pose is the transpose of the unit-length rotation, and S plays no part on this path. The
    // translation is not divided by the scale.
    ExpectMatrixNear(Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}), body.pose.matrix, 0.0f);
    // startPose is set together with the pose, so placing a body leaves no difference between the
    // two.
    ExpectMatrixNear(body.pose.matrix, body.startPose.matrix, 0.0f);

    // Zero, negative and non-finite scales are dropped without a change, so the 2 taken from the
    // matrix survives all four calls.
    for (float ignored : {0.0f, -1.0f, kNaN, kInf}) body.SetScale(ignored);
    EXPECT_EQ(2.0f, body.GetScale());
}

TEST(Bodies, KinematicTargets) {
    CStaticPhysObject body;
    body.SetScaledTransform(GameTransform(Translation(1, 1, 1)));
    // MoveTo treats its matrix as SetScaledTransform does: rows of length 3 are brought to length
    // 1 and the rotation is transposed. Only the target changes form here; the second argument is
    // stored as targetTime.
    body.MoveTo(Rows({0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 3, 0, 5, 6, 7, 1}), 2.0f);
    ExpectMatrixNear(Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}), body.target.matrix, 0.0f);
    EXPECT_EQ(2.0f, body.targetTime);

    // The quarter turn of the previous target must not carry over. The body itself is unturned, so
    // the new target is a pure translation.
    body.MoveToPosition({9, 9, 9}, 1.0f);
    ExpectMatrixNear(Translation(9, 9, 9), body.target.matrix, 0.0f);

    const D3DXMATRIX m = Rows({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 2, 3, 4, 1});
    // SetTarget stores the matrix as given, already in pose form. This rotation is not symmetric,
    // so a transposition by mistake would show. The position is filled from the fourth row.
    body.SetTarget(m, 0.5f);
    ExpectMatrixNear(m, body.target.matrix, 0.0f);
    ExpectVecNear({2, 3, 4}, body.target.position);
}

// Mass 5, tensor diag(2, 2, 2), at rest and asleep.
void PrepareSleepingBody(CDynamicPhysObject& body, CRecordingSink& sink) {
    body.SetMass(5.0f);
    body.SetInertiaTensor(Diagonal(2, 2, 2));
    // The sink is attached before the body is put to sleep, so the sleep event lands in it. The
    // list is cleared afterwards, and a test then sees only the events it causes itself.
    body.SetEventSink(&sink);
    body.DeActivate();
    sink.events.clear();
}

class Forces : public ::testing::Test {
protected:
    // Each TEST_F gets a new fixture object, so forces and events do not carry over from one test
    // to the next.
    void SetUp() override { PrepareSleepingBody(body, sink); }
    CDynamicPhysObject body;
    CRecordingSink sink;
};

// With mass 5 and tensor 2, the modes differ in where the vector goes. Mode 0 adds it to the
// force, mode 1 multiplies by the mass first (10 * 5 = 50), mode 2 divides by it and changes the
// velocity (10 / 5 = 2), and mode 3 adds it to the velocity directly. Turning works the same with
// the tensor: mode 2 gives 10 / 2 = 5, mode 3 a momentum of 10 * 2 = 20.
TEST(BodyForces, ModesOfAddForceAddForcePosAndAddTorque) {
    const D3DXVECTOR3 v(0, 0, 10), arm(1, 0, 0);  // arm x v = (0, -10, 0)
    const struct {
        const char* name;
        int op;  // 0 AddForce, 1 AddForcePos, 2 AddTorque
        int mode;
        D3DXVECTOR3 force, torque, velocity, angularVelocity, angularMomentum;
    } cases[] = {
        {"force", 0, 0, {0, 0, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"acceleration", 0, 1, {0, 0, 50}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"impulse", 0, 2, {0, 0, 0}, {0, 0, 0}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}},
        {"velocity change", 0, 3, {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, {0, 0, 0}},
        {"force at a point", 1, 0, {0, 0, 10}, {0, -10, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"acceleration at a point", 1, 1, {0, 0, 50}, {0, -20, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"impulse at a point", 1, 2, {0, 0, 0}, {0, 0, 0}, {0, 0, 2}, {0, -5, 0}, {0, -10, 0}},
        {"velocity change at a point", 1, 3, {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, -10, 0}, {0, -20, 0}},
        {"torque", 2, 0, {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"angular acceleration", 2, 1, {0, 0, 0}, {0, 0, 20}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"angular impulse", 2, 2, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 10}},
        {"angular velocity change", 2, 3, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 20}},
        {"unknown mode", 0, 7, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new body for each row, because forces and velocities add up and the body has to be
        // asleep again for the wake-up check.
        CDynamicPhysObject body;
        CRecordingSink sink;
        PrepareSleepingBody(body, sink);
        if (c.op == 0) body.AddForce(v, c.mode);
        else if (c.op == 1) body.AddForcePos(v, arm, c.mode);
        else body.AddTorque(v, c.mode);
        ExpectVecNear(c.force, body.force);
        ExpectVecNear(c.torque, body.torque);
        ExpectVecNear(c.velocity, body.velocity);
        ExpectVecNear(c.angularVelocity, body.angularVelocity);
        ExpectVecNear(c.angularMomentum, body.angularMomentum);
        // This holds for the unknown mode 7 too: it adds nothing but still wakes the body.
        EXPECT_FALSE(body.IsDeActivated());  // every mode wakes the body
        // Exactly one wake-up event, also for AddForcePos, which changes both the linear and the
        // turning part.
        EXPECT_EQ(std::vector<int>{1}, sink.events);
    }
}

TEST_F(Forces, NonFiniteInputsAndDisabledBodiesChangeNothing) {
    const D3DXVECTOR3 bad[] = {{kNaN, 0, 0}, {0, kInf, 0}, {0, 0, -kInf}};
    for (const D3DXVECTOR3& b : bad) {
        for (int mode = 0; mode < 4; ++mode) {
            body.AddForce(b, mode);
            body.AddTorque(b, mode);
            body.AddForcePos(b, {1, 0, 0}, mode);
            // The force itself is finite here, so the linear part could be applied on its own. The
            // whole call has to be refused, or the force would end up with a z component.
            body.AddForcePos({0, 0, 1}, b, mode);  // a bad arm as well
        }
        body.SetVelocity(b);
        body.SetAngularVelocity(b);
    }
    ExpectVecNear({0, 0, 0}, body.force);
    ExpectVecNear({0, 0, 0}, body.torque);
    ExpectVecNear({0, 0, 0}, body.velocity);
    ExpectVecNear({0, 0, 0}, body.angularVelocity);
    ExpectVecNear({0, 0, 0}, body.angularMomentum);
    // The check for bad input has to come before the wake-up, otherwise a refused call would still
    // raise an event.
    EXPECT_TRUE(body.IsDeActivated());  // nor does it wake
    EXPECT_TRUE(sink.events.empty());

    body.Disable();
    // On an enabled body this impulse would give a velocity of 10 / 5 = 2 along z and wake it.
    body.AddForce({0, 0, 10}, 2);
    ExpectVecNear({0, 0, 0}, body.velocity);
    EXPECT_TRUE(body.IsDeActivated());

    // The scalar setters refuse values outside their range, infinities included.
    body.SetMass(0.0f);
    body.SetMass(-1.0f);
    body.SetMass(kInf);
    // The 5 set by the fixture remains. Zero is refused as well as negative mass, whereas a
    // damping of zero is a valid value.
    EXPECT_EQ(5.0f, body.GetMass());
    body.SetLinearDamping(-0.5f);
    body.SetLinearDamping(kInf);
    body.SetAngularDamping(-0.5f);
    body.SetAngularDamping(kNaN);
    EXPECT_EQ(0.0f, body.GetLinearDamping());
    EXPECT_EQ(0.05f, body.GetAngularDamping());
    body.SetGravityScale(kNaN);
    EXPECT_EQ(1.0f, body.gravityScale);
}

TEST_F(Forces, AnArmThroughTheCentreOfMassTurnsNothing) {
    // The arm is measured from the centre of mass, not the body's origin. The point (1, 0, 0) is
    // the centre itself, so the lever is zero. The new centre counts at once, without a call to
    // CalcGlobalInertia.
    body.SetMassCenter({1, 0, 0});
    body.AddForcePos({0, 3, 0}, {1, 0, 0}, 0);
    body.AddForcePos({0, 3, 0}, {1, 0, 0}, 2);
    ExpectVecNear({0, 0, 0}, body.torque);
    ExpectVecNear({0, 0, 0}, body.angularMomentum);
    ExpectVecNear({0, 3, 0}, body.force);
    // Only the second call, the impulse, changes the velocity: 3 / 5 = 0.6. The first went into
    // the force.
    ExpectVecNear({0, 0.6f, 0}, body.velocity);
}

TEST(Bodies, PointVelocityAndKineticEnergy) {
    CDynamicPhysObject dyn;
    dyn.SetMass(2.0f);
    dyn.SetInertiaTensor(Diagonal(1, 1, 4));
    dyn.SetVelocity({3, 0, 0});
    dyn.SetAngularVelocity({0, 0, 1});
    ExpectVecNear({0, 0, 4}, dyn.angularMomentum);            // L = I w
    ExpectVecNear({2, 0, 0}, dyn.GetPointVelocity({0, 1, 0}));  // v + w x r = (3,0,0) + (-1,0,0)
    EXPECT_NEAR(11.0f, dyn.GetKineticEnergy(), 1e-6f);         // (2 * 9 + 1 * 4 * 1) / 2

    dyn.SetMassCenter({0, 1, 0});  // w x (r - centre): the centre itself moves with v only
    ExpectVecNear({3, 0, 0}, dyn.GetPointVelocity({0, 1, 0}));

    CStaticPhysObject body;
    body.SetVelocity({1, 0, 0});
    body.SetAngularVelocity({0, 0, 1});
    // A static body reports no velocity while it is not kinematic, although one was set.
    ExpectVecNear({0, 0, 0}, body.GetVelocity());
    ExpectVecNear({0, 0, 0}, body.GetPointVelocity({0, 1, 0}));
    // The velocities set earlier were kept, not discarded: they show as soon as the body becomes
    // kinematic.
    body.SetKinematic(true);
    ExpectVecNear({1, 0, 0}, body.GetVelocity());
    ExpectVecNear({0, 0, 0}, body.GetPointVelocity({0, 1, 0}));  // (1,0,0) + (-1,0,0)
    body.SetVelocity({kNaN, 0, 0});
    ExpectVecNear({1, 0, 0}, body.GetVelocity());
}

TEST(Bodies, InertiaFollowsTheRotation) {
    CDynamicPhysObject dyn;
    // The formula is that of a solid ellipsoid with half axes 1, 2 and 3. For x it gives 10 / 5 *
    // (4 + 9) = 26. The call sets the mass as well.
    dyn.SetInertia({1, 2, 3}, 10.0f);  // m/5 (y^2 + z^2) = 26, (x^2 + z^2) = 20, (x^2 + y^2) = 10
    EXPECT_EQ(10.0f, dyn.GetMass());
    ExpectMatrixNear(Diagonal(26, 20, 10), dyn.GetInertiaTensor());
    ExpectMatrixNear(Diagonal(1.0f / 26, 1.0f / 20, 1.0f / 10), dyn.GetInvInertia());

    // Pose: a quarter turn about z in column form (x to y), set through the shape form.
    dyn.SetInertiaTensor(Diagonal(1, 2, 3));
    dyn.SetMassCenter({1, 0, 0});
    dyn.SetScaledTransform(GameTransform(Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
    // The world tensor, its inverse and the world mass centre are checked after this call, which
    // works them out from the current pose.
    dyn.CalcGlobalInertia();
    ExpectBlockNear(Diagonal(2, 1, 3), dyn.GetWorldInertia());  // R I R^T swaps x and y
    ExpectBlockNear(Diagonal(0.5f, 1, 1.0f / 3), dyn.GetWorldInvInertia());
    // The local centre (1, 0, 0) is turned with the body from x to y.
    ExpectVecNear({0, 1, 0}, dyn.worldMassCenter);
}

TEST(Bodies, InertiaFromShapes) {
    // Two unit spheres at x = -1 and x = +1, total mass 10: centre 0; each sphere 0.4 m and
    // the parallel-axis term m diag(0, 1, 1): diag(4, 14, 14) for the whole body.
    CDynamicPhysObject pair;
    pair.AddSphereShape(1.0f, {-1, 0, 0});
    pair.AddSphereShape(1.0f, {1, 0, 0});
    // The first argument is a total mass and the second a density; the one to leave out is passed
    // as 0. Here the mass of 10 is shared by volume, 5 for each sphere.
    pair.CalcInertiaFromShapes(10.0f, 0.0f);
    EXPECT_NEAR(10.0f, pair.GetMass(), 1e-5f);
    ExpectVecNear({0, 0, 0}, pair.massCenter);
    ExpectBlockNear(Diagonal(4, 14, 14), pair.GetInertiaTensor(), 1e-4f);

    // Radii 1 and 2 at x = 0 and x = 3 at density 2: masses 8.3775806 and 67.020645 (1 : 8),
    // centre 24/9 = 8/3; I_xx = 0.4 (m1 + 4 m2) = 110.58406; I_yy = I_zz adds
    // m1 (8/3)^2 + m2 (1/3)^2 = 59.573906 + 7.4467383.
    CDynamicPhysObject lopsided;
    lopsided.AddSphereShape(1.0f, {0, 0, 0});
    lopsided.AddSphereShape(2.0f, {3, 0, 0});
    // This time the density decides, so the mass is a result: volume 4.18879 * 2 for the small
    // sphere and eight times that for the large one.
    lopsided.CalcInertiaFromShapes(0.0f, 2.0f);
    EXPECT_NEAR(75.398224f, lopsided.GetMass(), 1e-4f);
    ExpectVecNear({8.0f / 3, 0, 0}, lopsided.massCenter);
    ExpectBlockNear(Diagonal(110.58406f, 177.60470f, 177.60470f), lopsided.GetInertiaTensor(), 2e-3f);

    // A fixed centre of mass stays and the tensor is taken about it.
    CDynamicPhysObject fixed;
    CPhysShapeModel model;
    model.AddSphere(0.5f, {0, 0, -1});  // below unit radius: the mass-centre marker
    model.AddSphere(1.0f, {0, 0, 1});
    fixed.AddShapeModel(&model);
    // The model had two spheres but the body gets one shape, as the marker only places the centre
    // of mass.
    ASSERT_EQ(1, fixed.GetShapes().GetCount());
    fixed.CalcInertiaFromShapes(10.0f, 0.0f);
    // Computed from the shapes, the centre would be (0, 0, 1) and the tensor diag(4, 4, 4). The
    // fixed centre lies 2 away from the sphere, hence the extra 10 * 2^2 in x and y.
    ExpectVecNear({0, 0, -1}, fixed.massCenter);
    ExpectBlockNear(Diagonal(44, 44, 4), fixed.GetInertiaTensor(), 1e-4f);  // 4 + 10 * 2^2 across z
}

TEST(Bodies, InertiaFromShapesWithoutMassKeepsTheBody) {
    LogCapture log;
    CDynamicPhysObject body;
    body.AddMapShape();
    body.SetInertiaTensor(Diagonal(3, 3, 3));
    // A map shape contributes no mass, so there is nothing to divide by. The mass, centre and
    // tensor stay as they were and the call logs a message.
    body.CalcInertiaFromShapes(0.0f, 0.0f);
    EXPECT_EQ(1.0f, body.GetMass());
    ExpectVecNear({0, 0, 0}, body.massCenter);
    ExpectMatrixNear(Diagonal(3, 3, 3), body.GetInertiaTensor());
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ("CDynamicPhysObject::CalcInertiaFromShapes shapes without mass (1 shapes)", log.Messages()[0]);
}

TEST(Bodies, ShapeFactoryAndShapeModels) {
    CStaticPhysObject body;
    // An unknown shape type does not give null: the factory falls back to a tiny sphere and adds
    // it to the body like a normal shape.
    IShape* odd = body.AddShape(5);
    EXPECT_EQ(SHAPE_SPHERE, odd->GetType());
    EXPECT_EQ(0.01f, static_cast<CSphereShape*>(odd)->radius);
    EXPECT_EQ(&body, odd->GetOwner());
    EXPECT_EQ(0.0f, body.radius);  // the factory leaves the radius alone

    body.AddSphereShape(1.0f, {3, 4, 0});
    EXPECT_EQ(6.0f, body.radius);  // |(3, 4, 0)| + 1
    // Half the diagonal of a 2 x 4 x 4 box is |(1, 2, 2)| = 3, and its centre lies 1 from the
    // origin.
    IShape* box = body.AddBoxShape({2, 4, 4}, Translation(0, 0, 1));
    EXPECT_EQ(6.0f, body.radius);  // 1 + 3 does not reach farther

    CStaticPhysObject other;
    IShape* foreign = other.AddSphereShape(1.0f, {0, 0, 0});
    // A shape is deleted only through the body that holds it.
    EXPECT_FALSE(body.DeleteShape(foreign));
    EXPECT_TRUE(body.DeleteShape(body.GetShapes()[1]));
    ASSERT_EQ(2, body.GetShapes().GetCount());
    EXPECT_EQ(odd, body.GetShapes()[0]);  // order kept
    EXPECT_EQ(box, body.GetShapes()[1]);
    // Deleting the sphere that set the radius to 6 makes the body work it out again from the
    // shapes left, so it can shrink.
    EXPECT_EQ(4.0f, body.radius);  // the box: 1 + 3

    IShape* ground = body.AddMapShape();
    const SShapeMaterial* m = ground->GetMaterial();
    EXPECT_EQ(0.1f, m->Bounce);
    EXPECT_EQ(0.1f, m->Friction);
    EXPECT_EQ(1.0f, m->StaticFriction);
    EXPECT_EQ(3, m->CombineMode);
    body.ClearShapes();
    EXPECT_EQ(0, body.GetShapes().GetCount());
    EXPECT_EQ(0.0f, body.radius);

    CPhysShapeModel model;
    model.AddSphere(0.5f, {0, 0, -2});
    model.AddSphere(2.0f, {1, 0, 0});
    model.AddCapsule(0.5f, {0, -1, 0}, {0, 1, 0});
    model.AddBox({1, 2, 3}, Translation(0, 0, 5));
    // A marker record becomes no shape, and neither does the small sphere. Five records therefore
    // give three shapes, in the order they were added.
    model.AddMarker(7.0f, {1, 1, 1}, {2, 2, 2});
    body.AddShapeModel(&model);
    // A null model is accepted and adds nothing.
    body.AddShapeModel(nullptr);
    ASSERT_EQ(3, body.GetShapes().GetCount());
    EXPECT_EQ(SHAPE_SPHERE, body.GetShapes()[0]->GetType());
    EXPECT_EQ(SHAPE_CAPSULE, body.GetShapes()[1]->GetType());
    EXPECT_EQ(SHAPE_BOX, body.GetShapes()[2]->GetType());
    EXPECT_TRUE(body.massCenterFixed);
    ExpectVecNear({0, 0, -2}, body.massCenter);
    const auto* capsule = static_cast<CCapsuleShape*>(body.GetShapes()[1]);
    ExpectVecNear({0, 1, 0}, capsule->p1);
    const auto* boxShape = static_cast<CBoxShape*>(body.GetShapes()[2]);
    // Unlike the model's record, AddBoxShape and the box itself use full edge lengths. Mixing the
    // two forms would make the box half or twice its size.
    ExpectVecNear({2, 4, 6}, boxShape->box.size);  // the record's half extents, doubled
    ExpectMatrixNear(Translation(0, 0, 5), boxShape->box.localMatrix, 0.0f);
}

TEST(Bodies, RayHitsSpheresOnly) {
    CStaticPhysObject body;
    body.SetScaledTransform(GameTransform(Translation(0, 0, 10)));
    body.AddBoxShape({4, 4, 4}, Identity());
    D3DXVECTOR3 hit;
    // The ray starts at y = -10 and runs 20 along y through the middle of the box. Boxes are not
    // tested, so it reports no hit.
    EXPECT_FALSE(body.RayIntersection({0, -10, 10}, {0, 1, 0}, 20, &hit));  // straight through the box

    body.AddSphereShape(1.0f, {5, 0, 0});  // world centre (5, 0, 10)
    body.AddSphereShape(1.0f, {5, 3, 0});  // world centre (5, 3, 10): farther along the ray
    EXPECT_TRUE(body.RayIntersection({5, -10, 10.5f}, {0, 1, 0}, 20, &hit));
    // The hit is not the entry point on the surface, which would be near y = -0.87. The ray passes
    // 0.5 from the centre, within the radius of 1.
    ExpectVecNear({5, 0, 10.5f}, hit);  // the segment's point nearest the nearer centre
    EXPECT_FALSE(body.RayIntersection({5, -10, 10.5f}, {0, 1, 0}, 5, &hit));  // stops short
    // The hit point is written on a miss too: here it is the end of the segment, -10 + 5 = -5.
    // Callers have to check the return value before using it.
    ExpectVecNear({5, -5, 10.5f}, hit);
    EXPECT_FALSE(body.RayIntersection({-5, -10, 10}, {0, 1, 0}, 20, &hit));  // passes 10 away
}

TEST(Bodies, ActivationStatesTellTheSink) {
    CDynamicPhysObject body;
    CRecordingSink sink;
    body.SetEventSink(&sink);
    // Placing an awake body raises no event, as the list checked at the end starts with the -1
    // from DeActivate.
    body.SetScaledTransform(GameTransform(Translation(1, 2, 3)));

    body.DeActivate();
    EXPECT_TRUE(body.IsDeActivated());
    ExpectMatrixNear(body.pose.matrix, body.startPose.matrix, 0.0f);  // pose copied
    body.Disable();     // asleep already: no event
    body.Activate();    // disabled: no event
    // Enabling also wakes the body, which is where the 1 in the list comes from. The next Disable
    // can then put it to sleep again and raise the second -1.
    body.Enable();      // awake and enabled again
    body.Disable();
    body.Disable();     // twice: once
    EXPECT_EQ((std::vector<int>{-1, 1, -1}), sink.events);
    EXPECT_FALSE(body.IsEnabled());
}

}  // namespace

namespace {

TEST(Bodies, RegistryCreatesBodiesAndShapeModels) {
    // The registry is shared by the whole program, so it is emptied before and after.
    // Registrations from other tests then cannot affect this one, nor this one the others.
    ResetInterfaceRegistry();
    RegisterGameInterfaces();
    // The rows copy the slot numbers when they are built, so they have to come after
    // RegisterGameInterfaces, which fills those slots in.
    struct {
        int slot;
        bool dynamic;
    } rows[] = {{g_iSlot_IPhysObject, false}, {g_iSlot_IStaticPhysObject, false}, {g_iSlot_IDynamicPhysObject, true}};
    for (const auto& r : rows) {
        std::unique_ptr<IInterface> body(CreateInterface(r.slot));
        // The dynamic body passes this cast as well, since its class derives from the static one.
        // Only the next check tells the two apart, and it shows that the plain IPhysObject slot
        // makes a static body.
        ASSERT_NE(nullptr, dynamic_cast<CStaticPhysObject*>(body.get()));
        EXPECT_EQ(r.dynamic, dynamic_cast<CDynamicPhysObject*>(body.get()) != nullptr);
    }
    std::unique_ptr<IInterface> model(CreateInterface(g_iSlot_IPhysShapeModel));
    EXPECT_NE(nullptr, dynamic_cast<CPhysShapeModel*>(model.get()));
    ReleaseStandardInterfaces();
    ResetInterfaceRegistry();
}

}  // namespace
