/*
 * Keeps a placement matrix and a separate position vector in step. SetPosition writes both,
 * SetMatrix refreshes the position only on request, and CopyTransform carries over whatever
 * difference the source has.
 */
#include "engine/math/Transform.h"

#include <cmath>
#include <cstring>

#include "engine/math/MatrixOps.h"

CTransform::CTransform()
    : position(0.0f, 0.0f, 0.0f), forward(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 0.0f), right(0.0f, 0.0f, 0.0f) {
    MakeBaseMatrix(matrix);
}

void CTransform::SetPosition(const D3DXVECTOR3& p) {
    position = p;
    matrix._41 = p.x;
    matrix._42 = p.y;
    matrix._43 = p.z;
}

void CTransform::SetMatrix(const float m[16], bool takePosition) {
    std::memcpy(&matrix, m, sizeof(matrix));
    if (takePosition) position = D3DXVECTOR3(matrix._41, matrix._42, matrix._43);
}

void AssignTransform(CTransform& target, const CTransform& source) {
    // Twelve floats cover rows 0-2. Row 3 then comes from source.position through the virtual
    // SetPosition, so the target keeps its own _44.
    std::memcpy(&target.matrix, &source.matrix, 12 * sizeof(float));
    target.SetPosition(source.position);
}

void CopyTransform(CTransform& target, const CTransform& source) {
    target.matrix = source.matrix;
    target.position = source.position;
    target.forward = source.forward;
    target.up = source.up;
    target.right = source.right;
}

void CloneTransform(CTransform& target, const CTransform& source) { CopyTransform(target, source); }

void RotateTransformZ(CTransform& record, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // A quarter turn makes row 0 the old row 1 and row 1 the negated old row 0, the opposite sense
    // to ApplyRotationZ.
    const D3DXMATRIX r(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    MatrixMultiply(record.matrix, r, record.matrix);
}
