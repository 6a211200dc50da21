#pragma once
// CStaticPhysObject: a body that forces cannot move. It carries shapes, a pose, a bounding
// radius, flags and the collision filter; made kinematic it moves along its own velocity or
// towards a target pose and pushes dynamic bodies without being pushed back. The landscape
// and the engine's probe are static bodies too.
//
// Two placement records are kept in step by every setter:
//   pose      - integration form: 3x3 block R is the rotation in column form (a body-local
//               vector q points along R q in the world); translation = the reference point P.
//   transform - shape and render form: block R^T, translation P (a body-local point q lies
//               at q R^T + P). Shapes and rays use this one.
#include "physics/IPhysObject.h"

class CStaticPhysObject : public IPhysObject {
public:
    CTransform pose;
    CTransform transform;
    CTransform target;     // goal of a kinematic move (integration form)
    CTransform startPose;  // pose at the start of the current sub-step
    float scale = 1.0f;
    CXArray<IShape*> shapes;  // owned
    IPhysEventSink* eventSink = nullptr;
    int collisionMask = -1;
    int collisionGroup = 0;
    void* object = nullptr;  // the user object; not owned
    int flags = PHYS_FLAG_MAY_SLEEP;
    bool disabled = false;
    int serial = 0;          // creation number within the engine
    float radius = 0.0f;     // bounding radius around P; 0 = not computed
    bool movable = false;
    bool kinematic = false;
    bool deactivated = false;
    bool massCenterFixed = false;
    D3DXVECTOR3 massCenter{0.0f, 0.0f, 0.0f};  // body coordinates
    float timeLeft = 0.0f;
    D3DXVECTOR3 velocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 angularVelocity{0.0f, 0.0f, 0.0f};  // world axes, radians per second
    float targetTime = 0.0f;

    CStaticPhysObject();
    ~CStaticPhysObject() override;
    CStaticPhysObject(const CStaticPhysObject&) = delete;
    CStaticPhysObject& operator=(const CStaticPhysObject&) = delete;

    SNameID GetGUID() override { return MakeGUID("CStaticPhysObject"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Enable() override;
    void Disable() override;
    bool IsEnabled() override { return !disabled; }
    void DeActivate() override;
    void Activate() override;
    bool IsDeActivated() override { return deactivated; }

    void SetTransform(const CTransform& gameTransform) override;
    CTransform GetTransform() override;
    void SetScaledTransform(const CTransform& scaled) override;
    CTransform GetScaledTransform() override { return transform; }
    void SetScale(float s) override;
    float GetScale() override { return scale; }
    void SetMassCenter(const D3DXVECTOR3&) override {}
    D3DXVECTOR3 GetMassCenter() override { return D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
    bool IsMovable() override { return movable; }
    void SetKinematic(bool on) override;
    bool IsKinematic() override { return kinematic; }
    void MoveTo(const D3DXMATRIX& m, float time) override;
    void MoveToPosition(const D3DXVECTOR3& position, float time) override;
    void SetTarget(const D3DXMATRIX& m, float time) override;

    CXArray<IShape*>& GetShapes() override { return shapes; }
    IShape* AddShape(int type) override;
    IShape* AddSphereShape(float r, const D3DXVECTOR3& centre) override;
    IShape* AddPointShape(const D3DXVECTOR3& position) override;
    IShape* AddMeshShape(const SNameID& model) override;
    IShape* AddCapsuleShape(float r, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) override;
    IShape* AddBoxShape(const D3DXVECTOR3& size, const D3DXMATRIX& m) override;
    void AddShapeModel(IPhysShapeModel* model) override;
    bool DeleteShape(IShape* shape) override;
    void ClearShapes() override;
    bool RayIntersection(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length, D3DXVECTOR3* hit) override;
    IShape* AddSplineShape(const SNameID& model, const D3DXMATRIX& key0, const D3DXMATRIX& key1,
                           const D3DXMATRIX& key2, const D3DXMATRIX& key3, float height, float tStart,
                           float tEnd) override;

    void SetObject(void* userObject) override { object = userObject; }
    void* GetObject() override { return object; }
    bool TestFlags(int bits) override { return (flags & bits) != 0; }
    void SetFlags(int bits) override { flags |= bits; }
    void ClearFlags(int bits) override { flags &= ~bits; }
    void SetEventSink(IPhysEventSink* sink) override { eventSink = sink; }
    IPhysEventSink* GetEventSink() override { return eventSink; }
    void SetCollisionMask(int mask) override { collisionMask = mask; }
    int GetCollisionMask() override { return collisionMask; }
    void SetCollisionGroup(int group) override { collisionGroup = group; }
    int GetCollisionGroup() override { return collisionGroup; }

    // Mass, inertia and damping belong to dynamic bodies: no effect, zero or identity here.
    void SetGravityScale(float) override {}
    void SetMass(float) override {}
    float GetMass() override { return 0.0f; }
    void SetInertia(const D3DXVECTOR3&, float) override {}
    void SetInertiaTensor(const D3DXMATRIX&) override {}
    D3DXMATRIX GetInertiaTensor() override;
    D3DXMATRIX GetWorldInertia() override;
    D3DXMATRIX GetInvInertia() override;
    D3DXMATRIX GetWorldInvInertia() override;
    void CalcInertiaFromShapes(float, float) override {}

    // A kinematic body reports and takes its own velocities; any other static body stands.
    D3DXVECTOR3 GetVelocity() override;
    void SetVelocity(const D3DXVECTOR3& v) override;
    D3DXVECTOR3 GetAngularVelocity() override;
    void SetAngularVelocity(const D3DXVECTOR3& w) override;
    float GetKineticEnergy() override { return 0.0f; }
    D3DXVECTOR3 GetAcceleration() override { return D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
    D3DXVECTOR3 GetAngularAcceleration() override { return D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
    void SetLinearDamping(float) override {}
    float GetLinearDamping() override { return 0.0f; }
    void SetAngularDamping(float) override {}
    float GetAngularDamping() override { return 0.0f; }
    D3DXVECTOR3 GetPointVelocity(const D3DXVECTOR3& r) override;
    void AddForcePos(const D3DXVECTOR3&, const D3DXVECTOR3&, int) override {}
    void AddForce(const D3DXVECTOR3&, int) override {}
    void AddTorque(const D3DXVECTOR3&, int) override {}
    IShape* AddMapShape() override;

    // ---- used by the engine ----
    // The engine that files this body; null for a body outside any engine.
    void SetHost(IPhysBodyHost* host) { m_pHost = host; }
    IPhysBodyHost* GetHost() const { return m_pHost; }
    // radius = the largest |shape offset| + shape bounding radius; 0 without shapes.
    void CalcRadius();
    // The bounding radius, computed first when still unknown (inline: the grid asks it for
    // every candidate of every neighbour query).
    float GetRadius() {
        if (radius == 0.0f) CalcRadius();
        return radius;
    }
    // The reference point P.
    const D3DXVECTOR3& GetPosition() const { return pose.position; }
    // transform from pose, and pose from transform.
    void UpdateTransform();
    void UpdatePose();
    // The sleep test's form: deactivates without copying the pose into startPose.
    void DeActivateKeepPose();

protected:
    // Moves P (pose and transform) to newPos through the engine, which re-files the body.
    void MoveObject(const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos);
    void TurnOnOff(bool on);

    IPhysBodyHost* m_pHost = nullptr;
};

// The registry factory of "IGUID_IPhysObject" and "IGUID_IStaticPhysObject".
IInterface* CreateStaticPhysObject();
