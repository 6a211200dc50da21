#include "graphics/OBBTree.h"

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "physics/RotationMaths.h"

void COBBTree::BuildTree(COBBTreeHandle* handle, const CXSimpleArray<SCollisionTriangle>& triangles, float scale) {
    XTRY
    handle->Clear();
    COBBNode* root = new COBBNode;
    handle->root = root;
    root->triangles = new CTriangleArray(triangles.GetCount(), 8);
    D3DXVECTOR3 min(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    D3DXVECTOR3 max(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    for (const SCollisionTriangle& tri : triangles) {
        AddTriangle(*root->triangles, tri);
        ExtendBoundingBox(tri.corner0, min, max);
        ExtendBoundingBox(tri.corner1, min, max);
        ExtendBoundingBox(tri.corner2, min, max);
    }
    if (triangles.GetCount() == 0) min = max = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    COrientedBox& box = root->box;
    MakeIdentityMatrix(box.localMatrix);
    box.worldMatrix = box.localMatrix;
    box.size = (max - min) * scale;
    SetMatrixPos(box.localMatrix, (min + max) * (0.5f * scale));
    box.CalcBoxRadius();
    handle->scale = scale;
    handle->ready = true;
    XCATCH("COBBTree::BuildTree")
}
