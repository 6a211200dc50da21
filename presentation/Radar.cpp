/*
 * Shows the part of the track map around the player and records how much of it has been explored.
 * Init and ResetResources make the surfaces, LoadMap opens the image and sizes the explored bytes,
 * and RenderMap then has CreateLayer0 load missing tiles before it draws the turned quad.
 * RenderObjects draws gliders and missiles over it with the same pose and scale, 0.1 map pixel per
 * world unit. Update moves the current waypoint along the ring and brightens explored bytes
 * through Explore. Without a layer or staging surface no terrain is drawn, but arrows and
 * exploration still work.
 */
#include "presentation/Radar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "objects/Glider.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/MissileObj.h"
#include "resources/ModelManager.h"
#include "resources/ScreenBatch.h"
#include "resources/TextureManager.h"

namespace {

// Set through SetRadar, which only stores the pointer: replacing it deletes nothing.
CRadar* s_pRadar = nullptr;

void RadarPixelConstant(float a, float b, float c, float d) {
    if (!graph.m_lpDevice) return;
    const float v[4] = {a, b, c, d};
    graph.m_lpDevice->SetPixelShaderConstant(0, v, 1);
}

IGliderObj* PlayerGlider(CWorld* world) { return world ? world->GetPlayerGlider() : nullptr; }

// The matrix's second row is the forward direction. Facing +y gives 0 and facing +x gives pi / 2,
// the reverse of the usual atan2(y, x) order.
float HeadingOf(const CGameObj* obj) {
    const D3DXMATRIX& m = obj->transform.matrix;
    return std::atan2(m._21, m._22);
}

}  // namespace

// MakeScreenQuad supplies the indices and the remaining vertex fields; its 1 x 1 rectangle is a
// placeholder, since positions and both texture coordinate sets are overwritten here. Callers pass
// the corners as top left, top right, bottom left, bottom right.
void DrawRadarQuad(const float (&verts)[4][4], int kind, CTexture* texture) {
    if (!g_pModelManager || !g_pTexShaderManager) return;
    SMeshBuffer& quad = g_pModelManager->MakeScreenQuad(RECT{0, 0, 1, 1}, nullptr, false);
    for (int i = 0; i < 4; ++i) {
        auto* v = reinterpret_cast<SScreenVertex*>(quad.Vertex(i));
        v->x = verts[i][0];
        v->y = verts[i][1];
        v->u0 = v->u1 = verts[i][2];
        v->v0 = v->v1 = verts[i][3];
    }
    GetScreenBatch().Draw(kind, texture, nullptr, reinterpret_cast<const SScreenVertex*>(quad.VertexAt(0)), 4, quad.pIndexData, 6,
                          false);
}

CRadar* GetRadar() { return s_pRadar; }
void SetRadar(CRadar* radar) { s_pRadar = radar; }

std::int32_t RoundToInt(float x) {
    // Only a NaN differs from itself; it becomes 0, because converting it to an integer is
    // undefined.
    if (!(x == x)) return 0;
    // Doubles hold both int limits exactly, which a float cannot, so the clamp comes before the
    // cast and no value out of range reaches it. 2.5 gives 3 and -2.5 gives -3.
    const double d = x > 0 ? static_cast<double>(x) + 0.5 : static_cast<double>(x) - 0.5;
    return static_cast<std::int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// The far-off last position lets the first Update explore at once. The explored box starts with
// its minimum above its maximum, so the first Explore sets both ends.
CRadar::CRadar()
    : m_MarksA(16, 8), m_MarksB(16, 8), m_LastUpdate(-1e8f, -1e8f, 0.0f), m_ExploredMin(2e8f, 2e8f, 0.0f),
      m_ExploredMax(-1e8f, -1e8f, 0.0f), m_Waypoint(0, 0, 0), m_ArrowTexture("TEX_INT_STRELKA"), m_BigMapCentre(0, 0, 0) {
    EmptyTileCache();
    for (D3DXVECTOR3& p : m_Ring) p = D3DXVECTOR3(0, 0, 0);
}

CRadar::~CRadar() {
    DoneBigMap();
    InvalidateResources();
    if (m_pStaging) m_pStaging->Release();
    m_pStaging = nullptr;
}

// Forgets which tile each slot holds. This is needed whenever the texture or the map image
// changes: a slot with matching coordinates would otherwise keep its old texels.
void CRadar::EmptyTileCache() {
    for (auto& row : m_Slots)
        for (auto& s : row) s[0] = s[1] = kEmptySlot;
}

void CRadar::Init() {
    XTRY
    ResetResources();
    // The staging surface lies in system memory and is not touched by InvalidateResources, so it
    // is made once and kept through later resets.
    if (!m_pStaging && graph.m_lpDevice &&
        FAILED(graph.m_lpDevice->CreateImageSurface(64, 64, D3DFMT_DXT5, &m_pStaging))) {
        m_pStaging = nullptr;
        g_Log.Error("CRadar::Init - Can`t create the tile surface (no DXT5): the radar shows no terrain");
    }
    m_iRingRead = m_iRingWrite = 0;
    XCATCH("CRadar::Init")
}

// Gives up what lives in or belongs to the layer textures, as a device reset requires for the
// default pool. The pointers are nulled, so a second call does nothing and GetLayerPath reports no
// layer.
void CRadar::InvalidateResources() {
    if (m_pLayerSurface) m_pLayerSurface->Release();
    if (m_pCopySurface) m_pCopySurface->Release();
    m_pLayerSurface = m_pCopySurface = nullptr;
    delete m_pLayer;
    delete m_pLayerCopy;
    m_pLayer = m_pLayerCopy = nullptr;
}

void CRadar::ResetResources() {
    XTRY
    InvalidateResources();
    EmptyTileCache();
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    IDirect3DTexture8* layer = nullptr;
    IDirect3DTexture8* copy = nullptr;
    // A dynamic texture can be locked although it is in the default pool, so LoadTile can write
    // tiles straight into it.
    if (FAILED(d->CreateTexture(512, 512, 1, D3DUSAGE_DYNAMIC, D3DFMT_DXT5, D3DPOOL_DEFAULT, &layer))) {
        layer = nullptr;
        // Without dynamic textures the tiles go through a system-memory copy.
        if (FAILED(d->CreateTexture(512, 512, 1, 0, D3DFMT_DXT5, D3DPOOL_DEFAULT, &layer)) ||
            FAILED(d->CreateTexture(512, 512, 1, 0, D3DFMT_DXT5, D3DPOOL_SYSTEMMEM, &copy))) {
            // The layer itself may have been made when only its system-memory copy failed; no
            // CTexture holds it yet, so it is released here.
            if (layer) layer->Release();
            // A device without DXT5 shows no terrain rather than locking a surface it never made.
            g_Log.Error("CRadar::ResetResources - Can`t create the map layer (no DXT5)");
            return;
        }
    }
    m_pLayer = new CTexture();
    m_pLayer->m_lpTexture = layer;
    m_pLayer->m_iWidth = m_pLayer->m_iHeight = 512;
    m_pLayer->m_bDynamic = copy ? 0 : 1;
    // GetSurfaceLevel adds a reference, which InvalidateResources releases separately from the
    // texture.
    layer->GetSurfaceLevel(0, &m_pLayerSurface);
    if (copy) {
        m_pLayerCopy = new CTexture();
        m_pLayerCopy->m_lpTexture = copy;
        m_pLayerCopy->m_iWidth = m_pLayerCopy->m_iHeight = 512;
        copy->GetSurfaceLevel(0, &m_pCopySurface);
    }
    XCATCH("CRadar::ResetResources")
}

CRadar::ELayerPath CRadar::GetLayerPath() const {
    // Both ways of writing start from the staging surface, so a layer without it counts as none.
    if (!m_pLayer || !m_pLayerSurface || !m_pStaging) return kLayerNone;
    return m_pLayerCopy ? kLayerCopy : kLayerDynamic;
}

void CRadar::LoadMap(const char* path) {
    XTRY
    m_MapFile.Open(path);
    m_Explored.clear();
    m_iExploredWidth = m_iExploredHeight = 0;
    // A tile is 64 map pixels wide and a byte covers 8, hence 8 bytes per tile side: 32 x 32 tiles
    // give 256 x 256 = 65536 bytes. The 64-bit product cannot wrap before the size test.
    const std::int64_t w = std::int64_t{m_MapFile.m_iTilesX} * 8, h = std::int64_t{m_MapFile.m_iTilesY} * 8;
    if (w * h > kMaxExploredBytes) {
        g_Log.Error("CRadar::LoadMap - %s: map of %lld x %lld explored bytes is too large; none kept", path ? path : "",
                    static_cast<long long>(w), static_cast<long long>(h));
    } else if (w > 0 && h > 0) {
        m_iExploredWidth = static_cast<std::int32_t>(w);
        m_iExploredHeight = static_cast<std::int32_t>(h);
        m_Explored.assign(static_cast<std::size_t>(w * h), 0);
    }
    // Tiles of the previous image may have the same coordinates as the new ones, so both the
    // layer's slots and the big map's textures are dropped.
    EmptyTileCache();
    ReleaseBigMapTiles();
    XCATCH("CRadar::LoadMap")
}

// Empties the mark lists and the explored box and makes the next Update explore again. The
// explored bytes and the waypoints are left as they are; LoadMap clears the former, ClearWaypoints
// the queue.
void CRadar::Reset() {
    m_MarksA.RemoveAll();
    m_MarksA.Init(8, 2);
    m_MarksB.RemoveAll();
    m_MarksB.Init(10, 5);
    m_ExploredMin = D3DXVECTOR3(2e8f, 2e8f, 0.0f);
    m_ExploredMax = D3DXVECTOR3(-1e8f, -1e8f, 0.0f);
    m_LastUpdate = D3DXVECTOR3(-1e8f, -1e8f, 0.0f);
}

int CRadar::OriginTile(int o) {
    // Division truncates toward zero, so -1 and 1 would share tile 0; taking one off puts -1 in
    // tile -1.
    const int t = o / 64;
    return o < 0 ? t - 1 : t;
}

// Turns the offset by the heading, so that v points ahead and h to the left of the screen; callers
// subtract both from the centre. With heading 0, a glider 100 units along +y gives h = 0, v = 10
// and appears 10 pixels above the player. The limit of 85 pixels on each turned axis is 850 world
// units.
bool CRadar::ArrowOffset(const D3DXVECTOR3& p, const D3DXVECTOR3& g, float phi, float& h, float& v) {
    const float a = 0.1f * (g.x - p.x), b = 0.1f * (g.y - p.y);
    h = a * std::cos(phi) - b * std::sin(phi);
    v = a * std::sin(phi) + b * std::cos(phi);
    return std::fabs(h) < 85.0f && std::fabs(v) < 85.0f;
}

bool CRadar::GetPlayerPose(D3DXVECTOR3& position, float& heading) {
    // An installed source replaces the world entirely: when it fails, the player's glider is not
    // tried.
    if (m_PoseSource) return m_PoseSource(position, heading) && std::isfinite(position.x) && std::isfinite(position.y);
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    IGliderObj* g = PlayerGlider(world);
    if (!g) return false;
    auto* glider = dynamic_cast<CGliderObj*>(g);
    // A stopped glider is shown at its saved position instead of its current one.
    position = glider && glider->stopped ? glider->savedPosition : g->GetPosition();
    heading = HeadingOf(g);
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(heading);
}

// Reads one tile into the staging surface and copies it to slot (sx, sy) of the layer. A DXT5 tile
// of 64 x 64 pixels is 16 rows of 4 x 4 blocks, each row 16 blocks of 16 bytes, so 256 bytes.
// False means the slot must not be marked as loaded.
bool CRadar::LoadTile(int tx, int ty, int sx, int sy) {
    XTRY
    D3DLOCKED_RECT staged{};
    if (FAILED(m_pStaging->LockRect(&staged, nullptr, 0))) return false;
    std::uint8_t tile[CRadarMapFile::kTileBytes];
    m_MapFile.ReadTileOrEdge(tile, tx, ty);
    ++m_iTileReads;
    // Rows are copied one by one because the surface's pitch may be larger than 256 bytes.
    for (int row = 0; row < 16; ++row)
        std::memcpy(static_cast<std::uint8_t*>(staged.pBits) + row * staged.Pitch, tile + row * 256, 256);
    m_pStaging->UnlockRect();
    const RECT src{0, 0, 64, 64};
    if (!m_pLayerCopy) {
        D3DLOCKED_RECT from{}, to{};
        if (FAILED(m_pStaging->LockRect(&from, &src, D3DLOCK_READONLY))) return false;
        if (FAILED(m_pLayerSurface->LockRect(&to, nullptr, 0))) {
            m_pStaging->UnlockRect();
            return false;
        }
        // Slot (3, 2) starts at block row 32 and byte 768 of each row. The pitches of the two
        // surfaces may differ.
        for (int row = 0; row < 16; ++row)
            std::memcpy(static_cast<std::uint8_t*>(to.pBits) + (16 * sy + row) * to.Pitch + 256 * sx,
                        static_cast<const std::uint8_t*>(from.pBits) + row * from.Pitch, 256);
        m_pLayerSurface->UnlockRect();
        m_pStaging->UnlockRect();
    } else {
        const POINT at{64 * sx, 64 * sy};
        if (FAILED(graph.m_lpDevice->CopyRects(m_pStaging, &src, 1, m_pCopySurface, &at))) return false;
        const RECT dirty{at.x, at.y, at.x + 64, at.y + 64};
        // UpdateTexture transfers only the dirty parts of its source, here the 64 x 64 pixels of
        // this tile.
        m_pLayerCopy->m_lpTexture->AddDirtyRect(&dirty);
        if (FAILED(graph.m_lpDevice->UpdateTexture(m_pLayerCopy->m_lpTexture, m_pLayer->m_lpTexture)))
            g_Log.Error("UpdateTexture fails");
    }
    return true;
    XCATCH("CopyRects")
}

// Places the 8 x 8 tile window around the player and loads the tiles its slots lack. Origin and
// offset are set even without a layer; together they give the player's map pixel back.
void CRadar::CreateLayer0(const RECT& rect) {
    XTRY
    D3DXVECTOR3 pos;
    float heading = 0.0f;
    if (!GetPlayerPose(pos, heading)) return;
    const float px = pos.x * 0.1f, py = pos.y * 0.1f;
    const float w = static_cast<float>(rect.right - rect.left), h = static_cast<float>(rect.bottom - rect.top);
    // Map pixels far beyond any image would overflow the tile arithmetic: nothing to show.
    if (!(std::fabs(px) < 1e8f && std::fabs(py) < 1e8f)) return;
    // The window starts three quarters of the view's size before the player, since a turned square
    // reaches about 0.71 of its side from its centre. At map pixel 1000 with a width of 128, ox is
    // 904, the origin tile 14 and the offset 1000 - 896 = 104.
    const int ox = static_cast<int>(px - 0.75f * w), oy = static_cast<int>(py - 0.75f * h);
    m_iOriginX = OriginTile(ox);
    m_iOriginY = OriginTile(oy);
    m_fOffsetX = px - 64.0f * static_cast<float>(m_iOriginX);
    m_fOffsetY = py - 64.0f * static_cast<float>(m_iOriginY);
    if (GetLayerPath() == kLayerNone) return;
    for (int j = 0; j < kWindowTiles; ++j)
        for (int i = 0; i < kWindowTiles; ++i) {
            const int tx = m_iOriginX + i, ty = m_iOriginY + j;
            // Each tile has a fixed slot, its coordinate modulo 8, so a move by one tile replaces
            // a single row or column and leaves the rest in place. Adding 16 keeps small negative
            // coordinates positive: tile -3 goes to slot 5. Beyond that, max keeps the index
            // inside the table.
            const int sx = std::max((tx + 16) % 8, 0), sy = std::max((ty + 16) % 8, 0);
            std::int32_t* slot = m_Slots[sy][sx];
            if (slot[0] == tx && slot[1] == ty) continue;
            try {
                if (!LoadTile(tx, ty, sx, sy)) return;
            } catch (...) {
                // The slot stays as it was: the tile is tried again next frame.
                return;
            }
            // Recorded only after a successful load, so a failed tile still mismatches next time.
            slot[0] = tx;
            slot[1] = ty;
        }
    XCATCH("CRadar::CreateLayer0")
}

void CRadar::RenderMap(const RECT& rect) {
    XTRY
    // The layer's texels change below: quads held from before read the old ones.
    FlushHeldDraws();
    CreateLayer0(rect);
    D3DXVECTOR3 pos;
    float phi = 0.0f;
    if (GetLayerPath() == kLayerNone || !GetPlayerPose(pos, phi)) return;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int x0 = (512 - w) / 2, y0 = (512 - h) / 2;
    const float c = std::cos(phi), s = std::sin(phi);
    // This equals the player's map pixel / 512, as a tile is 1/8 of the texture. With origin 14
    // and offset 104 it is 1.953125; wrapping drops the whole part, which matches the modulo
    // slots.
    const float baseU = static_cast<float>(m_iOriginX) / 8.0f + m_fOffsetX / 512.0f;
    const float baseV = static_cast<float>(m_iOriginY) / 8.0f + m_fOffsetY / 512.0f;
    float verts[4][4];
    for (int k = 0; k < 4; ++k) {
        const float u = static_cast<float>(k % 2 ? x0 + w : x0) / 512.0f;
        const float v = static_cast<float>(k / 2 ? y0 + h : y0) / 512.0f;
        // Offsets from the view's centre, turned by the heading around the player's point below.
        // They are positive at the left and top, because map x grows to the left and y upward when
        // the heading is 0, as in ArrowOffset.
        const float a = 0.5f - u, b = 0.5f - v;
        // The half pixel lines texels up with pixel centres in Direct3D 8.
        verts[k][0] = static_cast<float>(k % 2 ? rect.right : rect.left) - 0.5f;
        verts[k][1] = static_cast<float>(k / 2 ? rect.bottom : rect.top) - 0.5f;
        verts[k][2] = baseU + a * c + b * s;
        verts[k][3] = baseV + b * c - a * s;
    }
    if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(0xBFFFFFFF, 1);
    RadarPixelConstant(0.75f, 0, 0, 0.75f);
    DrawRadarQuad(verts, SHADER_TEXALPHA_FACTOR, m_pLayer);
    XCATCH("CRadar::RenderMap")
}

void CRadar::RenderObjects(const RECT& rect) {
    XTRY
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    IGliderObj* player = PlayerGlider(world);
    IObjectList* list = world ? world->GetObjectList() : nullptr;
    D3DXVECTOR3 p;
    float phi = 0.0f;
    if (!player || !list || !GetPlayerPose(p, phi)) return;
    const float cx = static_cast<float>((rect.left + rect.right) / 2), cy = static_cast<float>((rect.top + rect.bottom) / 2);
    CTexture* arrow = g_pTextureManager ? g_pTextureManager->GetTexture(m_ArrowTexture) : nullptr;
    SRadiusResult near;
    // The radius reaches past the corners of ArrowOffset's square, which lie about 1202 units
    // away, so that test decides what is shown near the edge.
    list->GetObjectsInRadius(&p, 1275.0f, SNameID("Gliders"), &near);
    // The player's own arrow last: an opponent alongside would otherwise cover it.
    for (int i = 0; i <= near.iCount; ++i) {
        CGameObj* g = i < near.iCount ? near.aItems[i] : player;
        if (!g || (i < near.iCount && g == player) || (g != player && !g->exists)) continue;
        // The extra last turn is the player's, and it draws only when the search itself found the
        // player.
        if (i == near.iCount && std::find(near.aItems, near.aItems + near.iCount, player) == near.aItems + near.iCount) continue;
        float h = 0, v = 0;
        if (!ArrowOffset(p, g->GetPosition(), phi, h, v)) continue;
        const bool own = g == player;
        const float half = own ? 6.0f : 4.0f, size = own ? 13.0f : 9.0f;
        // Truncation sets the arrow on whole pixels; the odd sizes, 13 and 9, leave a middle pixel
        // at the centre.
        const float left = std::trunc((cx - half) - h), top = std::trunc((cy - half) - v);
        const float mx = left + size * 0.5f, my = top + size * 0.5f;
        // Headings are relative to the player's, so the own arrow has angle 0 and points up. A
        // positive angle turns an arrow to the left, in step with the map.
        const float t = HeadingOf(g) - phi, ct = std::cos(t), st = std::sin(t);
        float verts[4][4];
        for (int k = 0; k < 4; ++k) {
            const float dx = (k % 2 ? size : 0.0f) - size * 0.5f, dy = (k / 2 ? size : 0.0f) - size * 0.5f;
            verts[k][0] = mx + dx * ct + dy * st - 0.5f;
            verts[k][1] = my - dx * st + dy * ct - 0.5f;
            verts[k][2] = static_cast<float>(k % 2);
            verts[k][3] = static_cast<float>(k / 2);
        }
        if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(own ? 0xFF00FF00 : 0xFFFFFFFF, 1);
        if (arrow) DrawRadarQuad(verts, SHADER_FACTOR_TEXALPHA, arrow);
    }
    // The result buffer is used again, so the gliders' count is cleared before the missile search.
    near.iCount = 0;
    list->GetObjectsInRadius(&p, 1260.0f, SNameID("Missile"), &near);
    for (int i = 0; i < near.iCount; ++i) {
        auto* m = dynamic_cast<CMissileObj*>(near.aItems[i]);
        if (!m) continue;
        float h = 0, v = 0;
        if (!ArrowOffset(p, m->GetPosition(), phi, h, v)) continue;
        // A missile still alive is one pixel, one that is not is two by two.
        const float s = m->alive ? 1.0f : 2.0f;
        const float left = std::trunc(cx - h - 1.0f), top = std::trunc(cy - v - 1.0f);
        const float verts[4][4] = {{left - 0.5f, top - 0.5f, 0, 0},
                                   {left + s - 0.5f, top - 0.5f, 1, 0},
                                   {left - 0.5f, top + s - 0.5f, 0, 1},
                                   {left + s - 0.5f, top + s - 0.5f, 1, 1}};
        if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(0xFFFF0000, 1);
        DrawRadarQuad(verts, SHADER_FACTOR, nullptr);
    }
    XCATCH("CRadar::RenderObjects")
}

// Brightens the explored bytes within r of a point. A byte covers 80 world units a side: full
// strength up to half the radius, then falling evenly to 0 at r. With r = 400, a byte centre 300
// away gets 2 - 600 / 400 = 0.5, stored as 127.
void CRadar::Explore(const D3DXVECTOR3& pos, float r) {
    const std::int32_t r0 = RoundToInt(0.1f * 0.125f * (pos.y - r)), r1 = RoundToInt(0.1f * 0.125f * (pos.y + r) + 1.0f);
    const std::int32_t c0 = RoundToInt(0.1f * 0.125f * (pos.x - r)), c1 = RoundToInt(0.1f * 0.125f * (pos.x + r) + 1.0f);
    m_ExploredMin.x = std::min(m_ExploredMin.x, pos.x - r);
    m_ExploredMin.y = std::min(m_ExploredMin.y, pos.y - r);
    m_ExploredMax.x = std::max(m_ExploredMax.x, pos.x + r);
    m_ExploredMax.y = std::max(m_ExploredMax.y, pos.y + r);
    // Clamping to the map keeps the index valid; without an explored map both sizes are 0 and the
    // loops do not run. The explored box above still grows.
    const std::int32_t ca = std::max(c0, 0), ra = std::max(r0, 0);
    const std::int32_t cb = std::min(c1, m_iExploredWidth), rb = std::min(r1, m_iExploredHeight);
    for (std::int32_t row = ra; row < rb; ++row)
        for (std::int32_t col = ca; col < cb; ++col) {
            std::uint8_t& byte = m_Explored[static_cast<std::size_t>(row) * m_iExploredWidth + col];
            if (byte == 255) continue;
            const float dx = 80.0f * (static_cast<float>(col) + 0.5f) - pos.x;
            const float dy = 80.0f * (static_cast<float>(row) + 0.5f) - pos.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > r) continue;
            const float value = d < 0.5f * r ? 1.0f : 2.0f - 2.0f * d / r;
            // Taking the larger value means a later, more distant pass never dims what was already
            // seen.
            byte = std::max<std::uint8_t>(byte, static_cast<std::uint8_t>(std::clamp(255.0f * value, 0.0f, 255.0f)));
        }
}

void CRadar::Update(bool advance, const D3DXVECTOR3& pos, float radius) {
    XTRY
    if (advance && m_iRingRead != m_iRingWrite) {
        const float dx = pos.x - m_Waypoint.x, dy = pos.y - m_Waypoint.y;
        // Within 150 units on the ground plane the waypoint counts as reached and the oldest
        // queued one replaces it, at most one per call. A NaN distance fails the comparison, so
        // nothing advances.
        if (dx * dx + dy * dy < 150.0f * 150.0f) {
            m_Waypoint = m_Ring[m_iRingRead];
            m_iRingRead = (m_iRingRead + 1) % kRingCapacity;
        }
    }
    // A position that is not a number (a glider thrown out of the world) explores nothing.
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z) || !std::isfinite(radius)) return;
    const D3DXVECTOR3 d = pos - m_LastUpdate;
    // Less than 50 units of movement since the last exploration is skipped, which saves going over
    // the bytes each call.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 2500.0f) return;
    m_LastUpdate = pos;
    Explore(pos, radius);
    XCATCH("CRadar::Update")
}

// Sets the mode and empties the queue even when the point is null; the current waypoint then
// stays.
void CRadar::SetWaypoint(const D3DXVECTOR3* point, bool ringMode, bool reveal) {
    XTRY
    m_bRingMode = ringMode;
    if (point) {
        m_Waypoint = *point;
        if (reveal && std::isfinite(point->x) && std::isfinite(point->y)) {
            const int visible = g_OptionsManager.GetInt("VisibleRadius", "CONFIG");
            // A quarter of the configured radius times ten: a setting of 100 reveals 250 units. It
            // leaves m_LastUpdate alone, so the player's own exploration is not delayed.
            Explore(*point, static_cast<float>(visible) * 10.0f * 0.25f);
        }
    }
    m_iRingRead = m_iRingWrite = 0;
    XCATCH("CRadar::SetWaypoint")
}

// Equal indices mean an empty ring, so it holds at most 9 points; adding a tenth drops the oldest
// by moving the read index on.
void CRadar::AddWaypoint(const D3DXVECTOR3& p) {
    m_Ring[m_iRingWrite] = p;
    m_iRingWrite = (m_iRingWrite + 1) % kRingCapacity;
    if (m_iRingWrite == m_iRingRead) m_iRingRead = (m_iRingRead + 1) % kRingCapacity;
}

// Adding the capacity keeps the difference positive after the write index wraps: write 2 and read
// 8 give 4.
int CRadar::GetWaypointCount() const { return (m_iRingWrite - m_iRingRead + kRingCapacity) % kRingCapacity; }

void CRadar::ClearWaypoints() {
    m_bRingMode = false;
    m_iRingRead = m_iRingWrite = 0;
}

// Clears the waypoint queue and ring mode even when the name is in neither list, then removes the
// first match from each list. Leaving the loop at once avoids walking on over shifted indices.
void CRadar::RemoveMark(const SNameID& name) {
    ClearWaypoints();
    for (CXArray<SNameID>* list : {&m_MarksA, &m_MarksB})
        for (int i = 0; i < list->GetCount(); ++i)
            if ((*list)[i] == name) {
                list->RemoveAt(i);
                break;
            }
}
