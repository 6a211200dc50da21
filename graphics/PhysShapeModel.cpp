#include "graphics/PhysShapeModel.h"

#include "engine/math/MatrixOps.h"

namespace {
const D3DXVECTOR3 kZero(0.0f, 0.0f, 0.0f);
D3DXMATRIX Identity() {
    D3DXMATRIX m;
    MakeIdentityMatrix(m);
    return m;
}
}  // namespace

void CPhysShapeModel::Append(int type, float value, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                             const D3DXVECTOR3& size, const D3DXMATRIX& matrix) {
    m_Shapes.Add(SPhysShape{type, value, a, b, size, matrix});
}

void CPhysShapeModel::AddSphere(float radius, const D3DXVECTOR3& centre) {
    Append(1, radius, centre, kZero, kZero, Identity());
}

void CPhysShapeModel::AddCapsule(float radius, const D3DXVECTOR3& end1, const D3DXVECTOR3& end2) {
    Append(3, radius, end1, end2, kZero, Identity());
}

void CPhysShapeModel::AddBox(const D3DXVECTOR3& halfSize, const D3DXMATRIX& matrix) {
    Append(4, 0.0f, kZero, kZero, halfSize, matrix);
}

void CPhysShapeModel::AddMarker(float value, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2) {
    Append(7, value, point1, point2, kZero, Identity());
}

void CPhysShapeModel::Clear() {
    // The storage stays; only the count goes.
    while (m_Shapes.GetCount() > 0) m_Shapes.RemoveAt(m_Shapes.GetCount() - 1);
}
