/*
 * Declares the settings of a force field and the kinds built on them. CForceField holds the whole
 * state and the Run loop, while a kind supplies the two answers Run needs from it: how far to
 * search and what force acts at a point. Settings are plain stored values read at the next Run, so
 * they can be changed in any order and while the field is on. The pose is the exception: it is
 * kept in two forms, and only its setters keep them equal.
 */
#pragma once
// Force fields: effectors that push every movable body inside a volume (sphere, cylinder,
// cone, box), shaped in space by up to three falloff profiles and in time by a profile of
// the field's own timer. The kinds differ only in their reach and their force at a point.
#include "engine/math/Transform.h"
#include "physics/IEffector.h"
#include "physics/PhysContainers.h"
#include "platform/d3dx8/D3DXMath.h"

// One falloff curve, evaluated by ForceProfile; the defaults select the flat mode.
struct SForceProfile {
    int mode = 0;
    float inner = 0.0f;
    float outer = 0.0f;
    float At(float d) const;
};

class IForceField : public IEffector {
public:
    virtual void SetPower(float power) = 0;
    virtual float GetPower() = 0;
    // Unlike a plain switch, this also restarts the timer that the time profile reads.
    virtual void TurnOn() = 0;
    virtual void TurnOff() = 0;
    virtual bool IsOn() = 0;
    virtual void SetForceMode(int mode) = 0;
    // When on, the force steers a body towards the target speed instead of pushing it regardless
    // of its velocity.
    virtual void SetVelocityMode(bool on) = 0;
    virtual void SetTargetSpeed(float speed) = 0;
    virtual void SetTimeProfile(int mode, float inner, float outer) = 0;
    virtual void SetProfile1(int mode, float inner, float outer) = 0;
    virtual void SetProfile2(int mode, float inner, float outer) = 0;
    virtual void SetProfile3(int mode, float inner, float outer) = 0;
    // The placement's rows are the axes X1, Y1, Z1 that the kinds measure along.
    virtual void SetTransform(const CTransform& placement) = 0;
    virtual CTransform GetTransform() = 0;
    // The same pose given with columns -X1, Z1, Y1; a uniform scale in it is removed.
    virtual void SetFieldFrame(const CTransform& frame) = 0;
    virtual CTransform GetFieldFrame() = 0;
    // Search radius around the centre. It must cover the whole volume, since a body outside it is
    // never passed to GetForceAt.
    virtual float GetBoundingRadius(float dt) = 0;
    // A false result means no push, and force must then be ignored, whatever it holds.
    virtual bool GetForceAt(float dt, const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, D3DXVECTOR3& force) = 0;
};

class CForceField : public IForceField {
public:
    // Working list, refilled by Run; its pointers must not be used later, as the engine may have
    // deleted the bodies.
    CNearestObjects bodies;
    // Write it through SetTransform or SetFieldFrame; a direct write leaves fieldFrame behind.
    CTransform placement;
    CTransform fieldFrame;
    bool on = true;
    // Seconds since creation or the last TurnOn, counted even while the field is off.
    float timer = 0.0f;
    float power = 1.0f;
    // Passed to AddForce. The default 1 is acceleration, so light and heavy bodies respond alike.
    int forceMode = 1;
    bool velocityMode = false;
    // Read only in velocity mode.
    float targetSpeed = 1.0f;
    // Evaluated at timer; a result of zero or less skips the body search for that step.
    SForceProfile timeProfile;
    // By default the push falls as 1/d^2 between 10 and 1000.
    SForceProfile profile1{4, 10.0f, 1000.0f};
    // What it measures depends on the kind: distance along or across an axis, or the cone's angle.
    // The sphere kinds do not read it.
    SForceProfile profile2;
    SForceProfile profile3;  // the box's owner sets it; zero (flat) until then

    CForceField();
    SNameID GetGUID() override { return MakeGUID("IForceField"); }
    int GetObjectSize() override { return sizeof(*this); }
    void Run(float dt, IPhysEngine* engine) override;
    void SetPower(float p) override { power = p; }
    float GetPower() override { return power; }
    void TurnOn() override;
    void TurnOff() override { on = false; }
    bool IsOn() override { return on; }
    void SetForceMode(int mode) override { forceMode = mode; }
    void SetVelocityMode(bool v) override { velocityMode = v; }
    void SetTargetSpeed(float s) override { targetSpeed = s; }
    void SetTimeProfile(int mode, float inner, float outer) override { timeProfile = {mode, inner, outer}; }
    void SetProfile1(int mode, float inner, float outer) override { profile1 = {mode, inner, outer}; }
    void SetProfile2(int mode, float inner, float outer) override { profile2 = {mode, inner, outer}; }
    void SetProfile3(int mode, float inner, float outer) override { profile3 = {mode, inner, outer}; }
    void SetTransform(const CTransform& t) override;
    CTransform GetTransform() override { return placement; }
    void SetFieldFrame(const CTransform& frame) override;
    CTransform GetFieldFrame() override { return fieldFrame; }
    // With no reach and no force of its own, the base class pushes nothing; a new kind must
    // override both methods.
    float GetBoundingRadius(float) override { return 0.0f; }
    bool GetForceAt(float, const D3DXVECTOR3&, const D3DXVECTOR3&, D3DXVECTOR3&) override { return false; }

protected:
    D3DXVECTOR3 Centre() const { return placement.position; }
    D3DXVECTOR3 Axis(int row) const;  // X1, Y1, Z1 of the placement
};

// Pushes away from the centre, by distance.
class CSphereForce : public CForceField {
public:
    float GetBoundingRadius(float dt) override;
    bool GetForceAt(float dt, const D3DXVECTOR3& p, const D3DXVECTOR3& v, D3DXVECTOR3& force) override;
};
// Pushes along Y1 everywhere in the sphere; distance changes only the strength.
class CSphereNaprForce : public CForceField {
public:
    float GetBoundingRadius(float dt) override;
    bool GetForceAt(float dt, const D3DXVECTOR3& p, const D3DXVECTOR3& v, D3DXVECTOR3& force) override;
};
// Pushes away from the Z1 axis. Profile 1 takes the distance from the axis, profile 2 the distance
// along it.
class CCylinderForce : public CForceField {
public:
    float GetBoundingRadius(float dt) override;
    bool GetForceAt(float dt, const D3DXVECTOR3& p, const D3DXVECTOR3& v, D3DXVECTOR3& force) override;
};
// Pushes along its axis, which is Y1 here and not Z1.
class CCylinderNaprForce : public CForceField {
public:
    float GetBoundingRadius(float dt) override;
    bool GetForceAt(float dt, const D3DXVECTOR3& p, const D3DXVECTOR3& v, D3DXVECTOR3& force) override;
};
// Pushes away from the apex at the centre. Profile 2 takes the angle from Y1 in radians, so its
// outer limit is the half-angle of the cone.
class CConeForce : public CForceField {
public:
    float GetBoundingRadius(float dt) override;
    bool GetForceAt(float dt, const D3DXVECTOR3& p, const D3DXVECTOR3& v, D3DXVECTOR3& force) override;
};
// Pushes along Y1. Profiles 1, 2 and 3 take the distances along Y1, X1 and Z1, in that order, so
// their outer limits act as half-sizes.
class CBoxForce : public CForceField {
public:
    float GetBoundingRadius(float dt) override;
    bool GetForceAt(float dt, const D3DXVECTOR3& p, const D3DXVECTOR3& v, D3DXVECTOR3& force) override;
};

IInterface* CreateSphereForce();
IInterface* CreateSphereNaprForce();
IInterface* CreateCylinderForce();
IInterface* CreateCylinderNaprForce();
IInterface* CreateConeForce();
IInterface* CreateBoxForce();
