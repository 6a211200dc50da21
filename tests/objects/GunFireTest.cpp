// Guns firing on the flat sample landscape: the shot rhythm (10 shots/s at dt 0.05, 2 shots
// after a 0.25 s frame), overheat and cooling, the 500-unit default range, rays that meet the
// terrain before a target, barrels alternating from 1, fans at -12..12 degrees, no shot for a
// fire rate of 0, a charge weapon's charge, the glider's gun mask by slot, a gun model still
// queued loaded for the shot, and a run that hashes the same whether or not it was drawn between
// steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EquipmentFixture.h"
#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "objects/GliderManager.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/MechEqp.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "resources/ComplexObject.h"
#include "tests/physics/PreparedModels.h"

namespace {

using namespace sampleequip;

D3DXMATRIX At(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

class GunFireTest : public objtest::EquipmentFixture {
protected:
    void RegisterMore() override {
        EquipmentFixture::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IStaticPhysObject, CreateStaticPhysObject, "IGUID_IStaticPhysObject");
        RegisterInterfaceFactory(&g_iSlot_IExploObject, CreateExploObj, "IGUID_IExploObject");
    }
    void SetUp() override {
        EquipmentFixture::SetUp();
        physics = world->GetPhysEngine();
        ASSERT_NE(physics, nullptr);
        physics->SetMap(loc.get());
        // Every cell loaded, as in a race: the shots' rays read the terrain, and on cells left
        // unloaded each ray's try to load one into an empty pool logged its failure, the log
        // file opened and written per ray (three quarters of the suite's CPU time).
        const int cells = loc->GetCellsX() * loc->GetCellsY();
        loc->SetPoolSizes(cells, cells);
        for (int y = 0; y < loc->GetCellsY(); ++y)
            for (int x = 0; x < loc->GetCellsX(); ++x) loc->LoadCell(x, y, true);
        shooter = new CGameObj();
        shooter->exists = true;
        // The guns' tests fly their missiles as plain game objects; MissileFlightTest flies real ones.
        for (const char* name : {"Missile", "Stones"}) {
            SNameID id(name);
            managers->FindManager(&id)->objectFactory = g_iSlot_IGameObject;
        }
        SNameID explo("Explosions");
        managers->FindManager(&explo)->objectFactory = g_iSlot_IExploObject;
        GetRandom()->SetSeed(777);
    }
    void TearDown() override {
        delete shooter;
        EquipmentFixture::TearDown();
        g_iSlot_IPhysEngine = g_iSlot_IStaticPhysObject = g_iSlot_IExploObject = -1;
    }
    // A game object with Strength and a sphere body of radius 3 at p.
    CGameObj* Target(const D3DXVECTOR3& p) {
        SNameID cat("Stones");
        CObjectManager* stones = managers->FindManager(&cat);
        SNameID id(kTarget);
        const D3DXMATRIX m = At(p.x, p.y, p.z);
        auto* t = dynamic_cast<CGameObj*>(stones->CreateObject(id, &m._11, nullptr, nullptr));
        if (!t) return nullptr;
        t->hasStrength = true;
        t->health = 1000.0f;
        IPhysObject* b = physics->CreatePhysObject(g_iSlot_IStaticPhysObject);
        b->AddSphereShape(3.0f, D3DXVECTOR3(0, 0, 0));
        CTransform tr;
        tr.matrix = At(p.x, p.y, p.z);
        tr.position = p;
        b->SetScaledTransform(tr);
        b->SetObject(t);
        b->Enable();
        return t;
    }
    bool Assign(CGun& gun, const char* id) {
        gun.owner = shooter;
        SNameID g(id);
        return gun.Assign(g);
    }
    size_t Count(const char* category) { return Objects(category).size(); }

    IPhysEngine* physics = nullptr;
    CGameObj* shooter = nullptr;
    const D3DXMATRIX origin = At(100, 100, 5);
    const D3DXMATRIX mount = At(1, 0, 0);
    const D3DXVECTOR3 forward{0, 1, 0};
};

TEST(GunRules, ShotCountsKindsAndFanAngles) {
    // n = trunc(1 - reload x rate), at most 2; a rate of 0 or below (or a reload that is no
    // number) gives no shot instead of an infinite interval.
    struct { float reload, rate; int n; } counts[] = {
        {-0.00001f, 10, 1}, {0.0f, 10, 1}, {-0.15f, 10, 2}, {-0.5f, 10, 2}, {-0.05f, 10, 1},
        {0.0f, 0, 0}, {-1.0f, -5, 0}, {0.0f, NAN, 0}, {NAN, 10, 0}};
    for (const auto& c : counts) EXPECT_EQ(GunShotCount(c.reload, c.rate), c.n) << c.reload << " " << c.rate;
    struct { int type, missile, kind; } kinds[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 9, 5}, {3, 4, 4}, {7, 0, 0}};
    for (const auto& k : kinds) EXPECT_EQ(GunShotKind(k.type, k.missile), k.kind);
    // XState 5, Angle 30: -12, -6, 0, 6, 12 degrees; k is kept within 1..50, angles wrap once.
    const float expect[5] = {-12, -6, 0, 6, 12};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(FanAngle(i, 5, 30.0f) * 180.0f / 3.14159265f, expect[i], 1e-4f);
    EXPECT_NEAR(FanAngle(0, 5, 390.0f), FanAngle(0, 5, 30.0f), 1e-6f);
    EXPECT_NEAR(FanAngle(0, 5, -330.0f), FanAngle(0, 5, 30.0f), 1e-6f);
    EXPECT_EQ(FanAngle(0, 0, 30.0f), 0.0f);
}

TEST_F(GunFireTest, TenShotsASecondAndTwoAfterALongFrame) {
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunDoubleRay));
    int shots = 0, refusedReloading = 0;
    for (int frame = 0; frame < 20; ++frame) {
        if (gun.Fire(origin, mount, forward)) ++shots;
        else refusedReloading += gun.failReason == 3;
        gun.Run(0.05f);
    }
    EXPECT_EQ(shots, 10);
    EXPECT_EQ(gun.shots, 10);
    EXPECT_EQ(refusedReloading, 10);

    CGun slow;
    ASSERT_TRUE(Assign(slow, kGunDoubleRay));
    ASSERT_TRUE(slow.Fire(origin, mount, forward));
    EXPECT_EQ(slow.shots, 1);
    slow.Run(0.25f);
    ASSERT_TRUE(slow.Fire(origin, mount, forward));
    EXPECT_EQ(slow.shots, 3) << "a 0.25 s frame makes up for the shot it missed, never more than 2";
    // Released, the reload runs down twice as fast and stops at 0.
    slow.Run(0.05f);
    const float r = slow.reloadTimer;
    slow.Run(0.05f);
    slow.Run(0.05f);
    EXPECT_NEAR(r - slow.reloadTimer, std::min(r, 0.2f), 1e-5f);
    for (int i = 0; i < 10; ++i) slow.Run(0.05f);
    EXPECT_EQ(slow.reloadTimer, 0.0f);
    EXPECT_TRUE(slow.CanFire());
}

// A held trigger fires at the record's rate whatever the frame time: the interval spans one,
// two or many frames (a 1200/min beam, the 600/min ray gun, the 120/min trap gun).
TEST_F(GunFireTest, AHeldGunFiresAtItsRateAtEveryFrameTime) {
    struct { const char* gun; float perSecond; } guns[] = {{kGunDoubleRay, 10}, {kGunTrap, 2}, {kGunBeam, 20}};
    const float steps[] = {1.0f / 60.0f, 1.0f / 30.0f, 0.05f, 0.1f};
    for (const auto& g : guns)
        for (float dt : steps) {
            CGun gun;
            ASSERT_TRUE(Assign(gun, g.gun));
            // 9 s: below the 10 s of continuous fire that overheats the sample guns.
            const int frames = static_cast<int>(std::lround(9.0f / dt));
            for (int f = 0; f < frames; ++f) {
                gun.Fire(origin, mount, forward);
                gun.Run(dt);
            }
            EXPECT_FALSE(gun.overheated);
            EXPECT_NEAR(gun.shots, g.perSecond * 9.0f, 1.0f) << g.gun << " at dt " << dt;
        }
}

TEST_F(GunFireTest, OverheatsAtTenSecondsAndIsReadyFiveSecondsLater) {
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunDoubleRay));
    float t = 0.0f, overheatAt = -1.0f, readyAt = -1.0f;
    while (t < 30.0f) {
        const bool hold = overheatAt < 0.0f;
        if (hold) gun.Fire(origin, mount, forward);
        gun.Run(0.05f);
        t += 0.05f;
        if (overheatAt < 0.0f && gun.overheated) overheatAt = t;
        if (overheatAt >= 0.0f && readyAt < 0.0f && !gun.overheated) readyAt = t;
    }
    EXPECT_NEAR(overheatAt, 10.0f, 0.051f);
    EXPECT_NEAR(readyAt - overheatAt, 5.0f, 0.051f);
    EXPECT_EQ(gun.heat, 0.0f);
    // While overheated the trigger answers with reason 1.
    CGun hot;
    ASSERT_TRUE(Assign(hot, kGunDoubleRay));
    hot.overheated = true;
    EXPECT_FALSE(hot.Fire(origin, mount, forward));
    EXPECT_EQ(hot.failReason, 1);
}

TEST_F(GunFireTest, RaysReachFiveHundredHitTargetsAndStopAtTheTerrain) {
    // MaxDistance 0, nothing in range: a 500-unit shot, no explosion, nothing damaged.
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunDoubleRay));
    SNameID id(kGunDoubleRay);
    ASSERT_EQ(guns->GetGun(id)->MaxDistance, 0.0f);
    ASSERT_TRUE(gun.Fire(origin, mount, forward));
    EXPECT_FLOAT_EQ(gun.shotLength, kDefaultGunRange);
    EXPECT_EQ(Count("Explosions"), 0u);

    // A target 50 ahead of barrel 1 (x = 99): damaged by Damage 20, the blast at the hit point.
    CGameObj* target = Target({99, 153, 5});
    ASSERT_NE(target, nullptr);
    CGun aimed;
    ASSERT_TRUE(Assign(aimed, kGunDoubleRay));
    ASSERT_TRUE(aimed.Fire(origin, mount, forward));
    EXPECT_EQ(aimed.barrel, 1);
    // (The physics ray meets a sphere at the point of the segment nearest its centre.)
    EXPECT_GE(aimed.shotLength, 50.0f - 1e-3f);
    EXPECT_LE(aimed.shotLength, 53.0f + 1e-3f);
    EXPECT_FLOAT_EQ(target->health, 980.0f);
    EXPECT_EQ(aimed.hits, 1);
    auto explos = Objects("Explosions");
    ASSERT_EQ(explos.size(), 1u);
    EXPECT_NEAR(explos[0]->GetPosition().y, 100.0f + aimed.shotLength, 1e-2f);

    // The same target behind a slope of the ray into the ground: the terrain takes the shot.
    CGameObj* buried = Target({99, 300, -15});
    ASSERT_NE(buried, nullptr);
    CGun down;
    ASSERT_TRUE(Assign(down, kGunDoubleRay));
    D3DXVECTOR3 d(0, 1, -0.1f);
    D3DXVec3Normalize(&d, &d);
    ASSERT_TRUE(down.Fire(origin, mount, d));
    EXPECT_EQ(buried->health, 1000.0f);
    explos = Objects("Explosions");
    ASSERT_EQ(explos.size(), 2u);
    EXPECT_NEAR(explos[1]->GetPosition().z, 0.0f, 0.05f);
    EXPECT_NEAR(explos[1]->GetPosition().y, 150.0f, 0.5f);
}

TEST_F(GunFireTest, DoubleGunsAlternateFromBarrelOne) {
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunDoubleRay));
    int order[4];
    for (int i = 0; i < 4; ++i) {
        while (!gun.Fire(origin, mount, forward)) gun.Run(0.05f);
        order[i] = gun.barrel;
        gun.Run(0.05f);
    }
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 0);
    EXPECT_EQ(order[2], 1);
    EXPECT_NEAR(gun.shotStart[1].x, 99.0f, 1e-4f) << "barrel 1 mirrors the mount's x";
}

TEST_F(GunFireTest, AFanLaunchesFiveMissilesTwelveDegreesApart) {
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunFan));
    ASSERT_TRUE(gun.Fire(origin, mount, forward));
    const auto missiles = Objects("Missile");
    ASSERT_EQ(missiles.size(), 5u);
    const float expect[5] = {-12, -6, 0, 6, 12};
    for (int i = 0; i < 5; ++i) {
        // The direction is the matrix's third column (SetDirection's forward).
        const D3DXMATRIX& m = missiles[i]->transform.matrix;
        const float yaw = std::atan2(-m._13, m._23) * 180.0f / 3.14159265f;
        EXPECT_NEAR(yaw, expect[i], 1e-3f) << i;
        EXPECT_NEAR(m._41, 101.0f, 1e-4f);
    }
}

TEST_F(GunFireTest, AFireRateOfZeroGivesNoShot) {
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunDoubleRay));
    ASSERT_TRUE(gun.SetFireRateFactor(0.0f));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(gun.Fire(origin, mount, forward));
        gun.Run(0.05f);
    }
    EXPECT_EQ(gun.shots, 0);
    EXPECT_TRUE(std::isfinite(gun.reloadTimer));
    EXPECT_EQ(gun.GetReloadState(), 1.0f);
}

// A charge weapon shoots only on a whole charge, which recovers by its record's rate up to its
// capacity.
TEST_F(GunFireTest, AChargeWeaponFiresOnAWholeChargeThatRecovers) {
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunCharge));
    EXPECT_FLOAT_EQ(gun.charge, 5.0f);
    gun.charge = 0.0f;
    EXPECT_FALSE(gun.Fire(origin, mount, forward));
    EXPECT_EQ(gun.failReason, 2);
    // 0.5 a second: a quarter-second frame adds 0.125, the eighth makes a whole charge.
    for (int i = 0; i < 7; ++i) gun.Run(0.25f);
    EXPECT_FALSE(gun.Fire(origin, mount, forward));
    EXPECT_EQ(gun.failReason, 2);
    gun.Run(0.25f);
    EXPECT_TRUE(gun.Fire(origin, mount, forward));
    EXPECT_FLOAT_EQ(gun.charge, 0.0f);
    EXPECT_EQ(gun.shots, 1);
    gun.Run(100.0f);
    EXPECT_FLOAT_EQ(gun.charge, 5.0f) << "never beyond its capacity";
}

// Mounted guns (Types 0 and 1) are checked against the glider's GunMask by slot: bit 0 a Type
// 0 first gun, bit 8 a Type 0 second, bit 1 a Type 1 first, bit 9 a Type 1 second.
TEST_F(GunFireTest, TheGlidersGunMaskDecidesEachSlot) {
    struct Case {
        int mask;
        const char* gun;
        bool first, glider, recorded, accepted;
    } const cases[] = {
        {0x201, kGunBolt, true, true, true, false},      {0x201, kGunBolt, false, true, true, true},
        {0x201, kGunDoubleRay, true, true, true, true},  {0x201, kGunDoubleRay, false, true, true, false},
        {0x100, kGunDoubleRay, false, true, true, true}, {0x000, kGunFan, true, true, true, true},
        {0x201, kGunBolt, true, false, true, true},      {0x201, kGunDoubleRay, true, true, false, false},
    };
    for (const Case& c : cases) {
        CMechEqp eqp;
        SGliderRecord record;
        record.GunMask = c.mask;
        eqp.gliderItem.pRecord = c.recorded ? &record : nullptr;
        // Assign only asks whether a glider is attached; the pointer is never followed.
        if (c.glider) eqp.glider = reinterpret_cast<IGliderObj*>(&record);
        CGun& slot = c.first ? eqp.gun1 : eqp.gun2;
        EXPECT_EQ(Assign(slot, c.gun), c.accepted) << c.gun << " mask " << c.mask << " first " << c.first;
        EXPECT_EQ(slot.assigned, c.accepted);
        eqp.glider = nullptr;
    }
}

// A gun model still on the loader's queue: the shot loads it and leaves this frame, as it
// would once the model had arrived, so no run waits on the loader thread's pace.
TEST_F(GunFireTest, AGunModelStillQueuedIsLoadedForTheShot) {
    CPreparedModels models;  // its loader holds every queued load
    CModelManager* savedModels = g_pModelManager;
    g_pModelManager = &models;
    CGun gun;
    ASSERT_TRUE(Assign(gun, kGunDoubleRay));
    ASSERT_LE(gun.record->Type, 1);
    const SNameID savedModel = gun.record->Model;
    models.RegisterModel(savedModel.szID, new CComplexObject(), 1.0f);
    gun.record->Model.iID = -2;  // looked up in the prepared models
    EXPECT_TRUE(gun.Fire(origin, mount, forward));
    EXPECT_EQ(gun.shots, 1);
    gun.record->Model = savedModel;
    g_pModelManager = savedModels;
}

// Shots of a ray gun at a target and of a bolt gun (scattered by the game's generator), with
// or without the drawing between steps: the same hash, and drawing moves only its own stream.
std::uint64_t RunRange(GunFireTest& t, bool drawn, CGameObj* target, CGun& ray, CGun& bolt,
                       const D3DXMATRIX& origin, const D3DXMATRIX& mount, const D3DXVECTOR3& forward) {
    for (int frame = 0; frame < 60; ++frame) {
        ray.Fire(origin, mount, forward);
        bolt.Fire(origin, mount, forward);
        ray.Run(0.05f);
        bolt.Run(0.05f);
        if (drawn) {
            ray.Draw(mount, origin, 0);
            ray.DrawEffect(false, 0);
            bolt.Draw(mount, origin, 0);
            bolt.DrawEffect(false, 0);
        }
    }
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    const std::uint32_t seed = GetRandom()->GetSeed();
    mix(&seed, sizeof seed);
    mix(&target->health, sizeof target->health);
    for (CGun* g : {&ray, &bolt}) {
        mix(&g->shots, sizeof g->shots);
        mix(&g->reloadTimer, sizeof g->reloadTimer);
        mix(&g->heat, sizeof g->heat);
    }
    (void)t;
    return h;
}

TEST_F(GunFireTest, DrawingBetweenStepsKeepsTheHash) {
    CGameObj* target = Target({99, 153, 5});
    ASSERT_NE(target, nullptr);
    std::uint64_t hashes[2];
    for (int drawn = 0; drawn < 2; ++drawn) {
        GetRandom()->SetSeed(4242);
        SeedEffectRandom(99);
        target->health = 1000.0f;
        CGun ray, bolt;
        ASSERT_TRUE(Assign(ray, kGunDoubleRay));
        ASSERT_TRUE(Assign(bolt, kGunBolt));
        hashes[drawn] = RunRange(*this, drawn == 1, target, ray, bolt, origin, mount, forward);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_LT(target->health, 1000.0f);
    EXPECT_NE(GetRandom()->GetSeed(), 4242u) << "the bolts' scatter draws from the game's generator";
}

}  // namespace
