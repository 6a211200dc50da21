// The builder's landscape read back through the track loader's path: header, heights,
// water, colours, stitching, block reuse and coarse-only loading. Expected values come from
// the generator's height function.
#include <gtest/gtest.h>

#include <cmath>

#include "WorldTestSupport.h"
#include "engine/FileManager.h"
#include "engine/PackFiles.h"
#include "tools/lib/SampleLocation.h"

using namespace worldtest;
using sampleloc::Height;

namespace {

class SampleLocation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir("sampleloc");
        ASSERT_TRUE(WriteSampleLocation(s_dir->Path()));
        s_land = new sampleloc::CSampleLandscape();
        const std::string text = testsupport::ReadFile(s_dir->Path() / "Data" / "Locs" / "track02.xqp");
        s_bytes = new std::vector<std::uint8_t>(text.begin(), text.end());
    }
    static void TearDownTestSuite() {
        delete s_land;
        delete s_bytes;
        delete s_dir;
    }
    void SetUp() override {
        loc = std::make_unique<CLocation>();
        const std::string path = platform::ToWinPath(s_dir->Str()) + "\\" + sampleloc::kWinPath;
        ASSERT_TRUE(loc->LoadLocation(path.c_str()));
        loc->PreLoadMap();
    }

    static testsupport::TempDir* s_dir;
    static sampleloc::CSampleLandscape* s_land;
    static std::vector<std::uint8_t>* s_bytes;
    std::unique_ptr<CLocation> loc;
};

testsupport::TempDir* SampleLocation::s_dir = nullptr;
sampleloc::CSampleLandscape* SampleLocation::s_land = nullptr;
std::vector<std::uint8_t>* SampleLocation::s_bytes = nullptr;

double g_RealNow = 0.0;
double FakeRealTime() { return g_RealNow; }

}  // namespace

TEST_F(SampleLocation, HeaderAndCells) {
    EXPECT_EQ(loc->GetWidth(), 257);
    EXPECT_EQ(loc->GetHeight(), 257);
    EXPECT_EQ(loc->GetCellsX(), 4);
    EXPECT_EQ(loc->GetCellsY(), 4);
    ASSERT_EQ(loc->GetWaterCount(), 1);
    EXPECT_FLOAT_EQ(loc->GetWater(0)->fLevel, sampleloc::kWaterLevel);
    EXPECT_GE(loc->GetEnvironmentData().weathers.size(), 2u);
    EXPECT_STREQ(loc->GetHorizonModel().szID, "MOD_HOR_TRACK02");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const MapCellInfo* c = loc->GetCellInfo(x, y);
            ASSERT_TRUE(c->pFull && c->pCoarse) << x << "," << y;
            EXPECT_EQ(c->pFull->iQuadsPerSide, 2);
            EXPECT_FLOAT_EQ(c->pFull->bounds.fMin[0], 640.0f * x);
            EXPECT_FLOAT_EQ(c->pFull->bounds.fMax[0], 640.0f * x + 650.0f);
            EXPECT_FLOAT_EQ(c->pCoarse->bounds.fMax[1], 640.0f * y + 660.0f);
        }
    // The lake's cells know their water; the far corner has none.
    EXPECT_NE(loc->GetCellInfo(1, 2)->pWater, nullptr);
    EXPECT_EQ(loc->GetCellInfo(3, 0)->pWater, nullptr);
    // All terrain lies above 0.
    for (int gy = 0; gy < 257; gy += 8)
        for (int gx = 0; gx < 257; gx += 8) ASSERT_GT(Height(gx, gy), 0.0f);
}

TEST_F(SampleLocation, HeightsAreTheGridVertexThePointMapsTo) {
    struct {
        float x, y;
        int exactX, exactY;  // truncated grid point
        int roundX, roundY;  // rounded grid point
    } cases[] = {
        {1234.0f, 567.0f, 123, 56, 123, 57},
        {9.99f, 20.0f, 0, 2, 1, 2},            // 9.99: column 0 exact, 1 rounded
        {-5.0f, 100.0f, 0, 10, 0, 10},         // slightly negative truncates to 0
        {639.0f, 639.0f, 63, 63, 64, 64},      // rounded across the cell border
        {640.0f, 1280.0f, 64, 128, 64, 128},   // first vertex of the next cells
        {2549.0f, 2549.0f, 254, 254, 255, 255},
    };
    for (const auto& c : cases) {
        const D3DXVECTOR3 p(c.x, c.y, 0.0f);
        EXPECT_FLOAT_EQ(loc->GetExactHeight(p, false, false, nullptr), Height(c.exactX, c.exactY)) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(loc->GetRoughHeight(p, false), Height(c.roundX, c.roundY)) << c.x << "," << c.y;
    }
    // Grid x = W - 1 is outside the heights, though its colour is valid.
    EXPECT_EQ(loc->GetExactHeight(D3DXVECTOR3(2560.0f, 100.0f, 0.0f), false, false, nullptr), 0.0f);
    EXPECT_EQ(loc->GetRoughHeight(D3DXVECTOR3(2560.0f, 100.0f, 0.0f), false), 0.0f);
    EXPECT_NE(loc->GetVertexColorAt(2560.0f, 100.0f), 0xFFFFFFu);
    EXPECT_EQ(loc->GetVertexColorAt(2570.0f, 100.0f), 0xFFFFFFu);
    EXPECT_EQ(loc->GetExactHeight(D3DXVECTOR3(-15.0f, 100.0f, 0.0f), false, false, nullptr), 0.0f);
}

TEST_F(SampleLocation, WaterAtTheLake) {
    // The lake's centre: ground below the level, water marker on its even vertex.
    const int gx = 123, gy = 133;
    ASSERT_TRUE(s_land->IsWater(122, 132));
    const float ground = Height(gx, gy);
    ASSERT_LT(ground, sampleloc::kWaterLevel);
    const D3DXVECTOR3 p(10.0f * gx + 1.0f, 10.0f * gy + 1.0f, 0.0f);
    bool isWater = false;
    EXPECT_FLOAT_EQ(loc->GetExactHeight(p, true, false, &isWater), sampleloc::kWaterLevel);
    EXPECT_TRUE(isWater);
    EXPECT_FLOAT_EQ(loc->GetExactHeight(p, false, false, &isWater), ground);
    EXPECT_FALSE(isWater);
    EXPECT_FLOAT_EQ(loc->GetRoughHeight(p, true), sampleloc::kWaterLevel + 3.0f);
    EXPECT_FLOAT_EQ(loc->GetRoughHeight(p, false), ground);
    // Dry land far from the lake keeps its ground with water asked.
    const D3DXVECTOR3 dry(300.0f, 300.0f, 0.0f);
    EXPECT_FLOAT_EQ(loc->GetExactHeight(dry, true, false, &isWater), Height(30, 30));
    EXPECT_FALSE(isWater);
}

TEST_F(SampleLocation, VertexRecordsAndColours) {
    for (auto [gx, gy] : {std::pair{101, 57}, std::pair{64, 64}, std::pair{200, 3}, std::pair{256, 256}}) {
        const SMapVertex v = loc->GetGridPoint(gx, gy);
        EXPECT_FLOAT_EQ(v.fHeight, Height(gx, gy));
        EXPECT_EQ(v.uColor, s_land->Color(gx, gy));
        EXPECT_EQ(v.uLight, s_land->Light(gx, gy));
        EXPECT_EQ(VertexSurfaceID(v.uFlags), s_land->Surface(gx, gy));
        EXPECT_EQ(VertexIsWater(v.uFlags), s_land->IsWater(gx, gy));
        // A cell with a coarse block answers colours from its even vertices.
        EXPECT_EQ(loc->GetVertexColorAt(10.0f * gx, 10.0f * gy), s_land->Color(gx & ~1, gy & ~1));
    }
}

TEST_F(SampleLocation, StitchesFullCellToCoarseNeighbour) {
    MapCell* full = loc->GetCellData(1, 1);
    ASSERT_NE(full, nullptr);
    // Cell (2, 1), on the high-x side of (1, 1), turns coarse.
    loc->GetCellInfo(2, 1)->iState = kCellStateCoarse;
    loc->UpdateBorder(2, 1);
    EXPECT_TRUE(full->bStitched[2]);
    EXPECT_FALSE(full->bStitched[0]);
    EXPECT_EQ(full->iQuadsPerSide, 0);  // meshes released
    for (int k = 1; k < 64; k += 2) {
        // Means of the coarse neighbour's column 0: rounded heights of the grid's column 128.
        const float a = std::round(Height(128, 64 + k - 1)), b = std::round(Height(128, 64 + k + 1));
        EXPECT_FLOAT_EQ(full->At(k, 64).fHeight, (a + b) * 0.5f) << k;
    }
    for (int k = 0; k <= 64; k += 2) EXPECT_FLOAT_EQ(full->At(k, 64).fHeight, Height(128, 64 + k)) << k;
    // Collision still sees the cell while its meshes are released.
    SMapShapeBuffer shape;
    EXPECT_TRUE(loc->GetMapShape(SMapBox{{700, 700, -100}, {720, 720, 1000}}, &shape));

    // What the race reads stays the loaded ground: the stitch is the drawing's alone. Cell
    // (0, 1) turning coarse bends (1, 1)'s low-x side, which the grid's column 64 reads.
    loc->GetCellInfo(0, 1)->iState = kCellStateCoarse;
    loc->UpdateBorder(0, 1);
    ASSERT_TRUE(full->bStitched[0]);
    int bent = 0;
    for (int k = 1; k < 64; k += 2) {
        if (full->At(k, 0).fHeight != Height(64, 64 + k)) ++bent;
        const D3DXVECTOR3 p(10.0f * 64 + 0.5f, 10.0f * (64 + k) + 0.5f, 0.0f);
        EXPECT_EQ(loc->GetExactHeight(p, false, false, nullptr), Height(64, 64 + k)) << k;
        EXPECT_EQ(loc->GetGridPoint(64, 64 + k).fHeight, Height(64, 64 + k)) << k;
    }
    EXPECT_GT(bent, 0) << "the drawn side is bent";
    loc->GetCellInfo(0, 1)->iState = kCellStateFull;
    loc->UpdateBorder(0, 1);

    // The neighbour turns full again: the saved heights come back exactly.
    loc->GetCellInfo(2, 1)->iState = kCellStateFull;
    loc->UpdateBorder(2, 1);
    EXPECT_FALSE(full->bStitched[2]);
    for (int k = 0; k <= 64; ++k) EXPECT_EQ(full->At(k, 64).fHeight, Height(128, 64 + k)) << k;

    // A full cell turning coarse bends its full neighbours; the last row has none below.
    loc->GetCellInfo(1, 3)->iState = kCellStateCoarse;
    loc->UpdateBorder(1, 3);
    EXPECT_TRUE(loc->GetCellData(1, 2)->bStitched[3]);
    EXPECT_TRUE(loc->GetCellData(0, 3)->bStitched[2]);
    EXPECT_TRUE(loc->GetCellData(2, 3)->bStitched[0]);
}

TEST_F(SampleLocation, ReusesLeastRecentlyUsedBlocks) {
    double engine = 0.0;
    loc->SetEngineClock(&engine);
    loc->SetRealTimeClock(&FakeRealTime);
    loc->SetPoolSizes(2, 2);
    auto exact = [&](int cx, int cy) { return loc->GetExactHeight(D3DXVECTOR3(640.0f * cx + 5, 640.0f * cy + 5, 0), false, true, nullptr); };

    g_RealNow = 1.0;
    EXPECT_FLOAT_EQ(exact(0, 0), Height(64 * 0, 0));
    g_RealNow = 2.0;
    EXPECT_FLOAT_EQ(exact(1, 0), Height(64, 0));
    // Cell (0, 0) is looked at again later by the engine clock: (1, 0) is now the oldest.
    engine = 3.0;
    EXPECT_FLOAT_EQ(exact(0, 0), Height(0, 0));
    g_RealNow = 4.0;
    EXPECT_FLOAT_EQ(exact(2, 0), Height(128, 0));
    EXPECT_NE(loc->GetCellInfo(0, 0)->pFull, nullptr);
    EXPECT_EQ(loc->GetCellInfo(1, 0)->pFull, nullptr);
    EXPECT_NE(loc->GetCellInfo(2, 0)->pFull, nullptr);
    // Without loading, a cell that lost its block answers 0.
    EXPECT_EQ(loc->GetExactHeight(D3DXVECTOR3(645.0f, 5.0f, 0.0f), false, false, nullptr), 0.0f);

    // Equal stamps: the full pool takes the later block, the coarse pool the earlier one.
    loc->GetFullBlock(0)->fLastUse = 5.0f;
    loc->GetFullBlock(1)->fLastUse = 5.0f;
    g_RealNow = 6.0;
    EXPECT_EQ(loc->GetFreeCell(), loc->GetFullBlock(1));
    loc->GetCellInfo(0, 1)->iState = kCellStateCoarse;
    loc->LoadCell(0, 1, false);
    loc->GetCellInfo(1, 1)->iState = kCellStateCoarse;
    loc->LoadCell(1, 1, false);
    loc->GetCoarseBlock(0)->fLastUse = 5.0f;
    loc->GetCoarseBlock(1)->fLastUse = 5.0f;
    EXPECT_EQ(loc->GetFreeCell4(), loc->GetCoarseBlock(0));
    EXPECT_EQ(loc->GetCellInfo(0, 1)->pCoarse, nullptr);

    // A stamp in the future is logged and pulled back to now.
    LogCapture log;
    loc->GetFullBlock(0)->bLoaded = true;
    loc->GetFullBlock(1)->bLoaded = true;
    loc->GetFullBlock(0)->fLastUse = 100.0f;
    loc->GetFullBlock(1)->fLastUse = 1.0f;
    EXPECT_EQ(loc->GetFreeCell(), loc->GetFullBlock(1));
    EXPECT_FLOAT_EQ(loc->GetFullBlock(0)->fLastUse, 6.0f);
    EXPECT_NE(log.Read().find("CRITICAL"), std::string::npos);
}

TEST_F(SampleLocation, CoarseStateReadsOnlyTheCoarsePart) {
    auto source = std::make_unique<RecordingSource>(*s_bytes);
    RecordingSource* rec = source.get();
    loc->SetCellSource(std::move(source));
    MapCellInfo* cell = loc->GetCellInfo(2, 3);
    const std::int64_t offset = cell->iOffset;

    cell->iState = kCellStateCoarse;
    loc->LoadCell(2, 3, false);
    ASSERT_FALSE(rec->reads.empty());
    std::int64_t end = 0;
    for (const auto& r : rec->reads) {
        EXPECT_GE(r.pos, offset);
        end = std::max(end, r.pos + r.count);
    }
    EXPECT_EQ(end, offset + 17428);

    // Forced: both parts; the full planes start right after the coarse ones.
    rec->reads.clear();
    loc->LoadCell(2, 3, true);
    end = 0;
    bool fullFromCoarseEnd = false;
    for (const auto& r : rec->reads) {
        end = std::max(end, r.pos + r.count);
        fullFromCoarseEnd = fullFromCoarseEnd || r.pos == offset + 17428;
    }
    EXPECT_TRUE(fullFromCoarseEnd);
    EXPECT_EQ(end, offset + 101928);
    EXPECT_FLOAT_EQ(loc->GetCellData(2, 3)->At(10, 20).fHeight, Height(128 + 20, 192 + 10));
}

TEST(SampleLocationFile, BuildsTheSameBytesTwice) {
    std::vector<std::uint8_t> a, b;
    ASSERT_TRUE(sampleloc::BuildSampleLocation(a));
    ASSERT_TRUE(sampleloc::BuildSampleLocation(b));
    EXPECT_EQ(a, b);
    sampleloc::CSampleLandscape land;
    std::string report;
    EXPECT_TRUE(sampleloc::CheckMeshCapacities(land, &report)) << report;
}

// The track loader reads the location from a pack when one holds it; cell loading keeps its
// own handle on the packed file.
TEST(SampleLocationFile, LoadsFromAPack) {
    testsupport::TempDir dir("locpack");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(sampleloc::BuildSampleLocation(bytes));
    const std::filesystem::path src = dir.Path() / "src.xqp";
    ASSERT_TRUE(WriteFileReplacing(src, bytes));
    std::filesystem::create_directories(dir.Path() / "Data");
    const std::string pack = (dir.Path() / "Data" / "t.pak").string();
    const char* names[] = {sampleloc::kWinPath};
    const std::string srcPath = src.string();
    const char* sources[] = {srcPath.c_str()};
    MFPacker packer;
    ASSERT_TRUE(packer.Pack(pack.c_str(), names, sources, 1, 65536, 5, 0.0f, nullptr, nullptr));
    std::filesystem::remove(src);

    const std::string base = platform::ToWinPath(dir.Str()) + "\\";
    g_MFFileSystem.SetBaseFolder(base.c_str());
    ASSERT_EQ(g_MFFileSystem.OpenPacks("Data"), 1);
    CMFMFileManager manager;
    IFileManager* saved = g_pFileManager;
    g_pFileManager = &manager;
    auto loc = std::make_unique<CLocation>();
    const bool loaded = loc->LoadLocation((base + sampleloc::kWinPath).c_str());
    loc->PreLoadMap();
    const float h = loc->GetExactHeight(D3DXVECTOR3(1234.0f, 567.0f, 0.0f), false, false, nullptr);
    loc.reset();
    g_pFileManager = saved;
    g_MFFileSystem.ClosePacks();
    g_MFFileSystem.SetBaseFolder("");
    ASSERT_TRUE(loaded);
    EXPECT_FLOAT_EQ(h, Height(123, 56));
}
