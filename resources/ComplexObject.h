#pragma once
// CComplexObject: the model resource behind every "MOD_" key. A list of named parts, each a
// model (visible or hidden: markers and collision sources), an empty part, a particle system
// or a collision shape model, stored in one composite file: a 68-byte header (part count,
// version 257, zeros), then per part its 196-byte record and data block. Versions outside
// 257..2457 carry the older 228-byte records (read only).
//
// It draws its visible parts by layer (camera-facing ones turned to the camera), answers
// bounding queries, forwards draw settings to every visible model, and builds the collision
// triangles of the parts named "SHAPE" and "SHAPE2" that the physics reads.
#include <cstdint>
#include <string>
#include <vector>

#include <cstdio>

#include "engine/IInterface.h"
#include "engine/XSimpleArray.h"
#include "graphics/CollisionTriangle.h"
#include "platform/d3dx8/D3DXMath.h"

class COBBTreeHandle;
class CModel;
class IFileHandler;
class IPhysShapeModel;
struct SMFFile;

enum EComplexPartType {
    PART_MODEL = 0,
    PART_HIDDEN_MODEL = 1,
    PART_EMPTY = 2,
    PART_EMPTY2 = 3,
    PART_PARTICLES = 4,
    PART_SHAPE = 5,
};

#pragma pack(push, 4)
struct SComplexPart {
    std::int32_t iType;
    char szName[32];
    SNameID Textures[4];
    std::uint32_t uLayers;
    std::uint32_t uFlags;  // bit 0: faces the camera
    std::uint32_t uObject;  // the writer's pointer slot; ignored
    std::int32_t iSize;     // bytes of the data block behind the record
};
#pragma pack(pop)
static_assert(sizeof(SComplexPart) == 196, "composite part record layout");

class IComplexObject : public IInterface {
public:
    virtual void Clear() = 0;
    virtual void Hook1() {}
    virtual void Hook2() {}
    virtual void Hook3() {}
    virtual void Hook4() {}
    virtual void Render(float* weights, int layer, DWORD damageMask, bool shared) = 0;
    virtual float GetRadius() = 0;
    virtual D3DXVECTOR3 GetMaxSize() = 0;
    virtual D3DXVECTOR3 GetBoxCenter() = 0;
    virtual void Transform(const D3DXMATRIX& matrix) = 0;
    virtual void SetBlending(int blendType, int profile) = 0;
    virtual void SortByView(const D3DXVECTOR3& view, bool bufferOnly) = 0;
    virtual void SetSorting(int set, bool bufferOnly) = 0;
    virtual void PrepareSorting(int mode) = 0;
    virtual void FlipFaces() = 0;
    virtual int FindPart(const char* name) = 0;
    virtual void* GetPart(int index) = 0;
    virtual int GetPartCount() = 0;
    virtual int GetPartType(int index) = 0;
    virtual void SetTextureFrame(int frame) = 0;
    virtual void SetAmbientFactor(const float f[4]) = 0;
    virtual void SetDiffuseFactor(const float f[4]) = 0;
    virtual void SetSpecularFactor(const float f[4]) = 0;
    virtual void ResetColorFactors() = 0;
    virtual void SetBrightness(float v) = 0;
    virtual CXSimpleArray<SCollisionTriangle>* BuildShape(bool second) = 0;
    virtual CXSimpleArray<SCollisionTriangle>* GetShape(bool second) = 0;
    virtual bool Save(const char* path) = 0;
    virtual bool Load(IFileHandler* file) = 0;
};

class CComplexObject : public IComplexObject {
public:
    static constexpr std::int32_t kVersion = 257;
    static constexpr int kHeaderSize = 68;
    static constexpr int kOldRecordSize = 228;
    static constexpr int kMaxParts = 4096;

    CComplexObject();
    ~CComplexObject() override;
    CComplexObject(const CComplexObject&) = delete;
    CComplexObject& operator=(const CComplexObject&) = delete;
    SNameID GetGUID() override { return MakeGUID("IComplexObject"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Clear() override;
    void Render(float* weights, int layer, DWORD damageMask, bool shared) override;
    float GetRadius() override;
    D3DXVECTOR3 GetMaxSize() override;
    D3DXVECTOR3 GetBoxCenter() override;
    void Transform(const D3DXMATRIX& matrix) override;
    void SetBlending(int blendType, int profile) override;
    void SortByView(const D3DXVECTOR3& view, bool bufferOnly) override;
    void SetSorting(int set, bool bufferOnly) override;
    void PrepareSorting(int mode) override;
    void FlipFaces() override;
    int FindPart(const char* name) override;
    void* GetPart(int index) override;
    int GetPartCount() override { return m_iParts; }
    int GetPartType(int index) override { return index >= 0 && index < m_iParts ? m_Parts[index].iType : -1; }
    void SetTextureFrame(int frame) override;
    void SetAmbientFactor(const float f[4]) override;
    void SetDiffuseFactor(const float f[4]) override;
    void SetSpecularFactor(const float f[4]) override;
    void ResetColorFactors() override;
    void SetBrightness(float v) override;
    CXSimpleArray<SCollisionTriangle>* BuildShape(bool second) override;
    CXSimpleArray<SCollisionTriangle>* GetShape(bool second) override;
    // Writes through the platform's durable writer: a failed save keeps the old file.
    bool Save(const char* path) override;
    // The composite file's bytes (what Save writes).
    bool SaveToBytes(std::string& out);
    // False (with a log line; parts read so far stay) for a damaged file.
    bool Load(IFileHandler* file) override;

    // ---- building (the sample builder and tools) ----
    // Appends a part and takes the object (CModel for types 0 and 1, CParticleViewer for 4,
    // IPhysShapeModel for 5, null for 2 and 3).
    int AddPart(int type, const char* name, void* object, std::uint32_t layers = 1, std::uint32_t flags = 0);
    SComplexPart& PartRecord(int index) { return m_Parts[index]; }
    CModel* GetModel(int index);

    bool m_bSorted = false;
    CXSimpleArray<SCollisionTriangle> m_Shape2;
    CXSimpleArray<SCollisionTriangle> m_Shape1;
    // Cached box centre and size (x above 1e6: not computed yet). Physics tests set them.
    D3DXVECTOR3 m_vBoxCenter{1e7f, 0.0f, 0.0f};
    D3DXVECTOR3 m_vMaxSize{-1.0f, 0.0f, 0.0f};
    int m_iParts = 0;
    SComplexPart* m_Parts = nullptr;
    int m_iMemory = 0;
    float m_fRadius = 1.0f;
    IPhysShapeModel* m_pShapeModel = nullptr;
    std::int32_t m_iVersion = kVersion;
    // The physics' box tree over the first shape, built by the first mesh shape that needs it.
    COBBTreeHandle* m_pOBBTree = nullptr;

private:
    void DeleteParts();
    bool WriteTo(std::FILE* file);
    std::vector<void*> m_Objects;
};

// Reads a composite file from bytes in memory (tools, tests and fuzzing), as the game reads
// it from a pack; false (with a log line) for a damaged file.
bool LoadComplexObjectBytes(CComplexObject& object, const void* data, int size);

// The model manager's loader: reads a composite file and reports its bounding radius.
bool LoadComplexObject(CComplexObject* object, SMFFile& file, const char* id, float* radius);
