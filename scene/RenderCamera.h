#pragma once
// CRenderCamera: the view block of the race. A transform whose matrix is the view matrix,
// with the camera axes, the projection and the matrices derived from them that culling,
// billboards and beams read. One global instance (g_RenderCamera) carries the race camera;
// objects use the direction operation on their own transforms too.
#include "engine/math/Transform.h"
#include "platform/d3dx8/D3DXMath.h"

class CRenderCamera : public CTransform {
public:
    // forward, up and right (inherited) are the third, second and first columns of the
    // rotation part of the view matrix.
    D3DXMATRIX matInvViewProj;   // only the 3x3 part: adjugate of the view x projection 3x3
    D3DXMATRIX matInvView;       // only the 3x3 part: adjugate of the view 3x3
    D3DXMATRIX matProjection;
    D3DXMATRIX matViewProj;
    float fNear;
    float fFar;
    float fProjDetInv;           // 1 / determinant of the projection's 3x3 part

    // Looking along +y with +z up, at the origin; a 54 degree 4:3 projection.
    CRenderCamera();

    // position = p; the translation row maps p to the origin: element j is -(p . column j).
    void SetPosition(const D3DXVECTOR3& p) override;
    // forward = direction (as given); right and up from the z axis; then UpdateMatrix.
    void SetDirection(const D3DXVECTOR3& direction);
    // Identity with right, up and forward as the first three columns and the position as the
    // translation row (a camera's SetPosition then replaces it with the view translation).
    void UpdateMatrix();
    // The three rotation columns of the matrix into right, up and forward.
    void UpdateAxes();
    // With recompute: view x projection, the billboard orientation of the model manager, the
    // two adjugates and the axes. Always: the device view transform.
    void Apply(bool recompute);
    // out = (p, 1) x view x projection, first three columns, no division by w.
    void TransformByViewProj(D3DXVECTOR3& out, const D3DXVECTOR3& p) const;
};

// The direction operation on any transform (same matrix, position and axes as the camera).
void SetTransformDirection(CTransform& record, const D3DXVECTOR3& direction);

// Rotation rows (u x d, u, d) with d = normalize(target - eye), u = up made perpendicular
// to d; the translation row is the target.
void BuildLookAtMatrix(const D3DXVECTOR3& eye, D3DXMATRIX& out, const D3DXVECTOR3& up, const D3DXVECTOR3& target);

// The adjugate (transposed cofactors) of the source's 3x3 part into the destination's 3x3
// part; the rest of the destination stays. For a rotation it is the inverse. Answers source.
const D3DXMATRIX& Matrix3Adjoint(const D3DXMATRIX& source, D3DXMATRIX& destination);

// The race's view state.
extern CRenderCamera g_RenderCamera;
