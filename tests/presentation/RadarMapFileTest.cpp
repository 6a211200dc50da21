// The radar map reader on hand-written files: tiles inside the image are read, tiles outside
// it, beyond the file, of zero bytes, cut by the file's end or of a closed reader are zero, and
// a damaged header is refused; the radar's reads past the image carry its edge outward.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "engine/Log.h"
#include "platform/PathResolver.h"
#include "graphics/Texture.h"
#include "presentation/RadarMapFile.h"
#include "support/TestSupport.h"
#include "tools/lib/RadarMap.h"

using namespace testsupport;

namespace {

// Header plus `tiles` tiles whose every byte is the tile's index + 1.
std::string MapBytes(std::int32_t offset, std::int32_t w, std::int32_t h, int tiles, int cut = 0) {
    std::string s(16, '\0');
    const std::int32_t head[4] = {offset, 0, w, h};
    std::memcpy(s.data(), head, 16);
    s.resize(static_cast<std::size_t>(offset > 16 ? offset : 16), '\0');
    for (int t = 0; t < tiles; ++t) s.append(4096, static_cast<char>(t + 1));
    s.resize(s.size() - static_cast<std::size_t>(cut));
    return s;
}

struct TileCase {
    int tx, ty;
    CRadarMapFile::ETileRead result;
    int byte;  // the value every byte of the tile holds
};

}  // namespace

TEST(RadarMapFile, TilesInsideAreReadOthersAreZero) {
    TempDir dir;
    const std::string savedLog = g_Log.GetFolder();
    g_Log.SetFolder(platform::ToWinPath(dir.Str()).c_str());
    // 100 x 70 pixels: 2 x 2 tiles; the second one is all zero bytes, the last one is cut 96
    // bytes short.
    std::string bytes = MapBytes(16, 100, 70, 4, 96);
    std::memset(bytes.data() + 16 + 4096, 0, 4096);
    WriteFile(dir.Path() / "map.xqm", bytes);
    CRadarMapFile map;
    ASSERT_TRUE(map.Open((dir.Path() / "map.xqm").string().c_str()));
    g_Log.SetFolder(savedLog.c_str());
    EXPECT_NE(ReadFile(dir.Path() / "error.log").find("ends inside tile 1 1"), std::string::npos)
        << "the cut file is logged when opened";
    EXPECT_EQ(map.m_iTilesX, 2);
    EXPECT_EQ(map.m_iTilesY, 2);
    const TileCase cases[] = {
        {0, 0, CRadarMapFile::kTileData, 1}, {1, 0, CRadarMapFile::kTileZero, 0}, {0, 1, CRadarMapFile::kTileData, 3},
        {1, 1, CRadarMapFile::kTileShort, 0}, {2, 0, CRadarMapFile::kTileZero, 0}, {-1, 0, CRadarMapFile::kTileZero, 0},
        {0, -1, CRadarMapFile::kTileZero, 0}, {0, 2, CRadarMapFile::kTileZero, 0},
    };
    std::vector<std::uint8_t> tile(4096, 0xEE);
    for (const TileCase& c : cases) {
        EXPECT_EQ(map.ReadTile(tile.data(), c.tx, c.ty), c.result) << c.tx << " " << c.ty;
        EXPECT_EQ(tile[0], c.byte) << c.tx << " " << c.ty;
        EXPECT_EQ(tile[4095], c.byte) << c.tx << " " << c.ty;
    }
    // The dump tool names the zero tile and refuses the cut file.
    std::ostringstream out;
    std::string error;
    EXPECT_FALSE(sampledata::DumpRadarMap((dir.Path() / "map.xqm").string(), -1, -1, "", out, &error));
    EXPECT_EQ(out.str(), "size 100 70 tiles 2 2 offset 16\n0 0 data\n1 0 zero\n0 1 data\n");
    EXPECT_EQ(error, "the file ends inside tile 1 1");
}

TEST(RadarMapFile, DamagedHeadersAreRefusedAndReadZero) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative width", MapBytes(16, -5, 64, 1)},
        {"zero height", MapBytes(16, 64, 0, 1)},
        {"huge side", MapBytes(16, 0x7FFFFFC0, 64, 1)},
        {"negative offset", MapBytes(-4096, 64, 64, 1)},
        {"offset beyond the file", MapBytes(16, 64, 64, 0).substr(0, 16).replace(0, 4, std::string("\xff\xff\x00\x10", 4))},
        {"cut header", MapBytes(16, 64, 64, 0).substr(0, 12)},
    };
    std::vector<std::uint8_t> tile(4096, 0xEE);
    for (const Case& c : cases) {
        WriteFile(dir.Path() / "bad.xqm", c.bytes);
        CRadarMapFile map;
        EXPECT_FALSE(map.Open((dir.Path() / "bad.xqm").string().c_str())) << c.what;
        EXPECT_EQ(map.ReadTile(tile.data(), 0, 0), CRadarMapFile::kTileZero) << c.what;
        EXPECT_EQ(tile[0], 0) << c.what;
    }
    CRadarMapFile missing;
    EXPECT_FALSE(missing.Open((dir.Path() / "none.xqm").string().c_str()));
    EXPECT_EQ(missing.ReadTile(tile.data(), 0, 0), CRadarMapFile::kTileZero);
}

TEST(RadarMapFile, FarTilesOfAHugeImageAreZeroNotAWrappedOffset) {
    // The largest side accepted: tile (16383, 16383) lies 1.1e12 bytes in, which a 32-bit
    // offset would wrap back into the file.
    TempDir dir;
    WriteFile(dir.Path() / "big.xqm", MapBytes(16, CRadarMapFile::kMaxSide, CRadarMapFile::kMaxSide, 1));
    CRadarMapFile map;
    ASSERT_TRUE(map.Open((dir.Path() / "big.xqm").string().c_str()));
    std::vector<std::uint8_t> tile(4096, 0xEE);
    EXPECT_EQ(map.ReadTile(tile.data(), 0, 0), CRadarMapFile::kTileData);
    for (int t : {1, 16383}) {
        EXPECT_EQ(map.ReadTile(tile.data(), t, t), CRadarMapFile::kTileZero) << t;
        EXPECT_EQ(tile[0], 0);
    }
    // 1048576 tiles x 4096 = 2^32: wraps to exactly tile 0 in 32 bits.
    EXPECT_EQ(map.ReadTile(tile.data(), 0, 64), CRadarMapFile::kTileZero);
}

TEST(RadarMapFile, MapPathReplacesTheLastLetter) {
    char out[MAX_PATH];
    CRadarMapFile::MapPathFor("Data\\Locs\\track02.xqp", out, MAX_PATH);
    EXPECT_STREQ(out, "Data\\Locs\\track02.xqm");
}

TEST(RadarMapFile, DumpListsTilesAndWritesOne) {
    TempDir dir;
    std::vector<std::uint32_t> argb(100 * 70, 0xFF00FF00u);
    const auto bytes = sampledata::BuildRadarMap(100, 70, argb);
    WriteFile(dir.Path() / "m.xqm", std::string(bytes.begin(), bytes.end()));
    std::ostringstream out;
    std::string error;
    const std::string bmp = (dir.Path() / "t.bmp").string();
    ASSERT_TRUE(sampledata::DumpRadarMap((dir.Path() / "m.xqm").string(), 1, 1, bmp, out, &error)) << error;
    EXPECT_EQ(out.str(), "size 100 70 tiles 2 2 offset 16\n0 0 data\n1 0 data\n0 1 data\n1 1 data\n");
    EXPECT_FALSE(ReadFile(bmp).empty());
    WriteFile(dir.Path() / "bad.xqm", std::string(bytes.begin(), bytes.begin() + 10));
    EXPECT_FALSE(sampledata::DumpRadarMap((dir.Path() / "bad.xqm").string(), -1, -1, "", out, &error));
    EXPECT_FALSE(sampledata::DumpRadarMap((dir.Path() / "m.xqm").string(), 2, 0, bmp, out, &error));
}

TEST(RadarMapFile, TilesPastTheImageCarryItsEdgeOutward) {
    // 100 x 70 pixels, each 4 x 4 block a colour of its own that 5:6:5 holds, so DXT5 keeps it.
    auto colour = [](int x, int y) {
        const std::uint32_t r = static_cast<std::uint32_t>(x / 4), g = static_cast<std::uint32_t>(y / 4);
        return 0xFF000000u | r << 19 | g << 10;
    };
    std::vector<std::uint32_t> argb(100 * 70);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) argb[static_cast<std::size_t>(y) * 100 + x] = colour(x, y);
    TempDir dir;
    const auto bytes = sampledata::BuildRadarMap(100, 70, argb);
    WriteFile(dir.Path() / "m.xqm", std::string(bytes.begin(), bytes.end()));
    CRadarMapFile map;
    ASSERT_TRUE(map.Open((dir.Path() / "m.xqm").string().c_str()));
    std::vector<std::uint8_t> tile(CRadarMapFile::kTileBytes), plain(CRadarMapFile::kTileBytes);
    std::vector<std::uint32_t> texels(64 * 64);
    // Inside, partly past the right and bottom edges, wholly past each side and a corner.
    for (const auto& [tx, ty] : {std::pair{0, 0}, {1, 0}, {1, 1}, {2, 0}, {-1, 0}, {0, -1}, {0, 5}, {-3, -2}, {7, 9}}) {
        SCOPED_TRACE(std::to_string(tx) + " " + std::to_string(ty));
        ASSERT_EQ(map.ReadTileOrEdge(tile.data(), tx, ty), CRadarMapFile::kTileData);
        ASSERT_TRUE(DecodeDXT5Level(tile.data(), 64, 64, texels.data()));
        for (int y = 0; y < 64; y += 3)
            for (int x = 0; x < 64; x += 3) {
                const int mx = std::clamp(64 * tx + x, 0, 99), my = std::clamp(64 * ty + y, 0, 69);
                ASSERT_EQ(texels[static_cast<std::size_t>(y) * 64 + x], colour(mx, my)) << x << " " << y;
            }
        if (tx == 0 && ty == 0) {  // a whole tile inside: the file's bytes as they stand
            map.ReadTile(plain.data(), 0, 0);
            EXPECT_EQ(tile, plain);
        }
    }
    // A closed reader has no edge to carry: zero, as ReadTile.
    map.Close();
    EXPECT_EQ(map.ReadTileOrEdge(tile.data(), 2, 0), CRadarMapFile::kTileZero);
    EXPECT_EQ(tile, std::vector<std::uint8_t>(CRadarMapFile::kTileBytes, 0));
}

TEST(RadarMapFile, FuzzSeedsAreTheWritersBytes) {
    std::vector<std::uint32_t> argb(130 * 64);
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    const auto bytes = sampledata::BuildRadarMap(130, 64, argb);
    const auto seed = SourceDir() / "tests/fuzz/corpus/radarmap/three_tiles.xqm";
    if (std::getenv("VELKOR_WRITE_SEEDS")) WriteFile(seed, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReadFile(seed));
}
