// FillInfo from a world of fixture gliders: course angles walk the road's next sectors, every
// mech gets an entry (a tenth racer too), values come from the gliders and their mechs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "objects/Glider.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechEqp.h"
#include "presentation/Cockpit.h"
#include "presentation/CockpitRecorder.h"
#include "resources/TextureManager.h"
#include "scene/RenderCamera.h"
#include "track/RoadEngine2.h"

namespace {

// Sector 0 runs 1000 units north from the origin, sector 1 then 1000 units east.
void BuildRoad(CRoadEngine2& road) {
    const int a = road.CreateNewSector(D3DXVECTOR3(0, 0, 0));
    road.AddPointInSector(D3DXVECTOR3(0, 500, 0), a);
    road.AddPointInSector(D3DXVECTOR3(0, 1000, 0), a);
    const int b = road.CreateNewSector(D3DXVECTOR3(0, 1000, 0));
    road.AddPointInSector(D3DXVECTOR3(500, 1000, 0), b);
    road.AddPointInSector(D3DXVECTOR3(1000, 1000, 0), b);
    road.SetLinkNextSector(a, b);
    road.SetStartSector(a);
    road.InitRoadData();
}

void Place(CGliderObj& g, const D3DXVECTOR3& pos, float headingRadians) {
    // Rows: right, forward, up; heading 0 looks north (+y).
    const float c = std::cos(headingRadians), s = std::sin(headingRadians);
    D3DXMatrixIdentity(&g.transform.matrix);
    g.transform.matrix._11 = c, g.transform.matrix._12 = -s;
    g.transform.matrix._21 = s, g.transform.matrix._22 = c;
    g.transform.matrix._41 = pos.x, g.transform.matrix._42 = pos.y, g.transform.matrix._43 = pos.z;
    g.transform.position = pos;
}

class CockpitInfo : public ::testing::Test {
protected:
    void SetUp() override {
        BuildRoad(road);
        savedRoad = g_WorldLinks.pRoadEngine;
        g_WorldLinks.pRoadEngine = &road;
        cp.SetWorld(&world);
        world.m_iLapCount = 4;
        for (int i = 0; i < 10; ++i) {
            // The world's own player mech is the first entry.
            CMech* m = i == 0 ? world.GetPlayerMech() : new CMech();
            m->CreateMechEqp();
            m->name = SNameID(("PILOT" + std::to_string(i)).c_str());
            m->lives = 3 - (i % 3);
            auto g = std::make_unique<CGliderObj>();
            g->SetMech(m);
            m->GetMechEqp()->glider = g.get();
            g->SetPlace(i + 1);
            g->laps = i % 2;
            g->roadDistance = 0.25f;
            if (i > 0) world.GetMechs().push_back(m);
            gliders.push_back(std::move(g));
        }
        world.SetPlayerGlider(gliders[0].get());
    }
    void TearDown() override {
        g_WorldLinks.pRoadEngine = savedRoad;
        world.SetPlayerGlider(nullptr);
        gliders.clear();  // unhooking themselves from their equipment while it is alive
    }
    CRoadEngine2 road;
    IRoadEngine* savedRoad = nullptr;
    std::vector<std::unique_ptr<CGliderObj>> gliders;
    CWorld world;
    CCockpit cp;
};

}  // namespace

TEST_F(CockpitInfo, CourseAnglesWalkIntoTheNextSector) {
    const float kPi = static_cast<float>(M_PI);
    // The road's own points the walk must reach: 1300 and 500 ahead, sector by sector.
    const float len0 = road.GetLengthSector(0), len1 = road.GetLengthSector(1);
    auto at = [&](int sector, float d) {
        D3DXVECTOR3 p;
        road.GetCoordFromPosition(p, d / (sector ? len1 : len0), sector, false);
        return p;
    };
    auto angle = [](const D3DXVECTOR3& from, const D3DXVECTOR3& to, float heading) {
        // Positive to the left of the heading, 0 straight ahead.
        const float bearing = std::atan2(-(to.x - from.x), to.y - from.y);
        return std::remainder(bearing - heading, 2.0f * static_cast<float>(M_PI));
    };
    const D3DXVECTOR3 start(0, 0, 0), mid = at(0, 0.5f * len0);
    struct {
        D3DXVECTOR3 pos;
        float heading, offset;
        float far, near;
    } cases[] = {
        // 1300 ahead lies in the east sector.
        {start, 0.0f, 0.0f, angle(start, at(1, 1300.0f - len0), 0.0f), angle(start, at(0, 500.0f), 0.0f)},
        // Turned around: the road lies behind (an exact reverse is pi).
        {start, kPi, 0.0f, angle(start, at(1, 1300.0f - len0), kPi), kPi},
        {mid, 0.0f, 0.5f, angle(mid, at(1, 0.5f * len0 + 1300.0f - len0), 0.0f),
         angle(mid, at(1, 0.5f * len0 + 500.0f - len0), 0.0f)},
    };
    ASSERT_LT(len0, 1300.0f);
    for (const auto& c : cases) {
        CGliderObj& g = *gliders[0];
        Place(g, c.pos, c.heading);
        g.SetSegment(0);
        g.roadOffset = c.offset;
        ASSERT_TRUE(cp.FillInfo());
        const float wrapFar = std::remainder(cp.info.farAngle - c.far, 2.0f * kPi);
        EXPECT_NEAR(wrapFar, 0.0f, 0.02f) << c.pos.y << " " << c.heading << ": " << cp.info.farAngle;
        EXPECT_NEAR(std::remainder(cp.info.nearAngle - c.near, 2.0f * kPi), 0.0f, 0.02f) << cp.info.nearAngle;
        EXPECT_TRUE(std::isfinite(cp.info.farAngle));
    }
}

TEST_F(CockpitInfo, EveryMechGetsAnEntryAndTheRaceValuesComeThrough) {
    Place(*gliders[0], D3DXVECTOR3(0, 0, 0), 0.0f);
    world.m_fWorldTime = 12.5f;
    world.GetMechs()[3]->finished = true;
    world.GetMechs()[3]->raceTime = 95.0f;
    ASSERT_TRUE(cp.FillInfo());
    EXPECT_EQ(cp.info.racerCount, 10);
    ASSERT_GE(cp.info.racers.size(), 10u) << "a tenth racer overflowed the entries";
    EXPECT_EQ(cp.info.laps, 4);
    EXPECT_EQ(cp.info.place, 1);
    EXPECT_FLOAT_EQ(cp.info.raceTime, 12.5f);
    const float length = road.GetLength();
    for (int i = 0; i < 10; ++i) {
        const SCockpitRacer& r = cp.info.racers[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.place, i + 1);
        EXPECT_EQ(r.isPlayer, i == 0);
        EXPECT_EQ(r.lives, 3 - (i % 3));
        const float progress = i == 3 ? 95.0f : (static_cast<float>(i % 2 + 1) + 0.25f - 1.0f) / 500.0f * length;
        EXPECT_FLOAT_EQ(r.progress, progress) << i;
    }
    EXPECT_STREQ(cp.info.racers[9].name.GetBuffer(), "PILOT9");
    EXPECT_FLOAT_EQ(cp.info.ownProgress, 0.25f / 500.0f * length);
    // Without a player glider the info is left as it was.
    world.SetPlayerGlider(nullptr);
    cp.info.place = 77;
    EXPECT_FALSE(cp.FillInfo());
    EXPECT_EQ(cp.info.place, 77);
}

TEST_F(CockpitInfo, MarkersForTheThreeNearestInViewOnly) {
    // An identity view-projection: w is the position's z, in view when |x|, |y| <= 1.02 w.
    const D3DXMATRIX saved = g_RenderCamera.matViewProj;
    D3DXMatrixIdentity(&g_RenderCamera.matViewProj);
    auto* rec = new RecordingGraphic();
    cp.SetGraphic(rec);
    Place(*gliders[0], D3DXVECTOR3(0, 0, 0), 0.0f);
    const D3DXVECTOR3 spots[9] = {
        {0, 0, 10},      // 1: nearest in view
        {0, 0, -5},      // 2: nearer, but behind the camera
        {5, 0, 20},      // 3: second
        {10.3f, 0, 10},  // 4: beyond 1.02 w
        {-1, 1, 30},     // 5: third
        {0, 0, 40},      // 6: a fourth never gets one
        {0, 0, -50}, {0, 0, -60}, {0, 0, -70},
    };
    for (int i = 1; i < 10; ++i) Place(*gliders[static_cast<std::size_t>(i)], spots[i - 1], 0.0f);
    cp.DrawRacingTarget();
    std::vector<std::pair<std::string, unsigned>> names;
    for (const SCall& c : rec->Texts()) names.emplace_back(c.text, c.colour >> 24);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], std::make_pair(std::string("PILOT1"), 128u));
    EXPECT_EQ(names[1], std::make_pair(std::string("PILOT3"), static_cast<unsigned>(0.66f * 128)));
    EXPECT_EQ(names[2], std::make_pair(std::string("PILOT5"), static_cast<unsigned>(0.33f * 128)));
    // The nearest's name: centred at sx = (x/w + 1) W/2 with its top 100 above sy.
    EXPECT_EQ(rec->Texts()[0].rect.left, 512 - 30);
    EXPECT_EQ(rec->Texts()[0].rect.top, 384 - 100);
    // The nearest switches on its invisibility shield: no marker for it, and the others keep
    // their places among the three.
    CMechEqp* nearest = world.GetMechs()[1]->GetMechEqp();
    ASSERT_NE(nearest, nullptr);
    nearest->devices[kDevInvisibilityShield].on = true;
    rec->calls.clear();
    cp.DrawRacingTarget();
    names.clear();
    for (const SCall& c : rec->Texts()) names.emplace_back(c.text, c.colour >> 24);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], std::make_pair(std::string("PILOT3"), static_cast<unsigned>(0.66f * 128)));
    EXPECT_EQ(names[1], std::make_pair(std::string("PILOT5"), static_cast<unsigned>(0.33f * 128)));
    nearest->devices[kDevInvisibilityShield].on = false;
    g_RenderCamera.matViewProj = saved;
}

// Gliders one behind the other on the screen: the nearest's name stays in its place, the
// farther ones' names step up above it instead of covering it.
TEST_F(CockpitInfo, NamesOfGlidersInLineDoNotCoverEachOther) {
    const D3DXMATRIX saved = g_RenderCamera.matViewProj;
    D3DXMatrixIdentity(&g_RenderCamera.matViewProj);
    auto* rec = new RecordingGraphic();
    cp.SetGraphic(rec);
    Place(*gliders[0], D3DXVECTOR3(0, 0, 0), 0.0f);
    const D3DXVECTOR3 spots[3] = {{0, 0, 10}, {0, 0, 12}, {0.1f, 0, 14}};
    for (int i = 1; i < 10; ++i)
        Place(*gliders[static_cast<std::size_t>(i)], i <= 3 ? spots[i - 1] : D3DXVECTOR3(0, 0, -10.0f * i), 0.0f);
    cp.DrawRacingTarget();
    const auto texts = rec->Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].rect.top, 384 - 100);
    for (std::size_t a = 0; a < texts.size(); ++a)
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            // The recorder notes where a text starts; its box is the text's width by the font's height.
            auto box = [&](const SCall& c) {
                return RECT{c.rect.left, c.rect.top, c.rect.left + rec->TextWidth(c.text.c_str()), c.rect.top + rec->TextHeight()};
            };
            const RECT p = box(texts[a]), q = box(texts[b]);
            const bool apart = p.right <= q.left || q.right <= p.left || p.bottom <= q.top || q.bottom <= p.top;
            EXPECT_TRUE(apart) << texts[a].text << " " << p.top << "-" << p.bottom << " / " << texts[b].text << " " << q.top
                               << "-" << q.bottom;
        }
    g_RenderCamera.matViewProj = saved;
}

TEST_F(CockpitInfo, NothingDrawnOutsideARaceOrWhileTheTexturesLoad) {
    auto* rec = new RecordingGraphic();
    cp.SetGraphic(rec);
    cp.AddMessage(SNameID("M"), 3.0f, SNameID("S"));
    cp.info.place = 77;
    // No texture manager: the atlas and mask are not there, so not even the messages show.
    CTextureManager* saved = g_pTextureManager;
    g_pTextureManager = nullptr;
    cp.DrawKokpit();
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_EQ(cp.info.place, 77);
    world.SetPlayerGlider(nullptr);  // outside a race
    cp.DrawKokpit();
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_EQ(cp.info.place, 77);
    g_pTextureManager = saved;
}

TEST_F(CockpitInfo, ObjectInfoListsNineCountsInCodePage1251) {
    auto* rec = new RecordingGraphic();
    cp.SetGraphic(rec);
    cp.DrawObjectInfo();
    ASSERT_EQ(rec->Texts().size(), 1u);
    const SCall c = rec->Texts()[0];
    EXPECT_EQ(c.rect.left, 20);
    EXPECT_EQ(c.rect.top, 200);
    EXPECT_EQ(c.colour, 0xFFF8F8FFu);
    EXPECT_EQ(c.text.substr(0, 22), "\xCA\xEE\xEB-\xE2\xEE \xED\xE5\xE1\xEE\xE6\xE8\xF2\xE5\xEB\xE5\xE9: 0\n");
    EXPECT_EQ(std::count(c.text.begin(), c.text.end(), '\n'), 8);
}

TEST_F(CockpitInfo, TargetFrameNeverShrinksBelowFiftyFourPixels) {
    const D3DXMATRIX saved = g_RenderCamera.matViewProj;
    const D3DXVECTOR3 savedRight = g_RenderCamera.right, savedUp = g_RenderCamera.up;
    D3DXMatrixIdentity(&g_RenderCamera.matViewProj);
    g_RenderCamera.right = D3DXVECTOR3(1, 0, 0);
    g_RenderCamera.up = D3DXVECTOR3(0, 1, 0);
    auto* rec = new RecordingGraphic();
    cp.SetGraphic(rec);
    gliders[1]->radius = 1.0f;
    struct {
        float distance, radius;
        int half, halfY;
    } cases[] = {{1000.0f, 1.0f, 27, 27}, {10.0f, 1.0f, 51, 38}};  // far: the minimum; near: r / z x W/2, H/2
    for (const auto& c : cases) {
        Place(*gliders[1], D3DXVECTOR3(0, 0, c.distance), 0.0f);
        gliders[1]->radius = c.radius;
        gliders[0]->target = gliders[1].get();
        cp.SetFrameTime(100.0f);  // settled
        cp.DrawRacingCursor();
        rec->calls.clear();
        cp.DrawRacingCursor();
        ASSERT_EQ(rec->calls.size(), 4u);
        EXPECT_EQ(rec->calls[0].rect.left, 512 - c.half) << c.distance;
        EXPECT_EQ(rec->calls[2].rect.left, 512 + c.half) << c.distance;
        EXPECT_EQ(rec->calls[0].rect.top, 384 - c.halfY) << c.distance;
    }
    gliders[0]->target = nullptr;
    g_RenderCamera.matViewProj = saved;
    g_RenderCamera.right = savedRight;
    g_RenderCamera.up = savedUp;
}

// The weapon panel counts what each slot holds loaded (the integer part of its charge), not the
// spare ammunition list: a launcher's count goes down with each rocket it fires.
TEST_F(CockpitInfo, WeaponSlotsCountWhatTheyHoldLoaded) {
    Place(*gliders[0], D3DXVECTOR3(0, 0, 0), 0.0f);
    CMechEqp* e = world.GetPlayerMech()->GetMechEqp();
    SGunRecord armed{}, bolts{}, launcher{};
    armed.TypeArms = true;
    bolts.Type = 1;
    launcher.Type = 3;
    e->ammo[0] = SAmmo{SNameID("MSL_SPARE"), 9};
    e->ammoCount = 1;
    struct {
        CGun* gun;
        SGunRecord* record;
        float charge;
        int slot, count;
    } const cases[] = {
        {&e->gun1, &armed, 7.6f, 0, 7},      {&e->gun2, &bolts, 12.0f, 1, 12},
        {&e->launcher1, &launcher, 5.0f, 2, 5}, {&e->launcher1, &launcher, 4.0f, 2, 4},
        {&e->launcher2, &launcher, 3.0f, 3, 3}, {&e->launcher2, &launcher, 0.0f, 3, 0},
    };
    for (const auto& c : cases) {
        c.gun->record = c.record;
        c.gun->assigned = true;
        c.gun->projectileId = SNameID("MSL_SPARE");
        c.gun->charge = c.charge;
        ASSERT_TRUE(cp.FillInfo());
        EXPECT_EQ(cp.info.weapons[c.slot].count, c.count) << "slot " << c.slot << " charge " << c.charge;
    }
    for (CGun* g : {&e->gun1, &e->gun2, &e->launcher1, &e->launcher2}) g->record = nullptr, g->assigned = false;
}
