#include "tools/lib/EquipmentTables.h"

#include "objects/equipment/EquipmentLinks.h"

CEquipmentTables::CEquipmentTables() {
    g_EquipmentLinks.pGuns = &guns;
    g_EquipmentLinks.pEquipment = &equipment;
    g_EquipmentLinks.pModPacks = &mods;
    g_EquipmentLinks.pConfigs = &configs;
    guns.Init(SNameID("Guns"));
    equipment.Init(SNameID("Equipment"));
    mods.Init(SNameID("ModPack"));
    configs.Init(SNameID("Configs"));
    configs.CalcStats();
}

CEquipmentTables::~CEquipmentTables() {
    g_EquipmentLinks.pGuns = nullptr;
    g_EquipmentLinks.pEquipment = nullptr;
    g_EquipmentLinks.pModPacks = nullptr;
    g_EquipmentLinks.pConfigs = nullptr;
}
