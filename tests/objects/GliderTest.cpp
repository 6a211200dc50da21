// The glider: hovering and driving on a flat location with the start-up configuration,
// jumping, the start grid, laps and places on the race clock, respawn and blink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EquipmentFixture.h"
#include "support/TestSupport.h"
#include "engine/LogCapture.h"
#include "engine/MemoryStream.h"
#include "objects/Glider.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/MissileObj.h"
#include "tests/physics/PreparedModels.h"
#include "resources/ComplexObject.h"
#include "resources/ModelInstance.h"
#include "objects/equipment/MechEqp.h"
#include "platform/CrtRand.h"
#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "objects/GliderManager.h"
#include "objects/MaterialManager.h"
#include "objects/CameraObject.h"
#include "objects/NetStream.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IMap.h"
#include "physics/IPhysEngine.h"
#include "physics/IShape.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "tools/lib/SampleModels.h"
#include "track/RoadEngine2.h"
#include "world/LocationFormat.h"
#include "world/WorldTestSupport.h"
#include "engine/FrameTimer.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "scene/EffectRenderManager.h"
#include "tools/lib/SampleModels.h"
#include "tools/lib/SoundWriter.h"
#include "audio/SoundManager.h"
#include "platform/WinTime.h"
#include "platform/dsound/DSound.h"

namespace {

using objtest::EquipmentFixture;

// The independent time from rest to speed v under throttle 1 with the default handling:
// dv/dt = 60 - 0.1 v (1 + v / 800).
double TimeToSpeed(double v) { return 5.0 * std::log((v + 1200.0) / (3.0 * (400.0 - v))); }

class GliderTest : public EquipmentFixture {
protected:
    void RegisterMore() override {
        EquipmentFixture::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IStaticPhysObject, CreateStaticPhysObject, "IGUID_IStaticPhysObject");
        RegisterInterfaceFactory(&g_iSlot_IDynamicPhysObject, CreateDynamicPhysObject, "IGUID_IDynamicPhysObject");
        RegisterInterfaceFactory(&g_iSlot_ILevityEngine, CreateLevityEngine, "IGUID_ILevityEngine");
        RegisterInterfaceFactory(&g_iSlot_IGliderObject, CreateGliderObject, "IGUID_IGliderObject");
    }
    void SetUp() override {
        EquipmentFixture::SetUp();
        // 20 x 2 cells: 12800 units along x for the long runs. Its bytes are made once a program,
        // as the fixture's own flat map's.
        static const std::vector<std::uint8_t> bytes =
            worldtest::Bytes(*worldtest::MakeWriter(20, 2, [](int, int) { return 0.0f; }));
        flat = worldtest::LoadFromBytes(bytes, true);
        ASSERT_TRUE(flat);
        List().SetLocation(flat.get());
        world->GetPhysEngine()->SetMap(flat.get());
    }
    void TearDown() override {
        g_WorldLinks.pRoadEngine = nullptr;
        mechs.clear();
        EquipmentFixture::TearDown();
        g_iSlot_IPhysEngine = g_iSlot_IStaticPhysObject = g_iSlot_IDynamicPhysObject = g_iSlot_ILevityEngine =
            g_iSlot_IGliderObject = -1;
    }
    // A glider of the start-up configuration at (x, y, z) heading along +x.
    CGliderObj* Make(float x, float y, float z, const char* config = sampleequip::kCfgStartup) {
        auto mech = std::make_unique<CMech>();
        mech->CreateMechEqp();
        mech->GetMechEqp()->InitConfig(SNameID(config), true);
        SNameID gliders("Gliders");
        CObjectManager* manager = managers->FindManager(&gliders);
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        m._41 = x, m._42 = y, m._43 = z;
        SNameID record = mech->GetMechEqp()->config.ids[SMechEqp::kGlider];
        auto* glider = dynamic_cast<CGliderObj*>(manager->CreateObject(record, &m._11, nullptr, nullptr));
        if (!glider) return nullptr;
        glider->SetMech(mech.get());
        glider->SetDirection(D3DXVECTOR3(1, 0, 0));
        if (glider->body) glider->body->SetTransform(glider->gameTransform);
        glider->OnStart();
        mechs.push_back(std::move(mech));
        return glider;
    }
    // One race frame: the world clock, the objects, the physics.
    void Frame(float dt = 1.0f / 60.0f) {
        world->Run(dt);
        List().Run(dt);
        world->GetPhysEngine()->Run(dt);
    }
    void Settle(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) Frame();
    }

    std::unique_ptr<CLocation> flat;
    std::vector<std::unique_ptr<CMech>> mechs;
};

TEST_F(GliderTest, HoversWithItsMountPointsAtTheLiftBalance) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->body);
    EXPECT_EQ(g->GetLevityCount(), 4);
    EXPECT_FLOAT_EQ(g->body->GetMass(), 2000.0f);
    Settle(10.0f);
    // Lift (h0 / d)^2 x 14406 per engine against a quarter of 1.2 x 294 each: d = 14 h0 / sqrt 1.2.
    EXPECT_NEAR(g->HoverHeight(), 14.0f * 1.26f / std::sqrt(1.2f), 0.05f);
    EXPECT_NEAR(g->HoverHeight(), 16.10f, 0.05f);
}

TEST_F(GliderTest, FullThrottleFollowsTheDragCurveToTopSpeed400) {
    CGliderObj* g = Make(100, 640, 40);
    ASSERT_TRUE(g && g->body);
    Settle(5.0f);
    ASSERT_NEAR(g->GetVelocity(), 0.0f, 0.01f);
    g->Traction(1.0f);
    double t = 0.0, t200 = -1.0, t300 = -1.0;
    float v = 0.0f;
    for (int i = 0; i < 60 * 28; ++i) {
        Frame();
        t += 1.0 / 60.0;
        v = g->GetVelocity();
        if (t200 < 0.0 && v >= 200.0f) t200 = t;
        if (t300 < 0.0 && v >= 300.0f) t300 = t;
    }
    EXPECT_NEAR(t200, TimeToSpeed(200.0), 0.05);  // 4.24 s
    EXPECT_NEAR(t300, TimeToSpeed(300.0), 0.05);  // 8.05 s
    EXPECT_NEAR(v, 400.0f, 4.0f);
    EXPECT_NEAR(g->HoverHeight(), 16.10f, 0.5f);
}

TEST_F(GliderTest, SteeringInputsLastOneFrameThrottleAndBrakesStay) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g);
    g->Traction(0.5f);
    g->Breaks(0.25f);
    g->TurnLeft(1.0f);
    g->StrafeLeft(1.0f);
    Frame();
    EXPECT_EQ(g->turnInput, 0.0f);
    EXPECT_EQ(g->strafeInput, 0.0f);
    EXPECT_EQ(g->tractionInput, 0.5f);
    EXPECT_EQ(g->brakeInput, 0.25f);
    // NaN is refused and logged; controls off store nothing but brakes of 1.
    g->Traction(std::nanf(""));
    EXPECT_EQ(g->tractionInput, 0.5f);
    EXPECT_NE(ErrorLog().find("Traction is not Valid"), std::string::npos);
    g->EnableControls(false);
    g->Traction(1.0f);
    g->Breaks(0.0f);
    EXPECT_EQ(g->tractionInput, 0.5f);
    EXPECT_EQ(g->brakeInput, 1.0f);
}

TEST_F(GliderTest, AJumpAtRestAdds171Upward) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->body);
    Settle(10.0f);
    const float before = g->body->GetVelocity().z;
    g->Jump(1.0f);
    // 1.5 x 72000 x 20^(1/4) x JumpMult 1.5 / mass 2000.
    const float expected = 1.5f * 72000.0f * std::pow(20.0f, 0.25f) * 1.5f / 2000.0f;
    EXPECT_NEAR(expected, 171.3f, 0.05f);
    EXPECT_NEAR(g->body->GetVelocity().z - before, expected, 0.5f);
    EXPECT_EQ(g->jumpCharge, 0.0f);
    // A second jump before the charge is back does nothing.
    const float after = g->body->GetVelocity().z;
    g->Jump(1.0f);
    EXPECT_EQ(g->body->GetVelocity().z, after);
}

}  // namespace

namespace {

// A long thin loop on the flat location: sector 0 (start) east along y = 300, 1 north, 2 west
// along y = 1000, 3 (finish) south back to the start, linked to sector 0.
void BuildLoop(CRoadEngine2& road) {
    const float pts[4][3][2] = {
        {{1000, 300}, {5000, 300}, {9000, 300}},
        {{9000, 300}, {9000, 650}, {9000, 1000}},
        {{9000, 1000}, {5000, 1000}, {1000, 1000}},
        {{1000, 1000}, {1000, 650}, {1000, 300}},
    };
    for (const auto& s : pts) {
        const int i = road.CreateNewSector(D3DXVECTOR3(s[0][0], s[0][1], 0));
        for (int k = 1; k < 3; ++k) road.AddPointInSector(D3DXVECTOR3(s[k][0], s[k][1], 0), i);
    }
    for (int i = 0; i < 4; ++i) road.SetLinkNextSector(i, (i + 1) % 4);
    road.SetStartSector(0);
    road.SetFinishSector(3);
    road.InitRoadData();
}

class GliderRoadTest : public GliderTest {
protected:
    void SetUp() override {
        GliderTest::SetUp();
        BuildLoop(road);
        g_WorldLinks.pRoadEngine = &road;
    }
    void TearDown() override {
        world->GetMechs().clear();
        GliderTest::TearDown();
    }
    // A glider taking part in the race: its mech in the world's list, started as the world's
    // countdown would (started = false: the race has not begun).
    CGliderObj* Racer(bool started = true) {
        CGliderObj* g = Make(1000, 300, 20);
        if (g) world->GetMechs().push_back(g->GetMech());
        if (g) g->GetMech()->started = started;
        return g;
    }
    // Carries g round the loop in steps of 100 units, one frame of dt each, for the given
    // number of laps (the body stays out of it).
    void DriveLaps(CGliderObj* g, int lapsToDrive, float dt) {
        g->body->Disable();
        const int steps = static_cast<int>(road.GetLength() / 100.0f);
        for (int lap = 0; lap < lapsToDrive; ++lap)
            for (int i = 1; i <= steps + 1; ++i) {
                D3DXVECTOR3 p;
                road.GetCoordFromPosition(p, std::fmod(i * 100.0f / road.GetLength(), 1.0f), 0, true);
                p.z += 20.0f;
                g->SetPosition(p);
                Frame(dt);
            }
    }
    CRoadEngine2 road;
};

TEST_F(GliderRoadTest, StartGridHasTwoColumns24ApartAndRows30Apart) {
    CGliderObj* g = Racer();
    ASSERT_TRUE(g);
    // The road read here: its start and the direction to offset 0.01 of sector 0.
    D3DXVECTOR3 p0, p1;
    road.GetCoordFromPosition(p0, 0.0f, 0, false);
    road.GetCoordFromPosition(p1, 0.01f, 0, false);
    D3DXVECTOR3 dir = p1 - p0;
    dir /= std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    const D3DXVECTOR3 right(dir.y, -dir.x, dir.z);
    struct {
        int index;
        float row, side;
    } const cases[] = {{0, 0, 12}, {1, 0, -12}, {2, 30, 12}, {3, 30, -12}, {6, 90, 12}};
    for (const auto& c : cases) {
        const D3DXVECTOR3 at = p0 + D3DXVECTOR3(0, 0, 20) + c.row * dir + c.side * right;
        const D3DXVECTOR3 p = g->SetStartPos(c.index);
        EXPECT_NEAR(p.x, at.x, 0.01f) << c.index;
        EXPECT_NEAR(p.y, at.y, 0.01f) << c.index;
        EXPECT_NEAR(p.z, at.z, 0.01f) << c.index;
        EXPECT_NEAR(g->GetPosition().x, at.x, 0.01f) << c.index;
        EXPECT_NEAR(g->transform.matrix._21, dir.x, 1e-5f) << "faces along the road";
        EXPECT_NEAR(g->transform.matrix._22, dir.y, 1e-5f);
    }
    g_WorldLinks.pRoadEngine = nullptr;
    EXPECT_EQ(g->SetStartPos(0), D3DXVECTOR3(0, 0, 0));
}

TEST_F(GliderRoadTest, LapsCountOnTheRaceClockAndTheFinishLinkedBackCompletesThem) {
    CGliderObj* a = Racer();
    CGliderObj* b = Racer();
    ASSERT_TRUE(a && b);
    world->m_iLapCount = 3;
    // 25 s of race time a lap, run in a fraction of that: laps count by race time.
    const float dt = 25.0f / static_cast<int>(road.GetLength() / 100.0f + 1.0f);
    DriveLaps(a, 1, dt);
    EXPECT_EQ(a->GetLap(), 2);
    EXPECT_NEAR(a->GetRaceTime(), 25.0f, 0.5f);
    DriveLaps(a, 2, dt);
    EXPECT_TRUE(a->GetMech()->finished);
    EXPECT_EQ(a->GetPlace(), 1);
    EXPECT_EQ(a->GetLap(), 3);
    EXPECT_EQ(a->GetRoadDistance(), 1.0f);
    EXPECT_NEAR(a->GetRaceTime(), 75.0f, 1.5f);
    EXPECT_EQ(a->GetMech()->raceOffset, a->raceTime);
    EXPECT_EQ(a->GetMech()->raceTime, a->raceTime) << "the mech's race time, read by the results";
    EXPECT_EQ(ErrorLog().find("TOO SMALL CIRCLE"), std::string::npos);
    b->Finish(80.0f);
    EXPECT_EQ(b->GetPlace(), 2);
    EXPECT_EQ(b->GetRaceTime(), 80.0f + b->lapTime);
    EXPECT_EQ(b->GetMech()->raceTime, 80.0f);
}

// The builder's track is one closed sector, start and finish at once, its last key point on its
// first: crossing the line projects onto the curve's start, a backward jump of a whole lap that
// must complete the lap instead; a glider backing over the line counts nothing.
// The lap clock runs on the race, not on the object: the start sequence (12 s, or less when
// skipped) and a replay's 3-s hold before its first frame went into the first lap, so a played
// race's first laps came out 9 s shorter than the recorded ones.
TEST_F(GliderRoadTest, TheLapClockStartsWhenTheCountdownStartsTheMechs) {
    CGliderObj* a = Racer(false);
    ASSERT_TRUE(a);
    a->body->Disable();
    const float dt = 1.0f / 60.0f;
    // The start sequence: the world stands (held by its countdown), the objects run.
    world->m_fCountdown = 3.0f;
    for (int i = 0; i < 12 * 60; ++i) {
        world->Run(0.0f);
        List().Run(dt);
    }
    EXPECT_EQ(a->GetRaceTime(), 0.0f);
    EXPECT_EQ(world->m_fWorldTime, 0.0f);
    // GO: a countdown of one frame, then the race clock and the lap clock run together; a mech
    // joining after that is started at once.
    world->m_fCountdown = 1e-10f;
    for (int i = 0; i < 600; ++i) Frame(dt);
    EXPECT_TRUE(a->GetMech()->started);
    EXPECT_NEAR(a->GetRaceTime(), world->m_fWorldTime, 1e-3f);
    EXPECT_NEAR(a->GetRaceTime(), 10.0f, 1e-3f);
    CMech* late = world->AddGlider(SNameID(sampleequip::kCfgStartup), SNameID("LATE"), 3, 0, -1);
    ASSERT_TRUE(late);
    mechs.emplace_back(late);
    EXPECT_TRUE(late->started);
}

TEST_F(GliderRoadTest, AClosedOneSectorRoadCompletesTheLapAtItsLine) {
    road.DeleteAllSectors();
    const float pts[][2] = {{1000, 300},  {5000, 300},  {9000, 300}, {9000, 1000},
                            {5000, 1000}, {1000, 1000}, {1000, 300}};
    const int sector = road.CreateNewSector(D3DXVECTOR3(pts[0][0], pts[0][1], 0));
    for (size_t k = 1; k < std::size(pts); ++k) road.AddPointInSector(D3DXVECTOR3(pts[k][0], pts[k][1], 0), sector);
    road.SetStartSector(sector);
    road.SetFinishSector(sector);
    road.InitRoadData();
    ASSERT_EQ(road.GetSectorCount(), 1);
    ASSERT_TRUE(road.IsCorrect());
    CGliderObj* a = Racer();
    ASSERT_TRUE(a);
    world->m_iLapCount = 3;
    const float dt = 25.0f / static_cast<int>(road.GetLength() / 100.0f + 1.0f);
    DriveLaps(a, 1, dt);
    EXPECT_EQ(a->GetLap(), 2);
    EXPECT_NEAR(a->GetRaceTime(), 25.0f, 0.5f);
    EXPECT_LT(a->GetRoadDistance() * road.GetLength(), 200.0f) << "the new lap starts at the line";
    DriveLaps(a, 2, dt);
    EXPECT_TRUE(a->GetMech()->finished);
    EXPECT_NEAR(a->GetRaceTime(), 75.0f, 1.5f);
    EXPECT_EQ(ErrorLog().find("TOO SMALL CIRCLE"), std::string::npos);

    // Backwards over the line from just past it: no lap, the progress stays.
    CGliderObj* b = Racer();
    ASSERT_TRUE(b);
    b->body->Disable();
    b->SetPosition(D3DXVECTOR3(1050, 300, 20));
    const float before = b->GetRoadDistance();
    b->SetPosition(D3DXVECTOR3(1000, 350, 20));
    EXPECT_EQ(b->GetLap(), 1);
    EXPECT_EQ(b->GetRoadDistance(), before);
}

// A remote glider crossing the line of its last lap waits there for its owner's finish: the
// lap is the finish's, once (another player's screen showed a lap more, of -0.04 to 0.13 s).
TEST_F(GliderRoadTest, ARemoteGlidersLastLapEndsWithItsOwnersFinishOnly) {
    CGliderObj* a = Racer();
    ASSERT_TRUE(a);
    a->remote = true;
    world->m_iLapCount = 2;
    const float dt = 25.0f / static_cast<int>(road.GetLength() / 100.0f + 1.0f);
    DriveLaps(a, 1, dt);
    EXPECT_EQ(a->GetLap(), 2) << "the laps before the last count on the replica";
    DriveLaps(a, 1, dt);
    EXPECT_EQ(a->GetLap(), 2);
    EXPECT_FALSE(a->GetMech()->finished);
    EXPECT_FLOAT_EQ(a->GetRoadDistance(), 1.0f) << "held at the line";
    a->Finish(49.9f);
    EXPECT_EQ(a->GetLap(), 2);
    EXPECT_EQ(a->GetRaceTime(), 49.9f);
    EXPECT_EQ(a->GetPlace(), 1);
}

TEST_F(GliderRoadTest, ALapFasterThan20SecondsOfRaceTimeIsARoadFault) {
    CGliderObj* a = Racer();
    ASSERT_TRUE(a);
    const float dt = 10.0f / static_cast<int>(road.GetLength() / 100.0f + 1.0f);
    DriveLaps(a, 1, dt);
    EXPECT_EQ(a->GetLap(), 1);
    EXPECT_NE(ErrorLog().find("ERROR: TOO SMALL CIRCLE - Possible error in roads"), std::string::npos);
    EXPECT_NEAR(a->raceTime, 10.0f, 0.5f) << "the lap's time still counts";
}

TEST_F(GliderRoadTest, AJumpOf500UnitsAlongTheRoadIsIgnored) {
    CGliderObj* a = Racer();
    ASSERT_TRUE(a);
    a->body->Disable();
    // Road distances in units of points along sector 0, read from the road itself.
    auto along = [&](float x) {
        int sector = 0;
        return road.GetGlobalPosition(0, road.GetPositionFromCoord(D3DXVECTOR3(x, 300, 20), sector, 0.0f, false)) *
               road.GetLength();
    };
    a->SetPosition(D3DXVECTOR3(1200, 300, 20));
    const float d = along(1200);
    ASSERT_NEAR(a->GetRoadDistance() * road.GetLength(), d, 0.5f);
    float far = 1200, near = 1200;
    while (along(far) - d < 500.0f) far += 1.0f;
    while (along(near + 1.0f) - d < 490.0f) near += 1.0f;
    a->SetPosition(D3DXVECTOR3(far, 300, 20));
    EXPECT_NEAR(a->GetRoadDistance() * road.GetLength(), d, 0.5f) << "500 or more along the road: ignored";
    a->SetPosition(D3DXVECTOR3(near, 300, 20));
    EXPECT_NEAR(a->GetRoadDistance() * road.GetLength(), along(near), 0.5f);
    a->remote = true;
    a->SetPosition(D3DXVECTOR3(4000, 300, 20));
    EXPECT_NEAR(a->GetRoadDistance() * road.GetLength(), along(4000), 0.5f) << "a remote glider takes any jump";
}

TEST_F(GliderRoadTest, RespawnWalksBackPastGlidersAndBlinks) {
    CGliderObj* a = Racer();
    CGliderObj* b = Racer();
    ASSERT_TRUE(a && b);
    a->body->Disable();
    a->SetPosition(D3DXVECTOR3(1400, 300, 20));
    a->SetPosition(D3DXVECTOR3(1500, 300, 20));
    a->body->Enable();
    // Another glider sits on the road point: the respawn point moves back past it.
    b->body->Disable();
    b->SetPosition(D3DXVECTOR3(1500, 300, 0));
    a->respawnTimer = 0.0f;
    a->Respawn(1);
    EXPECT_LT(a->GetPosition().x, 1500.0f - b->radius);
    EXPECT_NEAR(a->GetPosition().z, 20.0f, 0.01f);
    EXPECT_EQ(a->blinkTimer, 2.0f);
    EXPECT_EQ(a->respawnTimer, 5.0f);
    EXPECT_EQ(a->body->GetCollisionMask(), 0x60000000);
    // Within 5 s a voluntary respawn does nothing.
    const D3DXVECTOR3 at = a->GetPosition();
    a->Respawn(1);
    EXPECT_EQ(a->GetPosition(), at);
    // Blinking 7.5 times a second for 2 s, then solid with its collision classes back.
    int hidden = 0;
    for (int i = 0; i < 60 * 2 + 2; ++i) {
        Frame();
        if (!a->drawable) ++hidden;
    }
    EXPECT_GT(hidden, 50);
    EXPECT_LT(hidden, 70);
    EXPECT_EQ(a->blinkTimer, 0.0f);
    EXPECT_TRUE(a->drawable);
    EXPECT_NE(a->body->GetCollisionMask(), 0x60000000);
}

TEST_F(GliderRoadTest, ABrokenGliderExplodesAt2AndRespawnsAfterItsDelay) {
    CGliderObj* a = Racer();
    ASSERT_TRUE(a);
    a->GetMech()->GetMechEqp()->gliderItem.destroyed = true;
    a->Boom();
    EXPECT_TRUE(a->dead);
    EXPECT_FALSE(a->controlsEnabled);
    float t = 0.0f;
    bool hiddenAt225 = false;
    while (a->dead && t < 10.0f) {
        Frame();
        t += 1.0f / 60.0f;
        if (std::fabs(t - 2.3f) < 0.01f) hiddenAt225 = !a->drawable && !a->body->IsEnabled();
    }
    EXPECT_TRUE(hiddenAt225);
    // No driver: 3.5 s.
    EXPECT_NEAR(t, 3.5f, 0.05f);
    EXPECT_TRUE(a->controlsEnabled);
    EXPECT_FALSE(a->GetMech()->GetMechEqp()->IsKilled());
}

// A wreck stopped outside the simulation comes back on the road while its mech still races,
// and stays a wreck once the mech is out of the race.
TEST_F(GliderRoadTest, AStoppedWreckRespawnsOnlyWhileItsMechRaces) {
    for (bool out : {false, true}) {
        SCOPED_TRACE(out ? "out of the race" : "racing");
        CGliderObj* a = Racer();
        ASSERT_TRUE(a);
        a->SetPosition(D3DXVECTOR3(1500, 300, 80));
        a->GetMech()->GetMechEqp()->gliderItem.destroyed = true;
        a->Boom();
        a->SetStopped(true);
        ASSERT_TRUE(a->dead);
        a->GetMech()->destroyed = out;
        Frame();
        EXPECT_EQ(a->dead, out);
        EXPECT_EQ(a->controlsEnabled, !out);
        EXPECT_EQ(a->GetMech()->GetMechEqp()->IsKilled(), out) << "repaired by the respawn";
        EXPECT_FALSE(a->body->IsEnabled()) << "still stopped";
        if (!out) {
            EXPECT_NEAR(a->GetPosition().z, 20.0f, 0.01f) << "on the road, raised by 20";
        }
        world->GetMechs().clear();
    }
}

}  // namespace

namespace {

TEST(GliderLead, SolutionsOfTheInterceptTable) {
    struct {
        const char* name;
        D3DXVECTOR3 d, v;
        float s;
        bool found;
        D3DXVECTOR3 direction;
    } const cases[] = {
        {"no projectile speed: straight at it", {30, 40, 0}, {5, 5, 5}, 0.0f, true, {0.6f, 0.8f, 0}},
        // |d + T v| = s T with T = sqrt(10000 / 2400): (100, 10 T) / |.|.
        {"crossing target", {100, 0, 0}, {0, 10, 0}, 50.0f, true, {0.9797959f, 0.2f, 0}},
        {"as fast as the projectile, closing in", {100, 0, 0}, {-50, 0, 0}, 50.0f, false, {}},
        {"as fast as the projectile, crossing", {100, 0, 0}, {0, 50, 0}, 50.0f, false, {}},
        {"running away faster", {100, 0, 0}, {80, 0, 0}, 50.0f, false, {}},
        {"intercept 10 s or more away", {1000, 0, 0}, {45, 0, 0}, 50.0f, false, {}},
    };
    for (const auto& c : cases) {
        D3DXVECTOR3 dir(7, 7, 7);
        EXPECT_EQ(LeadDirection(c.d, c.v, c.s, dir), c.found) << c.name;
        if (!c.found) continue;
        EXPECT_NEAR(dir.x, c.direction.x, 1e-5f) << c.name;
        EXPECT_NEAR(dir.y, c.direction.y, 1e-5f) << c.name;
        EXPECT_NEAR(dir.z, c.direction.z, 1e-5f) << c.name;
    }
}

// The hull and shield a damage took from the equipment.
float Taken(CGliderObj* g, float hullBefore, float shieldBefore) {
    const CMechEqp* e = g->GetMech()->GetMechEqp();
    return hullBefore - e->hullLeft + shieldBefore - e->shieldEnergy;
}

TEST_F(GliderTest, DamageGatesWallsBlinkFinishAndKind11) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g);
    CMechEqp* eqp = g->GetMech()->GetMechEqp();
    // A wall: a static body of strength -50 takes 50 off a collision.
    CGameObj wall;
    wall.health = -50.0f;
    wall.body = world->GetPhysEngine()->CreatePhysObject(g_iSlot_IStaticPhysObject);
    ASSERT_TRUE(wall.body && !wall.body->IsMovable());
    const D3DXVECTOR3 at = g->GetPosition() + D3DXVECTOR3(5, 0, 0);
    struct {
        const char* name;
        float amount;
        int kind;
        bool blinking, finished;
        float result, taken;
    } const cases[] = {
        {"wall -50, 30", 30, 9, false, false, 0, 0},
        {"wall -50, 80", 80, 9, false, false, 30, 30},
        {"weapon 80 ignores the wall's strength", 80, 4, false, false, 80, 80},
        {"blinking after a respawn", 80, 4, true, false, 0, 0},
        {"finished: nothing reaches the equipment", 80, 4, false, true, 80, 0},
    };
    for (const auto& c : cases) {
        g->lastDamager = nullptr;
        g->blinkTimer = c.blinking ? 1.5f : 0.0f;
        g->GetMech()->finished = c.finished;
        const float hull = eqp->hullLeft, shield = eqp->shieldEnergy;
        EXPECT_FLOAT_EQ(g->Damage(c.amount, &at, c.kind, 0, &wall, 0, false), c.result) << c.name;
        EXPECT_FLOAT_EQ(Taken(g, hull, shield), c.taken) << c.name;
        EXPECT_EQ(g->lastDamager, c.result != 0 ? &wall : nullptr) << c.name << ": the damager is recorded";
    }
    g->blinkTimer = 0.0f;
    g->GetMech()->finished = false;
    g->lastDamager = nullptr;

    // Kind 11 breaking the glider: back on the road at once, no wreck and no tumbling.
    g->GetMech()->lives = 3;
    g->Damage(eqp->hullLeft + eqp->shieldEnergy + 1.0f, &at, 11, 0, nullptr, 0, false);
    EXPECT_FALSE(g->dead);
    EXPECT_TRUE(g->controlsEnabled);
    EXPECT_EQ(g->blinkTimer, 2.0f);
    EXPECT_FALSE(eqp->IsKilled());
    EXPECT_EQ(g->GetMech()->lives, 2);
    // Any other kind: the wreck tumbles.
    g->blinkTimer = 0.0f;
    g->Damage(eqp->hullLeft + eqp->shieldEnergy + 1.0f, &at, 4, 0, nullptr, 0, false);
    EXPECT_TRUE(g->dead);
    EXPECT_FALSE(g->controlsEnabled);
    EXPECT_EQ(g->Damage(10.0f, &at, 4, 0, nullptr, 0, false), 0.0f) << "a dead glider takes nothing";
    world->GetPhysEngine()->DeletePhysObject(wall.body);
    wall.body = nullptr;
}

TEST_F(GliderTest, AHitDamagesThePartsFacingItAsTheGliderIsTurned) {
    CGliderObj* g = Make(500, 640, 40);  // heading along +x
    ASSERT_TRUE(g && g->record);
    auto* r = static_cast<SGliderRecord*>(g->record);
    const SGliderRecord saved = *r;
    // Model directions: the tail (-y, the model's backwards), the nose (+y) and one wing (+x).
    r->damagePointCount = 3;
    const D3DXVECTOR3 dirs[3] = {{0, -4, 0}, {0, 4, 0}, {3, 0, 0}};
    for (int i = 0; i < 3; ++i) r->aDamagePoints[i] = SGliderDamagePoint{dirs[i], 1 << i};
    const float strength = r->Strength;
    ASSERT_GT(strength, 0.0f);
    // From straight behind, in the world: the tail only, once its damage passes 5 % of Strength.
    const D3DXVECTOR3 behind = g->GetPosition() - D3DXVECTOR3(10, 0, 0);
    g->Damage(0.04f * strength, &behind, 2, 0, nullptr, 0, false);
    EXPECT_EQ(g->damagedParts, 0);
    EXPECT_GT(g->partDamage[0], 0.0f);
    g->Damage(0.04f * strength, &behind, 2, 0, nullptr, 0, false);
    EXPECT_EQ(g->damagedParts, 1);
    EXPECT_EQ(g->partDamage[1], 0.0f);
    EXPECT_EQ(g->partDamage[2], 0.0f);
    g->RestoreStrength();
    EXPECT_EQ(g->damagedParts, 0);
    EXPECT_EQ(g->partDamage[0], 0.0f);
    EXPECT_EQ(g->criticalMount, -1);
    *r = saved;
}

// The smoke effect's starts, stops and placements.
class CountingEffect : public CModelInstance {
public:
    void Restart() override {
        ++restarts;
        CModelInstance::Restart();
    }
    void Stop() override {
        ++stops;
        CModelInstance::Stop();
    }
    void SetMatrix(const D3DXMATRIX& m) override {
        placed = D3DXVECTOR3(m._41, m._42, m._43);
        CModelInstance::SetMatrix(m);
    }
    int restarts = 0, stops = 0;
    D3DXVECTOR3 placed{0, 0, 0};
};

TEST_F(GliderTest, CriticalSmokeTakesAFireMountOnlyWhenThereAreTwo) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->record);
    auto* r = static_cast<SGliderRecord*>(g->record);
    const SGliderRecord saved = *r;
    CMechEqp* eqp = g->GetMech()->GetMechEqp();
    const D3DXVECTOR3 at = g->GetPosition() + D3DXVECTOR3(0, 0, 5);
    const std::uint32_t seed = GetRandom()->GetSeed();
    auto* smoke = new CountingEffect();
    delete g->smokeEffect;
    g->smokeEffect = smoke;
    for (int mounts : {1, 2}) {
        for (int k = 0; k < SGliderRecord::kFireMounts; ++k) r->aFireParts[k] = k < mounts ? 10 + k : -1;
        eqp->InitConfig(eqp->configId, true);
        eqp->RepairParts(0xFF);
        ASSERT_FALSE(eqp->IsHullCritical());
        smoke->restarts = 0;
        smoke->placed = D3DXVECTOR3(0, 0, 0);
        g->Damage(0.85f * eqp->hullLeft, &at, 2, 0, nullptr, 0, false);
        ASSERT_TRUE(eqp->IsHullCritical()) << eqp->GetHull(0);
        if (mounts == 1) {
            EXPECT_EQ(g->criticalMount, -1) << "FIRE alone: no smoke";
            EXPECT_EQ(smoke->restarts, 0);
        } else {
            EXPECT_TRUE(g->criticalMount == 0 || g->criticalMount == 1);
            // Started once, at the glider (the mount lies on its model).
            EXPECT_EQ(smoke->restarts, 1);
            const D3DXVECTOR3 off = smoke->placed - g->GetPosition();
            EXPECT_LT(D3DXVec3Length(&off), 3.0f * g->radius + 1.0f);
            // A second hit keeps the smoke going where it is.
            g->Damage(0.01f * eqp->hullLeft, &at, 2, 0, nullptr, 0, false);
            EXPECT_EQ(smoke->restarts, 1);
        }
    }
    EXPECT_EQ(GetRandom()->GetSeed(), seed) << "the choice does not draw from the game's generator";
    // Repaired: the smoke stops and the next critical hull chooses again.
    const int stops = smoke->stops;
    g->RestoreStrength();
    EXPECT_EQ(smoke->stops, stops + 1);
    EXPECT_EQ(g->criticalMount, -1);
    *r = saved;
}

// The camera's shake and the shield's turn draw from the drawing's own stream: the same
// damage with the camera on the glider and away from it leaves the same race.
TEST_F(GliderTest, DamageWithTheCameraOnTheGliderOrAwayGivesOneRace) {
    std::uint64_t hashes[2] = {0, 0};
    for (int on = 0; on < 2; ++on) {
        GetRandom()->SetSeed(7);
        CrtSRand(7);
        SeedEffectRandom(7);
        CGliderObj* g = Make(500, 640, 40);
        ASSERT_TRUE(g);
        CCameraObject2 camera;
        camera.SetTarget(g);
        camera.SetMode(on ? 0 : 1);
        world->SetCamera(&camera);
        Settle(1.0f);
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* p, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
        };
        for (int i = 0; i < 20; ++i) {
            const D3DXVECTOR3 at = g->GetPosition() + D3DXVECTOR3(0, 4, 1);
            g->Damage(3.0f, &at, i % 2 ? 4 : 1, 0, nullptr, 0, false);
            Frame();
            const D3DXVECTOR3 p = g->GetPosition();
            const float state[5] = {p.x, p.y, p.z, g->GetMech()->GetMechEqp()->hullLeft,
                                    g->GetMech()->GetMechEqp()->shieldEnergy};
            mix(state, sizeof(state));
        }
        const std::uint32_t seeds[2] = {GetRandom()->GetSeed(), static_cast<std::uint32_t>(CrtRand())};
        mix(seeds, sizeof(seeds));
        hashes[on] = h;
        if (on) {
            EXPECT_NE(camera.noiseVelocity + camera.noiseOffset, D3DXVECTOR3(0, 0, 0)) << "the camera shook";
        }
        world->SetCamera(nullptr);
        g->Delete(true);
        List().Run(0.0f);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST_F(GliderTest, FireBySlotNeedsTheSlotsWeaponAndTheModel) {
    CPreparedModels models;
    CModelManager* savedModels = g_pModelManager;
    g_pModelManager = &models;
    CGliderObj* g = Make(500, 640, 40, sampleequip::kCfgGunship);
    ASSERT_TRUE(g && g->record);
    auto* r = static_cast<SGliderRecord*>(g->record);
    const SGliderRecord saved = *r;
    auto* model = new CComplexObject;
    model->AddPart(PART_MODEL, "HULL", new CModel());
    model->AddPart(PART_HIDDEN_MODEL, "LIGHTGUN", new CModel());
    model->AddPart(PART_HIDDEN_MODEL, "HEAVYGUN", new CModel());
    models.RegisterModel(r->Model.szID, model, 4.0f);
    r->modelReady = true;
    r->aGunParts[0] = 1;
    r->aGunParts[2] = 2;
    CMechEqp* eqp = g->GetMech()->GetMechEqp();
    ASSERT_TRUE(eqp->gun1.assigned && eqp->gun2.assigned);
    // The weapon slot a Fire reaches: one CGun::Fire, or none.
    auto shots = [&](int slot) {
        const std::int64_t before = g_iGunFireCalls;
        g->Fire(slot, 1.0f, 0.0f);
        return g_iGunFireCalls - before;
    };
    EXPECT_EQ(shots(0), 1);
    EXPECT_EQ(shots(1), 1);
    EXPECT_EQ(shots(-1), 0);
    EXPECT_EQ(shots(4), 0);
    // An empty second launcher loads what is carried first; with nothing carried, it drops nothing.
    eqp->launcher2.charge = 0.0f;
    eqp->ammoCount = 0;
    EXPECT_EQ(shots(3), 0) << "the second launcher needs a charge of 1";
    eqp->gun1.assigned = false;
    EXPECT_EQ(shots(0), 0) << "an unassigned gun";
    eqp->gun1.assigned = true;
    r->modelReady = false;
    EXPECT_EQ(shots(0), 0) << "a glider whose model is not read";
    r->modelReady = true;
    g->dead = true;
    EXPECT_EQ(shots(1), 0) << "a dead glider";
    g->dead = false;
    *r = saved;
    g_pModelManager = savedModels;
}

// A ray that strikes a glider counts one shot and one hit for the shooter; the damage path
// adds none (it used to count the hit again, and accuracy passed 100 %).
TEST_F(GliderTest, AGunHitOnAGliderCountsOneHitPerShot) {
    CGliderObj* shooter = Make(500, 640, 40, sampleequip::kCfgScout);
    CGliderObj* victim = Make(540, 640, 40, sampleequip::kCfgStartup);
    ASSERT_TRUE(shooter && victim && victim->body);
    // The sample glider's shapes come with its model, not loaded here: a sphere takes the rays.
    if (victim->body->GetShapes().GetCount() == 0) victim->body->AddSphereShape(3.0f, D3DXVECTOR3(0, 0, 0));
    Settle(0.2f);
    CMech* mech = shooter->GetMech();
    CGun& gun = mech->GetMechEqp()->gun1;
    ASSERT_TRUE(gun.assigned);
    D3DXMATRIX mount;
    D3DXMatrixIdentity(&mount);
    const D3DXVECTOR3 at = shooter->GetPosition();
    D3DXMATRIX W;
    D3DXMatrixTranslation(&W, at.x, at.y, at.z);
    D3DXVECTOR3 aim = victim->GetPosition() - at;
    D3DXVec3Normalize(&aim, &aim);
    int fired = 0;
    for (int f = 0; f < 30; ++f) {
        if (gun.Fire(W, mount, aim)) ++fired;
        gun.Run(1.0f / 60.0f);
    }
    ASSERT_GT(fired, 0);
    EXPECT_EQ(gun.hits, fired) << "strength " << victim->hasStrength << " length " << gun.shotLength;
    EXPECT_EQ(mech->stat.s8, fired);
    EXPECT_EQ(mech->stat.s9, fired) << "every shot struck the glider in front, once";
    EXPECT_EQ(victim->GetMech()->stat.s8, 0);
    EXPECT_EQ(victim->GetMech()->stat.s9, 0);
}

// A record whose model was not read when the glider manager bound its table is read by the
// glider's own run, through a forced load: the run after the model arrives finds the record
// ready whatever drawing asked for, and a model that stays missing keeps the fallback size.
TEST_F(GliderTest, TheRecordRefreshReadsAnUnreadyModelFromTheGlidersRun) {
    CPreparedModels models;
    CModelManager* savedModels = g_pModelManager;
    g_pModelManager = &models;
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->record);
    auto* r = static_cast<SGliderRecord*>(g->record);
    const SGliderRecord saved = *r;
    r->modelReady = false;
    r->modelSize = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    r->Model.iID = -2;
    g->Run(1.0f / 60.0f);
    EXPECT_FALSE(r->modelReady) << "no such model yet";
    EXPECT_EQ(r->modelSize, D3DXVECTOR3(20.0f, 4.0f, 4.0f));
    models.RegisterModel(r->Model.szID, sampledata::BuildSampleModel("MOD_GLIDER_SAMPLE").release(), 4.0f);
    r->Model.iID = -2;
    g->Run(1.0f / 60.0f);
    EXPECT_TRUE(r->modelReady);
    EXPECT_NE(r->modelSize, D3DXVECTOR3(20.0f, 4.0f, 4.0f)) << "the model's own extent";
    EXPECT_FLOAT_EQ(g->radius, 4.0f);
    EXPECT_FLOAT_EQ(r->radiusFactor, 0.0225f * 4.0f + 0.9f);
    EXPECT_EQ(models.GetLoadRequests(), 1) << "read once, at once";
    g->Run(1.0f / 60.0f);
    EXPECT_EQ(models.GetLoadRequests(), 1) << "a ready record is not read again";
    *r = saved;
    g_pModelManager = savedModels;
}

// The race's gliders take their collision shapes from the sample model. A sphere below unit
// radius there marks the centre of mass; a centre out on a wing left the glider rolled at rest
// and threw it over in every hard turn, so races crawled at walking pace.
TEST_F(GliderTest, TheSampleModelsShapesKeepTheGliderLevelAtRestAndUprightInFullTurns) {
    CPreparedModels models;
    CModelManager* savedModels = g_pModelManager;
    g_pModelManager = &models;
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->record);
    auto* r = static_cast<SGliderRecord*>(g->record);
    const SGliderRecord saved = *r;
    models.RegisterModel(r->Model.szID, sampledata::BuildSampleModel("MOD_GLIDER_SAMPLE").release(), 4.0f);
    r->Model.iID = -2;  // looked up again, in the prepared models
    r->modelReady = true;
    g->InitPhysObject();  // the body again, now with the model's shapes
    ASSERT_TRUE(g->body);
    EXPECT_GT(g->body->GetShapes().GetCount(), 0);
    Settle(5.0f);
    D3DXVECTOR3 L, U, F;
    g->Axes(L, U, F);
    EXPECT_GT(U.z, 0.9998f) << "rolled at rest: up axis " << U.x << " " << U.y << " " << U.z;
    // Full throttle, four seconds turning left, four turning right: banked, never thrown over.
    float lowest = 1.0f;
    for (int i = 0; i < 60 * 8; ++i) {
        g->Traction(1.0f);
        g->TurnLeft(i < 240 ? 1.0f : -1.0f);
        Frame();
        g->Axes(L, U, F);
        lowest = std::min(lowest, U.z);
    }
    EXPECT_GT(lowest, 0.8f) << "thrown over in a turn";
    *r = saved;
    g_pModelManager = savedModels;
}

// The body's shapes wear the glider record's Material (once the glider record's own id, whose
// index in the gliders' table found the first material of another table); a material the table
// does not know leaves the configuration's Bounce and Friction; the wreck wears MaterialDead.
TEST_F(GliderTest, TheBodyWearsTheRecordsMaterialElseTheConfigurationsBounceAndFriction) {
    CPreparedModels models;
    CModelManager* savedModels = g_pModelManager;
    g_pModelManager = &models;
    CMaterialManager materials;
    CMaterialManager* savedMaterials = GetObjectMaterials();
    SetObjectMaterials(&materials);
    const struct {
        const char* id;
        float bounce, friction;
    } rows[] = {{"MAT_GROUND", 0.05f, 0.9f}, {"MAT_ROCK", 0.1f, 0.8f}, {"MAT_GLIDER", 0.6f, 0.25f}};
    for (const auto& row : rows) {
        SNameID id(row.id);
        ASSERT_TRUE(materials.AddRecord(id, true));
        SMaterialRecord* m = materials.GetMaterial(id);
        ASSERT_NE(m, nullptr);
        m->fBounce = row.bounce;
        m->fFriction = row.friction;
    }
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->record && g->GetMech());
    auto* r = static_cast<SGliderRecord*>(g->record);
    const SGliderRecord saved = *r;
    models.RegisterModel(r->Model.szID, sampledata::BuildSampleModel("MOD_GLIDER_SAMPLE").release(), 4.0f);
    r->Model.iID = -2;
    r->modelReady = true;
    auto shapesWear = [&](float bounce, float friction) {
        ASSERT_TRUE(g->body);
        CXArray<IShape*>& shapes = g->body->GetShapes();
        ASSERT_GT(shapes.GetCount(), 0);
        for (int i = 0; i < shapes.GetCount(); ++i) {
            EXPECT_FLOAT_EQ(shapes[i]->GetMaterial()->Bounce, bounce) << "shape " << i;
            EXPECT_FLOAT_EQ(shapes[i]->GetMaterial()->Friction, friction) << "shape " << i;
        }
    };
    r->Material = SNameID("MAT_GLIDER");
    g->recordId.iID = 0;  // the glider record's index in its own table
    g->InitPhysObject();
    shapesWear(0.6f, 0.25f);
    const SMechEqp& config = g->GetMech()->GetMechEqp()->config;
    r->Material = SNameID("MAT_NOT_IN_THE_TABLE");
    g->InitPhysObject();
    shapesWear(config.h.Bounce, config.h.Friction);
    // The wreck wears the record's MaterialDead.
    r->MaterialDead = SNameID("MAT_ROCK");
    g->Boom();
    shapesWear(0.1f, 0.8f);
    *r = saved;
    SetObjectMaterials(savedMaterials);
    g_pModelManager = savedModels;
}

// The flat ground with one water area under every point.
class CWaterEverywhere : public IMap {
public:
    CWaterEverywhere(IMap* ground, float level, int kind) : m_pGround(ground) {
        m_Water.fLevel = level;
        m_Water.iKind = kind;
    }
    SNameID GetGUID() override { return MakeGUID("IMap"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool GetMapShape(const SMapBox& box, SMapShapeBuffer* buffer) override { return m_pGround->GetMapShape(box, buffer); }
    float GetGroundHeight(const D3DXVECTOR3& p, bool useWater) override { return m_pGround->GetGroundHeight(p, useWater); }
    void GetGroundNormal(D3DXVECTOR3* n, const D3DXVECTOR3& p, bool flatten, bool water) override {
        m_pGround->GetGroundNormal(n, p, flatten, water);
    }
    bool GetGroundRay(const D3DXVECTOR3& dir, const D3DXVECTOR3& start, float length, D3DXVECTOR3* hit,
                      bool useWater) override {
        return m_pGround->GetGroundRay(dir, start, length, hit, useWater);
    }
    const MapWater* GetWaterAt(const D3DXVECTOR3&, float* level) override {
        if (level) *level = m_Water.fLevel;
        return &m_Water;
    }

private:
    IMap* m_pGround;
    MapWater m_Water{};
};

// Water near the glider (35 under it to 30 above): plain water (kind 0) raises the water dust,
// deadly water (kind 2) burns 10000 a second; water far below does neither.
TEST_F(GliderTest, WaterUnderTheGliderRaisesDustOrBurns) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->GetMech());
    CMechEqp* eqp = g->GetMech()->GetMechEqp();
    const struct {
        float level;
        int kind;
        bool dust, burns;
    } cases[] = {{30.0f, 0, true, false}, {30.0f, 2, false, true}, {-100.0f, 0, false, false}, {-100.0f, 2, false, false},
                 {30.0f, 1, false, false}};
    for (const auto& c : cases) {
        CWaterEverywhere water(flat.get(), c.level, c.kind);
        world->GetPhysEngine()->SetMap(&water);
        g->SetPosition(D3DXVECTOR3(500, 640, 40));
        const float before = eqp->GetHull(1) + eqp->GetShield(1);
        g->RunWater(0.001f);
        EXPECT_EQ(g->overWater, c.dust) << c.level << " " << c.kind;
        EXPECT_EQ(eqp->GetHull(1) + eqp->GetShield(1) < before, c.burns) << c.level << " " << c.kind;
        world->GetPhysEngine()->SetMap(flat.get());
    }
}

TEST_F(GliderTest, TheWorldsDefaultStateListsTheCameraOnThePlayerGlider) {
    RegisterInterfaceFactory(&g_iSlot_ICameraObject, CreateCameraObject, "IGUID_ICameraObject");
    CMech* player = world->GetPlayerMech();
    ASSERT_TRUE(player);
    if (!player->GetMechEqp()) player->CreateMechEqp();
    player->GetMechEqp()->InitConfig(SNameID(sampleequip::kCfgStartup), true);
    world->SetDefaultState();
    auto* camera = dynamic_cast<CCameraObject2*>(world->GetCamera());
    auto* glider = dynamic_cast<CGameObj*>(world->GetPlayerGlider());
    ASSERT_TRUE(camera && glider);
    EXPECT_TRUE(camera->exists) << "in the object list";
    EXPECT_EQ(camera->GetTarget(), glider);
    EXPECT_EQ(camera->mode, 0);
    world->SetDefaultState();
    EXPECT_EQ(world->GetCamera(), camera) << "kept, not listed twice";
    world->GetMechs().clear();
    g_iSlot_ICameraObject = -1;
}

TEST(GliderDrawing, AnimationWeightsFollowTheMotion) {
    // Slots: ROTATE 0, acceleration 1, JUMP 2, STRAFE 3, AMBIENT 4; slot 5 unused.
    SGliderAnimSet set;
    for (int k = 0; k < 5; ++k) set.aIndex[k] = k;
    const D3DXVECTOR3 F(0, 1, 0), U(0, 0, 1), none(0, 0, 0);
    struct {
        const char* name;
        D3DXVECTOR3 v, omega;
        float clock;
        float want[kGliderAnimSlots];
    } const cases[] = {
        {"at rest, clock 2: nothing", none, none, 2.0f, {0, 0, 0, 0, 0, 0}},
        {"150 forward: half", {0, 150, 0}, none, 2.0f, {0, 0.5f, 0, 0, 0, 0}},
        {"backwards 600: -1", {0, -600, 0}, none, 2.0f, {0, -1, 0, 0, 0, 0}},
        {"climbing 50, turning 1", {0, 0, 50}, {0, 0, 1}, 2.0f, {0.5f, 0, 0.5f, 0, 0, 0}},
        {"clock 0: ambient 0.01", none, none, 0.0f, {0, 0, 0, 0, 0.01f, 0}},
        {"clock 3: ambient -0.005", none, none, 3.0f, {0, 0, 0, 0, -0.005f, 0}},
        // 1 + 1 + 1 + 0.01 = 3.01: each divided by the sum.
        {"all full: divided by their sum", {0, 300, 100}, {0, 0, 4}, 0.0f,
         {1 / 3.01f, 1 / 3.01f, 1 / 3.01f, 0, 0.01f / 3.01f, 0}},
    };
    for (const auto& c : cases) {
        float w[kGliderAnimSlots];
        GliderAnimationWeights(set, c.v, c.omega, F, U, c.clock, w);
        for (int i = 0; i < kGliderAnimSlots; ++i) EXPECT_NEAR(w[i], c.want[i], 1e-5f) << c.name << " slot " << i;
    }
    // A missing animation takes no slot.
    set.aIndex[1] = -1;
    float w[kGliderAnimSlots];
    GliderAnimationWeights(set, D3DXVECTOR3(0, 300, 0), none, F, U, 2.0f, w);
    for (float x : w) EXPECT_EQ(x, 0.0f);
}

TEST_F(GliderTest, ChangeTargetStepsThroughTheConeInQueryOrderAndForgetsDeletedTargets) {
    CGliderObj* a = Make(500, 640, 40);
    CGliderObj* g[3] = {Make(700, 600, 40), Make(800, 660, 40), Make(900, 640, 40)};
    CGliderObj* off = Make(500, 1000, 40);  // 90 degrees off: never chosen
    ASSERT_TRUE(a && g[0] && g[1] && g[2] && off);
    // P, Q, R in the order the object list answers.
    SRadiusResult near;
    const D3DXVECTOR3 centre = a->GetPosition();
    List().GetObjectsInRadius(&centre, 750.0f, SNameID("Gliders"), &near);
    std::vector<CGliderObj*> order;
    for (int i = 0; i < near.iCount; ++i)
        for (CGliderObj* x : g)
            if (near.aItems[i] == x) order.push_back(x);
    ASSERT_EQ(order.size(), 3u);
    CGliderObj *P = order[0], *Q = order[1], *R = order[2];
    a->ChangeTarget();
    EXPECT_EQ(a->target, R) << "without a target: the search takes the last";
    a->target = Q;
    a->ChangeTarget();
    EXPECT_EQ(a->target, R);
    a->ChangeTarget();
    EXPECT_EQ(a->target, P) << "wraps";
    // The target deleted: forgotten in the deletion pass.
    a->ProcessDelete(Q);
    EXPECT_EQ(a->target, P) << "another object's deletion";
    P->Delete(true);
    Frame();
    // Forgotten, and the frame's own search picks the last of the rest.
    EXPECT_EQ(a->target, R);
}

// The glider's net messages against hand-written bytes: a live sender, a replica reader.
class GliderNetTest : public GliderTest {
protected:
    void SetUp() override {
        GliderTest::SetUp();
        stream.SetMode(kNetLive);
        g_WorldLinks.pStream = &stream;
        BuildLoop(road);
        g_WorldLinks.pRoadEngine = &road;
    }
    void TearDown() override {
        g_WorldLinks.pStream = nullptr;
        GliderTest::TearDown();
    }
    // The bodies of the records sent since the last call, by kind.
    std::vector<std::vector<std::uint8_t>> Take(int kind) {
        std::vector<std::vector<std::uint8_t>> out;
        CMemoryStream* s = stream.GetSendBuffer();
        const std::uint8_t* p = s->GetData();
        int at = s->GetPosition() > 0 ? 8 : 0;
        while (at + 20 <= s->GetPosition()) {
            SNetHeader h;
            std::int32_t n;
            std::memcpy(&h, p + at, 16);
            std::memcpy(&n, p + at + 16, 4);
            if (h.iKind == kind) out.emplace_back(p + at + 20, p + at + 20 + n);
            at += 20 + n;
        }
        s->SetPosition(0);
        return out;
    }
    template <class T>
    static void Put(std::vector<std::uint8_t>& v, T value) {
        const std::size_t at = v.size();
        v.resize(at + sizeof(T));
        std::memcpy(v.data() + at, &value, sizeof(T));
    }
    static void PutName(std::vector<std::uint8_t>& v, const char* text, std::int32_t index) {
        char t[32] = {};
        std::memcpy(t, text, std::min<size_t>(std::strlen(text), 32));
        v.insert(v.end(), t, t + 32);
        Put(v, index);
    }
    // A kind 5 body: placement (position, identity rotation), no body block, then the controls.
    static std::vector<std::uint8_t> State(const float c[6], std::int32_t seg, std::int32_t lap) {
        std::vector<std::uint8_t> v;
        for (float f : {100.0f, 200.0f, 40.0f, 0.0f, 0.0f, 0.0f, 1.0f}) Put(v, f);
        Put<std::uint8_t>(v, 0);
        for (int i = 0; i < 6; ++i) Put(v, c[i]);
        Put(v, seg);
        Put(v, lap);
        return v;
    }
    bool Load(CGliderObj* g, int kind, const std::vector<std::uint8_t>& body, double time = 1.0) {
        const SNetHeader h{0, kind, g->netId, 0};
        CMemoryStream s;
        s.AttachRead(body.data(), static_cast<std::int32_t>(body.size()));
        return g->LoadNetData(&h, &s, time);
    }
    CNetStream stream;
    CRoadEngine2 road;
};

TEST_F(GliderNetTest, StateAndEventsMatchHandWrittenBytes) {
    CGliderObj* g = Make(100, 200, 40);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->NetRegister(false));
    Take(1);
    g->SetPosition(D3DXVECTOR3(110, 200, 40));
    g->tractionInput = 1.0f, g->brakeInput = 0.0f, g->turnInput = -0.5f, g->strafeInput = 0.25f;
    g->roadDistance = 0.75f, g->roadOffset = -3.0f, g->segment = 7, g->laps = 2;
    ASSERT_TRUE(g->SaveNetData(5, false, nullptr));
    auto sent = Take(5);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> tail;
    for (float f : {1.0f, 0.0f, -0.5f, 0.25f, 0.75f, -3.0f}) Put(tail, f);
    Put<std::int32_t>(tail, 7);
    Put<std::int32_t>(tail, 2);
    ASSERT_GE(sent[0].size(), 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].end() - 32, sent[0].end()), tail) << "controls follow the base payload";
    const std::vector<std::uint8_t> sent0 = sent[0];

    // Events: the number, then the row's payload; an unknown number writes nothing.
    g->SendNameEvent(kGliderEventConfiguration, SNameID("CFG_X"));
    const std::int32_t color = 0x11223344;
    g->SendEvent(kGliderEventColor, &color, 4);
    g->SendEvent(kGliderEventJump, nullptr, 0);
    g->SendEvent(kGliderEventLeft, nullptr, 0);
    g->SendEvent(11, &color, 4);
    sent = Take(7);
    ASSERT_EQ(sent.size(), 5u);
    std::vector<std::uint8_t> cfg;
    Put<std::int32_t>(cfg, 1);
    PutName(cfg, "CFG_X", -2);
    EXPECT_EQ(sent[0], cfg);
    std::vector<std::uint8_t> col;
    Put<std::int32_t>(col, 3);
    Put(col, color);
    EXPECT_EQ(sent[1], col);
    EXPECT_EQ(sent[2], std::vector<std::uint8_t>({5, 0, 0, 0}));
    EXPECT_EQ(sent[3], std::vector<std::uint8_t>({10, 0, 0, 0}));
    EXPECT_TRUE(sent[4].empty()) << "event 11 is no event";

    // The fuzz target's seeds are these records and the remaining payloads: kind byte (0 state,
    // 1 event), then the body (VELKOR_WRITE_SEEDS=1 writes them again).
    const std::int32_t slot = 2, upgrades[5] = {1, 2, 3, 4, 20};
    const float damage[2] = {12.5f, 40.0f}, finish = 61.25f;
    std::vector<std::uint8_t> damagePayload(12);
    std::memcpy(damagePayload.data(), damage, 8);
    damagePayload[8] = 5;
    g->SendEvent(kGliderEventFire, &slot, 4);
    g->SendEvent(kGliderEventUpgrades, upgrades, 20);
    g->SendEvent(kGliderEventDamage, damagePayload.data(), 12);
    g->SendNameEvent(kGliderEventKill, SNameID(""));
    g->SendEvent(kGliderEventRespawn, nullptr, 0);
    g->SendEvent(kGliderEventFinish, &finish, 4);
    auto more = Take(7);
    ASSERT_EQ(more.size(), 6u);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds = {
        {"state", sent0}, {"config", sent[0]}, {"color", sent[1]}, {"jump", sent[2]}, {"fire", more[0]},
        {"upgrades", more[1]}, {"damage", more[2]}, {"kill", more[3]}, {"respawn", more[4]}, {"finish", more[5]}};
    const auto folder = testsupport::SourceDir() / "tests" / "fuzz" / "corpus" / "glidermsg";
    for (const auto& [name, record] : seeds) {
        std::string bytes(1, static_cast<char>(name == "state" ? 0 : 1));
        bytes.append(record.begin(), record.end());
        if (std::getenv("VELKOR_WRITE_SEEDS")) testsupport::WriteFile(folder / (name + ".msg"), bytes);
        EXPECT_EQ(testsupport::ReadFile(folder / (name + ".msg")), bytes) << name;
    }

    // Finish sends its event with the race time; the finished mech's glider then sends no state.
    g->Finish(61.25f);
    std::vector<std::uint8_t> fin;
    Put<std::int32_t>(fin, 9);
    Put(fin, 61.25f);
    EXPECT_EQ(Take(7), std::vector<std::vector<std::uint8_t>>({fin}));
    g->SetPosition(D3DXVECTOR3(120, 200, 40));
    EXPECT_FALSE(g->SaveNetData(5, false, nullptr));
    EXPECT_TRUE(Take(5).empty());
}

// The set-up tells the peers of the mech first, then of its configuration; every jump asked
// for is sent, whether or not this copy of the glider leaves the ground.
TEST_F(GliderNetTest, SetUpEventsGoMechFirstAndEveryJumpIsSent) {
    CGliderObj* g = Make(100, 200, 40);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->NetRegister(false));
    Take(1);
    const auto number = [](const std::vector<std::uint8_t>& e) {
        std::int32_t n = -1;
        if (e.size() >= 4) std::memcpy(&n, e.data(), 4);
        return n;
    };
    g->SetMech(g->GetMech());
    auto sent = Take(7);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(number(sent[0]), kGliderEventMech);
    EXPECT_EQ(number(sent[1]), kGliderEventConfiguration);
    g->controlsEnabled = true;
    g->jumpCharge = 0.0f;  // not charged: no jump here
    g->Jump(1.0f);
    sent = Take(7);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(number(sent[0]), kGliderEventJump);
}

TEST_F(GliderNetTest, AReplicaClampsChecksAndRefusesWhatItReads) {
    CGliderObj* g = Make(100, 200, 40);
    ASSERT_TRUE(g);
    g->remote = true;
    g->roadDistance = 0.9f;
    const float nan = std::nanf("");
    struct {
        const char* name;
        float c[6];
        std::int32_t seg, lap;
        bool applied;
        float traction, brake, turn, strafe;
    } cases[] = {
        {"in range, a lower distance still taken", {1.0f, 0.5f, -0.5f, 0.25f, 0.5f, 2.0f}, 3, 1, true, 1.0f, 0.5f, -0.5f, 0.25f},
        {"clamped to the control ranges", {50.0f, -4.0f, 9.0f, -9.0f, 0.5f, 2.0f}, 3, 1, true, 2.0f, 0.0f, 1.0f, -1.0f},
        {"reverse throttle kept", {-7.0f, 3.0f, -1.0f, 1.0f, 0.5f, 2.0f}, 3, 1, true, -1.0f, 1.0f, -1.0f, 1.0f},
        {"a NaN input", {nan, 0, 0, 0, 0.5f, 2.0f}, 3, 1, false, 0, 0, 0, 0},
        {"an infinite distance", {0, 0, 0, 0, INFINITY, 2.0f}, 3, 1, false, 0, 0, 0, 0},
        {"a negative segment", {0, 0, 0, 0, 0.5f, 2.0f}, -1, 1, false, 0, 0, 0, 0},
        {"the segment past the road's last", {0, 0, 0, 0, 0.5f, 2.0f}, -2, 1, false, 0, 0, 0, 0},
        {"negative laps", {0, 0, 0, 0, 0.5f, 2.0f}, 3, -1, false, 0, 0, 0, 0},
        {"the race's last lap count, held for the finish", {0, 0, 0, 0, 0.5f, 2.0f}, 3, 3, true, 0, 0, 0, 0},
        {"a lap past the race's", {0, 0, 0, 0, 0.5f, 2.0f}, 3, 4, false, 0, 0, 0, 0},
        {"a lap no race has", {0, 0, 0, 0, 0.5f, 2.0f}, 3, 0x10000001, false, 0, 0, 0, 0},
    };
    world->m_iLapCount = 3;
    ASSERT_GT(road.GetSectorCount(), 3);
    cases[6].seg = road.GetSectorCount();
    double t = 1.0;
    for (const auto& c : cases) {
        g->tractionInput = g->brakeInput = g->turnInput = g->strafeInput = 0.125f;
        g->segment = 0, g->laps = 0, g->roadDistance = 0.9f, g->altSegment = 4;
        ASSERT_TRUE(Load(g, 5, State(c.c, c.seg, c.lap), t += 1.0)) << c.name;
        if (!c.applied) {
            EXPECT_EQ(g->tractionInput, 0.125f) << c.name;
            EXPECT_EQ(g->segment, 0) << c.name;
            EXPECT_EQ(g->laps, 0) << c.name;
            continue;
        }
        EXPECT_EQ(g->tractionInput, c.traction) << c.name;
        EXPECT_EQ(g->brakeInput, c.brake) << c.name;
        EXPECT_EQ(g->turnInput, c.turn) << c.name;
        EXPECT_EQ(g->strafeInput, c.strafe) << c.name;
        EXPECT_EQ(g->roadDistance, 0.5f) << c.name;
        EXPECT_EQ(g->segment, c.seg) << c.name;
        // The last lap ends with the owner's finish record, never with a state: counted from
        // one, another player's screen showed a lap more.
        EXPECT_EQ(g->laps, std::min(c.lap, 2)) << c.name;
        EXPECT_EQ(g->altSegment, -1) << c.name;
    }
}

TEST_F(GliderNetTest, OnlyTheOwnerSpeaksForAnObjectAndRacersGlidersStay) {
    world->m_iLapCount = 3;
    CGliderObj* ours = Make(100, 200, 40);
    CGliderObj* theirs = Make(300, 200, 40);
    ASSERT_TRUE(ours && theirs);
    stream.SetNetIDCounter(0x01000000);
    ASSERT_TRUE(ours->NetRegister(false));
    ASSERT_EQ(NetIDOwner(ours->netId), 1);
    theirs->remote = true;
    theirs->netId = 0x02000001;
    world->GetMechs().push_back(theirs->GetMech());
    const float still[6] = {0, 0, 0, 0, 0.5f, 0};
    const std::vector<std::uint8_t> number = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        CGliderObj* target;
        std::int32_t kind;
        std::vector<std::uint8_t> body;
    } rows[] = {
        {"our glider deleted", ours, 2, {}},
        {"our glider placed", ours, 5, State(still, 1, 1)},
        {"our glider released", ours, 4, {}},
        {"our glider taken over", ours, 3, number},
        {"our glider damaged by another: taken, its reader refuses the empty record", ours, 6, {}},
        {"a racer's glider deleted", theirs, 2, {}},
    };
    const long before = GetNetRecordRefusals().iSeen;
    const std::int32_t ourLaps = ours->laps;
    double t = 1.0;
    for (const auto& r : rows) {
        const SNetHeader h{0, r.kind, r.target->netId, 0};
        CMemoryStream s;
        s.AttachRead(r.body.data(), static_cast<std::int32_t>(r.body.size()));
        world->LoadNetObject(s, h, static_cast<float>(t += 1.0));
        EXPECT_TRUE(r.target->exists) << r.name;
        EXPECT_EQ(r.target->remote, r.target == theirs) << r.name;
        EXPECT_EQ(r.target->sendsState, r.target == ours) << r.name;
        EXPECT_EQ(ours->laps, ourLaps) << r.name;
    }
    EXPECT_EQ(GetNetRecordRefusals().iSeen - before, 6);
    // The owner's own state still goes through.
    {
        const std::vector<std::uint8_t> body = State(still, 1, 2);
        CMemoryStream s;
        s.AttachRead(body.data(), static_cast<std::int32_t>(body.size()));
        world->LoadNetObject(s, SNetHeader{0, 5, theirs->netId, 0}, 100.0f);
        EXPECT_EQ(theirs->laps, 2);
    }
    // A replay holding a record out of range ends its play, saying why.
    stream.SetMode(kNetReplay);
    stream.Reset();
    ASSERT_FALSE(stream.IsDamaged());
    const std::vector<std::uint8_t> body = State(still, 1, 0x10000001);
    CMemoryStream s;
    s.AttachRead(body.data(), static_cast<std::int32_t>(body.size()));
    world->LoadNetObject(s, SNetHeader{0, 5, theirs->netId, 0}, 200.0f);
    EXPECT_TRUE(stream.IsDamaged());
    EXPECT_TRUE(stream.IsEnd());
    EXPECT_NE(stream.GetDamage().find("lap 268435457"), std::string::npos) << stream.GetDamage();
    EXPECT_EQ(theirs->laps, 2);
    std::erase(world->GetMechs(), theirs->GetMech());
}

// Damage a peer sends for our glider: never negative, never past what the weapons of the
// source it names can deal (1e30 once destroyed every honest racer).
TEST_F(GliderNetTest, DamageIsBoundedByTheSourcesWeapons) {
    CGliderObj* ours = Make(100, 200, 40);
    CGliderObj* theirs = Make(300, 200, 40, sampleequip::kCfgGunship);
    ASSERT_TRUE(ours && theirs);
    stream.SetNetIDCounter(0x01000000);
    ASSERT_TRUE(ours->NetRegister(false));
    theirs->remote = true;
    theirs->netId = 0x02000001;
    world->GetMechs().push_back(theirs->GetMech());
    const float most = MaxNetHitOf(theirs);
    ASSERT_GT(most, 0.0f) << "the gunship's weapons";
    CMechEqp* eqp = ours->GetMech()->GetMechEqp();
    ours->blinkTimer = 0.0f;
    auto left = [&] { return eqp->shieldEnergy + eqp->hullLeft; };
    auto hit = [&](float amount) {
        std::vector<std::uint8_t> v;
        Put(v, amount);
        for (float f : {100.0f, 200.0f, 40.0f}) Put(v, f);
        Put<std::int32_t>(v, 1);
        Put<std::uint8_t>(v, 0);
        Put<std::int32_t>(v, theirs->netId);
        Put<std::int32_t>(v, 0);
        CMemoryStream s;
        s.AttachRead(v.data(), static_cast<std::int32_t>(v.size()));
        world->LoadNetObject(s, SNetHeader{0, 6, ours->netId, 0}, 1.0f);
        return left();
    };
    const float full = left();
    EXPECT_EQ(hit(-1000.0f), full) << "no weapon heals";
    EXPECT_EQ(hit(1e30f), full);
    EXPECT_EQ(hit(most * 1.01f), full);
    EXPECT_FALSE(eqp->IsKilled());
    EXPECT_LT(hit(most / kNetHitHeadroom), full) << "a hit its weapons deal is taken";
    std::erase(world->GetMechs(), theirs->GetMech());
}

// A peer's creation records: a racer's only, only what its glider makes, made by its own
// objects, placed in the world; past its bound of live objects the rest is dropped, logged once.
TEST_F(GliderNetTest, APeersCreationsAreARacersAndBounded) {
    CGliderObj* theirs = Make(300, 200, 40);
    ASSERT_TRUE(theirs);
    theirs->remote = true;
    theirs->netId = 0x02000001;
    world->GetMechs().push_back(theirs->GetMech());
    std::int32_t next = 0x02000100;
    auto create = [&](std::int32_t netId, const char* manager, D3DXVECTOR3 at, std::int32_t owner) {
        std::vector<std::uint8_t> v(96, 0);  // manager, record and name, 32 bytes each
        std::memcpy(v.data(), manager, std::strlen(manager));
        std::memcpy(v.data() + 32, sampleequip::kMslMine, std::strlen(sampleequip::kMslMine));
        for (float f : {at.x, at.y, at.z, 0.0f, 0.0f, 0.0f, 1.0f}) Put(v, f);
        Put(v, owner);
        CMemoryStream s;
        s.AttachRead(v.data(), static_cast<std::int32_t>(v.size()));
        world->LoadNetObject(s, SNetHeader{0, 1, netId, 0}, 1.0f);
        return List().GetObjectByNetID(netId, SNameID(kAllObjectManager)) != nullptr;
    };
    const D3DXVECTOR3 road(400, 200, 40);
    const struct {
        const char* name;
        std::int32_t netId;
        const char* manager;
        D3DXVECTOR3 at;
        std::int32_t owner;
        bool made;
    } rows[] = {
        {"a racer's mine", next++, "Missile", road, theirs->netId, true},
        {"one with no maker (a wreck's)", next++, "Missile", road, -1, true},
        {"from a player with no glider in the race", 0x03000100, "Missile", road, -1, false},
        {"credited to another player's glider", next++, "Missile", road, 0x01000001, false},
        {"of a kind no glider makes", next++, "Gliders", road, theirs->netId, false},
        {"at an infinite place", next++, "Missile", D3DXVECTOR3(INFINITY, 0, 0), theirs->netId, false},
        {"far outside the world", next++, "Missile", D3DXVECTOR3(1e30f, 0, 0), theirs->netId, false},
    };
    for (const auto& r : rows) EXPECT_EQ(create(r.netId, r.manager, r.at, r.owner), r.made) << r.name;

    LogCapture log;
    int made = 2;
    for (int i = 0; i < CObjectList::kMaxObjectsPerPeer + 40; ++i) {
        world->m_fWorldTime += 1.0f;  // slower than its weapons could: the live bound, not the rate
        made += create(next++, "Missile", road, theirs->netId);
    }
    EXPECT_EQ(made + 1, CObjectList::kMaxObjectsPerPeer) << "its glider is one of its objects";
    const std::string text = log.Read();
    const std::size_t at = text.find("player 2 holds");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("player 2 holds", at + 1), std::string::npos) << "logged once";
    std::erase(world->GetMechs(), theirs->GetMech());
}

// A peer's creations also come no faster than its racer's equipment makes objects: a peer that
// creates and lets go of its objects (or floods below the live bound) is held to that rate.
TEST_F(GliderNetTest, APeersCreationsComeAtTheRateItsEquipmentAllows) {
    CGliderObj* theirs = Make(300, 200, 40);
    ASSERT_TRUE(theirs);
    theirs->remote = true;
    theirs->netId = 0x02000001;
    world->GetMechs().push_back(theirs->GetMech());
    const float armed = MaxNetCreationRateOf(theirs);
    for (int i = 0; i < 4; ++i) theirs->GetMech()->GetMechEqp()->Guns()[i].gunId = SNameID();
    const float rate = MaxNetCreationRateOf(theirs);
    EXPECT_GT(armed, rate) << "its weapons make objects";
    ASSERT_LT(rate * 10.0f, static_cast<float>(CObjectList::kMaxObjectsPerPeer)) << "the live bound stays out of it";
    std::int32_t next = 0x02000100;
    auto flood = [&](int count) {
        int made = 0;
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> v(96, 0);
            std::memcpy(v.data(), "Missile", 7);
            std::memcpy(v.data() + 32, sampleequip::kMslMine, std::strlen(sampleequip::kMslMine));
            for (float f : {400.0f, 200.0f, 40.0f, 0.0f, 0.0f, 0.0f, 1.0f}) Put(v, f);
            Put(v, theirs->netId);
            CMemoryStream s;
            s.AttachRead(v.data(), static_cast<std::int32_t>(v.size()));
            const std::int32_t id = next++;
            world->LoadNetObject(s, SNetHeader{0, 1, id, 0}, 1.0f);
            made += List().GetObjectByNetID(id, SNameID(kAllObjectManager)) != nullptr;
        }
        return made;
    };
    LogCapture log;
    world->m_fWorldTime = 5.0f;
    const int first = flood(200);  // a frame's flood: a few seconds' worth at most
    EXPECT_GT(first, static_cast<int>(rate));
    EXPECT_LT(first, 200);
    for (int second = 0; second < 3; ++second) {
        int made = 0;
        for (int frame = 0; frame < 10; ++frame) {
            world->m_fWorldTime += 0.1f;
            made += flood(20);
        }
        EXPECT_NEAR(made, rate, 1.0f) << "second " << second;
    }
    const std::string text = log.Read();
    const std::size_t at = text.find("player 2 creates faster");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("player 2 creates faster", at + 1), std::string::npos) << "logged once";
    std::erase(world->GetMechs(), theirs->GetMech());
}

// Upgrades set on the driven glider's equipment go out as event 2 (to the peers and the
// recording); a second world's replica that reads it ends with the same levels and handling.
TEST_F(GliderNetTest, UpgradesReachThePeersAndTheRecording) {
    CGliderObj* g = Make(100, 200, 40, sampleequip::kCfgScout);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->NetRegister(false));
    Take(7);
    const int levels[5] = {4, 4, 0, 2, 1};
    CMechEqp* eqp = g->GetMech()->GetMechEqp();
    eqp->SetUpgrades(levels);
    auto sent = Take(7);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> expect;
    Put<std::int32_t>(expect, kGliderEventUpgrades);
    for (int l : levels) Put<std::int32_t>(expect, l);
    EXPECT_EQ(sent[0], expect);

    CGliderObj* replica = Make(300, 200, 40, sampleequip::kCfgScout);
    ASSERT_TRUE(replica);
    replica->remote = true;
    replica->sendsState = false;
    ASSERT_TRUE(Load(replica, 7, sent[0]));
    CMechEqp* copy = replica->GetMech()->GetMechEqp();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(copy->upgrades[i], levels[i]) << i;
    EXPECT_FLOAT_EQ(copy->config.h.EngineMult, eqp->config.h.EngineMult);
    EXPECT_STREQ(copy->shield.id.szID, eqp->shield.id.szID);
    EXPECT_TRUE(Take(7).empty()) << "a replica does not echo the event";
}

// A player who leaves a network race says so with event 10: the peers' replica of the glider
// marks its mech as left (the standings and results show it), and sends nothing back.
TEST_F(GliderNetTest, AReplicaOfALeavingPlayerIsMarkedLeft) {
    CGliderObj* g = Make(100, 200, 40);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->NetRegister(false));
    Take(7);
    g->SendEvent(kGliderEventLeft, nullptr, 0);
    auto sent = Take(7);
    ASSERT_EQ(sent.size(), 1u);
    CGliderObj* replica = Make(300, 200, 40);
    ASSERT_TRUE(replica);
    replica->remote = true;
    replica->sendsState = false;
    ASSERT_FALSE(replica->GetMech()->left);
    ASSERT_TRUE(Load(replica, 7, sent[0]));
    EXPECT_TRUE(replica->GetMech()->left);
    EXPECT_FALSE(replica->GetMech()->finished);
    EXPECT_TRUE(Take(7).empty());
}

TEST_F(GliderNetTest, AReplicaAppliesEventsAndRefusesBadPayloads) {
    CGliderObj* g = Make(100, 200, 40);
    ASSERT_TRUE(g);
    g->remote = true;
    CMechEqp* eqp = g->GetMech()->GetMechEqp();
    auto event = [](std::int32_t n) {
        std::vector<std::uint8_t> v;
        Put(v, n);
        return v;
    };
    // Damage: finite values go into the equipment and the mask into the glider.
    auto damage = event(6);
    Put(damage, 12.5f), Put(damage, 40.0f), Put<std::int32_t>(damage, 5);
    ASSERT_TRUE(Load(g, 7, damage));
    EXPECT_EQ(eqp->shieldEnergy, 12.5f);
    EXPECT_EQ(eqp->hullLeft, 40.0f);
    EXPECT_EQ(g->damagedParts, 5);
    auto badDamage = event(6);
    Put(badDamage, std::nanf("")), Put(badDamage, 1.0f), Put<std::int32_t>(badDamage, 9);
    ASSERT_TRUE(Load(g, 7, badDamage));
    EXPECT_EQ(eqp->hullLeft, 40.0f) << "NaN damage refused whole";
    EXPECT_EQ(g->damagedParts, 5);
    // Upgrades: 0..20 taken, anything else refused whole.
    auto up = event(2);
    for (std::int32_t l : {0, 20, 3, 0, 1}) Put(up, l);
    ASSERT_TRUE(Load(g, 7, up));
    EXPECT_EQ(eqp->upgrades[1], 20);
    for (std::int32_t bad : {-1, 21}) {
        auto u = event(2);
        for (std::int32_t l : {1, 1, bad, 1, 1}) Put(u, l);
        ASSERT_TRUE(Load(g, 7, u));
        EXPECT_EQ(eqp->upgrades[0], 0) << bad;
        EXPECT_EQ(eqp->upgrades[1], 20) << bad;
    }
    // A gun slot out of 0..3 refused.
    auto fire = event(4);
    Put<std::int32_t>(fire, 3);
    ASSERT_TRUE(Load(g, 7, fire));
    EXPECT_EQ(g->lastNetFireSlot, 3);
    auto badFire = event(4);
    Put<std::int32_t>(badFire, 4);
    ASSERT_TRUE(Load(g, 7, badFire));
    EXPECT_EQ(g->lastNetFireSlot, 3);
    // Finish: a NaN time refused; time 0 keeps the replica's own race time.
    g->raceTime = 33.0f;
    auto finishNan = event(9);
    Put(finishNan, std::nanf(""));
    ASSERT_TRUE(Load(g, 7, finishNan));
    EXPECT_EQ(g->raceTime, 33.0f);
    auto finish0 = event(9);
    Put(finish0, 0.0f);
    ASSERT_TRUE(Load(g, 7, finish0));
    EXPECT_EQ(g->raceTime, 33.0f);
    // Kill with an empty name: the mech loses a life without killer; the glider is dead.
    const int lives = g->GetMech()->lives;
    auto kill = event(7);
    PutName(kill, "", -1);
    ASSERT_TRUE(Load(g, 7, kill));
    EXPECT_EQ(g->GetMech()->lives, lives - 1);
    EXPECT_TRUE(g->dead);
    EXPECT_EQ(stream.GetSendBuffer()->GetPosition(), 0) << "a replica applies events without echoing them";
    // Short payloads read nothing past their end.
    auto shortKill = event(7);
    shortKill.resize(20);
    const int before = g->GetMech()->lives;
    EXPECT_TRUE(Load(g, 7, shortKill));
    EXPECT_EQ(g->GetMech()->lives, before);
}

// A peer's finish counts in a running race, at a time its clock allows, at the end of the last
// lap; a finish that comes again keeps its place, so places stay distinct.
TEST_F(GliderNetTest, AFinishCountsOnlyInTheRaceAtItsTimeAfterTheLastLap) {
    CGliderObj* g = Make(100, 200, 40);
    CGliderObj* h = Make(300, 200, 40);
    ASSERT_TRUE(g && h);
    world->GetMechs().push_back(g->GetMech());
    world->GetMechs().push_back(h->GetMech());
    g->remote = h->remote = true;
    world->m_iLapCount = 2;
    auto finish = [&](CGliderObj* who, float t) {
        std::vector<std::uint8_t> v;
        Put<std::int32_t>(v, 9);
        Put(v, t);
        EXPECT_TRUE(Load(who, 7, v));
        return who->GetMech()->finished;
    };
    world->m_fCountdown = 3.0f;  // the start's countdown (a lobby has no race at all)
    g->laps = 1;
    EXPECT_FALSE(finish(g, 30.0f));
    world->m_fCountdown = 0.0f;
    world->m_fWorldTime = 100.0f;
    g->laps = 0;
    EXPECT_FALSE(finish(g, 90.0f)) << "on the first of two laps";
    g->laps = 1;
    for (float t : {-1000.0f, 0.0f, 1e9f}) EXPECT_FALSE(finish(g, t)) << t;
    EXPECT_TRUE(finish(g, 95.0f));
    EXPECT_EQ(g->GetPlace(), 1);
    h->laps = 1;
    EXPECT_TRUE(finish(h, 99.0f));
    EXPECT_EQ(h->GetPlace(), 2);
    EXPECT_TRUE(finish(g, 95.0f));
    EXPECT_EQ(g->GetPlace(), 1) << "a repeated finish keeps its place";
    EXPECT_EQ(h->GetPlace(), 2);
    world->GetMechs().clear();  // the fixture owns the mechs
}

TEST(GliderNetNames, ReceivedIdsAreCutAt31AndLeftUnresolved) {
    // 32 letters with no terminator, and an index the sender's table gave.
    std::vector<std::uint8_t> v(32, 'A');
    const std::int32_t index = 7;
    const auto* b = reinterpret_cast<const std::uint8_t*>(&index);
    v.insert(v.end(), b, b + 4);
    CMemoryStream s;
    s.AttachRead(v.data(), static_cast<std::int32_t>(v.size()));
    SNameID id;
    ASSERT_TRUE(ReadGliderNameID(s, id));
    EXPECT_EQ(std::strlen(id.szID), 31u);
    EXPECT_EQ(id.iID, -2);
    CMemoryStream shortIn;
    shortIn.AttachRead(v.data(), 35);
    EXPECT_FALSE(ReadGliderNameID(shortIn, id));
}

}  // namespace

namespace {

// The rules of what the glider shows and plays, with the Part's figures and default settings.
TEST(GliderDrawing, DustEngineSoundAndBubbleRules) {
    struct {
        float z;
        int lod;
        float want;
    } const dust[] = {
        {25.0f, 0, -1.0f},  // above the 21-unit band: no point, the strip breaks
        {21.0f, 0, -1.0f},  // at its top as well
        {10.5f, 0, 1.0f},   {15.75f, 0, 0.5f}, {15.75f, 2, 0.5f},
        {15.75f, 3, 0.0f},  // far away: points without strength
        {15.75f, -1, 0.0f},
    };
    for (const auto& c : dust) EXPECT_FLOAT_EQ(GliderDustIntensity(c.z + 100.0f, 100.0f, c.lod), c.want) << c.z << " " << c.lod;

    struct {
        float speed, traction;
        int mode;
    } const modes[] = {{250, 0, 3}, {250, 1.5f, 7}, {0, 1.5f, 0}, {0.05f, 0, 1}, {100, 0, 1}, {100.5f, 0, 2},
                       {450, 1.0f, 4}, {450, 1.01f, 8}};
    for (const auto& c : modes) EXPECT_EQ(GliderEngineMode(c.speed, c.traction), c.mode) << c.speed << " " << c.traction;

    const SGliderEngineSound s;  // the defaults of section SND_ENG
    EXPECT_FLOAT_EQ(GliderEngineFrequency(0.0f, s), 20000.0f);
    EXPECT_FLOAT_EQ(GliderEngineFrequency(1.0f, s), 40000.0f);
    EXPECT_FLOAT_EQ(GliderEngineFrequency(0.25f, s), 30000.0f);
    // The level moves by at most dt / 3 s towards speed / 300, never past it.
    EXPECT_FLOAT_EQ(GliderEnginePitchStep(0.0f, 300.0f, 1.5f, s), 0.5f);
    EXPECT_FLOAT_EQ(GliderEnginePitchStep(0.9f, 300.0f, 1.5f, s), 1.0f);
    EXPECT_FLOAT_EQ(GliderEnginePitchStep(1.0f, 150.0f, 0.3f, s), 0.9f);
    float level = 0.0f;
    for (int i = 0; i < 600; ++i) level = GliderEnginePitchStep(level, 150.0f, 1.0f / 60.0f, s);
    EXPECT_FLOAT_EQ(level, 0.5f);

    EXPECT_LT(GliderAfterburnerVolume(54.0f, 0.5f, s), 0.0f) << "silent up to 54";
    EXPECT_NEAR(GliderAfterburnerVolume(177.0f, 0.5f, s), 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(GliderAfterburnerVolume(300.0f, 0.5f, s), 0.5f) << "PlayerFade at 300";
    EXPECT_FLOAT_EQ(GliderAfterburnerVolume(600.0f, 0.5f, s), 0.5f);

    // ImpenetrableThawTime 1500 ms, ImpenetrableMinAlpha 30 %.
    struct {
        float t, alpha;
    } const bubble[] = {{0.0f, 0.3f}, {0.75f, 0.65f}, {1.49f, 0.3f + 0.7f * 1.49f / 1.5f}, {1.5f, 0.3f}, {9.0f, 0.3f}};
    for (const auto& c : bubble) EXPECT_NEAR(GliderBubbleAlpha(c.t, 1.5f, 0.3f), c.alpha, 1e-5f) << c.t;
    EXPECT_FLOAT_EQ(GliderBubbleAlpha(0.5f, 0.0f, 1.4f), 1.0f) << "held to 0..1";
    struct {
        double clock;
        float pulse;
    } const pulses[] = {{0.0, 1.0f}, {0.375, 1.0375f}, {0.75, 1.075f}, {1.125, 1.0375f}, {1.5, 1.0f}, {3.75, 1.075f}};
    for (const auto& c : pulses) EXPECT_NEAR(GliderBubblePulse(c.clock), c.pulse, 1e-5f) << c.clock;
    EXPECT_NEAR(GliderFlameIntensity(0.0f), (1.0f - 7.0f / 13.33f) * 0.5f, 1e-6f);
    EXPECT_NEAR(GliderFlameIntensity(1.0f), (1.0f - 7.0f / 16.66f) * 0.5f, 1e-6f);
}

// Gliders drawn through the recording device with the sample models: what each view draws and
// queues, the tint and the bubble's alpha; and a race drawn every frame is the race not drawn.
class GliderDrawTest : public GliderTest {
protected:
    void RegisterMore() override {
        GliderTest::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IExploObject, CreateExploObj, "IGUID_IExploObject");
        RegisterInterfaceFactory(&g_iSlot_IMissileObject, CreateMissileObj, "IGUID_IMissileObject");
    }
    void SetUp() override {
        GliderTest::SetUp();
        SNameID missile("Missile"), explo("Explosions");
        managers->FindManager(&missile)->objectFactory = g_iSlot_IMissileObject;
        managers->FindManager(&explo)->objectFactory = g_iSlot_IExploObject;
        using namespace platform::d3d8;
        SetBackend(EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        const SGraphicMode mode{0, 640, 480, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                                D3DPRESENT_INTERVAL_ONE, false};
        ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CPreparedModels>();
        savedModels = g_pModelManager;
        g_pModelManager = models.get();
        for (const char* id : {samplegliders::kModel, "MOD_GLIDER_SCOUT", "MOD_GLIDER_RACER", "MOD_GLIDER_GUNSHIP",
                               "MOD_GLIDER_VIPER", "MOD_GLIDER_MANTA", "MOD_FX_ENGINE_FIRE", "MOD_FX_ENGINE_FIRE_VACUM", "MOD_FX_GLIDER_BURN",
                               "MOD_FX_ENGINE_DAMAGED", "MOD_FX_FORCE_FULL", "MOD_GUN_SAMPLE", "MOD_GUN_CORBEL"}) {
            std::unique_ptr<CComplexObject> m = sampledata::BuildSampleModel(id);
            ASSERT_TRUE(m) << id;
            const float r = m->GetRadius();
            models->RegisterModel(id, m.release(), r);
            SNameID loaded(id);
            ASSERT_TRUE(models->GetModelForce(loaded)) << id;
        }
        SNameID gliders("Gliders");
        auto* manager = dynamic_cast<CGliderManager*>(managers->FindManager(&gliders));
        ASSERT_TRUE(manager);
        for (int i = 0; i < manager->GetGliderCount(); ++i) manager->InitGlider(i);
        // The guns read their muzzles from their models now that there are models.
        for (int i = 0; i < guns->GetCount(); ++i) {
            SNameID id = guns->GetItem(i).id;
            id.iID = i;
            guns->InitGun(id);
        }
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        g_OptionsManager.SetInt("ImpenetrableThawTime", 1500, "SHIELD");
        g_OptionsManager.SetInt("ImpenetrableMinAlpha", 30, "SHIELD");
        g_OptionsManager.SetInt("DrawGun", 1, "CONFIG");
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.m_bQueueEffects = true;
    }
    void TearDown() override {
        SetGliderShadowDrawer(nullptr);
        world->SetCamera(nullptr);
        world->SetPlayerGlider(nullptr);
        GliderTest::TearDown();
        g_EffectRenderManager.NewFrame();
        g_pModelManager = savedModels;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        g_iSlot_IExploObject = g_iSlot_IMissileObject = -1;
    }
    // The codes queued since the last call, in order.
    std::vector<int> Queued() {
        std::vector<int> out;
        for (int i = 0; i < g_EffectRenderManager.m_iEffectCount; ++i)
            out.push_back(g_EffectRenderManager.m_aEffects[i].iCode);
        return out;
    }
    // Whether the device's world transform was put at p (the model's place; the sample skins
    // need a texture manager, so their triangles are not drawn here).
    bool WorldAt(const D3DXVECTOR3& p) {
        char tail[64];
        std::snprintf(tail, sizeof(tail), "| %g %g %g 1]", p.x, p.y, p.z);
        for (const std::string& call : platform::d3d8::GetRecordedCalls(graph.m_lpDevice))
            if (call.rfind("SetTransform 256 ", 0) == 0 && call.find(tail) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> TextureFactors() {
        std::vector<std::string> out;
        const std::string prefix = "SetRenderState " + std::to_string(D3DRS_TEXTUREFACTOR) + " ";
        for (const std::string& call : platform::d3d8::GetRecordedCalls(graph.m_lpDevice))
            if (call.rfind(prefix, 0) == 0) out.push_back(call.substr(prefix.size()));
        return out;
    }
    void Clear() {
        platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
        g_EffectRenderManager.NewFrame();
    }
    // Draws a glider as the object list does, then its queue as the renderer does.
    void DrawFrame(CGliderObj* g) {
        g->Draw();
        for (int i = 0; i < g_EffectRenderManager.m_iEffectCount; ++i) {
            const SEffectEntry& e = g_EffectRenderManager.m_aEffects[i];
            e.pObject->DrawEffect(e.iCode);
        }
        g_EffectRenderManager.NewFrame();
    }

    std::unique_ptr<CPreparedModels> models;
    CModelManager* savedModels = nullptr;
};

TEST_F(GliderDrawTest, EachViewDrawsAndQueuesItsPasses) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g && g->record && static_cast<SGliderRecord*>(g->record)->modelReady);
    CCameraObject2 camera;
    camera.SetTarget(g);
    world->SetCamera(&camera);
    // The shadow drawer the race installs: who asked, with which size.
    static std::vector<std::pair<CGliderObj*, float>> shadows;
    SetGliderShadowDrawer([](CGliderObj* glider, float radius) { shadows.emplace_back(glider, radius); });
    const std::vector<std::pair<CGliderObj*, float>> one{{g, g->radius}}, none;
    struct {
        const char* name;
        bool player;
        int mode;
        bool dead, strength;
        bool model;
        std::vector<int> queued;
        bool shadow;            // Draw
        bool shadowOutOfView;   // DrawNVisible
    } const cases[] = {
        {"another glider", false, 1, false, true, true, {257, 261}, true, true},
        {"another glider without strength", false, 1, false, false, true, {257, 261, 263}, true, true},
        {"a wreck", false, 1, true, true, true, {260, 257, 261}, true, false},
        {"the player's, chase view", true, 1, false, true, true, {257, 261}, true, true},
        {"the player's, cockpit: guns only", true, 0, false, false, false, {263}, false, true},
        {"the player's, second cockpit: nothing", true, 6, false, false, false, {}, false, true},
    };
    for (const auto& c : cases) {
        world->SetPlayerGlider(c.player ? g : nullptr);
        camera.SetMode(c.mode);
        g->dead = c.dead;
        g->hasStrength = c.strength;
        Clear();
        shadows.clear();
        g->Draw();
        EXPECT_EQ(Queued(), c.queued) << c.name;
        EXPECT_EQ(WorldAt(g->GetPosition()), c.model) << c.name;
        EXPECT_EQ(shadows, c.shadow ? one : none) << c.name;
        shadows.clear();
        g->DrawNVisible();
        EXPECT_EQ(shadows, c.shadowOutOfView ? one : none) << c.name;
    }
    g->dead = false;
    g->hasStrength = true;
    world->SetPlayerGlider(nullptr);
    camera.SetMode(1);
    // The model takes the glider's colour as the texture factor; a blinking glider is not drawn.
    g->SetGliderColor(0xFF20C040u);
    Clear();
    g->Draw();
    const std::vector<std::string> factors = TextureFactors();
    EXPECT_NE(std::find(factors.begin(), factors.end(), std::to_string(0xFF20C040u)), factors.end());
    g->drawable = false;
    Clear();
    shadows.clear();
    g->Draw();
    g->DrawNVisible();
    EXPECT_TRUE(platform::d3d8::GetRecordedCalls(graph.m_lpDevice).empty());
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(shadows.empty());
    g->drawable = true;
    // Outside the view a wreck queues its fire alone.
    g->dead = true;
    Clear();
    g->DrawNVisible();
    EXPECT_EQ(Queued(), std::vector<int>{260});
    g->dead = false;
}

// The engine flame: the plain one, the vacuum flame once the engine-tuning family (Type 1) is
// complete with five mods, kept when upgrades are bought after the mech was attached; four of
// the family or five of another family keep the plain flame.
TEST_F(GliderDrawTest, ACompleteEngineTuningFamilyBurnsWithTheVacuumFlame) {
    SNameID plainId("MOD_FX_ENGINE_FIRE"), vacuumId("MOD_FX_ENGINE_FIRE_VACUM");
    CComplexObject* plain = models->GetModel(plainId);
    CComplexObject* vacuum = models->GetModel(vacuumId);
    ASSERT_TRUE(plain && vacuum && plain != vacuum);
    struct {
        const char* name;
        const char* family;
        int count;
        bool vacuum;
    } const cases[] = {
        {"no mods", "MOD_GRIP_", 0, false},
        {"four of the engine family", "MOD_GRIP_", 4, false},
        {"the engine family complete", "MOD_GRIP_", 5, true},
        {"another family complete", "MOD_TURBO_", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGliderObj* g = Make(500, 640, 40);
        ASSERT_TRUE(g);
        CMech* mech = mechs.back().get();
        for (int i = 1; i <= c.count; ++i)
            ASSERT_TRUE(mech->GetMechEqp()->mods.AddMod(MakeNameID((c.family + std::to_string(i)).c_str())));
        g->SetMech(mech);
        ASSERT_TRUE(g->engineFireEffect);
        EXPECT_EQ(g->engineFireEffect->GetComplexObject(), c.vacuum ? vacuum : plain);
        const std::int32_t upgrades[5] = {1, 0, 0, 0, 0};
        g->OnChangeUpgrade(upgrades);
        ASSERT_TRUE(g->engineFireEffect);
        EXPECT_EQ(g->engineFireEffect->GetComplexObject(), c.vacuum ? vacuum : plain);
    }
}

TEST_F(GliderDrawTest, TheBubbleFadesInFromItsMinimumAndTheRaceKeepsItsClock) {
    CGliderObj* g = Make(500, 640, 40);
    ASSERT_TRUE(g);
    CCameraObject2 camera;
    camera.SetTarget(g);
    camera.SetMode(1);
    world->SetCamera(&camera);
    g->hasStrength = false;
    g_FrameTimer.m_fFrameTime = 0.0f;
    auto alphaByte = [this] {
        const std::vector<std::string> f = TextureFactors();
        return f.empty() ? -1 : static_cast<int>(std::stoul(f.back()) >> 24);
    };
    // 0.75 s without strength: halfway from 30 % to full.
    g->invulnerableTime = 0.75f;
    g->bubbleDrawTime = 0.0f;
    Clear();
    g->DrawEffect(263);
    EXPECT_EQ(alphaByte(), static_cast<int>(0.65f * 255.0f));
    g->invulnerableTime = 2.0f;  // past the thaw: back to the minimum
    g->bubbleDrawTime = 0.0f;
    Clear();
    g->DrawEffect(263);
    EXPECT_EQ(alphaByte(), static_cast<int>(0.3f * 255.0f));
    // Drawing advances the fade by the frame time, never the race's invulnerableTime.
    g_FrameTimer.m_fFrameTime = 0.1f;
    g->invulnerableTime = 0.2f;
    g->DrawEffect(263);
    EXPECT_FLOAT_EQ(g->invulnerableTime, 0.2f);
    EXPECT_GT(g->bubbleDrawTime, 0.0f);
    g_FrameTimer.m_fFrameTime = 0.0f;
}

// One race of two armed gliders, firing, damaged, turning and losing their strength: drawn each
// frame from the chase camera on the first, or never drawn. The race is the same.
TEST_F(GliderDrawTest, ARaceDrawnAndNotDrawnGivesOneHash) {
    std::uint64_t hashes[2] = {0, 0};
    for (int drawn = 0; drawn < 2; ++drawn) {
        GetRandom()->SetSeed(11);
        CrtSRand(11);
        SeedEffectRandom(11);
        CGliderObj* g[2] = {Make(500, 640, 40, sampleequip::kCfgGunship), Make(700, 640, 40, sampleequip::kCfgGunship)};
        ASSERT_TRUE(g[0] && g[1]);
        CCameraObject2 camera;
        camera.SetTarget(g[0]);
        camera.SetMode(1);
        world->SetCamera(&camera);
        g_FrameTimer.m_fFrameTime = 1.0f / 60.0f;
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* p, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
        };
        for (int f = 0; f < 180; ++f) {
            for (CGliderObj* x : g) {
                x->Traction(1.0f);
                x->TurnLeft(f < 90 ? 0.5f : -0.5f);
                x->StrafeLeft(f % 40 < 20 ? 1.0f : 0.0f);
                if (f % 15 == 5)
                    for (int slot = 0; slot < 4; ++slot) x->Fire(slot, 1.0f, 0.0f);
            }
            if (f == 30) g[1]->hasStrength = false;
            if (f == 60) {
                const D3DXVECTOR3 at = g[0]->GetPosition() + D3DXVECTOR3(0, 4, 1);
                g[0]->Damage(0.9f * g[0]->GetMech()->GetMechEqp()->hullLeft, &at, 2, 0, nullptr, 0, false);
            }
            Frame();
            if (drawn)
                for (CGliderObj* x : g) {
                    x->DrawNVisible();
                    DrawFrame(x);
                }
            for (CGameObj* m : Objects("Missile")) {
                const D3DXVECTOR3 p = m->GetPosition();
                mix(&p, sizeof(p));
            }
            for (CGliderObj* x : g) {
                const D3DXVECTOR3 p = x->GetPosition(), v = x->body->GetVelocity();
                CMechEqp* eqp = x->GetMech()->GetMechEqp();
                const float state[9] = {p.x, p.y, p.z, v.x, v.y, v.z, eqp->hullLeft, eqp->shieldEnergy,
                                        x->invulnerableTime};
                mix(state, sizeof(state));
            }
        }
        const std::uint32_t seeds[2] = {GetRandom()->GetSeed(), static_cast<std::uint32_t>(CrtRand())};
        mix(seeds, sizeof(seeds));
        hashes[drawn] = h;
        if (drawn) {
            EXPECT_GT(g[0]->dustTrail.GetParticleCount(), 0) << "the trail was fed";
        }
        world->SetCamera(nullptr);
        for (CGliderObj* x : g) x->Delete(true);
        for (CGameObj* m : Objects("Missile")) m->Delete(true);
        List().Run(0.0f);
        g_FrameTimer.m_fFrameTime = 0.0f;
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace

namespace {

// The glider's sources on a sound manager with a loopback device: which engine loop plays for
// the player at a speed and boost, the afterburner above 54, another glider's single engine
// source, the force field while the glider has no strength.
class GliderSoundTest : public GliderTest {
protected:
    void SetUp() override {
        GliderTest::SetUp();
        clock.counter = 1000 * 1000;
        platform::SetClock(&clock);
        platform::dsound::SetLoopbackOutput(true);
        sounds = std::make_unique<CSoundManager>();
        ASSERT_TRUE(sounds->InitSnd(SSoundFormat{}));
        sounds->SetListener(D3DXVECTOR3(500, 600, 40), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1));
        sampledata::WriteBytes(dir.Path() / "tone.wav",
                               sampledata::EncodeWave(sampledata::MakeTone(1, 44100, 1.0, 440.0, 0.5)));
        std::vector<std::string> ids = {"SND_G_ENGINE_IDLE_L", "SND_G_ENGINE_AFTERBURNER_L", "SND_G_ENGINE_ENEMY",
                                        "SND_G_FORCEFIELD_FULL", "SND_G_ENGINE_START"};
        for (int k = 1; k <= 4; ++k) {
            ids.push_back("SND_G_ENGINE_OFFLOAD_" + std::to_string(k));
            ids.push_back("SND_G_ENGINE_ONLOAD_" + std::to_string(k));
        }
        for (const std::string& name : ids) {
            SNameID id(name.c_str());
            ASSERT_TRUE(sounds->AddRecord(id, true));
            SSoundRecord* r = sounds->GetRecord(id.iID);
            std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", (dir.Path() / "tone.wav").string().c_str());
            r->b3DSound = true;
            r->fMinDist = 10.0f;
            r->fHearDist = 1000.0f;
            r->fVolume = 1.0f;
        }
        // The records above, not the sample database's table.
        IDataBase* database = g_pDataBase;
        g_pDataBase = nullptr;
        sounds->InitMngr("Sounds");
        g_pDataBase = database;
        sounds->SetLimitSoundSource(30);
        sounds->SetVolumeMng(1.0f);
        saved = g_pSoundManager;
        g_pSoundManager = sounds.get();
    }
    void TearDown() override {
        world->SetCamera(nullptr);
        world->SetPlayerGlider(nullptr);
        GliderTest::TearDown();  // the gliders give their sources back first
        g_pSoundManager = saved;
        sounds.reset();
        platform::dsound::SetLoopbackOutput(false);
        platform::SetClock(nullptr);
    }
    // Runs the glider one step at a horizontal speed along its forward axis.
    void RunAt(CGliderObj* g, float speed, float traction) {
        g->body->SetVelocity(D3DXVECTOR3(speed, 0, 3));
        g->tractionInput = traction;
        g->Run(1.0f / 60.0f);
    }
    // The engine loops playing, by number.
    std::vector<int> Playing(CGliderObj* g) {
        std::vector<int> out;
        for (int k = 0; k < 9; ++k)
            if (g->engineSounds[k] != -1 && sounds->IsPlayingSndSrc(g->engineSounds[k])) out.push_back(k);
        return out;
    }
    platform::FakeClock clock;
    std::unique_ptr<CSoundManager> sounds;
    CSoundManager* saved = nullptr;
};

TEST_F(GliderSoundTest, EngineLoopsAfterburnerEnemyEngineAndForceField) {
    CGliderObj* g = Make(500, 640, 40);
    CGliderObj* other = Make(700, 640, 40);
    ASSERT_TRUE(g && other);
    CCameraObject2 camera;
    camera.SetTarget(g);
    camera.SetMode(1);
    world->SetCamera(&camera);
    world->SetPlayerGlider(g);
    struct {
        float speed, traction;
        std::vector<int> loops;
        bool afterburner;
    } const cases[] = {
        {250, 0, {3}, true},      // the third offload loop
        {250, 1.5f, {7}, true},   // with the boost: the third onload loop
        {0, 1.5f, {0}, false},    // idle whatever the traction
        {50, 0, {1}, false},      // the afterburner waits for 54
        {450, 0, {4}, true},
    };
    for (const auto& c : cases) {
        RunAt(g, c.speed, c.traction);
        EXPECT_EQ(Playing(g), c.loops) << c.speed << " " << c.traction;
        EXPECT_EQ(g->afterburnerSound != -1 && sounds->IsPlayingSndSrc(g->afterburnerSound), c.afterburner)
            << c.speed;
    }
    // Another glider: one source, the enemy engine, while it moves within hearing (100 here).
    RunAt(other, 200, 1.5f);
    EXPECT_TRUE(Playing(other).empty()) << "204 units from the listener";
    sounds->SetListener(D3DXVECTOR3(650, 640, 40), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1));
    RunAt(other, 200, 1.5f);
    EXPECT_EQ(Playing(other), std::vector<int>{0});
    EXPECT_EQ(other->afterburnerSound, -1);
    RunAt(other, 0, 0);
    EXPECT_TRUE(Playing(other).empty());
    // Without strength the force field plays; with it again its source goes.
    g->hasStrength = false;
    RunAt(g, 100, 0);
    ASSERT_NE(g->forceFieldSound, -1);
    EXPECT_TRUE(sounds->IsPlayingSndSrc(g->forceFieldSound));
    g->hasStrength = true;
    RunAt(g, 100, 0);
    EXPECT_EQ(g->forceFieldSound, -1);
    // A dead glider is silent.
    g->dead = true;
    RunAt(g, 250, 0);
    EXPECT_TRUE(Playing(g).empty());
    g->dead = false;
    // Pausing stops every source, the guns' with them.
    RunAt(g, 250, 0);
    ASSERT_TRUE(g->GetMech() && g->GetMech()->GetMechEqp());
    CGun& gun = g->GetMech()->GetMechEqp()->Guns()[1];
    SNameID shot("SND_G_ENGINE_START");
    gun.sound = sounds->AddSndSrc(shot, g->GetPosition());
    ASSERT_NE(gun.sound, -1);
    g->Pause(true);
    EXPECT_TRUE(Playing(g).empty());
    EXPECT_EQ(gun.sound, -1);
}

}  // namespace

// A remote glider's finish that comes again keeps its place, and the player finishing after it
// is second (a network race's results once showed both second, the winner's gap negative).
TEST_F(GliderRoadTest, ARepeatedRemoteFinishKeepsItsPlace) {
    CGliderObj* a = Racer();
    CGliderObj* b = Racer();
    ASSERT_TRUE(a && b);
    world->m_iLapCount = 1;
    b->Finish(30.0f);
    EXPECT_EQ(b->GetPlace(), 1);
    b->Finish(30.0f);
    EXPECT_EQ(b->GetPlace(), 1);
    a->Finish(40.0f);
    EXPECT_EQ(a->GetPlace(), 2);
    EXPECT_EQ(b->GetPlace(), 1);
}
