#pragma once
// CSurfaceManager: the threaded resource manager of full-size images ("SUF_" keys, table
// "Images"): logos, loading and waiting screens, frames. An image is kept as a compressed
// surface in system memory; drawing cuts it into 256 x 256 tiles, uploads each into a work
// texture and draws it as a screen quad, so images of any size draw without textures of
// that size.
#include <cstdint>

#include "engine/MTResourceManager.h"
#include "graphics/Texture.h"

struct SImageRecord {
    char szFileName[260];
    std::int32_t iWidth;   // pixels, 0 until measured
    std::int32_t iHeight;
    bool bNoFilter;
    bool bNoFilterAlpha;
};

class CSurfaceManager : public CMTResourceManager {
public:
    CSurfaceManager();
    ~CSurfaceManager() override;
    SNameID GetGUID() override { return MakeGUID("IMTResourceManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    using CMTResourceManager::Init;
    // Loads the table (mode 1), measures records without a size and makes the staging texture.
    virtual bool Init(const char* tableName);

    void RenderSurfaceByID(SNameID& id, int kind, int x0, int y0, int x1, int y1, CTexture* second);
    void RenderSurface(IDirect3DSurface8* image, int width, int height, int kind, int x0, int y0, int x1, int y1,
                       CTexture* second);
    void RenderSurfaceExByID(SNameID& id, int kind, const RECT& dest, const RECT& source, bool inset);
    void RenderSurfaceEx(IDirect3DSurface8* image, int kind, const RECT& dest, const RECT& source, bool inset);
    // The next draw uploads its tile again (device loss, a new frame of the loading screen).
    void ResetTileCache();
    // Tiles uploaded so far (tests, statistics).
    int GetUploads() const { return m_iUploads; }
    SImageRecord* GetRecord(int index) { return static_cast<SImageRecord*>(m_Records.GetRecord(index)); }

    // The image surface of a record, on the loader thread; null for index -1.
    IDirect3DSurface8* GetSurface(int index);

    void* MT_LoadResource(int index, std::uint32_t& size) override { return GetSurface(index); }
    void MT_UnloadResource(void* resource, int index) override;
    bool MT_IsPermitUnload(int index) override { return true; }
    void MT_OnLoadResource(int index) override {}

private:
    bool UploadTile(IDirect3DSurface8* image, const RECT& tile);

    IDirect3DSurface8* m_pStagingSurface;
    CTexture m_Staging;
    IDirect3DSurface8* m_pCachedImage;
    RECT m_CachedTile;
    int m_iUploads;
    SImageRecord m_DefaultRecord;
    CRecordTable m_Records;
};

extern CSurfaceManager* g_pSurfaceManager;
