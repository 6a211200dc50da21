// Records and managers of the weapons and equipment: gun rates per minute in the table and
// per second in memory, maximum damage (splash, clusters, chains), configurations joined with
// their item rows by exact text and rated, mod families and fitted lists from outside, the
// afterburner's options through the game's options.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EquipmentFixture.h"
#include "engine/MemoryStream.h"
#include "engine/OptionsManager.h"
#include "objects/equipment/MechEqp.h"

namespace {

using namespace sampleequip;

class EquipmentRecords : public objtest::EquipmentFixture {};

TEST_F(EquipmentRecords, GunRatesArePerSecondInMemoryAndPerMinuteInTheTable) {
    SNameID id(kGunDoubleRay);
    SGunRecord* r = guns->GetGun(id);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->RateOfFire, 10.0f);
    EXPECT_TRUE(r->initialised);
    // Colour 0x80FF0000: red, alpha 128.
    EXPECT_FLOAT_EQ(r->aColor[0], 1.0f);
    EXPECT_FLOAT_EQ(r->aColor[1], 0.0f);
    EXPECT_FLOAT_EQ(r->aColor[3], 128.0f / 255.0f);
    // Saved and read again: still 10 per second, so the table holds 600.
    ASSERT_TRUE(guns->SaveRecord(id));
    EXPECT_FLOAT_EQ(r->RateOfFire, 10.0f);
    CGunManager again;
    ASSERT_TRUE(again.Init(SNameID("Guns")));
    EXPECT_NEAR(again.GetGun(id)->RateOfFire, 10.0f, 1e-5f);
    // GetParam takes the index as it stands.
    SGunRecord out;
    out.Damage = -1;
    guns->GetParam(SNameID(), out);
    EXPECT_EQ(out.Damage, -1.0f);
    guns->GetParam(id, out);
    EXPECT_EQ(out.Damage, 20.0f);
}

TEST_F(EquipmentRecords, MaximumDamageTakesSplashAndClusters) {
    struct Case {
        const char* gun;
        float withSplash, without;
    } const cases[] = {
        {kGunDoubleRay, 70, 20},  // ray 20, blast 50
        {kGunBolt, 15, 15},       // the bolt missile
        {kGunRocketLauncher, 70, 40},  // homing rocket 40, its blast 30
        {kGunBombLauncher, 30, 0},     // a timed bomb is all blast
    };
    for (const Case& c : cases) {
        SNameID id(c.gun);
        guns->FindID(id);
        D3DXVECTOR3 parts;
        EXPECT_FLOAT_EQ(guns->GetMaxDamage(id, parts, true), c.withSplash) << c.gun;
        EXPECT_FLOAT_EQ(guns->GetMaxDamage(id, parts, false), c.without) << c.gun;
    }
    // A cluster of 5 splinters of 12: the sub-missile part is 60 even before any split.
    SNameID cluster(kMslCluster);
    Missiles()->FindID(cluster);
    D3DXVECTOR3 parts;
    EXPECT_FLOAT_EQ(Missiles()->GetMaxDamage(parts, cluster, true), 60.0f);
    EXPECT_FLOAT_EQ(parts.z, 60.0f);
    SNameID none;
    parts = D3DXVECTOR3(7, 7, 7);
    EXPECT_EQ(Missiles()->GetMaxDamage(parts, none, true), 0.0f);
    EXPECT_EQ(parts.x, 7.0f);
}

TEST_F(EquipmentRecords, ASubMissileChainBackToItselfAddsNothingAndNumStateIsCapped) {
    CMissileManager* m = Missiles();
    SNameID a(kMslCluster), b(kMslSplinter);
    SMissileRecord* ra = m->GetRecord(a);
    SMissileRecord* rb = m->GetRecord(b);
    rb->SubMissile = SNameID(kMslCluster);  // splinters split into clusters again
    rb->NumState = 1000;
    D3DXVECTOR3 parts;
    const float total = m->GetMaxDamage(parts, a, true);
    EXPECT_TRUE(std::isfinite(total));
    // The splinter's own chain back to the cluster adds 0: 12 + 50 x 0; the cluster takes 5 of them.
    EXPECT_FLOAT_EQ(total, 60.0f);
    EXPECT_EQ(ra->NumState, 5);
    EXPECT_EQ(SubMissileCount(1000), 50);
    EXPECT_EQ(SubMissileCount(-3), 0);
}

TEST_F(EquipmentRecords, ConfigurationsJoinTheirItemRowsByExactText) {
    struct Case {
        const char* config;
        std::vector<const char*> items;
        int missileKinds;
    } const cases[] = {
        {kCfgScout, {"EQP_REPAIR_BOT", "EQP_BOOSTER", "EQP_ACCUMULATOR"}, 2},
        {kCfgRacer, {"EQP_MOBILIZER"}, 1},  // the row "cfg_racer" differs in case: not attached
        {kCfgGunship, {"EQP_EXTRA_ARMOR", "EQP_FUEL_EXPANDER"}, 2},
    };
    for (const Case& c : cases) {
        SNameID id(c.config);
        const SMechEqp* r = configs->GetConfig(id);
        ASSERT_TRUE(r) << c.config;
        ASSERT_EQ(r->equipmentCount, static_cast<int>(c.items.size())) << c.config;
        for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_STREQ(r->equipment[i].szID, c.items[i]);
        EXPECT_EQ(r->missileKinds, c.missileKinds) << c.config;
    }
}

TEST_F(EquipmentRecords, RatingsFollowTheHandlingValuesAndTheMaximaAreShared) {
    SNameID scoutId(kCfgScout), gunshipId(kCfgGunship);
    const SMechEqp* scout = configs->GetConfig(scoutId);
    const SMechEqp* gunship = configs->GetConfig(gunshipId);
    // Speed A = E / W x 120000; top speed the root of k v^2 + v = A / R.
    const double A = 1.0 / 1800.0 * 120000.0, k = 1.0 / 800.0001;
    EXPECT_NEAR(scout->ratings[kRateSpeed], A, 1e-3);
    EXPECT_NEAR(scout->ratings[kRateTopSpeed], (std::sqrt(4 * k * A / 0.0718 + 1) - 1) / (2 * k), 0.05);
    // The glider choice's top-speed bar counts from 500: every choosable configuration sits
    // above it, and they differ by more than a bar segment's share.
    float last = 0.0f;
    for (const char* c : {kCfgGunship, kCfgScout, kCfgRacer}) {
        SNameID id(c);
        const float v = configs->GetConfig(id)->ratings[kRateTopSpeed];
        EXPECT_GT(v, 500.0f) << c;
        EXPECT_GT(v, last + 20.0f) << c;
        last = v;
    }
    // Shield: scout Strength 100 + shield Value1 100.
    EXPECT_FLOAT_EQ(scout->ratings[kRateShield], 200.0f);
    // Handling: the scout's ResSide 15, Rotate 99 and BrakeMult 1 past the scale's floors.
    EXPECT_NEAR(scout->ratings[kRateHandling], 14 * 0.2857143 * 0.3 + 69 * 0.02 * 0.4 + 0.5 * 0.5 * 0.2, 1e-5);
    // Firepower: 70 x 10 shots per second for the double ray gun alone.
    EXPECT_FLOAT_EQ(scout->ratings[kRateFirepower], 700.0f);
    // The gunship is sold on its guns: its firepower bar is the full one, and the light gliders'
    // stand clearly shorter (the beam had dealt 2 a hit, a tenth of the scout's bar).
    EXPECT_FLOAT_EQ(gunship->ratings[kRateFirepower], gunship->maxima[kRateFirepower]);
    EXPECT_LT(scout->ratings[kRateFirepower], 0.75f * gunship->ratings[kRateFirepower]);
    for (int i = 0; i < kRateCount; ++i) {
        float best = 0;
        for (const char* c : {kCfgScout, kCfgRacer, kCfgGunship, kCfgStartup, kCfgHunter, kCfgSprinter, kCfgBruiser,
                              kCfgStalker, kCfgViper, kCfgManta}) {
            SNameID id(c);
            best = std::max(best, configs->GetConfig(id)->ratings[i]);
        }
        EXPECT_EQ(scout->maxima[i], best) << i;
        EXPECT_EQ(gunship->maxima[i], best) << i;
    }
}

TEST_F(EquipmentRecords, SavingAShorterListLeavesExactlyItsRows) {
    SNameID id(kCfgScout);
    SMechEqp* r = configs->GetConfig(id);
    r->equipmentCount = 2;
    ASSERT_TRUE(configs->SaveRecord(id));
    CMechConfigManager again;
    g_EquipmentLinks.pConfigs = &again;
    ASSERT_TRUE(again.Init(SNameID("Configs")));
    EXPECT_EQ(again.GetConfig(id)->equipmentCount, 2);
    int rows = 0;
    for (int i = 0; i < again.Rows().GetCount(); ++i)
        if (std::string(again.Rows().GetRow(i)->CFG) == kCfgScout) {
            ++rows;
            EXPECT_TRUE(std::string(again.Rows().GetItem(i).id.szID) == "CFG_SCOUT_E0" ||
                        std::string(again.Rows().GetItem(i).id.szID) == "CFG_SCOUT_E1");
        }
    EXPECT_EQ(rows, 2);
    g_EquipmentLinks.pConfigs = configs;
}

TEST_F(EquipmentRecords, AConfigurationRecordStreamsToTheByte) {
    SMechEqp r;
    r.Rating = 7;
    r.ids[SMechEqp::kGlider] = MakeNameID("GL_X");
    r.equipmentCount = 3;
    r.missileKinds = 2;
    r.missiles[0] = {MakeNameID("M1"), 4};
    r.missiles[1] = {MakeNameID("M2"), 2};
    CMemoryStream s;
    SMechEqp::SaveToStream(s, r);
    EXPECT_EQ(s.GetPosition(), 4 + 324 + 4 + 108 + 4 + 80);
    s.RewindForRead();
    SMechEqp back;
    ASSERT_TRUE(SMechEqp::LoadFromStream(s, back));
    EXPECT_EQ(back.Rating, 7);
    EXPECT_EQ(back.missiles[1].count, 2);
    EXPECT_STREQ(back.ids[0].szID, "GL_X");
    // Counts beyond capacity or beyond the bytes left: refused, the record unchanged.
    for (std::int32_t bad : {26, -1, 4}) {
        CMemoryStream d;
        d.WriteValue(std::int32_t{1});
        for (int i = 0; i < 9; ++i) d.WriteValue(SNameID());
        d.WriteValue(bad);
        d.RewindForRead();
        SMechEqp keep = back;
        EXPECT_FALSE(SMechEqp::LoadFromStream(d, keep)) << bad;
        EXPECT_EQ(keep.Rating, 7);
    }
}

TEST_F(EquipmentRecords, AModFamilyIsCompleteAtExactlyFive) {
    CModPacks p;
    bool complete = true;
    p.GetControlValue(2, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(p.GetPhysValue(2), 0.0f);
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(p.AddMod(MakeNameID(("MOD_TURBO_" + std::to_string(i)).c_str())));
    EXPECT_FALSE(p.AddMod(MakeNameID("MOD_TURBO_3")));  // fitted once
    p.GetControlValue(2, complete);
    EXPECT_TRUE(complete);
    EXPECT_NEAR(p.GetPhysValue(2), 0.25f, 1e-6f);
    // A sixth of the family: no longer exactly five.
    SNameID sixth("MOD_TURBO_6");
    ASSERT_TRUE(mods->AddRecord(sixth, true));
    mods->GetMod(sixth)->Type = 2;
    p.AddMod(sixth);
    p.GetControlValue(2, complete);
    EXPECT_FALSE(complete);
}

TEST_F(EquipmentRecords, FittedListsFromOutsideAreChecked) {
    CModPacks p;
    p.AddMod(MakeNameID("MOD_GRIP_1"));
    p.AddMod(MakeNameID("MOD_TURBO_1"));
    CMemoryStream s;
    p.SaveToStream(s);
    EXPECT_EQ(s.GetPosition(), 4 + 2 * 36);
    s.RewindForRead();
    CModPacks back;
    ASSERT_TRUE(back.LoadFromStream(s));
    EXPECT_EQ(back.count, 2);
    EXPECT_STREQ(back.ids[1].szID, "MOD_TURBO_1");
    // Counts outside 0..20, or ids beyond the bytes left: refused and the list kept.
    for (std::int32_t bad : {21, -1, 3}) {
        CMemoryStream d;
        d.WriteValue(bad);
        for (int i = 0; i < 2; ++i) d.WriteValue(MakeNameID("MOD_GRIP_1"));
        d.RewindForRead();
        EXPECT_FALSE(back.LoadFromStream(d)) << bad;
        EXPECT_EQ(back.count, 2);
    }
    // A full list refuses a further mod.
    CModPacks full;
    for (int i = 0; i < CModPacks::kMaxMods; ++i) {
        std::string name = "M";
        name += std::to_string(i);
        EXPECT_TRUE(full.AddMod(MakeNameID(name.c_str())));
    }
    EXPECT_FALSE(full.AddMod(MakeNameID("ONE_MORE")));
    EXPECT_EQ(full.count, CModPacks::kMaxMods);
    EXPECT_NE(ErrorLog().find("list full"), std::string::npos);
}

TEST_F(EquipmentRecords, ModValuesKeepEveryFactorAtLeastOneTenth) {
    SNameID bad("MOD_BAD"), minus("MOD_MINUS");
    ASSERT_TRUE(mods->AddRecord(bad, true) && mods->AddRecord(minus, true));
    mods->GetMod(bad)->SubType = 4;
    mods->GetMod(bad)->Value = std::numeric_limits<float>::quiet_NaN();
    mods->GetMod(minus)->SubType = 4;
    mods->GetMod(minus)->Value = -3.0f;
    CModPacks p;
    p.AddMod(bad);
    p.AddMod(minus);
    const float v = p.GetPhysValue(4);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(1.0f + v, kMinModFactor, 1e-6f);
}

TEST_F(EquipmentRecords, ForsageOptionsMissingOrZeroTakeTheDefaults) {
    struct Case {
        int time, restore, expectTime, expectRestore;
    } const cases[] = {{6, 200, 6, 200}, {-1, 0, kDefaultForsageTime, kDefaultForsageTimeRestore}, {3, -1, 3, 200}};
    for (const Case& c : cases) {
        SetForsageOptions(c.time, c.restore);
        EXPECT_EQ(g_EquipmentLinks.iForsageTime, c.expectTime);
        EXPECT_EQ(g_EquipmentLinks.iForsageTimeRestore, c.expectRestore);
    }
    EXPECT_NE(ErrorLog().find("ForsageTimeRestore 0 refused"), std::string::npos);
}

TEST_F(EquipmentRecords, ForsageOptionsComeThroughTheGamesOptions) {
    SetForsageOptions(6, 200);
    const std::filesystem::path ini = base.Path() / "forsage.ini";
    OptionsManager options;
    options.SetIniPath(platform::ToWinPath(ini.string()).c_str());
    g_EquipmentLinks.pOptions = &options;
    struct Case {
        const char* text;
        int time, restore;
        float capacity;  // reactors of 10 and 5: 15 x restore x 0.001 + 1
    } const cases[] = {{"[CONFIG]\nForsageTime=3\nForsageTimeRestore=400\n", 3, 400, 7.0f},
                       {"[CONFIG]\nForsageTime=0\n", kDefaultForsageTime, kDefaultForsageTimeRestore, 4.0f}};
    for (const Case& c : cases) {
        testsupport::WriteFile(ini, c.text);
        options.ForgetValues();
        EXPECT_EQ(ForsageTime(), c.time) << c.text;
        EXPECT_EQ(ForsageTimeRestore(), c.restore) << c.text;
        CMechEqp q;
        q.reactor.value1 = 10;
        q.reactor2.value1 = 5;
        EXPECT_FLOAT_EQ(q.GetEnergy(2), c.capacity) << c.text;
    }
    // A refused value is logged once, not at every use.
    const std::string log = ErrorLog();
    const auto first = log.find("ForsageTime 0 refused");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("ForsageTime 0 refused", first + 1), std::string::npos);
    g_EquipmentLinks.pOptions = nullptr;
}

}  // namespace

namespace {

// The sample mounted guns carry a cockpit mount that the glider reads from the table: ahead of
// the eye beyond the camera's near plane (2 units), where the mount base alone (1.6 ahead) put
// them, so the cockpit view cut them away.
TEST_F(EquipmentRecords, SampleGunsStandAheadOfTheCockpitsNearPlane) {
    for (const char* name : {kGunDoubleRay, kGunBolt, kGunFan, kGunCharge, kGunBeam}) {
        SNameID id(name);
        const SGunRecord* r = guns->GetGun(id);
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(std::fabs(r->Inside_Mul), 1.0f) << name;
        EXPECT_GT(r->Inside_Y * 4.0f + 1.6f, 2.0f) << name;
        EXPECT_LT(r->Inside_Z * 4.0f, 0.0f) << name << ": below the eye";
    }
}

}  // namespace
