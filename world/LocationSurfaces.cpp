// The ground's surface and colour: vertex surface ids mapped through the surface table.
#include "engine/Log.h"
#include "world/TerrainSurfaceManager.h"
#include "scene/ColorOps.h"
#include "world/Location.h"

// Gives -1 both without a surface table and for an unmapped id, so a result of 0 or more also
// tells callers that m_pSurfaces is not null.
int CLocation::LookupSurfaceRecord(int surfaceId) const {
    return m_pSurfaces ? m_pSurfaces->LookupSurface(surfaceId) : -1;
}

std::uint32_t CLocation::GetColorAt(float x, float y) {
    XTRY
    const SMapVertex4* coarse;
    const SMapVertex* full;
    ColorVertexAt(x, y, &coarse, &full);
    // A coarse vertex's colour is returned as stored, with no texture tint.
    if (coarse) return coarse->uColor;
    if (!full) return 0xFFFFFFu;
    const SMapVertex& v = *full;
    const int record = LookupSurfaceRecord(VertexSurfaceID(v.uFlags));
    const STerrainSurfaceRecord* surface = record >= 0 ? m_pSurfaces->GetRecord(record) : nullptr;
    if (!surface) return v.uColor;
    // Without a colour callback l is 0, so the blend weight below is 0 too. An alpha of 0x80 gives
    // 128 / 255, about 0.5.
    const std::uint32_t l = m_pfnTextureColor ? m_pfnTextureColor(surface->idTexture) : 0u;
    // The texture's average colour tints the vertex colour by its alpha.
    return LerpColorOpaque(v.uColor, ModulateColor(v.uColor, l), static_cast<float>(l >> 24) / 255.0f);
    XCATCH("CLocation::GetColorAt")
}

SNameID CLocation::GetSurfaceAt(const D3DXVECTOR3& point) {
    XTRY
    int gx, gy;
    // Adding half a step before truncating picks the nearest grid point: 2.6 steps becomes 3.1 and
    // then 3. A coordinate TruncGrid rejects yields a default id.
    if (!loc::TruncGrid(point.x * loc::kInvGridStep + 0.5f, gx) || !loc::TruncGrid(point.y * loc::kInvGridStep + 0.5f, gy))
        return SNameID();
    const SMapVertex v = GetGridPoint(gx, gy);
    const int record = LookupSurfaceRecord(VertexSurfaceID(v.uFlags));
    if (record < 0) return SNameID();
    return m_pSurfaces->GetRecordID(record);
    XCATCH("CLocation::GetSurfaceAt")
}
