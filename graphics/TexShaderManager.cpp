#include "graphics/TexShaderManager.h"

#include <cstring>
#include <stdexcept>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/Texture.h"

TexShaderManager* g_pTexShaderManager = nullptr;
CTexture* g_StageTextureCache[5] = {};
bool g_bWireframe = false;

namespace {

const char* const kKindNames[SHADER_COUNT] = {
    "SHADER_NORMAL", "SHADER_SPECMAP", "SHADER_ALPHA_SI", "SHADER_ALPHA_SI_ADD", "SHADER_SPECMAP_ALPHA",
    "SHADER_BUMP", "SHADER_ALPHA_NORMAL_NOCULL", "SHADER_SHADOW", "SHADER_OBJ_DETAILS", "SHADER_FIRE",
    "SHADER_ALPHA_COLOR_NOCULL", "SHADER_ALPHA_EFFECT_NOLIGHT", "SHADER_ALPHA_EFFECT_LIGHT",
    "SHADER_ALPHA_EFFECT_CROSSHAIR", "SHADER_ONLYCOLOR", "SHADER_FACTOR_NOLIGHT", "SHADER_SKYLAYER",
    "SHADER_TEX2FACTOR_NOLIGHT", "SHADER_TEXFACTOR_NOLIGHT", "SHADER_ALPHA_EFFECT_FACTOR", "SHADER_ONLYMATERIAL",
    "SHADER_SPECALPHA_LIGHT", "SHADER_ALPHA_LIGHT", "SHADER_WATER", "SHADER_PARTICLE", "SHADER_PARTICLE_FACTOR",
    "SHADER_NORMAL_WITHDETAILS", "SHADER_DISSOLVE", "SHADER_TEX2_ALPHAMASK", "SHADER_FACTOR",
    "SHADER_TEX2_MODULATE", "SHADER_TEXALPHA_DIFFUSE", "SHADER_NORMAL_WITHDETAILS_ADD", "SHADER_ALPHA_FACTOR_ADD",
    "SHADER_DIFFUSE_TEXTRANSFORM", "SHADER_BUMP_DIFFUSE", "SHADER_BUMPMAP_SPEC", "SHADER_TEXT",
    "SHADER_ALPHA_EFFECT_FACTOR_ADD", "SHADER_ONLYTEXTURE", "SHADER_TEX2_FACTOR", "SHADER_FACTOR_TEXALPHA",
    "SHADER_HORIZONT", "SHADER_BUMPMAP_SPEC2", "SHADER_MINIMAP", "SHADER_PARTICLE_ADD", "SHADER_FACTOR_TEX2MASK",
    "SHADER_DETAIL_BLEND", "SHADER_TEX2_ALPHA", "SHADER_PARTICLE_FACTOR_ADD", "SHADER_SPECMAP_MASK",
    "SHADER_MAPCOLORHIDE", "SHADER_DEPTHONLY", "SHADER_MAP_MASK", "SHADER_WATER_ADD",
    "SHADER_FACTOR_TEX2MASK_ADD", "SHADER_TEXALPHA_FACTOR", "SHADER_MAP_NEAR", "SHADER_MAP_NEAR_1",
    "SHADER_DIFFUSE2X", "SHADER_DIFFUSE", "SHADER_FIRE_ADD", "SHADER_TEX2MASK_FACTORBLEND", "SHADER_BLOOM_FILTER",
    "SHADER_BLUR", "SHADER_BLUR3", "SHADER_MAREVO",
};

}  // namespace

const char* GetShaderKindName(int kind) { return kind >= 0 && kind < SHADER_COUNT ? kKindNames[kind] : "?"; }

void ClearStageTextureCache() {
    for (CTexture*& t : g_StageTextureCache) t = nullptr;
}

TexShaderManager::TexShaderManager() {
    m_bBatching = false;
    m_iCurrentKind = -1;
    std::memset(m_PixelShaders, 0, sizeof(m_PixelShaders));
    m_iPixelShaderCount = 0;
    std::memset(m_VertexShaders, 0, sizeof(m_VertexShaders));
    m_iVertexShaderCount = 0;
    m_bLightingTestPassed = true;
    m_iLastKindDrawn = -1;
    ClearKinds();
}

TexShaderManager::~TexShaderManager() { Purge(); }

void TexShaderManager::ClearKinds() {
    for (SShaderKind& k : m_Kinds) {
        k.iPassCount = 0;
        for (DWORD& b : k.dwPassBlock) b = kNoStateBlock;
        k.dwRestoreBlock = kNoStateBlock;
        k.dwReapplyBlock = kNoStateBlock;
        for (auto& pass : k.iStageTextures)
            for (int& s : pass) s = -1;
        k.pVertexShader = nullptr;
        k.pPixelShader = nullptr;
        k.bSpecularX4 = false;
        k.iVariant = -1;
    }
}

bool TexShaderManager::Init(bool readCaps) {
    XTRY
    if (readCaps) GetCaps();
    return true;
    XCATCH("TexShaderManager::Init")
}

void TexShaderManager::GetCaps() {}

void TexShaderManager::Purge() { ClearKinds(); }

void TexShaderManager::RenderMesh(SShaderMesh request) { (void)request; }

void TexShaderManager::ResetStates() {}

void TexShaderManager::BeginBatch() {
    m_bBatching = true;
    m_iCurrentKind = -1;
}

void TexShaderManager::EndBatch() { m_bBatching = false; }

void TexShaderManager::SetTextureFactor(D3DCOLOR colour, int targets) { (void)colour, (void)targets; }
void TexShaderManager::SetTextureFactorAlpha(float alpha, int targets) { (void)alpha, (void)targets; }
void TexShaderManager::SetShaderMatrices(const D3DXMATRIX& worldView, const D3DXMATRIX& worldViewProjection) {
    (void)worldView, (void)worldViewProjection;
}

int TexShaderManager::GetShaderUse(int kind) const {
    if (kind < 0 || kind >= SHADER_COUNT) return 0;
    return (m_Kinds[kind].pPixelShader ? 1 : 0) | (m_Kinds[kind].pVertexShader ? 2 : 0);
}

bool TexShaderManager::GetSpecularX4(int kind) const {
    return kind >= 0 && kind < SHADER_COUNT && m_Kinds[kind].bSpecularX4;
}

void TexShaderManager::SetAddressU(int stage, bool clamp) { (void)stage, (void)clamp; }
void TexShaderManager::SetAddressV(int stage, bool clamp) { (void)stage, (void)clamp; }
void TexShaderManager::SetAddress(int stage, bool clampU, bool clampV) {
    SetAddressU(stage, clampU);
    SetAddressV(stage, clampV);
}

bool TexShaderManager::BuildKind(int kind) { return kind < 0; }
void TexShaderManager::CreatePrograms() {}

bool CreateTexShaderManager() {
    if (!g_pTexShaderManager) g_pTexShaderManager = new TexShaderManager;
    return g_pTexShaderManager->Init(true);
}

void InvalidateTexShaderManager() {
    if (g_pTexShaderManager) g_pTexShaderManager->Purge();
}

bool RestoreTexShaderManager() { return g_pTexShaderManager && g_pTexShaderManager->Init(false); }

void DestroyTexShaderManager() {
    delete g_pTexShaderManager;
    g_pTexShaderManager = nullptr;
}
