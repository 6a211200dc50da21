// CGameObj's body: building it from the record's model, materials, and what a collision
// does to the object (sound, damage, effects); and the local part of Damage.
#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "graphics/PhysShapeModel.h"
#include "objects/GameObj.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/MaterialManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "objects/WorldSlots.h"
#include "physics/IPhysEngine.h"
#include "physics/IShape.h"
#include "physics/PhysContact.h"
#include "physics/SpringAndDamper.h"
#include "resources/ComplexObject.h"
#include "resources/ModelManager.h"
#include "world/Location.h"
#include "world/TerrainSurfaceManager.h"

namespace {

// A plain pointer that may be null: SetMaterial then uses the object's defaults and
// MakeCollisionEffects makes nothing.
CMaterialManager* s_pMaterials = nullptr;

// The cast is unchecked, so whatever is stored with SetObject on a body must be a CGameObj, as
// InitPhysObject does.
CGameObj* OwnerObject(IPhysObject* body) { return body ? static_cast<CGameObj*>(body->GetObject()) : nullptr; }

// A missing body counts as one that does not move.
bool Moves(IPhysObject* body) { return body && (body->IsMovable() || body->IsKinematic()); }

// The body wants the point as an offset from its own position. Without a body the result is zero,
// so terrain and water count as standing still.
D3DXVECTOR3 PointVelocity(IPhysObject* body, const D3DXVECTOR3& point) {
    if (!body) return D3DXVECTOR3(0, 0, 0);
    return body->GetPointVelocity(point - body->GetScaledTransform().position);
}

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

CMaterialManager* GetObjectMaterials() { return s_pMaterials; }
void SetObjectMaterials(CMaterialManager* materials) { s_pMaterials = materials; }

// Picks a simple shape for a model that brings none, from its size and the object's scale. The
// tests run in order: small things become a sphere, then two sizes under 4 give a capsule along
// the third axis, with Z tried before Y and X. A size of exactly 4 is no longer narrow.
SFallbackShape ChooseFallbackShape(float s, float modelRadius, const D3DXVECTOR3& sizeIn, const D3DXVECTOR3& centreIn) {
    SFallbackShape out;
    // The sphere has no centre of its own; InitPhysShape puts it at the body's origin.
    if (s * modelRadius < 2.0f) {
        out.kind = SFallbackShape::Sphere;
        out.radius = s * modelRadius;
        return out;
    }
    const D3DXVECTOR3 size = sizeIn * s, c = centreIn * s;
    out.size = size;
    out.centre = c;
    const float sx = size.x, sy = size.y, sz = size.z;
    // The capsule radius is the sum of the two narrow sizes over two, as the game has it.
    if (sx < 4.0f && sy < 4.0f) {
        out.kind = SFallbackShape::CapsuleZ;
        out.radius = (sx + sy) / 2.0f;
        // Half the distance between the two end points, the caps taken off. A size of 3, 2, 10
        // gives radius 2.5 and h = 5 - 2.5 = 2.5, so the capsule is 5 + 2 * 2.5 = 10 long, as the
        // box was.
        const float h = sz / 2.0f - out.radius;
        out.p0 = D3DXVECTOR3(c.x, c.y, c.z - h);
        out.p1 = D3DXVECTOR3(c.x, c.y, c.z + h);
    } else if (sx < 4.0f && sz < 4.0f) {
        out.kind = SFallbackShape::CapsuleY;
        out.radius = (sx + sz) / 2.0f;
        const float h = sy / 2.0f - out.radius;
        out.p0 = D3DXVECTOR3(c.x, c.y - h, c.z);
        out.p1 = D3DXVECTOR3(c.x, c.y + h, c.z);
    } else if (sy < 4.0f && sz < 4.0f) {
        out.kind = SFallbackShape::CapsuleX;
        out.radius = (sy + sz) / 2.0f;
        const float h = sx / 2.0f - out.radius;
        out.p0 = D3DXVECTOR3(c.x - h, c.y, c.z);
        out.p1 = D3DXVECTOR3(c.x + h, c.y, c.z);
    } else {
        out.kind = SFallbackShape::Box;
    }
    return out;
}

// One damage for 40000 of energy, a fifth of that for gliders: 4000000 gives 100, or 20 for a
// glider.
float CollisionDamage(float energy, bool glider) { return energy * 5000.0f / 200000000.0f * (glider ? 0.2f : 1.0f); }

// Decides for target t and source s whether this machine goes on with a damage, sends it and
// subtracts it; n is true for a damage that came from the net. Example: a hit by our own net-owned
// glider on a remote target in a live race is forwarded but not applied, and health here changes
// once a net record brings the damage.
SDamageRoute RouteDamage(SDamageParty t, SDamageParty s, bool n, int mode) {
    SDamageRoute r{};
    // Both driven elsewhere: their driver computes the damage.
    r.proceed = !(s.exists && s.remote && !n && t.remote && !s.netOwned);
    // No source at all, such as terrain or water, counts as local.
    const bool localSource = !s.exists || !s.remote;
    r.forward = mode != kNetReplay && mode != kNetOff &&
                ((!t.remote && localSource) || (t.remote && s.exists && s.netOwned && !n) ||
                 (t.netOwned && s.exists && s.remote && n));
    // The stream mode plays no part here: in a replay, or without a stream, local damage is still
    // applied, just not sent.
    r.apply = n || (!t.remote && localSource);
    return r;
}

// Builds the body anew from the record. The old body goes first and the pointer is cleared, so
// each early return leaves the object without a body, not with a stale one.
void CGameObj::InitPhysObject() {
    XTRY
    IPhysEngine* physics = WorldPhysics();
    if (body && physics) physics->DeletePhysObject(body);
    body = nullptr;
    if (!physics || !wantsBody || !bodyAllowed || !record || !g_pModelManager || record->Model.IsEmpty() ||
        !g_pModelManager->HasID(record->Model))
        return;
    // Weight 0 means a body that never moves by itself: static, with the model's mesh as fallback
    // shape and no springs.
    if (record->Weight == 0.0f) {
        body = physics->CreatePhysObject(g_iSlot_IStaticPhysObject);
        if (!body) return;
        body->SetObject(this);
        body->SetEventSink(&collisionSink);
        body->SetScaledTransform(transform);
        body->SetLinearDamping(0.1f);
        body->SetAngularDamping(0.5f);
        // 1 sets just the hover flag, 2 sets both.
        if (record->Antigravity > 0) body->SetFlags(PHYS_FLAG_HOVER_SURFACE);
        if (record->Antigravity == 2) body->SetFlags(PHYS_FLAG_ATTRACTING);
        InitPhysShape(record->Model, this, body, false, false);
    } else {
        needsRun = true;
        body = physics->CreatePhysObject(g_iSlot_IDynamicPhysObject);
        if (!body) return;
        body->SetObject(this);
        body->SetEventSink(&collisionSink);
        // A dynamic body starts asleep and disabled; whoever wants it to move must enable and
        // activate it, as CGliderObj::Run does for the wreck.
        body->DeActivate();
        body->Disable();
        body->SetScaledTransform(transform);
        body->SetLinearDamping(0.3f);
        body->SetAngularDamping(1.0f);
        body->SetGravityScale(0.5f);
        InitPhysShape(record->Model, this, body, true, true);
        // After the shapes, as the inertia is computed from them.
        body->CalcInertiaFromShapes(record->Weight, 0.0f);
    }
    // Last, because it writes the material into the shapes the body has at this moment; shapes
    // added later would not get it.
    SetMaterial(record->Material);
    XCATCH("CGameObj::InitPhysObject")
}

// Gives the target the shapes of the model, or a fallback when it has none, and on request builds
// a spring for each marker in the model. The target and the object are separate arguments: shapes
// go to the one, while springs and the small-object mark are kept in the other.
void CGameObj::InitPhysShape(const SNameID& modelIdIn, CGameObj* object, IPhysObject* target, bool shapesFromBox,
                             bool withSprings) {
    XTRY
    if (!object || !target) return;
    // The mark is only set here and not cleared, so an object marked once stays small when its
    // shapes are rebuilt.
    if (object->radius < 2.0f) object->smallObject = true;
    if (!g_pModelManager) return;
    SNameID modelId = modelIdIn;
    CComplexObject* model = g_pModelManager->GetModelForce(modelId);
    if (!model) return;
    target->ClearShapes();
    IPhysEngine* physics = WorldPhysics();
    // The springs of an earlier call are deleted first; otherwise they would stay in the
    // simulation while their slots are reused.
    if (withSprings) {
        for (int i = 0; i < object->springCount; ++i)
            if (physics && object->springs[i]) physics->DeleteEffector(object->springs[i]);
        for (ISpringAndDamper*& s : object->springs) s = nullptr;
        object->springCount = 0;
    }
    int refused = 0;
    for (int part = 0; part < model->GetPartCount(); ++part) {
        if (model->GetPartType(part) != PART_SHAPE) continue;
        auto* shapes = static_cast<IPhysShapeModel*>(model->GetPart(part));
        if (!shapes) continue;
        target->AddShapeModel(shapes);
        if (!withSprings) continue;
        for (int m = 0; m < shapes->GetMarkerCount(); ++m) {
            float value;
            D3DXVECTOR3 worldPoint, bodyPoint;
            // A marker that can't be read ends the markers of this part; the next part still gets
            // its turn.
            if (!shapes->GetMarker(m, value, worldPoint, bodyPoint)) break;
            // One value for the whole object: the last marker read decides, even when its spring
            // is left out.
            object->springRadius = value;
            if (object->springCount >= kMaxSprings) {
                // Counted here and logged once after the loop, not once per marker.
                ++refused;
                continue;
            }
            ISpringAndDamper* spring =
                physics ? dynamic_cast<ISpringAndDamper*>(physics->CreateEffector(g_iSlot_ISpringAndDamper)) : nullptr;
            if (!spring) continue;
            D3DXVECTOR3 anchor;
            // The marker's point is in the object's space; the anchor is its place in the world at
            // this moment, so a spring built with the object in place starts at rest.
            D3DXVec3TransformCoord(&anchor, &worldPoint, &object->transform.matrix);
            // The body takes its weight only after its shapes: the damping follows the weight it will have.
            const float mass = object->record && object->record->Weight > 0.0f ? object->record->Weight : target->GetMass();
            // The damping grows with the mass: a weight of 500 gives 5000. The stiffness is the
            // same for all objects.
            spring->Init(target, bodyPoint, nullptr, anchor, 10000000.0f, 10.0f * mass, false, true);
            object->springs[object->springCount++] = spring;
        }
    }
    if (refused)
        g_Log.Error("CGameObj::InitPhysShape - '%s' of '%s' has %d springs more than the %d an object holds; they are left out",
                    modelId.szID, object->recordId.szID, refused, kMaxSprings);
    // Shapes from the model win; what follows is just for a model without any.
    if (target->GetShapes().GetCount() > 0) return;
    if (object->smallObject) {
        // A radius of 0 would make an empty sphere, so 1 is used.
        target->AddSphereShape(object->radius != 0.0f ? object->radius : 1.0f, D3DXVECTOR3(0, 0, 0));
    } else if (!shapesFromBox) {
        target->AddMeshShape(modelId);
    } else {
        // The target's scale goes in because the model's sizes are unscaled; the shape comes back
        // with the scale applied.
        const SFallbackShape f =
            ChooseFallbackShape(target->GetScale(), model->GetRadius(), model->GetMaxSize(), model->GetBoxCenter());
        switch (f.kind) {
        case SFallbackShape::Sphere: target->AddSphereShape(f.radius, D3DXVECTOR3(0, 0, 0)); break;
        case SFallbackShape::Box: {
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            // The box matrix moves the box to its centre; it does not turn it.
            m._41 = f.centre.x;
            m._42 = f.centre.y;
            m._43 = f.centre.z;
            target->AddBoxShape(f.size, m);
            break;
        }
        // The three capsule kinds differ in their end points alone, which ChooseFallbackShape has
        // already set.
        default: target->AddCapsuleShape(f.radius, f.p0, f.p1); break;
        }
    }
    XCATCH("CGameObj::InitPhysShape")
}

// Sets bounce, friction and collision classes from a material. An empty id means the record's own
// material, which is how a glider returns from its wreck material; an unknown one means
// defaultMaterial. Mask and group are overwritten in either case, so a caller with values of its
// own must set them afterwards.
void CGameObj::SetMaterial(const SNameID& materialId) {
    XTRY
    if (!body) return;
    SNameID id = materialId;
    if (id.IsEmpty() && record) id = record->Material;
    const SMaterialRecord* material = s_pMaterials && !id.IsEmpty() ? s_pMaterials->GetMaterial(id) : nullptr;
    SShapeMaterial values;
    if (material) {
        values = SShapeMaterial{material->fBounce, material->fFriction, material->fStaticFriction, material->iCombineMode};
        // Mind the names: iCollisionGroup is the mask, and iCollisionGroupEx is the group.
        body->SetCollisionMask(material->iCollisionGroup);
        body->SetCollisionGroup(material->iCollisionGroupEx);
    } else {
        values = SShapeMaterial{defaultMaterial.fBounce, defaultMaterial.fFriction, defaultMaterial.fStaticFriction,
                                defaultMaterial.iCombineMode};
        body->SetCollisionMask(kUnknownMaterialClasses);
        body->SetCollisionGroup(0);
    }
    CXArray<IShape*>& shapes = body->GetShapes();
    for (int i = 0; i < shapes.GetCount(); ++i)
        if (shapes[i]) shapes[i]->SetMaterial(values);
    XCATCH("CGameObj::SetMaterial")
}

// Turns a contact of two bodies into a call on one of them. Side 0 is body A, and the normal is
// negated for B so that both objects see it from their own side. A body without an object arrives
// as a null partner, like terrain.
void CGameObjSink::OnContact(const SPhysContact* contact, int side) {
    XTRY
    if (!contact) return;
    const float impulse = contact->normalImpulse;
    // Bodies that touch without pushing make no sound, damage or effect.
    if (impulse == 0.0f) return;
    IPhysObject* mine = side == 0 ? contact->bodyA : contact->bodyB;
    IPhysObject* theirs = side == 0 ? contact->bodyB : contact->bodyA;
    CGameObj* me = OwnerObject(mine);
    if (!me) return;
    const D3DXVECTOR3 normal = side == 0 ? contact->normal : -contact->normal;
    me->SetColissionObject(OwnerObject(theirs), normal, contact->point, impulse,
                           side == 0 ? contact->energyA : contact->energyB, false);
    XCATCH("CGameObjSink::OnContact")
}

void CGameObjSink::OnWater(const D3DXVECTOR3& point, IShape* shape, const MapWater*, float) {
    XTRY
    CGameObj* o = shape ? OwnerObject(shape->GetOwner()) : nullptr;
    // With impulse and energy 0 there is neither sound nor damage; water contacts lead to effects
    // alone.
    if (o) o->SetColissionObject(nullptr, D3DXVECTOR3(0, 0, 1), point, 0.0f, 0.0f, true);
    XCATCH("CGameObjSink::OnWater")
}

void CGameObjSink::OnActivate(IPhysObject*) {
    if (m_pObject) m_pObject->OnPhysActivate();
}

void CGameObjSink::OnDeActivate(IPhysObject*) {
    if (m_pObject) m_pObject->OnPhysDeActivate();
}

// Handles one contact for this object in three independent steps: sound by impulse, damage by
// energy, effects by the speed at the point. A null partner means terrain or water.
void CGameObj::SetColissionObject(IGameObj* otherIn, const D3DXVECTOR3& normal, const D3DXVECTOR3& point,
                                  float impulse, float energy, bool water) {
    XTRY
    if (!record) return;
    CGameObj* other = dynamic_cast<CGameObj*>(otherIn);
    // Collision sound.
    float ratio = 0.0f;
    // Impulse over weight is the change of speed. An object of weight 0 borrows the partner's
    // weight; with none on either side the ratio stays 0 and the contact is silent.
    if (record->Weight != 0.0f) ratio = impulse / record->Weight;
    else if (other && other->record && other->record->Weight != 0.0f) ratio = impulse / other->record->Weight;
    // Silent up to 15, full from 1500 on. A ratio of 757.5 gives 0.5 here and is played at 0.5 *
    // 0.85 + 0.15 = 0.575, so that a sound just above the threshold can still be heard.
    const float volume = std::clamp((ratio - 15.0f) / 1485.0f, 0.0f, 1.0f);
    if (volume > 0.0f && g_pSoundManager && !record->CollisionSound.IsEmpty()) {
        g_pSoundManager->ResolveID(record->CollisionSound);
        if (record->CollisionSound.iID >= 0) {
            const bool player = g_WorldLinks.pWorld &&
                                static_cast<CGameObj*>(g_WorldLinks.pWorld->GetPlayerGlider()) == this;
            bool play = true;
            // The player's glider starts its sound afresh with each contact. Others must be within
            // hearing range and wait until their last sound has ended.
            if (!player) {
                const float range = g_pSoundManager->GetMaxDist(record->CollisionSound);
                const D3DXVECTOR3 d = point - g_pSoundManager->GetListenerPosition();
                if (d.x * d.x + d.y * d.y + d.z * d.z > range * range) play = false;
                if (collisionSound != -1 && g_pSoundManager->IsPlayingSndSrc(collisionSound)) play = false;
            }
            if (play) {
                // The old source is deleted before its handle is overwritten, or nobody could
                // delete it any more.
                if (collisionSound != -1) g_pSoundManager->DeleteSndSrc(collisionSound, false);
                collisionSound = g_pSoundManager->AddSndSrc(record->CollisionSound, point);
                if (collisionSound != -1) {
                    g_pSoundManager->SetVolumeSndSrc(collisionSound, volume * 0.85f + 0.15f);
                    g_pSoundManager->PlaySndSrc(collisionSound, false, false, false);
                }
            }
        }
    }
    // Collision damage.
    if (record->Strength != 0.0f && energy >= 1.0f && (!other || !other->remote || sendsState)) {
        const bool glider = dynamic_cast<CGliderManager*>(GetManager()) != nullptr;
        const float damage = CollisionDamage(energy, glider);
        // An object that can't move and breaks in the hit passes on the part of the impulse it did
        // not need: health 30 and damage 100 give 0.7 of it to the moving partner. It must come
        // before Damage, which lowers the health used here.
        if (health < damage && damage > 0.0f && other && Moves(other->body) && !Moves(body)) {
            const D3DXVECTOR3 push = normal * ((damage - health) / damage * impulse);
            other->body->AddForcePos(push, point - other->body->GetScaledTransform().position, FORCE_MODE_IMPULSE);
        }
        // Kind 9 marks a collision; LoadNetData exempts it from the limit set by the source's
        // weapons.
        Damage(damage, &point, 9, 1, other, 6, false);
    }
    static SNameID effectKey("CollisionEffect"), config("CONFIG");
    if (g_OptionsManager.GetInt(effectKey, config) != 0) MakeCollisionEffects(other, point, water);
    XCATCH("CGameObj::SetColissionObject")
}

// Creates the effect objects for a contact: first whether one is due, then the partner's material,
// then the explosions the two materials name.
void CGameObj::MakeCollisionEffects(CGameObj* other, const D3DXVECTOR3& pointIn, bool water) {
    const float t = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->m_fWorldTime : 0.0f;
    // Contacts of one step all make effects; later ones wait 0.2 s of race time.
    const bool due = t - lastCollisionEffectTime >= 0.2f || t == lastCollisionEffectTime;
    lastCollisionEffectTime = t;
    if (!due) return;
    const D3DXVECTOR3 dv = PointVelocity(other ? other->body : nullptr, pointIn) - PointVelocity(body, pointIn);
    const float speed = Length(dv);
    // Of the slow contacts about one in seven goes on, chosen by the stepped seed; from 50 up no
    // number is drawn.
    if (speed < 50.0f) {
        // A simulation step: replays rely on this draw.
        CRandom* random = GetRandom();
        random->Step();
        if ((random->GetSeed() >> 8) % 7 != 2) return;
    }
    // Here a and b are only compared with 0: the object's own effect needs a speed above 9, the
    // partner's one above 5.
    const float a = std::clamp((speed - 9.0f) / 1491.0f, 0.0f, 1.0f);
    const float b = std::clamp((speed - 5.0f) / 1495.0f, 0.0f, 1.0f);
    D3DXVECTOR3 point = pointIn;
    const float spin = body ? Length(body->GetAngularVelocity()) : 0.0f;
    SNameID own = record->Material, partner;
    // The partner's material comes from its record, the terrain surface or the water. If nothing
    // is found it stays empty, and HasPriority is asked with the empty id.
    if (other) {
        if (other->record) partner = other->record->Material;
    } else if (!water) {
        const SNameID surface = g_Location.GetSurfaceAt(point);
        if (const CTerrainSurfaceManager* surfaces = g_Location.GetSurfaceManager())
            if (surface.iID >= 0)
                if (const STerrainSurfaceRecord* r = surfaces->GetRecord(surface.iID)) partner = r->idMaterial;
    } else {
        partner = SNameID(kMaterialWater);
        float level = point.z;
        // The effect belongs on the surface, not at the depth where the contact was found.
        if (g_Location.GetWaterAt(point, &level)) point.z = level;
    }
    CMaterialManager* materials = s_pMaterials;
    CObjectManager* explosions = nullptr;
    if (g_WorldLinks.pMainManager) {
        SNameID name("Explosions");
        explosions = g_WorldLinks.pMainManager->FindManager(&name);
    }
    if (!materials || !explosions) return;
    D3DXMATRIX at;
    D3DXMatrixIdentity(&at);
    at._41 = point.x;
    at._42 = point.y;
    at._43 = point.z;
    CGameObj* credited = owner ? owner : this;
    // The flags are kept and must be put back on the way out; otherwise the credited object would
    // stop sending its state or lose its remote mark.
    const bool wasSending = credited->sendsState, wasRemote = credited->remote;
    // Effects stay local on every machine.
    credited->sendsState = credited->remote = false;
    auto make = [&](SNameID& materialId) {
        const SMaterialRecord* m = materials->GetMaterial(materialId);
        if (!m) return;
        // A body spinning faster than 20 makes the rolling effect, a slower one the collision
        // effect. An empty id makes none.
        SNameID effectId = spin > 20.0f ? m->idExploRoll : m->idExploCollision;
        if (!effectId.IsEmpty()) explosions->CreateObject(effectId, &at._11, credited, nullptr);
    };
    if (materials->HasPriority(own, partner) && a != 0.0f) make(own);
    // A partner that is an object is left to its own contact call; terrain and water have none, so
    // their effect is made here.
    if (materials->HasPriority(partner, own) && b != 0.0f && !other) make(partner);
    credited->sendsState = wasSending;
    credited->remote = wasRemote;
}

// Routes a damage, sends it if needed and subtracts it if it is this machine's to apply. The
// result is the amount subtracted here: 0 for a damage that was refused or only forwarded.
float CGameObj::Damage(float amount, const D3DXVECTOR3* point, int kind, int flag, IGameObj* sourceIn, int cause,
                       bool fromNet) {
    XTRY
    if (!hasStrength) return 0.0f;
    CGameObj* source = dynamic_cast<CGameObj*>(sourceIn);
    // A damage that is no number would keep the object alive for ever.
    if (!std::isfinite(amount)) {
        g_Log.Error("CGameObj::Damage - '%s' refused a damage that is not a number", recordId.szID);
        return 0.0f;
    }
    const int mode = CWorld::StreamMode();
    // The fields of a party are exists, remote and netOwned; sendsState serves as netOwned.
    const SDamageRoute route = RouteDamage({true, remote, sendsState},
                                           {source != nullptr, source && source->remote, source && source->sendsState},
                                           fromNet, mode);
    if (!route.proceed) return 0.0f;
    if (route.forward) {
        const bool wasOwned = sendsState;
        bool registeredNow = false;
        // SaveNetData writes nothing while sendsState is false. NetRegister refuses a remote
        // object, so that one gets the flag just for this record and keeps the id it has.
        if (!wasOwned) {
            if (remote) sendsState = true;
            else registeredNow = NetRegister(true);
        }
        SendDamage(amount, point, kind, flag, source, cause);
        if (remote) {
            // The object stays driven elsewhere; leaving the flag set would make this machine send
            // its state too.
            sendsState = false;
        } else if (registeredNow && health > 0.0f &&
                   (!body || (!body->IsEnabled() && !body->IsDeActivated()))) {
            // Ownership taken only to send this damage goes back at once.
            SaveNetData(4, false, nullptr);
        }
    }
    if (!route.apply) return 0.0f;
    // Not clamped, so health can end below 0; the test below takes 0 as broken as well.
    health -= amount;
    // lastDamager is a plain pointer. The flags on the source and on this object are there so that
    // its deletion is noticed before the pointer goes stale.
    if (source) {
        lastDamager = source;
        source->notifyOnDelete = true;
        watchesDeletions = true;
    }
    if (health <= 0.0f) {
        // Set before the list is updated, so that the list sees an object that wants to run; a
        // standing object may not have been run until now.
        needsRun = true;
        if (g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetObjectList())
            g_WorldLinks.pWorld->GetObjectList()->UpdateObjectInList(this);
        // A broken fixed object stops blocking at once; a movable one keeps its body.
        if (body && !body->IsMovable()) body->Disable();
    }
    return amount;
    XCATCH("CGameObj::Damage")
}
