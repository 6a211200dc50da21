// CLocation: the terrain's level-of-detail meshes. Quads of full cells at three levels from
// the vertices' drop flags, coarse cells as one mesh turned away from the camera's sector,
// and water, all generated into fixed pools of system-memory slots. Every generator checks
// the room left before each block and stops there (one error line per mesh), so a quad that
// needs more than a pool holds loses its last blocks, never memory next to the slot.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/EffectRandom.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "world/TerrainSurfaceManager.h"
#include "world/Location.h"
#include "world/TerrainPatterns.h"

namespace terrain {

// Rows follow EMeshPool, and each stride must equal the size of the vertex struct for its FVF. The
// coarse row holds 33 x 33 = 1089 vertices and 256 blocks of 8 triangles, 6144 indices. All vertex
// capacities stay below 32768, so the 16-bit indices and the signed 16-bit vertex maps of the
// generators can hold every vertex number.
const SPoolFormat kPoolFormats[kPoolCount] = {
    {kFVFLod, 36, 12288, 18432},
    {kFVFLod, 36, 3667, 18432},
    {kFVFBlend, 48, 3617, 18432},
    {kFVFBlend, 48, 1089, 6144},
    {kFVFBlend, 48, 1024, 1536},
};

}  // namespace terrain

using namespace terrain;

// The slot's mesh memory stays with the pool; only the links are cut. The parameter is a reference
// to the owner's own pointer, so the owner sees null afterwards. A null field is accepted.
void ReleaseMapMeshSlot(SMapMeshSlot*& field) {
    SMapMeshSlot* slot = field;
    field = nullptr;
    if (!slot) return;
    // The back pointer is cleared only if it leads to this very field, so releasing through a copy
    // of the pointer leaves the owner's link alone.
    if (slot->ppOwner == &field) slot->ppOwner = nullptr;
    slot->bInUse = false;
    // The device buffer keeps its pMesh and becomes free for another slot to bind.
    if (slot->pDevice) {
        slot->pDevice->bTaken = false;
        slot->pDevice->bUsed = false;
        slot->pDevice = nullptr;
    }
}

namespace {

const char* const kLevelKind[3] = {"MAPMESH_LOD1", "MAPMESH_LOD2", "MAPMESH_LOD3"};

bool IsNamed(const SNameID& id) { return id.szID[0] != 0; }

// The blocks of a quad: cell vertex (row, column) of block (br, bc), position (r, c).
inline int QuadRow(int quad, int br, int r) { return (quad >> 1) * 32 + 2 * br + r; }
// Bit 0 of quad picks the column half and bit 1 the row half. In quad 3 the last block, bc = 15,
// with c = 2 gives 32 + 30 + 2 = 64, the last vertex of the cell. Neighbouring quads both reach
// vertex 32, their common edge.
inline int QuadColumn(int quad, int bc, int c) { return (quad & 1) * 32 + 2 * bc + c; }

// The four edge midpoints and the centre can be dropped; the corners are not tested. Two
// neighbouring blocks read the flag of the same shared midpoint, so both see the same state on
// their common edge. The selector takes the block's column before its row.
int BlockPattern(const MapCell& cell, int quad, int br, int bc, std::uint32_t dropBit) {
    auto drop = [&](int r, int c) { return (cell.At(QuadRow(quad, br, r), QuadColumn(quad, bc, c)).uFlags & dropBit) != 0; };
    return SelectBlockPattern(drop(0, 1), drop(1, 0), drop(1, 1), drop(1, 2), drop(2, 1), bc, br);
}

// Working data for one mesh. Only the first count entries of the layer arrays are filled, and the
// record pointers are borrowed from the surface manager.
struct SLayerPlan {
    int count = 0;
    int surface[kMaxLayers];              // record index, -1 none
    const STerrainSurfaceRecord* record[kMaxLayers];
    int tileColumns[kMaxLayers];
    int tileRows[kMaxLayers];
    bool projection[kMaxLayers];
    signed char vertexLayer[33 * 33];     // layer of each quad vertex, -1 none
};

// A slot drawn as one layer of nv vertices and ni indices.
void FinishSingleLayer(SMapMeshSlot* slot, int nv, int ni) {
    slot->aLayers[0] = SMapLayer{0, nv, 0, ni, -1, 0};
    // The list needs its end marker right behind the one layer, as the slot may hold entries of an
    // earlier mesh.
    slot->aLayers[1].iSurface = kLayerEnd;
    slot->iVertexCount = slot->mesh.iVertexCount = nv;
    slot->iIndexCount = slot->mesh.iIndexCount = ni;
}

// True when every corner of a triangle (block positions) lies in a layer drawn before `layer`;
// corners without a layer (-1) never count, as no earlier layer drew them.
bool HiddenInLayer(const int* ownLayer, const int* corners, int layer) {
    for (int k = 0; k < 3; ++k) {
        const int own = ownLayer[corners[k]];
        // For layer 2, corners owned by 0, 1, 1 are hidden, while 0, 1, 2 are not, because the
        // third corner is visible in layer 2 itself.
        if (own < 0 || own >= layer) return false;
    }
    return true;
}

// True when every corner of a triangle lies in a layer after `layer`: the first of those layers
// draws the triangle with alpha 255 at all three corners, so whatever `layer` wrote there is
// covered, colour, depth and stencil alike.
bool CoveredByLaterLayer(const int* ownLayer, const int* corners, int layer) {
    for (int k = 0; k < 3; ++k)
        if (ownLayer[corners[k]] <= layer) return false;
    return true;
}

}  // namespace

int CLocation::GetPoolSlotsInUse(int pool) const {
    if (pool < 0 || pool >= kPoolCount) return 0;
    int n = 0;
    for (int i = 0; i < m_aSlotCount[pool]; ++i) n += m_aSlots[pool][i].bInUse ? 1 : 0;
    return n;
}

// The factor b is 255 when Shade returns 0 and 63 when it returns 1. At Shade 0 a channel of 200
// becomes 200 * 255 / 256, cut to 199, or 99 with colour doubling, where the factor is halved. The
// alpha byte of the result is 0; GenerateLevel adds its own.
std::uint32_t CLocation::ScaleByLight(std::uint32_t color, std::uint32_t packedLight) const {
    float b = 63.0f + 192.0f * (1.0f - Shade(packedLight));
    if (m_bColorDoubling) b *= 0.5f;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = static_cast<float>((color >> shift) & 0xFFu);
        // The clamp keeps each channel inside its byte, so nothing spills into the next one when
        // they are joined.
        const int v = std::clamp(static_cast<int>(c * b / 256.0f), 0, 255);
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

// Frees the old pools, works out the slot and device buffer counts, allocates the slots and then
// creates the buffers. Every mesh made before is lost and must be generated again.
void CLocation::InitMeshPools(int visibleRadius, bool finestLevel) {
    XTRY
    FreeMeshPools();
    const int r = visibleRadius;
    const bool f = finestLevel;
    m_bFinestLevel = f;
    m_iVisibleRadius = r;
    // The base count of coarse slots, also used for water. A radius of 384 gives 384 * 19.596 *
    // 0.025, rounded to 188. The switch below may replace the coarse count, but the water count
    // keeps this value: with the finest level on, 384 ends with 60 coarse slots and 80 + 188 = 268
    // water slots.
    int c;
    if (r <= 196) c = 20;
    else if (r <= 256) c = 30;
    else if (r <= 512) c = static_cast<int>(std::lround(r * std::sqrt(static_cast<double>(r)) * 0.025));
    else c = 300;
    // Either level 1 or level 2 gets the 12 slots and the other gets none, in which case
    // GenerateLevel returns null for it. Radius 128 is the exception, since its own row gives
    // slots to both.
    int slots[kPoolCount] = {f ? 12 : 0, f ? 0 : 12, 80, c, 80 + (f ? 0 : 12) + c};
    int buffers[kPoolCount] = {0, 0, 0, 0, 0};
    auto set = [](int* a, int v0, int v1, int v2, int v3, int v4) {
        a[0] = v0, a[1] = v1, a[2] = v2, a[3] = v3, a[4] = v4;
    };
    // Listed radii, and those above 512, have their own buffer counts. Any other radius keeps the
    // computed slots and has no device buffers.
    switch (r) {
    case 128: set(slots, 10, 20, 30, 5, 20); set(buffers, 8, 2, 11, 3, 7); break;
    case 194: set(buffers, 8, 11, 20, 10, 15); break;
    case 256: slots[3] = 50; set(buffers, f ? 10 : 0, f ? 0 : 10, 40, 30, 15); break;
    case 384: slots[3] = 60; set(buffers, f ? 10 : 0, f ? 0 : 10, 40, 40, 20); break;
    case 512: slots[3] = 80; set(buffers, f ? 10 : 0, f ? 0 : 10, 40, 50, 33); break;
    default:
        if (r > 512) {
            slots[3] = 120;
            set(buffers, f ? 10 : 0, f ? 0 : 10, 40, 100, 33);
        }
        break;
    }
    for (int p = 0; p < kPoolCount; ++p) {
        const SPoolFormat& fmt = kPoolFormats[p];
        m_aSlotCount[p] = slots[p];
        // At least one element is allocated, but the stored count stays the true one, so the spare
        // element of an empty pool is not visited by the loops.
        m_aSlots[p] = std::make_unique<SMapMeshSlot[]>(static_cast<std::size_t>(std::max(slots[p], 1)));
        for (int i = 0; i < slots[p]; ++i) {
            SMapMeshSlot& s = m_aSlots[p][i];
            // Allocate takes the index capacity before the vertex capacity, the reverse of their
            // order in SPoolFormat.
            s.mesh.Allocate(fmt.indexCapacity, fmt.vertexCapacity, fmt.fvf);
            s.mesh.iVertexCount = s.mesh.iIndexCount = 0;
            s.iPool = p;
            // An end marker in the first entry makes the layer list of an empty slot read as
            // empty.
            s.aLayers[0].iSurface = kLayerEnd;
        }
        m_aBufferCount[p] = buffers[p];
        m_aBuffers[p] = std::make_unique<SMapDeviceBuffer[]>(static_cast<std::size_t>(std::max(buffers[p], 1)));
        m_aLastBuffer[p] = 0;
    }
    // Comes last because it walks the buffer arrays and counts set above.
    ResetResources();
    XCATCH("CLocation::InitMeshPools")
}

void CLocation::FreeMeshPools() {
    XTRY
    ResetMeshes();
    // SMapDeviceBuffer holds its mesh by a plain pointer and has no destructor, so the device
    // meshes must be deleted here, before the arrays go.
    InvalidateResources();
    for (int p = 0; p < kPoolCount; ++p) {
        m_aSlots[p].reset();
        m_aBuffers[p].reset();
        m_aSlotCount[p] = m_aBufferCount[p] = 0;
    }
    XCATCH("CLocation::FreeMeshPools")
}

// Returns false without a device or when either buffer could not be made. A half-made mesh is
// deleted and pMesh is null again, so a later ResetResources can try once more.
bool CLocation::CreateDeviceBuffer(int pool, SMapDeviceBuffer& buffer) {
    if (!graph.m_lpDevice) return false;
    const SPoolFormat& fmt = kPoolFormats[pool];
    buffer.pMesh = new Mesh(fmt.vertexCapacity, g_bUseStaticMapBuffer ? 1 : 0, fmt.fvf, Mesh::kTriangleList,
                            fmt.indexCapacity, D3DUSAGE_WRITEONLY);
    if (!buffer.pMesh->m_lpVB || !buffer.pMesh->m_lpIB) {
        delete buffer.pMesh;
        buffer.pMesh = nullptr;
        return false;
    }
    return true;
}

void CLocation::ReleaseDeviceBuffer(SMapDeviceBuffer& buffer) {
    delete buffer.pMesh;
    buffer.pMesh = nullptr;
}

// Deletes every device mesh but leaves the generated slots alone. Their system-memory data
// survives, so the terrain need not be generated again once ResetResources has made new buffers.
void CLocation::InvalidateResources() {
    XTRY
    const float now = static_cast<float>(RealTime());
    for (int p = 0; p < kPoolCount; ++p) {
        for (int i = 0; i < m_aBufferCount[p]; ++i) {
            SMapDeviceBuffer& b = m_aBuffers[p][i];
            ReleaseDeviceBuffer(b);
            b.bTaken = b.bUsed = false;
            b.fStamp = now;
        }
        // Each slot must forget its buffer, which no longer has a mesh and may be bound to another
        // slot next.
        for (int i = 0; i < m_aSlotCount[p]; ++i) m_aSlots[p][i].pDevice = nullptr;
    }
    XCATCH("CLocation::InvalidateResources")
}

// Frees all bindings on the buffer side without touching the slots' pDevice. It therefore belongs
// after InvalidateResources or after new pools, when no slot is bound.
void CLocation::ResetResources() {
    XTRY
    const float now = static_cast<float>(RealTime());
    for (int p = 0; p < kPoolCount; ++p)
        for (int i = 0; i < m_aBufferCount[p]; ++i) {
            SMapDeviceBuffer& b = m_aBuffers[p][i];
            // Only missing meshes are made. A failure is not reported here; the buffer just keeps
            // a null pMesh.
            if (!b.pMesh) CreateDeviceBuffer(p, b);
            b.bTaken = b.bUsed = false;
            b.fStamp = now;
        }
    XCATCH("CLocation::ResetResources")
}

// Unbinds the buffer but keeps its device mesh for reuse; the slot that pointed to it must clear
// its own pDevice, as GetFreeMeshSlot does.
void CLocation::FreeDeviceBuffer(SMapDeviceBuffer* buffer) {
    if (!buffer) return;
    buffer->bTaken = false;
    buffer->bUsed = false;
    buffer->fStamp = static_cast<float>(RealTime());
}

// Returns the first slot not in use, or else takes the one with the oldest stamp from its owner.
// Null comes back only for a bad pool number or a pool without slots. The slot is still marked as
// not in use; TakeSlot claims it.
SMapMeshSlot* CLocation::GetFreeMeshSlot(int pool) {
    XTRY
    if (pool < 0 || pool >= kPoolCount || m_aSlotCount[pool] == 0) return nullptr;
    SMapMeshSlot* best = nullptr;
    for (int i = 0; i < m_aSlotCount[pool]; ++i) {
        SMapMeshSlot& s = m_aSlots[pool][i];
        if (!s.bInUse) {
            best = &s;
            break;
        }
        // GetQuadObject and GetQuadWater renew the stamp at each request, so the oldest stamp
        // marks the mesh that has gone unrequested longest.
        if (!best || s.fStamp < best->fStamp) best = &s;
    }
    if (best->pDevice) {
        FreeDeviceBuffer(best->pDevice);
        best->pDevice = nullptr;
    }
    // The losing quad or cell finds a null pointer and generates its mesh again when it is next
    // asked for.
    if (best->ppOwner) *best->ppOwner = nullptr;
    best->ppOwner = nullptr;
    best->bInUse = false;
    return best;
    XCATCH("CLocation::GetFreeMeshSlot")
}

// Claims a slot and links it both ways: the owner's field points to the slot, and ppOwner points
// back to the field. The field must stay at its address while linked, since eviction writes null
// through it.
SMapMeshSlot* CLocation::TakeSlot(int pool, int x, int y, int quad, SMapMeshSlot** owner) {
    SMapMeshSlot* slot = GetFreeMeshSlot(pool);
    if (!slot) return nullptr;
    // The old mesh is let go only after a new slot was found, so a null return leaves the owner as
    // it was. If the evicted slot was the owner's own, GetFreeMeshSlot has already cleared the
    // field and nothing is released twice.
    if (*owner) ReleaseMapMeshSlot(*owner);
    slot->bInUse = true;
    slot->iCellX = x;
    slot->iCellY = y;
    slot->iQuad = quad;
    slot->iPool = pool;
    slot->fStamp = static_cast<float>(RealTime());
    slot->iVertexCount = slot->iIndexCount = 0;
    slot->mesh.iVertexCount = slot->mesh.iIndexCount = 0;
    // Until the generator has filled the layers, the slot must not show the list of its former
    // mesh.
    slot->aLayers[0].iSurface = kLayerEnd;
    *owner = slot;
    slot->ppOwner = owner;
    return slot;
}

SMapMeshSlot* CLocation::GenerateLod1(int x, int y, int quad) { return GenerateLevel(1, x, y, quad); }
SMapMeshSlot* CLocation::GenerateLod2(int x, int y, int quad) { return GenerateLevel(2, x, y, quad); }
SMapMeshSlot* CLocation::GenerateLod3(int x, int y, int quad) { return GenerateLevel(3, x, y, quad); }

// Builds a quad in four steps: collect its surface ids, merge them into texture layers, note the
// layer of each vertex, then write the blocks layer by layer. Later layers blend over earlier ones
// through vertex alpha. Returns null when the full cell is not loaded or the pool has no slots; a
// mesh cut short by an overflow is still returned.
SMapMeshSlot* CLocation::GenerateLevel(int level, int x, int y, int quad) {
    static const char* const kNames[3] = {"CLocation::GenerateLod1", "CLocation::GenerateLod2", "CLocation::GenerateLod3"};
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pFull || quad < 0 || quad > 3) return nullptr;
    MapCell& cell = *info->pFull;
    MapQuad& q = cell.aQuads[quad];
    const int pool = level - 1;
    SMapMeshSlot* slot = TakeSlot(pool, x, y, quad, &q.pMesh[level - 1]);
    if (!slot) return nullptr;
    const SPoolFormat& fmt = kPoolFormats[pool];
    const std::uint32_t dropBit = level == 1 ? loc::kDropLod1 : level == 2 ? loc::kDropLod2 : loc::kDropLod3;

    // Distinct surface ids of the quad's 32 x 32 vertices, at most 50, ascending.
    int ids[kMaxQuadSurfaces];
    // The flag is taken from the first vertex found with the id. The array runs beside ids, so the
    // sort must swap both.
    bool idProjection[kMaxQuadSurfaces];
    int idCount = 0;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            const SMapVertex& v = cell.At((quad >> 1) * 32 + r, (quad & 1) * 32 + c);
            const int id = VertexSurfaceID(v.uFlags);
            bool known = false;
            for (int i = 0; i < idCount && !known; ++i) known = ids[i] == id;
            if (!known && idCount < kMaxQuadSurfaces) {
                idProjection[idCount] = (v.uFlags & loc::kProjectionBit) != 0;
                ids[idCount++] = id;
            }
        }
    // Ascending ids fix the order of the layers, and with it which surface is blended over which.
    for (int i = 1; i < idCount; ++i)
        for (int j = i; j > 0 && ids[j - 1] > ids[j]; --j) {
            std::swap(ids[j - 1], ids[j]);
            std::swap(idProjection[j - 1], idProjection[j]);
        }

    SLayerPlan plan;
    int idLayer[kMaxQuadSurfaces];
    const char* layerTexture[kMaxLayers];
    bool full = false;
    for (int i = 0; i < idCount; ++i) {
        idLayer[i] = -1;
        // Id 0 gets no layer. Once all 16 layers are taken, the remaining ids keep -1 as well,
        // even those whose texture already has a layer.
        if (ids[i] == 0 || full) continue;
        const int rec = LookupSurfaceRecord(ids[i]);
        const STerrainSurfaceRecord* sr = rec >= 0 && m_pSurfaces ? m_pSurfaces->GetRecord(rec) : nullptr;
        const char* tex = "";
        if (sr) tex = (level == 1 && IsNamed(sr->idTextureFull)) ? sr->idTextureFull.szID : sr->idTexture.szID;
        int layer = -1;
        // Ids with the same texture and projection share a layer, so no blend is drawn between
        // them. The layer keeps the record of the first such id, including its size and its
        // regular setting. The compared texture names stay inside the records and are not copied.
        for (int l = 0; l < plan.count && layer < 0; ++l)
            if (plan.projection[l] == idProjection[i] && std::strcmp(layerTexture[l], tex) == 0) layer = l;
        if (layer < 0) {
            if (plan.count == kMaxLayers) {
                full = true;  // the remaining ids get no layer
                continue;
            }
            layer = plan.count++;
            layerTexture[layer] = tex;
            plan.surface[layer] = sr ? rec : -1;
            plan.record[layer] = sr;
            plan.projection[layer] = idProjection[i];
            plan.tileColumns[layer] = plan.tileRows[layer] = 1;
            if (level == 1 && sr && IsNamed(sr->idTextureFull)) {
                // The sample count gives the tile grid: 4 is 2 x 2, 16 is 4 x 4, and any other
                // value is 4 columns by 2 rows.
                plan.tileColumns[layer] = sr->iSamples == 4 ? 2 : 4;
                plan.tileRows[layer] = sr->iSamples == 4 ? 2 : sr->iSamples == 16 ? 4 : 2;
            }
        }
        idLayer[i] = layer;
    }
    for (int r = 0; r <= 32; ++r)
        for (int c = 0; c <= 32; ++c) {
            const int id = VertexSurfaceID(cell.At((quad >> 1) * 32 + r, (quad & 1) * 32 + c).uFlags);
            int layer = -1;
            for (int i = 0; i < idCount; ++i)
                if (ids[i] == id) layer = idLayer[i];
            // This pass covers 33 x 33 vertices, one row and column more than the id search. An id
            // found only on that far edge is not in the list, so its vertices get -1.
            plan.vertexLayer[r * 33 + c] = static_cast<signed char>(layer);
        }

    // Level 1 tiles replay the quad's own generator state, leaving the stream as it was. Quads
    // are made when first drawn, so they draw from the terrain's own stream, never CRandom.
    CEffectRandom* random = level == 1 ? &GetEffectRandom(EEffectStream::Terrain) : nullptr;
    bool replay = false;
    std::uint32_t resume = 0;
    if (random) {
        // The first build saves the seed and moves the stream on. A rebuild, for instance after
        // the slot was evicted, starts from the saved seed to get the same tiles, and the stream
        // is put back at the end.
        if (q.bSeedSaved) {
            resume = random->GetSeed();
            random->SetSeed(static_cast<std::uint32_t>(q.aSavedSeed[0]));
            replay = true;
        } else {
            q.aSavedSeed[0] = static_cast<std::int32_t>(random->GetSeed());
            q.bSeedSaved = true;
        }
    }

    auto* base = static_cast<std::uint8_t*>(slot->mesh.pVertexData);
    std::uint16_t* indices = slot->mesh.pIndexData;
    int nv = 0, ni = 0;
    bool stopped = false;
    std::int16_t vertexMap[33 * 33];
    int layerOut = 0;
    for (int li = 0; li < plan.count && !stopped; ++li) {
        const STerrainSurfaceRecord* sr = plan.record[li];
        const bool regular = sr && sr->bRegular;
        SMapLayer& layer = slot->aLayers[layerOut];
        layer.iFirstVertex = nv;
        layer.iFirstIndex = ni;
        layer.iSurface = plan.surface[li];
        bool opaque = true;
        // The map starts empty for each layer because alpha and texture coordinates differ between
        // layers. Level 1 shares no vertices at all, since neighbouring blocks may show different
        // tiles.
        if (level > 1) std::fill(std::begin(vertexMap), std::end(vertexMap), static_cast<std::int16_t>(-1));
        for (int br = 0; br < 16 && !stopped; ++br)
            for (int bc = 0; bc < 16 && !stopped; ++bc) {
                // A block belongs to a layer if any of its nine places does, also a place the
                // pattern drops. A block on a border is thus written once for each layer it
                // touches.
                bool inLayer = false;
                for (int r = 0; r < 3 && !inLayer; ++r)
                    for (int c = 0; c < 3 && !inLayer; ++c) inLayer = plan.vertexLayer[(2 * br + r) * 33 + 2 * bc + c] == li;
                if (!inLayer) continue;
                const STerrainBlockPattern& pat = g_TerrainBlockPatterns[BlockPattern(cell, quad, br, bc, dropBit)];
                int fresh = pat.iVertexCount;
                // Only vertices not yet in the map need room. A full block of 9 vertices with its
                // upper and left neighbours already written finds 5 in the map and adds 4.
                if (level > 1) {
                    fresh = 0;
                    for (int k = 0; k < pat.iVertexCount; ++k)
                        fresh += vertexMap[(2 * br + pat.aVertices[k] / 3) * 33 + 2 * bc + pat.aVertices[k] % 3] < 0;
                }
                // Tested before anything of the block is written, so the mesh ends on a whole
                // block. The index test counts every triangle of the pattern, although some may be
                // left out below.
                if (nv + fresh > fmt.vertexCapacity || ni + 3 * pat.iTriangleCount > fmt.indexCapacity) {
                    char what[64];
                    std::snprintf(what, sizeof(what), nv + fresh > fmt.vertexCapacity ? "nV<MAP_NVERTEX[%s]" : "nI<MAP_NINDEX[%s]",
                                  kLevelKind[level - 1]);
                    g_Log.Error("%s %s (cell %d %d quad %d): the rest is left out", kNames[level - 1], what, x, y, quad);
                    ++m_iOverflows;
                    stopped = true;
                    break;
                }
                int tileColumn = 0, tileRow = 0;
                if (level == 1) {
                    // Column first, then row, one step each and only where there is a choice. A
                    // change in this order, or a skipped block, would give a replayed quad other
                    // tiles. A seed of 0x1234 gives 0x12 = 18, and 18 % 4 picks column 2.
                    if (plan.tileColumns[li] > 1) {
                        random->Step();
                        tileColumn = static_cast<int>((random->GetSeed() >> 8) % static_cast<std::uint32_t>(plan.tileColumns[li]));
                    }
                    if (plan.tileRows[li] > 1) {
                        random->Step();
                        tileRow = static_cast<int>((random->GetSeed() >> 8) % static_cast<std::uint32_t>(plan.tileRows[li]));
                    }
                }
                // Indexed by position in the 3 x 3 block and filled only for the pattern's
                // vertices, so its triangles may name no other position.
                int placeIndex[9];
                int ownLayer[9];
                const int blockFirst = nv;
                for (int k = 0; k < pat.iVertexCount; ++k) {
                    const int pos = pat.aVertices[k];
                    const int r = pos / 3, c = pos % 3;
                    const int lr = 2 * br + r, lc = 2 * bc + c;
                    ownLayer[pos] = plan.vertexLayer[lr * 33 + lc];
                    if (level > 1 && vertexMap[lr * 33 + lc] >= 0) {
                        placeIndex[pos] = vertexMap[lr * 33 + lc];
                        continue;
                    }
                    const SMapVertex& v = cell.At(QuadRow(quad, br, r), QuadColumn(quad, bc, c));
                    const int gx = 64 * x + QuadColumn(quad, bc, c), gy = 64 * y + QuadRow(quad, br, r);
                    float nx, ny, nz;
                    UnpackNormal(v.uNormal, nx, ny, nz);
                    const int own = plan.vertexLayer[lr * 33 + lc];
                    // A vertex is opaque in its own layer and in every earlier one, and
                    // transparent in later ones. With layers 0 and 1, a vertex of layer 0 has
                    // alpha 255 and then 0, so layer 1 fades out towards it. Regular surfaces do
                    // not fade.
                    const std::uint32_t alpha = (regular || own >= li) ? 0xFF000000u : 0u;
                    // A single transparent vertex is enough to make the whole layer draw blended.
                    opaque = opaque && alpha != 0;
                    const std::uint32_t diffuse = ScaleByLight(v.uColor, v.uLight) | alpha;
                    float u, tv;
                    if (sr ? sr->iVertical != 0 : false) {
                        const bool proj = plan.projection[li];
                        // For vertical surfaces the texture runs along the ground in u and with
                        // the height in v. Regular ones follow one grid axis, others a diagonal,
                        // and the projection flag picks which. With width and height 10, u grows
                        // by 0.5 per grid step, so the texture repeats every 2 steps, and v
                        // repeats every 20 units of height.
                        const float e = regular ? (proj ? gx : gy) : (proj ? gx - gy : gx + gy);
                        const float w = sr->fWidth != 0.0f ? sr->fWidth : 10.0f, h = sr->fHeight != 0.0f ? sr->fHeight : 10.0f;
                        u = (10.0f / w) * 0.5f * e;
                        tv = (0.5f / h) * v.fHeight;
                    } else if (level == 1) {
                        // The block shows one tile of the grid. With 4 columns and tileColumn 3, u
                        // runs from 3 / 4 = 0.75 at c = 0 to (1 + 3) / 4 = 1 at c = 2.
                        u = (c * 0.5f + tileColumn) / plan.tileColumns[li];
                        tv = (r * 0.5f + tileRow) / plan.tileRows[li];
                    } else {
                        // The texture runs on across blocks: c = 2 in block bc gives bc + 1, the
                        // same as c = 0 in the next block. Shared vertices depend on this.
                        u = c * 0.5f + bc;
                        tv = r * 0.5f + br;
                    }
                    std::uint8_t* out = base + static_cast<std::size_t>(nv) * fmt.stride;
                    if (level < 3) {
                        const SVertexLod vert{10.0f * gx, 10.0f * gy, v.fHeight, nx, ny, nz, diffuse, u, tv};
                        std::memcpy(out, &vert, sizeof(vert));
                    } else {
                        // Level 3 uses the blend format; its three weights are left at 0 here.
                        const SVertexBlend vert{10.0f * gx, 10.0f * gy, v.fHeight, 0, 0, 0, nx, ny, nz, diffuse, u, tv};
                        std::memcpy(out, &vert, sizeof(vert));
                    }
                    placeIndex[pos] = nv;
                    if (level > 1) vertexMap[lr * 33 + lc] = static_cast<std::int16_t>(nv);
                    ++nv;
                }
                (void)blockFirst;
                for (int t = 0; t < pat.iTriangleCount; ++t) {
                    // A triangle whose corners all belong to earlier layers is transparent here
                    // (alpha 0 blends to what is there), and an earlier layer drew the same
                    // triangle with its depth: left out, it costs no pixels.
                    if (!regular && HiddenInLayer(ownLayer, pat.aTriangles[t], li)) continue;
                    // Both tests leave out indices only. The vertices stay in the mesh, because at
                    // levels 2 and 3 a neighbouring block may already count on them through
                    // vertexMap.
                    if (CoveredByLaterLayer(ownLayer, pat.aTriangles[t], li)) continue;
                    for (int k = 0; k < 3; ++k) indices[ni++] = static_cast<std::uint16_t>(placeIndex[pat.aTriangles[t][k]]);
                }
            }
        // Also reached after an overflow, so the blocks written so far form a valid layer. The
        // indices count from the start of the mesh, not from iFirstVertex.
        layer.iVertexCount = nv - layer.iFirstVertex;
        layer.iIndexCount = ni - layer.iFirstIndex;
        layer.iOpaque = opaque ? 1 : 0;
        ++layerOut;
    }
    // With all 16 entries in use there is no room for an end marker, so a reader of the list must
    // also stop at kMaxLayers.
    if (layerOut < kMaxLayers) slot->aLayers[layerOut].iSurface = kLayerEnd;
    if (replay) random->SetSeed(resume);
    slot->iVertexCount = slot->mesh.iVertexCount = nv;
    slot->iIndexCount = slot->mesh.iIndexCount = ni;
    return slot;
    XCATCH(kNames[level - 1])
}

// Sorts the direction from the camera to the cell's centre into 32 sectors of 11.25 degrees, with
// 0 along +y and 8 along +x. Returns -1 when no sector should be used for leaving out triangles.
int CLocation::GetViewSector(int x, int y) {
    XTRY
    MapCell4* block = GetCoarseCell(x, y);
    if (!block) return -1;
    D3DXVECTOR3 d = block->bounds.vCenter - m_View.position;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len <= 0.0f) return -1;
    d /= len;
    // The centre lies more than about 11.5 degrees below the camera, which then looks down on
    // slopes facing either way, so no sector is given.
    if (d.z < -0.2f) return -1;
    int best = -1;
    float bestDot = -2.0f;
    for (int i = 0; i < 32; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 16.0f;
        const float dot = std::sin(a) * d.x + std::cos(a) * d.y;
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    // The dot product uses only the horizontal part of the direction, so a centre high above the
    // camera fails here.
    return bestDot > 0.75f ? best : -1;
    XCATCH("CLocation::GetViewSector")
}

// Builds the whole cell from its coarse vertices. With sector -1 the direction stays zero, every
// dot product is 0 and all triangles are kept.
SMapMeshSlot* CLocation::GenerateLOD4B(int sector, int x, int y) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pCoarse) return nullptr;
    MapCell4& block = *info->pCoarse;
    SMapMeshSlot* slot = TakeSlot(kPoolCoarse, x, y, 4, &block.pMesh);
    if (!slot) return nullptr;
    // Remembered so that GetQuadObject can tell whether the mesh still suits the camera.
    block.iViewSector = sector;
    D3DXVECTOR3 d(0, 0, 0);
    if (sector >= 0) {
        const float a = static_cast<float>(sector) * 3.14159265f / 16.0f;
        d = D3DXVECTOR3(std::sin(a), std::cos(a), 0.0f);
    }
    const SPoolFormat& fmt = kPoolFormats[kPoolCoarse];
    auto* verts = reinterpret_cast<SVertexBlend*>(slot->mesh.pVertexData);
    std::uint16_t* indices = slot->mesh.pIndexData;
    std::int16_t map[33 * 33];
    std::fill(std::begin(map), std::end(map), static_cast<std::int16_t>(-1));
    int nv = 0, ni = 0;
    bool stopped = false;
    for (int br = 0; br < 16 && !stopped; ++br)
        for (int bc = 0; bc < 16 && !stopped; ++bc) {
            auto drop = [&](int r, int c) { return (CoarseFlags(block.At(2 * br + r, 2 * bc + c).uHeightFlags) & loc::kCoarseDrop) != 0; };
            const STerrainBlockPattern& pat =
                g_TerrainBlockPatterns[SelectBlockPattern(drop(0, 1), drop(1, 0), drop(1, 1), drop(1, 2), drop(2, 1), bc, br)];
            int fresh = 0;
            for (int k = 0; k < pat.iVertexCount; ++k)
                fresh += map[(2 * br + pat.aVertices[k] / 3) * 33 + 2 * bc + pat.aVertices[k] % 3] < 0;
            if (nv + fresh > fmt.vertexCapacity || ni + 3 * pat.iTriangleCount > fmt.indexCapacity) {
                g_Log.Error("CLocation::GenerateLOD4B %s (cell %d %d): the rest is left out",
                            nv + fresh > fmt.vertexCapacity ? "VERTEX OVERFLOW" : "INDEX OVERFLOW", x, y);
                ++m_iOverflows;
                stopped = true;
                break;
            }
            int place[9];
            D3DXVECTOR3 pos[9];
            for (int k = 0; k < pat.iVertexCount; ++k) {
                const int p = pat.aVertices[k];
                const int row = 2 * br + p / 3, col = 2 * bc + p % 3;
                const SMapVertex4& v = block.At(row, col);
                // Positions are needed for shared vertices too, as the triangle normals are worked
                // out from them. One coarse step is two grid steps, 20 world units: in cell x = 1,
                // column 32 lies at 10 * (64 + 64) = 1280.
                pos[p] = D3DXVECTOR3(10.0f * (64 * x + 2 * col), 10.0f * (64 * y + 2 * row), CoarseHeight(v.uHeightFlags));
                std::int16_t& m = map[row * 33 + col];
                if (m < 0) {
                    float nx, ny, nz;
                    UnpackNormal(v.uNormal, nx, ny, nz);
                    // The weights are the bilinear shares of three cell corners; the share of the
                    // first corner is what is missing from 1. The middle, column 16 and row 16,
                    // gets 0.25 for each.
                    const float j = col / 32.0f, kk = row / 32.0f;
                    verts[nv] = SVertexBlend{pos[p].x, pos[p].y, pos[p].z, j * (1 - kk), kk * (1 - j), kk * j,
                                             nx, ny, nz, ScaleByLight(v.uColor, v.uLight), 0.0f, 0.0f};
                    m = static_cast<std::int16_t>(nv++);
                }
                place[p] = m;
            }
            for (int t = 0; t < pat.iTriangleCount; ++t) {
                const int* tri = pat.aTriangles[t];
                const D3DXVECTOR3 e1 = pos[tri[1]] - pos[tri[0]], e2 = pos[tri[2]] - pos[tri[0]];
                D3DXVECTOR3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
                const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                // A triangle without area keeps a zero normal, passes the test below and is
                // written.
                if (len > 0.0f) n /= len;
                // Triangles that face away from the camera's sector are left out.
                if (n.x * d.x + n.y * d.y + n.z * d.z >= 0.2f) continue;
                for (int k = 0; k < 3; ++k) indices[ni++] = static_cast<std::uint16_t>(place[tri[k]]);
            }
        }
    FinishSingleLayer(slot, nv, ni);
    return slot;
    XCATCH("CLocation::GenerateLOD4B")
}

namespace {

// One water vertex: the height is applied when drawing; the weights carry the wave phase.
SVertexBlend WaterVertex(const MapWater& w, int gx, int gy, float ground, float k, float u, float v) {
    // The phase depends on the sum of the global grid coordinates, so the same point gets the same
    // phase in every square and cell. Both weights stay between 0.25 and 0.75.
    const float s = static_cast<float>(gx + gy);
    // A wave length of 0 is replaced by 1 because it divides the phase.
    const float len = w.fWaveLength != 0.0f ? w.fWaveLength : 1.0f;
    float a;
    // Alpha grows with the depth from 0 at the shoreline. With k = 10 and a depth of 10 it is 1 -
    // 10 / 20 = 0.5, stored as 127. Ground above the level gets a fixed 0.1. The divisor stays
    // positive because WaterK returns a positive k.
    if (ground > w.fLevel) a = 0.1f;
    else a = 1.0f - k / (k + w.fLevel - ground);
    const std::uint32_t alpha = static_cast<std::uint32_t>(std::clamp(255.0f * a, 0.0f, 255.0f));
    return SVertexBlend{10.0f * gx, 10.0f * gy, 0.0f, (std::cos(s / len) * 0.5f + 1.0f) * 0.5f,
                        (std::sin(s / len) * 0.5f + 1.0f) * 0.5f, 0.0f, 0.0f, 0.0f, 1.0f,
                        (w.uColor & 0xFFFFFFu) | (alpha << 24), u, v};
}

float WaterK(const MapWater& w) {
    const bool program = g_pTexShaderManager && g_pTexShaderManager->m_Kinds[SHADER_WATER].iPassCount > 0;
    // A factor of zero or less becomes 0.001, so the division below gives a positive, finite k.
    const float f = w.fDepthFactor > 0.0f ? w.fDepthFactor : 1.0e-3f;
    return (program ? 1.0f : 10.0f) / f;
}

}  // namespace

// Covers the quad with up to 8 x 8 squares of 4 grid steps. Squares share no vertices, so a mesh
// needs at most 64 * 4 = 256 vertices and 384 indices.
SMapMeshSlot* CLocation::GenerateWater(const MapWater& water, int x, int y, int quad) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pFull || quad < 0 || quad > 3) return nullptr;
    MapCell& cell = *info->pFull;
    SMapMeshSlot* slot = TakeSlot(kPoolWater, x, y, quad, &cell.aQuads[quad].pWaterMesh);
    if (!slot) return nullptr;
    const SPoolFormat& fmt = kPoolFormats[kPoolWater];
    auto* verts = reinterpret_cast<SVertexBlend*>(slot->mesh.pVertexData);
    std::uint16_t* idx = slot->mesh.pIndexData;
    const float k = WaterK(water);
    int nv = 0, ni = 0;
    bool stopped = false;
    for (int br = 0; br < 8 && !stopped; ++br)
        for (int bc = 0; bc < 8; ++bc) {
            const int r0 = (quad >> 1) * 32 + 4 * br, c0 = (quad & 1) * 32 + 4 * bc;
            const int rs[4] = {r0, r0, r0 + 4, r0 + 4}, cs[4] = {c0, c0 + 4, c0, c0 + 4};
            bool wet = false;
            // One wet corner is enough, so the water reaches under the shore instead of stopping
            // short of it.
            for (int i = 0; i < 4; ++i) wet = wet || VertexIsWater(cell.At(rs[i], cs[i]).uFlags);
            if (!wet) continue;
            if (nv + 4 > fmt.vertexCapacity || ni + 6 > fmt.indexCapacity) {
                g_Log.Error("CLocation::GenerateWater %s", nv + 4 > fmt.vertexCapacity ? "VERTEX OVERFLOW" : "INDEX OVERFLOW");
                ++m_iOverflows;
                stopped = true;
                break;
            }
            // Bit 0 of i is the column side and bit 1 the row side, as in rs and cs. The texture
            // spans the quad once, 0.125 per square.
            for (int i = 0; i < 4; ++i)
                verts[nv + i] = WaterVertex(water, 64 * x + cs[i], 64 * y + rs[i], cell.At(rs[i], cs[i]).fHeight, k,
                                            bc * 0.125f + (i & 1) * 0.125f, br * 0.125f + (i >> 1) * 0.125f);
            // Corners 0 1 2 3 are block positions 0 2 6 8.
            static const int kDiag[6] = {0, 1, 3, 0, 3, 2};
            static const int kOther[6] = {0, 1, 2, 3, 2, 1};
            // With waves, the diagonal alternates between 0-3 and 1-2 like a chessboard. Flat
            // water keeps the first one throughout. Both index orders wind the same way, so
            // neither is turned over.
            const int* t = (water.fWaveAmplitude == 0.0f || ((bc + br) & 1) == 0) ? kDiag : kOther;
            for (int i = 0; i < 6; ++i) idx[ni++] = static_cast<std::uint16_t>(nv + t[i]);
            nv += 4;
        }
    FinishSingleLayer(slot, nv, ni);
    return slot;
    XCATCH("CLocation::GenerateWater")
}

// The coarse counterpart of GenerateWater: one mesh for the whole cell, linked to the cell's block
// rather than to a quad.
SMapMeshSlot* CLocation::GenerateWater4(const MapWater& water, int x, int y) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pCoarse) return nullptr;
    MapCell4& block = *info->pCoarse;
    SMapMeshSlot* slot = TakeSlot(kPoolWater, x, y, 4, &block.pWaterMesh);
    if (!slot) return nullptr;
    const SPoolFormat& fmt = kPoolFormats[kPoolWater];
    auto* verts = reinterpret_cast<SVertexBlend*>(slot->mesh.pVertexData);
    std::uint16_t* idx = slot->mesh.pIndexData;
    const float k = WaterK(water);
    int nv = 0, ni = 0;
    bool stopped = false;
    for (int br = 0; br < 8 && !stopped; ++br)
        for (int bc = 0; bc < 8; ++bc) {
            // 8 x 8 steps are 4 x 4 coarse steps.
            const int r0 = 4 * br, c0 = 4 * bc;
            // Stricter than GenerateWater: two opposite corners must both be wet. The other two
            // are not looked at.
            if (!CoarseIsWater(block.At(r0, c0).uHeightFlags) || !CoarseIsWater(block.At(r0 + 4, c0 + 4).uHeightFlags)) continue;
            if (nv + 4 > fmt.vertexCapacity || ni + 6 > fmt.indexCapacity) {
                g_Log.Error("CLocation::GenerateWater4 %s", nv + 4 > fmt.vertexCapacity ? "VERTEX OVERFLOW" : "INDEX OVERFLOW");
                ++m_iOverflows;
                stopped = true;
                break;
            }
            const int rs[4] = {r0, r0, r0 + 4, r0 + 4}, cs[4] = {c0, c0 + 4, c0, c0 + 4};
            // Coarse columns are doubled to grid steps. The texture spans the cell twice, 0.25 per
            // square, which is the same scale as once per quad in GenerateWater.
            for (int i = 0; i < 4; ++i)
                verts[nv + i] = WaterVertex(water, 64 * x + 2 * cs[i], 64 * y + 2 * rs[i], CoarseHeight(block.At(rs[i], cs[i]).uHeightFlags),
                                            k, (bc % 8) * 0.25f + (i & 1) * 0.25f, (br % 8) * 0.25f + (i >> 1) * 0.25f);
            static const int kDiag[6] = {0, 1, 3, 0, 3, 2};
            for (int i = 0; i < 6; ++i) idx[ni++] = static_cast<std::uint16_t>(nv + kDiag[i]);
            nv += 4;
        }
    FinishSingleLayer(slot, nv, ni);
    return slot;
    XCATCH("CLocation::GenerateWater4")
}

// Gives the mesh to draw, made on demand. Quad 4, or a cell in the coarse state, means the whole
// coarse cell. Renewing the stamp on every request is what protects a drawn mesh from eviction.
// Null means that nothing is loaded or no slot could be had.
SMapMeshSlot* CLocation::GetQuadObject(int x, int y, int quad) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info) return nullptr;
    if (quad == 4 || info->iState == kCellStateCoarse) {
        MapCell4* block = GetCoarseCell(x, y);
        if (!block) return nullptr;
        const int sector = GetViewSector(x, y);
        const int old = block->iViewSector;
        // The distance goes round the circle: from sector 31 to 0 it is (0 - 31 + 32) % 32 = 1,
        // and from 0 to 31 it is 31, also one step.
        const int diff = (sector - old + 32) % 32;
        // A mesh stays good for one sector to either side. Triangles left out had a dot product of
        // at least 0.2, at most about 78.5 degrees from the view direction; turning that by 11.25
        // degrees still leaves them facing away. A change to or from -1 forces a new mesh.
        const bool keep = block->pMesh && ((sector < 0 && old < 0) || (sector >= 0 && old >= 0 && (diff <= 1 || diff == 31)));
        if (!keep) GenerateLOD4B(sector, x, y);
        if (block->pMesh) block->pMesh->fStamp = static_cast<float>(RealTime());
        // This stamp runs on EngineTime, while slot stamps use RealTime. The two must not be
        // compared with each other.
        block->fMeshStamp = static_cast<float>(EngineTime());
        return block->pMesh;
    }
    if (!info->pFull || quad < 0 || quad > 3) return nullptr;
    MapQuad& q = info->pFull->aQuads[quad];
    // A quad at level 0 also gets the level 1 mesh.
    const int level = std::clamp(q.iLevel, 1, 3);
    SMapMeshSlot* slot = q.pMesh[level - 1];
    if (slot) slot->fStamp = static_cast<float>(RealTime());
    else slot = GenerateLevel(level, x, y, quad);
    q.fLastUse = static_cast<float>(EngineTime());
    return slot;
    XCATCH("GetQuadObject")
}

// Water meshes do not depend on the level or the view sector, so one is made once and kept until
// its slot is taken away. A cell without a water type returns null.
SMapMeshSlot* CLocation::GetQuadWater(int x, int y, int quad) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pWater) return nullptr;
    if (quad == 4 || info->iState == kCellStateCoarse) {
        MapCell4* block = GetCoarseCell(x, y);
        if (!block) return nullptr;
        if (!block->pWaterMesh) GenerateWater4(*info->pWater, x, y);
        if (block->pWaterMesh) block->pWaterMesh->fStamp = static_cast<float>(RealTime());
        return block->pWaterMesh;
    }
    if (!info->pFull || quad < 0 || quad > 3) return nullptr;
    MapQuad& q = info->pFull->aQuads[quad];
    // Unlike GetQuadObject, a quad at level 0 gives nothing here, and no slot is used for it.
    if (q.iLevel == 0) return nullptr;
    if (!q.pWaterMesh) GenerateWater(*info->pWater, x, y, quad);
    if (q.pWaterMesh) q.pWaterMesh->fStamp = static_cast<float>(RealTime());
    return q.pWaterMesh;
    XCATCH("CLocation::GetQuadWater")
}
