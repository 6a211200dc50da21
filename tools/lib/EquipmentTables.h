#pragma once
// The equipment's game data managers ("Guns", "Equipment", "ModPack", "Configs") for a tool,
// test or benchmark that runs game objects without the game engine: loaded from the open record
// database and published in g_EquipmentLinks for the life of the object, which then puts back
// the links it found.
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/ModPack.h"

class CEquipmentTables {
public:
    CEquipmentTables();
    ~CEquipmentTables();
    CEquipmentTables(const CEquipmentTables&) = delete;
    CEquipmentTables& operator=(const CEquipmentTables&) = delete;

    // The guns' table was read (the database holds it).
    bool GunsLoaded() const { return m_bGuns; }

    CGunManager guns;
    CEqpManager equipment;
    CModPackManager mods;
    CMechConfigManager configs;

private:
    SEquipmentLinks m_Saved;
    bool m_bGuns = false;
};
