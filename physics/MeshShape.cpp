/*
 * Serves triangles, box tree and bounds of a mesh from its model resource. Each query first
 * resolves the model's index, then fetches the model, loading it on the spot if needed. The tree
 * is stored on the model, whereas the radius and box are computed on first use and cached in the
 * shape. The radius includes the owner's scale, but the box and the tree do not.
 */
#include "physics/MeshShape.h"

#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/math/MatrixOps.h"
#include "resources/ComplexObject.h"
#include "graphics/OBBTree.h"
#include "physics/IPhysObject.h"
#include "graphics/OBBNode.h"

CMeshShape::CMeshShape() : CBaseShape(SHAPE_MESH, 0.0f), model("") {}

int CMeshShape::ResolveModel() {
    if (!g_pModelManager) return -1;
    // An index already found is reused unless the manager forces a new lookup.
    if (model.iID == -2 || g_pModelManager->IsForceLookup()) g_pModelManager->FindID(model);
    return model.iID;
}

CComplexObject* CMeshShape::GetLoadedModel() {
    const int index = ResolveModel();
    if (index < 0) return nullptr;
    if (void* loaded = g_pModelManager->GetResource(index, true)) return static_cast<CComplexObject*>(loaded);
    // Loaded at once rather than queued: a contact (and the box the grid sorts by) must not
    // depend on whether the loader thread has finished, or replays and runs under load differ.
    return static_cast<CComplexObject*>(g_pModelManager->GetResourceForce(index));
}

float CMeshShape::GetOwnerScale() { return owner ? owner->GetScale() : 1.0f; }

CXSimpleArray<SCollisionTriangle>* CMeshShape::GetShapeData() {
    XTRY
    CComplexObject* loaded = GetLoadedModel();
    return loaded ? loaded->GetShape(false) : nullptr;
    XCATCH("CMeshShape::GetShapeData")
}

bool CMeshShape::BuildTree() {
    XTRY
    CXSimpleArray<SCollisionTriangle>* triangles = GetShapeData();
    // A shape without an owner never builds the tree, though it can use one that another shape of
    // the model has built.
    if (!triangles || triangles->GetCount() == 0 || !owner) return false;
    CComplexObject* loaded = static_cast<CComplexObject*>(g_pModelManager->GetResource(model.iID, false));
    // A tree already present counts as not built by this call; replacing it would pull it from
    // under the other shapes.
    if (!loaded || loaded->m_pOBBTree) return false;
    // Built once at scale 1 and shared by every shape of the model; walks apply the scale.
    COBBTreeHandle* tree = new COBBTreeHandle;
    COBBTree::BuildTree(tree, *triangles, 1.0f);
    loaded->m_pOBBTree = tree;
    return true;
    XCATCH("CMeshShape::BuildTree")
}

COBBTreeHandle* CMeshShape::GetTree() {
    XTRY
    CComplexObject* loaded = GetLoadedModel();
    if (!loaded) return nullptr;
    if (!loaded->m_pOBBTree) BuildTree();
    // Still null when BuildTree found no triangles or no owner; the next call then tries again.
    return loaded->m_pOBBTree;
    XCATCH("CMeshShape::GetTree")
}

void CMeshShape::CalcBoundingSphereRadius() {
    XTRY
    const float modelRadius = g_pModelManager ? g_pModelManager->GetRadius(model) : 1.0f;
    // The scale is read only here, so after the owner's scale changes the cached radius is stale
    // until this runs again.
    radius = modelRadius * GetOwnerScale();
    XCATCH("CMeshShape::CalcBoundingSphereRadius")
}

void CMeshShape::CalcBoundingBox() {
    XTRY
    CComplexObject* loaded = GetLoadedModel();
    // Leaving the box empty makes GetBoundingBox try again on its next call.
    if (!loaded) return;
    const D3DXVECTOR3 half = loaded->GetMaxSize() * 0.5f;
    const D3DXVECTOR3 centre = loaded->GetBoxCenter();
    boxMin = centre - half;
    boxMax = centre + half;
    XCATCH("CMeshShape::CalcBoundingBox")
}

D3DXMATRIX& CMeshShape::CalcInertia(D3DXMATRIX& out) {
    XTRY
    D3DXVECTOR3 min, max;
    GetBoundingBox(min, max);
    const D3DXVECTOR3 size = max - min;
    // The volume is that of the unscaled box: a 2 x 4 x 1 box counts as 8, whatever the owner's
    // scale.
    CompleteMass(size.x * size.y * size.z);
    const float i = mass * radius * radius;
    MakeScalingMatrix(out, i);
    return out;
    XCATCH("CMeshShape::CalcInertia")
}

D3DXVECTOR3& CMeshShape::GetCenter(D3DXVECTOR3& out) {
    D3DXVECTOR3 min, max;
    GetBoundingBox(min, max);
    out = (min + max) * 0.5f;
    return out;
}

// The sphere is centred on the shape's origin, not on the box centre that GetCenter returns. A
// radius of 0 means not computed yet.
void CMeshShape::GetBoundingSphere(D3DXVECTOR3& centre, float& r) {
    XTRY
    if (radius == 0.0f) CalcBoundingSphereRadius();
    centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    r = radius;
    XCATCH("CMeshShape::GetBoundingSphere")
}

void CMeshShape::GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) {
    XTRY
    if (boxMax == boxMin) CalcBoundingBox();
    min = boxMin;
    max = boxMax;
    XCATCH("CMeshShape::GetBoundingBox")
}
