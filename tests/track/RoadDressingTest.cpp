// Road dressing: the tunnel's four key matrices blend into the segment's cubic and turn the
// model along the road whichever way it runs; roadside rows restart per segment, side 1 half a
// spacing on; spacings and lengths that would never end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "track/RoadDressing.h"

namespace {

// a0 = (10, 20, 5), a1 = (0, 100, 0), a2 = (30, -20, 4), a3 = (-10, 5, 1).
const float kCoef[12] = {10, 20, 5, 0, 100, 0, 30, -20, 4, -10, 5, 1};

D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

TEST(RoadDressing, TunnelWeightsReproduceTheCubic) {
    D3DXMATRIX m[4];
    NRoadDressing::BuildTunnelMatrices(kCoef, 2.0f, m);
    for (float l : {0.0f, 0.5f, 1.0f}) {
        const float w1 = l * l * l / 3.0f, w2 = l * l / 3.0f, w3 = l / 3.0f, w4 = 1.0f - w1 - w2 - w3;
        const D3DXVECTOR3 blend =
            Translation(m[0]) * w1 + Translation(m[1]) * w2 + Translation(m[2]) * w3 + Translation(m[3]) * w4;
        // The cubic written out by hand.
        const D3DXVECTOR3 want(10 + 0 * l + 30 * l * l - 10 * l * l * l, 20 + 100 * l - 20 * l * l + 5 * l * l * l,
                               5 + 0 * l + 4 * l * l + 1 * l * l * l);
        EXPECT_NEAR(blend.x, want.x, 1e-4f) << l;
        EXPECT_NEAR(blend.y, want.y, 1e-4f) << l;
        EXPECT_NEAR(blend.z, want.z, 1e-4f) << l;
    }
    // M4 faces the start tangent (straight along +y: no turn), scaled by the size.
    EXPECT_NEAR(m[3]._11, 2.0f, 1e-5f);
    EXPECT_NEAR(m[3]._22, 2.0f, 1e-5f);
    EXPECT_NEAR(m[3]._12, 0.0f, 1e-5f);
}

// Every key matrix turns the model's +y (along the tunnel) onto the road's direction and its
// cross-section's x across the road, whichever way the road runs: a turn by the bearing the wrong
// way about z lays the arch along the road on a diagonal.
TEST(RoadDressing, TunnelKeysTurnTheModelAlongTheRoad) {
    struct Case {
        const char* what;
        float dx, dy;
    } const cases[] = {{"north", 0, 1}, {"east", 1, 0}, {"south", 0, -1}, {"west", -1, 0},
                       {"north-west", -0.6f, 0.8f}, {"south-east", 0.8f, -0.6f}, {"north-east", 0.6f, 0.8f}};
    for (const Case& c : cases) {
        // A straight segment 100 long from (50, 60, 7): start and end tangents alike.
        const float straight[12] = {50, 60, 7, 100 * c.dx, 100 * c.dy, 0, 0, 0, 0, 0, 0, 0};
        D3DXMATRIX m[4];
        NRoadDressing::BuildTunnelMatrices(straight, 1.5f, m);
        for (int k = 0; k < 4; ++k) {
            D3DXVECTOR3 along, across;
            const D3DXVECTOR3 y(0, 1, 0), x(1, 0, 0);
            D3DXVec3TransformNormal(&along, &y, &m[k]);
            D3DXVec3TransformNormal(&across, &x, &m[k]);
            EXPECT_NEAR(along.x, 1.5f * c.dx, 1e-4f) << c.what << " key " << k;
            EXPECT_NEAR(along.y, 1.5f * c.dy, 1e-4f) << c.what << " key " << k;
            // Across the road, level (+y turned a quarter back: the side +x takes of +y).
            EXPECT_NEAR(across.x, 1.5f * c.dy, 1e-4f) << c.what << " key " << k;
            EXPECT_NEAR(across.y, -1.5f * c.dx, 1e-4f) << c.what << " key " << k;
            EXPECT_NEAR(across.z, 0.0f, 1e-5f) << c.what << " key " << k;
        }
        // The roadside rows turn the same way: side 0 faces along the road, side 1 back.
        std::vector<D3DXMATRIX> rows;
        NRoadDressing::BuildRowMatrices(straight, 0.0f, 100.0f, {100, 100, 8.0f, 1.0f}, rows);
        ASSERT_EQ(rows.size(), 2u) << c.what;
        for (size_t side = 0; side < 2; ++side) {
            const float sense = side == 0 ? 1.0f : -1.0f;
            EXPECT_NEAR(rows[side]._21, sense * c.dx, 1e-4f) << c.what << " side " << side;
            EXPECT_NEAR(rows[side]._22, sense * c.dy, 1e-4f) << c.what << " side " << side;
        }
    }
}

TEST(RoadDressing, RowsPerSide) {
    // A straight segment along +y from the origin, 100 long; f = 0.
    const float straight[12] = {0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        float left, right, len;
        std::vector<float> ys;  // row positions along y, side 0 then side 1
    } const cases[] = {
        {"both sides, side 1 half a spacing on", 40, 40, 100, {0, 40, 80, 20, 60}},
        {"left 0: no first row", 0, 50, 100, {25, 75}},
        {"negative spacing: no row", -10, 50, 100, {25, 75}},
        {"zero-length segment", 40, 40, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<D3DXMATRIX> rows;
        NRoadDressing::BuildRowMatrices(straight, 0.0f, c.len, {c.left, c.right, 8.0f, 1.0f}, rows);
        ASSERT_EQ(rows.size(), c.ys.size()) << c.what;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i]._42, c.ys[i], 1e-3f) << c.what << " " << i;  // y = m on this segment
        }
    }
    std::vector<D3DXMATRIX> rows;
    NRoadDressing::BuildRowMatrices(straight, 0.0f, 100.0f, {40, 40, 8.0f, 1.0f}, rows);
    EXPECT_NEAR(rows[0]._41, 8.0f, 1e-4f);
    EXPECT_NEAR(rows[3]._41, -8.0f, 1e-4f);
    // A spacing far below the length is bounded.
    rows.clear();
    NRoadDressing::BuildRowMatrices(straight, 0.0f, 1e30f, {1e-3f, 0, 8.0f, 1.0f}, rows);
    EXPECT_LE(rows.size(), 4096u);
}

}  // namespace

namespace {

// A tunnel mesh of three vertices along y: (3, 0, 4), (0, 5, -2), (-1, 10, 0).
Mesh* TunnelMesh(float y1, float y2) {
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    auto* mesh = new Mesh(3, 5, fvf, Mesh::kTriangleList, 3);
    SMeshVertex v[3] = {};
    const float p[3][3] = {{3, 0, 4}, {0, y1, -2}, {-1, y2, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) v[i].position[k] = p[i][k];
        v[i].tex0[0] = static_cast<float>(i);
    }
    mesh->SetVertices(v);
    const WORD idx[3] = {2, 0, 1};
    std::memcpy(mesh->m_pIndexData, idx, sizeof(idx));
    return mesh;
}

}  // namespace

TEST(RoadDressing, BentTunnelVerticesCarryTheirBlendWeights) {
    std::unique_ptr<Mesh> source(TunnelMesh(5, 10));
    Mesh out;
    float radius = 0.0f;
    ASSERT_TRUE(NRoadDressing::BendTunnelMesh(*source, 10.0f, out, &radius));
    EXPECT_EQ(out.m_dwFVF & D3DFVF_POSITION_MASK, D3DFVF_XYZB3);
    EXPECT_EQ(out.m_dwFVF & ~D3DFVF_POSITION_MASK, source->m_dwFVF & ~D3DFVF_POSITION_MASK);
    std::unique_ptr<SMeshVertex[]> v(out.GetVertices());
    // l = 0, 0.5, 1: weights l^3/3, l^2/3, l/3; y nearly flattened; the rest kept.
    const float want[3][3] = {{0, 0, 0}, {0.125f / 3, 0.25f / 3, 0.5f / 3}, {1.0f / 3, 1.0f / 3, 1.0f / 3}};
    const float y[3] = {0.0f, 5e-5f, 1e-4f};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[i].position[3 + k], want[i][k], 1e-6f) << i << " " << k;
        EXPECT_NEAR(v[i].position[1], y[i], 1e-9f) << i;
        EXPECT_EQ(v[i].tex0[0], static_cast<float>(i));
    }
    EXPECT_FLOAT_EQ(radius, 5.0f);  // sqrt(3^2 + 4^2), the widest of the cross-section
    out.Lock(false, true);
    EXPECT_EQ(out.m_iIndexCount, 3);
    EXPECT_EQ(out.m_pIndexData[0], 2);
    // A model with no length along y is not bent (no division by zero, no NaN weights).
    std::unique_ptr<Mesh> flat(TunnelMesh(0, 0));
    Mesh none;
    float kept = 2.0f;
    EXPECT_FALSE(NRoadDressing::BendTunnelMesh(*flat, 0.0f, none, &kept));
    EXPECT_EQ(none.m_iVertexCount, 0);
    EXPECT_EQ(kept, 2.0f);
}
