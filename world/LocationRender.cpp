// CLocation: drawing the landscape. Each frame the cells within the visible radius are
// chosen (full near the camera, coarse further off), ordered nearest first, and drawn from
// the mesh pools: a slot is copied into a device buffer of its pool once and keeps it while it
// is drawn every frame; when a pool has no free buffer the slot goes through the model
// manager's shared render buffers instead.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "world/TerrainSurfaceManager.h"
#include "scene/RenderCamera.h"
#include "world/Location.h"

using namespace terrain;

namespace {

// Indices into m_aGroups, the shared buffers for slots without a device buffer. Quads of levels 1
// and 2 use MAP1, level 3 quads and the water use MAP3, and coarse cells use MAP4.
enum { kGroupMap1 = 0, kGroupDetails = 1, kGroupMap3 = 2, kGroupMap4 = 3 };

IDirect3DDevice8* Device() { return graph.m_lpDevice; }

// round: add 0.5 away from zero, then truncate.
int RoundCells(float v) { return static_cast<int>(v < 0.0f ? v - 0.5f : v + 0.5f); }

// Multiplies a row vector by the matrix, with the translation in the fourth row. The w component
// is not computed, as Inside does without it.
void Project(const D3DXMATRIX& m, const D3DXVECTOR3& p, float* x, float* y, float* z) {
    *x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    *y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    *z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
}

// Compares x and y with clip z where a full clip test would use w, and allows 2 percent of slack:
// at z = 100 a point up to 102 off the axis still counts as inside.
bool Inside(const D3DXMATRIX& vp, const D3DXVECTOR3& p) {
    float x, y, z;
    Project(vp, p, &x, &y, &z);
    return z >= 0.0f && std::fabs(x) <= 1.02f * z && std::fabs(y) <= 1.02f * z;
}

float Len(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Blending at alpha 255 writes the layer's own colour, so an opaque layer skips the blend and
// llvmpipe's read of the screen behind every pixel.
int OpaqueKind(int kind) {
    // Just these two kinds have an opaque twin; for the rest the answer is the kind itself.
    const int opaque = kind == SHADER_MAP_NEAR ? SHADER_MAP_NEAR_OPAQUE : kind == SHADER_MAP_NEAR_1 ? SHADER_MAP_NEAR_1_OPAQUE : -1;
    // The twin is taken only when it was built with at least one pass. The manager is not tested
    // for null here, since DrawSlot has already done so.
    return opaque >= 0 && g_pTexShaderManager->m_Kinds[opaque].iPassCount > 0 ? opaque : kind;
}

}  // namespace

// The culling, level choice and water set-up read this copy, not the camera. Set it before
// PreRender, which picks the frame's cells from it; CycleMakeWater exchanges it for a mirrored
// view for a while and puts it back.
void CLocation::SetView(const CRenderCamera& camera) {
    m_View.position = camera.position;
    m_View.forward = camera.forward;
    m_View.view = camera.matrix;
    m_View.projection = camera.matProjection;
    m_View.viewProjection = camera.matViewProj;
}

void CLocation::Init() {
    XTRY
    if (g_pModelManager) {
        // Each group's vertex format has to agree with the meshes sent through it. MAP3, for
        // instance, is made with kFVFBlend because RenderWater hands it blend vertices.
        m_aGroups[kGroupMap1] = g_pModelManager->CreateRenderBuffers("MAP1", kFVFLod, 65534, 98301, 3, false);
        m_aGroups[kGroupDetails] = g_pModelManager->CreateRenderBuffers("MAPDETAILS", kFVFDetail, 55000, 82500, 2, false);
        m_aGroups[kGroupMap3] = g_pModelManager->CreateRenderBuffers("MAP3", kFVFBlend, 65534, 98301, 5, false);
        m_aGroups[kGroupMap4] = g_pModelManager->CreateRenderBuffers("MAP4", kFVFBlend, 55000, 82500, 2, false);
    }
    // The terrain kinds double vertex colours where the three-stage kind could be built.
    m_bColorDoubling = g_pTexShaderManager && g_pTexShaderManager->m_Kinds[SHADER_MAP_NEAR].iPassCount > 0;
    InitDetails();
    InitMeshPools(g_EngineOptions.iVisibleRadius, true);
    // The environment's set-up follows here once the environment draws through the location.
    XCATCH("CLocation::Init")
}

// A quick test that errs towards visible for near spheres: first the centre, then one point on the
// side facing the view axis. Behind the camera, a sphere is dropped once it lies wholly on the far
// side of the eye.
bool CLocation::IsSphereVisible(const D3DXVECTOR3& c, float r) const {
    const D3DXMATRIX& v = m_View.view;
    const float depth = c.x * v._13 + c.y * v._23 + c.z * v._33 + v._43;
    if (depth < -r) return false;
    if (Inside(m_View.viewProjection, c)) return true;
    const D3DXVECTOR3 toC = c - m_View.position;
    const float dist = Len(toC);
    // A sphere without a size has only its centre, and that has just failed.
    if (r <= 0.0f) return false;
    const float k = dist / r;
    // An eye within two radii of the centre counts as seeing the sphere: with r = 100 and a
    // distance of 150, k is 1.5. This also keeps a distance of zero out of the division below.
    if (k < 2.0f) return true;
    const D3DXVECTOR3 u = toC / dist;
    const D3DXVECTOR3& f = m_View.forward;
    // Takes from the forward direction its part along the line to the centre. What remains is
    // perpendicular to that line and points from the centre towards the view axis.
    D3DXVECTOR3 p = f - u * (f.x * u.x + f.y * u.y + f.z * u.z);
    const float pl = Len(p);
    // No perpendicular part means the centre lies on the axis itself, so no side point can do
    // better than the centre did.
    if (pl <= 0.0f) return false;
    p /= pl;
    // The point lies a little outside the sphere, 1.15 radii at k = 2 and about 1.006 at k = 10,
    // because a near sphere covers more of the picture than its radius suggests.
    return Inside(m_View.viewProjection, c + p * ((0.6f / (k * k) + 1.0f) * r));
}

namespace {

// The view of the camera at the eye mirrored in the plane z = level, looking along the mirrored
// forward, its up still up: the mirror S (z -> 2 level - z) before the view and a turn of the
// picture upside down (view-space y -> -y) after it, view' = S * view * F. The water reads the
// reflection texture at v = 0.5 + y / 2 of its own projected position, upside down, so the
// reflection is drawn upside down; the true mirror S * view alone put the far shore's
// reflection on the near water. A proper turn: the triangles keep their winding.
D3DXMATRIX MirroredView(const D3DXMATRIX& view, float level) {
    D3DXMATRIX s, f, sv, out;
    D3DXMatrixIdentity(&s);
    // With row vectors these two entries give z' = 2 level - z: at level 10, a height of 15
    // becomes 5.
    s._33 = -1.0f;
    s._43 = 2.0f * level;
    D3DXMatrixIdentity(&f);
    f._22 = -1.0f;
    D3DXMatrixMultiply(&sv, &s, &view);
    D3DXMatrixMultiply(&out, &sv, &f);
    return out;
}

}  // namespace

// IsSphereVisible reads the position, forward and combined matrix as well as the view, so they
// must change together. The projection stays the same, and so do x and y of the position.
STerrainView CLocation::MirrorView(const STerrainView& view, float level) {
    STerrainView m = view;
    m.view = MirroredView(view.view, level);
    D3DXMatrixMultiply(&m.viewProjection, &m.view, &view.projection);
    m.position.z = 2.0f * level - view.position.z;
    m.forward.z = -view.forward.z;
    return m;
}

// Called by CycleSetVisibility after it has marked the cell's full block visible. Whichever cell
// loses its place here must have that mark taken back, be it the farthest in the list or the
// newcomer.
void CLocation::AddVisible(float d2, int x, int y) {
    // The list keeps the nearest cells when more than it holds are in range.
    if (m_iVisibleCount < kVisibleCapacity) {
        m_aVisible[m_iVisibleCount++] = SVisibleCell{d2, x, y};
        return;
    }
    int far = 0;
    for (int i = 1; i < m_iVisibleCount; ++i)
        if (m_aVisible[i].fDistance > m_aVisible[far].fDistance) far = i;
    // At equal distance the cell already in the list stays.
    if (m_aVisible[far].fDistance > d2) {
        MapCellInfo* dropped = GetCellInfo(m_aVisible[far].iX, m_aVisible[far].iY);
        if (dropped && dropped->pFull) dropped->pFull->bVisible = false;
        m_aVisible[far] = SVisibleCell{d2, x, y};
    } else {
        MapCellInfo* info = GetCellInfo(x, y);
        if (info && info->pFull) info->pFull->bVisible = false;
    }
}

// Must run before the drawing passes. The cells are chosen first because the water step walks the
// list of visible cells to find the waters that need a reflection.
void CLocation::PreRender() {
    XTRY
    m_Stats.Clear();
    CycleSetVisibility();
    CycleMakeWater();
    XCATCH("CLocation::PreRender")
}

void CLocation::CycleSetVisibility() {
    XTRY
    const float cx = m_View.position.x * 0.1f / 64.0f, cy = m_View.position.y * 0.1f / 64.0f;
    // The radius is in cells, with half a cell added because distances are measured to cell
    // centres: 512 gives 544 / 64 = 8.5.
    const float radius = (static_cast<float>(m_iVisibleRadius) + 32.0f) / 64.0f;
    const float fullRadius = 200.0f / 64.0f;
    m_iVisibleCount = 0;
    // The last row and column are exclusive. With the eye at 5.0 and a radius of 2, rows 3 to 6
    // are visited, whose centres run from 3.5 to 6.5.
    const int row0 = std::clamp(RoundCells(cy - radius), 0, std::max(m_iCellsY - 1, 0));
    const int row1 = std::min(RoundCells(cy + radius), m_iCellsY);
    const int col0 = std::clamp(RoundCells(cx - radius), 0, std::max(m_iCellsX - 1, 0));
    const int col1 = std::min(RoundCells(cx + radius), m_iCellsX);
    // Two clocks are in use: mesh stamps take engine time and the blocks' last use takes real
    // time.
    const float engineNow = static_cast<float>(EngineTime());
    const float realNow = static_cast<float>(RealTime());
    for (int y = row0; y < row1; ++y)
        for (int x = col0; x < col1; ++x) {
            const float dx = cx - (x + 0.5f), dy = cy - (y + 0.5f);
            const float d2 = dx * dx + dy * dy;
            if (d2 > radius * radius) continue;
            MapCellInfo& info = m_aCells[y][x];
            // Stamped ahead of the visibility test, so cells in range but outside the picture do
            // not age while the camera is turned away.
            if (info.pFull) info.pFull->fMeshStamp = engineNow;
            if (info.pCoarse) info.pCoarse->fMeshStamp = engineNow;
            const int state = d2 >= fullRadius * fullRadius ? kCellStateCoarse : kCellStateFull;
            // Cells within about 1.41 cells of the eye skip the sphere test. From the middle of a
            // cell that covers the cell and its eight neighbours.
            if (d2 > 2.0f && !IsSphereVisible(info.bounds.vCenter, info.bounds.fRadius)) {
                if (info.pFull) info.pFull->bVisible = false;
                continue;
            }
            // The reflection pass also writes iState, so the previous state is whatever the last
            // pass left there, not necessarily this method's last choice.
            info.iPrevState = info.iState;
            info.iState = state;
            if (info.pFull) info.pFull->bVisible = true;
            // Only the block that the new state draws from counts as used, so the other one is
            // free to grow old.
            if (state == kCellStateCoarse && info.pCoarse) info.pCoarse->fLastUse = realNow;
            if (state == kCellStateFull && info.pFull) info.pFull->fLastUse = realNow;
            AddVisible(d2, x, y);
        }
    XTRY
    for (int i = 0; i < m_iVisibleCount; ++i) {
        const MapCellInfo& info = m_aCells[m_aVisible[i].iY][m_aVisible[i].iX];
        const bool hasBlock = info.iState == kCellStateCoarse ? info.pCoarse != nullptr : info.pFull != nullptr;
        // Runs as a second loop, once all the listed cells have their new states. A cell whose
        // block for the new state is not in memory is passed over.
        if (info.iState != info.iPrevState && hasBlock) UpdateBorder(m_aVisible[i].iX, m_aVisible[i].iY);
    }
    XCATCH("2")
    // Exchange sort, each pass one shorter than the last.
    for (int n = m_iVisibleCount; n > 1; --n)
        for (int i = 0; i + 1 < n; ++i)
            if (m_aVisible[i].fDistance > m_aVisible[i + 1].fDistance) std::swap(m_aVisible[i], m_aVisible[i + 1]);
    XCATCH("CLocation::CycleSetVisibility")
}

namespace {

// The race camera mirrored in the plane z = level for a reflection, applied to the device (the
// terrain's cells, the sky and the objects draw through the device's view), and put back as it
// was, with the device's view, the billboards' orientation and the cull mode (the sky leaves
// the mirror's), when it goes.
class CMirroredCamera {
public:
    // Holds the mirrored camera for the lifetime of the object. CycleMakeWater keeps one alive
    // just around the reflection callback, and the destructor restores everything even when the
    // callback throws.
    CMirroredCamera(float level) : m_Saved(g_RenderCamera) {
        IDirect3DDevice8* d = Device();
        // The device's state is read before the camera is applied, since Apply may overwrite it.
        if (d) {
            d->GetTransform(D3DTS_VIEW, &m_DeviceView);
            d->GetRenderState(D3DRS_CULLMODE, &m_dwCull);
        }
        if (g_pModelManager) m_Billboard = g_pModelManager->m_matCamera;
        g_RenderCamera.matrix = MirroredView(m_Saved.matrix, level);
        g_RenderCamera.position.z = 2.0f * level - m_Saved.position.z;
        g_RenderCamera.Apply(true);
    }
    ~CMirroredCamera() {
        // The global camera gets its saved values back without being applied again; the device's
        // own view matrix is set directly below.
        g_RenderCamera = m_Saved;
        if (g_pModelManager) g_pModelManager->m_matCamera = m_Billboard;
        if (IDirect3DDevice8* d = Device()) {
            d->SetTransform(D3DTS_VIEW, &m_DeviceView);
            d->SetRenderState(D3DRS_CULLMODE, m_dwCull);
        }
    }
    // A copy would restore the same state a second time, at a moment nobody expects.
    CMirroredCamera(const CMirroredCamera&) = delete;
    CMirroredCamera& operator=(const CMirroredCamera&) = delete;

private:
    CRenderCamera m_Saved;
    D3DXMATRIX m_DeviceView{};
    D3DXMATRIX m_Billboard{};
    // The value put back if the device was not there to be asked at the start.
    DWORD m_dwCull = D3DCULL_CCW;
};

// A mirrored view turns every triangle's winding on the screen over.
bool IsMirrored(const D3DXMATRIX& v) {
    // The sign of the rotation part's determinant tells a mirror from a turn. One flipped axis
    // gives -1, while the two flips in MirroredView cancel out to +1.
    const float det = v._11 * (v._22 * v._33 - v._23 * v._32) - v._12 * (v._21 * v._33 - v._23 * v._31) +
                      v._13 * (v._21 * v._32 - v._22 * v._31);
    return det < 0.0f;
}

}  // namespace

void CLocation::CycleMakeWater() {
    XTRY
    for (int i = 0; i < m_Water.GetCount(); ++i) m_Water.ElementAt(i)->iReflection = -1;
    // Without a callback the waters keep the -1 set above, which RenderWater reads as having no
    // reflection.
    if (!m_pfnReflection) return;
    const STerrainView saved = m_View;
    // Marks a water as dealt with for this pass although it has no picture, so that further cells
    // of the same water skip it. The marks become -1 at the end.
    constexpr std::int32_t kUnseen = -2;
    for (int i = 0; i < m_iVisibleCount; ++i) {
        MapWater* w = m_aCells[m_aVisible[i].iY][m_aVisible[i].iX].pWater;
        // A reflection is made for kind 0 only, and only when the eye is above the surface.
        // Several cells can share one water, so a value other than -1 means an earlier cell has
        // handled it.
        if (!w || w->iKind != 0 || w->fLevel >= saved.position.z || w->iReflection != -1) continue;
        // Has to be asked before the view is replaced, since the question is whether the water
        // shows in the real picture.
        const bool seen = WaterMayShow(*w);
        // The location's own view and the device's camera are separate: this line turns the
        // culling and cell choice, and the camera object below turns what the device draws with.
        m_View = MirrorView(saved, w->fLevel);
        m_bInReflection = true;
        try {
            if (seen) {
                const CMirroredCamera mirrored(w->fLevel);
                w->iReflection = m_pfnReflection(w->fLevel);
            } else {
                // A reflection nobody sees is not drawn; its pass's choice of cells is still
                // made, since the next frame's stitch and quad meshes start from it.
                w->iReflection = kUnseen;
                if (m_pfnReflectionDrawsTerrain && m_pfnReflectionDrawsTerrain()) ChooseForWater();
            }
        } catch (...) {
            // The flag and view are put back before the exception travels on; otherwise the main
            // pass would draw from the mirrored eye.
            m_bInReflection = false;
            m_View = saved;
            throw;
        }
        m_bInReflection = false;
        m_View = saved;
    }
    for (int i = 0; i < m_Water.GetCount(); ++i)
        if (m_Water.ElementAt(i)->iReflection == kUnseen) m_Water.ElementAt(i)->iReflection = -1;
    XCATCH("CycleMakeWater")
}

void* CLocation::DefaultTexture() {
    if (!g_pTextureManager) return nullptr;
    SNameID id = g_pTextureManager->GetDefaultID();
    return g_pTextureManager->GetTexture(id);
}

// Falls back to the default texture for a negative surface, an unknown record, an empty name or a
// texture that is not there. The result is null only without a manager or when the default itself
// cannot be had.
void* CLocation::LayerTexture(int surface, int level) {
    if (!g_pTextureManager) return nullptr;
    if (surface < 0 || !m_pSurfaces) return DefaultTexture();
    const STerrainSurfaceRecord* r = m_pSurfaces->GetRecord(surface);
    if (!r) return DefaultTexture();
    // The second texture is used at level 1 alone, and only if the record names one; levels 2 and
    // 3 stay with the plain texture.
    const bool atlas = level == 1 && r->idTextureFull.szID[0] != 0;
    SNameID& cached = SurfaceTextureID(surface, atlas ? 1 : 0, atlas ? r->idTextureFull : r->idTexture);
    CTexture* t = cached.szID[0] ? g_pTextureManager->GetTexture(cached) : nullptr;
    return t ? t : DefaultTexture();
}

// Finds a device buffer for the slot and copies its mesh there once. False means that none is free
// and the caller has to use the shared buffers.
bool CLocation::BindDeviceBuffer(SMapMeshSlot* slot, int pool, bool fromLast) {
    // A slot that still holds a buffer is not copied again, so a mesh rebuilt in place shows its
    // old shape until the slot gives the buffer up.
    if (slot->pDevice) {
        slot->pDevice->bUsed = true;
        return slot->pDevice->pMesh != nullptr;
    }
    const int n = m_aBufferCount[pool];
    for (int k = 0; k < n; ++k) {
        // The search can begin at the buffer handed out last and wrap round: with 5 buffers and
        // the last one 3, the order is 3, 4, 0, 1, 2.
        const int i = fromLast ? (m_aLastBuffer[pool] + k) % n : k;
        SMapDeviceBuffer& b = m_aBuffers[pool][i];
        if (b.bTaken || !b.pMesh) continue;
        Mesh& m = *b.pMesh;
        m.Lock(true, true);
        // A failed lock may have got one of the two halves, so both are released before the next
        // buffer is tried.
        if (!m.m_pVertexData || !m.m_pIndexData) {
            m.Unlock(true, true);
            continue;
        }
        // Relies on the pool's buffers being at least as large as its slots. Indices take 2 bytes
        // each.
        std::memcpy(m.m_pVertexData, slot->mesh.pVertexData, static_cast<std::size_t>(slot->iVertexCount) * kPoolFormats[pool].stride);
        std::memcpy(m.m_pIndexData, slot->mesh.pIndexData, static_cast<std::size_t>(slot->iIndexCount) * 2);
        m.Unlock(true, true);
        // bTaken ties the buffer to this slot across frames, while bUsed is cleared at the start
        // of CycleRender and says whether the buffer was drawn since.
        b.bTaken = b.bUsed = true;
        slot->pDevice = &b;
        m_aLastBuffer[pool] = i;
        return true;
    }
    return false;
}

// Draws the slot's layers in order, from its own device buffer if it has one and otherwise through
// the shared group. The layer list ends at kLayerEnd or after kMaxLayers entries.
void CLocation::DrawSlot(SMapMeshSlot* slot, int pool, int group, int kind, bool layered, int level) {
    if (!slot || !g_pTexShaderManager) return;
    const bool own = BindDeviceBuffer(slot, pool, pool != kPoolCoarse);
    for (int li = 0; li < kMaxLayers; ++li) {
        const SMapLayer& layer = slot->aLayers[li];
        if (layer.iSurface == kLayerEnd) break;
        if (layer.iVertexCount <= 0 || layer.iIndexCount <= 0) continue;
        Mesh* mesh = nullptr;
        if (own) {
            mesh = slot->pDevice->pMesh;
            // One mesh serves all layers of the slot; only the range it draws is changed from
            // layer to layer.
            mesh->m_iBaseVertex = layer.iFirstVertex;
            mesh->m_iVertexCount = layer.iVertexCount;
            mesh->m_iStartIndex = layer.iFirstIndex;
            mesh->m_iIndexCount = layer.iIndexCount;
            ++m_Stats.iDeviceDraws;
        } else {
            // A group index below zero leaves nothing to draw with, so the remaining layers are
            // given up too.
            if (!g_pModelManager || group < 0) return;
            SMeshBuffer block;
            // The block only borrows the slot's memory for the call that copies it out.
            block.pVertexData = static_cast<BYTE*>(slot->mesh.pVertexData);
            block.pIndexData = slot->mesh.pIndexData;
            block.iFirstVertex = layer.iFirstVertex;
            block.iVertexCount = layer.iVertexCount;
            block.iFirstIndex = layer.iFirstIndex;
            block.iIndexCount = layer.iIndexCount;
            block.dwFVF = kPoolFormats[pool].fvf;
            block.iStride = kPoolFormats[pool].stride;
            mesh = g_pModelManager->GetRenderSingleBufMesh(group, block);
            block.pVertexData = nullptr;  // the slot's memory stays the slot's
            block.pIndexData = nullptr;
            if (!mesh) continue;
            ++m_Stats.iSharedDraws;
        }
        SShaderMesh request{layer.iOpaque ? OpaqueKind(kind) : kind, mesh, {nullptr, nullptr, nullptr, nullptr, nullptr}};
        // Coarse cells come in with layered false and are drawn from vertex colours, without a
        // texture.
        if (layered) request.texture[0] = static_cast<CTexture*>(LayerTexture(layer.iSurface, level));
        g_pTexShaderManager->RenderMesh(request);
        m_Stats.iTriangles += layer.iIndexCount / 3;
    }
}

// Decides visibility and level for the four quads. RenderCell runs it before asking for any quad's
// mesh, and RenderWater later reads the visibility left here.
void CLocation::TestQuads(MapCell& cell) {
    cell.fMeshStamp = static_cast<float>(EngineTime());
    // A limit of 0 can never be undercut, so without the finest level near quads get level 2. With
    // it, both limits are 64, and quads go straight from level 1 to level 3.
    const float l1 = m_bFinestLevel ? 64.0f : 0.0f, l2 = 64.0f;
    for (MapQuad& q : cell.aQuads) {
        const float dx = q.bounds.vCenter.x - m_View.position.x, dy = q.bounds.vCenter.y - m_View.position.y;
        // Only the horizontal distance counts, in units of 10: a quad 500 away gives 50. Flying
        // higher does not lower the detail.
        const float h = std::sqrt(dx * dx + dy * dy) * 0.1f;
        q.bVisible = IsSphereVisible(q.bounds.vCenter, q.bounds.fRadius);
        // A hidden quad keeps the level of its last visible frame.
        if (!q.bVisible) continue;
        q.iLevel = h < l1 ? 1 : h < l2 ? 2 : 3;
    }
    cell.iQuadsPerSide = 2;
}

void CLocation::RenderCell(int x, int y) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pFull) return;
    MapCell& cell = *info->pFull;
    TestQuads(cell);
    IDirect3DDevice8* d = Device();
    const int kind = m_bColorDoubling ? SHADER_MAP_NEAR : SHADER_MAP_NEAR_1;
    bool counted = false;
    for (int qi = 0; qi < 4; ++qi) {
        MapQuad& q = cell.aQuads[qi];
        if (!q.bVisible) continue;
        // In a choose-only pass the mesh is requested for the effect the request has on the quad,
        // and nothing is drawn.
        if (m_bChooseOnly) {
            GetQuadObject(x, y, qi);
            continue;
        }
        // Terrain vertices are already in world coordinates. The matrix is set once per pass, and
        // the passes clear the flag at their start.
        if (!m_bIdentitySet && d) {
            D3DXMATRIX identity;
            D3DXMatrixIdentity(&identity);
            graph.SetWorldMatrix(&identity, true);
            m_bIdentitySet = true;
        }
        if (m_pEnvironment) m_pEnvironment->SelectLights(q.bounds.vCenter, q.bounds.fRadius);
        SMapMeshSlot* slot = GetQuadObject(x, y, qi);
        if (!slot) continue;
        // The cell is counted once, at its first quad that really has a mesh.
        if (!counted) {
            ++m_Stats.iCellsFull;
            counted = true;
        }
        // The level indexes both the counters and the pools, levels 1 to 3 being entries 0 to 2,
        // so it is held to that range first.
        const int level = std::clamp(q.iLevel, 1, 3);
        ++m_Stats.aQuads[level - 1];
        DrawSlot(slot, level - 1, m_aGroups[level == 3 ? kGroupMap3 : kGroupMap1], kind, true, level);
    }
    XCATCH("CLocation::RenderCell")
}

void CLocation::RenderCell4(int x, int y) {
    XTRY
    MapCell4* block = GetCoarseCell(x, y);
    if (!block) return;
    // Part 4 stands for the whole cell, where 0 to 3 are the quads of a full cell.
    SMapMeshSlot* slot = GetQuadObject(x, y, 4);
    // The mesh has been requested by now, which is all a choose-only pass wants.
    if (!slot || m_bChooseOnly) return;
    ++m_Stats.iCellsCoarse;
    if (Device()) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        graph.SetWorldMatrix(&identity, true);
        m_bIdentitySet = true;
    }
    if (m_pEnvironment) m_pEnvironment->SelectLights(block->bounds.vCenter, block->bounds.fRadius);
    DrawSlot(slot, kPoolCoarse, m_aGroups[kGroupMap4], m_bColorDoubling ? SHADER_DIFFUSE2X : SHADER_DIFFUSE, false, 4);
    XCATCH("CLocation::RenderCell4")
}

namespace {

// The states every terrain pass sets, and what it finds before.
struct STerrainStates {
    DWORD values[6];
    // The order pairs each state with the entry of the same index in values, for both saving and
    // restoring. Fog is in the list because CycleRender changes it, although SetTerrainStates does
    // not.
    static constexpr D3DRENDERSTATETYPE kStates[6] = {D3DRS_LIGHTING, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                                                      D3DRS_SPECULARENABLE, D3DRS_NORMALIZENORMALS, D3DRS_FOGENABLE};
    void Save(IDirect3DDevice8* d) {
        for (int i = 0; i < 6; ++i) d->GetRenderState(kStates[i], &values[i]);
    }
    void Restore(IDirect3DDevice8* d) {
        for (int i = 0; i < 6; ++i) d->SetRenderState(kStates[i], values[i]);
    }
};

void SetTerrainStates(IDirect3DDevice8* d, bool lighting) {
    // A white material, with diffuse and ambient taken from the vertex colour, leaves the colour
    // of the ground to the vertices. Its specular and emissive parts stay zero.
    D3DMATERIAL8 white{};
    white.Diffuse = white.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    d->SetMaterial(&white);
    d->SetRenderState(D3DRS_LIGHTING, lighting ? TRUE : FALSE);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
}

}  // namespace

// Draws the cells chosen by PreRender, nearest first, so that near ground can hide what lies
// behind it. It also leaves the quads' visibility for CycleRenderWater, which therefore has to
// come afterwards.
void CLocation::CycleRender() {
    XTRY
    IDirect3DDevice8* d = Device();
    if (!d) return;
    // This also wipes the marks left by reflection passes, so a buffer drawn only in a reflection
    // is given back at the end of this method.
    for (int p = 0; p < kPoolCount; ++p)
        for (int i = 0; i < m_aBufferCount[p]; ++i) m_aBuffers[p][i].bUsed = false;
    STerrainStates saved;
    // Saved before the fog is applied, so that the caller's fog state comes back as well.
    saved.Save(d);
    if (m_pEnvironment) m_pEnvironment->ApplyFog(1.0f);
    else d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The lights at the eye decide whether lighting is on for the whole pass; RenderCell then
    // selects lights again for each quad. RenderForWater reads the value left here.
    m_bLighting = m_pEnvironment && m_pEnvironment->SelectLights(m_View.position, 0.0f);
    SetTerrainStates(d, m_bLighting);
    m_bIdentitySet = false;
    for (int i = 0; i < m_iVisibleCount; ++i) {
        const SVisibleCell& v = m_aVisible[i];
        if (m_aCells[v.iY][v.iX].iState == kCellStateCoarse) RenderCell4(v.iX, v.iY);
        else RenderCell(v.iX, v.iY);
    }
    saved.Restore(d);
    // A buffer not drawn this frame goes back to its pool.
    for (int p = 0; p < kPoolCount; ++p)
        for (int i = 0; i < m_aSlotCount[p]; ++i) {
            SMapMeshSlot& s = m_aSlots[p][i];
            // The slot's pointer is cleared along with the release, so the next draw of the slot
            // looks for a new buffer and copies its mesh again.
            if (s.pDevice && !s.pDevice->bUsed) {
                FreeDeviceBuffer(s.pDevice);
                s.pDevice = nullptr;
            }
        }
    XCATCH("CLocation::CycleRender")
}

// Tests the box around each visible cell of this water against the main view. It can let through a
// box that is just outside a corner of the picture, which costs an unneeded reflection but does
// not lose a visible one.
bool CLocation::WaterMayShow(const MapWater& water) const {
    // The surface's reach above and below its level: the three wave heights stay within 8
    // amplitudes; the margin covers the programs' offsets.
    const float reach = 8.0f * std::fabs(water.fWaveAmplitude) + 100.0f;
    // An amplitude of 5 gives a reach of 140, so the box spans from 140 under the level to 140
    // over it.
    const float z0 = water.fLevel - reach, z1 = water.fLevel + reach;
    const D3DXMATRIX& m = m_View.viewProjection;
    for (int i = 0; i < m_iVisibleCount; ++i) {
        const SVisibleCell& v = m_aVisible[i];
        // Cells are matched by address, since several of them may point to the same water.
        if (m_aCells[v.iY][v.iX].pWater != &water) continue;
        const float x0 = loc::kCellSize * v.iX, y0 = loc::kCellSize * v.iY;
        const float x1 = x0 + loc::kCellSize, y1 = y0 + loc::kCellSize;
        // Out when all eight corners lie beyond one of the six clip planes.
        int outside[6] = {};
        // The three bits of k pick the sides: k = 5 is the far x, the near y and the upper z.
        for (int k = 0; k < 8; ++k) {
            const float x = k & 1 ? x1 : x0, y = k & 2 ? y1 : y0, z = k & 4 ? z1 : z0;
            const float cx = x * m._11 + y * m._21 + z * m._31 + m._41;
            const float cy = x * m._12 + y * m._22 + z * m._32 + m._42;
            const float cz = x * m._13 + y * m._23 + z * m._33 + m._43;
            const float cw = x * m._14 + y * m._24 + z * m._34 + m._44;
            // Each comparison adds 0 or 1, so a count of 8 means the whole box lies beyond that
            // plane.
            outside[0] += cx < -cw;
            outside[1] += cx > cw;
            outside[2] += cy < -cw;
            outside[3] += cy > cw;
            outside[4] += cz < 0.0f;
            outside[5] += cz > cw;
        }
        if (std::none_of(outside, outside + 6, [](int n) { return n == 8; })) return true;
    }
    return false;
}

// Runs the reflection pass with drawing switched off. The flag is cleared on an exception too; if
// it stayed set, the main pass would draw no terrain.
void CLocation::ChooseForWater() {
    m_bChooseOnly = true;
    try {
        RenderForWater();
    } catch (...) {
        m_bChooseOnly = false;
        throw;
    }
    m_bChooseOnly = false;
}

// Draws the terrain from whatever view is set, normally the mirrored one. It walks the whole grid
// instead of the visible list, because that list was chosen for the real eye and would miss cells
// seen only in the mirror.
void CLocation::RenderForWater() {
    XTRY
    IDirect3DDevice8* d = Device();
    if (!d) return;
    const float cx = m_View.position.x * 0.1f / 64.0f, cy = m_View.position.y * 0.1f / 64.0f;
    const float radius = (static_cast<float>(m_iVisibleRadius) + 32.0f) / 64.0f;
    // Reflections reach less far than the main view. A visible radius of 512 gives half of 8.5, or
    // 4.25 cells, and 1024 gives three quarters of 16.5, about 12.4.
    const float limit = m_iVisibleRadius < 513 ? (radius * 0.5f) * (radius * 0.5f) : (0.75f * radius) * (0.75f * radius);
    const float fullRadius = 200.0f / 64.0f;
    STerrainStates saved;
    DWORD cull = D3DCULL_CCW;
    // A choose-only pass touches no device states, so it has none to put back either.
    if (!m_bChooseOnly) {
        saved.Save(d);
        SetTerrainStates(d, m_bLighting);
        // The cells' kinds keep the cull mode they find; a view that mirrors (the reflection's
        // is a proper turn and does not) winds their upper faces the other way round.
        d->GetRenderState(D3DRS_CULLMODE, &cull);
        if (IsMirrored(m_View.view)) d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    }
    m_bIdentitySet = false;
    for (int y = 0; y < m_iCellsY; ++y)
        for (int x = 0; x < m_iCellsX; ++x) {
            const float dx = cx - (x + 0.5f), dy = cy - (y + 0.5f);
            const float d2 = dx * dx + dy * dy;
            if (d2 > limit) continue;
            MapCellInfo& info = m_aCells[y][x];
            if (!IsSphereVisible(info.bounds.vCenter, info.bounds.fRadius)) continue;
            // The same distance rule as in CycleSetVisibility. Mirroring changes only the height
            // of the eye, so a cell in both lists gets the same state from both passes.
            info.iState = d2 >= fullRadius * fullRadius ? kCellStateCoarse : kCellStateFull;
            if (info.iState == kCellStateCoarse) RenderCell4(x, y);
            else RenderCell(x, y);
        }
    if (!m_bChooseOnly) {
        saved.Restore(d);
        // The cull mode is not among the six saved states and is put back separately.
        d->SetRenderState(D3DRS_CULLMODE, cull);
    }
    XCATCH("CLocation::RenderForWater")
}

void CLocation::CycleRenderWater() {
    XTRY
    IDirect3DDevice8* d = Device();
    if (!d) return;
    // Forgetting the last kind and water makes the first draw set up its constants afresh, since
    // other passes may have changed them in between.
    m_iLastWaterKind = -1;
    m_pLastWater = nullptr;
    for (int i = 0; i < m_iVisibleCount; ++i) {
        const SVisibleCell& v = m_aVisible[i];
        MapCellInfo& info = m_aCells[v.iY][v.iX];
        if (!info.pWater) continue;
        // Waves move the vertices by blending three world matrices, which takes two stored
        // weights; still water needs only the first matrix.
        d->SetRenderState(D3DRS_VERTEXBLEND, info.pWater->fWaveAmplitude != 0.0f ? D3DVBF_2WEIGHTS : D3DVBF_DISABLE);
        RenderWater(*info.pWater, v.iX, v.iY, info.iState == kCellStateCoarse);
    }
    // These states are switched off outright, not restored, so that later draws do not inherit the
    // blending or texture transforms.
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    XCATCH("CLocation::CycleRenderWater")
}

namespace {

// A texture by its manager index, null when it is not loaded.
CTexture* TextureAt(int index) {
    if (!g_pTextureManager || index < 0) return nullptr;
    return g_pTextureManager->GetTextureByIndex(index);
}

}  // namespace

// Picks the frame and textures, sets up what is common to the kind and to the water, then draws
// the cell's water meshes. Both set-ups are skipped when the previous cell had the same kind or
// water, so neighbouring cells of one lake share them.
void CLocation::RenderWater(MapWater& water, int x, int y, bool coarse) {
    XTRY
    IDirect3DDevice8* d = Device();
    if (!d || !g_pTexShaderManager) return;
    const double t = EngineTime();
    const int kind = water.iKind == 0 ? SHADER_WATER : water.iKind == 1 ? SHADER_ALPHA_NORMAL_NOCULL : SHADER_DETAIL_BLEND;
    const SShaderKind& sk = g_pTexShaderManager->m_Kinds[kind];
    // Tells the vertex shader path from the fixed pipeline; the constants below are set only for
    // the former.
    const bool program = sk.pVertexShader && *sk.pVertexShader;
    CTexture* first = nullptr;
    CTexture* second = nullptr;
    CTexture* reflection = nullptr;
    int tileCount = 1;
    XTRY
    // Resolve the names once; the frames of a sequence are consecutive records after them.
    if (g_pTextureManager) {
        // Called for its effect on the name's index, which is read below; the returned texture is
        // not used.
        if (water.idTexture.szID[0]) g_pTextureManager->GetTexture(water.idTexture);
        if (water.idTexture2.szID[0]) g_pTextureManager->GetTexture(water.idTexture2);
    }
    const int n = water.iFrames;
    int f = 0;
    // Only the water kind is animated. With 16 frames, a period of 2 and t = 3, the sum is 24 and
    // the frame is 8. The 64-bit step keeps a long running time from overflowing.
    if (n > 0 && kind == SHADER_WATER && water.fPeriod > 0.0f)
        f = static_cast<int>(static_cast<long long>(n * t / water.fPeriod) % n);
    if (water.idTexture2.szID[0]) {
        second = TextureAt(water.idTexture2.iID >= 0 ? water.idTexture2.iID + f : -1);
        if (!second) second = static_cast<CTexture*>(DefaultTexture());
    }
    if (water.idTexture.szID[0]) {
        const int base = water.idTexture.iID;
        // With 4 frames and f = 1, the frames are tried in the order 1, 0, 3, 2.
        first = TextureAt(base >= 0 ? base + f : -1);
        // A frame not loaded yet: the earlier ones in turn, then the default texture.
        for (int k = 1; !first && k < n && base >= 0; ++k) first = TextureAt(base + ((f - k) % n + n) % n);
        if (!first) first = static_cast<CTexture*>(DefaultTexture());
    }
    // A negative number means that no reflection was made for this water in the current frame.
    if (water.iReflection >= 0 && m_pfnReflectionTexture) reflection = m_pfnReflectionTexture(water.iReflection);
    tileCount = n > 0 ? n : 1;
    if (kind != m_iLastWaterKind) {
        m_iLastWaterKind = kind;
        const D3DXMATRIX& p = m_View.projection;
        if (program) {
            const float c9[4] = {p._11 * 0.5f, p._22 * 0.5f, 20.0f, 0.0f};
            d->SetVertexShaderConstant(9, c9, 1);
        }
    }
    if (&water != m_pLastWater) {
        m_pLastWater = &water;
        // The wave's phase; the heights below are mixed from its sine and cosine.
        const float w = water.fWaveSpeed * static_cast<float>(t), a = water.fWaveAmplitude;
        const float cw = std::cos(w), sw = std::sin(w);
        const float level = water.fLevel;
        if (program) {
            const int tiles = tileCount * tileCount;
            // Steps through a square of tiles. With tileCount 4, a period of 8 and t = 3, the tile
            // is 16 * 3 / 8 = 6, which is column 2 of row 1, an offset of 0.5 and 0.25.
            const int tile = water.fPeriod > 0.0f ? static_cast<int>(static_cast<long long>(tiles * t / water.fPeriod) % tiles) : 0;
            const float fog = m_pEnvironment ? m_pEnvironment->GetFogDensity() : 0.0f;
            float s = std::max(fog, 0.00025f);
            // A short visible radius raises the floor in proportion: at 256 it is 0.0005 instead
            // of 0.00025.
            if (m_iVisibleRadius < 512) s = std::max(s, 512.0f / static_cast<float>(m_iVisibleRadius) * 0.00025f);
            // 0.693147 is the natural logarithm of 2. Because s has a floor, this stays above zero
            // even without fog.
            const float bump = 2.25f * s * s / (0.693147f * 0.693147f);
            const float c10[4] = {static_cast<float>(tile % tileCount) / tileCount, static_cast<float>(tile / tileCount) / tileCount,
                                  1.0f / tileCount, -bump};
            const float c11[4] = {4 * a * cw, 4 * a * sw, -(sw + 2) * a * (cw - sw), level + 40.0f};
            const std::uint32_t fc = m_pEnvironment ? m_pEnvironment->GetFogColor() : 0x808080u;
            // Dividing by 127 instead of 255 makes about half brightness come out as 1 and full
            // brightness as about 2.
            const float c12[4] = {((fc >> 16) & 0xFF) / 127.0f, ((fc >> 8) & 0xFF) / 127.0f, (fc & 0xFF) / 127.0f, 0.0f};
            // The eye is raised by the same 40 as the level in the constants above, so the height
            // between them is unchanged.
            const float c13[4] = {m_View.position.x, m_View.position.y, m_View.position.z + 40.0f, -1.5f};
            d->SetVertexShaderConstant(10, c10, 1);
            d->SetVertexShaderConstant(11, c11, 1);
            d->SetVertexShaderConstant(12, c12, 1);
            d->SetVertexShaderConstant(13, c13, 1);
            D3DXMATRIX world, worldView, wvp;
            // The mesh is moved to the water's level here, and the shader gets the finished
            // matrices before the draw.
            D3DXMatrixTranslation(&world, 0.0f, 0.0f, level);
            D3DXMatrixMultiply(&worldView, &world, &m_View.view);
            D3DXMatrixMultiply(&wvp, &world, &m_View.viewProjection);
            g_pTexShaderManager->SetShaderMatrices(worldView, wvp);
        } else {
            D3DMATERIAL8 white{};
            white.Diffuse = white.Ambient = white.Specular = D3DCOLORVALUE{1, 1, 1, 1};
            white.Power = water.fSpecularPower;
            d->SetMaterial(&white);
            D3DXMATRIX tex;
            D3DXMatrixIdentity(&tex);
            if (water.iKind == 2) {
                // For two-dimensional coordinates the third row holds the shift. The different
                // speeds of the sine and cosine keep the drift from settling into a simple circle.
                tex._31 = std::sin(0.01f * static_cast<float>(t));
                tex._32 = std::cos(0.017f * static_cast<float>(t));
            }
            d->SetTransform(D3DTS_TEXTURE0, &tex);
        }
        // Three heights the vertex weights blend between.
        D3DXMATRIX m0, m1, m2;
        // With an amplitude of 2, a phase of 0 and level 50, the three heights are 58, 50 and 46.
        // With no amplitude all three equal the level.
        D3DXMatrixTranslation(&m0, 0, 0, level + 4 * a * cw);
        D3DXMatrixTranslation(&m1, 0, 0, level - 4 * a * sw);
        D3DXMatrixTranslation(&m2, 0, 0, level - (sw + 2) * (a * cw - a * sw));
        graph.SetWorldMatrix(&m0, true);
        d->SetTransform(D3DTS_WORLDMATRIX(1), &m1);
        d->SetTransform(D3DTS_WORLDMATRIX(2), &m2);
        // Set with a factor of 1.25, where the terrain pass uses 1.
        if (m_pEnvironment) m_pEnvironment->ApplyFog(1.25f);
    }
    XCATCH("Params")
    XTRY
    auto draw = [&](SMapMeshSlot* slot) {
        if (!slot || slot->iIndexCount <= 0 || !g_pModelManager) return;
        SMeshBuffer block;
        block.pVertexData = static_cast<BYTE*>(slot->mesh.pVertexData);
        block.pIndexData = slot->mesh.pIndexData;
        block.iVertexCount = slot->iVertexCount;
        block.iIndexCount = slot->iIndexCount;
        block.dwFVF = kFVFBlend;
        block.iStride = sizeof(SVertexBlend);
        // The format given above has to match the one this group was created with in Init.
        Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(m_aGroups[kGroupMap3], block);
        // Cleared before the block goes out of scope, because the memory belongs to the slot.
        block.pVertexData = nullptr;
        block.pIndexData = nullptr;
        if (!mesh) return;
        // Without a reflection the water shows its own texture where the reflection would be.
        SShaderMesh request{kind, mesh, {first, second, reflection ? reflection : first, nullptr, nullptr}};
        g_pTexShaderManager->RenderMesh(request);
        ++m_Stats.iWaterDraws;
        ++m_Stats.iSharedDraws;
        m_Stats.iTriangles += slot->iIndexCount / 3;
    };
    // A coarse cell has one water mesh for its whole area. A full cell draws its quads separately
    // and leaves out those that TestQuads found hidden.
    if (coarse) draw(GetQuadWater(x, y, 4));
    else if (MapCellInfo* info = GetCellInfo(x, y); info && info->pFull)
        for (int q = 0; q < 4; ++q)
            if (info->pFull->aQuads[q].bVisible) draw(GetQuadWater(x, y, q));
    XCATCH("meshes")
    XCATCH("CLocation::RenderWater")
}
