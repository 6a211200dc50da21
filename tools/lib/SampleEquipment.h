#pragma once
// The sample weapons and equipment: tables Guns, Missile, Equipment, ModPack, Configs and
// CfgEquipment, the explosions they name ("EXP_DEFAULT", "EXP_WATER" and the hit blasts) and
// a range target with Strength (a "Stones" record).
#include <filesystem>

namespace sampleequip {

constexpr const char* kGunDoubleRay = "GUN_DOUBLE_RAY";   // 600/min, TFire 10, TCool 5, Damage 20 + blast 50
constexpr const char* kGunBolt = "GUN_BOLT";              // Type 1, single bolts
constexpr const char* kGunFan = "GUN_FAN";                // XState 5, Angle 30
constexpr const char* kGunCharge = "GUN_CHARGE";          // Spare 5, Reconstruction 0.5
constexpr const char* kGunBeam = "GUN_BEAM";              // continuous
constexpr const char* kGunRocketLauncher = "GUN_ROCKET_LAUNCHER";
constexpr const char* kGunBombLauncher = "GUN_BOMB_LAUNCHER";
constexpr const char* kGunTrap = "GUN_TRAP";              // the traps' ray gun, 120/min
constexpr const char* kMslBolt = "MSL_BOLT";
constexpr const char* kMslHoming = "MSL_HOMING";          // Rotate 90
constexpr const char* kMslBombTimed = "MSL_BOMB_TIMED";
constexpr const char* kMslCluster = "MSL_CLUSTER";        // 5 splinters of 12
constexpr const char* kMslSplinter = "MSL_SPLINTER";
constexpr const char* kMslMine = "MSL_MINE";              // Detonation_Delay 2
constexpr const char* kCfgScout = "CFG_SCOUT";
constexpr const char* kCfgRacer = "CFG_RACER";
constexpr const char* kCfgGunship = "CFG_GUNSHIP";
constexpr const char* kCfgViper = "CFG_VIPER";
constexpr const char* kCfgManta = "CFG_MANTA";
constexpr const char* kCfgStartup = "CFG_STARTUP";  // default handling, top speed 400
// With Scout, Racer, Gunship, Viper and Manta the configurations opponents drive.
constexpr const char* kCfgHunter = "CFG_HUNTER";
constexpr const char* kCfgSprinter = "CFG_SPRINTER";
constexpr const char* kCfgBruiser = "CFG_BRUISER";
constexpr const char* kCfgStalker = "CFG_STALKER";
// The configuration a new pilot and a fresh championship set-up name: the Scout's twin.
constexpr const char* kCfgBase = "CFG_M1_BASE";
// The player's in the race behind the menus: the Racer's twin.
constexpr const char* kCfgMenuPlayer = "CFG_M1_A_ATTACKER";
constexpr const char* kTarget = "RANGE_TARGET";           // "Stones", Strength 1000
constexpr const char* kExploHit = "EXP_BOLT_HIT";         // Damage 50
constexpr const char* kExploRocket = "EXP_ROCKET";        // Damage 30
constexpr const char* kTexTracer = "TEX_FX_TRACER";       // a column of 4 streak frames
constexpr const char* kTexBeam = "TEX_FX_BEAM";           // a column of 16 beam frames
constexpr const char* kModMuzzle = "MOD_FX_MUZZLE";       // the guns' muzzle flash

}  // namespace sampleequip

bool WriteSampleEquipment(const std::filesystem::path& baseFolder);
class DataBase;
// The handling block's other columns (levity, stability, inertia) at their defaults, on the
// record being written: a configuration without them has nothing holding its glider up.
// tuned: the sample gliders' own rotation damping (kSampleAngularDamping) instead of the default.
bool WriteHandlingDefaults(DataBase& store, bool tuned = false);
// The sample gliders stop turning soon after the key is let go: with the default damping a
// glider steered from the keyboard swung on past the road's line by tens of degrees and wove
// down every straight. Their turn rates (Rotate) and side grip (ResSide) are raised with it, so
// that a bend taken at speed stays on the road; their brakes (BrakeMult, which reverse thrust
// works through too) bite half as hard, so a late lift into a bend no longer all but stops the
// glider. The start-up and race configurations keep the default handling.
constexpr float kSampleAngularDamping = 180.0f;
