/*
 * Keeps a body's placement, its on/off state and the shapes it owns, and answers ray queries
 * against them. The placement is held twice, in `transform` and in `pose`, whose 3x3 blocks are
 * transposes of each other; the setters for a whole placement write the first, derive the second
 * and then report the move. Adding a shape with extent refreshes the body radius, which the ray
 * query uses to reject misses early. Velocities count only while the body is kinematic.
 */
#include "physics/StaticPhysObject.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "graphics/PhysShapeModel.h"
#include "physics/BoxShape.h"
#include "physics/CapsuleShape.h"
#include "physics/CollisionRoutines.h"
#include "physics/MapShape.h"
#include "physics/MeshShape.h"
#include "physics/PointShape.h"
#include "physics/SegmentTests.h"
#include "physics/SphereShape.h"
#include "physics/SplineShape.h"

namespace {

// Game form G to the body's shape form: S G^T, S negating the first row and exchanging
// the second and third. Only the 3x3 block; the caller sets the rest.
void GameToBodyAxes(const D3DXMATRIX& g, D3DXMATRIX& b) {
    // An identity g gives the rows (-1, 0, 0), (0, 0, 1) and (0, 1, 0). The two arguments must be
    // different matrices, since b is written while g is still being read.
    for (int j = 0; j < 3; ++j) {
        b.m[0][j] = -g.m[j][0];
        b.m[1][j] = g.m[j][2];
        b.m[2][j] = g.m[j][1];
    }
}

// The inverse: G = (S B)^T.
void BodyToGameAxes(const D3DXMATRIX& b, D3DXMATRIX& g) {
    for (int i = 0; i < 3; ++i) {
        g.m[i][0] = -b.m[0][i];
        g.m[i][1] = b.m[2][i];
        g.m[i][2] = b.m[1][i];
    }
}

// The 3x3 block of dst = transpose of src's, translation and position from p, last column
// (0, 0, 0, 1).
void SetTransposedBlock(CTransform& dst, const D3DXMATRIX& src, const D3DXVECTOR3& p) {
    // Source and destination must be different matrices: an in-place run would read elements it
    // had already overwritten.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dst.matrix.m[i][j] = src.m[j][i];
    SetMatrixPos(dst.matrix, p);
    dst.position = p;
}

// The scale of a placement block (length of its first row); false for a zero or non-finite
// one, which would divide the block by zero.
bool PlacementScale(const D3DXMATRIX& m, const char* operation, float& s) {
    // Only the first row is measured, so the placement is taken to be scaled equally along all
    // axes.
    s = Vec3Length(*GetMatrixRow(m, 0));
    // A NaN scale fails the first comparison, and a non-finite position is refused along with a
    // bad scale.
    if (s > 1e-12f && std::isfinite(s) && Vec3IsFinite(*GetMatrixPos(m))) return true;
    g_Log.Error("%s: placement with a zero or invalid scale refused", operation);
    return false;
}

}  // namespace

IInterface* CreateStaticPhysObject() { return new CStaticPhysObject; }

CStaticPhysObject::CStaticPhysObject() : shapes(1, 5) {
    MakeIdentityMatrix(pose.matrix);
    MakeIdentityMatrix(transform.matrix);
    // Copied after the pose has become the identity, so the target and the start pose begin as
    // valid placements too.
    target = pose;
    startPose = pose;
}

// The body owns its shapes, so they are deleted with it.
CStaticPhysObject::~CStaticPhysObject() { ClearShapes(); }

// ---- state ----

void CStaticPhysObject::TurnOnOff(bool on) {
    // With a host, the notice goes to the host alone; the event sink is told directly only when
    // there is no host.
    if (m_pHost) {
        m_pHost->TurnOnOff(on, this);
        return;
    }
    if (!eventSink) return;
    if (on) eventSink->OnActivate(this);
    else eventSink->OnDeActivate(this);
}

void CStaticPhysObject::Enable() {
    XTRY
    if (!disabled) return;
    // The flag changes before the notice goes out, so a listener that queries the body sees its
    // new state.
    disabled = false;
    // A body counts as on only when it is neither disabled nor deactivated. Enabling one that is
    // still deactivated therefore sends no notice; Activate will send it.
    if (!deactivated) TurnOnOff(true);
    XCATCH("CStaticPhysObject::Enable")
}

void CStaticPhysObject::Disable() {
    if (disabled) return;
    disabled = true;
    if (!deactivated) TurnOnOff(false);
}

// Repeated calls do nothing, and a body already disabled goes down without a second notice. The
// start pose is left alone.
void CStaticPhysObject::DeActivateKeepPose() {
    if (deactivated) return;
    deactivated = true;
    if (!disabled) TurnOnOff(false);
}

void CStaticPhysObject::DeActivate() {
    DeActivateKeepPose();
    // Runs even when the body was already deactivated, so each call makes the current pose the new
    // start pose.
    startPose = pose;
}

void CStaticPhysObject::Activate() {
    if (!deactivated) return;
    deactivated = false;
    if (!disabled) TurnOnOff(true);
}

// ---- placement ----

void CStaticPhysObject::UpdateTransform() { SetTransposedBlock(transform, pose.matrix, pose.position); }

// Transposing twice gives back the original, so the same helper serves both directions.
void CStaticPhysObject::UpdatePose() { SetTransposedBlock(pose, transform.matrix, transform.position); }

void CStaticPhysObject::MoveObject(const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos) {
    // A hosted body leaves the move to its host, which gets both the old and the new position.
    // Without a host the position is written straight into both placements.
    if (m_pHost) {
        m_pHost->MoveObject(oldPos, newPos, this);
        return;
    }
    pose.SetPosition(newPos);
    transform.SetPosition(newPos);
}

void CStaticPhysObject::SetTransform(const CTransform& game) {
    // Saved before the placement is overwritten, because MoveObject needs the position the body is
    // leaving.
    const D3DXVECTOR3 oldPos = transform.position;
    const D3DXVECTOR3 newPos = *GetMatrixPos(game.matrix);
    GameToBodyAxes(game.matrix, transform.matrix);
    SetMatrixPos(transform.matrix, newPos);
    transform.position = newPos;
    // Must follow the writes to `transform`, from which the pose is derived.
    UpdatePose();
    MoveObject(oldPos, newPos);
}

CTransform CStaticPhysObject::GetTransform() {
    CTransform game;
    // The block returned is the body's own unscaled one; the scale has to be asked for separately.
    BodyToGameAxes(transform.matrix, game.matrix);
    SetMatrixPos(game.matrix, transform.position);
    game.position = transform.position;
    return game;
}

// Splits a scaled placement, given in the body's own axes, into a scale and an unscaled matrix. A
// refused placement leaves the body as it was.
void CStaticPhysObject::SetScaledTransform(const CTransform& scaled) {
    float newScale;
    if (!PlacementScale(scaled.matrix, "CStaticPhysObject::SetScaledTransform", newScale)) return;
    const D3DXVECTOR3 oldPos = transform.position;
    const D3DXVECTOR3 newPos = *GetMatrixPos(scaled.matrix);
    scale = newScale;
    transform.matrix = scaled.matrix;
    // A first row of length 2 gives scale 2 and axes multiplied by 0.5. The position is written
    // again afterwards so that it keeps its full value.
    MatrixScaleAxes(transform.matrix, 1.0f / scale);
    SetMatrixPos(transform.matrix, newPos);
    transform.position = newPos;
    UpdatePose();
    // Unlike SetTransform, this also makes the new placement the start pose.
    startPose = pose;
    MoveObject(oldPos, newPos);
}

void CStaticPhysObject::SetScale(float s) {
    // Zero, negative and non-finite values are ignored and the old scale stays. Only the number is
    // stored here; trees already built are not rebuilt.
    if (s > 0.0f && std::isfinite(s)) scale = s;
}

void CStaticPhysObject::SetKinematic(bool on) {
    // A movable body ignores the request, so this cannot make it kinematic.
    if (!movable) kinematic = on;
}

void CStaticPhysObject::MoveTo(const D3DXMATRIX& m, float time) {
    float s;
    if (!PlacementScale(m, "CStaticPhysObject::MoveTo", s)) return;
    // The scale is only taken out of the axes, not stored: a move target never changes the body's
    // own scale. The block is then transposed, since the target is kept in the pose's form.
    D3DXMATRIX unscaled = m;
    MatrixScaleAxes(unscaled, 1.0f / s);
    SetTransposedBlock(target, unscaled, *GetMatrixPos(m));
    targetTime = time;
}

void CStaticPhysObject::MoveToPosition(const D3DXVECTOR3& position, float time) {
    // Starting from the current pose keeps the orientation, so only the position differs.
    target = pose;
    target.SetPosition(position);
    targetTime = time;
}

void CStaticPhysObject::SetTarget(const D3DXMATRIX& m, float time) {
    target.SetMatrix(m, true);
    targetTime = time;
}

// ---- shapes ----

IShape* CStaticPhysObject::AddShape(int type) {
    XTRY
    CBaseShape* shape;
    switch (type) {
    case SHAPE_POINT: shape = new CPointShape; break;
    case SHAPE_MESH: shape = new CMeshShape; break;
    case SHAPE_CAPSULE: shape = new CCapsuleShape; break;
    case SHAPE_BOX: shape = new CBoxShape; break;
    case SHAPE_MAP: shape = new CMapShape; break;
    case SHAPE_SPLINE: shape = new CSplineShape; break;
    // Any code without a case of its own ends up here, SHAPE_SPHERE included, which AddSphereShape
    // relies on.
    default: shape = new CSphereShape; break;
    }
    // The owner is set before the shape is handed out, because building a spline's tree fails
    // without one.
    shape->SetOwner(this);
    shapes.Add(shape);
    return shape;
    XCATCH("CStaticPhysObject::AddShape")
}

IShape* CStaticPhysObject::AddPointShape(const D3DXVECTOR3& position) {
    XTRY
    auto* shape = static_cast<CPointShape*>(AddShape(SHAPE_POINT));
    *GetMatrixPos(shape->matrix) = position;
    // Has to follow the placement, since the body radius depends on where each shape sits.
    CalcRadius();
    return shape;
    XCATCH("CStaticPhysObject::AddPointShape")
}

IShape* CStaticPhysObject::AddSphereShape(float r, const D3DXVECTOR3& centre) {
    XTRY
    auto* shape = static_cast<CSphereShape*>(AddShape(SHAPE_SPHERE));
    shape->radius = r;
    *GetMatrixPos(shape->matrix) = centre;
    CalcRadius();
    return shape;
    XCATCH("CStaticPhysObject::AddSphereShape")
}

IShape* CStaticPhysObject::AddCapsuleShape(float r, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) {
    XTRY
    auto* shape = static_cast<CCapsuleShape*>(AddShape(SHAPE_CAPSULE));
    shape->capRadius = r;
    shape->p0 = p0;
    shape->p1 = p1;
    // The end points already place the capsule in the body, so the matrix adds no offset.
    MakeIdentityMatrix(shape->matrix);
    CalcRadius();
    return shape;
    XCATCH("CStaticPhysObject::AddCapsuleShape")
}

IShape* CStaticPhysObject::AddBoxShape(const D3DXVECTOR3& size, const D3DXMATRIX& m) {
    XTRY
    auto* shape = static_cast<CBoxShape*>(AddShape(SHAPE_BOX));
    shape->box.size = size;
    // The placement is kept both in the box and in the shape, and the two copies must agree.
    shape->box.localMatrix = m;
    shape->matrix = m;
    CalcRadius();
    return shape;
    XCATCH("CStaticPhysObject::AddBoxShape")
}

IShape* CStaticPhysObject::AddMeshShape(const SNameID& model) {
    XTRY
    auto* shape = static_cast<CMeshShape*>(AddShape(SHAPE_MESH));
    shape->model = model;
    // The model name has to be set before the build, and the body radius is recalculated after it.
    shape->BuildTree();
    CalcRadius();
    return shape;
    XCATCH("CStaticPhysObject::AddMeshShape")
}

IShape* CStaticPhysObject::AddSplineShape(const SNameID& model, const D3DXMATRIX& key0, const D3DXMATRIX& key1,
                                          const D3DXMATRIX& key2, const D3DXMATRIX& key3, float height,
                                          float tStart, float tEnd) {
    XTRY
    auto* shape = static_cast<CSplineShape*>(AddShape(SHAPE_SPLINE));
    shape->model = model;
    shape->key[0] = key0;
    shape->key[1] = key1;
    shape->key[2] = key2;
    shape->key[3] = key3;
    shape->height = height;
    shape->tStart = tStart;
    shape->tEnd = tEnd;
    // This is the call that bends the triangles, so every key and the curve range must be in place
    // by now.
    shape->BuildTree();
    CalcRadius();
    return shape;
    XCATCH("CStaticPhysObject::AddSplineShape")
}

IShape* CStaticPhysObject::AddMapShape() {
    XTRY
    IShape* shape = AddShape(SHAPE_MAP);
    SShapeMaterial ground;
    ground.Bounce = 0.1f;
    ground.Friction = 0.1f;
    ground.StaticFriction = 1.0f;
    ground.CombineMode = 3;
    shape->SetMaterial(ground);
    // Unlike the other adders, this one leaves the body radius as it was.
    return shape;
    XCATCH("CStaticPhysObject::AddMapShape")
}

void CStaticPhysObject::AddShapeModel(IPhysShapeModel* model) {
    XTRY
    if (!model) return;
    for (int i = 0; i < model->GetShapeCount(); ++i) {
        const SPhysShape& rec = *model->GetShape(i);
        switch (rec.type) {
        case 1:
            // A sphere below unit radius is no shape: it marks the centre of mass.
            if (rec.value < 1.0f) {
                massCenterFixed = true;
                massCenter = rec.a;
            } else {
                AddSphereShape(rec.value, rec.a);
            }
            break;
        case 3: AddCapsuleShape(rec.value, rec.a, rec.b); break;
        // The record holds half extents; a box shape takes full edge lengths, so that the
        // shape covers the model's box.
        case 4: AddBoxShape(rec.halfSize * 2.0f, rec.matrix); break;
        default: break;
        }
    }
    XCATCH("CStaticPhysObject::AddShapeModel")
}

bool CStaticPhysObject::DeleteShape(IShape* shape) {
    XTRY
    const int index = IndexOf(shapes, shape);
    // A shape that is not in this body's list is neither removed nor deleted.
    if (index < 0) return false;
    shapes.RemoveAt(index);
    delete shape;
    // The radius may shrink once the shape is gone, so it is measured again from those that
    // remain.
    CalcRadius();
    return true;
    XCATCH("CStaticPhysObject::DeleteShape")
}

void CStaticPhysObject::ClearShapes() {
    XTRY
    for (IShape* shape : shapes) delete shape;
    while (shapes.GetCount() > 0) shapes.RemoveAt(shapes.GetCount() - 1);
    radius = 0.0f;
    XCATCH("CStaticPhysObject::ClearShapes")
}

// Finds a sphere about the body's origin that holds the bounding spheres of all its shapes.
void CStaticPhysObject::CalcRadius() {
    XTRY
    float largest = 0.0f;
    for (IShape* shape : shapes) {
        D3DXMATRIX m;
        shape->GetMatrix(m);
        D3DXVECTOR3 centre;
        float r;
        shape->GetBoundingSphere(centre, r);
        // A shape placed 3 from the origin with bounding radius 2 reaches 5. The largest reach
        // wins, and a body without shapes gets 0.
        const float reach = Vec3Length(*GetMatrixPos(m)) + r;
        if (reach > largest) largest = reach;
    }
    radius = largest;
    XCATCH("CStaticPhysObject::CalcRadius")
}

// Tests the sphere round the whole body first, then each shape's bounding sphere, and only then
// the mesh itself. The hit nearest the start is kept.
bool CStaticPhysObject::RayIntersection(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length,
                                        D3DXVECTOR3* hit) {
    XTRY
    const D3DXVECTOR3 end = start + dir * length;
    // Starting from the ray's end lets any hit before it win the comparison below, and it is also
    // the point reported on a miss.
    D3DXVECTOR3 best = end;
    bool found = false;
    D3DXVECTOR3 nearest;
    if (!ClosestPointOnSegment(start, end, pose.position, GetRadius(), 0.0f, nearest)) {
        if (hit) *hit = best;
        return false;
    }
    for (IShape* shape : shapes) {
        D3DXMATRIX m;
        shape->GetMatrix(m);
        D3DXVECTOR3 centre, unused;
        Vec3TransformCoord(centre, *GetMatrixPos(m), transform.matrix);
        float r;
        shape->GetBoundingSphere(unused, r);
        D3DXVECTOR3 candidate;
        // For a sphere this candidate is already the answer; for a mesh it is replaced by the mesh
        // ray's hit.
        if (!ClosestPointOnSegment(start, end, centre, r, 0.0f, candidate)) continue;
        // Spheres give the segment's point nearest their centre, meshes (and bent meshes) the
        // mesh ray's hit; boxes, capsules and points are not hit by a body's own ray.
        if (shape->GetType() == SHAPE_MESH) {
            D3DXVECTOR3 normal;
            if (!MeshRayIntersection(shape, start, end, normal, candidate)) continue;
        } else if (shape->GetType() != SHAPE_SPHERE) {
            continue;
        }
        // Compares progress along the ray, so the shapes may come in any order. The direction need
        // not have unit length, as both sides scale alike.
        if (Vec3Dot(candidate - start, dir) < Vec3Dot(best - start, dir)) best = candidate;
        found = true;
    }
    if (hit) *hit = best;
    return found;
    XCATCH("CStaticPhysObject::RayIntersection")
}

// ---- velocities ----

D3DXVECTOR3 CStaticPhysObject::GetVelocity() { return kinematic ? velocity : D3DXVECTOR3(0.0f, 0.0f, 0.0f); }

D3DXVECTOR3 CStaticPhysObject::GetAngularVelocity() {
    return kinematic ? angularVelocity : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// A kinematic body moves by these without any repair step: a non-finite one would put a
// NaN position into the grid.
void CStaticPhysObject::SetVelocity(const D3DXVECTOR3& v) {
    // A refused value leaves the last valid velocity in force.
    if (Vec3IsFinite(v)) velocity = v;
}

void CStaticPhysObject::SetAngularVelocity(const D3DXVECTOR3& w) {
    if (Vec3IsFinite(w)) angularVelocity = w;
}

// Takes r as the offset from the body's position in world axes, not as a world point. A spin of
// (0, 0, 2) at r = (1, 0, 0) adds (0, 2, 0) to the body's velocity.
D3DXVECTOR3 CStaticPhysObject::GetPointVelocity(const D3DXVECTOR3& r) {
    if (!kinematic) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 spin;
    Vec3Cross(angularVelocity, r, spin);
    return velocity + spin;
}

D3DXMATRIX CStaticPhysObject::GetInertiaTensor() {
    // The identity serves as tensor and inverse alike, since it is its own inverse and no rotation
    // changes it.
    D3DXMATRIX m;
    MakeIdentityMatrix(m);
    return m;
}
D3DXMATRIX CStaticPhysObject::GetWorldInertia() { return GetInertiaTensor(); }
D3DXMATRIX CStaticPhysObject::GetInvInertia() { return GetInertiaTensor(); }
D3DXMATRIX CStaticPhysObject::GetWorldInvInertia() { return GetInertiaTensor(); }
