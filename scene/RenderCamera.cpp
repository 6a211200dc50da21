/*
 * Holds the view matrix of a camera and derives from it what drawing needs: view x projection, the
 * adjugates and the model manager's billboard matrix. SetDirection writes the rotation and puts
 * the plain position in the translation row, so SetPosition has to follow it to turn that row into
 * a view translation. Apply(true) then refreshes the derived matrices, which until then belong to
 * the earlier camera.
 */
#include "scene/RenderCamera.h"

#include <cstring>

#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "graphics/Graphic.h"

CRenderCamera g_RenderCamera;

namespace {

float Det3(const D3DXMATRIX& m) {
    return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
           m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
           m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

}  // namespace

CRenderCamera::CRenderCamera() : fNear(2.0f), fFar(14000.0f), fProjDetInv(1.0f) {
    MakeIdentityMatrix(matInvViewProj);
    MakeIdentityMatrix(matInvView);
    MakeIdentityMatrix(matViewProj);
    // The projection SetViewFOV(54) gives on a 4:3 screen, so a camera used before the race
    // sets its projection still sees something sensible.
    std::memset(&matProjection, 0, sizeof(matProjection));
    // The factor pi / 360 turns a full angle in degrees into half of it in radians: 27 degrees
    // across gives about 1.963, and 20.25 down (40.5 = 54 x 0.75) about 2.711.
    matProjection._11 = 1.0f / std::tan(54.0f * D3DX_PI / 360.0f);
    matProjection._22 = 1.0f / std::tan(40.5f * D3DX_PI / 360.0f);
    // Depth comes out as 0 at fNear and as w, so 1 after the division, at fFar.
    matProjection._33 = fFar / (fFar - fNear);
    matProjection._34 = 1.0f;
    matProjection._43 = -fNear * matProjection._33;
    fProjDetInv = 1.0f / Det3(matProjection);
    position = D3DXVECTOR3(0, 0, 0);
    SetDirection(D3DXVECTOR3(0, 1, 0));
    SetPosition(position);
    MatrixMultiply(matViewProj, matrix, matProjection);
    Matrix3Adjoint(matViewProj, matInvViewProj);
    Matrix3Adjoint(matrix, matInvView);
}

void CRenderCamera::SetPosition(const D3DXVECTOR3& p) {
    position = p;
    // Minus the dot product with each column. With forward (0, 1, 0) and p (0, 10, 0) the third
    // element is -10, so p itself lands at depth 0.
    for (int j = 0; j < 3; ++j)
        matrix.m[3][j] = -(p.x * matrix.m[0][j] + p.y * matrix.m[1][j] + p.z * matrix.m[2][j]);
}

void SetTransformDirection(CTransform& record, const D3DXVECTOR3& direction) {
    record.forward = direction;
    // Straight up leaves z x forward without a length, so fixed axes stand in. forward is not
    // normalised here: a direction of another length scales the third column.
    if (direction.z == 1.0f) {
        record.up = D3DXVECTOR3(0, 1, 0);
        record.right = D3DXVECTOR3(1, 0, 0);
    } else {
        // z x forward; a direction along -z gives a zero vector, which stays zero.
        Vec3Normalize(D3DXVECTOR3(-direction.y, direction.x, 0.0f), record.right);
        D3DXVECTOR3 up;
        Vec3Cross(direction, record.right, up);
        Vec3Normalize(up, record.up);
    }
    MakeIdentityMatrix(record.matrix);
    const D3DXVECTOR3* axes[3] = {&record.right, &record.up, &record.forward};
    for (int c = 0; c < 3; ++c) {
        record.matrix.m[0][c] = axes[c]->x;
        record.matrix.m[1][c] = axes[c]->y;
        record.matrix.m[2][c] = axes[c]->z;
    }
    record.matrix.m[3][0] = record.position.x;
    record.matrix.m[3][1] = record.position.y;
    record.matrix.m[3][2] = record.position.z;
}

void CRenderCamera::SetDirection(const D3DXVECTOR3& direction) { SetTransformDirection(*this, direction); }

void CRenderCamera::UpdateMatrix() {
    MakeIdentityMatrix(matrix);
    const D3DXVECTOR3* axes[3] = {&right, &up, &forward};
    for (int c = 0; c < 3; ++c) {
        matrix.m[0][c] = axes[c]->x;
        matrix.m[1][c] = axes[c]->y;
        matrix.m[2][c] = axes[c]->z;
    }
    matrix.m[3][0] = position.x;
    matrix.m[3][1] = position.y;
    matrix.m[3][2] = position.z;
}

void CRenderCamera::UpdateAxes() {
    D3DXVECTOR3* axes[3] = {&right, &up, &forward};
    for (int c = 0; c < 3; ++c) *axes[c] = D3DXVECTOR3(matrix.m[0][c], matrix.m[1][c], matrix.m[2][c]);
}

void CRenderCamera::Apply(bool recompute) {
    XTRY
    if (recompute) {
        // Has to come before the adjugate below, which reads matViewProj.
        MatrixMultiply(matViewProj, matrix, matProjection);
        if (g_pModelManager) {
            g_pModelManager->m_matCamera.m[0][0] = 0.0f;
            BuildLookAtMatrix(D3DXVECTOR3(0, 0, 0), g_pModelManager->m_matCamera, D3DXVECTOR3(0, 0, 1), forward);
        }
        Matrix3Adjoint(matViewProj, matInvViewProj);
        Matrix3Adjoint(matrix, matInvView);
        UpdateAxes();
    }
    if (graph.m_lpDevice) graph.m_lpDevice->SetTransform(D3DTS_VIEW, &matrix);
    XCATCH("CRenderCamera::Apply")
}

// matViewProj is refreshed by Apply(true), so a moved camera needs that call first.
void CRenderCamera::TransformByViewProj(D3DXVECTOR3& out, const D3DXVECTOR3& p) const {
    const D3DXMATRIX& m = matViewProj;
    out = D3DXVECTOR3(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                      p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43);
}

void BuildLookAtMatrix(const D3DXVECTOR3& eye, D3DXMATRIX& out, const D3DXVECTOR3& up, const D3DXVECTOR3& target) {
    D3DXVECTOR3 d;
    Vec3Normalize(target - eye, d);
    D3DXVECTOR3 u;
    // Takes the part along d out of up. With d = (0, 0.6, 0.8) and up = z that leaves (0, -0.48,
    // 0.36), normalised (0, -0.8, 0.6). up must not be parallel to d, or nothing is left.
    Vec3Normalize(up - d * Vec3Dot(up, d), u);
    D3DXVECTOR3 r;
    Vec3Cross(u, d, r);
    // The matrix with these columns; its adjugate is its inverse, whose rows are the axes.
    D3DXMATRIX columns;
    MakeIdentityMatrix(columns);
    const D3DXVECTOR3* axes[3] = {&r, &u, &d};
    for (int c = 0; c < 3; ++c) {
        columns.m[0][c] = axes[c]->x;
        columns.m[1][c] = axes[c]->y;
        columns.m[2][c] = axes[c]->z;
    }
    MakeIdentityMatrix(out);
    Matrix3Adjoint(columns, out);
    out.m[3][0] = target.x;
    out.m[3][1] = target.y;
    out.m[3][2] = target.z;
}

// The adjugate is the inverse times the determinant: diagonal 2, 3, 4 gives 12, 8, 6, which is 24
// times 1/2, 1/3, 1/4. For view x projection, with a pure rotation in the view, multiplying by
// fProjDetInv gives the true inverse.
const D3DXMATRIX& Matrix3Adjoint(const D3DXMATRIX& source, D3DXMATRIX& destination) {
    const auto& a = source.m;
    float adj[3][3];
    adj[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    adj[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    adj[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    adj[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    adj[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    adj[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    adj[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    adj[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    adj[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // Copied from adj at the end, so source and destination may be the same matrix.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) destination.m[i][j] = adj[i][j];
    return source;
}
