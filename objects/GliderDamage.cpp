// CGliderObj damage: the gates before the equipment, kills and wrecks, part damage, the critical
// smoke's mount, shield hits and the camera's shake. What only shows (the shake, the shield-hit
// turn, the smoke's mount) draws from the GliderDamage effect stream, never from CRandom, so a
// race gives one hash whether or not a camera looks at the damaged glider.
#include <algorithm>
#include <cmath>

#include "engine/EventTrace.h"
#include "engine/EffectRandom.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "objects/CameraObject.h"
#include "objects/GameEvents.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MechEqp.h"
#include "objects/equipment/MissileManager.h"
#include "objects/track/Explosion.h"
#include "physics/IPhysEngine.h"
#include "resources/ModelInstance.h"

namespace {

// The race camera when it is in mode 0 and looks at the glider; null otherwise.
CCameraObject2* CameraOnGlider(const CGameObj* glider) {
    // A world without a camera, or with a camera of another class, gives null just as a camera
    // aimed elsewhere does, so callers need one test.
    CWorld* world = g_WorldLinks.pWorld;
    auto* camera = world ? dynamic_cast<CCameraObject2*>(world->GetCamera()) : nullptr;
    return camera && camera->mode == 0 && camera->GetTarget() == glider ? camera : nullptr;
}

D3DXVECTOR3 HitUnit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 HitCross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

CEffectRandom& GliderDamageRandom() { return GetEffectRandom(EEffectStream::GliderDamage); }

// The options are whole numbers; each caller brings them to scale with its own factor, 0.01 for a
// hit and 0.001 for a collision.
float GliderCameraOption(const char* key) { return static_cast<float>(g_OptionsManager.GetInt(key, "CAMERA")); }

CObjectManager* GliderExplosions() {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID id("Explosions");
    return g_WorldLinks.pMainManager->FindManager(&id);
}

// The matrix goes in as a pointer to its first float, so it must be complete before the call. Null
// comes back without a main manager, without the manager of explosions, or when the created object
// is of another class, so the result has to be tested.
CExploObj* MakeGliderExplosion(const char* type, const D3DXMATRIX& at, CGameObj* owner) {
    CObjectManager* explosions = GliderExplosions();
    if (!explosions) return nullptr;
    SNameID id(type);
    return dynamic_cast<CExploObj*>(explosions->CreateObject(id, &at._11, owner, nullptr));
}

}  // namespace

// Gives an upper bound for one hit from this source, or -1 when no bound can be worked out. It
// takes the largest maximum damage among the four guns and their projectiles and multiplies it by
// kNetHitHeadroom.
float MaxNetHitOf(CGameObj* source) {
    XTRY
    CGliderObj* glider = nullptr;
    // A shot is traced back to its glider through its owners: the source itself is tried first,
    // then up to three owners above it. The limit also ends the walk if the owners form a ring.
    for (int depth = 0; source && !glider && depth < 4; ++depth, source = source->owner)
        glider = dynamic_cast<CGliderObj*>(source);
    CMechEqp* eqp = glider && glider->GetMech() ? glider->GetMech()->GetMechEqp() : nullptr;
    CGunManager* guns = g_EquipmentLinks.pGuns;
    if (!eqp || !guns) return -1.0f;
    CMissileManager* missiles = GetMissileManager();
    float most = 0.0f;
    for (int i = 0; i < 4; ++i) {
        CGun& gun = eqp->Guns()[i];
        D3DXVECTOR3 parts;
        // The id is a copy, so resolving it here leaves the gun's own id as it was.
        if (SNameID id = gun.gunId; !id.IsEmpty()) {
            guns->ResolveID(id);
            most = std::max(most, guns->GetMaxDamage(id, parts, true));
        }
        if (SNameID id = gun.projectileId; missiles && !id.IsEmpty()) {
            missiles->ResolveID(id);
            most = std::max(most, missiles->GetMaxDamage(parts, id, true));
        }
    }
    // An infinite maximum would make the bound useless, and zero would refuse every hit, so both
    // turn into the -1 of an unknown bound.
    return most > 0.0f && std::isfinite(most) ? most * kNetHitHeadroom : -1.0f;
    XCATCH("MaxNetHitOf")
}

// Sums over the guns how fast a glider's weapons can create objects, on top of a base of 8. Unlike
// MaxNetHitOf it does not climb the owners: a source that is not itself a glider gets the base
// rate. A gun at 5 shots with one plain projectile adds 5 * 2 * 1 * 16 = 160, which makes 168.
float MaxNetCreationRateOf(CGameObj* source) {
    XTRY
    // A projectile's blast with its child blasts and splinters; boosts raise the fire rate.
    constexpr float kMadePerProjectile = 16.0f;
    constexpr float kFireRateHeadroom = 2.0f;
    constexpr float kWithoutWeapons = 8.0f;
    auto* glider = dynamic_cast<CGliderObj*>(source);
    CMechEqp* eqp = glider && glider->GetMech() ? glider->GetMech()->GetMechEqp() : nullptr;
    CGunManager* guns = g_EquipmentLinks.pGuns;
    float rate = kWithoutWeapons;
    if (!eqp || !guns) return rate;
    CMissileManager* missiles = GetMissileManager();
    for (int i = 0; i < 4; ++i) {
        CGun& gun = eqp->Guns()[i];
        SNameID id = gun.gunId;
        if (id.IsEmpty()) continue;
        guns->ResolveID(id);
        const SGunRecord* record = id.iID >= 0 ? guns->GetGunByIndex(id.iID) : nullptr;
        if (!record) continue;
        // The larger of the record's rate and the gun's current one counts, so a gun that has been
        // sped up is not held to its record.
        const float shots = std::max(record->RateOfFire, gun.fireRate);
        if (!std::isfinite(shots) || shots <= 0.0f) continue;
        // ShootType 9 takes its projectiles per shot from XState. The clamp to 1..50 keeps a zero
        // or negative record from cancelling the gun's share and a huge one from blowing up the
        // sum.
        float projectiles = record->ShootType == 9 ? static_cast<float>(std::clamp(record->XState, 1, 50)) : 1.0f;
        if (SNameID p = gun.projectileId; missiles && !p.IsEmpty()) {
            missiles->ResolveID(p);
            // Each projectile counts itself plus its sub-missiles, so 3 of them multiply the gun's
            // share by 4.
            if (const SMissileRecord* m = p.iID >= 0 ? missiles->GetMissileByIndex(p.iID) : nullptr)
                projectiles *= 1.0f + static_cast<float>(SubMissileCount(m->NumState));
        }
        rate += shots * kFireRateHeadroom * projectiles * kMadePerProjectile;
    }
    return std::isfinite(rate) ? rate : kWithoutWeapons;
    XCATCH("MaxNetCreationRateOf")
}

// Takes a hit through its gates in order: state of the glider, a finite amount, the network route,
// invulnerability, then the equipment, and after that kill, parts, smoke and shield view. The
// result is 0 for a refused hit and otherwise the amount, after the difficulty if it got that far;
// a hit that was only forwarded or met invulnerability still returns its amount. Each stage has
// its own try block that logs the stage's name and rethrows, so the trace tells where an exception
// arose.
float CGliderObj::Damage(float amount, const D3DXVECTOR3* point, int kind, int flag, IGameObj* sourceIn, int cause,
                         bool fromNet) {
    XTRY
    if (blinkTimer != 0.0f || !m_pEqp || m_pEqp->IsKilled() || dead) return 0.0f;
    // Checked before the route is chosen, so such a value is neither sent on nor subtracted from
    // the energies, where it would stay in every later result.
    if (!std::isfinite(amount)) {
        g_Log.Error("CGliderObj::Damage - '%s' refused a damage that is not a number", recordId.szID);
        return 0.0f;
    }
    CGameObj* source = dynamic_cast<CGameObj*>(sourceIn);
    const SDamageRoute route = RouteDamage({true, remote, sendsState},
                                           {source != nullptr, source && source->remote, source && source->sendsState},
                                           fromNet, CWorld::StreamMode());
    if (!route.proceed) return 0.0f;
    // Reads the values at the moment of the call, so the same lambda serves before and after the
    // hit. The 12 bytes are two floats and a 32-bit mask; a new field must change the size too.
    auto sendState = [this] {
        struct {
            float shield, hull;
            std::int32_t mask;
        } state{m_pEqp->shieldEnergy, m_pEqp->hullLeft, damagedParts};
        SendEvent(kGliderEventDamage, &state, 12);
    };
    // Sending needs sendsState: a remote glider raises it for these sends and leaves with it
    // cleared, while a local one registers itself. A local glider registered just for this hit
    // saves its net data if it has no body, or one that is neither enabled nor deactivated.
    if (route.forward) {
        bool registeredNow = false;
        if (!sendsState) {
            if (remote) sendsState = true;
            else registeredNow = NetRegister(true);
        }
        // This state precedes the damage event and holds the values from before the hit; the one
        // with the result follows after the hit has been applied.
        if (route.apply) sendState();
        SendDamage(amount, point, kind, flag, source, cause);
        if (remote) {
            sendsState = false;
        } else if (registeredNow && (!body || (!body->IsEnabled() && !body->IsDeActivated()))) {
            SaveNetData(4, false, nullptr);
        }
    }
    // The hit is applied elsewhere, so nothing below may touch this glider.
    if (!route.apply) return amount;

    // DrawBubble adds these two times to find its alpha, so a hit on an invulnerable glider puts
    // the bubble back to its minimum alpha.
    if (!hasStrength) invulnerableTime = bubbleDrawTime = 0.0f;
    try {
        // Drawn only while the camera looks at this glider: the stream is the drawing's own.
        if (CCameraObject2* camera = kind != 9 ? CameraOnGlider(this) : nullptr) {
            // The root tames big hits: four times the damage shakes twice as hard. With an amount
            // of 100 and an option of 50 the factor is 10 * 0.01 * 50 = 5. The absolute value
            // keeps a negative amount from giving a root that is not a number.
            const float s = std::sqrt(std::fabs(amount)) * 0.01f * GliderCameraOption("NoiseDamageMul");
            CEffectRandom& r = GliderDamageRandom();
            // Three declarators run in order, whereas the arguments of one constructor call may be
            // evaluated in any order and would mix up the axes.
            const float x = r.RandF(1.0f) - 0.5f, y = r.RandF(1.0f) - 0.5f, z = r.RandF(1.0f) - 0.5f;
            camera->AddCameraNoise(D3DXVECTOR3(x, y, z) * s);
        }
    } catch (...) {
        g_Log.AddTrace("Camera Shake");
        throw;
    }
    // Kind 11 gets through invulnerability but not through stopped. The camera has already been
    // shaken by then.
    if (stopped || (!hasStrength && kind != 11)) return amount;

    // A wall of negative strength takes that much off a collision before it hurts.
    if (kind == 9 && !fromNet && source && source->body && !source->body->IsMovable()) {
        // With a strength of -30 a collision of 50 hurts for 20, and one of 20 falls to -10 and
        // ends here without damage.
        const float strength = source->GetStrength();
        if (strength < 0.0f) amount += strength;
        if (amount <= 0.0f) return 0.0f;
    }
    float hullDamage = 0.0f, shieldDamage = 0.0f;
    try {
        // The amount is replaced, so the player event, the shield view and the return value all
        // see the adjusted figure.
        amount = CMechEqp::GetDamageForDifficulty(source, m_pEqp, amount);
    } catch (...) {
        g_Log.AddTrace("Difficulty");
        throw;
    }
    try {
        // A finished mech loses no energy. Both outputs then stay 0, and the part damage below
        // adds nothing.
        if (!m_pMech || !m_pMech->finished) m_pEqp->Damage(SEqpDamage{amount, true, kind}, &hullDamage, &shieldDamage);
        // lastDamager is a plain pointer kept beyond this call, which is why the deletion flags
        // are set along with it. A hit without a source leaves the earlier damager in place.
        if (source) {
            lastDamager = source;
            source->notifyOnDelete = true;
            watchesDeletions = true;
        }
        if (IsPlayer() && g_WorldLinks.pEvents)
            g_WorldLinks.pEvents->OnPlayerDamage(amount, static_cast<float>(kind), 0.0f, cause, hullDamage);
        // The attacker's hit is counted where its shot struck (gun, missile, blast), once a shot.
        auto* attacker = dynamic_cast<CGliderObj*>(source);
        if (attacker && attacker != this && attacker->GetMech() && kind != 9)  // a shot or a blast, not a collision
            eventtrace::Emit("hit", attacker->GetMech()->name.szID, m_pMech ? m_pMech->name.szID : nullptr);

        // The kill is credited to lastDamager rather than to this hit's source, so a glider that
        // was shot and then dies of a sourceless hit still counts for the shooter. The kill itself
        // and its events are left to the machine where the glider is not remote.
        if (m_pEqp->IsKilled() && !dead) {
            auto* killerGlider = dynamic_cast<CGliderObj*>(lastDamager);
            CMech* killer = killerGlider ? killerGlider->GetMech() : nullptr;
            if (killer) ++killer->stat.s5;
            if (!remote) {
                CMech::Kill(killer, m_pMech);
                SendNameEvent(kGliderEventKill, killer ? killer->name : SNameID());
                if (g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnGliderKill(this, kind);
            }
            if (kind == 11) {
                // Out without a wreck: back on the road at once.
                dead = true;
                respawnTimer = 0.0f;
                Respawn(0);
            } else {
                Boom();
            }
            // This path returns before the common send at the end, so the final state has to go
            // out here.
            if (route.forward) sendState();
            return amount;
        }
    } catch (...) {
        g_Log.AddTrace("Basic");
        throw;
    }
    const auto* r = static_cast<const SGliderRecord*>(record);
    try {
        // The parts facing the hit (kind 11 damages none): damage point directions are the model's,
        // turned into the world with the glider before they meet the hit's direction.
        if (kind != 11 && r && point && r->Strength > 0.0f) {
            // Direction from the glider's centre to the hit. A hit exactly at the centre has no
            // direction, and the loop's dl test then skips all parts and the division by zero.
            const D3DXVECTOR3 d = *point - GetPosition();
            const float dl = Vec3Length(d);
            for (int i = 0; dl > 0.0f && i < r->damagePointCount && i < SGliderRecord::kMaxDamagePoints; ++i) {
                D3DXVECTOR3 dir;
                D3DXVec3TransformNormal(&dir, &r->aDamagePoints[i].direction, &transform.matrix);
                const float l = Vec3Length(dir);
                // The quotient is the cosine of the angle between hit and part, so a part counts
                // as facing within 60 degrees.
                if (l <= 0.0f || Vec3Dot(d, dir) / (dl * l) <= 0.5f) continue;
                // Every facing part takes the full hull damage, not a share of it. With a Strength
                // of 1000 a part breaks once its sum passes 50. The bit test is essential, because
                // DamageGliderPart toggles the bit and a second call would clear it.
                partDamage[i] += hullDamage;
                if (partDamage[i] > 0.05f * r->Strength && !(damagedParts & r->aDamagePoints[i].bit))
                    DamageGliderPart(i);
            }
        }
    } catch (...) {
        g_Log.AddTrace("DamageGliderPart");
        throw;
    }
    try {
        // The mount is chosen once and kept until RestoreStrength sets it back to -1. The mounts
        // in use are the leading entries that are not negative. A glider with a single mount gets
        // no smoke, since DrawEngineEffects shows the smoke in place of that mount's flame.
        if (r && m_pEqp->IsHullCritical() && criticalMount == -1) {
            int candidates = 0;
            while (candidates < SGliderRecord::kFireMounts && r->aFireParts[candidates] >= 0) ++candidates;
            if (candidates > 1) {
                criticalMount = GliderDamageRandom().Rand(candidates);
                // The smoke starts afresh at its mount (the run keeps it there).
                if (smokeEffect) {
                    smokeEffect->Restart();
                    RunCriticalSmoke(0.0f);
                }
            }
        }
    } catch (...) {
        g_Log.AddTrace("CritacalSmoke");
        throw;
    }
    try {
        if ((kind == 4 || kind == 9) && amount != 0.0f && point) {
            D3DXVECTOR3 f = *point - GetPosition();
            // A hit at the centre gets a made-up direction, because normalising a zero vector
            // would leave no axis to build on.
            if (Vec3LengthSq(f) <= 0.0f) f = D3DXVECTOR3(0, 1, 0);
            f = HitUnit(f);
            // Builds a frame whose third axis points at the hit. For f = (0, 1, 0) this gives x =
            // (-1, 0, 0) and y = (0, 0, 1). When f is vertical the cross product vanishes, and the
            // fixed x axis takes its place.
            D3DXVECTOR3 x = HitCross(D3DXVECTOR3(0, 0, 1), f);
            if (Vec3LengthSq(x) < 1e-12f) x = D3DXVECTOR3(1, 0, 0);
            x = HitUnit(x);
            const D3DXVECTOR3 y = HitCross(f, x);
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            m._11 = x.x, m._12 = x.y, m._13 = x.z;
            m._21 = y.x, m._22 = y.y, m._23 = y.z;
            m._31 = f.x, m._32 = f.y, m._33 = f.z;
            CEffectRandom& random = GliderDamageRandom();
            D3DXMATRIX rz, rx;
            // Each tilt stays within 0.05 radians, about 3 degrees, so repeated hits at one spot
            // do not look alike.
            D3DXMatrixRotationZ(&rz, static_cast<float>(random.Rand(100) - 50) * 0.001f);
            D3DXMatrixRotationX(&rx, static_cast<float>(random.Rand(100) - 50) * 0.001f);
            D3DXMATRIX turned;
            D3DXMatrixMultiply(&turned, &rz, &rx);
            const D3DXMATRIX basis = m;
            // The tilt comes first in the product and so turns about the hit's own axes, not the
            // world's. The position is written afterwards and is the glider's centre, not the
            // point struck.
            D3DXMatrixMultiply(&m, &turned, &basis);
            m._41 = GetPosition().x, m._42 = GetPosition().y, m._43 = GetPosition().z;
            shieldView.AddHit(amount, kind, m, IsPlayer());
        }
    } catch (...) {
        g_Log.AddTrace("Shield");
        throw;
    }
    if (route.forward) sendState();
    return amount;
    XCATCH("CGliderObj::Damage")
}

// Passes the contact to the base class, then shakes the camera and reports to the player's events
// in proportion to impulse / mass, the change of speed. An impulse of 2000 on a mass of 100 with
// an option of 50 shakes by 1 along the normal. Without a body or mass there is nothing to divide
// by, and both are skipped.
void CGliderObj::SetColissionObject(IGameObj* other, const D3DXVECTOR3& normal, const D3DXVECTOR3& point, float impulse,
                                    float energy, bool water) {
    XTRY
    CGameObj::SetColissionObject(other, normal, point, impulse, energy, water);
    const float mass = body ? body->GetMass() : 0.0f;
    if (mass <= 0.0f) return;
    if (CCameraObject2* camera = CameraOnGlider(this))
        camera->AddCameraNoise(normal * (GliderCameraOption("NoiseCollisionMul") / mass * impulse * 0.001f));
    if (IsPlayer() && g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnGliderCollision(impulse / mass, this);
    XCATCH("CGliderObj::SetColissionObject")
}

// Flips the part's bit in damagedParts, which the drawing passes to the model as its mask, and
// sets off an explosion on that side of the glider. The caller must have checked that the bit is
// clear.
void CGliderObj::DamageGliderPart(int index) {
    XTRY
    const auto* r = static_cast<const SGliderRecord*>(record);
    if (!r || index < 0 || index >= r->damagePointCount || index >= SGliderRecord::kMaxDamagePoints) return;
    const std::int32_t bit = r->aDamagePoints[index].bit;
    const std::int32_t before = damagedParts;
    damagedParts ^= bit;
    if (before == bit || bit == 0) return;
    D3DXVECTOR3 dir;
    D3DXVec3TransformNormal(&dir, &r->aDamagePoints[index].direction, &transform.matrix);
    if (Vec3LengthSq(dir) > 0.0f) dir = HitUnit(dir);
    D3DXMATRIX at;
    D3DXMatrixIdentity(&at);
    // The explosion sits at 0.8 of the radius from the centre, so 8 units out for a radius of 10.
    // A zero direction leaves it at the centre.
    const D3DXVECTOR3 p = GetPosition() + 0.8f * radius * dir;
    at._41 = p.x, at._42 = p.y, at._43 = p.z;
    if (CExploObj* explo = MakeGliderExplosion("EXP_GL_PART", at, this)) explo->SetType(this);
    XCATCH("CGliderObj::DamageGliderPart")
}

// Clears what Damage gathers over a life, so that parts can break and a smoke mount can be chosen
// anew. The smoke is stopped but not deleted, because Damage restarts the same instance. Shield
// and hull energy belong to the equipment and are not refilled here.
void CGliderObj::RestoreStrength() {
    for (float& d : partDamage) d = 0.0f;
    damagedParts = 0;
    health = record ? record->Strength : 0.0f;
    criticalMount = -1;
    if (smokeEffect) smokeEffect->Stop();
}
