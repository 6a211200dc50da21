// The computer driver: skills against an independent computation, the tick test, the
// catch-up law, the move point on an oval and a fork, steering signs that turn the real
// glider the right way, the barrier jump against a physics wall, upturn recovery, the parked
// lap, the decisions (attack permission, targets, threat, bonus hunt), the save record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EquipmentFixture.h"
#include "engine/MemoryStream.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/UnitAI.h"
#include "objects/track/Bonus.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IPhysEngine.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "physics/StaticPhysObject.h"
#include "track/RoadEngine2.h"
#include "world/WorldTestSupport.h"

namespace {

using objtest::EquipmentFixture;

constexpr float kPi = 3.14159265f;

// The game's generator written out again: seed' = (seed * 9301 + 49297) mod 233280,
// RandF(m) = (seed' mod 10000) * m / 10000.
struct SIndependentRandom {
    std::uint32_t seed;
    // The result lies from 0 up to but not including m, in steps of m / 10000. Seed 5 becomes 5 *
    // 9301 + 49297 = 95802, so RandF(1000) gives 580.2.
    double RandF(double m) {
        // The seed stays below 233280, so the largest product plus 49297 is 2169777276 and fits in
        // 32 unsigned bits without wrapping.
        seed = (seed * 9301u + 49297u) % 233280u;
        return static_cast<double>(seed % 10000u) * m / 10000.0;
    }
    // Spreads x by up to a tenth either way: J(200) lies between 180 and 220. J(0) is exactly 0
    // but still uses up a draw, which matters for the order of the draws that follow.
    double J(double x) { return RandF(0.2 * x) - 0.1 * x + x; }
};

double ClampD(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The 25 skill values and 10 steering values for a level, as the driver must draw them.
std::vector<double> ExpectedSkills(SIndependentRandom& r, int level, int bonus, double* skillOut = nullptr) {
    // Levels above 0 count one more, so levels 0 to 3 give a = 0, 2, 3, 4. With bonus 0, b is -2.3
    // and the centre of s is a - 1.15: -1.15, 0.85, 1.85 and 2.85.
    const double a = level > 0 ? level + 1 : level, b = bonus - 2.3;
    double s = a + 0.5 * b;
    // The spread is a tenth of the centre. At level 2 with bonus 0 the half width is 0.3 - 0.115 =
    // 0.185, so s falls between 1.665 and 2.035.
    s += r.RandF(0.2 * a + 0.1 * b) - (0.1 * a + 0.05 * b);
    if (skillOut) *skillOut = s;
    std::vector<double> k(35, 0.0);
    // Constants take no draw. From here the order of the statements is the order of the draws, so
    // moving one line shifts the values after it. One call makes 27 draws in all, counting the one
    // for s.
    k[1] = 2.0;
    k[0] = r.J(0.75 + 0.25 * s);
    k[2] = r.J(0.75 + 0.25 * s);
    // At level 0, s + 1 is about -0.15, so the floor of 0.2 applies there.
    k[3] = r.J(std::max(s + 1, 0.2));
    k[4] = r.J(std::max(s + 1, 0.2));
    k[5] = r.J(200 + 55 * s);
    k[6] = 350 - 200 * s + r.RandF(20) - 10;
    // These two spread by a fixed 10 units instead of a tenth, each with a draw of its own. At
    // level 2 with s = 1.85 the centres are -20 and 180; at level 0 with s = -1.15 they are 580
    // and 780.
    k[7] = 550 - 200 * s + r.RandF(20) - 10;
    k[8] = k[6] - 300 * (s + 1);
    // Derived from k[6] without a draw. While s is above -1 the two values step downwards, but at
    // level 0 s + 1 is negative and they step upwards: 580, then 625, then 670.
    k[9] = k[8] - 300 * (s + 1);
    k[10] = r.J(ClampD(0.7 * s, 0.65, 0.85));
    // s can exceed 3.5, as at level 3 with bonus 3, where its centre is 4.35. The max keeps the
    // square root's argument from going negative; the value is then 0 and its draw is still made.
    k[11] = r.J(0.1 * std::sqrt(std::max(3.5 - s, 0.0) * 2 / 7));
    // At level 2, c is about 0.655. At level 0 it is about -0.245, so the clamps below pull the
    // values built on it to their lower ends.
    const double c = 0.3 * s + 0.1;
    k[12] = 1 - 0.1 * ClampD(r.J(c), 0.05, 1);
    k[13] = r.J(0.1);
    // Squaring makes the negative c of level 0 positive, about 0.06, so this value does not drop
    // to zero there as k[15] to k[18] do.
    k[14] = 0.7 * ClampD(r.J(c * c), 0, 1);
    k[15] = ClampD(r.J(c), 0, 1);
    k[16] = 0.5 * ClampD(r.J(c), 0, 1);
    k[17] = 0.5 * ClampD(r.J(c), 0, 1);
    k[18] = 0.1 * ClampD(r.J(c), 0, 1);
    k[19] = r.J(0.5);
    k[20] = 10, k[21] = 10, k[22] = 0.15, k[23] = 1.45, k[24] = -500;
    const double steer[] = {50, 250, 0.1, 0.5, 0.2, 1.0, 0.1, 250};
    for (int i = 0; i < 8; ++i) k[25 + i] = r.J(steer[i]);
    // The clamp turns the negative c of level 0 into 0, and J(0) is exactly 0. That is why the
    // strafe gain at level 0 can be compared with zero without a tolerance.
    k[33] = r.J(ClampD(c, 0, 0.5));
    k[34] = 10;
    return k;
}

// An oval on the flat location: two 4000-unit straights joined by half circles of radius 600.
// Sector 0 (start) runs east along y = 400, 1 turns north, 2 runs west along y = 1600 and 3
// (finish) turns back to the start, linked to sector 0.
void BuildOval(CRoadEngine2& road) {
    // The centres of the two half circles. Both lie on y = 1000, midway between the straights at y
    // = 400 and y = 1600.
    const D3DXVECTOR3 east(7000, 1000, 0), west(3000, 1000, 0);
    int s = road.CreateNewSector(D3DXVECTOR3(3000, 400, 0));
    road.AddPointInSector(D3DXVECTOR3(5000, 400, 0), s);
    road.AddPointInSector(D3DXVECTOR3(7000, 400, 0), s);
    s = road.CreateNewSector(D3DXVECTOR3(7000, 400, 0));
    for (int i = 1; i <= 6; ++i) {
        // Runs from -60 to 90 degrees in steps of 30. The first point is about (7300, 480) and the
        // last (7000, 1600), where sector 2 begins.
        const float a = -kPi / 2 + i * kPi / 6;
        road.AddPointInSector(east + 600.0f * D3DXVECTOR3(std::cos(a), std::sin(a), 0), s);
    }
    s = road.CreateNewSector(D3DXVECTOR3(7000, 1600, 0));
    road.AddPointInSector(D3DXVECTOR3(5000, 1600, 0), s);
    road.AddPointInSector(D3DXVECTOR3(3000, 1600, 0), s);
    s = road.CreateNewSector(D3DXVECTOR3(3000, 1600, 0));
    for (int i = 1; i <= 6; ++i) {
        // Runs from 120 to 270 degrees, so the last point is (3000, 400), the start of sector 0,
        // and the ring closes without a gap.
        const float a = kPi / 2 + i * kPi / 6;
        road.AddPointInSector(west + 600.0f * D3DXVECTOR3(std::cos(a), std::sin(a), 0), s);
    }
    // Links 0 to 1, 1 to 2, 2 to 3 and 3 back to 0. The last link lets a lap run on over the
    // finish.
    for (int i = 0; i < 4; ++i) road.SetLinkNextSector(i, (i + 1) % 4);
    road.SetStartSector(0);
    road.SetFinishSector(3);
    // Called last, when the points, links, start and finish have been set.
    road.InitRoadData();
}

// A fork: sector 0 east along y = 1000 to x = 3000, then branch 1 north-east to y = 1600 and
// branch 2 south-east to y = 400; neither branch goes on.
void BuildFork(CRoadEngine2& road) {
    int s = road.CreateNewSector(D3DXVECTOR3(1000, 1000, 0));
    road.AddPointInSector(D3DXVECTOR3(2000, 1000, 0), s);
    road.AddPointInSector(D3DXVECTOR3(3000, 1000, 0), s);
    s = road.CreateNewSector(D3DXVECTOR3(3000, 1000, 0));
    road.AddPointInSector(D3DXVECTOR3(4000, 1300, 0), s);
    road.AddPointInSector(D3DXVECTOR3(5000, 1600, 0), s);
    s = road.CreateNewSector(D3DXVECTOR3(3000, 1000, 0));
    road.AddPointInSector(D3DXVECTOR3(4000, 700, 0), s);
    road.AddPointInSector(D3DXVECTOR3(5000, 400, 0), s);
    // Two next sectors on the same sector make the fork.
    road.SetLinkNextSector(0, 1);
    road.SetLinkNextSector(0, 2);
    road.SetStartSector(0);
    road.SetFinishSector(1);
    road.InitRoadData();
}

// The fraction is a share of the sector's length, from 0 at its start to 1 at its end, so callers
// turn a distance into a fraction by dividing by GetLengthSector.
D3DXVECTOR3 RoadPoint(CRoadEngine2& road, int sector, float fraction) {
    D3DXVECTOR3 p;
    road.GetCoordFromPosition(p, fraction, sector, false);
    return p;
}

// Runs drivers on real gliders with real physics over a flat map. A test first installs a road
// with UseRoad, then places gliders with Racer and either advances the whole world with Frame or
// calls single driver methods by hand.
class DriverTest : public EquipmentFixture {
protected:
    void RegisterMore() override {
        EquipmentFixture::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IStaticPhysObject, CreateStaticPhysObject, "IGUID_IStaticPhysObject");
        RegisterInterfaceFactory(&g_iSlot_IDynamicPhysObject, CreateDynamicPhysObject, "IGUID_IDynamicPhysObject");
        RegisterInterfaceFactory(&g_iSlot_ILevityEngine, CreateLevityEngine, "IGUID_ILevityEngine");
        RegisterInterfaceFactory(&g_iSlot_IGliderObject, CreateGliderObject, "IGUID_IGliderObject");
        RegisterInterfaceFactory(&g_iSlot_IBonusManager, CreateBonusManager, "IGUID_IBonusManager");
        RegisterInterfaceFactory(&g_iSlot_IBonusObject, CreateBonusObj, "IGUID_IBonusObject");
    }
    void SetUp() override {
        EquipmentFixture::SetUp();
        // 16 x 4 cells: 10240 x 2560 units, room for the oval.
        flat = worldtest::LoadFromBytes(worldtest::Bytes(*worldtest::MakeWriter(16, 4, [](int, int) { return 0.0f; })),
                                        true);
        ASSERT_TRUE(flat);
        // The object list and the physics engine each hold their own link to the map, so both must
        // be moved to the flat one.
        List().SetLocation(flat.get());
        world->GetPhysEngine()->SetMap(flat.get());
        SNameID b("Bonus");
        bonuses = dynamic_cast<CBonusManager*>(managers->AddManager(&b, "Bonus", g_iSlot_IBonusManager, g_iSlot_IBonusObject));
        GetRandom()->SetSeed(4242);
        // A driver reads this global level when it draws its skills in Init, so it has to be set
        // before a driver is created.
        g_WorldLinks.iDifficulty = 2;
        // The boost as the sample data sets it: the start stunt's throttle 2 is the boost.
        for (auto& [key, value, saved] : boost) {
            // The bindings are references, so this stores the old value in the boost array. The
            // options manager is global, and TearDown puts the old values back for later tests.
            saved = g_OptionsManager.GetInt(key, "CONFIG");
            g_OptionsManager.SetInt(key, value, "CONFIG");
        }
    }
    void TearDown() override {
        for (auto& [key, value, saved] : boost) g_OptionsManager.SetInt(key, saved, "CONFIG");
        // The world holds plain pointers to the player's glider and to the mechs. They are dropped
        // from it before mechs.clear() destroys the mechs this fixture owns.
        world->SetPlayerGlider(nullptr);
        world->GetMechs().resize(1);
        // This global points at the fixture's own road member, which ends with the test.
        g_WorldLinks.pRoadEngine = nullptr;
        mechs.clear();
        EquipmentFixture::TearDown();
        // Done after the base class has torn down, so the slot numbers stay set during its
        // clean-up.
        g_iSlot_IPhysEngine = g_iSlot_IStaticPhysObject = g_iSlot_IDynamicPhysObject = g_iSlot_ILevityEngine =
            g_iSlot_IGliderObject = g_iSlot_IBonusManager = g_iSlot_IBonusObject = -1;
    }
    // Fills the fixture's one road, so a test calls it once. The global link lets the drivers and
    // gliders find that road.
    void UseRoad(void (*build)(CRoadEngine2&)) {
        build(road);
        g_WorldLinks.pRoadEngine = &road;
    }
    // A racer of the start-up configuration at p facing dir, its mech in the world's list; with
    // a driver unless it is the player's.
    CGliderObj* Racer(const D3DXVECTOR3& p, const D3DXVECTOR3& dir, bool driven = true, bool player = false) {
        auto mech = std::make_unique<CMech>();
        // The equipment must be created before GetMechEqp is used to configure it.
        mech->CreateMechEqp();
        mech->GetMechEqp()->InitConfig(SNameID(sampleequip::kCfgStartup), true);
        // Names count up from RACER0 and are therefore distinct. The save record stores its target
        // by name, and ResolveTarget finds the mech again through it.
        mech->name = SNameID(("RACER" + std::to_string(mechs.size())).c_str());
        SNameID gliders("Gliders");
        CObjectManager* manager = managers->FindManager(&gliders);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, p.x, p.y, p.z);
        // The start-up configuration decides which glider record is built, so InitConfig has to
        // come first.
        SNameID record = mech->GetMechEqp()->config.ids[SMechEqp::kGlider];
        auto* glider = dynamic_cast<CGliderObj*>(manager->CreateObject(record, &m._11, nullptr, nullptr));
        if (!glider) return nullptr;
        // The link is made both ways: the equipment finds its glider, and the glider finds its
        // mech. Driver below relies on the second to reach the driver.
        mech->GetMechEqp()->glider = glider;
        glider->SetMech(mech.get());
        Place(glider, p, dir);
        if (driven) mech->CreateDriver();
        if (player) world->SetPlayerGlider(glider);
        // The world gets a plain pointer, while ownership goes to the mechs vector below. Moving
        // the unique_ptr does not move the mech itself, so the pointer stays good.
        world->GetMechs().push_back(mech.get());
        glider->controlsEnabled = true;
        mechs.push_back(std::move(mech));
        return glider;
    }
    static CUnitAI* Driver(CGliderObj* g) { return dynamic_cast<CUnitAI*>(g->GetMech()->GetDriver()); }
    // Puts a glider at p facing dir at rest (the road progress left alone).
    static void Place(CGliderObj* g, const D3DXVECTOR3& p, const D3DXVECTOR3& dir, const D3DXVECTOR3& v = {0, 0, 0}) {
        // The qualified call runs the base class's SetPosition even if the glider overrides it.
        // Tests that need a road position set segment and roadOffset themselves or call
        // SetRoadPosition.
        g->CGameObj::SetPosition(p);
        g->SetDirection(dir);
        if (g->body) {
            // The physics body keeps a transform of its own, so it is set from the game transform
            // after position and direction are final. Clearing the spin keeps an earlier case from
            // turning the glider in the next one.
            g->body->SetTransform(g->gameTransform);
            g->body->SetVelocity(v);
            g->body->SetAngularVelocity(D3DXVECTOR3(0, 0, 0));
        }
    }
    // The physics step comes last, so inputs and forces given while the world and the objects run
    // take effect in the same frame.
    void Frame(float dt) {
        world->Run(dt);
        List().Run(dt);
        world->GetPhysEngine()->Run(dt);
    }
    CStaticPhysObject* Wall(const D3DXVECTOR3& centre, const D3DXVECTOR3& half) {
        auto* b = static_cast<CStaticPhysObject*>(world->GetPhysEngine()->CreatePhysObject(g_iSlot_IStaticPhysObject));
        D3DXMATRIX id;
        D3DXMatrixIdentity(&id);
        // AddBoxShape takes full edge lengths, hence the doubling: half extents of (10, 200, 50)
        // make a box of 20 by 400 by 100.
        b->AddBoxShape(half * 2.0f, id);
        CTransform t;
        D3DXMatrixTranslation(&t.matrix, centre.x, centre.y, centre.z);
        t.position = centre;
        b->SetScaledTransform(t);
        return b;
    }
    CBonusObj* Bonus(const D3DXVECTOR3& p) {
        SNameID id("BON_TEST");
        bonuses->AddRecord(id, true);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, p.x, p.y, p.z);
        return dynamic_cast<CBonusObj*>(bonuses->CreateObject(id, &m._11, nullptr, nullptr));
    }

    std::unique_ptr<CLocation> flat;
    std::vector<std::unique_ptr<CMech>> mechs;
    CRoadEngine2 road;
    CBonusManager* bonuses = nullptr;
    // The third value is a place for the setting found in SetUp; the 0 in the table is overwritten
    // there.
    struct SOption {
        const char* key;
        int value, saved;
    } boost[3] = {{"ForsageForce", 200, 0}, {"ForsageStartPercent", 25, 0}, {"ForsageMinTime", 1000, 0}};
};

// ---- skills ----

TEST_F(DriverTest, SkillsPerLevelMatchAnIndependentComputationOfBothDraws) {
    for (int level = 0; level <= 3; ++level) {
        g_WorldLinks.iDifficulty = level;
        GetRandom()->SetSeed(1000u + static_cast<std::uint32_t>(level) * 7u);
        // Starts from the seed the game's generator now holds. From here both sequences must
        // advance in step, through Init and SetLevel alike.
        SIndependentRandom r{GetRandom()->GetSeed()};
        CUnitAI driver;
        driver.Init(nullptr);
        // Init makes this draw before those for the skills. Leaving it out would shift each
        // expected value by one draw.
        r.RandF(1000.0);  // the tick start
        double s = 0.0;
        std::vector<double> first = ExpectedSkills(r, level, 0, &s);
        // The driver works in float and the expectation in double, so the tolerance grows with the
        // value: about 0.3 for a skill of 300.
        for (int i = 0; i < 25; ++i) EXPECT_NEAR(driver.GetSkillParams()[i], first[i], 1e-3 * (1 + std::fabs(first[i]))) << level << " skill " << i;
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(driver.GetSteerParams()[i], first[25 + i], 1e-4 * (1 + std::fabs(first[25 + i]))) << level << " steer " << i;
        // The world's SetLevel with a driver parameter draws a second set, kept in the stream.
        driver.SetLevel(level, 3);
        // The bonus of 3 gives b = 0.7, which moves the centre of s at level 2 from 1.85 to 3.35.
        // The generator r continues where the first set ended.
        std::vector<double> second = ExpectedSkills(r, level, 3, &s);
        EXPECT_NEAR(driver.GetSkillValue(), s, 1e-4);
        for (int i = 0; i < 25; ++i) EXPECT_NEAR(driver.GetSkillParams()[i], second[i], 1e-3 * (1 + std::fabs(second[i]))) << level << " second " << i;
        // Equal seeds show that both sides made the same number of draws, even where a surplus
        // draw at the end would leave the values unchanged.
        EXPECT_EQ(GetRandom()->GetSeed(), r.seed) << "no draw more, none less";
    }
}

TEST_F(DriverTest, SkillCentresPerLevelAndNoStrafeAtLevelZero) {
    // The centres follow from the skill formula. At level 2, s is 1.85 on average, so the throttle
    // is 0.75 + 0.25 * 1.85 = 1.2125 and the catch-up start is 350 - 200 * 1.85 = -20.
    const struct {
        int level;
        double throttle, catchUp;
    } cases[] = {{0, 0.4625, 580}, {1, 0.9625, 180}, {2, 1.2125, -20}, {3, 1.4625, -220}};
    for (const auto& c : cases) {
        double throttle = 0, catchUp = 0;
        const int n = 400;
        for (int i = 0; i < n; ++i) {
            // The seeds run from 13 to 230236 in equal steps. They differ from one another and
            // cover nearly the whole range of the generator, so the averages come close to the
            // centres.
            GetRandom()->SetSeed(static_cast<std::uint32_t>(i * 577 + 13));
            CUnitAI d;
            g_WorldLinks.iDifficulty = c.level;
            d.Init(nullptr);
            throttle += d.GetSkillParams()[kSkillFullThrottle];
            catchUp += d.GetSkillParams()[kSkillCatchUpStart];
            if (c.level == 0) {
                ASSERT_EQ(d.GetSteerParams()[kSteerStrafeGain], 0.0f);
                // At level 0 the slow-down begins at a larger lead than the catch-up, about 625
                // against 580. The catch-up law has to cope with this reversed order.
                ASSERT_LT(d.GetSkillParams()[kSkillCatchUpStart], d.GetSkillParams()[kSkillSlowDownStart]);
            }
        }
        EXPECT_NEAR(throttle / n, c.throttle, 0.01) << c.level;
        EXPECT_NEAR(catchUp / n, c.catchUp, 6.0) << c.level;
    }
}

// ---- the tick clock ----

TEST(DriverTicks, SkillTestFiresOncePerFrameThatPassesAMultiple) {
    CUnitAI d;
    GetRandom()->SetSeed(5);
    d.Init(nullptr);
    // The test fires when tick / period, rounded down, is greater than previous / period. For 29
    // to 31 with period 30 it goes from 0 to 1; for 31 to 59 it stays at 1; for 59 to 95 it goes
    // from 1 to 3 and still fires once.
    const struct {
        int previous, tick, period;
        bool fires;
    } cases[] = {
        {29, 31, 30, true},   {30, 31, 30, false}, {29, 30, 30, true},  {30, 30, 30, false},
        {5, 65, 30, true},    // a long frame over two multiples still fires, once
        {31, 59, 30, false},  {59, 95, 30, true},  {999, 1000, 1000, true}, {1000, 1999, 1000, false},
    };
    for (const auto& c : cases) {
        // The answer depends on the two tick values alone and not on earlier calls, so asking
        // twice in a frame must not use it up.
        d.SetTicks(c.previous, c.tick);
        EXPECT_EQ(d.SkillTest(c.period, false), c.fires) << c.previous << " -> " << c.tick;
        EXPECT_EQ(d.SkillTest(c.period, false), c.fires) << "the same answer within a frame";
    }
    // Scaled: the period divided by the reaction factor (a better driver decides more often).
    d.GetSkillParams()[kSkillReaction] = 2.0f;
    // The factor 2 shortens the period from 30 to 15. The step from 14 to 15 reaches a multiple of
    // 15 but not one of 30.
    d.SetTicks(14, 15);
    EXPECT_TRUE(d.SkillTest(30, true));
    EXPECT_FALSE(d.SkillTest(30, false));
}

// ---- the catch-up law ----

TEST(DriverSpeed, CatchUpLawInItsWrittenOrder) {
    CUnitAI d;
    GetRandom()->SetSeed(5);
    d.Init(nullptr);
    float* k = d.GetSkillParams();
    // The factor rises from 1 to 2 between the catch-up leads, and falls from 1 to the minimum
    // between the slow-down leads. With 180 and 380, a lead of 280 is halfway and gives 1.5. With
    // -570 and -1320, a lead of -945 is halfway and gives (1 + 0.65) / 2 = 0.825.
    struct {
        float cs, cf, ss, sf, lead, unused, factor;
    } const cases[] = {
        // Level 0 shape: the slow-down leads (625, 670) lie above the catch-up start (580).
        {580, 780, 625, 670, 0, 0, 0.65f},
        {580, 780, 625, 670, 600, 0, 1.1f},
        {580, 780, 625, 670, 780, 0, 2.0f},
        {580, 780, 625, 670, 900, 0, 2.0f},
        // Level 2 shape.
        {180, 380, -570, -1320, -2000, 0, 0.65f},
        {180, 380, -570, -1320, -945, 0, 0.825f},
        {180, 380, -570, -1320, 0, 0, 1.0f},
        {180, 380, -570, -1320, 280, 0, 1.5f},
    };
    // The catch-up is tested first. In the level 0 shape a lead of 600 lies below the slow-down
    // start of 625 but above 580, and it must give 1 + 20 / 200 = 1.1 instead of a slow-down.
    for (const auto& c : cases) {
        k[kSkillCatchUpStart] = c.cs, k[kSkillCatchUpFull] = c.cf, k[kSkillSlowDownStart] = c.ss;
        k[kSkillSlowDownFull] = c.sf, k[kSkillMinSpeedFactor] = 0.65f;
        d.SetPlayerLead(c.lead);
        EXPECT_NEAR(d.GetSpeedFactor(), c.factor, 1e-4f) << c.lead;
    }
}

// ---- the move point ----

TEST_F(DriverTest, MovePointLooksAheadBySpeedAndCarriesOverSectorEnds) {
    UseRoad(BuildOval);
    CGliderObj* g = Racer(RoadPoint(road, 0, 0.25f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    CUnitAI* d = Driver(g);
    const float len0 = road.GetLengthSector(0), len1 = road.GetLengthSector(1);
    // The look-ahead is one second of travel, held between 100 and 500 units: speeds of 50, 300
    // and 1000 give 100, 300 and 500. In the last case 0.02 of the 4000-unit straight is left, 80
    // units, so the point lies 320 units into sector 1.
    const struct {
        float offset, speed;
        int sector;
        float distance;  // into that sector
    } cases[] = {
        {0.25f, 0.0f, 0, 0.25f * len0 + 100.0f},
        {0.25f, 50.0f, 0, 0.25f * len0 + 100.0f},
        {0.25f, 300.0f, 0, 0.25f * len0 + 300.0f},
        {0.25f, 1000.0f, 0, 0.25f * len0 + 500.0f},
        {0.98f, 400.0f, 1, 400.0f - 0.02f * len0},
    };
    for (const auto& c : cases) {
        const D3DXVECTOR3 at = RoadPoint(road, 0, c.offset) + D3DXVECTOR3(0, 0, 20);
        Place(g, at, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(c.speed, 0, 0));
        // Place leaves the road progress alone, so sector and offset are set to match the new
        // position. CalcMovePoint starts from them.
        g->segment = 0;
        g->roadOffset = c.offset;
        // A negative argument lets the speed decide the distance; the fork test passes 100 to fix
        // it.
        d->CalcMovePoint(-1.0f);
        const float len = c.sector == 0 ? len0 : len1;
        // The move point floats 15 units above the road.
        const D3DXVECTOR3 expect = RoadPoint(road, c.sector, c.distance / len) + D3DXVECTOR3(0, 0, 15);
        EXPECT_NEAR(d->GetMovePoint().x, expect.x, 0.5f) << c.offset << " at " << c.speed;
        EXPECT_NEAR(d->GetMovePoint().y, expect.y, 0.5f) << c.offset << " at " << c.speed;
        EXPECT_NEAR(d->GetMovePoint().z, expect.z, 0.01f);
    }
    // Past the finish the point continues on the start sector.
    const float len3 = road.GetLengthSector(3);
    // About 19 units of sector 3 are left. At rest the look-ahead is 100, so the point lies about
    // 81 units into sector 0.
    Place(g, RoadPoint(road, 3, 0.99f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(0, 0, 0));
    g->segment = 3;
    g->roadOffset = 0.99f;
    d->CalcMovePoint(-1.0f);
    const D3DXVECTOR3 expect = RoadPoint(road, 0, (100.0f - 0.01f * len3) / len0);
    EXPECT_NEAR(d->GetMovePoint().x, expect.x, 0.5f);
    EXPECT_NEAR(d->GetMovePoint().y, expect.y, 0.5f);
}

TEST_F(DriverTest, ForkChoiceIsKeptUntil250UnitsFartherAndTheRoadEndGoesToTheStart) {
    UseRoad(BuildFork);
    CGliderObj* g = Racer(RoadPoint(road, 0, 0.99f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    CUnitAI* d = Driver(g);
    // At the fork a chosen branch is kept, however far the glider lies from it.
    for (int chosen : {1, 2}) {
        d->SetChosenSector(chosen);
        Place(g, RoadPoint(road, 0, 0.99f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
        g->segment = 0, g->roadOffset = 0.99f;
        d->CalcMovePoint(100.0f);
        // Sector 0 is 2000 units long, so 20 units remain before the fork and the point lies 80
        // units into the chosen branch.
        const float into = 100.0f - 0.01f * road.GetLengthSector(0);
        const D3DXVECTOR3 expect = RoadPoint(road, chosen, into / road.GetLengthSector(chosen));
        EXPECT_NEAR(d->GetMovePoint().y, expect.y, 0.5f) << chosen;
        EXPECT_EQ(d->GetChosenSector(), chosen);
    }
    // Without a choice one branch is drawn and remembered.
    d->SetChosenSector(-1);
    d->CalcMovePoint(100.0f);
    // The choice is drawn at random, so the test accepts either branch. What matters is that it is
    // remembered and no longer -1.
    const int drawn = d->GetChosenSector();
    EXPECT_TRUE(drawn == 1 || drawn == 2);
    // On branch 1 with branch 2 chosen: kept near the fork, forgotten once 250 units farther.
    const struct {
        float offset;
        int chosenAfter;
    } cases[] = {{0.05f, 2}, {0.8f, -1}};
    // The branches part at about 33 degrees. At 0.05 of branch 1 the glider is about 57 units from
    // branch 2 and the choice stays; at 0.8 it is about 920 units away, so the choice falls back
    // to -1.
    for (const auto& c : cases) {
        d->SetChosenSector(2);
        Place(g, RoadPoint(road, 1, c.offset) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0.3f, 0));
        g->segment = 1, g->roadOffset = c.offset;
        d->CalcMovePoint(100.0f);
        EXPECT_EQ(d->GetChosenSector(), c.chosenAfter) << c.offset;
    }
    // The end of a branch without a next sector: the point goes on from the start sector.
    d->SetChosenSector(-1);
    // About 21 units of branch 1 are left, so the point lands about 79 units into sector 0,
    // although no link leads there.
    Place(g, RoadPoint(road, 1, 0.99f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0.3f, 0));
    g->segment = 1, g->roadOffset = 0.99f;
    d->CalcMovePoint(100.0f);
    const D3DXVECTOR3 expect =
        RoadPoint(road, 0, (100.0f - 0.01f * road.GetLengthSector(1)) / road.GetLengthSector(0));
    EXPECT_NEAR(d->GetMovePoint().x, expect.x, 0.5f);
    EXPECT_NEAR(d->GetMovePoint().y, expect.y, 0.5f);
}

// ---- steering ----

TEST_F(DriverTest, TurnInputSignsTurnTheRealGliderTowardsThePoint) {
    UseRoad(BuildOval);
    const D3DXVECTOR3 at(5000, 1000, 20);
    CGliderObj* g = Racer(at, D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    CUnitAI* d = Driver(g);
    for (int i = 0; i < 60; ++i) Frame(1.0f / 60.0f);  // settle into the hover
    // With the glider facing east, a point to the north is on its left and needs a negative input.
    // This holds for the point behind as well. A point 0.05 units away is too close to give a
    // direction, so no turn is expected.
    const struct {
        D3DXVECTOR3 offset;
        float sign;
    } cases[] = {{{100, 100, 0}, -1}, {{100, -100, 0}, 1}, {{-100, 50, 0}, -1}, {{0.05f, 0, 0}, 0}};
    for (const auto& c : cases) {
        // The previous case has turned and moved the glider, so each case starts again from the
        // same place and heading.
        Place(g, at, D3DXVECTOR3(1, 0, 0));
        g->turnInput = 0.0f;
        const D3DXVECTOR3 p = at + c.offset;
        d->TurnTo(p.x, p.y, p.z);
        // Kept because turnInput is cleared and MoveTo writes it again; this value from TurnTo is
        // the one held below.
        const float turn = g->turnInput;
        EXPECT_EQ((turn > 0) - (turn < 0), static_cast<int>(c.sign)) << c.offset.x << "," << c.offset.y;
        g->turnInput = 0.0f;
        d->MoveTo(p);
        if (c.sign != 0) {
            EXPECT_EQ((g->turnInput > 0) - (g->turnInput < 0), static_cast<int>(c.sign)) << "MoveTo";
        }
        if (c.sign == 0) continue;
        // Held for a second, the input turns the heading towards the point.
        const D3DXVECTOR3 to = c.offset / Vec3Length(c.offset);
        const float before = Vec3Dot(D3DXVECTOR3(1, 0, 0), to);
        // Thirty frames of 1/60 s, half a second of simulated time.
        for (int i = 0; i < 30; ++i) {
            g->TurnLeft(turn);
            Frame(1.0f / 60.0f);
        }
        // The second row of the matrix is the glider's forward axis. Leaving out its height
        // compares headings on the ground plane alone.
        const D3DXVECTOR3 F(g->transform.matrix._21, g->transform.matrix._22, 0);
        // The dot product is the cosine of the angle to the point, so a larger value means the
        // nose has come closer to it.
        EXPECT_GT(Vec3Dot(F / Vec3Length(F), to), before + 0.02f) << c.offset.x << "," << c.offset.y;
    }
}

TEST_F(DriverTest, MoveToRaisesRampFactorsAbove1_5To2AndStaysFiniteWithoutTurnOrForces) {
    UseRoad(BuildOval);
    CGliderObj* g = Racer(D3DXVECTOR3(5000, 1000, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    CUnitAI* d = Driver(g);
    float* k = d->GetSkillParams();
    // These leads fix the speed factor. A lead of 260 gives 1 + 80 / 200 = 1.4 and passes through;
    // 300 gives 1.6, which is above 1.5 and is raised to 2.
    k[kSkillCatchUpStart] = 180, k[kSkillCatchUpFull] = 380, k[kSkillSlowDownStart] = -570, k[kSkillSlowDownFull] = -1320;
    // The glider turns a throttle over 1.5 into its boost of ForsageForce percent.
    const struct {
        float lead, throttle;
    } cases[] = {{0, 1.0f}, {260, 1.4f}, {300, 2.0f}};  // the boost holds its input: last
    for (const auto& c : cases) {
        d->SetPlayerLead(c.lead);
        d->MoveTo(D3DXVECTOR3(5500, 1000, 20));
        EXPECT_NEAR(g->tractionInput, c.throttle, 1e-4f) << c.lead;
    }
    // No turn angle and no traction or strafe force: inputs stay numbers, nothing refused.
    CMechEqp* eqp = g->GetMech()->GetMechEqp();
    // Inputs worked out by dividing by the turn angle or by a force would become infinite or not a
    // number with these zeros.
    eqp->config.h.Rotate = 0.0f;
    eqp->config.h.EngineMult = 0.0f;
    Place(g, D3DXVECTOR3(5000, 1000, 20), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(300, 50, 0));
    // Puts the nearest road point 40 units to the side, so that the centring parts of Alignment
    // have an offset to work on.
    d->SetPointOnSpline(5000, 1040, 0);
    d->MoveTo(D3DXVECTOR3(5500, 1200, 20));
    d->TurnTo(5500, 1200, 20);
    d->Alignment(kAlignGas | kAlignStrafe | kAlignCenter | kAlignAntiDrift | kAlignForceCenter, D3DXVECTOR3(0, 0, 0));
    EXPECT_TRUE(std::isfinite(g->tractionInput) && std::isfinite(g->turnInput) && std::isfinite(g->strafeInput));
    EXPECT_EQ(ErrorLog().find("not Valid"), std::string::npos) << ErrorLog();
}

TEST_F(DriverTest, DriversLapTheOvalAndCentreOnTheRoad) {
    UseRoad(BuildOval);
    world->m_iLapCount = 1;
    std::vector<CGliderObj*> racers;
    for (int i = 0; i < 3; ++i) {
        // Three gliders side by side, 30 units apart and 80 units along the first straight.
        CGliderObj* g = Racer(RoadPoint(road, 0, 0.02f) + D3DXVECTOR3(0, i * 30.0f - 30.0f, 20), D3DXVECTOR3(1, 0, 0));
        ASSERT_TRUE(g);
        // The lap count follows road progress, which Place does not set.
        g->SetRoadPosition(0, 0.02f);
        racers.push_back(g);
    }
    for (int i = 0; i < 30; ++i) Frame(1.0f / 30.0f);  // hovering before the start
    for (CGliderObj* g : racers) g->OnStart();
    float t = 0.0f, worstOffRoad = 0.0f;
    const float dt = 1.0f / 30.0f;
    // A limit of 90 s of simulated time ends the loop if a racer gets stuck; the checks below then
    // name it.
    while (t < 90.0f) {
        Frame(dt);
        t += dt;
        bool all = true;
        for (CGliderObj* g : racers) {
            all = all && g->GetMech()->finished;
            // The first 10 s are left for the racers to settle onto the line. A finished racer is
            // no longer measured, since its driver is switched off.
            if (t > 10.0f && !g->GetMech()->finished) {
                D3DXVECTOR3 near;
                road.GetNearPointFromCoord(near, g->GetPosition(), g->GetSegment(), -1.0f);
                // Measured on the ground plane, so hover height does not count as distance from
                // the road.
                worstOffRoad = std::max(worstOffRoad, std::hypot(near.x - g->GetPosition().x, near.y - g->GetPosition().y));
            }
        }
        if (all) break;
    }
    for (CGliderObj* g : racers) {
        EXPECT_TRUE(g->GetMech()->finished) << g->GetMech()->name.szID << " at " << g->GetRoadDistance();
        EXPECT_EQ(Driver(g)->Counters().respawns, 0);
        EXPECT_FALSE(Driver(g)->IsOn()) << "switched off at the finish";
    }
    EXPECT_LT(worstOffRoad, 150.0f);
    EXPECT_EQ(ErrorLog().find("not Valid"), std::string::npos) << ErrorLog();
}

// ---- barrier jump and recovery ----

TEST_F(DriverTest, BarrierScanJumpsAWallWithin0_2sOnly) {
    UseRoad(BuildOval);
    const D3DXVECTOR3 at(5000, 1000, 40);
    CGliderObj* g = Racer(at, D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    CUnitAI* d = Driver(g);
    const struct {
        float distance, top;  // wall face ahead, its top relative to the glider
        bool jumps;
    } cases[] = {
        {45, -7, true},    // low barrier, contact within 0.2 s: jump
        {45, 60, true},    // the way over is looked at with mask 0, which no body passes
        {150, -7, false},  // contact later than 0.2 s
    };
    for (const auto& c : cases) {
        // The wall is 20 thick and 100 high. Adding 10 to its centre puts the near face at the
        // given distance, and subtracting 50 puts its top at the given height.
        CStaticPhysObject* wall = Wall(D3DXVECTOR3(at.x + c.distance + 10, at.y, at.z + c.top - 50), D3DXVECTOR3(10, 200, 50));
        // At 300 units a second a face 45 units ahead is reached in 0.15 s, and one 150 units
        // ahead in 0.5 s.
        Place(g, at, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(300, 0, 0));
        // Long enough after the last jump that the wait between jumps does not hold this one back.
        d->SetTimeSinceJump(5.0f);
        // The step from 14 to 15 passes a multiple of 15, so a tick test with that period fires in
        // this frame.
        d->SetTicks(14, 15);
        const int before = d->Counters().jumps;
        d->BarrierScan();
        EXPECT_EQ(d->Counters().jumps - before, c.jumps ? 1 : 0) << c.distance << " " << c.top;
        // Removed so that the wall does not stand in the way of the next case.
        world->GetPhysEngine()->DeletePhysObject(wall);
    }
    // Nothing ahead: no jump.
    Place(g, at, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(300, 0, 0));
    d->SetTimeSinceJump(5.0f);
    d->SetTicks(14, 15);
    const int before = d->Counters().jumps;
    d->BarrierScan();
    EXPECT_EQ(d->Counters().jumps, before);
}

TEST_F(DriverTest, CheckUpturnRespawnsAGliderSlowForJustOver2s) {
    UseRoad(BuildOval);
    CGliderObj* g = Racer(RoadPoint(road, 0, 0.3f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    for (int i = 0; i < 60; ++i) Frame(1.0f / 60.0f);
    CUnitAI* d = Driver(g);
    // Four steps of 0.5 add up to exactly 2 in floating point, which lets the test tell "over 2"
    // from "2 or more". The extra 0.01 then tips it.
    for (int i = 0; i < 4; ++i) d->CheckUpturn(0.5f);
    EXPECT_EQ(d->Counters().respawns, 0) << "2 s exactly is not over 2 s";
    d->CheckUpturn(0.01f);
    EXPECT_EQ(d->Counters().respawns, 1);
    EXPECT_EQ(d->GetSlowTime(), 0.0f) << "the count starts again after a respawn";
}

// A replica (replayed, or another peer's) moves by its records only: its driver here neither
// steers it nor respawns it, however long it stands.
TEST_F(DriverTest, ARemoteGlidersDriverLeavesItToItsRecords) {
    UseRoad(BuildOval);
    CGliderObj* local = Racer(RoadPoint(road, 0, 0.3f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
    CGliderObj* remote = Racer(RoadPoint(road, 0, 0.3f) + D3DXVECTOR3(0, 60, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(local && remote);
    remote->remote = true;
    // Both gliders are started the same way, so the remote flag is what sets them apart. The local
    // one shows that the setup does make a driver act.
    for (CGliderObj* g : {local, remote}) {
        g->SetRoadPosition(0, 0.3f);
        g->OnStart();
        Driver(g)->Move(8);
    }
    const D3DXVECTOR3 at = remote->GetPosition();
    const float start = local->GetRoadDistance();
    // Four seconds is twice the time after which CheckUpturn respawns a slow glider, so a driver
    // still in charge of the replica would have done so.
    for (int i = 0; i < 4 * 60; ++i) {
        // The replica's records hold it where it stands.
        Place(remote, at, D3DXVECTOR3(1, 0, 0));
        Frame(1.0f / 60.0f);
    }
    EXPECT_GT(local->GetRoadDistance(), start + 0.01f) << "the local glider was driven";
    EXPECT_EQ(Driver(remote)->Counters().respawns, 0);
    EXPECT_EQ(remote->tractionInput, 0.0f);
    EXPECT_EQ(remote->blinkTimer, 0.0f) << "never respawned";
}

// ---- the parked glider ----

TEST_F(DriverTest, ParkedOpponentLapsInRoadLengthOverMinimumStoppedSpeed) {
    UseRoad(BuildOval);
    g_WorldLinks.iDifficulty = 3;
    world->m_iLapCount = 3;
    CGliderObj* player = Racer(RoadPoint(road, 0, 0.0f) + D3DXVECTOR3(0, 30, 20), D3DXVECTOR3(1, 0, 0), false, true);
    CGliderObj* g = Racer(RoadPoint(road, 0, 0.0f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(player && g);
    g->SetRoadPosition(0, 0.0f);
    CUnitAI* d = Driver(g);
    // Parked before the start, so the glider covers the road by VirtualMove at the stopped speed
    // from its first frame.
    d->SetParked(true);
    g->OnStart();
    player->OnStart();
    float L = 0.0f;
    for (int s = 0; s < 4; ++s) L += road.GetLengthSector(s);
    const float v = d->GetSkillParams()[kSkillMinStoppedSpeed];
    const float dt = 0.05f;
    std::vector<float> lapTimes;
    int lap = g->GetLap();
    // Runs for the time of 2.2 laps, enough for the second lap to be counted but not a third.
    for (int i = 0; i < static_cast<int>(2.2f * L / v / dt); ++i) {
        // Keeps the player's throttle at zero, since the parked movement also looks at the
        // player's speed.
        player->Traction(0.0f);
        Frame(dt);
        ASSERT_TRUE(g->IsStopped());
        if (g->GetLap() != lap) {
            lap = g->GetLap();
            lapTimes.push_back(world->m_fWorldTime);
        }
    }
    ASSERT_EQ(lapTimes.size(), 2u) << "the finish linked back to the start counts each lap";
    // A lap is noticed at the end of a frame, so the time may be off by up to one step. The second
    // time counts from the start and not from the first lap, hence twice L / v.
    EXPECT_NEAR(lapTimes[0], L / v, dt);
    EXPECT_NEAR(lapTimes[1], 2.0f * L / v, dt);
    // The runner's report line.
    char expect[256];
    std::snprintf(expect, sizeof(expect),
                  "driver %s level 3 skill %.4f minstop %.2f attacks 0 glideaway 0 stunts 1 jumps 0 respawns 0",
                  g->GetMech()->name.szID, static_cast<double>(d->GetSkillValue()), static_cast<double>(v));
    EXPECT_EQ(FormatDriverLine(*d), expect);
}

// ---- decisions ----

TEST(DriverMoves, RandomMoveNeverAttacksWithoutPermission) {
    CUnitAI d;
    GetRandom()->SetSeed(1);
    d.Init(nullptr);
    d.DisableAttack();
    bool attackSeenWhenAllowed = false;
    // The generator's state is one of 0 to 233279, so this loop tries each state a random move can
    // start from.
    for (std::uint32_t seed = 0; seed < 233280u; ++seed) {
        GetRandom()->SetSeed(seed);
        d.Move(8);
        ASSERT_NE(d.GetMode(), 5) << seed;
        // Move(8) asks for a random move; 8 is a request and must be replaced by the mode that was
        // drawn.
        ASSERT_NE(d.GetMode(), 8);
    }
    d.EnableAttack();
    // Shows that mode 5 does come up once attacks are allowed. Without this the loop above would
    // also pass if Move(8) could not pick an attack at all.
    for (std::uint32_t seed = 0; seed < 2000u && !attackSeenWhenAllowed; ++seed) {
        GetRandom()->SetSeed(seed);
        d.Move(8);
        attackSeenWhenAllowed = d.GetMode() == 5;
    }
    EXPECT_TRUE(attackSeenWhenAllowed);
}

TEST_F(DriverTest, FindTargetWeighsThePlayerAndThreatNeedsSomeoneWithin600) {
    UseRoad(BuildOval);
    // The list starts with an entry from the base fixture. Clearing it puts the racer created
    // next, the player, in front.
    world->GetMechs().clear();  // the player's mech first
    const D3DXVECTOR3 at(5000, 1000, 20);
    CGliderObj* player = Racer(at + D3DXVECTOR3(0, 210, 0), D3DXVECTOR3(1, 0, 0), false, true);
    CGliderObj* me = Racer(at, D3DXVECTOR3(1, 0, 0));
    CGliderObj* other = Racer(at + D3DXVECTOR3(0, -205, 0), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(player && me && other);
    CUnitAI* d = Driver(me);
    d->FindTarget();
    // The player is farther away than the opponent at 205, but distance to the player is weighed
    // down, which brings it under the limit of 200.
    EXPECT_EQ(d->GetTarget(), player->GetMech()) << "210 units weigh as 188";
    // At 240 units the weighed distance to the player is over the limit as well, so no target is
    // left.
    Place(player, at + D3DXVECTOR3(0, 240, 0), D3DXVECTOR3(1, 0, 0));
    d->FindTarget();
    EXPECT_EQ(d->GetTarget(), nullptr) << "205 units is beyond 200 for an opponent";
    // Threat: how straight the others point at this glider.
    Place(player, at + D3DXVECTOR3(-300, 0, 0), D3DXVECTOR3(1, 0, 0));
    Place(other, at + D3DXVECTOR3(0, -1000, 0), D3DXVECTOR3(1, 0, 0));
    // The player stands 300 units behind and faces this glider exactly, so the cosine is 1. The
    // other racer is 1000 units away and does not count.
    EXPECT_NEAR(d->Threat(), 1.0f, 1e-3f);
    Place(player, at + D3DXVECTOR3(-700, 0, 0), D3DXVECTOR3(1, 0, 0));
    // -1 is the answer when nobody is in range, the same as for someone facing straight away.
    EXPECT_EQ(d->Threat(), -1.0f);
}

TEST_F(DriverTest, BonusHuntTakesTheNearestAheadAndForgetsADeletedOne) {
    UseRoad(BuildOval);
    world->GetMechs().clear();
    const D3DXVECTOR3 at(5000, 1000, 20);
    CGliderObj* player = Racer(at + D3DXVECTOR3(-200, 0, 0), D3DXVECTOR3(1, 0, 0), false, true);
    CGliderObj* me = Racer(at, D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(player && me);
    CUnitAI* d = Driver(me);
    // 0.89 ahead (not above 0.9), then a far and a near bonus squarely ahead.
    CBonusObj* aside = Bonus(at + D3DXVECTOR3(89, 45.6f, 0));
    // The bonus to the side is only 100 units away, nearer than both others, but its direction has
    // a cosine of 89 / 100 = 0.89. The test therefore shows that the angle is checked before the
    // distance.
    CBonusObj* far = Bonus(at + D3DXVECTOR3(600, 0, 0));
    CBonusObj* nearer = Bonus(at + D3DXVECTOR3(300, 20, 0));
    ASSERT_TRUE(aside && far && nearer);
    // A hunt skill of 1 and no permission to attack take chance and competing moves out of the
    // decision.
    d->GetSkillParams()[kSkillBonusHunt] = 1.0f;
    d->DisableAttack();
    d->FollowRoad();
    d->AnalizeSituation();
    EXPECT_EQ(d->GetBonus(), nearer);
    EXPECT_EQ(d->GetStunt(), 7);
    // The driver keeps a pointer to the bonus it hunts, so it has to let go when the list deletes
    // the object.
    List().DeleteObject(nearer, true);
    EXPECT_EQ(d->GetBonus(), nullptr) << "the list's deletion reaches the driver";
    // The bonus at 0.89 alone is never hunted.
    List().DeleteObject(far, true);
    // Ends the hunt begun above, so the second decision starts without a stunt under way.
    d->Stop();
    d->FollowRoad();
    d->AnalizeSituation();
    EXPECT_EQ(d->GetBonus(), nullptr);
    EXPECT_EQ(d->GetStunt(), 0);
}

TEST_F(DriverTest, WithoutAPlayerGliderTheLeadIsZeroAndNothingAimsAtThePlayer) {
    UseRoad(BuildOval);
    CGliderObj* g = Racer(RoadPoint(road, 0, 0.3f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    CUnitAI* d = Driver(g);
    // A stale value on purpose: the check for zero below shows that the decision replaces the lead
    // when there is no player.
    d->SetPlayerLead(1234.0f);
    d->GetSkillParams()[kSkillBonusHunt] = 1.0f;
    d->GetSkillParams()[kSkillPlayerAttack] = 1.0f;
    d->FollowRoad();
    d->AnalizeSituation();
    EXPECT_EQ(d->GetPlayerLead(), 0.0f);
    // Mode 9 is following the road, so the driver stays in it although both hunt and player attack
    // are set to 1.
    EXPECT_EQ(d->GetMode(), 9);
    EXPECT_EQ(d->GetTarget(), nullptr);
    d->SetParked(true);
    d->VirtualMove(0.1f);  // reads the player's speed as 0
    EXPECT_TRUE(std::isfinite(g->GetPosition().x));
}

TEST_F(DriverTest, FireBackWithoutTargetTurnsAboutReversesAndRejoinsTheRoadOnce) {
    UseRoad(BuildOval);
    CGliderObj* g = Racer(RoadPoint(road, 0, 0.3f) + D3DXVECTOR3(0, 0, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(g);
    g->SetRoadPosition(0, 0.3f);
    for (int i = 0; i < 30; ++i) Frame(1.0f / 30.0f);
    CUnitAI* d = Driver(g);
    d->FollowRoad();
    // Stunt 1 without a target first runs stunt 3, the turn about, and then goes on with stunt 1
    // from step 1.
    d->Stunt(1);
    std::vector<std::pair<int, int>> seen;  // (stunt, step) as they change
    bool reversed = false;
    // Ends when the driver is back in mode 9 after at least one recorded change, or after 20 s.
    for (int i = 0; i < 30 * 20 && !(d->GetMode() == 9 && !seen.empty()); ++i) {
        Frame(1.0f / 30.0f);
        const std::pair<int, int> now(d->GetStunt(), d->GetStuntStep());
        // Adds a pair when it differs from the last one, so the list shows the order of steps and
        // not how long each took. A stunt that ran twice would appear twice.
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        reversed = reversed || (now == std::pair<int, int>(1, 1) && g->tractionInput < 0.0f);
    }
    // The last pair is the end of the stunt: its number is back to 0 while the step count keeps
    // its last value.
    const std::vector<std::pair<int, int>> expected = {{3, 0}, {3, 1}, {3, 2}, {1, 1}, {1, 2}, {1, 3}, {0, 3}};
    EXPECT_EQ(seen, expected) << "turn about, reverse, realign, rejoin: once";
    EXPECT_TRUE(reversed);
    EXPECT_EQ(d->GetMode(), 9);
    // The stunt waiting behind the turn about must be cleared once resumed, or it would start
    // again.
    EXPECT_EQ(d->GetPendingStunt(), 0);
}

// ---- the save record ----

TEST_F(DriverTest, SaveRecordsOf163And195BytesRoundTripAndResolveTheTarget) {
    UseRoad(BuildOval);
    CGliderObj* a = Racer(D3DXVECTOR3(5000, 1000, 20), D3DXVECTOR3(1, 0, 0));
    CGliderObj* b = Racer(D3DXVECTOR3(5100, 1000, 20), D3DXVECTOR3(1, 0, 0));
    ASSERT_TRUE(a && b);
    CUnitAI* d = Driver(a);
    d->Move(3);
    d->StartTimer(4.5f);
    CMemoryStream plain;
    d->SaveToStream(plain);
    EXPECT_EQ(plain.GetPosition(), CUnitAI::kRecordSize);
    d->SetTarget(b->GetMech());
    CMemoryStream targeted;
    d->SaveToStream(targeted);
    // The 32 extra bytes are the target's name, written after the plain record of 163 bytes.
    ASSERT_EQ(targeted.GetPosition(), CUnitAI::kRecordSizeWithTarget);
    // The fuzz target's seeds are these two records.
    const auto folder = testsupport::SourceDir() / "tests" / "fuzz" / "corpus" / "unitai";
    for (const auto& [name, s] : {std::pair<const char*, CMemoryStream*>{"plain.rec", &plain}, {"target.rec", &targeted}}) {
        const std::string bytes(reinterpret_cast<const char*>(s->GetData()), static_cast<size_t>(s->GetPosition()));
        // With the environment variable set, the seed files are rewritten from the current
        // records. Otherwise they are compared, so a change of the record's layout fails here.
        if (std::getenv("VELKOR_WRITE_SEEDS")) testsupport::WriteFile(folder / name, bytes);
        EXPECT_EQ(testsupport::ReadFile(folder / name), bytes) << name;
    }

    CUnitAI copy;
    // Another seed gives the copy skills of its own, so equal skills after loading must have come
    // from the stream.
    GetRandom()->SetSeed(77);
    copy.Init(nullptr);
    targeted.RewindForRead();
    ASSERT_TRUE(copy.LoadFromStream(targeted));
    EXPECT_EQ(copy.GetMode(), 3);
    EXPECT_EQ(copy.GetState(), 2);
    EXPECT_EQ(copy.GetTimer(), 4.5f);
    EXPECT_EQ(std::memcmp(copy.GetSkillParams(), d->GetSkillParams(), kSkillCount * sizeof(float)), 0);
    // Loading brings back the target's name alone. ResolveTarget looks the mech up once the
    // world's list is there, and then clears the name.
    EXPECT_EQ(copy.GetTarget(), nullptr);
    copy.ResolveTarget();
    EXPECT_EQ(copy.GetTarget(), b->GetMech());
    EXPECT_TRUE(copy.GetTargetName().IsEmpty());
}

TEST_F(DriverTest, DamagedRecordsAreRefusedAndLeaveTheDriverAsItWas) {
    CUnitAI d;
    d.Init(nullptr);
    d.Move(4);
    CMemoryStream good;
    d.SaveToStream(good);
    const std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(good.GetData()),
                                          static_cast<const std::uint8_t*>(good.GetData()) + good.GetPosition());
    // Returns a changed copy and leaves the good record alone, so each damaged record has one
    // fault.
    auto patched = [&](int at, const void* value, int n) {
        std::vector<std::uint8_t> b = bytes;
        std::memcpy(&b[static_cast<size_t>(at)], value, static_cast<size_t>(n));
        return b;
    };
    const std::int32_t v255 = 255, state9 = 9, mode12 = 12;
    const float nan = std::nanf("");
    const std::uint8_t yes = 1;
    std::vector<std::vector<std::uint8_t>> damaged = {
        patched(0, &v255, 4), patched(24, &state9, 4), patched(28, &mode12, 4), patched(62, &nan, 4),
        patched(162, &yes, 1),  // a target announced, its name missing
    };
    // Cuts the record short at several places, from empty to just before its last byte, the one
    // that announces a target.
    for (size_t n : {0u, 3u, 4u, 60u, 161u, 162u}) damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(n));
    for (size_t i = 0; i < damaged.size(); ++i) {
        CUnitAI target;
        GetRandom()->SetSeed(3);
        target.Init(nullptr);
        // The mode before loading. It must be the same after a refusal, so a record may not be
        // applied part by part while it is still being checked.
        const int mode = target.GetMode();
        CMemoryStream s;
        // An empty vector may have a null data pointer, so nothing is written for it.
        if (!damaged[i].empty()) s.Write(damaged[i].data(), static_cast<std::int32_t>(damaged[i].size()));
        s.RewindForRead();
        EXPECT_FALSE(target.LoadFromStream(s)) << i;
        EXPECT_EQ(target.GetMode(), mode) << i;
    }
    // A name of 32 characters without terminator is cut to 31.
    std::vector<std::uint8_t> named = patched(162, &yes, 1);
    // Fills the whole name field, which leaves no room for a closing zero. The loader has to end
    // the name itself, at the cost of its last character.
    named.insert(named.end(), 32, 'N');
    CMemoryStream s;
    s.Write(named.data(), static_cast<std::int32_t>(named.size()));
    s.RewindForRead();
    CUnitAI target;
    ASSERT_TRUE(target.LoadFromStream(s));
    EXPECT_EQ(std::strlen(target.GetTargetName().szID), 31u);
}

}  // namespace
