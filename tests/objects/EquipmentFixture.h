#pragma once
// A race world with the sample weapons and equipment loaded: the sample database (gliders,
// weapons, equipment, explosions) in a temporary base folder, the categories Gliders, Missile,
// Explosions and Stones in the manager list, and the four game data managers in the links.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "ObjectsFixture.h"
#include "engine/DataBaseBIN.h"
#include "objects/GliderManager.h"
#include "objects/equipment/MissileManager.h"
#include "objects/track/Explosion.h"
#include "platform/PathResolver.h"
#include "tools/lib/EquipmentTables.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleEquipment.h"
#include "tools/lib/SampleGliders.h"

namespace objtest {

class EquipmentFixture : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        // The folders and tables are written once a program and copied into each case's base:
        // writing them (a table file rewritten at every row) took some two thirds of a case's
        // CPU under the sanitizers, and a suite runs its cases in one process.
        static const testsupport::TempDir written("equipment-base");
        static const bool wrote =
            sampledata::WriteDataFolders(written.Path()) && sampledata::WriteEmptyDatabase(written.Path()) &&
            WriteSampleGliders(written.Path()) && WriteSampleEquipment(written.Path());
        ASSERT_TRUE(wrote);
        std::error_code ec;
        std::filesystem::copy(written.Path(), base.Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              ec);
        ASSERT_FALSE(ec) << ec.message();
        scope = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(base.Str()) + "\\");
        ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", false, false));
        savedDb = g_pDataBase;
        g_pDataBase = &db;
        for (const char* name : {"Gliders", "Missile", "Explosions", "Stones"}) {
            SNameID id(name);
            managers->AddManager(&id, name, ManagerSlot(name), 0);
        }
        tables = std::make_unique<CEquipmentTables>();
        guns = &tables->guns;
        mods = &tables->mods;
        configs = &tables->configs;
    }
    void TearDown() override {
        tables.reset();
        g_pDataBase = savedDb;
        db.CloseDB();
        scope.reset();
        WorldFixture::TearDown();
    }
    void RegisterMore() override {
        RegisterInterfaceFactory(&g_iSlot_IGliderManager, CreateGliderManager, "IGUID_IGliderManager");
        RegisterInterfaceFactory(&g_iSlot_IMissileManager, CreateMissileManager, "IGUID_IMissileManager");
        RegisterInterfaceFactory(&g_iSlot_IExploManager, CreateExploManager, "IGUID_IExploManager");
    }
    int ManagerSlot(const char* name) {
        const std::string n = name;
        if (n == "Gliders") return g_iSlot_IGliderManager;
        if (n == "Missile") return g_iSlot_IMissileManager;
        if (n == "Explosions") return g_iSlot_IExploManager;
        return 0;
    }
    CMissileManager* Missiles() { return GetMissileManager(); }

    testsupport::TempDir base{"equipment"};
    std::unique_ptr<sampledata::CBaseFolderScope> scope;
    CDataBaseBIN db;
    IDataBase* savedDb = nullptr;
    std::unique_ptr<CEquipmentTables> tables;
    CGunManager* guns = nullptr;
    CModPackManager* mods = nullptr;
    CMechConfigManager* configs = nullptr;
};

}  // namespace objtest
