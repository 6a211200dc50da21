/*
 * Flies a missile from launch to removal, with the record's Type choosing how it moves and ends.
 * Init sets the pose and gives types 2, 4 and 9 a physics body when there is an engine; the others
 * keep their own velocity, and MoveSelf casts a ray along each step. SetColissionObject turns a
 * hit into damage, an explosion and a stop. Run repeats until a fading bolt or a dying trail is
 * done, and End then deletes the object. Type 9 uses alive differently: it is false until the mine
 * has landed.
 */
#include "objects/equipment/MissileObj.h"

#include <cmath>
#include <new>

#include "audio/SoundManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "objects/GameEvents.h"
#include "engine/MemoryStream.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/MaterialManager.h"
#include "objects/Mech.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "objects/WorldSlots.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MissileManager.h"
#include "objects/track/Explosion.h"
#include "objects/track/TrackObjectUtil.h"
#include "physics/IMap.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "physics/IShape.h"
#include "platform/CrtRand.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Pulls down types 6 and 7 in MoveSelf. Missiles with a body leave gravity to the physics engine.
constexpr float kMissileGravity = 88.2f;

IObjectList* MissileObjects() { return g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr; }

CObjectManager* Category(const char* name) {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID id(name);
    return g_WorldLinks.pMainManager->FindManager(&id);
}

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// v turned about the unit axis by angle (Rodrigues).
D3DXVECTOR3 Turn(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float d = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    const D3DXVECTOR3 k = Cross(axis, v);
    return v * c + k * s + axis * (d * (1.0f - c));
}

IGliderObj* GliderOf(CGameObj* o) { return dynamic_cast<IGliderObj*>(o); }

// A matrix at p whose columns are right, up and forward (along direction); false for a
// direction that is zero or no number.
bool MatrixAlong(const D3DXVECTOR3& p, const D3DXVECTOR3& direction, D3DXMATRIX& m) {
    const float l = Length(direction);
    if (!Finite(direction) || l == 0.0f) return false;
    const D3DXVECTOR3 f = direction / l;
    // z x forward gives the right axis; straight up keeps a fixed one.
    D3DXVECTOR3 right(-f.y, f.x, 0.0f);
    if (Length(right) < 1e-6f) right = D3DXVECTOR3(1, 0, 0);
    right /= Length(right);
    // The order of the factors makes up point to +z in level flight: forward (0, 1, 0) gives right
    // (-1, 0, 0) and up (0, 0, 1).
    const D3DXVECTOR3 up = Cross(f, right);
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR3* axes[3] = {&right, &up, &f};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = axes[c]->x;
        m.m[1][c] = axes[c]->y;
        m.m[2][c] = axes[c]->z;
    }
    m._41 = p.x;
    m._42 = p.y;
    m._43 = p.z;
    return true;
}

}  // namespace

// Gives the collision group a missile's body shares with its owner. An owner body still in group 0
// is moved to a new group, so this call can change the owner. New groups start at 0x4001, above
// the 0x2000..0x3fff used for owners without a body; number 5 there gives 0x2005.
int MissileOwnerGroup(CGameObj* owner) {
    static int s_iNextGroup = 0x4000;
    if (!owner) return 1;
    if (owner->body) {
        int g = owner->body->GetCollisionGroup();
        if (g == 0) {
            g = ++s_iNextGroup;
            owner->body->SetCollisionGroup(g);
        }
        return g;
    }
    // An owner without a body: a group of its own from its list number.
    return owner->number >= 0 ? 0x2000 + (owner->number & 0x1fff) : 1;
}

// The time needed to fly the given distance plus the missile's radius: 5 and 1 at speed 200 give
// 0.03 s. A distance of 0 arms at once, and a speed of 0 counts as 1000 to avoid the division.
float MissileArmTime(float collisionDist, float radius, float speed) {
    if (collisionDist == 0.0f) return 0.0f;
    return (collisionDist + radius) / (speed == 0.0f ? 1000.0f : speed);
}

D3DXVECTOR3 MissileBodySpin(const D3DXMATRIX& axes, const D3DXVECTOR3& spin) {
    // Turning the rows by w turns the columns by -M w, so the columns' spin s needs w = -M^T s.
    const float s[3] = {spin.x, spin.y, spin.z};
    float w[3];
    // The sum runs down column j, which multiplies by the transpose. With identity axes the result
    // is simply the negated spin.
    for (int j = 0; j < 3; ++j) w[j] = -(axes.m[0][j] * s[0] + axes.m[1][j] * s[1] + axes.m[2][j] * s[2]);
    return D3DXVECTOR3(w[0], w[1], w[2]);
}

// In radians per second. A record value of 0 stands for a default of 270 degrees per second, not
// for a rocket that cannot turn.
float MissileTurnRate(float rotateDegrees) { return rotateDegrees == 0.0f ? 4.712389f : rotateDegrees * 0.017453292f; }

CMissileObj::CMissileObj() {
    needsRun = true;
    alwaysActive = true;
    watchesDeletions = true;
    bodyAllowed = false;
    lodScale = 10.0f;
}

CMissileObj::~CMissileObj() {
    // The missile owns the trail instance that SetTailModel created.
    delete tail;
    tail = nullptr;
}

// Gives 0 until Init has found the record, and no flight kind matches 0.
int CMissileObj::Kind() const { return missile ? missile->Type : 0; }

// Rebuilds the roll from the world's z axis, so a bank is lost. A zero or invalid direction leaves
// the pose unchanged.
void CMissileObj::SetForward(const D3DXVECTOR3& direction) {
    D3DXMATRIX m;
    if (!MatrixAlong(transform.position, direction, m)) return;
    transform.SetMatrix(&m._11, true);
}

// The owner must be set by now, because it decides the collision group and whose shot is counted.
// Without a record or its manager, missile stays null and the first Run deletes the object.
void CMissileObj::Init(const SNameID& manager, const SNameID& record, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, record, matrix, name);
    auto* mm = dynamic_cast<CMissileManager*>(GetManager());
    if (!this->record || !mm) return;
    SNameID id = recordId;
    missile = mm->GetRecord(id);
    const SMissileRecord& r = *missile;
    alive = true;
    launchPoint = transform.position;
    // The axes lose any scale but keep their roll: right and up are rebuilt about the forward
    // axis from the given up, so the body gets a proper rotation.
    {
        const D3DXVECTOR3 f = Forward();
        const D3DXVECTOR3 up(transform.matrix._12, transform.matrix._22, transform.matrix._32);
        D3DXVECTOR3 right = Cross(up, f);
        const float lf = Length(f), lr = Length(right);
        // The length test is relative to both inputs, so scale does not matter. When up is
        // parallel to forward their cross product vanishes, and SetForward chooses the roll
        // instead.
        if (Finite(f) && Finite(up) && lf > 0.0f && lr > 1e-6f * lf * Length(up)) {
            const D3DXVECTOR3 fn = f / lf;
            right = Cross(up, fn);
            right /= Length(right);
            // The same order of axes as in MatrixAlong, so both give the same handedness.
            const D3DXVECTOR3 un = Cross(fn, right);
            D3DXMATRIX m = transform.matrix;
            const D3DXVECTOR3* axes[3] = {&right, &un, &fn};
            for (int c = 0; c < 3; ++c) {
                m.m[0][c] = axes[c]->x;
                m.m[1][c] = axes[c]->y;
                m.m[2][c] = axes[c]->z;
            }
            transform.SetMatrix(&m._11, true);
        } else {
            SetForward(f);
        }
    }
    // A random start angle, so that type 3 missiles fired together do not spiral in step.
    spiralPhase = GetRandom()->RandF(kTwoPi);
    const int kind = r.Type;
    // Read after the axes were normalised, so that f * Speed has the length Speed.
    const D3DXVECTOR3 f = Forward();
    IPhysEngine* physics = WorldPhysics();
    if ((kind == 2 || kind == 4 || kind == 9) && physics) {
        body = physics->CreatePhysObject(g_iSlot_IDynamicPhysObject);
        if (body) {
            SetMaterial(r.Material);
            body->SetCollisionGroup(MissileOwnerGroup(owner));
            body->SetScaledTransform(transform);
            body->SetVelocity(f * r.Speed);
            body->SetLinearDamping(r.Resistance);
            body->SetAngularDamping(0.5f);
            body->SetMass(r.Weight);
            // The body starts without collisions or gravity. Types 4 and 9 get gravity back below,
            // and collisions come on when the missile is armed.
            body->SetFlags(PHYS_FLAG_NO_COLLISION | PHYS_FLAG_NO_GRAVITY | PHYS_FLAG_FAST_CHECK);
            body->SetGravityScale(0.3f);
            body->SetObject(this);
            body->SetEventSink(&collisionSink);
            movingBody = true;
        }
    } else {
        velocity = f * r.Speed;
    }
    float modelRadius = 1.0f;
    if (g_pModelManager && !r.Model.IsEmpty()) {
        SNameID model = r.Model;
        modelRadius = g_pModelManager->GetRadius(model);
    }
    radius = modelRadius;
    weaponClass = 1;
    switch (kind) {
    case 1: case 8: radius = r.Scale * 0.5f; break;
    case 2:
        turnRate = MissileTurnRate(r.Rotate);
        weaponClass = 3;
        break;
    case 4:
        radius = modelRadius * 1.25f;
        if (body) body->ClearFlags(PHYS_FLAG_NO_GRAVITY);
        weaponClass = 4;
        break;
    case 5: case 6: radius = r.Scale; break;
    case 9:
        // For a mine alive means landed and watching. It stays false during the fall, and
        // SetColissionObject sets it at the first contact.
        alive = false;
        exploded = false;
        detonationTimer = r.Detonation_Delay;
        radius = modelRadius * 2.0f;
        if (body) {
            D3DXMATRIX id4;
            D3DXMatrixIdentity(&id4);
            if (IShape* box = body->AddBoxShape(D3DXVECTOR3(radius, radius, 0.3f * radius), id4))
                box->SetMaterial(SShapeMaterial{0.2f, 0.9f, 1.0f, 2});
            // A low centre of mass helps the flat box settle on its base.
            body->SetMassCenter(D3DXVECTOR3(0, 0, -0.15f * radius));
            // A mine collides from the start, whatever its arming time, because it has to land.
            body->ClearFlags(PHYS_FLAG_NO_GRAVITY | PHYS_FLAG_NO_COLLISION);
        }
        weaponClass = 5;
        break;
    default: break;
    }
    if (body) {
        // The mine already has its box. Other bodies get a sphere, or a capsule when they are fast
        // for their size: speed 400 and radius 1 give 2 > 1, so the capsule's ends lie 8 either
        // side of the centre.
        if (body->GetShapes().GetCount() == 0) {
            const float rr = radius == 0.0f ? 0.5f : radius;
            if (r.Speed * 0.005f > rr)
                body->AddCapsuleShape(rr, D3DXVECTOR3(0, 0.02f * r.Speed, 0), D3DXVECTOR3(0, -0.02f * r.Speed, 0));
            else
                body->AddSphereShape(rr, D3DXVECTOR3(0, 0, 0));
        }
        body->SetInertia(D3DXVECTOR3(radius, radius, radius), r.Weight);
        body->Enable();
        body->Activate();
    }
    // Worked out after the switch, since the radius of the kind is part of it.
    armTime = MissileArmTime(r.Collision_Dist, radius, r.Speed);
    if (armTime == 0.0f && body) body->ClearFlags(PHYS_FLAG_NO_COLLISION);
    SetTailModel(r.Tail_Model);
    // DrawPlasmaClot doubles this for the opacity, so the beam fades from 1 to 0 in half a second.
    fadeTimer = 0.5f;
    strength = r.Strength;
    // A missile with no strength in its record cannot be shot down: Damage refuses it too.
    hasStrength = r.Strength > 0.0f;
    if (IGliderObj* g = GliderOf(owner))
        if (CMech* mech = g->GetMech()) mech->CountShot(weaponClass);
    XCATCH("CMissileObj::Init")
}

// Any failure leaves hasTail false, which stops the trail from being run and drawn. An instance
// made earlier is kept and initialised again, as happens when SplitMissile gives a sub-missile
// another trail.
void CMissileObj::SetTailModel(const SNameID& modelId) {
    XTRY
    hasTail = false;
    if (modelId.IsEmpty() || !g_pModelManager) return;
    SNameID id = modelId;
    if (!g_pModelManager->HasID(id)) return;
    if (!tail) tail = dynamic_cast<IModelInstance*>(CreateModelInstance());
    if (!tail) return;
    tail->Init(id, nullptr);
    tail->SetMatrix(transform.matrix);
    hasTail = true;
    XCATCH("CMissileObj::SetTailModel")
}

// Only type 2 keeps a target. Null and the present target are ignored, so this cannot clear a
// target; ProcessDelete does that.
void CMissileObj::SetTarget(CGameObj* newTarget, bool quiet) {
    if (Kind() != 2 || !newTarget || newTarget == target) return;
    target = newTarget;
    watchesDeletions = true;
    // A remote copy does not send on a change it has received itself.
    if (sendsState && !remote) {
        // LoadNetData expects this order: a 0 as marker, then the target's net number.
        const std::int32_t change[2] = {0, newTarget->netId};
        TrackObjectNetEvent(*this, 7, false, change, static_cast<int>(sizeof(change)));
    }
    if (!quiet && g_WorldLinks.pWorld && newTarget == g_WorldLinks.pWorld->GetPlayerGlider() && g_WorldLinks.pEvents)
        g_WorldLinks.pEvents->OnRocketAttack();
}

// Drops the pointer before the target is gone. The next Run of a live rocket then looks for
// another one.
void CMissileObj::ProcessDelete(IGameObj* deleted) {
    const bool wasTarget = target && target == deleted;
    if (wasTarget) target = nullptr;
    CGameObj::ProcessDelete(deleted);
    // Asked for again after the base call, because a target that is still held must be watched.
    if (target) watchesDeletions = true;
}

void CMissileObj::OnPhysDeActivate() {
    // A land mine lies still on purpose, and a spent missile has announced its end.
    if (Kind() == 9 || !alive) return;
    CGameObj::OnPhysDeActivate();
}

bool CMissileObj::SaveNetData(int kind, bool noSend, CMemoryStream* data) {
    XTRY
    if (kind != 7) return CGameObj::SaveNetData(kind, noSend, data);
    return TrackObjectNetEvent(*this, kind, noSend, data ? data->GetData() : nullptr, data ? data->GetPosition() : 0);
    XCATCH("CMissileObj::SaveNetData")
}

// A message the base accepted counts as handled even if its target part is malformed or names an
// unknown object; the target then stays as it was.
bool CMissileObj::LoadNetData(const SNetHeader* header, CMemoryStream* stream, double time) {
    XTRY
    if (!CGameObj::LoadNetData(header, stream, time)) return false;
    if (!header || !stream || header->iKind != 7) return true;
    std::int32_t marker = -1, targetNetId = -1;
    if (!stream->ReadChecked(marker) || marker != 0 || !stream->ReadChecked(targetNetId)) return true;
    IObjectList* list = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr;
    if (CGameObj* found = list ? list->GetObjectByNetID(targetNetId, SNameID(kAllObjectManager)) : nullptr)
        SetTarget(found, false);
    return true;
    XCATCH("CMissileObj::LoadNetData")
}

// Ends the flight but not the object. With alive false, later calls of Run go on to the fade and
// to End.
void CMissileObj::Stop() {
    alive = false;
    // A bolt fades where it stopped: without this it would fly on through its fade.
    velocity = D3DXVECTOR3(0, 0, 0);
    if (body) {
        body->SetVelocity(D3DXVECTOR3(0, 0, 0));
        body->Disable();
    }
}

// May be called on many steps in a row: a trail is told to stop, and the missile is deleted once
// its last particles are gone.
void CMissileObj::End() {
    if (hasTail && tail) {
        tail->Stop();
        if (!tail->IsFinished()) return;
    }
    finished = true;
    Delete(false);
}

// The order matters: the pose is taken from the body first, then the trail and the kind's own step
// use it, then a missile without a body moves, and last comes the end of life. Several branches
// delete the object and must return at once.
void CMissileObj::Run(float dt) {
    XTRY
    if (finished) return;
    CGameObj::Run(dt);
    if (!missile) {
        finished = true;
        Delete(false);
        return;
    }
    const SMissileRecord& r = *missile;
    const int kind = r.Type;
    lastStep = dt;
    // The Doppler shift of the looped sound follows the missile as the player's glider sees it.
    if (g_pSoundManager && loopSound != -1 && g_pSoundManager->IsPlayingSndSrc(loopSound)) {
        // The player's velocity is subtracted, so a missile flying alongside at equal speed has no
        // shift.
        D3DXVECTOR3 speed = body ? body->GetVelocity() : velocity;
        CWorld* world = g_WorldLinks.pWorld;
        auto* player = world ? dynamic_cast<CGameObj*>(world->GetPlayerGlider()) : nullptr;
        if (player && player->body) speed -= player->body->GetVelocity();
        g_pSoundManager->SetSpeedSndSrc(loopSound, speed);
    }
    // The body's whole pose: a rocket steered by torque keeps the roll the body gives it.
    if (body) {
        const CTransform placed = body->GetScaledTransform();
        transform.SetMatrix(&placed.matrix._11, false);
        SetPosition(placed.position);
    }
    flightTime += dt;
    // Repeated on each step once the arming time has passed.
    if (flightTime >= armTime && body) body->ClearFlags(PHYS_FLAG_NO_COLLISION);
    // The out-of-view pass draws a bolt's beam and the trails that may reach into the view.
    drawNVisibleInvisible = kind == 1 || (hasTail && (kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 9));
    extraSphereCount = 0;
    if (hasTail && tail) {
        tail->SetMatrix(transform.matrix);
        tail->Run(dt);
        // The trail's particles lie in world space: their bounds keep the missile in view while
        // its trail reaches into the view, though the missile itself is out of it.
        D3DXVECTOR3 centre;
        float size = 0.0f;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        tail->UpdatePosition(identity, centre, size);
        extraSpheres[0].enabled = true;
        extraSpheres[0].radius = size;
        extraSpheres[0].centre[0] = centre.x;
        extraSpheres[0].centre[1] = centre.y;
        extraSpheres[0].centre[2] = centre.z;
        extraSphereCount = 1;
    }
    // Below height 0 the missile goes without an explosion. The branch is taken again on each step
    // until the trail has died out.
    if (transform.position.z < 0.0f) {
        Stop();
        End();
        return;
    }
    // Filled by type 3 alone; MoveSelf adds gravity for types 6 and 7.
    D3DXVECTOR3 a(0, 0, 0);
    switch (kind) {
    case 1: {
        // The sphere sits at the middle of the beam and covers both ends: a beam of 100 gives a
        // radius of 100 where 50 would reach. It takes the slot the trail's sphere uses.
        const D3DXVECTOR3 d = transform.position - launchPoint;
        const D3DXVECTOR3 c = (launchPoint + transform.position) * 0.5f;
        extraSpheres[0].enabled = true;
        extraSpheres[0].radius = Length(d);
        extraSpheres[0].centre[0] = c.x;
        extraSpheres[0].centre[1] = c.y;
        extraSpheres[0].centre[2] = c.z;
        extraSphereCount = 1;
        break;
    }
    case 2:
        if (alive) {
            // The search is repeated on each step while there is no target, and a target once
            // found is kept.
            if (!target) FindTarget();
            SteerToTarget();
        }
        break;
    case 3:
        if (r.Rotate == 0.0f && r.T != 0.0f) {
            CRandom& rnd = *GetRandom();
            // Each draw lies in 0..2, so with r.T at 50 each axis gets between -50 and 50, drawn
            // anew on each step.
            const float r1 = rnd.RandF(2.0f), r2 = rnd.RandF(2.0f), r3 = rnd.RandF(2.0f);
            a = D3DXVECTOR3(r.T * (r3 - 1.0f), r.T * (r2 - 1.0f), r.T * (r1 - 1.0f));
        } else if (r.Rotate != 0.0f) {
            // The push keeps the strength r.T and circles about the nose, which bends the path
            // into a spiral.
            const float angle = r.Rotate * flightTime + spiralPhase + 3.14159265f;
            const D3DXVECTOR3 up(transform.matrix._12, transform.matrix._22, transform.matrix._32);
            const D3DXVECTOR3 right(transform.matrix._11, transform.matrix._21, transform.matrix._31);
            a = (up * std::cos(angle) + right * std::sin(angle)) * r.T;
        }
        break;
    case 4:
        if (alive && body) {
            // Handled before the common end of life below, so that this subtype uses the record's
            // own explosion instead of the default one.
            if (r.SubType == 2 && lifeTimer <= 0.0f) {
                Explosion(0);
                Stop();
            } else if (r.SubType == 3 && body->GetVelocity().z < -5.0f && 10.0f - lifeTimer > 2.0f) {
                // Reached when the shell falls faster than 5 and lifeTimer is below 8.
                // SplitMissile also sets off the explosion.
                SplitMissile(r.NumState, 20.0f, r.SubMissile);
                alive = false;
            }
        }
        break;
    case 6: {
        // Turns the velocity by -0.050 to 0.049 radians about z or x on each step, so the path
        // wanders while the speed stays the same.
        const bool zAxis = (CrtRand() & 1) != 0;
        const int n = CrtRand() % 100;
        velocity = Turn(velocity, zAxis ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(1, 0, 0),
                        static_cast<float>(n - 50) * 0.001f);
        break;
    }
    case 9:
        // A landed mine waits for a glider other than its owner within Distance_Detonation.
        // Running out of life sets it off as well.
        if (alive && !exploded) {
            bool trigger = false;
            if (IObjectList* list = MissileObjects()) {
                SRadiusResult found;
                list->GetObjectsInRadius(&transform.position, r.Distance_Detonation, SNameID("Gliders"), &found);
                for (int i = 0; i < found.iCount; ++i)
                    if (found.aItems[i] && found.aItems[i] != owner) trigger = true;
                if (!trigger) {
                    // "FlyTeh" has no objects in this game: the query finds nothing.
                    SRadiusResult fly;
                    list->GetObjectsInRadius(&transform.position, r.Distance_Detonation, SNameID("FlyTeh"), &fly);
                    trigger = fly.iCount > 0;
                }
            }
            if (trigger || lifeTimer <= 0.0f) {
                exploded = true;
                alive = false;
                if (g_pSoundManager) {
                    SNameID sound(kLandMineAlert);
                    CGameObj* camera = WorldCameraObject();
                    const D3DXVECTOR3 listener = camera ? camera->GetPosition() : GetPosition();
                    g_pSoundManager->Play3DMotionless(GetPosition(), sound, listener, true);
                }
            }
        }
        if (exploded) {
            // The countdown begins in the step of the trigger, so a delay of 0 explodes at once. A
            // mine that was shot arrives here with its timer already at 0.
            detonationTimer -= dt;
            if (detonationTimer <= 0.0f) {
                Explosion(0);
                finished = true;
                Delete(false);
                return;
            }
        }
        break;
    case 10:
        // A small radius grows about tenfold a second: 2 becomes 20. The second term slows this
        // down, and growth stops at 9e10, where the base of the power reaches 1.
        radius = radius / std::pow(0.1f * (1.0f + std::fabs(radius) / 1e10f), dt);
        break;
    default: break;
    }
    if (body && (kind == 4 || (kind == 9 && !alive))) {
        // The nose follows the flight path. The pose must go back to the body, or the next Run
        // would read the old one.
        SetForward(body->GetVelocity());
        body->SetScaledTransform(transform);
    }
    if (!body && (alive || kind != 9)) MoveSelf(a, dt);
    // MoveSelf may have ended the missile over an invalid velocity.
    if (finished) return;
    // Life end.
    if ((alive && kind != 9) || (kind == 9 && !alive && !exploded)) {
        if (lifeTimer > 0.0f) return;
        Stop();
        // Rockets, shells and mines burst with the default explosion; other kinds just disappear.
        if (kind == 2 || kind == 4 || kind == 9) Explosion(1);
        return;
    }
    // A stopped bolt stays until its fade is over, then falls through to End.
    if (kind == 1 && fadeTimer >= 0.0f && !alive) {
        fadeTimer -= dt;
        return;
    }
    if (kind == 9 && (alive || exploded)) return;
    End();
    XCATCH("CMissileObj::Run")
}

// Advances a missile without a body, then looks back along the step for a hit. The position is
// moved first and SetColissionObject pulls it back to the hit point, so fast missiles do not skip
// what lies between two steps.
void CMissileObj::MoveSelf(const D3DXVECTOR3& aIn, float dt) {
    XTRY
    D3DXVECTOR3 a = aIn;
    if (Kind() == 6 || Kind() == 7) a.z -= kMissileGravity;
    if (a.x != 0.0f || a.y != 0.0f || a.z != 0.0f) velocity += a * dt;
    if (!Finite(velocity)) {
        // A velocity that is no number would carry NaN into the cells and the rays: the
        // missile ends where it is, without an explosion.
        g_Log.Error("CMissileObj::Run - Invalid missile speed (code 0x01), the missile ends");
        velocity = D3DXVECTOR3(0, 0, 0);
        Stop();
        fadeTimer = -1.0f;
        finished = true;
        Delete(false);
        return;
    }
    const D3DXVECTOR3 old = transform.position;
    // A missile at rest makes no ray test.
    if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f) return;
    const D3DXVECTOR3 next = old + velocity * dt;
    SetPosition(next);
    // Before the arming time, or once stopped, it moves without hitting anything.
    if (flightTime < armTime || !alive) return;
    const D3DXVECTOR3 move = next - old;
    const float length = Length(move);
    bool objectHit = false, terrainHit = false;
    D3DXVECTOR3 objectPoint, objectNormal(0, 0, 1), terrainPoint;
    CGameObj* other = nullptr;
    IPhysObject* otherBody = nullptr;
    IPhysEngine* physics = WorldPhysics();
    IMap* map = physics ? physics->GetMap() : nullptr;
    if (length > 0.0f) {
        const D3DXVECTOR3 dir = move / length;
        int classes = kUnknownMaterialClasses;
        if (CMaterialManager* materials = GetObjectMaterials(); materials && !missile->Material.IsEmpty()) {
            SNameID m = missile->Material;
            if (const SMaterialRecord* mr = materials->GetMaterial(m)) classes = mr->iCollisionGroup;
        }
        classes &= ~1;
        IShape* shape = nullptr;
        if (physics && physics->RayCollisionFirst(old, dir, length, radius, &objectPoint, &objectNormal, 0, &shape,
                                                  owner ? owner->body : nullptr, classes, 0, -1) &&
            shape && shape->GetOwner()) {
            otherBody = shape->GetOwner();
            other = static_cast<CGameObj*>(otherBody->GetObject());
            objectHit = true;
        }
        if (map) terrainHit = map->GetGroundRay(dir, old, length, &terrainPoint, false);
        // The nearer hit wins, and a tie goes to the object. Squared distances are enough to
        // compare them.
        if (objectHit && terrainHit) {
            const D3DXVECTOR3 o = objectPoint - old, t = terrainPoint - old;
            if (D3DXVec3LengthSq(&o) <= D3DXVec3LengthSq(&t)) terrainHit = false;
            else objectHit = false;
        }
    }
    if (objectHit) {
        // The push must come before SetColissionObject, whose Stop sets the velocity to 0.
        if (otherBody && otherBody->IsMovable()) otherBody->AddForcePos(velocity * missile->Weight, objectPoint, 1);
        SetColissionObject(other, objectNormal, objectPoint, 0.0f, 0.0f, false);
    } else if (terrainHit) {
        SetColissionObject(nullptr, D3DXVECTOR3(0, 0, 1), terrainPoint, 0.0f, 0.0f, false);
    } else if (map) {
        float level = 0.0f;
        // Tested at the end of the step, and just when neither an object nor the ground was hit.
        if (map->GetWaterAt(transform.position, &level) && level > transform.position.z)
            SetColissionObject(nullptr, D3DXVECTOR3(0, 0, 1), transform.position, 0.0f, 0.0f, true);
    }
    XCATCH("CMissileObj::MoveSelf")
}

// Picks a glider within 500 units ahead of the nose. A remote copy does not search, since its
// target arrives through LoadNetData.
void CMissileObj::FindTarget() {
    XTRY
    if (remote) return;
    IObjectList* list = MissileObjects();
    if (!list) return;
    SRadiusResult found;
    list->GetObjectsInRadius(&transform.position, 500.0f, SNameID("Gliders"), &found);
    const D3DXVECTOR3 f = Forward();
    CGameObj* choice = nullptr;
    for (int i = 0; i < found.iCount; ++i) {
        CGameObj* o = found.aItems[i];
        if (!o || o == owner || !o->exists) continue;
        D3DXVECTOR3 p = o->GetPosition();
        // Uses the place the glider will reach if it keeps its velocity for one more step.
        if (o->body) p += o->body->GetVelocity() * lastStep;
        D3DXVECTOR3 d = p - transform.position;
        const float l = Length(d);
        if (l == 0.0f) continue;
        // At unit length the product below is a cosine, and 0.85 is about 32 degrees. A nose
        // pitched up by 60 degrees has a horizontal part of 0.5, so nothing can pass.
        d /= l;
        // The cone is tested on the horizontal components only.
        if (f.x * d.x + f.y * d.y <= 0.85f) continue;
        if (o == target) return;
        if (l * l < 99999997952.0f) choice = o;
    }
    if (choice) SetTarget(choice, false);
    XCATCH("CMissileObj::FindTarget")
}

// Called by Run while the rocket is alive. It turns the body, tests the fuse, then redirects the
// velocity.
void CMissileObj::SteerToTarget() {
    XTRY
    const SMissileRecord& r = *missile;
    const D3DXVECTOR3 f = Forward();
    if (target) {
        const D3DXVECTOR3 v = target->GetPosition() - transform.position;
        const float L = Length(v);
        // At or below one unit the direction swings wildly or cannot be formed, so no torque is
        // asked for.
        if (L > 1.0f && body) {
            // The body turns the nose: the torque asks for the wanted spin, the physics step
            // integrates it, and the next Run takes the body's pose.
            const D3DXVECTOR3 wanted = MissileBodySpin(transform.matrix, Cross(f, v / L) * turnRate);
            // Asks for the difference from the present spin, as an acceleration, so mass plays no
            // part. The wanted spin follows the sine of the angle to the target: half of turnRate
            // at 30 degrees, 0 when aligned.
            body->AddTorque(wanted - body->GetAngularVelocity(), FORCE_MODE_ACCELERATION);
        }
        const float R = target->radius;
        const float dotFv = f.x * v.x + f.y * v.y + f.z * v.z;
        if (r.SubType != 3 && r.SubType != 4) {
            // Bursts once the target is behind the nose but still near, a near miss; a direct hit
            // goes through SetColissionObject. The distance is measured to the target's edge: 12
            // away with radius 4 counts as 8.
            if (L - R < r.Distance_Detonation && dotFv < 0.0f && flightTime > r.Detonation_Delay) {
                Explosion(0);
                alive = false;
            }
        } else if (L - R < r.Distance_Detonation && r.LifeTime - lifeTimer >= r.Detonation_Delay) {
            // Subtypes 3 and 4 split while still approaching, since no test for passing is made.
            SplitMissile(r.NumState, 60.0f, r.SubMissile);
            alive = false;
        }
    }
    // The rocket always flies along its nose.
    if (body) {
        // The speed is kept and sideways drift removed: 120 stays 120, now along f.
        const D3DXVECTOR3 bv = body->GetVelocity();
        body->SetVelocity(f * Length(bv));
    }
    XCATCH("CMissileObj::SteerToTarget")
}

// An empty sub-missile name does nothing at all, not even the explosion. Otherwise the
// sub-missiles start from this missile's velocity and share its owner.
void CMissileObj::SplitMissile(int count, float spread, const SNameID& subMissileId) {
    XTRY
    if (subMissileId.IsEmpty()) return;
    count = SubMissileCount(count);
    CObjectManager* manager = GetManager();
    for (int i = 0; manager && i < count; ++i) {
        D3DXVECTOR3 v = body ? body->GetVelocity() : velocity;
        CRandom& rnd = *GetRandom();
        rnd.Step();
        rnd.Step();
        rnd.Step();
        // u runs from 0 to just under 2. With spread 20 and u = 1.5, x and y both gain 10, while z
        // is replaced by 30, so the sub-missiles do not head downwards.
        const float u = static_cast<float>(rnd.GetSeed() % 10000u) * 0.0002f;
        v.x += spread * (u - 1.0f);
        v.y += spread * (u - 1.0f);
        v.z = spread * u;
        D3DXMATRIX at = transform.matrix;
        // If v has no usable direction, at keeps the parent's own matrix.
        MatrixAlong(transform.position, v, at);
        SNameID id = subMissileId;
        auto* sub = dynamic_cast<CMissileObj*>(manager->CreateObject(id, &at._11, owner, nullptr));
        if (!sub) continue;
        sub->damageFactor = damageFactor;
        sub->SetTailModel(SNameID(kSplinterTrail));
        // A sub-missile without a body flies with the split's velocity as its own.
        if (sub->body) sub->body->SetVelocity(v);
        else sub->velocity = v;
        // Quiet, so the player is not warned again for each sub-missile. Without a target the call
        // does nothing.
        sub->SetTarget(target, true);
    }
    Explosion(0);
    XCATCH("CMissileObj::SplitMissile")
}

// Handles a hit on an object, or on ground or water when otherIn is null. A mine merely lands
// here; the others explode and stop.
void CMissileObj::SetColissionObject(IGameObj* otherIn, const D3DXVECTOR3& normal, const D3DXVECTOR3& point,
                                     float impulse, float energy, bool water) {
    XTRY
    CGameObj::SetColissionObject(otherIn, normal, point, impulse, energy, water);
    if (!missile) return;
    const SMissileRecord& r = *missile;
    const int kind = r.Type;
    auto* other = dynamic_cast<CGameObj*>(otherIn);
    // A rocket that hits too early is a dud: it bursts with a default or water explosion and does
    // no direct damage.
    if (kind == 2 && flightTime < r.Detonation_Delay) {
        Explosion(water ? 2 : 1);
        Stop();
        return;
    }
    // An object whose hasStrength is off, such as a glider under the bonus of kind 1, takes no
    // direct damage and gives no hit.
    if (other && other->hasStrength) {
        // One missile counts as one hit at most, and hitting the owner's own glider does not
        // count.
        if (!hitCounted && other != owner && GliderOf(other))
            if (IGliderObj* g = GliderOf(owner))
                if (CMech* mech = g->GetMech()) {
                    mech->CountHit(weaponClass);
                    hitCounted = true;
                }
        other->Damage(damageFactor * r.Damage, &transform.position, r.DamageType, 1, owner, weaponClass, false);
    }
    if (kind != 9) {
        // Moved before the explosion, which is placed at the missile's position.
        SetPosition(point);
        if (water) {
            if (IPhysEngine* physics = WorldPhysics())
                if (IMap* map = physics->GetMap()) {
                    float level = point.z;
                    // Raises the splash to the surface, as MoveSelf reports a point that lies
                    // below it.
                    if (map->GetWaterAt(point, &level)) SetPosition(D3DXVECTOR3(point.x, point.y, level));
                }
            Explosion(2);
        } else {
            Explosion((kind == 2 || kind == 4) && (r.SubType == 3 || r.SubType == 4) ? 1 : 0);
        }
        Stop();
        return;
    }
    // The first contact arms a falling mine. Later contacts change nothing.
    if (exploded || alive) return;
    if (tail) tail->Stop();
    alive = true;
    XCATCH("CMissileObj::SetColissionObject")
}

// Returns the amount taken, or 0 when refused: without strength left, for a mine still falling,
// and on a remote copy unless the damage came over the net.
float CMissileObj::Damage(float amount, const D3DXVECTOR3*, int, int, IGameObj*, int, bool fromNet) {
    XTRY
    if (strength <= 0.0f || (Kind() == 9 && !alive) || (remote && !fromNet)) return 0.0f;
    strength -= amount;
    if (strength > 0.0f) return amount;
    hasStrength = false;
    movingBody = false;
    alive = false;
    if (Kind() == 9) {
        // A mine explodes in its next Run, where the countdown also deletes it. Other kinds
        // explode here and leave the removal to Run.
        exploded = true;
        detonationTimer = 0.0f;
    } else {
        Explosion(0);
    }
    return amount;
    XCATCH("CMissileObj::Damage")
}

// Kind 0 uses the record's explosion, 1 the default and 2 the water one. An empty name returns
// before the count, so a later call with another kind can still explode.
void CMissileObj::Explosion(int kind) {
    XTRY
    // Identity rotation at the position.
    D3DXMATRIX at;
    D3DXMatrixIdentity(&at);
    at._41 = transform.position.x;
    at._42 = transform.position.y;
    at._43 = transform.position.z;
    // The missile loses its heading here, so code that needs it must read it before this call.
    transform.SetMatrix(&at._11, true);
    SNameID type;
    if (kind == 0 && missile) type = missile->Explo;
    else if (kind == 1) type = SNameID("EXP_DEFAULT");
    else if (kind == 2) type = SNameID("EXP_WATER");
    if (type.IsEmpty()) return;
    // Once only. (exploded with a timer of 0 cannot tell it: a shot mine and a mine whose
    // countdown ends exactly at 0 are in that state before their one explosion.)
    if (explosions > 0) return;
    exploded = true;
    detonationTimer = 0.0f;
    ++explosions;
    // A remote copy records that it exploded but creates no explosion object.
    if (remote) return;
    CObjectManager* explo = Category("Explosions");
    if (!explo) return;
    const SNameID empty;
    if (auto* e = dynamic_cast<CExploObj*>(explo->CreateObject(type, &at._11, owner, &empty))) {
        e->power = damageFactor;
        e->sourceValue = weaponClass;
        // Lets the explosion count a hit just when the missile has not counted one itself.
        e->countsHit = !hitCounted;
    }
    XCATCH("CMissileObj::Explosion")
}

IInterface* CreateMissileObj() { return new (std::nothrow) CMissileObj(); }
