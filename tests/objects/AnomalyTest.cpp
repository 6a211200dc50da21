// Anomalies: the weight by distance, damage per second of exposure from the glider record's
// "Standard", nothing with Force 0 or a far camera, the radius of an unknown model, and the
// per-frame anomaly state that stays cleared.
#include <gtest/gtest.h>

#include <vector>

#include "ObjectsFixture.h"
#include "objects/track/SpeedTrial.h"

namespace {

int g_iSlotVictim = -1, g_iSlotVictimManager = -1;

struct SVictimRecord : SGameObjRecord {
    std::int32_t Standard = 4;
};

class CVictimManager : public CCategoryManager<SVictimRecord> {
public:
    CVictimManager() { AddFieldDesc(OBJ_FIELD(DefaultRecord(), Standard, "Standard", ftInteger)); }
};
IInterface* CreateVictimManager() { return new CVictimManager(); }

class CVictim : public CGameObj {
public:
    float Damage(float amount, const D3DXVECTOR3*, int kind, int flag, IGameObj* source, int, bool) override {
        taken.push_back(amount);
        lastKind = kind;
        lastFlag = flag;
        lastSource = source;
        return amount;
    }
    std::vector<float> taken;
    int lastKind = -1, lastFlag = -1;
    IGameObj* lastSource = nullptr;
};
IInterface* CreateVictim() { return new CVictim(); }

class AnomalyTest : public objtest::WorldFixture {
protected:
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
        gliders = managers->AddManager(&g, "Gliders", g_iSlotVictimManager, g_iSlotVictim);
        ASSERT_TRUE(anomalies && gliders);
        SNameID id("GLIDER");
        gliders->AddRecord(id, true);
        camera = new CGameObj();
        world->SetCamera(camera);
    }
    void TearDown() override {
        WorldFixture::TearDown();
        g_iSlot_IAnomalyManager = g_iSlot_IAnomalyObject = g_iSlotVictim = g_iSlotVictimManager = -1;
    }
    template <class T>
    T* Make(CObjectManager* m, const char* name, const D3DXVECTOR3& p, float scale = 1.0f) {
        D3DXMATRIX s, t;
        D3DXMatrixScaling(&s, scale, scale, scale);
        D3DXMatrixTranslation(&t, p.x, p.y, p.z);
        D3DXMatrixMultiply(&s, &s, &t);
        SNameID id(name);
        return dynamic_cast<T*>(m->CreateObject(id, &s._11, nullptr, nullptr));
    }
    CAnomalyManager* anomalies = nullptr;
    CObjectManager* gliders = nullptr;
    CGameObj* camera = nullptr;
};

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
    auto* off = Make<CAnomalyObj>(anomalies, "ANOMALY_OFF", {3000, 3000, 0}, 9.0f);
    ASSERT_TRUE(a && off);
    EXPECT_FLOAT_EQ(a->radius, 9.0f) << "a model unknown to the table: the placement scale";
    // At the centre, at the rim ring (1.1 x (radius + 1)) and beyond 1.2 x (radius + 1).
    auto* centre = Make<CVictim>(gliders, "GLIDER", {1000, 1000, 0});
    auto* ring = Make<CVictim>(gliders, "GLIDER", {1011, 1000, 0});
    auto* outside = Make<CVictim>(gliders, "GLIDER", {1013, 1000, 0});
    auto* byOff = Make<CVictim>(gliders, "GLIDER", {3000, 3000, 0});
    ASSERT_TRUE(centre && ring && outside && byOff);
    camera->SetPosition({1000, 1100, 0});
    a->Run(0.1f);
    off->Run(0.1f);
    ASSERT_EQ(centre->taken.size(), 1u);
    EXPECT_FLOAT_EQ(centre->taken[0], 200.0f * 4 * 0.5f * 0.1f);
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
    EXPECT_EQ(centre->taken.size(), 1u);
}

}  // namespace
