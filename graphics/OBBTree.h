#pragma once
// COBBTree: builds the oriented-box tree of a collision mesh into a tree handle. Each node's
// box lies along the principal axes of its triangles' corners (the eigenvectors of their
// covariance); a node is split by the plane through its box centre across the longest axis
// that separates its triangles, and a node that no axis can split becomes a leaf.
//
// Box sizes, centres and radii are in scaled units (times the build's scale); the triangles
// in the leaves keep the caller's units.
#include "engine/XSimpleArray.h"
#include "graphics/CollisionTriangle.h"
#include "graphics/OBBNode.h"

class COBBTree {
public:
    // Deletes the handle's old root and builds a new tree over copies of the triangles;
    // afterwards the handle is ready and carries the scale. The caller's array is only read.
    static void BuildTree(COBBTreeHandle* handle, const CXSimpleArray<SCollisionTriangle>& triangles, float scale);
    // Makes target a copy of source with every box size, centre and radius times factor;
    // target's scale = factor x source's scale.
    static void CloneTree(COBBTreeHandle* target, const COBBTreeHandle& source, float factor);

    // Fits the node's box and splits it recursively; takes ownership of the list. True when
    // the node was split.
    static bool BuildNode(COBBNode* node, CTriangleArray* list, float scale);
    // Fits box to the list's corners, unscaled.
    static void BuildOBB(const CTriangleArray& list, COrientedBox& box);
    // Sorts the list across the plane through centre with that normal: a triangle whose centre
    // lies strictly in front goes to first, every other to second. True when both got some.
    static bool TryDivide(const D3DXVECTOR3& axis, const CTriangleArray& list, CTriangleArray& first,
                          CTriangleArray& second, const D3DXVECTOR3& centre);
    // Recursive copy scaled by factor (null for null).
    static COBBNode* CloneNode(const COBBNode* node, float factor);
};

// Eigenvalues of the 3x3 part of s, ascending; the count of real ones.
int CalcEigenValues(const D3DXMATRIX& s, float out[3]);
// An eigenvector of the 3x3 part of s for the eigenvalue, not normalised. A component that
// no row fixes is logged and set to 1.
void CalcEigenVector(const D3DXMATRIX& s, float eigenValue, D3DXVECTOR3& out);

// Real roots of a x^3 + b x^2 + c x + d = 0 in single precision. Three roots come ascending.
// With one real root out[1] and out[2] hold the real part and the size of the imaginary part
// of the complex pair; two roots (a double root) come ascending in out[0], out[1].
int SolveCubic(float out[3], float a, float b, float c, float d);
// Real roots of a x^2 + b x + c = 0 (a linear equation when a is nearly 0), ascending.
int SolveQuadratic(float out[2], float a, float b, float c);
// The root of a x + b = 0; 0 roots when a is nearly 0.
int SolveLinear(float a, float b, float& out);
// SolveCubic, logging every root whose residual is above 0.00001.
int SolveEq3(float out[3], float a1, float a2, float a3, float a4);

