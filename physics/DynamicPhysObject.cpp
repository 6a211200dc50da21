/*
 * Keeps the mass properties and motion state of a body consistent, and turns pushes into
 * accumulated forces or immediate velocity changes. The body-space tensor and centre of mass are
 * the source data; CalcLocalInvInertia and CalcGlobalInertia derive the inverse and the
 * world-space values from them and the pose, so a change to inertia, massCenter or the rotation
 * must be followed by the matching call. Angular velocity and angular momentum describe the same
 * spin, and the methods that change one write the other through worldInertia or its inverse.
 */
#include "physics/DynamicPhysObject.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/IShape.h"
#include "physics/MatrixRoutines.h"
#include "physics/RotationMaths.h"

namespace {

// The 3x3 block of m with a zero translation and last column (0, 0, 0, 1).
D3DXMATRIX RotationBlock(const D3DXMATRIX& m) {
    D3DXMATRIX r = m;
    SetMatrixPos(r, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    return r;
}

// The inverse of a tensor's 3x3 block; a singular tensor (a point shape alone) has no
// rotation response: a zero inverse instead of the NaN the division would give.
void InvertInertia(D3DXMATRIX& out, const D3DXMATRIX& tensor) {
    InvertMatrix3x3(out, tensor);
    bool finite = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) finite = finite && std::isfinite(out.m[i][j]);
    if (finite) return;
    // With a zero inverse, angularVelocity = worldInvInertia L comes out zero, so an angular
    // impulse cannot spin such a body.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = 0.0f;
}

}  // namespace

// D3DXMATRIX does not initialise itself, so the four tensors get defined values before the derived
// ones are computed. A new body has unit inertia to go with its mass of 1.
CDynamicPhysObject::CDynamicPhysObject() {
    movable = true;
    MakeIdentityMatrix(inertia);
    MakeIdentityMatrix(invInertia);
    MakeIdentityMatrix(worldInertia);
    MakeIdentityMatrix(worldInvInertia);
    CalcLocalInvInertia();
    CalcGlobalInertia();
}

// The base call comes first because CalcGlobalInertia reads the pose and must see the new
// rotation.
void CDynamicPhysObject::SetTransform(const CTransform& game) {
    CStaticPhysObject::SetTransform(game);
    CalcGlobalInertia();
}

// Refreshes worldMassCenter; the body-space tensor keeps its values.
void CDynamicPhysObject::SetMassCenter(const D3DXVECTOR3& centre) {
    massCenter = centre;
    CalcGlobalInertia();
}

void CDynamicPhysObject::SetGravityScale(float s) {
    if (std::isfinite(s)) gravityScale = s;
}

// Zero and negative masses are refused because impulses divide by mass. The tensor is not rescaled
// along with it.
void CDynamicPhysObject::SetMass(float m) {
    if (m > 0.0f && std::isfinite(m)) mass = m;
}

void CDynamicPhysObject::SetInertia(const D3DXVECTOR3& s, float m) {
    XTRY
    if (!Vec3IsFinite(s) || !std::isfinite(m)) return;
    mass = m;
    D3DXMATRIX tensor;
    MakeScalingMatrix(tensor, 0.0f);
    // For s = (1, 2, 3) and m = 5, k is 1 and the diagonal becomes 13, 10, 5.
    const float k = m / 5.0f;
    tensor._11 = k * (s.y * s.y + s.z * s.z);
    tensor._22 = k * (s.x * s.x + s.z * s.z);
    tensor._33 = k * (s.x * s.x + s.y * s.y);
    // Only the 3x3 block of the tensor counts; the rest stays as it was.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inertia.m[i][j] = tensor.m[i][j];
    CalcLocalInvInertia();
    CalcGlobalInertia();
    XCATCH("CDynamicPhysObject::SetInertia")
}

void CDynamicPhysObject::SetInertiaTensor(const D3DXMATRIX& tensor) {
    // Copies all sixteen elements, unlike SetInertia; RotationBlock drops the outer ones before
    // the world tensor is computed.
    inertia = tensor;
    CalcLocalInvInertia();
    CalcGlobalInertia();
}

void CDynamicPhysObject::CalcLocalInvInertia() { InvertInertia(invInertia, inertia); }

// Turns the tensor from body axes to world axes as R I R^T. The inverse is computed from the
// finished world tensor, not by turning invInertia, so it goes through the same fallback for
// singular tensors.
void CDynamicPhysObject::CalcGlobalInertia() {
    const D3DXMATRIX r = RotationBlock(pose.matrix);
    D3DXMATRIX rt;
    MatrixTranspose(rt, r);
    worldMassCenter = TransformVector(r, massCenter);
    D3DXMATRIX tmp;
    MatrixMultiply(tmp, r, RotationBlock(inertia));
    MatrixMultiply(worldInertia, tmp, rt);
    InvertInertia(worldInvInertia, worldInertia);
}

// Works in two passes: the first finds the summed mass and the mass-weighted centre, the second
// sums the shape tensors about that centre, which therefore has to be known beforehand.
void CDynamicPhysObject::CalcInertiaFromShapes(float totalMass, float density) {
    XTRY
    float sumMass = 0.0f;
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    const int count = shapes.GetCount();
    for (IShape* shape : shapes) {
        // With a total mass given, density 1 only fixes the proportions between shapes; the factor
        // k below sets the real size.
        if (totalMass > 0.0f) shape->SetDensity(1.0f);
        else if (density > 0.0f) shape->SetDensity(density);
        D3DXMATRIX unused;
        shape->CalcInertia(unused);  // completes the shape's mass
        const float m = shape->GetMass();
        D3DXMATRIX placement;
        shape->GetMatrix(placement);
        D3DXVECTOR3 c;
        shape->GetCenter(c);
        Vec3TransformCoord(c, c, placement);
        sumMass += m;
        sum += c * m;
    }
    // Shapes without mass (a mesh whose model has not loaded, a landscape) would make the
    // centre 0/0: the body keeps what it had.
    if (!(sumMass > 0.0f) || !std::isfinite(sumMass)) {
        g_Log.Error("CDynamicPhysObject::CalcInertiaFromShapes shapes without mass (%d shapes)", count);
        return;
    }
    // Masses 1 and 3 at x = 0 and x = 4 give a centre at 12 / 4 = 3. A fixed centre is kept
    // instead, and the tensor is then taken about that point.
    if (!massCenterFixed) massCenter = sum / sumMass;

    D3DXMATRIX total;
    MakeScalingMatrix(total, 0.0f);
    for (IShape* shape : shapes) {
        D3DXMATRIX local;
        shape->CalcInertia(local);
        const float m = shape->GetMass();
        D3DXMATRIX placement;
        shape->GetMatrix(placement);
        const D3DXMATRIX q = RotationBlock(placement);
        D3DXMATRIX qt;
        MatrixTranspose(qt, q);
        D3DXMATRIX turned;
        // Placements act on row vectors, so the tensor turns as Q^T I Q, the reverse of the order
        // in CalcGlobalInertia.
        MatrixMultiply(turned, qt, RotationBlock(local));
        MatrixMultiply(turned, turned, q);
        // Parallel-axis term m (|d|^2 E - d d^T) for the offset d from the centre of mass.
        D3DXVECTOR3 c;
        shape->GetCenter(c);
        Vec3TransformCoord(c, c, placement);
        const D3DXVECTOR3 d = c - massCenter;
        const D3DXMATRIX dd = OuterProduct(d, d);
        const float d2 = Vec3LengthSq(d);
        // For m = 2 and d = (3, 0, 0), d2 is 9 and the diagonal gains 0, 18, 18: an offset along x
        // adds nothing about x.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) total.m[i][j] += turned.m[i][j] + m * ((i == j ? d2 : 0.0f) - dd.m[i][j]);
    }
    float bodyMass = sumMass;
    if (totalMass > 0.0f) {
        // The tensor is linear in mass, so one factor corrects it: a sum of 4 brought to 10
        // multiplies it by 2.5. The centre does not depend on this factor.
        const float k = totalMass / sumMass;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) total.m[i][j] *= k;
        bodyMass = totalMass;
    }
    mass = bodyMass;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inertia.m[i][j] = total.m[i][j];
    CalcLocalInvInertia();
    CalcGlobalInertia();
    XCATCH("CDynamicPhysObject::CalcInertiaFromShapes")
}

void CDynamicPhysObject::SetVelocity(const D3DXVECTOR3& v) {
    if (Vec3IsFinite(v)) velocity = v;
}

// L is recomputed from the new spin; otherwise a later angular impulse, which starts from L, would
// bring back the old one. The body is not woken here.
void CDynamicPhysObject::SetAngularVelocity(const D3DXVECTOR3& w) {
    if (!Vec3IsFinite(w)) return;
    angularVelocity = w;
    angularMomentum = TransformVector(worldInertia, w);
}

// velocity is that of the centre of mass, so the linear and spinning parts add without a cross
// term.
float CDynamicPhysObject::GetKineticEnergy() {
    return 0.5f * (mass * Vec3LengthSq(velocity) + Vec3Dot(angularVelocity, TransformVector(worldInertia, angularVelocity)));
}

// Zero is accepted and means no damping; a negative or non-finite value leaves the old one in
// place.
void CDynamicPhysObject::SetLinearDamping(float d) {
    if (d >= 0.0f && std::isfinite(d)) linearDamping = d;
}

void CDynamicPhysObject::SetAngularDamping(float d) {
    if (d >= 0.0f && std::isfinite(d)) angularDamping = d;
}

// For w = (0, 0, 2) and a point 1 along x from the centre of mass, the spin part is (0, 2, 0).
D3DXVECTOR3 CDynamicPhysObject::GetPointVelocity(const D3DXVECTOR3& r) {
    D3DXVECTOR3 spin;
    Vec3Cross(angularVelocity, r - worldMassCenter, spin);
    return velocity + spin;
}

// The first two modes add to the accumulator, the other two change velocity at once. With mass 2
// and v = (4, 0, 0), force grows by 4 or 8 along x, or velocity by 2 or 4.
void CDynamicPhysObject::AddForce(const D3DXVECTOR3& v, int mode) {
    XTRY
    if (!Vec3IsFinite(v) || disabled) return;
    switch (mode) {
    case FORCE_MODE_FORCE: force += v; break;
    case FORCE_MODE_ACCELERATION: force += v * mass; break;
    case FORCE_MODE_IMPULSE: velocity += v / mass; break;
    case FORCE_MODE_VELOCITY_CHANGE: velocity += v; break;
    default: break;
    }
    // An unknown mode changes nothing yet still wakes the body.
    Activate();
    XCATCH("CDynamicPhysObject::AddForce")
}

void CDynamicPhysObject::AddTorque(const D3DXVECTOR3& v, int mode) {
    XTRY
    if (!Vec3IsFinite(v) || disabled) return;
    switch (mode) {
    case FORCE_MODE_FORCE: torque += v; break;
    case FORCE_MODE_ACCELERATION: torque += TransformVector(worldInertia, v); break;
    case FORCE_MODE_IMPULSE:
        // An impulse changes L and the spin follows from it; a velocity change goes the other way,
        // from spin to L.
        angularMomentum += v;
        angularVelocity = TransformVector(worldInvInertia, angularMomentum);
        break;
    case FORCE_MODE_VELOCITY_CHANGE:
        angularVelocity += v;
        angularMomentum = TransformVector(worldInertia, angularVelocity);
        break;
    default: break;
    }
    Activate();
    XCATCH("CDynamicPhysObject::AddTorque")
}

void CDynamicPhysObject::AddForcePos(const D3DXVECTOR3& v, const D3DXVECTOR3& r, int mode) {
    XTRY
    if (!Vec3IsFinite(v) || !Vec3IsFinite(r) || disabled) return;
    D3DXVECTOR3 turn;
    // An arm of (1, 0, 0) and v = (0, 3, 0) give turn = (0, 0, 3). The mode decides what turn
    // stands for: torque, angular acceleration, angular impulse or change of spin.
    Vec3Cross(r - worldMassCenter, v, turn);  // lever arm from the centre of mass
    switch (mode) {
    case FORCE_MODE_FORCE:
        force += v;
        torque += turn;
        break;
    case FORCE_MODE_ACCELERATION:
        force += v * mass;
        torque += TransformVector(worldInertia, turn);
        break;
    case FORCE_MODE_IMPULSE:
        velocity += v / mass;
        angularMomentum += turn;
        angularVelocity = TransformVector(worldInvInertia, angularMomentum);
        break;
    case FORCE_MODE_VELOCITY_CHANGE:
        velocity += v;
        angularVelocity += turn;
        angularMomentum = TransformVector(worldInertia, angularVelocity);
        break;
    default: break;
    }
    Activate();
    XCATCH("CDynamicPhysObject::AddForcePos")
}

IInterface* CreateDynamicPhysObject() { return new CDynamicPhysObject; }
