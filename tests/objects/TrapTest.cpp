// Traps and celestial objects: burst phases by hand-timed tables, no fire without a gun, the
// firing angle's range, the draws of a fire and of a jump (y before x) from the game's
// generator, jumps within the square or the map, and the far camera that makes a celestial
// object jump without firing.
#include <gtest/gtest.h>

#include <cmath>

#include "EquipmentFixture.h"
#include "engine/Random.h"
#include "objects/track/Trap.h"

namespace {

// Adds trap and celestial managers, a camera and a fixed random seed to the equipment fixture. A
// test fills in a record by name with Record, then places an object of that name with Make, so the
// record's fields are set before the object exists.
class TrapTest : public objtest::EquipmentFixture {
protected:
    void RegisterMore() override {
        EquipmentFixture::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_ITrapManager, CreateTrapManager, "IGUID_ITrapManager");
        RegisterInterfaceFactory(&g_iSlot_ITrapObject, CreateTrapObj, "IGUID_ITrapObject");
        RegisterInterfaceFactory(&g_iSlot_ICelestialManager, CreateCelestialManager, "IGUID_ICelestialManager");
        RegisterInterfaceFactory(&g_iSlot_ICelestialObject, CreateCelestialObj, "IGUID_ICelestialObject");
    }
    void SetUp() override {
        EquipmentFixture::SetUp();
        SNameID t("Trap"), c("Celestial");
        traps = dynamic_cast<CTrapManager*>(managers->AddManager(&t, "Trap", g_iSlot_ITrapManager, g_iSlot_ITrapObject));
        celestials = dynamic_cast<CCelestialManager*>(
            managers->AddManager(&c, "Celestial", g_iSlot_ICelestialManager, g_iSlot_ICelestialObject));
        // A failed dynamic_cast gives null, and a fatal failure in SetUp makes gtest skip the test
        // body, so the tests use both managers without checking them.
        ASSERT_TRUE(traps && celestials);
        camera = new CGameObj();
        world->SetCamera(camera);
        // Seeded last, so draws made while the fixture is built do not shift the sequence a test
        // sees.
        GetRandom()->SetSeed(4321);
    }
    // The base class tears down first, while the slot numbers are still set; the global slots go
    // back to -1 afterwards, so no number carries over to the next test.
    void TearDown() override {
        EquipmentFixture::TearDown();
        g_iSlot_ITrapManager = g_iSlot_ITrapObject = g_iSlot_ICelestialManager = g_iSlot_ICelestialObject = -1;
    }
    template <class M>
    auto& Record(M* manager, const char* name) {
        SNameID id(name);
        manager->AddRecord(id, true);
        return *manager->GetRecord(id);
    }
    // &m._11 passes the matrix as a pointer to its first float. The result is null when the object
    // is not a T, so callers check it before use.
    template <class T, class M>
    T* Make(M* manager, const char* name, const D3DXVECTOR3& p) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, p.x, p.y, p.z);
        SNameID id(name);
        return dynamic_cast<T*>(manager->CreateObject(id, &m._11, nullptr, nullptr));
    }
    CTrapManager* traps = nullptr;
    CCelestialManager* celestials = nullptr;
    CGameObj* camera = nullptr;
};

TEST_F(TrapTest, TrapPhasesByHandTimedTable) {
    STrapRecord& armed = Record(traps, "TRAP_GUN");
    // A ray gun (no draws of its own) slowed to 2 shots a second: it reloads in 0.5 s.
    SNameID ray(sampleequip::kGunDoubleRay);
    guns->GetGun(ray)->RateOfFire = 2.0f;
    armed.Gun = ray;
    armed.ShootTime = 2.0f;
    armed.IdleTime = 1.0f;
    STrapRecord& empty = Record(traps, "TRAP_EMPTY");
    empty.ShootTime = 2.0f;
    empty.IdleTime = 1.0f;
    auto* gun = Make<CTrapObj>(traps, "TRAP_GUN", {100, 100, 0});
    auto* none = Make<CTrapObj>(traps, "TRAP_EMPTY", {200, 100, 0});
    ASSERT_TRUE(gun && none);
    // Both traps run between this reading and the last check, so one draw by either would change
    // the seed.
    const std::uint32_t seed = GetRandom()->GetSeed();
    // Steps of 0.25 s: shooting until 2.0 s (the frame that ends the phase does not fire),
    // idle until 3.0 s, shooting again.
    struct { float t; int state; } table[] = {{0.25f, 0}, {1.75f, 0}, {2.0f, 1}, {2.75f, 1}, {3.0f, 0}, {4.75f, 0}, {5.0f, 1}};
    float t = 0.0f;
    int shotsInIdle = 0;
    for (const auto& row : table) {
        while (t < row.t - 1e-4f) {
            // The state is read after the step, so a shot in the frame that ends the shooting
            // phase, at 2.0 s, would be counted as an idle shot too.
            const int before = gun->gun.shots;
            gun->Run(0.25f);
            none->Run(0.25f);
            t += 0.25f;
            if (gun->state == 1) shotsInIdle += gun->gun.shots - before;
        }
        EXPECT_EQ(gun->state, row.state) << row.t;
        EXPECT_EQ(none->state, row.state) << row.t;
    }
    EXPECT_EQ(shotsInIdle, 0);
    // Reload 0.5 s: shots at 0.25, 0.75, 1.25, 1.75 and again from 3.25.
    EXPECT_EQ(gun->gun.shots, 8);
    EXPECT_EQ(none->gun.shots, 0);
    EXPECT_EQ(GetRandom()->GetSeed(), seed) << "Random 1 draws nothing";
}

TEST_F(TrapTest, CelestialFireAngleAndItsDraws) {
    SCelestialRecord& exact = Record(celestials, "CEL_EXACT");
    exact.Gun = SNameID(sampleequip::kGunDoubleRay);
    exact.Radius = 100.0f;
    SCelestialRecord& wide = Record(celestials, "CEL_WIDE");
    wide.Gun = SNameID(sampleequip::kGunDoubleRay);
    wide.Random = 0.0f;
    wide.Radius = 100.0f;
    camera->SetPosition({500, 500, 0});
    auto* a = Make<CCelestialObj>(celestials, "CEL_EXACT", {500, 500, 0});
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(a->GetPosition().z, 200.0f) << "hovers at its height";
    EXPECT_FLOAT_EQ(a->timer, 10.0f) << "the first phase is not randomised";
    // Random 1: exactly the largest angle, and one draw (the unused one).
    CRandom copy = *GetRandom();
    ASSERT_TRUE(a->Fire());
    copy.RandF(6.2831855f);
    EXPECT_EQ(GetRandom()->GetSeed(), copy.GetSeed());
    const D3DXVECTOR3 d = CelestialFireDirection(20.0f);
    EXPECT_NEAR(a->gun.direction.y, d.y, 1e-5f);
    EXPECT_NEAR(a->gun.direction.z, d.z, 1e-5f);

    auto* b = Make<CCelestialObj>(celestials, "CEL_WIDE", {500, 500, 0});
    ASSERT_TRUE(b);
    // The sine of 20 degrees is about 0.342, so y must lie from -0.342 up to but not including
    // 0.342.
    const float lo = std::sin(-20.0f * 0.017453292f), hi = std::sin(20.0f * 0.017453292f);
    for (int i = 0; i < 200; ++i) {
        // A reload timer just below zero makes the gun ready again, so the loop gets its 200 shots
        // without running time.
        b->gun.reloadTimer = -0.00001f;
        ASSERT_TRUE(b->Fire());
        EXPECT_GE(b->gun.direction.y, lo - 1e-6f);
        EXPECT_LT(b->gun.direction.y, hi);
        EXPECT_LT(b->gun.direction.z, 0.0f) << "always downward";
    }
}

TEST_F(TrapTest, CelestialJumpsDrawYThenXWithinTheSquareOrTheMap) {
    SCelestialRecord& square = Record(celestials, "CEL_SQUARE");
    square.Radius = 100.0f;
    square.Height = 50.0f;
    // A negative radius selects jumps over the whole map instead of a square.
    Record(celestials, "CEL_MAP").Radius = -1.0f;
    auto* a = Make<CCelestialObj>(celestials, "CEL_SQUARE", {500, 500, 0});
    auto* m = Make<CCelestialObj>(celestials, "CEL_MAP", {500, 500, 0});
    ASSERT_TRUE(a && m);
    for (int i = 0; i < 100; ++i) {
        // Copied anew in each pass, because m->Move below draws from the same generator. The
        // expected centre stays at 500 although the object has moved: draws of 0 and 75 give 450
        // and 525.
        CRandom copy = *GetRandom();
        const float y = 500.0f + copy.RandF(100.0f) - 50.0f;
        const float x = 500.0f + copy.RandF(100.0f) - 50.0f;
        a->Move();
        EXPECT_FLOAT_EQ(a->GetPosition().y, y);
        EXPECT_FLOAT_EQ(a->GetPosition().x, x);
        EXPECT_GE(x, 450.0f);
        EXPECT_LT(x, 550.0f);
        EXPECT_FLOAT_EQ(a->GetPosition().z, 50.0f);
        m->Move();
        // GetWidth counts steps of 10 units, and the same size bounds x and y.
        const float size = static_cast<float>(loc->GetWidth()) * 10.0f;
        EXPECT_GE(m->GetPosition().x, 0.0f);
        EXPECT_LT(m->GetPosition().x, size);
        EXPECT_LT(m->GetPosition().y, size);
    }
}

TEST_F(TrapTest, FarCelestialJumpsEveryFrameWithoutFiring) {
    SCelestialRecord& r = Record(celestials, "CEL_FAR");
    r.Gun = SNameID(sampleequip::kGunDoubleRay);
    r.Radius = 100.0f;
    auto* c = Make<CCelestialObj>(celestials, "CEL_FAR", {500, 500, 0});
    ASSERT_TRUE(c);
    camera->SetPosition({1e6f, 1e6f, 0});
    for (int i = 0; i < 5; ++i) {
        const D3DXVECTOR3 before = c->GetPosition();
        // Five steps make 0.5 s, far less than the first phase of 10 s, so these jumps come from
        // the distance to the camera and not from the timer.
        c->Run(0.1f);
        EXPECT_TRUE(before.x != c->GetPosition().x || before.y != c->GetPosition().y) << i;
    }
    EXPECT_EQ(c->gun.shots, 0);
    // Near the camera it fires, and jumps after its shot.
    camera->SetPosition(c->GetPosition());
    c->Run(0.1f);
    EXPECT_EQ(c->gun.shots, 1);
}

}  // namespace
