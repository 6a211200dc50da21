#pragma once
// CSpringAndDamper: links a point of one body to a point of another body (or of the world)
// with a spring on the relative stretch and a damper on the speed along the line. By
// default it only pulls, like a rope.
#include "physics/IEffector.h"
#include "platform/d3dx8/D3DXMath.h"

class IPhysObject;

class ISpringAndDamper : public IEffector {
public:
    virtual void Init(IPhysObject* bodyA, const D3DXVECTOR3& pointA, IPhysObject* bodyB, const D3DXVECTOR3& pointB,
                      float stiffness, float damping, bool pushes, bool pointsAreLocal) = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual D3DXVECTOR3* GetWorldPointA(D3DXVECTOR3& out) = 0;
    virtual D3DXVECTOR3* GetWorldPointB(D3DXVECTOR3& out) = 0;
};

class CSpringAndDamper : public ISpringAndDamper {
public:
    IPhysObject* bodyA = nullptr;
    D3DXVECTOR3 pointA{0.0f, 0.0f, 0.0f};
    IPhysObject* bodyB = nullptr;
    D3DXVECTOR3 pointB{0.0f, 0.0f, 0.0f};
    float stiffness = 1.0f;
    float damping = 1.0f;
    float restLength = 0.0f;
    bool pushes = false;
    bool enabled = false;

    SNameID GetGUID() override { return MakeGUID("ISpringAndDamper"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Run(float dt, IPhysEngine* engine) override;
    void Init(IPhysObject* a, const D3DXVECTOR3& pa, IPhysObject* b, const D3DXVECTOR3& pb, float k, float c,
              bool push, bool local) override;
    void SetEnabled(bool on) override { enabled = on; }
    D3DXVECTOR3* GetWorldPointA(D3DXVECTOR3& out) override;
    D3DXVECTOR3* GetWorldPointB(D3DXVECTOR3& out) override;
};

IInterface* CreateSpringAndDamper();
