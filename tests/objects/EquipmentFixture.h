#pragma once
// A race world with the sample weapons and equipment loaded: the sample database (gliders,
// weapons, equipment, explosions) in a temporary base folder, the categories Gliders, Missile,
// Explosions and Stones in the manager list, and the four game data managers in the links.
#include <gtest/gtest.h>

#include <memory>

#include "ObjectsFixture.h"
#include "engine/DataBaseBIN.h"
#include "objects/GliderManager.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/MissileManager.h"
#include "objects/equipment/ModPack.h"
#include "objects/track/Explosion.h"
#include "platform/PathResolver.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleEquipment.h"
#include "tools/lib/SampleGliders.h"

namespace objtest {

class EquipmentFixture : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        ASSERT_TRUE(sampledata::WriteDataFolders(base.Path()) && sampledata::WriteEmptyDatabase(base.Path()) &&
                    WriteSampleGliders(base.Path()) && WriteSampleEquipment(base.Path()));
        scope = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(base.Str()) + "\\");
        ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", false, false));
        savedDb = g_pDataBase;
        g_pDataBase = &db;
        savedLinks = g_EquipmentLinks;
        for (const char* name : {"Gliders", "Missile", "Explosions", "Stones"}) {
            SNameID id(name);
            managers->AddManager(&id, name, ManagerSlot(name), 0);
        }
        guns = std::make_unique<CGunManager>();
        equipment = std::make_unique<CEqpManager>();
        mods = std::make_unique<CModPackManager>();
        configs = std::make_unique<CMechConfigManager>();
        g_EquipmentLinks.pGuns = guns.get();
        g_EquipmentLinks.pEquipment = equipment.get();
        g_EquipmentLinks.pModPacks = mods.get();
        g_EquipmentLinks.pConfigs = configs.get();
        guns->Init(SNameID("Guns"));
        equipment->Init(SNameID("Equipment"));
        mods->Init(SNameID("ModPack"));
        configs->Init(SNameID("Configs"));
        configs->CalcStats();
    }
    void TearDown() override {
        g_EquipmentLinks = savedLinks;
        configs.reset();
        mods.reset();
        equipment.reset();
        guns.reset();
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
    SEquipmentLinks savedLinks;
    std::unique_ptr<CGunManager> guns;
    std::unique_ptr<CEqpManager> equipment;
    std::unique_ptr<CModPackManager> mods;
    std::unique_ptr<CMechConfigManager> configs;
};

}  // namespace objtest
