#pragma once
// CMeshShape: a triangle mesh taken from a model of the model manager. The triangles and the
// box tree belong to the model resource, so every mesh shape of one model shares them; a
// mesh whose model is not loaded yet has no triangles and misses its collisions until the
// model arrives.
#include "engine/NameID.h"
#include "engine/XSimpleArray.h"
#include "physics/BaseShape.h"
#include "graphics/CollisionTriangle.h"

class COBBTreeHandle;
class CComplexObject;

class CMeshShape : public CBaseShape {
public:
    SNameID model;                           // "" with index -2: not looked up yet
    D3DXVECTOR3 boxMin{0.0f, 0.0f, 0.0f};    // min == max: not computed yet
    D3DXVECTOR3 boxMax{0.0f, 0.0f, 0.0f};

    CMeshShape();
    int GetObjectSize() override { return sizeof(*this); }

    // Volume of the bounding box; tensor diagonal m radius^2 (0 while the radius is not
    // computed yet).
    D3DXMATRIX& CalcInertia(D3DXMATRIX& out) override;
    // The middle of the bounding box.
    D3DXVECTOR3& GetCenter(D3DXVECTOR3& out) override;
    void GetBoundingSphere(D3DXVECTOR3& centre, float& r) override;
    void GetBoundingBox(D3DXVECTOR3& min, D3DXVECTOR3& max) override;

    // The triangle list, or null (the model is not loaded: its loading is queued).
    virtual CXSimpleArray<SCollisionTriangle>* GetShapeData();
    // Builds the triangle tree; true when this call built it.
    virtual bool BuildTree();
    // The tree handle, building it first when there is none; null without triangles.
    virtual COBBTreeHandle* GetTree();
    // radius = the model's recorded radius times the owner's scale.
    virtual void CalcBoundingSphereRadius();
    // The model's box: centre -/+ half its size.
    virtual void CalcBoundingBox();

protected:
    // The model's index in the model manager, looked up when still unresolved; -1 when the
    // manager does not hold it (or there is no manager).
    int ResolveModel();
    // The loaded model, loaded at once when it is not yet; null when it cannot be loaded.
    CComplexObject* GetLoadedModel();
    float GetOwnerScale();
};
