#pragma once
// TexShaderManager: the numbered render-state kinds every mesh is drawn with. Each kind is
// recorded once as device state blocks (one per pass, plus a block that puts the default
// state back), choosing among its variants by what the device can do; RenderMesh applies a
// kind's blocks, binds the request's textures stage by stage and draws the mesh.
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DXMath.h"

class CTexture;
class Mesh;

// The kinds, by number.
enum EShaderKind {
    SHADER_NORMAL = 0,
    SHADER_SPECMAP = 1,
    SHADER_ALPHA_SI = 2,
    SHADER_ALPHA_SI_ADD = 3,
    SHADER_SPECMAP_ALPHA = 4,
    SHADER_BUMP = 5,
    SHADER_ALPHA_NORMAL_NOCULL = 6,
    SHADER_SHADOW = 7,
    SHADER_OBJ_DETAILS = 8,
    SHADER_FIRE = 9,
    SHADER_ALPHA_COLOR_NOCULL = 10,
    SHADER_ALPHA_EFFECT_NOLIGHT = 11,
    SHADER_ALPHA_EFFECT_LIGHT = 12,
    SHADER_ALPHA_EFFECT_CROSSHAIR = 13,
    SHADER_ONLYCOLOR = 14,
    SHADER_FACTOR_NOLIGHT = 15,
    SHADER_SKYLAYER = 16,
    SHADER_TEX2FACTOR_NOLIGHT = 17,
    SHADER_TEXFACTOR_NOLIGHT = 18,
    SHADER_ALPHA_EFFECT_FACTOR = 19,
    SHADER_ONLYMATERIAL = 20,
    SHADER_SPECALPHA_LIGHT = 21,
    SHADER_ALPHA_LIGHT = 22,
    SHADER_WATER = 23,
    SHADER_PARTICLE = 24,
    SHADER_PARTICLE_FACTOR = 25,
    SHADER_NORMAL_WITHDETAILS = 26,
    SHADER_DISSOLVE = 27,
    SHADER_TEX2_ALPHAMASK = 28,
    SHADER_FACTOR = 29,
    SHADER_TEX2_MODULATE = 30,
    SHADER_TEXALPHA_DIFFUSE = 31,
    SHADER_NORMAL_WITHDETAILS_ADD = 32,
    SHADER_ALPHA_FACTOR_ADD = 33,
    SHADER_DIFFUSE_TEXTRANSFORM = 34,
    SHADER_BUMP_DIFFUSE = 35,
    SHADER_BUMPMAP_SPEC = 36,
    SHADER_TEXT = 37,
    SHADER_ALPHA_EFFECT_FACTOR_ADD = 38,
    SHADER_ONLYTEXTURE = 39,
    SHADER_TEX2_FACTOR = 40,
    SHADER_FACTOR_TEXALPHA = 41,
    SHADER_HORIZONT = 42,
    SHADER_BUMPMAP_SPEC2 = 43,
    SHADER_MINIMAP = 44,
    SHADER_PARTICLE_ADD = 45,
    SHADER_FACTOR_TEX2MASK = 46,
    SHADER_DETAIL_BLEND = 47,
    SHADER_TEX2_ALPHA = 48,
    SHADER_PARTICLE_FACTOR_ADD = 49,
    SHADER_SPECMAP_MASK = 50,
    SHADER_MAPCOLORHIDE = 51,
    SHADER_DEPTHONLY = 52,
    SHADER_MAP_MASK = 53,
    SHADER_WATER_ADD = 54,
    SHADER_FACTOR_TEX2MASK_ADD = 55,
    SHADER_TEXALPHA_FACTOR = 56,
    SHADER_MAP_NEAR = 57,
    SHADER_MAP_NEAR_1 = 58,
    SHADER_DIFFUSE2X = 59,
    SHADER_DIFFUSE = 60,
    SHADER_FIRE_ADD = 61,
    SHADER_TEX2MASK_FACTORBLEND = 62,
    SHADER_BLOOM_FILTER = 63,
    SHADER_BLUR = 64,
    SHADER_BLUR3 = 65,
    SHADER_MAREVO = 66,
    // The texture mixed toward the factor's colour by the factor's alpha, multiplied onto the
    // screen (the in-race menu's veil); no depth writes.
    SHADER_MULTIPLY = 67,
    // Kinds 57 and 58 without blending, for a terrain layer whose every vertex has alpha 255:
    // the same pixels without reading the screen back.
    SHADER_MAP_NEAR_OPAQUE = 68,
    SHADER_MAP_NEAR_1_OPAQUE = 69,
    // Two weathers' passes of one cloud layer (16) in one: slots 0 and 1 the layers' textures,
    // stages 0-1 and 2-3 their two matrices; the factor's alpha and red are their alphas. The
    // colour is the two blends' over the screen, divided by their joint alpha. Pixel programs only.
    SHADER_SKYLAYER_PAIR = 70,
    SHADER_COUNT = 71
};

// Name of a kind ("SHADER_NORMAL"), or "?" outside 0..70.
const char* GetShaderKindName(int kind);

// A state-block handle that names no block (the device never hands out this value).
constexpr DWORD kNoStateBlock = 0xFFFFFFFFu;

// Vertex shader table entries.
enum { kVSWater = 0, kVSMapHideColor = 1 };
// Pixel shader table entries.
enum {
    kPSSpecMap = 0,
    kPSAlphaMask = 1,
    kPSSpecBump = 2,
    kPSMapHideColor = 3,
    kPSSpecMapMask = 4,
    kPSSpecMapMask11 = 5,
    kPSMapMask = 6,
    kPSBloomFiltering = 7,
    kPSBlur = 8,
    kPSBlur3 = 9,
    kPSBloomFiltering11 = 10,
    kPSBlur11 = 11,
    kPSSkyLayerPair = 12,
};

struct SShaderKind {
    int iPassCount;                 // 1..3; 0 when the kind could not be built (draws nothing)
    DWORD dwPassBlock[3];           // applied before pass i
    DWORD dwRestoreBlock;           // applied after the last pass; kNoStateBlock none
    DWORD dwReapplyBlock;           // batch mode: replaces pass 0 when the kind is drawn again
    int iStageTextures[3][5];       // per pass and stage 0..4: the request's texture slot; ends at -1
    DWORD* pVertexShader;           // non-null: passes draw with this vertex program
    DWORD* pPixelShader;            // the pixel program the blocks set (informative)
    bool bSpecularX4;               // the pixel program multiplies specular by 4
    int iVariant;                   // which of the kind's variants was built, from 0; -1 none
};

// A draw request: the kind, the mesh and the five texture slots (each may be null).
struct SShaderMesh {
    int kind;
    Mesh* mesh;
    CTexture* texture[5];
    // The first stage's texture clamps at its edges, whatever the kind says (a tile of a larger
    // picture: wrapped, its far edge bleeds into its near one); the stage is back to wrapping after.
    bool clampFirstStage = false;
};

class TexShaderManager {
public:
    TexShaderManager();
    virtual ~TexShaderManager();
    TexShaderManager(const TexShaderManager&) = delete;
    TexShaderManager& operator=(const TexShaderManager&) = delete;

    // Builds the programs and every kind on graph's device; readCaps runs the specular test
    // first. False when a kind the game cannot do without could not be built.
    bool Init(bool readCaps);
    // The specular test: does the lit specular colour reach the texture stages while the
    // final specular add is off? Sets m_bLightingTestPassed.
    void GetCaps();
    // Deletes every block and program (device loss, shut-down).
    void Purge();

    // Draws a mesh with a kind. Throws std::runtime_error("ApplyStateBlock ...") when a
    // block cannot be applied outside batch mode. Kinds outside 0..66 draw nothing.
    void RenderMesh(SShaderMesh request);
    // Sets the default state on the device.
    void ResetStates();

    // Between these, a kind's restore block is applied only when the next draw changes kind.
    void BeginBatch();
    void EndBatch();

    // targets bit 0: D3DRS_TEXTUREFACTOR; bit 1: pixel-shader constant c0 (when the device
    // has pixel shaders).
    void SetTextureFactor(D3DCOLOR colour, int targets);
    void SetTextureFactorAlpha(float alpha, int targets);
    // Vertex constants c0-c2: first three rows of the transposed worldView; c3-c6: the
    // transposed worldViewProjection.
    void SetShaderMatrices(const D3DXMATRIX& worldView, const D3DXMATRIX& worldViewProjection);

    // Bit 0: the kind uses a pixel program; bit 1: a vertex program.
    int GetShaderUse(int kind) const;
    bool GetSpecularX4(int kind) const;

    // clamp: BORDER where the device has it, else CLAMP; otherwise WRAP.
    void SetAddressU(int stage, bool clamp);
    void SetAddressV(int stage, bool clamp);
    void SetAddress(int stage, bool clampU, bool clampV);

    // Fields, in the order of the record.
    bool m_bBatching;
    int m_iCurrentKind;
    SShaderKind m_Kinds[SHADER_COUNT];
    DWORD m_PixelShaders[20];
    int m_iPixelShaderCount;
    DWORD m_VertexShaders[20];
    int m_iVertexShaderCount;
    bool m_bLightingTestPassed;
    int m_iLastKindDrawn;

private:
    struct SVariant;
    std::vector<SVariant> KindVariants(int kind);
    bool BuildKind(int kind);
    bool BuildVariant(int kind, int index, const SVariant& variant);
    bool Require(int kind);
    void Optional(int kind, const char* message = nullptr);
    void CreatePrograms();
    void ClearKinds();
};

// The specular test's verdict on the pixel it reads: the blue of a per-vertex highlight
// (strictly 64..96 of 255, or 5..18 of 31). known is false for formats it cannot judge.
bool SpecularProbePasses(D3DFORMAT format, DWORD pixel, bool* known);

extern TexShaderManager* g_pTexShaderManager;

// The texture bound at each of stages 0..4 by RenderMesh (a stage is bound again only when
// its entry differs). Code that binds textures itself clears the entry of that stage.
extern CTexture* g_StageTextureCache[5];
void ClearStageTextureCache();

// The wireframe switch RenderMesh keeps the device's fill mode equal to.
extern bool g_bWireframe;

// Life cycle of the global instance for the resource engine: create and Init(true); Purge
// on device loss; Init(false) after the reset; delete at shut-down.
bool CreateTexShaderManager();
void InvalidateTexShaderManager();
bool RestoreTexShaderManager();
void DestroyTexShaderManager();
