// Sound zones and map covers: the zone's radius floor, its removal without a sound, bursts and
// pauses drawn from its own stream (pauses in [5, 10), CRandom untouched), the camera leaving
// and coming back, a trap's phases the same whatever the zone does; the cover's radius cap and
// texture turn.
#include <gtest/gtest.h>

#include <cmath>

#include "ObjectsFixture.h"
#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "objects/track/SoundZone.h"
#include "objects/track/Trap.h"

namespace {

// Steps sound zones, traps and map covers by hand inside a small world and reads their fields
// afterwards. SetUp builds the three managers, gives ZONE_LAKE a sound and puts a movable camera
// into the world; Make then creates objects through the managers. A zone's behaviour hangs on the
// camera's distance from it and on the time passed to Run. Two generators are seeded separately,
// the zones' effect stream and the game's own, so a test can tell which of them was drawn from.
class SoundZoneTest : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_ISoundZoneManager, CreateSoundZoneManager, "IGUID_ISoundZoneManager");
        RegisterInterfaceFactory(&g_iSlot_ISoundZoneObject, CreateSoundZoneObj, "IGUID_ISoundZoneObject");
        RegisterInterfaceFactory(&g_iSlot_IMapCoverManager, CreateMapCoverManager, "IGUID_IMapCoverManager");
        RegisterInterfaceFactory(&g_iSlot_IMapCoverObject, CreateMapCoverObj, "IGUID_IMapCoverObject");
        RegisterInterfaceFactory(&g_iSlot_ITrapManager, CreateTrapManager, "IGUID_ITrapManager");
        RegisterInterfaceFactory(&g_iSlot_ITrapObject, CreateTrapObj, "IGUID_ITrapObject");
    }
    void SetUp() override {
        WorldFixture::SetUp();
        SNameID z("SoundZone"), c("Covers"), t("Trap");
        zones = dynamic_cast<CSoundZoneManager*>(
            managers->AddManager(&z, "SoundZone", g_iSlot_ISoundZoneManager, g_iSlot_ISoundZoneObject));
        covers = dynamic_cast<CMapCoverManager*>(
            managers->AddManager(&c, "Covers", g_iSlot_IMapCoverManager, g_iSlot_IMapCoverObject));
        traps = dynamic_cast<CTrapManager*>(managers->AddManager(&t, "Trap", g_iSlot_ITrapManager, g_iSlot_ITrapObject));
        // A null here also means that AddManager returned a manager of another type, since the
        // casts are dynamic. A fatal failure in SetUp keeps the test body from running on null
        // managers.
        ASSERT_TRUE(zones && covers && traps);
        SNameID id("ZONE_LAKE"), mute("ZONE_MUTE");
        zones->AddRecord(id, true);
        zones->AddRecord(mute, true);
        // ZONE_MUTE is left without a sound on purpose; the removal test depends on it.
        zones->GetRecord(id)->Sound = SNameID("SND_A_LAKE");
        camera = new CGameObj();
        world->SetCamera(camera);
        GetEffectRandom(EEffectStream::SoundZone).SetSeed(17);
        GetRandom()->SetSeed(555);
    }
    void TearDown() override {
        WorldFixture::TearDown();
        // The slots are globals that outlive the fixture, so they go back to -1 for the next test.
        g_iSlot_ISoundZoneManager = g_iSlot_ISoundZoneObject = g_iSlot_IMapCoverManager = g_iSlot_IMapCoverObject = -1;
        g_iSlot_ITrapManager = g_iSlot_ITrapObject = -1;
    }
    template <class T>
    T* Make(CObjectManager* m, const char* name, const D3DXVECTOR3& p, float scale = 1.0f, float yaw = 0.0f) {
        D3DXMATRIX s, r, t;
        D3DXMatrixScaling(&s, scale, scale, scale);
        D3DXMatrixRotationZ(&r, yaw);
        D3DXMatrixTranslation(&t, p.x, p.y, p.z);
        // D3DX matrices act on row vectors, so the product scales first, then turns, then moves.
        // The position itself is not scaled: {800, 500, 0} with scale 2 still lands at 800, 500.
        D3DXMatrixMultiply(&s, &s, &r);
        D3DXMatrixMultiply(&s, &s, &t);
        SNameID id(name);
        return dynamic_cast<T*>(m->CreateObject(id, &s._11, nullptr, nullptr));
    }
    CSoundZoneManager* zones = nullptr;
    CMapCoverManager* covers = nullptr;
    CTrapManager* traps = nullptr;
    CGameObj* camera = nullptr;
};

TEST_F(SoundZoneTest, RadiusFloorAndRemovalWithoutASound) {
    auto* small = Make<CSoundZoneObj>(zones, "ZONE_LAKE", {500, 500, 0}, 0.05f);
    auto* big = Make<CSoundZoneObj>(zones, "ZONE_LAKE", {800, 500, 0}, 2.0f);
    auto* mute = Make<CSoundZoneObj>(zones, "ZONE_MUTE", {900, 500, 0});
    ASSERT_TRUE(small && big && mute);
    // The radius is 100 per unit of scale: 0.05 would give 5 and is raised to 10, while 2 gives
    // 200.
    EXPECT_FLOAT_EQ(small->radius, 10.0f);
    EXPECT_FLOAT_EQ(big->radius, 200.0f);
    mute->Run(0.1f);
    // Run lets the zone without a sound go and Pack clears it from the list, which leaves the two
    // lake zones.
    List().Pack();
    EXPECT_EQ(Objects("SoundZone").size(), 2u);
}

TEST_F(SoundZoneTest, BurstsAndPausesFromTheirOwnStream) {
    auto* zone = Make<CSoundZoneObj>(zones, "ZONE_LAKE", {500, 500, 0});
    ASSERT_TRUE(zone);
    camera->SetPosition({500, 520, 0});
    const std::uint32_t game = GetRandom()->GetSeed();
    // A burst starts in the first frame inside; each pause lies in [5, 10) s.
    zone->Run(0.1f);
    EXPECT_TRUE(zone->playing);
    EXPECT_GE(zone->burstTimer, 2.5f);
    EXPECT_LT(zone->burstTimer, 5.0f);
    int pauses = 0;
    bool wasPlaying = true;
    // 2000 steps of 0.05 s make 100 s. A burst and its pause together last under 15 s, so at least
    // five pauses must fall in.
    for (int i = 0; i < 2000; ++i) {
        zone->Run(0.05f);
        // The pause is read in the very frame the burst ends, before later steps count it down.
        if (wasPlaying && !zone->playing) {
            ++pauses;
            EXPECT_GE(zone->pauseTimer, 5.0f);
            EXPECT_LT(zone->pauseTimer, 10.0f);
        }
        wasPlaying = zone->playing;
    }
    EXPECT_GE(pauses, 5);
    EXPECT_EQ(GetRandom()->GetSeed(), game) << "the game's generator is never drawn";
    // Leaving stops the burst; between the radius and 1.414 x the timers keep running.
    zone->Run(0.0f);
    // 130 units from the centre: outside the radius of 100 but within 141.4.
    camera->SetPosition({500, 630, 0});
    zone->pauseTimer = 3.0f;
    zone->playing = false;
    zone->Run(1.0f);
    EXPECT_FLOAT_EQ(zone->pauseTimer, 2.0f);
    EXPECT_FALSE(zone->playing);
    // Back inside before the pause ran out: no burst; after it: one.
    camera->SetPosition({500, 520, 0});
    zone->Run(1.0f);
    EXPECT_FALSE(zone->playing);
    // One second of the pause is left, so this step uses it up. The check waits for one more short
    // step, so it doesn't matter in which of the two the burst starts.
    zone->Run(1.5f);
    zone->Run(0.1f);
    EXPECT_TRUE(zone->playing);
    // Far away, everything resets.
    camera->SetPosition({500, 900, 0});
    // 400 units away is well past 141.4, so the timers are cleared instead of running on.
    zone->Run(0.1f);
    EXPECT_FALSE(zone->playing);
    EXPECT_EQ(zone->pauseTimer, 0.0f);
}

TEST_F(SoundZoneTest, TrapPhasesDoNotDependOnTheZone) {
    SNameID id("TRAP");
    traps->AddRecord(id, true);
    STrapRecord& r = *traps->GetRecord(id);
    r.Gun = SNameID("GUN_SAMPLE");
    r.Random = 0.3f;
    auto run = [&](bool inside) {
        // Both runs start from the same seeds. A zone drawing from the game's generator would
        // shift the later draws in one run only.
        GetRandom()->SetSeed(555);
        GetEffectRandom(EEffectStream::SoundZone).SetSeed(17);
        auto* zone = Make<CSoundZoneObj>(zones, "ZONE_LAKE", {500, 500, 0});
        auto* trap = Make<CTrapObj>(traps, "TRAP", {520, 500, 0});
        camera->SetPosition(inside ? D3DXVECTOR3(500, 510, 0) : D3DXVECTOR3(3000, 3000, 0));
        std::vector<std::pair<int, float>> phases;
        for (int i = 0; i < 400; ++i) {
            // The zone runs ahead of the trap, so a stray draw would already show in the same
            // frame.
            zone->Run(0.05f);
            trap->Run(0.05f);
            phases.emplace_back(trap->state, trap->timer);
        }
        zone->Delete(true);
        trap->Delete(true);
        // The first pair has to be gone before the second run builds its own.
        List().Pack();
        return phases;
    };
    EXPECT_EQ(run(true), run(false));
}

TEST_F(SoundZoneTest, CoverRadiusCapAndTextureTurn) {
    SNameID id("COVER");
    covers->AddRecord(id, true);
    auto* big = Make<CMapCoverObj>(covers, "COVER", {500, 500, 0}, 10.0f);
    auto* turned = Make<CMapCoverObj>(covers, "COVER", {800, 800, 0}, 2.0f, 0.5f);
    ASSERT_TRUE(big && turned);
    // The radius is 20 per unit of scale: 2 gives 40, and 10 would give 200 but is capped at 150.
    EXPECT_FLOAT_EQ(big->radius, 150.0f);
    EXPECT_FLOAT_EQ(turned->radius, 40.0f);
    // The texture's centre stays put; its corner turns by the heading.
    D3DXVECTOR3 centre(0.5f, 0.5f, 1.0f), corner(0.0f, 0.0f, 1.0f), out;
    // A turn by 0.5 about the origin would carry the centre to about (0.20, 0.68) or (0.68, 0.20),
    // so staying put shows that the turn is about the centre.
    D3DXVec3TransformCoord(&out, &centre, &turned->textureMatrix);
    EXPECT_NEAR(out.x, 0.5f, 1e-5f);
    EXPECT_NEAR(out.y, 0.5f, 1e-5f);
    D3DXVec3TransformCoord(&out, &corner, &big->textureMatrix);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);
}

}  // namespace
