#pragma once
// CTextureManager: the threaded resource manager of every texture ("TEX_" keys, table
// "Textures"). Drawing asks for a texture every frame: the first request queues its load and
// answers null; a texture that fails is replaced by the default texture from then on. It also
// chooses the device formats of each kind of texture and owns the two work textures through
// which the image manager uploads its tiles.
#include <atomic>
#include <cstdint>

#include "engine/MTResourceManager.h"
#include "graphics/Texture.h"

struct STextureRecord {
    char szFileName[260];
    std::int32_t iType;         // 3 height map -> bump map, 4 normal map -> bump map
    std::int32_t iColor;
    std::int32_t iLOD;          // mipmap levels, 0 the whole chain
    std::int32_t iTextureType;  // quality class
};

// Colour depth and top levels skipped for a quality class and the option TextureQuality.
void TextureLoadParams(int textureType, int quality, int* bits, int* reduction);

// Height map (A8R8G8B8 texels, height in the low byte) into one level of a bump format
// (V8U8, L6V5U5 or X8L8V8U8). Rows whose number mod 256 is 0 take no row above, those at
// 255 no row below; neighbours beyond the level repeat its edge.
void HeightToBump(const std::uint32_t* texels, int width, int height, D3DFORMAT format, std::uint8_t* dest, int pitch);
// Two-channel normal map into V8U8 (green - 128, red - 128); other formats are not written.
void NormalToBump(const std::uint32_t* texels, int width, int height, D3DFORMAT format, std::uint8_t* dest, int pitch);

class CTextureManager : public CMTResourceManager {
public:
    CTextureManager();
    ~CTextureManager() override;
    SNameID GetGUID() override { return MakeGUID("IMTResourceManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    using CMTResourceManager::Init;
    // Loads the table (mode 0), sets the 200 MB budget and resolves the default texture.
    virtual bool Init(const char* tableName);

    // The texture of a key, null while it loads; the id is resolved in place.
    CTexture* GetTexture(SNameID& id);
    // The record's "Color" (0 without a record); starts the texture loading.
    int GetTextureColor(SNameID& id);
    CTexture* GetTextureByIndex(int index);
    STextureRecord* GetRecord(int index) { return static_cast<STextureRecord*>(m_Records.GetRecord(index)); }

    // Takes changed texture options (TextureBPS, TextureQuality): the formats are chosen
    // again and every loaded texture is dropped, so it loads again at the new depth and size.
    void ApplySettings();

    void CreateWorkTextures();
    void ReleaseWorkTextures();
    CTexture& GetWorkTexture(int i) { return m_WorkTextures[i & 1]; }

    D3DFORMAT GetRGBFormat() const { return m_RGBFormat; }
    D3DFORMAT GetRGBAFormat() const { return m_RGBAFormat; }
    D3DFORMAT GetRGBA1Format() const { return m_RGBA1Format; }
    D3DFORMAT GetBumpFormat() const { return m_BumpFormat; }
    const SNameID& GetDefaultID() const { return m_DefaultID; }

    // Textures made outside the manager (font atlases) are counted here too.
    void AddStatistics(int bytes, int count) {
        m_iExtraBytes += bytes;
        m_iExtraCount += count;
    }
    int GetExtraBytes() const { return m_iExtraBytes; }
    int GetExtraCount() const { return m_iExtraCount; }

    void* MT_LoadResource(int index, std::uint32_t& size) override;
    void MT_UnloadResource(void* resource, int index) override;
    bool MT_IsPermitUnload(int index) override { return true; }
    void MT_OnLoadResource(int index) override {}

private:
    void SelectFormats();
    // A new texture of the bump format made from a loaded one; null when the device has no
    // bump format.
    CTexture* ConvertToBump(CTexture* source, bool normalMap);

    SNameID m_DefaultID;
    // The options the loaded textures were made with.
    int m_iAppliedBPS;
    int m_iAppliedQuality;
    D3DFORMAT m_RGBFormat;
    D3DFORMAT m_RGBAFormat;
    D3DFORMAT m_RGBA1Format;
    D3DFORMAT m_BumpFormat;
    CTexture m_WorkTextures[2];
    STextureRecord m_DefaultRecord;
    CRecordTable m_Records;
    std::atomic<int> m_iExtraBytes{0};
    std::atomic<int> m_iExtraCount{0};
};

extern CTextureManager* g_pTextureManager;

// The world's hooks: a texture id resolved against the texture table (-1 unknown), and the
// record colour of a texture (0 without a manager or record).
int ResolveTextureID(SNameID& id);
std::uint32_t TextureColorOf(const SNameID& id);
