// CGliderObj targeting: the automatic search, the player's target switch and the lead of the
// guns against the target.
#include <cmath>

#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "objects/Glider.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MissileManager.h"

namespace {

constexpr float kTargetRange = 750.0f;
constexpr float kTargetCone = 0.85f;

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float l = Vec3Length(v);
    return l > 0.0f ? v / l : v;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    Vec3Cross(a, b, out);
    return out;
}

}  // namespace

bool LeadDirection(const D3DXVECTOR3& d, const D3DXVECTOR3& v, float s, D3DXVECTOR3& direction) {
    if (s == 0.0f) {
        direction = Unit(d);
        return true;
    }
    const float K = s * s * Vec3LengthSq(d) - Vec3LengthSq(Cross(v, d));
    if (!(K > 0.0f)) return false;
    // |v| = s makes the denominator 0: a target closing in gives t of -inf or NaN, no solution.
    const float t = (-2.0f * std::sqrt(K) - 2.0f * Vec3Dot(v, d)) / (Vec3LengthSq(v) - s * s);
    if (!std::isfinite(t) || t <= 0.0f || t >= 20.0f) return false;
    direction = Unit(2.0f * d + t * v);
    return true;
}

void CGliderObj::ProcessDelete(IGameObj* deleted) {
    if (target && static_cast<IGameObj*>(target) == deleted) target = nullptr;
    if (m_pMech && m_pMech->GetDriver()) m_pMech->GetDriver()->ProcessDelete(deleted);
    CGameObj::ProcessDelete(deleted);
    // A glider keeps watching deletions: its target may go at any time.
    watchesDeletions = true;
}

int CGliderObj::TargetCandidates(CGliderObj** out, int capacity, bool distanceTest) {
    IObjectList* list = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr;
    if (!list) return 0;
    SRadiusResult near;
    const D3DXVECTOR3 centre = GetPosition();
    list->GetObjectsInRadius(&centre, kTargetRange, SNameID("Gliders"), &near);
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    const float dt = 1.0f / 60.0f;
    int n = 0;
    for (int i = 0; i < near.iCount && n < capacity; ++i) {
        auto* other = dynamic_cast<CGliderObj*>(near.aItems[i]);
        if (!other || other == this || !other->exists || !other->targetable) continue;
        D3DXVECTOR3 predicted = other->GetPosition();
        if (other->body) predicted += other->body->GetVelocity() * dt;
        const D3DXVECTOR3 dir = Unit(predicted - centre);
        if (!(Vec3Dot(F, dir) > kTargetCone)) continue;
        if (distanceTest && !(Vec3LengthSq(other->GetPosition() - centre) < 1e11f)) continue;
        out[n++] = other;
    }
    return n;
}

void CGliderObj::SearchTarget() {
    CGliderObj* found[50];
    const int n = TargetCandidates(found, 50, true);
    target = n > 0 ? found[n - 1] : nullptr;
    if (target) watchesDeletions = true;
}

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

bool CGliderObj::GetLeadDirection(CGun* gun, D3DXVECTOR3& direction) {
    if (!gun || !gun->record || !target) return false;
    float s = 0.0f;
    if (CMissileManager* missiles = GetMissileManager(); missiles && !gun->projectileId.IsEmpty()) {
        SNameID id = gun->projectileId;
        missiles->ResolveID(id);
        if (id.iID >= 0)
            if (SMissileRecord* r = missiles->GetMissileByIndex(id.iID)) s = r->Speed;
    }
    const D3DXVECTOR3 d = target->GetPosition() - GetPosition();
    D3DXVECTOR3 v(0, 0, 0);
    if (target->body) v += target->body->GetVelocity();
    if (body) v -= body->GetVelocity();
    return LeadDirection(d, v, s, direction);
}

bool CGliderObj::CheckLead(CGun* gun, D3DXVECTOR3& direction) {
    if (!GetLeadDirection(gun, direction)) return false;
    D3DXVECTOR3 L, U, F;
    Axes(L, U, F);
    return std::cos(0.2617994f) < Vec3Dot(F, direction);
}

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
    if (IsPlayer() && g_OptionsManager.GetInt("AutoTargetEnable", "CONFIG") != 1) return;
    if (!target && targetSearchTimer > 0.3f) {
        targetSearchTimer = 0.0f;
        SearchTarget();
    }
    targetSearchTimer += dt;
    if (target) {
        D3DXVECTOR3 L, U, F;
        Axes(L, U, F);
        const D3DXVECTOR3 to = target->GetPosition() - GetPosition();
        if (target->IsDead() || Vec3Dot(F, Unit(to)) < kTargetCone || Vec3Length(to) > kTargetRange) target = nullptr;
    }
    UpdateFireDirection();
    XCATCH("CGliderObj::RunTargeting")
}
