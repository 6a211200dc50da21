#pragma once
// CMechEqp: everything one mech carries (glider item, four gun slots, two reactors, two
// engines, a shield, up to 25 further items, ammunition, cargo, the configuration copy, timed
// bonus effects, upgrade levels, fitted mods) and its running quantities: shield energy, hull
// left and energy. Its file form goes into saves and replays, its net form to the peers; both
// come back from outside and are checked before anything is changed.
#include <cstdint>
#include <string>

#include "engine/NameID.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/Garbage.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/ModPack.h"

class CMemoryStream;
class IGliderObj;

enum EDevice {
    kDevRepairBot, kDevChaosGen, kDevNightVision, kDevExtraArmor, kDevStrafeJumper, kDevShieldMultiplier, kDevPusher,
    kDevAccumulator, kDevRegenerator, kDevRepairSystem, kDevAntimatterSynth, kDevAccelerator, kDevAntirocket,
    kDevBooster, kDevBrakeBooster, kDevControlBuster, kDevCryogenerator, kDevDisperseShield, kDevElmStabilizer,
    kDevEnergyRecycler, kDevFuelExpander, kDevHiPowerAntigrav, kDevInvisibilityShield, kDevJumpConcentrator,
    kDevMobilizer, kDevRadiationShield, kDevStasisGenerator, kDevZeroThickener, kDeviceCount
};
static_assert(kDeviceCount == 28);
extern const char* const g_aDeviceNames[kDeviceCount];
bool IsSwitchableDevice(int index);

struct SDevice {
    std::int32_t item = 0;  // 1-based number among the further items, 0 not installed
    bool on = false;
    std::uint8_t pad[3] = {};
    float timer = 0.0f;
};
static_assert(sizeof(SDevice) == 12, "device entries are stored whole");

struct SAmmo {
    SNameID id;
    std::int32_t count = 0;
};

struct STimedEffect {
    SNameID bonus;
    std::int32_t kind = 0;
    float timeLeft = 0.0f;
};

struct SEqpDamage {
    float amount = 0.0f;
    bool whole = false;
    std::int32_t kind = 0;
};

class CMechEqp {
public:
    static constexpr int kMaxItems = 25;
    static constexpr int kMaxAmmo = 10;
    static constexpr int kMaxEffects = 5;
    static constexpr int kFileVersion = 256;
    static constexpr int kNetBase = 2015;

    CMechEqp();
    virtual ~CMechEqp();
    CMechEqp(const CMechEqp&) = delete;
    CMechEqp& operator=(const CMechEqp&) = delete;

    virtual void InitConfig(const SNameID& id, bool force);
    virtual void ResetConfig();
    // Assigns the fixed items again from the configuration copy's nine ids (after a script
    // changed one), with full hull, shield and energy; the further items and ammunition stay.
    void InitFromSlots();
    virtual void Refresh() {}
    virtual float GetMaxWeight();
    virtual float GetSumWeight();
    virtual float GetNettoWeight();
    virtual float GetGoodsWeight();
    virtual float GetMaxGoodsWeight();
    virtual float GetMaxLoad();
    virtual float GetPowerConsumed(int level);
    virtual void Damage(const SEqpDamage& damage, float* hullDamage, float* shieldDamage);
    virtual void Run(float t);
    virtual float GetFactor() { return 1.0f; }
    virtual float GetShield(int mode);
    virtual float GetHull(int mode);
    virtual float GetEnergy(int mode);
    virtual float GetPrice(bool plain);
    virtual CEquipment* FindItem(int idIndex);
    virtual bool IsKilled();
    virtual bool UseEnergy(float amount, bool apply);
    virtual void GetInfoText(std::string& text);
    virtual void RepairParts(int flags);
    virtual void Repair();
    virtual float CheckHeads(int, bool collect);
    virtual void UpdateDevices();
    virtual bool IsDamaged();
    virtual bool IsHeavilyDamaged();
    virtual bool IsHullCritical();
    virtual float GetMaxSpeed();
    virtual void SaveToStream(CMemoryStream& stream);
    // Refused (logged, nothing changed) when the form is damaged: a count beyond its capacity
    // or the bytes left, or a device naming an item that is not there.
    virtual bool LoadFromStream(CMemoryStream& stream);
    // Writes 2015 + 40 a bytes at position; false (nothing written) when size is too small.
    virtual bool PutNetBuffer(char* buffer, int size, int& position);
    virtual bool GetNetBuffer(const char* buffer, int size, int& position);

    // Upgrades, bonuses and ammunition.
    void SetUpgrades(const int levels[5]);
    void ClearEffects();
    bool AddAmmo(const SNameID& missile, CMechEqp* owner, int count, bool toFront);
    void UpdateAmmo(bool load, bool keepOrder);
    // Applies a bonus record by its Type; whether it was taken.
    virtual bool AddBonus(const SNameID& bonus);

    static float GetDamageForDifficulty(CGameObj* attacker, CMechEqp* victim, float damage);
    int NetSize() const { return kNetBase + 40 * ammoCount; }
    bool DeviceOn(int index) const { return index >= 0 && index < kDeviceCount && devices[index].on; }
    bool DeviceInstalled(int index) const { return index >= 0 && index < kDeviceCount && devices[index].item != 0; }
    // One of the switchable devices (night vision, pusher, booster, invisibility shield, stasis
    // generator) is switched on: the cockpit keeps to its messages and others see no marker.
    bool IsItemActive() const {
        for (int i = 0; i < kDeviceCount; ++i)
            if (IsSwitchableDevice(i) && DeviceOn(i)) return true;
        return false;
    }
    CGun* Guns() { return &gun1; }

    float storedFactor = 0.05f;
    std::int32_t level = 1;
    std::int32_t levelCopy = 0;
    std::int32_t storedValue = 0;
    bool suspended = false;
    CGarbage cargo;
    CGliderData gliderItem;
    CGun gun1, gun2, launcher1, launcher2;
    CEquipment reactor, engine, reactor2, engine2, shield;
    SDevice devices[kDeviceCount];
    float shieldEnergy = 0.0f;
    float hullLeft = 0.0f;
    float energy = 0.0f;
    float damageFactor = 1.0f;
    CEquipment* items[kMaxItems] = {};
    std::int32_t itemCount = 0;
    SAmmo ammo[kMaxAmmo];
    std::int32_t ammoCount = 0;
    SMechEqp config;
    SNameID configId;
    IGliderObj* glider = nullptr;
    // The index of the glider record in use: the attached glider's record, taken again at each
    // of its new laps (0 without a glider).
    std::int32_t gliderRecord = 0;
    bool halted = false;
    float baseEngineMult = 1.0f;
    float baseRotate = 45.0f;
    std::int32_t upgrades[5] = {};
    STimedEffect effects[kMaxEffects];
    std::int32_t effectCount = 0;
    CModPacks mods;

private:
    // The device table from the further items (the fixed slots untouched).
    void FillDevices();
    void DeleteItems();
    void EndEffect(const STimedEffect& e);
    CEquipment* FixedItem(int i);
};

// Upgrade levels are kept within 0..20.
constexpr int kMaxUpgradeLevel = 20;
// Usable upgrade steps of a rating r of maximum M: trunc((M - r) / M x 20); 0 when M is 0.
int UpgradeSteps(float r, float M);
