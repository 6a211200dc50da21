// CObjectList: the objects of a race world, their per-frame run, visibility and deletion.
#include "objects/ObjectList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/Options.h"
#include "graphics/TexShaderManager.h"
#include "objects/Glider.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "physics/RotationMaths.h"
#include "scene/RenderCamera.h"
#include "world/Location.h"

int g_iPlayerAnomalyKind = 0;
bool g_abAnomalyFlags[4] = {false, false, false, false};

namespace {

// A cursor-safe walk: nested queries of the same list leave the outer walk where it was.
struct SCursorGuard {
    explicit SCursorGuard(CXList<CGameObj>& l) : list(l) { list.PushCursor(); }
    ~SCursorGuard() { list.PopCursor(); }
    CXList<CGameObj>& list;
};

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Cell coordinates of positions and radii that a damaged replay or a peer may have sent far
// beyond any landscape: held to a million cells (NaN to 0), so no conversion overflows and the
// walk's bounds stay sums of small numbers.
float CellRange(float v) { return v == v ? std::clamp(v, -1.0e6f, 1.0e6f) : 0.0f; }
int RoundAway(float v) {
    v = CellRange(v);
    return static_cast<int>(v < 0.0f ? v - 0.5f : v + 0.5f);
}

// Level of detail of q = (f / R)^2 with the model-detail factor; -1 is too far to draw.
int LodLevel(float q) {
    const float b = g_EngineOptions.fModelQuality * q * 0.25f;
    if (b > 10000.0f) return -1;
    if (b > 400.0f) return 3;
    if (b > 100.0f) return 2;
    if (b > 25.0f) return 1;
    return 0;
}

}  // namespace

IInterface* CreateObjectList() { return new (std::nothrow) CObjectList(); }

CObjectList::CObjectList() {
    m_Active.SetOwnItems(false);
    m_Net.SetOwnItems(false);
}

CObjectList::~CObjectList() {
    // The objects' destructors may reach back into the list: empty it while it is whole.
    m_Active.RemoveAll();
    m_Net.RemoveAll();
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o)) {
        if (!o->cellEntries.empty()) Location()->DeleteCellObject(o->GetPosition(), o);
    }
    m_All.RemoveAll();
}

CLocation* CObjectList::Location() const { return m_pLocation ? m_pLocation : &g_Location; }
const CRenderCamera& CObjectList::Camera() const { return m_pCamera ? *m_pCamera : g_RenderCamera; }

D3DXVECTOR3 CObjectList::RunCentre() const {
    // Which objects run is part of the race, so it is measured from the world's camera
    // object, which the simulation moves; the drawing's camera is not set in a headless run.
    if (!m_pCamera && g_WorldLinks.pWorld)
        if (CGameObj* camera = g_WorldLinks.pWorld->GetCamera()) return camera->GetPosition();
    return Camera().position;
}

CGameObj* CObjectList::PlayerObject() const {
    if (m_pPlayerOverride) return m_pPlayerOverride;
    return g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetPlayerGlider() : nullptr;
}

bool CObjectList::ManagerMatches(const CGameObj* o, const SNameID& manager, bool wildcard) {
    return wildcard || o->managerId == manager;
}

void CObjectList::Purge() {
    XTRY
    m_Active.RemoveAll();
    m_Net.RemoveAll();
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o))
        if (!o->cellEntries.empty()) Location()->DeleteCellObject(o->GetPosition(), o);
    m_All.RemoveAll();
    m_iNumber = 0;
    m_iNumberMark = 0;
    m_Deferred.Clear();
    m_bDeferredOverflow = false;
    m_Visible.Clear();
    m_Invisible.Clear();
    m_PreDraw.Clear();
    XCATCH("CObjectList::Purge")
}

int CObjectList::NextNumber() {
    ++m_iNumber;
    if (m_iNumber == -1) m_iNumber = -2;  // -1 means "no number"
    return m_iNumber;
}

void CObjectList::AddObject(CGameObj* object) {
    XTRY
    if (!object) return;
    m_All.AddTail(object);
    object->exists = true;
    if (object->number == -1) object->number = NextNumber();
    if (object->needsRun || object->movingBody) m_Active.AddTail(object);
    Location()->AddCellObject(object->GetPosition(), object, true);
    XCATCH("CObjectList::AddObject")
}

void CObjectList::UpdateObjectInList(CGameObj* object) {
    if (!object) return;
    const bool wanted = object->needsRun || object->movingBody;
    const bool listed = m_Active.Contains(object);
    if (wanted && !listed) {
        m_Active.AddTail(object);
    } else if (!wanted && listed) {
        SCursorGuard guard(m_Active);
        m_Active.Remove(object);
        g_Log.Debug("CObjectList::UpdateObjectInList Object deleted from ActiveList");
    }
}

void CObjectList::DeleteObject(CGameObj* object, bool now) {
    XTRY
    if (!object) return;
    object->exists = false;
    if (now) {
        ProcessDeleteObject(object);
    } else if (object->notifyOnDelete) {
        if (m_Deferred.iCount < kDeferredCapacity - 1) {
            m_Deferred.Add(object);
        } else {
            // Pack still announces it (see there).
            m_bDeferredOverflow = true;
            g_Log.Error("CObjectList::DeleteObject count overflow. ObjectType = %s", object->managerId.szID);
        }
    }
    m_bPacking = true;
    if (now) Pack();
    XCATCH("CObjectList::DeleteObject")
}

void CObjectList::ProcessDeleteObject(CGameObj* deleted) {
    XTRY
    SCursorGuard guard(m_All);
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o))
        if (o->watchesDeletions) o->ProcessDelete(deleted);
    XCATCH("CObjectList::ProcessDeleteObject")
}

void CObjectList::Pack() {
    XTRY
    if (!m_bPacking) return;
    // Announce every deletion before destroying anything: a watcher may point at an object
    // that goes in this same pack.
    for (int i = 0; i < m_Deferred.iCount; ++i) ProcessDeleteObject(m_Deferred.aItems[i]);
    if (m_bDeferredOverflow) {
        // Objects that did not fit the deferred array are still watched by someone; an
        // unannounced deletion would leave their pointers dangling.
        SCursorGuard guard(m_All);
        CGameObj* o;
        m_All.SetCursor(true);
        while (m_All.GetNext(o))
            if (!o->exists && o->notifyOnDelete && m_Deferred.Find(o) < 0) ProcessDeleteObject(o);
    }
    m_Deferred.Clear();
    m_bDeferredOverflow = false;

    SCursorGuard guard(m_All);
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o)) {
        if (o->exists) continue;
        Location()->DeleteCellObject(o->GetPosition(), o);
        {
            SCursorGuard a(m_Active);
            m_Active.Remove(o);
        }
        {
            SCursorGuard n(m_Net);
            m_Net.Remove(o);
        }
        m_All.RemoveCurrent();  // destroys the object
    }
    XCATCH("CObjectList::Pack()")
}

void CObjectList::Run(float dt) {
    XTRY
    Pack();
    g_iPlayerAnomalyKind = 0;
    for (bool& f : g_abAnomalyFlags) f = false;
    const float r = static_cast<float>(g_EngineOptions.iVisibleRadius) * 10.0f + 100.0f;
    const float r2 = r * r;
    const D3DXVECTOR3 camera = RunCentre();
    char trace[96];
    CGameObj* o;
    m_Active.SetCursor(true);
    // GetNext leaves the cursor on the next node before the object runs, so an object may
    // delete itself or others (deletion only marks; a pack keeps saved cursors valid).
    while (m_Active.GetNext(o)) {
        bool runs = false;
        if (o->needsRun && o->exists) {
            if (o->alwaysActive) {
                runs = true;
            } else {
                const D3DXVECTOR3& p = o->GetPosition();
                const float dx = p.x - camera.x, dy = p.y - camera.y, dz = p.z - camera.z;
                runs = dx * dx + dy * dy + dz * dz < r2;
            }
        }
        if (runs) {
            if (!o->bodyEnabled) {
                o->bodyEnabled = true;
                if (o->bodyFollowsActivation) o->ApplyPhysState();
            }
            // The trace is written only when the run throws: formatting it for every object of
            // every frame cost more than some objects' runs.
            const SNameID id = o->managerId;
            try {
                o->Run(dt);
            } catch (...) {
                std::snprintf(trace, sizeof(trace), "Run object - %s", id.szID);
                g_Log.AddTrace(trace);
                throw;
            }
        } else if (o->bodyEnabled) {
            o->bodyEnabled = false;
            if (o->bodyFollowsActivation) o->ApplyPhysState();
        }
    }
    XCATCH("CObjectList::Run")
}

bool CObjectList::TestSphere(const D3DXVECTOR3& p, float R) const {
    const CRenderCamera& cam = Camera();
    const D3DXMATRIX& view = cam.matrix;
    const float depth = p.x * view._13 + p.y * view._23 + p.z * view._33 + view._43;
    if (depth < -R) return false;
    auto centreVisible = [&cam](const D3DXVECTOR3& q) {
        D3DXVECTOR3 c;
        cam.TransformByViewProj(c, q);
        return c.z >= 0.0f && std::fabs(c.x) <= 1.02f * c.z && std::fabs(c.y) <= 1.02f * c.z;
    };
    if (centreVisible(p)) return true;
    const float D = Distance(cam.position, p);
    if (R > 0.0f && D / R < 2.0f) return true;
    if (D <= 0.0f || R <= 0.0f) return false;
    D3DXVECTOR3 n = (p - cam.position) / D;
    D3DXVECTOR3 v;
    D3DXVec3Cross(&v, &n, &cam.forward);
    D3DXVec3Normalize(&v, &v);
    D3DXVECTOR3 w;
    D3DXVec3Cross(&w, &v, &n);
    const float k = D / R;
    return centreVisible(p + w * (R * (1.0f + 0.6f / (k * k))));
}

void CObjectList::CheckVisibility(bool preDraw) {
    XTRY
    m_Visible.Clear();
    m_Invisible.Clear();
    m_PreDraw.Clear();
    const float V = static_cast<float>(g_EngineOptions.iVisibleRadius) * 10.0f;
    const D3DXVECTOR3 camera = Camera().position;
    CLocation* loc = Location();
    const int cells = loc->GetVisibleCount();
    auto consider = [&](CGameObj* o) {
        if (!o || !o->exists || o->hidden) return;
        if (!o->drawable) {
            if (m_Invisible.iCount < kInvisibleCapacity - 1 && m_Invisible.Find(o) < 0) m_Invisible.Add(o);
            return;
        }
        const bool sphere0 = o->extraSphereCount > 0 && o->extraSpheres[0].enabled;
        float R = o->radius;
        float d = Distance(camera, o->GetPosition());
        if (sphere0) {
            const SExtraSphere& s = o->extraSpheres[0];
            if (s.radius > R) R = s.radius;
            const float ds = Distance(camera, D3DXVECTOR3(s.centre[0], s.centre[1], s.centre[2]));
            if (ds <= d) d = ds;
        }
        const float S = d - R;
        if (S > V) return;
        const float f = S / (m_fLodScale * o->lodScale);
        o->distanceFactor = f;
        const float fr = R > 0.0f ? f / R : (f > 0.0f ? INFINITY : 0.0f);
        const int level = LodLevel(fr * fr);
        if (level < 0) return;
        o->lodLevel = level;
        if (m_Visible.Find(o) >= 0 || m_Invisible.Find(o) >= 0) return;  // entered in several cells
        bool visible = TestSphere(o->GetPosition(), R);
        for (int i = 0; !visible && i < o->extraSphereCount && i < CCellOccupant::kMaxExtraSpheres; ++i) {
            const SExtraSphere& s = o->extraSpheres[i];
            if (!s.enabled || s.radius == 0.0f) continue;
            visible = TestSphere(D3DXVECTOR3(s.centre[0], s.centre[1], s.centre[2]), s.radius);
        }
        if (visible) {
            if (m_Visible.iCount < kVisibleCapacity - 1) m_Visible.Add(o);
            if (o->preDrawVisible && m_PreDraw.iCount < kPreDrawCapacity - 1) {
                m_aPreDrawKeys[m_PreDraw.iCount] = f * f;
                m_PreDraw.Add(o);
            }
        } else {
            if (m_Invisible.iCount < kInvisibleCapacity - 1) m_Invisible.Add(o);
            if (o->preDrawInvisible && m_PreDraw.iCount < kPreDrawCapacity - 1) {
                m_aPreDrawKeys[m_PreDraw.iCount] = 3.0f * f * f;
                m_PreDraw.Add(o);
            }
        }
    };
    for (int c = 0; c < cells; ++c) {
        const CLocation::SVisibleCell& cell = loc->GetVisible(c);
        CXList<CCellOccupant>* objects = loc->GetCellObjects(cell.iX, cell.iY);
        if (!objects) continue;
        // Only game objects enter the cells (the cell base is theirs alone).
        for (auto* node = objects->GetHead(); node; node = node->pNext) consider(static_cast<CGameObj*>(node->pItem));
    }
    // A moving object past the map's edge is in no cell (and a camera there sees no cell), yet
    // it is still in the world: a glider flown off the map, the player's own in the cockpit.
    for (auto* node = m_Active.GetHead(); node; node = node->pNext)
        if (node->pItem && node->pItem->cellEntries.empty()) consider(node->pItem);
    if (preDraw) {
        XTRY
        // Shell sort of the indices by key (gaps n/2 .. 1).
        const int n = m_PreDraw.iCount;
        int order[kPreDrawCapacity];
        for (int i = 0; i < n; ++i) order[i] = i;
        for (int gap = n / 2; gap > 0; gap /= 2)
            for (int i = gap; i < n; ++i)
                for (int j = i - gap; j >= 0 && m_aPreDrawKeys[order[j]] > m_aPreDrawKeys[order[j + gap]]; j -= gap)
                    std::swap(order[j], order[j + gap]);
        CGameObj* player = PlayerObject();
        if (player) player->PreDraw();
        for (int i = 0; i < n; ++i) {
            CGameObj* o = m_PreDraw.aItems[order[i]];
            if (o != player) o->PreDraw();
        }
        XCATCH("PreDraw")
    }
    // Farthest first.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < m_Visible.iCount; ++i)
            if (m_Visible.aItems[i]->distanceFactor < m_Visible.aItems[i + 1]->distanceFactor) {
                std::swap(m_Visible.aItems[i], m_Visible.aItems[i + 1]);
                swapped = true;
            }
    }
    XCATCH("CObjectList::CheckVisibility")
}

void CObjectList::Render() {
    XTRY
    const float V = static_cast<float>(g_EngineOptions.iVisibleRadius) * 10.0f;
    if (g_pTexShaderManager) g_pTexShaderManager->BeginBatch();
    XTRY
    for (int i = 0; i < m_Visible.iCount; ++i)
        if (m_Visible.aItems[i]->distanceFactor < 0.75f * V) m_Visible.aItems[i]->Draw();
    XCATCH("DRAW")
    if (g_pTexShaderManager) g_pTexShaderManager->EndBatch();
    XTRY
    for (int i = 0; i < m_Invisible.iCount; ++i)
        if (m_Invisible.aItems[i]->drawNVisibleInvisible) m_Invisible.aItems[i]->DrawNVisible();
    XCATCH("DrawInvisible")
    XTRY
    for (int i = 0; i < m_Visible.iCount; ++i)
        if (m_Visible.aItems[i]->postDrawVisible) m_Visible.aItems[i]->PostDraw();
    for (int i = 0; i < m_Invisible.iCount; ++i)
        if (m_Invisible.aItems[i]->postDrawInvisible) m_Invisible.aItems[i]->PostDraw();
    XCATCH("PostDraw")
    XCATCH("CObjectList::Render")
}

void CObjectList::InvalidateResources() {
    XTRY
    SCursorGuard guard(m_All);
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o)) o->ReservedHook2();
    XCATCH("CObjectList::InvalidateResources")
}

void CObjectList::GetObjectList(SObjectListResult* out, SNameID manager) {
    XTRY
    if (!out) return;
    const bool wildcard = manager == SNameID(kAllObjectManager);
    SCursorGuard guard(m_All);
    int count = 0;
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o))
        if (o->exists && ManagerMatches(o, manager, wildcard)) ++count;
    delete[] out->pObjects;
    out->pObjects = count ? new CGameObj*[count] : nullptr;
    out->iCount = count;
    int i = 0;
    m_All.SetCursor(true);
    while (m_All.GetNext(o) && i < count)
        if (o->exists && ManagerMatches(o, manager, wildcard)) out->pObjects[i++] = o;
    XCATCH("CObjectList::GetObjectList")
}

void CObjectList::GetObjectsInRadius(const D3DXVECTOR3* centre, float radius, SNameID manager, SRadiusResult* result) {
    if (!result) return;
    result->Clear();
    if (!centre) return;
    CLocation* loc = Location();
    const bool wildcard = manager == SNameID(kAllObjectManager);
    const int cx = RoundAway(centre->x / 640.0f), cy = RoundAway(centre->y / 640.0f);
    const int cr = static_cast<int>(CellRange(radius / 640.0f + 1.0f));
    const int x0 = std::max(cx - cr, 0), x1 = std::min(cx + cr, loc->GetCellsX() - 1);
    const int y0 = std::max(cy - cr, 0), y1 = std::min(cy + cr, loc->GetCellsY() - 1);
    // True when the result is full.
    auto take = [&](CGameObj* o) {
        if (!o || !ManagerMatches(o, manager, wildcard) || !o->exists) return false;
        const D3DXVECTOR3 d = o->GetPosition() - *centre;
        const float reach = radius + o->radius;
        if (reach * reach >= d.x * d.x + d.y * d.y + d.z * d.z && result->Find(o) < 0) result->Add(o);
        return result->iCount >= SRadiusResult::Capacity();
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            CXList<CCellOccupant>* objects = loc->GetCellObjects(x, y);
            if (!objects) continue;
            for (auto* node = objects->GetHead(); node; node = node->pNext)
                if (take(static_cast<CGameObj*>(node->pItem))) return;
        }
    // A search reaching past the map's edge also finds the moving objects out there, which no
    // cell holds (an explosion beside a glider flown off the map).
    if (cx - cr >= 0 && cy - cr >= 0 && cx + cr < loc->GetCellsX() && cy + cr < loc->GetCellsY()) return;
    for (auto* node = m_Active.GetHead(); node; node = node->pNext)
        if (node->pItem && node->pItem->cellEntries.empty() && take(node->pItem)) return;
}

CGameObj* CObjectList::FindObject(SNameID name, SNameID manager) {
    if (name.iID == -1 || (name.iID == -2 && name.szID[0] == '\0')) return nullptr;
    const bool wildcard = manager == SNameID(kAllObjectManager);
    SCursorGuard guard(m_All);
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o))
        if (o->exists && o->nameId == name && ManagerMatches(o, manager, wildcard)) return o;
    return nullptr;
}

CGameObj* CObjectList::FindObjectByKey(int number, SNameID manager) {
    if (number == -1) return nullptr;
    const bool wildcard = manager == SNameID(kAllObjectManager);
    SCursorGuard guard(m_All);
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o))
        if (o->exists && o->number == number && ManagerMatches(o, manager, wildcard)) return o;
    return nullptr;
}

CGameObj* CObjectList::GetObjectByNetID(int netId, SNameID manager) {
    XTRY
    if (netId == -1) return nullptr;
    const bool wildcard = manager == SNameID(kAllObjectManager);
    CGameObj* o;
    {
        SCursorGuard guard(m_Net);
        m_Net.SetCursor(true);
        while (m_Net.GetNext(o)) {
            if (!o->exists || o->netId != netId) continue;
            if (ManagerMatches(o, manager, wildcard)) return o;
            break;
        }
    }
    SCursorGuard guard(m_All);
    m_All.SetCursor(true);
    while (m_All.GetNext(o)) {
        if (!o->exists || o->netId != netId) continue;
        if (!ManagerMatches(o, manager, wildcard)) return nullptr;
        if (!m_Net.Contains(o)) m_Net.AddTail(o);
        return o;
    }
    return nullptr;
    XCATCH("CObjectList::GetObjectByNetID")
}

void CObjectList::PauseGame(bool pause) {
    XTRY
    SCursorGuard guard(m_Active);
    CGameObj* o;
    m_Active.SetCursor(true);
    while (m_Active.GetNext(o)) o->Pause(pause);
    XCATCH("CObjectList::PauseGame")
}

void CObjectList::RemoveFromNetList(CGameObj* object) {
    SCursorGuard guard(m_Net);
    m_Net.Remove(object);
}

CGameObj* CObjectList::CreateNetObject(const SNetHeader* header, CMemoryStream* stream) {
    XTRY
    if (!header || !stream) return nullptr;
    const SNameID all(kAllObjectManager);
    if (header->iKind == 3) {
        CGameObj* o = GetObjectByNetID(header->iNetID, all);
        if (!o) {
            std::int32_t number = -1;
            if (!stream->ReadChecked(number)) {
                RefuseNetRecord("CObjectList::CreateNetObject activation record too short (net id 0x%08X)",
                            static_cast<unsigned>(header->iNetID));
                return nullptr;
            }
            o = FindObjectByKey(number, all);
        }
        if (!o) return nullptr;
        // Taking an object over: only one that nobody holds (never activated, or released by
        // its holder); ours, another peer's and a racer's glider stay where they are.
        const bool held = o->netId != header->iNetID && (o->remote || o->sendsState);
        CWorld* world = g_WorldLinks.pWorld;
        // Only what moves is ever activated by a peer's contact: road nodes, gates and the
        // other fixed objects stay this machine's. A replay speaks for the race it recorded,
        // whose machine held its fixed objects too (bonuses, turrets): it takes them over.
        const bool playback = CWorld::StreamMode() == kNetReplay;
        // Every peer announces the fixed objects it activates (its bonuses, its turrets), as
        // the protocol has it; each machine keeps its own, so the announcement is dropped
        // without a word: logged, it filled an ordinary network race's error.log.
        if (!playback && !o->movingBody && o->netId != header->iNetID) return nullptr;
        if (held || (o->sendsState && !o->remote) || (o->netId != header->iNetID && world && world->IsMechGlider(o))) {
            DropForeignNetRecord("CObjectList::CreateNetObject take-over of '%s' (net id 0x%08X) by 0x%08X refused",
                            o->recordId.szID, static_cast<unsigned>(o->netId), static_cast<unsigned>(header->iNetID));
            return nullptr;
        }
        o->netId = header->iNetID;
        o->remote = true;
        return o;
    }
    if (header->iKind != 1) return nullptr;
    if (GetObjectByNetID(header->iNetID, all)) {
        DropForeignNetRecord("CObjectList::CreateNetObject creation record for net id 0x%08X, which exists; dropped",
                        static_cast<unsigned>(header->iNetID));
        return nullptr;
    }
    if (stream->GetRemaining() < kNetCreateRecordSize) {
        RefuseNetRecord("CObjectList::CreateNetObject creation record too short (%d of %d bytes, net id 0x%08X)",
                    stream->GetRemaining(), kNetCreateRecordSize, static_cast<unsigned>(header->iNetID));
        return nullptr;
    }
    SNameID manager, recordId, name;
    SPosQuat pq;
    std::int32_t ownerId = -1;
    ReadNameID32(*stream, manager);
    ReadNameID32(*stream, recordId);
    ReadNameID32(*stream, name);
    stream->ReadChecked(pq.position);
    stream->ReadChecked(pq.rotation);
    stream->ReadChecked(ownerId);
    if (CWorld::StreamMode() == kNetLive && !MayCreate(header->iNetID, manager, pq, ownerId)) return nullptr;
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    MatrixFromPosQuat(m, pq);
    IMainManager* managers = g_WorldLinks.pMainManager;
    CObjectManager* objectManager = managers ? managers->FindManager(&manager) : nullptr;
    if (!objectManager) return nullptr;
    CGameObj* owner = ownerId != -1 ? GetObjectByNetID(ownerId, all) : nullptr;
    const bool ownerRemote = owner && owner->remote;
    if (owner) owner->remote = false;
    IGameObj* created = objectManager->CreateObject(recordId, &m._11, owner, &name);
    if (owner) owner->remote = ownerRemote;
    CGameObj* o = dynamic_cast<CGameObj*>(created);
    if (!o) return nullptr;
    o->sendsState = false;
    o->remote = true;
    o->netId = header->iNetID;
    if (CWorld::StreamMode() == kNetLive) ++m_aPeerObjects[NetIDOwner(header->iNetID)];
    return o;
    XCATCH("CObjectList::CreateNetObject")
}

bool CObjectList::MayCreate(std::int32_t netId, const SNameID& manager, const SPosQuat& pq, std::int32_t ownerId) {
    XTRY
    const int peer = NetIDOwner(netId);
    CWorld* world = g_WorldLinks.pWorld;
    auto refuse = [&](const char* why) {
        DropForeignNetRecord("CObjectList::CreateNetObject '%s' (net id 0x%08X) of player %d refused: %s", manager.szID,
                             static_cast<unsigned>(netId), peer, why);
        return false;
    };
    // Only a racer creates, and only what its glider does: its weapons' missiles and mines,
    // their blasts and splinters, and its own wreck.
    CGameObj* glider = nullptr;
    if (world)
        for (CMech* mech : world->GetMechs())
            if (auto* g = dynamic_cast<CGameObj*>(mech ? mech->Object() : nullptr); g && NetIDOwner(g->netId) == peer)
                glider = g;
    if (!glider) return refuse("not a racer");
    const bool weapon = manager == SNameID("Missile") || manager == SNameID("Explosions") || manager == SNameID("Splinter");
    const bool wreck = glider->record && !glider->record->NewObjType.IsEmpty() && manager == glider->record->NewObjType;
    if (!weapon && !wreck) return refuse("not what a glider makes");
    // What it makes is credited to its maker: only the sender's own objects make anything.
    if (ownerId != -1 && NetIDOwner(ownerId) != peer) return refuse("made by another player's object");
    const D3DXVECTOR3& p = pq.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(pq.rotation.x) ||
        !std::isfinite(pq.rotation.y) || !std::isfinite(pq.rotation.z) || !std::isfinite(pq.rotation.w))
        return refuse("not a placement");
    // Inside the landscape, a cell of margin round it (without one, within a bound no track has).
    const CLocation* location = Location();
    const float width = location->GetCellsX() > 0 ? loc::kCellSize * static_cast<float>(location->GetCellsX()) : 0.0f;
    const float height = location->GetCellsY() > 0 ? loc::kCellSize * static_cast<float>(location->GetCellsY()) : 0.0f;
    const bool inside = width > 0.0f && height > 0.0f
                            ? p.x >= -loc::kCellSize && p.x <= width + loc::kCellSize && p.y >= -loc::kCellSize &&
                                  p.y <= height + loc::kCellSize && std::fabs(p.z) <= kMaxNetHeight
                            : std::fabs(p.x) <= kMaxNetDistance && std::fabs(p.y) <= kMaxNetDistance &&
                                  std::fabs(p.z) <= kMaxNetHeight;
    if (!inside) return refuse("outside the world");
    // Each peer's live objects are bounded: counted afresh once a race frame, then per creation.
    const float now = world->m_fWorldTime;
    if (now != m_fPeerCountTime) {
        m_fPeerCountTime = now;
        m_aPeerObjects.fill(0);
        SCursorGuard guard(m_All);
        CGameObj* o;
        m_All.SetCursor(true);
        while (m_All.GetNext(o))
            if (o->exists && o->remote && o->netId != -1) ++m_aPeerObjects[NetIDOwner(o->netId)];
    }
    if (m_aPeerObjects[peer] >= kMaxObjectsPerPeer) {
        if (!m_PeerFloodLogged[peer])
            g_Log.Error("CObjectList::CreateNetObject player %d holds %d objects: its further creations are dropped",
                        peer, kMaxObjectsPerPeer);
        m_PeerFloodLogged[peer] = true;
        return false;
    }
    // And their rate: a budget that fills at what the racer's equipment can make a second, up
    // to a few seconds of it (a new race, whose clock starts again, fills it).
    const float rate = MaxNetCreationRateOf(glider);
    SPeerBudget& budget = m_aPeerBudget[peer];
    const float most = rate * kPeerBurstSeconds + kPeerBurstObjects;
    if (budget.fTime < 0.0f || now < budget.fTime) budget.fLeft = most;
    else budget.fLeft = std::min(most, budget.fLeft + rate * (now - budget.fTime));
    budget.fTime = now;
    if (budget.fLeft < 1.0f) {
        if (!m_PeerRateLogged[peer])
            g_Log.Error("CObjectList::CreateNetObject player %d creates faster than its equipment allows (%.0f a second): "
                        "its creations past that are dropped",
                        peer, static_cast<double>(rate));
        m_PeerRateLogged[peer] = true;
        return false;
    }
    budget.fLeft -= 1.0f;
    return true;
    XCATCH("CObjectList::MayCreate")
}

void CObjectList::SetNetData() {
    XTRY
    SCursorGuard guard(m_All);
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o))
        if (o->exists && o->sendsState && o->movingBody && !o->remote) o->SaveNetData(5, false, nullptr);
    XCATCH("CObjectList::SetNetData")
}

int CObjectList::GetObjectCount(SNameID manager, SNameID recordId) {
    const bool anyManager = manager == SNameID(kAllObjectManager);
    const bool anyRecord = recordId == SNameID(kAllObject);
    SCursorGuard guard(m_All);
    int count = 0;
    CGameObj* o;
    m_All.SetCursor(true);
    while (m_All.GetNext(o))
        if (o->exists && (anyManager || o->managerId == manager) && (anyRecord || o->recordId == recordId)) ++count;
    return count;
}
