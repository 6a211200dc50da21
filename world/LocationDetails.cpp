// CLocation: the detail layer (a fine texture blended over the ground near the camera, with a
// bump pass for surfaces that ask for it) and the detail objects (grass, stones) scattered
// over each quad at places its own generator state makes the same every time. The batch
// generator checks the room left before each block and stops the batch there, with one error
// line per frame; surfaces beyond the batches get none.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/TextureManager.h"
#include "engine/EffectRandom.h"
#include "resources/ComplexObject.h"
#include "graphics/Graphic.h"
#include "resources/Model.h"
#include "graphics/TexShaderManager.h"
#include "world/TerrainSurfaceManager.h"
#include "world/Location.h"
#include "world/TerrainPatterns.h"

using namespace terrain;

namespace terrain {

// The ratio is of squared distances, so the layer stays full until half the squared radius, about
// 0.71 of the radius itself, and then falls in a straight line to 0 at the edge. With r2 = 3600
// and d2 = 2700, q is 0.75 and the result is 0.5. The caller must pass an r2 above zero.
float DetailFade(float d2, float r2) {
    const float q = d2 / r2;
    if (q <= 0.5f) return 1.0f;
    if (q > 1.0f) return 0.0f;
    return 1.0f - 2.0f * (q - 0.5f);
}

// The argument v is the squared distance divided by the squared radius of the object, so the
// limits count in radii: type 1 fades from 60 to 80, type 2 from 10 to 20. A result of -1 means
// out of range, and RenderQuadDetails skips the object; 0 is still a valid alpha.
float DetailObjectAlpha(int type, float v) {
    switch (type) {
    case 1:
        if (v > 6400.0f) return -1.0f;
        return v < 3600.0f ? 1.0f : (6400.0f - v) * 0.000357142853f;
    case 2:
        if (v > 400.0f) return -1.0f;
        return v < 100.0f ? 1.0f : (400.0f - v) * 0.00333333341f;
    default:
        if (v > 2025.0f) return -1.0f;
        // The slope here is 1/800 while the span from 900 to 2025 is 1125, so the product starts
        // at about 1.41 and has to be cut to 1. The fade therefore begins at v = 1225, that is at
        // 35 radii, and reaches 0 at 45.
        return v < 900.0f ? 1.0f : std::min(1.0f, (2025.0f - v) * 0.00125f);
    }
}

}  // namespace terrain

// Cuts the link between set and quad on both sides, so the quad builds its objects anew when next
// drawn and no pointer to a reused set stays in it. The saved seed in the quad is left alone,
// which is what lets the rebuilt objects match the old ones.
void ReleaseDetailSet(SDetailObjectSet* set) {
    if (!set) return;
    if (set->pQuad) {
        set->pQuad->bDetailsGenerated = false;
        set->pQuad->pDetails = nullptr;
    }
    set->pQuad = nullptr;
    set->bInUse = false;
    set->iCount = 0;
}

namespace {

bool Named(const SNameID& id) { return id.szID[0] != 0; }

// Packs a vector into a colour so the bump kinds can read it per vertex: -1 becomes 1, 0 becomes
// 128 and 1 becomes 255, with longer vectors clamped. A component of 0.5 gives 191.5, cut to 191.
// The alpha is expected in 0..255 already, not in 0..1.
std::uint32_t PackUnit(const D3DXVECTOR3& v, float alpha) {
    auto b = [](float c) { return static_cast<std::uint32_t>(std::clamp(128.0f + 127.0f * c, 0.0f, 255.0f)); };
    const std::uint32_t a = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 255.0f));
    return (a << 24) | (b(v.x) << 16) | (b(v.y) << 8) | b(v.z);
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by its zero length.
    return l > 0.0f ? v / l : v;
}

}  // namespace

void CLocation::InitDetails() {
    XTRY
    // Left unfilled: every frame writes a batch's vertices and indices before it is drawn, and
    // the pages no batch reaches stay out of memory.
    m_pDetailVertices = std::make_unique_for_overwrite<SVertexDetail[]>(static_cast<std::size_t>(kDetailBatches) * kDetailBatchVertices);
    m_pDetailIndices = std::make_unique_for_overwrite<std::uint16_t[]>(static_cast<std::size_t>(kDetailBatches) * kDetailBatchIndices);
    // The batches hold plain pointers into two shared arrays that the location owns, one fixed
    // slice per batch. Whoever allocates the arrays again must set these pointers again too.
    for (int i = 0; i < kDetailBatches; ++i) {
        SDetailBatch& b = m_aDetailBatches[i];
        b = SDetailBatch();
        b.pVertices = m_pDetailVertices.get() + static_cast<std::size_t>(i) * kDetailBatchVertices;
        b.pIndices = m_pDetailIndices.get() + static_cast<std::size_t>(i) * kDetailBatchIndices;
    }
    m_aDetailSets = std::make_unique<SDetailObjectSet[]>(kDetailSets);
    m_aNoise = std::make_unique<SNoiseObject[]>(kNoiseCapacity);
    m_iNoiseCount = 0;
    XCATCH("CLocation::InitDetails")
}

// Releasing a set writes to the quad it belongs to, so this has to run while the cells holding
// those quads still exist.
void CLocation::ResetDetailSets() {
    if (!m_aDetailSets) return;
    for (int i = 0; i < kDetailSets; ++i)
        if (m_aDetailSets[i].bInUse) ReleaseDetailSet(&m_aDetailSets[i]);
}

SNameID& CLocation::SurfaceTextureID(int surface, int which, const SNameID& name) {
    // Four slots per surface in one flat array: surface 3 with slot 2 is entry 14. Growing the
    // array can move its entries, so a returned reference holds only until a later call that grows
    // it.
    const std::size_t i = static_cast<std::size_t>(surface) * 4 + static_cast<std::size_t>(which);
    if (m_SurfaceTextureIDs.size() <= i) m_SurfaceTextureIDs.resize(i + 1, SNameID());
    SNameID& id = m_SurfaceTextureIDs[i];
    if (std::strcmp(id.szID, name.szID) != 0) id = name;  // a new name is looked up again
    return id;
}

int CLocation::TextureIndex(const SNameID& name) {
    if (!Named(name) || !g_pTextureManager) return -1;
    // The lookup works on a copy, because the index is read back from the ID that was handed to
    // the manager and the caller's name is const.
    SNameID id = name;
    g_pTextureManager->GetTexture(id);
    return id.iID;
}

// Works in three steps: choose a window of 2x2-square blocks around the camera, mask the blocks
// worth drawing while collecting their surfaces, then fill one batch per surface and pass.
// RenderDetails reads the batches in order up to the first whose iTexture is -1.
void CLocation::GenerateDetailMesh(const D3DXVECTOR3& camera, float r) {
    XTRY
    for (SDetailBatch& b : m_aDetailBatches) {
        // The reset comes before the early returns below, so that a frame without a usable window
        // leaves an empty list and not the batches of the frame before.
        b.iVertexCount = b.iIndexCount = 0;
        b.iTexture = -1;
    }
    if (!m_pDetailVertices || m_iWidth <= 0 || m_iHeight <= 0) return;
    // Grid points lie 10 units apart. With the camera at x = 500 and r = 100 this gives 39.5, cut
    // to 39 and then lowered to 38, while col1 becomes 60, which makes 11 blocks.
    int col0 = static_cast<int>((camera.x - r) * 0.1f - 0.5f);
    int row0 = static_cast<int>((camera.y - r) * 0.1f - 0.5f);
    // The window starts on an even grid point, so its blocks are the same map blocks wherever the
    // camera stands. The pattern choice by gx / 2 and the texture coordinates below both depend on
    // this.
    col0 = std::max(col0 - (col0 & 1), 0);
    row0 = std::max(row0 - (row0 & 1), 0);
    const int col1 = std::min(static_cast<int>((camera.x + r) * 0.1f + 0.5f), m_iWidth - 1);
    const int row1 = std::min(static_cast<int>((camera.y + r) * 0.1f + 0.5f), m_iHeight - 1);
    // The limit of 48 blocks fits the two static tables: the mask has 48 entries a side, and the
    // vertex map 97, which is 2 * 48 + 1 grid points.
    const int blocksX = std::min((col1 - col0) / 2, 48), blocksY = std::min((row1 - row0) / 2, 48);
    if (blocksX <= 0 || blocksY <= 0) return;
    // The vertex at a grid point, from a full block whose visible flag is set.
    auto at = [&](int gx, int gy) -> const SMapVertex* {
        // A cell spans 64 squares but stores 65 points a side. A point on the far edge of the map
        // would fall into a cell past the last one, so it is read from column or row 64 of the
        // last cell: with 4 cells, gx = 256 becomes cell 3, lx = 64.
        int cx = gx >> 6, cy = gy >> 6, lx = gx & 63, ly = gy & 63;
        if (cx == m_iCellsX) { --cx; lx = 64; }
        if (cy == m_iCellsY) { --cy; ly = 64; }
        const MapCellInfo* info = GetCellInfo(cx, cy);
        if (!info || !info->pFull || !info->pFull->bVisible) return nullptr;
        return &info->pFull->At(ly, lx);
    };
    // The block mask, and the surfaces of the unmasked blocks.
    static bool mask[48 * 48];
    int ids[64];
    int idCount = 0;
    const float r2 = r * r;
    XTRY
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx) {
            bool& m = mask[by * 48 + bx];
            // The mask is static and still holds the previous frame's values, so a block is
            // cleared before any of the tests below can leave it by continue.
            m = false;
            const int gx = col0 + 2 * bx, gy = row0 + 2 * by;
            const float cxw = 10.0f * (gx + 1), cyw = 10.0f * (gy + 1);
            const float d2 = (cxw - camera.x) * (cxw - camera.x) + (cyw - camera.y) * (cyw - camera.y);
            // The distance is measured to the middle of the block. The extra 20 percent on the
            // squared radius, about 10 percent in distance, keeps blocks whose middle is outside
            // but whose near corner is still inside.
            if (d2 > 1.2f * r2) continue;
            bool complete = true;
            // All nine points must be available here, because the code after the mask dereferences
            // the result of at() without testing it for null.
            for (int k = 0; k < 9 && complete; ++k) complete = at(gx + k % 3, gy + k / 3) != nullptr;
            if (!complete) continue;
            // Blocks within 40 units skip the view test, since a block near the camera can cover
            // part of the screen with all four corners off it. Farther blocks stay if at least one
            // corner, pushed 5 units outwards, falls in view.
            if (d2 > 40.0f * 40.0f) {
                bool seen = false;
                for (int k = 0; k < 4 && !seen; ++k) {
                    const int cgx = gx + 2 * (k & 1), cgy = gy + 2 * (k >> 1);
                    const D3DXVECTOR3 p(10.0f * cgx + ((k & 1) ? 5.0f : -5.0f), 10.0f * cgy + ((k >> 1) ? 5.0f : -5.0f),
                                        at(cgx, cgy)->fHeight);
                    D3DXVECTOR3 pp(p.x * m_View.viewProjection._11 + p.y * m_View.viewProjection._21 + p.z * m_View.viewProjection._31 + m_View.viewProjection._41,
                                   p.x * m_View.viewProjection._12 + p.y * m_View.viewProjection._22 + p.z * m_View.viewProjection._32 + m_View.viewProjection._42,
                                   p.x * m_View.viewProjection._13 + p.y * m_View.viewProjection._23 + p.z * m_View.viewProjection._33 + m_View.viewProjection._43);
                    // The corner counts as seen when its transformed z is not negative and its x
                    // and y lie within 1.02 times that z, a margin of 2 percent at the screen
                    // edges.
                    seen = pp.z >= 0.0f && std::fabs(pp.x) <= 1.02f * pp.z && std::fabs(pp.y) <= 1.02f * pp.z;
                }
                if (!seen) continue;
            }
            m = true;
            for (int k = 0; k < 9; ++k) {
                const int id = VertexSurfaceID(at(gx + k % 3, gy + k / 3)->uFlags);
                bool known = false;
                for (int i = 0; i < idCount && !known; ++i) known = ids[i] == id;
                // Surfaces are listed in the order they are met. When 64 are listed, further ones
                // are not added and so get no batch this frame.
                if (!known && idCount < 64) ids[idCount++] = id;
            }
        }
    XCATCH("SELLS")
    static std::int16_t map[97 * 97];
    // The flag that marks a dropped grid point depends on the level in use. It feeds the block
    // pattern below, so the layer is built from the points kept at that level.
    const std::uint32_t dropBit = m_bFinestLevel ? loc::kDropLod1 : loc::kDropLod2;
    // Without an environment the bump pass takes a sun straight overhead at full strength.
    const D3DXVECTOR3 sun = m_pEnvironment ? m_pEnvironment->GetSunDirection() : D3DXVECTOR3(0, 0, 1);
    const float sunPower = m_pEnvironment ? m_pEnvironment->GetSunIntensity() : 1.0f;
    int batch = 0;
    bool logged = false;
    for (int si = 0; si < idCount && batch < kDetailBatches; ++si) {
        const int rec = LookupSurfaceRecord(ids[si]);
        const STerrainSurfaceRecord* sr = rec >= 0 && m_pSurfaces ? m_pSurfaces->GetRecord(rec) : nullptr;
        if (!sr) continue;
        // A surface can take two batches in a row, the fine texture first and the bump pass after
        // it, and each pass is left out when its texture has no name.
        for (int pass = 0; pass < 2 && batch < kDetailBatches; ++pass) {
            const bool bump = pass == 1;
            if (!bump && !Named(sr->idTextureDetail)) continue;
            if (bump && (!(sr->bSpecDetail || sr->bDiffBump) || !Named(sr->idTextureBump))) continue;
            XTRY
            SDetailBatch& b = m_aDetailBatches[batch++];
            b.bBump = bump;
            b.iSurface = rec;
            // The floor at 0 matters because RenderDetails takes an iTexture of -1 as the end of
            // the list. A surface whose base texture has no index would otherwise hide the batches
            // after it.
            b.iTexture = std::max(TextureIndex(sr->idTexture), 0);
            b.iDetailTexture = TextureIndex(bump ? sr->idTextureBump : sr->idTextureDetail);
            // The map turns a grid point of the window into its vertex index in this batch, with
            // -1 for a point not written yet. Indices count from the start of a batch, so the map
            // is cleared for each one.
            std::fill(std::begin(map), std::end(map), static_cast<std::int16_t>(-1));
            for (int by = 0; by < blocksY; ++by)
                for (int bx = 0; bx < blocksX; ++bx) {
                    if (!mask[by * 48 + bx]) continue;
                    const int gx = col0 + 2 * bx, gy = row0 + 2 * by;
                    auto drop = [&](int c, int rr) { return (at(gx + c, gy + rr)->uFlags & dropBit) != 0; };
                    // The block's place on the map, not in this window, picks the diagonal of a
                    // fully dropped block, as the ground's own mesh picks it: with the window's
                    // parity the other way the layer lay under the ground on half of each such
                    // block, failed its depth test there, and left dark wedges on the road.
                    const STerrainBlockPattern& pat = g_TerrainBlockPatterns[SelectBlockPattern(
                        drop(1, 0), drop(0, 1), drop(1, 1), drop(2, 1), drop(1, 2), gx / 2, gy / 2)];
                    // One matching point is enough to take the block. A block on a border thus
                    // goes into the batch of each surface its pattern touches, and the zero alpha
                    // on the foreign points lets the layers fade out across it.
                    bool mine = false;
                    for (int k = 0; k < pat.iVertexCount && !mine; ++k) {
                        const int p = pat.aVertices[k];
                        mine = VertexSurfaceID(at(gx + p % 3, gy + p / 3)->uFlags) == ids[si];
                    }
                    if (!mine) continue;
                    // Only points not yet in the map cost a vertex, as neighbouring blocks share
                    // their edges. The check covers the whole block before anything is written, so
                    // a block is never left half built.
                    int fresh = 0;
                    for (int k = 0; k < pat.iVertexCount; ++k)
                        fresh += map[(2 * by + pat.aVertices[k] / 3) * 97 + 2 * bx + pat.aVertices[k] % 3] < 0;
                    if (b.iVertexCount + fresh > b.iVertexCapacity || b.iIndexCount + 3 * pat.iTriangleCount > b.iIndexCapacity) {
                        if (!logged)
                            g_Log.Error("CLocation::GenerateDetailMesh %s: the rest of the batch is left out",
                                        b.iVertexCount + fresh > b.iVertexCapacity ? "DETAILS VERTEX OVERFLOW" : "DETAILS INDEX OVERFLOW");
                        logged = true;
                        // The counter rises for each batch cut short, while the log line above
                        // appears once per call.
                        ++m_iOverflows;
                        by = blocksY;
                        // This break leaves just the loop over columns; setting by to blocksY
                        // first is what ends the loop over rows as well.
                        break;
                    }
                    int place[9];
                    for (int k = 0; k < pat.iVertexCount; ++k) {
                        // Pattern points are numbered 0 to 8 by rows of three, so p = 5 is row 1,
                        // column 2. The array place is filled by that number, since the triangles
                        // of the pattern name their corners with it.
                        const int p = pat.aVertices[k];
                        const int lc = 2 * bx + p % 3, lr = 2 * by + p / 3;
                        std::int16_t& m = map[lr * 97 + lc];
                        if (m < 0) {
                            const int vgx = col0 + lc, vgy = row0 + lr;
                            const SMapVertex& v = *at(vgx, vgy);
                            const D3DXVECTOR3 pos(10.0f * vgx, 10.0f * vgy, v.fHeight);
                            const float d2 = (pos.x - camera.x) * (pos.x - camera.x) + (pos.y - camera.y) * (pos.y - camera.y);
                            float fade = 0.0f;
                            // Points of another surface keep a fade of 0. For the others the wave
                            // term plus 2 runs between 1 and 3, so after the division the strength
                            // varies over the ground from about a third to full, which breaks up
                            // the even look of the repeated texture.
                            if (VertexSurfaceID(v.uFlags) == ids[si])
                                fade = DetailFade(d2, r2) *
                                       (std::sin((si * 0.5f + vgx) * 0.7f) * std::cos((vgy + si) * 0.59f) + 2.0f) * 0.33333f;
                            float nx, ny, nz;
                            UnpackNormal(v.uNormal, nx, ny, nz);
                            SVertexDetail& out = b.pVertices[b.iVertexCount];
                            // Texture coordinates count from the window's corner, half a unit per
                            // point. The corner moves by even steps, so the coordinates shift by
                            // whole units when the camera moves, and a wrapping texture stays in
                            // place on the ground.
                            out = SVertexDetail{pos.x, pos.y, pos.z, nx, ny, nz, 0, 0, lc * 0.5f, lr * 0.5f};
                            const float alpha = std::min(fade, 1.0f) * 255.0f;
                            if (!bump) {
                                // The detail kinds do not double colours: full brightness.
                                const bool doubling = m_bColorDoubling;
                                m_bColorDoubling = false;
                                out.diffuse = ScaleByLight(v.uColor, v.uLight) | (static_cast<std::uint32_t>(alpha) << 24);
                                m_bColorDoubling = doubling;
                            } else {
                                // The bump pass carries vectors in its colours: the specular
                                // colour holds the half vector between the directions to the
                                // camera and to the sun, scaled by the sun's strength.
                                const D3DXVECTOR3 half = Unit(Unit(camera - pos) + sun) * sunPower;
                                out.specular = PackUnit(half, 255.0f);
                                D3DXVECTOR3 diff = Unit(sun - D3DXVECTOR3(0, 0, 0.2f)) * sunPower;
                                const float shade = Shade(v.uLight);
                                // Shade shortens the light vector: 0 leaves it whole, 0.5 gives
                                // 159 / 255, about 0.62, and full shade leaves 63 / 255, about
                                // 0.25.
                                if (shade > 0.0f) diff *= (63.0f + 192.0f * (1.0f - shade)) / 255.0f;
                                out.diffuse = PackUnit(diff, alpha);
                            }
                            // The index is stored as a signed 16-bit value and a negative one
                            // means not written, so a batch must not hold more than 32768
                            // vertices.
                            m = static_cast<std::int16_t>(b.iVertexCount++);
                        }
                        place[p] = m;
                    }
                    for (int t = 0; t < pat.iTriangleCount; ++t) {
                        // A triangle faded out at all three corners (another surface, or past
                        // the radius) is not sent: the detail kind tests alpha and would draw
                        // nothing; the bump kinds' first pass would still darken it a little by
                        // its dot product, which the faded surface beside it does not need.
                        const int* tri = pat.aTriangles[t];
                        if ((b.pVertices[place[tri[0]]].diffuse | b.pVertices[place[tri[1]]].diffuse |
                             b.pVertices[place[tri[2]]].diffuse) >> 24 == 0)
                            continue;
                        for (int k = 0; k < 3; ++k) b.pIndices[b.iIndexCount++] = static_cast<std::uint16_t>(place[tri[k]]);
                    }
                }
            XCATCH(bump ? "BUMP" : "X")
        }
    }
    if (batch < kDetailBatches) m_aDetailBatches[batch].iTexture = -1;
    XCATCH("CLocation::GenerateDetailMesh")
}

// Rebuilds the batches for the current view and draws them blended over the ground. The early
// return stands before the first state change, and there is no return between saving the states
// and restoring them at the end; a new exit in between would leave them changed for later drawing.
void CLocation::RenderDetails() {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    GenerateDetailMesh(m_View.position, kDetailRadius);
    if (!d || !g_pTexShaderManager || !g_pModelManager || !g_pTextureManager) return;
    const bool lights = m_pEnvironment && m_pEnvironment->SelectLights(m_View.position, kDetailRadius);
    DWORD saved[6];
    const D3DRENDERSTATETYPE states[6] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_ZWRITEENABLE,
                                          D3DRS_SPECULARENABLE, D3DRS_LIGHTING, D3DRS_FOGENABLE};
    for (int i = 0; i < 6; ++i) d->GetRenderState(states[i], &saved[i]);
    // Taking the material colours from the vertices keeps the fade in the diffuse alpha, and the
    // vectors packed for the bump pass, in use when lighting is on.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    // The layer lies on the ground's own surface and only blends over it, so it tests depth
    // without writing it.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, lights ? TRUE : FALSE);
    // Direct3D 8 takes this float as the raw bits of a DWORD, hence the copy of its bytes; a cast
    // would turn -0.3 into 0. The negative bias selects sharper mip levels.
    float bias = -0.3f;
    DWORD biasBits;
    std::memcpy(&biasBits, &bias, 4);
    d->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, biasBits);
    // Trilinear filtering reads two levels of the detail texture for every pixel of the layer;
    // the layer is a faint pattern faded over the ground, and one level (the nearest) moves it
    // by a few levels of colour where the levels meet. Anisotropic filtering stays as chosen.
    DWORD mipFilter = D3DTEXF_LINEAR;
    d->GetTextureStageState(0, D3DTSS_MIPFILTER, &mipFilter);
    // The filter is changed only where linear was in force, and the same flag decides at the end
    // whether to put it back.
    const bool nearestLevel = graph.m_iFilterMode == 1 && mipFilter == D3DTEXF_LINEAR;
    if (nearestLevel) d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    if (m_pEnvironment) m_pEnvironment->ApplyFog(1.0f);
    D3DXMATRIX identity;
    // The batch vertices are already in world coordinates.
    D3DXMatrixIdentity(&identity);
    graph.SetWorldMatrix(&identity, true);
    D3DMATERIAL8 material{};
    material.Diffuse = material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    d->SetMaterial(&material);
    for (int i = 0; i < kDetailBatches; ++i) {
        SDetailBatch& b = m_aDetailBatches[i];
        if (b.iTexture == -1) break;
        // A batch can be claimed and still have no triangles, when all of them had faded out. It
        // is skipped, not taken as the end, because batches of other surfaces may follow.
        if (b.iVertexCount <= 0 || b.iIndexCount <= 0) continue;
        const STerrainSurfaceRecord* sr = m_pSurfaces ? m_pSurfaces->GetRecord(b.iSurface) : nullptr;
        if (!sr) continue;
        SMeshBuffer block;
        block.pVertexData = reinterpret_cast<BYTE*>(b.pVertices);
        block.pIndexData = b.pIndices;
        block.iVertexCount = b.iVertexCount;
        block.iIndexCount = b.iIndexCount;
        block.dwFVF = kFVFDetail;
        block.iStride = sizeof(SVertexDetail);
        Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(m_aGroups[1], block);
        // The block only borrowed the batch's arrays, so its pointers are cleared before it goes
        // out of scope at the end of this pass of the loop.
        block.pVertexData = nullptr;
        block.pIndexData = nullptr;
        if (!mesh) continue;
        CTexture* tex = g_pTextureManager->GetTextureByIndex(b.iDetailTexture);
        int kind = SHADER_ALPHA_LIGHT;
        bool pulse = false;
        if (b.bBump) {
            kind = sr->bSpecDetail ? SHADER_BUMPMAP_SPEC : SHADER_BUMP_DIFFUSE;
        } else if (sr->bSelfIllum) {
            // The brightness swings between 1 - fSIForce and 1: with a force of 0.4 it runs from
            // 0.6 to 1. A full swing takes twice fSIPeriod, as the sine gets half a turn per
            // period. A period of 0 means steady full brightness and avoids the division.
            const float c = sr->fSIPeriod == 0.0f ? 1.0f
                                                  : std::sin(static_cast<float>(EngineTime()) / sr->fSIPeriod * 3.14159265f) * sr->fSIForce * 0.5f +
                                                        1.0f - sr->fSIForce * 0.5f;
            D3DMATERIAL8 lit = material;
            lit.Diffuse = lit.Ambient = D3DCOLORVALUE{c, c, c, 1};
            d->SetMaterial(&lit);
            pulse = true;
        }
        SShaderMesh request{kind, mesh, {tex, nullptr, nullptr, nullptr, nullptr}};
        g_pTexShaderManager->RenderMesh(request);
        // The plain material goes back at once, so the pulse of one surface does not carry over to
        // the next batch.
        if (pulse) d->SetMaterial(&material);
        ++m_Stats.iDetailBatches;
        ++m_Stats.iSharedDraws;
        m_Stats.iTriangles += b.iIndexCount / 3;
    }
    for (int i = 0; i < 6; ++i) d->SetRenderState(states[i], saved[i]);
    // The bias is set to 0 here and not to an earlier value, as it was not saved with the render
    // states.
    d->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, 0);
    if (nearestLevel) d->SetTextureStageState(0, D3DTSS_MIPFILTER, mipFilter);
    XCATCH("CLocation::RenderDetails")
}

namespace {

// The model of a detail object and whether its first part is a model drawn with kind 31.
CComplexObject* DetailModel(SNameID& id, bool* kind31) {
    *kind31 = false;
    if (!g_pModelManager || !Named(id)) return nullptr;
    CComplexObject* object = g_pModelManager->GetModel(id);
    // The cast to CModel is valid only for a part of type 0, so the type is tested first. When
    // there is no object the flag stays false.
    if (object && object->GetPartType(0) == 0) {
        const CModel* model = static_cast<const CModel*>(object->GetPart(0));
        *kind31 = model && model->m_iShader == SHADER_TEXALPHA_DIFFUSE;
    }
    return object;
}

}  // namespace

// Scatters the objects of one quad into a set from the pool. Everything random comes from one
// generator stream in a fixed order, so adding, removing or moving a Step() changes the placing of
// all that follows. Returns false when the cell has no full block, the quad number is out of range
// or the pool is missing.
bool CLocation::GenerateDetails(int x, int y, int quad) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pFull || quad < 0 || quad > 3 || !m_aDetailSets) return false;
    MapCell& cell = *info->pFull;
    MapQuad& q = cell.aQuads[quad];
    // Details are made when a quad is first drawn: the terrain's stream, never CRandom.
    CEffectRandom* random = &GetEffectRandom(EEffectStream::Terrain);
    bool replay = false;
    // The first time, the quad stores the current seed and the stream runs on from there. Later
    // the stored seed is set again to repeat the same objects, and the stream's own position, kept
    // here, is put back at the end so the repeat does not disturb it.
    const std::uint32_t resume = random->GetSeed();
    if (q.bSeedSaved) {
        random->SetSeed(static_cast<std::uint32_t>(q.aSavedSeed[0]));
        replay = true;
    } else {
        q.aSavedSeed[0] = static_cast<std::int32_t>(random->GetSeed());
        q.bSeedSaved = true;
    }
    SDetailObjectSet* set = nullptr;
    for (int i = 0; i < kDetailSets && !set; ++i)
        if (!m_aDetailSets[i].bInUse) set = &m_aDetailSets[i];
    // With no free set, the one with the oldest stamp is taken from its quad. RenderQuadDetails
    // renews the stamp at each use, so quads not drawn for the longest time lose their objects
    // first.
    if (!set) {
        set = &m_aDetailSets[0];
        for (int i = 1; i < kDetailSets; ++i)
            if (m_aDetailSets[i].dStamp < set->dStamp) set = &m_aDetailSets[i];
    }
    ReleaseDetailSet(set);
    // If the set just released was this quad's own, its pointer is already null here. Otherwise
    // the quad's old set goes back to the pool, so a quad never holds two.
    if (q.pDetails) ReleaseDetailSet(q.pDetails);
    set->bInUse = true;
    set->pQuad = &q;
    set->dStamp = RealTime();
    q.pDetails = set;
    // Up to 16 surfaces are kept, in the order the points are scanned. That order also sets the
    // order in which random numbers are used, so it has to stay the same for a repeat.
    int ids[16];
    int idCount = 0;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32 && idCount < 16; ++c) {
            const int id = VertexSurfaceID(cell.At((quad >> 1) * 32 + r, (quad & 1) * 32 + c).uFlags);
            bool known = false;
            for (int i = 0; i < idCount && !known; ++i) known = ids[i] == id;
            if (!known) ids[idCount++] = id;
        }
    // Bit 0 of the quad number picks the column half of the cell and bit 1 the row half. Quad 3 of
    // cell (2, 1) starts at grid point (160, 96).
    const int gx0 = 64 * x + (quad & 1) * 32, gy0 = 64 * y + (quad >> 1) * 32;
    int count = 0;
    for (int si = 0; si < idCount && count < kDetailSetObjects; ++si) {
        const int rec = LookupSurfaceRecord(ids[si]);
        const STerrainSurfaceRecord* sr = rec >= 0 && m_pSurfaces ? m_pSurfaces->GetRecord(rec) : nullptr;
        if (!sr) continue;
        for (int mi = 0; mi < 9 && count < kDetailSetObjects; ++mi) {
            const STerrainDetailModel& dm = sr->aDetails[mi];
            // The list of models ends at the first entry without a name.
            if (!Named(dm.idModel)) break;
            SNameID modelID = dm.idModel;
            bool kind31 = false;
            DetailModel(modelID, &kind31);
            random->Step();
            // The random part gives 33 to 98 tries, scaled by the model's frequency: 60 with a
            // frequency of 0.5 makes 30. These are tries, not objects, since places that fall on
            // another surface are dropped below.
            const int attempts = static_cast<int>(static_cast<float>((random->GetSeed() >> 8) % 66 + 33) * dm.fFreq);
            const float spread = dm.iType == 0 ? 0.5f : dm.iType == 1 ? 0.25f : dm.iType == 2 ? 0.75f : 1.0f;
            for (int a = 0; a < attempts && count < kDetailSetObjects; ++a) {
                random->Step();
                const float ox = 32.0f * static_cast<float>(random->GetSeed() % 10000) * 0.0001f;
                random->Step();
                const float oy = 32.0f * static_cast<float>(random->GetSeed() % 10000) * 0.0001f;
                const float gx = gx0 + ox, gy = gy0 + oy;
                // The nearest grid point decides the surface. Rounding can reach 32, as 31.7 does,
                // which is the shared edge with the next quad and still within the cell's 65
                // points.
                const int nx = std::clamp(static_cast<int>(ox + 0.5f), 0, 32), ny = std::clamp(static_cast<int>(oy + 0.5f), 0, 32);
                // A rejected place has used two random numbers and an accepted one uses four.
                // Repeats agree because the same places are rejected again as long as the surfaces
                // stay the same.
                if (VertexSurfaceID(cell.At((quad >> 1) * 32 + ny, (quad & 1) * 32 + nx).uFlags) != ids[si]) continue;
                SDetailObject& o = set->aObjects[count];
                o.iType = dm.iType;
                o.idModel = modelID;
                o.x = gx * 10.0f;
                o.y = gy * 10.0f;
                bool water = false;
                o.z = GetExactHeight(D3DXVECTOR3(o.x, o.y, 0.0f), !kind31, false, &water);
                o.bInWater = water;
                random->Step();
                // 10000 steps of this factor make one full turn in radians.
                const float angle = static_cast<float>(random->GetSeed() % 10000) * 0.0006283185f;
                o.fSin = std::sin(angle);
                o.fCos = std::cos(angle);
                random->Step();
                const float z = static_cast<float>(random->GetSeed() % 10000) * 0.0002f - 1.0f;
                // z lies between -1 and just under 1, and multiplying it by its own size keeps the
                // sign while drawing values towards 0, so sizes near dm.fScale are the common
                // ones. With z = 0.6 and a spread of 0.5 the factor is 1.18.
                o.fScale = (z * std::fabs(z) * spread + 1.0f) * dm.fScale;
                o.fRadius = o.fScale;
                o.uColor = GetVertexColorAt(o.x, o.y);
                ++count;
            }
        }
    }
    // Sorting is done on indices, from the smallest radius to the largest; RenderQuadDetails walks
    // them backwards to meet the large objects first.
    for (int i = 0; i < count; ++i) set->aSorted[i] = i;
    std::stable_sort(set->aSorted, set->aSorted + count,
                     [set](int a, int b) { return set->aObjects[a].fRadius < set->aObjects[b].fRadius; });
    set->iCount = count;
    q.bDetailsGenerated = true;
    if (replay) random->SetSeed(resume);
    return true;
    XCATCH("CLocation::GenerateDetails")
}

// Draws nothing itself: it adds an entry to m_aNoise for each object near enough and in view, and
// RenderDetailObjects decides how each is drawn. The quad number is used as an index without a
// check, so it must be 0 to 3.
void CLocation::RenderQuadDetails(int x, int y, int quad) {
    XTRY
    MapCellInfo* info = GetCellInfo(x, y);
    if (!info || !info->pFull) return;
    MapQuad& q = info->pFull->aQuads[quad];
    // A quad lands here on its first use and again after its set was given to another quad. The
    // pointer is read only afterwards, as the call sets it.
    if (!q.bDetailsGenerated || !q.pDetails) GenerateDetails(x, y, quad);
    SDetailObjectSet* set = q.pDetails;
    if (!set) return;
    set->dStamp = RealTime();
    for (int k = set->iCount - 1; k >= 0; --k) {
        SDetailObject& o = set->aObjects[set->aSorted[k]];
        const float dx = o.x - m_View.position.x, dy = o.y - m_View.position.y, dz = o.z - m_View.position.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Small objects count as having a radius of 2, so they do not vanish too near the camera.
        // An object of radius 1 at 30 units gives v = 900 / 4 = 225, which for type 2 is an alpha
        // of about 0.58.
        const float rr = std::max(o.fRadius, 2.0f);
        const float v = d2 / (rr * rr);
        // In farther quads the walk stops here, as the objects still to come are no larger and so
        // tend to have a higher v. The limit is twice the widest range of 6400, which leaves room
        // for objects of one quad standing at different distances.
        if (q.iLevel > 1 && v > 12800.0f) break;
        const float alpha = DetailObjectAlpha(o.iType, v);
        if (alpha < 0.0f) continue;
        const int level = GetModelLOD((v * 0.01f) * (v * 0.01f), g_EngineOptions.fModelQuality);
        if (level < 0) continue;
        if (!IsSphereVisible(D3DXVECTOR3(o.x, o.y, o.z), o.fRadius)) continue;
        // The rest of the quad is dropped when the list is full; the last slot stays unused.
        if (m_iNoiseCount >= kNoiseCapacity - 1) {
            g_Log.Error("Превышено количество шумовых объектов");
            return;
        }
        bool kind31 = false;
        CComplexObject* model = DetailModel(o.idModel, &kind31);
        SNoiseObject& e = m_aNoise[m_iNoiseCount++];
        // The entry points into the quad's set and does not copy the object, so it is good only
        // until that set is released or filled again.
        e = SNoiseObject{d2, &o, alpha, kind31 ? o.uColor : 0xFF000000u, kind31 ? 0 : 1, level};
        if (!model) e.iKind = -1;  // not loaded yet: the entry draws nothing
    }
    XCATCH("MapQuad::RenderDetails")
}

void CLocation::RenderDetailObjects() {
    XTRY
    // A reflection draws inside the frame, after the frame's entries were queued by index and
    // before the queue draws them: its own entries go after them and are taken back at its end.
    const int base = m_bInReflection ? m_iNoiseCount : 0;
    m_iNoiseCount = base;
    if (!m_aNoise) return;
    for (int i = 0; i < m_iVisibleCount; ++i) {
        const SVisibleCell& v = m_aVisible[i];
        const MapCellInfo& info = m_aCells[v.iY][v.iX];
        if (info.iState != kCellStateFull || !info.pFull) continue;
        for (int qi = 0; qi < 4; ++qi) {
            const MapQuad& q = info.pFull->aQuads[qi];
            // The queue below works with indices into m_aNoise, so this collecting of all visible
            // quads is finished before the first entry is drawn or queued.
            if (q.bVisible && (q.iLevel == 1 || q.iLevel == 2)) RenderQuadDetails(v.iX, v.iY, qi);
        }
    }
    // Opaque entries are drawn now; the others go to the transparent pass by their squared
    // distance. Inside a reflection that pass is off and they are not drawn; a full queue
    // hands the entry back to be drawn at once.
    for (int i = base; i < m_iNoiseCount; ++i) {
        const SNoiseObject& e = m_aNoise[i];
        // Entries of kind 1, and those of kind 0 that are fading, go to the queue function; if
        // none is set they are not drawn. The queue gets the index i, so the entry must stay in
        // its place until DrawDetailObject is called with it.
        if (e.iKind == 0 && e.fAlpha > 0.95f) DrawDetailObject(i);
        else if (m_pfnDetailQueue && m_pfnDetailQueue(e.fDistance, i) == EDetailQueue::DrawNow) DrawDetailObject(i);
    }
    if (m_bInReflection) m_iNoiseCount = base;
    XCATCH("CLocation::RenderDetailObjects")
}

// Draws one entry, either straight from RenderDetailObjects or later through its queued index. An
// index past the current count, and an entry marked -1 for a missing model, are passed over.
void CLocation::DrawDetailObject(int index) {
    XTRY
    if (index < 0 || index >= m_iNoiseCount) return;
    SNoiseObject& e = m_aNoise[index];
    if (e.iKind < 0 || !e.pObject) return;
    IDirect3DDevice8* d = graph.m_lpDevice;
    SDetailObject& o = *e.pObject;
    bool kind31 = false;
    CComplexObject* object = DetailModel(o.idModel, &kind31);
    if (!object || !d) return;
    CModel* model = object->GetPartType(0) == 0 ? static_cast<CModel*>(object->GetPart(0)) : nullptr;
    D3DMATERIAL8 material{};
    material.Diffuse = material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    if (model) {
        // The parts draw without their own material so the one set here applies.
        for (int i = 0; i < object->GetPartCount(); ++i)
            if (object->GetPartType(i) == 0) static_cast<CModel*>(object->GetPart(i))->m_iMaterialSet = -1;
        material = model->m_Material;
    }
    if (e.iKind == 0) {
        // The ground's colour tints the object: the ambient colour is replaced by it, while the
        // diffuse keeps three quarters of its own value and gains half the tint. An own value of 1
        // with a tint of 0.5 gives 1.0.
        const float c[3] = {((e.uColor >> 16) & 0xFF) / 255.0f, ((e.uColor >> 8) & 0xFF) / 255.0f, (e.uColor & 0xFF) / 255.0f};
        material.Diffuse.r = c[0] * 0.5f + material.Diffuse.r * 0.75f;
        material.Diffuse.g = c[1] * 0.5f + material.Diffuse.g * 0.75f;
        material.Diffuse.b = c[2] * 0.5f + material.Diffuse.b * 0.75f;
        material.Ambient = D3DCOLORVALUE{c[0], c[1], c[2], 1.0f};
    }
    // The alpha is set after the model's material has been copied, which would otherwise overwrite
    // the fade.
    material.Diffuse.a = e.fAlpha;
    int gx = static_cast<int>(o.x * 0.1f + 0.5f), gy = static_cast<int>(o.y * 0.1f + 0.5f);
    const float s = Shade(GetGridPoint(gx, gy).uLight);
    // Shade darkens the ambient more than the diffuse: at 0.5 the factors are about 0.62 and 0.80,
    // in full shade about 0.25 and 0.60.
    const float ka = ((1.0f - s) * 192.0f + 63.0f) / 255.0f, kd = ((1.0f - s) * 103.0f + 152.0f) / 255.0f;
    material.Ambient.r *= ka, material.Ambient.g *= ka, material.Ambient.b *= ka;
    material.Diffuse.r *= kd, material.Diffuse.g *= kd, material.Diffuse.b *= kd;
    d->SetMaterial(&material);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    // A turn about the vertical axis with an even scale, written for row vectors, so the position
    // goes into the fourth row.
    world._11 = o.fCos * o.fScale, world._12 = -o.fSin * o.fScale;
    world._21 = o.fSin * o.fScale, world._22 = o.fCos * o.fScale;
    world._33 = o.fScale;
    world._41 = o.x, world._42 = o.y;
    // Objects in water bob by up to half a unit, and adding x to the time keeps neighbours from
    // moving in step.
    world._43 = o.z + (o.bInWater ? 0.5f * std::sin(static_cast<float>(EngineTime()) + o.x) : 0.0f);
    if (m_pEnvironment) m_pEnvironment->SelectLights(D3DXVECTOR3(o.x, o.y, o.z), 1.0f);
    graph.SetWorldMatrix(&world, true);
    // Without scene lights the material's ambient (the ground's tint and shade) lights it.
    DWORD lighting = TRUE, ambient = 0;
    // Both states are read after SelectLights, so the values restored after drawing are those in
    // force once the lights were chosen.
    d->GetRenderState(D3DRS_LIGHTING, &lighting);
    d->GetRenderState(D3DRS_AMBIENT, &ambient);
    if (!m_pEnvironment) {
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    }
    object->Render(nullptr, e.iLevel, 0, false);
    d->SetRenderState(D3DRS_LIGHTING, lighting);
    d->SetRenderState(D3DRS_AMBIENT, ambient);
    ++m_Stats.iDetailObjects;
    XCATCH("CLocation::DrawDetailObject")
}
