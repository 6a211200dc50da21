// Anomalies: the weight by distance, damage per second of exposure from the glider record's
// "Standard", nothing with Force 0 or a far camera, the radius of an unknown model, and the
// per-frame anomaly state that stays cleared. Speed trials: the field each type sets up.
#include <gtest/gtest.h>

#include <vector>

#include "ObjectsFixture.h"
#include "objects/track/SpeedTrial.h"
#include "physics/ForceField.h"
#include "physics/PhysEngine.h"

namespace {

int g_iSlotVictim = -1, g_iSlotVictimManager = -1;

// Stands in for the glider record. Its Standard of 4 is the factor 4 in the expected damages
// below.
struct SVictimRecord : SGameObjRecord {
    std::int32_t Standard = 4;
};

class CVictimManager : public CCategoryManager<SVictimRecord> {
public:
    // This record type is local to the test, so the anomaly code cannot know its layout.
    // Describing the field under the name "Standard" is what lets it be found.
    CVictimManager() { AddFieldDesc(OBJ_FIELD(DefaultRecord(), Standard, "Standard", ftInteger)); }
};
IInterface* CreateVictimManager() { return new CVictimManager(); }

// A target that only notes down the damage it is dealt. The base method is not called, so a hit
// has no further effect on the object.
class CVictim : public CGameObj {
public:
    float Damage(float amount, const D3DXVECTOR3*, int kind, int flag, IGameObj* source, int, bool) override {
        taken.push_back(amount);
        lastKind = kind;
        lastFlag = flag;
        lastSource = source;
        return amount;
    }
    // One entry per hit, so the size tells how often Damage was called and an empty vector means
    // that the victim was spared.
    std::vector<float> taken;
    int lastKind = -1, lastFlag = -1;
    IGameObj* lastSource = nullptr;
};
IInterface* CreateVictim() { return new CVictim(); }

class AnomalyTest : public objtest::WorldFixture {
protected:
    // Runs as part of WorldFixture::SetUp; the slots filled here are already needed by the
    // AddManager calls that follow it in SetUp.
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_IAnomalyManager, CreateAnomalyManager, "IGUID_IAnomalyManager");
        RegisterInterfaceFactory(&g_iSlot_IAnomalyObject, CreateAnomalyObj, "IGUID_IAnomalyObject");
        RegisterInterfaceFactory(&g_iSlotVictimManager, CreateVictimManager, "IGUID_ITestGliderManager");
        RegisterInterfaceFactory(&g_iSlotVictim, CreateVictim, "IGUID_ITestVictim");
    }
    void SetUp() override {
        WorldFixture::SetUp();
        SNameID a("Anomal"), g("Gliders");
        anomalies = dynamic_cast<CAnomalyManager*>(
            managers->AddManager(&a, "Anomal", g_iSlot_IAnomalyManager, g_iSlot_IAnomalyObject));
        // The victims go in under the category name "Gliders", with the test's own manager and
        // object classes behind it.
        gliders = managers->AddManager(&g, "Gliders", g_iSlotVictimManager, g_iSlotVictim);
        ASSERT_TRUE(anomalies && gliders);
        SNameID id("GLIDER");
        // Make can only place a victim by the name of a record, so this one has to exist before
        // the first test body runs.
        gliders->AddRecord(id, true);
        camera = new CGameObj();
        world->SetCamera(camera);
    }
    void TearDown() override {
        // The fixture is torn down first, while the slots still hold their values, and only then
        // are they cleared.
        WorldFixture::TearDown();
        g_iSlot_IAnomalyManager = g_iSlot_IAnomalyObject = g_iSlotVictim = g_iSlotVictimManager = -1;
    }
    // Places an object from an existing record of the manager. The result is null when creation
    // fails or the object is not a T, so callers assert on it before use.
    template <class T>
    T* Make(CObjectManager* m, const char* name, const D3DXVECTOR3& p, float scale = 1.0f) {
        D3DXMATRIX s, t;
        D3DXMatrixScaling(&s, scale, scale, scale);
        D3DXMatrixTranslation(&t, p.x, p.y, p.z);
        // Scale first, then translation: in the other order the position would be scaled as well,
        // and an anomaly of scale 9 meant for x = 1000 would land at 9000.
        D3DXMatrixMultiply(&s, &s, &t);
        SNameID id(name);
        return dynamic_cast<T*>(m->CreateObject(id, &s._11, nullptr, nullptr));
    }
    CAnomalyManager* anomalies = nullptr;
    CObjectManager* gliders = nullptr;
    CGameObj* camera = nullptr;
};

// The argument is the square of distance / (radius + 1): 1.21 is the ring at 1.1 and 1.44 the
// limit at 1.2. Up to 1 the weight falls evenly from 200 to 50, so 0.5 gives 125; from 1.44 on it
// is 0.
TEST(AnomalyRules, WeightByDistanceTable) {
    struct { float u, w; } cases[] = {{0.0f, 200.0f}, {0.5f, 125.0f}, {1.0f, 50.0f}, {1.21f, 5.0f}, {1.44f, 0.0f}, {4.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(AnomalyWeight(c.u), c.w) << c.u;
}

TEST_F(AnomalyTest, DamagesPerSecondByStandardAndForce) {
    SNameID strong("ANOMALY"), none("ANOMALY_OFF");
    anomalies->AddRecord(strong, true);
    anomalies->AddRecord(none, true);
    anomalies->GetRecord(strong)->Force = 0.5f;
    anomalies->GetRecord(strong)->Type = 3;
    auto* a = Make<CAnomalyObj>(anomalies, "ANOMALY", {1000, 1000, 0}, 9.0f);
    // Placed far from the first anomaly, so that neither reaches the other's victims. Its record
    // keeps the Force it was created with.
    auto* off = Make<CAnomalyObj>(anomalies, "ANOMALY_OFF", {3000, 3000, 0}, 9.0f);
    ASSERT_TRUE(a && off);
    EXPECT_FLOAT_EQ(a->radius, 9.0f) << "a model unknown to the table: the placement scale";
    // At the centre, at the rim ring (1.1 x (radius + 1)) and beyond 1.2 x (radius + 1).
    auto* centre = Make<CVictim>(gliders, "GLIDER", {1000, 1000, 0});
    // With radius 9 the unit of distance is 10. The ring victim at 11 has 1.1 squared = 1.21 and
    // weight 5; the one at 13 has 1.69, past the limit of 1.44.
    auto* ring = Make<CVictim>(gliders, "GLIDER", {1011, 1000, 0});
    auto* outside = Make<CVictim>(gliders, "GLIDER", {1013, 1000, 0});
    auto* byOff = Make<CVictim>(gliders, "GLIDER", {3000, 3000, 0});
    ASSERT_TRUE(centre && ring && outside && byOff);
    camera->SetPosition({1000, 1100, 0});
    a->Run(0.1f);
    off->Run(0.1f);
    ASSERT_EQ(centre->taken.size(), 1u);
    // Weight x Standard x Force x seconds: 200 x 4 x 0.5 x 0.1 = 40 at the centre, and by the same
    // rule 5 x 4 x 0.5 x 0.1 = 1 on the ring.
    EXPECT_FLOAT_EQ(centre->taken[0], 200.0f * 4 * 0.5f * 0.1f);
    // The kind handed to Damage is the record's Type, set to 3 above.
    EXPECT_EQ(centre->lastKind, 3);
    EXPECT_EQ(centre->lastFlag, 1);
    EXPECT_EQ(centre->lastSource, a);
    ASSERT_EQ(ring->taken.size(), 1u);
    EXPECT_FLOAT_EQ(ring->taken[0], 5.0f * 4 * 0.5f * 0.1f);
    EXPECT_TRUE(outside->taken.empty());
    EXPECT_TRUE(byOff->taken.empty()) << "Force 0 damages nothing";
    // The anomaly state of the frame is not set by anomalies.
    EXPECT_EQ(g_iPlayerAnomalyKind, 0);
    // A far camera: nothing.
    camera->SetPosition({1e6f, 0, 0});
    a->Run(0.1f);
    // Still the single hit from the first run: the second run, with the camera far off, added
    // none.
    EXPECT_EQ(centre->taken.size(), 1u);
}

class SpeedTrialTest : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        // The physics engine and the box force are registered as well, because a pad needs both
        // for its field; SetUp stops the test if the world has no engine.
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IBoxForce, CreateBoxForce, "IGUID_IBoxForce");
        RegisterInterfaceFactory(&g_iSlot_ISpeedTrialManager, CreateSpeedTrialManager, "IGUID_ISpeedTrialManager");
        RegisterInterfaceFactory(&g_iSlot_ISpeedTrialObject, CreateSpeedTrialObj, "IGUID_ISpeedTrialObject");
    }
    void SetUp() override {
        WorldFixture::SetUp();
        ASSERT_NE(world->GetPhysEngine(), nullptr);
        SNameID t("SpeedTrial");
        trials = dynamic_cast<CSpeedTrialManager*>(
            managers->AddManager(&t, "SpeedTrial", g_iSlot_ISpeedTrialManager, g_iSlot_ISpeedTrialObject));
        ASSERT_NE(trials, nullptr);
    }
    void TearDown() override {
        WorldFixture::TearDown();
        g_iSlot_IPhysEngine = g_iSlot_IBoxForce = g_iSlot_ISpeedTrialManager = g_iSlot_ISpeedTrialObject = -1;
    }
    CSpeedTrialManager* trials = nullptr;
};

// Push, brake and drive-to-speed fields from the record; a brake stops whatever its Velocity,
// another type leaves the field's power, mode and speed as they were; every field is a box
// whose height reaches above the pad, always on (no time envelope).
TEST_F(SpeedTrialTest, EachTypeSetsUpItsField) {
    // One record and the field expected from it. Power 1, mode 1, no velocity mode and speed 1 are
    // what an untouched field shows, as in the NONE and ODD rows. PUSH takes over power and mode
    // but keeps speed 1; BRAKE ends with mode 1 and speed 0 despite its ForceMode 3 and Velocity
    // 90; DRIVE takes over all three values.
    struct Case {
        const char* id;
        int type, forceMode;
        float power, velocity;
        // expected
        float ePower;
        int eMode;
        bool eVelocityMode;
        float eSpeed;
    } const cases[] = {
        {"PUSH", 1, 3, 40.0f, 90.0f, 40.0f, 3, false, 1.0f},
        {"BRAKE", 2, 3, 25.0f, 90.0f, 25.0f, 1, true, 0.0f},
        {"DRIVE", 3, 2, 30.0f, 300.0f, 30.0f, 2, true, 300.0f},
        {"NONE", 0, 3, 50.0f, 90.0f, 1.0f, 1, false, 1.0f},
        {"ODD", 7, 3, 50.0f, 90.0f, 1.0f, 1, false, 1.0f},
    };
    // Each row gets a record of its own, so no setting leaks from one type into the next.
    for (const Case& c : cases) {
        SNameID id(c.id);
        trials->AddRecord(id, true);
        SSpeedTrialRecord* r = trials->GetRecord(id);
        ASSERT_NE(r, nullptr) << c.id;
        r->Type = c.type;
        r->ForceMode = c.forceMode;
        r->Power = c.power;
        r->Velocity = c.velocity;
        D3DXMATRIX m;
        D3DXMatrixScaling(&m, 2, 2, 2);
        // The translation is written straight into the fourth row, which leaves the scale of 2 on
        // the diagonal as it is.
        m._41 = 500, m._42 = 600, m._43 = 10;
        auto* pad = dynamic_cast<CSpeedTrialObj*>(trials->CreateObject(id, &m._11, nullptr, nullptr));
        ASSERT_NE(pad, nullptr) << c.id;
        // The pad holds its field through a more general type; the settings checked below are
        // members of CForceField.
        auto* field = dynamic_cast<CForceField*>(pad->field);
        ASSERT_NE(field, nullptr) << c.id;
        EXPECT_FLOAT_EQ(field->power, c.ePower) << c.id;
        EXPECT_EQ(field->forceMode, c.eMode) << c.id;
        EXPECT_EQ(field->velocityMode, c.eVelocityMode) << c.id;
        EXPECT_FLOAT_EQ(field->targetSpeed, c.eSpeed) << c.id;
        EXPECT_EQ(field->timeProfile.mode, 0) << c.id;
        // No model here: the box is flat across, and its height still reaches 20 to 40 above.
        EXPECT_EQ(field->profile3.mode, 2) << c.id;
        EXPECT_FLOAT_EQ(field->profile3.inner, 20.0f) << c.id;
        EXPECT_FLOAT_EQ(field->profile3.outer, 40.0f) << c.id;
        // The field has to sit where the pad's matrix put the pad, not at the origin.
        EXPECT_FLOAT_EQ(field->GetTransform().position.x, 500.0f) << c.id;
        EXPECT_FLOAT_EQ(field->GetTransform().position.y, 600.0f) << c.id;
        // A fixed pad stays put and keeps its field where it was placed.
        pad->Run(0.5f);
        // Checked after half a second of running and for every row, so the types that set up no
        // field of their own have to stay put too.
        EXPECT_EQ(pad->state, 3) << c.id;
        EXPECT_FLOAT_EQ(pad->startPosition.x, 500.0f) << c.id;
    }
}

}  // namespace
