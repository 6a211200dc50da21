#include "resources/TextureManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureLoads.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DFormat.h"

CTextureManager* g_pTextureManager = nullptr;

namespace {

constexpr std::uint32_t kTextureBudget = 200u * 1048576u;

struct SLoadParams {
    int bits, reduction;
};

// Rows: TextureType 0..3 (others load full size in 32 bits); columns: quality 0..4.
const SLoadParams kQualityTable[4][5] = {
    {{32, 0}, {16, 0}, {32, 1}, {16, 1}, {16, 2}},
    {{32, 0}, {32, 0}, {16, 0}, {16, 0}, {16, 1}},
    {{32, 0}, {32, 0}, {32, 0}, {32, 0}, {32, 0}},
    {{16, 0}, {16, 0}, {16, 1}, {16, 1}, {16, 2}},
};

bool FormatPasses(D3DFORMAT format) {
    if (!graph.m_lpD3D) return false;
    D3DDEVTYPE type = graph.m_bHAL ? D3DDEVTYPE_HAL : D3DDEVTYPE_REF;
    return SUCCEEDED(graph.m_lpD3D->CheckDeviceFormat(static_cast<UINT>(std::max(0, graph.m_iAdapter)), type,
                                                      graph.m_BackBufferFormat, 0, D3DRTYPE_TEXTURE, format));
}

std::uint8_t HeightAt(const std::uint32_t* texels, int width, int height, int x, int y) {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return static_cast<std::uint8_t>(texels[static_cast<size_t>(y) * width + x] & 0xFF);
}

}  // namespace

void TextureLoadParams(int textureType, int quality, int* bits, int* reduction) {
    SLoadParams p{32, 0};
    if (textureType >= 0 && textureType <= 3 && quality >= 0 && quality <= 4) p = kQualityTable[textureType][quality];
    *bits = p.bits;
    *reduction = p.reduction;
}

void HeightToBump(const std::uint32_t* texels, int width, int height, D3DFORMAT format, std::uint8_t* dest, int pitch) {
    for (int y = 0; y < height; ++y) {
        int above = (y % 256 == 0) ? y : y - 1;
        int below = (y % 256 == 255) ? y : y + 1;
        std::uint8_t* row = dest + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            int centre = HeightAt(texels, width, height, x, y);
            int left = HeightAt(texels, width, height, x - 1, y);
            int right = HeightAt(texels, width, height, x + 1, y);
            int du = left - right;
            if (centre < left && centre < right) du = std::max(left - centre, centre - right);
            int dv = HeightAt(texels, width, height, x, above) - HeightAt(texels, width, height, x, below);
            switch (format) {
            case D3DFMT_V8U8:
                row[2 * x] = static_cast<std::uint8_t>(du);
                row[2 * x + 1] = static_cast<std::uint8_t>(dv);
                break;
            case D3DFMT_L6V5U5: {
                std::uint16_t v = static_cast<std::uint16_t>(((du >> 3) & 0x1F) | (((dv >> 3) & 0x1F) << 5) |
                                                             (((centre >> 2) & 0x3F) << 10));
                row[2 * x] = static_cast<std::uint8_t>(v);
                row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case D3DFMT_X8L8V8U8:
                row[4 * x] = static_cast<std::uint8_t>(du);
                row[4 * x + 1] = static_cast<std::uint8_t>(dv);
                row[4 * x + 2] = static_cast<std::uint8_t>(centre);
                row[4 * x + 3] = 0;
                break;
            default:
                return;
            }
        }
    }
}

void NormalToBump(const std::uint32_t* texels, int width, int height, D3DFORMAT format, std::uint8_t* dest, int pitch) {
    if (format != D3DFMT_V8U8) return;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = dest + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            std::uint32_t t = texels[static_cast<size_t>(y) * width + x];
            int red = (t >> 16) & 0xFF, green = (t >> 8) & 0xFF;
            row[2 * x] = static_cast<std::uint8_t>(static_cast<std::int8_t>(green - 128));
            row[2 * x + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(red - 128));
        }
    }
}

CTextureManager::CTextureManager()
    : m_DefaultID("TEX_HOR_L9_CITY_FAKE"),
      m_iAppliedBPS(g_EngineOptions.iTextureBPS),
      m_iAppliedQuality(g_EngineOptions.iTextureQuality),
      m_RGBFormat(D3DFMT_UNKNOWN),
      m_RGBAFormat(D3DFMT_UNKNOWN),
      m_RGBA1Format(D3DFMT_UNKNOWN),
      m_BumpFormat(D3DFMT_UNKNOWN),
      m_DefaultRecord{},
      m_Records(sizeof(STextureRecord), &m_DefaultRecord) {
    m_DefaultID.iID = -1;
    SetRecordTable(&m_Records);
    SelectFormats();
    using R = STextureRecord;
    AddFieldDesc(DB_FIELD(R, iType, "Type", ftInteger));
    AddFieldDesc(DB_FIELD(R, iColor, "Color", ftInteger));
    AddFieldDesc(DB_FIELD(R, iLOD, "LOD", ftInteger));
    AddFieldDesc(DB_FIELD(R, iTextureType, "TextureType", ftInteger));
}

CTextureManager::~CTextureManager() {
    Done();
    Purge();
    ReleaseWorkTextures();
    if (g_pTextureManager == this) g_pTextureManager = nullptr;
}

void CTextureManager::ApplySettings() {
    XTRY
        if (g_EngineOptions.iTextureBPS == m_iAppliedBPS && g_EngineOptions.iTextureQuality == m_iAppliedQuality) return;
        Purge();
        m_iAppliedBPS = g_EngineOptions.iTextureBPS;
        m_iAppliedQuality = g_EngineOptions.iTextureQuality;
        SelectFormats();
    XCATCH("CTextureManager::ApplySettings")
}

void CTextureManager::SelectFormats() {
    XTRY
        const bool bits32 = g_EngineOptions.iTextureBPS == 32;
        m_RGBFormat = D3DFMT_UNKNOWN;
        if (bits32 && FormatPasses(D3DFMT_R8G8B8)) m_RGBFormat = D3DFMT_R8G8B8;
        else if (bits32 && FormatPasses(D3DFMT_X8R8G8B8)) m_RGBFormat = D3DFMT_X8R8G8B8;
        else if (FormatPasses(D3DFMT_R5G6B5)) m_RGBFormat = D3DFMT_R5G6B5;
        else g_Log.Error("RGB texture format is not found");

        m_RGBAFormat = D3DFMT_UNKNOWN;
        if (bits32 && FormatPasses(D3DFMT_A8R8G8B8)) m_RGBAFormat = D3DFMT_A8R8G8B8;
        else if (FormatPasses(D3DFMT_A4R4G4B4)) m_RGBAFormat = D3DFMT_A4R4G4B4;
        else g_Log.Error("RGBA texture format is not found");

        m_RGBA1Format = D3DFMT_UNKNOWN;
        if (bits32 && FormatPasses(D3DFMT_A8R8G8B8)) m_RGBA1Format = D3DFMT_A8R8G8B8;
        else if (FormatPasses(D3DFMT_A1R5G5B5)) m_RGBA1Format = D3DFMT_A1R5G5B5;
        else g_Log.Error("RGBA1 texture format is not found");

        m_BumpFormat = FormatPasses(D3DFMT_V8U8) ? D3DFMT_V8U8 : D3DFMT_UNKNOWN;
        if (!FormatPasses(D3DFMT_DXT3)) g_EngineOptions.bTextureCompression = false;
    XCATCH("CTextureManager::SelectFormats")
}

bool CTextureManager::Init(const char* tableName) {
    XTRY
        CMTResourceManager::Init(SNameID(tableName), 0);
        static SNameID s_Key("TextureCashSizeMB"), s_Section("CONFIG");
        g_OptionsManager.GetInt(s_Key, s_Section);  // read, but the budget stays fixed
        SetMemoryLimit(kTextureBudget);
        m_DefaultID.iID = -2;
        m_DefaultID.iID = FindID(m_DefaultID);
        return true;
    XCATCH("CTextureManager::Init")
}

CTexture* CTextureManager::GetTexture(SNameID& id) {
    XTRY
        ResolveID(id);
        int index = id.iID;
        if (index < 0) return nullptr;
        if (void* r = GetResource(index, true)) {
            g_ResourceEngine.CountTextureRequest(false);
            return static_cast<CTexture*>(r);
        }
        switch (GetStateResource(index)) {
        case STATE_FAILED:
            if (index != m_DefaultID.iID && m_DefaultID.iID >= 0) return GetTexture(m_DefaultID);
            g_ResourceEngine.CountTextureRequest(false);
            return nullptr;
        case STATE_NOT_LOADED:
            LoadResource(index, false);
            g_ResourceEngine.CountTextureRequest(true);
            return nullptr;
        default:
            // A request held back is posted now that a picture asks for it.
            LoadResource(index, false);
            g_ResourceEngine.CountTextureRequest(true);
            return nullptr;
        }
    XCATCH("CTextureManager::GetTexture")
}

int CTextureManager::GetTextureColor(SNameID& id) {
    XTRY
        GetTexture(id);
        STextureRecord* r = GetRecord(id.iID);
        return r ? r->iColor : 0;
    XCATCH("CTextureManager::GetTextureColor")
}

CTexture* CTextureManager::GetTextureByIndex(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    SNameID id = GetItem(index).id;
    id.iID = index;
    return GetTexture(id);
}

void CTextureManager::CreateWorkTextures() {
    XTRY
        for (CTexture& t : m_WorkTextures) {
            t.ReleaseTexture();
            graph.CreateTexture(t, 256, 256, 1, D3DFMT_DXT3, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
        }
    XCATCH("CTextureManager::CreateWorkTextures")
}

void CTextureManager::ReleaseWorkTextures() {
    for (CTexture& t : m_WorkTextures) t.ReleaseTexture();
}

namespace {
std::atomic<bool> g_bTextureLoadsHeld{false};
}  // namespace

void HoldTextureLoads(bool hold) { g_bTextureLoadsHeld = hold; }
bool TextureLoadsHeld() { return g_bTextureLoadsHeld; }

void* CTextureManager::MT_LoadResource(int index, std::uint32_t& size) {
    XTRY
        if (g_bTextureLoadsHeld) return nullptr;
        STextureRecord* r = GetRecord(index);
        if (!r) return nullptr;
        std::string path;
        if (!MakeDataPath(r->szFileName, path, "CTextureManager")) return nullptr;
        int bits, reduction;
        TextureLoadParams(r->iTextureType, g_EngineOptions.iTextureQuality, &bits, &reduction);
        // The bump conversions read 32-bit texels.
        if (r->iType == 3 || r->iType == 4) bits = 32;
        auto* texture = new CTexture();
        if (!texture->LoadFromFile(r->iLOD, path.c_str(), bits, reduction, true)) {
            delete texture;
            g_Log.Error("CTextureManager::GetTexture error loading texture '%s'", r->szFileName);
            return nullptr;
        }
        if (r->iType == 3 || r->iType == 4) {
            CTexture* bump = ConvertToBump(texture, r->iType == 4);
            delete texture;
            if (!bump) {
                g_Log.Error("CTextureManager::GetTexture no bump format for texture '%s'", r->szFileName);
                return nullptr;
            }
            texture = bump;
        }
        size = static_cast<std::uint32_t>(std::max(0, texture->m_iMemory));
        return texture;
    XCATCH("CTextureManager::MT_LoadResource")
}

void CTextureManager::MT_UnloadResource(void* resource, int index) { delete static_cast<CTexture*>(resource); }

CTexture* CTextureManager::ConvertToBump(CTexture* source, bool normalMap) {
    if (!source || !source->m_lpTexture || m_BumpFormat == D3DFMT_UNKNOWN) return nullptr;
    IDirect3DTexture8* src = source->m_lpTexture;
    int levels = static_cast<int>(src->GetLevelCount());
    auto* bump = new CTexture();
    graph.CreateTexture(*bump, source->m_iWidth, source->m_iHeight, levels, m_BumpFormat, D3DPOOL_MANAGED, 0);
    if (!bump->m_lpTexture) {
        delete bump;
        return nullptr;
    }
    for (int level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        if (FAILED(src->GetLevelDesc(static_cast<UINT>(level), &desc))) continue;
        int w = static_cast<int>(desc.Width), h = static_cast<int>(desc.Height);
        std::vector<std::uint32_t> texels(static_cast<size_t>(w) * h);
        D3DLOCKED_RECT in;
        if (FAILED(src->LockRect(static_cast<UINT>(level), &in, nullptr, D3DLOCK_READONLY))) continue;
        bool decoded = platform::d3d8::DecodeToARGB(desc.Format, static_cast<const std::uint8_t*>(in.pBits),
                                                    static_cast<UINT>(in.Pitch), static_cast<UINT>(w), static_cast<UINT>(h),
                                                    texels.data());
        src->UnlockRect(static_cast<UINT>(level));
        if (!decoded) continue;
        D3DLOCKED_RECT out;
        if (FAILED(bump->m_lpTexture->LockRect(static_cast<UINT>(level), &out, nullptr, 0))) continue;
        if (normalMap) NormalToBump(texels.data(), w, h, m_BumpFormat, static_cast<std::uint8_t*>(out.pBits), out.Pitch);
        else HeightToBump(texels.data(), w, h, m_BumpFormat, static_cast<std::uint8_t*>(out.pBits), out.Pitch);
        bump->m_lpTexture->UnlockRect(static_cast<UINT>(level));
    }
    return bump;
}

int ResolveTextureID(SNameID& id) {
    if (!g_pTextureManager) return -1;
    g_pTextureManager->ResolveID(id);
    return id.iID;
}

std::uint32_t TextureColorOf(const SNameID& id) {
    if (!g_pTextureManager) return 0;
    SNameID copy = id;
    return static_cast<std::uint32_t>(g_pTextureManager->GetTextureColor(copy));
}
