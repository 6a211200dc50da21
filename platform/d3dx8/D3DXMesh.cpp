// The utility library's mesh: system-memory arrays, adjacency, compaction.
#include "platform/d3dx8/D3DXMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/d3d8/D3DFormat.h"
#include "platform/d3dx8/D3DXTex.h"

// Builds triangle meshes in plain system memory and processes them there. D3DXCreateMeshFVF checks
// the requested sizes and hands out a zero-filled mesh with one reference. The caller fills its
// vertex, index and attribute arrays through the lock calls, which return direct pointers.
// Adjacency is worked out from positions and indices, and optimising rewrites the three arrays
// together before it can recompute adjacency, so both expect the arrays to be filled first.
UINT D3DXGetFVFVertexSize(DWORD fvf) { return platform::d3d8::FVFVertexSize(fvf); }

namespace {

// Carries the vertex remap table out of OptimizeInplace. It starts with one reference, which
// belongs to the receiver.
class CXBuffer final : public ID3DXBuffer {
public:
    explicit CXBuffer(std::size_t size) : m_bytes(size) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The count is kept in a local because the member is gone once the object deletes itself.
        ULONG left = --m_refs;
        if (!left) delete this;
        return left;
    }
    void* GetBufferPointer() override { return m_bytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(m_bytes.size()); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::atomic<ULONG> m_refs{1};
};

// The arrays must agree with the counts: m_vertices holds m_vertexCount * m_stride bytes,
// m_indices three indices per face and m_attributes one DWORD per face. The mesh holds a device
// reference from construction to its last Release.
class CXMesh final : public ID3DXMesh {
public:
    CXMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice8* device)
        : m_faces(faces), m_vertexCount(vertices), m_options(options), m_fvf(fvf), m_stride(D3DXGetFVFVertexSize(fvf)),
          m_pDevice(device) {
        m_pDevice->AddRef();
        m_vertices.assign(static_cast<std::size_t>(vertices) * m_stride, 0);
        m_indices.assign(static_cast<std::size_t>(faces) * 3 * IndexSize(), 0);
        m_attributes.assign(faces, 0);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG left = --m_refs;
        if (!left) {
            m_pDevice->Release();
            delete this;
        }
        return left;
    }
    DWORD GetNumFaces() override { return m_faces; }
    DWORD GetNumVertices() override { return m_vertexCount; }
    DWORD GetFVF() override { return m_fvf; }
    DWORD GetOptions() override { return m_options; }
    DWORD GetNumBytesPerVertex() override { return m_stride; }
    HRESULT GetDevice(IDirect3DDevice8** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        m_pDevice->AddRef();
        *device = m_pDevice;
        return D3D_OK;
    }
    // The pointer leads straight into the array, so writes take effect at once and Unlock has
    // nothing to do. OptimizeInplace replaces the arrays, so pointers from earlier locks must not
    // be used after it.
    HRESULT LockVertexBuffer(DWORD, BYTE** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_vertices.data();
        return D3D_OK;
    }
    HRESULT UnlockVertexBuffer() override { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD, BYTE** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_indices.data();
        return D3D_OK;
    }
    HRESULT UnlockIndexBuffer() override { return D3D_OK; }
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_attributes.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return D3D_OK; }
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override;

private:
    // The width follows from the creation options, which don't change afterwards. Index and
    // SetIndex hide it, so the algorithms work in DWORDs throughout.
    UINT IndexSize() const { return (m_options & D3DXMESH_32BIT) ? 4 : 2; }
    DWORD Index(std::size_t i) const {
        if (IndexSize() == 4) {
            DWORD v;
            std::memcpy(&v, m_indices.data() + 4 * i, 4);
            return v;
        }
        // Two-byte indices are stored low byte first: the bytes 0x34, 0x12 give 0x1234.
        return static_cast<DWORD>(m_indices[2 * i] | (m_indices[2 * i + 1] << 8));
    }
    void SetIndex(std::size_t i, DWORD v) {
        if (IndexSize() == 4)
            std::memcpy(m_indices.data() + 4 * i, &v, 4);
        else {
            m_indices[2 * i] = static_cast<std::uint8_t>(v);
            m_indices[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    // Reads the first 12 bytes of a vertex as three floats. This relies on the minimum stride that
    // D3DXCreateMeshFVF enforces.
    void Position(DWORD v, float* p) const { std::memcpy(p, m_vertices.data() + static_cast<std::size_t>(v) * m_stride, 12); }

    DWORD m_faces, m_vertexCount, m_options, m_fvf;
    UINT m_stride;
    IDirect3DDevice8* m_pDevice;
    std::vector<std::uint8_t> m_vertices;
    std::vector<std::uint8_t> m_indices;
    std::vector<DWORD> m_attributes;
    std::atomic<ULONG> m_refs{1};
};

// First merges vertices by position, then files the edges under their merged end points, then
// links faces that share an edge. Merging matters because neighbouring faces often use separate
// vertices at the same place, for instance where texture coordinates differ.
HRESULT CXMesh::GenerateAdjacency(float epsilon, DWORD* adjacency) {
    if (!adjacency) return D3DERR_INVALIDCALL;
    // Corners closer than epsilon share one representative.
    std::vector<DWORD> rep(m_vertexCount);
    std::map<std::tuple<long long, long long, long long>, std::vector<DWORD>> cells;
    // With cells at least twice epsilon wide, a match lies in the same cell or a direct neighbour,
    // so searching 27 cells is enough. For epsilon 0.5 the cell is 1.0, and x = 0.9 and x = 1.3
    // fall into cells 0 and 1. The lower bound keeps the division valid when epsilon is 0.
    double cell = std::max(static_cast<double>(epsilon), 1e-6) * 2;
    for (DWORD v = 0; v < m_vertexCount; ++v) {
        float p[3];
        Position(v, p);
        rep[v] = v;
        auto key = std::make_tuple(static_cast<long long>(std::floor(p[0] / cell)), static_cast<long long>(std::floor(p[1] / cell)),
                                   static_cast<long long>(std::floor(p[2] / cell)));
        bool found = false;
        for (long long dx = -1; dx <= 1 && !found; ++dx)
            for (long long dy = -1; dy <= 1 && !found; ++dy)
                for (long long dz = -1; dz <= 1 && !found; ++dz) {
                    auto it = cells.find({std::get<0>(key) + dx, std::get<1>(key) + dy, std::get<2>(key) + dz});
                    if (it == cells.end()) continue;
                    for (DWORD other : it->second) {
                        float q[3];
                        Position(other, q);
                        if (std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon &&
                            std::fabs(p[2] - q[2]) <= epsilon) {
                            // Copies the other vertex's representative, not its index, so chains
                            // end at one vertex: if 5 was merged into 2 and 9 matches 5, rep[9]
                            // becomes 2.
                            rep[v] = rep[other];
                            found = true;
                            break;
                        }
                    }
                }
        cells[key].push_back(v);
    }
    std::unordered_map<std::uint64_t, std::vector<std::pair<DWORD, int>>> edges;
    // The smaller index goes into the high half, so direction doesn't matter: 3 to 7 and 7 to 3
    // give the same key.
    auto edgeKey = [](DWORD a, DWORD b) { return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b); };
    for (DWORD f = 0; f < m_faces; ++f)
        for (int e = 0; e < 3; ++e) {
            // Edge e runs from corner e to the next one; for e = 2 the modulo leads back to corner
            // 0.
            DWORD a = Index(f * 3 + e), b = Index(f * 3 + (e + 1) % 3);
            if (a >= m_vertexCount || b >= m_vertexCount) return D3DERR_INVALIDCALL;
            edges[edgeKey(rep[a], rep[b])].push_back({f, e});
        }
    for (DWORD i = 0; i < m_faces * 3; ++i) adjacency[i] = 0xFFFFFFFFu;
    for (auto& entry : edges) {
        auto& list = entry.second;
        // Faces on an edge are linked in pairs, in face order. With three faces on one edge the
        // first two become neighbours and the third keeps 0xFFFFFFFF.
        for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
            adjacency[list[i].first * 3 + list[i].second] = list[i + 1].first;
            adjacency[list[i + 1].first * 3 + list[i + 1].second] = list[i].first;
        }
    }
    return D3D_OK;
}

// Collects the surviving faces and vertices, builds the new arrays beside the old ones and then
// swaps them in. The incoming adjacency is not read.
HRESULT CXMesh::OptimizeInplace(DWORD flags, const DWORD*, DWORD* adjacencyOut, DWORD* faceRemap,
                                ID3DXBuffer** vertexRemap) {
    // Checked before anything is modified, so a mesh with an index out of range is returned
    // unchanged.
    for (std::size_t i = 0; i < static_cast<std::size_t>(m_faces) * 3; ++i)
        if (Index(i) >= m_vertexCount) return D3DXERR_INVALIDMESH;
    std::vector<DWORD> keptFaces;
    for (DWORD f = 0; f < m_faces; ++f) {
        DWORD a = Index(f * 3), b = Index(f * 3 + 1), c = Index(f * 3 + 2);
        if ((flags & D3DXMESHOPT_COMPACT) && (a == b || b == c || a == c)) continue;
        keptFaces.push_back(f);
    }
    std::vector<DWORD> newIndexOf(m_vertexCount, 0xFFFFFFFFu);
    std::vector<DWORD> oldOfNew;
    if (flags & D3DXMESHOPT_COMPACT) {
        std::vector<bool> used(m_vertexCount, false);
        for (DWORD f : keptFaces)
            for (int k = 0; k < 3; ++k) used[Index(f * 3 + k)] = true;
        // Ascending order keeps the survivors in sequence. If the kept faces use vertices 1, 3 and
        // 4, these become 0, 1 and 2, and oldOfNew holds 1, 3, 4.
        for (DWORD v = 0; v < m_vertexCount; ++v)
            if (used[v]) {
                newIndexOf[v] = static_cast<DWORD>(oldOfNew.size());
                oldOfNew.push_back(v);
            }
    } else {
        for (DWORD v = 0; v < m_vertexCount; ++v) {
            newIndexOf[v] = v;
            oldOfNew.push_back(v);
        }
    }
    std::vector<std::uint8_t> vertices(oldOfNew.size() * m_stride);
    for (std::size_t i = 0; i < oldOfNew.size(); ++i)
        std::memcpy(vertices.data() + i * m_stride, m_vertices.data() + static_cast<std::size_t>(oldOfNew[i]) * m_stride, m_stride);
    // The new indices are gathered separately because Index still reads the old array, which is
    // overwritten further down.
    std::vector<DWORD> indices;
    std::vector<DWORD> attributes;
    for (DWORD f : keptFaces) {
        for (int k = 0; k < 3; ++k) indices.push_back(newIndexOf[Index(f * 3 + k)]);
        attributes.push_back(m_attributes[f]);
    }
    m_faces = static_cast<DWORD>(keptFaces.size());
    m_vertexCount = static_cast<DWORD>(oldOfNew.size());
    m_vertices.swap(vertices);
    m_indices.assign(indices.size() * IndexSize(), 0);
    for (std::size_t i = 0; i < indices.size(); ++i) SetIndex(i, indices[i]);
    m_attributes.swap(attributes);
    // Receives one entry per kept face; entries beyond the new face count are left as they were.
    if (faceRemap)
        for (std::size_t i = 0; i < keptFaces.size(); ++i) faceRemap[i] = keptFaces[i];
    if (vertexRemap) {
        auto* buffer = new CXBuffer(oldOfNew.size() * 4);
        std::memcpy(buffer->GetBufferPointer(), oldOfNew.data(), oldOfNew.size() * 4);
        *vertexRemap = buffer;
    }
    // Must come after the swap so that it describes the new mesh. Epsilon 0 joins corners only
    // where the coordinates are equal.
    if (adjacencyOut) GenerateAdjacency(0.0f, adjacencyOut);
    return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** mesh) {
    if (!mesh || !device) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    UINT stride = D3DXGetFVFVertexSize(fvf);
    // A stride below 12 bytes has no room for the three position floats.
    if (numFaces == 0 || numVertices == 0 || stride < 12) return D3DERR_INVALIDCALL;
    if (!(options & D3DXMESH_32BIT) && numVertices > 65535) return D3DERR_INVALIDCALL;
    // The limits keep the vertex data within 2 GiB and the index count, at most 3 * 2^28, within a
    // DWORD, which the face loops rely on.
    if (static_cast<std::uint64_t>(numVertices) * stride > (1ull << 31) || numFaces > (1u << 28)) return E_OUTOFMEMORY;
    *mesh = new CXMesh(numFaces, numVertices, options, fvf, device);
    return D3D_OK;
}
