// Game objects: the game form of the placement, life time and death with the credited owner,
// collision damage and effects' pacing, body shapes from models, a splinter flying with its body,
// moving traps driving theirs, the physics test ball, and the net messages (placements, forwarding, hand-written records, what a receiver refuses).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ObjectsFixture.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "graphics/PhysShapeModel.h"
#include "objects/GliderManager.h"
#include "objects/NetStream.h"
#include "objects/track/MoveTrap.h"
#include "objects/track/Splinter.h"
#include "objects/track/Thing.h"
#include "physics/IShape.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IPhysEngine.h"
#include "physics/PhysEngine.h"
#include "physics/SpringAndDamper.h"
#include "physics/StaticPhysObject.h"
#include "resources/ComplexObject.h"
#include "tests/physics/PreparedModels.h"

namespace {

using objtest::WorldFixture;

// Drives game objects through a small world and compares placement, life and death, damage, bodies
// and net records with values worked out by hand. GameObjTest registers the physics factories and
// adds two categories; its helpers Record and Make add types and place objects, with At supplying
// a plain translation. GameObjModels adds a prepared model manager so that objects get bodies,
// SplinterFlight and MovingTraps build on it with factories of their own, and GameObjNet links a
// live stream whose send buffer is read back. Records are filled before the object is made, and
// tests that move bodies run the object list first and the physics engine second in each step.
D3DXMATRIX At(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

class GameObjTest : public WorldFixture {
protected:
    // Bodies and springs come from these factories. SplinterFlight and MovingTraps call this
    // version first and then add their own slots.
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_IPhysEngine, CreatePhysEngine, "IGUID_IPhysEngine");
        RegisterInterfaceFactory(&g_iSlot_IStaticPhysObject, CreateStaticPhysObject, "IGUID_IStaticPhysObject");
        RegisterInterfaceFactory(&g_iSlot_IDynamicPhysObject, CreateDynamicPhysObject, "IGUID_IDynamicPhysObject");
        RegisterInterfaceFactory(&g_iSlot_ISpringAndDamper, CreateSpringAndDamper, "IGUID_ISpringAndDamper");
    }
    // BOX is the plain type that many tests share. Its Strength of 100 is the health an object
    // starts with, and its death makes one EXP_BOX, whose record has to exist in the Explosions
    // category.
    void SetUp() override {
        WorldFixture::SetUp();
        things = Category("Things");
        explosions = Category("Explosions");
        SGameObjRecord* box = Record(things, "BOX");
        box->Strength = 100.0f;
        box->Explo = SNameID("EXP_BOX");
        Record(explosions, "EXP_BOX");
    }
    // The stream is unlinked before the world goes down, so objects removed there find no stream
    // to send to. The slots are cleared last, once nothing in the world needs them.
    void TearDown() override {
        g_WorldLinks.pStream = nullptr;
        WorldFixture::TearDown();
        g_iSlot_IPhysEngine = g_iSlot_IStaticPhysObject = g_iSlot_IDynamicPhysObject = g_iSlot_ISpringAndDamper = -1;
    }
    CObjectManager* Category(const char* name) {
        SNameID id(name);
        return managers->AddManager(&id, name, 0, 0);
    }
    // Adds the record and returns a pointer to it inside the manager. Fill it in before adding
    // another record to the same category, as adding may move the ones already there. The cast
    // holds for record types built on SGameObjRecord.
    static SGameObjRecord* Record(CObjectManager* m, const char* name) {
        SNameID id(name);
        m->AddRecord(id, true);
        return static_cast<SGameObjRecord*>(m->GetData(id));
    }
    // Creates an object by its record name. The owner is what the credit test and the net records
    // rely on; the result is null if nothing was created, so tests assert it where they depend on
    // it.
    CGameObj* Make(CObjectManager* m, const char* record, const D3DXMATRIX& at, CGameObj* owner = nullptr) {
        SNameID id(record);
        return dynamic_cast<CGameObj*>(m->CreateObject(id, &at._11, owner, nullptr));
    }
    CObjectManager* things = nullptr;
    CObjectManager* explosions = nullptr;
};

TEST_F(GameObjTest, GameFormColumnsAreMinusXThenZThenY) {
    D3DXMATRIX m = At(5, 6, 7);
    // Nine different numbers instead of a real rotation, so that a swapped row, column or sign
    // cannot pass by chance.
    const float rows[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
    CGameObj* o = Make(things, "BOX", m);
    ASSERT_NE(o, nullptr);
    const D3DXMATRIX& g = o->gameTransform.matrix;
    for (int r = 0; r < 3; ++r) {
        // Column c of the game form is a whole row of the placement. For r = 0 the game row is
        // (-1, 7, 4, 0): minus the first entry of row 0, then the first entries of rows 2 and 1.
        EXPECT_EQ(g.m[r][0], -rows[0][r]);
        EXPECT_EQ(g.m[r][1], rows[2][r]);
        EXPECT_EQ(g.m[r][2], rows[1][r]);
        EXPECT_EQ(g.m[r][3], 0.0f);
    }
    // The position is not reordered with the axes: x = 5 stays in _41 and z = 7 in _43.
    EXPECT_EQ(g._41, 5.0f);
    EXPECT_EQ(g._43, 7.0f);
    EXPECT_EQ(g._44, 1.0f);
}

TEST_F(GameObjTest, LifeTimeAndTheExplosionDelay) {
    // Life time 0 lives for ever; a life time ends in deletion, or in death with ExploKilled.
    Record(things, "ETERNAL")->LifeTime = 0.0f;
    Record(things, "BRIEF")->LifeTime = 1.0f;
    SGameObjRecord* mine = Record(things, "MINE");
    mine->LifeTime = 1.0f;
    // With this flag the end of the life time counts as a death, so the Explo below is created;
    // BRIEF, without it, just goes.
    mine->ExploKilled = true;
    mine->Explo = SNameID("EXP_BOX");
    CGameObj* eternal = Make(things, "ETERNAL", At(0, 0, 0));
    CGameObj* brief = Make(things, "BRIEF", At(0, 0, 0));
    CGameObj* mineObj = Make(things, "MINE", At(0, 0, 0));
    // 150 steps of 0.01 s are 1.5 s, past the life time of 1 s for both BRIEF and MINE.
    for (int i = 0; i < 150; ++i) List().Run(0.01f);
    const auto left = Objects("Things");
    EXPECT_NE(std::find(left.begin(), left.end(), eternal), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), brief), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), mineObj), left.end());
    EXPECT_EQ(Objects("Explosions").size(), 1u) << "ExploKilled dies with its explosion";

    // The delay must pass below 0: a delay of exactly the elapsed time waits one more run.
    SGameObjRecord* slowRecord = Record(things, "SLOW");
    slowRecord->Strength = 10.0f;
    slowRecord->ExploDelay = 0.5f;
    CGameObj* slow = Make(things, "SLOW", At(0, 0, 0));
    // The damage equals the Strength of 10, so the health reaches 0 and the ExploDelay of 0.5 s
    // starts to count.
    slow->Damage(10.0f, nullptr, 0, 0, nullptr, 0, false);
    // Run is called on this object alone, so nothing else in the world ages. 0.25 and 0.5 are
    // exact in binary, so two runs bring the timer to exactly 0, which is not yet below it.
    slow->Run(0.25f);
    slow->Run(0.25f);
    EXPECT_EQ(slow->exploTimer, 0.0f);
    EXPECT_EQ(Objects("Explosions").size(), 1u);
    // This run takes the timer below 0, and the object dies. The explosion count stays at the one
    // that MINE made.
    slow->Run(0.01f);
    EXPECT_EQ(Objects("Explosions").size(), 1u) << "SLOW has no Explo";
    List().Pack();
    const auto after = Objects("Things");
    EXPECT_EQ(std::find(after.begin(), after.end(), slow), after.end());
}

// The credit goes as far along as it can: to the damager's owner, else to the damager, else to the
// victim's own owner, else to the victim itself.
TEST_F(GameObjTest, TheExplosionIsCreditedAlongTheOwnerChain) {
    enum Who { Self, Owner, Damager, DamagersOwner };
    struct Case {
        bool owner, damager, damagerOwned;
        Who credited;
    } const cases[] = {
        {true, true, true, DamagersOwner},
        {true, true, false, Damager},
        {true, false, false, Owner},
        {false, false, false, Self},
    };
    for (const Case& c : cases) {
        CGameObj* boss = Make(things, "BOX", At(0, 0, 0));
        CGameObj* owner = Make(things, "BOX", At(0, 0, 0));
        CGameObj* damager = Make(things, "BOX", At(0, 0, 0), c.damagerOwned ? boss : nullptr);
        CGameObj* victim = Make(things, "BOX", At(0, 0, 0), c.owner ? owner : nullptr);
        // 100 is the whole Strength of BOX, so one hit kills. The explosion is not made here but
        // in the Run that follows.
        victim->Damage(100.0f, nullptr, 0, 0, c.damager ? damager : nullptr, 0, false);
        EXPECT_EQ(victim->lastDamager, c.damager ? damager : nullptr);
        // Explosions of earlier rounds may still be in the list, so the test looks for one more
        // than before instead of a fixed number.
        const size_t before = Objects("Explosions").size();
        victim->Run(0.01f);
        const auto explos = Objects("Explosions");
        ASSERT_EQ(explos.size(), before + 1);
        const CGameObj* expected = c.credited == Self ? victim : c.credited == Owner ? owner
                                   : c.credited == Damager ? damager : boss;
        // The newest explosion is taken from the end of the list, and its owner is the object
        // credited.
        EXPECT_EQ(explos.back()->owner, expected) << c.credited;
    }
}

TEST_F(GameObjTest, CollisionDamageIsAFifthForGliders) {
    // A "Gliders" category served by the glider manager, its objects plain game objects.
    RegisterInterfaceFactory(&g_iSlot_IGliderManager, CreateGliderManager, "IGUID_IGliderManager");
    SNameID gliders("Gliders");
    // The object slot is the plain game object, so the smaller loss cannot come from a glider
    // class of its own; it has to come from the category and its manager.
    CObjectManager* gm = managers->AddManager(&gliders, "Gliders", g_iSlot_IGliderManager, g_iSlot_IGameObject);
    ASSERT_NE(dynamic_cast<CGliderManager*>(gm), nullptr);
    Record(gm, "GL")->Strength = 1000.0f;
    Record(things, "ROCK")->Strength = 1000.0f;
    CGameObj* glider = Make(gm, "GL", At(0, 0, 0));
    CGameObj* rock = Make(things, "ROCK", At(0, 0, 0));
    ASSERT_TRUE(glider && rock);
    struct Case {
        float energy, rockLoss, gliderLoss;
    } const cases[] = {
        {0.999f, 0.0f, 0.0f},      // below 1 never damages
        {1000000.0f, 25.0f, 5.0f},  // energy x 5000 / 2e8, a fifth for gliders
        {4000000.0f, 100.0f, 20.0f},
    };
    const D3DXVECTOR3 n(0, 0, 1), p(0, 0, 0);
    for (const Case& c : cases) {
        // Losses add up over the rounds, so the health is read again before each contact. The rock
        // ends at 1000 - 25 - 100 = 875, far from dying.
        const float g0 = glider->health, r0 = rock->health;
        glider->SetColissionObject(nullptr, n, p, 0.0f, c.energy, false);
        rock->SetColissionObject(nullptr, n, p, 0.0f, c.energy, false);
        EXPECT_FLOAT_EQ(g0 - glider->health, c.gliderLoss) << c.energy;
        EXPECT_FLOAT_EQ(r0 - rock->health, c.rockLoss) << c.energy;
    }
    // The common TearDown does not know this slot, so the test resets it itself.
    g_iSlot_IGliderManager = -1;
}

TEST_F(GameObjTest, CollisionEffectsDrawTheGameGeneratorAtMostEveryFifthOfASecond) {
    // Points the options at a file in the test's own folder before anything is set.
    g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
    g_OptionsManager.SetInt("CollisionEffect", 1, "CONFIG");
    CGameObj* rock = Make(things, "BOX", At(0, 0, 0));
    CRandom* random = GetRandom();
    random->SetSeed(1234);
    // The wait counts from the last contact, whether it drew or was refused. 1.25 is 0.25 s after
    // the last draw but only 0.15 s after the refusal at 1.1, so it fails too; 1.5 is 0.25 s after
    // that refusal and draws. Two contacts at the same time both draw.
    struct Step {
        float time;
        bool draws;
    } const steps[] = {
        {1.0f, true},
        {1.0f, true},    // another contact of the same step
        {1.1f, false},   // too soon, and it moves the window on
        {1.25f, false},  // 0.15 s after the refused one
        {1.5f, true},
    };
    for (const Step& s : steps) {
        world->m_fWorldTime = s.time;
        const std::uint32_t before = random->GetSeed();
        // An energy of 0 is below the damage limit, so the rock can take any number of contacts
        // and only the effect is tested.
        rock->SetColissionObject(nullptr, D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, 0), 0.0f, 0.0f, false);
        // A second generator starts from the seed read before the contact and steps once if a draw
        // is due. Equal seeds then prove exactly one draw or none, not merely that something
        // changed.
        CRandom expected;
        expected.SetSeed(before);
        if (s.draws) expected.Step();
        EXPECT_EQ(random->GetSeed(), expected.GetSeed()) << s.time;
    }
    // The options are global, so the effect is switched off again for the tests that follow.
    g_OptionsManager.SetInt("CollisionEffect", 0, "CONFIG");
}

TEST(FallbackShapes, CapsulesBoxesAndSpheresFromTheModelBox) {
    using K = SFallbackShape;
    // One long side gives a capsule along that axis, while a cube gives a box, or a sphere when
    // the scaled radius is small: 0.5 x 3.9 = 1.95 is below 2. In the last row the sizes become 2
    // x (1.5, 1.5, 5) = (3, 3, 10), so it must match the first row.
    struct Case {
        float scale, radius;
        D3DXVECTOR3 size;
        K::EKind kind;
        float r, halfLength;
    } const cases[] = {
        {1.0f, 6.0f, {3, 3, 10}, K::CapsuleZ, 3.0f, 2.0f},  // r = (3 + 3) / 2, h = 10 / 2 - 3
        {1.0f, 6.0f, {3, 10, 3}, K::CapsuleY, 3.0f, 2.0f},
        {1.0f, 6.0f, {10, 3, 3}, K::CapsuleX, 3.0f, 2.0f},
        {1.0f, 9.0f, {10, 10, 10}, K::Box, 0.0f, 0.0f},
        {0.5f, 3.9f, {10, 10, 10}, K::Sphere, 1.95f, 0.0f},  // s x radius below 2
        {2.0f, 6.0f, {1.5f, 1.5f, 5}, K::CapsuleZ, 3.0f, 2.0f},  // sizes scaled first
    };
    for (const Case& c : cases) {
        const SFallbackShape f = ChooseFallbackShape(c.scale, c.radius, c.size, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(f.kind, c.kind) << c.size.x << " " << c.size.y << " " << c.size.z;
        EXPECT_FLOAT_EQ(f.radius, c.r);
        if (c.kind != K::Box && c.kind != K::Sphere) {
            const D3DXVECTOR3 d = f.p1 - f.p0;
            // The two end points lie one half length to each side of the centre, here 2 x 2 = 4
            // apart. The rounded caps are not part of that distance.
            EXPECT_FLOAT_EQ(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 2.0f * c.halfLength);
            // The centre is scaled as well: its x of 1 lands at 2 for the row with scale 2.
            EXPECT_FLOAT_EQ((f.p0.x + f.p1.x) / 2, 1.0f * c.scale);
        }
        if (c.kind == K::Box) {
            EXPECT_EQ(f.centre, D3DXVECTOR3(1, 2, 3));
        }
    }
}

class GameObjModels : public GameObjTest {
protected:
    // Swaps the global model manager for the prepared one and remembers the old. Tests register
    // their models here before they make the objects that name them.
    void SetUp() override {
        GameObjTest::SetUp();
        saved = g_pModelManager;
        g_pModelManager = &models;
    }
    void TearDown() override {
        // The world goes down while the prepared models are still in place, since its objects may
        // refer to them; only then does the old manager return.
        GameObjTest::TearDown();
        g_pModelManager = saved;
    }
    // A model of shape parts, each a unit sphere and so many markers.
    void AddSprungModel(const char* name, std::initializer_list<int> markers) {
        auto* model = new CComplexObject;
        model->m_vMaxSize = {4, 4, 4};
        // Each number makes one shape part with a sphere and that many markers. A 0 gives a shape
        // without markers, thus a body without springs, as the splinter and the traps need.
        for (int n : markers) {
            auto* shapes = new CPhysShapeModel;
            shapes->AddSphere(2.0f, D3DXVECTOR3(0, 0, 0));
            // The markers of a part stand one unit apart along x, so no two of them are the same.
            for (int i = 0; i < n; ++i) shapes->AddMarker(0.5f, D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(float(i), 0, 0));
            model->AddPart(PART_SHAPE, "SHAPE", shapes);
        }
        models.RegisterModel(name, model, 3.0f);
    }
    CPreparedModels models;
    CModelManager* saved = nullptr;
};

TEST_F(GameObjModels, SpringsComeFromMarkersAndStopAtSixteen) {
    // Springs are collected over all parts of a model: 3 + 3 = 6 fit, while 10 + 9 = 19 are 3 more
    // than the 16 an object can hold.
    AddSprungModel("MOD_SIX", {3, 3});
    AddSprungModel("MOD_MANY", {10, 9});
    for (const char* rec : {"SIX", "MANY"}) {
        SGameObjRecord* r = Record(things, rec);
        // A weight above 0 asks for a dynamic body, the kind that gets springs.
        r->Weight = 10.0f;
        r->Model = SNameID(std::strcmp(rec, "SIX") == 0 ? "MOD_SIX" : "MOD_MANY");
    }
    CGameObj* six = Make(things, "SIX", At(0, 0, 10));
    ASSERT_NE(six->body, nullptr);
    EXPECT_EQ(six->springCount, 6);
    // Checked before MANY is made, because the log would hold its line afterwards.
    EXPECT_EQ(ErrorLog().find("springs more"), std::string::npos);
    // The damping follows the body's mass (its weight), set after the springs were made.
    EXPECT_FLOAT_EQ(six->body->GetMass(), 10.0f);
    for (int i = 0; i < six->springCount; ++i) {
        auto* spring = dynamic_cast<CSpringAndDamper*>(six->springs[i]);
        ASSERT_NE(spring, nullptr);
        EXPECT_FLOAT_EQ(spring->damping, 100.0f);
    }
    CGameObj* many = Make(things, "MANY", At(0, 0, 10));
    EXPECT_EQ(many->springCount, 16);
    EXPECT_NE(ErrorLog().find("'MOD_MANY' of 'MANY' has 3 springs more than the 16"), std::string::npos) << ErrorLog();
    // Static bodies take the antigravity flags; dynamic ones never.
    SGameObjRecord* pad = Record(things, "PAD");
    pad->Model = SNameID("MOD_SIX");
    pad->Antigravity = 2;
    CGameObj* padObj = Make(things, "PAD", At(0, 0, 0));
    ASSERT_NE(padObj->body, nullptr);
    EXPECT_TRUE(padObj->body->TestFlags(4) && padObj->body->TestFlags(32));
    // The pad uses the model with six markers and still gets no springs, since its body is static.
    EXPECT_EQ(padObj->springCount, 0);
    // Delete and Pack belong together: the object is destroyed in Pack, here while the world and
    // its engine are still there to take the body and the springs back.
    many->Delete(true);
    List().Pack();  // the destructor gives the body and springs back to the engine
}

// A splinter runs through the base: it flies where its body goes and leaves at the end of its
// lifetime (nothing trails it).
class SplinterFlight : public GameObjModels {
protected:
    // The base version comes first, because the splinter needs the physics factories for its body.
    void RegisterMore() override {
        GameObjModels::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_ISplinterManager, CreateSplinterManager, "IGUID_ISplinterManager");
        RegisterInterfaceFactory(&g_iSlot_ISplinterObject, CreateSplinterObj, "IGUID_ISplinterObject");
    }
    void TearDown() override {
        GameObjModels::TearDown();
        g_iSlot_ISplinterManager = g_iSlot_ISplinterObject = -1;
    }
};

TEST_F(SplinterFlight, ASplinterFliesWithItsBodyAndLeavesAtTheEndOfItsLife) {
    // A sphere and no markers: the chip gets a body to fly with and no springs to hold it.
    AddSprungModel("MOD_CHIP", {0});
    SNameID category("Splinter");
    auto* splinters = dynamic_cast<CSplinterManager*>(
        managers->AddManager(&category, "Splinter", g_iSlot_ISplinterManager, g_iSlot_ISplinterObject));
    ASSERT_TRUE(splinters);
    SNameID id("CHIP");
    splinters->AddRecord(id, true);
    SSplinterRecord* r = splinters->GetRecord(id);
    r->Model = SNameID("MOD_CHIP");
    r->LifeTime = 1.0f;
    r->Random = 1.0f;
    const D3DXMATRIX at = At(100, 100, 300);
    auto* chip = dynamic_cast<CSplinterObj*>(splinters->CreateObject(id, &at._11, nullptr, nullptr));
    ASSERT_TRUE(chip && chip->body);
    // The least and the greatest speed are both 40, so only the direction is left to chance; (0,
    // 0, 60) is added to it.
    chip->SetVelocity(40.0f, 40.0f, 0.0f, 0.0f, 60.0f);
    IPhysEngine* physics = world->GetPhysEngine();
    ASSERT_TRUE(physics);
    const float dt = 0.02f;
    for (int i = 0; i < 20; ++i) {
        List().Run(dt);
        physics->Run(dt);
    }
    // In the loop the physics runs after the objects, so the body is one step ahead when it ends.
    // This extra run lets the splinter catch up before the two places are compared to within
    // 0.001.
    List().Run(dt);
    const D3DXVECTOR3 flown = chip->GetPosition() - D3DXVECTOR3(100, 100, 300);
    EXPECT_GT(D3DXVec3Length(&flown), 10.0f) << "the splinter stayed where it was made";
    const D3DXVECTOR3 off = chip->GetPosition() - chip->body->GetScaledTransform().position;
    EXPECT_LT(D3DXVec3Length(&off), 1e-3f);
    // With the 21 runs so far this makes 61 x 0.02 = 1.22 s, past the life time of 1 s.
    for (int i = 0; i < 40; ++i) {
        List().Run(dt);
        physics->Run(dt);
    }
    List().Pack();
    EXPECT_TRUE(Objects("Splinter").empty());
}

// Moving traps with their kinematic bodies, locked to the race time (Random 1): a gate slides
// 20 units out over 1 s, rests 0.5 s, comes back over 1 s; a flap swings 90 degrees about z the
// same way; a rotor rocks about z at 2 cos(2 pi t) radians a second (a swing of 1/pi radians).
class MovingTraps : public GameObjModels {
protected:
    // The physics factories of the base are needed too, as each trap drives a body.
    void RegisterMore() override {
        GameObjModels::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IMoveTrapManager, CreateMoveTrapManager, "IGUID_IMoveTrapManager");
        RegisterInterfaceFactory(&g_iSlot_IMoveTrapObject, CreateMoveTrapObj, "IGUID_IMoveTrapObject");
    }
    void TearDown() override {
        GameObjModels::TearDown();
        g_iSlot_IMoveTrapManager = g_iSlot_IMoveTrapObject = -1;
    }
};

TEST_F(MovingTraps, SlideSwingAndRockMoveTheirBodiesByTheRaceTime) {
    AddSprungModel("MOD_GATE", {0});
    SNameID category("MoveTrap");
    auto* traps = dynamic_cast<CMoveTrapManager*>(
        managers->AddManager(&category, "MoveTrap", g_iSlot_IMoveTrapManager, g_iSlot_IMoveTrapObject));
    ASSERT_TRUE(traps);
    // Every record first: adding one may move the others.
    for (const char* name : {"GATE", "FLAP", "ROTOR"}) {
        SNameID id(name);
        traps->AddRecord(id, true);
    }
    auto make = [&](const char* name, int type, D3DXVECTOR3 direction, float angle, float x) {
        SNameID id(name);
        // The record is looked up by its id here, after all three have been added, so the pointer
        // cannot go stale while it is filled in.
        SMoveTrapRecord* r = traps->GetRecord(id);
        r->Model = SNameID("MOD_GATE");
        r->Weight = 0.0f;  // a static body, moved as a kinematic one
        r->Type = type;
        r->DirectionX = direction.x, r->DirectionY = direction.y, r->DirectionZ = direction.z;
        r->MaxAngle = angle;
        r->Random = 1.0f;
        // One cycle is 0.5 s at rest, 1 s going out, 0.5 s at rest there and 1 s coming back, 3 s
        // in all. That is why the last check at T = 3 finds the gate and the flap at their start.
        r->State1Time = 0.5f;
        r->MovedStateTime = 1.0f;
        r->State2Time = 0.5f;
        const D3DXMATRIX at = At(x, 0, 20);
        auto* trap = dynamic_cast<CMoveTrapObj*>(traps->CreateObject(id, &at._11, nullptr, nullptr));
        // Not an ASSERT, which can only be used in a function that returns nothing. The check on
        // all three traps after the calls stops the test instead.
        EXPECT_TRUE(trap && trap->body) << name;
        return trap;
    };
    // The direction means something else for each type: for the gate it is the whole way of 20
    // units, for the flap the axis of its 90 degree swing, and for the rotor the axis with its
    // peak rate of 2 radians a second as length. The traps stand 40 units apart.
    CMoveTrapObj* gate = make("GATE", 1, {20, 0, 0}, 0, 0);
    CMoveTrapObj* flap = make("FLAP", 2, {0, 0, 1}, 90, 40);
    CMoveTrapObj* rotor = make("ROTOR", 3, {0, 0, 2}, 0, 80);
    ASSERT_TRUE(gate && flap && rotor && gate->body && flap->body && rotor->body);
    IPhysEngine* physics = world->GetPhysEngine();
    const float dt = 0.01f;
    // The yaw of an object's x axis, radians.
    auto yaw = [](const CGameObj* o) { return std::atan2(o->transform.matrix._12, o->transform.matrix._11); };
    // At T = 1 gate and flap have moved for 0.5 s of their 1 s, hence 10 units and 45 degrees
    // (0.785). The rotor's angle is sin(2 pi T) / pi, so it is 1/pi at 0.25, 0 at 1 and -1/pi at
    // 1.75.
    struct Check {
        float T;
        float gateX, flapYaw, rotorYaw;
    } const checks[] = {
        {0.25f, 0.0f, 0.0f, 1.0f / 3.1415927f},      // at rest; the rotor at its widest
        {1.0f, 10.0f, 0.7853982f, 0.0f},            // halfway out
        {1.75f, 20.0f, 1.5707964f, -1.0f / 3.1415927f},  // resting out
        {3.0f, 0.0f, 0.0f, 0.0f},                   // back at the start
    };
    float T = 0.0f;
    for (const Check& c : checks) {
        // T is a sum of many float steps and may miss the check time by a little. Stopping within
        // half a step keeps such an error from adding or dropping a whole step.
        while (T < c.T - dt * 0.5f) {
            // The traps move by the race time and not by the sum of their own steps, so the world
            // clock is set before each run.
            world->m_fWorldTime = T;
            List().Run(dt);
            physics->Run(dt);
            T += dt;
        }
        world->m_fWorldTime = T;
        // A run of no length brings the traps up to the race time T before they are measured,
        // without letting time pass.
        List().Run(0.0f);
        // The gate covers 20 x 0.01 = 0.2 units in a step, so a tolerance of 1 allows it to lag
        // about five steps behind the ideal path.
        EXPECT_NEAR(gate->GetPosition().x, c.gateX, 1.0f) << "T " << c.T;
        EXPECT_NEAR(gate->GetPosition().y, 0.0f, 1e-3f) << "T " << c.T;
        EXPECT_NEAR(yaw(flap), c.flapYaw, 0.06f) << "T " << c.T;
        EXPECT_NEAR(flap->GetPosition().x, 40.0f, 1e-3f) << "a swing turns in place";
        EXPECT_NEAR(yaw(rotor), c.rotorYaw, 0.05f) << "T " << c.T;
    }
}

// The physics test object: a ball of radius 7.5 on half gravity that the object follows; in a
// world without a physics engine it keeps no body and stands still.
TEST_F(GameObjTest, ThePhysicsTestBallFallsWithItsBodyOnlyWhereThereIsPhysics) {
    RegisterInterfaceFactory(&g_iSlot_IPhysManager, CreatePhysManager, "IGUID_IPhysManager");
    RegisterInterfaceFactory(&g_iSlot_IPhysTest, CreatePhysTestObj, "IGUID_IPhysTest");
    SNameID category("PhysTest");
    CObjectManager* balls = managers->AddManager(&category, "PhysTest", g_iSlot_IPhysManager, g_iSlot_IPhysTest);
    ASSERT_TRUE(balls);
    SNameID id("BALL");
    balls->AddRecord(id, true);
    static_cast<SGameObjRecord*>(balls->GetData(id))->Weight = 10.0f;
    const D3DXMATRIX at = At(30, 40, 200);
    auto* ball = dynamic_cast<CPhysTestObj*>(balls->CreateObject(id, &at._11, nullptr, nullptr));
    ASSERT_TRUE(ball && ball->body);
    EXPECT_EQ(ball->radius, 15.0f);
    ASSERT_EQ(ball->body->GetShapes().GetCount(), 1);
    EXPECT_EQ(ball->body->GetShapes()[0]->GetType(), SHAPE_SPHERE);
    EXPECT_FLOAT_EQ(ball->body->GetMass(), 10.0f);
    IPhysEngine* physics = world->GetPhysEngine();
    // Enabled by hand, since nothing touches the ball in this test to set it moving.
    ball->body->Enable();
    for (int i = 0; i < 30; ++i) {
        List().Run(0.02f);
        physics->Run(0.02f);
    }
    // As with the splinter, the object has to run once more after the last physics step; without
    // it the exact comparison of the two positions below would be one step off.
    List().Run(0.02f);
    EXPECT_LT(ball->GetPosition().z, 195.0f) << "the ball did not fall";
    EXPECT_NEAR(ball->GetPosition().x, 30.0f, 1e-3f);
    EXPECT_NEAR(ball->GetPosition().y, 40.0f, 1e-3f);
    EXPECT_EQ(ball->GetPosition(), ball->body->GetScaledTransform().position);

    // No physics engine: no body, and it stays where it was placed.
    CWorld bare;
    // The links are global, so the whole struct is copied before the world is exchanged and is put
    // back before the bare world goes out of scope.
    SWorldLinks keep = g_WorldLinks;
    g_WorldLinks.pWorld = &bare;
    CPhysTestObj still;
    SNameID manager("PhysTest");
    // This ball is a local that no manager made, so the test has to call Init and Run itself.
    still.Init(manager, id, &at._11, nullptr);
    still.Run(0.5f);
    EXPECT_EQ(still.body, nullptr);
    EXPECT_EQ(still.GetPosition(), D3DXVECTOR3(30, 40, 200));
    g_WorldLinks = keep;
    g_iSlot_IPhysManager = g_iSlot_IPhysTest = -1;
}

// ---- net messages ----

TEST(NetPlacement, EveryQuaternionBranchAndScaledMatrices) {
    // The branch depends on the diagonal of the rotation. A half turn about x has the diagonal (1,
    // -1, -1): the trace is -1 and M00 is the largest, and y and z do the same for M11 and M22. 30
    // degrees about z has a trace of 2.73 and takes the first branch.
    struct Case {
        const char* what;
        int axis;  // rotation axis, -1 none
        float degrees;
        float scale[3];
    } const cases[] = {
        {"trace >= 0", 2, 30.0f, {1, 1, 1}},
        {"M00 largest", 0, 180.0f, {1, 1, 1}},
        {"M11 largest", 1, 180.0f, {1, 1, 1}},
        {"M22 largest", 2, 180.0f, {1, 1, 1}},
        {"near M00", 0, 170.0f, {1, 1, 1}},
        {"scaled", 2, 90.0f, {3, 3, 3}},   // trace 0 for the rotation, 6 unnormalised... then -3
        {"unevenly scaled", 0, 160.0f, {0.5f, 2, 4}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX r;
        if (c.axis == 0) D3DXMatrixRotationX(&r, c.degrees * 0.017453292f);
        else if (c.axis == 1) D3DXMatrixRotationY(&r, c.degrees * 0.017453292f);
        else D3DXMatrixRotationZ(&r, c.degrees * 0.017453292f);
        D3DXMATRIX m = r;
        // Rows are the axes in this matrix layout, so each row takes one scale factor.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) m.m[row][col] *= c.scale[row];
        m._41 = 10;
        m._42 = -20;
        m._43 = 30;
        const SPosQuat pq = PlacementFromMatrix(m);
        const D3DXQUATERNION& q = pq.rotation;
        // The quaternion must have length 1 even for scaled input, so the scale has to be divided
        // out before the rotation is read.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f) << c.what;
        D3DXMATRIX back;
        // The scale is not part of the placement and is handed back in here. Matrices are compared
        // and not quaternions, because q and -q stand for the same rotation.
        MatrixFromPlacement(back, pq, D3DXVECTOR3(c.scale[0], c.scale[1], c.scale[2]));
        for (int i = 0; i < 16; ++i) EXPECT_NEAR((&back._11)[i], (&m._11)[i], 2e-5f * 4) << c.what << " " << i;
    }
}

TEST(DamageForwarding, ProceedForwardApply) {
    // The first flag says that there is an object at all, which is why none has it false; the
    // second marks a remote object and the third one that this machine drives.
    const SDamageParty local{true, false, false}, owned{true, false, true}, remote{true, true, false},
        none{false, false, false}, remoteOwned{true, true, true};
    // Across the rows nothing is forwarded unless the mode is kNetLive, and damage that came from
    // the net is applied. A remote target hit by a source driven here is forwarded and not
    // applied, so that its own machine decides.
    struct Case {
        const char* what;
        SDamageParty t, s;
        bool n;
        int mode;
        bool proceed, forward, apply;
    } const cases[] = {
        {"local by local, live", local, local, false, kNetLive, true, true, true},
        {"local by local, replay", local, local, false, kNetReplay, true, false, true},
        {"local without source, off", local, none, false, kNetOff, true, false, true},
        {"both remote, source not owned", remote, remote, false, kNetLive, false, false, false},
        {"remote by owned source", remote, owned, false, kNetLive, true, true, false},
        {"remote from the net", remote, none, true, kNetLive, true, false, true},
        {"owned by remote, from the net", owned, remote, true, kNetLive, true, true, true},
        {"local by remote source", local, remote, false, kNetLive, true, false, false},
        {"remote by a source this machine drives", remote, remoteOwned, false, kNetLive, true, true, false},
    };
    for (const Case& c : cases) {
        const SDamageRoute r = RouteDamage(c.t, c.s, c.n, c.mode);
        EXPECT_EQ(r.proceed, c.proceed) << c.what;
        // Without proceed the other two answers mean nothing, so they are not compared.
        if (!c.proceed) continue;
        EXPECT_EQ(r.forward, c.forward) << c.what;
        EXPECT_EQ(r.apply, c.apply) << c.what;
    }
}

class GameObjNet : public GameObjTest {
protected:
    void SetUp() override {
        GameObjTest::SetUp();
        // The mode is set before the stream is linked, so objects made from here on meet a live
        // stream.
        stream.SetMode(kNetLive);
        g_WorldLinks.pStream = &stream;
    }
    // The records sent this frame: header and body.
    struct Sent {
        SNetHeader header;
        std::vector<std::uint8_t> body;
    };
    std::vector<Sent> Take() {
        std::vector<Sent> out;
        CMemoryStream* s = stream.GetSendBuffer();
        const std::uint8_t* p = s->GetData();
        // A buffer with anything in it starts with 8 bytes of time; an empty one has no such
        // record, and the loop then finds nothing.
        int at = s->GetPosition() > 0 ? 8 : 0;  // the time record
        while (at + 20 <= s->GetPosition()) {
            Sent r;
            // Copied byte by byte because records follow each other without padding: after a body
            // of 29 bytes the next header is not aligned. The 16 bytes of header and 4 of length
            // make the 20 that each step skips besides the body.
            std::memcpy(&r.header, p + at, 16);
            std::int32_t n;
            std::memcpy(&n, p + at + 16, 4);
            r.body.assign(p + at + 20, p + at + 20 + n);
            out.push_back(r);
            at += 20 + n;
        }
        // Empties the buffer, so the next call returns only newer records. The bodies were copied
        // out above and stay good.
        s->SetPosition(0);
        return out;
    }
    template <class T>
    static void Put(std::vector<std::uint8_t>& v, T value) {
        // Appends the raw bytes of the value without padding, so the type given decides how many
        // bytes the expected record grows by.
        const std::size_t at = v.size();
        v.resize(at + sizeof(T));
        std::memcpy(v.data() + at, &value, sizeof(T));
    }
    CNetStream stream;
};

TEST_F(GameObjNet, RecordsMatchHandWrittenBytes) {
    CGameObj* owner = Make(things, "BOX", At(0, 0, 0));
    // Given by hand so that the test knows which number to expect, as owner in the creation record
    // and as source in the damage record.
    owner->netId = 77;
    CGameObj* o = Make(things, "BOX", At(1, 2, 3), owner);
    o->number = 9;
    // Throws away whatever making the two objects has sent, so that the first record below is the
    // creation asked for here.
    Take();
    ASSERT_TRUE(o->NetRegister(false));  // kind 1: creation
    // Moves z from 3 to 4, so the placement differs from the one already sent; the same state a
    // second time is refused and leaves no record.
    o->transform.SetPosition(D3DXVECTOR3(1, 2, 4));
    ASSERT_TRUE(o->SaveNetData(5, false, nullptr));
    EXPECT_FALSE(o->SaveNetData(5, false, nullptr)) << "unchanged placements are not sent";
    const D3DXVECTOR3 at(4, 5, 6);
    o->Damage(2.5f, &at, 9, 1, owner, 6, false);
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 3u);

    // Three name fields of 32 bytes, the third left at zeros. Seven floats for position and
    // rotation and the owner's id follow: 96 + 28 + 4 = 128 bytes.
    std::vector<std::uint8_t> create(96, 0);
    std::memcpy(create.data(), "Things", 6);
    std::memcpy(create.data() + 32, "BOX", 3);
    for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f}) Put(create, f);
    Put<std::int32_t>(create, 77);
    EXPECT_EQ(sent[0].header.iKind, 1);
    EXPECT_EQ(sent[0].header.iNetID, o->netId);
    EXPECT_EQ(sent[0].body, create);
    EXPECT_EQ(create.size(), 128u);

    std::vector<std::uint8_t> state;
    for (float f : {1.0f, 2.0f, 4.0f, 0.0f, 0.0f, 0.0f, 1.0f}) Put(state, f);
    // The closing byte is 0 because this object has no body; a receiver reads it to know whether
    // more follows the placement.
    Put<std::uint8_t>(state, 0);
    EXPECT_EQ(sent[1].header.iKind, 5);
    EXPECT_EQ(sent[1].body, state);

    std::vector<std::uint8_t> damage;
    for (float f : {2.5f, 4.0f, 5.0f, 6.0f}) Put(damage, f);
    Put<std::int32_t>(damage, 9);
    Put<std::uint8_t>(damage, 1);
    Put<std::int32_t>(damage, 77);
    Put<std::int32_t>(damage, 6);
    EXPECT_EQ(sent[2].header.iKind, 6);
    EXPECT_EQ(sent[2].body, damage);
    // Four floats, three 32-bit numbers and one byte: 16 + 12 + 1 = 29, which also shows that the
    // byte in the middle is not padded.
    EXPECT_EQ(damage.size(), 29u);
    EXPECT_FLOAT_EQ(o->health, 97.5f);

    // Activation repeats the number; release and delete carry nothing.
    CGameObj* placed = Make(things, "BOX", At(0, 0, 0));
    // Four different bytes, so a wrong byte order would show in the comparison.
    placed->number = 0x01020304;
    placed->netId = 12;
    ASSERT_TRUE(placed->NetRegister(true));
    // Lets go of the object: the record of kind 4 has no body, and afterwards the object no longer
    // sends and has no buffer.
    placed->OnPhysDeActivate();
    const auto more = Take();
    ASSERT_EQ(more.size(), 2u);
    std::vector<std::uint8_t> activate;
    Put<std::int32_t>(activate, 0x01020304);
    Put<std::int32_t>(activate, 0x01020304);
    EXPECT_EQ(more[0].header.iKind, 3);
    EXPECT_EQ(more[0].body, activate);
    EXPECT_EQ(more[1].header.iKind, 4);
    EXPECT_TRUE(more[1].body.empty());
    EXPECT_FALSE(placed->sendsState);
    EXPECT_EQ(placed->netBuffer, nullptr);

    // The fuzz target's seeds are these records: kind byte, then the body
    // (VELKOR_WRITE_SEEDS=1 writes them again).
    const auto folder = testsupport::SourceDir() / "tests" / "fuzz" / "corpus" / "objectmsg";
    const Sent* seeds[] = {&sent[0], &sent[1], &sent[2], &more[0]};
    for (const Sent* seed : seeds) {
        // The kind goes in front as a single byte, since the 16-byte header is not part of a seed
        // file.
        std::string bytes(1, static_cast<char>(seed->header.iKind));
        bytes.append(seed->body.begin(), seed->body.end());
        const auto path = folder / ("kind" + std::to_string(seed->header.iKind) + ".msg");
        if (std::getenv("VELKOR_WRITE_SEEDS")) testsupport::WriteFile(path, bytes);
        // A change to the record layout fails here until the seed files are written again, which
        // keeps the two in step.
        EXPECT_EQ(testsupport::ReadFile(path), bytes) << path;
    }
}

TEST_F(GameObjNet, ReceiversApplyInOrderAndRefuseWhatIsNotANumber) {
    CGameObj* o = Make(things, "BOX", At(0, 0, 0));
    D3DXMATRIX scaled = At(0, 0, 0);
    // A scale of 2 on each axis. The state record carries no scale, so the receiver has to keep
    // its own when it applies a placement.
    for (int r = 0; r < 3; ++r) scaled.m[r][r] = 2.0f;
    o->transform.SetMatrix(&scaled._11, true);
    // Makes this object the copy of one that another machine drives, the side that takes
    // placements from the net.
    o->remote = true;
    auto state = [](float x, float qz, float qw) {
        CMemoryStream s;
        s.Reset(64);
        // Same order as in the sent record: position, then the rotation as x, y, z, w. Only x and
        // a turn about z vary here.
        const float v[7] = {x, 0, 0, 0, 0, qz, qw};
        s.Write(v, 28);
        const std::uint8_t hasBody = 1;  // this replica has no body: only the placement applies
        s.Write(&hasBody, 1);
        // Goes back to the start, so that LoadNetData reads what was just written.
        s.RewindForRead();
        return s;
    };
    const SNetHeader h5{0, 5, 1, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float half = std::sqrt(0.5f);
    {
        CMemoryStream s = state(10, half, half);  // a quarter turn about z
        EXPECT_TRUE(o->LoadNetData(&h5, &s, 2.0));
    }
    EXPECT_FLOAT_EQ(o->GetPosition().x, 10.0f);
    // The quarter turn moves the axis scale of 2 off the diagonal, to +2 in _21 and -2 in _12.
    // Without the kept scale these would be 1 and -1.
    EXPECT_NEAR(o->transform.matrix._21, 2.0f, 1e-5f) << "the receiver keeps its axis scale";
    EXPECT_NEAR(o->transform.matrix._12, -2.0f, 1e-5f);
    {
        // Time 1.0 lies before the 2.0 already applied, so the record is refused and x stays at
        // 10.
        CMemoryStream s = state(20, 0, 1);
        EXPECT_FALSE(o->LoadNetData(&h5, &s, 1.0)) << "older than the last";
    }
    {
        CMemoryStream s = state(30, 0, 1);
        EXPECT_TRUE(o->LoadNetData(&h5, &s, 2.0)) << "equal times both apply";
    }
    EXPECT_FLOAT_EQ(o->GetPosition().x, 30.0f);
    {
        CMemoryStream s = state(nan, 0, 1);
        o->LoadNetData(&h5, &s, 3.0);
        // A quaternion of length 0 has no direction to normalise. Like the NaN before it, it must
        // leave the object at x = 30.
        CMemoryStream z = state(40, 0, 0);  // no rotation at all
        o->LoadNetData(&h5, &z, 3.0);
    }
    EXPECT_FLOAT_EQ(o->GetPosition().x, 30.0f);

    // Damage from the net: NaN never applies (it would keep the object alive for ever); a
    // source that left the game makes a damage without source.
    auto damage = [](float amount, std::int32_t source) {
        // Builds the 29 bytes of a damage record in the order the sender writes them: amount and
        // point, kind, flag, source, cause.
        CMemoryStream s;
        s.Reset(64);
        const float v[4] = {amount, 0, 0, 0};
        s.Write(v, 16);
        const std::int32_t kind = 9;
        const std::uint8_t flag = 1;
        const std::int32_t cause = 6;
        s.Write(&kind, 4);
        s.Write(&flag, 1);
        s.Write(&source, 4);
        s.Write(&cause, 4);
        s.RewindForRead();
        return s;
    };
    const SNetHeader h6{0, 6, 1, 0};
    {
        CMemoryStream s = damage(nan, -1);
        o->LoadNetData(&h6, &s, 4.0);
    }
    EXPECT_FLOAT_EQ(o->health, 100.0f);
    {
        // Infinity is refused like NaN, although it would compare as larger than the health.
        CMemoryStream s = damage(std::numeric_limits<float>::infinity(), -1);
        o->LoadNetData(&h6, &s, 4.0);
    }
    EXPECT_FLOAT_EQ(o->health, 100.0f);
    {
        // No object has the id 4242. The damage still counts and takes the health from 100 to 0,
        // and lastDamager stays null.
        CMemoryStream s = damage(100.0f, 4242);
        o->LoadNetData(&h6, &s, 4.0);
    }
    EXPECT_FLOAT_EQ(o->health, 0.0f);
    EXPECT_EQ(o->lastDamager, nullptr);
    {
        CMemoryStream s;
        s.Reset(8);
        // Three bytes where 29 are needed: the receiver has to notice the missing rest and log it
        // instead of using half a record.
        s.Write("abc", 3);
        s.RewindForRead();
        o->LoadNetData(&h6, &s, 5.0);  // cut short: refused with a line
    }
    EXPECT_NE(ErrorLog().find("damage record of 'BOX' too short"), std::string::npos);
}

}  // namespace
