#pragma once
// Matrix helpers of the race code. Matrices are 4x4 floats stored row by row; points are row
// vectors multiplied from the left (p' = p x M): rows 0-2 are the local x, y and z axes and
// row 3 the translation.
#include "platform/d3dx8/D3DXMath.h"

// The base basis of a placement: x negated, y and z exchanged.
void MakeBaseMatrix(D3DXMATRIX& out);

// out = a x b; out may be a or b.
void MatrixMultiply(D3DXMATRIX& out, const D3DXMATRIX& a, const D3DXMATRIX& b);

// diag(s, s, s, 1).
void MakeScalingMatrix(D3DXMATRIX& out, float s);

// Turns a scaling matrix (diagonal upper-left block) about z or x, in place.
void ApplyRotationZ(D3DXMATRIX& m, float angle);
void ApplyRotationX(D3DXMATRIX& m, float angle);

// out = the transpose of all sixteen elements; out may be m.
void MatrixTranspose(D3DXMATRIX& out, const D3DXMATRIX& m);

// Unit length for the first three elements of rows 0, 1 and 2.
void MatrixNormalizeAxes(D3DXMATRIX& m);
// The first three elements of rows 0, 1 and 2 times s; row 3 and the fourth column stay.
void MatrixScaleAxes(D3DXMATRIX& m, float s);

// The translation row, or row i, as a vector in place.
D3DXVECTOR3* GetMatrixPos(D3DXMATRIX& m);
const D3DXVECTOR3* GetMatrixPos(const D3DXMATRIX& m);
D3DXVECTOR3* GetMatrixRow(D3DXMATRIX& m, int row);
const D3DXVECTOR3* GetMatrixRow(const D3DXMATRIX& m, int row);

// Row 3 = (p, 1) and elements 3, 7 and 11 = 0.
void SetMatrixPos(D3DXMATRIX& m, const D3DXVECTOR3& p);

// Column 1, 2 or 3 of a matrix (elements column, 4 + column, 8 + column).
void GetMatrixColumn(D3DXVECTOR3& out, const D3DXMATRIX& m, int column);

// The identity matrix.
void MakeIdentityMatrix(D3DXMATRIX& out);
