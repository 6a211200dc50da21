// Reading location files: the layout of the header, chunks, directory and blocks, the water
// table versions, and the refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "WorldTestSupport.h"
#include "engine/MemoryStream.h"

using namespace worldtest;

namespace {

template <class T>
void PutAt(std::vector<std::uint8_t>& b, std::size_t offset, T value) {
    if (b.size() < offset + sizeof(T)) b.resize(offset + sizeof(T));
    std::memcpy(b.data() + offset, &value, sizeof(T));
}

template <class T>
void Append(std::vector<std::uint8_t>& b, T value) {
    PutAt(b, b.size(), value);
}

void AppendText(std::vector<std::uint8_t>& b, const char* text, std::size_t width) {
    std::vector<char> field(width, 0);
    std::memcpy(field.data(), text, std::min(width, std::strlen(text)));
    b.insert(b.end(), field.begin(), field.end());
}

SWeatherRecord Weather(const char* name, bool night) {
    SWeatherRecord w{};
    std::snprintf(w.szName, sizeof(w.szName), "%s", name);
    w.bNight = night;
    w.fProbability = 1.0f;
    w.idSky = MakeNameID("TEX_SKY");
    return w;
}

// One cell, one water type, an environment with two weathers.
std::vector<std::uint8_t> SmallValidFile() {
    auto w = MakeWriter(1, 1, [](int gx, int gy) { return 5.0f + gx; });
    MapWater water{};
    water.fLevel = 3.0f;
    water.idTexture = MakeNameID("TEX_WATER");
    w->water.push_back(water);
    w->bWriteEnvironment = true;
    w->environment.iVersion = 256;
    w->environment.idHorizon = MakeNameID("MOD_HOR_TEST");
    w->environment.weathers = {Weather("DAY", false), Weather("NIGHT", true)};
    return Bytes(*w);
}

}  // namespace

// A file laid out byte by byte from the format's tables, independent of the writer.
TEST(LocationFile, ReadsHandMadeLayout) {
    std::vector<std::uint8_t> b(308, 0);
    PutAt<std::int32_t>(b, 132, 65);  // W
    PutAt<std::int32_t>(b, 136, 65);  // H
    PutAt<std::int32_t>(b, 140, 1);   // one chunk
    std::memcpy(b.data() + 144, "MOD_HORIZON", 11);
    PutAt<std::int32_t>(b, 176, 77);  // id in the file: ignored
    // Water table, version 258, one record.
    Append<std::int32_t>(b, 1);
    Append<std::int32_t>(b, 258);
    Append<std::int32_t>(b, 112);
    const std::size_t rec = b.size();
    b.resize(rec + 112, 0);
    PutAt<std::uint32_t>(b, rec + 0, 0x00112233u);
    PutAt<float>(b, rec + 20, 9.5f);  // level
    std::memcpy(b.data() + rec + 24, "TEX_W1", 6);
    std::memcpy(b.data() + rec + 60, "TEX_W2", 6);
    PutAt<std::int32_t>(b, rec + 96, 4);   // frames
    PutAt<std::int32_t>(b, rec + 108, 2);  // kind
    // Directory: one record of 76 bytes.
    const std::size_t dir = b.size();
    const std::int32_t block = static_cast<std::int32_t>(dir + 76);
    Append<std::int32_t>(b, block);
    for (float f : {0.0f, 0.0f, 1.0f, 640.0f, 640.0f, 21.0f}) Append<float>(b, f);
    b.resize(dir + 76, 0);
    // The block: water index, four coarse planes, five full planes.
    b.resize(block + 101928, 0);
    PutAt<std::int32_t>(b, block, 0);
    const std::size_t coarse = block + 4, full = block + 17428;
    PutAt<std::uint32_t>(b, coarse + 4 * (1 * 33 + 2), 7u);                       // plane 0 of coarse (1, 2)
    PutAt<std::uint32_t>(b, coarse + 33 * 33 * 4 + 4 * (1 * 33 + 2), 0x00ABCDEFu);  // its colour
    const int v = 3 * 65 + 5;                                                      // full vertex row 3, column 5
    PutAt<float>(b, full + 4 * v, 12.5f);
    PutAt<std::uint32_t>(b, full + 65 * 65 * 4 + 4 * (2 * 65 + 4), 0x100u);        // water marker at (2, 4)
    PutAt<std::uint32_t>(b, full + 2 * 65 * 65 * 4 + 4 * v, 0x00445566u);         // colour

    auto loc = LoadFromBytes(b);
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->GetWidth(), 65);
    EXPECT_EQ(loc->GetCellsX(), 1);
    EXPECT_STREQ(loc->GetHorizonModel().szID, "MOD_HORIZON");
    EXPECT_EQ(loc->GetHorizonModel().iID, -2);
    ASSERT_EQ(loc->GetWaterCount(), 1);
    const MapWater* w = loc->GetWater(0);
    EXPECT_EQ(w->uColor, 0x00112233u);
    EXPECT_FLOAT_EQ(w->fLevel, 9.5f);
    EXPECT_STREQ(w->idTexture.szID, "TEX_W1");
    EXPECT_STREQ(w->idTexture2.szID, "TEX_W2");
    EXPECT_EQ(w->idTexture2.iID, -2);
    EXPECT_EQ(w->iFrames, 4);
    EXPECT_EQ(w->iKind, 2);
    EXPECT_EQ(w->iReflection, -1);
    const MapCellInfo* cell = loc->GetCellInfo(0, 0);
    EXPECT_FLOAT_EQ(cell->bounds.fMax[2], 21.0f);
    EXPECT_EQ(cell->pWater, w);

    bool isWater = false;
    EXPECT_FLOAT_EQ(loc->GetExactHeight(D3DXVECTOR3(55.0f, 35.0f, 0.0f), false, false, &isWater), 12.5f);
    EXPECT_FALSE(isWater);
    // (5, 3) takes its water marker from the even vertex (4, 2); the level 9.5 is below 12.5.
    EXPECT_FLOAT_EQ(loc->GetExactHeight(D3DXVECTOR3(55.0f, 35.0f, 0.0f), true, false, &isWater), 12.5f);
    EXPECT_FALSE(isWater);
    EXPECT_FLOAT_EQ(loc->GetExactHeight(D3DXVECTOR3(45.0f, 25.0f, 0.0f), true, false, &isWater), 9.5f);
    EXPECT_TRUE(isWater);
    EXPECT_EQ(loc->GetGridPoint(5, 3).uColor, 0x00445566u);
    // With a coarse block the colour queries read coarse vertex (1, 2) = full (2, 4).
    EXPECT_EQ(loc->GetVertexColorAt(40.0f, 20.0f), 0x00ABCDEFu);
    // Models are lit by (63 + 192 (1 - shade)) / 255 of the nearest grid point; off the map 1.
    loc->SetShadeSource([](std::uint32_t) { return 0.5f; });
    EXPECT_FLOAT_EQ(loc->GetGroundLight(D3DXVECTOR3(40.0f, 20.0f, 0.0f)), 159.0f / 255.0f);
    EXPECT_FLOAT_EQ(loc->GetGroundLight(D3DXVECTOR3(-500.0f, 20.0f, 0.0f)), 1.0f);
    loc->SetShadeSource(nullptr);
    EXPECT_EQ(CoarseHeight(loc->GetCoarseCell(0, 0)->At(1, 2).uHeightFlags), 7.0f);
}

TEST(LocationFile, CellCountsFromSize) {
    struct {
        int w, h, cellsX, cellsY;
    } cases[] = {{129, 65, 2, 1}, {2, 2, 1, 1}, {66, 130, 2, 3}, {4097, 65, 64, 1}};
    for (const auto& c : cases) {
        auto w = MakeWriter(1, 1, [](int, int) { return 1.0f; });
        w->iWidth = c.w;
        w->iHeight = c.h;
        w->cells.resize(static_cast<std::size_t>(w->CellsX()) * w->CellsY());
        auto loc = LoadFromBytes(Bytes(*w), false);
        ASSERT_NE(loc, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(loc->GetCellsX(), c.cellsX) << c.w;
        EXPECT_EQ(loc->GetCellsY(), c.cellsY) << c.h;
    }
}

TEST(LocationFile, WaterTableVersionsAndUnknownChunks) {
    auto w = MakeWriter(1, 1, [](int, int) { return 1.0f; });
    // Version 257: 116-byte records (112 read, 4 skipped); 232 bytes give two records.
    SLocationRawChunk v257{1, 257, std::vector<std::uint8_t>(232, 0)};
    PutAt<float>(v257.payload, 20, 11.0f);
    PutAt<float>(v257.payload, 116 + 20, 12.0f);
    // Then an unknown chunk, skipped by its size.
    SLocationRawChunk unknown{7, 1, std::vector<std::uint8_t>(40, 0xEE)};
    w->extraChunks = {v257, unknown};
    auto loc = LoadFromBytes(Bytes(*w), false);
    ASSERT_NE(loc, nullptr);
    ASSERT_EQ(loc->GetWaterCount(), 2);
    EXPECT_FLOAT_EQ(loc->GetWater(0)->fLevel, 11.0f);
    EXPECT_FLOAT_EQ(loc->GetWater(1)->fLevel, 12.0f);

    // Version 256: 228-byte records with texts at 24 and 132; a 40-character name is cut
    // to 31. A later table of an unknown version leaves it as it is.
    SLocationRawChunk v256{1, 256, std::vector<std::uint8_t>(456, 0)};
    PutAt<float>(v256.payload, 20, 21.0f);
    std::memcpy(v256.payload.data() + 24, "TEX_OLD_FIRST_TEXTURE_NAME_IS_LONG", 32);
    PutAt<std::int32_t>(v256.payload, 56, 3);   // frames
    PutAt<std::int32_t>(v256.payload, 68, 1);   // kind
    std::memcpy(v256.payload.data() + 132, "TEX_OLD_SECOND", 14);
    PutAt<float>(v256.payload, 228 + 20, 22.0f);
    SLocationRawChunk v300{1, 300, std::vector<std::uint8_t>(112, 0)};
    w->extraChunks = {v256, v300};
    loc = LoadFromBytes(Bytes(*w), false);
    ASSERT_NE(loc, nullptr);
    ASSERT_EQ(loc->GetWaterCount(), 2);
    const MapWater* a = loc->GetWater(0);
    EXPECT_FLOAT_EQ(a->fLevel, 21.0f);
    EXPECT_EQ(std::string(a->idTexture.szID), std::string("TEX_OLD_FIRST_TEXTURE_NAME_IS_LONG").substr(0, 31));
    EXPECT_STREQ(a->idTexture2.szID, "TEX_OLD_SECOND");
    EXPECT_EQ(a->iFrames, 3);
    EXPECT_EQ(a->iKind, 1);
    EXPECT_FLOAT_EQ(loc->GetWater(1)->fLevel, 22.0f);
}

TEST(LocationFile, EnvironmentChunkCurrentAndOldForm) {
    auto bytes = SmallValidFile();
    auto loc = LoadFromBytes(bytes, false);
    ASSERT_NE(loc, nullptr);
    const SEnvironmentData& env = loc->GetEnvironmentData();
    ASSERT_EQ(env.weathers.size(), 2u);
    EXPECT_STREQ(env.weathers[1].szName, "NIGHT");
    EXPECT_EQ(env.weathers[1].bNight, 1);
    EXPECT_EQ(env.weathers[0].idSky.iID, -2);
    // The chunk's horizon replaces the header's.
    EXPECT_STREQ(loc->GetHorizonModel().szID, "MOD_HOR_TEST");

    // Old form: a 164-byte header and 428-byte records widened to the current layout.
    std::vector<std::uint8_t> p;
    Append<std::int32_t>(p, 1);
    AppendText(p, "MOD_OLD_HORIZON", 32);
    Append<std::int32_t>(p, 5);
    Append<float>(p, -30.0f);
    p.resize(164, 0);
    const std::size_t r = p.size();
    p.resize(r + 428, 0);
    std::memcpy(p.data() + r, "OLDWEATHER", 10);
    p[r + 64] = 1;
    PutAt<std::uint32_t>(p, r + 68, 0xFF102030u);  // sky colour keeps its place
    std::memcpy(p.data() + r + 96, "TEX_CLOUD_A", 11);
    PutAt<float>(p, r + 160, 2.5f);              // cloud 1 scale: 160 -> 168
    std::memcpy(p.data() + r + 192, "TEX_SUN_OLD", 11);
    PutAt<std::uint32_t>(p, r + 224, 0xFF445566u);  // ambient: 224 -> 236
    std::memcpy(p.data() + r + 236, "TEX_MOON_OLD", 12);
    PutAt<float>(p, r + 268, 0.75f);             // probability: 268 -> 284
    std::memcpy(p.data() + r + 272, "TEX_SKY_OLD", 11);
    std::memcpy(p.data() + r + 304, "TEX_SKY2_OLD", 12);
    PutAt<std::int32_t>(p, r + 352, 2);          // effect flags: 352 -> 376
    CMemoryStream s;
    s.AttachRead(p.data(), static_cast<std::int32_t>(p.size()));
    SEnvironmentData old;
    ASSERT_TRUE(old.LoadFromStream(s, static_cast<std::int32_t>(p.size())));
    EXPECT_STREQ(old.idHorizon.szID, "MOD_OLD_HORIZON");
    EXPECT_FLOAT_EQ(old.fLowestHeight, -30.0f);
    ASSERT_EQ(old.weathers.size(), 1u);
    const SWeatherRecord& w = old.weathers[0];
    EXPECT_STREQ(w.szName, "OLDWEATHER");
    EXPECT_EQ(w.bNight, 1);
    EXPECT_EQ(w.uSkyColor, 0xFF102030u);
    EXPECT_STREQ(w.idCloud1.szID, "TEX_CLOUD_A");
    EXPECT_FLOAT_EQ(w.fCloud1Scale, 2.5f);
    EXPECT_STREQ(w.idSun.szID, "TEX_SUN_OLD");
    EXPECT_EQ(w.uAmbientColor, 0xFF445566u);
    EXPECT_STREQ(w.idMoon.szID, "TEX_MOON_OLD");
    EXPECT_FLOAT_EQ(w.fProbability, 0.75f);
    EXPECT_STREQ(w.idSky.szID, "TEX_SKY_OLD");
    EXPECT_STREQ(w.idSky2.szID, "TEX_SKY2_OLD");
    EXPECT_EQ(w.iEffectFlags, 2);
}

// Every count and offset is checked against its limit and the file: a damaged file is
// refused with a log line, never read out of bounds (AddressSanitizer watches).
TEST(LocationFile, RefusesDamagedFiles) {
    // Layout of the valid file: header 0..307, water chunk at 308 (payload 320..431),
    // environment chunk at 432 (payload 444..1519), directory at 1520, block at 1596.
    const std::vector<std::uint8_t> valid = SmallValidFile();
    ASSERT_EQ(valid.size(), 1596u + 101928u);
    ASSERT_NE(LoadFromBytes(valid, false), nullptr);

    struct SCase {
        const char* what;
        std::size_t offset;  // where to write the value, or the length to cut to
        std::int32_t value;
        bool cut;
    };
    const SCase cases[] = {
        {"cut inside the header", 200, 0, true},
        {"cut inside the water table", 400, 0, true},
        {"cut inside the directory", 1530, 0, true},
        {"cut inside the cell block", 50000, 0, true},
        {"one byte short", 1596 + 101927, 0, true},
        {"width below 2", 132, 1, false},
        {"height below 2", 136, 0, false},
        {"more than 64 cells across", 132, 64 * 64 + 2, false},
        {"negative chunk count", 140, -1, false},
        {"chunk count beyond the file", 140, 1000000, false},
        {"negative chunk size", 316, -112, false},
        {"chunk passing the end", 316, 200000, false},
        {"environment size not 172 + 452 n", 440, 1075, false},
        {"environment count not matching its size", 448, 3, false},
        {"negative block offset", 1520, -4, false},
        {"block passing the end", 1520, 1597, false},
        {"water index beyond the table", 1596, 1, false},
        {"water index below -1", 1596, -2, false},
    };
    for (const SCase& c : cases) {
        std::vector<std::uint8_t> bytes = valid;
        if (c.cut)
            bytes.resize(c.offset);
        else
            PutAt<std::int32_t>(bytes, c.offset, c.value);
        LogCapture log;
        auto loc = std::make_unique<CLocation>();
        CLocationMemorySource source(bytes);
        EXPECT_FALSE(loc->Load(source)) << c.what;
        EXPECT_NE(log.Read().find("Map::Load"), std::string::npos) << c.what;
    }
}

TEST(LocationFile, TrackLoadStopsOnMissingOrDamagedFile) {
    testsupport::TempDir dir("loc");
    const std::string winDir = platform::ToWinPath(dir.Str());
    {
        LogCapture log;
        const std::string missing = winDir + "\\Data\\Locs\\nothere.xqp";
        EXPECT_FALSE(g_Location.LoadLocation(missing.c_str()));
        EXPECT_NE(log.Read().find("File not found " + missing), std::string::npos);
        EXPECT_FALSE(g_Location.IsLoaded());
    }
    std::vector<std::uint8_t> bytes = SmallValidFile();
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(WriteFileReplacing(dir.Path() / "cut.xqp", bytes));
    LogCapture log;
    auto loc = std::make_unique<CLocation>();
    EXPECT_FALSE(loc->LoadLocation((winDir + "\\cut.xqp").c_str()));
    EXPECT_NE(log.Read().find("refused"), std::string::npos);
    EXPECT_FALSE(loc->IsLoaded());
    EXPECT_EQ(loc->GetCellsX(), 0);
    loc->PreLoadMap();
    EXPECT_EQ(loc->GetFullPoolSize(), 0);
    EXPECT_EQ(loc->GetExactHeight(D3DXVECTOR3(5, 5, 0), false, true, nullptr), 0.0f);
}
