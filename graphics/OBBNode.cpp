/*
 * Owns the nodes and triangle lists of an oriented-box tree and frees them through destructors.
 * Deleting a root deletes both subtrees first, then the node's own triangles, so one delete in the
 * handle's Clear releases the whole tree.
 */
#include "graphics/OBBNode.h"

#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"

void COrientedBox::CalcBoxRadius() { radius = 0.5f * Vec3Length(size); }

COBBNode::COBBNode() {
    box.size = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    box.localMatrix = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    box.worldMatrix = box.localMatrix;
    box.radius = 0.0f;
}

COBBNode::~COBBNode() {
    delete first;
    delete second;
    if (triangles) ClearTriangleArray(*triangles);
    delete triangles;
}

COBBTreeHandle::~COBBTreeHandle() { Clear(); }

void COBBTreeHandle::Clear() {
    delete root;
    root = nullptr;
    ready = false;
}

void InitTriangleArray(int capacity, CTriangleArray& array, int growBy) { array.Init(capacity, growBy); }

void AddTriangle(CTriangleArray& array, const SCollisionTriangle& triangle) { array.Add(triangle); }

void ClearTriangleArray(CTriangleArray& array) { array.RemoveAll(); }

// Column 0 is overwritten before it is read, so the result depends on columns 1 and 2 alone; they
// must not be parallel. The new columns form a right-handed set.
void OrthonormaliseAxes(D3DXMATRIX& m) {
    D3DXVECTOR3 c1, c2, c3;
    GetMatrixColumn(c1, m, 0);
    GetMatrixColumn(c2, m, 1);
    GetMatrixColumn(c3, m, 2);
    Vec3Normalize(c3, c3);
    Vec3Cross(c2, c3, c1);
    Vec3Normalize(c1, c1);
    Vec3Cross(c3, c1, c2);
    Vec3Normalize(c2, c2);
    const D3DXVECTOR3 cols[3] = {c1, c2, c3};
    for (int j = 0; j < 3; ++j) {
        m.m[0][j] = cols[j].x;
        m.m[1][j] = cols[j].y;
        m.m[2][j] = cols[j].z;
    }
}
