#include "graphics/MeshBuffer.h"

#include <cstdlib>
#include <new>

#include "graphics/Mesh.h"

SMeshBuffer::~SMeshBuffer() { Free(); }

void SMeshBuffer::Free() {
    std::free(pVertexData);
    pVertexData = nullptr;
    pIndexData = nullptr;
    iIndexCount = iVertexCount = iVertexCapacity = iIndexCapacity = 0;
    iFirstIndex = iFirstVertex = 0;
}

bool SMeshBuffer::Allocate(int indexCount, int vertexCount, DWORD fvf) {
    Free();
    if (indexCount < 0 || vertexCount < 0) return false;
    iStride = GetFVFVertexSize(fvf);
    const std::size_t vertexBytes = static_cast<std::size_t>(vertexCount) * static_cast<std::size_t>(iStride);
    // Two spare bytes keep the index pointer inside the block when there are no indices.
    // calloc: the location's pools are large and mostly unused; fresh zero pages become
    // resident only where a mesh is written.
    pVertexData = static_cast<BYTE*>(std::calloc(vertexBytes + static_cast<std::size_t>(indexCount) * 2 + 2, 1));
    if (!pVertexData) throw std::bad_alloc();
    pIndexData = reinterpret_cast<WORD*>(pVertexData + vertexBytes);
    iIndexCount = iIndexCapacity = indexCount;
    iVertexCount = iVertexCapacity = vertexCount;
    dwFVF = fvf;
    iFirstIndex = iFirstVertex = 0;
    return true;
}
