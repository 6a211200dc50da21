/*
 * Carries a gun slot from trigger to hit. Assign binds a record, Run advances the timers each step
 * and then clears the firing flag, and Fire sets that flag again while the trigger is held, so Run
 * sees what was fired since its last pass. Fire works out how many shots are due, traces a ray per
 * fitted barrel and hands over to rays, single missiles or fans by the record's ShootType. Only
 * when that path reports success are the reload timer raised, charge spent and the times reset
 * that drawing reads.
 */
#include "objects/equipment/Gun.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "objects/CameraObject.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/Mech.h"
#include "objects/SoundView.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MissileManager.h"
#include "objects/equipment/MissileObj.h"
#include "objects/equipment/MechEqp.h"
#include "objects/track/Explosion.h"
#include "physics/IMap.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "physics/IShape.h"
#include "resources/ModelManager.h"
#include "scene/RenderCamera.h"

std::int64_t g_iGunFireCalls = 0;

namespace {

constexpr float kPi = 3.14159265358979f;

// Row-vector convention: the point multiplies from the left and the translation sits in _41 to
// _43, so in a product the matrix applied first stands on the left.
D3DXVECTOR3 TransformPoint(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    return D3DXVECTOR3(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                       p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43);
}

D3DXMATRIX Multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, &a, &b);
    return r;
}

D3DXMATRIX IdentityMatrix() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// A null object gives null, as dynamic_cast does for a null pointer, so an owner can be passed in
// without a test; MechOf relies on this.
IGliderObj* GliderOf(CGameObj* o) { return dynamic_cast<IGliderObj*>(o); }
CMech* MechOf(CGameObj* o) {
    IGliderObj* g = GliderOf(o);
    return g ? g->GetMech() : nullptr;
}

// The group an owner's missiles share with its body, so neither hits the other; one per owner.
int OwnerCollisionGroup(CGameObj* owner) {
    static int s_iNextGroup = 0x4000;
    if (!owner || !owner->body) return 0;
    int g = owner->body->GetCollisionGroup();
    if (g == 0) {
        // The counter is raised before use, so the first group handed out is 0x4001. A body that
        // already has a group other than 0 keeps it.
        g = ++s_iNextGroup;
        owner->body->SetCollisionGroup(g);
    }
    return g;
}

CObjectManager* Category(const char* name) {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID id(name);
    return g_WorldLinks.pMainManager->FindManager(&id);
}

}  // namespace

// missileType matters only for gun type 3, which is why Fire looks the missile record up for that
// type alone.
int GunShotKind(int gunType, int missileType) {
    switch (gunType) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return missileType == 9 ? 5 : 4;
    default: return 0;
    }
}

int GunShotCount(float reloadTimer, float fireRate) {
    // A rate of 0 or below (or not a number) would make the interval infinite: no shot.
    if (!(fireRate > 0.0f) || !std::isfinite(reloadTimer)) return 0;
    // A timer below 0 is time already owed to the next shot. At rate 20 a timer of -0.06 gives
    // trunc(2.2) = 2 shots, 0 gives 1, and 0.01 gives trunc(0.8) = 0.
    const double n = std::trunc(1.0 - static_cast<double>(reloadTimer) * static_cast<double>(fireRate));
    return n >= 2.0 ? 2 : (n < 0.0 ? 0 : static_cast<int>(n));
}

float FanAngle(int i, int k, float degrees) {
    k = std::clamp(k, 1, 50);
    float a = degrees;
    if (a < 0.0f) a += 360.0f;
    else if (a >= 360.0f) a -= 360.0f;
    a = a * kPi / 180.0f;
    // Spreads the missiles evenly about the aim. Four over 40 degrees leave at -15, -5, 5 and 15
    // degrees; a single one has offset 0 and flies straight.
    return (static_cast<float>(i) - static_cast<float>(k - 1) * 0.5f) * a / static_cast<float>(k);
}

CGun::CGun() {
    barrelMatrix[0] = barrelMatrix[1] = fireBarrel = IdentityMatrix();
    muzzleFrame[0] = muzzleFrame[1] = IdentityMatrix();
}

CGun::~CGun() {
    if (sound != -1 && g_pSoundManager) g_pSoundManager->DeleteSndSrc(sound, false);
}

// An empty id, or one whose iID is -1, empties the slot and also returns false. A refused id
// returns before a field is written, so the old gun keeps its timers and sound.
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
        // Bits 0x1 and 0x2 admit Type 0 and Type 1 in the first gun's slot, 0x100 and 0x200 in the
        // other. Other types, and slots whose equipment has no glider, skip this test.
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
    if (sound != -1 && g_pSoundManager) g_pSoundManager->DeleteSndSrc(sound, true);
    sound = -1;
    if (r) {
        // A hair below 0 counts as loaded: at rate 10 GunShotCount gives trunc(1.0001) = 1. The
        // next Run sets the timer to exactly 0.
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

// Must run once per simulation step. Heat, sound and the released-trigger reload all read firing
// as Fire left it, so the flag may be cleared only at the end.
void CGun::Run(float t) {
    XTRY
    // The player's looping gun sound follows the view: flat in the cockpit, placed outside.
    if (sound != -1 && IsPlayerGun()) UpdateSndSrcForView(g_WorldLinks.pWorld, sound, true);
    if (gunId.IsEmpty() || !record) return;
    const SGunRecord& r = *record;
    lastStep = t;
    // A timer that crosses 0 keeps its overshoot for one step: 0.01 less a step of 0.03 leaves
    // -0.02, which Fire credits to the next interval so the mean rate holds. The following step
    // drops it to 0, and so does the released-trigger branch below.
    reloadTimer = reloadTimer > 0.0f ? reloadTimer - t : 0.0f;
    sinceLastShot += t;
    // Guns with TypeArms are limited by a charge that recovers up to Spare, whether or not the
    // trigger is held; the others are limited by heat.
    if (r.TypeArms) {
        if (charge < r.Spare) charge = std::min(charge + t * r.Reconstruction, r.Spare);
    } else if (firing) {
        heat += t;
        // The lock closes once heat passes TFire. Fire then returns before it sets firing, so the
        // gun cools even while the trigger stays held.
        if (heat > r.TFire) {
            overheated = true;
            heat = r.TFire;
        }
    } else {
        // Cooling from TFire to 0 takes TCool: with TFire 4 and TCool 2, a step of 0.5 removes 1.
        // The lock opens only at exactly 0, which the max guarantees is reached. A TCool of 0 or
        // below cools at once.
        heat = r.TCool > 0.0f ? std::max(heat - t * r.TFire / r.TCool, 0.0f) : 0.0f;
        if (overheated && heat == 0.0f) overheated = false;
    }
    // In the step right after a shot burstFrames is 2 and the beam timer is only capped. Otherwise
    // it loses t a step while a held trigger adds 2t in Fire, so it climbs by t, and it fades once
    // the trigger is released. The cap keeps that fade to about 0.25.
    if (burstFrames < 2) {
        if (beamTimer > 0.25f) beamTimer = 0.25f;
        else if (beamTimer > t) beamTimer -= t;
        else beamTimer = 0.0f;
    } else if (beamTimer > 0.25f) {
        beamTimer = 0.25f;
    }
    if (!firing) StopSound();
    if (burstFrames != 0) {
        --burstFrames;
    } else {
        // A released trigger reloads at twice the pace; a held one only at the step above,
        // or a gun whose interval spans more than two frames would fire at up to twice its rate.
        if (!firing) reloadTimer = std::max(reloadTimer - t, 0.0f);
        effectTimer = std::max(effectTimer - t, 0.0f);
    }
    // The reason is moved aside before it is cleared, so readers still find the finished step's
    // refusal while the next Fire starts clean.
    lastFailReason = failReason;
    failReason = 0;
    firing = false;
    XCATCH("CGun::Run")
}

bool CGun::IsPlayerGun() const {
    IGliderObj* g = GliderOf(owner);
    return g && g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetPlayerGlider() == g;
}

bool CGun::SelectMissile(int s) {
    if ((s != 0 && s != 1) || s == selector || !record) return false;
    selector = s;
    projectileId = record->Missile[s];
    // Each selector has its own Sound entry, so the old source is dropped and ProcessingSound
    // creates the new one at the next shot.
    if (sound != -1 && g_pSoundManager) g_pSoundManager->DeleteSndSrc(sound, true);
    sound = -1;
    return true;
}

bool CGun::SetFireRateFactor(float f) {
    // The factor applies to the record's rate and not to the current one, so repeated calls do not
    // compound and a factor of 1 restores the record's rate.
    fireRate = record ? record->RateOfFire * f : 0.0f;
    return record != nullptr;
}

// 1 means loaded: at rate 2 with 0.25 left the state is 0.5. An empty slot also reads 1.
float CGun::GetReloadState() const { return record ? 1.0f - record->RateOfFire * reloadTimer : 1.0f; }
float CGun::GetHeatReserve() const { return record && record->TFire != 0.0f ? 1.0f - heat / record->TFire : 1.0f; }

bool CGun::IsShooting() const {
    if (!record) return false;
    if (record->VType) return beamTimer > 0.0f;
    // Fire sets the time to 0, so the shot shows only after the next Run has added a step, and
    // then until FXTime has passed.
    return sinceLastShot > 0.0f && sinceLastShot <= record->FXTime;
}

bool CGun::CanFire() const {
    // The exact comparison works because Run lets an idle timer rest at exactly 0. Assign sets
    // assigned together with record, so record is not null past the first test.
    return assigned && !overheated && GetReloadState() == 1.0f && (!record->TypeArms || charge >= 1.0f);
}

bool CGun::IsBeam() const { return record && record->VType; }

// Called while the trigger is held. A refusal for charge (2) or overheating (1) comes before
// firing is set, so the next Run treats the trigger as released and stops the sound. A refusal for
// reloading (3, not reported for beams) comes after it, so heat and the beam timer keep building
// between shots.
bool CGun::Fire(const D3DXMATRIX& W, const D3DXMATRIX& M, const D3DXVECTOR3& d, int, float f) {
    XTRY
    ++g_iGunFireCalls;
    if (!record || !record->initialised) return false;
    const SGunRecord& r = *record;
    direction = d;
    if (r.TypeArms && charge < 1.0f) {
        failReason = 2;
        return false;
    }
    if (overheated) {
        failReason = 1;
        return false;
    }
    // A rate of 0 or below would make the interval infinite and the next reload no number.
    if (!(fireRate > 0.0f) || !std::isfinite(fireRate)) return false;
    const int n = GunShotCount(reloadTimer, fireRate);
    const float interval = 1.0f / fireRate;
    const float range = r.MaxDistance == 0.0f ? kDefaultGunRange : r.MaxDistance;

    const int barrels = r.DoubleGun ? 2 : 1;
    // The shot's own barrel frame: the one drawing sets exists only while the gun is drawn.
    fireBarrel = Multiply(M, W);
    D3DXVECTOR3 muzzle[2];
    bool objectHit[2] = {false, false}, terrainHit[2] = {false, false};
    CGameObj* object[2] = {nullptr, nullptr};
    D3DXVECTOR3 objectPoint[2], terrainPoint[2];
    IPhysEngine* physics = WorldPhysics();
    IMap* map = physics ? physics->GetMap() : nullptr;
    IPhysObject* ownBody = owner ? owner->body : nullptr;
    for (int b = 0; b < 2; ++b) {
        // The second barrel is the mount mirrored in x on the owner. Both muzzles are worked out,
        // but only a fitted barrel is traced.
        const D3DXVECTOR3 mount(b == 1 ? -M._41 : M._41, M._42, M._43);
        muzzle[b] = TransformPoint(mount, W);
        if (b >= barrels) continue;
        IShape* shape = nullptr;
        D3DXVECTOR3 normal;
        if (physics && physics->RayCollisionFirst(muzzle[b], d, range, &objectPoint[b], &normal, &shape, ownBody, -1,
                                                  -1, 0) &&
            shape && shape->GetOwner()) {
            object[b] = static_cast<CGameObj*>(shape->GetOwner()->GetObject());
            objectHit[b] = object[b] != nullptr;
        }
        if (map) terrainHit[b] = map->GetGroundRay(d, muzzle[b], range, &terrainPoint[b], false);
        if (objectHit[b] && terrainHit[b]) {
            const D3DXVECTOR3 a = objectPoint[b] - muzzle[b], t = terrainPoint[b] - muzzle[b];
            // The nearer hit wins, and squared lengths are enough to compare. objectHit stays set
            // when the terrain is nearer, so terrainHit must be asked first, as FireRays does.
            if (D3DXVec3LengthSq(&a) < D3DXVec3LengthSq(&t)) terrainHit[b] = false;
        }
    }
    if ((r.Type == 0 || r.Type == 1) && !r.Model.IsEmpty() && g_pModelManager) {
        SNameID model = r.Model;
        g_pModelManager->ResolveID(model);
        // Loaded at once: whether a shot leaves must not hang on the loader thread's progress,
        // or two runs of one race part ways at the first shot. A model that fails still refuses.
        if (model.iID >= 0 && !g_pModelManager->GetModelForce(model)) return false;
    }
    firing = true;
    beamTimer += 2.0f * lastStep;
    // GunShotCount gives at least 1 for a timer at or below 0 with a positive rate, so past this
    // test n is 1 or 2.
    if (reloadTimer > 0.0f) {
        if (!r.VType) failReason = 3;
        return false;
    }
    // Run counts this down, so IsBurst holds until the second Run after the shot. Meanwhile the
    // extra reload of a released trigger is held back.
    burstFrames = 2;
    int missileType = 0;
    if (r.Type == 3)
        if (CMissileManager* missiles = GetMissileManager(); missiles && !projectileId.IsEmpty()) {
            SNameID id = projectileId;
            if (const SMissileRecord* m = static_cast<const SMissileRecord*>(missiles->GetData(id))) missileType = m->Type;
        }
    const int shotKind = GunShotKind(r.Type, missileType);
    bool fired = false;
    // The first group strikes at once along the traced rays, the second launches one missile per
    // shot, and 9 launches a fan per shot. An unlisted type leaves fired false, so nothing is
    // spent.
    switch (r.ShootType) {
    case 1: case 3: case 6: case 7: case 8: case 10:
        fired = FireRays(n, muzzle, objectHit, object, objectPoint, terrainHit, terrainPoint, range, shotKind);
        break;
    case 2: case 4: case 5: fired = FireMissiles(n, muzzle, f); break;
    case 9: fired = FireFan(n, W, M, f); break;
    default: break;
    }
    if (!fired) return false;
    // Has to follow the shot, because it places the sound at the shotStart of the barrel just
    // used.
    ProcessingSound();
    if (r.TypeArms) charge -= static_cast<float>(n);
    sinceLastShot = 0.0f;
    effectTimer = 1.0f;
    // Added and not assigned, so the overshoot counts: at rate 20 two shots from a timer of -0.06
    // leave -0.06 + 0.1 = 0.04.
    reloadTimer += static_cast<float>(n) * interval;
    shots += n;
    return true;
    XCATCH("CGun::Fire")
}

bool CGun::FireRays(int n, const D3DXVECTOR3 muzzle[2], const bool objectHit[2], CGameObj* const object[2],
                    const D3DXVECTOR3 objectPoint[2], const bool terrainHit[2], const D3DXVECTOR3 terrainPoint[2],
                    float range, int shotKind) {
    XTRY
    const SGunRecord& r = *record;
    // Switched before the shot, so barrel afterwards names the one just used; sound and drawing
    // depend on that. From the initial 0 the first shot leaves barrel 1.
    if (r.DoubleGun) barrel = 1 - barrel;
    const int b = r.DoubleGun ? barrel : 0;
    const D3DXVECTOR3 hit = terrainHit[b] ? terrainPoint[b] : objectPoint[b];
    if (!terrainHit[b] && !objectHit[b]) {
        shotLength = range;
    } else {
        if (!r.Explo.IsEmpty() && owner && !owner->remote)
            if (CObjectManager* explo = Category("Explosions")) {
                D3DXMATRIX at = IdentityMatrix();
                at._41 = hit.x;
                at._42 = hit.y;
                at._43 = hit.z;
                SNameID type = r.Explo;
                const SNameID empty;
                if (auto* e = dynamic_cast<CExploObj*>(explo->CreateObject(type, &at._11, owner, &empty)))
                    e->power = damageFactor;
            }
        const D3DXVECTOR3 v = hit - muzzle[b];
        shotLength = std::min(D3DXVec3Length(&v), range);
    }
    shotStart[b] = muzzle[b];
    shotEnd[b] = muzzle[b] + direction * shotLength;
    // The other barrel fires nothing, but gets a line of the same length for the types that draw
    // both barrels.
    if (r.DoubleGun) shotEnd[1 - b] = muzzle[1 - b] + direction * shotLength;
    // Each of the n shots counts once, and so does each that hits a glider: the damage path
    // counts nothing, so accuracy can never pass 100 %.
    CMech* mech = MechOf(owner);
    // Terrain in front of the object shields it: the target is then null, and neither damage nor a
    // counted hit follows.
    CGameObj* target = objectHit[b] && !terrainHit[b] ? object[b] : nullptr;
    const bool strikes = target && (target->hasStrength || r.DamageType == 5);
    for (int i = 0; i < n; ++i) {
        if (mech) mech->CountShot(shotKind);
        if (mech && strikes && GliderOf(target)) mech->CountHit(shotKind);
    }
    if (strikes) {
        // Raised once per call, even when two shots are due. Both share the one traced ray, and
        // the loop below applies the damage once per shot.
        ++hits;
        for (int i = 0; i < n; ++i)
            target->Damage(r.Damage * damageFactor, &hit, r.DamageType, r.TypeArms ? 0 : 1, owner, shotKind, false);
    }
    return true;
    XCATCH("FireType1")
}

// Launches nothing for an empty projectile, without an owner or for a remote owner. FireMissiles
// reports success regardless, so reload and charge are spent all the same.
void CGun::LaunchMissile(const D3DXMATRIX& at, float f) {
    XTRY
    if (projectileId.IsEmpty() || !owner || owner->remote) return;
    CObjectManager* missiles = Category("Missile");
    if (!missiles) return;
    SNameID id = projectileId;
    auto* m = dynamic_cast<CGameObj*>(missiles->CreateObject(id, &at._11, owner, nullptr));
    if (!m) return;
    if (auto* flying = dynamic_cast<CMissileObj*>(m)) {
        // Copied at launch, so a later change of the slot's factor does not reach a missile in
        // flight.
        flying->damageFactor = damageFactor;
        // A rocket leaves aimed at what its glider has locked (the rocket takes no other kind).
        if (auto* glider = dynamic_cast<CGliderObj*>(owner))
            if (glider->target) flying->SetTarget(glider->target, false);
    }
    if (owner->body && m->body) {
        m->body->AddForce(owner->body->GetVelocity() * f, 3);
        m->body->SetCollisionGroup(OwnerCollisionGroup(owner));
    }
    XCATCH("CGun::LaunchMissile")
}

bool CGun::FireMissiles(int n, const D3DXVECTOR3 muzzle[2], float f) {
    XTRY
    const SGunRecord& r = *record;
    for (int i = 0; i < n; ++i) {
        // Switches for every missile, so two shots due in one call leave from different barrels.
        if (r.DoubleGun) barrel = 1 - barrel;
        const int b = r.DoubleGun ? barrel : 0;
        shotStart[b] = muzzle[b];
        CRandom* random = GetRandom();
        D3DXVECTOR3 dir = direction;
        // Small scatter about the aim on each axis. It takes three numbers per missile from the
        // shared random stream, so changing their number or order shifts every later draw and the
        // course of a repeated race.
        dir.x += (random->RandF(2.0f) - 1.0f) * 0.005f;
        dir.y += (random->RandF(2.0f) - 1.0f) * 0.005f;
        dir.z += (random->RandF(2.0f) - 1.0f) * 0.005f;
        CTransform t;
        SetTransformDirection(t, dir);
        D3DXVECTOR3 fx(0, 0, 0);
        if (r.aMuzzleParts[0] >= 0) {
            const D3DXMATRIX& bm = fireBarrel;
            const D3DXVECTOR3& p = r.muzzlePoint;
            // Only the rotation of the frame is applied, because muzzle[b] already holds the
            // mount's position and is added below.
            fx = D3DXVECTOR3(p.x * bm._11 + p.y * bm._21 + p.z * bm._31, p.x * bm._12 + p.y * bm._22 + p.z * bm._32,
                             p.x * bm._13 + p.y * bm._23 + p.z * bm._33);
        }
        D3DXMATRIX at = t.matrix;
        at._41 = muzzle[b].x + fx.x;
        at._42 = muzzle[b].y + fx.y;
        at._43 = muzzle[b].z + fx.z;
        LaunchMissile(at, f);
    }
    return true;
    XCATCH("FireType2")
}

bool CGun::FireFan(int n, const D3DXMATRIX& W, const D3DXMATRIX& M, float f) {
    XTRY
    const SGunRecord& r = *record;
    // Unlike FireMissiles, an empty projectile reports failure here, so no reload or charge is
    // spent.
    if (projectileId.IsEmpty()) return false;
    D3DXVECTOR3 mount(M._41, M._42, M._43);
    for (int s = 0; s < n; ++s) {
        if (r.DoubleGun) {
            barrel = 1 - barrel;
            if (barrel == 1) mount.x = -mount.x;
        }
        const int b = r.DoubleGun ? barrel : 0;
        const D3DXVECTOR3 launch = TransformPoint(mount, W);
        shotStart[b] = launch;
        CTransform base;
        SetTransformDirection(base, direction);
        // The same limits as in FanAngle, so the loop and the angles agree on the number of
        // missiles.
        const int k = std::clamp(r.XState, 1, 50);
        for (int i = 0; i < k; ++i) {
            D3DXMATRIX yaw, at;
            // The world turned under the base matrix: its forward column turns by +angle
            // (counter-clockwise seen from above).
            D3DXMatrixRotationZ(&yaw, -FanAngle(i, k, r.Angle));
            D3DXMatrixMultiply(&at, &yaw, &base.matrix);
            // Written after the product, so the launch point is not turned with the yaw.
            at._41 = launch.x;
            at._42 = launch.y;
            at._43 = launch.z;
            LaunchMissile(at, f);
        }
    }
    return true;
    XCATCH("FireType3")
}

void CGun::ProcessingSound() {
    XTRY
    if (!record || !owner || !g_pSoundManager) return;
    SNameID id = record->Sound[selector == 1 ? 1 : 0];
    if (id.IsEmpty()) return;
    const D3DXVECTOR3& at = shotStart[record->DoubleGun ? barrel : 0];
    const bool inView = IsPlayerGun() && g_WorldLinks.pWorld && !g_WorldLinks.pWorld->IsExternalCamera();
    // A beam holds one source that lasts from its first shot until StopSound. Other guns start a
    // separate sound for each successful Fire and keep no handle.
    if (record->VType) {
        if (sound == -1) {
            sound = g_pSoundManager->AddSndSrc(id, at);
            g_pSoundManager->SetModeSndSrc(sound, inView ? 2 : 0);
            g_pSoundManager->PlaySndSrc(sound, true, false, false);
        }
        if (!inView) g_pSoundManager->SetPosSndSrc(sound, at);
    } else if (inView) {
        g_pSoundManager->Play2D(id, false);
    } else {
        g_pSoundManager->Play3DMotionless(at, id, at, true);
    }
    XCATCH("CGun::ProcessingSound")
}

// Run calls this in every step without firing. Setting sound to -1 makes the later calls return at
// once, so the end sound plays once per burst. The source is released even when the record is
// gone.
void CGun::StopSound() {
    XTRY
    if (sound == -1 || !g_pSoundManager) return;
    g_pSoundManager->DeleteSndSrc(sound, true);
    sound = -1;
    if (!record) return;
    SNameID end = record->SoundEnd[selector == 1 ? 1 : 0];
    if (!end.IsEmpty()) {
        const D3DXVECTOR3& at = shotStart[record->DoubleGun ? barrel : 0];
        auto* camera = g_WorldLinks.pWorld ? dynamic_cast<CCameraObject2*>(g_WorldLinks.pWorld->GetCamera()) : nullptr;
        // Without such a camera the mode is -1, which matches none of the flat-sound modes below,
        // so the end sound is placed in the world.
        const int mode = camera ? camera->mode : -1;
        if (IsPlayerGun() && (mode == 0 || mode == 1 || mode == 6)) g_pSoundManager->Play2D(end, false);
        else g_pSoundManager->Play3DMotionless(at, end, at, true);
    }
    XCATCH("CGun::StopSound")
}

// Drops the loop without its end sound. Resuming needs no step of its own, since the next shot
// finds sound at -1 and creates the source again.
void CGun::Pause(bool pause) {
    XTRY
    if (pause && sound != -1 && g_pSoundManager) {
        g_pSoundManager->DeleteSndSrc(sound, false);
        sound = -1;
    }
    XCATCH("CGun::Pause")
}
