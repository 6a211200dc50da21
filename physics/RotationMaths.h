#pragma once
// Rotation and bounding-box helpers of the integration. Rotations here are in column form:
// the 3x3 block R of a body's pose maps a body-local vector q to the world vector R q.
#include "platform/d3dx8/D3DXMath.h"

// The 3x3 block of m times v: component i is row i of the block dotted with v.
D3DXVECTOR3 TransformVector(const D3DXMATRIX& m, const D3DXVECTOR3& v);

// The unit quaternion of a column-form rotation (3x3 block).
D3DXQUATERNION QuaternionFromMatrix(const D3DXMATRIX& m);
// q / |q|; unchanged when |q| is 0.
void NormalizeQuaternion(D3DXQUATERNION& q);
// Writes the rotation of a unit quaternion into the 3x3 block only.
void MatrixFromQuaternion(D3DXMATRIX& m, const D3DXQUATERNION& q);

// A placement as objects send it: position, then the rotation quaternion (x, y, z, w).
struct SPosQuat {
    D3DXVECTOR3 position;
    D3DXQUATERNION rotation;
};
static_assert(sizeof(SPosQuat) == 28, "sent as 7 floats");
// The whole matrix: the rotation, the position in the translation row, last column (0,0,0,1).
void MatrixFromPosQuat(D3DXMATRIX& m, const SPosQuat& placement);

// Rebuilds the 3x3 block as a pure rotation through a unit quaternion (translation row and
// last column untouched). A result with a row of squared length below 0.99, or any NaN in
// the matrix, becomes the identity, translation included.
void Reorthonormalize(D3DXMATRIX& m);

// Widens the box [min, max] to hold p.
void ExtendBoundingBox(const D3DXVECTOR3& p, D3DXVECTOR3& min, D3DXVECTOR3& max);
