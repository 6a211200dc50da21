// Horizon side meshes: the cut slope by screen shape, which triangles each side takes, the
// cylindrical texture set, and the side chosen for a view direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/Mesh.h"
#include "scene/Horizont.h"

namespace {

constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;

// A heap mesh of triangles, each given by its corners.
std::unique_ptr<Mesh> Triangles(const std::vector<std::vector<D3DXVECTOR3>>& triangles) {
    std::vector<SMeshVertex> vertices;
    std::vector<WORD> indices;
    for (const auto& t : triangles)
        for (const auto& p : t) {
            SMeshVertex v{};
            v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
            v.tex0[0] = 0.25f;
            indices.push_back(static_cast<WORD>(vertices.size()));
            vertices.push_back(v);
        }
    auto mesh = std::make_unique<Mesh>(static_cast<int>(vertices.size()), 5, kFVF, 1, static_cast<int>(indices.size()), 0);
    mesh->SetVertices(vertices.data());
    std::copy(indices.begin(), indices.end(), mesh->m_pIndexData);
    return mesh;
}

D3DXVECTOR3 AtAngle(float degrees, float r = 1000.0f) {
    const float a = degrees * 3.14159265f / 180.0f;
    return D3DXVECTOR3(r * std::cos(a), r * std::sin(a), 0.0f);
}

TEST(Horizont, CutSlopeByScreenShape) {
    struct Case { int w, h; float angle; } cases[] = {{1024, 768, 95.0f}, {1280, 1024, 93.0f}, {1920, 1080, 99.9f}};
    for (const auto& c : cases) {
        auto mesh = Triangles({{AtAngle(0), AtAngle(1), AtAngle(2)}});
        CHorizont h;
        h.Build(*mesh, c.w, c.h);
        EXPECT_NEAR(h.m_fCutSlope, 1.0f / std::tan(c.angle * 3.14159265f / 180.0f), 1e-4f) << c.w;
    }
}

TEST(Horizont, SidesOverlapByTheMargin) {
    // Each triangle has all three corners at one angle, so only that angle decides.
    struct Case { float degrees; bool sides[4]; } cases[] = {
        {10.0f, {true, true, false, false}},
        {3.0f, {true, true, false, true}},     // within the 5 degree margin of -y
        {-3.0f, {true, true, false, true}},
        {90.0f, {true, true, true, false}},
        {180.0f, {false, true, true, true}},
        {45.0f, {true, true, false, false}},
    };
    for (const auto& c : cases) {
        const D3DXVECTOR3 p = AtAngle(c.degrees);
        auto mesh = Triangles({{p, p + D3DXVECTOR3(0, 0, 100), p + D3DXVECTOR3(0, 0, 200)}});
        CHorizont h;
        h.Build(*mesh, 1024, 768);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(h.GetSide(s)->m_iIndexCount == 3, c.sides[s]) << c.degrees << " side " << s;
    }
}

TEST(Horizont, SharedCornersOnceAndCylindricalCoordinates) {
    // Two triangles sharing an edge (same source indices 1 and 2).
    std::vector<SMeshVertex> vertices(4);
    const D3DXVECTOR3 corners[4] = {AtAngle(0), AtAngle(10), AtAngle(10) + D3DXVECTOR3(0, 0, 1250), AtAngle(20)};
    for (int i = 0; i < 4; ++i)
        vertices[i].position[0] = corners[i].x, vertices[i].position[1] = corners[i].y, vertices[i].position[2] = corners[i].z;
    Mesh mesh(4, 5, kFVF, 1, 6, 0);
    mesh.SetVertices(vertices.data());
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    std::copy(indices, indices + 6, mesh.m_pIndexData);
    CHorizont h;
    h.Build(mesh, 1024, 768);
    Mesh* px = h.GetSide(0);
    ASSERT_EQ(px->m_iVertexCount, 4);
    ASSERT_EQ(px->m_iIndexCount, 6);
    std::unique_ptr<SMeshVertex[]> out(px->GetVertices());
    // u = atan2(x, y) x 4 / pi: a quarter turn is 1.0; v falls by 1 per 1250 units of height.
    EXPECT_NEAR(out[0].tex1[0], std::atan2(1000.0f, 0.0f) * 4 / 3.14159265f, 1e-4f);
    EXPECT_NEAR(out[2].tex1[1], 0.0f, 1e-5f);
    EXPECT_NEAR(out[0].tex1[1], 1.0f, 1e-5f);
    // The -y side (mirrored) is not among these; +y takes the triangles too.
    EXPECT_EQ(h.GetSide(1)->m_iVertexCount, 4);
}

TEST(Horizont, SideForTheViewDirection) {
    auto mesh = Triangles({{AtAngle(0), AtAngle(1), AtAngle(2)}});
    CHorizont h;
    h.Build(*mesh, 1024, 768);
    struct Case { float x, y; int side; } cases[] = {
        {1, 1, 0}, {-1, 1, 1}, {-1, -1, 2}, {1, -1, 0}, {0, 0, 0}, {0, -1, 3}, {0.2f, 1, 1}, {-1, 0.1f, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(h.GetSideMesh(c.x, c.y), h.GetSide(c.side)) << c.x << "," << c.y;
}

}  // namespace
