#pragma once
// The fixed-function pipeline as generated GLSL: the state that decides a program is packed
// into a key; each key is drawn by one program, built once and cached by the back end (keys
// writing the same text, or served by a wider key's, share one).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d8/D3DObjects.h"

namespace platform::d3d8 {

// Vertex attribute locations of generated programs.
enum EAttribute : int {
    kAttrPosition = 0,
    kAttrWeights = 1,
    kAttrNormal = 2,
    kAttrPointSize = 3,
    kAttrDiffuse = 4,
    kAttrSpecular = 5,
    kAttrTexCoord0 = 6,  // .. 13
};

// Lights other than directional ones are keyed in steps of this many (the rest dark).
constexpr int kLocalLightStep = 4;

#pragma pack(push, 1)
struct SFFStageKey {
    std::uint8_t colorOp, colorArg1, colorArg2, colorArg0;
    std::uint8_t alphaOp, alphaArg1, alphaArg2, alphaArg0;
    std::uint8_t result;        // D3DTA_CURRENT or D3DTA_TEMP
    std::uint8_t bound;         // a texture is bound to the stage
    std::uint8_t coordSet;      // texture coordinate set read (index)
    std::uint8_t coordGen;      // 0 pass-through, 1 normal, 2 position, 3 reflection
    std::uint8_t transform;     // D3DTTFF count (0 none)
    std::uint8_t projected;
};

struct SFFKey {
    // Vertex input.
    std::uint8_t rhw;           // pre-transformed positions
    std::uint8_t weights;       // blend weights in the vertex
    std::uint8_t blend;         // world matrices blended (VERTEXBLEND), 0 = one matrix
    std::uint8_t normal, diffuse, specular, pointSize;
    std::uint8_t texSets;
    std::uint8_t texSetSize[8];
    // Lighting.
    std::uint8_t lighting;
    std::uint8_t lightType[kMaxLights];  // 0 = off, else D3DLIGHTTYPE
    std::uint8_t localViewer;
    std::uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    // Fog: mode 0 none, 1 vertex fog computed, 2 vertex fog from specular alpha, 3 table fog.
    std::uint8_t fogMode, fogFunc, rangeFog, fogFromZ;
    // Points and clipping.
    std::uint8_t pointScale, pointSprite;
    std::uint8_t clipPlanes;
    // Pixel pipeline.
    std::uint8_t stageCount;
    SFFStageKey stages[D3D_MAX_TEXTURE_STAGES];
    std::uint8_t alphaFunc;     // 0 = alpha test off, else D3DCMPFUNC
    std::uint8_t specularAdd;
    std::uint8_t flat;
};
#pragma pack(pop)

struct SFFKeyHash {
    std::size_t operator()(const SFFKey& key) const;
};
bool operator==(const SFFKey& a, const SFFKey& b);

// Packs the current state into a key; bound[i] tells whether stage i has a texture, pointList
// whether the draw is a point list (the only primitive point sprites act on), vertexProgram
// whether a vertex shader program makes the vertex colours.
void BuildFFKey(const SDeviceState& state, DWORD fvf, const bool bound[D3D_MAX_TEXTURE_STAGES], bool pointList,
                SFFKey* key, bool vertexProgram = false);

// A program may serve keys other than its own: one that writes more clip distances than a
// key enables (GL clips by the enabled ones only), or transforms a stage's coordinates that the
// key passes as they are (BuildFFUniforms gives such stages an identity matrix). Keys with the
// same loose key differ only there, and FFKeyCovers tells whether `wide`'s program draws `key`.
SFFKey LooseFFKey(const SFFKey& key);
bool FFKeyCovers(const SFFKey& wide, const SFFKey& key);

// The stages' texture coordinates pass as vTex[texOutputs], only as many as the fragment half
// reads (FFTexOutputs, or the sets a pixel program names): the rasteriser sets up and
// interpolates every element of the array, so unread ones cost every triangle and pixel.
std::string GenerateFFVertexShader(const SFFKey& key, int texOutputs);
std::string GenerateFFFragmentShader(const SFFKey& key, int texOutputs);
int FFTexOutputs(const SFFKey& key);

// What changes from one draw to the next (plain uniforms of every program at location 0), kept
// apart from the shared block so that a new world matrix costs 256 bytes, not the block.
struct SFFTransforms {
    float worldView[16];
    float normalMatrix[16];
    float projection[16];
    float world[16];
};

// The rest of the state both stages read (std140 layout, binding 1).
struct SFFUniforms {
    float worldViewBlend[3][16];    // world matrices 1..3 times the view, for vertex blending
    float normalMatrixBlend[3][16];
    float texture[8][16];
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4];
    float matPower[4];              // power, NORMALIZENORMALS
    float ambient[4];
    float lightDiffuse[kMaxLights][4];
    float lightSpecular[kMaxLights][4];
    float lightAmbient[kMaxLights][4];
    float lightPosition[kMaxLights][4];   // eye space
    float lightDirection[kMaxLights][4];  // eye space, towards where the light shines
    float lightAttenuation[kMaxLights][4];  // range, a0, a1, a2
    float lightSpot[kMaxLights][4];         // falloff, cos(theta/2), cos(phi/2)
    float textureFactor[4];
    float fogColor[4];
    float fogParams[4];   // start, end, density
    float alphaRef[4];
    float bumpMatrix[8][4];
    float bumpLuminance[8][4];  // scale, offset
    float viewport[4];          // x, y, width, height
    float clipPlanes[kMaxClipPlanes][4];  // world space (clip space for shader programs)
    float worldBlend[3][16];              // world matrices 1..3
    float pointParams[4];  // size, min, max, viewport height
    float pointScale[4];   // A, B, C
};

// The constant registers of shader programs (std140 layout, binding 2).
struct SShaderConstants {
    float vsConstants[kMaxVSConstants][4];
    float psConstants[kMaxPSConstants][4];
};

// The GLSL declarations of the uniforms and blocks, the shader constants included (for the
// shader-program translation).
std::string FFUniformBlockSource();
// The end of a fragment program: the colour in `current` (and `specular`), then the specular
// sum (when asked), fog and alpha test by the key, and the output.
std::string GenerateFFFragmentTail(const SFFKey& key, bool specularSum);

// Fill the per-draw matrices and the shared block from the state (matrices multiplied, lights
// moved to eye space).
// normals false leaves normalMatrix as it was: a program without vertex normals never reads it,
// and its inverse is the dearest part of a small draw's set-up.
void BuildFFTransforms(const SDeviceState& state, SFFTransforms* transforms, bool normals = true);
void BuildFFUniforms(const SDeviceState& state, SFFUniforms* uniforms);

}  // namespace platform::d3d8
