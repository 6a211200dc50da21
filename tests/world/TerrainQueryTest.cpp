// Ground queries on small analytic landscapes: normals, rays, the collision triangles under a
// box, the decal mesh, and the terrain's colour helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "WorldTestSupport.h"
#include "engine/math/VectorOps.h"
#include "graphics/MeshBuffer.h"
#include "world/TerrainMath.h"

using namespace worldtest;

namespace {

std::unique_ptr<CLocation> Landscape(const HeightFn& h, const FlagsFn& flags = nullptr, int cells = 2) {
    auto bytes = Bytes(*MakeWriter(cells, cells, h, flags));
    return LoadFromBytes(bytes);
}

constexpr std::uint32_t kAllDropped = loc::kDropLod1 | loc::kDropLod2 | loc::kDropLod3;

}  // namespace

TEST(TerrainQuery, GroundNormalAndFlattening) {
    struct {
        const char* what;
        HeightFn height;
        bool flatten;
        D3DXVECTOR3 expected;
    } cases[] = {
        {"flat", [](int, int) { return 50.0f; }, false, {0, 0, 1}},
        {"rising 10 per step along x", [](int gx, int) { return 100.0f + 10.0f * gx; }, false,
         {-10.0f / std::sqrt(200.0f), 0, 10.0f / std::sqrt(200.0f)}},
        {"steep slope is not flattened", [](int gx, int) { return 100.0f + 10.0f * gx; }, true,
         {-10.0f / std::sqrt(200.0f), 0, 10.0f / std::sqrt(200.0f)}},
        {"rising 2 per step along y", [](int, int gy) { return 100.0f + 2.0f * gy; }, false,
         {0, -2.0f / std::sqrt(104.0f), 10.0f / std::sqrt(104.0f)}},
        {"gentle slope flattened", [](int, int gy) { return 100.0f + 2.0f * gy; }, true, {0, 0, 10.0f / std::sqrt(104.0f)}},
    };
    for (const auto& c : cases) {
        auto loc = Landscape(c.height);
        D3DXVECTOR3 n;
        loc->GetGroundNormal(&n, D3DXVECTOR3(333.0f, 444.0f, 0.0f), c.flatten, false);
        EXPECT_NEAR(n.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(n.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(n.z, c.expected.z, 1e-5f) << c.what;
    }
    auto loc = Landscape([](int gx, int) { return 100.0f + 10.0f * gx; });
    D3DXVECTOR3 n;
    loc->GetGroundNormal(&n, D3DXVECTOR3(-50.0f, 100.0f, 0.0f), false, false);
    EXPECT_EQ(n, D3DXVECTOR3(0, 0, 1));
}

TEST(TerrainQuery, GroundNormalOverWaterIsUp) {
    auto bytes = Bytes(*[] {
        auto w = MakeWriter(1, 1, [](int gx, int) { return 10.0f + 2.0f * gx; }, [](int, int) { return 0x100u; });
        MapWater water{};
        water.fLevel = 60.0f;
        w->water.push_back(water);
        for (auto& c : w->cells) c.iWater = 0;
        return w;
    }());
    auto loc = LoadFromBytes(bytes);
    D3DXVECTOR3 n;
    loc->GetGroundNormal(&n, D3DXVECTOR3(105.0f, 105.0f, 0.0f), false, true);  // ground 30 < 63
    EXPECT_EQ(n, D3DXVECTOR3(0, 0, 1));
    loc->GetGroundNormal(&n, D3DXVECTOR3(505.0f, 105.0f, 0.0f), false, true);  // ground 110 above it
    EXPECT_LT(n.z, 1.0f);
    loc->GetGroundNormal(&n, D3DXVECTOR3(105.0f, 105.0f, 0.0f), false, false);
    EXPECT_LT(n.z, 1.0f);
}

TEST(TerrainQuery, RaysAgainstTheHeightField) {
    // Flat ground: the refinement between two samples lands exactly on it.
    auto flat = Landscape([](int, int) { return 50.0f; });
    const D3DXVECTOR3 dir(0.6f, 0.0f, -0.8f);
    D3DXVECTOR3 hit;
    ASSERT_TRUE(flat->GetRayIntersection(dir, D3DXVECTOR3(300, 300, 200), 500.0f, &hit, false));
    EXPECT_NEAR(hit.z, 50.0f, 1e-3f);
    EXPECT_NEAR(hit.x, 300.0f + 0.6f * (150.0f / 0.8f), 1e-2f);
    EXPECT_NEAR(hit.y, 300.0f, 1e-4f);

    // A plane rising 2.5 per step: the hit lies on the ray within one step's height of it.
    auto slope = Landscape([](int gx, int) { return 50.0f + 2.5f * gx; });
    ASSERT_TRUE(slope->GetRayIntersection(dir, D3DXVECTOR3(300, 300, 200), 500.0f, &hit, false));
    const float t = (200.0f - 125.0f) / 0.95f;  // 200 - 0.8 t = 50 + 0.25 (300 + 0.6 t)
    EXPECT_NEAR(hit.x, 300.0f + 0.6f * t, 4.0f);
    EXPECT_NEAR(hit.z, 200.0f - 0.8f * t, 4.0f);
    EXPECT_NEAR((hit.x - 300.0f) * 0.8f + (hit.z - 200.0f) * 0.6f, 0.0f, 1e-2f);  // on the ray

    // Starting below the ground: a hit at the first sample, reported at the start.
    const D3DXVECTOR3 below(300, 300, 10);
    ASSERT_TRUE(flat->GetRayIntersection(dir, below, 500.0f, &hit, false));
    EXPECT_EQ(hit, below);
    // Upwards, or too short: no hit.
    EXPECT_FALSE(flat->GetRayIntersection(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(300, 300, 60), 500.0f, &hit, false));
    EXPECT_FALSE(flat->GetRayIntersection(dir, D3DXVECTOR3(300, 300, 200), 100.0f, &hit, false));

    // The rough ray samples at t = 10, 30, 70, 150, 310, ...
    D3DXVECTOR3 p;
    ASSERT_TRUE(flat->GetRoughRayIntersection(&p, D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(300, 300, 200), 1000.0f));
    EXPECT_EQ(p, D3DXVECTOR3(300, 300, -110));
    EXPECT_FALSE(flat->GetRoughRayIntersection(&p, D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(300, 300, 200), 140.0f));
    EXPECT_EQ(p, D3DXVECTOR3(300, 300, 50));
}

TEST(TerrainQuery, MapShapeTrianglesUnderABox) {
    struct {
        const char* what;
        std::uint32_t flags;
        SMapBox box;
        int count;
    } cases[] = {
        // Columns and rows 10..15 of quad 0: blocks 10, 12, 14 each way, 8 or 2 triangles each.
        {"full detail", 0u, {{100, 100, 0}, {120, 120, 100}}, 9 * 8},
        {"all dropped", kAllDropped, {{100, 100, 0}, {120, 120, 100}}, 9 * 2},
        {"only the finest level dropped", loc::kDropLod1, {{100, 100, 0}, {120, 120, 100}}, 9 * 8},
        {"box above the ground", 0u, {{100, 100, 51}, {120, 120, 100}}, 0},
        // A box over quads of four cells stops at 400.
        {"many cells", 0u, {{0, 0, 0}, {1280, 1280, 100}}, 400},
    };
    for (const auto& c : cases) {
        const std::uint32_t f = c.flags;
        auto loc = Landscape([](int, int) { return 50.0f; }, [f](int, int) { return f; });
        SMapShapeBuffer buffer;
        EXPECT_EQ(loc->GetMapShape(c.box, &buffer), c.count > 0) << c.what;
        EXPECT_EQ(buffer.iCount, c.count) << c.what;
        for (int i = 0; i < buffer.iCount; ++i) ASSERT_EQ(buffer.aTriangles[i].normal, D3DXVECTOR3(0, 0, 1)) << c.what;
    }
    // The flat all-dropped block (10, 10) is even in the checkerboard: diagonal 0 -> 8.
    auto loc = Landscape([](int, int) { return 50.0f; }, [](int, int) { return kAllDropped; });
    SMapShapeBuffer buffer;
    ASSERT_TRUE(loc->GetMapShape(SMapBox{{100, 100, 0}, {101, 101, 100}}, &buffer));
    const SCollisionTriangle& t = buffer.aTriangles[0];
    EXPECT_EQ(t.corner0, D3DXVECTOR3(100, 100, 50));
    EXPECT_EQ(t.corner1, D3DXVECTOR3(120, 100, 50));
    EXPECT_EQ(t.corner2, D3DXVECTOR3(120, 120, 50));
    EXPECT_NEAR(t.centre.x, 340.0f / 3, 1e-4f);
    EXPECT_NEAR(t.centre.y, 320.0f / 3, 1e-4f);
    EXPECT_FLOAT_EQ(t.radius2, Vec3LengthSq(t.corner0 - t.centre));

    // On a slope every triangle faces up the slope's normal.
    auto slope = Landscape([](int gx, int) { return 100.0f + 10.0f * gx; });
    ASSERT_TRUE(slope->GetMapShape(SMapBox{{700, 700, 0}, {740, 730, 2000}}, &buffer));
    for (int i = 0; i < buffer.iCount; ++i) {
        EXPECT_NEAR(buffer.aTriangles[i].normal.x, -std::sqrt(0.5f), 1e-5f);
        EXPECT_NEAR(buffer.aTriangles[i].normal.z, std::sqrt(0.5f), 1e-5f);
    }
}

TEST(TerrainQuery, DecalMeshAroundAPoint) {
    auto loc = Landscape([](int, int) { return 50.0f; });
    SMeshBuffer mesh;
    ASSERT_TRUE(mesh.Allocate(30000, 10000, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2));  // 32 bytes a vertex
    ASSERT_TRUE(loc->GetMapMesh(640.0f, 640.0f, 0.0f, 300.0f, &mesh));
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < mesh.iVertexCount; ++i) {
        const float* v = reinterpret_cast<const float*>(mesh.VertexAt(i));
        minX = std::min(minX, v[0]);
        maxX = std::max(maxX, v[0]);
        // Only +-200 maps onto 0..1, written twice.
        EXPECT_FLOAT_EQ(v[4], (v[0] - 440.0f) / 400.0f);
        EXPECT_FLOAT_EQ(v[5], (v[1] - 440.0f) / 400.0f);
        EXPECT_EQ(v[6], v[4]);
        EXPECT_EQ(v[7], v[5]);
        EXPECT_EQ(v[2], 50.0f);
    }
    EXPECT_EQ(minX, 340.0f);  // trunc(34) rounded down to even
    EXPECT_EQ(maxX, 940.0f);  // trunc(94 + 1.999) rounded down to even
    EXPECT_EQ(mesh.iVertexCount, 30 * 30 * 9);
    EXPECT_EQ(mesh.iIndexCount, 30 * 30 * 24);
    for (int i = 0; i < mesh.iIndexCount; ++i) ASSERT_LT(mesh.pIndexData[i], mesh.iVertexCount);

    // A buffer with room for one block keeps what fits.
    SMeshBuffer small;
    ASSERT_TRUE(small.Allocate(24, 9, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2));
    EXPECT_TRUE(loc->GetMapMesh(640.0f, 640.0f, 0.0f, 300.0f, &small));
    EXPECT_EQ(small.iVertexCount, 9);
    EXPECT_EQ(small.iIndexCount, 24);
}

TEST(TerrainQuery, GridPointsAtTheMapEdge) {
    auto loc = Landscape([](int gx, int gy) { return static_cast<float>(gx + gy); });
    // The last row and column of the map belong to the last cell.
    EXPECT_EQ(loc->GetGridPoint(128, 128).uColor, static_cast<std::uint32_t>(128 | (128 << 12)));
    EXPECT_FLOAT_EQ(loc->GetGridPoint(128, 64).fHeight, 192.0f);
    const SMapVertex outside = loc->GetGridPoint(129, 0);
    EXPECT_EQ(outside.uColor, 0u);
    EXPECT_EQ(outside.fHeight, 0.0f);
    EXPECT_EQ(loc->GetGridPoint(-1, 5).uColor, 0u);
}

TEST(TerrainQuery, ColourHelpers) {
    EXPECT_EQ(ModulateColor(0x00FF8040u, 0x00808080u), 0x007F4020u);
    EXPECT_EQ(ModulateColor(0x00FFFFFFu, 0x00FFFFFFu), 0x00FEFEFEu);  // (255 * 255 + 127) >> 8
    EXPECT_EQ(ScaleColor(0x00FF8040u, 128), 0x007F4020u);
    EXPECT_EQ(ScaleColor(0x00FF8040u, 256), 0x00FF8040u);
    struct {
        float x;
        int lod;
    } lods[] = {{100.0f, 0}, {101.0f, 1}, {400.0f, 1}, {1600.0f, 2}, {40000.0f, 3}, {40004.0f, -1}};
    for (const auto& l : lods) EXPECT_EQ(GetModelLOD(l.x, 1.0f), l.lod) << l.x;
}

TEST(TerrainQuery, RotationHelpers) {
    // A quarter turn about x on the identity: the y axis row turns to -z (row-vector form).
    CTransform t;
    t.matrix = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    RotateTransformX(t, 1.5707963f);
    EXPECT_NEAR(t.matrix._22, 0.0f, 1e-6f);
    EXPECT_NEAR(t.matrix._23, -1.0f, 1e-6f);
    EXPECT_NEAR(t.matrix._32, 1.0f, 1e-6f);
    EXPECT_EQ(t.matrix._41, 5.0f);

    const D3DXMATRIX a(0, 1, 0, 9, -1, 0, 0, 9, 0, 0, 1, 9, 1, 2, 3, 9);  // turn about z, junk column
    const D3DXMATRIX b(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 7, 7, 7);
    D3DXMATRIX m = a;
    RotateTransform(m, b);
    auto same = [](const D3DXMATRIX& x, const D3DXMATRIX& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
    EXPECT_TRUE(same(m, D3DXMATRIX(0, 3, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1)));
    D3DXMATRIX out;
    MultiplyRotation(out, a, b);
    EXPECT_TRUE(same(out, D3DXMATRIX(0, 3, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0)));
}
