#include "resources/SurfaceManager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3dx8/D3DXTex.h"

CSurfaceManager* g_pSurfaceManager = nullptr;

namespace {

constexpr int kTile = 256;

int RoundUp4(int v) { return (v + 3) & ~3; }
int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

CSurfaceManager::CSurfaceManager()
    : m_pStagingSurface(nullptr),
      m_pCachedImage(nullptr),
      m_CachedTile{0, 0, 0, 0},
      m_iUploads(0),
      m_DefaultRecord{},
      m_Records(sizeof(SImageRecord), &m_DefaultRecord) {
    SetRecordTable(&m_Records);
    using R = SImageRecord;
    AddFieldDesc(DB_FIELD(R, iWidth, "Width", ftInteger));
    AddFieldDesc(DB_FIELD(R, iHeight, "Height", ftInteger));
    AddFieldDesc(DB_FIELD(R, bNoFilter, "NoFilter", ftBoolean));
    AddFieldDesc(DB_FIELD(R, bNoFilterAlpha, "NoFilterAlpha", ftBoolean));
}

CSurfaceManager::~CSurfaceManager() {
    Done();
    Purge();
    if (m_pStagingSurface) m_pStagingSurface->Release();
    m_pStagingSurface = nullptr;
    m_Staging.ReleaseTexture();
    if (g_pSurfaceManager == this) g_pSurfaceManager = nullptr;
}

bool CSurfaceManager::Init(const char* tableName) {
    XTRY
        CMTResourceManager::Init(SNameID(tableName), 1);
        for (int i = 0; i < GetCount(); ++i) {
            SImageRecord* r = GetRecord(i);
            if (!r || (r->iWidth != 0 && r->iHeight != 0)) continue;
            D3DXIMAGE_INFO info{};
            std::string path;
            if (MakeDataPath(r->szFileName, path, "CSurfaceManager") &&
                SUCCEEDED(D3DXGetImageInfoFromFileA(path.c_str(), &info))) {
                r->iWidth = static_cast<int>(info.Width);
                r->iHeight = static_cast<int>(info.Height);
            }
        }
        if (m_pStagingSurface) m_pStagingSurface->Release();
        m_pStagingSurface = nullptr;
        m_Staging.ReleaseTexture();
        graph.CreateTexture(m_Staging, kTile, kTile, 1, D3DFMT_DXT3, D3DPOOL_SYSTEMMEM, 0);
        m_Staging.m_iMemory = 132096;
        if (m_Staging.m_lpTexture) m_Staging.m_lpTexture->GetSurfaceLevel(0, &m_pStagingSurface);
        ResetTileCache();
        return true;
    XCATCH("CSurfaceManager::Init")
}

IDirect3DSurface8* CSurfaceManager::GetSurface(int index) {
    XTRY
        SImageRecord* r = GetRecord(index);
        if (!r || !graph.m_lpDevice) return nullptr;
        if (r->iWidth <= 0 || r->iHeight <= 0 || r->iWidth > 16384 || r->iHeight > 16384) {
            g_Log.Error("CSurfaceManager::GetSurface image '%s' has a bad size %d x %d", r->szFileName, r->iWidth, r->iHeight);
            return nullptr;
        }
        IDirect3DSurface8* surface = nullptr;
        if (FAILED(graph.m_lpDevice->CreateImageSurface(static_cast<UINT>(RoundUp4(r->iWidth)), static_cast<UINT>(RoundUp4(r->iHeight)),
                                                        D3DFMT_DXT3, &surface))) {
            g_Log.Error("CTexture::LoadFromFile Can`t create surface");
            return nullptr;
        }
        std::string path;
        if (!MakeDataPath(r->szFileName, path, "CSurfaceManager") ||
            FAILED(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, path.c_str(), nullptr,
                                            r->bNoFilter ? D3DX_FILTER_TRIANGLE : D3DX_DEFAULT, 0, nullptr)))
            g_Log.Error("CSurfaceManager::GetSurface Can`t load surface '%s'", r->szFileName);
        return surface;
    XCATCH("CSurfaceManager::GetSurface")
}

void CSurfaceManager::MT_UnloadResource(void* resource, int index) {
    if (resource == m_pCachedImage) m_pCachedImage = nullptr;
    static_cast<IDirect3DSurface8*>(resource)->Release();
}

void CSurfaceManager::ResetTileCache() {
    m_pCachedImage = nullptr;
    m_CachedTile = RECT{0, 0, 0, 0};
}

bool CSurfaceManager::UploadTile(IDirect3DSurface8* image, const RECT& tile) {
    if (!g_pTextureManager || !m_pStagingSurface || !graph.m_lpDevice) return false;
    CTexture& work = g_pTextureManager->GetWorkTexture(0);
    if (!work.m_lpTexture) return false;
    RECT aligned{tile.left & ~3, tile.top & ~3, RoundUp4(tile.right), RoundUp4(tile.bottom)};
    D3DSURFACE_DESC desc{};
    image->GetDesc(&desc);
    aligned.right = std::min<LONG>(aligned.right, static_cast<LONG>(desc.Width));
    aligned.bottom = std::min<LONG>(aligned.bottom, static_cast<LONG>(desc.Height));
    aligned.right = std::min<LONG>(aligned.right, aligned.left + kTile);
    aligned.bottom = std::min<LONG>(aligned.bottom, aligned.top + kTile);
    POINT at{0, 0};
    if (FAILED(graph.m_lpDevice->CopyRects(image, &aligned, 1, m_pStagingSurface, &at))) {
        g_Log.Error("Can`t copy rects");
        return false;
    }
    RECT dirty{0, 0, aligned.right - aligned.left, aligned.bottom - aligned.top};
    work.m_lpTexture->AddDirtyRect(&dirty);
    if (FAILED(graph.m_lpDevice->UpdateTexture(m_Staging.m_lpTexture, work.m_lpTexture))) {
        g_Log.Error("UpdateTexture fails");
        return false;
    }
    ++m_iUploads;
    return true;
}

void CSurfaceManager::RenderSurfaceByID(SNameID& id, int kind, int x0, int y0, int x1, int y1, CTexture* second) {
    XTRY
        ResolveID(id);
        auto* image = static_cast<IDirect3DSurface8*>(GetResourceForce(id.iID));
        if (!image) return;
        SImageRecord* r = GetRecord(id.iID);
        RenderSurface(image, r ? r->iWidth : 0, r ? r->iHeight : 0, kind, x0, y0, x1, y1, second);
    XCATCH("CSurfaceManager::RenderSurfaceByID")
}

void CSurfaceManager::RenderSurface(IDirect3DSurface8* image, int W, int H, int kind, int x0, int y0, int x1, int y1,
                                    CTexture* second) {
    XTRY
        if (!image || W <= 0 || H <= 0 || !g_pModelManager || !g_pTexShaderManager || !g_pTextureManager) return;
        const long long dx = x1 - x0, dy = y1 - y0;
        for (int row = 0; row <= (H - 1) / kTile; ++row) {
            for (int col = 0; col <= (W - 1) / kTile; ++col) {
                const int w = std::min(kTile, W - kTile * col), h = std::min(kTile, H - kTile * row);
                RECT tile{kTile * col, kTile * row, kTile * col + w, kTile * row + h};
                const bool cached = image == m_pCachedImage && tile.left == m_CachedTile.left && tile.top == m_CachedTile.top;
                if (!cached) {
                    if (!UploadTile(image, tile)) continue;
                    m_pCachedImage = image;
                    m_CachedTile = tile;
                }
                RECT part{static_cast<LONG>(x0 + dx * kTile * col / W), static_cast<LONG>(y0 + dy * kTile * row / H),
                          static_cast<LONG>(x0 + dx * (kTile * col + w) / W), static_cast<LONG>(y0 + dy * (kTile * row + h) / H)};
                RECT texels{0, 0, static_cast<LONG>(dx * kTile / W + Sign(static_cast<int>(dx))),
                            static_cast<LONG>(dy * kTile / H + Sign(static_cast<int>(dy)))};
                SMeshBuffer& quad = g_pModelManager->MakeScreenQuad(part, &texels, false);
                // The second texture repeats every 64 screen pixels.
                for (int i = 0; i < 4; ++i) {
                    auto* v = reinterpret_cast<SScreenVertex*>(quad.Vertex(i));
                    v->u1 = (i % 2) ? static_cast<float>(part.right - part.left) / 64.0f : 0.0f;
                    v->v1 = (i / 2) ? static_cast<float>(part.bottom - part.top) / 64.0f : 0.0f;
                }
                Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad);
                if (!mesh) continue;
                // A stretched tile clamps: wrapped, its last column and row would blend with its
                // first, a seam through the picture wherever the two differ.
                g_pTexShaderManager->RenderMesh(SShaderMesh{
                    kind, mesh, {&g_pTextureManager->GetWorkTexture(0), second, nullptr, nullptr, nullptr}, true});
            }
        }
    XCATCH("CSurfaceManager::RenderSurface")
}

void CSurfaceManager::RenderSurfaceExByID(SNameID& id, int kind, const RECT& dest, const RECT& source, bool inset) {
    XTRY
        ResolveID(id);
        auto* image = static_cast<IDirect3DSurface8*>(GetResourceForce(id.iID));
        if (image) RenderSurfaceEx(image, kind, dest, source, inset);
    XCATCH("CSurfaceManager::RenderSurfaceExByID")
}

void CSurfaceManager::RenderSurfaceEx(IDirect3DSurface8* image, int kind, const RECT& dest, const RECT& source, bool inset) {
    XTRY
        if (!image || !g_pModelManager || !g_pTexShaderManager || !g_pTextureManager) return;
        const int sx0 = std::max<LONG>(0, std::min(source.left, source.right));
        const int sy0 = std::max<LONG>(0, std::min(source.top, source.bottom));
        const int W = std::abs(source.right - source.left), H = std::abs(source.bottom - source.top);
        if (W <= 0 || H <= 0) return;
        const long long dx = dest.right - dest.left, dy = dest.bottom - dest.top;
        for (int row = 0; row <= (H - 1) / kTile; ++row) {
            for (int col = 0; col <= (W - 1) / kTile; ++col) {
                const int w = std::min(kTile, W - kTile * col), h = std::min(kTile, H - kTile * row);
                RECT tile{sx0 + kTile * col, sy0 + kTile * row, sx0 + kTile * col + w, sy0 + kTile * row + h};
                if (!UploadTile(image, tile)) continue;
                ResetTileCache();
                RECT part{static_cast<LONG>(dest.left + dx * kTile * col / W), static_cast<LONG>(dest.top + dy * kTile * row / H),
                          static_cast<LONG>(dest.left + dx * (kTile * col + w) / W),
                          static_cast<LONG>(dest.top + dy * (kTile * row + h) / H)};
                const LONG ox = tile.left % 4, oy = tile.top % 4;
                RECT texels{ox, oy, static_cast<LONG>(ox + dx * kTile / W), static_cast<LONG>(oy + dy * kTile / H)};
                SMeshBuffer& quad = g_pModelManager->MakeScreenQuad(part, &texels, inset);
                Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad);
                if (!mesh) continue;
                g_pTexShaderManager->RenderMesh(SShaderMesh{
                    kind, mesh, {&g_pTextureManager->GetWorkTexture(0), &g_pTextureManager->GetWorkTexture(1), nullptr, nullptr, nullptr}});
            }
        }
    XCATCH("CSurfaceManager::RenderSurfaceEx")
}
