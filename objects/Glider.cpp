// CGliderObj: creation, configuration, the frame order of Run, death and respawn, compact mode.
#include "objects/Glider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "engine/math/VectorOps.h"
#include "objects/GameEvents.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldPhysics.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/track/Explosion.h"
#include "physics/IMap.h"
#include "physics/IPhysEngine.h"
#include "physics/LevityEngine.h"
#include "audio/SoundManager.h"
#include "objects/equipment/EqpManager.h"
#include "objects/equipment/Gun.h"
#include "objects/equipment/MechEqp.h"
#include "resources/Model.h"
#include "resources/ComplexObject.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "track/IRoadEngine.h"
#include "world/Environment.h"
#include "world/LocationFormat.h"

namespace {

// Null before the main manager exists, so callers test the result.
CObjectManager* ManagerByName(const char* name) {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID id(name);
    return g_WorldLinks.pMainManager->FindManager(&id);
}

}  // namespace

IInterface* CreateGliderObject() { return new CGliderObj(); }

// Respawn passes the manager id of each object near a candidate point. The match is exact, upper
// and lower case included.
bool BlocksRespawn(const char* category) {
    for (const char* c : {"Gliders", "Trap", "MoveTrap"})
        if (std::strcmp(category, c) == 0) return true;
    return false;
}

CGliderObj::CGliderObj() {
    // Flags of the base object: a glider runs from the start, stays active and can be damaged.
    needsRun = alwaysActive = exists = movingBody = hasStrength = watchesDeletions = notifyOnDelete = true;
    // Every draw pass: a glider just outside the view still shows its flames, dust, shield
    // hits and shadow.
    preDrawVisible = postDrawVisible = preDrawInvisible = postDrawInvisible = drawNVisibleInvisible = true;
    // Keeps CGameObj::InitPhysObject from building a body from the record's model; RefreshRecord
    // calls InitPhysFromModel instead.
    bodyAllowed = false;
    // Used by SetMaterial when the record names no known material.
    defaultMaterial.fBounce = 0.5f;
    defaultMaterial.fFriction = 0.4f;
    defaultMaterial.iCombineMode = 2;
    m_iPlace = -1;
}

CGliderObj::~CGliderObj() {
    XTRY
    StopGliderSounds();
    if (g_pSoundManager) {
        for (std::int32_t* h : {&forceFieldSound, &afterburnerSound, &engineStartSound})
            if (*h != -1) g_pSoundManager->DeleteSndSrc(*h, false);
        for (std::int32_t& h : engineSounds)
            if (h != -1) g_pSoundManager->DeleteSndSrc(h, false);
    }
    // The equipment may already belong to another glider, whose link must stay.
    if (m_pEqp && m_pEqp->glider == this) m_pEqp->glider = nullptr;
    ReleaseEffects();
    ReleaseEngines();
    XCATCH_END("CGliderObj::~CGliderObj")
}

// Deletes the levity engines and empties every slot, so it can be called again without deleting
// twice.
void CGliderObj::ReleaseEngines() {
    IPhysEngine* physics = WorldPhysics();
    for (int i = 0; i < levityCount; ++i)
        if (physics && levityEngines[i]) physics->DeleteEffector(levityEngines[i]);
    for (auto& e : levityEngines) e = nullptr;
    levityCount = 0;
}

// The base comes first because it sets the record that the next two steps read. SetConfiguration
// calls it again on a living glider.
void CGliderObj::Init(const SNameID& manager, const SNameID& recordIdIn, const float* matrix, const SNameID* name) {
    XTRY
    CGameObj::Init(manager, recordIdIn, matrix, name);
    RefreshRecord();
    SetupEffects();
    XCATCH("CGliderObj::Init")
}

// Brings the glider in line with its record: model, body, radius. Run calls it again each frame
// until the model is ready.
void CGliderObj::RefreshRecord() {
    XTRY
    auto* r = static_cast<SGliderRecord*>(record);
    if (!r) return;
    // The manager reads the model at once: whether a model was ready never depends on the
    // loader's timing or on what drawing asked for, so a drawn race keeps the headless one's
    // hash. A model that failed stays failed and costs no further load.
    if (!r->modelReady)
        if (auto* gliders = dynamic_cast<CGliderManager*>(GetManager()))
            for (int i = 0; i < gliders->GetGliderCount(); ++i)
                if (gliders->GetGliderByIndex(i) == r) {
                    gliders->InitGlider(i);
                    break;
                }
    if (r->modelReady) InitPhysFromModel();
    else r->modelSize = D3DXVECTOR3(20.0f, 4.0f, 4.0f);
    float modelRadius = 1.0f;
    if (g_pModelManager && g_pModelManager->HasID(r->Model)) modelRadius = g_pModelManager->GetRadius(r->Model);
    radius = modelRadius;
    // Stored in the record, not in the glider: a radius of 10 gives 0.225 + 0.9 = 1.125.
    r->radiusFactor = 0.0225f * radius + 0.9f;
    XCATCH("CGliderObj::RefreshRecord")
}

// Points into the equipment's configuration, so the pointer must not outlive the equipment; null
// without one.
const SMechHandling* CGliderObj::Handling() { return m_pEqp ? &m_pEqp->config.h : nullptr; }

// The cast makes both sides pointers to the same base, as the world hands out an IGliderObj.
bool CGliderObj::IsPlayer() {
    return g_WorldLinks.pWorld && static_cast<IGliderObj*>(this) == g_WorldLinks.pWorld->GetPlayerGlider();
}

// Links glider, mech, equipment and guns. A null mech just clears the links held here; with
// equipment the configuration follows, which initializes the glider again.
void CGliderObj::SetMech(CMech* mech) {
    XTRY
    // The peers hear of the mech before its configuration, and set theirs up in that order.
    SendEvent(kGliderEventMech, nullptr, 0);
    m_pMech = mech;
    m_pEqp = mech ? mech->GetMechEqp() : nullptr;
    if (m_pEqp) {
        m_pEqp->glider = this;
        // The guns fire from this glider: their shots and missiles are its own.
        for (CGun* gun : {&m_pEqp->gun1, &m_pEqp->gun2, &m_pEqp->launcher1, &m_pEqp->launcher2}) gun->owner = this;
        SetConfiguration(m_pEqp->configId);
    }
    XCATCH("CGliderObj::SetMech")
}

// Changes the equipment set and rebuilds the glider from the record it names.
void CGliderObj::SetConfiguration(const SNameID& configId) {
    XTRY
    if (!m_pEqp) return;
    // Must come first: the ids, the shield and the handling read below are filled by it.
    m_pEqp->InitConfig(configId, false);
    SendNameEvent(kGliderEventConfiguration, configId);
    const SNameID newRecord = m_pEqp->config.ids[SMechEqp::kGlider];
    // Copies, since Init writes the transform and the name while it is still reading its
    // arguments.
    D3DXMATRIX m = transform.matrix;
    SNameID name = nameId;
    Init(managerId, newRecord, &m._11, &name);
    SShieldItem item;
    const SEqpRecord* shield = m_pEqp->shield.pRecord;
    if (shield) {
        item.iType = shield->Type;
        item.idFXModel = shield->FXModel;
        item.fValue1 = shield->Value1;
    }
    // A configuration without a shield passes null, which takes the place of the shield set
    // before.
    shieldView.Init(this, shield ? &item : nullptr);
    SetupEngineEffects();
    XCATCH("CGliderObj::SetConfiguration")
}

void CGliderObj::OnStart() {
    controlsEnabled = true;
    if (m_pMech && m_pMech->GetDriver()) m_pMech->GetDriver()->OnStart();
}

void CGliderObj::Pause(bool paused) {
    CGameObj::Pause(paused);
    if (paused) StopGliderSounds();
    if (m_pEqp) {
        CGun* guns = m_pEqp->Guns();
        for (int i = 0; i < 4; ++i) guns[i].Pause(paused);
    }
}

// Switching on takes the world's gravity off the body and lets the levity engines work; switching
// off does the reverse, so a wreck falls. The inputs are cleared, or the last throttle and turn
// would stay in force.
void CGliderObj::SwitchControls(bool on) {
    controlsEnabled = on;
    if (body) {
        if (on) body->SetFlags(PHYS_FLAG_NO_GRAVITY);
        else body->ClearFlags(PHYS_FLAG_NO_GRAVITY);
    }
    if (!on) tractionInput = strafeInput = turnInput = brakeInput = 0.0f;
    for (int i = 0; i < levityCount; ++i) levityEngines[i]->SetEnabled(on);
}

// Seconds from the kill to the respawn. A difficulty counts only for a driver that is switched on:
// 10, 5, 3.5 and 3 for 0 to 3; without one it is 3.5.
float CGliderObj::RespawnDelay() {
    IUnitAI* driver = m_pMech ? m_pMech->GetDriver() : nullptr;
    if (!driver || !driver->IsOn()) return 3.5f;
    switch (g_WorldLinks.iDifficulty) {
        case 0: return 10.0f;
        case 1: return 5.0f;
        case 3: return 3.0f;
        default: return 3.5f;
    }
}

// One frame, in a fixed order: clock, sound, boost and compact mode come first and also run for a
// stopped glider. A killed glider leaves after its death sequence, so targeting, water and shield
// belong to a living one.
void CGliderObj::Run(float dt) {
    XTRY
    // The lap clock starts with the race (the world starts the mechs as its countdown ends), not
    // when the object does: the start sequence's length (skippable) and a replay's hold before
    // its first frame otherwise went into the first lap.
    const bool racing = m_pMech && m_pMech->started && !m_pMech->destroyed && !m_pMech->finished;
    if (racing) lapTime += dt;
    if (body && IsPlayer()) body->SetFlags(PHYS_FLAG_SWEPT);
    ProcessingEngineSound(dt);
    RunBoostTimer(dt);
    CheckCompactMode();
    if (stopped) {
        if (dead && m_pMech && m_pMech->destroyed) {
            // Out of the race: the fire and smoke stop emitting and fade.
            if (RunFadingEffects(dt)) needsRun = false;
            return;
        }
        if (dead) {
            // Dead but still racing: a glider stopped as a wreck would otherwise never come back.
            Respawn(0);
            if (g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnGliderRespawn(this);
            // The respawn enables the body; a stopped glider's body stays out of the simulation
            // until it is released.
            if (body) body->Disable();
        }
        if (body) {
            // While stopped, the game transform leads: the body is set to it, and the drawn
            // transform is read back with the body's scale.
            body->SetTransform(gameTransform);
            const CTransform scaled = body->GetScaledTransform();
            transform.SetMatrix(&scaled.matrix._11, true);
        }
        return;
    }
    RunEffects(dt);
    if (body && body->IsEnabled()) {
        RunPhysical(dt);
        if (blinkTimer > 0.0f) {
            // Shown on even counts and hidden on odd ones, changing every 0.13 s: at 1.9 s left
            // 14.25 becomes 14 and it is drawn, at 2.0 s 15 and it is not.
            drawable = static_cast<int>(blinkTimer * 7.5f) % 2 == 0;
            blinkTimer -= dt;
            if (blinkTimer <= 0.0f) {
                blinkTimer = 0.0f;
                // End of the protection after a respawn. SetMaterial overwrites group and mask, so
                // the glider's own group and the full mask must come after it.
                SetMaterial(SNameID());
                body->SetCollisionGroup(number + 1);
                body->SetCollisionMask(-1);
                drawable = true;
            }
        }
    }
    RunCriticalSmoke(dt);
    if (m_pEqp && m_pEqp->IsKilled()) {
        // Comparing the timer before and after the step makes each event below happen once,
        // however long the frame: 1.99 to 2.01 fires the explosion, 2.01 to 2.03 does not.
        const float before = deathTimer;
        deathTimer += dt;
        if (burnEffect) {
            burnEffect->SetMatrix(transform.matrix);
            burnEffect->Run(dt);
        }
        // A remote glider makes neither explosion nor wreck here.
        if (before < 2.0f && deathTimer >= 2.0f && !remote && record && !record->Explo.IsEmpty())
            if (CObjectManager* explosions = ManagerByName("Explosions")) {
                SNameID explo = record->Explo;
                IGameObj* made = explosions->CreateObject(explo, &transform.matrix._11, this, nullptr);
                // The blast flies on with the wreck: its debris leave at the body's speed.
                if (auto* blast = dynamic_cast<CExploObj*>(made); blast && body)
                    blast->inheritedVelocity = body->GetVelocity();
            }
        if (before < 2.25f && deathTimer >= 2.25f) {
            drawable = false;
            if (body) body->Disable();
            if (!remote && record && !record->NewObjType.IsEmpty() && !record->NewObject.IsEmpty())
                if (CObjectManager* left = ManagerByName(record->NewObjType.szID)) {
                    SNameID id = record->NewObject;
                    IGameObj* made = left->CreateObject(id, &transform.matrix._11, owner, nullptr);
                    auto* wreck = dynamic_cast<CGameObj*>(made);
                    // With an owner the wreck is not registered here; without one a creation
                    // record is sent for it.
                    if (wreck && !owner) wreck->NetRegister(false);
                    if (wreck && wreck->body && body) {
                        // The wreck takes over the motion of the body just disabled. Enable and
                        // Activate are needed because a dynamic body is created disabled and
                        // asleep.
                        wreck->body->SetAngularVelocity(body->GetAngularVelocity());
                        wreck->body->SetVelocity(body->GetVelocity());
                        wreck->body->Enable();
                        wreck->body->Activate();
                    }
                }
        }
        // A destroyed mech does not come back; its fire and smoke are allowed to fade.
        if (m_pMech && m_pMech->destroyed) {
            RunFadingEffects(dt);
            return;
        }
        // With a delay of 3.5 the glider is gone from 2.25 s on and returns 1.25 s later.
        if (deathTimer > RespawnDelay()) {
            Respawn(0);
            if (g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnGliderRespawn(this);
        }
        return;
    }
    RunTargeting(dt);
    // Counts down the wait that Respawn sets; until it ends a glider that is not broken can't
    // respawn.
    if (respawnTimer > 0.0f) respawnTimer -= dt;
    if (auto* r = static_cast<SGliderRecord*>(record); r && !r->modelReady) RefreshRecord();
    // A full charge takes one second.
    jumpCharge = std::min(1.0f, jumpCharge + dt);
    RunWater(dt);
    RunDustTrail(dt);
    shieldView.Run(dt);
    RunForceFieldSound();
    // Falling out of the world: below the environment's lowest height (a track without an
    // environment keeps a floor far below any ground).
    const float lowest = g_Environment.GetWeatherCount() > 0 ? g_Environment.m_fLowestHeight : -1000.0f;
    // The blink test leaves a glider that has just respawned alone until its protection ends, so
    // it can't be killed again in the same fall.
    if (transform.position.z < lowest && blinkTimer == 0.0f && m_pMech && !m_pMech->destroyed) {
        if (!remote) {
            CMech::Kill(nullptr, m_pMech);
            if (g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnGliderKill(this, 12);
            SendNameEvent(kGliderEventKill, SNameID());
        }
        if (!m_pMech->destroyed) {
            // Respawn repairs the equipment and resets the body only for a dead glider, and the
            // wait from an earlier respawn must not hold it back.
            dead = true;
            respawnTimer = 0.0f;
            Respawn(0);
        }
    }
    // Counts how long the glider has been without strength and starts from 0 once strength is
    // back.
    invulnerableTime = hasStrength ? 0.0f : invulnerableTime + dt;
    if (hasStrength) bubbleDrawTime = 0.0f;
    XCATCH("CGliderObj::Run")
}

void CGliderObj::RunWater(float dt) {
    XTRY
    overWater = false;
    IPhysEngine* physics = WorldPhysics();
    IMap* map = physics ? physics->GetMap() : nullptr;
    if (!map) return;
    const D3DXVECTOR3 p = GetPosition();
    float level = 0.0f;
    const MapWater* water = map->GetWaterAt(p, &level);
    // Near the surface: from 35 under it to 30 above it.
    if (!water || !(water->fLevel > p.z - 35.0f && p.z - water->fLevel < 30.0f)) return;
    // Kind 0 only marks the glider. Kind 2 hurts by time, not by frame: 10000 per second, which is
    // 100 for a step of 0.01 s. There is no source and no point.
    if (water->iKind == 0) overWater = true;
    else if (water->iKind == 2 && !dead) Damage(dt * 10000.0f, nullptr, 2, 1, nullptr, 0, false);
    XCATCH("CGliderObj::RunWater")
}

// Stops both effects and runs what they still show. True once neither is left, missing ones
// included; Run then lets a stopped, destroyed glider rest.
bool CGliderObj::RunFadingEffects(float dt) {
    bool finished = true;
    for (IModelInstance* e : {smokeEffect, burnEffect}) {
        if (!e || e->IsFinished()) continue;
        e->Stop();
        e->Run(dt);
        finished = finished && e->IsFinished();
    }
    return finished;
}

void CGliderObj::RunCriticalSmoke(float dt) {
    XTRY
    if (!smokeEffect) return;
    auto* r = static_cast<SGliderRecord*>(record);
    // Without a critical mount no new place is set; smoke already in the air runs on where it is.
    if (criticalMount < 0 || !r || criticalMount >= SGliderRecord::kFireMounts || r->aFireParts[criticalMount] < 0) {
        if (!smokeEffect->IsFinished()) smokeEffect->Run(dt);
        return;
    }
    // At the mount as the model rests: the run never reads what drawing computed.
    CComplexObject* model = g_pModelManager && !r->Model.IsEmpty() ? g_pModelManager->GetModel(r->Model) : nullptr;
    CModel* mount = model ? model->GetModel(r->aFireParts[criticalMount]) : nullptr;
    D3DXMATRIX local, world;
    GetTransMatrix(local, nullptr, mount, r->aFireTransData[criticalMount]);
    // The mount's matrix comes first, then the glider's, so the smoke follows the glider's turns.
    D3DXMatrixMultiply(&world, &local, &transform.matrix);
    smokeEffect->SetMatrix(world);
    smokeEffect->Run(dt);
    XCATCH("CGliderObj::RunCriticalSmoke")
}

// Turns the glider into a wreck: other handling, a push, fire, controls off. What is changed on
// the body here, Respawn must put back.
void CGliderObj::Boom() {
    XTRY
    if (g_WorldLinks.pEvents) g_WorldLinks.pEvents->OnGliderBoom(this);
    dead = true;
    if (body) {
        if (const SMechHandling* h = Handling())
            body->SetInertia(D3DXVECTOR3(h->InertiaX, h->InertiaY, h->InertiaZ) * 0.15f, body->GetMass());
        body->SetGravityScale(0.4f);
        body->SetAngularDamping(2.0f);
        body->SetLinearDamping(0.1f);
        // The wreck's own material (a wreck slides and sparks as metal, not as a glider).
        if (const auto* r = static_cast<const SGliderRecord*>(record)) SetMaterial(r->MaterialDead);
        D3DXVECTOR3 L, U, F;
        Axes(L, U, F);
        // Up to a mass of 1300 every wreck gains the same speed, 200 forward and 65 up; a heavier
        // one gains less.
        const float m = std::min(body->GetMass(), 1300.0f);
        const float r = GetRandom()->RandF(1.0f);
        // An r between 0 and 1 gives a sideways part from -10 to 10. The push acts 20 behind the
        // centre, so its upward and sideways parts also set the wreck spinning.
        body->AddForcePos(m * (200.0f * F + 65.0f * U + 20.0f * (r - 0.5f) * L), -20.0f * F, FORCE_MODE_IMPULSE);
        D3DXVECTOR3 v = body->GetVelocity();
        if (std::fabs(v.z) > 100.0f) {
            v.z = 100.0f;
            body->SetVelocity(v);
        }
    }
    if (burnEffect) burnEffect->Restart();
    // Brings gravity back and stops the levity engines.
    SwitchControls(false);
    if (!remote && g_WorldLinks.pMainManager) {
        SNameID explosions("Explosions"), type("EXP_GLIDER_DOWN");
        if (CObjectManager* manager = g_WorldLinks.pMainManager->FindManager(&explosions))
            if (auto* explo =
                    dynamic_cast<CExploObj*>(manager->CreateObject(type, &transform.matrix._11, this, nullptr))) {
                if (body) explo->inheritedVelocity = body->GetVelocity();
                explo->SetType(this);
            }
    }
    XCATCH("CGliderObj::Boom")
}

// Puts the glider back on the road. Zero is the forced respawn after a death or a fall, anything
// else the one asked for, which a dead or broken glider is refused.
void CGliderObj::Respawn(int voluntary) {
    XTRY
    if (!m_pMech || m_pMech->destroyed || !m_pEqp) return;
    const bool broken = m_pEqp->IsKilled();
    // A broken glider need not wait out the time since its last respawn.
    if (!broken && respawnTimer > 0.0f) return;
    if (voluntary && (broken || dead)) return;
    const SMechHandling* h = Handling();
    if (dead) {
        if (!voluntary) {
            m_pEqp->InitConfig(m_pEqp->configId, true);
            m_pEqp->RepairParts(0xFF);
        }
        if (body) {
            // Undoes what Boom did to the body and the disabling in Run.
            body->Enable();
            body->SetInertia(D3DXVECTOR3(h->InertiaX, h->InertiaY, h->InertiaZ), body->GetMass());
            body->SetGravityScale(1.0f);
            body->SetAngularDamping(h->AngularDamping);
            body->SetLinearDamping(0.0f);
            SetMaterial(SNameID());
            body->SetCollisionGroup(number + 1);
        }
    }
    // Walk back along the road to the first point no glider or trap occupies.
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    IObjectList* list = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr;
    D3DXVECTOR3 point = transform.position, dir(1, 0, 0);
    if (road && road->GetSectorCount() > 0) {
        // A sector outside the road's range is replaced by the start sector.
        int s = segment >= 0 && segment < road->GetSectorCount() ? segment : road->GetStartSector();
        float u = roadOffset;
        const int start = road->GetStartSector();
        for (int guard = 0; guard < 100000; ++guard) {
            road->GetCoordFromPosition(point, u, s, false);
            bool blocked = false;
            if (list) {
                SRadiusResult near;
                list->GetObjectsInRadius(&point, radius, SNameID(""), &near);
                for (int i = 0; i < near.iCount && !blocked; ++i)
                    blocked = near.aItems[i] != this && BlocksRespawn(near.aItems[i]->managerId.szID);
            }
            if (!blocked) break;
            const float length = road->GetLengthSector(s);
            // About one unit of road per step: in a sector 200 long, u falls by 0.005. A sector
            // without length is passed in one step.
            const float step = length > 0.0f ? 1.0f / length : 1.0f;
            if (u - step >= 0.0f) {
                u -= step;
            } else if (s != start) {
                // The sector before: the one whose next sector is this one.
                int previous = -1;
                for (int k = 0; k < road->GetSectorCount() && previous < 0; ++k) {
                    int a = -1, b = -1;
                    road->GetNextSectors(k, a, b);
                    if (a == s || b == s) previous = k;
                }
                // No sector leads here: the beginning of this one is taken, occupied or not.
                if (previous < 0) {
                    u = 0.0f;
                    road->GetCoordFromPosition(point, u, s, false);
                    break;
                }
                s = previous;
                // The previous sector is entered at its far end, and the walk back goes on from
                // there.
                u = 1.0f;
            } else {
                // The walk does not go back past the start; its first point is taken even if
                // something stands there.
                u = 0.0f;
                road->GetCoordFromPosition(point, u, s, false);
                break;
            }
        }
        // The direction belongs to the point finally chosen, so it is read after the walk. Without
        // a road the glider stays where it is and faces along x.
        road->GetDirectionFromPosition(dir, u, s);
        segment = s;
        roadOffset = u;
    }
    // Lifted so that it starts above the road and not in it.
    point.z += 20.0f;
    SetDirection(dir);
    SetPosition(point);
    if (body) {
        // After SetDirection and SetPosition, whose result the body takes over; it starts at rest.
        body->SetTransform(gameTransform);
        body->SetVelocity(D3DXVECTOR3(0, 0, 0));
        body->SetAngularVelocity(D3DXVECTOR3(0, 0, 0));
    }
    if (dead) {
        drawable = true;
        SwitchControls(true);
        // Must stay behind the tests on dead above, which select the repair and the reset of the
        // body.
        dead = false;
        deathTimer = 0.0f;
    }
    ++respawns;
    respawnTimer = 5.0f;
    upsideDownTimer = 0.0f;
    blinkTimer = 2.0f;
    // A reduced mask while the glider blinks; Run opens it fully when the timer ends. SetMaterial
    // would overwrite it, so it comes later.
    if (body) body->SetCollisionMask(0x60000000);
    if (m_pMech->GetDriver()) m_pMech->GetDriver()->Stunt(5);
    SendEvent(kGliderEventRespawn, nullptr, 0);
    XCATCH("CGliderObj::Respawn")
}

// Takes the glider out of the simulation or puts it back; asking for the present state does
// nothing, so CheckCompactMode can call it every frame.
void CGliderObj::SetStopped(bool stop) {
    XTRY
    if (stop == stopped) return;
    if (stop) {
        if (body) body->Disable();
        savedPosition = transform.position;
        savedSegment = segment;
        savedOffset = roadOffset;
        stopped = true;
        return;
    }
    stopped = false;
    if (body) {
        body->Enable();
        float speed = 0.0f;
        // Released at 1.1 times the player's speed along its own nose: 440 when the player does
        // 400. With no player it starts from rest.
        if (g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetPlayerGlider())
            speed = g_WorldLinks.pWorld->GetPlayerGlider()->GetVelocity();
        D3DXVECTOR3 L, U, F;
        Axes(L, U, F);
        body->SetVelocity(F * (1.1f * speed));
    }
    segment = savedSegment;
    roadOffset = savedOffset;
    if (g_WorldLinks.pRoadEngine) SetRoadDistance(g_WorldLinks.pRoadEngine->GetGlobalPosition(segment, roadOffset));
    // Set equal, so the next frame does not see the restored place as distance covered.
    lastRoadDistance = roadDistance;
    XCATCH("CGliderObj::SetStopped")
}

// Stops gliders far from the player to save simulation. keepStopped overrides everything; in a
// live race, and for the player, distance plays no part.
void CGliderObj::CheckCompactMode() {
    XTRY
    if (keepStopped) {
        SetStopped(true);
        return;
    }
    if (CWorld::StreamMode() == kNetLive || IsPlayer() || !g_WorldLinks.pWorld) return;
    IGliderObj* player = g_WorldLinks.pWorld->GetPlayerGlider();
    if (!player) return;
    const float d = Vec3Length(player->GetPosition() - GetPosition());
    // Two limits keep a glider near the border from switching every frame: stopped beyond 3300,
    // released under 2700, unchanged between. A dead or killed one isn't stopped, so that its
    // death sequence can run to the end.
    if (d > 3300.0f && !dead && !(m_pEqp && m_pEqp->IsKilled())) SetStopped(true);
    else if (d < 2700.0f) SetStopped(false);
    XCATCH("CGliderObj::CheckCompactMode")
}
