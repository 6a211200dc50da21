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
    ResetInterfaceRegistry();
    RegisterGameInterfaces();

    // The standard ids first, then the game's table with the world's ids after the music.
    std::vector<std::string> order;
    for (int slot = 0; slot < GetInterfaceCount(); ++slot) order.push_back(GetInterfaceName(slot).szID);
    int gameRows = 0, worldRows = 0;
    const SInterfaceRow* game = GetGameInterfaceRows(&gameRows);
    const SInterfaceRow* world = GetWorldInterfaceRows(&worldRows);
    std::vector<std::string> expected = {"IGUID_IMemoryAllocator", "IGUID_IObjectAllocator", "IGUID_IFileManager",
                                         "IGUID_IArchive",         "IGUID_StdMemoryAllocator", "IGUID_StdObjectAllocator",
                                         "IGUID_ListMemoryAllocator", "IGUID_TreeMemoryAllocator", "IGUID_FileArchive"};
    auto add = [&](const char* id) {
        for (const std::string& e : expected)
            if (e == id) return;  // a second registration keeps the first slot
        expected.push_back(id);
    };
    for (int i = 0; i < gameRows; ++i) {
        if (game[i].szID) {
            add(game[i].szID);
            continue;
        }
        EXPECT_STREQ(game[i - 1].szID, "IGUID_IMusic");
        for (int w = 0; w < worldRows; ++w) add(world[w].szID);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(worldRows, 57);
    EXPECT_EQ(GetInterfaceCount(), 9 + 49 + 57);
    EXPECT_EQ(g_iSlot_IRoadEngine, g_iSlot_IMusic + 1);
    EXPECT_EQ(g_iSlot_DBDataSet, g_iSlot_INetStream + 1);

    // The pack-aware file manager replaced the plain one in its slot.
    EXPECT_EQ(g_iSlot_IFileManager, 2);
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
