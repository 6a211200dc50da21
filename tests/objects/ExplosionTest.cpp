// Explosions and splinters: damage by distance (once), the shake and flash curves, the shared
// particle budget, the lifetime floor, the draws made at creation (debris keeps its frames), the
// sequence depth limit, debris launched as splinters, children sent to the peers with their blast,
// attachment.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "ObjectsFixture.h"
#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "objects/CameraObject.h"
#include "objects/GameEvents.h"
#include "objects/NetStream.h"
#include "objects/track/Explosion.h"
#include "objects/track/Splinter.h"
#include "platform/CrtRand.h"

namespace {

// Runs explosions and splinters in a small game world and reads back what they leave behind. The
// curve tests call plain functions with tables of values. The fixture tests fill a record, create
// an object from it with Blast, Target or CreateObject, step the object list and then look at its
// members, at the damage a target recorded or at the shakes the events object received. Records
// are filled before creation, because particle counts and random draws are settled there. Tests
// that compare draws seed the generator again just before the creation they watch.
int g_iSlotTarget = -1;

// A target that records the damage it takes.
class CTarget : public CGameObj {
public:
    void Init(const SNameID& m, const SNameID& r, const float* matrix, const SNameID* n) override {
        CGameObj::Init(m, r, matrix, n);
        hasStrength = true;
        // A point target: damage is measured from the surface, and this keeps it at the centre.
        radius = 0.0f;
    }
    // Records the hit and takes nothing from the health, so a target outlives the test and a
    // second dealing would show as a second entry in taken.
    float Damage(float amount, const D3DXVECTOR3*, int kind, int, IGameObj*, int, bool) override {
        taken.push_back(amount);
        lastKind = kind;
        return amount;
    }
    std::vector<float> taken;
    int lastKind = -1;
};
IInterface* CreateTarget() { return new CTarget(); }

// Gets one call for each shake, so the size of shakes counts them. The value is the record's
// Impulse times the distance weight: 1000 at weight 1 arrives as 1000.
struct SEvents : IGameEvents {
    std::vector<float> shakes;
    void OnExplosion(float w) override { shakes.push_back(w); }
};

class ExplosionTest : public objtest::WorldFixture {
protected:
    // Each registration fills a slot variable through its address. SetUp passes those values on to
    // AddManager, so this must have run by the time WorldFixture::SetUp returns.
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_IExploManager, CreateExploManager, "IGUID_IExploManager");
        RegisterInterfaceFactory(&g_iSlot_IExploObject, CreateExploObj, "IGUID_IExploObject");
        RegisterInterfaceFactory(&g_iSlot_ISplinterManager, CreateSplinterManager, "IGUID_ISplinterManager");
        RegisterInterfaceFactory(&g_iSlot_ISplinterObject, CreateSplinterObj, "IGUID_ISplinterObject");
        RegisterInterfaceFactory(&g_iSlotTarget, CreateTarget, "IGUID_ITestTarget");
    }
    void SetUp() override {
        WorldFixture::SetUp();
        SNameID e("Explosions"), s("Splinter"), t("Targets");
        explo = dynamic_cast<CExploManager*>(
            managers->AddManager(&e, "Explosions", g_iSlot_IExploManager, g_iSlot_IExploObject));
        splinters = dynamic_cast<CSplinterManager*>(
            managers->AddManager(&s, "Splinter", g_iSlot_ISplinterManager, g_iSlot_ISplinterObject));
        // Only the object slot is the test's own; with 0 for the manager the category is used
        // through the CObjectManager base, while its objects are CTarget.
        targets = managers->AddManager(&t, "Targets", 0, g_iSlotTarget);
        ASSERT_TRUE(explo && splinters && targets);
        SNameID rock("ROCK_TARGET");
        targets->AddRecord(rock, true);
        SNameID spl("SPL");
        splinters->AddRecord(spl, true);
        // Two seconds outlast the 0.8 s that the debris test runs, so the splinters it launches
        // are still in the list when it counts them.
        splinters->GetRecord(spl)->LifeTime = 2.0f;
        g_WorldLinks.pEvents = &events;
        // Both generators start from fixed values, so a test sees the same draws whichever tests
        // ran before it.
        CrtSRand(7);
        GetRandom()->SetSeed(1234);
    }
    // The world goes down first, while the slots still hold their numbers. They then return to -1,
    // the value g_iSlotTarget starts with, so the next test registers from the same state.
    void TearDown() override {
        WorldFixture::TearDown();
        g_iSlot_IExploManager = g_iSlot_IExploObject = g_iSlot_ISplinterManager = g_iSlot_ISplinterObject = -1;
        g_iSlotTarget = -1;
    }
    // Adds the record and returns it by reference for the caller to fill in. Finish with the
    // reference before adding another record, as the chain test does with its first one, since
    // adding may move those already there.
    SExploRecord& Type(const char* name) {
        SNameID id(name);
        explo->AddRecord(id, true);
        return *explo->GetRecord(id);
    }
    // Places an explosion by translation alone and without an owner; the chain test calls
    // CreateObject itself because it needs one. The dynamic_cast gives null for a null or an
    // object of another type, so callers assert the result.
    CExploObj* Blast(const char* name, const D3DXVECTOR3& p) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, p.x, p.y, p.z);
        SNameID id(name);
        return dynamic_cast<CExploObj*>(explo->CreateObject(id, &m._11, nullptr, nullptr));
    }
    CTarget* Target(const D3DXVECTOR3& p) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, p.x, p.y, p.z);
        SNameID id("ROCK_TARGET");
        return dynamic_cast<CTarget*>(targets->CreateObject(id, &m._11, nullptr, nullptr));
    }
    int Count(const char* category) { return static_cast<int>(Objects(category).size()); }

    CExploManager* explo = nullptr;
    CSplinterManager* splinters = nullptr;
    CObjectManager* targets = nullptr;
    SEvents events;
};

TEST(ExplosionCurves, DamageShakeAndFlashByTable) {
    // The expected values fit full damage out to half the radius, then a square falling to 0 at
    // the radius. At 30 of 40 half of the outer band is left, and 0.5 x 0.5 = 0.25.
    struct { float d, r, k; } damage[] = {
        {0.0f, 40.0f, 1.0f}, {19.9f, 40.0f, 1.0f}, {30.0f, 40.0f, 0.25f}, {40.0f, 40.0f, 0.0f},
        {55.0f, 40.0f, 0.0f},  // past the radius the curve must not rise again
        {0.0f, 0.0f, 0.0f},   {-1.0f, 0.0f, 1.0f},  // a radius of 0: no division by zero
    };
    for (const auto& c : damage) {
        const float k = ExploDamageFactor(c.d, c.r);
        EXPECT_FALSE(std::isnan(k));
        EXPECT_NEAR(k, c.k, 1e-5f) << c.d << " " << c.r;
    }
    // The weights fit (1/r - 1/D) / (1 - 1/D), held at 1 closer than one unit and at 0 beyond D.
    // For r = 10 and D = 100 that is 0.09 / 0.99 = 0.0909; with D = FLT_MAX only 1/r is left, so 4
    // gives 0.25.
    struct { float r, D, w; } shake[] = {
        {0.5f, 100.0f, 1.0f}, {100.0f, 100.0f, 0.0f}, {101.0f, 100.0f, 0.0f},
        {10.0f, 100.0f, (0.1f - 0.01f) * 100.0f / 99.0f},
        {0.2f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {5.0f, 1.0f, 0.0f},  // hearing distance 1: no 0/0
        {4.0f, FLT_MAX, 0.25f},
    };
    for (const auto& c : shake) {
        const float w = ExploShakeWeight(c.r, c.D);
        EXPECT_FALSE(std::isnan(w));
        EXPECT_NEAR(w, c.w, 1e-5f) << c.r << " " << c.D;
    }
    // The flash peaks at 0.1 s. Before that 0.05 gives (0.05 / 0.1) squared = 0.25; afterwards 0.5
    // gives (0.1 / 0.5) to the fourth power = 1/625.
    struct { float t, k; } flash[] = {{0.05f, 0.25f}, {0.1f, 1.0f}, {0.5f, 1.0f / 625.0f}};
    for (const auto& c : flash) EXPECT_NEAR(ExploFlashFactor(c.t), c.k, 1e-5f) << c.t;
    // A model stage's texture frames: 32 a second, the first before the stage and for a time
    // that is not a number, no overflow far past it.
    struct { float s; int frame; } frames[] = {{-0.5f, 0}, {0.0f, 0}, {0.03f, 0}, {0.5f, 16}, {2.0f, 64},
                                               {NAN, 0},   {1.0e12f, 1000000000}};
    // Parts of a frame are dropped: 0.03 s x 32 = 0.96 is still frame 0. The last row would be
    // 3.2e13 frames, more than an int holds, and stops at 1000000000.
    for (const auto& c : frames) EXPECT_EQ(ExploObjectFrame(c.s), c.frame) << c.s;
}

TEST(ExplosionCurves, StageCountsAreClamped) {
    SExploStage s;
    // Columns and rows are at least 1, so the number of cells in a sheet is never 0. Texture and
    // model choices are held between 0 and 3: 5 and 9 become 3, -1 becomes 0.
    struct { int x, y, ntex, nmodel, cols, rows, tex, models; } cases[] = {
        {0, 0, 5, 9, 1, 1, 3, 3}, {-3, 4, -1, 2, 1, 4, 0, 2}, {4, 2, 3, 0, 4, 2, 3, 0}};
    for (const auto& c : cases) {
        s.XState = c.x, s.YState = c.y, s.NTex = c.ntex, s.NModel = c.nmodel;
        EXPECT_EQ(StageColumns(s), c.cols);
        EXPECT_EQ(StageRows(s), c.rows);
        EXPECT_EQ(StageTextureChoices(s), c.tex);
        EXPECT_EQ(StageModelChoices(s), c.models);
    }
}

// Four targets stand 0, 30, 39 and 50 units from a blast of radius 40. Two steps are run, so
// damage dealt on every step would leave two entries instead of one.
TEST_F(ExplosionTest, DamageFallsWithDistanceAndIsDealtOnce) {
    SExploRecord& t = Type("EXP_BLAST");
    t.Damage = 100.0f;
    t.Radius = 40.0f;
    t.DamageType = 3;
    CTarget* nearT = Target({100, 100, 0});
    CTarget* mid = Target({130, 100, 0});
    CTarget* edge = Target({139, 100, 0});
    CTarget* outside = Target({150, 100, 0});
    CExploObj* e = Blast("EXP_BLAST", {100, 100, 0});
    ASSERT_TRUE(e);
    // Damage is dealt in Run and not at creation, so a power set here still counts: 100 x 2 = 200
    // at the centre.
    e->power = 2.0f;
    List().Run(0.02f);
    List().Run(0.02f);
    ASSERT_EQ(nearT->taken.size(), 1u);
    EXPECT_FLOAT_EQ(nearT->taken[0], 200.0f);
    EXPECT_EQ(nearT->lastKind, 3);
    ASSERT_EQ(mid->taken.size(), 1u);
    EXPECT_NEAR(mid->taken[0], 200.0f * 0.25f, 1e-3f);
    ASSERT_EQ(edge->taken.size(), 1u);
    // 39 of 40 units leaves 1 of the outer 20, so the factor is 0.05 squared = 0.0025 and the
    // damage 0.5.
    EXPECT_NEAR(edge->taken[0], 200.0f * 0.05f * 0.05f, 1e-3f);
    EXPECT_TRUE(outside->taken.empty());
}

TEST_F(ExplosionTest, ShakeTakesItsOwnStreamAndTheCameraAtTheCentreGetsFullWeight) {
    SExploRecord& t = Type("EXP_PUSH");
    t.Impulse = 1000.0f;
    auto* camera = new CGameObj();
    // Half a unit from the blast is inside the one-unit limit below which the shake weight is 1.
    camera->SetPosition({200.5f, 200, 0});
    world->SetCamera(camera);
    CExploObj* e = Blast("EXP_PUSH", {200, 200, 0});
    ASSERT_TRUE(e);
    // Both seeds are read after the creation, so only draws made by Run can move them.
    const std::uint32_t seed = GetRandom()->GetSeed();
    const std::uint32_t shakeSeed = GetEffectRandom(EEffectStream::CameraShake).GetSeed();
    List().Run(0.02f);
    ASSERT_EQ(events.shakes.size(), 1u);
    EXPECT_FLOAT_EQ(events.shakes[0], 1000.0f);  // weight 1
    // A shake only moves the view, so it must not advance the game's own generator; its draws come
    // from the CameraShake stream, whose seed does change.
    EXPECT_EQ(GetRandom()->GetSeed(), seed);
    EXPECT_NE(GetEffectRandom(EEffectStream::CameraShake).GetSeed(), shakeSeed);
    const D3DXVECTOR3 moved = camera->GetPosition() - D3DXVECTOR3(200.5f, 200, 0);
    EXPECT_GT(D3DXVec3Length(&moved), 0.0f);
    EXPECT_LE(std::fabs(moved.x), 0.5f);

    // The race camera takes the push into its shake spring and stays where it is.
    auto* race = new CCameraObject2();
    race->SetPosition({200.5f, 200, 0});
    world->SetCamera(race);
    // The old camera is deleted only after the world has been given the new one, so the world
    // never points at a dead camera.
    delete camera;
    ASSERT_TRUE(Blast("EXP_PUSH", {200, 200, 0}));
    List().Run(0.02f);
    EXPECT_EQ(race->GetPosition(), D3DXVECTOR3(200.5f, 200, 0));
    EXPECT_GT(D3DXVec3Length(&race->noiseVelocity), 0.0f);
}

// Stages take from the two budgets in index order. Quads run out first, at 40 + 10 = 50, which
// cuts stage 1 from 30 to 10; particles run out at 40 + 10 + 110 = 160, which cuts stage 2 from
// 200 to 110 and leaves nothing for stage 3.
TEST_F(ExplosionTest, ParticleBudgetsAreSharedAndCut) {
    SExploRecord& t = Type("EXP_MANY");
    t.Stages[0].Type = ectSpark;  // 40 particles, 40 quads
    t.Stages[0].Num = 40;
    t.Stages[1].Type = ectSplinterR;  // only 10 quads left
    t.Stages[1].Num = 30;
    t.Stages[2].Type = ectCloud;  // no quads; 110 particles left
    t.Stages[2].Num = 200;
    t.Stages[3].Type = ectSpark;  // nothing left
    t.Stages[3].Num = 5;
    CExploObj* e = Blast("EXP_MANY", {50, 50, 0});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->stages[0].iCount, 40);
    EXPECT_EQ(e->stages[1].iCount, 10);
    EXPECT_EQ(e->stages[2].iCount, 110);
    EXPECT_EQ(e->stages[3].iCount, 0);
    EXPECT_EQ(e->particleCount, CExploObj::kMaxParticles);
    EXPECT_EQ(e->quadCount, CExploObj::kMaxQuads);
}

TEST_F(ExplosionTest, InitMakesEveryDrawAndLifeIsAtLeastHalfASecond) {
    SExploRecord& t = Type("EXP_SHORT");
    t.Stages[0].Type = ectSplinterR;
    t.Stages[0].Num = 2;
    t.Stages[0].Duration = 0.1f;
    CrtSRand(99);
    CExploObj* e = Blast("EXP_SHORT", {20, 20, 0});
    ASSERT_TRUE(e);
    // The next number marks how far the sequence has got. If creation made exactly eleven draws,
    // this is the twelfth after the seed, which the loop below reaches by itself.
    const int afterInit = CrtRand();
    // Two particles of five draws each, then the playback speed: eleven in all.
    CrtSRand(99);
    for (int i = 0; i < 11; ++i) CrtRand();
    EXPECT_EQ(CrtRand(), afterInit);
    // Running and drawing draw nothing more from either generator.
    CrtSRand(5);
    const std::uint32_t seed = GetRandom()->GetSeed();
    float played = 0.0f;
    int steps = 0;
    // Drawing is called on each step as well, so a draw hidden in PreDraw or Draw would show in
    // the final comparison. The step limit ends the loop if the explosion never leaves.
    while (Count("Explosions") > 0 && steps < 1000) {
        e->PreDraw();
        e->Draw();
        // Adds up time as the explosion counts it, with its playback speed. The speed is read
        // before Run, because the explosion may end in that step.
        played += 0.01f * e->playbackSpeed;
        List().Run(0.01f);
        ++steps;
    }
    List().Pack();
    EXPECT_EQ(Count("Explosions"), 0);
    // The stage lasts 0.1 s, but the explosion has to play for 0.5; the upper bound leaves room
    // for a few steps of overshoot.
    EXPECT_GE(played, 0.5f);
    EXPECT_LT(played, 0.53f);
    // If nothing was drawn since the seed 5, this is the first number after it, the same one the
    // fresh seeding below yields.
    const int next = CrtRand();
    CrtSRand(5);
    EXPECT_EQ(CrtRand(), next);
    EXPECT_EQ(GetRandom()->GetSeed(), seed);
}

TEST_F(ExplosionTest, DebrisParticlesKeepTheFramesTheyDrew) {
    SExploRecord& t = Type("EXP_CHIPS");
    t.Stages[0].Type = ectSplinterR;
    t.Stages[0].Num = 6;
    t.Stages[0].XState = 4;
    t.Stages[0].YState = 2;
    CrtSRand(31);
    CExploObj* e = Blast("EXP_CHIPS", {60, 60, 0});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->stages[0].iCount, 6);
    // Each particle draws four digits, then its frame of the 4 x 2 sheet.
    CrtSRand(31);
    for (int k = 0; k < 6; ++k) {
        for (int d = 0; d < 4; ++d) CrtRand();
        // A stage's particles lie together from iFirst on in the shared arrays. The remainder by 8
        // picks one of the 4 x 2 cells, and this fifth draw keeps the test in step with the next
        // particle.
        EXPECT_EQ(e->particleFrames[e->stages[0].iFirst + k], CrtRand() % 8) << k;
    }
}

// The child must take its sending flag from the blast that starts it and not from the owner, so
// all four combinations are tried.
TEST_F(ExplosionTest, ChildrenGoToThePeersExactlyWhenTheirBlastDoes) {
    SExploRecord& t = Type("EXP_CHAIN");
    t.Stages[0].Type = ectSequence;
    t.Stages[0].Num = 1;
    t.Stages[0].Duration = 0.05f;
    t.Stages[0].SubExplo.SetText("EXP_LEAF");
    Type("EXP_LEAF").Stages[0].Type = ectSprite;
    CNetStream stream;
    stream.SetMode(kNetLive);
    g_WorldLinks.pStream = &stream;
    struct Case {
        bool blastSends, ownerSends;
    } const cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        CTarget* owner = Target({500, 100, 0});
        ASSERT_TRUE(owner);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 500, 110, 0);
        SNameID id("EXP_CHAIN");
        auto* blast = dynamic_cast<CExploObj*>(explo->CreateObject(id, &m._11, owner, nullptr));
        ASSERT_TRUE(blast);
        // Both flags are set before the first step, since the sequence stage creates its child
        // during Run.
        blast->sendsState = c.blastSends;
        owner->sendsState = c.ownerSends;
        CExploObj* child = nullptr;
        // Stops at the first step that shows the child, so its flags are read as they were when it
        // was made. Ten steps are 0.2 s, well past the stage's 0.05 s.
        for (int i = 0; i < 10 && !child; ++i) {
            List().Run(0.02f);
            for (CGameObj* o : Objects("Explosions"))
                if (std::strcmp(o->recordId.szID, "EXP_LEAF") == 0) child = static_cast<CExploObj*>(o);
        }
        ASSERT_TRUE(child) << c.blastSends << c.ownerSends;
        EXPECT_EQ(child->sendsState, c.blastSends) << c.blastSends << c.ownerSends;
        EXPECT_EQ(owner->sendsState, c.ownerSends) << "the creator's own part comes back";
        EXPECT_EQ(child->owner, owner);
        // Each round clears its explosions and its owner, otherwise the next search for EXP_LEAF
        // would find the child of an earlier round.
        for (CGameObj* o : Objects("Explosions")) o->Delete(true);
        owner->Delete(true);
        List().Pack();
    }
    // The stream is a local of this test, so the global link has to be dropped before it goes out
    // of scope.
    g_WorldLinks.pStream = nullptr;
}

// Each explosion starts another of its own type, so only the depth limit ends the chain. The loop
// allows 2000 steps and then asks for an empty category, which shows that the chain really ended.
TEST_F(ExplosionTest, SequenceBackToItsOwnTypeStopsAtDepthEightLoggedOnce) {
    SExploRecord& t = Type("EXP_LOOP");
    t.Stages[0].Type = ectSequence;
    t.Stages[0].Num = 1;
    t.Stages[0].Duration = 0.05f;
    t.Stages[0].SubExplo.SetText("EXP_LOOP");
    ASSERT_TRUE(Blast("EXP_LOOP", {300, 300, 0}));
    int maxDepth = 0;
    for (int i = 0; i < 2000 && Count("Explosions") > 0; ++i) {
        // Depths are sampled before each step, because an explosion may be gone after it.
        for (CGameObj* o : Objects("Explosions")) maxDepth = std::max(maxDepth, static_cast<CExploObj*>(o)->depth);
        List().Run(0.02f);
    }
    EXPECT_EQ(maxDepth, CExploObj::kMaxDepth);
    EXPECT_EQ(Count("Explosions"), 0);
    const std::string log = ErrorLog();
    const auto first = log.find("deeper than 8");
    ASSERT_NE(first, std::string::npos);
    // Searching on from just past the first hit finds a second line if there is one.
    EXPECT_EQ(log.find("deeper than 8", first + 1), std::string::npos);
}

TEST_F(ExplosionTest, DebrisStageLaunchesSplintersThatSpinAndFly) {
    SExploRecord& t = Type("EXP_DEBRIS");
    t.Stages[0].Type = ectSplinterM;
    t.Stages[0].Num = 3;
    t.Stages[0].Duration = 0.3f;
    t.Stages[0].Speed = 40.0f;
    t.Stages[0].NModel = 1;
    t.Stages[0].Model[0].SetText("SPL");
    CExploObj* e = Blast("EXP_DEBRIS", {400, 400, 10});
    ASSERT_TRUE(e);
    // Set after creation and still in time, since the splinters are launched in Run.
    e->inheritedVelocity = D3DXVECTOR3(5, 0, 0);
    for (int i = 0; i < 40; ++i) List().Run(0.02f);
    const std::vector<CGameObj*> made = Objects("Splinter");
    ASSERT_EQ(made.size(), 3u);
    for (CGameObj* o : made) {
        auto* s = static_cast<CSplinterObj*>(o);
        // Speed between a quarter of Speed and Speed on top of the inherited velocity raised by
        // half of Speed.
        const D3DXVECTOR3 own = s->velocity - D3DXVECTOR3(5, 0, 20);
        EXPECT_GE(D3DXVec3Length(&own), 10.0f - 1e-3f);
        EXPECT_LT(D3DXVec3Length(&own), 40.0f);
        // Two turns a second are 4 pi = 12.57 radians on one axis; all three axes at that limit
        // give a length of 12.57 x sqrt(3) = 21.77.
        EXPECT_LE(D3DXVec3Length(&s->spin), std::sqrt(3.0f) * 2.0f * 3.1415927f * 2.0f);
    }
}

TEST_F(ExplosionTest, SplinterSpinDrawsZThenYThenX) {
    SNameID spl("SPL");
    splinters->GetRecord(spl)->MaxFreq = 1.0f;
    GetRandom()->SetSeed(4242);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    auto* s = dynamic_cast<CSplinterObj*>(splinters->CreateObject(spl, &m._11, nullptr, nullptr));
    ASSERT_TRUE(s);
    CRandom r;
    r.SetSeed(4242);
    // Creating a splinter makes two draws before its spin. They are repeated here, or z, y and x
    // would be compared with the wrong numbers.
    r.RandF(3.1415927f);
    r.RandF(6.2831855f);
    const float twoPi = 2.0f * 3.1415927f;
    // Declarators in one declaration are evaluated from left to right, so the order z, y, x is
    // certain. With MaxFreq 1 each lies within one turn a second either way, from -2 pi to 2 pi.
    const float z = r.RandF(2.0f * twoPi) - twoPi, y = r.RandF(2.0f * twoPi) - twoPi, x = r.RandF(2.0f * twoPi) - twoPi;
    EXPECT_FLOAT_EQ(s->spin.z, z);
    EXPECT_FLOAT_EQ(s->spin.y, y);
    EXPECT_FLOAT_EQ(s->spin.x, x);
    // The same speed at both ends gives exactly that speed.
    s->SetVelocity(12.0f, 12.0f, 1, 2, 3);
    const D3DXVECTOR3 own = s->velocity - D3DXVECTOR3(1, 2, 3);
    EXPECT_NEAR(D3DXVec3Length(&own), 12.0f, 1e-4f);
    // No spin at all with MaxFreq 0.
    splinters->GetRecord(spl)->MaxFreq = 0.0f;
    auto* still = dynamic_cast<CSplinterObj*>(splinters->CreateObject(spl, &m._11, nullptr, nullptr));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->spin, D3DXVECTOR3(0, 0, 0));
}

TEST_F(ExplosionTest, AttachedExplosionFollowsItsObject) {
    Type("EXP_PART").Stages[0].Type = ectSprite;
    CTarget* carrier = Target({100, 200, 5});
    CExploObj* e = Blast("EXP_PART", {103, 200, 6});
    ASSERT_TRUE(e && carrier);
    // Attaching keeps the offset of this moment, (103, 200, 6) - (100, 200, 5) = (3, 0, 1). The
    // carrier therefore has to move afterwards; from (150, 220, 5) the offset leads to (153, 220,
    // 6).
    e->SetType(carrier);
    EXPECT_EQ(e->owner, carrier);
    carrier->SetPosition({150, 220, 5});
    List().Run(0.02f);
    EXPECT_EQ(e->GetPosition(), D3DXVECTOR3(153, 220, 6));
}

}  // namespace
