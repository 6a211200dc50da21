/*
 * Builds a mech's equipment from a configuration record, then keeps its hull, shield and energy up
 * to date. InitConfig chooses the configuration id; ResetConfig copies the record, assigns the
 * fixed slots, creates the further items, rebuilds the device table and at the end fills the three
 * quantities, because fitted devices change the maxima. After that Damage takes from shield and
 * hull, while Run recharges them and spends energy. The shield, hull and energy getters share a
 * mode argument: 0 gives a ratio capped at 1, 1 the current amount, any other value the maximum.
 */
#include "objects/equipment/MechEqp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/GliderManager.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MissileManager.h"

// The position in this table is the EDevice value, because FillDevices uses one index for both the
// name and the device entry. Keep the two in the same order.
const char* const g_aDeviceNames[kDeviceCount] = {
    "EQP_REPAIR_BOT",      "EQP_CHAOS_GEN",          "EQP_NIGHTVISION",        "EQP_EXTRA_ARMOR",
    "EQP_STRAFE_JUMPER",   "EQP_SHIELD_MULTIPLIER",  "EQP_PUSHER",             "EQP_ACCUMULATOR",
    "EQP_REGENERATOR",     "EQP_REPAIR_SYSTEM",      "EQP_ANTIMATTER_SYNTH",   "EQP_ACCELERATOR",
    "EQP_ANTIROCKET_SYSTEM", "EQP_BOOSTER",          "EQP_BRAKE_BOOSTER",      "EQP_CONTROL_BUSTER",
    "EQP_CRYOGENERATOR",   "EQP_DISPERSE_SHIELD",    "EQP_ELM_STABILIZER",     "EQP_ENERGY_RECYCLER",
    "EQP_FUEL_EXPANDER",   "EQP_HI-POWER_ANTIGRAV",  "EQP_INVISIBILITY_SHIELD", "EQP_JUMP_CONCENTRATOR",
    "EQP_MOBILIZER",       "EQP_RADIATION_SHIELD",   "EQP_STASIS_GENERATOR",   "EQP_ZERO_THICKENER"};

// The numbers are EDevice values (2 is kDevNightVision, 26 is kDevStasisGenerator), so a new
// enumerator in the middle of the enum shifts them.
bool IsSwitchableDevice(int i) { return i == 2 || i == 6 || i == 13 || i == 22 || i == 26; }

int UpgradeSteps(float r, float M) {
    // A maximum of 0 (or not a number) leaves no usable steps instead of dividing by zero.
    if (!(M > 0.0f) || !std::isfinite(r)) return 0;
    // With M = 40 and r = 30 this is 10 / 40 * 20 = 5 steps. A rating above M gives a negative
    // number and so 0 steps; a rating of -10 gives 25, which is cut to 20 before the cast.
    const float steps = (M - r) / M * 20.0f;
    if (!(steps > 0.0f)) return 0;
    return steps > 20.0f ? 20 : static_cast<int>(steps);
}

namespace {


SGliderRecord* GliderRecordOf(SNameID& id) {
    CGliderManager* g = GetGliderManager();
    return g && !id.IsEmpty() ? static_cast<SGliderRecord*>(g->GetData(id)) : nullptr;
}

}  // namespace

CMechEqp::CMechEqp() {
    shield.active = true;
    // Guns() returns the address of gun1 and is indexed up to 3, so gun1, gun2, launcher1 and
    // launcher2 must stay declared next to each other in this order.
    CGun* g = Guns();
    for (int i = 0; i < 4; ++i) {
        g[i].pEqp = this;
        g[i].firstGun = i == 0;
    }
}

CMechEqp::~CMechEqp() {
    DeleteItems();
    if (glider) {
        if (CMech* mech = glider->GetMech()) {
            if (mech->GetMechEqp() == this) mech->SetMechEqp(nullptr, false);
            glider->SetMech(mech);
        }
    }
}

void CMechEqp::DeleteItems() {
    // The device table still holds the old item numbers after this, so a caller that goes on using
    // the object has to rebuild or replace it.
    for (CEquipment*& item : items) {
        delete item;
        item = nullptr;
    }
    itemCount = 0;
}

CEquipment* CMechEqp::FixedItem(int i) {
    // The save and net forms go through the slots in this order, so it is part of the stored
    // layout. It differs from the order of the members, and i must be 0 to 4.
    CEquipment* fixed[5] = {&reactor, &reactor2, &engine, &engine2, &shield};
    return fixed[i];
}

void CMechEqp::InitConfig(const SNameID& id, bool force) {
    try {
        // Asking for the id already in use does nothing unless forced, so a repeated call does not
        // refill hull or energy. With a table loaded, an unknown or empty id leaves configId as it
        // was, and the steps below rebuild from that.
        if (id.IsEqual(configId) && !force) return;
        SNameID lookup = id;
        // Without a configuration table (tools, replays checked alone) the id is kept as given.
        if (!g_EquipmentLinks.pConfigs) configId = lookup;
        else if (!lookup.IsEmpty() && g_EquipmentLinks.pConfigs->HasID(lookup)) configId = lookup;
        ResetConfig();
        if (force) {
            config.Rating = level;
            levelCopy = level;
        }
        baseRotate = config.h.Rotate;
        baseEngineMult = config.h.EngineMult;
        RepairParts(0xFF);
    } catch (...) {
        g_Log.Error("Error in configuration iID=%d; szID=%s", id.iID, id.szID);
        g_Log.AddTrace("CMechEqp::InitConfig");
        throw std::exception();
    }
}

void CMechEqp::ResetConfig() {
    XTRY
    const SMechEqp* source = nullptr;
    if (!(configId.iID == -1 || configId.IsEmpty()) && g_EquipmentLinks.pConfigs)
        source = g_EquipmentLinks.pConfigs->GetConfig(configId);
    config = source ? *source : SMechEqp();
    ClearEffects();
    InitFromSlots();
    // Without a configuration id the further items and ammunition stay as they are; only the fixed
    // slots were assigned again.
    if (!(configId.iID == -1 || configId.IsEmpty())) {
        DeleteItems();
        const int n = std::clamp(config.equipmentCount, 0, kMaxItems);
        for (int i = 0; i < n; ++i) items[itemCount++] = new CEquipment(config.equipment[i]);
        ammoCount = 0;
        const int kinds = std::clamp(config.missileKinds, 0, SMechEqp::kMissiles);
        for (int i = 0; i < kinds && ammoCount < kMaxAmmo; ++i) {
            const SMechMissile& m = config.missiles[i];
            // Entries without a missile or with a count of 0 are skipped, which keeps ammo packed:
            // counts 4, 0, 2 become two entries.
            if (m.count != 0 && !(m.id.iID == -1 || m.id.IsEmpty())) ammo[ammoCount++] = SAmmo{m.id, m.count};
        }
    }
    // The launchers carry the launcher records so that the missiles loaded into them fire.
    launcher1.Assign(SNameID("GUN_ROCKET_LAUNCHER"));
    launcher2.Assign(SNameID("GUN_BOMB_LAUNCHER"));
    launcher1.charge = launcher2.charge = 0.0f;
    SetUpgrades(upgrades);
    // The fitted devices act from the start: the maxima they raise are the ones filled.
    FillDevices();
    // InitFromSlots filled these using the device table from before the reset. Extra armour found
    // by FillDevices raises a hull of 100 to 120, so they are filled again.
    hullLeft = GetHull(2);
    shieldEnergy = GetShield(2);
    energy = GetEnergy(2);
    XCATCH("CMechEqp::ResetConfig")
}

void CMechEqp::InitFromSlots() {
    XTRY
    gliderItem.Assign(config.ids[SMechEqp::kGlider]);
    gun1.Assign(config.ids[SMechEqp::kGun1]);
    gun2.Assign(config.ids[SMechEqp::kGun2]);
    reactor.Assign(config.ids[SMechEqp::kReactor]);
    reactor2.Assign(config.ids[SMechEqp::kReactor2]);
    engine.Assign(config.ids[SMechEqp::kEngine]);
    engine2.Assign(config.ids[SMechEqp::kEngine2]);
    shield.Assign(config.ids[SMechEqp::kShield]);
    hullLeft = GetHull(2);
    shieldEnergy = GetShield(2);
    energy = GetEnergy(2);
    XCATCH("CMechEqp::InitFromSlots")
}

void CMechEqp::UpdateDevices() {
    XTRY
    SNameID block[SMechEqp::kIds];
    // Each id starts out empty, so one that no slot below fills ends up empty in config too.
    for (SNameID& id : block) id = SNameID();
    block[SMechEqp::kGlider] = gliderItem.id;
    if (glider) {
        block[SMechEqp::kGun1] = gun1.gunId;
        block[SMechEqp::kGun2] = gun2.gunId;
    }
    block[SMechEqp::kReactor] = reactor.id;
    block[SMechEqp::kReactor2] = reactor2.id;
    block[SMechEqp::kEngine] = engine.id;
    block[SMechEqp::kEngine2] = engine2.id;
    block[SMechEqp::kShield] = shield.id;
    for (int i = 0; i < SMechEqp::kIds; ++i) config.ids[i] = block[i];
    // The rebuild also switches the switchable devices off and sets the device timers to 0.
    FillDevices();
    XCATCH("CMechEqp::UpdateDevices")
}

void CMechEqp::FillDevices() {
    XTRY
    for (SDevice& d : devices) d = SDevice{};
    for (int n = 0; n < itemCount; ++n) {
        CEquipment* item = items[n];
        if (!item) continue;
        for (int d = 0; d < kDeviceCount; ++d) {
            // The length limit keeps the comparison inside szID even when a name fills it without
            // a terminator.
            if (std::strncmp(item->id.szID, g_aDeviceNames[d], sizeof(item->id.szID)) != 0) continue;
            SDevice& e = devices[d];
            if (!IsSwitchableDevice(d)) {
                e = SDevice{};
                // Numbers start at 1 so that 0 can mean not installed: the item at index 2 is
                // stored as 3. If two items share a name, the later number stays in the table.
                e.item = n + 1;
                e.on = true;
                item->active = true;
            } else {
                if (e.item != n + 1) {
                    e = SDevice{};
                    e.item = n + 1;
                }
                e.on = false;
                item->active = false;
            }
            break;
        }
    }
    XCATCH("CMechEqp::FillDevices")
}

// ---- capacities ----

float CMechEqp::GetShield(int mode) {
    if (shield.id.IsEmpty()) return 0.0f;
    const float m = DeviceOn(kDevShieldMultiplier) ? 1.25f : 1.0f;
    const float max = shield.value1 * m;
    // The stored energy can exceed the maximum, for instance once the multiplier is no longer on,
    // so the ratio is capped. With value1 = 80 and the multiplier on, the maximum is 100 and 50
    // units give 0.5.
    if (mode == 0) return max > 0.0f ? std::min(shieldEnergy / max, 1.0f) : 0.0f;
    if (mode == 1) return shieldEnergy;
    return max;
}

float CMechEqp::GetHull(int mode) {
    if (!gliderItem.pRecord) return 1.0f;
    // Extra armour counts as soon as it is installed, on or off, unlike the devices in GetShield
    // and GetEnergy.
    const float max = gliderItem.pRecord->Strength * (DeviceInstalled(kDevExtraArmor) ? 1.2f : 1.0f);
    if (mode == 0) return max > 0.0f ? std::min(hullLeft / max, 1.0f) : 0.0f;
    if (mode == 1) return hullLeft;
    return max;
}

float CMechEqp::GetEnergy(int mode) {
    // The store holds what both reactors produce in ForsageTimeRestore() thousandths of a time
    // unit, plus 1. With 10 from the reactors and 5000 this gives 51; the mobilizer makes it 63.75
    // and the accumulator doubles that to 127.5.
    float c = (reactor.value1 + reactor2.value1) * static_cast<float>(ForsageTimeRestore()) * 0.001f + 1.0f;
    if (DeviceOn(kDevMobilizer)) c *= 1.25f;
    const float max = DeviceOn(kDevAccumulator) ? c * 2.0f : c;
    // Even a query cuts the stored energy down to the maximum, so a call in any mode can change
    // the state.
    if (energy > max) energy = max;
    if (mode == 0) return max > 0.0f ? std::min(energy / max, 1.0f) : 0.0f;
    if (mode == 1) return energy;
    return max;
}

bool CMechEqp::UseEnergy(float amount, bool apply) {
    if (energy < amount) return false;
    if (apply) energy -= amount;
    return true;
}

// ---- weights and prices ----

float CMechEqp::GetNettoWeight() {
    XTRY
    float w = reactor.weight + engine.weight + reactor2.weight + engine2.weight + shield.weight;
    // The guns weigh only while a glider is attached; the two launchers are not added at all.
    if (glider) {
        if (gun1.record) w += gun1.record->Weight;
        if (gun2.record) w += gun2.record->Weight;
    }
    for (int i = 0; i < itemCount; ++i)
        if (items[i]) w += items[i]->weight;
    return w;
    XCATCH("CMechEqp::GetNettoWeight")
}

float CMechEqp::GetGoodsWeight() {
    XTRY
    float w = 0.0f;
    CMissileManager* missiles = GetMissileManager();
    for (int i = 0; i < ammoCount; ++i) {
        SNameID id = ammo[i].id;
        const SMissileRecord* r = missiles ? static_cast<SMissileRecord*>(missiles->GetData(id)) : nullptr;
        if (r) w += static_cast<float>(ammo[i].count) * r->Weight;
    }
    return w;
    XCATCH("CMechEqp::GetGoodsWeight")
}

float CMechEqp::GetSumWeight() {
    XTRY
    const SGliderRecord* g = GliderRecordOf(config.ids[SMechEqp::kGlider]);
    return (g ? g->Weight : 0.0f) + GetNettoWeight() + GetGoodsWeight();
    XCATCH("CMechEqp::GetSumWeight")
}

// No glider column fills the carrying limit: it is 0, so nothing may be carried beyond it.
float CMechEqp::GetMaxWeight() { return 0.0f; }

float CMechEqp::GetMaxLoad() {
    const SGliderRecord* g = GliderRecordOf(config.ids[SMechEqp::kGlider]);
    if (!g) return 0.0f;
    return (0.0f - g->Weight) * (DeviceOn(kDevHiPowerAntigrav) ? 1.25f : 1.0f);
}

float CMechEqp::GetMaxGoodsWeight() {
    XTRY
    return GetMaxLoad() - GetNettoWeight();
    XCATCH("CMechEqp::GetMaxGoodsWeight")
}

float CMechEqp::GetPowerConsumed(int n) {
    float p = 0.0f;
    if (n != 0) {
        // The cost grows faster than the level: engines with a total power of 3 need 3, 9 and 18
        // at levels 1, 2 and 3. The fuel expander cuts just this engine share, so 18 becomes 14.4.
        p = (engine.power + engine2.power) * static_cast<float>(n * (n + 1)) / 2.0f;
        if (DeviceOn(kDevFuelExpander)) p *= 0.8f;
    }
    p += shield.power;
    for (int i = 0; i < itemCount; ++i)
        if (items[i] && items[i]->active) p += items[i]->power;
    return p;
}

float CMechEqp::GetPrice(bool plain) {
    float terms[32];
    int n = 0;
    const SGliderRecord* g = GliderRecordOf(config.ids[SMechEqp::kGlider]);
    terms[n++] = g ? g->Price : 0.0f;
    for (CEquipment* e : {&reactor, &engine, &reactor2, &engine2, &shield}) terms[n++] = e->price;
    // Guns are priced by the ids in config, not by the gun slots, so a changed slot counts only
    // after UpdateDevices has copied it back.
    if (CGunManager* guns = g_EquipmentLinks.pGuns)
        for (int k : {SMechEqp::kGun1, SMechEqp::kGun2}) {
            if (config.ids[k].IsEmpty()) continue;
            SNameID id = config.ids[k];
            guns->FindID(id);
            SGunRecord r;
            r.Price = 0.0f;
            guns->GetParam(id, r);
            terms[n++] = r.Price;
        }
    float sum = 0.0f;
    // Without plain the square roots are summed, so dear parts weigh less: prices 100 and 400 give
    // 30 instead of 500. Negative prices are raised to 0 because their root would not be a number.
    for (int i = 0; i < n; ++i) sum += plain ? terms[i] : std::sqrt(std::max(terms[i], 0.0f));
    for (int i = 0; i < itemCount; ++i)
        if (items[i]) sum += plain ? items[i]->price : std::sqrt(std::max(items[i]->price, 0.0f));
    return sum;
}

float CMechEqp::GetMaxSpeed() {
    const float k = 1.0f / (config.h.Turbulence + 0.0001f);
    const float A = baseEngineMult / config.h.Weight * 2.0f * 120000.0f;
    // This is the positive root of k * v * v + v = A / ResFront. With k = 0.01 and A / ResFront =
    // 200 the square root is 3 and the speed 100. Weight and ResFront must not be 0.
    return (std::sqrt(4.0f * k * A / config.h.ResFront + 1.0f) - 1.0f) / (2.0f * k);
}

CEquipment* CMechEqp::FindItem(int idIndex) {
    for (CEquipment* e : {&reactor, &engine, &reactor2, &engine2, &shield})
        if (e->id.iID == idIndex) return e;
    for (int i = 0; i < itemCount; ++i)
        if (items[i] && items[i]->id.iID == idIndex) return items[i];
    return nullptr;
}

// ---- state ----

bool CMechEqp::IsKilled() {
    return gliderItem.destroyed || reactor.destroyed || engine.destroyed || reactor2.destroyed || engine2.destroyed;
}

bool CMechEqp::IsDamaged() {
    for (CEquipment* e : {&reactor, &engine, &reactor2, &engine2})
        if (!e->id.IsEmpty() && e->hit) return true;
    return !gliderItem.id.IsEmpty() && gliderItem.hit;
}

bool CMechEqp::IsHeavilyDamaged() {
    if (gliderItem.damage > gliderItem.Durability() * 0.5f) return true;
    if (reactor.damage > reactor.durability * 0.5f || engine.damage > engine.durability * 0.5f) return true;
    if (!reactor2.id.IsEmpty() && reactor2.damage > reactor2.durability * 0.5f) return true;
    return !engine2.id.IsEmpty() && engine2.damage > engine2.durability * 0.5f;
}

bool CMechEqp::IsHullCritical() { return GetHull(0) < 0.2f; }

void CMechEqp::RepairParts(int flags) {
    halted = false;
    auto fix = [](CXqEqp& e) {
        e.hit = e.destroyed = false;
        e.damage = 0.0f;
    };
    if (flags & 0x01) {
        fix(gliderItem);
        hullLeft = GetHull(2);
        if (glider) glider->RestoreStrength();
    }
    if (flags & 0x02) fix(reactor);
    if (flags & 0x04) fix(reactor2);
    if (flags & 0x08) fix(engine);
    if (flags & 0x10) fix(engine2);
    if (flags & 0x20) fix(shield);
    if (flags & 0x40) shieldEnergy = GetShield(2);
    if (flags & 0x80) energy = GetEnergy(2);
}

void CMechEqp::Repair() {
    // Unlike RepairParts(0xFF), this neither clears halted nor calls RestoreStrength on the
    // glider.
    XTRY
    for (CXqEqp* e : std::initializer_list<CXqEqp*>{&gliderItem, &reactor, &reactor2, &engine, &engine2, &shield}) {
        e->hit = e->destroyed = false;
        e->damage = 0.0f;
    }
    hullLeft = GetHull(2);
    shieldEnergy = GetShield(2);
    energy = GetEnergy(2);
    XCATCH("CMechEqp::Repair")
}

void CMechEqp::Damage(const SEqpDamage& d, float* hullDamage, float* shieldDamage) {
    XTRY
    if (hullDamage) *hullDamage = 0.0f;
    if (shieldDamage) *shieldDamage = 0.0f;
    if (IsKilled()) return;
    float amount = d.amount * damageFactor;
    if (!std::isfinite(amount)) return;
    if (!shield.id.IsEmpty() && (d.kind == 4 || d.kind == 9)) {
        // Unless the hit is whole, the shield takes at most value2 of it, and no more than the
        // energy it has left. A hit of 30 with value2 = 20 and 15 units left costs 15 shield
        // energy, and 15 go on to the hull. Kinds other than 4 and 9 go straight to the hull.
        float s = d.whole ? amount : std::min(amount, shield.value2);
        s = std::min(s, shieldEnergy);
        if (shieldDamage) *shieldDamage = s;
        shieldEnergy -= s;
        amount -= s;
    }
    if (amount < 0.0f) return;
    if (hullDamage) *hullDamage = amount;
    gliderItem.AddDamage(amount);
    hullLeft = GetHull(2) - gliderItem.damage;
    // Run returns early for a killed mech and no longer reaches its guns, so they get a step of
    // length 0 here.
    if (IsKilled())
        for (int i = 0; i < 4; ++i) Guns()[i].Run(0.0f);
    XCATCH("CMechEqp::Damage")
}

float CMechEqp::GetDamageForDifficulty(CGameObj* attacker, CMechEqp* victim, float damage) {
    float toPlayer = 1, fromGlider = 1, byPlayer = 1;
    switch (g_WorldLinks.iDifficulty) {
        // The factors multiply: at difficulty 0 a glider that hits the player deals 0.75 * 0.75 =
        // 0.5625 of its damage, other attackers 0.75. Difficulties 1 and 2 change nothing.
        case 0: toPlayer = fromGlider = 0.75f; byPlayer = 1.5f; break;
        case 3: toPlayer = fromGlider = 1.5f; byPlayer = 0.67f; break;
        default: break;
    }
    CWorld* world = g_WorldLinks.pWorld;
    IGliderObj* player = world ? world->GetPlayerGlider() : nullptr;
    if (victim && player && victim->glider == player) {
        damage *= toPlayer;
        if (attacker && dynamic_cast<IGliderObj*>(attacker)) damage *= fromGlider;
    } else if (player && attacker == player) {
        damage *= byPlayer;
    }
    return damage;
}

void CMechEqp::Run(float t) {
    XTRY
    if (halted || suspended || !glider || IsKilled()) return;
    const float E = GetEnergy(2);
    if (shield.active) {
        const float m = DeviceOn(kDevShieldMultiplier) ? 1.25f : 1.0f;
        const float cap = shield.value1 * m;
        // Energy above the cap is left alone rather than cut. With value3 = 4 a step of 0.5 adds
        // 2, or 2.5 with the multiplier.
        if (cap > shieldEnergy) shieldEnergy = std::min(shieldEnergy + shield.value3 * m * t, cap);
    }
    try {
        const SGliderRecord* g = gliderItem.pRecord;
        // The hull mends itself only while at least 20 percent is left; below that it needs a
        // repair.
        if (gliderItem.damage != 0.0f && g && g->Restore > 0.0f && !IsHullCritical()) {
            const float r = DeviceOn(kDevChaosGen) && DeviceOn(kDevRegenerator) ? 3.0f : 1.0f;
            gliderItem.damage = std::max(gliderItem.damage - r * g->Restore * t, 0.0f);
            hullLeft = GetHull(2) - gliderItem.damage;
            if (gliderItem.damage == 0.0f) gliderItem.hit = false;
        }
    } catch (...) {
        g_Log.AddTrace("Restore glider");
        throw;
    }
    const float gain = reactor.value1 * t + reactor2.value1 * t;
    energy -= shield.power * t;
    float drain = 0.0f;
    // Above this traction the drain outweighs the gain by gain * ForsageTimeRestore() /
    // ForsageTime(). With a gain of 2 and a ratio of 2 the drain is 6, so the store falls by 4
    // besides the shield's cost.
    if (glider->GetTraction() > 1.5f)
        drain = (static_cast<float>(ForsageTimeRestore()) / static_cast<float>(ForsageTime()) + 1.0f) * gain;
    for (int i = 0; i < effectCount;) {
        effects[i].timeLeft -= t;
        if (effects[i].timeLeft < 0.0f) {
            // The effect is copied before the shift overwrites its place, and the count is lowered
            // before EndEffect, which thus starts with a list that no longer holds it. The index
            // stays, as the next effect has moved into this place.
            const STimedEffect ended = effects[i];
            for (int k = i; k + 1 < effectCount; ++k) effects[k] = effects[k + 1];
            --effectCount;
            EndEffect(ended);
        } else {
            ++i;
        }
    }
    // The shield's cost may have pushed energy below 0; the clamp brings it back and also keeps it
    // within the maximum read at the start of the step.
    energy = std::clamp(energy - drain + gain, 0.0f, E);
    for (int i = 0; i < 4; ++i) Guns()[i].Run(t);
    XCATCH("CMechEqp::Run")
}

float CMechEqp::CheckHeads(int, bool collect) {
    XTRY
    float reward = 0.0f;
    for (std::size_t i = 0; i < cargo.goods.size();) {
        if (cargo.goods[i].kind != 2) {
            ++i;
            continue;
        }
        const SNameID name = cargo.goods[i].name;
        for (std::size_t k = 0; k < cargo.goods.size();) {
            if (k != i && cargo.goods[k].name.IsEqual(name)) {
                cargo.goods.erase(cargo.goods.begin() + static_cast<long>(k));
                // Removing an entry before i moves the current one down: with i = 2 and a
                // duplicate at 0 it is now at 1. Duplicates bring no reward.
                if (k < i) --i;
            } else {
                ++k;
            }
        }
        CWorld* world = g_WorldLinks.pWorld;
        SNameID lookup = name;
        CMech* mech = world ? world->FindMechByName(lookup) : nullptr;
        // A name the world does not find, or the lack of a world, is paid 10 whatever collect
        // says.
        if (!mech) {
            cargo.goods.erase(cargo.goods.begin() + static_cast<long>(i));
            reward += 10.0f;
            continue;
        }
        if (collect && mech->kind < 5) {
            mech->Run(0.0f);
            // Level 5 gives 25 * 0.19 + 1 = 5.75, cut to 5. Alone that pays 250 money below, or
            // 500 at difficulty 0.
            reward += std::trunc(static_cast<float>(mech->level * mech->level) * 0.19f + 1.0f);
            cargo.goods.erase(cargo.goods.begin() + static_cast<long>(i));
            continue;
        }
        ++i;
    }
    if (reward == 0.0f) return 0.0f;
    if (g_WorldLinks.iDifficulty == 0) reward *= 2.0f;
    else if (g_WorldLinks.iDifficulty == 2) reward *= 0.75f;
    cargo.money += reward * 50.0f;
    return reward * 50.0f;
    XCATCH("CMechEqp::CheckHeads")
}

void CMechEqp::GetInfoText(std::string& text) {
    char line[160];
    text = "\xC3\xEB\xE0\xE9\xE4\xE5\xF0: ";
    text += config.ids[SMechEqp::kGlider].szID;
    std::snprintf(line, sizeof(line), "\n\xCF\xEE\xEB\xE5: %d%% \xC6\xE8\xE7\xED\xFC %d%%", static_cast<int>(GetShield(0) * 100),
                  static_cast<int>(GetHull(0) * 100));
    text += line;
    if (gliderItem.hit) {
        std::snprintf(line, sizeof(line), "\n\xCF\xEE\xE2\xF0\xE5\xE6\xE4\xE5\xED\xE8\xE5 \xEA\xEE\xF0\xEF\xF3\xF1\xE0: %d%%",
                      static_cast<int>(gliderItem.GetDamageRatio() * 100));
        text += line;
    }
    if (reactor.hit) {
        std::snprintf(line, sizeof(line), "\n\xCF\xEE\xE2\xF0\xE5\xE6\xE4\xE5\xED\xE8\xE5 \xF0\xE5\xE0\xEA\xF2\xEE\xF0\xE0: %d%%",
                      static_cast<int>(reactor.GetDamageRatio() * 100));
        text += line;
    }
    if (engine.hit) {
        std::snprintf(line, sizeof(line),
                      "\n\xCF\xEE\xE2\xF0\xE5\xE6\xE4\xE5\xED\xE8\xE5 \xE4\xE2\xE8\xE3\xE0\xF2\xE5\xEB\xFF: %d%%",
                      static_cast<int>(engine.GetDamageRatio() * 100));
        text += line;
    }
}
