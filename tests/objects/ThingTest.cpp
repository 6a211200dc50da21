// Things: the model by kind (no record, a mech's mind, wreckage drawn with one step of the
// game's generator) and the item list that refuses its eleventh item.
#include <gtest/gtest.h>

#include <cstring>

#include "ObjectsFixture.h"
#include "engine/Random.h"
#include "objects/Mech.h"
#include "objects/track/Thing.h"

namespace {

// Creates things through their manager and checks which model each one picks and how its item list
// fills. SetUp adds two records that differ in TYPE, and Thing makes an object from one of them,
// with or without a name. A mind looks for a mech of its own name in the world, so the mechs have
// to be set up before the thing is created. Wreckage takes its model from the game's generator, so
// that test seeds it before each creation.
class ThingTest : public objtest::WorldFixture {
protected:
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_IThingManager, CreateThingManager, "IGUID_IThingManager");
        RegisterInterfaceFactory(&g_iSlot_IThingObject, CreateThingObj, "IGUID_IThingObject");
    }
    void SetUp() override {
        WorldFixture::SetUp();
        SNameID t("Things");
        things = dynamic_cast<CThingManager*>(managers->AddManager(&t, "Things", g_iSlot_IThingManager, g_iSlot_IThingObject));
        ASSERT_TRUE(things);
        for (auto [name, type] : {std::pair{"THING_MIND", 257}, std::pair{"THING_WRECK", 769}}) {
            SNameID id(name);
            things->AddRecord(id, true);
            things->GetRecord(id)->TYPE = type;
        }
    }
    void TearDown() override {
        WorldFixture::TearDown();
        g_iSlot_IThingManager = g_iSlot_IThingObject = -1;
    }
    // A null name is passed on as a null pointer, not as an empty id, so a thing without a name
    // can be told from one whose name matches no mech.
    CThingObj* Thing(const char* record, const char* name = nullptr) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 100, 100, 0);
        SNameID id(record);
        const SNameID named(name ? name : "");
        return dynamic_cast<CThingObj*>(things->CreateObject(id, &m._11, nullptr, name ? &named : nullptr));
    }
    CThingManager* things = nullptr;
};

TEST_F(ThingTest, ModelByKind) {
    // No record id at all: the container (made directly: the manager refuses an empty id).
    CThingObj bare;
    SNameID manager("Things"), none;
    bare.Init(manager, none, nullptr, nullptr);
    EXPECT_STREQ(bare.model.szID, "MOD_CONT_001");
    EXPECT_STREQ(bare.glowTexture.szID, "TEX_FX_THING_GLOW_MECH");
    EXPECT_EQ(bare.thingType, CThingObj::kNoRecordType);

    CThingObj* mind = Thing("THING_MIND");
    ASSERT_TRUE(mind);
    EXPECT_STREQ(mind->model.szID, "MOD_TOV_MECHMIND");

    for (std::uint32_t seed : {0u, 1000u, 77777u, 233279u}) {
        GetRandom()->SetSeed(seed);
        // The copy is a separate value: stepping it predicts the generator's next state without
        // moving the game's own.
        CRandom copy = *GetRandom();
        copy.Step();
        CThingObj* wreck = Thing("THING_WRECK");
        ASSERT_TRUE(wreck);
        EXPECT_EQ(GetRandom()->GetSeed(), copy.GetSeed()) << "one step";
        char expected[32];
        // The remainder is 0 to 4, so the models run from 01 to 05. A stepped seed of 1000 gives
        // 1000 >> 8 = 3, 3 % 5 = 3 and MOD_CRASH_BIG_04.
        std::snprintf(expected, sizeof(expected), "MOD_CRASH_BIG_0%d", 1 + static_cast<int>((copy.GetSeed() >> 8) % 5));
        EXPECT_STREQ(wreck->model.szID, expected);
    }
}

TEST_F(ThingTest, AMindShowsTheNamedMechsMindModel) {
    // The world owns the mechs it lists (all but the player's, which is its own).
    struct SPilot {
        const char* name;
        int kind, level;
    } const pilots[] = {{"PILOT_SEVEN", 4, 7}, {"PILOT_HIGH", 4, 14}, {"PILOT_GREEN", 6, 3}};
    for (const SPilot& p : pilots) {
        auto* mech = new CMech();
        mech->name = SNameID(p.name);
        mech->kind = p.kind;
        mech->level = p.level;
        world->GetMechs().push_back(mech);
    }
    // The player's mech is not pushed to the list above, so its case shows that the search covers
    // it too.
    world->GetPlayerMech()->name = SNameID("PLAYER");
    world->GetPlayerMech()->kind = 5;
    struct SCase {
        const char* name;  // null: a thing without a name
        const char* model;
    } const cases[] = {{"PILOT_SEVEN", "MOD_TOV_MECHMIND_7"}, {"PILOT_HIGH", "MOD_TOV_MECHMIND_10"},
                       {"PILOT_GREEN", "MOD_EQP_ORGANIC_HACK"}, {"PLAYER", "MOD_TOV_MECHMIND_L5"},
                       {"NOBODY", "MOD_TOV_MECHMIND"},          {nullptr, "MOD_TOV_MECHMIND"}};
    // Level 7 picks the model ending in 7, but level 14 the one ending in 10. Kinds 5 and 6 lead
    // to models of their own, and an unknown or absent name falls back to the plain mind.
    for (const SCase& c : cases) {
        CThingObj* mind = Thing("THING_MIND", c.name);
        ASSERT_TRUE(mind);
        EXPECT_STREQ(mind->model.szID, c.model) << (c.name ? c.name : "(no name)");
        EXPECT_STREQ(mind->glowTexture.szID, "TEX_FX_THING_GLOW_MECH");
    }
}

TEST_F(ThingTest, TheEleventhItemIsRefused) {
    CThingObj* t = Thing("THING_MIND");
    ASSERT_TRUE(t);
    for (int i = 0; i < CThingObj::kMaxItems; ++i) EXPECT_TRUE(t->AddItem(1, SNameID("ITEM"), i));
    EXPECT_FALSE(t->AddItem(1, SNameID("ITEM_11"), 10));
    EXPECT_EQ(t->itemCount, CThingObj::kMaxItems);
    // Each value equals its slot, so a 9 here shows that the refused item, whose value was 10, did
    // not overwrite the last one.
    EXPECT_EQ(t->items[9].value, 9);
    EXPECT_NE(ErrorLog().find("ITEM_11"), std::string::npos);
}

}  // namespace
