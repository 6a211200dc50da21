#include "tools/lib/EquipmentTables.h"

CEquipmentTables::CEquipmentTables() : m_Saved(g_EquipmentLinks) {
    g_EquipmentLinks.pGuns = &guns;
    g_EquipmentLinks.pEquipment = &equipment;
    g_EquipmentLinks.pModPacks = &mods;
    g_EquipmentLinks.pConfigs = &configs;
    m_bGuns = guns.Init(SNameID("Guns"));
    equipment.Init(SNameID("Equipment"));
    mods.Init(SNameID("ModPack"));
    configs.Init(SNameID("Configs"));
    configs.CalcStats();
}

// The links go back before the managers go, so no object reaches a table being taken down.
CEquipmentTables::~CEquipmentTables() { g_EquipmentLinks = m_Saved; }
