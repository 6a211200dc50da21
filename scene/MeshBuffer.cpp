/*
 * Reserves zero-filled vertex and index blocks for generated geometry and releases them again,
 * with Allocate replacing whatever the buffer held.
 */
#include "scene/MeshBuffer.h"

#include <cstdlib>
#include <cstring>

bool SMeshBuffer::Allocate(int vertexCount, int stride, int indexCount, DWORD fvf) {
    // Checked before Free, so a refused size leaves the old contents in place.
    if (vertexCount < 0 || stride < 0 || indexCount < 0) return false;
    Free();
    const std::size_t vbytes = static_cast<std::size_t>(vertexCount) * static_cast<std::size_t>(stride);
    const std::size_t ibytes = static_cast<std::size_t>(indexCount) * sizeof(std::uint16_t);
    pVertices = vbytes ? std::calloc(1, vbytes) : nullptr;
    pIndices = ibytes ? static_cast<std::uint16_t*>(std::calloc(1, ibytes)) : nullptr;
    // A block of zero bytes stays null and is no failure; if one of two allocations fails, the
    // other is released too.
    if ((vbytes && !pVertices) || (ibytes && !pIndices)) {
        Free();
        return false;
    }
    iVertexCapacity = iVertexCount = vertexCount;
    iIndexCapacity = iIndexCount = indexCount;
    iStride = stride;
    dwFVF = fvf;
    iDrawFirst = 0;
    iDrawCount = indexCount;
    return true;
}

void SMeshBuffer::Free() {
    std::free(pVertices);
    std::free(pIndices);
    pVertices = nullptr;
    pIndices = nullptr;
    iIndexCapacity = iVertexCapacity = iIndexCount = iVertexCount = 0;
    iDrawFirst = iDrawCount = 0;
}
