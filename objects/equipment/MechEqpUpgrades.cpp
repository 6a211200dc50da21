// Upgrades bought by the player, timed bonus effects and the missiles carried and loaded into
// the launchers.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "audio/SoundManager.h"
#include "objects/Glider.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/track/Bonus.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechEqp.h"
#include "objects/equipment/MissileManager.h"

// The levels are stored, clamped to 0..kMaxUpgradeLevel, before the early returns, so they are
// kept even when no configuration can be found. Rotate, ResSide and BrakeMult are then scaled in
// place, so the result depends on config.h still holding their unscaled values.
void CMechEqp::SetUpgrades(const int levels[5]) {
    XTRY
    for (int i = 0; i < 5; ++i) upgrades[i] = std::clamp(levels[i], 0, kMaxUpgradeLevel);
    if (!g_EquipmentLinks.pConfigs || configId.iID == -1 || configId.IsEmpty()) return;
    SNameID id = configId;
    const SMechEqp* R = g_EquipmentLinks.pConfigs->GetConfig(id);
    if (!R) return;
    // A bought level counts no further than the steps UpgradeSteps gives for this rating and its
    // maximum. The two indices differ because the bought levels and the record's ratings are
    // numbered separately.
    auto lvl = [&](int which, int rating) {
        return std::min(upgrades[which], UpgradeSteps(R->ratings[rating], R->maxima[rating]));
    };
    const int ls = lvl(0, kRateShield), lv = lvl(1, kRateSpeed), lt = lvl(2, kRateTopSpeed), lh = lvl(3, kRateHandling),
              lf = lvl(4, kRateFirepower);
    static const char* const kShields[5] = {"EQP_SHIELD_GENERATOR1", "EQP_SHIELD_GENERATOR2", "EQP_SHIELD_GENERATOR3",
                                            "EQP_SHIELD_GENERATOR4", "EQP_SHIELD_GENERATOR5"};
    static const char* const kEngines[5] = {"EQP_ION_DRIVE", "EQP_PLASMA_DRIVE", "EQP_ANNIHILATION_DRIVE",
                                            "EQP_DVIG_CHAOS", "EQP_VACUUM_DRIVE"};
    // Level 0 picks the first of the five names. A level of 5 would read past the table, so it
    // leaves the shield as it is.
    if (ls < 5) shield.Assign(SNameID(kShields[ls]));
    // Read after Assign, so that the energy belongs to the shield just fitted.
    shieldEnergy = GetShield(2);
    // The small addend keeps k finite when Turbulence is 0.
    const float W = config.h.Weight, T = config.h.Turbulence, k = 1.0f / (T + 0.0001f);
    // A step adds a twentieth of the maximum: rating 60, maximum 100 and level 2 give 70.
    const float A = static_cast<float>(lv) * R->maxima[kRateSpeed] * 0.05f + R->ratings[kRateSpeed];
    const float rTop = R->ratings[kRateTopSpeed];
    config.h.EngineMult = A * W * 8.333333e-6f;
    // This inverts the balance ResFront * (v + k * v * v) = A. With k = 1, A = 12 and a top speed
    // of 2 the denominator is 24 and ResFront is 2. A top speed of 0 makes the denominator 0,
    // hence the test.
    const float denom0 = (2 * k * rTop + 1) * (2 * k * rTop + 1) - 1;
    if (denom0 > 0.0f) config.h.ResFront = 4 * k * A / denom0;
    // Kept for the engine bonus: AddBonus multiplies this value and EndEffect puts it back.
    baseEngineMult = config.h.EngineMult;
    if (lv < 5) engine.Assign(SNameID(kEngines[lv]));
    const float v = static_cast<float>(lt) * R->maxima[kRateTopSpeed] * 0.05f + rTop;
    const float denom = (2 * k * v + 1) * (2 * k * v + 1) - 1;
    // A is unchanged here, so a higher top speed comes from less resistance: with k = 1 and A =
    // 12, going from 2 to 3 lowers ResFront from 2 to 1.
    if (denom > 0.0f) config.h.ResFront = 4 * k * A / denom;
    // A rating of 0 gives no steps and a factor of 1 instead of a division by zero.
    const float rh = R->ratings[kRateHandling];
    // The factor is the raised rating over the plain one: rating 50, maximum 100 and level 2 give
    // 60 / 50 = 1.2.
    const float f = rh != 0.0f ? (static_cast<float>(lh) * R->maxima[kRateHandling] * 0.05f + rh) / rh : 1.0f;
    config.h.Rotate *= f;
    config.h.ResSide *= f;
    config.h.BrakeMult *= f;
    // Taken after the scaling, so a turning bonus builds on the upgraded value and falls back to
    // it.
    baseRotate = config.h.Rotate;
    const float rf = R->ratings[kRateFirepower];
    const float n = rf != 0.0f ? (static_cast<float>(lf) * R->maxima[kRateFirepower] * 0.05f + rf) / rf : 1.0f;
    if (gun1.record) gun1.damageFactor = n;
    if (gun2.record) gun2.damageFactor = n;
    // The glider tells its peers and the recording, and picks its engine effect again.
    if (auto* g = dynamic_cast<CGliderObj*>(glider)) g->OnChangeUpgrade(upgrades);
    XCATCH("CMechEqp::SetUpgrades")
}

// Undoes one effect by restoring stored or configured values, not by dividing the bonus out, so no
// rounding error builds up. The kinds are the bonus types of AddBonus.
void CMechEqp::EndEffect(const STimedEffect& e) {
    switch (e.kind) {
        case 1:
            if (glider) glider->hasStrength = true;
            break;
        case 3: config.h.Rotate = baseRotate; break;
        case 4:
            if (gun1.record && gun1.selector != 0) gun1.SelectMissile(0);
            break;
        case 5: config.h.EngineMult = baseEngineMult; break;
        case 6:
            if (g_EquipmentLinks.pConfigs && !configId.IsEmpty()) {
                SNameID id = configId;
                if (const SMechEqp* r = g_EquipmentLinks.pConfigs->GetConfig(id)) gun2.Assign(r->ids[SMechEqp::kGun2]);
            }
            break;
        default: break;
    }
}

// Each entry leaves the list before its effect is undone, so EndEffect runs with a list that no
// longer holds it.
void CMechEqp::ClearEffects() {
    while (effectCount > 0) {
        const STimedEffect e = effects[0];
        for (int k = 0; k + 1 < effectCount; ++k) effects[k] = effects[k + 1];
        --effectCount;
        EndEffect(e);
    }
}

// Entries are merged by resolved name, and a merged entry keeps its place even with toFront.
// Returns false when nothing was added.
bool CMechEqp::AddAmmo(const SNameID& missile, CMechEqp*, int count, bool toFront) {
    XTRY
    SNameID id = missile;
    if (CMissileManager* m = GetMissileManager()) m->ResolveID(id);
    if (id.IsEmpty() || count == 0) return false;
    bool added = false;
    for (int i = 0; i < ammoCount; ++i)
        if (ammo[i].id.IsEqual(id)) {
            ammo[i].count += count;
            added = true;
        }
    if (added) return true;
    if (toFront) {
        // On a full list n stops at the last slot, so the shift overwrites the last entry and the
        // newcomer still gets in. Adding at the back refuses instead.
        const int n = std::min(ammoCount, kMaxAmmo - 1);
        for (int i = n; i > 0; --i) ammo[i] = ammo[i - 1];
        ammo[0] = SAmmo{id, count};
        ammoCount = n + 1;
        return true;
    }
    if (ammoCount >= kMaxAmmo) {
        g_Log.Error("CMechEqp::AddAmmo ammunition list full; '%s' refused", id.szID);
        return false;
    }
    ammo[ammoCount++] = SAmmo{id, count};
    return true;
    XCATCH("CMechEqp::AddAmmo")
}

// Empties both launchers into the list, then loads each from the first entry that suits it.
// Without keepOrder the unloaded missiles go to the front and are picked again; with it a new
// entry goes to the back, so another suitable type gets its turn.
void CMechEqp::UpdateAmmo(bool load, bool keepOrder) {
    XTRY
    for (CGun* l : {&launcher2, &launcher1}) {
        // Whole missiles alone return to the list: a charge of 3.7 gives back 3, and one below 1
        // gives back nothing.
        if (l->charge >= 1.0f) AddAmmo(l->projectileId, this, static_cast<int>(l->charge), !keepOrder);
        l->projectileId = SNameID();
        l->charge = 0.0f;
    }
    if (!load) return;
    CMissileManager* m = GetMissileManager();
    if (!m) return;
    // Moves the entire count of the first suitable entry into the launcher and closes the gap.
    // With no match the launcher stays empty.
    auto take = [&](CGun& launcher, auto wanted) {
        for (int i = 0; i < ammoCount; ++i) {
            SNameID id = ammo[i].id;
            const SMissileRecord* r = static_cast<SMissileRecord*>(m->GetData(id));
            if (!r || !wanted(r->Type)) continue;
            launcher.charge = static_cast<float>(ammo[i].count);
            launcher.projectileId = ammo[i].id;
            for (int k = i; k + 1 < ammoCount; ++k) ammo[k] = ammo[k + 1];
            --ammoCount;
            return;
        }
    };
    take(launcher2, [](int t) { return t == 4 || t == 9; });
    take(launcher1, [](int t) { return t == 2; });
    XCATCH("CMechEqp::UpdateAmmo")
}

bool CMechEqp::AddBonus(const SNameID& bonus) {
    XTRY
    CBonusManager* bonuses = GetBonusManager();
    if (!bonuses || bonus.IsEmpty() || IsKilled()) return false;
    SNameID id = bonus;
    const SBonusRecord* r = static_cast<const SBonusRecord*>(bonuses->GetData(id));
    if (!r) return false;
    const bool valued = r->Value != 0.0f && r->ActivityTime != 0.0f;
    bool timed = false, result = false;
    switch (r->Type) {
    case 1:
        if (glider) glider->hasStrength = false;
        result = timed = true;
        break;
    case 2:
        result = IsDamaged();
        if (result) {
            CWorld* world = g_WorldLinks.pWorld;
            CMech* player = world ? world->GetPlayerMech() : nullptr;
            if (player && player->GetMechEqp() == this && !world->IsExternalCamera() && g_pSoundManager) {
                SNameID heal("SND_G_HEAL");
                g_pSoundManager->Play2D(heal, false);
            }
            RepairParts(0x7F);
        }
        break;
    case 3:
        if (!valued) return false;
        // Multiplied from the base, so two bonuses of 1.5 on a base of 2 give 3, not 4.5.
        config.h.Rotate = baseRotate * r->Value;
        result = timed = true;
        break;
    case 4:
        // While selector 1 is active another bonus of this kind is refused, so its time is not
        // renewed.
        if (!valued || !gun1.record || gun1.selector == 1) return false;
        gun1.SelectMissile(1);
        result = timed = true;
        break;
    case 5:
        if (!valued) return false;
        config.h.EngineMult = baseEngineMult * r->Value;
        result = timed = true;
        break;
    case 6:
        if (!(r->Value > 0.0f)) return false;
        result = gun2.Assign(r->Object);
        gun2.charge = r->Value;
        break;
    case 7:
        // Unloading first lets the new missiles merge with those in a launcher: 4 loaded and 3
        // gained become one entry of 7, which is loaded again.
        UpdateAmmo(false, false);
        result = AddAmmo(r->Object, this, static_cast<int>(r->Value), false);
        UpdateAmmo(true, false);
        break;
    default: return false;
    }
    if (timed) {
        // One effect per kind: a second bonus of a kind restarts it from the base values.
        int i = 0;
        while (i < effectCount && effects[i].kind != r->Type) ++i;
        if (i == effectCount) {
            if (effectCount >= kMaxEffects) return result;
            ++effectCount;
        }
        // The time left is replaced, not added to.
        effects[i] = STimedEffect{id, r->Type, r->ActivityTime};
    }
    return result;
    XCATCH("CMechEqp::AddBonus")
}
