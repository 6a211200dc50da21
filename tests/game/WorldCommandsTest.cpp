// The script commands over the world's mechs: ISMECHDEAD, NEWPILOTNAME, GLIDERINVIS and
// SETMECHGEN with known and unknown mechs; SHOWPLAYERGLIDER with and without a player glider;
// ADDBALANCE, INSTALLEQUIPLAYER, REMOVEEQUIPLAYER, DAMAGEGLIDER and CREATEMECH over the
// player's equipment and the world's mechs.
#include <gtest/gtest.h>

#include <string>

#include "engine/LogCapture.h"
#include "game/GameCommands.h"
#include "game/XqEngine.h"
#include "objects/World.h"
#include "platform/CrtRand.h"
#include "script/PilotNames.h"
#include "script/ScriptManager.h"
#include "objects/equipment/MechEqp.h"

namespace {

// The tests call script commands by number through CScriptManager and check what they change in a
// local CWorld. InstallGameCommands comes first, and g_XqEngine.m_pWorld must point at the local
// world before a command runs, since the commands find their mechs through it; the former pointer
// is put back at the end. In two of the tests a table of calls runs against one world, so each row
// starts from the state the rows above it left. The log is captured to tell a refused call from an
// accepted one.
TEST(WorldCommands, KnownAndUnknownMechs) {
    InstallGameCommands();
    CScriptManager scripts;
    CWorld* saved = g_XqEngine.m_pWorld;
    CWorld world;
    g_XqEngine.m_pWorld = &world;
    CMech* ann = new CMech();
    ann->name = MakeNameID("ANN");
    ann->destroyed = true;
    CMech* bob = new CMech();
    bob->name = MakeNameID("BOB");
    world.GetMechs().push_back(ann);
    world.GetMechs().push_back(bob);

    LogCapture log;
    // The argument count follows from p2: 2 when it is given, otherwise 1. A call such as call(40,
    // nullptr) therefore still reports one argument, a null one.
    auto call = [&](int id, const char* p1, const char* p2 = nullptr) {
        return scripts.UserFunc(id, p1, p2, nullptr, nullptr, nullptr, p2 ? 2 : 1);
    };
    // Rows depend on their order. "42" is stored in BOB's gen by the fourth row, and the rows
    // after it expect 42 again because an unknown mech or command 60 must leave gen alone. For
    // command 31 an unknown mech is answered with 999, apart from 0 and 1, and without an error
    // line.
    struct Case {
        int id;
        const char* mech;
        const char* value;
        int result;           // ISMECHDEAD's answer, or SETMECHGEN's value after the call
        const char* logged;   // null: no error line
    } const cases[] = {
        {31, "ANN", nullptr, 1, nullptr},
        {31, "BOB", nullptr, 0, nullptr},
        {31, "NOBODY", nullptr, 999, nullptr},
        {81, "BOB", "42", 42, nullptr},
        {81, "NOBODY", "7", 42, "SCRIPT:SETMECHGEN mech 'NOBODY'  not found"},
        {60, "BOB", nullptr, 42, nullptr},
        {60, "NOBODY", nullptr, 42, "SCRIPT:GLIDERINVIS Mech 'NOBODY' not found"},
    };
    for (const Case& c : cases) {
        // The capture keeps growing over the whole test, so the length before the call marks where
        // this row's own output begins.
        const size_t before = log.Read().size();
        if (c.id == 31) {
            EXPECT_EQ(scripts.UserFuncInt(31, c.mech, nullptr, nullptr, nullptr, nullptr, 1), c.result) << c.mech;
        } else {
            // Commands 81 and 60 give no value back to the script; their effect is read from the
            // mech instead.
            EXPECT_FALSE(call(c.id, c.mech, c.value).has_value());
            EXPECT_EQ(bob->gen, c.result);
        }
        const std::string added = log.Read().substr(before);
        if (c.logged) {
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        }
        else EXPECT_TRUE(added.empty()) << c.id << " " << added;
    }

    // NEWPILOTNAME draws again while a mech of the world bears the name.
    CrtSRand(5);
    // The name that seed 5 gives first is drawn directly and given to BOB. Seeding with 5 again
    // makes the command meet that same name first, find it taken and go on to another one.
    char first[16] = {};
    GenerateRandomName(nullptr, first, -1);
    bob->displayName = MakeNameID(first);
    CrtSRand(5);
    ScriptText name = call(40, nullptr);
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    EXPECT_NE(*name, first);
    // With the name free again, the same seed must return the first draw. This shows that the
    // other result above came from the clash and not from a different use of the random numbers.
    bob->displayName = SNameID();
    CrtSRand(5);
    EXPECT_EQ(*call(40, nullptr), first);

    g_XqEngine.m_pWorld = saved;
}

TEST(WorldCommands, ShowPlayerGliderRestoresThePlayersGliderOnly) {
    InstallGameCommands();
    CScriptManager scripts;
    CWorld* saved = g_XqEngine.m_pWorld;
    CWorld world;
    g_XqEngine.m_pWorld = &world;
    LogCapture log;
    // Without a player glider: nothing.
    EXPECT_FALSE(scripts.UserFunc(62, nullptr, nullptr, nullptr, nullptr, nullptr, 0).has_value());
    EXPECT_TRUE(log.Read().empty()) << log.Read();

    CMech mech;
    mech.CreateMechEqp();
    // eqp points at the equipment made by the line above and is kept to read the flags after the
    // command.
    CMechEqp* eqp = mech.GetMechEqp();
    IGliderObj glider, other;
    glider.SetMech(&mech);
    world.SetPlayerGlider(&glider);
    // Both gliders start hidden and untargetable. Only the first is tied to the mech and set as
    // the player's, so a change to the second would mean the command reached too far.
    for (IGliderObj* g : {&glider, &other}) {
        g->drawable = false;
        g->targetable = false;
    }
    // One flag on each of three parts is set, and halted as well; the check after the command
    // joins them with "or", so a single flag left standing fails it.
    eqp->gliderItem.destroyed = eqp->engine.hit = eqp->shield.destroyed = true;
    eqp->halted = true;
    EXPECT_FALSE(scripts.UserFunc(62, nullptr, nullptr, nullptr, nullptr, nullptr, 0).has_value());
    EXPECT_TRUE(glider.drawable);
    EXPECT_TRUE(glider.targetable);
    EXPECT_FALSE(other.drawable);
    EXPECT_FALSE(other.targetable);
    EXPECT_FALSE(eqp->gliderItem.destroyed || eqp->engine.hit || eqp->shield.destroyed || eqp->halted);
    // The glider is declared after the world and so is destroyed before it. Clearing the pointer
    // keeps the world from holding a dead glider during its own destruction.
    world.SetPlayerGlider(nullptr);
    g_XqEngine.m_pWorld = saved;
}

TEST(WorldCommands, PlayerMoneyEquipmentSlotsAndDamage) {
    InstallGameCommands();
    CScriptManager scripts;
    CWorld* saved = g_XqEngine.m_pWorld;
    CWorld world;
    g_XqEngine.m_pWorld = &world;
    CMech* player = world.GetPlayerMech();
    ASSERT_NE(player, nullptr);
    // DAMAGEGLIDER looks a mech up by name, so the player's needs one for the "PLAYER" row to find
    // it.
    player->name = MakeNameID("PLAYER");
    player->CreateMechEqp();
    CMechEqp* eqp = player->GetMechEqp();

    LogCapture log;
    // The expected values are running totals. Money stays 0 after the row with "0", becomes 250
    // with "1" and is still 250 in the last row; lives drop from 5 to 4 when "PLAYER" is damaged
    // and stay there.
    struct Case {
        int id;
        const char* p1;
        const char* p2;
        float money;        // the player's money after the call
        int journal;        // journal entries after the call
        // This is an index into config.ids, which differs from the slot number the script passes:
        // slot 2 lands in position 3 and slot 8 in position 1. Removing slot 2 empties position 3
        // again.
        int changedId;      // configuration position whose id is checked (-1: none)
        const char* after;  // its id after the call
        int lives;          // the player's lives after the call
        const char* logged; // null: no error line
    } const cases[] = {
        {7, "0", "250", 0, 0, -1, "", 5, nullptr},
        {7, "1", "250", 250, 1, -1, "", 5, nullptr},
        {64, "2", "EQP_REACTOR_S", 250, 1, 3, "EQP_REACTOR_S", 5, nullptr},
        {64, "8", "GUN_BOLT", 250, 1, 1, "GUN_BOLT", 5, nullptr},
        {65, "2", nullptr, 250, 1, 3, "", 5, nullptr},
        {64, "10", "CFG_NONE", 250, 1, -1, "", 5, "SCRIPT:INSTALLEQUIPLAYER config CFG_NONE not found"},
        {80, "NOBODY", "5", 250, 1, -1, "", 5, "SCRIPT:DAMAGEGLIDER mech 'NOBODY' not found"},
        {80, "PLAYER", "5", 250, 1, -1, "", 4, nullptr},
        {42, "NEWBIE", nullptr, 250, 1, -1, "", 4, "SCRIPT:CREATEMECH glider config '' not found"},
    };
    for (const Case& c : cases) {
        const size_t before = log.Read().size();
        EXPECT_FALSE(scripts.UserFunc(c.id, c.p1, c.p2, nullptr, nullptr, nullptr, c.p2 ? 2 : 1).has_value());
        EXPECT_FLOAT_EQ(eqp->cargo.money, c.money) << c.id << " " << c.p1;
        // A wrong count ends the test here, so entry 0 is not read below from a journal that lacks
        // it.
        ASSERT_EQ(scripts.GetJournalCount(), c.journal) << c.id << " " << c.p1;
        if (c.changedId >= 0) {
            EXPECT_STREQ(eqp->config.ids[c.changedId].szID, c.after) << c.id << " " << c.p1;
        }
        EXPECT_EQ(player->lives, c.lives) << c.id << " " << c.p1;
        // A refused call must contain its message somewhere in the new text. An accepted one may
        // log other things, as long as no line carries "SCRIPT:".
        const std::string added = log.Read().substr(before);
        if (c.logged) {
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        }
        else EXPECT_EQ(added.find("SCRIPT:"), std::string::npos) << c.id << " " << added;
    }
    // The second row is the one that raised the count to 1, so entry 0 records that payment, with
    // the amount in iCount.
    const SJournalEntry& paid = scripts.GetTextArray()[0];
    EXPECT_EQ(paid.iKind, 9);
    EXPECT_EQ(paid.iCount, 250);
    EXPECT_EQ(world.GetMechs().size(), 1u) << "no mech for an unknown configuration";

    g_XqEngine.m_pWorld = saved;
}

}  // namespace
