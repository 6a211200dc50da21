/*
 * Turns the loaded road nodes into the road engine's road and dresses the segments that leave each
 * node. The order matters: links are resolved first, the road is rebuilt from the nodes' positions
 * and links, and only then does a node ask the road engine for its segments' spline coefficients.
 * Those coefficients feed the rows of created objects, the bounds and the drawing. Bent tunnel
 * models sit in one cache for the whole process, and a node that loses a link has the road
 * rebuilt.
 */
#include "objects/track/RoadNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "objects/MainManager.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "objects/track/TrackObjectDraw.h"
#include "physics/IPhysEngine.h"
#include "physics/IPhysObject.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelManager.h"
#include "scene/LightWare.h"
#include "track/IRoadEngine.h"
#include "track/RoadDressing.h"
#include "track/RoadUtils.h"
#include "world/Location.h"

namespace {

constexpr const char* kRoadsCategory = "Roads";
constexpr const char* kStonesCategory = "Stones";

// CRoadNodeManager::Init sets the index to -1 for an empty key, so an unused field fails this
// test.
bool Resolved(const SNameID& id) { return id.iID >= 0; }

// Copies the list out and frees the result array, which the caller of GetObjectList has to delete.
// Without a world or a list the result is empty.
std::vector<CGameObj*> RoadNodes() {
    std::vector<CGameObj*> out;
    IObjectList* list = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetObjectList() : nullptr;
    if (!list) return out;
    SObjectListResult r;
    list->GetObjectList(&r, SNameID(kRoadsCategory));
    out.assign(r.pObjects, r.pObjects + r.iCount);
    delete[] r.pObjects;
    return out;
}

void GrowBox(D3DXVECTOR3& lo, D3DXVECTOR3& hi, const D3DXVECTOR3& p) {
    lo = D3DXVECTOR3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = D3DXVECTOR3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

// The entries are held by pointer, so an STunnelModel handed out earlier stays valid when the
// vector grows.
std::vector<std::unique_ptr<STunnelModel>>& TunnelCache() {
    static std::vector<std::unique_ptr<STunnelModel>> cache;
    return cache;
}

bool IsMeshPart(int type) { return type == PART_MODEL; }

// The bent copy of a loaded tunnel model, or null when it has no length along y.
std::unique_ptr<CComplexObject> BendTunnelModel(CComplexObject& source, float* radius) {
    // One length, that of the longest mesh part, is used for all parts, so that they bend by the
    // same measure and stay in line with each other.
    float length = 0.0f;
    for (int i = 0; i < source.GetPartCount(); ++i)
        if (IsMeshPart(source.GetPartType(i)))
            if (auto* m = static_cast<CModel*>(source.GetPart(i))) length = std::max(length, m->GetSize().y);
    if (!(length > 0.0f)) return nullptr;
    std::string bytes;
    auto copy = std::make_unique<CComplexObject>();
    // The copy is made through the saved bytes, so bending leaves the model manager's own model
    // untouched.
    if (!source.SaveToBytes(bytes) || !LoadComplexObjectBytes(*copy, bytes.data(), static_cast<int>(bytes.size())))
        return nullptr;
    for (int i = 0; i < copy->GetPartCount(); ++i) {
        if (!IsMeshPart(copy->GetPartType(i))) continue;
        auto* m = static_cast<CModel*>(copy->GetPart(i));
        Mesh* mesh = m ? m->GetCurrentMesh(nullptr) : nullptr;
        if (!mesh) continue;
        auto bent = std::make_unique<Mesh>();
        // The part takes over the new mesh only when bending succeeds; otherwise the unique_ptr
        // frees it and the part keeps its straight mesh.
        if (NRoadDressing::BendTunnelMesh(*mesh, length, *bent, radius)) m->SetMesh(bent.release());
    }
    // The bent meshes are made in system memory; read back through the file form they get
    // the device buffers a draw needs.
    auto drawable = std::make_unique<CComplexObject>();
    bytes.clear();
    if (!copy->SaveToBytes(bytes) || !LoadComplexObjectBytes(*drawable, bytes.data(), static_cast<int>(bytes.size())))
        return nullptr;
    return drawable;
}

}  // namespace

const STunnelModel* GetTunnelModel(const SNameID& keyIn) {
    XTRY
    if (keyIn.szID[0] == '\0') return nullptr;
    auto& cache = TunnelCache();
    // The key's index field caches the entry's place.
    SNameID key = keyIn;
    // Entries are matched by name and not by the index in the key, since a caller's index may
    // belong to the model manager.
    for (const auto& e : cache)
        if (std::strcmp(e->key.szID, key.szID) == 0) return e.get();
    CComplexObject* source = g_pModelManager && g_pModelManager->HasID(key) ? g_pModelManager->GetModelForce(key) : nullptr;
    // Nothing is cached for a model that is not there yet, so the next call tries again.
    if (!source) return nullptr;
    auto entry = std::make_unique<STunnelModel>();
    entry->key = key;
    entry->model = BendTunnelModel(*source, &entry->radius);
    // An entry without a model is cached too, so the bending is tried and the error logged only
    // once. Callers can tell it from a null return, which means that the model is not available
    // yet.
    if (!entry->model)
        g_Log.Error("GetTunnelModel - the tunnel model '%s' has no length along y; it is not bent or drawn", key.szID);
    entry->key.iID = static_cast<int>(cache.size());
    cache.push_back(std::move(entry));
    return cache.back().get();
    XCATCH("GetTunnelModel")
}

// Pointers returned by GetTunnelModel are dangling after this.
void ClearTunnelModels() { TunnelCache().clear(); }

void InitRoadsFromNodes() {
    XTRY
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    if (!road) return;
    std::vector<NRoadUtils::SLinkNode> nodes;
    const std::vector<CGameObj*> objects = RoadNodes();
    for (CGameObj* o : objects) {
        NRoadUtils::SLinkNode n;
        std::memcpy(n.placement.matrix, &o->transform.matrix, sizeof(n.placement.matrix));
        // The translation comes from GetPosition, written over the fourth row of the copied
        // matrix.
        n.placement.matrix[12] = o->GetPosition().x;
        n.placement.matrix[13] = o->GetPosition().y;
        n.placement.matrix[14] = o->GetPosition().z;
        n.placement.name = o->nameId;
        n.placement.recordId = o->recordId;
        if (auto* link = dynamic_cast<CLinkNodeObj*>(o))
            for (CLinkNodeObj* target : link->GetLinks()) {
                // Links become indices into the object list: with nodes A, B, C and a link from A
                // to C, A gets the index 2. A target that is not in the list is dropped.
                const auto it = std::find(objects.begin(), objects.end(), static_cast<CGameObj*>(target));
                if (it != objects.end()) n.links.push_back(static_cast<int>(it - objects.begin()));
            }
        // Every object adds one node, even one without links, because the indices above hold only
        // while nodes and objects run in step.
        nodes.push_back(std::move(n));
    }
    NRoadUtils::InitRoads(*road, nodes);
    XCATCH("NRoadUtils::InitRoads()")
}

// The body goes back to the physics engine that made it, and the pointer is cleared so that the
// base destructor, which runs next, does not find it.
CRoadNodeObj::~CRoadNodeObj() {
    if (body && g_WorldLinks.pWorld && g_WorldLinks.pWorld->GetPhysEngine())
        g_WorldLinks.pWorld->GetPhysEngine()->DeletePhysObject(body);
    body = nullptr;
}

const SRoadNodeRecord* CRoadNodeObj::RoadRecord() {
    auto* m = dynamic_cast<CRoadNodeManager*>(GetManager());
    // A node whose manager is not a road node manager is dressed from the default record.
    return m ? m->GetRecord(recordId) : &CRoadNodeManager::DefaultRecord();
}

// The rebuild is costly, as it goes through all road nodes, so it is done only when this node
// really lost a link.
void CRoadNodeObj::ProcessDelete(IGameObj* deleted) {
    XTRY
    if (RemoveDeletedLink(deleted)) InitRoadsFromNodes();
    XCATCH("CLinkNodeObj::ProcessDelete")
}

void CRoadNodeObj::CreateBody() {
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    IPhysEngine* physics = g_WorldLinks.pWorld ? g_WorldLinks.pWorld->GetPhysEngine() : nullptr;
    // An existing body is kept, so a repeated call does not make a second one.
    if (!road || !physics || body) return;
    int sector = -1;
    // The body covers only the segment at the nearest key point, not the further one that
    // UpdateRoadMesh may add for a link.
    const int key = road->GetNearKeyPoint(GetPosition(), sector, true, true);
    float coef[12];
    if (key < 0 || !road->GetKeyPointSplineData(key, sector, coef)) return;
    const SRoadNodeRecord* r = RoadRecord();
    D3DXMATRIX m[4];
    NRoadDressing::BuildTunnelMatrices(coef, r->Size, m);
    body = physics->CreatePhysObject(g_iSlot_IStaticPhysObject);
    if (!body) return;
    body->SetObject(static_cast<CGameObj*>(this));
    // The bent shape is kept relative to its last key's translation (the segment's start), so
    // the body stands there, unturned, for the arch to lie where it is drawn.
    CTransform place;
    place.SetPosition(D3DXVECTOR3(m[3]._41, m[3]._42, m[3]._43));
    body->SetTransform(place);
    body->AddSplineShape(r->Tunnel, m[0], m[1], m[2], m[3], 1.0f, 0.0f, 1.0f);
    SetMaterial(SNameID());
    // The two tests add up: a value of 1 sets flag 4 alone, a value of 2 sets both 4 and 32.
    if (r->Antigravity > 0) body->SetFlags(4);
    if (r->Antigravity == 2) body->SetFlags(32);
}

void CRoadNodeObj::UpdateRoadMesh() {
    XTRY
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    const SRoadNodeRecord* r = RoadRecord();
    // The old segments are cleared before anything can return, so without a road engine the node
    // has none and Draw skips it.
    nSegments = 0;
    for (SSegment& s : aSegments) s = SSegment{};
    // A tunnel model without length along y has nothing to bend along: no body, nothing drawn.
    const STunnelModel* tunnel = Resolved(r->Tunnel) ? GetTunnelModel(r->Tunnel) : nullptr;
    // A null entry still counts as usable, because its model may be loaded later; only an entry
    // that was made without a bent model rules the tunnel out.
    const bool tunnelUsable = Resolved(r->Tunnel) && !(tunnel && !tunnel->model);
    if (tunnelUsable) CreateBody();
    if (!road) return;
    int filled = 0;
    // The box starts as the node's own position, so the bounds contain the node as well as its
    // segments.
    D3DXVECTOR3 lo(GetPosition()), hi(GetPosition());
    auto fill = [&](int sector, int key) {
        // filled counts the attempts and nSegments the successes. If the first attempt has no
        // coefficients and the second has, the second is swapped down to index 0.
        SSegment& s = aSegments[filled++];
        s.iSector = sector;
        s.iKey = key;
        if (!road->GetKeyPointSplineData(key, sector, s.aCoef)) return;
        // Only segments with their coefficients count; they come first.
        if (nSegments != filled - 1) std::swap(aSegments[nSegments], s);
        // The segment is read through nSegments and not through s, which after a swap refers to
        // the failed one.
        GrowBox(lo, hi, NRoadDressing::CubicAt(aSegments[nSegments].aCoef, 0.0f));
        GrowBox(lo, hi, NRoadDressing::CubicAt(aSegments[nSegments].aCoef, 1.0f));
        ++nSegments;
    };
    int s0 = -1;
    const int k0 = road->GetNearKeyPoint(GetPosition(), s0, true, true);
    fill(s0, k0);
    for (CLinkNodeObj* link : apLinks) {
        // The node's own segment is the first attempt, so at most one more is taken, for the first
        // link that qualifies.
        if (filled >= 2) break;
        int s = -1;
        road->GetNearKeyPoint(link->GetPosition(), s, true, true);
        // Only a link near a sector numbered higher than the node's own adds a segment: for a node
        // in sector 1, links in sectors 0 and 1 are passed over and one in sector 2 is used.
        if (s <= s0) continue;
        // s now holds the link's sector, but the key is sought from this node's position, since
        // the segment to dress is the one at this node.
        const int k = road->GetNearKeyPoint(GetPosition(), s, false, false);
        if (k != -1) fill(s, k);
    }
    // Row objects of the "Stones" category along every segment.
    SNameID stonesId(kStonesCategory);
    CObjectManager* stones = g_WorldLinks.pMainManager ? g_WorldLinks.pMainManager->FindManager(&stonesId) : nullptr;
    SNameID object = r->Object;
    if (stones && object.szID[0] && stones->HasID(object)) {
        const SNameID empty("");
        for (int i = 0; i < nSegments; ++i) {
            std::vector<D3DXMATRIX> rows;
            GetRowMatrices(i, rows);
            for (D3DXMATRIX& m : rows) stones->CreateObject(object, &m._11, nullptr, &empty);
        }
    }
    drawable = tunnelUsable || Resolved(r->Models);
    // A tunnel wider than the rows widens the bounds.
    float extra = r->Wide;
    // The wider of the two counts: with Wide 50, a tunnel radius of 40 at Size 2 gives 80.
    if (tunnel && tunnel->model && tunnel->radius * r->Size >= extra) extra = tunnel->radius * r->Size;
    if (drawable && nSegments > 0) {
        sphereCentre = (lo + hi) * 0.5f;
        const D3DXVECTOR3 diagonal = hi - lo;
        // The full diagonal, where half would enclose the box, and the factor 1.25 leave room for
        // a curve that bulges past its end points. A diagonal of 100 with extra 50 gives 187.5.
        radius = (D3DXVec3Length(&diagonal) + extra) * 1.25f;
        useSphere = true;
    }
    XCATCH("CRoadNodeObj::UpdateRoadMesh")
}

// Leaves out as it was when there is no road engine or the segment is not a filled one.
void CRoadNodeObj::GetRowMatrices(int segment, std::vector<D3DXMATRIX>& out) {
    IRoadEngine* road = g_WorldLinks.pRoadEngine;
    if (!road || segment < 0 || segment >= nSegments) return;
    const SSegment& s = aSegments[segment];
    const SRoadNodeRecord* r = RoadRecord();
    NRoadDressing::BuildRowMatrices(s.aCoef, road->GetKeyPointPosition(s.iKey, s.iSector),
                                    road->GetKeyPointLength(s.iKey, s.iSector), {r->Left, r->Right, r->Wide, r->Size}, out);
}

void CRoadNodeObj::Draw() {
    XTRY
    if (!drawable || nSegments <= 0) return;
    const SRoadNodeRecord* r = RoadRecord();
    g_LightWare.SetLights(useSphere ? &sphereCentre.x : &transform.position.x, radius);
    for (int i = 0; i < nSegments; ++i) {
        if (!r->AlphaOnly) {
            DrawSegment(i);
            continue;
        }
        // The coefficients lie as four xyz triples, so a[3] is the x of a1.
        const float* a = aSegments[i].aCoef;
        // The segment's midpoint, a0 + a1/2 + a2/4 + a3/8.
        const D3DXVECTOR3 mid(a[0] + a[3] / 2 + a[6] / 4 + a[9] / 8, a[1] + a[4] / 2 + a[7] / 4 + a[10] / 8,
                              a[2] + a[5] / 2 + a[8] / 4 + a[11] / 8);
        // Each segment is handed over as its own pass with its own distance. The pass number is
        // the segment index that DrawEffect takes.
        QueueOrDrawPass(*this, DrawDistanceSq(mid), i);
    }
    XCATCH("CRoadNodeObj::Draw")
}

void CRoadNodeObj::DrawEffect(int segment) {
    XTRY
    if (segment < 0 || segment >= nSegments) return;
    DrawSegment(segment);
    XCATCH("CRoadNodeObj::DrawEffect")
}

void CRoadNodeObj::DrawSegment(int segment) {
    const SRoadNodeRecord* r = RoadRecord();
    const SSegment& s = aSegments[segment];
    if (Resolved(r->Tunnel)) {
        // The tunnel is looked up on each draw, so one that was not loaded when the node was
        // dressed appears as soon as it is.
        const STunnelModel* tunnel = GetTunnelModel(r->Tunnel);
        if (tunnel && tunnel->model) {
            // One bent model serves all segments; these four matrices, made from the segment's
            // coefficients, give it the shape of this one.
            D3DXMATRIX m[4];
            NRoadDressing::BuildTunnelMatrices(s.aCoef, r->Size, m);
            DrawBlendedTunnel(*tunnel->model, m, GetGroundBrightness(), lodLevel);
        }
    }
    if (Resolved(r->Models) && g_pModelManager) {
        SNameID id = r->Models;
        CComplexObject* model = g_pModelManager->GetModel(id);
        if (!model) return;
        std::vector<D3DXMATRIX> rows;
        GetRowMatrices(segment, rows);
        model->SetBrightness(GetGroundBrightness());
        for (D3DXMATRIX& m : rows) {
            graph.SetWorldMatrix(&m, true);
            model->Render(nullptr, lodLevel, 0, false);
        }
    }
}

float CRoadNodeObj::GetGroundBrightness() {
    CLocation& location = cellOwner ? *cellOwner : g_Location;
    // The light is sampled at one point, so all of a node's segments share the same brightness.
    return location.GetGroundLight(useSphere ? sphereCentre : GetPosition());
}

void DrawBlendedTunnel(CComplexObject& model, D3DXMATRIX matrices[4], float brightness, int layer) {
    XTRY
    IDirect3DDevice8* device = graph.m_lpDevice;
    // Matrix 0 is the remembered world matrix, so the model's parts combine with it.
    graph.SetWorldMatrix(&matrices[0], true);
    if (device) {
        // Matrices 1 to 3 go straight to the device. With three weights per vertex Direct3D blends
        // four matrices and takes the last weight as 1 minus the others: 0.5, 0.25 and 0.125 leave
        // 0.125 for matrix 3.
        for (unsigned k = 1; k < 4; ++k) device->SetTransform(D3DTS_WORLDMATRIX(k), &matrices[k]);
        device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
    }
    // The model is shared through the cache, so its brightness is set before each render.
    model.SetBrightness(brightness);
    model.Render(nullptr, layer, 0, false);
    // The render state stays on the device, so later meshes without blend weights would be drawn
    // wrongly if it were left on.
    if (device) device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    XCATCH("DrawBlendedTunnel")
}

CRoadNodeManager::CRoadNodeManager() {
    SRoadNodeRecord& d = DefaultRecord();
    // Each entry ties a member of the default record to its field name and type.
    AddFieldDesc(OBJ_FIELD(d, Tunnel, "Tunnel", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Size, "Size", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Wide, "Wide", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Left, "Left", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Right, "Right", ftFloat));
    AddFieldDesc(OBJ_FIELD(d, Models, "Models", ftNameID));
    AddFieldDesc(OBJ_FIELD(d, Object, "Object", ftNameID));
}

bool CRoadNodeManager::Init(const SNameID& type, const char* tableName, int factory) {
    XTRY
    const bool ok = CObjectManager::Init(type, tableName, factory);
    // The model keys keep their index in the model manager.
    for (int i = 0; i < m_Records.GetCount(); ++i) {
        auto* r = static_cast<SRoadNodeRecord*>(m_Records.GetRecord(i));
        for (SNameID* key : {&r->Tunnel, &r->Models}) {
            // The index is reset before resolving. With no model manager or an empty name it ends
            // as -1, which Resolved treats as no model.
            key->iID = -2;
            if (g_pModelManager && key->szID[0]) g_pModelManager->ResolveID(*key);
            else key->iID = -1;
        }
    }
    return ok;
    XCATCH("CRoadNodeManager::Init")
}

void CRoadNodeManager::LoadObjects(CMemoryStream& stream, const int* version) {
    XTRY
    CLinkNodeManager::LoadObjects(stream, version);
    // A block that made no node (records missing from the database) keeps the road the
    // archive stored rather than rebuilding an empty one.
    if (!m_Loaded.empty()) InitRoadsFromNodes();
    // This loop has to follow the rebuild, because UpdateRoadMesh reads its segments from the new
    // road.
    for (CLinkNodeObj* o : m_Loaded) {
        auto* node = dynamic_cast<CRoadNodeObj*>(o);
        if (!node) continue;
        CLocation* location = node->cellOwner ? node->cellOwner : &g_Location;
        // The node leaves its cells before its bounds change and is entered again by its sphere,
        // so that cells which only its segments reach can find it too.
        location->DeleteCellObject(node->GetPosition(), node);
        node->UpdateRoadMesh();
        location->AddCellObject(node->useSphere ? node->sphereCentre : node->GetPosition(), node, true);
    }
    XCATCH("CRoadNodeManager::LoadObjects")
}

// The nothrow form returns null when memory runs out instead of throwing.
IInterface* CreateRoadNodeManager() { return new (std::nothrow) CRoadNodeManager(); }
IInterface* CreateRoadNodeObj() { return new (std::nothrow) CRoadNodeObj(); }
