#pragma once
// CModel: one drawable model of a composite object. A static mesh with its material and draw
// settings, up to four vertex animations blended by weights, six view-sorted index sets for
// transparent drawing, and up to eight damage parts whose triangles can be cut out of the
// drawn index list (the part's own mesh is drawn instead).
//
// Model block (little-endian): a 144-byte header, the static mesh block, the animations
// (64-byte record, then per channel of the type the vertex numbers and the 24-byte keys),
// the sorted sets when sorting is on, then per damage part a 77-byte record, its triangle
// numbers and its mesh block.
#include <cstdint>
#include <cstdio>

#include "graphics/Mesh.h"

class IFileHandler;
class CTexture;
struct SMeshBuffer;

constexpr int kModelMaxAnimations = 4;
constexpr int kModelMaxParts = 8;
constexpr int kModelDamageCacheSize = 8;
constexpr int kModelDamageIndexLimit = 21000;

// One key channel of an animation: vertex numbers and as many keys (position offset, normal
// offset). The 32-bit slots of the file record are written as markers: 1 when the array is
// present, 0 when not.
struct SModelChannel {
    int iCount = 0;
    WORD* pIndices = nullptr;
    float* pKeys = nullptr;  // 6 floats a key
};

struct SModelAnimation {
    int iType = 0;
    char szName[12] = {};
    SModelChannel Channels[4];
};

struct SModelPart {
    int iCount = 0;          // triangle numbers in pTriangles
    float vPosition[3] = {};
    char szName[21] = {};
    std::uint8_t Reserved[40] = {};
    WORD* pTriangles = nullptr;
    Mesh* pMesh = nullptr;
};

struct STransData {
    int iCenter = -1;
    int iForward = -1;
    int iRight = -1;
    int iTop = -1;
};

// Channels that an animation type evaluates; 0 for an unknown type.
int GetAnimationChannels(int type);

class CModel {
public:
    static constexpr int kHeaderSize = 144;
    static constexpr int kAnimationRecordSize = 64;
    static constexpr int kPartRecordSize = 77;

    CModel();
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;
    void Clear();

    // Reads the block at the handler's position. False (with a log line, the model cleared)
    // for a block whose counts do not fit the model's tables or the data present.
    bool Load(IFileHandler* file, bool deviceMesh);
    bool Save(std::FILE* file);

    // ---- drawing and animation ----
    Mesh* GetCurrentMesh(float* weights);
    Mesh* GetAnimatedMesh(const float* weights, bool changed);
    void MakeWorkMesh();
    float GetAutoWeight();
    void Render(Mesh* mesh, CTexture* t1, CTexture* t2, CTexture* t3, CTexture* t4);
    void RenderParts(float* weights, DWORD damageMask, CTexture* t1, CTexture* t2, CTexture* t3, CTexture* t4);
    void RenderShared(float* weights, CTexture* t1, CTexture* t2, CTexture* t3, CTexture* t4);
    void SetBlending(int blendType, int profile);
    void PrepareSorting(int mode);
    void SetSorting(int set, bool bufferOnly);
    void SortByView(const D3DXVECTOR3& view, bool bufferOnly);
    void FlipFaces();
    void Transform(const D3DXMATRIX& matrix);
    D3DXVECTOR3 GetCenter() { return m_Mesh ? m_Mesh->GetCenter() : D3DXVECTOR3(0, 0, 0); }
    D3DXVECTOR3 GetSize() { return m_Mesh ? m_Mesh->GetSize() : D3DXVECTOR3(0, 0, 0); }
    float GetBoundingRadius() { return m_Mesh ? m_Mesh->GetBoundingRadius() : 0.0f; }
    // The first animation whose name equals name byte for byte, or -1.
    int FindAnimation(const char* name) const;

    // ---- editing (tools and the sample builder) ----
    // Takes the mesh (a heap array mesh or a device mesh).
    void SetMesh(Mesh* mesh);
    // Targets are meshes of the static mesh's vertex count; the type's formula reproduces
    // each target at its weight (1 for every target but the fractional steps of the stepped
    // types). False when the table is full or the targets do not fit.
    bool AddAnimation(Mesh** targets, int targetCount, int type, const char* name);
    bool AddPart(const SModelPart& record, const WORD* triangles, Mesh* mesh);

    // ---- damage ----
    // Makes the mesh use the index list of the mask (index-buffer cache).
    void SetDamageData(Mesh* mesh, DWORD mask);
    // Work-buffer variant (index-list cache).
    void SetDamageData(SMeshBuffer* block, DWORD mask);
    int GetDamageCacheCount(bool lists) const { return lists ? m_iListCacheCount : m_iBufferCacheCount; }
    int GetDamageBuilds() const { return m_iDamageBuilds; }

    // ---- fields ----
    int m_iRotation = 0;
    float m_fRotationSpeed = 1.0f;
    D3DXVECTOR3 m_vRotationCenter{0, 0, 0};
    bool m_bSharedWork = true;
    bool m_bAnimated = false;
    int m_iMaterialSet = -1;
    D3DMATERIAL8 m_Material{};
    int m_iShader = 0;
    float m_fFrameTime = 0.0f;
    int m_iFrames = 0;
    int m_iForcedFrame = -1;
    bool m_bAutoAnimation = false;
    float m_fAutoPeriod = 1.0f;
    int m_iAutoAnimation = 0;
    int m_iBlend = 0;
    int m_iBlendProfile = 0;
    int m_iSort = 0;
    bool m_bColorFactors = false;
    float m_fAmbientFactor[4] = {1, 1, 1, 1};
    float m_fSpecularFactor[4] = {1, 1, 1, 1};
    float m_fDiffuseFactor[4] = {1, 1, 1, 1};
    WORD* m_pSortedIndices = nullptr;
    int m_iMemory = 0;
    float m_fLastWeights[4] = {};
    int m_iTexParam = 0;
    float m_fTexParam = 0.0f;
    int m_iCurrentSort = -1;
    Mesh* m_Mesh = nullptr;
    Mesh* m_WorkMesh = nullptr;
    SMeshBuffer* m_WorkBuffer = nullptr;
    BYTE* m_pWorkVertices = nullptr;
    BYTE* m_pBaseVertices = nullptr;
    int m_iAnimations = 0;
    SModelAnimation m_Animations[kModelMaxAnimations];
    SModelPart m_Parts[kModelMaxParts];
    int m_iParts = 0;

    // The mesh a draw would use last (the work mesh, or the shared render record).
    Mesh* m_pLastAnimated = nullptr;

private:
    struct SDamageEntry {
        IDirect3DIndexBuffer8* pBuffer = nullptr;  // device meshes
        WORD* pList = nullptr;                     // heap meshes and the work buffer
        float fTime = 0.0f;
        DWORD dwMask = 0;
        int iCount = 0;
    };
    void ResetDamageCaches();
    void CheckSharedWork();
    void FreeDamageCaches();
    bool BuildDamageList(DWORD mask, const WORD* whole, int wholeCount, WORD*& out, int& outCount);
    SDamageEntry* SelectDamageEntry(SDamageEntry* cache, int& count, int& current, DWORD mask, bool lists);
    void ApplyEntry(Mesh* mesh, const SDamageEntry& entry);
    void FreeAnimation(SModelAnimation& a);
    void FreePart(SModelPart& p);
    void ApplyAnimation(const SModelAnimation& a, float weight, BYTE* vertices, int stride, int normalOffset);

    SDamageEntry m_BufferCache[kModelDamageCacheSize];
    int m_iBufferCacheCount = 0;
    int m_iBufferCurrent = 0;
    SDamageEntry m_ListCache[kModelDamageCacheSize];
    int m_iListCacheCount = 0;
    int m_iListCurrent = 0;
    int m_iDamageBuilds = 0;
};

// Marker triangles among the first nine vertices: centre, forward, right, top.
bool CreateTransData(STransData& out, CModel* model);
void GetTransMatrix(D3DXMATRIX& out, float* weights, CModel* model, const STransData& data);
void GetTransMatrixInstance(D3DXMATRIX& out, float* weights, CModel* model, const STransData& data);
void GetTransMatrixScaled(D3DXMATRIX& out, D3DXVECTOR3& lengths, float* weights, CModel* model, const STransData& data);

// The clock that animations, texture frames and damage stamps read (seconds). The frame timer
// by default; tests set their own.
void SetModelClock(double (*clock)());
double GetModelClock();
