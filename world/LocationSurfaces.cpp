// The ground's surface and colour: vertex surface ids mapped through the surface table.
#include <algorithm>

#include "engine/Log.h"
#include "objects/TerrainSurfaceManager.h"
#include "presentation/ColorOps.h"
#include "world/Location.h"

int CLocation::LookupSurfaceRecord(int surfaceId) const {
    return m_pSurfaces ? m_pSurfaces->LookupSurface(surfaceId) : -1;
}

std::uint32_t CLocation::GetColorAt(float x, float y) {
    XTRY
    int gx, gy;
    if (!loc::TruncGrid(x * loc::kInvGridStep + 0.5f, gx) || !loc::TruncGrid(y * loc::kInvGridStep + 0.5f, gy))
        return 0xFFFFFFu;
    if (gx < 0 || gy < 0 || gx >= m_iWidth || gy >= m_iHeight) return 0xFFFFFFu;
    const int cx = std::min(gx >> 6, m_iCellsX - 1), cy = std::min(gy >> 6, m_iCellsY - 1);
    const int row = gy - 64 * cy, column = gx - 64 * cx;
    if (MapCell4* coarse = GetCoarseCell(cx, cy)) return coarse->At(row >> 1, column >> 1).uColor;
    MapCell* block = GetCellData(cx, cy);
    if (!block) return 0xFFFFFFu;
    const SMapVertex& v = block->At(row, column);
    const int record = LookupSurfaceRecord(VertexSurfaceID(v.uFlags));
    const STerrainSurfaceRecord* surface = record >= 0 ? m_pSurfaces->GetRecord(record) : nullptr;
    if (!surface) return v.uColor;
    const std::uint32_t l = m_pfnTextureColor ? m_pfnTextureColor(surface->idTexture) : 0u;
    // The texture's average colour tints the vertex colour by its alpha.
    return LerpColorOpaque(v.uColor, ModulateColor(v.uColor, l), static_cast<float>(l >> 24) / 255.0f);
    XCATCH("CLocation::GetColorAt")
}

SNameID CLocation::GetSurfaceAt(const D3DXVECTOR3& point) {
    XTRY
    int gx, gy;
    if (!loc::TruncGrid(point.x * loc::kInvGridStep + 0.5f, gx) || !loc::TruncGrid(point.y * loc::kInvGridStep + 0.5f, gy))
        return SNameID();
    const SMapVertex v = GetGridPoint(gx, gy);
    const int record = LookupSurfaceRecord(VertexSurfaceID(v.uFlags));
    if (record < 0) return SNameID();
    return m_pSurfaces->GetRecordID(record);
    XCATCH("CLocation::GetSurfaceAt")
}
