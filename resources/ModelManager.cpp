/*
 * Loads composite models on demand from a record table and owns the shared buffers through which
 * short-lived geometry reaches the device. Init() creates the buffer groups and the quad
 * templates; Init(tableName) opens the table and measures models whose radius is still 0. Lookups
 * go through GetModel, which does not wait, or GetModelForce, and both end in MT_LoadResource.
 * GetRenderSingleBufMesh appends a block to a group and returns the mesh that describes it.
 * ReleaseRenderBuffers and RestoreRenderBuffers work as a pair and keep the group numbers stable.
 */
#include "resources/ModelManager.h"

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/PackFiles.h"
#include "resources/ResourceEngine.h"
#include "resources/ComplexObject.h"
#include "graphics/Graphic.h"

CModelManager* g_pModelManager = nullptr;
// Fills a new composite from its opened file and may report a radius. While it is null,
// MT_LoadResource still succeeds but returns the composite as constructed.
CModelManager::PFNLoadModel CModelManager::s_pfnLoadModel = nullptr;

namespace {

constexpr DWORD kEffectFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;  // 578
constexpr DWORD kEffectPointFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;           // 66
// Eight floats a vertex: position, normal, one texture coordinate pair. The billboard code writes
// vertices as plain float arrays in this order, so both must change together.
constexpr DWORD kModelsFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;   // 274

// Returns 0 for an empty extent and -1 for a reversed one, which lets the inset in MakeScreenQuad
// work for mirrored rectangles.
float Sign(int v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

}  // namespace

// ===================================================================== SMeshBuffer

// ===================================================================== CModelManager

CModelManager::CModelManager()
    : m_bHiddenInSystemMemory(true),
      m_iUsedSlots(0),
      m_CurrentBuffer{},
      m_iScreenGroup(-1),
      m_iModelsGroup(-1),
      m_iEffectGroup(-1),
      m_iEffectPointGroup(-1),
      m_DefaultRecord{},
      m_Records(sizeof(SModelRecord), &m_DefaultRecord) {
    D3DXMatrixIdentity(&m_matCamera);
    SetRecordTable(&m_Records);
    AddFieldDesc(DB_FIELD(SModelRecord, fRadius, "Radius", ftFloat));
}

CModelManager::~CModelManager() {
    Done();
    Purge();
    for (SRenderBufferSlot& s : m_Slots) s.mesh.Free();
    // Cleared only if it points here, so destroying another manager does not unhook the one in
    // use.
    if (g_pModelManager == this) g_pModelManager = nullptr;
}

// Each group number is the index of the slot it received, so the numbers follow the order of these
// calls. A group that could not be made keeps -1, which GetRenderSingleBufMesh answers with null.
void CModelManager::Init() {
    XTRY
        m_iEffectGroup = CreateRenderBuffers("EFFECT", kEffectFVF, kEffectVertices, kEffectIndices, 3, false);
        m_iEffectPointGroup = CreateRenderBuffers("EFFECTPOINT", kEffectPointFVF, kEffectPointVertices, 0, 2, true);
        m_iScreenGroup = CreateRenderBuffers("SCREEN", kScreenFVF, 16384, 24576, 3, false);
        m_iModelsGroup = CreateRenderBuffers("MODELS", kModelsFVF, 40000, 64000, 2, false);
        if (m_iEffectGroup < 0 || m_iEffectPointGroup < 0 || m_iScreenGroup < 0 || m_iModelsGroup < 0)
            g_Log.Error("CModelManager::Init error while create render buffers");
        CreateVideoMeshes();
    XCATCH("CModelManager::Init")
}

bool CModelManager::Init(const char* tableName) {
    XTRY
        CMTResourceManager::Init(SNameID(tableName), 1);
        SetMemoryLimit(50u * 1048576u);
        for (int i = 0; i < GetCount(); ++i) {
            SModelRecord* r = GetRecord(i);
            // A radius of 0 means not yet measured. Models with a stored radius are not loaded
            // here, so the slow pass is paid once per model.
            if (!r || r->fRadius != 0.0f) continue;
            SNameID id = GetItem(i).id;
            // The copied id gets the row number, so that SaveRecord addresses the record just
            // measured.
            id.iID = i;
            try {
                // The measuring load reports the radius through the record (see below).
                CComplexObject* model = static_cast<CComplexObject*>(GetResourceForce(i));
                // A model that failed to load gets radius 1 for this session but is not saved, so
                // the table keeps its 0 and the next start tries again.
                if (r->fRadius == 0.0f) r->fRadius = 1.0f;
                if (model) SaveRecord(id);
            } catch (...) {
                g_Log.ResetTrace();
                g_Log.Error("Model %s not found", id.szID);
            }
        }
        return true;
    XCATCH("CModelManager::Init")
}

// Returns a new composite that MT_UnloadResource later deletes, or null when the record, path,
// file or contents fail. Each failure after the allocation deletes the object before returning.
void* CModelManager::MT_LoadResource(int index, std::uint32_t& size) {
    XTRY
        SModelRecord* r = GetRecord(index);
        if (!r) return nullptr;
        const char* idText = GetItem(index).id.szID;
        std::string path;
        if (!MakeDataPath(r->szFileName, path, "CModelManager")) return nullptr;
        auto* object = new CComplexObject();
        SMFFile file;
        if (!file.Open(path.c_str())) {
            g_Log.Error("Model %s ID='%s' not found", path.c_str(), idText);
            delete object;
            return nullptr;
        }
        // Room in video memory for the buffers and textures the model is about to create.
        if (IDirect3DDevice8* device = graph.m_lpDevice) device->ResourceManagerDiscardBytes(2000000);
        // Goes in as the stored radius and comes back as the loader left it; it reaches the record
        // only if that still holds 0.
        float radius = r->fRadius;
        try {
            // A false return is turned into an exception, so that both ways a loader can fail
            // share one cleanup path.
            if (s_pfnLoadModel && !s_pfnLoadModel(object, file, idText, &radius)) throw std::runtime_error("bad model");
        } catch (...) {
            g_Log.ResetTrace();
            g_Log.Error("Error in %s model", idText);
            delete object;
            return nullptr;
        }
        // A model measured for the first time gives its radius to the record.
        if (r->fRadius == 0.0f) r->fRadius = radius > 0.0f ? radius : 1.0f;
        file.Close();
        return object;
    XCATCH("CModelManager::MT_LoadResource")
}

void CModelManager::MT_UnloadResource(void* resource, int index) { delete static_cast<CComplexObject*>(resource); }

// Returns the composite only if it is already loaded. Otherwise it asks for a load and still
// returns null, so callers must try again later. The state test keeps repeated calls from asking
// again once the entry has left STATE_NOT_LOADED.
CComplexObject* CModelManager::GetModel(SNameID& id) {
    ResolveID(id);
    if (id.iID < 0 || id.iID >= GetCount()) return nullptr;
    if (void* r = GetResource(id.iID, true)) return static_cast<CComplexObject*>(r);
    if (GetStateResource(id.iID) == STATE_NOT_LOADED) LoadResource(id.iID, false);
    return nullptr;
}

// Gets the composite within this call, unlike GetModel; null means a bad id or a failed load.
CComplexObject* CModelManager::GetModelForce(SNameID& id) {
    ResolveID(id);
    if (id.iID < 0 || id.iID >= GetCount()) return nullptr;
    return static_cast<CComplexObject*>(GetResourceForce(id.iID));
}

// An unknown id yields 1, the same fallback that an unmeasurable model gets.
float CModelManager::GetRadius(SNameID& id) {
    ResolveID(id);
    SModelRecord* r = GetRecord(id.iID);
    return r ? r->fRadius : 1.0f;
}

void CModelManager::SetUseValue(SNameID& id, float value) {
    ResolveID(id);
    if (SModelRecord* r = GetRecord(id.iID)) r->fUse = value;
}

// The position counts along the sorted index, not the table, so it is first translated into a
// record number.
float CModelManager::GetRadiusByIndex(int position) {
    if (position < 0 || position >= GetSortedIndex().GetCount()) return 1.0f;
    SModelRecord* r = GetRecord(GetSortedIndex()[position]);
    return r ? r->fRadius : 1.0f;
}

int CModelManager::CreateRenderBuffers(const char* name, DWORD fvf, int vertexCount, int indexCount, int bufferCount,
                                       bool points) {
    XTRY
        int first = -1;
        // Both tests are needed: after ReleaseRenderBuffers a slot has no vertex buffer, but its
        // group size still reserves it for RestoreRenderBuffers.
        for (int i = 0; i < kSlotCount; ++i)
            if (!m_Slots[i].mesh.m_lpVB && m_Slots[i].iGroupSize == 0) {
                first = i;
                break;
            }
        if (first < 0 || bufferCount < 1 || first + bufferCount > kSlotCount) return -1;
        bufferCount = 1;  // see the header: a discard renames the store
        if (m_iUsedSlots < first + bufferCount) m_iUsedSlots = first + bufferCount;
        for (int i = first; i < first + bufferCount; ++i) {
            SRenderBufferSlot& s = m_Slots[i];
            if (points)
                s.mesh.Allocate(vertexCount, graph.m_bPointSprites ? 2 : 4, fvf, Mesh::kPointList, 0, D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS);
            else
                s.mesh.Allocate(vertexCount, 2, fvf, Mesh::kTriangleList, indexCount, D3DUSAGE_WRITEONLY);
            std::snprintf(s.szName, sizeof(s.szName), "%s", name);
            // The capacities must be saved before the counts are cleared below. Allocate leaves
            // the full sizes in the counts, while from here on the counts describe the block
            // placed last.
            s.iVertexCapacity = s.mesh.m_iVertexCount;
            s.iIndexCapacity = s.mesh.m_iIndexCount;
            s.iGroupSize = bufferCount;
            s.mesh.m_iBaseVertex = 0;
            s.mesh.m_iStartIndex = 0;
            s.mesh.m_iVertexCount = 0;
            s.mesh.m_iIndexCount = 0;
        }
        m_CurrentBuffer[first] = 0;
        return first;
    XCATCH("CModelManager::CreateRenderBuffers")
}

// Copies one block behind the previous one in the group's buffer and returns the group's own mesh,
// set to that block. The mesh is shared, so it must be drawn before the next call for the same
// group changes it. Null means a bad group, an oversized block or a buffer that is absent or
// cannot be locked.
Mesh* CModelManager::GetRenderSingleBufMesh(int group, SMeshBuffer& g) {
    XTRY
        if (group < 0 || group >= kSlotCount || m_Slots[group].iGroupSize < 1) return nullptr;
        const int n = m_Slots[group].iGroupSize;
        SRenderBufferSlot* b = &m_Slots[group + m_CurrentBuffer[group]];
        const bool indexed = b->iIndexCapacity > 0;
        // Steps over the block of the previous call. The counts are then zeroed, so a call that
        // fails or places nothing does not make the next one step over it twice.
        b->mesh.m_iBaseVertex += b->mesh.m_iVertexCount;
        b->mesh.m_iStartIndex += b->mesh.m_iIndexCount;
        b->mesh.m_iVertexCount = 0;
        b->mesh.m_iIndexCount = 0;
        // An empty block is no error: the mesh comes back with zero counts.
        if (g.iVertexCount <= 0 || (indexed && g.iIndexCount <= 0)) return &b->mesh;
        // A block larger than one buffer could never be placed: refused.
        if (g.iVertexCount > b->iVertexCapacity || (indexed && g.iIndexCount > b->iIndexCapacity)) {
            g_Log.Error("CModelManager::GetRenderSingleBufMesh block of %d vertices is larger than group %s", g.iVertexCount,
                        b->szName);
            return nullptr;
        }
        // NOOVERWRITE promises the driver that data of earlier draws stays untouched, which holds
        // because blocks are only appended. On overflow DISCARD starts again at 0. With a capacity
        // of 40000 and a base of 39000, a block of 1000 still fits, while 1500 wraps.
        DWORD flags = D3DLOCK_NOOVERWRITE;
        if (b->mesh.m_iBaseVertex + g.iVertexCount > b->iVertexCapacity ||
            (indexed && b->mesh.m_iStartIndex + g.iIndexCount > b->iIndexCapacity)) {
            // With one buffer in the group, n is 1 and this selects the same buffer again.
            m_CurrentBuffer[group] = (m_CurrentBuffer[group] + 1) % n;
            b = &m_Slots[group + m_CurrentBuffer[group]];
            b->mesh.m_iBaseVertex = 0;
            b->mesh.m_iStartIndex = 0;
            flags = D3DLOCK_DISCARD;
        }
        Mesh& m = b->mesh;
        const int stride = m.m_iStride;
        if (!m.m_lpVB) return nullptr;
        BYTE* vertices = nullptr;
        if (FAILED(m.m_lpVB->Lock(static_cast<UINT>(m.m_iBaseVertex * stride), static_cast<UINT>(g.iVertexCount * stride),
                                  &vertices, flags)))
            return nullptr;
        const int from = indexed ? g.iFirstVertex : 0;
        // The source offset uses the block's stride but the length uses the buffer's, so the two
        // vertex formats must agree. Groups without indices copy from vertex 0 and ignore
        // iFirstVertex.
        std::memcpy(vertices, g.pVertexData + static_cast<size_t>(from) * g.iStride, static_cast<size_t>(g.iVertexCount) * stride);
        m.m_lpVB->Unlock();
        if (indexed && m.m_lpIB) {
            BYTE* bytes = nullptr;
            if (SUCCEEDED(m.m_lpIB->Lock(static_cast<UINT>(m.m_iStartIndex * 2), static_cast<UINT>(g.iIndexCount * 2), &bytes,
                                         flags))) {
                WORD* out = reinterpret_cast<WORD*>(bytes);
                // Source indices count from the start of the source vertex array and are moved to
                // where the vertices landed. With a base of 1000 and iFirstVertex 200 the shift is
                // 800, so index 205 becomes 1005. The result must fit 16 bits.
                const int shift = m.m_iBaseVertex - g.iFirstVertex;
                for (int i = 0; i < g.iIndexCount; ++i)
                    out[i] = static_cast<WORD>(g.pIndexData[g.iFirstIndex + i] + shift);
                m.m_lpIB->Unlock();
            }
        }
        m.m_iVertexCount = g.iVertexCount;
        m.m_iIndexCount = indexed ? g.iIndexCount : 0;
        return &m;
    XCATCH("CModelManager::GetRenderSingleBufMesh")
}

void CModelManager::CreateVideoMeshes() {
    XTRY
        m_ScreenQuad.Allocate(48, 32, kScreenFVF);
        // Eight quads of four vertices and six indices. Quad 2 starts at vertex 8 and gets 8, 9,
        // 10, 10, 9, 11: two triangles sharing the edge 9-10.
        for (int q = 0; q < 8; ++q) {
            const WORD b = static_cast<WORD>(4 * q);
            const WORD pattern[6] = {b, static_cast<WORD>(b + 1), static_cast<WORD>(b + 2), static_cast<WORD>(b + 2),
                                     static_cast<WORD>(b + 1), static_cast<WORD>(b + 3)};
            std::memcpy(m_ScreenQuad.pIndexData + 6 * q, pattern, sizeof(pattern));
        }
        for (int i = 0; i < 32; ++i) {
            auto* v = reinterpret_cast<SScreenVertex*>(m_ScreenQuad.Vertex(i));
            // The low bit of k picks the column and the high bit the row, so k = 3 is the corner
            // (0.5, 0.5) with texture coordinate (1, 1). The quad builders below rely on this
            // corner order.
            int k = i % 4;
            *v = SScreenVertex{static_cast<float>(k % 2) - 0.5f, static_cast<float>(k / 2) - 0.5f, 0.0f, 0.00001f,
                               static_cast<float>(k % 2), static_cast<float>(k / 2), static_cast<float>(k % 2),
                               static_cast<float>(k / 2)};
        }
        m_BillboardQuad.Allocate(6, 4, kModelsFVF);
        const WORD pattern[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(m_BillboardQuad.pIndexData, pattern, sizeof(pattern));
        for (int i = 0; i < 4; ++i) {
            float* v = m_BillboardQuad.Vertex(i);
            const float values[8] = {static_cast<float>(i % 2) - 0.5f, static_cast<float>(i / 2), 0.0f, 0.0f, 1.0f, 0.0f,
                                     static_cast<float>(i % 2), static_cast<float>(i / 2)};
            std::memcpy(v, values, sizeof(values));
        }
    XCATCH("CModelManager::CreateVideoMeshes")
}

// Rewrites the first quad of the shared template and returns a reference to it, so the result
// lasts until the next screen quad is made. Fields not written here keep their values from
// CreateVideoMeshes.
SMeshBuffer& CModelManager::MakeScreenQuad(const RECT& d, const RECT* t, bool inset) {
    if (!m_ScreenQuad.pVertexData) CreateVideoMeshes();
    m_ScreenQuad.iVertexCount = 4;
    m_ScreenQuad.iIndexCount = 6;
    m_ScreenQuad.iFirstVertex = m_ScreenQuad.iFirstIndex = 0;
    // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels. A rectangle from 100 to 164 becomes 99.5 to 163.5.
    const float xs[2] = {static_cast<float>(d.left) - 0.5f, static_cast<float>(d.right) - 0.5f};
    const float ys[2] = {static_cast<float>(d.top) - 0.5f, static_cast<float>(d.bottom) - 0.5f};
    float us[2] = {0.0f, 1.0f}, vs[2] = {0.0f, 1.0f};
    if (t) {
        // The rectangle t sets the size of one repeat and is not stretched over d. With t from 0
        // to 64 and d 128 wide, u runs from 0 to 2. A t without width or height leaves the range 0
        // to 1.
        const float w = static_cast<float>(t->right - t->left), h = static_cast<float>(t->bottom - t->top);
        if (w != 0.0f && h != 0.0f) {
            us[0] = static_cast<float>(t->left) / w;
            us[1] = static_cast<float>(t->left + d.right - d.left) / w;
            vs[0] = static_cast<float>(t->top) / h;
            vs[1] = static_cast<float>(t->top + d.bottom - d.top) / h;
            if (inset) {
                // Pulls each edge inward by half a unit of t, 0.5 / 64 for a width of 64, which
                // limits filtering across the border. The sign keeps the direction inward when d
                // is reversed.
                const float sx = 0.5f * Sign(d.right - d.left) / w, sy = 0.5f * Sign(d.bottom - d.top) / h;
                us[0] += sx;
                us[1] -= sx;
                vs[0] += sy;
                vs[1] -= sy;
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        auto* v = reinterpret_cast<SScreenVertex*>(m_ScreenQuad.Vertex(i));
        v->x = xs[i % 2];
        v->y = ys[i / 2];
        v->u0 = v->u1 = us[i % 2];
        v->v0 = v->v1 = vs[i / 2];
    }
    return m_ScreenQuad;
}

SMeshBuffer& CModelManager::MakeScreenQuadEx(const RECT& d, bool mirror, const POINT& size, const RECT* source) {
    // Called for the positions only; the texture coordinates are replaced below.
    MakeScreenQuad(d, nullptr, false);
    // A negative size counts by its magnitude and 0 becomes 1, so the divisions below stay
    // defined. With size 128, a source from 32 to 96 gives u from 0.25 to 0.75.
    const float w = size.x != 0 ? static_cast<float>(size.x < 0 ? -size.x : size.x) : 1.0f;
    const float h = size.y != 0 ? static_cast<float>(size.y < 0 ? -size.y : size.y) : 1.0f;
    float us[2] = {0.0f, 1.0f}, vs[2] = {0.0f, 1.0f};
    if (source) {
        us[0] = static_cast<float>(source->left) / w;
        us[1] = static_cast<float>(source->right) / w;
        vs[0] = static_cast<float>(source->top) / h;
        vs[1] = static_cast<float>(source->bottom) / h;
    }
    // Swapped after the source is applied, so the mirror flips just the chosen part, left to
    // right.
    if (mirror) std::swap(us[0], us[1]);
    for (int i = 0; i < 4; ++i) {
        auto* v = reinterpret_cast<SScreenVertex*>(m_ScreenQuad.Vertex(i));
        v->u0 = v->u1 = us[i % 2];
        v->v0 = v->v1 = vs[i / 2];
    }
    return m_ScreenQuad;
}

SMeshBuffer& CModelManager::MakeBillboardQuad(bool centred, float height, float width) {
    if (!m_BillboardQuad.pVertexData) CreateVideoMeshes();
    for (int i = 0; i < 4; ++i) {
        float* v = m_BillboardQuad.Vertex(i);
        v[0] = (static_cast<float>(i % 2) - 0.5f) * width;
        // For height 2 the centred quad spans y from -1 to 1, the other from 0 to 2 so that it
        // stands on its origin. Depth, normals and texture coordinates are left as the template
        // set them.
        v[1] = centred ? (static_cast<float>(i / 2) - 0.5f) * height : (1.0f - static_cast<float>(i / 2)) * height;
    }
    m_BillboardQuad.iVertexCount = 4;
    m_BillboardQuad.iIndexCount = 6;
    return m_BillboardQuad;
}

void CModelManager::ReleaseRenderBuffers() {
    XTRY
        for (int i = 0; i < kSlotCount; ++i) {
            SRenderBufferSlot& s = m_Slots[i];
            // Marks the buffer as full, so no new block can be appended behind the old data.
            s.mesh.m_iBaseVertex = s.iVertexCapacity;
            // Name, group size, capacities and vertex format are left in place, because
            // RestoreRenderBuffers rebuilds the groups from them.
            if (i < m_iUsedSlots) {
                if (s.mesh.m_lpVB) s.mesh.m_lpVB->Release();
                if (s.mesh.m_lpIB) s.mesh.m_lpIB->Release();
                s.mesh.m_lpVB = nullptr;
                s.mesh.m_lpIB = nullptr;
                delete[] s.mesh.m_pVertexData;
                delete[] s.mesh.m_pIndexData;
                s.mesh.m_pVertexData = nullptr;
                s.mesh.m_pIndexData = nullptr;
            }
        }
        Mesh::ClearLastMesh();
    XCATCH("CModelManager::ReleaseRenderBuffers")
}

// Must follow ReleaseRenderBuffers: a slot that still holds its vertex buffer does not count as
// free, and its group would not be created again.
void CModelManager::RestoreRenderBuffers() {
    XTRY
        const int used = m_iUsedSlots;
        for (int i = 0; i < used;) {
            SRenderBufferSlot& s = m_Slots[i];
            const int n = s.iGroupSize > 0 ? s.iGroupSize : 1;
            if (s.iGroupSize > 0) {
                // The point flag is not stored, so it is derived: vertices without indices mean a
                // point group.
                const bool points = s.iVertexCapacity != 0 && s.iIndexCapacity == 0;
                char name[32];
                // CreateRenderBuffers prints the name into this same slot, and formatting a string
                // onto itself is undefined, hence the local copy.
                std::memcpy(name, s.szName, sizeof(name));
                // The group comes back at its own slots, so stored group numbers stay valid.
                for (int k = i; k < i + n && k < kSlotCount; ++k) m_Slots[k].iGroupSize = 0;
                const int vertices = s.iVertexCapacity, indices = s.iIndexCapacity;
                const DWORD fvf = s.mesh.m_dwFVF;
                int first = -1;
                // Repeats the search CreateRenderBuffers will make. Groups are rebuilt from low
                // slots to high, so earlier ones are occupied again and the first free slot should
                // be i; otherwise nothing is created, as the group would land under another
                // number.
                for (int k = 0; k < kSlotCount; ++k)
                    if (!m_Slots[k].mesh.m_lpVB && m_Slots[k].iGroupSize == 0) {
                        first = k;
                        break;
                    }
                if (first == i) CreateRenderBuffers(name, fvf, vertices, indices, n, points);
            }
            i += n;
        }
        CreateVideoMeshes();
    XCATCH("CModelManager::RestoreRenderBuffers")
}
