#pragma once
// IPhysObject: a rigid body of the physics engine. Bodies are created and deleted only by
// the engine; game objects keep a pointer, install their event sink and store themselves as
// the body's user object.
//
// Placement: SetTransform / GetTransform speak the game form of a placement (the form game
// objects report); the body converts it to its own axes by negating the first row and
// exchanging the second and third rows of the 3x3 block. SetScaledTransform and
// GetScaledTransform speak the body's own shape form without conversion.
#include "engine/IInterface.h"
#include "engine/XArray.h"
#include "engine/math/Transform.h"
#include "platform/d3dx8/D3DXMath.h"

class IShape;
class IPhysShapeModel;
class IPhysObject;
struct SPhysContact;
struct MapWater;

// Body flag bits.
constexpr int PHYS_FLAG_NO_COLLISION = 0x1;     // never paired, not even by shape tests
constexpr int PHYS_FLAG_SENSOR = 0x2;           // contacts reported, no response
constexpr int PHYS_FLAG_HOVER_SURFACE = 0x4;    // found by the hover rays
constexpr int PHYS_FLAG_MAY_SLEEP = 0x8;        // deactivates itself at rest (set at creation)
constexpr int PHYS_FLAG_NO_GRAVITY = 0x10;
constexpr int PHYS_FLAG_ATTRACTING = 0x20;      // attracting hover surface
constexpr int PHYS_FLAG_FAST_CHECK = 0x40;      // tested with a ray when moving fast
constexpr int PHYS_FLAG_SWEPT = 0x80;           // swept sub-stepping
constexpr int PHYS_FLAG_SKIP_FRAME = 0x100;     // left out of the next frame only

// Modes of the force operations.
enum EForceMode {
    FORCE_MODE_FORCE = 0,
    FORCE_MODE_ACCELERATION = 1,
    FORCE_MODE_IMPULSE = 2,
    FORCE_MODE_VELOCITY_CHANGE = 3,
};

// The receiver of a body's contact, water and activation events (a game object).
class IPhysEventSink {
public:
    // A contact the response handled, or one that involves a sensor; side 0 when the
    // receiving body is the contact's first body, 1 when it is the second.
    virtual void OnContact(const SPhysContact* contact, int side) = 0;
    // The body fell into water fast (water effector).
    virtual void OnWater(const D3DXVECTOR3& point, IShape* shape, const MapWater* area, float fraction) = 0;
    virtual void OnActivate(IPhysObject* body) = 0;
    virtual void OnDeActivate(IPhysObject* body) = 0;
    virtual ~IPhysEventSink() = default;
};

// The engine side of a body: it files bodies in the space grid and keeps the list of awake
// bodies. A body outside any engine (tools, tests) does without: it moves in place and
// tells its sink itself.
class IPhysBodyHost {
public:
    virtual ~IPhysBodyHost() = default;
    // The body's position changes from oldPos to newPos: re-files it when they differ.
    virtual void MoveObject(const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos, IPhysObject* body) = 0;
    // Tells the sink and adds the body to, or removes it from, the awake bodies.
    virtual bool TurnOnOff(bool on, IPhysObject* body) = 0;
};

class IPhysObject : public IInterface {
public:
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsEnabled() = 0;
    virtual void DeActivate() = 0;
    virtual void Activate() = 0;
    virtual bool IsDeActivated() = 0;

    virtual void SetTransform(const CTransform& gameTransform) = 0;
    virtual CTransform GetTransform() = 0;
    virtual void SetScaledTransform(const CTransform& scaled) = 0;
    virtual CTransform GetScaledTransform() = 0;
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() = 0;
    virtual void SetMassCenter(const D3DXVECTOR3& centre) = 0;
    virtual D3DXVECTOR3 GetMassCenter() = 0;
    virtual bool IsMovable() = 0;
    virtual void SetKinematic(bool kinematic) = 0;
    virtual bool IsKinematic() = 0;
    virtual void MoveTo(const D3DXMATRIX& m, float time) = 0;
    virtual void MoveToPosition(const D3DXVECTOR3& position, float time) = 0;
    virtual void SetTarget(const D3DXMATRIX& m, float time) = 0;

    virtual CXArray<IShape*>& GetShapes() = 0;
    virtual IShape* AddShape(int type) = 0;
    virtual IShape* AddSphereShape(float radius, const D3DXVECTOR3& centre) = 0;
    virtual IShape* AddPointShape(const D3DXVECTOR3& position) = 0;
    virtual IShape* AddMeshShape(const SNameID& model) = 0;
    virtual IShape* AddCapsuleShape(float radius, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) = 0;
    virtual IShape* AddBoxShape(const D3DXVECTOR3& size, const D3DXMATRIX& m) = 0;
    virtual void AddShapeModel(IPhysShapeModel* model) = 0;
    virtual bool DeleteShape(IShape* shape) = 0;
    virtual void ClearShapes() = 0;
    virtual bool RayIntersection(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length,
                                 D3DXVECTOR3* hit) = 0;
    virtual IShape* AddSplineShape(const SNameID& model, const D3DXMATRIX& key0, const D3DXMATRIX& key1,
                                   const D3DXMATRIX& key2, const D3DXMATRIX& key3, float height, float tStart,
                                   float tEnd) = 0;

    virtual void SetObject(void* object) = 0;
    virtual void* GetObject() = 0;
    virtual bool TestFlags(int bits) = 0;
    virtual void SetFlags(int bits) = 0;
    virtual void ClearFlags(int bits) = 0;
    virtual void SetEventSink(IPhysEventSink* sink) = 0;
    virtual IPhysEventSink* GetEventSink() = 0;
    virtual void SetCollisionMask(int mask) = 0;
    virtual int GetCollisionMask() = 0;
    virtual void SetCollisionGroup(int group) = 0;
    virtual int GetCollisionGroup() = 0;

    virtual void SetGravityScale(float scale) = 0;
    virtual void SetMass(float mass) = 0;
    virtual float GetMass() = 0;
    virtual void SetInertia(const D3DXVECTOR3& size, float mass) = 0;
    virtual void SetInertiaTensor(const D3DXMATRIX& tensor) = 0;
    virtual D3DXMATRIX GetInertiaTensor() = 0;
    virtual D3DXMATRIX GetWorldInertia() = 0;
    virtual D3DXMATRIX GetInvInertia() = 0;
    virtual D3DXMATRIX GetWorldInvInertia() = 0;
    virtual void CalcInertiaFromShapes(float totalMass, float density) = 0;

    virtual D3DXVECTOR3 GetVelocity() = 0;
    virtual void SetVelocity(const D3DXVECTOR3& v) = 0;
    virtual D3DXVECTOR3 GetAngularVelocity() = 0;
    virtual void SetAngularVelocity(const D3DXVECTOR3& w) = 0;
    virtual float GetKineticEnergy() = 0;
    virtual D3DXVECTOR3 GetAcceleration() = 0;
    virtual D3DXVECTOR3 GetAngularAcceleration() = 0;
    virtual void SetLinearDamping(float damping) = 0;
    virtual float GetLinearDamping() = 0;
    virtual void SetAngularDamping(float damping) = 0;
    virtual float GetAngularDamping() = 0;
    // Velocity of the point P + r (r in world axes, relative to the body's reference point).
    virtual D3DXVECTOR3 GetPointVelocity(const D3DXVECTOR3& r) = 0;
    virtual void AddForcePos(const D3DXVECTOR3& v, const D3DXVECTOR3& r, int mode) = 0;
    virtual void AddForce(const D3DXVECTOR3& v, int mode) = 0;
    virtual void AddTorque(const D3DXVECTOR3& v, int mode) = 0;
    virtual IShape* AddMapShape() = 0;
};
