/*
 * Keeps, for each shader kind, the Direct3D 8 state blocks, stage textures and optional programs a
 * mesh is drawn with, and draws meshes through them. Init clears old handles, sets a fixed device
 * baseline and builds the kinds; RenderMesh then applies a kind's pass blocks, binds its textures,
 * draws, and undoes the state with the kind's restore block. Between BeginBatch and EndBatch that
 * undo is postponed, so repeated draws of one kind skip state changes. The stage texture cache and
 * the current kind mirror what the device holds, so code that changes the device directly has to
 * keep them in step. Purge drops everything tied to the device, and Init builds it again.
 */
#include "graphics/TexShaderManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/Texture.h"

// Owned by CreateTexShaderManager and DestroyTexShaderManager; the object itself stays alive while
// its device handles are purged and rebuilt.
TexShaderManager* g_pTexShaderManager = nullptr;
// Texture last bound to each stage by RenderMesh, compared by pointer to skip repeated SetTexture
// calls. Code that binds a stage by another route must clear its entry, or a needed bind is
// skipped.
CTexture* g_StageTextureCache[5] = {};
// The wanted fill mode; RenderMesh passes it on to graph only when the two differ.
bool g_bWireframe = false;

namespace {

// Indexed by kind, so the order has to match the SHADER_ values. An entry missing at the end would
// compile and leave a null name.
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
    "SHADER_BLUR", "SHADER_BLUR3", "SHADER_MAREVO", "SHADER_MULTIPLY", "SHADER_MAP_NEAR_OPAQUE",
    "SHADER_MAP_NEAR_1_OPAQUE", "SHADER_SKYLAYER_PAIR",
};

}  // namespace

const char* GetShaderKindName(int kind) { return kind >= 0 && kind < SHADER_COUNT ? kKindNames[kind] : "?"; }

// Touches only the cache, not the device: the textures stay bound, but the next draw binds its own
// again.
void ClearStageTextureCache() {
    for (CTexture*& t : g_StageTextureCache) t = nullptr;
}

// Makes no device calls. The lighting test counts as passed until GetCaps measures otherwise.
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

// The device must still exist here for the handles to be deleted; without one Purge only forgets
// them.
TexShaderManager::~TexShaderManager() { Purge(); }

// Overwrites handles without deleting them, so on a populated table it may run only after the
// deletions in Purge.
void TexShaderManager::ClearKinds() {
    for (SShaderKind& k : m_Kinds) {
        k.iPassCount = 0;
        for (DWORD& b : k.dwPassBlock) b = kNoStateBlock;
        k.dwRestoreBlock = kNoStateBlock;
        k.dwReapplyBlock = kNoStateBlock;
        // A negative entry ends a pass's texture list, so a cleared pass binds nothing.
        for (auto& pass : k.iStageTextures)
            for (int& s : pass) s = -1;
        k.pVertexShader = nullptr;
        k.pPixelShader = nullptr;
        k.bSpecularX4 = false;
        k.iVariant = -1;
    }
}

namespace {

// Kinds whose failure ends Init, with the message logged (kind 0 logs nothing).
const char* RequiredMessage(int kind) {
    // The case numbers are kind values and must follow them if kinds are renumbered. Numbers
    // absent here return null, which Require treats as a silent failure.
    switch (kind) {
    case 1: return "TexShaderManager::Init SHADER_SPECMAP создать не получилось";
    case 2: return "TexShaderManager::Init Шейдер SHADER_ALPHA_SI создать не получилось";
    case 3: return "TexShaderManager::Init Шейдер SHADER_ALPHA_SI_ADD создать не получилось";
    case 4: return "TexShaderManager::Init SHADER_SPECMAP_ALPHA создать не получилось";
    case 6: return "TexShaderManager::Init SHADER_ALPHA_NORMAL_NOCULL создать не получилось";
    case 7: return "TexShaderManager::Init SHADER_SHADOW создать не получилось";
    case 8: return "TexShaderManager::Init SHADER_OBJ_DETAILS создать не получилось";
    case 9: return "TexShaderManager::Init SHADER_FIRE создать не получилось";
    case 10: return "TexShaderManager::Init SHADER_ALPHA_COLOR_NOCULL создать не получилось";
    case 11: return "TexShaderManager::Init SHADER_ALPHA_EFFECT_NOLIGHT создать не получилось";
    case 12: return "TexShaderManager::Init SHADER_ALPHA_EFFECT_LIGHT создать не получилось";
    case 13: return "TexShaderManager::Init SHADER_ALPHA_EFFECT_CROSSHAIR создать не получилось";
    case 14: return "TexShaderManager::Init SHADER_ONLYCOLOR создать не получилось";
    case 15: return "TexShaderManager::Init SHADER_FACTOR_NOLIGHT создать не получилось";
    case 16: return "TexShaderManager::Init SHADER_SKYLAYER создать не получилось";
    case 17: return "TexShaderManager::Init SHADER_TEX2FACTOR_NOLIGHT создать не получилось";
    case 18: return "TexShaderManager::Init SHADER_TEXFACTOR_NOLIGHT создать не получилось";
    case 19: return "TexShaderManager::Init SHADER_ALPHA_EFFECT_FACTOR создать не получилось";
    case 20: return "TexShaderManager::Init SHADER_ONLYMATERIAL создать не получилось";
    case 21: return "TexShaderManager::Init SHADER_SPECALPHA_LIGHT создать не получилось";
    case 22: return "TexShaderManager::Init SHADER_ALPHA_LIGHT создать не получилось";
    case 23: return "TexShaderManager::Init SHADER_WATER создать не получилось";
    case 26: return "TexShaderManager::Init SHADER_NORMAL_WITHDETAILS создать не получилось";
    case 32: return "TexShaderManager::Init SHADER_NORMAL_WITHDETAILS_ADD создать не получилось";
    case 42: return "TexShaderManager::Init SHADER_HORIZONT создать не получилось";
    case 44: return "TexShaderManager::Init SHADER_MINIMAP fails";
    default: return nullptr;
    }
}

}  // namespace

// A false result makes Init return at once, leaving the remaining kinds unbuilt.
bool TexShaderManager::Require(int kind) {
    if (BuildKind(kind)) return true;
    if (const char* message = RequiredMessage(kind)) g_Log.Error("%s", message);
    return false;
}

// A failure here does not stop Init; with a null message it leaves no trace in the log either.
void TexShaderManager::Optional(int kind, const char* message) {
    if (!BuildKind(kind) && message) g_Log.Error("%s", message);
}

// After a false return the kinds built so far keep their handles; the Purge in the next Init, or
// in the destructor, frees them.
bool TexShaderManager::Init(bool readCaps) {
    XTRY
    if (!graph.m_lpDevice) return false;
    // The measured result outlives Purge, which does not reset it, so an Init with readCaps false
    // works with the earlier measurement.
    if (readCaps) GetCaps();
    // A second Init without a Purge between would leak the first set of blocks.
    Purge();
    for (SShaderKind& k : m_Kinds) k.dwReapplyBlock = kNoStateBlock;
    m_bBatching = false;
    m_iCurrentKind = -1;
    // Has to follow Purge, which deletes every program handle, and precede the builds, because
    // kinds reach their programs through pointers.
    CreatePrograms();
    // Repeated between groups of builds so that state left on the device by one group does not
    // leak into the next.
    ResetStates();

    if (!Require(SHADER_NORMAL)) return false;
    ResetStates();
    if (!Require(SHADER_SPECMAP)) return false;
    ResetStates();
    if (!Require(SHADER_ALPHA_SI)) return false;
    ResetStates();
    if (!Require(SHADER_ALPHA_SI_ADD)) return false;
    Optional(SHADER_ALPHA_FACTOR_ADD);
    if (!Require(SHADER_SPECMAP_ALPHA)) return false;
    ResetStates();
    Optional(SHADER_BUMP);

    // Bare numbers are kind values in build order: 6, 10, 7, 8 are SHADER_ALPHA_NORMAL_NOCULL,
    // SHADER_ALPHA_COLOR_NOCULL, SHADER_SHADOW and SHADER_OBJ_DETAILS.
    for (int kind : {6, 10, 7, 8})
        if (!Require(kind)) return false;
    // Both are built before either result is checked, so the second is attempted even when the
    // first fails. Either failure logs the SHADER_FIRE message.
    bool fire = BuildKind(SHADER_FIRE);
    bool fireAdd = BuildKind(SHADER_FIRE_ADD);
    if (!fire || !fireAdd) {
        g_Log.Error("%s", RequiredMessage(SHADER_FIRE));
        return false;
    }
    for (int kind : {11, 12, 19})
        if (!Require(kind)) return false;
    for (int kind : {41, 38, 46, 55}) Optional(kind);
    for (int kind : {13, 14, 15, 16, 17, 18, 20, 21, 22})
        if (!Require(kind)) return false;

    ResetStates();
    Optional(SHADER_WATER_ADD);
    if (!Require(SHADER_WATER)) return false;
    ResetStates();
    for (int kind : {24, 25, 49}) Optional(kind);
    if (!Require(SHADER_NORMAL_WITHDETAILS) || !Require(SHADER_NORMAL_WITHDETAILS_ADD)) return false;
    for (int kind : {27, 28, 48, 29, 30, 40, 31, 34}) Optional(kind);
    Optional(SHADER_BUMP_DIFFUSE, "TexShaderManager::Init SHADER_BUMP_DIFFUSE not supported");
    Optional(SHADER_BUMPMAP_SPEC, "TexShaderManager::Init SHADER_BUMPMAP_SPEC not supported");
    Optional(SHADER_BUMPMAP_SPEC2, "TexShaderManager::Init SHADER_BUMPMAP_SPEC2 not supported");
    Optional(SHADER_TEXT);
    Optional(SHADER_ONLYTEXTURE);
    if (!Require(SHADER_HORIZONT) || !Require(SHADER_MINIMAP)) return false;
    for (int kind : {45, 47, 52}) Optional(kind);

    ResetStates();
    Optional(SHADER_MAPCOLORHIDE);
    ResetStates();
    Optional(SHADER_SPECMAP_MASK, "TexShaderManager::Init SHADER_SPECMAP_MASK создать не получилось");
    ResetStates();
    Optional(SHADER_MAP_MASK, "TexShaderManager::Init SHADER_MAP_MASK создать не получилось");
    ResetStates();
    Optional(SHADER_TEXALPHA_FACTOR);
    Optional(SHADER_MAP_NEAR, "TexShaderManager::Init SHADER_MAP_NEAR fails");
    Optional(SHADER_MAP_NEAR_1, "TexShaderManager::Init SHADER_MAP_NEAR_1 fails");
    for (int kind : {59, 60, 62}) Optional(kind);
    // The bloom post effect needs both filters; without them it is switched off for good.
    for (int kind : {SHADER_BLOOM_FILTER, SHADER_BLUR})
        if (!BuildKind(kind)) g_OptionsManager.SetInt("Bloom", 0, "CONFIG");
    Optional(SHADER_BLUR3);
    Optional(SHADER_MAREVO, "TexShaderManager::Init SHADER_MAREVO fails");
    Optional(SHADER_MULTIPLY);
    Optional(SHADER_MAP_NEAR_OPAQUE);
    Optional(SHADER_MAP_NEAR_1_OPAQUE);
    Optional(SHADER_SKYLAYER_PAIR);

    // Drawing starts from the baseline instead of whatever the last build left. Fog is switched
    // off separately because ResetStates does not touch it.
    ResetStates();
    graph.m_lpDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    return true;
    XCATCH("TexShaderManager::Init")
}

// Each slot is emptied by std::exchange before its delete call runs, so an exception midway cannot
// cause a second delete of the same handle. A repeated call finds only empty slots.
void TexShaderManager::Purge() {
    IDirect3DDevice8* device = graph.m_lpDevice;
    try {
        if (device) {
            for (SShaderKind& k : m_Kinds) {
                for (DWORD& b : k.dwPassBlock)
                    if (b != kNoStateBlock) device->DeleteStateBlock(std::exchange(b, kNoStateBlock));
                if (k.dwRestoreBlock != kNoStateBlock)
                    device->DeleteStateBlock(std::exchange(k.dwRestoreBlock, kNoStateBlock));
                if (k.dwReapplyBlock != kNoStateBlock)
                    device->DeleteStateBlock(std::exchange(k.dwReapplyBlock, kNoStateBlock));
            }
            for (DWORD& ps : m_PixelShaders)
                if (ps) device->DeletePixelShader(std::exchange(ps, 0u));
            for (DWORD& vs : m_VertexShaders)
                if (vs) device->DeleteVertexShader(std::exchange(vs, 0u));
        }
    } catch (...) {
        g_Log.Error("TexShaderManager::Purge exeption");
    }
    // Without a device the handles died with it.
    ClearKinds();
    std::memset(m_PixelShaders, 0, sizeof(m_PixelShaders));
    std::memset(m_VertexShaders, 0, sizeof(m_VertexShaders));
    m_iPixelShaderCount = 0;
    m_iVertexShaderCount = 0;
    // If a batch is still open, a stale kind here would make its next draw look like a repeat and
    // skip the first pass's state.
    m_iCurrentKind = -1;
}

// Draws the mesh once per pass of the requested kind. An empty mesh returns before anything else
// happens; a bad kind returns only after held draws have been flushed.
void TexShaderManager::RenderMesh(SShaderMesh request) {
    Mesh* mesh = request.mesh;
    if (!mesh || mesh->m_iVertexCount <= 0) return;
    // Held draws were queued earlier and depend on the current device state, so they go out before
    // this draw changes it.
    FlushHeldDraws();
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (!device || request.kind < 0 || request.kind >= SHADER_COUNT) return;
    const int kind = request.kind;
    m_iLastKindDrawn = kind;
    if (g_bWireframe != static_cast<bool>(graph.m_bWireframe)) graph.SetWireframe(g_bWireframe);

    // Inside a batch the previous kind's state is still in force; it is undone here, because the
    // new kind's blocks are not expected to clear another kind's settings.
    if (m_bBatching && m_iCurrentKind >= 0 && m_iCurrentKind != kind &&
        m_Kinds[m_iCurrentKind].dwRestoreBlock != kNoStateBlock)
        device->ApplyStateBlock(m_Kinds[m_iCurrentKind].dwRestoreBlock);

    const SShaderKind& k = m_Kinds[kind];
    // A kind with no passes draws nothing, yet still becomes the current kind below.
    for (int pass = 0; pass < k.iPassCount; ++pass) {
        // Example: a two-pass kind drawn twice in a batch applies blocks 0 and 1, then for the
        // second draw its re-apply block (or block 0) and block 1. A one-pass kind without a
        // re-apply block applies nothing the second time.
        if (m_bBatching) {
            // The same kind drawn again keeps its first pass's state, unless a later pass
            // changed it; then the re-apply block (or the whole first block) puts it back.
            bool again = kind == m_iCurrentKind && pass == 0;
            if (!again)
                device->ApplyStateBlock(k.dwPassBlock[pass]);
            else if (k.dwReapplyBlock != kNoStateBlock)
                device->ApplyStateBlock(k.dwReapplyBlock);
            else if (k.iPassCount > 1)
                device->ApplyStateBlock(k.dwPassBlock[0]);
        } else if (FAILED(device->ApplyStateBlock(k.dwPassBlock[pass]))) {
            // There is no handler in this method, so the caller receives the exception. The
            // batched branch ignores the result of ApplyStateBlock.
            throw std::runtime_error("ApplyStateBlock");
        }

        // Entries are indices into request.texture, and the first negative one ends the walk. A
        // pass listing 1, 0, -1 puts texture[1] on stage 0 and texture[0] on stage 1.
        for (int stage = 0; stage < 5 && k.iStageTextures[pass][stage] >= 0; ++stage) {
            CTexture* texture = request.texture[k.iStageTextures[pass][stage]];
            // A null or unloaded texture leaves the stage as it is, with the previous texture
            // still bound.
            if (texture && texture->m_lpTexture && texture != g_StageTextureCache[stage]) {
                device->SetTexture(static_cast<DWORD>(stage), texture->m_lpTexture);
                g_StageTextureCache[stage] = texture;
            }
        }
        // Comes after the pass block, which could otherwise overwrite the addressing mode. It is
        // repeated for each pass for the same reason.
        if (request.clampFirstStage) {
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        }

        // With a vertex program the buffers are bound here and Render is given false; the
        // fixed-function branch passes true and leaves binding to the mesh.
        if (k.pVertexShader) {
            device->SetVertexShader(mesh->m_dwFVF);
            if (mesh->m_lpIB) device->SetIndices(mesh->m_lpIB, 0);
            device->SetStreamSource(0, mesh->m_lpVB, static_cast<UINT>(mesh->m_iStride));
            // Direct3D 8 uses one call for both vertex formats and program handles, so the program
            // has to be set last to replace the format set above.
            device->SetVertexShader(*k.pVertexShader);
            mesh->Render(false);
            // The streams and the program now belong to this mesh: a later fixed-function
            // draw of the mesh recorded as last would otherwise skip binding its own.
            Mesh::ClearLastMesh();
        } else {
            mesh->Render(true);
        }
    }

    // Recorded outside batches too. BeginBatch clears it, so an unbatched draw cannot make the
    // first batched one count as a repeat.
    m_iCurrentKind = kind;
    if (request.clampFirstStage) {
        // Back to the defaults every kind starts from, with no kind's state left standing, so
        // the next draw of this kind sets its own addressing again.
        if (k.dwRestoreBlock != kNoStateBlock) device->ApplyStateBlock(k.dwRestoreBlock);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        m_iCurrentKind = -1;
    } else if (!m_bBatching && k.dwRestoreBlock != kNoStateBlock) {
        // Outside a batch each draw undoes its own state; inside one this waits until the kind
        // changes or EndBatch runs.
        device->ApplyStateBlock(k.dwRestoreBlock);
    }
}

// Puts the device into the baseline the kinds are built from: stage 0 modulates texture with
// diffuse and stages 1 to 3 are off. A changed default here can alter any kind that does not set
// that state itself.
void TexShaderManager::ResetStates() {
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    for (DWORD stage = 1; stage < 4; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // Direct3D would give each stage its own coordinate set by default; here the later stages
        // all start on set 0.
        d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    }
    for (DWORD stage = 0; stage < 4; ++stage)
        d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    // Blending stays enabled, but source * 1 + destination * 0 gives an opaque result, so a kind
    // can blend by changing only the factors.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // The test is off by default. A kind that enables it with these values drops alpha 0 and 1 and
    // keeps 2 and above.
    d->SetRenderState(D3DRS_ALPHAREF, 1);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // With lighting on, colours come from the material and not from the vertices unless a kind
    // changes the source.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    // A pixel program left by a kind validated on the device would otherwise shade every
    // later fixed-function draw.
    d->SetPixelShader(0);
    // Device and cache are cleared together for these four stages. Stage 4 is left alone in both,
    // so its cache entry still agrees with the device.
    for (DWORD stage = 0; stage < 4; ++stage) {
        d->SetTexture(stage, nullptr);
        g_StageTextureCache[stage] = nullptr;
    }
}

// Clearing the current kind forces the first draw of the batch to apply its full state. Batches do
// not nest: the first EndBatch ends batching.
void TexShaderManager::BeginBatch() {
    m_bBatching = true;
    m_iCurrentKind = -1;
}

// Undoes the last kind drawn, whose state RenderMesh left standing. After a clamped draw the
// current kind is -1 and RenderMesh has already restored it.
void TexShaderManager::EndBatch() {
    m_bBatching = false;
    if (m_iCurrentKind >= 0 && m_iCurrentKind < SHADER_COUNT && graph.m_lpDevice &&
        m_Kinds[m_iCurrentKind].dwRestoreBlock != kNoStateBlock)
        graph.m_lpDevice->ApplyStateBlock(m_Kinds[m_iCurrentKind].dwRestoreBlock);
}

// Bit 1 of targets selects the fixed-function texture factor, bit 2 pixel shader constant 0, and 3
// sets both.
void TexShaderManager::SetTextureFactor(D3DCOLOR colour, int targets) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    // Held screen draws take the factor in force: they go before it changes. Only fixed-function
    // kinds are held, so the pixel constant leaves them alone.
    if (targets & 1) {
        DWORD now = 0;
        // If the current factor cannot be read, it is treated as changed and the held draws are
        // flushed.
        if (FAILED(d->GetRenderState(D3DRS_TEXTUREFACTOR, &now)) || now != colour) FlushHeldDraws();
    }
    if (targets & 1) d->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
    if ((targets & 2) && graph.m_bPixelShaders) {
        // Reorders packed ARGB bytes into red, green, blue, alpha floats: 0x80FF0000 becomes 1, 0,
        // 0 and about 0.502.
        const float c[4] = {static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                            static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f,
                            static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
        d->SetPixelShaderConstant(0, c, 1);
    }
}

// Replaces the whole factor, not just its alpha: the colour becomes white. Unlike SetTextureFactor
// it flushes held draws even when the value stays the same.
void TexShaderManager::SetTextureFactorAlpha(float alpha, int targets) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    if (targets & 1) FlushHeldDraws();
    // Out-of-range alphas would wrap into the colour bytes.
    float a = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    // The fraction is cut off, so alpha 0.5 gives 127 and a factor of 0x7FFFFFFF. NaN was turned
    // into 0 first because clamp lets it through and converting it to an integer is undefined.
    if (targets & 1) d->SetRenderState(D3DRS_TEXTUREFACTOR, (static_cast<DWORD>(a * 255.0f) << 24) | 0x00FFFFFFu);
    if ((targets & 2) && graph.m_bPixelShaders) {
        // Here the alpha also goes into red while green and blue become 0, overwriting any colour
        // SetTextureFactor put in the same register.
        const float c[4] = {a, 0.0f, 0.0f, a};
        d->SetPixelShaderConstant(0, c, 1);
    }
}

// D3DX matrices are built for row vectors; transposing puts each column in one register, so a
// vertex program can transform with dot products. World-view takes registers 0 to 2, its last
// column being constant for an affine matrix, and the full projection takes 3 to 6.
void TexShaderManager::SetShaderMatrices(const D3DXMATRIX& worldView, const D3DXMATRIX& worldViewProjection) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    D3DXMATRIX a, b;
    D3DXMatrixTranspose(&a, &worldView);
    D3DXMatrixTranspose(&b, &worldViewProjection);
    d->SetVertexShaderConstant(0, &a, 3);
    d->SetVertexShaderConstant(3, &b, 4);
}

// Bit 1 means a pixel program and bit 2 a vertex program, so 3 is both. An out-of-range kind gives
// 0, the same as a kind with no programs.
int TexShaderManager::GetShaderUse(int kind) const {
    if (kind < 0 || kind >= SHADER_COUNT) return 0;
    return (m_Kinds[kind].pPixelShader ? 1 : 0) | (m_Kinds[kind].pVertexShader ? 2 : 0);
}

bool TexShaderManager::GetSpecularX4(int kind) const {
    return kind >= 0 && kind < SHADER_COUNT && m_Kinds[kind].bSpecularX4;
}

namespace {

// Clamping prefers border addressing when graph reports it, so coordinates outside 0 to 1 read the
// border colour instead of the edge texel. The clampFirstStage path in RenderMesh does not use
// this choice.
DWORD AddressMode(bool clamp) {
    if (!clamp) return D3DTADDRESS_WRAP;
    return graph.m_bBorderAddressing ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
}

}  // namespace

// Sets the device directly and is not recorded in any kind, so a state block applied later that
// contains this state overrides it. Negative stages are dropped before the cast could turn -1 into
// a huge index.
void TexShaderManager::SetAddressU(int stage, bool clamp) {
    if (graph.m_lpDevice && stage >= 0)
        graph.m_lpDevice->SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_ADDRESSU, AddressMode(clamp));
}

void TexShaderManager::SetAddressV(int stage, bool clamp) {
    if (graph.m_lpDevice && stage >= 0)
        graph.m_lpDevice->SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_ADDRESSV, AddressMode(clamp));
}

void TexShaderManager::SetAddress(int stage, bool clampU, bool clampV) {
    SetAddressU(stage, clampU);
    SetAddressV(stage, clampV);
}

// Judges only the blue channel, with both bounds exclusive: 65 to 95 passes in the 32-bit formats,
// 6 to 17 in the 5-bit field of R5G6B5. Other formats return true with known set to false, so the
// caller must check known first.
bool SpecularProbePasses(D3DFORMAT format, DWORD pixel, bool* known) {
    if (known) *known = true;
    if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8) {
        DWORD blue = pixel & 0xFF;
        return blue > 64 && blue < 96;
    }
    if (format == D3DFMT_R5G6B5) {
        DWORD blue = pixel & 0x1F;
        return blue > 5 && blue < 18;
    }
    if (known) *known = false;
    return true;
}

// Draws a quad lit only by specular light into a small off-screen target and reads back its centre
// pixel. If the target cannot be created or locked, m_bLightingTestPassed keeps its previous
// value.
void TexShaderManager::GetCaps() {
    XTRY
    IDirect3DDevice8* d = graph.m_lpDevice;
    if (!d) return;
    D3DFORMAT format = graph.m_PresentParams.BackBufferFormat;
    IDirect3DSurface8* target = nullptr;
    // Uses the back buffer's format so that the test matches real output, and asks for a lockable
    // surface because LockRect reads it below.
    if (FAILED(d->CreateRenderTarget(32, 32, format, D3DMULTISAMPLE_NONE, TRUE, &target)) || !target) {
        g_Log.Error("TexShaderManager::GetCaps Can`t create render target");
        return;
    }
    // What the test changes beyond the default state is put back afterwards.
    D3DMATRIX world, view, projection;
    d->GetTransform(D3DTS_WORLD, &world);
    d->GetTransform(D3DTS_VIEW, &view);
    d->GetTransform(D3DTS_PROJECTION, &projection);
    D3DMATERIAL8 oldMaterial;
    d->GetMaterial(&oldMaterial);
    IDirect3DSurface8* oldColour = nullptr;
    IDirect3DSurface8* oldDepth = nullptr;
    // Both getters add a reference to the surface, which the Release calls below give back.
    d->GetRenderTarget(&oldColour);
    d->GetDepthStencilSurface(&oldDepth);
    DWORD ambient = 0, zenable = TRUE;
    d->GetRenderState(D3DRS_AMBIENT, &ambient);
    d->GetRenderState(D3DRS_ZENABLE, &zenable);

    d->SetRenderTarget(target, nullptr);
    D3DVIEWPORT8 vp{0, 0, 32, 32, 0.0f, 1.0f};
    d->SetViewport(&vp);
    // No depth surface is bound to the test target, so depth testing is switched off.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);

    {
        Mesh quad(4, 1, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, Mesh::kTriangleList, 6, 0);
        quad.Lock(true, true);
        if (quad.m_pVertexData && quad.m_pIndexData) {
            struct SV {
                float x, y, z, nx, ny, nz, u, v;
            };
            auto* v = reinterpret_cast<SV*>(quad.m_pVertexData);
            // The corners lie at x and y of -5 or 5 with z 10; vertex 3 is (5, 5, 10). The
            // projection divides by z, giving -0.5 to 0.5, so the quad covers roughly pixels 8 to
            // 24 of 32, including the one read at 16, 16.
            for (int i = 0; i < 4; ++i)
                v[i] = SV{(static_cast<float>(i % 2) - 0.5f) * 10.0f, (static_cast<float>(i / 2) - 0.5f) * 10.0f, 10.0f,
                          0.0f, 0.0f, -1.0f, static_cast<float>(i % 2), static_cast<float>(i / 2)};
            const WORD indices[6] = {0, 1, 2, 2, 1, 3};
            std::memcpy(quad.m_pIndexData, indices, sizeof(indices));
        }
        quad.Unlock(true, true);

        d->SetRenderState(D3DRS_AMBIENT, 0);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        // Diffuse, ambient and emissive stay zero, so the material contributes nothing but
        // specular light.
        D3DMATERIAL8 material{};
        material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Power = 10.0f;
        d->SetMaterial(&material);
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {0.0f, 0.0f, 1.0f};
        light.Specular = {0.5f, 0.5f, 0.5f, 0.5f};
        d->SetLight(0, &light);
        d->LightEnable(0, TRUE);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        d->SetTransform(D3DTS_WORLD, &identity);
        d->SetTransform(D3DTS_VIEW, &identity);
        D3DXMATRIX proj;
        std::memset(&proj, 0, sizeof(proj));
        proj._11 = proj._22 = 1.0f;
        // Maps z 0.1 to depth 0 and about 1000 to depth 1; the quad at z 10 lands near 0.99 and is
        // not clipped.
        proj._33 = 1.0001f;
        proj._34 = 1.0f;
        proj._43 = -0.10001f;
        d->SetTransform(D3DTS_PROJECTION, &proj);
        d->SetTexture(0, nullptr);
        g_StageTextureCache[0] = nullptr;
        // The final specular add is off and stage 0 selects the specular colour, making that the
        // only thing written to the pixel.
        d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_SPECULAR);

        // Clearing to 0 means that if the scene cannot begin, blue reads as 0 and the probe fails
        // in the formats it knows.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        if (SUCCEEDED(d->BeginScene())) {
            quad.Render(true);
            d->EndScene();
        }
        // The quad is destroyed at the end of this block, so it must not remain recorded as the
        // last mesh drawn.
        Mesh::ClearLastMesh();
    }

    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(target->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // Steps down by Pitch because surface rows can be longer than 32 pixels' worth of bytes.
        const BYTE* row = static_cast<const BYTE*>(locked.pBits) + static_cast<std::size_t>(16) * locked.Pitch;
        DWORD pixel = 0;
        // These formats take two bytes per pixel; everything else is read as four. The two 5-5-5
        // formats are read here but are unknown to SpecularProbePasses, so they end in the log
        // message.
        if (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5) {
            WORD w;
            std::memcpy(&w, row + 16 * 2, 2);
            pixel = w;
        } else {
            std::memcpy(&pixel, row + 16 * 4, 4);
        }
        target->UnlockRect();
        bool known = true;
        bool passed = SpecularProbePasses(format, pixel, &known);
        if (!known)
            g_Log.Error("TexShaderManager::GetCaps Unknown target render format");
        else
            m_bLightingTestPassed = passed;
    }

    // Covers the stage and render states in the baseline; the lines below put back what it leaves
    // out, such as transforms, material, ambient and depth testing.
    ResetStates();
    d->SetRenderTarget(oldColour, oldDepth);
    if (oldColour) oldColour->Release();
    if (oldDepth) oldDepth->Release();
    d->LightEnable(0, FALSE);
    // Set after the render target, since changing the target resets the viewport in Direct3D 8. It
    // is rebuilt from the screen size, not from a saved copy.
    D3DVIEWPORT8 full{0, 0, static_cast<DWORD>(graph.m_iScreenWidth), static_cast<DWORD>(graph.m_iScreenHeight), 0.0f,
                      1.0f};
    d->SetViewport(&full);
    d->SetRenderState(D3DRS_ZENABLE, zenable);
    d->SetRenderState(D3DRS_AMBIENT, ambient);
    d->SetMaterial(&oldMaterial);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    target->Release();
    XCATCH("TexShaderManager::GetCaps")
}

// If Init fails the manager still exists, so another call retries with the same object.
bool CreateTexShaderManager() {
    if (!g_pTexShaderManager) g_pTexShaderManager = new TexShaderManager;
    return g_pTexShaderManager->Init(true);
}

// Intended to pair with RestoreTexShaderManager around the loss of device objects: the manager
// object survives while its handles are released.
void InvalidateTexShaderManager() {
    if (g_pTexShaderManager) g_pTexShaderManager->Purge();
}

// Skips the lighting probe and relies on the result from creation. Returns false if no manager was
// created.
bool RestoreTexShaderManager() { return g_pTexShaderManager && g_pTexShaderManager->Init(false); }

// Clearing the pointer makes later invalidate calls do nothing, restore calls return false, and a
// new create call start afresh.
void DestroyTexShaderManager() {
    delete g_pTexShaderManager;
    g_pTexShaderManager = nullptr;
}
