#pragma once
// IPhysShapeModel: the list of simple collision primitives (spheres, capsules, boxes) that
// stands for an object's body in the physics, plus markers: named points with a value that
// the game reads back (mount points and the like).
//
// Stream form (little-endian): int32 record count; per record int32 type, then by type
// 1: radius, centre; 3 and 7: value, a, b; 4: half size, matrix; then an int32 count of extra
// bytes that a reader skips. After the records one more extra-byte count. Shape files are the
// 9 bytes "PHYS_FILE", an int32 length and that many stream bytes.
#include <cstdio>

#include "engine/IInterface.h"
#include "engine/XArray.h"
#include "platform/d3dx8/D3DXMath.h"

class CMemoryStream;
class IFileHandler;

enum EPhysShapeType {
    PHYS_SHAPE_SPHERE = 1,
    PHYS_SHAPE_CAPSULE = 3,
    PHYS_SHAPE_BOX = 4,
    PHYS_SHAPE_MARKER = 7,
};

struct SPhysShape {
    int type;              // EPhysShapeType
    float value;           // sphere and capsule radius; marker value
    D3DXVECTOR3 a;         // sphere centre; capsule end 1; marker point 1
    D3DXVECTOR3 b;         // capsule end 2; marker point 2
    D3DXVECTOR3 halfSize;  // box half extents
    D3DXMATRIX matrix;     // box placement (translation in the last row)
};

class IPhysShapeModel : public IInterface {
public:
    virtual void AddSphere(float radius, const D3DXVECTOR3& centre) = 0;
    virtual void AddCapsule(float radius, const D3DXVECTOR3& end1, const D3DXVECTOR3& end2) = 0;
    virtual void AddBox(const D3DXVECTOR3& halfSize, const D3DXMATRIX& matrix) = 0;
    virtual void AddMarker(float value, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2) = 0;
    // Count 0; the storage stays.
    virtual void Clear() = 0;
    virtual int GetMarkerCount() = 0;
    // The i-th marker in list order; false when there are not more than i markers.
    virtual bool GetMarker(int i, float& value, D3DXVECTOR3& point1, D3DXVECTOR3& point2) = 0;
    virtual void SaveToStream(CMemoryStream& stream) = 0;
    // Replaces the list by the stream's records. A damaged stream is refused with a log line
    // and leaves the list empty.
    virtual bool LoadFromStream(CMemoryStream& stream) = 0;
    // An int32 length and that many bytes from an open file of the file manager.
    virtual bool LoadFromFileHandle(IFileHandler* file) = 0;
    // A shape file; a file that cannot be opened leaves the model unchanged.
    virtual bool LoadFromFile(const char* path) = 0;
    virtual bool SaveToFileHandle(std::FILE* file) = 0;
    // Writes a shape file through the platform's write-then-rename.
    virtual bool SaveToFile(const char* path) = 0;
    // The records, in list order (what a body turns into shapes).
    virtual int GetShapeCount() = 0;
    virtual const SPhysShape* GetShape(int index) = 0;
};

class CPhysShapeModel : public IPhysShapeModel {
public:
    static constexpr const char kFileTag[9] = {'P', 'H', 'Y', 'S', '_', 'F', 'I', 'L', 'E'};

    CPhysShapeModel() : m_Shapes(16, 8) {}
    SNameID GetGUID() override { return MakeGUID("CPhysShapeModel"); }
    int GetObjectSize() override { return sizeof(*this); }

    void AddSphere(float radius, const D3DXVECTOR3& centre) override;
    void AddCapsule(float radius, const D3DXVECTOR3& end1, const D3DXVECTOR3& end2) override;
    void AddBox(const D3DXVECTOR3& halfSize, const D3DXMATRIX& matrix) override;
    void AddMarker(float value, const D3DXVECTOR3& point1, const D3DXVECTOR3& point2) override;
    void Clear() override;
    int GetMarkerCount() override;
    bool GetMarker(int i, float& value, D3DXVECTOR3& point1, D3DXVECTOR3& point2) override;
    void SaveToStream(CMemoryStream& stream) override;
    bool LoadFromStream(CMemoryStream& stream) override;
    bool LoadFromFileHandle(IFileHandler* file) override;
    bool LoadFromFile(const char* path) override;
    bool SaveToFileHandle(std::FILE* file) override;
    bool SaveToFile(const char* path) override;
    int GetShapeCount() override { return m_Shapes.GetCount(); }
    const SPhysShape* GetShape(int index) override { return m_Shapes.ElementAt(index); }

    // The shape file's bytes: tag, length, stream.
    void SaveToBytes(CMemoryStream& out);
    // Loads the bytes of a whole shape file; false (with a log line) when they are damaged.
    bool LoadFromBytes(const void* data, int size);

private:
    void Append(int type, float value, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& size,
                const D3DXMATRIX& matrix);
    CXArray<SPhysShape> m_Shapes;
};

IInterface* CreatePhysShapeModel();
