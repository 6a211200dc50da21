/*
 * Bends a model's collision triangles along a curve and serves them as a mesh. GetShapeData does
 * the work once: it copies the model's triangles, measures their height, sends each corner through
 * Bend and keeps the result. The tree, the bounding sphere and the box all ask it for the list, so
 * whichever runs first triggers the bending. The keys and the curve range must therefore be set
 * beforehand; later changes to them do not reach a list already built.
 */
#include "physics/SplineShape.h"

#include <cmath>

#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "resources/ComplexObject.h"
#include "graphics/OBBTree.h"
#include "physics/IPhysObject.h"
#include "physics/RotationMaths.h"

CSplineShape::CSplineShape() {
    for (D3DXMATRIX& k : key) MakeIdentityMatrix(k);
}

D3DXVECTOR3 CSplineShape::Bend(const D3DXVECTOR3& corner) const {
    // Maps y = 0 to tStart and y = height to tEnd: with a range of 0 to 1 and height 10, a corner
    // at y = 5 gets t = 0.5. The height must be above zero.
    const float t = tStart + (tEnd - tStart) * corner.y / height;
    const float w1 = t * t * t / 3.0f, w2 = t * t / 3.0f, w3 = t / 3.0f;
    // The four weights always sum to 1. At t = 0 key[3] has all the weight; at t = 1 it has none
    // and the other three have a third each.
    const float w4 = 1.0f - w1 - w2 - w3;
    D3DXMATRIX b;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            b.m[i][j] = w1 * key[0].m[i][j] + w2 * key[1].m[i][j] + w3 * key[2].m[i][j] + w4 * key[3].m[i][j];
    // The model's length runs along y; it becomes the curve parameter and is flattened.
    D3DXVECTOR3 bent;
    Vec3TransformCoord(bent, D3DXVECTOR3(corner.x, corner.y * 0.00001f, corner.z), b);
    // Makes the result relative to key[3]'s position, so the bent piece starts at the shape's own
    // origin when t is 0.
    return bent - *GetMatrixPos(key[3]);
}

CXSimpleArray<SCollisionTriangle>* CSplineShape::GetShapeData() {
    XTRY
    if (built) return &triangles;
    const int index = ResolveModel();
    if (index < 0) return nullptr;
    CComplexObject* loaded = static_cast<CComplexObject*>(g_pModelManager->GetResourceForce(index));
    if (!loaded) return nullptr;
    // Bending overwrites corners, so it works on the shape's own copy and leaves the model's
    // triangles straight.
    triangles = *loaded->GetShape(false);
    if (triangles.GetCount() == 0) return nullptr;
    // The height is measured from the model here, replacing whatever value was stored before.
    height = -3.4028235e38f;
    for (const SCollisionTriangle& tri : triangles) {
        height = std::fmax(height, std::fmax(tri.corner0.y, std::fmax(tri.corner1.y, tri.corner2.y)));
    }
    // The curve parameter is y / height: a model lying wholly at or below y = 0 cannot be bent.
    if (!(height > 0.0f)) {
        g_Log.Error("CSplineShape::GetShapeData model %s has no corner above y = 0", model.szID);
        // The list is emptied and `built` stays false, so no unbent triangles remain and the next
        // call tries again.
        triangles.RemoveAll();
        return nullptr;
    }
    for (SCollisionTriangle& tri : triangles) {
        tri.corner0 = Bend(tri.corner0);
        tri.corner1 = Bend(tri.corner1);
        tri.corner2 = Bend(tri.corner2);
        // The corners have moved, so the data derived from them has to be brought up to date.
        UpdateCollisionTriangle(tri);
    }
    built = true;
    return &triangles;
    XCATCH("CSplineShape::GetShapeData")
}

bool CSplineShape::BuildTree() {
    XTRY
    CXSimpleArray<SCollisionTriangle>* list = GetShapeData();
    // The owner is required because its scale goes into the tree.
    if (!list || !owner) return false;
    COBBTree::BuildTree(&tree, *list, owner->GetScale());
    return true;
    XCATCH("CSplineShape::BuildTree")
}

void CSplineShape::CalcBoundingSphereRadius() {
    XTRY
    float largest = 0.0f;
    if (CXSimpleArray<SCollisionTriangle>* list = GetShapeData()) {
        for (const SCollisionTriangle& tri : *list) {
            largest = std::fmax(largest, Vec3LengthSq(tri.corner0));
            largest = std::fmax(largest, Vec3LengthSq(tri.corner1));
            largest = std::fmax(largest, Vec3LengthSq(tri.corner2));
        }
    }
    // Squared lengths are compared and one root is taken at the end. Without a triangle list the
    // radius becomes 0.
    radius = std::sqrt(largest);
    XCATCH("CSplineShape::CalcBoundingSphereRadius")
}

void CSplineShape::CalcBoundingBox() {
    XTRY
    if (CXSimpleArray<SCollisionTriangle>* list = GetShapeData()) {
        for (const SCollisionTriangle& tri : *list) {
            ExtendBoundingBox(tri.corner0, boxMin, boxMax);
            ExtendBoundingBox(tri.corner1, boxMin, boxMax);
            ExtendBoundingBox(tri.corner2, boxMin, boxMax);
        }
    }
    XCATCH("CMeshShape::CalcBoundingBox")
}
