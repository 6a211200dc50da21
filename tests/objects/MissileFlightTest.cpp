// Missiles in flight on the flat sample landscape: turn rates and arm times, a homing rocket
// steered by its body onto a target off its path, a bolt's swept
// ray that damages a target, water under a bolt, the land mine's 2 s countdown (its owner
// never triggers it), one explosion per missile (a shot mine included), a velocity that is no
// number, and a split whose sub-missiles fly without a body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "EquipmentFixture.h"
#include "engine/Random.h"
#include "engine/MemoryStream.h"
#include "objects/NetStream.h"
#include "objects/equipment/MissileObj.h"
#include "objects/WorldSlots.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IMap.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "tools/lib/SampleGliders.h"

namespace {

using namespace sampleequip;

// Right is +x, up is +z and forward is +y, each axis stored as a column, while the position sits
// in the fourth row. Along(100, 100, 5) thus gives an object at that point with its nose along +y.
D3DXMATRIX Along(float x, float y, float z) {
    // Columns right, up, forward; forward along +y.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = 1; m._21 = 0; m._31 = 0;
    m._12 = 0; m._22 = 0; m._32 = 1;
    m._13 = 0; m._23 = 1; m._33 = 0;
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// A landscape of water only: no ground, the surface at height 10 everywhere.
class WaterMap : public IMap {
public:
    SNameID GetGUID() override { return MakeGUID("IWaterTestMap"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
    // An empty shape buffer and a false result leave a ray nothing solid to hit, so whatever a
    // missile meets here comes from the water.
    bool GetMapShape(const SMapBox&, SMapShapeBuffer* b) override {
        if (b) b->iCount = 0;
        return false;
    }
    const MapWater* GetWaterAt(const D3DXVECTOR3&, float* level) override {
        if (level) *level = 10.0f;
        return reinterpret_cast<const MapWater*>(this);
    }
};

class MissileFlightTest : public objtest::EquipmentFixture {
protected:
    // The base registrations come first, then the physics, explosion and missile classes are
    // added. SetUp and Target read the slot numbers filled in here.
    void RegisterMore() override {
        EquipmentFixture::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IStaticPhysObject, CreateStaticPhysObject, "IGUID_IStaticPhysObject");
        RegisterInterfaceFactory(&g_iSlot_IDynamicPhysObject, CreateDynamicPhysObject, "IGUID_IDynamicPhysObject");
        RegisterInterfaceFactory(&g_iSlot_IExploObject, CreateExploObj, "IGUID_IExploObject");
        RegisterInterfaceFactory(&g_iSlot_IMissileObject, CreateMissileObj, "IGUID_IMissileObject");
    }
    // The base SetUp has to run first, because world, loc and managers are all used right after
    // it. Each manager's objectFactory slot then decides which class its CreateObject builds, and
    // Launch relies on this for its cast to CMissileObj.
    void SetUp() override {
        EquipmentFixture::SetUp();
        physics = world->GetPhysEngine();
        ASSERT_NE(physics, nullptr);
        physics->SetMap(loc.get());
        SNameID missile("Missile"), explo("Explosions"), gliders("Gliders"), stones("Stones");
        managers->FindManager(&gliders)->objectFactory = g_iSlot_IGameObject;
        managers->FindManager(&stones)->objectFactory = g_iSlot_IGameObject;
        managers->FindManager(&missile)->objectFactory = g_iSlot_IMissileObject;
        managers->FindManager(&explo)->objectFactory = g_iSlot_IExploObject;
        // A fixed seed makes random draws in flight repeat from run to run.
        GetRandom()->SetSeed(777);
    }
    // The base tears down while the slot numbers are still set. Only then do they return to -1, so
    // no number from this test reaches the next one.
    void TearDown() override {
        EquipmentFixture::TearDown();
        g_iSlot_IPhysEngine = g_iSlot_IStaticPhysObject = g_iSlot_IDynamicPhysObject = -1;
        g_iSlot_IExploObject = g_iSlot_IMissileObject = -1;
    }
    // Passes the matrix as a run of floats starting at _11. The result is null when the manager
    // creates nothing or an object of another class, so the tests assert on it before use.
    CMissileObj* Launch(const char* type, const D3DXMATRIX& at, CGameObj* owner = nullptr) {
        SNameID cat("Missile"), id(type);
        return dynamic_cast<CMissileObj*>(managers->FindManager(&cat)->CreateObject(id, &at._11, owner, nullptr));
    }
    CGameObj* Make(const char* category, const char* type, const D3DXVECTOR3& p) {
        SNameID cat(category), id(type);
        const D3DXMATRIX m = Along(p.x, p.y, p.z);
        return dynamic_cast<CGameObj*>(managers->FindManager(&cat)->CreateObject(id, &m._11, nullptr, nullptr));
    }
    // A target with Strength and a sphere body of radius 3.
    CGameObj* Target(const D3DXVECTOR3& p) {
        CGameObj* t = Make("Stones", kTarget, p);
        if (!t) return nullptr;
        t->hasStrength = true;
        t->health = 1000.0f;
        // The object gets a static body of its own, since rays and collisions work on bodies. The
        // pose and the link back to the object are set before Enable, so the body never takes part
        // half set up.
        IPhysObject* b = physics->CreatePhysObject(g_iSlot_IStaticPhysObject);
        b->AddSphereShape(3.0f, D3DXVECTOR3(0, 0, 0));
        CTransform tr;
        D3DXMatrixIdentity(&tr.matrix);
        tr.SetPosition(p);
        b->SetScaledTransform(tr);
        b->SetObject(t);
        b->Enable();
        return t;
    }
    // Runs the object list only. A test whose missile is moved by its body must also call
    // physics->Run, as the homing test does.
    void Step(float dt) { List().Run(dt); }
    // Comparing the whole vector checks the number of explosions and their types in one go.
    std::vector<std::string> ExploTypes() {
        std::vector<std::string> out;
        for (CGameObj* e : Objects("Explosions")) out.push_back(e->recordId.szID);
        return out;
    }

    IPhysEngine* physics = nullptr;
};

// Rates go in as degrees per second and come out in radians: 90 gives pi/2. A rate of 0 selects
// the default of 1.5 pi, which is 270 degrees per second.
TEST(MissileRules, TurnRatesAndArmTimes) {
    EXPECT_FLOAT_EQ(MissileTurnRate(0.0f), 4.712389f);
    EXPECT_FLOAT_EQ(MissileTurnRate(90.0f), 1.5707963f);
    // The arm time is (dist + radius) / speed: (10 + 1) / 100 = 0.11 s. A distance of 0 arms at
    // once whatever the radius, and a speed of 0 is replaced by 1000, hence 100.5 / 1000.
    struct { float dist, radius, speed, arm; } arms[] = {
        {0, 1, 400, 0}, {100, 0.5f, 0, 100.5f / 1000.0f}, {10, 1, 100, 0.11f}};
    for (const auto& a : arms) EXPECT_FLOAT_EQ(MissileArmTime(a.dist, a.radius, a.speed), a.arm);
    EXPECT_EQ(MissileOwnerGroup(nullptr), 1);
}

TEST_F(MissileFlightTest, HomingRocketTakesItsTurnRateAndAGroupPerOwner) {
    CMissileObj* rocket = Launch(kMslHoming, Along(100, 100, 5));
    ASSERT_NE(rocket, nullptr);
    EXPECT_FLOAT_EQ(rocket->turnRate, 1.5707963f);
    EXPECT_EQ(rocket->weaponClass, 3);
    ASSERT_NE(rocket->body, nullptr);
    EXPECT_EQ(rocket->body->GetCollisionGroup(), 1) << "no owner";
    EXPECT_TRUE(rocket->alive);
}

// A target off the rocket's path: the body's torque turns the nose, the Run takes the body's
// whole pose (the roll it was launched with stays), and the rocket blows up at the target.
TEST_F(MissileFlightTest, AHomingRocketTurnsThroughItsBodyOntoATargetAcrossItsPath) {
    // The target lies 120 to the side and 400 ahead at the rocket's own height, so the rocket has
    // to turn sideways but need not climb.
    const D3DXVECTOR3 aim(220, 500, 20);
    CGameObj* target = Target(aim);
    ASSERT_NE(target, nullptr);
    target->radius = 3.0f;
    // Launched rolled 30 degrees about its nose (forward +y).
    D3DXMATRIX at = Along(100, 100, 20);
    // 0.5236 rad is 30 degrees, so s is about 0.5 and c about 0.866. Right becomes (-c, 0, s) and
    // up (s, 0, c), both still square to forward; with this sign of c the three columns form a
    // proper rotation with determinant +1.
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    at._11 = -c; at._21 = 0; at._31 = s;
    at._12 = s; at._22 = 0; at._32 = c;
    CMissileObj* rocket = Launch(kMslHoming, at);
    ASSERT_NE(rocket, nullptr);
    ASSERT_NE(rocket->body, nullptr);
    EXPECT_NEAR(rocket->transform.matrix._31, s, 1e-5f);
    rocket->SetTarget(target, true);
    const float dt = 1.0f / 60.0f;
    bool turned = false, rolled = false;
    // At most 360 steps of 1/60 s, so a rocket that never arrives ends the loop after 6 s and
    // fails the alive check below.
    for (int i = 0; i < 360 && rocket->alive; ++i) {
        Step(dt);
        if (!rocket->alive) break;
        // Read between the object's run and the physics step. After physics->Run the body would
        // already be one step ahead of the transform. The comparison is exact because the pose is
        // copied, not rebuilt from the direction of flight.
        const CTransform placed = rocket->body->GetScaledTransform();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                ASSERT_EQ(rocket->transform.matrix.m[row][col], placed.matrix.m[row][col]) << i;
        ASSERT_EQ(rocket->GetPosition(), placed.position);
        // _31 is the height of the right axis, about 0.5 at launch. Axes rebuilt level from the
        // forward direction alone would leave it at 0.
        if (rocket->transform.matrix._31 > 0.3f) rolled = true;
        // The straight bearing from the launch point has x = 120 / 417.6, about 0.29. The bearing
        // widens as the rocket flies on along y, so a nose that follows the target passes 0.3.
        if (rocket->Forward().x > 0.3f) turned = true;
        physics->Run(dt);
    }
    EXPECT_TRUE(turned) << "the body spins towards the target";
    EXPECT_TRUE(rolled) << "the axes keep the body's roll";
    EXPECT_FALSE(rocket->alive);
    ASSERT_EQ(ExploTypes(), std::vector<std::string>{kExploRocket});
    const D3DXVECTOR3 blast = Objects("Explosions")[0]->GetPosition() - aim;
    EXPECT_LT(std::sqrt(D3DXVec3LengthSq(&blast)), 12.0f);
}

TEST_F(MissileFlightTest, ABoltDamagesTheTargetItsMoveCrosses) {
    // The sphere spans y 127 to 133, while the bolt's first move runs from 100 to 140. Neither end
    // of the move lies inside it, so only a test along the whole path can find the hit.
    CGameObj* target = Target({100, 130, 5});
    ASSERT_NE(target, nullptr);
    CMissileObj* bolt = Launch(kMslBolt, Along(100, 100, 5));
    ASSERT_NE(bolt, nullptr);
    // 400 per second: the first 0.1 s step sweeps 40 units, through the target.
    Step(0.1f);
    // One bolt hit takes 15 of the 1000 set by Target.
    EXPECT_FLOAT_EQ(target->health, 985.0f);
    EXPECT_FALSE(bolt->alive);
    // It fades where it stopped (0.5 s at 400 a second would carry it 200 on).
    const D3DXVECTOR3 stoppedAt = bolt->GetPosition();
    EXPECT_LT(stoppedAt.y, 140.0f);
    for (int i = 0; i < 3; ++i) {
        Step(0.1f);
        // This must hold before the next line, which reads through bolt: the pointer is good only
        // while the missile is still in the list.
        ASSERT_EQ(Objects("Missile").size(), 1u);
        EXPECT_EQ(bolt->GetPosition(), stoppedAt);
    }
    for (int i = 0; i < 10; ++i) Step(0.1f);
    EXPECT_FLOAT_EQ(target->health, 985.0f) << "one hit";
    EXPECT_TRUE(Objects("Missile").empty()) << "the stopped bolt fades, then goes";
}

TEST_F(MissileFlightTest, ABoltOverWaterMakesTheWaterBlastAtTheSurface) {
    WaterMap water;
    physics->SetMap(&water);
    CMissileObj* bolt = Launch(kMslBolt, Along(100, 100, 5));
    ASSERT_NE(bolt, nullptr);
    // The bolt flies at height 5, under the surface at 10. The blast must therefore take its
    // height from the water level and not from the bolt.
    Step(0.05f);
    ASSERT_EQ(ExploTypes(), std::vector<std::string>{"EXP_WATER"});
    EXPECT_FLOAT_EQ(Objects("Explosions")[0]->GetPosition().z, 10.0f);
    // The engine holds a plain pointer to the map, and water dies at the end of this test, so the
    // landscape goes back before TearDown.
    physics->SetMap(loc.get());
}

TEST_F(MissileFlightTest, AMineGoesOffTwoSecondsAfterAForeignGlider) {
    CGameObj* owner = Make("Gliders", samplegliders::kScout, {100, 100, 1});
    ASSERT_NE(owner, nullptr);
    CMissileObj* mine = Launch(kMslMine, Along(100, 102, 1), owner);
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->alive) << "not armed before it lands";
    // A contact with no object and an upward normal stands for landing on the ground, and this is
    // what arms the mine.
    mine->SetColissionObject(nullptr, D3DXVECTOR3(0, 0, 1), mine->GetPosition(), 0, 0, false);
    ASSERT_TRUE(mine->alive);
    // Five seconds, well past the 2 s countdown, with the owner only 2 units away.
    for (int i = 0; i < 20; ++i) Step(0.25f);
    EXPECT_FALSE(mine->exploded) << "its owner within range never triggers it";
    Make("Gliders", samplegliders::kRacer, {100, 110, 1});
    Step(0.25f);
    // For a mine this flag goes up when the countdown starts. The explosion object appears only
    // when the countdown ends.
    ASSERT_TRUE(mine->exploded);
    // Seven more steps of 0.25 s bring t to 2.0. A quarter is exact in binary, so the sums carry
    // no rounding error.
    float t = 0.25f;  // the triggering step counts down too
    while (Objects("Explosions").empty() && t < 5.0f) {
        Step(0.25f);
        t += 0.25f;
    }
    // The countdown ends at exactly 0 with these steps, and the mine still explodes.
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_EQ(ExploTypes(), std::vector<std::string>{kExploRocket});
}

TEST_F(MissileFlightTest, AMissileExplodesOnceAShotMineOnItsNextRun) {
    CMissileObj* rocket = Launch(kMslHoming, Along(100, 100, 50));
    ASSERT_NE(rocket, nullptr);
    // Two direct calls and one lethal hit all come after one another, and only the first may
    // create an explosion.
    rocket->Explosion(0);
    rocket->Explosion(1);
    rocket->Damage(1000.0f, nullptr, 0, 0, nullptr, 0, false);
    EXPECT_EQ(Objects("Explosions").size(), 1u);

    CMissileObj* mine = Launch(kMslMine, Along(120, 100, 1));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->Damage(5.0f, nullptr, 0, 0, nullptr, 0, false), 0.0f) << "not landed: no damage";
    mine->SetColissionObject(nullptr, D3DXVECTOR3(0, 0, 1), mine->GetPosition(), 0, 0, false);
    mine->strength = 10.0f;  // a mine record with Strength
    mine->Damage(mine->strength, nullptr, 0, 0, nullptr, 0, false);
    // The count is still the rocket's one: the hit only marks the mine, and its next run creates
    // the explosion.
    EXPECT_EQ(Objects("Explosions").size(), 1u);
    Step(0.05f);
    EXPECT_EQ(Objects("Explosions").size(), 2u) << "the shot mine goes off on its next run";
    Step(0.05f);
    EXPECT_EQ(Objects("Explosions").size(), 2u);
}

TEST_F(MissileFlightTest, AVelocityThatIsNoNumberEndsTheMissileWithoutExplosion) {
    CMissileObj* bolt = Launch(kMslBolt, Along(100, 100, 5));
    ASSERT_NE(bolt, nullptr);
    // NaN makes every ordered comparison false, so a plain speed limit would let it through.
    bolt->velocity.x = NAN;
    // Two steps, as a deletion deferred during one run of the list is packed in a later one. The
    // bolt pointer must not be used after them.
    Step(0.05f);
    Step(0.05f);
    EXPECT_TRUE(Objects("Missile").empty());
    EXPECT_TRUE(Objects("Explosions").empty());
    EXPECT_NE(ErrorLog().find("Invalid missile speed (code 0x01)"), std::string::npos);
}

TEST_F(MissileFlightTest, SplinterWithoutBodyTakesTheSplitVelocity) {
    CMissileObj* cluster = Launch(kMslCluster, Along(100, 100, 50));
    ASSERT_NE(cluster, nullptr);
    ASSERT_NE(cluster->body, nullptr);
    const D3DXVECTOR3 v = cluster->body->GetVelocity();
    // Both generators start from one seed, so expect can replay the draws that SplitMissile makes.
    // Any draw added to or removed from the split has to be matched in the loop below.
    GetRandom()->SetSeed(4242);
    CRandom expect;
    expect.SetSeed(4242);
    cluster->SplitMissile(5, 20.0f, cluster->Missile()->SubMissile);
    std::vector<CMissileObj*> subs;
    for (CGameObj* o : Objects("Missile"))
        if (o != cluster) subs.push_back(dynamic_cast<CMissileObj*>(o));
    ASSERT_EQ(subs.size(), 5u);
    for (CMissileObj* s : subs) {
        expect.Step();
        expect.Step();
        expect.Step();
        // One draw serves all three axes and lies from 0 to 1.9998. A remainder of 7500 gives u =
        // 1.5, so x and y gain 20 * 0.5 = 10 and z becomes 30.
        const float u = static_cast<float>(expect.GetSeed() % 10000u) * 0.0002f;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->body, nullptr);
        EXPECT_NEAR(s->velocity.x, v.x + 20.0f * (u - 1.0f), 1e-3f);
        EXPECT_NEAR(s->velocity.y, v.y + 20.0f * (u - 1.0f), 1e-3f);
        // The parent's z velocity is not added, and u is never negative, so no piece starts
        // downwards.
        EXPECT_NEAR(s->velocity.z, 20.0f * u, 1e-3f);
        expect.Step();  // the sub-missile's own spiral phase
    }
}

}  // namespace

namespace {

// A homing rocket's new target goes out as kind 7 {0, target net id} while the stream records
// and never otherwise; a copy reading it takes the target, a marker other than 0 is ignored.
TEST_F(MissileFlightTest, ANewTargetIsSentAsKindSevenAndTaken) {
    CNetStream stream;
    g_WorldLinks.pStream = &stream;
    CGameObj* target = Target({100, 160, 5});
    ASSERT_NE(target, nullptr);
    target->netId = 9;
    for (int mode : {kNetOff, kNetReplay, kNetRecord}) {
        stream.SetMode(mode);
        stream.Reset();
        CMissileObj* rocket = Launch(kMslHoming, Along(100, 100, 5));
        ASSERT_NE(rocket, nullptr);
        rocket->sendsState = true;
        rocket->netId = 40;
        // Taken after the launch, so anything the launch itself wrote is not counted as part of
        // the target record.
        const std::int32_t before = stream.GetSendBuffer()->GetPosition();
        rocket->SetTarget(target, true);
        EXPECT_EQ(rocket->target, target);
        const std::int32_t sent = stream.GetSendBuffer()->GetPosition() - before;
        if (mode != kNetRecord) {
            EXPECT_EQ(sent, 0) << mode;
        } else {
            ASSERT_GE(sent, 16 + 4 + 8);
            // The record is read back from the end of the buffer: 16 bytes of header, 4 of payload
            // length and 8 of payload make 28. Other data may stand before it.
            const std::uint8_t* p = stream.GetSendBuffer()->GetData() + stream.GetSendBuffer()->GetPosition() - 28;
            SNetHeader h;
            std::memcpy(&h, p, 16);
            EXPECT_EQ(h.iKind, 7);
            EXPECT_EQ(h.iNetID, 40);
            std::int32_t words[3];
            std::memcpy(words, p + 16, 12);
            // The payload length in bytes comes first, then the marker 0 and the target's net id.
            EXPECT_EQ(words[0], 8);
            EXPECT_EQ(words[1], 0);
            EXPECT_EQ(words[2], 9);
        }
        rocket->Delete(true);
        // Packing now removes the deleted rocket, so the next mode starts without it and net id 40
        // is free again.
        List().Pack();
    }
    stream.SetMode(kNetOff);
    for (std::int32_t marker : {1, 0}) {
        CMissileObj* copy = Launch(kMslHoming, Along(100, 100, 5));
        ASSERT_NE(copy, nullptr);
        copy->remote = true;
        CMemoryStream message;
        message.Reset(64);
        // The payload alone, without the length word that stands before it in the send buffer.
        const std::int32_t words[2] = {marker, 9};
        message.Write(words, sizeof(words));
        // Writing leaves the position at the end, so it goes back to 0 for the read.
        message.SetPosition(0);
        const SNetHeader h{0, 7, 41, 0};
        // A message with an unknown marker still counts as handled; it just leaves the target
        // null.
        EXPECT_TRUE(copy->LoadNetData(&h, &message, 0.0));
        EXPECT_EQ(copy->target, marker == 0 ? target : nullptr) << marker;
    }
    // The stream is a local object, so the global link is cleared before it goes out of scope.
    g_WorldLinks.pStream = nullptr;
}

}  // namespace
