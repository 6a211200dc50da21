#pragma once
// Small matrix routines of the inertia maths.
#include "platform/d3dx8/D3DXMath.h"

// 3x3 part: a_i b_j in row i, column j; every other element 0.
D3DXMATRIX OuterProduct(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

// a = a - b and a = a + b, all sixteen elements, in place; both return a.
D3DXMATRIX& SubtractMatrix(D3DXMATRIX& a, const D3DXMATRIX& b);
D3DXMATRIX& AddMatrix(D3DXMATRIX& a, const D3DXMATRIX& b);

// v times base^-t: the damping factor (1 + d)^-dt.
void ScaleByInversePower(D3DXVECTOR3& v, float t, float base);

// The inverse of m's 3x3 part by cofactors, written into out's 3x3 part (out's other
// elements untouched; out may be m). A singular matrix is the caller's concern.
void InvertMatrix3x3(D3DXMATRIX& out, const D3DXMATRIX& m);
