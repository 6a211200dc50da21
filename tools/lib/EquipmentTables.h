#pragma once
// The equipment's game data managers ("Guns", "Equipment", "ModPack", "Configs") for a tool
// that runs game objects without the game engine: loaded from the open record database and
// published in g_EquipmentLinks for the life of the object.
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/ModPack.h"

class CEquipmentTables {
public:
    CEquipmentTables();
    ~CEquipmentTables();
    CEquipmentTables(const CEquipmentTables&) = delete;
    CEquipmentTables& operator=(const CEquipmentTables&) = delete;

    CGunManager guns;
    CEqpManager equipment;
    CModPackManager mods;
    CMechConfigManager configs;
};
