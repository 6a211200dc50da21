#pragma once
// CModelManager: the threaded resource manager of the models ("MOD_" keys, table "Models"),
// each loaded resource a composite object; and the owner of the program's shared dynamic
// render buffers: named groups of vertex and index buffers that code drawing changing
// geometry copies into every frame, used as rings (appends without overwrite while a buffer
// has room, the next buffer discarded when it is full), with the quads of 2D drawing and
// billboards.
#include <cstdint>

#include "engine/MTResourceManager.h"
#include "graphics/Mesh.h"
#include "graphics/MeshBuffer.h"

class CComplexObject;
struct SMFFile;

// The vertex of 2D drawing: pre-transformed position and two texture sets.
struct SScreenVertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_TEX2;

struct SRenderBufferSlot {
    Mesh mesh;
    char szName[32] = {};
    int iVertexCapacity = 0;
    int iIndexCapacity = 0;
    int iGroupSize = 0;
};

struct SModelRecord {
    char szFileName[260];
    float fRadius;  // bounding radius, 0 until measured
    float fUse;     // a use value callers set each frame (the cockpit's damage models); not stored
};

class CModelManager : public CMTResourceManager {
public:
    static constexpr int kSlotCount = 64;
    // One buffer of the "EFFECT" and "EFFECTPOINT" rings: a block larger than this is refused.
    static constexpr int kEffectVertices = 46000, kEffectIndices = 63356, kEffectPointVertices = 16000;
    // Reads a composite object from an open file; writes its bounding radius. False (or an
    // exception) for a damaged file.
    using PFNLoadModel = bool (*)(CComplexObject* object, SMFFile& file, const char* id, float* radius);

    CModelManager();
    ~CModelManager() override;
    SNameID GetGUID() override { return MakeGUID("IMTResourceManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    using CMTResourceManager::Init;
    // The four standard render-buffer groups and the quads.
    void Init();
    // Loads the table (mode 1, budget 50 MB) and measures every model whose radius is 0.
    virtual bool Init(const char* tableName);

    CComplexObject* GetModel(SNameID& id);
    CComplexObject* GetModelForce(SNameID& id);
    float GetRadius(SNameID& id);
    float GetRadiusByIndex(int position);
    // Sets the model record's use value; an unknown id is left alone.
    void SetUseValue(SNameID& id, float value);
    SModelRecord* GetRecord(int index) { return static_cast<SModelRecord*>(m_Records.GetRecord(index)); }

    // A group of dynamic buffers that blocks are copied into one after another. bufferCount is
    // how many a device might turn over so that a discard seldom meets a buffer still drawn
    // from; the GL back end invalidates a discarded dynamic buffer's store, and queued draws keep
    // what they read either way, so a group gets one buffer: each more had held a CPU copy and a
    // store of its full size (some 30 MB in a drawn race, which drew no slower with one).
    int CreateRenderBuffers(const char* name, DWORD fvf, int vertexCount, int indexCount, int bufferCount, bool points);
    // Copies the geometry into the group's buffer (discarded, and written from its start, when
    // it does not fit) and answers the slot that now holds it; null for a bad group or a block
    // larger than the buffer.
    Mesh* GetRenderSingleBufMesh(int group, SMeshBuffer& geometry);
    SMeshBuffer& MakeScreenQuad(const RECT& dest, const RECT* texture, bool inset);
    SMeshBuffer& MakeScreenQuadEx(const RECT& dest, bool mirror, const POINT& size, const RECT* source);
    SMeshBuffer& MakeBillboardQuad(bool centred, float height, float width);
    void CreateVideoMeshes();
    void ReleaseRenderBuffers();
    void RestoreRenderBuffers();

    int GetScreenGroup() const { return m_iScreenGroup; }
    int GetModelsGroup() const { return m_iModelsGroup; }
    int GetEffectGroup() const { return m_iEffectGroup; }
    int GetEffectPointGroup() const { return m_iEffectPointGroup; }
    int GetCurrentBuffer(int group) const { return group >= 0 && group < kSlotCount ? m_CurrentBuffer[group] : -1; }
    SRenderBufferSlot& GetSlot(int i) { return m_Slots[i]; }
    int GetUsedSlots() const { return m_iUsedSlots; }

    static void SetModelLoader(PFNLoadModel loader) { s_pfnLoadModel = loader; }

    void* MT_LoadResource(int index, std::uint32_t& size) override;
    void MT_UnloadResource(void* resource, int index) override;
    bool MT_IsPermitUnload(int index) override { return true; }
    void MT_OnLoadResource(int index) override {}

    D3DXMATRIX m_matCamera;
    bool m_bHiddenInSystemMemory;

private:
    SMeshBuffer m_ScreenQuad;
    SMeshBuffer m_BillboardQuad;
    SRenderBufferSlot m_Slots[kSlotCount];
    int m_iUsedSlots;
    int m_CurrentBuffer[kSlotCount];
    int m_iScreenGroup;
    int m_iModelsGroup;
    int m_iEffectGroup;
    int m_iEffectPointGroup;
    SModelRecord m_DefaultRecord;
    CRecordTable m_Records;
    static PFNLoadModel s_pfnLoadModel;
};

// The program's model manager; null until the resource engine creates it.
extern CModelManager* g_pModelManager;
