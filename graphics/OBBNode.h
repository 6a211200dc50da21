#pragma once
// The oriented-box tree over a mesh's collision triangles. The builder (COBBTree, next to
// this file) fits the boxes and splits the triangles; the physics' collision and ray routines
// walk the nodes: test a node's box, descend into first, then second, then the node's own
// triangles. Collision geometry lives here, below both the models that keep it and the
// physics that reads it.
#include "engine/XArray.h"
#include "graphics/CollisionTriangle.h"
#include "platform/d3dx8/D3DXMath.h"

class COrientedBox {
public:
    D3DXVECTOR3 size;        // full edge lengths along the box's own axes
    D3DXMATRIX localMatrix;  // axes (rows 0-2) and centre (row 3) in the owner's or model's space
    D3DXMATRIX worldMatrix;  // scratch: localMatrix times the owner's placement, written per test
    float radius;            // half of |size|

    // The fields are left for the builder to fill.
    COrientedBox() {}
    virtual ~COrientedBox() = default;
    COrientedBox(const COrientedBox&) = default;
    COrientedBox& operator=(const COrientedBox&) = default;

    void CalcBoxRadius();
};

// A node's triangles: capacity, grow step, records, count.
using CTriangleArray = CXArray<SCollisionTriangle>;

class COBBNode {
public:
    COrientedBox box;
    COBBNode* first = nullptr;          // owned; null at a leaf
    COBBNode* second = nullptr;         // owned; null at a leaf
    CTriangleArray* triangles = nullptr;  // owned; null when the node holds none

    COBBNode();
    virtual ~COBBNode();
    COBBNode(const COBBNode&) = delete;
    COBBNode& operator=(const COBBNode&) = delete;
};

// What a mesh model (shared by every shape of that model) or a bent mesh keeps of its tree.
class COBBTreeHandle {
public:
    COBBNode* root = nullptr;  // owned; null until built
    bool ready = false;        // set when the builder has finished
    float scale = 1.0f;        // the scale the builder was given

    COBBTreeHandle() = default;
    virtual ~COBBTreeHandle();
    COBBTreeHandle(const COBBTreeHandle&) = delete;
    COBBTreeHandle& operator=(const COBBTreeHandle&) = delete;

    // Deletes the tree (root null, not ready).
    void Clear();
};

// A fresh block of capacity empty records with that grow step, count 0.
void InitTriangleArray(int capacity, CTriangleArray& array, int growBy);
// Appends a copy, growing by the step when full.
void AddTriangle(CTriangleArray& array, const SCollisionTriangle& triangle);
// Frees the records, count 0.
void ClearTriangleArray(CTriangleArray& array);

// Makes the three columns of the 3x3 part orthonormal, keeping the third's direction:
// c3 = c3 / |c3|; c1 = c2 x c3 normalised; c2 = c3 x c1 normalised.
void OrthonormaliseAxes(D3DXMATRIX& m);
