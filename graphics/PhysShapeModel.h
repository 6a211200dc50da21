#pragma once
// IPhysShapeModel: the list of simple collision primitives (spheres, capsules, boxes and
// markers) that stands for an object's body in the physics.
//
// Stand-in until the shape-model component with its streams and files arrives: the records
// are kept in memory only.
#include "engine/IInterface.h"
#include "engine/XArray.h"
#include "platform/d3dx8/D3DXMath.h"

struct SPhysShape {
    int type;              // 1 sphere, 3 capsule, 4 box, 7 marker
    float value;           // sphere and capsule radius; marker value
    D3DXVECTOR3 a;         // sphere centre; capsule end 1; marker point 1
    D3DXVECTOR3 b;         // capsule end 2; marker point 2
    D3DXVECTOR3 halfSize;  // the box's size vector
    D3DXMATRIX matrix;     // box placement
};

class IPhysShapeModel : public IInterface {
public:
    virtual void AddSphere(float radius, const D3DXVECTOR3& centre) = 0;
    virtual void AddCapsule(float radius, const D3DXVECTOR3& end1, const D3DXVECTOR3& end2) = 0;
    virtual void AddBox(const D3DXVECTOR3& halfSize, const D3DXMATRIX& matrix) = 0;
    virtual void AddMarker(float value, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2) = 0;
    virtual void Clear() = 0;
    // The records, in list order.
    virtual int GetShapeCount() = 0;
    virtual const SPhysShape* GetShape(int index) = 0;
};

class CPhysShapeModel : public IPhysShapeModel {
public:
    CPhysShapeModel() : m_Shapes(16, 8) {}
    SNameID GetGUID() override { return MakeGUID("CPhysShapeModel"); }
    int GetObjectSize() override { return sizeof(*this); }
    void AddSphere(float radius, const D3DXVECTOR3& centre) override;
    void AddCapsule(float radius, const D3DXVECTOR3& end1, const D3DXVECTOR3& end2) override;
    void AddBox(const D3DXVECTOR3& halfSize, const D3DXMATRIX& matrix) override;
    void AddMarker(float value, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2) override;
    void Clear() override;
    int GetShapeCount() override { return m_Shapes.GetCount(); }
    const SPhysShape* GetShape(int index) override { return m_Shapes.ElementAt(index); }

private:
    void Append(int type, float value, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& size,
                const D3DXMATRIX& matrix);
    CXArray<SPhysShape> m_Shapes;
};
