#pragma once
// CSplineShape: a model's mesh bent along a curve given by four key matrices (a road
// piece). It reports the mesh type code, so every routine treats it as a mesh; unlike a
// mesh it owns its bent triangles and their tree.
#include "physics/MeshShape.h"
#include "graphics/OBBNode.h"

class CSplineShape : public CMeshShape {
public:
    CXSimpleArray<SCollisionTriangle> triangles;  // the bent copy
    bool built = false;
    D3DXMATRIX key[4];
    float tStart = 0.0f;
    float tEnd = 0.0f;
    float height = 0.0f;
    COBBTreeHandle tree;  // owned

    CSplineShape();
    int GetObjectSize() override { return sizeof(*this); }

    // The model's triangles, bent once (waiting for the model to load) and kept.
    CXSimpleArray<SCollisionTriangle>* GetShapeData() override;
    // Builds the shape's own tree at the owner's scale.
    bool BuildTree() override;
    COBBTreeHandle* GetTree() override { return &tree; }
    // The farthest corner from the origin.
    void CalcBoundingSphereRadius() override;
    // Grows the box from its current value (the zero box at first) to hold every corner.
    void CalcBoundingBox() override;

private:
    D3DXVECTOR3 Bend(const D3DXVECTOR3& corner) const;
};
