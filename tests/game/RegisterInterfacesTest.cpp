/*
 * Checks which id sits in which slot after the game registers its interfaces, and which class some
 * of those slots create. The test fills the registry, reads the ids back by slot number and
 * compares them with three handwritten lists and the world's own row table. It then creates
 * objects through the g_iSlot_ variables and casts them, showing that a replaced class keeps the
 * slot of the first registration. The registry is shared state, so it is emptied before and after.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "engine/FileManager.h"
#include "engine/InterfaceRegistry.h"
#include "game/RegisterInterfaces.h"

namespace {

TEST(GameRegistration, OrderSlotsAndReplacements) {
    // Slots are compared as absolute numbers, so rows left by another test would shift them.
    ResetInterfaceRegistry();
    RegisterGameInterfaces();

    // Written out by hand, in the order the game registers them: a row moved or an id
    // misspelt in the table shows here. An id registered twice keeps its first slot.
    const std::vector<std::string> standard = {
        "IGUID_IMemoryAllocator",    "IGUID_IObjectAllocator",    "IGUID_IFileManager",
        "IGUID_IArchive",            "IGUID_StdMemoryAllocator",  "IGUID_StdObjectAllocator",
        "IGUID_ListMemoryAllocator", "IGUID_TreeMemoryAllocator", "IGUID_FileArchive"};
    const std::vector<std::string> beforeWorld = {
        "IGUID_IInput",  "IGUID_IFileHandler", "IGUID_IGraphicInterface", "IGUID_IModelInstance",
        "IGUID_IPhysShapeModel", "IGUID_IScript", "IGUID_IUI", "IGUID_IControl", "IGUID_IGroupControl",
        "IGUID_IWindow", "IGUID_ITabPage", "IGUID_IEdit", "IGUID_IMusic"};
    const std::vector<std::string> afterWorld = {
        "IGUID_DBDataSet", "IGUID_IDBDataSet", "IGUID_IDataBase", "IGUID_DataBaseBIN", "IGUID_IMediaPlayer",
        "IGUID_INetClient", "IGUID_CEscUI", "IGUID_CMainUI", "IGUID_CRaceUI", "IGUID_CBoxUI",
        "IGUID_CStartScreenUI", "IGUID_CAutorsScreenUI", "IGUID_CNewPlayerScreenUI",
        "IGUID_CRoadSelectScreenChampUI", "IGUID_CRoadSelectScreenNetUI", "IGUID_CGliderSelectScreenNetUI",
        "IGUID_CFinishScreenNetUI", "IGUID_CNetScreenUI", "IGUID_CNetPlayerListScreenUI",
        "IGUID_CRoadSelectScreenQuickUI", "IGUID_CGliderSelectScreenUI", "IGUID_CFinishScreenSingleUI",
        "IGUID_CFinishScreenBackgroundUI", "IGUID_CReplayShowScreenUI", "IGUID_CGameMenuScreenUI",
        "IGUID_CPlayerSelectScreenUI", "IGUID_CDialogScreenUI", "IGUID_CSelectModScreenUI",
        "IGUID_CRecordScreenUI", "IGUID_COptionScreenUI", "IGUID_CHTMLScreenUI", "IGUID_ITextDB",
        "IGUID_IScriptManager", "IGUID_ICockpit", "IGUID_IRecords", "IGUID_CNetRecords"};

    std::vector<std::string> order;
    for (int slot = 0; slot < GetInterfaceCount(); ++slot) order.push_back(GetInterfaceName(slot).szID);
    int worldRows = 0;
    const SInterfaceRow* world = GetWorldInterfaceRows(&worldRows);
    // This has to be an ASSERT: the loops below index order without a bounds check, and a shorter
    // registry would send at past its end. It also catches extra rows after the last list, which
    // the loops would not reach.
    ASSERT_EQ(order.size(), standard.size() + beforeWorld.size() + worldRows + afterWorld.size());
    size_t at = 0;
    for (const std::string& id : standard) EXPECT_EQ(order[at++], id);
    for (const std::string& id : beforeWorld) EXPECT_EQ(order[at++], id);
    // The world's own ids, in its own table's order, sit between the music and the data set.
    for (int w = 0; w < worldRows; ++w) EXPECT_EQ(order[at++], world[w].szID);
    for (const std::string& id : afterWorld) EXPECT_EQ(order[at++], id);
    // The loop over world compares the rows with their own table, so a row missing from that table
    // goes unnoticed there. The first id, the last id and the literal count pin the table itself.
    EXPECT_EQ(std::string(world[0].szID), "IGUID_IRoadEngine");
    EXPECT_EQ(std::string(world[worldRows - 1].szID), "IGUID_INetStream");
    EXPECT_EQ(worldRows, 57);
    // 115 slots: 9 standard, 13 before the world, 57 of the world's and 36 after it.
    EXPECT_EQ(GetInterfaceCount(), 9 + 49 + 57);
    EXPECT_EQ(g_iSlot_IRoadEngine, g_iSlot_IMusic + 1);
    EXPECT_EQ(g_iSlot_DBDataSet, g_iSlot_INetStream + 1);

    // The pack-aware file manager replaced the plain one in its slot.
    EXPECT_EQ(g_iSlot_IFileManager, 2);
    // The unique_ptr owns the created object. The dynamic_cast gives null for an unrelated class,
    // so a slot that still made the plain manager would fail.
    std::unique_ptr<IInterface> fm(CreateInterface(g_iSlot_IFileManager));
    EXPECT_NE(dynamic_cast<CMFMFileManager*>(fm.get()), nullptr);
    std::unique_ptr<IInterface> handler(CreateInterface(g_iSlot_IFileHandler));
    EXPECT_NE(dynamic_cast<CMFMFileHandler*>(handler.get()), nullptr);
    for (int slot : {g_iSlot_IDataBase, g_iSlot_DataBaseBIN}) {
        std::unique_ptr<IInterface> db(CreateInterface(slot));
        EXPECT_NE(dynamic_cast<CDataBaseBIN*>(db.get()), nullptr);
    }
    for (int slot : {g_iSlot_DBDataSet, g_iSlot_IDBDataSet}) {
        std::unique_ptr<IInterface> set(CreateInterface(slot));
        EXPECT_NE(dynamic_cast<CDBDataSet*>(set.get()), nullptr);
    }
    // The script id keeps the slot of its first registration.
    EXPECT_EQ(g_iSlot_IScript, g_iSlot_IPhysShapeModel + 1);
    ReleaseStandardInterfaces();
    ResetInterfaceRegistry();
}

}  // namespace
