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
class OptionsManager;

struct SEquipmentLinks {
    CGunManager* pGuns = nullptr;
    CEqpManager* pEquipment = nullptr;
    CMechConfigManager* pConfigs = nullptr;
    CModPackManager* pModPacks = nullptr;
    // The game's options: "ForsageTime" and "ForsageTimeRestore" of section CONFIG are read
    // through it at each use (the game sets its options manager at set-up). Without one (tools,
    // tests) the two values below stand.
    OptionsManager* pOptions = nullptr;
    std::int32_t iForsageTime = 6;
    std::int32_t iForsageTimeRestore = 200;
};

extern SEquipmentLinks g_EquipmentLinks;

// The documented defaults of the afterburner options.
constexpr std::int32_t kDefaultForsageTime = 6;
constexpr std::int32_t kDefaultForsageTimeRestore = 200;
// Takes the two values for use without an options manager; a value of 0 or below is refused
// with one log line and its default used.
void SetForsageOptions(std::int32_t forsageTime, std::int32_t forsageTimeRestore);
// The afterburner options in use: through pOptions when set, else the stored values. A missing
// (-1) or 0 option would make the energy capacity and the drain negative, infinite or NaN: it
// is refused (logged once per value refused) and its default used.
std::int32_t ForsageTime();
std::int32_t ForsageTimeRestore();

// The missile and explosion managers of the world's manager list (null without one).
CMissileManager* GetMissileManager();
CExploManager* GetExploManager();
CGliderManager* GetGliderManager();
CBonusManager* GetBonusManager();
