#include "objects/equipment/Gun.h"

#include <algorithm>

#include "engine/Log.h"
#include "objects/GliderManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechEqp.h"

bool CGun::Assign(const SNameID& newId) {
    XTRY
    SNameID id = newId;
    CGunManager* guns = g_EquipmentLinks.pGuns;
    SGunRecord* r = nullptr;
    if (id.iID != -1 && !id.IsEmpty()) {
        r = guns ? guns->GetGun(id) : nullptr;
        if (!r) return false;
    }
    if (r && (r->Type == 0 || r->Type == 1) && pEqp && pEqp->glider) {
        const SGliderRecord* g = pEqp->gliderItem.pRecord;
        if (!g) return false;
        const int mask = g->GunMask;
        const bool ok = r->Type == 0 ? (mask & (firstGun ? 0x1 : 0x100)) != 0 : (mask & (firstGun ? 0x2 : 0x200)) != 0;
        if (!ok) return false;
    }
    record = r;
    failReason = lastFailReason = 0;
    gunId = id;
    assigned = r != nullptr;
    burstFrames = 0;
    barrel = 0;
    if (r) {
        reloadTimer = -0.00001f;
        charge = r->Spare;
        projectileId = r->Missile[selector == 1 ? 1 : 0];
    } else {
        charge = 0.0f;
        projectileId = SNameID();
    }
    fireRate = r ? r->RateOfFire : 0.0f;
    heat = 0.0f;
    effectTimer = 0.0f;
    overheated = false;
    return r != nullptr;
    XCATCH("CGun::Assign")
}

void CGun::Run(float t) {
    XTRY
    if (gunId.IsEmpty() || !record) return;
    const SGunRecord& r = *record;
    reloadTimer = reloadTimer > 0.0f ? reloadTimer - t : 0.0f;
    sinceLastShot += t;
    if (r.TypeArms) {
        if (charge < r.Spare) charge = std::min(charge + t * r.Reconstruction, r.Spare);
    } else if (firing) {
        heat += t;
        if (heat > r.TFire) {
            overheated = true;
            heat = r.TFire;
        }
    } else {
        heat = r.TCool > 0.0f ? std::max(heat - t * r.TFire / r.TCool, 0.0f) : 0.0f;
        if (overheated && heat == 0.0f) overheated = false;
    }
    if (burstFrames < 2) {
        if (beamTimer > 0.25f) beamTimer = 0.25f;
        else if (beamTimer > t) beamTimer -= t;
        else beamTimer = 0.0f;
    } else if (beamTimer > 0.25f) {
        beamTimer = 0.25f;
    }
    if (burstFrames != 0) {
        --burstFrames;
    } else {
        reloadTimer = std::max(reloadTimer - t, 0.0f);
        effectTimer = std::max(effectTimer - t, 0.0f);
    }
    lastFailReason = failReason;
    failReason = 0;
    firing = false;
    XCATCH("CGun::Run")
}

bool CGun::SelectMissile(int s) {
    if ((s != 0 && s != 1) || s == selector || !record) return false;
    selector = s;
    projectileId = record->Missile[s];
    return true;
}

bool CGun::SetFireRateFactor(float f) {
    fireRate = record ? record->RateOfFire * f : 0.0f;
    return record != nullptr;
}

float CGun::GetReloadState() const { return record ? 1.0f - record->RateOfFire * reloadTimer : 1.0f; }
float CGun::GetHeatReserve() const { return record && record->TFire != 0.0f ? 1.0f - heat / record->TFire : 1.0f; }

bool CGun::IsShooting() const {
    if (!record) return false;
    if (record->VType) return beamTimer > 0.0f;
    return sinceLastShot > 0.0f && sinceLastShot <= record->FXTime;
}

bool CGun::CanFire() const {
    return assigned && !overheated && GetReloadState() == 1.0f && (!record->TypeArms || charge >= 1.0f);
}

bool CGun::IsBeam() const { return record && record->VType; }
