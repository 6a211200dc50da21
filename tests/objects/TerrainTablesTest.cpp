// The "Materials" and "Surfaces" tables as the sample builder writes them, read by their
// managers, and the ground's surface and colour through the surface id map.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/DataBase.h"
#include "engine/DataBaseBIN.h"
#include "engine/Log.h"
#include "resources/ResourceEngine.h"
#include "objects/MaterialManager.h"
#include "world/TerrainSurfaceManager.h"
#include "platform/PathResolver.h"
#include "scene/ColorOps.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "world/Location.h"

namespace {

class TerrainTables : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(m_savedBase, g_szBaseFolder, sizeof(m_savedBase));
        ASSERT_TRUE(sampledata::WriteDataFolders(m_dir.Path()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(m_dir.Path()));
        ASSERT_TRUE(WriteSampleTerrainTables(m_dir.Path()));
        std::string base = platform::ToWinPath(m_dir.Str()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
        m_saved = g_pDataBase;
    }
    void TearDown() override {
        g_pDataBase = m_saved;
        m_db.CloseDB();
        std::memcpy(g_szBaseFolder, m_savedBase, sizeof(m_savedBase));
    }
    // Adds records to a table of the sample database before it is opened for reading.
    void AddSurface(const char* id, int gid) {
        DataBase store;
        ASSERT_TRUE(store.OpenDatabase("Data\\VelkorDB.dat", false, false));
        ASSERT_TRUE(store.SelectTable("Surfaces"));
        ASSERT_TRUE(store.Append(id));
        ASSERT_TRUE(store.SetField("GID", gid));
        ASSERT_TRUE(store.SetField("IDHorizont", id));
        ASSERT_TRUE(store.Post());
        ASSERT_TRUE(store.CloseDatabase());
    }
    void OpenForReading() {
        ASSERT_TRUE(m_db.OpenDB("Data\\VelkorDB.dat", true, false));
        g_pDataBase = &m_db;
    }

    testsupport::TempDir m_dir{"terraintables"};
    CDataBaseBIN m_db;
    IDataBase* m_saved = nullptr;
    char m_savedBase[256];
};

}  // namespace

TEST_F(TerrainTables, MaterialsLoadWithDefaultsAndPriorities) {
    OpenForReading();
    CMaterialManager materials;
    ASSERT_TRUE(materials.Init(SNameID("Materials")));
    SNameID water(kMaterialWater);
    const SMaterialRecord* w = materials.GetMaterial(water);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->idExploCollision.szID, "EXP_SPLASH");
    EXPECT_EQ(w->iExploPriority, 1);
    EXPECT_EQ(w->iCombineMode, 0);
    EXPECT_FLOAT_EQ(w->fStaticFriction, 0.2f);
    EXPECT_EQ(w->iCollisionGroup, -1);

    SNameID def("DEFAULT_UID");
    const SMaterialRecord* d = materials.GetMaterial(def);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->idExploCollision.IsEmpty());
    EXPECT_EQ(d->iExploPriority, 0);
    EXPECT_EQ(d->iCombineMode, 2);
    EXPECT_FLOAT_EQ(d->fBounce, 0.5f);
    EXPECT_FLOAT_EQ(d->fFriction, 0.2f);
    EXPECT_FLOAT_EQ(d->fStaticFriction, 1.0f);
    EXPECT_FLOAT_EQ(d->fDensity, 1.0f);
    EXPECT_EQ(d->iCollisionGroup, -1);
    EXPECT_EQ(d->iCollisionGroupEx, 0);

    struct {
        const char *first, *second;
        int compare;
    } cases[] = {
        {"MAT_WATER", "MAT_GROUND", -1},  // 1 before 5
        {"MAT_GROUND", "MAT_WATER", 1},
        {"MAT_METAL", "MAT_GLIDER", 0},   // equal: both effects
        {"MAT_NONE", "MAT_GROUND", -1},   // only the second known
        {"MAT_GROUND", "MAT_NONE", 1},    // an unknown partner suppresses the own effect
        {"MAT_NONE", "MAT_OTHER", 0},
    };
    for (const auto& c : cases) {
        SNameID a(c.first), b(c.second);
        EXPECT_EQ(materials.ComparePriority(a, b), c.compare) << c.first << " " << c.second;
        EXPECT_EQ(materials.HasPriority(a, b), c.compare <= 0) << c.first << " " << c.second;
    }
}

TEST(Materials, CombineModesAndCollisionClasses) {
    struct {
        int modeA, modeB;
        float a, b, expected;
    } combine[] = {
        {0, 3, 0.2f, 0.8f, 0.2f},  // the pair uses the smaller mode: minimum
        {3, 1, 0.2f, 0.8f, 0.4f},  // geometric mean
        {2, 2, 0.2f, 0.8f, 0.5f},  // average
        {3, 3, 0.2f, 0.8f, 0.8f},  // maximum
        {7, 5, 0.2f, 0.8f, 0.8f},  // beyond 3 counts as maximum
        {-1, 2, 0.2f, 0.8f, 0.2f}, // below 0 counts as minimum
    };
    for (const auto& c : combine)
        EXPECT_FLOAT_EQ(CombineMaterialValues(c.modeA, c.a, c.modeB, c.b), c.expected) << c.modeA << "," << c.modeB;

    struct {
        std::int32_t classesA, groupA, classesB, groupB;
        bool meet;
    } classes[] = {
        {1, 0, 2, 0, false},
        {3, 0, 2, 0, true},
        {3, 5, 1, 5, false},  // same non-zero exclusion group
        {3, 5, 1, 6, true},
        {kUnknownMaterialClasses, 0, -1, 0, true},
        {0x40000000, 0, kUnknownMaterialClasses, 0, true},
        {static_cast<std::int32_t>(0x80000000u), 0, kUnknownMaterialClasses, 0, false},
    };
    for (const auto& c : classes)
        EXPECT_EQ(CollisionClassesMeet(c.classesA, c.groupA, c.classesB, c.groupB), c.meet)
            << c.classesA << " " << c.classesB;
}

TEST_F(TerrainTables, SurfaceIdMap) {
    // Ids past the sample surfaces' (grass, rock, sand, road, snow, dunes: 1 to 6).
    AddSurface("SURF_LOW", 7);
    AddSurface("SURF_HIGH", 7 + 32768);  // same low 15 bits, later in the table: wins
    OpenForReading();
    CTerrainSurfaceManager surfaces;
    ASSERT_TRUE(surfaces.Init(SNameID("Surfaces")));
    ASSERT_EQ(surfaces.GetCount(), 8);
    auto indexOf = [&](const char* id) {
        SNameID n(id);
        return surfaces.FindID(n);
    };
    EXPECT_EQ(surfaces.LookupSurface(sampleloc::kSurfaceGrass), indexOf("SURF_GRASS"));
    bool flag = false;
    EXPECT_EQ(surfaces.LookupSurface(sampleloc::kSurfaceRoad | 0x8000, &flag), indexOf("SURF_ROAD"));
    EXPECT_TRUE(flag);
    EXPECT_EQ(surfaces.LookupSurface(7, &flag), indexOf("SURF_HIGH"));
    EXPECT_FALSE(flag);
    EXPECT_EQ(surfaces.LookupSurface(-1), -1);
    EXPECT_EQ(surfaces.LookupSurface(9), -1);
    EXPECT_EQ(surfaces.GetMaxGID(), 7 + 32768);

    const STerrainSurfaceRecord* grass = surfaces.GetRecord(indexOf("SURF_GRASS"));
    ASSERT_NE(grass, nullptr);
    EXPECT_STREQ(grass->idMaterial.szID, "MAT_GROUND");
    EXPECT_EQ(grass->iSamples, 4);
    EXPECT_STREQ(grass->aDetails[1].idModel.szID, "MOD_DETAIL_STONE");
    EXPECT_FLOAT_EQ(grass->aDetails[1].fFreq, 0.2f);
    EXPECT_EQ(grass->aDetails[1].iType, 2);
    EXPECT_TRUE(grass->aDetails[2].idModel.IsEmpty());
    EXPECT_TRUE(surfaces.GetRecord(indexOf("SURF_ROAD"))->bRegular);
    EXPECT_TRUE(surfaces.GetRecord(indexOf("SURF_ROCK"))->bDiffBump);
    // The horizon's surface is resolved against the same table, itself included.
    EXPECT_EQ(grass->idHorizont.iID, indexOf("SURF_GRASS"));
    EXPECT_EQ(surfaces.GetRecord(indexOf("SURF_HIGH"))->idHorizont.iID, indexOf("SURF_HIGH"));
}

TEST_F(TerrainTables, GroundSurfaceAndColour) {
    OpenForReading();
    CTerrainSurfaceManager surfaces;
    ASSERT_TRUE(surfaces.Init(SNameID("Surfaces")));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(sampleloc::BuildSampleLocation(bytes));
    sampleloc::CSampleLandscape land;
    auto loc = std::make_unique<CLocation>();
    CLocationMemorySource source(bytes);
    ASSERT_TRUE(loc->Load(source));
    loc->SetCellSource(std::make_unique<CLocationMemorySource>(bytes));
    loc->SetSurfaceManager(&surfaces);
    // Full blocks only, so that colours take the surface's texture tint.
    loc->SetPoolSizes(16, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) loc->LoadCell(x, y, false);

    // A point on the road's centre line, one in the lake, and one beyond the map.
    float rx, ry;
    sampleloc::RoadPoint(0.0f, rx, ry);
    SNameID road = loc->GetSurfaceAt(D3DXVECTOR3(rx, ry, 0));
    EXPECT_STREQ(road.szID, "SURF_ROAD");
    SNameID roadId("SURF_ROAD");
    EXPECT_EQ(road.iID, surfaces.FindID(roadId));
    EXPECT_STREQ(loc->GetSurfaceAt(D3DXVECTOR3(sampleloc::kLakeX, sampleloc::kLakeY, 0)).szID, "SURF_SAND");
    SNameID none = loc->GetSurfaceAt(D3DXVECTOR3(-500, 100, 0));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.iID, -1);

    // Without a texture colour (0, unknown) the vertex colour comes back opaque.
    const int gx = static_cast<int>(rx * 0.1f + 0.5f), gy = static_cast<int>(ry * 0.1f + 0.5f);
    ASSERT_EQ(land.Surface(gx, gy), sampleloc::kSurfaceRoad);
    const std::uint32_t m = land.Color(gx, gy);
    EXPECT_EQ(loc->GetColorAt(10.0f * gx, 10.0f * gy), m | 0xFF000000u);
    // With one, the vertex colour is blended towards its modulation by the texture's alpha.
    loc->SetTextureColorSource([](const SNameID& id) -> std::uint32_t {
        return std::strcmp(id.szID, "TEX_TERRAIN_ROAD") == 0 ? 0x80FF8000u : 0u;
    });
    const std::uint32_t l = 0x80FF8000u;
    const std::uint32_t mod = ModulateColor(m, l);
    EXPECT_EQ(loc->GetColorAt(10.0f * gx, 10.0f * gy), LerpColorOpaque(m, mod, 128.0f / 255.0f));
    EXPECT_EQ(loc->GetVertexColorAt(10.0f * gx, 10.0f * gy), m);
}
