#pragma once
// CLevityEngine: a hover unit mounted on one body. Each sub-step it measures the distance
// from its mount point to what lies below (ground, water, or a body with the hover-surface
// flag) and lifts the body by the inverse square of that distance, adds a quarter of the
// body's weight as down-force, and can damp the mount point's motion along the lift.
#include "physics/IEffector.h"
#include "platform/d3dx8/D3DXMath.h"

class IPhysObject;

class ILevityEngine : public IEffector {
public:
    virtual void SetEnabled(bool on) = 0;
    virtual float GetLift(D3DXVECTOR3& direction) = 0;
    virtual const D3DXVECTOR3* GetLiftDirection() = 0;
    virtual const D3DXVECTOR3* GetWorldMountPoint() = 0;
    virtual void Init(IPhysObject* body, const D3DXVECTOR3& mountPoint, float hoverHeight, float damping,
                      float dampingRange) = 0;
};

class CLevityEngine : public ILevityEngine {
public:
    IPhysObject* body = nullptr;
    D3DXVECTOR3 mountPoint{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 liftDirection{0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 worldMountPoint{0.0f, 0.0f, 0.0f};
    float liftCoefficient = 0.0f;
    float hoverHeight = 1.0f;
    float dampingHeight = 0.0f;
    float damping = 0.0f;
    float dampingRange = 30.0f;
    bool enabled = true;

    SNameID GetGUID() override { return MakeGUID("ILevityEngine"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Run(float dt, IPhysEngine* engine) override;
    void SetEnabled(bool on) override { enabled = on; }
    float GetLift(D3DXVECTOR3& direction) override;
    const D3DXVECTOR3* GetLiftDirection() override { return &liftDirection; }
    const D3DXVECTOR3* GetWorldMountPoint() override { return &worldMountPoint; }
    void Init(IPhysObject* body, const D3DXVECTOR3& mountPoint, float hoverHeight, float damping,
              float dampingRange) override;
};

IInterface* CreateLevityEngine();
