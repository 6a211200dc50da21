// The cargo hold and the carried items: goods merged at their average price, unknown goods and
// held heads refused, removal across entries of one name, heads paid by difficulty and level;
// items absorbing damage up to their durability; a configuration's weights, prices, top speed
// and the info text in code page 1251.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EquipmentFixture.h"
#include "objects/Mech.h"
#include "objects/equipment/MechEqp.h"
#include "platform/CodePage1251.h"

namespace {

using namespace sampleequip;

class CargoTest : public objtest::EquipmentFixture {
protected:
    void TearDown() override {
        g_WorldLinks.iDifficulty = 0;
        EquipmentFixture::TearDown();
    }
    static const SGoods* Find(const CGarbage& c, const char* name, int kind) {
        for (const SGoods& g : c.goods)
            if (g.kind == kind && std::string(g.name.szID) == name) return &g;
        return nullptr;
    }
};

TEST_F(CargoTest, GoodsMergeAtTheirAveragePriceAndTheRestIsRefused) {
    CGarbage c;
    c.AddGoods(SNameID("ORE"), 2, 10, 5, false);
    c.AddGoods(SNameID("ORE"), 3, 20, 5, false);
    ASSERT_EQ(c.goods.size(), 1u);
    EXPECT_EQ(c.goods[0].count, 5);
    EXPECT_FLOAT_EQ(c.goods[0].price, 16.0f);

    // Known goods (kind 0) merge only into an entry already held; new ones are refused.
    c.AddGoods(SNameID("GOLD"), 1, 5, 0, false);
    EXPECT_EQ(Find(c, "GOLD", 0), nullptr);
    EXPECT_NE(ErrorLog().find("CGarbage::AddGoods unknown goods 'GOLD'"), std::string::npos);
    SGoods iron;
    iron.name = SNameID("IRON");
    iron.count = 1;
    iron.price = 10;
    c.goods.push_back(iron);
    c.AddGoods(SNameID("IRON"), 1, 20, 0, true);
    ASSERT_TRUE(Find(c, "IRON", 0));
    EXPECT_EQ(Find(c, "IRON", 0)->count, 2);
    EXPECT_EQ(Find(c, "IRON", 0)->flagged, 1);
    EXPECT_FLOAT_EQ(Find(c, "IRON", 0)->price, 15.0f);

    // A head already held under any kind, money, and unknown kinds add no entry.
    const size_t entries = c.goods.size();
    c.AddGoods(SNameID("ORE"), 1, 0, 2, false);
    c.AddGoods(SNameID("CASH"), 120, 0, 3, false);
    c.AddGoods(SNameID("GEM"), 1, 3, 4, false);
    EXPECT_EQ(c.goods.size(), entries);
    EXPECT_FLOAT_EQ(c.money, 120.0f);
    // Single items never merge, even under a name already held.
    c.AddGoods(SNameID("ORE"), 4, 7, 1, false);
    EXPECT_EQ(c.goods.size(), entries + 1);
}

TEST_F(CargoTest, RemovalWalksTheEntriesOfTheNameAndKeepsTheFlaggedPartWithinTheCount) {
    CGarbage c;
    c.AddGoods(SNameID("ORE"), 3, 10, 5, false);
    c.AddGoods(SNameID("SALT"), 4, 1, 5, true);
    c.AddGoods(SNameID("ORE"), 4, 10, 1, false);
    c.RemoveGoods(SNameID("ORE"), 5, false);
    ASSERT_EQ(c.goods.size(), 2u);
    EXPECT_EQ(Find(c, "ORE", 5), nullptr);
    ASSERT_TRUE(Find(c, "ORE", 1));
    EXPECT_EQ(Find(c, "ORE", 1)->count, 2);

    c.RemoveGoods(SNameID("SALT"), 3, true);
    EXPECT_EQ(Find(c, "SALT", 5)->count, 1);
    EXPECT_EQ(Find(c, "SALT", 5)->flagged, 1);
    c.AddGoods(SNameID("SALT"), 2, 1, 5, false);
    c.RemoveGoods(SNameID("SALT"), 2, false);
    EXPECT_EQ(Find(c, "SALT", 5)->count, 1);
    EXPECT_LE(Find(c, "SALT", 5)->flagged, 1);
    // Nothing to remove, or a name not held: nothing changes.
    c.RemoveGoods(SNameID("SALT"), 0, false);
    c.RemoveGoods(SNameID("NONE"), 3, false);
    EXPECT_EQ(c.goods.size(), 2u);
}

TEST_F(CargoTest, HeadsArePaidByDifficultyAndTheMechsLevel) {
    auto* opponent = new CMech();
    opponent->name = SNameID("OPP_FIVE");
    opponent->kind = 4;
    opponent->level = 5;
    world->GetMechs().push_back(opponent);  // the world deletes it
    world->GetPlayerMech()->name = SNameID("PLAYER");
    world->GetPlayerMech()->kind = 5;
    struct Case {
        int difficulty;
        std::vector<const char*> heads;
        bool collect;
        float paid;
        size_t left;
    } const cases[] = {
        {1, {"GONE_A", "GONE_B"}, false, 1000, 0}, {0, {"GONE_A", "GONE_B"}, false, 2000, 0},
        {2, {"GONE_A", "GONE_B"}, false, 750, 0},  {3, {"GONE_A"}, false, 500, 0},
        {1, {"OPP_FIVE"}, true, 250, 0},           {1, {"OPP_FIVE"}, false, 0, 1},
        {1, {"PLAYER"}, true, 0, 1},               {1, {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        g_WorldLinks.iDifficulty = c.difficulty;
        CMechEqp q;
        q.cargo.money = 5;
        for (const char* head : c.heads) q.cargo.AddGoods(SNameID(head), 1, 0, 2, false);
        EXPECT_FLOAT_EQ(q.CheckHeads(0, c.collect), c.paid) << c.difficulty << " " << c.collect;
        EXPECT_FLOAT_EQ(q.cargo.money, 5 + c.paid);
        EXPECT_EQ(q.cargo.goods.size(), c.left);
    }
}

TEST_F(CargoTest, ItemsAbsorbDamageUpToTheirDurability) {
    struct Case {
        float durability, damage, hit;
        float damageAfter, handedBack;
        bool destroyed;
    } const cases[] = {
        {100, 90, 25, 100, 15, true}, {100, 90, 5, 95, 0, false}, {100, 90, 10, 100, 0, true},
        {0, 0, 7, 0, 7, true},
    };
    for (const Case& c : cases) {
        CEquipment item;
        item.durability = c.durability;
        item.damage = c.damage;
        float amount = c.hit;
        item.AddDamage(amount);
        EXPECT_FLOAT_EQ(item.damage, c.damageAfter) << c.durability << " " << c.damage << " " << c.hit;
        EXPECT_FLOAT_EQ(amount, c.handedBack);
        EXPECT_EQ(item.destroyed, c.destroyed);
        EXPECT_TRUE(item.hit);
        EXPECT_TRUE(std::isfinite(item.GetDamageRatio()));
    }
    // A glider item without a record notes the hit and takes nothing.
    CGliderData glider;
    float amount = 30;
    glider.AddDamage(amount);
    EXPECT_TRUE(glider.hit);
    EXPECT_FALSE(glider.destroyed);
    EXPECT_EQ(glider.damage, 0.0f);
    EXPECT_EQ(amount, 30.0f);
}

// The scout: glider 10 (price 12000), its first gun's record 1500, four homing missiles of 1 and
// two mines of 2; the fixed and further items as fitted (the upgrades choose the shield and
// engines).
TEST_F(CargoTest, AConfigurationsWeightsPricesAndTopSpeed) {
    CMechEqp q;
    q.InitConfig(SNameID(kCfgScout), false);
    ASSERT_EQ(q.itemCount, 3);
    std::vector<const CEquipment*> items = {&q.reactor, &q.engine, &q.reactor2, &q.engine2, &q.shield};
    for (int i = 0; i < q.itemCount; ++i) items.push_back(q.items[i]);
    float netto = 0, plain = 12000 + 1500, roots = std::sqrt(12000.0f) + std::sqrt(1500.0f);
    for (const CEquipment* e : items) {
        EXPECT_GT(e->weight, 0.0f) << e->id.szID;
        netto += e->weight;
        plain += e->price;
        roots += std::sqrt(e->price);
    }
    EXPECT_FLOAT_EQ(q.GetNettoWeight(), netto);
    EXPECT_FLOAT_EQ(q.GetGoodsWeight(), 8.0f);
    EXPECT_FLOAT_EQ(q.GetSumWeight(), 10.0f + netto + 8.0f);
    EXPECT_FLOAT_EQ(q.GetPrice(true), plain);
    EXPECT_NEAR(q.GetPrice(false), roots, 1e-2f);

    // At the top speed v the drag k v^2 + v balances the thrust 2 x 120000 x EngineMult /
    // (Weight x ResFront), k = 1 / (Turbulence + 0.0001); a bonus on EngineMult does not count.
    const float v = q.GetMaxSpeed();
    const float k = 1.0f / (800.0f + 0.0001f);
    EXPECT_NEAR(k * v * v + v, 2.0f * 120000.0f * 1.0f / (1800.0f * 0.0718f), 0.05f);
    q.config.h.EngineMult *= 2.0f;
    EXPECT_FLOAT_EQ(q.GetMaxSpeed(), v);
    // No turbulence at all: still a finite speed.
    q.config.h.Turbulence = 0.0f;
    EXPECT_TRUE(std::isfinite(q.GetMaxSpeed()));
    EXPECT_GT(q.GetMaxSpeed(), 0.0f);
}

TEST_F(CargoTest, TheInfoTextNamesTheGliderAndItsDamage) {
    CMechEqp q;
    q.InitConfig(SNameID(kCfgScout), false);
    q.shieldEnergy = 0.499f * q.GetShield(2);  // whole percents, cut
    float hit = 40;
    q.gliderItem.AddDamage(hit);
    q.hullLeft = q.GetHull(2) - q.gliderItem.damage;
    std::string text;
    q.GetInfoText(text);
    EXPECT_EQ(platform::Cp1251ToUtf8(text), "Глайдер: GL_SCOUT\nПоле: 49% Жизнь 60%\nПовреждение корпуса: 40%");
    hit = 25;
    q.reactor.AddDamage(hit);
    q.engine.hit = false;
    q.GetInfoText(text);
    EXPECT_EQ(platform::Cp1251ToUtf8(text),
              "Глайдер: GL_SCOUT\nПоле: 49% Жизнь 60%\nПовреждение корпуса: 40%\nПовреждение реактора: 25%");
}

}  // namespace
