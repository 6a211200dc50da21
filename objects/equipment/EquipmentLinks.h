#pragma once
// The game data managers of the equipment and weapons ("Guns", "Equipment", "Configs",
// "ModPack") and the options the equipment reads. The game engine fills them at set-up and
// clears them at release; tests fill them with their own. Every user checks for null.
#include <cstdint>

class CBonusManager;
class CEqpManager;
class CExploManager;
class CGliderManager;
class CGunManager;
class CMechConfigManager;
class CMissileManager;
class CModPackManager;

struct SEquipmentLinks {
    CGunManager* pGuns = nullptr;
    CEqpManager* pEquipment = nullptr;
    CMechConfigManager* pConfigs = nullptr;
    CModPackManager* pModPacks = nullptr;
    // "ForsageTime" and "ForsageTimeRestore" of section CONFIG; a missing (-1) or 0 option
    // is refused once (logged) and the defaults below are used.
    std::int32_t iForsageTime = 6;
    std::int32_t iForsageTimeRestore = 200;
};

extern SEquipmentLinks g_EquipmentLinks;

// The documented defaults of the afterburner options.
constexpr std::int32_t kDefaultForsageTime = 6;
constexpr std::int32_t kDefaultForsageTimeRestore = 200;
// Takes the two options as read; a value of 0 or below is refused with one log line and its
// default used.
void SetForsageOptions(std::int32_t forsageTime, std::int32_t forsageTimeRestore);

// The missile and explosion managers of the world's manager list (null without one).
CMissileManager* GetMissileManager();
CExploManager* GetExploManager();
CGliderManager* GetGliderManager();
CBonusManager* GetBonusManager();
