#pragma once
// CComplexObject: the model resource behind every "MOD_" key.
//
// Stand-in until the composite-object loader arrives: it carries only what the physics reads
// of a loaded model (the collision triangles, the size and centre of its box) and the slot in
// which mesh shapes keep the model's one shared box tree. The model's radius is the model
// manager's record.
#include "engine/XSimpleArray.h"
#include "graphics/CollisionTriangle.h"
#include "platform/d3dx8/D3DXMath.h"

class COBBTreeHandle;

class CComplexObject {
public:
    CXSimpleArray<SCollisionTriangle> m_Shape2;  // second shape's triangles
    CXSimpleArray<SCollisionTriangle> m_Shape1;  // first shape's triangles
    D3DXVECTOR3 m_vBoxCenter{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_vMaxSize{0.0f, 0.0f, 0.0f};
    COBBTreeHandle* m_pOBBTree = nullptr;  // owned; built by the first mesh shape that needs it

    CComplexObject() = default;
    virtual ~CComplexObject();
    CComplexObject(const CComplexObject&) = delete;
    CComplexObject& operator=(const CComplexObject&) = delete;

    // The first or second shape's triangles.
    CXSimpleArray<SCollisionTriangle>* GetShape(bool second) { return second ? &m_Shape2 : &m_Shape1; }
    // Full extents and centre of the model's box.
    D3DXVECTOR3 GetMaxSize() const { return m_vMaxSize; }
    D3DXVECTOR3 GetBoxCenter() const { return m_vBoxCenter; }
};
