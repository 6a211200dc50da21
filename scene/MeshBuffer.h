#pragma once
// SMeshBuffer: a system-memory geometry block (vertices and 16-bit indices) that meshes are
// generated into before they are copied to the device.
#include <cstdint>

#include "platform/WinTypes.h"

struct SMeshBuffer {
    void* pVertices = nullptr;
    std::uint16_t* pIndices = nullptr;
    int iIndexCapacity = 0;
    int iVertexCapacity = 0;
    int iIndexCount = 0;
    int iVertexCount = 0;
    DWORD dwFVF = 0;
    int iStride = 0;
    int iDrawFirst = 0;  // draw range: first index and index count
    int iDrawCount = 0;

    SMeshBuffer() = default;
    ~SMeshBuffer() { Free(); }
    SMeshBuffer(const SMeshBuffer&) = delete;
    SMeshBuffer& operator=(const SMeshBuffer&) = delete;

    // (Re)allocates room for vertexCount vertices of stride bytes and indexCount indices;
    // capacities and counts become those numbers. False for negative sizes.
    bool Allocate(int vertexCount, int stride, int indexCount, DWORD fvf);
    void Free();

    std::uint8_t* VertexAt(int i) { return static_cast<std::uint8_t*>(pVertices) + static_cast<long>(i) * iStride; }
};
