// CPhysEngine: bodies and effectors, the frame and its sub-steps, integration, sleeping and
// the repair of NaN state.
#include "physics/PhysEngine.h"

#include <cmath>
#include <cstring>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/CollisionRoutines.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IShape.h"
#include "physics/RotationMaths.h"
#include "physics/WaterEffector.h"

namespace {

// Keeps the bodies and effectors of the simulation and advances them through time. Run limits the
// frame time, then drives each sub-step through the stages, which share the awake list, the
// contact buffer and per-body fields such as startPose, touched and timeLeft. PreMove integrates
// bodies and leaves their start pose behind, so that Move can rewind and repeat the step for
// bodies that received an impulse. Position changes go through MoveObject, which keeps the grid in
// step with them. The body lists do not own their items, so deletion has to unlink a body
// everywhere before freeing it.
constexpr float kGravity = 294.0f;

CStaticPhysObject* Body(IPhysObject* body) { return static_cast<CStaticPhysObject*>(body); }

// One NaN component is enough; infinities are not reported.
bool IsNaN(const D3DXVECTOR3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// R <- R + h [w]x R on the 3x3 block (column form), then made a rotation again.
void RotateBlock(D3DXMATRIX& m, const D3DXVECTOR3& w, float h) {
    // Row i of this matrix times a column vector gives component i of w x v. The block is copied
    // to r first because m is overwritten while the old values are still needed.
    const float cross[3][3] = {{0.0f, -w.z, w.y}, {w.z, 0.0f, -w.x}, {-w.y, w.x, 0.0f}};
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m.m[i][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = r[i][j] + h * (cross[i][0] * r[0][j] + cross[i][1] * r[1][j] + cross[i][2] * r[2][j]);
    // The first-order step stretches the axes. With w = (0, 0, 1) and h = 0.1 the identity's first
    // column becomes (1, 0.1, 0), about 1.005 long, and the error would grow with each call.
    Reorthonormalize(m);
}

// Rotation sub-steps of one integration: k = 1 + trunc(10 |h w|) above 0.1, at most 30.
int RotationSubSteps(float h, const D3DXVECTOR3& w, float& scale) {
    scale = 1.0f;
    const float u = Vec3Length(w * h);
    // The negated test also sends a NaN angle to the single step. For an angle of 0.25 the count
    // is 1 + trunc(2.5) = 3.
    if (!(u > 0.1f)) return 1;
    // Counted in float: a huge spin must not overflow the conversion.
    const float k = 1.0f + std::trunc(10.0f * u);
    // Past the cap the caller must slow the spin by scale, or the sub-steps become too coarse. An
    // angle of 5 gives k = 51 and scale = 30/51, so 30 steps turn about 2.94 in total, roughly
    // 0.098 each.
    if (k > 30.0f) {
        scale = 30.0f / k;
        return 30;
    }
    return static_cast<int>(k);
}

// A registry slot can produce other kinds of interface, so the class is checked by its ID string
// before the pointer is cast down to a body.
bool IsBodyInterface(IInterface* item) {
    const SNameID id = item->GetGUID();
    return std::strcmp(id.szID, MakeGUID("CStaticPhysObject").szID) == 0 ||
           std::strcmp(id.szID, MakeGUID("CDynamicPhysObject").szID) == 0;
}

}  // namespace

IInterface* CreatePhysEngine() { return new CPhysEngine; }

CPhysEngine::CPhysEngine() {
    XTRY
    bodies.SetOwnItems(false);
    // One body sits in several of these lists at once. If a list owned its items, removing a body
    // from it could free an object the others still point to.
    dynamicBodies.SetOwnItems(false);
    activeBodies.SetOwnItems(false);
    kinematicBodies.SetOwnItems(false);
    effectors.SetOwnItems(false);
    contacts.Zero();
    nearest.Zero();
    testContacts.Clear();

    // The landscape is the first body added and takes serial 0, the probe after it serial 1.
    // Bodies created later start at 2.
    auto* land = new CStaticPhysObject;
    AddBody(land);
    landscapeBody = land;
    landscapeBody->AddMapShape()->SetCollisionMask(1);
    landscapeBody->SetCollisionMask(1);

    waterEffector = new CWaterEffector;
    effectors.AddTail(waterEffector);

    auto* probe = new CStaticPhysObject;
    AddBody(probe);
    probeBody = probe;
    // Mask 0 shares no bit with another mask, which keeps the probe out of the pairs built by
    // DetectNeighbours.
    probeBody->SetCollisionMask(0);
    probeSphere = probeBody->AddSphereShape(1.0f, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    probeCapsule = probeBody->AddCapsuleShape(1.0f, D3DXVECTOR3(-1.0f, 0.0f, 0.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    probeCapsule->SetFlags(SHAPE_FLAG_TWO_SIDED);
    D3DXMATRIX identity;
    MakeIdentityMatrix(identity);
    probeBox = probeBody->AddBoxShape(D3DXVECTOR3(1.0f, 1.0f, 1.0f), identity);
    probeBody->Disable();
    XCATCH("CPhysEngine::CPhysEngine")
}

CPhysEngine::~CPhysEngine() { Purge(); }

void CPhysEngine::AddBody(IPhysObject* item) {
    CStaticPhysObject* body = Body(item);
    body->SetHost(this);
    if (body->IsMovable()) {
        dynamicBodies.AddTail(item);
        // A movable body starts out in the awake list; TurnOnOff takes it out and puts it back
        // later.
        activeBodies.AddTail(item);
        ++dynamicCount;
    }
    bodies.AddTail(item);
    // Serials only grow between purges, which gives two awake bodies a fixed order.
    // DetectNeighbours uses that order to handle their pair once.
    body->serial = nextSerial++;
    if (CPhysSpace::IsFiled(item)) space.AddObject(item);
}

IPhysObject* CPhysEngine::CreatePhysObject(int interfaceIndex) {
    XTRY
    IInterface* item = CreateInterface(interfaceIndex);
    if (!item) return nullptr;
    // An object of the wrong kind is already allocated at this point, so it has to be freed before
    // the failure is returned.
    if (!IsBodyInterface(item)) {
        g_Log.Error("CPhysEngine::CreatePhysObject slot %d is not a body", interfaceIndex);
        delete item;
        return nullptr;
    }
    auto* body = static_cast<IPhysObject*>(static_cast<CStaticPhysObject*>(item));
    AddBody(body);
    return body;
    XCATCH("CPhysEngine::CreatePhysObject")
}

// Returns false for null and for a pointer that is not in the body list, without dereferencing it,
// so a repeated delete of a body already removed is harmless to the lists.
bool CPhysEngine::DeletePhysObject(IPhysObject* item) {
    XTRY
    if (!item || !bodies.Contains(item)) return false;
    CStaticPhysObject* body = Body(item);
    if (body->IsMovable()) {
        dynamicBodies.Remove(item);
        activeBodies.Remove(item);
        --dynamicCount;
    }
    bodies.Remove(item);
    if (body->IsKinematic()) kinematicBodies.Remove(item);
    // The grid stores the pointer too, so the body must leave it while the object still exists.
    space.RemoveObject(item);
    if (item == landscapeBody) landscapeBody = nullptr;
    if (item == probeBody) {
        probeBody = nullptr;
        probeSphere = probeBox = probeCapsule = nullptr;
    }
    ForgetBody(item);
    // By now no list, grid cell or running stage refers to the body, and it drops its link to the
    // engine before its destructor runs.
    body->SetHost(nullptr);
    delete body;
    return true;
    XCATCH("CPhysEngine::DeletePhysObject")
}

// A sink or an effector may delete a body while a stage walks its copy of the awake list,
// the contact buffer or the neighbour list: the body leaves all of them at once.
void CPhysEngine::ForgetBody(IPhysObject* item) {
    // Entries are set to null instead of erased, because a loop further up the call stack may be
    // iterating over the same vector. The loops test for null.
    for (auto* walk : {&m_PreMoveWalk, &m_MoveWalk, &m_DetectWalk})
        for (CDynamicPhysObject*& b : *walk)
            if (b == item) b = nullptr;
    // SweptStep reads this pointer after the response to learn whether its body still exists.
    if (m_pSwept == item) m_pSwept = nullptr;
    for (SPhysContactBuffer* buffer : {&contacts, &testContacts})
        for (SPhysContact& c : *buffer) {
            // CollisionResponse skips a contact with a missing body, so the rest of the buffer
            // keeps its indices and can still be processed.
            if (c.bodyA == item) c.bodyA = nullptr, c.shapeA = nullptr;
            if (c.bodyB == item) c.bodyB = nullptr, c.shapeB = nullptr;
        }
    for (IPhysObject*& o : nearest)
        if (o == item) o = nullptr;
}

IEffector* CPhysEngine::CreateEffector(int interfaceIndex) {
    XTRY
    IInterface* item = CreateInterface(interfaceIndex);
    if (!item) return nullptr;
    // The cast doubles as the type check: it yields null when the created object does not
    // implement IEffector.
    auto* effector = dynamic_cast<IEffector*>(item);
    if (!effector) {
        g_Log.Error("CPhysEngine::CreateEffector slot %d is not an effector", interfaceIndex);
        delete item;
        return nullptr;
    }
    effectors.AddTail(effector);
    return effector;
    XCATCH("CPhysEngine::CreateEffector")
}

bool CPhysEngine::DeleteEffector(IEffector* effector) {
    // Remove reports whether the effector was listed, so a foreign pointer is neither deleted nor
    // touched.
    if (!effector || !effectors.Remove(effector)) return false;
    if (effector == waterEffector) waterEffector = nullptr;
    delete effector;
    return true;
}

// Deletes the bodies and effectors and resets the counters. The landscape, the probe and the water
// effector go as well, and are not created again here; the constructor is what makes them.
void CPhysEngine::Purge() {
    XTRY
    dynamicCount = 0;
    nextSerial = 0;
    contacts.Clear();
    nearest.Clear();
    needsRebuild = true;
    landscapeBody = probeBody = nullptr;
    probeSphere = probeBox = probeCapsule = nullptr;
    bodies.SetCursor(true);
    IPhysObject* item;
    while (bodies.GetNext(item)) delete Body(item);
    // Until this call the list holds pointers to deleted bodies. It must be emptied before the
    // grid is rebuilt from it.
    bodies.RemoveAll();
    // Every body is gone: the grid starts over empty instead of unfiling them one by one.
    space.RebuildGrid(bodies);
    space.FillGrid(bodies);
    dynamicBodies.RemoveAll();
    activeBodies.RemoveAll();
    kinematicBodies.RemoveAll();
    effectors.SetCursor(true);
    IEffector* effector;
    while (effectors.GetNext(effector)) delete effector;
    effectors.RemoveAll();
    waterEffector = nullptr;
    XCATCH("CPhysEngine::Purge")
}

void CPhysEngine::GetStat(int* bodyCount, int* movable, int* kinematic, int* effectorCount, int* awake) {
    XTRY
    int all = 0, moving = 0, kin = 0, wake = 0;
    // The list has one built-in cursor. Saving it lets GetStat be called while a caller is walking
    // the same list.
    bodies.PushCursor();
    bodies.SetCursor(true);
    IPhysObject* item;
    while (bodies.GetNext(item)) {
        ++all;
        if (item->IsMovable()) {
            ++moving;
            // Awake here means movable, enabled and not deactivated. The total also includes the
            // landscape and the probe, since they are in the same list.
            if (item->IsEnabled() && !item->IsDeActivated()) ++wake;
        }
        if (item->IsKinematic()) ++kin;
    }
    bodies.PopCursor();
    // Each output pointer may be null when the caller does not want that number.
    if (bodyCount) *bodyCount = all;
    if (movable) *movable = moving;
    if (kinematic) *kinematic = kin;
    if (effectorCount) *effectorCount = effectors.GetCount();
    if (awake) *awake = wake;
    XCATCH("CPhysEngine::GetStat")
}

// ---- the body host ----

void CPhysEngine::MoveObject(const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos, IPhysObject* item) {
    XTRY
    if (oldPos == newPos) return;
    CStaticPhysObject* body = Body(item);
    // The grid must find the body under the position it was filed with, so the old position is put
    // back before the grid is asked to move or remove it.
    body->pose.SetPosition(oldPos);
    bool filed = CPhysSpace::IsFiled(item);
    // Most moves stay within the body's cell.
    if (filed && body->IsMovable() && space.MoveWithinCell(item, oldPos, newPos)) filed = false;
    // From here on filed means that the body must be refiled: taken out at the old position and
    // added again at the new one. Changing the position before the removal would look in the wrong
    // cell.
    if (filed) space.RemoveObject(item);
    body->pose.SetPosition(newPos);
    body->transform.SetPosition(newPos);
    if (filed) space.AddObject(item);
    XCATCH("CPhysEngine::MoveObject")
}

bool CPhysEngine::TurnOnOff(bool on, IPhysObject* item) {
    XTRY
    CStaticPhysObject* body = Body(item);
    // The sink is told before the awake list changes, and also for bodies that cannot move, for
    // which the function then returns false.
    if (IPhysEventSink* sink = body->GetEventSink()) {
        if (on) sink->OnActivate(item);
        else sink->OnDeActivate(item);
    }
    if (!body->IsMovable()) return false;
    if (on) {
        // A second entry would make the stage walks process the body twice in one sub-step.
        if (!activeBodies.Contains(item)) activeBodies.AddTail(item);
    } else {
        activeBodies.Remove(item);
    }
    return true;
    XCATCH("CPhysEngine::TurnOnOff")
}

// ---- the frame ----

void CPhysEngine::SnapshotActive(std::vector<CDynamicPhysObject*>& out) {
    // clear keeps the vector's capacity, so repeated stages seldom allocate. The cast holds
    // because only movable bodies are put into the awake list.
    out.clear();
    for (auto* node = activeBodies.GetHead(); node; node = node->pNext)
        out.push_back(static_cast<CDynamicPhysObject*>(Body(node->pItem)));
}

void CPhysEngine::Run(float dt) {
    XTRY
    if (needsRebuild) {
        // The grid and the kinematic list are built on the first frame after construction or a
        // purge, when the bodies created so far are known.
        needsRebuild = false;
        for (auto* node = bodies.GetHead(); node; node = node->pNext)
            if (!node->pItem->IsMovable() && node->pItem->IsKinematic()) kinematicBodies.AddTail(node->pItem);
        space.RebuildGrid(bodies);
        space.FillGrid(bodies);
    }
    if (!(dt > 0.0f)) dt = 0.0f;  // NaN and negative frames stand still
    if (dt > 0.1f) dt = 0.1f;
    int n = 1;
    if (dt > maxStep) {
        // With maxStep = 1/30 a frame of 0.05 gives trunc(1.5 + 1) = 2 sub-steps of 0.025. The cap
        // of three wins over maxStep, so a smaller maxStep can still lead to longer sub-steps.
        n = static_cast<int>(dt / maxStep + 1.0f);
        if (n > 3) n = 3;
        dt /= static_cast<float>(n);
    }
    BeginContactFrame();
    BeginFrame();
    for (int i = 0; i < n; ++i) {
        PreMove(dt);
        CollisionDetection(dt);
        CollisionResponse(dt);
        Move(dt);
    }
    EndFrame();
    XCATCH("CPhysEngine::Run")
}

void CPhysEngine::BeginFrame() {
    for (auto* node = activeBodies.GetHead(); node; node = node->pNext) {
        auto* body = static_cast<CDynamicPhysObject*>(Body(node->pItem));
        if (body->disabled || body->deactivated) continue;
        // Forces gathered before the frame are saved so that PreMove can restore them in each
        // sub-step. Otherwise gravity and effector forces of one sub-step would add up in the
        // next.
        body->frameForce = body->force;
        body->frameTorque = body->torque;
        // The body is disabled for this frame only; EndFrame sees the same flag and enables it
        // again.
        if (body->flags & PHYS_FLAG_SKIP_FRAME) body->disabled = true;
    }
}

void CPhysEngine::EndFrame() {
    for (auto* node = activeBodies.GetHead(); node; node = node->pNext) {
        auto* body = static_cast<CDynamicPhysObject*>(Body(node->pItem));
        const bool skipped = (body->flags & PHYS_FLAG_SKIP_FRAME) != 0;
        body->flags &= ~PHYS_FLAG_SKIP_FRAME;
        if (skipped) body->disabled = false;
        else if (body->disabled || body->deactivated) continue;
        // Accumulated forces last for one frame. Bodies that are disabled or asleep were skipped
        // above and keep theirs.
        body->force = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        body->torque = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
}

// Works in separate loops: forces first, then the velocities of the awake bodies, then swept
// bodies, then plain integration. A swept body that hits another one therefore meets a velocity
// already updated for this sub-step.
void CPhysEngine::PreMove(float dt) {
    XTRY
    SnapshotActive(m_PreMoveWalk);
    auto awake = [](CDynamicPhysObject* b) { return b && !b->disabled && !b->deactivated; };
    for (CDynamicPhysObject* b : m_PreMoveWalk) {
        if (!awake(b)) continue;
        b->force = b->frameForce;
        b->torque = b->frameTorque;
    }
    for (auto* node = effectors.GetHead(); node; node = node->pNext) node->pItem->Run(dt, this);

    const float linearBase = -dt;
    for (CDynamicPhysObject* b : m_PreMoveWalk) {
        // CheckObject returns false after a repair, so a body whose state was just reset sits out
        // the velocity update.
        if (!awake(b) || !CheckObject(b)) continue;
        if (!(b->flags & PHYS_FLAG_NO_GRAVITY))
            b->AddForce(D3DXVECTOR3(0.0f, 0.0f, -b->gravityScale * b->mass * kGravity), FORCE_MODE_FORCE);
        // Move returns to this pose if a contact changes the body's velocity later in the
        // sub-step.
        b->startPose = b->pose;
        b->touched = false;
        b->timeLeft = dt;
        b->acceleration = b->force / b->mass;
        b->prevVelocity = b->velocity;
        b->velocity += b->acceleration * dt;
        // The power makes damping independent of how the frame is cut. A damping of 1 multiplies
        // by 2^-dt, which halves the speed over one second for any number of sub-steps.
        b->velocity *= std::pow(1.0f + b->linearDamping, linearBase);
        b->angularMomentum += b->torque * dt;
        b->angularAcceleration = TransformVector(b->worldInvInertia, b->torque);
        b->angularMomentum *= std::pow(1.0f + b->angularDamping, linearBase);
        b->prevAngularVelocity = b->angularVelocity;
        // Angular momentum is the integrated state and angular velocity is derived from it, so
        // code that changes one must keep the other consistent.
        b->angularVelocity = TransformVector(b->worldInvInertia, b->angularMomentum);
    }
    for (CDynamicPhysObject* b : m_PreMoveWalk) {
        if (!awake(b) || !(b->flags & PHYS_FLAG_SWEPT) || !CheckObject(b)) continue;
        SweptStep(b, dt);
    }
    for (CDynamicPhysObject* b : m_PreMoveWalk) {
        if (!awake(b) || !CheckObject(b)) continue;
        // SweptStep leaves timeLeft at 0 after moving a body, which makes this call do nothing for
        // it. Other bodies advance by what remains of dt.
        IntegrateObject(b, b->timeLeft);
    }
    KinematicStep(dt);
    XCATCH("CPhysEngine::PreMove")
}

int SweptSubSteps(float radius, float speed, float dt) {
    if (!(speed > 0.0f)) return 0;
    // For radius 10, speed 600 and dt = 1/30, d is 0.005 and dt / d about 6.67, giving 6
    // sub-steps. A zero radius gives d = 0 and no sweep.
    const float d = 0.3f * radius / speed;
    if (!(d > 0.0f && d < dt)) return 0;
    // A speed from a damaged replay can make the ratio larger than an int holds.
    const float q = dt / d;
    const int k = q >= 30.0f ? 30 : static_cast<int>(q);
    return k < 2 ? 0 : k;
}

void CPhysEngine::SweptStep(CDynamicPhysObject* b, float dt) {
    const int k = SweptSubSteps(b->GetRadius(), Vec3Length(b->velocity), dt);
    if (k == 0) return;
    const float h = dt / static_cast<float>(k);
    for (int i = 0; i < k; ++i) {
        // Each sub-step gets its own start pose, so a hit rewinds only this short stretch and not
        // the path already covered.
        b->startPose = b->pose;
        b->touched = false;
        IntegrateObject(b, h);
        // The call clears the shared buffer first, so the response below deals with this body's
        // contacts alone. Move then also advances bodies it has touched.
        if (DetectObjectContacts(b, contacts)) {
            m_pSwept = b;
            CollisionResponse(h);
            Move(h);
            if (!m_pSwept) return;  // a contact sink deleted it
            m_pSwept = nullptr;
        } else {
            b->timeLeft -= h;
            if (b->timeLeft < 0.0f) b->timeLeft = 0.0f;
        }
    }
    // Move reduces timeLeft only for touched bodies. Clearing it here covers contacts that gave no
    // impulse, and stops later stages from moving the body again.
    b->timeLeft = 0.0f;
}

void CPhysEngine::KinematicStep(float dt) {
    for (auto* node = kinematicBodies.GetHead(); node; node = node->pNext) {
        CStaticPhysObject* b = Body(node->pItem);
        if (b->IsMovable() || !b->IsKinematic() || b->disabled) continue;
        // The velocity is recomputed from the remaining distance and time at each step: 10 units
        // with 0.5 left gives 20. Errors of earlier steps are thereby absorbed.
        if (b->targetTime > 0.0f) b->velocity = (b->target.position - b->pose.position) / b->targetTime;
        D3DXVECTOR3 p = b->pose.position + b->velocity * dt;
        float scale;
        const int k = RotationSubSteps(dt, b->angularVelocity, scale);
        b->angularVelocity *= scale;
        const float h = dt / static_cast<float>(k);
        for (int i = 0; i < k; ++i) RotateBlock(b->pose.matrix, b->angularVelocity, h);
        if (b->targetTime > 0.0f) {
            b->targetTime -= dt;
            // A remainder of rounding would ask for a huge last velocity: treat it as arrived.
            if (b->targetTime < 1e-5f) {
                b->targetTime = 0.0f;
                b->velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
                b->angularVelocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
                // On arrival the position and rotation are copied from the target, so integration
                // error does not remain in the resting pose.
                p = b->target.position;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) b->pose.matrix.m[i][j] = b->target.matrix.m[i][j];
            }
        }
        b->UpdateTransform();
        MoveObject(b->pose.position, p, b);
    }
}

// Replaces NaN state with zero or the identity and returns false if it had to. Callers then skip
// the body for that stage instead of spreading the NaN.
bool CPhysEngine::CheckObject(CDynamicPhysObject* b) {
    XTRY
    bool clean = true;
    if (IsNaN(b->pose.position)) {
        MakeIdentityMatrix(b->transform.matrix);
        b->transform.position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        b->UpdatePose();
        clean = false;
    }
    if (IsNaN(b->velocity)) {
        b->velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        clean = false;
    }
    // The two are cleared together because one is computed from the other.
    if (IsNaN(b->angularMomentum) || IsNaN(b->angularVelocity)) {
        b->angularMomentum = b->angularVelocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        clean = false;
    }
    if (IsNaN(b->force)) {
        b->force = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        clean = false;
    }
    if (IsNaN(b->torque)) {
        b->torque = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        clean = false;
    }
    return clean;
    XCATCH("CPhysEngine::CheckObject")
}

void CPhysEngine::IntegrateObject(CDynamicPhysObject* b, float h) {
    XTRY
    if (b->disabled || b->deactivated || !CheckObject(b) || !(h > 0.0f)) return;
    const D3DXVECTOR3 p0 = b->pose.position;
    // q is where the centre of mass ends up in world space. A free body turns about that centre,
    // not about its origin, so the centre is moved first and the origin derived from it below.
    const D3DXVECTOR3 q = p0 + TransformVector(b->pose.matrix, b->massCenter) + b->velocity * h;
    // Impulses may have changed the momentum since the last step, so the angular velocity is
    // derived afresh.
    b->angularVelocity = TransformVector(b->worldInvInertia, b->angularMomentum);
    float scale;
    const int k = RotationSubSteps(h, b->angularVelocity, scale);
    b->angularVelocity *= scale;
    // The momentum takes the same scale as the velocity; otherwise the next derivation would bring
    // the excessive spin back.
    b->angularMomentum *= scale;
    const float hk = h / static_cast<float>(k);
    if (!IsNaN(b->angularVelocity * hk))
        for (int i = 0; i < k; ++i) RotateBlock(b->pose.matrix, b->angularVelocity, hk);
    Reorthonormalize(b->pose.matrix);
    b->UpdateTransform();
    b->CalcGlobalInertia();
    // After the turn the offset from origin to mass centre points elsewhere. Subtracting the new
    // offset from q lets the origin swing round while the centre stays on its path.
    MoveObject(p0, q - b->worldMassCenter, b);
    CheckSleep(b, h);
    XCATCH("CPhysEngine::IntegrateObject")
}

void CPhysEngine::CheckSleep(CDynamicPhysObject* b, float h) {
    if (!(b->flags & PHYS_FLAG_MAY_SLEEP)) return;
    // The velocity change keeps a body awake at the top of a jump, where its speed is near zero:
    // gravity at scale 1 still gives about 294 here, far above the limit of 20.
    const D3DXVECTOR3 dv = (b->velocity - b->prevVelocity) / h;
    const D3DXVECTOR3& v = b->velocity;
    const D3DXVECTOR3& w = b->angularVelocity;
    const bool quiet = std::fabs(v.x) < 2.0f && std::fabs(v.y) < 2.0f && std::fabs(v.z) < 2.0f &&
                       std::fabs(w.x) < 0.5f && std::fabs(w.y) < 0.5f && std::fabs(w.z) < 0.5f &&
                       std::fabs(dv.x) < 20.0f && std::fabs(dv.y) < 20.0f && std::fabs(dv.z) < 20.0f;
    if (quiet) b->DeActivateKeepPose();
}

void CPhysEngine::Move(float dt) {
    XTRY
    SnapshotActive(m_MoveWalk);
    for (CDynamicPhysObject* b : m_MoveWalk) {
        if (!b || b->disabled || b->deactivated || !CheckObject(b)) continue;
        // Untouched bodies keep the result of PreMove; only those given an impulse repeat the step
        // with their new velocity.
        if (!b->touched || !(b->timeLeft > 0.0f)) continue;
        // MoveObject takes the position back and refiles the body. The assignment after it
        // restores the rotation, which MoveObject does not handle.
        MoveObject(b->pose.position, b->startPose.position, b);
        b->pose = b->startPose;
        // During a swept step dt is the short sub-step, and a touched body may have less time left
        // than that.
        const float h = b->timeLeft < dt ? b->timeLeft : dt;
        IntegrateObject(b, h);
        b->touched = false;
        b->timeLeft -= h;
        b->startPose = b->pose;
    }
    XCATCH("CPhysEngine::Move")
}
