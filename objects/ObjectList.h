#pragma once
// The object list of a race world: every game object, the active ones that run each frame,
// the per-frame visibility lists and the deferred deletions.
//
// Objects never delete themselves directly: DeleteObject marks them, and Pack (at the start
// of the next Run, or at once when asked) announces the deletions to the objects that watch
// them and destroys the objects. Per-frame lists are fixed arrays filled to one less than
// their capacity; further entries are dropped for that frame.
#include <array>
#include <bitset>
#include <cstdint>

#include "engine/IInterface.h"
#include "engine/XList.h"
#include "objects/GameObj.h"

class CLocation;
class CMemoryStream;
class CRenderCamera;
struct SNetHeader;

// A pointer array of fixed capacity with its count; callers check the room before Add.
template <int N>
struct SObjectArray {
    CGameObj* aItems[N];
    std::int32_t iCount = 0;

    void Clear() { iCount = 0; }
    void Add(CGameObj* o) { aItems[iCount++] = o; }
    int Find(const CGameObj* o) const {
        for (int i = 0; i < iCount; ++i)
            if (aItems[i] == o) return i;
        return -1;
    }
    static constexpr int Capacity() { return N; }
};

// A caller's array of objects filled by GetObjectList (the caller frees pObjects with delete[]).
struct SObjectListResult {
    std::int32_t iCount = 0;
    CGameObj** pObjects = nullptr;
};

using SRadiusResult = SObjectArray<50>;

class IObjectList : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IObjectList"); }
    virtual void Purge() = 0;
    virtual void Run(float dt) = 0;
    virtual void CheckVisibility(bool preDraw) = 0;
    virtual void Render() = 0;
    virtual void DeleteObject(CGameObj* object, bool now) = 0;
    virtual void AddObject(CGameObj* object) = 0;
    virtual void UpdateObjectInList(CGameObj* object) = 0;
    virtual void InvalidateResources() = 0;
    virtual void GetObjectList(SObjectListResult* out, SNameID manager) = 0;
    virtual void GetObjectsInRadius(const D3DXVECTOR3* centre, float radius, SNameID manager, SRadiusResult* result) = 0;
    virtual CGameObj* FindObject(SNameID name, SNameID manager) = 0;
    virtual CGameObj* FindObjectByKey(int number, SNameID manager) = 0;
    virtual CGameObj* GetObjectByNetID(int netId, SNameID manager) = 0;
    virtual int NextNumber() = 0;
    virtual void LoadFromStream(CMemoryStream* stream) = 0;
    virtual void SaveToStream(CMemoryStream* stream) = 0;
    virtual void PauseGame(bool pause) = 0;
    virtual CGameObj* CreateNetObject(const SNetHeader* header, CMemoryStream* stream) = 0;
    virtual void SetNetData() = 0;
    virtual void MarkNumber() = 0;
    virtual int GetNumberMark() = 0;
    virtual int GetObjectCount(SNameID manager, SNameID recordId) = 0;
    virtual void Pack() = 0;
};

// The wildcards of the queries.
inline constexpr const char* kAllObjectManager = "ALL_OBJECT_MANAGER";
inline constexpr const char* kAllObject = "ALL_OBJECT";

// Per-frame anomaly state: cleared by the object list's Run, set again by anomaly objects.
extern int g_iPlayerAnomalyKind;
extern bool g_abAnomalyFlags[4];

class CObjectList : public IObjectList {
public:
    static constexpr int kInvisibleCapacity = 5000;
    static constexpr int kVisibleCapacity = 3000;
    static constexpr int kPreDrawCapacity = 1000;
    static constexpr int kDeferredCapacity = 500;

    CObjectList();
    ~CObjectList() override;
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    void Purge() override;
    void Run(float dt) override;
    void CheckVisibility(bool preDraw) override;
    void Render() override;
    void DeleteObject(CGameObj* object, bool now) override;
    void AddObject(CGameObj* object) override;
    void UpdateObjectInList(CGameObj* object) override;
    void InvalidateResources() override;
    void GetObjectList(SObjectListResult* out, SNameID manager) override;
    void GetObjectsInRadius(const D3DXVECTOR3* centre, float radius, SNameID manager, SRadiusResult* result) override;
    CGameObj* FindObject(SNameID name, SNameID manager) override;
    CGameObj* FindObjectByKey(int number, SNameID manager) override;
    CGameObj* GetObjectByNetID(int netId, SNameID manager) override;
    int NextNumber() override;
    void LoadFromStream(CMemoryStream*) override {}
    void SaveToStream(CMemoryStream*) override {}
    void PauseGame(bool pause) override;
    CGameObj* CreateNetObject(const SNetHeader* header, CMemoryStream* stream) override;
    void SetNetData() override;
    void MarkNumber() override { m_iNumberMark = m_iNumber; }
    int GetNumberMark() override { return m_iNumberMark; }
    int GetObjectCount(SNameID manager, SNameID recordId) override;
    void Pack() override;

    // Announces a deletion to every object that watches deletions.
    void ProcessDeleteObject(CGameObj* deleted);
    // A deactivated network object leaves the net-id cache.
    void RemoveFromNetList(CGameObj* object);

    // A peer's live objects at most; its creations past this are dropped (logged once a peer).
    static constexpr int kMaxObjectsPerPeer = 300;
    static constexpr float kMaxNetDistance = 1.0e6f;
    static constexpr float kMaxNetHeight = 1.0e5f;

    // The landscape whose cells hold the objects (g_Location unless set) and the camera the
    // passes measure from (g_RenderCamera unless set; Run measures from the world's camera
    // object when there is one and no camera was set).
    void SetLocation(CLocation* location) { m_pLocation = location; }
    void SetCamera(const CRenderCamera* camera) { m_pCamera = camera; }
    // The object PreDraw serves first (the world's player glider unless set).
    void SetPlayerObject(CGameObj* player) { m_pPlayerOverride = player; }

    const SObjectArray<kVisibleCapacity>& GetVisible() const { return m_Visible; }
    const SObjectArray<kInvisibleCapacity>& GetInvisible() const { return m_Invisible; }
    const SObjectArray<kPreDrawCapacity>& GetPreDraw() const { return m_PreDraw; }
    const SObjectArray<kDeferredCapacity>& GetDeferred() const { return m_Deferred; }
    float GetPreDrawKey(int i) const { return m_aPreDrawKeys[i]; }
    CXList<CGameObj>& GetAllList() { return m_All; }
    CXList<CGameObj>& GetActiveList() { return m_Active; }
    float m_fLodScale = 1.0f;

private:
    // Whether a peer's creation record in a live race may make its object.
    bool MayCreate(std::int32_t netId, const SNameID& manager, const SPosQuat& pq, std::int32_t ownerId);
    CLocation* Location() const;
    const CRenderCamera& Camera() const;
    // Where Run measures activation from: the world's camera object when there is one.
    D3DXVECTOR3 RunCentre() const;
    CGameObj* PlayerObject() const;
    bool TestSphere(const D3DXVECTOR3& centre, float radius) const;
    static bool ManagerMatches(const CGameObj* o, const SNameID& manager, bool wildcard);

    CXList<CGameObj> m_All;
    CXList<CGameObj> m_Active;
    CXList<CGameObj> m_Net;
    SObjectArray<kInvisibleCapacity> m_Invisible;
    SObjectArray<kVisibleCapacity> m_Visible;
    SObjectArray<kPreDrawCapacity> m_PreDraw;
    float m_aPreDrawKeys[kPreDrawCapacity];
    SObjectArray<kDeferredCapacity> m_Deferred;
    bool m_bDeferredOverflow = false;
    std::array<int, 256> m_aPeerObjects{};
    std::bitset<256> m_PeerFloodLogged;
    // Each peer's creations left (world time of the last fill, -1 before its first).
    struct SPeerBudget {
        float fLeft = 0.0f;
        float fTime = -1.0f;
    };
    static constexpr float kPeerBurstSeconds = 3.0f;
    static constexpr float kPeerBurstObjects = 64.0f;
    std::array<SPeerBudget, 256> m_aPeerBudget{};
    std::bitset<256> m_PeerRateLogged;
    float m_fPeerCountTime = -1.0f;
    std::int32_t m_iNumber = 0;
    std::int32_t m_iNumberMark = 0;
    bool m_bPacking = false;
    CLocation* m_pLocation = nullptr;
    const CRenderCamera* m_pCamera = nullptr;
    CGameObj* m_pPlayerOverride = nullptr;
};

IInterface* CreateObjectList();
