#pragma once
// CPhysEngine: steps the bodies of one race. A frame is cut into at most three sub-steps;
// each runs PreMove (effectors, gravity, velocities, swept sub-steps, integration,
// kinematic bodies), CollisionDetection and CollisionResponse (two impulse passes), then
// Move (re-integration of the bodies the response changed).
//
// Stage walks go over a copy of the awake list taken when the stage starts, so that bodies
// falling asleep or waking inside a stage never disturb the walk; each body is tested for
// being enabled and awake when its turn comes.
#include <vector>

#include "physics/IEffector.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "physics/PhysSpace.h"

class CStaticPhysObject;
class CDynamicPhysObject;

class CPhysEngine : public IPhysEngine, public IPhysBodyHost {
public:
    IPhysObject* landscapeBody = nullptr;
    IPhysObject* probeBody = nullptr;
    IShape* probeCapsule = nullptr;
    IShape* probeBox = nullptr;
    IShape* probeSphere = nullptr;
    CPhysObjectList bodies;
    CPhysObjectList dynamicBodies;
    CPhysObjectList activeBodies;
    CPhysObjectList kinematicBodies;
    CXList<IEffector> effectors;
    SPhysContactBuffer contacts;
    SPhysContactBuffer testContacts;
    CNearestObjects nearest;
    int nextSerial = 0;
    float maxStep = 1.0f / 30.0f;
    CPhysSpace space;
    bool needsRebuild = true;
    int dynamicCount = 0;
    IEffector* waterEffector = nullptr;

    CPhysEngine();
    ~CPhysEngine() override;
    CPhysEngine(const CPhysEngine&) = delete;
    CPhysEngine& operator=(const CPhysEngine&) = delete;

    SNameID GetGUID() override { return MakeGUID("IPhysEngine"); }
    int GetObjectSize() override { return sizeof(*this); }

    IPhysObject* CreatePhysObject(int interfaceIndex) override;
    bool DeletePhysObject(IPhysObject* body) override;
    IEffector* CreateEffector(int interfaceIndex) override;
    bool DeleteEffector(IEffector* effector) override;
    void Run(float dt) override;
    bool RayCollisionFirst(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length, float radius,
                           D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, int testType, IShape** hitShape,
                           IPhysObject* ignore, int mask, int group, int flagMask) override;
    bool RayCollisionFirst(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length, D3DXVECTOR3* hitPoint,
                           D3DXVECTOR3* hitNormal, IShape** hitShape, IPhysObject* ignore, int flagMask, int mask,
                           int group) override;
    bool RayCollisionWithMap(const D3DXVECTOR3& start, const D3DXVECTOR3& dir, float length, D3DXVECTOR3* hitPoint,
                             D3DXVECTOR3* hitNormal, IShape** hitShape, IPhysObject* ignore, int flagMask, int mask,
                             int group) override;
    bool TestCapsule(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float radius, int testType, IPhysObject* ignore,
                     SPhysContactBuffer* buffer, int mask, int group, int flagMask) override;
    bool TestSphere(const D3DXVECTOR3& centre, float radius, int testType, IPhysObject* ignore,
                    SPhysContactBuffer* buffer, int mask, int group, int flagMask) override;
    bool TestBox(const D3DXMATRIX& placement, const D3DXVECTOR3& size, int testType, IPhysObject* ignore,
                 SPhysContactBuffer* buffer, int mask, int group, int flagMask) override;
    bool GetNearestObjects(CNearestObjects& list, const D3DXVECTOR3& centre, float radius, bool dynamicOnly,
                           int flagMask) override;
    float GetMapHeightNormal(const D3DXVECTOR3& point, D3DXVECTOR3* normal) override;
    D3DXVECTOR3* GetLevityForce(D3DXVECTOR3* force, const D3DXVECTOR3& point, IPhysObject* ignore,
                                float hoverHeight, float* groundHeight) override;
    void ForceSphere(const D3DXVECTOR3& centre, float inner, float outer, float strength, int forceMode,
                     int profile) override;
    void Reserved() override {}
    void Purge() override;
    SPhysContactBuffer* GetContacts() override { return &contacts; }
    void GetStat(int* bodyCount, int* movable, int* kinematic, int* effectorCount, int* awake) override;
    void SetMap(IMap* map) override { m_pMap = map; }
    IMap* GetMap() override { return m_pMap; }

    // ---- the body host ----
    void MoveObject(const D3DXVECTOR3& oldPos, const D3DXVECTOR3& newPos, IPhysObject* body) override;
    bool TurnOnOff(bool on, IPhysObject* body) override;

    // ---- stages ----
    void BeginFrame();
    void PreMove(float dt);
    bool CheckObject(CDynamicPhysObject* body);
    void IntegrateObject(CDynamicPhysObject* body, float h);
    void CheckSleep(CDynamicPhysObject* body, float h);
    void Move(float dt);
    void EndFrame();
    void CollisionDetection(float dt);
    bool DetectObjectContacts(IPhysObject* body, SPhysContactBuffer& buffer);
    void CollisionResponse(float dt);
    void ResolveContactGroup(int first, int count, float dt);
    bool CollideSphereMap(D3DXVECTOR3* normal, D3DXVECTOR3* point, const D3DXVECTOR3& centre, float radius);

    // ---- queries ----
    bool TestShape(SPhysContactBuffer* buffer, IShape* probe, int testType, IPhysObject* ignore, int mask, int group,
                   int flagMask);
    void GetMapLNormal(D3DXVECTOR3* normal, const D3DXVECTOR3& point, bool flatten, bool waterTest);
    float GetComplexHeight(D3DXVECTOR3* normal, const D3DXVECTOR3& point, IPhysObject* ignore);
    void ProjectToMap(D3DXVECTOR3* point, D3DXVECTOR3* normal);
    // The ground height at a point (water counted as ground with useWater).
    float GroundHeight(const D3DXVECTOR3& point, bool useWater);

private:
    // Files a new body: lists, serial, grid.
    void AddBody(IPhysObject* body);
    // Neighbour search and pair dispatch of one body into buffer (step 2 of the detection).
    void DetectNeighbours(CStaticPhysObject* body, SPhysContactBuffer& buffer);
    // Dispatches one shape pair (probe or body shape first); true when contacts were added.
    bool DispatchPair(IShape* first, IShape* second, SPhysContactBuffer& buffer);
    // The stage walk: a copy of activeBodies.
    void SnapshotActive(std::vector<CDynamicPhysObject*>& out);
    void ForgetBody(IPhysObject* item);
    void KinematicStep(float dt);
    void SweptStep(CDynamicPhysObject* body, float dt);

    IMap* m_pMap = nullptr;
    std::vector<CDynamicPhysObject*> m_PreMoveWalk;
    std::vector<CDynamicPhysObject*> m_MoveWalk;
    std::vector<CDynamicPhysObject*> m_DetectWalk;
    CDynamicPhysObject* m_pSwept = nullptr;  // the body of the swept step under way
};

// Swept sub-steps of a body of the radius moving at speed in a sub-step dt: k = trunc(dt / d)
// for the time d to travel 0.3 of the radius, at most 30; 0 when the body is not swept
// (d not below dt, or k below 2).
int SweptSubSteps(float radius, float speed, float dt);

// The registry factory of "IGUID_IPhysEngine".
IInterface* CreatePhysEngine();
