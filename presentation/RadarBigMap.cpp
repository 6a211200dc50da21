// The radar's big map: the map image's tiles as textures of their own, drawn unturned and
// scaled by the zoom around a view centre, with the waypoints and the gliders over them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "objects/Glider.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "presentation/Radar.h"
#include "resources/TextureManager.h"

namespace {

// World units of one map pixel, and map pixels of one tile side.
constexpr float kUnitsPerPixel = 10.0f;
// With 64 pixels to a side this is 640 world units, so tile tx spans tx * 640 up to (tx + 1) * 640
// from the world's origin.
constexpr float kTileUnits = kUnitsPerPixel * CRadarMapFile::kTileSide;

void DrawSquare(const D3DXVECTOR2& at, float half, D3DCOLOR colour) {
    // Truncation snaps the square to whole pixels and the half-pixel shift puts its edges between
    // pixel centres. With at.x = 100.7 and half = 2, l is 97.5 and the right edge 102.5, which
    // covers the five pixels 98 to 102.
    const float l = std::trunc(at.x - half) - 0.5f, t = std::trunc(at.y - half) - 0.5f, s = 2.0f * half + 1.0f;
    const float verts[4][4] = {{l, t, 0, 0}, {l + s, t, 1, 0}, {l, t + s, 0, 1}, {l + s, t + s, 1, 1}};
    if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(colour, 1);
    DrawRadarQuad(verts, SHADER_FACTOR, nullptr);
}

}  // namespace

void CRadar::InitBigMap(int width, int height) {
    XTRY
    DoneBigMap();
    // A view wider than any screen would only ask for more tiles.
    m_iBigMapWidth = std::clamp(width, 0, kBigMapMaxSide);
    // A negative size becomes 0, which RenderBigMap takes as nothing to draw.
    m_iBigMapHeight = std::clamp(height, 0, kBigMapMaxSide);
    XCATCH("CRadar::InitBigMap")
}

void CRadar::DoneBigMap() {
    ReleaseBigMapTiles();
    m_iBigMapWidth = m_iBigMapHeight = 0;
}

// The list owns its textures through plain pointers, so they are deleted before the entries go.
// Entries of empty tiles hold null, which delete accepts.
void CRadar::ReleaseBigMapTiles() {
    for (SBigMapTile& t : m_BigMapTiles) delete t.texture;
    m_BigMapTiles.clear();
}

// The view centre lands in the middle of the map's rectangle, and world y grows down the screen.
// With left = 20, a width of 400, zoom 2 and a centre x of 1000, world x 1100 gives 20 + 200 + 100
// * 0.2 = 240.
D3DXVECTOR2 CRadar::BigMapPoint(int left, int top, const D3DXVECTOR3& world) const {
    const float k = m_fBigMapZoom / kUnitsPerPixel;
    return D3DXVECTOR2(static_cast<float>(left) + 0.5f * static_cast<float>(m_iBigMapWidth) + (world.x - m_BigMapCentre.x) * k,
                       static_cast<float>(top) + 0.5f * static_cast<float>(m_iBigMapHeight) + (world.y - m_BigMapCentre.y) * k);
}

void CRadar::BigMapTileRange(int& x0, int& y0, int& x1, int& y1) const {
    // The bounds are inclusive, so 0 to -1 stands for no tiles. A zoom or centre that is not a
    // number leaves it that way.
    x0 = y0 = 0;
    x1 = y1 = -1;
    const float zoom = std::clamp(m_fBigMapZoom, kBigMapMinZoom, kBigMapMaxZoom);
    if (!(zoom == zoom) || !std::isfinite(m_BigMapCentre.x) || !std::isfinite(m_BigMapCentre.y)) return;
    // Half the view in world units on each axis; the tile bounds are then clamped to the image.
    const float hx = 0.5f * static_cast<float>(m_iBigMapWidth) * kUnitsPerPixel / zoom;
    const float hy = 0.5f * static_cast<float>(m_iBigMapHeight) * kUnitsPerPixel / zoom;
    // The clamp comes before the cast because converting a float outside int's range is undefined.
    // One step past either end of the image is kept, so a view wholly beside it still gives an
    // empty range.
    auto tile = [](float units, int last) {
        return static_cast<int>(std::clamp(std::floor(units / kTileUnits), -1.0f, static_cast<float>(last) + 1.0f));
    };
    // With a centre x of 1000, a width of 256 and zoom 1, hx is 1280: the view runs from -280 to
    // 2280, tiles -1 to 3, and is cut to 0 to 3. A closed map file has no tiles, so x1 becomes -1
    // and the range is empty.
    x0 = std::max(tile(m_BigMapCentre.x - hx, m_MapFile.m_iTilesX), 0);
    x1 = std::min(tile(m_BigMapCentre.x + hx, m_MapFile.m_iTilesX), m_MapFile.m_iTilesX - 1);
    y0 = std::max(tile(m_BigMapCentre.y - hy, m_MapFile.m_iTilesY), 0);
    y1 = std::min(tile(m_BigMapCentre.y + hy, m_MapFile.m_iTilesY), m_MapFile.m_iTilesY - 1);
}

// Returns a new texture that the caller owns, or null when there is nothing to draw. The file's
// DXT5 blocks are copied as they are where the device takes the format, and decoded to 32-bit
// texels otherwise.
CTexture* CRadar::MakeBigMapTile(int tx, int ty) {
    XTRY
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (!device) return nullptr;
    std::uint8_t blocks[CRadarMapFile::kTileBytes];
    ++m_iTileReads;
    if (m_MapFile.ReadTile(blocks, tx, ty) != CRadarMapFile::kTileData) return nullptr;  // transparent: nothing drawn
    const int side = CRadarMapFile::kTileSide;
    IDirect3DTexture8* texture = nullptr;
    D3DLOCKED_RECT locked{};
    if (graph.m_bDXT5) {
        if (FAILED(device->CreateTexture(side, side, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture))) texture = nullptr;
        if (texture && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
            // A row of blocks covers four pixel rows: 16 blocks of 16 bytes make 256. Rows are
            // copied one by one because the texture's pitch may be larger than that.
            for (int row = 0; row < side / 4; ++row)
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch, blocks + row * 256, 256);
            texture->UnlockRect(0);
        }
    } else {
        std::uint32_t texels[64 * 64];
        DecodeDXT5Level(blocks, side, side, texels);
        if (FAILED(device->CreateTexture(side, side, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) texture = nullptr;
        if (texture && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
            for (int row = 0; row < side; ++row)
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch, texels + row * side, 4 * side);
            texture->UnlockRect(0);
        }
    }
    if (!texture) {
        g_Log.Error("CRadar::SetBMVector can`t create the texture of map tile %d %d", tx, ty);
        return nullptr;
    }
    auto* made = new CTexture();
    made->m_lpTexture = texture;
    made->m_iWidth = made->m_iHeight = side;
    return made;
    XCATCH("CRadar::MakeBigMapTile")
}

// Moves the view and brings the cached tiles in line with it: tiles out of view are deleted, those
// still in view are kept, and the file is read just for the newcomers. RenderBigMap draws from
// this cache and loads nothing itself.
void CRadar::SetBMVector(const D3DXVECTOR3& centre) {
    XTRY
    m_BigMapCentre = centre;
    int x0, y0, x1, y1;
    BigMapTileRange(x0, y0, x1, y1);
    auto inView = [&](const SBigMapTile& t) { return t.tx >= x0 && t.tx <= x1 && t.ty >= y0 && t.ty <= y1; };
    std::vector<SBigMapTile> kept;
    for (SBigMapTile& t : m_BigMapTiles) {
        if (inView(t)) kept.push_back(t);
        else delete t.texture;
    }
    m_BigMapTiles.swap(kept);
    // This follows the swap, so tiles out of view are freed even when no new ones can be made. It
    // also keeps the sizes below positive.
    if (!graph.m_lpDevice || x0 > x1 || y0 > y1) return;
    const int across = x1 - x0 + 1;
    std::vector<bool> cached(static_cast<std::size_t>(across) * static_cast<std::size_t>(y1 - y0 + 1), false);
    // The index stays in bounds because each kept tile passed inView. For x0 = 2, x1 = 5 and y0 =
    // 1, tile (4, 2) is at 1 * 4 + 2 = 6.
    for (const SBigMapTile& t : m_BigMapTiles) cached[static_cast<std::size_t>(t.ty - y0) * across + (t.tx - x0)] = true;
    // An entry is stored even when its texture is null, so an empty tile is not read from the file
    // again on each move while it stays in view.
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx)
            if (!cached[static_cast<std::size_t>(ty - y0) * across + (tx - x0)])
                m_BigMapTiles.push_back(SBigMapTile{tx, ty, MakeBigMapTile(tx, ty)});
    XCATCH("CRadar::SetBMVector")
}

void CRadar::RenderBigMap(int left, int top, float alpha) {
    XTRY
    if (!graph.m_lpDevice || m_iBigMapWidth <= 0 || m_iBigMapHeight <= 0) return;
    const float L = static_cast<float>(left), T = static_cast<float>(top);
    const float R = L + static_cast<float>(m_iBigMapWidth), B = T + static_cast<float>(m_iBigMapHeight);
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // The factor is set once for all the tiles; the marks replace it with their own colours, so
    // they must come after the loop and do not fade with alpha. An alpha of 0.5 gives 128.
    if (g_pTexShaderManager)
        g_pTexShaderManager->SetTextureFactor((static_cast<D3DCOLOR>(a * 255.0f + 0.5f) << 24) | 0xFFFFFF, 1);
    for (const SBigMapTile& t : m_BigMapTiles) {
        if (!t.texture) continue;
        // Both corners come from tile indices through the same formula, so a tile's right edge
        // equals its neighbour's left edge and no seam opens.
        const D3DXVECTOR2 p0 = BigMapPoint(left, top, D3DXVECTOR3(t.tx * kTileUnits, t.ty * kTileUnits, 0));
        const D3DXVECTOR2 p1 = BigMapPoint(left, top, D3DXVECTOR3((t.tx + 1) * kTileUnits, (t.ty + 1) * kTileUnits, 0));
        // The tile cut to the map's rectangle, its texture window cut alike.
        const float x0 = std::max(p0.x, L), x1 = std::min(p1.x, R), y0 = std::max(p0.y, T), y1 = std::min(p1.y, B);
        // Written as a negation so that coordinates that are not numbers are skipped too. A tile
        // of zero size also stops here, before the divisions by sw and sh.
        if (!(x0 < x1 && y0 < y1)) continue;
        const float sw = p1.x - p0.x, sh = p1.y - p0.y;
        // For a tile from 84 to 148 on a map whose left edge is 100, u0 is 16 / 64 = 0.25 and u1
        // stays 1.
        const float u0 = (x0 - p0.x) / sw, u1 = (x1 - p0.x) / sw, v0 = (y0 - p0.y) / sh, v1 = (y1 - p0.y) / sh;
        const float verts[4][4] = {{x0 - 0.5f, y0 - 0.5f, u0, v0},
                                   {x1 - 0.5f, y0 - 0.5f, u1, v0},
                                   {x0 - 0.5f, y1 - 0.5f, u0, v1},
                                   {x1 - 0.5f, y1 - 0.5f, u1, v1}};
        DrawRadarQuad(verts, SHADER_TEXALPHA_FACTOR, t.texture);
    }
    RenderBigMapMarks(left, top);
    XCATCH("CRadar::RenderBigMap")
}

void CRadar::RenderBigMapMarks(int left, int top) {
    const float L = static_cast<float>(left), T = static_cast<float>(top);
    const float R = L + static_cast<float>(m_iBigMapWidth), B = T + static_cast<float>(m_iBigMapHeight);
    // Marks are not clipped like the tiles: one whose margin crosses the map's edge is left out
    // whole.
    auto inside = [&](const D3DXVECTOR2& p, float margin) {
        return p.x - margin >= L && p.x + margin < R && p.y - margin >= T && p.y + margin < B;
    };
    // The waypoint ring, oldest first, then the current waypoint while it is shown.
    for (int i = m_iRingRead; i != m_iRingWrite; i = (i + 1) % kRingCapacity) {
        const D3DXVECTOR2 p = BigMapPoint(left, top, m_Ring[i]);
        if (inside(p, 2)) DrawSquare(p, 2, 0xFFFFFF00);
    }
    if (m_bRingMode) {
        const D3DXVECTOR2 p = BigMapPoint(left, top, m_Waypoint);
        if (inside(p, 3)) DrawSquare(p, 3, 0xFFFF0000);
    }
    CWorld* world = m_pWorld ? m_pWorld : g_WorldLinks.pWorld;
    IGliderObj* player = world ? world->GetPlayerGlider() : nullptr;
    IObjectList* list = world ? world->GetObjectList() : nullptr;
    if (!list || !std::isfinite(m_BigMapCentre.x) || !std::isfinite(m_BigMapCentre.y)) return;
    CTexture* arrow = g_pTextureManager ? g_pTextureManager->GetTexture(m_ArrowTexture) : nullptr;
    // The reach is the view's whole diagonal, twice the distance from centre to corner, so the
    // circle covers the rectangle; inside() drops the surplus. A 300 by 400 view at zoom 1 gives
    // 500 * 10 = 5000 units.
    const float reach = std::hypot(static_cast<float>(m_iBigMapWidth), static_cast<float>(m_iBigMapHeight)) *
                        kUnitsPerPixel / std::max(m_fBigMapZoom, kBigMapMinZoom);
    SRadiusResult near;
    list->GetObjectsInRadius(&m_BigMapCentre, reach, SNameID("Gliders"), &near);
    for (int i = 0; i < near.iCount; ++i) {
        CGameObj* g = near.aItems[i];
        // The player's own glider is drawn even when its exists flag is off; the others need it.
        if (!g || (g != player && !g->exists) || !arrow) continue;
        const D3DXVECTOR2 p = BigMapPoint(left, top, g->GetPosition());
        const bool own = g == player;
        const float size = own ? 13.0f : 9.0f;
        if (!inside(p, size)) continue;
        const D3DXMATRIX& m = g->transform.matrix;
        // The angle is taken from the matrix's second row, and the image's downward direction is
        // turned onto it. A row of (0, 1) leaves the arrow unturned; (1, 0) gives a quarter turn,
        // which moves the offset (0, 6.5) to (6.5, 0).
        const float t = std::atan2(m._21, m._22), ct = std::cos(t), st = std::sin(t);
        float verts[4][4];
        // Bit 0 of k picks left or right and bit 1 top or bottom, the same corner order as the
        // other quads here.
        for (int k = 0; k < 4; ++k) {
            const float dx = (k % 2 ? size : 0.0f) - size * 0.5f, dy = (k / 2 ? size : 0.0f) - size * 0.5f;
            verts[k][0] = p.x + dx * ct + dy * st - 0.5f;
            verts[k][1] = p.y - dx * st + dy * ct - 0.5f;
            verts[k][2] = static_cast<float>(k % 2);
            verts[k][3] = static_cast<float>(k / 2);
        }
        if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(own ? 0xFF00FF00 : 0xFFFFFFFF, 1);
        DrawRadarQuad(verts, SHADER_FACTOR_TEXALPHA, arrow);
    }
}
