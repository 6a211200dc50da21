#pragma once
// Rotation helpers kept with the terrain code and shared with the objects that stand on it.
#include "engine/math/Transform.h"

// The 3x3 part M of the record's matrix becomes M x Rx(angle), Rx with cos at (1,1) and
// (2,2), -sin at (1,2) and sin at (2,1); the translation stays.
void RotateTransformX(CTransform& record, float angle);
// The 3x3 part of m becomes m's 3x3 part times other's; translation row kept, last column
// (0, 0, 0, 1).
void RotateTransform(D3DXMATRIX& m, const D3DXMATRIX& other);
// out = the product of the 3x3 parts of a and b, with a zero translation and last column.
void MultiplyRotation(D3DXMATRIX& out, const D3DXMATRIX& a, const D3DXMATRIX& b);
