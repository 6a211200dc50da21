#pragma once
// IPhysEngine: the physics of one race. It owns every body and effector, steps them once
// per frame (Run) and answers the queries of game code (rays, probe shapes, ground heights,
// hover lift, neighbours).
#include "engine/IInterface.h"
#include "physics/PhysContact.h"
#include "physics/PhysContainers.h"
#include "platform/d3dx8/D3DXMath.h"

class IEffector;
class IMap;
class IPhysObject;
class IShape;

class IPhysEngine : public IInterface {
public:
    // A body through the registry slot of a body interface; null for an invalid slot.
    virtual IPhysObject* CreatePhysObject(int interfaceIndex) = 0;
    // Deletes a body of this engine; false (and nothing deleted) for any other.
    virtual bool DeletePhysObject(IPhysObject* body) = 0;
    virtual IEffector* CreateEffector(int interfaceIndex) = 0;
    virtual bool DeleteEffector(IEffector* effector) = 0;
    // One frame: at most three equal sub-steps of at most 1/30 s; frames above 0.1 s run as 0.1 s.
    virtual void Run(float dt) = 0;
    // A ray with a radius (a swept capsule) against bodies and the landscape.
    virtual bool RayCollisionFirst(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length, float radius,
                                   D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, int testType, IShape** hitShape,
                                   IPhysObject* ignore, int mask, int group, int flagMask) = 0;
    // A thin ray against bodies (dir unit). hitPoint is the end of the segment on a miss.
    virtual bool RayCollisionFirst(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length,
                                   D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, IShape** hitShape,
                                   IPhysObject* ignore, int flagMask, int mask, int group) = 0;
    // The thin ray, and the landscape too when flagMask has bit 1.
    virtual bool RayCollisionWithMap(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length,
                                     D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, IShape** hitShape,
                                     IPhysObject* ignore, int flagMask, int mask, int group) = 0;
    // Probe tests; testType 0 every body, 1 only bodies that cannot move, 2 movable ones
    // (and the landscape). A null buffer means the engine's test buffer.
    virtual bool TestCapsule(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float radius, int testType,
                             IPhysObject* ignore, SPhysContactBuffer* contacts, int mask, int group,
                             int flagMask) = 0;
    virtual bool TestSphere(const D3DXVECTOR3& centre, float radius, int testType, IPhysObject* ignore,
                            SPhysContactBuffer* contacts, int mask, int group, int flagMask) = 0;
    virtual bool TestBox(const D3DXMATRIX& placement, const D3DXVECTOR3& size, int testType, IPhysObject* ignore,
                         SPhysContactBuffer* contacts, int mask, int group, int flagMask) = 0;
    // Appends the landscape body, then the bodies within radius of centre.
    virtual bool GetNearestObjects(CNearestObjects& list, const D3DXVECTOR3& centre, float radius, bool dynamicOnly,
                                   int flagMask) = 0;
    // The ground height with water, and the normal there.
    virtual float GetMapHeightNormal(const D3DXVECTOR3& point, D3DXVECTOR3* normal) = 0;
    // The hover lift per unit mass at a point for the hover height h0.
    virtual D3DXVECTOR3* GetLevityForce(D3DXVECTOR3* force, const D3DXVECTOR3& point, IPhysObject* ignore,
                                        float hoverHeight, float* groundHeight) = 0;
    // Pushes every movable body within outer of centre away from it, by the profile.
    virtual void ForceSphere(const D3DXVECTOR3& centre, float inner, float outer, float strength, int forceMode,
                             int profile) = 0;
    virtual void Reserved() = 0;
    // Deletes every body and effector.
    virtual void Purge() = 0;
    virtual SPhysContactBuffer* GetContacts() = 0;
    virtual void GetStat(int* bodies, int* movable, int* kinematic, int* effectors, int* awake) = 0;
    // The landscape the ground queries and the landscape body use (not owned; null: none).
    virtual void SetMap(IMap* map) = 0;
    virtual IMap* GetMap() = 0;
};

// The falloff of the force sphere and the force fields: 0 flat, 1 step at inner, 2 linear,
// 3 as 1/d and 4 as 1/d^2 between inner and outer.
float ForceProfile(int profile, float d, float inner, float outer);
