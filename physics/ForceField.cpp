/*
 * Pushes movable bodies near a field's centre. In each Run a field that is on gets its strength
 * from the time profile, asks the engine for the bodies in reach, lets the kind's GetForceAt give
 * a force at each body's position, scales it and hands it to AddForce. The kinds measure distances
 * along the axes of placement; fieldFrame holds the same pose in another axis order, and either
 * setter rewrites both.
 */
#include "physics/ForceField.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/math/MatrixOps.h"
#include "engine/math/VectorOps.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "physics/StaticPhysObject.h"

IInterface* CreateSphereForce() { return new CSphereForce; }
IInterface* CreateSphereNaprForce() { return new CSphereNaprForce; }
IInterface* CreateCylinderForce() { return new CCylinderForce; }
IInterface* CreateCylinderNaprForce() { return new CCylinderNaprForce; }
IInterface* CreateConeForce() { return new CConeForce; }
IInterface* CreateBoxForce() { return new CBoxForce; }

// d may be a distance, an angle in radians or a time; inner and outer must be in the same unit.
float SForceProfile::At(float d) const { return ForceProfile(mode, d, inner, outer); }

// SetTransform derives fieldFrame from the identity placement, so both poses agree from the start.
CForceField::CForceField() {
    MakeIdentityMatrix(placement.matrix);
    placement.SetPosition(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    SetTransform(placement);
}

// The row is returned without normalising, and the kinds use it as a unit vector, so a placement
// must carry no scale.
D3DXVECTOR3 CForceField::Axis(int row) const {
    return D3DXVECTOR3(placement.matrix.m[row][0], placement.matrix.m[row][1], placement.matrix.m[row][2]);
}

// Restarts the time profile from zero, even when the field is already on.
void CForceField::TurnOn() {
    timer = 0.0f;
    on = true;
}

void CForceField::SetTransform(const CTransform& t) {
    // Stored first because Axis reads placement.
    placement = t;
    // Frame columns -X1, Z1, Y1: the frame's 3x3 block is the transpose of rows (-X1, Z1, Y1).
    const D3DXVECTOR3 cols[3] = {-Axis(0), Axis(2), Axis(1)};
    MakeIdentityMatrix(fieldFrame.matrix);
    for (int c = 0; c < 3; ++c) {
        fieldFrame.matrix.m[0][c] = cols[c].x;
        fieldFrame.matrix.m[1][c] = cols[c].y;
        fieldFrame.matrix.m[2][c] = cols[c].z;
    }
    fieldFrame.SetPosition(placement.position);
    SetMatrixPos(fieldFrame.matrix, placement.position);
}

// The inverse of SetTransform: the columns are read back as -X1, Z1, Y1 and put into placement as
// rows X1, Y1, Z1.
void CForceField::SetFieldFrame(const CTransform& frame) {
    fieldFrame = frame;
    // The length of the first row stands for a uniform scale: a frame scaled by 2 has its 3x3
    // block halved, while the translation is left alone. A zero row skips the division.
    const float s = Vec3Length(*GetMatrixRow(fieldFrame.matrix, 0));
    if (s > 0.0f)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) fieldFrame.matrix.m[i][j] /= s;
    D3DXVECTOR3 col[3];
    for (int c = 0; c < 3; ++c) GetMatrixColumn(col[c], fieldFrame.matrix, c);
    const D3DXVECTOR3 rows[3] = {-col[0], col[2], col[1]};
    MakeIdentityMatrix(placement.matrix);
    for (int r = 0; r < 3; ++r) {
        placement.matrix.m[r][0] = rows[r].x;
        placement.matrix.m[r][1] = rows[r].y;
        placement.matrix.m[r][2] = rows[r].z;
    }
    // The position is taken from the matrix translation, not from the frame's position member.
    const D3DXVECTOR3 pos = *GetMatrixPos(fieldFrame.matrix);
    SetMatrixPos(placement.matrix, pos);
    placement.position = pos;
}

void CForceField::Run(float dt, IPhysEngine* engine) {
    XTRY
    if (on) {
        const float t = timeProfile.At(timer);
        if (t > 0.0f) {
            // GetNearestObjects appends, so bodies of the previous step have to go first.
            bodies.Clear();
            engine->GetNearestObjects(bodies, Centre(), GetBoundingRadius(dt), true, -1);
            for (IPhysObject* body : bodies) {
                // The query also appends the landscape body, hence the check on every entry.
                if (!body->IsMovable()) continue;
                const D3DXVECTOR3 pb = static_cast<CStaticPhysObject*>(body)->transform.position;
                const D3DXVECTOR3 v = body->GetVelocity();
                D3DXVECTOR3 f;
                if (!GetForceAt(dt, pb, v, f)) continue;
                if (velocityMode) {
                    // Steers towards targetSpeed along f, with the length of f as the gain. For f
                    // = (2, 0, 0), speed 10, v = (4, 0, 0), power and t both 1, the result is (10
                    // - 4) * 2 = 12 along x; a body that is too fast gets braked.
                    const float a = Vec3Length(f);
                    f = (f * (targetSpeed / a) - v) * (a * power * t);
                } else {
                    f = f * (t * power);
                }
                body->AddForce(f, forceMode);
            }
        }
    }
    // Time also runs while the field is off; TurnOn sets it back.
    timer += dt;
    XCATCH("CForceField::Run")
}

// ---- the kinds ----

float CSphereForce::GetBoundingRadius(float) { return profile1.outer; }
bool CSphereForce::GetForceAt(float, const D3DXVECTOR3& p, const D3DXVECTOR3&, D3DXVECTOR3& force) {
    const D3DXVECTOR3 d = p - Centre();
    const float len = Vec3Length(d);
    const float k = profile1.At(len);
    // Dividing by len leaves a push of size k, directed away from the centre.
    force = d * (k / len);
    return k > 0.0f;
}

float CSphereNaprForce::GetBoundingRadius(float) { return profile1.outer; }
bool CSphereNaprForce::GetForceAt(float, const D3DXVECTOR3& p, const D3DXVECTOR3&, D3DXVECTOR3& force) {
    const float k = profile1.At(Vec3Length(p - Centre()));
    force = Axis(1) * k;
    return k > 0.0f;
}

// The sphere around the centre must reach the rim of the cylinder: a radius of 3 and a half-height
// of 4 give 5.
float CCylinderForce::GetBoundingRadius(float) { return std::hypot(profile1.outer, profile2.outer); }
bool CCylinderForce::GetForceAt(float, const D3DXVECTOR3& p, const D3DXVECTOR3&, D3DXVECTOR3& force) {
    const D3DXVECTOR3 d = p - Centre(), z = Axis(2);
    const float a = Vec3Dot(d, z);
    // w is the part of d across the axis, so the push is radial and has no component along Z1.
    const D3DXVECTOR3 w = d - z * a;
    const float wl = Vec3Length(w);
    const float k1 = profile1.At(wl), k2 = profile2.At(std::fabs(a));
    force = w * (k1 * k2 / wl);
    return k1 > 0.0f && k2 > 0.0f;
}

float CCylinderNaprForce::GetBoundingRadius(float) { return std::hypot(profile1.outer, profile2.outer); }
bool CCylinderNaprForce::GetForceAt(float, const D3DXVECTOR3& p, const D3DXVECTOR3&, D3DXVECTOR3& force) {
    const D3DXVECTOR3 d = p - Centre(), y = Axis(1);
    const float a = Vec3Dot(d, y);
    // The profiles swap roles compared with CCylinderForce: the first is along the axis, the
    // second across it.
    const float k1 = profile1.At(std::fabs(a)), k2 = profile2.At(Vec3Length(d - y * a));
    force = y * (k1 * k2);
    return k1 > 0.0f && k2 > 0.0f;
}

float CConeForce::GetBoundingRadius(float) { return profile1.outer; }
bool CConeForce::GetForceAt(float, const D3DXVECTOR3& p, const D3DXVECTOR3&, D3DXVECTOR3& force) {
    const D3DXVECTOR3 d = p - Centre();
    const float len = Vec3Length(d);
    const float cosine = Vec3Dot(d, Axis(1)) / len;
    // Rounding can carry the cosine slightly past 1, where acos would return NaN.
    const float angle = std::acos(cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine));
    const float k1 = profile1.At(len), k2 = profile2.At(angle);
    force = d * (k1 * k2 / len);
    return k1 > 0.0f && k2 > 0.0f;
}

float CBoxForce::GetBoundingRadius(float) {
    // Half the diagonal of the box, so its corners are inside the search: 1, 2 and 2 give 3.
    return std::sqrt(profile1.outer * profile1.outer + profile2.outer * profile2.outer + profile3.outer * profile3.outer);
}
bool CBoxForce::GetForceAt(float, const D3DXVECTOR3& p, const D3DXVECTOR3&, D3DXVECTOR3& force) {
    const D3DXVECTOR3 d = p - Centre();
    const float k1 = profile1.At(std::fabs(Vec3Dot(d, Axis(1))));
    const float k2 = profile2.At(std::fabs(Vec3Dot(d, Axis(0))));
    const float k3 = profile3.At(std::fabs(Vec3Dot(d, Axis(2))));
    force = Axis(1) * (k1 * k2 * k3);
    return k1 > 0.0f && k2 > 0.0f && k3 > 0.0f;
}
