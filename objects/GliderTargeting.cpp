// CGliderObj targeting: the automatic search, the player's target switch and the lead of the
// guns against the target.
#include <cmath>
#include <string>

#include "engine/EventTrace.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "engine/Random.h"
#include "objects/CameraObject.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MissileManager.h"
#include "resources/ComplexObject.h"
#include "resources/ModelManager.h"

namespace {

// Shared by the search and by RunTargeting's test for dropping a target, so a target is held no
// further out than it can be found.
constexpr float kTargetRange = 750.0f;
// The cosine of the half angle, about 32 degrees either side of the nose; a larger value narrows
// the cone.
constexpr float kTargetCone = 0.85f;

// A zero vector comes back unchanged instead of being divided by zero, so callers can't assume a
// length of 1.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float l = Vec3Length(v);
    return l > 0.0f ? v / l : v;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    Vec3Cross(a, b, out);
    return out;
}

// The centre of a mount part of the glider's model as a matrix; identity without the part.
D3DXMATRIX MountMatrix(CComplexObject* model, int part) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    CModel* p = model && part >= 0 ? model->GetModel(part) : nullptr;
    if (p) {
        const D3DXVECTOR3 c = p->GetCenter();
        // Only the translation row is set; the part's own rotation isn't used.
        m._41 = c.x, m._42 = c.y, m._43 = c.z;
    }
    return m;
}

// The cockpit gun's muzzle base in the glider's frame, by the glider record's GunMask.
D3DXVECTOR3 CockpitMuzzleBase(int gunMask) {
    return gunMask == 514 ? D3DXVECTOR3(-2.6f, 2.8f, -1.6f) : D3DXVECTOR3(-2.4f, 1.6f, 0.0f);
}

}  // namespace

// Solves |d + v*T| = s*T for the flight time T, with d the way to the target and v its relative
// velocity. The t below is 2T, hence 2d + t*v at the end and a limit of 10 time units of flight.
// For d = (0,100,0), v = (30,0,0), s = 50: K is 16,000,000, t is 5, T is 2.5, and the direction is
// (0.6, 0.8, 0). On false the direction is left untouched.
bool LeadDirection(const D3DXVECTOR3& d, const D3DXVECTOR3& v, float s, D3DXVECTOR3& direction) {
    // Without a shot speed there is nothing to lead by, so the aim goes straight at the target.
    if (s == 0.0f) {
        direction = Unit(d);
        return true;
    }
    const float K = s * s * Vec3LengthSq(d) - Vec3LengthSq(Cross(v, d));
    // K is a quarter of the discriminant: at 0 or less no usable meeting point exists. The negated
    // test also rejects NaN.
    if (!(K > 0.0f)) return false;
    // |v| = s makes the denominator 0: a target closing in gives t of -inf or NaN, no solution.
    const float t = (-2.0f * std::sqrt(K) - 2.0f * Vec3Dot(v, d)) / (Vec3LengthSq(v) - s * s);
    if (!std::isfinite(t) || t <= 0.0f || t >= 20.0f) return false;
    direction = Unit(2.0f * d + t * v);
    return true;
}

void CGliderObj::ProcessDelete(IGameObj* deleted) {
    // The target is a plain pointer, so it must be cleared here before anything reads it again.
    if (target && static_cast<IGameObj*>(target) == deleted) target = nullptr;
    if (m_pMech && m_pMech->GetDriver()) m_pMech->GetDriver()->ProcessDelete(deleted);
    CGameObj::ProcessDelete(deleted);
    // A glider keeps watching deletions: its target may go at any time.
    watchesDeletions = true;
}

// Fills out with the gliders ahead, in the order the object list returns them, and gives their
// number. ChangeTarget steps through that order, so sorting or filtering here also changes what
// the player's switch selects.
int CGliderObj::TargetCandidates(CGliderObj** out, int capacity, bool distanceTest) {
    IObjectList* list = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr;
    if (!list) return 0;
    SRadiusResult near;
    const D3DXVECTOR3 centre = GetPosition();
    list->GetObjectsInRadius(&centre, kTargetRange, SNameID("Gliders"), &near);
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    const float dt = targetFrameTime;
    int n = 0;
    for (int i = 0; i < near.iCount && n < capacity; ++i) {
        auto* other = dynamic_cast<CGliderObj*>(near.aItems[i]);
        if (!other || other == this || !other->exists || !other->targetable) continue;
        D3DXVECTOR3 predicted = other->GetPosition();
        // Looks one frame ahead, using the dt that RunTargeting stored last.
        if (other->body) predicted += other->body->GetVelocity() * dt;
        const D3DXVECTOR3 dir = Unit(predicted - centre);
        // A glider at exactly this position gives a zero direction, a dot product of 0, and is
        // left out.
        if (!(Vec3Dot(F, dir) > kTargetCone)) continue;
        if (distanceTest && !(Vec3LengthSq(other->GetPosition() - centre) < 1e11f)) continue;
        out[n++] = other;
    }
    return n;
}

void CGliderObj::SearchTarget() {
    CGliderObj* found[50];
    const int n = TargetCandidates(found, 50, true);
    // Takes the last candidate of the list, not the nearest one.
    target = n > 0 ? found[n - 1] : nullptr;
    if (target) watchesDeletions = true;
}

// Steps to the candidate after the current target and wraps round: with A, B, C, a target of C
// gives A. A target no longer among the candidates also gives the first, and an empty list clears
// it.
void CGliderObj::ChangeTarget() {
    XTRY
    if (!target) {
        SearchTarget();
        return;
    }
    CGliderObj* found[50];
    const int n = TargetCandidates(found, 50, false);
    bool met = false;
    for (int i = 0; i < n; ++i) {
        if (met) {
            target = found[i];
            return;
        }
        if (found[i] == target) met = true;
    }
    target = n > 0 ? found[0] : nullptr;
    XCATCH("CGliderObj::ChangeTarget")
}

// Builds the inputs for LeadDirection: shot speed from the gun's projectile, the way from the
// muzzle to the target, and the velocity difference. A projectile that can't be resolved leaves
// the speed at 0, which means a straight aim.
bool CGliderObj::GetLeadDirection(CGun* gun, D3DXVECTOR3& direction) {
    if (!gun || !gun->record || !target) return false;
    float s = 0.0f;
    if (CMissileManager* missiles = GetMissileManager(); missiles && !gun->projectileId.IsEmpty()) {
        // Resolved on a copy, so the gun's own id isn't changed by aiming.
        SNameID id = gun->projectileId;
        missiles->ResolveID(id);
        if (id.iID >= 0)
            if (SMissileRecord* r = missiles->GetMissileByIndex(id.iID)) s = r->Speed;
    }
    D3DXVECTOR3 shooter = GetPosition();
    auto* r = static_cast<SGliderRecord*>(record);
    if (gun->record->Type == 1 && r && g_pModelManager && g_pModelManager->HasID(r->Model))
        if (CComplexObject* model = g_pModelManager->GetModelForce(r->Model)) {
            // The heavy gun's mount, turned with the glider (rotation only).
            const D3DXMATRIX mount = MountMatrix(model, r->aGunParts[2]);
            const D3DXMATRIX& w = transform.matrix;
            shooter += D3DXVECTOR3(mount._41 * w._11 + mount._42 * w._21 + mount._43 * w._31,
                                   mount._41 * w._12 + mount._42 * w._22 + mount._43 * w._32,
                                   mount._41 * w._13 + mount._42 * w._23 + mount._43 * w._33);
        }
    D3DXVECTOR3 d = target->GetPosition() - shooter;
    // In camera mode 0 the gun's inside offset shifts the aim, with the same factor of 4 that Fire
    // uses to place the cockpit muzzle.
    if (IsPlayer() && CameraMode() == 0)
        d += D3DXVECTOR3(gun->record->Inside_X, gun->record->Inside_Y, gun->record->Inside_Z) * 4.0f;
    D3DXVECTOR3 v(0, 0, 0);
    if (target->body) v += target->body->GetVelocity();
    // Subtracting the glider's own velocity puts the problem in the shooter's frame, as
    // LeadDirection expects.
    if (body) v -= body->GetVelocity();
    return LeadDirection(d, v, s, direction);
}

// Accepts a lead only within 15 degrees (0.2617994 radians) of the nose. The direction is already
// written when that test fails, so callers must go by the result.
bool CGliderObj::CheckLead(CGun* gun, D3DXVECTOR3& direction) {
    if (!GetLeadDirection(gun, direction)) return false;
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    return std::cos(0.2617994f) < Vec3Dot(F, direction);
}

// Leads for the first gun slot that holds a Type 0 gun; the second is looked at only when the
// first doesn't qualify. No target means no valid direction.
void CGliderObj::UpdateFireDirection() {
    fireDirection = D3DXVECTOR3(0, 0, 0);
    if (!m_pEqp) return;
    CGun* gun = nullptr;
    if (m_pEqp->gun1.assigned && m_pEqp->gun1.record && m_pEqp->gun1.record->Type == 0) gun = &m_pEqp->gun1;
    else if (m_pEqp->gun2.assigned && m_pEqp->gun2.record && m_pEqp->gun2.record->Type == 0) gun = &m_pEqp->gun2;
    fireDirectionValid = gun ? CheckLead(gun, fireDirection) : false;
}

void CGliderObj::RunTargeting(float dt) {
    XTRY
    targetFrameTime = dt;
    if (IsPlayer() && g_OptionsManager.GetInt("AutoTargetEnable", "CONFIG") != 1) return;
    // The timer is reset before the search, so a search that finds nothing also waits 0.3 before
    // the next. It keeps running while a target is held, so after a longer hold a lost target is
    // replaced on the next call.
    if (!target && targetSearchTimer > 0.3f) {
        targetSearchTimer = 0.0f;
        SearchTarget();
    }
    targetSearchTimer += dt;
    if (target) {
        D3DXVECTOR3 L, U, F;
        Axes(L, U, F);
        const D3DXVECTOR3 to = target->GetPosition() - GetPosition();
        // Tested on the current position, without the search's look ahead. It runs before
        // UpdateFireDirection, so a dropped target gives no lead in the same frame.
        if (target->IsDead() || Vec3Dot(F, Unit(to)) < kTargetCone || Vec3Length(to) > kTargetRange) target = nullptr;
    }
    UpdateFireDirection();
    XCATCH("CGliderObj::RunTargeting")
}

// Slots 0 and 1 are the guns, 2 and 3 the launchers. The direction is chosen first (fixed, then
// led, then straight ahead), spread is added for computer gliders, and the slot then picks the
// muzzle matrix and fires.
void CGliderObj::Fire(int slot, float power, float spread) {
    XTRY
    auto* r = static_cast<SGliderRecord*>(record);
    if (!r || !m_pEqp || IsDead() || slot < 0 || slot > 3 || !r->modelReady) return;
    CGun* guns = m_pEqp->Guns();
    CGun& gun = guns[slot];
    if ((slot == 0 || slot == 1) && !gun.assigned) return;
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    D3DXVECTOR3 D = F;
    // A Type 0 gun needs its mount part on the model; without it the gun is unassigned, which the
    // slot cases below check again.
    if (!gun.record || (gun.record->Type == 0 && r->aGunParts[0] < 0)) gun.assigned = false;
    CComplexObject* model =
        g_pModelManager && g_pModelManager->HasID(r->Model) ? g_pModelManager->GetModelForce(r->Model) : nullptr;
    if (!model) return;
    // Sent before the launchers' own checks, so the event goes out even if slot 2 is unassigned or
    // slot 3 stays empty.
    SendEvent(kGliderEventFire, &slot, 4);
    if (eventtrace::Active())
        eventtrace::Emit("fire", m_pMech ? m_pMech->name.szID : nullptr, std::to_string(slot).c_str());
    bool family = false;
    m_pEqp->mods.GetControlValue(3, family);
    // The bonus multiplies on top of the modifiers: a rate modifier of 0.2 gives 1.2, or 1.56 with
    // the flag set. The push below takes the same factor but is used only by slot 3.
    const float k = family ? 1.3f : 1.0f;
    gun.SetFireRateFactor((1.0f + m_pEqp->mods.GetPhysValue(8)) * k);
    const float push = (1.0f + m_pEqp->mods.GetPhysValue(7)) * k * power;
    // The launchers fire from the glider's unscaled axes at its position.
    D3DXMATRIX W;
    D3DXMatrixIdentity(&W);
    // The rows map local x to -L, y to forward and z to up, so the launchers' offsets below read
    // as (0, 0, 1) one unit up, and (-1, 0, -0.5) one unit along L and half a unit down.
    W._11 = -L.x, W._12 = -L.y, W._13 = -L.z;
    W._21 = F.x, W._22 = F.y, W._23 = F.z;
    W._31 = U.x, W._32 = U.y, W._33 = U.z;
    W._41 = GetPosition().x, W._42 = GetPosition().y, W._43 = GetPosition().z;
    const bool player = IsPlayer();
    if (fireDirectionFixed && Vec3Dot(fireDirection, fireDirection) > 0.0f) {
        D = Unit(fireDirection);
    } else if (gun.record && (gun.record->Type == 0 || gun.record->Type == 1)) {
        D3DXVECTOR3 led;
        // The player's shot is led only inside CheckLead's cone, while a computer glider takes any
        // solution. Going through led keeps D straight ahead when no lead is accepted.
        if (player ? CheckLead(&gun, led) : GetLeadDirection(&gun, led)) D = led;
    }
    if (!player && spread != 0.0f) {
        // The game's generator: a computer glider's aim is part of the race.
        CRandom* random = GetRandom();
        // Each draw advances the shared generator, so the number and order of these calls (z, y,
        // x) affect every later draw. The sum is no longer of unit length and is normalised after.
        D.z += random->RandF(spread) - spread * 0.5f;
        D.y += random->RandF(spread) - spread * 0.5f;
        D.x += random->RandF(spread) - spread * 0.5f;
        D = Unit(D);
    }
    switch (slot) {
        case 0:
        case 1: {
            if (!gun.assigned) break;
            D3DXMATRIX M;
            auto* camera =
                g_WorldLinks.pWorld ? dynamic_cast<CCameraObject2*>(g_WorldLinks.pWorld->GetCamera()) : nullptr;
            if (player && camera && camera->mode == 0) {
                // The cockpit's muzzle: the gun's inside offset from the cockpit's own base.
                const float s = std::fabs(gun.record->Inside_Mul);
                // Fills the whole matrix, so the muzzle position has to be written after it.
                D3DXMatrixScaling(&M, s, s, s);
                const D3DXVECTOR3 base = CockpitMuzzleBase(r->GunMask);
                M._41 = gun.record->Inside_X * 4.0f + base.x;
                M._42 = gun.record->Inside_Y * 4.0f + base.y;
                M._43 = gun.record->Inside_Z * 4.0f + base.z;
            } else {
                M = MountMatrix(model, gun.record->Type == 0 ? r->aGunParts[0] : r->aGunParts[2]);
            }
            gun.Fire(transform.matrix, M, D, 0, 1.0f);
            // Checked after the shot, when the charge may have just run out: a Type 1 gun in slot
            // 1 with TypeArms set and no Reconstruction is then removed by assigning an empty id.
            if (slot == 1 && gun.record && gun.record->Type == 1 && gun.record->TypeArms &&
                gun.record->Reconstruction == 0.0f && gun.charge == 0.0f)
                gun.Assign(SNameID());
            break;
        }
        case 2: {
            if (!gun.assigned) break;
            D3DXMATRIX M;
            D3DXMatrixTranslation(&M, 0.0f, 0.0f, 1.0f);
            gun.Fire(W, M, D, 0, 1.0f);
            // Reloads straight after the shot, so the next call finds the launcher already
            // supplied if missiles are left.
            m_pEqp->UpdateAmmo(true, false);
            break;
        }
        default: {
            // An empty second launcher loads from the carried missiles first, as the first one
            // reloads after each shot: a glider's bombs and mines do not wait for its first rocket.
            if (gun.charge < 1.0f) m_pEqp->UpdateAmmo(true, false);
            // Still short of a full charge after the reload means nothing left to launch, so no
            // shot is made.
            if (gun.charge < 1.0f) break;
            // Along the construction forward axis, as the second launcher drops its load, unless
            // the shooter fixed a direction for this shot: a mine laid straight down, a load
            // thrown backwards by a driver gliding away, a centred shot.
            const D3DXVECTOR3 direction = fireDirectionFixed && Vec3Dot(fireDirection, fireDirection) > 0.0f
                                              ? Unit(fireDirection)
                                              : Unit(D3DXVECTOR3(0, 1, 0) + 0.1f * U);
            D3DXMATRIX M;
            D3DXMatrixTranslation(&M, -1.0f, 0.0f, -0.5f);
            gun.Fire(W, M, direction, 0, push);
            m_pEqp->UpdateAmmo(true, false);
            break;
        }
    }
    XCATCH("CGliderObj::Fire")
}
