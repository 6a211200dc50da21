/*
 * Joins two points with a spring and a damper and applies equal and opposite forces to their
 * bodies. Init has to come first: it stores the points in each body's own axes, measures the rest
 * length and enables the link. Each Run turns the points back into world space, works out the
 * spring force and the damping force along the line between them, and applies each to both ends. A
 * null body stands for the world, so its point stays fixed.
 */
#include "physics/SpringAndDamper.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/math/VectorOps.h"
#include "physics/StaticPhysObject.h"

namespace {

// Below this the line between the points has no direction and the relative stretch no
// measure.
constexpr float kMinLength = 1e-4f;

D3DXVECTOR3 ToWorld(IPhysObject* body, const D3DXVECTOR3& p) {
    if (!body) return p;
    D3DXVECTOR3 out;
    Vec3TransformCoord(out, p, static_cast<CStaticPhysObject*>(body)->transform.matrix);
    return out;
}

D3DXVECTOR3 ToLocal(IPhysObject* body, const D3DXVECTOR3& p) {
    if (!body) return p;
    const D3DXMATRIX& m = static_cast<CStaticPhysObject*>(body)->transform.matrix;
    const D3DXVECTOR3 d = p - static_cast<CStaticPhysObject*>(body)->transform.position;
    // Dotting with the matrix rows undoes the rotation only while those rows are perpendicular and
    // of unit length, so the body matrix must carry no scale.
    return D3DXVECTOR3(d.x * m._11 + d.y * m._12 + d.z * m._13, d.x * m._21 + d.y * m._22 + d.z * m._23,
                       d.x * m._31 + d.y * m._32 + d.z * m._33);
}

// Decides only who receives a force. A body that fails this still supplies its point velocity to
// the damper.
bool TakesForce(IPhysObject* body) {
    return body && body->IsMovable() && !body->IsDeActivated() && body->IsEnabled();
}

D3DXVECTOR3 Arm(IPhysObject* body, const D3DXVECTOR3& world) {
    return world - static_cast<CStaticPhysObject*>(body)->transform.position;
}

}  // namespace

IInterface* CreateSpringAndDamper() { return new CSpringAndDamper; }

void CSpringAndDamper::Init(IPhysObject* a, const D3DXVECTOR3& pa, IPhysObject* b, const D3DXVECTOR3& pb, float k,
                            float c, bool push, bool local) {
    bodyA = a;
    bodyB = b;
    pointA = local ? pa : ToLocal(a, pa);
    pointB = local ? pb : ToLocal(b, pb);
    stiffness = k;
    damping = c;
    pushes = push;
    enabled = true;
    D3DXVECTOR3 wa, wb;
    // The distance at this moment becomes the rest length. It is measured last because the point
    // getters read the bodies and local points stored above.
    restLength = Vec3Length(*GetWorldPointA(wa) - *GetWorldPointB(wb));
}

D3DXVECTOR3* CSpringAndDamper::GetWorldPointA(D3DXVECTOR3& out) {
    out = ToWorld(bodyA, pointA);
    return &out;
}

D3DXVECTOR3* CSpringAndDamper::GetWorldPointB(D3DXVECTOR3& out) {
    out = ToWorld(bodyB, pointB);
    return &out;
}

void CSpringAndDamper::Run(float, IPhysEngine*) {
    XTRY
    if (!enabled) return;
    D3DXVECTOR3 a, b;
    GetWorldPointA(a);
    GetWorldPointB(b);
    const float length = Vec3Length(a - b);
    // Coinciding points leave no line to act along; a zero rest length no stretch to measure.
    if (length < kMinLength) return;
    const D3DXVECTOR3 u = (a - b) / length;
    // Without `pushes`, a link at or under its rest length is slack, and both the spring and the
    // damper are off.
    const bool acts = length > restLength || pushes;
    if (acts && length != restLength && restLength >= kMinLength) {
        // The stretch is relative to the rest length: rest 2, length 3 and stiffness 10 give -5
        // along u. As u points from B to A, this draws A towards B.
        const D3DXVECTOR3 f = u * ((restLength - length) * stiffness / restLength);
        if (TakesForce(bodyA)) bodyA->AddForcePos(f, Arm(bodyA, a), FORCE_MODE_FORCE);
        if (TakesForce(bodyB)) bodyB->AddForcePos(-f, Arm(bodyB, b), FORCE_MODE_FORCE);
    }
    const D3DXVECTOR3 va = bodyA ? bodyA->GetPointVelocity(Arm(bodyA, a)) : D3DXVECTOR3(0, 0, 0);
    const D3DXVECTOR3 vb = bodyB ? bodyB->GetPointVelocity(Arm(bodyB, b)) : D3DXVECTOR3(0, 0, 0);
    // Positive when the points are separating. With damping 2 and a speed of 3, A gets -6 along u,
    // which slows the separation.
    const float w = Vec3Dot(va - vb, u);
    if (w != 0.0f && acts) {
        const D3DXVECTOR3 fd = u * (-damping * w);
        if (TakesForce(bodyA)) bodyA->AddForcePos(fd, Arm(bodyA, a), FORCE_MODE_FORCE);
        if (TakesForce(bodyB)) bodyB->AddForcePos(-fd, Arm(bodyB, b), FORCE_MODE_FORCE);
    }
    XCATCH("CSpringAndDamper::Run")
}
