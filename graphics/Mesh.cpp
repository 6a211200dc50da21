/*
 * Holds vertex and index data in Direct3D 8 buffers, or in plain arrays for buffer kind 5, and
 * draws, edits, loads and saves it. Allocate fixes the vertex format, stride and counts that the
 * other methods rely on. Lock then points m_pVertexData and m_pIndexData at the memory, an edit
 * goes through those pointers, and Unlock clears them again; for kind 5 they stay valid
 * throughout. Loaders check their input in temporary vectors before they allocate and copy. Render
 * skips the stream binding while the shared g_LastMesh record still names the mesh, so code that
 * changes the stream by other means must call ClearLastMesh.
 */
#include "graphics/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/PackFiles.h"
#include "graphics/Graphic.h"
#include "platform/PathResolver.h"
#include "platform/d3dx8/D3DXMesh.h"

namespace {

// The last mesh whose stream was bound, so that repeated draws skip the binding. Drawing sets
// it on the main thread; meshes are made and freed on loader threads too, so the mesh is
// atomic (the other fields are read only while it names the mesh being drawn).
struct SLastMesh {
    std::atomic<const Mesh*> pMesh{nullptr};
    // Copies of the mesh's values at the time of binding. Render compares them to notice that the
    // same mesh has since changed its format or frame sheet.
    int iFrameSheet = 0;
    DWORD dwFVF = 0;
};
SLastMesh g_LastMesh;

// Largest counts a mesh block may hold: 16-bit indices name at most 65536 vertices.
constexpr int kMaxVertices = 65536;
// At two bytes each this is 32 MiB, so the byte counts that LoadBlock passes to its reader as int
// cannot overflow.
constexpr int kMaxIndices = 16 * 1024 * 1024;
// Limit on each list LoadObj collects: positions, normals, coordinates, distinct corners and
// triangles. Corner numbers therefore stay below 25500 and fit a 16-bit index.
constexpr int kObjCapacity = 25500;

const char kNoCoordinates[] =
    "\xC2 obj-\xF4\xE0\xE9\xEB\xE5 \xED\xE5 \xF1\xEE\xE4\xE5\xF0\xE6\xE0\xF2\xF1\xFF "
    "\xF2\xE5\xEA\xF1\xF2\xF3\xF0\xED\xFB\xE5 \xEA\xEE\xEE\xF0\xE4\xE8\xED\xE0\xF2\xFB \xE8\xEB\xE8 "
    "\xED\xEE\xF0\xEC\xE0\xEB\xE8";

// Size of the position part together with its blend weights: XYZB2 is three floats plus two
// weights, 20 bytes. Zero marks a format not handled here, and LoadBlock refuses such a block.
int PositionBytes(DWORD fvf) {
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: return 12;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZB1: return 16;
    case D3DFVF_XYZB2: return 20;
    case D3DFVF_XYZB3: return 24;
    default: return 0;
    }
}

}  // namespace

// Adds up the stride from the format flags, counting each texture coordinate set as two floats.
// Position, normal and one set give 12 + 12 + 8 = 32 bytes, the layout SaveObj requires.
int GetFVFVertexSize(DWORD fvf) {
    int size = PositionBytes(fvf);
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    size += 8 * static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    return size;
}

// Makes the next Render with setStream bind its buffers again, whichever mesh it draws. Needed
// after a device reset or after other code has set stream 0.
void Mesh::ClearLastMesh() { g_LastMesh.pMesh = nullptr; }

// The buffer kind starts as 5 with null pointers because Allocate calls Free first: deleting null
// arrays does nothing, while an unset kind or pointer would be acted upon.
Mesh::Mesh(int vertexCount, int bufferKind, DWORD fvf, int primitiveKind, int indexCount, DWORD usage)
    : m_lpVB(nullptr), m_lpIB(nullptr), m_pVertexData(nullptr), m_pIndexData(nullptr), m_iVertexCount(0),
      m_iPrimitiveKind(0), m_iFrameSheet(0), m_iFrameRows(0), m_iFrameColumns(0), m_iFrame(0), m_iIndexCount(0),
      m_iStartIndex(0), m_iBaseVertex(0), m_dwFVF(0), m_iStride(0), m_iMemoryEstimate(0), m_iBufferKind(5) {
    Allocate(vertexCount, bufferKind, fvf, primitiveKind, indexCount, usage);
}

Mesh::~Mesh() { Free(); }

void Mesh::Free() {
    const Mesh* self = this;
    // Clears the record only if it names this mesh, in one atomic step, so freeing a mesh on a
    // loader thread leaves another mesh's binding alone. Without it, a new mesh at the same
    // address would pass for already bound. The exchange overwrites its first argument on failure,
    // hence the local copy of this.
    g_LastMesh.pMesh.compare_exchange_strong(self, nullptr);
    // Only kind 5 owns its arrays. For the other kinds the data pointers lead into a locked
    // Direct3D buffer, so they are just nulled below and must not be deleted.
    if (m_iBufferKind == 5) {
        delete[] m_pVertexData;
        delete[] m_pIndexData;
    } else {
        if (m_lpVB) m_lpVB->Release();
        if (m_lpIB) m_lpIB->Release();
    }
    m_lpVB = nullptr;
    m_lpIB = nullptr;
    m_pVertexData = nullptr;
    m_pIndexData = nullptr;
}

// Discards the old contents and makes zeroed arrays (kind 5) or device buffers. Kind 2 is dynamic
// in the default pool, kind 4 stays in system memory, and kinds 0 and 1 are managed; without a HAL
// device they all go to system memory. Negative counts become 0. The frame sheet settings are
// reset, so a caller sets them after this call.
void Mesh::Allocate(int vertexCount, int bufferKind, DWORD fvf, int primitiveKind, int indexCount, DWORD usage) {
    Free();
    m_iVertexCount = std::max(0, vertexCount);
    m_iIndexCount = std::max(0, indexCount);
    m_iBufferKind = bufferKind;
    m_dwFVF = fvf;
    m_iPrimitiveKind = primitiveKind;
    m_iStride = GetFVFVertexSize(fvf);
    m_iFrameSheet = m_iFrameRows = m_iFrameColumns = 0;
    const UINT vertexBytes = static_cast<UINT>(m_iStride) * static_cast<UINT>(m_iVertexCount);
    const UINT indexBytes = 2u * static_cast<UINT>(m_iIndexCount);
    if (bufferKind == 5) {
        // At least one element is allocated, so an empty kind 5 mesh still has non-null pointers
        // and passes the pointer tests of the other methods.
        m_pVertexData = new BYTE[std::max(1u, vertexBytes)]();
        m_pIndexData = new WORD[std::max(1, m_iIndexCount)]();
        m_iMemoryEstimate = 0;
        return;
    }
    // Vertex and index bytes plus a flat 2048: four 32-byte vertices and six indices give 128 + 12
    // + 2048 = 2188. It is set before creation, so it stands even if no buffer is made.
    m_iMemoryEstimate = static_cast<int>(vertexBytes + indexBytes + 2048);
    IDirect3DDevice8* device = graph.m_lpDevice;
    // The counts are kept but both buffers stay null. Render then returns at once and Lock leaves
    // the data pointers null, which is why users of those pointers test them first.
    if (!device || vertexBytes == 0) return;
    bool hardware = graph.m_bHAL != 0;
    DWORD vbUsage = (bufferKind >= 2) ? D3DUSAGE_DYNAMIC : 0;
    D3DPOOL pool;
    switch (bufferKind) {
    case 2: pool = hardware ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM; break;
    case 4: pool = D3DPOOL_SYSTEMMEM; break;
    default: pool = hardware ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM; break;
    }
    // Without hardware transform the vertices are processed on the CPU, and the buffer has to be
    // created for that.
    if (bufferKind == 4 || !graph.m_bHardwareTnL) vbUsage |= D3DUSAGE_SOFTWAREPROCESSING;
    // XYZRHW vertices are already in screen space, so the buffer is declared as not needing
    // clipping.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) vbUsage |= D3DUSAGE_DONOTCLIP;
    vbUsage |= usage;
    if (FAILED(device->CreateVertexBuffer(vertexBytes, vbUsage, fvf, pool, &m_lpVB))) {
        g_Log.Error("CMesh::Allocate Can`t create vertex buffer in videomemory");
        m_lpVB = nullptr;
        // Second attempt, in system memory. If that fails too the mesh cannot be drawn at all, so
        // this throws, whereas a missing index buffer is only logged.
        if (FAILED(device->CreateVertexBuffer(vertexBytes, vbUsage | D3DUSAGE_SOFTWAREPROCESSING, fvf,
                                              D3DPOOL_SYSTEMMEM, &m_lpVB))) {
            m_lpVB = nullptr;
            g_Log.Error("Mesh::Allocate can`t create vertex buffer");
            throw std::runtime_error("Mesh::Allocate can`t create vertex buffer");
        }
    }
    // Primitive kind 0 is a point list, drawn without indices, so it gets no index buffer even if
    // a count was given.
    if (primitiveKind == 0 || indexBytes == 0) return;
    DWORD ibUsage = vbUsage;
    D3DPOOL ibPool = pool;
    // Kind 0 pairs its vertex buffer with a dynamic index buffer in system memory; the other kinds
    // reuse the vertex buffer's pool and usage.
    if (bufferKind == 0) {
        ibUsage = vbUsage | D3DUSAGE_DYNAMIC;
        ibPool = D3DPOOL_SYSTEMMEM;
    }
    if (FAILED(device->CreateIndexBuffer(indexBytes, ibUsage, D3DFMT_INDEX16, ibPool, &m_lpIB))) {
        g_Log.Error("CMesh::Allocate Can`t create index buffer in videomemory");
        m_lpIB = nullptr;
        DWORD retry = (ibUsage | D3DUSAGE_SOFTWAREPROCESSING) & ~D3DUSAGE_DYNAMIC;
        // The dynamic flag was removed just above, so after this line kind 1 is the one kind whose
        // retry goes without it.
        if (bufferKind != 1) retry |= D3DUSAGE_DYNAMIC;
        if (FAILED(device->CreateIndexBuffer(indexBytes, retry, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &m_lpIB))) {
            m_lpIB = nullptr;
            g_Log.Error("Mesh::Allocate can`t create index buffer");
        }
    }
}

// For a kind 2 mesh the old contents are undefined after this lock, so the caller must write
// everything it is going to draw.
void Mesh::Lock(bool vertices, bool indices) { LockWith(D3DLOCK_DISCARD, vertices, indices); }

// For a kind 2 mesh the caller promises not to touch data that draws already issued may still be
// using, for example by appending behind it.
void Mesh::LockNoOverwrite(bool vertices, bool indices) { LockWith(D3DLOCK_NOOVERWRITE, vertices, indices); }

// Locks the whole buffers. Direct3D accepts the discard and no-overwrite flags only on dynamic
// buffers, so kinds other than 2 lock with 0. A failed lock leaves the data pointer as it was,
// normally null, and callers have to test it.
void Mesh::LockWith(DWORD dynamicFlag, bool vertices, bool indices) {
    if (m_iBufferKind == 5) return;
    DWORD flags = m_iBufferKind == 2 ? dynamicFlag : 0;
    if (vertices && m_lpVB) {
        BYTE* data = nullptr;
        if (SUCCEEDED(m_lpVB->Lock(0, 0, &data, flags))) m_pVertexData = data;
    }
    if (indices && m_lpIB) {
        BYTE* data = nullptr;
        if (SUCCEEDED(m_lpIB->Lock(0, 0, &data, flags))) m_pIndexData = reinterpret_cast<WORD*>(data);
    }
}

// A non-null pointer stands for a held lock, so unlocking after a failed Lock does nothing. Locks
// do not nest: the first Unlock clears the pointer and a second one is ignored.
void Mesh::Unlock(bool vertices, bool indices) {
    if (m_iBufferKind == 5) return;
    if (vertices && m_lpVB && m_pVertexData) {
        m_lpVB->Unlock();
        m_pVertexData = nullptr;
    }
    if (indices && m_lpIB && m_pIndexData) {
        m_lpIB->Unlock();
        m_pIndexData = nullptr;
    }
}

// Builds the texture matrix that shrinks coordinates from 0 to 1 onto one cell of the frame sheet.
// With 4 columns and 2 rows, frame 6 is column 2, row 1: scale 0.25 by 0.5, offset 0.5, 0.5. The
// offset sits in the third row because two-component coordinates are extended with a 1 there.
// Column and row counts of 0 are taken as 1, which avoids dividing by zero.
void Mesh::FrameTransform(D3DXMATRIX* out) const {
    D3DXMatrixIdentity(out);
    int columns = std::max(1, m_iFrameColumns), rows = std::max(1, m_iFrameRows);
    out->_11 = 1.0f / static_cast<float>(columns);
    out->_22 = 1.0f / static_cast<float>(rows);
    out->_31 = static_cast<float>(m_iFrame % columns) / static_cast<float>(columns);
    out->_32 = static_cast<float>(m_iFrame / columns) / static_cast<float>(rows);
}

// Draws the whole mesh. With setStream false nothing is bound, so the caller must know that this
// mesh's buffers and vertex format are still the current ones.
void Mesh::Render(bool setStream) {
    IDirect3DDevice8* device = graph.m_lpDevice;
    if (!m_lpVB || !device) return;
    if (setStream) {
        if (g_LastMesh.pMesh != this) {
            if (m_iFrameSheet) {
                D3DXMATRIX m;
                FrameTransform(&m);
                device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
                device->SetVertexShader(m_dwFVF);
                device->SetTransform(D3DTS_TEXTURE0, &m);
            } else {
                device->SetVertexShader(m_dwFVF);
            }
            if (m_iPrimitiveKind != 0 && FAILED(device->SetIndices(m_lpIB, 0))) g_Log.Error("Mesh::Render SetIndices fails");
            if (FAILED(device->SetStreamSource(0, m_lpVB, static_cast<UINT>(m_iStride))))
                g_Log.Error("Mesh::Render SetStreamSource fails");
            g_LastMesh.iFrameSheet = m_iFrameSheet;
            g_LastMesh.dwFVF = m_dwFVF;
            // Stored after the two values above, so that they belong to the mesh the record names.
            g_LastMesh.pMesh = this;
        } else {
            // Allocate clears the record through Free, so this catches a frame sheet or format
            // changed directly in the fields of a mesh that is still bound.
            if (g_LastMesh.iFrameSheet != m_iFrameSheet || g_LastMesh.dwFVF != m_dwFVF) {
                device->SetVertexShader(m_dwFVF);
                g_LastMesh.iFrameSheet = m_iFrameSheet;
                g_LastMesh.dwFVF = m_dwFVF;
            }
            // Set again on each such draw, even for the same mesh: the frame may have advanced,
            // and the end of the previous Render switched the texture transform off.
            if (m_iFrameSheet) {
                D3DXMATRIX m;
                FrameTransform(&m);
                device->SetTransform(D3DTS_TEXTURE0, &m);
                device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
            }
        }
    }
    if (m_iPrimitiveKind == 0) {
        if (FAILED(device->DrawPrimitive(D3DPT_POINTLIST, static_cast<UINT>(m_iBaseVertex), static_cast<UINT>(m_iVertexCount))))
            g_Log.Error("Mesh::Render DrawPrimitive fails");
        else
            graph.CountDraw(m_iVertexCount, m_iVertexCount);
    } else {
        D3DPRIMITIVETYPE type = m_iPrimitiveKind == 1 ? D3DPT_TRIANGLELIST : D3DPT_TRIANGLESTRIP;
        // Six indices make 6 / 3 = 2 triangles as a list, or 6 - 2 = 4 as a strip. A result of
        // zero or less is not sent to the device and goes to the log as a failed draw.
        int primitives = m_iPrimitiveKind == 1 ? m_iIndexCount / 3 : m_iIndexCount - 2;
        if (primitives <= 0 ||
            FAILED(device->DrawIndexedPrimitive(type, static_cast<UINT>(m_iBaseVertex), static_cast<UINT>(m_iVertexCount),
                                                static_cast<UINT>(m_iStartIndex), static_cast<UINT>(primitives))))
            g_Log.Error("Mesh::Render DrawIndexedPromitive fails");
        else
            graph.CountDraw(primitives, m_iVertexCount);
    }
    // The texture transform is device state, so leaving it on would shift the texture coordinates
    // of whatever is drawn next.
    if (m_iFrameSheet) device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// ---------------------------------------------------------------------------------------------
void Mesh::Save(std::FILE* file) {
    XTRY
    if (!file) return;
    // Layout of a block: vertex format, vertex count and index count as 32-bit values, then the
    // raw vertices, then the 16-bit indices. LoadBlock reads the same order. The primitive kind is
    // not stored, and a loaded block with indices always becomes a triangle list.
    std::int32_t header[3] = {static_cast<std::int32_t>(m_dwFVF), m_iVertexCount, m_iIndexCount};
    std::fwrite(header, 4, 3, file);
    Lock(true, m_iIndexCount > 0);
    if (m_pVertexData && m_iVertexCount > 0)
        std::fwrite(m_pVertexData, static_cast<std::size_t>(m_iStride), static_cast<std::size_t>(m_iVertexCount), file);
    if (m_iIndexCount > 0 && m_pIndexData) std::fwrite(m_pIndexData, 2, static_cast<std::size_t>(m_iIndexCount), file);
    Unlock(true, m_iIndexCount > 0);
    XCATCH("Mesh::Save")
}

// Reads one block through a callback that returns the number of bytes it delivered; available is
// what remains in the source. Everything is checked before the real buffers are made, and a
// rejected block leaves an empty mesh of the requested kind and returns false.
bool Mesh::LoadBlock(int (*read)(void*, void*, int), void* context, int available, int bufferKind) {
    std::int32_t header[3];
    if (available < 12 || read(context, header, 12) != 12) {
        g_Log.Error("Mesh::Load mesh block header is truncated");
        Allocate(0, bufferKind, 0, 0, 0, 0);
        return false;
    }
    available -= 12;
    DWORD fvf = static_cast<DWORD>(header[0]);
    int vertexCount = header[1], indexCount = header[2];
    int stride = GetFVFVertexSize(fvf);
    // Stored vertices carry two-float texture coordinates: a block whose format asks for other
    // sizes would not match the buffer the device makes for it.
    if (PositionBytes(fvf) == 0 || (fvf & 0xFFFF0000u) != 0 || vertexCount < 0 || vertexCount > kMaxVertices ||
        indexCount < 0 || indexCount > kMaxIndices) {
        g_Log.Error("Mesh::Load mesh block has a bad format or count (FVF %u, %d vertices, %d indices)", fvf, vertexCount,
                    indexCount);
        Allocate(0, bufferKind, 0, 0, 0, 0);
        return false;
    }
    std::int64_t needed = static_cast<std::int64_t>(stride) * vertexCount + 2ll * indexCount;
    // Tested before the vectors below are sized, so a wrong count in a short file cannot cause a
    // large allocation. Three 32-byte vertices with three indices need 96 + 6 = 102 bytes.
    if (needed > available) {
        g_Log.Error("Mesh::Load mesh block is longer than the file");
        Allocate(0, bufferKind, 0, 0, 0, 0);
        return false;
    }
    std::vector<std::uint8_t> vertices(static_cast<std::size_t>(stride) * vertexCount);
    std::vector<WORD> indices(static_cast<std::size_t>(indexCount));
    if ((!vertices.empty() && read(context, vertices.data(), static_cast<int>(vertices.size())) != static_cast<int>(vertices.size())) ||
        (!indices.empty() && read(context, indices.data(), indexCount * 2) != indexCount * 2)) {
        g_Log.Error("Mesh::Load mesh block is truncated");
        Allocate(0, bufferKind, 0, 0, 0, 0);
        return false;
    }
    // With 4 vertices the valid indices are 0 to 3. A larger one would make the device read beyond
    // the vertex buffer when drawing.
    for (WORD i : indices)
        if (i >= vertexCount) {
            g_Log.Error("Mesh::Load mesh block has an index past its %d vertices", vertexCount);
            Allocate(0, bufferKind, 0, 0, 0, 0);
            return false;
        }
    // A block without indices becomes a point list, any other a triangle list.
    Allocate(vertexCount, bufferKind, fvf, indexCount > 0 ? 1 : 0, indexCount, 0);
    Lock(true, indexCount > 0);
    if (m_pVertexData && !vertices.empty()) std::memcpy(m_pVertexData, vertices.data(), vertices.size());
    if (m_pIndexData && !indices.empty()) std::memcpy(m_pIndexData, indices.data(), indices.size() * 2);
    Unlock(true, indexCount > 0);
    // True means that the block was valid. Without a device the data pointers are null, the copies
    // above are skipped and the result is the same.
    return true;
}

bool Mesh::Load(IFileHandler* file, int bufferKind) {
    XTRY
    if (!file) return false;
    // Counts from the current position, so the block may lie in the middle of a file; the caller
    // moves there first.
    int available = file->GetLength() - file->Tell();
    auto read = [](void* context, void* buffer, int count) {
        // Turns the yes-or-no result of ReadFully into the byte count LoadBlock expects. The
        // lambda captures nothing, which lets it convert to a plain function pointer, so the file
        // travels as the context.
        return ReadFully(static_cast<IFileHandler*>(context), buffer, count) ? count : 0;
    };
    return LoadBlock(read, file, available, bufferKind);
    XCATCH("Mesh::Load")
}

// Same as Load, but reads from the current position of the global pack file system, so the right
// entry must be open and positioned beforehand. No context is needed.
bool Mesh::LoadFromPack(int bufferKind) {
    XTRY
    int available = g_MFFileSystem.GetLength() - g_MFFileSystem.Tell();
    auto read = [](void*, void* buffer, int count) { return g_MFFileSystem.Read(buffer, count); };
    return LoadBlock(read, nullptr, available, bufferKind);
    XCATCH("Mesh::LoadFromPack")
}

// ---------------------------------------------------------------------------------------------
int Mesh::PositionFloats() const { return PositionBytes(m_dwFVF) / 4; }

// Unpacks the vertices into records whose layout does not depend on the vertex format. The caller
// owns the array and frees it with delete[]. It is never null: parts the format lacks stay zero,
// and if the buffer cannot be locked the whole array is zero.
SMeshVertex* Mesh::GetVertices() {
    XTRY
    auto* out = new SMeshVertex[static_cast<std::size_t>(std::max(1, m_iVertexCount))]();
    Lock(true, false);
    if (!m_pVertexData) return out;
    int sets = static_cast<int>((m_dwFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int i = 0; i < m_iVertexCount; ++i) {
        const BYTE* p = m_pVertexData + static_cast<std::size_t>(i) * m_iStride;
        SMeshVertex& v = out[i];
        int n = PositionFloats();
        std::memcpy(v.position, p, static_cast<std::size_t>(n) * 4);
        p += n * 4;
        // The order of these steps is the fixed order of parts in a Direct3D vertex: position with
        // weights, normal, point size, diffuse, specular, texture coordinates. SetVertices must
        // follow the same order.
        if (m_dwFVF & D3DFVF_NORMAL) std::memcpy(v.normal, p, 12), p += 12;
        if (m_dwFVF & D3DFVF_PSIZE) std::memcpy(&v.pointSize, p, 4), p += 4;
        if (m_dwFVF & D3DFVF_DIFFUSE) std::memcpy(&v.diffuse, p, 4), p += 4;
        if (m_dwFVF & D3DFVF_SPECULAR) std::memcpy(&v.specular, p, 4), p += 4;
        if (sets >= 1) std::memcpy(v.tex0, p, 8), p += 8;
        if (sets >= 2) std::memcpy(v.tex1, p, 8);
    }
    Unlock(true, false);
    return out;
    XCATCH("Mesh::GetVertices")
}

// The reverse of GetVertices; the array must hold at least m_iVertexCount records. Parts the
// format lacks are ignored, and texture sets beyond the second are not written.
void Mesh::SetVertices(const SMeshVertex* vertices) {
    XTRY
    if (!vertices) return;
    Lock(true, false);
    if (!m_pVertexData) return;
    int sets = static_cast<int>((m_dwFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int i = 0; i < m_iVertexCount; ++i) {
        BYTE* p = m_pVertexData + static_cast<std::size_t>(i) * m_iStride;
        const SMeshVertex& v = vertices[i];
        int n = PositionFloats();
        std::memcpy(p, v.position, static_cast<std::size_t>(n) * 4);
        p += n * 4;
        if (m_dwFVF & D3DFVF_NORMAL) std::memcpy(p, v.normal, 12), p += 12;
        if (m_dwFVF & D3DFVF_PSIZE) std::memcpy(p, &v.pointSize, 4), p += 4;
        if (m_dwFVF & D3DFVF_DIFFUSE) std::memcpy(p, &v.diffuse, 4), p += 4;
        if (m_dwFVF & D3DFVF_SPECULAR) std::memcpy(p, &v.specular, 4), p += 4;
        if (sets >= 1) std::memcpy(p, v.tex0, 8), p += 8;
        if (sets >= 2) std::memcpy(p, v.tex1, 8);
    }
    Unlock(true, false);
    XCATCH("Mesh::SetVertices")
}

// Bakes the matrix into the stored vertices, so repeated calls add up. Vectors are rows, and the
// translation is therefore taken from the fourth row.
void Mesh::Transform(const D3DXMATRIX& m) {
    XTRY
    Lock(true, false);
    if (!m_pVertexData || PositionFloats() < 3) {
        Unlock(true, false);
        return;
    }
    for (int i = 0; i < m_iVertexCount; ++i) {
        float* p = reinterpret_cast<float*>(m_pVertexData + static_cast<std::size_t>(i) * m_iStride);
        float x = p[0], y = p[1], z = p[2];
        p[0] = x * m._11 + y * m._21 + z * m._31 + m._41;
        p[1] = x * m._12 + y * m._22 + z * m._32 + m._42;
        p[2] = x * m._13 + y * m._23 + z * m._33 + m._43;
        if (m_dwFVF & D3DFVF_NORMAL) {
            // Blend weights lie between position and normal, so the normal starts at float 3 for
            // XYZ but at float 4 for XYZB1.
            float* n = p + PositionFloats();
            float nx = n[0], ny = n[1], nz = n[2];
            D3DXVECTOR3 r(nx * m._11 + ny * m._21 + nz * m._31, nx * m._12 + ny * m._22 + nz * m._32,
                          nx * m._13 + ny * m._23 + nz * m._33);
            // Normals take no translation, and normalising removes a uniform scale: after scaling
            // by 2 a normal of length 2 returns to 1.
            D3DXVec3Normalize(&r, &r);
            n[0] = r.x;
            n[1] = r.y;
            n[2] = r.z;
        }
    }
    Unlock(true, false);
    XCATCH("Mesh::Transform")
}

// Largest distance of a vertex from the mesh's origin, not from its centre. Squares are compared
// and a single root taken: (3, 4, 0) and (1, 1, 1) give 25 and 3, so the result is 5. An empty
// mesh gives 0.
float Mesh::GetBoundingRadius() {
    Lock(true, false);
    float best = 0;
    // A vertex format without a position has no 12 bytes of coordinates to read.
    if (m_pVertexData && PositionFloats() >= 3)
        for (int i = 0; i < m_iVertexCount; ++i) {
            const float* p = reinterpret_cast<const float*>(m_pVertexData + static_cast<std::size_t>(i) * m_iStride);
            best = std::max(best, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        }
    Unlock(true, false);
    return std::sqrt(best);
}

namespace {
// The limits start inverted so that the first vertex replaces both. With no readable vertices they
// stay that way: GetCenter then returns zero and GetSize returns -2e10 on each axis, which callers
// can test for.
void Bounds(Mesh& mesh, D3DXVECTOR3* lo, D3DXVECTOR3* hi) {
    *lo = D3DXVECTOR3(1e10f, 1e10f, 1e10f);
    *hi = D3DXVECTOR3(-1e10f, -1e10f, -1e10f);
    mesh.Lock(true, false);
    if (mesh.m_pVertexData && PositionBytes(mesh.m_dwFVF) >= 12)
        for (int i = 0; i < mesh.m_iVertexCount; ++i) {
            const float* p = reinterpret_cast<const float*>(mesh.m_pVertexData + static_cast<std::size_t>(i) * mesh.m_iStride);
            D3DXVECTOR3 v(p[0], p[1], p[2]);
            D3DXVec3Minimize(lo, lo, &v);
            D3DXVec3Maximize(hi, hi, &v);
        }
    mesh.Unlock(true, false);
}
}  // namespace

D3DXVECTOR3 Mesh::GetCenter() {
    D3DXVECTOR3 lo, hi;
    Bounds(*this, &lo, &hi);
    return (lo + hi) * 0.5f;
}

D3DXVECTOR3 Mesh::GetSize() {
    D3DXVECTOR3 lo, hi;
    Bounds(*this, &lo, &hi);
    return hi - lo;
}

// Reorders the triangles through a temporary D3DX mesh. The optional arguments give how many
// indices and vertices are in use and receive the new counts; values above the mesh's own counts
// are cut down. On an early return nothing changes.
void Mesh::Optimize(int* indexCount, int* vertexCount) {
    XTRY
    int indices = indexCount ? *indexCount : m_iIndexCount;
    int vertices = vertexCount ? *vertexCount : m_iVertexCount;
    indices = std::min(indices, m_iIndexCount);
    vertices = std::min(vertices, m_iVertexCount);
    if (indices < 3 || vertices <= 0 || !graph.m_lpDevice) return;
    ID3DXMesh* utility = nullptr;
    if (FAILED(D3DXCreateMeshFVF(static_cast<DWORD>(indices / 3), static_cast<DWORD>(vertices), D3DXMESH_SYSTEMMEM, m_dwFVF,
                                 graph.m_lpDevice, &utility)))
        return;
    Lock(true, true);
    BYTE* data = nullptr;
    utility->LockVertexBuffer(0, &data);
    if (m_pVertexData) std::memcpy(data, m_pVertexData, static_cast<std::size_t>(vertices) * m_iStride);
    utility->UnlockVertexBuffer();
    utility->LockIndexBuffer(0, &data);
    // Copies whole triangles only, three 2-byte indices each: 7 indices give 2 triangles, 12
    // bytes.
    if (m_pIndexData) std::memcpy(data, m_pIndexData, static_cast<std::size_t>(indices / 3) * 6);
    utility->UnlockIndexBuffer();
    std::vector<DWORD> adjacency(static_cast<std::size_t>(indices / 3) * 3);
    utility->GenerateAdjacency(1e-6f, adjacency.data());
    if (SUCCEEDED(utility->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_COMPACT, adjacency.data(), nullptr,
                                           nullptr, nullptr))) {
        // Optimising can drop vertices and faces but adds none, so the result fits the existing
        // buffers. They keep their size and only the counts shrink.
        m_iIndexCount = static_cast<int>(utility->GetNumFaces()) * 3;
        m_iVertexCount = static_cast<int>(utility->GetNumVertices());
        utility->LockVertexBuffer(0, &data);
        if (m_pVertexData) std::memcpy(m_pVertexData, data, static_cast<std::size_t>(m_iVertexCount) * m_iStride);
        utility->UnlockVertexBuffer();
        utility->LockIndexBuffer(0, &data);
        if (m_pIndexData) std::memcpy(m_pIndexData, data, static_cast<std::size_t>(m_iIndexCount) * 2);
        utility->UnlockIndexBuffer();
        if (indexCount) *indexCount = m_iIndexCount;
        if (vertexCount) *vertexCount = m_iVertexCount;
    }
    Unlock(true, true);
    utility->Release();
    ClearLastMesh();
    XCATCH("Mesh::Optimize")
}

// ---------------------------------------------------------------------------------------------
int Mesh::SaveObj(const char* path) {
    XTRY
    std::FILE* f = path ? platform::OpenFile(path, "w") : nullptr;
    if (!f) {
        g_Log.Error("Error file create");
        return -1;
    }
    Lock(true, true);
    // Requires the 32-byte layout: position in floats 0 to 2, normal in 3 to 5, texture
    // coordinates in 6 and 7. With another stride the file is created but stays empty.
    if (m_pVertexData && m_iStride == 32) {
        auto vertex = [&](int i) { return reinterpret_cast<const float*>(m_pVertexData + static_cast<std::size_t>(i) * 32); };
        // Axes become (-x, z, -y), so (1, 2, 3) is written as -1 3 -2; LoadObj maps it back. The
        // texture v is flipped below because OBJ counts it from the bottom edge and Direct3D from
        // the top.
        for (int i = 0; i < m_iVertexCount; ++i) std::fprintf(f, "v %f %f %f\n", -vertex(i)[0], vertex(i)[2], -vertex(i)[1]);
        for (int i = 0; i < m_iVertexCount; ++i) std::fprintf(f, "vt %f %f\n", vertex(i)[6], 1.0f - vertex(i)[7]);
        for (int i = 0; i < m_iVertexCount; ++i) std::fprintf(f, "vn %f %f %f\n", -vertex(i)[3], vertex(i)[5], -vertex(i)[4]);
        if (m_iPrimitiveKind == 1 && m_pIndexData)
            for (int i = 0; i < m_iIndexCount - 2; i += 3) {
                // OBJ numbers start at 1. The axis change mirrors the mesh, so the second and
                // third corners are swapped to keep the faces turned outwards: 0, 1, 2 is written
                // as 1, 3, 2.
                int a = m_pIndexData[i] + 1, b = m_pIndexData[i + 2] + 1, c = m_pIndexData[i + 1] + 1;
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            }
    }
    Unlock(true, true);
    return std::fclose(f);
    XCATCH("CMesh::SaveObj")
}

// Collects the OBJ lists, merges equal corners into vertices, then builds a managed triangle list.
// If the file cannot be opened the mesh keeps its old contents.
void Mesh::LoadObj(const char* path) {
    XTRY
    std::FILE* f = path ? platform::OpenFile(path, "r") : nullptr;
    if (!f) {
        g_Log.Error("CMesh::LoadObj can`t open '%s'", path ? path : "");
        return;
    }
    struct SCorner {
        int p, t, n;
    };
    std::vector<D3DXVECTOR3> positions, normals;
    std::vector<D3DXVECTOR2> coords;
    std::vector<SCorner> corners;
    std::vector<int> faces;  // three corner numbers each
    bool overflow = false;
    char token[256];
    while (std::fscanf(f, "%255s", token) == 1) {
        if (std::strcmp(token, "v") == 0 || std::strcmp(token, "vn") == 0) {
            float a = 0, b = 0, c = 0;
            if (std::fscanf(f, "%f %f %f", &a, &b, &c) != 3) continue;
            // The second character tells "vn" from "v", where it is the terminator.
            auto& list = token[1] ? normals : positions;
            if (list.size() >= static_cast<std::size_t>(kObjCapacity)) {
                overflow = true;
                continue;
            }
            // Inverse of the axis change in SaveObj: -1 3 -2 becomes (1, 2, 3) again.
            list.emplace_back(-a, -c, b);
        } else if (std::strcmp(token, "vt") == 0) {
            float u = 0, v = 0;
            if (std::fscanf(f, "%f %f", &u, &v) != 2) continue;
            if (coords.size() >= static_cast<std::size_t>(kObjCapacity)) {
                overflow = true;
                continue;
            }
            coords.emplace_back(u, v);
        } else if (std::strcmp(token, "f") == 0) {
            int n[9];
            // Accepts only corners written as position/coordinate/normal. Of a face with four
            // corners the first three form a triangle, and the fourth is then read as an unknown
            // word and ignored.
            if (std::fscanf(f, "%d/%d/%d %d/%d/%d %d/%d/%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8]) != 9)
                continue;
            // Faces count only once the file has given at least one normal and one texture
            // coordinate, so those must come before them.
            if (normals.empty() || coords.empty()) {
                g_Log.Error("%s", kNoCoordinates);
                continue;
            }
            int face[3];
            for (int k = 0; k < 3; ++k) {
                SCorner c{n[3 * k] - 1, n[3 * k + 1] - 1, n[3 * k + 2] - 1};
                // A vertex is a distinct triple: 1/1/1 and 1/1/2 share a position but make two
                // vertices, while a repeated 1/1/1 reuses the first. The search is linear, so
                // loading time grows quickly with the number of corners.
                auto it = std::find_if(corners.begin(), corners.end(),
                                       [&](const SCorner& o) { return o.p == c.p && o.t == c.t && o.n == c.n; });
                if (it != corners.end()) {
                    face[k] = static_cast<int>(it - corners.begin());
                } else if (corners.size() < static_cast<std::size_t>(kObjCapacity)) {
                    face[k] = static_cast<int>(corners.size());
                    corners.push_back(c);
                } else {
                    face[k] = -1;
                    overflow = true;
                }
            }
            // A face with a corner that found no room is dropped whole; corners it had already
            // added remain as unused vertices.
            if (face[0] < 0 || face[1] < 0 || face[2] < 0) continue;
            if (faces.size() / 3 >= static_cast<std::size_t>(kObjCapacity)) {
                overflow = true;
                continue;
            }
            faces.insert(faces.end(), face, face + 3);
        }
    }
    std::fclose(f);
    if (overflow) g_Log.Error("CMesh::LoadObj '%s' holds more than %d entries of a kind; the rest is ignored", path, kObjCapacity);
    DWORD fvf = normals.empty() ? (D3DFVF_XYZ | D3DFVF_TEX1) : (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    int vertexCount = static_cast<int>(corners.size());
    Allocate(vertexCount, 1, fvf, 1, static_cast<int>(faces.size()), 0);
    Lock(true, true);
    if (m_pVertexData) {
        for (int i = 0; i < vertexCount; ++i) {
            const SCorner& c = corners[i];
            float* p = reinterpret_cast<float*>(m_pVertexData + static_cast<std::size_t>(i) * m_iStride);
            // Numbers past what the file gave read as zero.
            D3DXVECTOR3 pos = c.p >= 0 && c.p < static_cast<int>(positions.size()) ? positions[c.p] : D3DXVECTOR3(0, 0, 0);
            D3DXVECTOR3 nor = c.n >= 0 && c.n < static_cast<int>(normals.size()) ? normals[c.n] : D3DXVECTOR3(0, 0, 0);
            D3DXVECTOR2 uv = c.t >= 0 && c.t < static_cast<int>(coords.size()) ? coords[c.t] : D3DXVECTOR2(0, 0);
            *p++ = pos.x;
            *p++ = pos.y;
            *p++ = pos.z;
            if (fvf & D3DFVF_NORMAL) {
                *p++ = nor.x;
                *p++ = nor.y;
                *p++ = nor.z;
            }
            *p++ = uv.x;
            *p++ = 1.0f - uv.y;
        }
    }
    int written = 0;
    if (m_pIndexData) {
        for (std::size_t i = 0; i + 2 < faces.size(); i += 3) {
            int a = faces[i], b = faces[i + 1], c = faces[i + 2];
            // Skips triangles that use a corner twice, such as 5, 5, 9: they have no area.
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount || a == b || b == c || a == c) continue;
            m_pIndexData[written++] = static_cast<WORD>(a);
            // The third corner goes before the second, undoing the swap SaveObj makes for the
            // mirrored axes.
            m_pIndexData[written++] = static_cast<WORD>(c);
            m_pIndexData[written++] = static_cast<WORD>(b);
        }
    }
    Unlock(true, true);
    // Skipped triangles leave the buffer larger than needed, so the count is lowered to what was
    // written and Render never reaches the unused tail.
    m_iIndexCount = written;
    XCATCH("CMesh::LoadObj")
}
