#pragma once
// The terrain's generated meshes: fixed pools of system-memory mesh slots (levels 1-3 of the
// quads, coarse cells, water) and of device buffers that the drawn slots are copied into.
#include <cstdint>

#include "graphics/MeshBuffer.h"

class Mesh;

namespace terrain {

enum EMeshPool { kPoolLod1 = 0, kPoolLod2 = 1, kPoolLod3 = 2, kPoolCoarse = 3, kPoolWater = 4, kPoolCount = 5 };

// FVF 338: position, normal, diffuse, one texture pair.
struct SVertexLod {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(SVertexLod) == 36);

// FVF 346: position, three blend weights, normal, diffuse, one texture pair.
struct SVertexBlend {
    float x, y, z;
    float w0, w1, w2;
    float nx, ny, nz;
    std::uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(SVertexBlend) == 48);

// FVF 466: position, normal, diffuse, specular, one texture pair.
struct SVertexDetail {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u, v;
};
static_assert(sizeof(SVertexDetail) == 40);

constexpr std::uint32_t kFVFLod = 338;
constexpr std::uint32_t kFVFBlend = 346;
constexpr std::uint32_t kFVFDetail = 466;

struct SPoolFormat {
    std::uint32_t fvf;
    int stride;
    int vertexCapacity;
    int indexCapacity;
};
extern const SPoolFormat kPoolFormats[kPoolCount];

constexpr int kMaxLayers = 16;
constexpr int kMaxQuadSurfaces = 50;
constexpr int kLayerNoSurface = -1;
constexpr int kLayerEnd = -2;

}  // namespace terrain

struct SMapLayer {
    std::int32_t iFirstVertex;
    std::int32_t iVertexCount;
    std::int32_t iFirstIndex;
    std::int32_t iIndexCount;
    std::int32_t iSurface;  // record index; -1 no surface, -2 end of the list
    std::int32_t iOpaque;   // 1: every vertex has alpha 255, so the layer draws unblended
};

struct SMapDeviceBuffer {
    float fStamp = 0.0f;
    bool bUsed = false;     // drawn this frame
    bool bTaken = false;    // bound to a slot
    Mesh* pMesh = nullptr;  // device vertex and index buffers with the pool's capacities
};

struct SMapMeshSlot {
    SMeshBuffer mesh;
    std::int32_t iVertexCount = 0;
    std::int32_t iIndexCount = 0;
    float fStamp = 0.0f;
    bool bInUse = false;
    std::int32_t iCellX = 0, iCellY = 0, iQuad = 0;
    std::int32_t iPool = 0;
    SMapDeviceBuffer* pDevice = nullptr;
    SMapMeshSlot** ppOwner = nullptr;
    SMapLayer aLayers[terrain::kMaxLayers] = {};
};

// Lets go of a mesh slot: not in use, its owner field and device buffer cleared.
void ReleaseMapMeshSlot(SMapMeshSlot*& field);

class CComplexObject;

namespace terrain {

constexpr int kDetailBatches = 20;
constexpr int kDetailBatchVertices = 5000;
constexpr int kDetailBatchIndices = 25000;
constexpr int kDetailSets = 30;
constexpr int kDetailSetObjects = 200;
constexpr int kNoiseCapacity = 4000;
constexpr float kDetailRadius = 200.0f;

// Fade D of the detail layer at squared distance d2 for the squared radius r2.
float DetailFade(float d2, float r2);
// Alpha factor of a detail object of a Type at v = squared distance / squared radius; -1
// beyond its cut-off. Type 0's ramp starts above 1 and is clamped; Types without a row of
// their own fade as Type 0.
float DetailObjectAlpha(int type, float v);

}  // namespace terrain

struct SDetailBatch {
    terrain::SVertexDetail* pVertices = nullptr;
    std::uint16_t* pIndices = nullptr;
    int iIndexCount = 0;
    int iVertexCount = 0;
    int iVertexCapacity = terrain::kDetailBatchVertices;
    int iIndexCapacity = terrain::kDetailBatchIndices;
    std::uint32_t dwFVF = terrain::kFVFDetail;
    int iStride = sizeof(terrain::SVertexDetail);
    int iTexture = -1;        // the surface's Texture; -1 ends the list
    int iSurface = -1;        // surface record index
    int iDetailTexture = -1;  // TextureDetail, or TextureBump for a bump batch
    bool bBump = false;
};

struct SDetailObject {
    std::int32_t iType = 0;
    SNameID idModel;
    float fScale = 1.0f;
    float fSin = 0.0f, fCos = 1.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float fRadius = 1.0f;
    bool bInWater = false;
    std::uint32_t uColor = 0;
};

struct MapQuad;

struct SDetailObjectSet {
    SDetailObject aObjects[terrain::kDetailSetObjects];
    int iCount = 0;
    int aSorted[terrain::kDetailSetObjects] = {};
    bool bInUse = false;
    MapQuad* pQuad = nullptr;
    double dStamp = 0.0;
};

struct SNoiseObject {
    float fDistance;  // squared
    SDetailObject* pObject;
    float fAlpha;
    std::uint32_t uColor;
    std::int32_t iKind;  // 0 tinted and shaded by the ground, 1 plain, negative skipped
    std::int32_t iLevel;
};

// Frees a quad's detail-object set (its objects are made again when next needed).
void ReleaseDetailSet(SDetailObjectSet* set);
