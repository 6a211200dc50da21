#pragma once
// IShape: one collision primitive of a rigid body, placed in the body's own coordinates by
// its matrix. Shapes are made only by a body's shape factory and deleted by the body.
#include "engine/IInterface.h"
#include "physics/PhysContact.h"
#include "platform/d3dx8/D3DXMath.h"

class IPhysObject;

// Shape kinds by GetType. A bent mesh (spline) reports the mesh code: every routine treats
// it as a mesh.
enum EShapeType {
    SHAPE_POINT = 0,
    SHAPE_SPHERE = 1,
    SHAPE_MESH = 2,
    SHAPE_CAPSULE = 3,
    SHAPE_BOX = 4,
    SHAPE_MAP = 7,
    SHAPE_SPLINE = 8,  // factory code only
};

// Shape flag bits.
constexpr int SHAPE_FLAG_NO_COLLISION = 1;  // left out of collision detection
constexpr int SHAPE_FLAG_SENSOR = 2;        // contacts reported, no response

// Surface values that the collision response combines for the two shapes of a contact;
// named after the columns of the "Materials" table that game objects fill them from.
struct SShapeMaterial {
    float Bounce = 0.1f;
    float Friction = 0.3f;
    float StaticFriction = 1.0f;
    int CombineMode = 2;  // 0 minimum, 1 geometric mean, 2 average, 3 maximum
};

class IShape : public IInterface {
public:
    virtual int GetType() = 0;
    virtual D3DXMATRIX& GetMatrix(D3DXMATRIX& out) = 0;
    virtual void SetMatrix(const D3DXMATRIX& m) = 0;
    virtual void SetOwner(IPhysObject* body) = 0;
    virtual IPhysObject* GetOwner() = 0;
    virtual float GetMass() = 0;
    // Ignored unless m > 0; the density then follows from the volume.
    virtual void SetMass(float m) = 0;
    virtual float GetDensity() = 0;
    // Ignored unless d > 0; the mass then follows from the volume.
    virtual void SetDensity(float d) = 0;
    virtual float GetCoefficient() = 0;
    virtual void SetCoefficient(float c) = 0;
    virtual bool TestFlags(int bits) = 0;
    virtual void SetFlags(int bits) = 0;
    virtual void ClearFlags(int bits) = 0;
    virtual void SetCollisionMask(int mask) = 0;
    virtual int GetCollisionMask() = 0;
    virtual void SetCollisionGroup(int group) = 0;
    virtual int GetCollisionGroup() = 0;
    virtual SShapeMaterial* GetMaterial() = 0;
    virtual void SetMaterial(const SShapeMaterial& material) = 0;
    // Completes mass or density from the volume and writes the inertia tensor about the
    // shape's own origin (3x3 part; element (4,4) is 1, the rest 0).
    virtual D3DXMATRIX& CalcInertia(D3DXMATRIX& out) = 0;
    // The shape's centre in shape coordinates.
    virtual D3DXVECTOR3& GetCenter(D3DXVECTOR3& out) = 0;
    virtual void GetBoundingSphere(D3DXVECTOR3& centre, float& radius) = 0;
    virtual void GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) = 0;
    // Appends the contacts of this shape against other; true when it added any.
    virtual bool Collide(IShape* other, SPhysContactBuffer& contacts) = 0;
};
