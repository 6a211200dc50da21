// The mech's equipment and the mech: devices, capacities, damage through the shield, power,
// the file and net forms to the byte (damaged forms refused), kills and the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "EquipmentFixture.h"
#include "engine/MemoryStream.h"
#include "objects/Mech.h"
#include "objects/WorldSlots.h"
#include "objects/track/Bonus.h"

namespace {

using namespace sampleequip;

class MechEqpTest : public objtest::EquipmentFixture {
protected:
    void Item(CEquipment& e, float v1, float v2, float power) {
        e.id = MakeNameID("EQP_X");
        e.value1 = v1;
        e.value2 = v2;
        e.power = power;
    }
    void AddItem(CMechEqp& q, const char* id) { q.items[q.itemCount++] = new CEquipment(MakeNameID(id)); }
};

TEST_F(MechEqpTest, TheShieldTakesKindsFourAndNineOnly) {
    struct Case {
        int kind;
        bool whole;
        float shield, hull;
    } const cases[] = {{4, false, 30, 50}, {1, false, 0, 80}, {9, true, 50, 30}, {10, false, 0, 80}};
    for (const Case& c : cases) {
        CMechEqp q;
        Item(q.shield, 100, 30, 0);
        q.shieldEnergy = 50;
        float hull = -1, shield = -1;
        q.Damage(SEqpDamage{80, c.whole, c.kind}, &hull, &shield);
        EXPECT_EQ(shield, c.shield) << c.kind;
        EXPECT_EQ(hull, c.hull) << c.kind;
    }
}

TEST_F(MechEqpTest, EnergyCapacityIsClampedOnEveryCall) {
    SetForsageOptions(6, 200);
    CMechEqp q;
    q.reactor.value1 = 10;
    q.reactor2.value1 = 5;
    EXPECT_FLOAT_EQ(q.GetEnergy(2), 4.0f);
    AddItem(q, "EQP_MOBILIZER");
    AddItem(q, "EQP_ACCUMULATOR");
    q.UpdateDevices();
    EXPECT_FLOAT_EQ(q.GetEnergy(2), 10.0f);
    q.energy = 5;
    EXPECT_FLOAT_EQ(q.GetEnergy(0), 0.5f);
    q.energy = 50;  // any call lowers it to the maximum
    EXPECT_FLOAT_EQ(q.GetEnergy(1), 10.0f);
    EXPECT_FLOAT_EQ(q.energy, 10.0f);
}

TEST_F(MechEqpTest, PowerAndDevicesFollowTheirNames) {
    CMechEqp q;
    q.engine.power = 2;
    q.engine2.power = 1;
    EXPECT_FLOAT_EQ(q.GetPowerConsumed(3), 18.0f);
    AddItem(q, "EQP_FUEL_EXPANDER");
    AddItem(q, "EQP_BOOSTER");
    AddItem(q, "EQP_BOOSTER");
    AddItem(q, "eqp_booster");  // names are exact
    q.UpdateDevices();
    // The expander is on and its own power counts (0.1 from the table).
    EXPECT_NEAR(q.GetPowerConsumed(3), 14.4f + 0.1f, 1e-5f);
    EXPECT_EQ(q.devices[kDevBooster].item, 3);  // the later duplicate wins
    EXPECT_FALSE(q.devices[kDevBooster].on);    // switchable: off
    EXPECT_FALSE(q.items[1]->active);
    EXPECT_FALSE(q.items[2]->active);
    EXPECT_EQ(q.devices[kDevFuelExpander].item, 1);
    EXPECT_TRUE(q.devices[kDevFuelExpander].on);
}

TEST_F(MechEqpTest, AConfigurationBuildsTheEquipment) {
    CMechEqp q;
    q.InitConfig(MakeNameID(kCfgScout), true);
    EXPECT_STREQ(q.reactor.id.szID, "EQP_REACTOR_S");
    EXPECT_STREQ(q.gun1.gunId.szID, kGunDoubleRay);
    EXPECT_EQ(q.itemCount, 3);
    EXPECT_EQ(q.ammoCount, 2);
    EXPECT_FLOAT_EQ(q.hullLeft, 100.0f);
    // Upgrade level 0 fits the first shield generator (Value1 60).
    EXPECT_STREQ(q.shield.id.szID, "EQP_SHIELD_GENERATOR1");
    EXPECT_FLOAT_EQ(q.shieldEnergy, 60.0f);
    EXPECT_STREQ(q.launcher1.gunId.szID, kGunRocketLauncher);
    // Loaded: the homing rockets go to the first launcher, the mine to the second.
    q.UpdateAmmo(true, false);
    EXPECT_EQ(q.launcher1.charge, 4.0f);
    EXPECT_EQ(q.launcher2.charge, 2.0f);
    EXPECT_EQ(q.ammoCount, 0);
    q.UpdateAmmo(false, false);
    EXPECT_EQ(q.ammoCount, 2);
}

// A configuration's devices act as soon as it is set: the device table is filled by InitConfig
// and the hull, energy and power it starts with are the raised ones.
TEST_F(MechEqpTest, AConfigurationsDevicesActFromTheStart) {
    struct SCase {
        const char* config;
        int device;
        int value;  // 0 hull, 1 energy, 2 power consumed
        float factor;
    } const cases[] = {
        {kCfgGunship, kDevExtraArmor, 0, 1.2f},
        {kCfgScout, kDevAccumulator, 1, 2.0f},
        {kCfgRacer, kDevMobilizer, 1, 1.25f},
        {kCfgGunship, kDevFuelExpander, 2, 0.0f},
    };
    for (const SCase& c : cases) {
        CMechEqp q;
        q.InitConfig(MakeNameID(c.config), true);
        ASSERT_TRUE(q.DeviceInstalled(c.device)) << c.config << " " << g_aDeviceNames[c.device];
        auto value = [&] { return c.value == 0 ? q.GetHull(2) : c.value == 1 ? q.GetEnergy(2) : q.GetPowerConsumed(3); };
        const float with = value();
        if (c.value != 2) {
            EXPECT_NEAR(c.value == 0 ? q.hullLeft : q.energy, with, 1e-3f) << c.config << " starts full";
        }
        SDevice saved[kDeviceCount];
        std::copy(std::begin(q.devices), std::end(q.devices), saved);
        for (SDevice& d : q.devices) d = SDevice{};
        const float without = value();
        std::copy(std::begin(saved), std::end(saved), q.devices);
        if (c.value == 2) {
            EXPECT_LT(with, without) << "the fuel expander lowers the engines' draw";
        } else {
            EXPECT_NEAR(with, without * c.factor, 1e-3f) << c.config << " " << g_aDeviceNames[c.device];
        }
    }
}

TEST_F(MechEqpTest, UpgradeLevelsOutsideTheirRangeAndZeroRatingsAreSafe) {
    EXPECT_EQ(UpgradeSteps(50, 100), 10);
    EXPECT_EQ(UpgradeSteps(5, 0), 0);
    EXPECT_EQ(UpgradeSteps(-5, 10), 20);
    CMechEqp q;
    q.InitConfig(MakeNameID(kCfgScout), true);
    const int levels[5] = {-3, 99, 0, 0, 0};
    q.SetUpgrades(levels);
    EXPECT_EQ(q.upgrades[0], 0);
    EXPECT_EQ(q.upgrades[1], kMaxUpgradeLevel);
    EXPECT_TRUE(std::isfinite(q.config.h.Rotate));
    EXPECT_TRUE(std::isfinite(q.gun1.damageFactor));
}

TEST_F(MechEqpTest, TheFileFormIsWrittenToTheByteAndReadBack) {
    CMechEqp empty;
    CMemoryStream s;
    empty.SaveToStream(s);
    EXPECT_EQ(s.GetPosition(), 995);
    // The form begins with version 256 and no further items; the device table ends it in zeros.
    const std::uint8_t head[] = {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0xCD, 0xCC, 0x4C, 0x3D};
    EXPECT_EQ(std::memcmp(s.GetData(), head, sizeof(head)), 0);
    for (int i = 995 - 336; i < 995; ++i) ASSERT_EQ(s.GetData()[i], 0) << i;

    CMechEqp q;
    q.InitConfig(MakeNameID(kCfgScout), true);
    q.cargo.AddGoods(MakeNameID("GOODS"), 2, 10, 5, false);
    q.UpdateDevices();
    CMemoryStream full;
    q.SaveToStream(full);
    full.RewindForRead();
    CMechEqp back;
    ASSERT_TRUE(back.LoadFromStream(full));
    EXPECT_EQ(back.itemCount, 3);
    EXPECT_EQ(back.configId.iID, -2);
    EXPECT_STREQ(back.configId.szID, kCfgScout);
    EXPECT_EQ(back.cargo.goods.size(), 1u);
    EXPECT_EQ(back.devices[kDevRepairBot].item, 1);
    // Every truncation, and counts beyond their capacity, are refused without a change.
    const std::vector<std::uint8_t> bytes(full.GetData(), full.GetData() + full.GetEnd());
    for (std::size_t cut : {std::size_t{3}, std::size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
        CMemoryStream d;
        d.AttachRead(bytes.data(), static_cast<std::int32_t>(cut));
        CMechEqp keep;
        EXPECT_FALSE(keep.LoadFromStream(d)) << cut;
        EXPECT_EQ(keep.itemCount, 0);
    }
    std::vector<std::uint8_t> bad = bytes;
    bad[4] = 26;  // further items beyond 25
    CMemoryStream d;
    d.AttachRead(bad.data(), static_cast<std::int32_t>(bad.size()));
    EXPECT_FALSE(CMechEqp().LoadFromStream(d));
    bad = bytes;
    bad[bad.size() - 336] = 9;  // a device naming item 9 of 3
    d.AttachRead(bad.data(), static_cast<std::int32_t>(bad.size()));
    EXPECT_FALSE(CMechEqp().LoadFromStream(d));
}

TEST_F(MechEqpTest, TheNetFormIs2015BytesPlus40PerAmmunitionEntry) {
    CMechEqp q;
    q.InitConfig(MakeNameID(kCfgScout), true);
    ASSERT_EQ(q.ammoCount, 2);
    std::vector<char> buffer(4000, 0x55);
    int position = 10;
    EXPECT_FALSE(q.PutNetBuffer(buffer.data(), 10 + 2094, position));  // one byte short
    EXPECT_EQ(position, 10);
    ASSERT_TRUE(q.PutNetBuffer(buffer.data(), static_cast<int>(buffer.size()), position));
    EXPECT_EQ(position, 10 + 2095);
    EXPECT_EQ(buffer[10 + 2095], 0x55);
    // A known configuration: the local record and missile load-out, the received state.
    q.shieldEnergy = 7;
    position = 10;
    q.PutNetBuffer(buffer.data(), static_cast<int>(buffer.size()), position);
    CMechEqp r;
    int at = 10;
    ASSERT_TRUE(r.GetNetBuffer(buffer.data(), static_cast<int>(buffer.size()), at));
    EXPECT_EQ(at, 10 + 2095);
    EXPECT_EQ(r.shieldEnergy, 7.0f);
    EXPECT_EQ(r.ammoCount, 2);
    // Short messages and a counted record beyond its capacity are refused.
    at = 10;
    EXPECT_FALSE(CMechEqp().GetNetBuffer(buffer.data(), 10 + 2000, at));
    std::int32_t tooMany = 26;
    std::memcpy(buffer.data() + 10 + 36 + 1544, &tooMany, 4);
    at = 10;
    EXPECT_FALSE(CMechEqp().GetNetBuffer(buffer.data(), static_cast<int>(buffer.size()), at));
}

TEST_F(MechEqpTest, KillsLivesAndTheScore) {
    CMech killer, victim;
    victim.lives = 1;
    CMech::Kill(&killer, &victim);
    EXPECT_EQ(victim.lives, 0);
    EXPECT_TRUE(victim.destroyed);
    EXPECT_EQ(killer.stat.s6, 1);
    CMech::Kill(&killer, &victim);  // no lives left: nothing
    EXPECT_EQ(killer.stat.s6, 1);
    CMech self;
    self.lives = 1;
    CMech::Kill(&self, &self);
    EXPECT_EQ(self.stat.s6, 0);
    // A killed mech lets go of its equipment, the player's keeps it.
    victim.CreateMechEqp();
    victim.OnKill();
    EXPECT_EQ(victim.GetMechEqp(), nullptr);
    CMech* player = world->GetPlayerMech();
    ASSERT_NE(player, nullptr);
    if (!player->GetMechEqp()) player->CreateMechEqp();
    player->OnKill();
    EXPECT_NE(player->GetMechEqp(), nullptr);
    SMechStat s{};
    s.s3 = 500;
    s.s4 = 100;
    s.s5 = 1;
    EXPECT_FLOAT_EQ(CalcScore(s), 900.0f);
    CMech m;
    SNameID id;
    m.level = 0;
    m.GetMechMindModel(id);
    EXPECT_STREQ(id.szID, "MOD_TOV_MECHMIND_1");
    m.level = 15;
    m.GetMechMindModel(id);
    EXPECT_STREQ(id.szID, "MOD_TOV_MECHMIND_10");
}

TEST_F(MechEqpTest, AMechStreamRoundTripsWithItsEquipment) {
    CMech m;
    m.name = MakeNameID("PILOT");
    m.CreateMechEqp();
    m.GetMechEqp()->InitConfig(MakeNameID(kCfgRacer), true);
    CMemoryStream s;
    m.SaveToStream(s);
    s.RewindForRead();
    CMech back;
    ASSERT_TRUE(back.LoadFromStream(s));
    EXPECT_STREQ(back.name.szID, "PILOT");
    ASSERT_TRUE(back.GetMechEqp());
    EXPECT_STREQ(back.GetMechEqp()->configId.szID, kCfgRacer);
}

}  // namespace

// Bonuses picked up on the track: one table of record type, value and state against the
// result and what changed; timed kinds restart from the base value and end back at it.
class AddBonusTest : public MechEqpTest {
protected:
    void RegisterMore() override {
        MechEqpTest::RegisterMore();
        RegisterInterfaceFactory(&g_iSlot_IBonusManager, CreateBonusManager, "IGUID_IBonusManager");
    }
    void SetUp() override {
        MechEqpTest::SetUp();
        SNameID b("Bonus");
        bonuses = dynamic_cast<CBonusManager*>(managers->AddManager(&b, "Bonus", g_iSlot_IBonusManager, 0));
        ASSERT_TRUE(bonuses);
    }
    void TearDown() override {
        MechEqpTest::TearDown();
        g_iSlot_IBonusManager = -1;
    }
    SNameID Bonus(const char* name, int type, float value, float time, const char* object = "") {
        SNameID id(name);
        bonuses->AddRecord(id, true);
        SBonusRecord& r = *bonuses->GetRecord(id);
        r.Type = type;
        r.Value = value;
        r.ActivityTime = time;
        r.Object = SNameID(object);
        return SNameID(name);
    }
    CBonusManager* bonuses = nullptr;
};

TEST_F(AddBonusTest, EachTypeTakesOrRefuses) {
    IGliderObj glider;  // outlives the equipment, which lets go of it when destroyed
    glider.hasStrength = true;
    CMechEqp q;
    q.InitConfig(MakeNameID(kCfgGunship), true);
    q.glider = &glider;
    const float rotate = q.baseRotate, engine = q.baseEngineMult;
    ASSERT_GT(rotate, 0.0f);

    EXPECT_FALSE(q.AddBonus(SNameID("NO_SUCH_BONUS")));
    EXPECT_FALSE(q.AddBonus(Bonus("B_ZERO_VALUE", 3, 0.0f, 10.0f)));
    EXPECT_FALSE(q.AddBonus(Bonus("B_ZERO_TIME", 5, 2.0f, 0.0f)));
    EXPECT_FALSE(q.AddBonus(Bonus("B_UNKNOWN", 8, 1.0f, 1.0f)));
    EXPECT_EQ(q.effectCount, 0);

    EXPECT_TRUE(q.AddBonus(Bonus("B_STRONG", 1, 0.0f, 5.0f)));
    EXPECT_FALSE(glider.hasStrength);
    // A second handling bonus replaces the first and is not compounded.
    EXPECT_TRUE(q.AddBonus(Bonus("B_TURN", 3, 2.0f, 10.0f)));
    EXPECT_TRUE(q.AddBonus(Bonus("B_TURN2", 3, 3.0f, 4.0f)));
    EXPECT_FLOAT_EQ(q.config.h.Rotate, rotate * 3.0f);
    EXPECT_TRUE(q.AddBonus(Bonus("B_DRIVE", 5, 1.5f, 10.0f)));
    EXPECT_FLOAT_EQ(q.config.h.EngineMult, engine * 1.5f);
    EXPECT_EQ(q.effectCount, 3);
    EXPECT_FLOAT_EQ(q.effects[1].timeLeft, 4.0f);

    // Repair only when damaged.
    EXPECT_FALSE(q.AddBonus(Bonus("B_HEAL", 2, 0.0f, 0.0f)));
    q.engine.hit = true;
    EXPECT_TRUE(q.AddBonus(SNameID("B_HEAL")));
    EXPECT_FALSE(q.engine.hit);

    // Ammunition goes through the list into the launcher.
    EXPECT_TRUE(q.AddBonus(Bonus("B_ROCKETS", 7, 4.0f, 0.0f, kMslHoming)));
    EXPECT_TRUE(q.launcher1.projectileId.IsEqual(SNameID(kMslHoming)));
    EXPECT_GE(q.launcher1.charge, 4.0f);

    q.ClearEffects();
    EXPECT_EQ(q.effectCount, 0);
    EXPECT_TRUE(glider.hasStrength);
    EXPECT_FLOAT_EQ(q.config.h.Rotate, rotate);
    EXPECT_FLOAT_EQ(q.config.h.EngineMult, engine);

    // Killed equipment takes nothing.
    q.engine.destroyed = true;
    EXPECT_FALSE(q.AddBonus(SNameID("B_STRONG")));
}

TEST_F(AddBonusTest, TheSecondMissileHoldsWhileTheEffectRuns) {
    CMechEqp q;
    q.InitConfig(MakeNameID(kCfgGunship), true);
    if (!q.gun1.record) GTEST_SKIP() << "the configuration has no first gun";
    const SNameID bonus = Bonus("B_SECOND", 4, 1.0f, 2.0f);
    EXPECT_TRUE(q.AddBonus(bonus));
    EXPECT_EQ(q.gun1.selector, 1);
    EXPECT_FALSE(q.AddBonus(bonus));  // already on the second missile
    q.ClearEffects();
    EXPECT_EQ(q.gun1.selector, 0);
}
