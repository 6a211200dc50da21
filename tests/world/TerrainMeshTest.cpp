// The terrain's level meshes, coarse and water meshes, pools and detail tables, on small
// hand-made locations with the sample surface table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "WorldTestSupport.h"
#include "engine/DataBase.h"
#include "engine/DataBaseBIN.h"
#include "resources/ResourceEngine.h"
#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "world/TerrainSurfaceManager.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"

using namespace worldtest;
using namespace terrain;

namespace {

class TerrainMesh : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(m_savedBase, g_szBaseFolder, sizeof(m_savedBase));
        ASSERT_TRUE(sampledata::WriteDataFolders(m_dir.Path()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(m_dir.Path()));
        ASSERT_TRUE(WriteSampleTerrainTables(m_dir.Path()));
        std::string base = platform::ToWinPath(m_dir.Str()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
        {
            // A second surface on the sand's texture.
            DataBase store;
            ASSERT_TRUE(store.OpenDatabase("Data\\VelkorDB.dat", false, false));
            ASSERT_TRUE(store.SelectTable("Surfaces"));
            ASSERT_TRUE(store.Append("SURF_SAND2") && store.SetField("GID", 5) && store.SetField("Texture", "TEX_TERRAIN_SAND") &&
                        store.Post());
            // 21 surfaces with a detail texture each, ids 10..30.
            for (int i = 0; i < 21; ++i) {
                char id[32];
                std::snprintf(id, sizeof(id), "SURF_D%02d", i);
                ASSERT_TRUE(store.Append(id) && store.SetField("GID", 10 + i) && store.SetField("Texture", "TEX_TERRAIN_GRASS") &&
                            store.SetField("TextureDetail", "TEX_DETAIL_GRASS") && store.Post());
            }
            ASSERT_TRUE(store.CloseDatabase());
        }
        m_saved = g_pDataBase;
        ASSERT_TRUE(m_db.OpenDB("Data\\VelkorDB.dat", true, false));
        g_pDataBase = &m_db;
        ASSERT_TRUE(m_surfaces.Init(SNameID("Surfaces")));
    }
    void TearDown() override {
        g_pDataBase = m_saved;
        m_db.CloseDB();
        std::memcpy(g_szBaseFolder, m_savedBase, sizeof(m_savedBase));
    }
    std::unique_ptr<CLocation> Make(int cells, const FlagsFn& flags, const HeightFn& height = [](int, int) { return 20.0f; },
                                    bool finest = true) {
        auto loc = LoadFromBytes(Bytes(*MakeWriter(cells, cells, height, flags)));
        if (loc) {
            loc->SetSurfaceManager(&m_surfaces);
            loc->InitMeshPools(256, finest);
        }
        return loc;
    }
    static std::uint32_t Surface(int id) { return static_cast<std::uint32_t>(id) << loc::kSurfaceShift; }
    static std::vector<std::uint8_t> SlotBytes(const SMapMeshSlot& s) {
        const auto* v = static_cast<const std::uint8_t*>(s.mesh.pVertexData);
        std::vector<std::uint8_t> out(v, v + static_cast<std::size_t>(s.iVertexCount) * s.mesh.iStride);
        const auto* i = reinterpret_cast<const std::uint8_t*>(s.mesh.pIndexData);
        out.insert(out.end(), i, i + static_cast<std::size_t>(s.iIndexCount) * 2);
        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(s.aLayers),
                   reinterpret_cast<const std::uint8_t*>(s.aLayers) + sizeof(s.aLayers));
        return out;
    }

    testsupport::TempDir m_dir{"terrainmesh"};
    CDataBaseBIN m_db;
    IDataBase* m_saved = nullptr;
    char m_savedBase[256];
    CTerrainSurfaceManager m_surfaces;
};

TEST_F(TerrainMesh, PoolSizesByVisibleRadius) {
    struct Case {
        int r;
        bool finest;
        int slots[5];
        int buffers[5];
    } const cases[] = {
        {128, true, {10, 20, 30, 5, 20}, {8, 2, 11, 3, 7}},
        {194, true, {12, 0, 80, 20, 100}, {8, 11, 20, 10, 15}},
        {256, true, {12, 0, 80, 50, 110}, {10, 0, 40, 30, 15}},
        {256, false, {0, 12, 80, 50, 122}, {0, 10, 40, 30, 15}},
        {300, true, {12, 0, 80, 130, 210}, {0, 0, 0, 0, 0}},  // not a listed radius: shared buffers only
        {512, true, {12, 0, 80, 80, 370}, {10, 0, 40, 50, 33}},
        {600, true, {12, 0, 80, 120, 380}, {10, 0, 40, 100, 33}},
    };
    CLocation loc;
    for (const Case& c : cases) {
        loc.InitMeshPools(c.r, c.finest);
        for (int p = 0; p < 5; ++p) {
            EXPECT_EQ(loc.GetPoolSlotCount(p), c.slots[p]) << c.r << " pool " << p;
            EXPECT_EQ(loc.GetPoolBufferCount(p), c.buffers[p]) << c.r << " pool " << p;
        }
    }
    loc.FreeMeshPools();
}

// Ids 1 (grass), 3 and 5 (both on the sand texture): two layers; each vertex is opaque in its
// own layer and every later one, so it shows its own texture on top.
TEST_F(TerrainMesh, LayersAndAlpha) {
    auto loc = Make(1, [](int gx, int) { return Surface(gx < 16 ? 1 : gx < 24 ? 3 : 5); }, [](int, int) { return 20.0f; }, false);
    ASSERT_TRUE(loc);
    loc->GetCellInfo(0, 0)->pFull->aQuads[0].iLevel = 2;
    SMapMeshSlot* slot = loc->GetQuadObject(0, 0, 0);
    ASSERT_NE(slot, nullptr);
    SNameID grass("SURF_GRASS"), sand("SURF_SAND");
    EXPECT_EQ(slot->aLayers[0].iSurface, m_surfaces.FindID(grass));
    EXPECT_EQ(slot->aLayers[1].iSurface, m_surfaces.FindID(sand));
    EXPECT_EQ(slot->aLayers[2].iSurface, kLayerEnd);
    auto alphaAt = [&](int layer, float x) {
        const SMapLayer& l = slot->aLayers[layer];
        const auto* v = reinterpret_cast<const SVertexLod*>(slot->mesh.pVertexData);
        for (int i = l.iFirstVertex; i < l.iFirstVertex + l.iVertexCount; ++i)
            if (v[i].x == x) return static_cast<int>(v[i].diffuse >> 24);
        return -1;
    };
    EXPECT_EQ(alphaAt(0, 140.0f), 255);   // a grass vertex in its own layer
    EXPECT_EQ(alphaAt(1, 160.0f), 255);   // a sand vertex in its own layer
    EXPECT_EQ(alphaAt(0, 160.0f), 255);   // and in the layer before
    EXPECT_EQ(alphaAt(1, 140.0f), 0);     // a grass vertex in the later layer
    // Only a layer opaque at every vertex is drawn without blending.
    EXPECT_EQ(slot->aLayers[0].iOpaque, 1);
    EXPECT_EQ(slot->aLayers[1].iOpaque, 0);
    // Level 2 texture pairs step by half a block.
    const auto* v = reinterpret_cast<const SVertexLod*>(slot->mesh.pVertexData);
    EXPECT_FLOAT_EQ(v[1].u - v[0].u, 0.5f);
    // A later layer sends no triangle that is transparent at all three corners, and the ground
    // is still whole: every triangle of the 16 x 16 blocks (8 each, no vertex dropped) is drawn,
    // with its depth, by some layer.
    std::set<std::array<float, 6>> drawn;
    for (int layer = 0; layer < 2; ++layer) {
        const SMapLayer& l = slot->aLayers[layer];
        for (int t = l.iFirstIndex; t < l.iFirstIndex + l.iIndexCount; t += 3) {
            std::array<std::array<float, 2>, 3> c{};
            int opaque = 0;
            for (int k = 0; k < 3; ++k) {
                const SVertexLod& p = v[slot->mesh.pIndexData[t + k]];
                c[k] = {p.x, p.y};
                opaque += (p.diffuse >> 24) != 0;
            }
            EXPECT_GT(opaque, 0) << "layer " << layer << " index " << t;
            std::sort(c.begin(), c.end());
            drawn.insert({c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1]});
        }
    }
    EXPECT_EQ(drawn.size(), 16u * 16u * 8u);
    // The sand's layer: its 8 block columns whole, and of the border column only the triangles
    // that touch a sand vertex.
    EXPECT_LT(slot->aLayers[1].iIndexCount, 9 * 16 * 8 * 3);
    EXPECT_GT(slot->aLayers[1].iIndexCount, 8 * 16 * 8 * 3);

    // Where the terrain kinds double colours the meshes carry half of them (the test colours
    // encode the vertex position, gx | gy << 12).
    std::vector<std::uint32_t> full;
    for (int i = 0; i < slot->iVertexCount; ++i) full.push_back(v[i].diffuse);
    ReleaseMapMeshSlot(loc->GetCellInfo(0, 0)->pFull->aQuads[0].pMesh[1]);
    loc->SetColorDoubling(true);
    SMapMeshSlot* again = loc->GetQuadObject(0, 0, 0);
    ASSERT_EQ(again->iVertexCount, static_cast<int>(full.size()));
    const auto* halved = reinterpret_cast<const SVertexLod*>(again->mesh.pVertexData);
    int nonzero = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((full[i] >> shift) & 0xFF), b = static_cast<int>((halved[i].diffuse >> shift) & 0xFF);
            ASSERT_NEAR(b, a / 2, 1) << i << " " << shift;
            nonzero += a > 2;
        }
        ASSERT_EQ(halved[i].diffuse >> 24, full[i] >> 24);
    }
    EXPECT_GT(nonzero, 100);

    // No surface at all: an empty mesh whose layer list ends at once.
    auto bare = Make(1, nullptr);
    bare->GetCellInfo(0, 0)->pFull->aQuads[1].iLevel = 3;
    SMapMeshSlot* empty = bare->GetQuadObject(0, 0, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->aLayers[0].iSurface, kLayerEnd);
    EXPECT_EQ(empty->iVertexCount, 0);
}

// Grass, sand and dune (three layers) mixed vertex by vertex, so most blocks hold all three and
// many triangles lie wholly in a later layer. The picture of a triangle is its first layer's
// (which must cover it: alpha 255 at all three corners) with the later ones blended over it; a
// layer that draws a triangle which a later layer covers again only costs pixels.
TEST_F(TerrainMesh, ATriangleIsLeftToTheLayerThatCoversIt) {
    const int ids[3] = {1, 3, 6};
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        // Level 1 slots come only with the finest level switched on, level 2 ones only without.
        auto loc = Make(
            1, [&](int gx, int gy) { return Surface(ids[(gx * 7 + gy * 3 + gx * gy) % 3]); }, [](int, int) { return 20.0f; },
            level == 1);
        ASSERT_TRUE(loc);
        loc->GetCellInfo(0, 0)->pFull->aQuads[0].iLevel = level;
        SMapMeshSlot* slot = loc->GetQuadObject(0, 0, 0);
        ASSERT_NE(slot, nullptr);
        ASSERT_NE(slot->aLayers[2].iSurface, kLayerEnd);
        ASSERT_EQ(slot->aLayers[3].iSurface, kLayerEnd);
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(slot->mesh.pVertexData);
        const int stride = slot->mesh.iStride;
        // Position and alpha of a vertex, whichever of the two level formats it has.
        auto vertex = [&](int i) {
            const std::uint8_t* p = bytes + static_cast<std::size_t>(i) * stride;
            float xy[2];
            std::uint32_t diffuse;
            std::memcpy(xy, p, sizeof(xy));
            std::memcpy(&diffuse, p + (level < 3 ? offsetof(SVertexLod, diffuse) : offsetof(SVertexBlend, diffuse)), 4);
            return std::array<float, 3>{xy[0], xy[1], static_cast<float>(diffuse >> 24)};
        };
        // For each triangle, by its corners: per layer in order, whether it covers it.
        std::map<std::array<float, 6>, std::vector<bool>> drawnBy;
        for (int layer = 0; layer < 3; ++layer) {
            const SMapLayer& l = slot->aLayers[layer];
            for (int t = l.iFirstIndex; t < l.iFirstIndex + l.iIndexCount; t += 3) {
                std::array<std::array<float, 2>, 3> c{};
                bool covers = true;
                for (int k = 0; k < 3; ++k) {
                    const auto v = vertex(slot->mesh.pIndexData[t + k]);
                    c[k] = {v[0], v[1]};
                    covers = covers && v[2] == 255.0f;
                }
                std::sort(c.begin(), c.end());
                drawnBy[{c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1]}].push_back(covers);
            }
        }
        // The whole quad, every block's eight triangles, at levels 1 and 2 (level 3 drops none
        // here either: no drop flags).
        EXPECT_EQ(drawnBy.size(), 16u * 16u * 8u);
        for (const auto& [corners, covers] : drawnBy) {
            ASSERT_TRUE(covers.front()) << "the first layer over a triangle leaves it partly open";
            ASSERT_EQ(std::count(covers.begin() + 1, covers.end(), true), 0) << "a covered triangle drawn again";
        }
    }
}

TEST_F(TerrainMesh, RegeneratedLevel1QuadIsTheSameAndLeavesTheGeneratorsAlone) {
    auto loc = Make(1, [](int gx, int gy) { return Surface(1) | ((gx + gy) % 3 == 0 ? loc::kDropLod1 : 0u); });
    ASSERT_TRUE(loc);
    MapQuad& q = loc->GetCellInfo(0, 0)->pFull->aQuads[2];
    q.iLevel = 1;
    CEffectRandom& terrain = GetEffectRandom(EEffectStream::Terrain);
    GetRandom()->SetSeed(12345);
    terrain.SetSeed(555);
    SMapMeshSlot* first = loc->GetQuadObject(0, 0, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->iVertexCount, 0);
    const std::vector<std::uint8_t> bytes = SlotBytes(*first);
    // Made while drawing: the terrain's stream advances, the game's generator does not.
    EXPECT_NE(terrain.GetSeed(), 555u);
    EXPECT_EQ(GetRandom()->GetSeed(), 12345u);
    // Two different tiles at least: the atlas of four is in use.
    const auto* v = reinterpret_cast<const SVertexLod*>(first->mesh.pVertexData);
    bool differs = false;
    for (int i = 9; i < first->iVertexCount && !differs; i += 9) differs = v[i].u != v[0].u || v[i].v != v[0].v;
    EXPECT_TRUE(differs);

    ReleaseMapMeshSlot(q.pMesh[0]);
    terrain.SetSeed(777);
    SMapMeshSlot* again = loc->GetQuadObject(0, 0, 2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SlotBytes(*again), bytes);
    EXPECT_EQ(terrain.GetSeed(), 777u);
    EXPECT_EQ(GetRandom()->GetSeed(), 12345u);
    EXPECT_EQ(GetRandom()->GetDepth(), 0);
}

// Four surfaces in every block: four full layers of shared vertices need more than a level 2
// slot holds. The generator stops at the block that would not fit, logs once, and keeps
// within the slot (AddressSanitizer watches the writes).
TEST_F(TerrainMesh, OverloadedQuadStopsAndLogsOnce) {
    LogCapture log;
    auto loc = Make(1, [](int gx, int gy) { return Surface(1 + (gx & 1) + 2 * (gy & 1)); }, [](int, int) { return 20.0f; }, false);
    ASSERT_TRUE(loc);
    loc->GetCellInfo(0, 0)->pFull->aQuads[3].iLevel = 2;
    SMapMeshSlot* slot = loc->GetQuadObject(0, 0, 3);
    ASSERT_NE(slot, nullptr);
    EXPECT_LE(slot->iVertexCount, kPoolFormats[kPoolLod2].vertexCapacity);
    EXPECT_LE(slot->iIndexCount, kPoolFormats[kPoolLod2].indexCapacity);
    EXPECT_GT(slot->iVertexCount, 3000);
    EXPECT_EQ(loc->GetOverflowCount(), 1);
    int lines = 0;
    for (const std::string& l : log.Lines())
        lines += l.find("CLocation::GenerateLod2 n") != std::string::npos && l.find("MAPMESH_LOD2") != std::string::npos;
    EXPECT_EQ(lines, 1);
    for (int i = 0; i < slot->iIndexCount; ++i) ASSERT_LT(slot->mesh.pIndexData[i], slot->iVertexCount);
}

TEST_F(TerrainMesh, CoarseMeshFollowsTheViewSector) {
    auto loc = Make(2, nullptr, [](int gx, int gy) { return static_cast<float>((gx * 7 + gy * 3) % 11); });
    ASSERT_TRUE(loc);
    MapCellInfo* info = loc->GetCellInfo(1, 1);
    ASSERT_TRUE(info->pCoarse);
    info->iState = kCellStateCoarse;
    const D3DXVECTOR3 centre = info->pCoarse->bounds.vCenter;
    auto lookFrom = [&](int sector) {
        STerrainView view;
        if (sector < 0) {
            view.position = centre + D3DXVECTOR3(0, 0, 5000);  // from above: no sector
        } else {
            const float a = sector * 3.14159265f / 16.0f;
            view.position = centre - 2000.0f * D3DXVECTOR3(std::sin(a), std::cos(a), 0.0f);
        }
        loc->SetView(view);
        return loc->GetQuadObject(1, 1, 4);
    };
    // Kept while the sector stays within one of the stored one, else made again.
    struct Step {
        int sector, stored;
    } const steps[] = {{3, 3}, {2, 3}, {4, 3}, {3, 3}, {5, 5}, {-1, -1}, {-1, -1}, {7, 7}, {6, 7}, {-1, -1}};
    for (const Step& s : steps) {
        ASSERT_NE(lookFrom(s.sector), nullptr);
        EXPECT_EQ(info->pCoarse->iViewSector, s.stored) << s.sector;
    }
    // Facing away from the sector's direction drops triangles: a mesh seen from above keeps all.
    SMapMeshSlot* all = lookFrom(-1);
    EXPECT_EQ(all->iIndexCount, 16 * 16 * 8 * 3);
}

TEST_F(TerrainMesh, WaterDiagonalsAndDepthAlpha) {
    auto loc = Make(1, [](int gx, int gy) { return gx < 40 ? 0x100u : 0u; }, [](int gx, int) { return gx < 20 ? -10.0f : 5.0f; });
    ASSERT_TRUE(loc);
    MapWater flat{};
    flat.fLevel = 0.0f;
    flat.fDepthFactor = 0.5f;
    flat.fWaveLength = 8.0f;
    flat.uColor = 0x305A6A;
    loc->GetCellInfo(0, 0)->pFull->aQuads[0].iLevel = 1;
    SMapMeshSlot* slot = loc->GenerateWater(flat, 0, 0, 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->iVertexCount, 64 * 4);  // the whole quad is wet
    const std::uint16_t* idx = slot->mesh.pIndexData;
    for (int b = 0; b < slot->iVertexCount / 4; ++b) {
        const int base = 4 * b;
        const int expect[6] = {0, 1, 3, 0, 3, 2};  // one diagonal everywhere for flat water
        for (int k = 0; k < 6; ++k) ASSERT_EQ(idx[6 * b + k], base + expect[k]) << b;
    }
    const auto* v = reinterpret_cast<const SVertexBlend*>(slot->mesh.pVertexData);
    // Without the water program k = 10 / depth factor = 20: ground 10 below the level gives
    // 1 - 20 / 30; ground above it 0.1.
    EXPECT_EQ(v[0].diffuse >> 24, static_cast<std::uint32_t>(255.0f * (1.0f - 20.0f / 30.0f)));
    EXPECT_EQ(v[slot->iVertexCount - 1].diffuse >> 24, static_cast<std::uint32_t>(255.0f * 0.1f));
    EXPECT_EQ(v[0].diffuse & 0xFFFFFF, 0x305A6Au);
    MapWater waves = flat;
    waves.fWaveAmplitude = 0.5f;
    slot = loc->GenerateWater(waves, 0, 0, 0);
    EXPECT_EQ(slot->mesh.pIndexData[6 + 2], 4 + 2);  // block (1, 0) takes the other diagonal
}

// The detail layer around a camera: one batch per surface with a detail texture, a second for
// the bump pass, at most 20; a batch that would pass its capacity stops there, logged once.
TEST_F(TerrainMesh, DetailBatches) {
    struct Case {
        const char* what;
        FlagsFn flags;
        float r;
        int batches;
    } const cases[] = {
        {"grass, rock with its bump pass, sand, road", [](int gx, int) { return Surface(1 + (gx / 4) % 4); }, 200, 5},
        {"a surface without detail texture", [](int, int) { return Surface(5); }, 200, 0},
        {"21 surfaces", [](int gx, int gy) { return Surface(10 + (gx + 3 * gy) % 21); }, 200, 20},
        {"one surface over 48 x 48 blocks", [](int, int) { return Surface(1); }, 480, 1},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto loc = Make(2, c.flags);
        ASSERT_TRUE(loc);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) loc->GetCellInfo(x, y)->pFull->bVisible = true;
        STerrainView view;
        view.position = D3DXVECTOR3(640, 640, 60);
        D3DXMatrixIdentity(&view.viewProjection);
        view.viewProjection._33 = 0.0f;
        view.viewProjection._43 = 1e9f;
        loc->SetView(view);
        loc->InitDetails();
        loc->GenerateDetailMesh(view.position, c.r);
        int batches = 0, bumps = 0;
        while (batches < kDetailBatches && loc->GetDetailBatch(batches).iTexture != -1) {
            const SDetailBatch& b = loc->GetDetailBatch(batches++);
            bumps += b.bBump;
            EXPECT_GT(b.iVertexCount, 0) << c.what;
            EXPECT_LE(b.iVertexCount, kDetailBatchVertices) << c.what;
            EXPECT_LE(b.iIndexCount, kDetailBatchIndices) << c.what;
            // Faded out at all three corners, a triangle is not sent: a detail one would draw
            // nothing, a bump one would only darken past the fade.
            for (int t = 0; t < b.iIndexCount; t += 3) {
                const std::uint32_t any = b.pVertices[b.pIndices[t]].diffuse | b.pVertices[b.pIndices[t + 1]].diffuse |
                                          b.pVertices[b.pIndices[t + 2]].diffuse;
                ASSERT_NE(any >> 24, 0u) << c.what << " index " << t;
            }
        }
        EXPECT_EQ(batches, c.batches) << c.what;
        if (c.batches == 5) {
            EXPECT_EQ(bumps, 1);
        }
        const bool overflow = c.r > 400;
        EXPECT_EQ(log.Read().find("INDEX OVERFLOW: the rest of the batch is left out") != std::string::npos, overflow) << c.what;
        EXPECT_EQ(loc->GetOverflowCount(), overflow ? 1 : 0) << c.what;
    }
}

// The detail layer lies on the ground's own triangles wherever the camera is: a fully dropped
// block's diagonal alternates by the block's place on the map. Taken from the detail window's
// corner instead, it flipped whenever the window started an odd number of blocks over, and on
// uneven ground half of each such block's layer lay under the ground and failed its depth test.
TEST_F(TerrainMesh, DetailTrianglesAreTheGroundsTriangles) {
    const std::uint32_t drops = loc::kDropLod1 | loc::kDropLod2 | loc::kDropLod3;
    auto loc = Make(
        2, [=](int gx, int gy) { return Surface(1) | ((gx & 1) || (gy & 1) ? drops : 0u); },
        [](int gx, int gy) { return 5.0f * static_cast<float>((gx * gx + 3 * gy) % 7); });
    ASSERT_TRUE(loc);
    using Triangle = std::array<float, 6>;
    auto key = [](std::array<std::array<float, 2>, 3> c) {
        std::sort(c.begin(), c.end());
        return Triangle{c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1]};
    };
    std::set<Triangle> ground;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int q = 0; q < 4; ++q) {
                loc->GetCellInfo(x, y)->pFull->aQuads[q].iLevel = 1;
                SMapMeshSlot* slot = loc->GetQuadObject(x, y, q);
                ASSERT_NE(slot, nullptr);
                const auto* v = reinterpret_cast<const SVertexLod*>(slot->mesh.pVertexData);
                for (int t = 0; t + 2 < slot->iIndexCount; t += 3) {
                    std::array<std::array<float, 2>, 3> c{};
                    for (int k = 0; k < 3; ++k) c[k] = {v[slot->mesh.pIndexData[t + k]].x, v[slot->mesh.pIndexData[t + k]].y};
                    ground.insert(key(c));
                }
            }
    ASSERT_FALSE(ground.empty());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) loc->GetCellInfo(x, y)->pFull->bVisible = true;
    // The window starts 21 blocks over and 21 or 22 up: an even and an odd sum.
    for (const float y : {640.0f, 660.0f}) {
        SCOPED_TRACE(y);
        STerrainView view;
        view.position = D3DXVECTOR3(640, y, 60);
        D3DXMatrixIdentity(&view.viewProjection);
        view.viewProjection._33 = 0.0f;
        view.viewProjection._43 = 1e9f;
        loc->SetView(view);
        loc->InitDetails();
        loc->GenerateDetailMesh(view.position, 200.0f);
        int triangles = 0, stray = 0;
        for (int i = 0; i < kDetailBatches && loc->GetDetailBatch(i).iTexture != -1; ++i) {
            const SDetailBatch& b = loc->GetDetailBatch(i);
            for (int t = 0; t + 2 < b.iIndexCount; t += 3) {
                std::array<std::array<float, 2>, 3> c{};
                for (int k = 0; k < 3; ++k) c[k] = {b.pVertices[b.pIndices[t + k]].x, b.pVertices[b.pIndices[t + k]].y};
                ++triangles;
                stray += ground.count(key(c)) == 0;
            }
        }
        EXPECT_GT(triangles, 100);
        EXPECT_EQ(stray, 0) << "detail triangles that are not the ground's";
    }
}

// A quad whose detail set was taken by other quads gets the same objects back.
TEST_F(TerrainMesh, RegeneratedDetailObjectsAreTheSame) {
    auto loc = Make(3, [](int, int) { return Surface(1); });
    ASSERT_TRUE(loc);
    loc->InitDetails();
    CEffectRandom& terrain = GetEffectRandom(EEffectStream::Terrain);
    GetRandom()->SetSeed(4242);
    terrain.SetSeed(4242);
    ASSERT_TRUE(loc->GenerateDetails(1, 1, 2));
    MapQuad& q = loc->GetCellInfo(1, 1)->pFull->aQuads[2];
    ASSERT_TRUE(q.bDetailsGenerated);
    const SDetailObjectSet first = *q.pDetails;
    ASSERT_GT(first.iCount, 10);
    for (int i = 1; i < first.iCount; ++i)
        EXPECT_LE(first.aObjects[first.aSorted[i - 1]].fRadius, first.aObjects[first.aSorted[i]].fRadius);
    // Thirty other quads take every set, the oldest (ours) included.
    int taken = 0;
    for (int y = 0; y < 3 && taken < kDetailSets; ++y)
        for (int x = 0; x < 3 && taken < kDetailSets; ++x)
            for (int k = 0; k < 4 && taken < kDetailSets; ++k)
                if (!(x == 1 && y == 1 && k == 2)) taken += loc->GenerateDetails(x, y, k) ? 1 : 0;
    EXPECT_FALSE(q.bDetailsGenerated);
    terrain.SetSeed(99);
    ASSERT_TRUE(loc->GenerateDetails(1, 1, 2));
    ASSERT_EQ(q.pDetails->iCount, first.iCount);
    for (int i = 0; i < first.iCount; ++i) {
        const SDetailObject &a = first.aObjects[i], &b = q.pDetails->aObjects[i];
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
        EXPECT_EQ(a.fScale, b.fScale);
        EXPECT_EQ(a.fSin, b.fSin);
        EXPECT_EQ(a.iType, b.iType);
    }
    EXPECT_EQ(terrain.GetSeed(), 99u);
    EXPECT_EQ(GetRandom()->GetSeed(), 4242u);  // drawing the details never touches the game's generator
}

TEST(TerrainDetailTables, FadeAndAlpha) {
    const float r2 = 200.0f * 200.0f;
    EXPECT_FLOAT_EQ(DetailFade(0.5f * r2, r2), 1.0f);
    EXPECT_FLOAT_EQ(DetailFade(0.75f * r2, r2), 0.5f);
    EXPECT_FLOAT_EQ(DetailFade(1.01f * r2, r2), 0.0f);
    struct Case {
        int type;
        float v, alpha;
    } const cases[] = {
        {1, 5000, 0.5f},       {1, 3599, 1.0f},      {1, 6401, -1.0f},     {2, 250, 0.5f},
        {0, 901, 1.0f},        // (2025 - 901) * 0.00125 = 1.405: clamped
        {0, 1625, 0.5f},       {0, 2026, -1.0f},
        {5, 1625, 0.5f},       // other Types fade as Type 0
        {5, 3000, -1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(DetailObjectAlpha(c.type, c.v), c.alpha, 1e-4f) << c.type << " " << c.v;
}

}  // namespace
