#pragma once
// Mesh: the geometry container of all drawing. Vertices in a Direct3D 8 FVF with optional
// 16-bit indices, in Direct3D buffers (kinds 0-4) or heap arrays (kind 5); the mesh block of
// model files, OBJ text export and import, and bounds.
#include <cstdio>

#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DXMath.h"

class IFileHandler;

// The unpacked vertex used to edit meshes; fields without gaps.
struct SMeshVertex {
    float position[6];  // x, y, z, then reciprocal w or blend weights, as the FVF holds
    float normal[3];
    float pointSize;
    DWORD diffuse;
    DWORD specular;
    float tex0[2];
    float tex1[2];
};

// Vertex size of an FVF: position by its kind (XYZ 12; XYZRHW and XYZB1 16; XYZB2 20; XYZB3
// 24; other kinds 0), point size 4, normal 12, diffuse 4, specular 4, and 8 for every texture
// set (two floats each).
int GetFVFVertexSize(DWORD fvf);

class Mesh {
public:
    enum EPrimitive { kPointList = 0, kTriangleList = 1, kTriangleStrip = 2 };

    Mesh(int vertexCount = 0, int bufferKind = 5, DWORD fvf = 0, int primitiveKind = 0, int indexCount = 0,
         DWORD usage = 0);
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Throws std::runtime_error("Mesh::Allocate can`t create vertex buffer") when no vertex
    // buffer can be made even in system memory.
    void Allocate(int vertexCount, int bufferKind, DWORD fvf, int primitiveKind, int indexCount, DWORD usage);
    void Free();
    void Lock(bool vertices, bool indices);
    void LockNoOverwrite(bool vertices, bool indices);
    void Unlock(bool vertices, bool indices);
    void Render(bool setStream);

    // The mesh block of a model file: FVF, vertex count, index count (int32 each), vertices,
    // then the indices when there are any.
    void Save(std::FILE* file);
    // Read from an open file handler or from the current file of the pack file system. A
    // block whose counts, sizes or indices do not fit the file or the format is refused with
    // a line in the log (false; the mesh is then empty).
    bool Load(IFileHandler* file, int bufferKind);
    bool LoadFromPack(int bufferKind);

    SMeshVertex* GetVertices();  // new[]: the caller deletes it
    void SetVertices(const SMeshVertex* vertices);
    void Transform(const D3DXMATRIX& matrix);
    float GetBoundingRadius();
    D3DXVECTOR3 GetCenter();
    D3DXVECTOR3 GetSize();
    void Optimize(int* indexCount = nullptr, int* vertexCount = nullptr);
    int SaveObj(const char* path);
    void LoadObj(const char* path);

    // Code that binds vertex streams itself forgets the last mesh drawn.
    static void ClearLastMesh();

    IDirect3DVertexBuffer8* m_lpVB;
    IDirect3DIndexBuffer8* m_lpIB;
    BYTE* m_pVertexData;
    WORD* m_pIndexData;
    int m_iVertexCount;
    int m_iPrimitiveKind;
    int m_iFrameSheet;
    int m_iFrameRows;
    int m_iFrameColumns;
    int m_iFrame;
    int m_iIndexCount;
    int m_iStartIndex;
    int m_iBaseVertex;
    DWORD m_dwFVF;
    int m_iStride;
    int m_iMemoryEstimate;
    int m_iBufferKind;

private:
    // Locks the chosen buffers whole; kind 2 locks with the given flag.
    void LockWith(DWORD dynamicFlag, bool vertices, bool indices);
    bool LoadBlock(int (*read)(void* context, void* buffer, int count), void* context, int available, int bufferKind);
    void FrameTransform(D3DXMATRIX* out) const;
    int PositionFloats() const;
};
