/*
 * Cuts a ring-shaped mesh into four side meshes and hands one back for a view direction. Build
 * sorts the source triangles into one builder per side; the builders copy and renumber the
 * vertices and work out the second texture set, and each result becomes a Mesh of its own.
 * GetSideMesh then only compares slopes, so Build has to run first, and again when the screen
 * shape changes.
 */
#include "scene/Horizont.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Log.h"
#include "graphics/Mesh.h"

namespace {

constexpr DWORD kSideFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;

// One side while it is built: the vertices it took (each source vertex once) and its indices.
struct CHorizonSideBuilder {
    std::vector<SMeshVertex> vertices;
    std::vector<WORD> indices;
    std::vector<int> map;  // source index -> output index, -1 not yet taken

    explicit CHorizonSideBuilder(int sourceCount) : map(static_cast<size_t>(sourceCount), -1) {}

    void AddVertex(const SMeshVertex* source, int s, bool mirrored) {
        // Gives a source vertex one output slot per side, so triangles that share a corner share
        // the copy: corners 7, 9, 7 come out as 0, 1, 0.
        int& n = map[static_cast<size_t>(s)];
        if (n < 0) {
            n = static_cast<int>(vertices.size());
            SMeshVertex v = source[s];
            const float x = v.position[0], y = v.position[1], z = v.position[2];
            const float fourOverPi = 4.0f / 3.14159265f;
            // atan2 covers -pi..pi, so u runs from -4 to 4 and jumps where x is 0 and y negative,
            // the middle of the -y side. The mirrored form moves that jump to +y; the two forms
            // differ by 4, a whole number of texture repeats.
            v.tex1[0] = mirrored ? -(std::atan2(x, -y) * fourOverPi) : std::atan2(x, y) * fourOverPi;
            v.tex1[1] = 1.0f - 0.0008f * z;
            vertices.push_back(v);
        }
        indices.push_back(static_cast<WORD>(n));
    }
};

}  // namespace

CHorizont::~CHorizont() = default;

void CHorizont::Build(Mesh& source, int screenWidth, int screenHeight) {
    XTRY
    float a = screenHeight > 0 ? static_cast<float>(screenWidth) * 0.75f / static_cast<float>(screenHeight) * 95.0f : 95.0f;
    a = std::clamp(a, 93.0f, 99.9f);
    // a lies beyond 90 degrees, so k is negative and each side reaches past its half-plane. At
    // 1024 x 768 a is 95 and k about -0.087: a corner at y = 100 counts for the +x side down to
    // about x = -8.7.
    const float k = 1.0f / std::tan(a * 3.14159265f / 180.0f);
    m_fCutSlope = k;
    for (auto& side : m_Sides) side.reset();

    const int vertexCount = source.m_iVertexCount;
    if (vertexCount <= 0 || vertexCount > 65536) return;
    std::unique_ptr<SMeshVertex[]> vertices(source.GetVertices());
    source.Lock(false, true);
    const WORD* indices = source.m_pIndexData;
    const int indexCount = indices ? source.m_iIndexCount : 0;
    std::vector<CHorizonSideBuilder> builders(4, CHorizonSideBuilder(vertexCount));
    for (int t = 0; t + 2 < indexCount; t += 3) {
        const int corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) continue;
        bool sides[4] = {};
        for (int c : corner) {
            const float x = vertices[c].position[0], y = vertices[c].position[1];
            if (std::fabs(y) * k < x) sides[0] = true;
            if (std::fabs(x) * k < y) sides[1] = true;
            if (-(std::fabs(y) * k) > x) sides[2] = true;
            if (-(std::fabs(x) * k) > y) sides[3] = true;
        }
        // One corner inside is enough to take the whole triangle, so a triangle on a border goes
        // to several sides.
        for (int s = 0; s < 4; ++s)
            if (sides[s])
                for (int c : corner) builders[s].AddVertex(vertices.get(), c, s == 3);
    }
    source.Unlock(false, true);

    const int bufferKind = source.m_iBufferKind;
    for (int s = 0; s < 4; ++s) {
        const CHorizonSideBuilder& b = builders[s];
        auto mesh = std::make_unique<Mesh>(static_cast<int>(b.vertices.size()), bufferKind, kSideFVF, 1,
                                           static_cast<int>(b.indices.size()), 0);
        if (!b.vertices.empty()) mesh->SetVertices(b.vertices.data());
        mesh->Lock(false, true);
        if (mesh->m_pIndexData && !b.indices.empty())
            std::copy(b.indices.begin(), b.indices.end(), mesh->m_pIndexData);
        mesh->Unlock(false, true);
        m_Sides[s] = std::move(mesh);
    }
    XCATCH("CHorizont::Build")
}

Mesh* CHorizont::GetSideMesh(float dx, float dy) const {
    // Ties go to the earlier test: with slope 1, (1, 1) gives side 0 and (-1, 1) side 1.
    if (std::fabs(dy) <= dx * m_fChoiceSlope) return m_Sides[0].get();
    if (std::fabs(dx) <= dy * m_fChoiceSlope) return m_Sides[1].get();
    if (dx * m_fChoiceSlope <= -std::fabs(dy)) return m_Sides[2].get();
    return m_Sides[3].get();
}
