#pragma once
// CBaseShape: the defaults that every shape kind starts from (the landscape keeps most).
#include "physics/IShape.h"

class CBaseShape : public IShape {
public:
    int type;
    D3DXMATRIX matrix;        // placement in the owner's coordinates
    float mass = 0.0f;        // 0: derived from the density
    float density = 0.0f;     // 0: derived from the mass
    float coefficient = 0.5f; // the allowed penetration depth of the response
    SShapeMaterial material;
    IPhysObject* owner = nullptr;  // not owned
    float radius;             // bounding radius about the origin; 0 = not computed yet
    int flags = 0;
    int collisionMask = -1;
    int collisionGroup = 0;

    CBaseShape(int shapeType, float initialRadius);

    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }

    int GetType() override { return type; }
    D3DXMATRIX& GetMatrix(D3DXMATRIX& out) override;
    void SetMatrix(const D3DXMATRIX& m) override { matrix = m; }
    void SetOwner(IPhysObject* body) override { owner = body; }
    IPhysObject* GetOwner() override { return owner; }
    float GetMass() override { return mass; }
    void SetMass(float m) override;
    float GetDensity() override { return density; }
    void SetDensity(float d) override;
    float GetCoefficient() override { return coefficient; }
    void SetCoefficient(float c) override;
    bool TestFlags(int bits) override { return (flags & bits) != 0; }
    void SetFlags(int bits) override { flags |= bits; }
    void ClearFlags(int bits) override { flags &= ~bits; }
    void SetCollisionMask(int mask) override { collisionMask = mask; }
    int GetCollisionMask() override { return collisionMask; }
    void SetCollisionGroup(int group) override { collisionGroup = group; }
    int GetCollisionGroup() override { return collisionGroup; }
    SShapeMaterial* GetMaterial() override { return &material; }
    void SetMaterial(const SShapeMaterial& m) override { material = m; }

    // Base: mass and density untouched, identity tensor.
    D3DXMATRIX& CalcInertia(D3DXMATRIX& out) override;
    // Base: the origin.
    D3DXVECTOR3& GetCenter(D3DXVECTOR3& out) override;
    // Base: centre zero, radius `radius`.
    void GetBoundingSphere(D3DXVECTOR3& centre, float& r) override;
    // Base: -radius to +radius on every axis.
    void GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) override;
    // Base: no contact. The kinds with pair routines override it.
    bool Collide(IShape* other, SPhysContactBuffer& contacts) override;

protected:
    // Shared by every CalcInertia with a volume: a missing mass comes from the density (1
    // when that is missing too), a missing density from the mass.
    void CompleteMass(float volume);
};
