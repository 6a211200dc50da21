/*
 * Builds and frees the nodes of a box tree. Each node owns its two children and its triangle list,
 * so deleting the root frees the whole tree.
 */
#include "physics/OBBNode.h"

#include "engine/math/VectorOps.h"

// Half the box diagonal: size (2, 4, 4) has length 6, so the radius is 3.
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

// Resetting root lets Clear run again, as the destructor does, without deleting the tree twice.
void COBBTreeHandle::Clear() {
    delete root;
    root = nullptr;
    ready = false;
}

void InitTriangleArray(int capacity, CTriangleArray& array, int growBy) { array.Init(capacity, growBy); }

void AddTriangle(CTriangleArray& array, const SCollisionTriangle& triangle) { array.Add(triangle); }

void ClearTriangleArray(CTriangleArray& array) { array.RemoveAll(); }
