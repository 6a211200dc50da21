#pragma once
// SMeshBuffer: a system-memory geometry block, vertices followed by 16-bit indices in one heap
// block. Models, effects, text and the landscape generate their geometry into one and hand it
// to the model manager's render buffers (or copy it to a device buffer of their own).
#include <cstddef>

#include "platform/WinTypes.h"

struct SMeshBuffer {
    BYTE* pVertexData = nullptr;
    WORD* pIndexData = nullptr;  // inside the same block, after vertex capacity x stride bytes
    int iIndexCount = 0;         // in use
    int iVertexCount = 0;
    int iVertexCapacity = 0;
    int iIndexCapacity = 0;
    DWORD dwFVF = 0;
    int iStride = 0;             // bytes per vertex, GetFVFVertexSize of the FVF
    int iFirstIndex = 0;         // where a copy into the render buffers starts
    int iFirstVertex = 0;

    SMeshBuffer() = default;
    ~SMeshBuffer();
    SMeshBuffer(const SMeshBuffer&) = delete;
    SMeshBuffer& operator=(const SMeshBuffer&) = delete;

    // Frees the old block and makes room for the counts in the FVF's stride; counts in use
    // and capacities become the given numbers (first index and vertex 0). False, with nothing
    // allocated, for negative counts.
    bool Allocate(int indexCount, int vertexCount, DWORD fvf);
    void Free();

    BYTE* VertexAt(int i) { return pVertexData + static_cast<std::ptrdiff_t>(i) * iStride; }
    float* Vertex(int i) { return reinterpret_cast<float*>(VertexAt(i)); }
};
