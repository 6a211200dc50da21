#pragma once
// CDynamicPhysObject: a body that forces move. It adds mass, inertia, damping, the force and
// torque accumulators and angular momentum; only dynamic bodies are integrated and take
// impulses.
//
// Vectors of the force operations are in world axes; an arm r is the point of application
// relative to the reference point P. Non-finite inputs are dropped: an infinity would turn
// into NaN a step later and the repair would throw the body back to the origin.
#include "physics/StaticPhysObject.h"

class CDynamicPhysObject : public CStaticPhysObject {
public:
    D3DXVECTOR3 worldMassCenter{0.0f, 0.0f, 0.0f};  // R massCenter: relative to P, world axes
    float mass = 1.0f;
    float angularDamping = 0.05f;  // per second, on the angular momentum
    float linearDamping = 0.0f;    // per second, on the velocity
    D3DXMATRIX inertia;            // body-space tensor (3x3 block used)
    D3DXMATRIX invInertia;
    D3DXVECTOR3 force{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 torque{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 frameForce{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 frameTorque{0.0f, 0.0f, 0.0f};
    D3DXMATRIX worldInertia;       // R inertia R^T
    D3DXMATRIX worldInvInertia;
    D3DXVECTOR3 acceleration{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 angularAcceleration{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 angularMomentum{0.0f, 0.0f, 0.0f};  // L; angularVelocity = worldInvInertia L
    D3DXVECTOR3 prevVelocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 prevAngularVelocity{0.0f, 0.0f, 0.0f};
    bool touched = false;
    float gravityScale = 1.0f;

    CDynamicPhysObject();

    SNameID GetGUID() override { return MakeGUID("CDynamicPhysObject"); }
    int GetObjectSize() override { return sizeof(*this); }

    void SetTransform(const CTransform& gameTransform) override;
    void SetMassCenter(const D3DXVECTOR3& centre) override;
    D3DXVECTOR3 GetMassCenter() override { return massCenter; }

    void SetGravityScale(float s) override;
    void SetMass(float m) override;
    float GetMass() override { return mass; }
    // A solid ellipsoid of semi-axes size and mass m.
    void SetInertia(const D3DXVECTOR3& size, float m) override;
    void SetInertiaTensor(const D3DXMATRIX& tensor) override;
    D3DXMATRIX GetInertiaTensor() override { return inertia; }
    D3DXMATRIX GetWorldInertia() override { return worldInertia; }
    D3DXMATRIX GetInvInertia() override { return invInertia; }
    D3DXMATRIX GetWorldInvInertia() override { return worldInvInertia; }
    // Mass, centre of mass and tensor from the shapes; totalMass > 0 rescales to that mass
    // (shape densities set to 1), else density > 0 is given to every shape, else the shapes
    // keep their own mass or density.
    void CalcInertiaFromShapes(float totalMass, float density) override;

    D3DXVECTOR3 GetVelocity() override { return velocity; }
    void SetVelocity(const D3DXVECTOR3& v) override;
    D3DXVECTOR3 GetAngularVelocity() override { return angularVelocity; }
    void SetAngularVelocity(const D3DXVECTOR3& w) override;
    // 1/2 (m |v|^2 + w . (worldInertia w)).
    float GetKineticEnergy() override;
    D3DXVECTOR3 GetAcceleration() override { return acceleration; }
    D3DXVECTOR3 GetAngularAcceleration() override { return angularAcceleration; }
    void SetLinearDamping(float d) override;
    float GetLinearDamping() override { return linearDamping; }
    void SetAngularDamping(float d) override;
    float GetAngularDamping() override { return angularDamping; }
    // velocity + w x (r - worldMassCenter).
    D3DXVECTOR3 GetPointVelocity(const D3DXVECTOR3& r) override;

    // Modes: 0 force, 1 acceleration (force times mass), 2 impulse, 3 velocity change. Each
    // wakes the body; a disabled body ignores them.
    void AddForcePos(const D3DXVECTOR3& v, const D3DXVECTOR3& r, int mode) override;
    void AddForce(const D3DXVECTOR3& v, int mode) override;
    void AddTorque(const D3DXVECTOR3& v, int mode) override;

    // ---- used by the engine ----
    // invInertia = inverse of inertia's 3x3 block.
    void CalcLocalInvInertia();
    // worldMassCenter, worldInertia and worldInvInertia from the current rotation.
    void CalcGlobalInertia();
};

// The registry factory of "IGUID_IDynamicPhysObject".
IInterface* CreateDynamicPhysObject();
