// The radar's tile window, explored map, waypoint ring and arrows, on a hand-written map and
// devices of the three layer paths (dynamic texture, system copy, none).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/GraphicFixture.h"
#include "graphics/Texture.h"
#include "presentation/Radar.h"
#include "support/TestSupport.h"

using namespace testsupport;
using platform::d3d8::ECapsProfile;

namespace {

// 256 x 192 pixels (4 x 3 tiles); every byte of tile (tx, ty) is 1 + tx + 4 ty.
std::string NumberedMap() {
    std::string s(16, '\0');
    const std::int32_t head[4] = {16, 0, 256, 192};
    std::memcpy(s.data(), head, 16);
    for (int t = 0; t < 12; ++t) s.append(4096, static_cast<char>(1 + t));
    return s;
}

class RadarTest : public GraphicFixture {
protected:
    void SetUp() override {}
    bool Start(ECapsProfile profile) {
        if (!Create(WindowedMode(), profile)) return false;
        WriteFile(dir.Path() / "track.xqm", NumberedMap());
        radar.Init();
        radar.LoadMap((dir.Path() / "track.xqm").string().c_str());
        radar.m_PoseSource = [this](D3DXVECTOR3& p, float& h) {
            p = pos;
            h = heading;
            return true;
        };
        return true;
    }
    void TearDown() override {
        radar.InvalidateResources();
        GraphicFixture::TearDown();
    }
    // The first byte of a window slot as the layer holds it (the copy surface on the copy path).
    int SlotByte(int sx, int sy) {
        IDirect3DSurface8* s = radar.m_pLayerCopy ? radar.m_pCopySurface : radar.m_pLayerSurface;
        D3DLOCKED_RECT l{};
        if (FAILED(s->LockRect(&l, nullptr, D3DLOCK_READONLY))) return -1;
        const int b = static_cast<const std::uint8_t*>(l.pBits)[16 * sy * l.Pitch + 256 * sx];
        s->UnlockRect();
        return b;
    }
    TempDir dir;
    CRadar radar;
    D3DXVECTOR3 pos{0, 0, 0};
    float heading = 0.0f;
};

const RECT kRadarRect{1024 - 193, 1, 1024 - 1, 166};

}  // namespace

TEST(Radar, OriginTileRoundsTowardZeroThenDownForNegatives) {
    const int cases[][2] = {{-134, -3}, {-64, -2}, {-1, -1}, {0, 0}, {63, 0}, {64, 1}, {-65, -2}};
    for (const auto& c : cases) EXPECT_EQ(CRadar::OriginTile(c[0]), c[1]) << c[0];
}

TEST(Radar, ArrowsInsideEightyFivePixelsOnly) {
    struct {
        float dx, dy, phi;
        bool drawn;
    } cases[] = {
        {849, 0, 0, true}, {850, 0, 0, false}, {0, -849, 0, true}, {0, 850, 0, false},
        // Turned a quarter: the world's y offset becomes the radar's horizontal one.
        {0, 849, static_cast<float>(M_PI / 2), true}, {0, 851, static_cast<float>(M_PI / 2), false},
    };
    for (const auto& c : cases) {
        float h = 0, v = 0;
        EXPECT_EQ(CRadar::ArrowOffset(D3DXVECTOR3(100, 200, 0), D3DXVECTOR3(100 + c.dx, 200 + c.dy, 0), c.phi, h, v), c.drawn)
            << c.dx << " " << c.dy << " " << c.phi;
    }
}

TEST_F(RadarTest, WindowReadsTilesOnlyWhenItMovesOnEveryLayerPath) {
    struct {
        ECapsProfile profile;
        CRadar::ELayerPath path;
    } cases[] = {{ECapsProfile::Full, CRadar::kLayerDynamic},
                 {ECapsProfile::NoDynamicTextures, CRadar::kLayerCopy},
                 {ECapsProfile::Minimal, CRadar::kLayerNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile));
        radar.InvalidateResources();
        ASSERT_TRUE(Start(c.profile));
        EXPECT_EQ(radar.GetLayerPath(), c.path);
        radar.m_iTileReads = 0;
        // Map pixel (10, 200): o = (10 - 144, 200 - 123.75) = (-134, 76): origin (-3, 1).
        pos = D3DXVECTOR3(100, 2000, 0);
        radar.CreateLayer0(kRadarRect);
        EXPECT_EQ(radar.m_iOriginX, -3);
        EXPECT_EQ(radar.m_iOriginY, 1);
        EXPECT_FLOAT_EQ(radar.m_fOffsetX, 10.0f + 192.0f);
        if (c.path == CRadar::kLayerNone) {
            EXPECT_EQ(radar.m_iTileReads, 0);
            continue;
        }
        EXPECT_EQ(radar.m_iTileReads, 64);
        // Tile (1, 2) sits in slot ((1 + 16) mod 8, (2 + 16) mod 8) = (1, 2); tile (-1, 1) is
        // outside the image and tile (4, 1) beyond its right edge: both carry the image's edge
        // outward (RadarMapFileTest), so neither is empty.
        EXPECT_EQ(SlotByte(1, 2), 1 + 1 + 4 * 2);
        EXPECT_NE(SlotByte(7, 1), 0);
        EXPECT_NE(SlotByte(4, 1), 0);
        radar.CreateLayer0(kRadarRect);
        EXPECT_EQ(radar.m_iTileReads, 64) << "a still player reads nothing";
        pos.x += 640.0f;  // one tile east: one new column of 8 tiles
        radar.CreateLayer0(kRadarRect);
        EXPECT_EQ(radar.m_iTileReads, 72);
        EXPECT_NE(SlotByte(5, 2), 0);  // tile (5, 2): beyond the image, its edge carried on
        // A device reset loads every tile again.
        radar.InvalidateResources();
        radar.ResetResources();
        radar.CreateLayer0(kRadarRect);
        EXPECT_EQ(radar.m_iTileReads, 136);
        EXPECT_EQ(SlotByte(1, 2), 10);
    }
}

TEST(Radar, ExploredMapGrowsAfterFiftyUnitsAndSkipsBadPositions) {
    TempDir dir;
    WriteFile(dir.Path() / "m.xqm", NumberedMap());
    CRadar radar;
    radar.LoadMap((dir.Path() / "m.xqm").string().c_str());
    ASSERT_EQ(radar.m_iExploredWidth, 32);
    ASSERT_EQ(radar.m_iExploredHeight, 24);
    radar.Reset();
    auto at = [&](int c, int r) { return static_cast<int>(radar.m_Explored[static_cast<std::size_t>(r) * 32 + c]); };
    // Byte (c, r) centres on (80 c + 40, 80 r + 40): radius 400 around (840, 840).
    radar.Update(true, D3DXVECTOR3(840, 840, 0), 400.0f);
    EXPECT_EQ(at(10, 10), 255);                         // centre
    EXPECT_EQ(at(12, 10), 255);                         // 160 < half the radius
    EXPECT_EQ(at(14, 10), static_cast<int>(255.0f * (2.0f - 2.0f * 320.0f / 400.0f)));  // 320 away
    EXPECT_EQ(at(15, 10), 0);                           // 400 away: value 0
    EXPECT_EQ(at(16, 10), 0);                           // beyond the radius
    const int edge = at(14, 10);
    radar.Update(true, D3DXVECTOR3(870, 840, 0), 400.0f);  // 30 units: no pass
    EXPECT_EQ(radar.m_LastUpdate.x, 840.0f);
    radar.Update(true, D3DXVECTOR3(1000, 840, 0), 100.0f);  // a later pass at the edge lowers nothing
    EXPECT_EQ(at(14, 10), edge);
    const float nan = std::nanf("");
    radar.Update(true, D3DXVECTOR3(nan, 840, 0), 400.0f);
    EXPECT_EQ(radar.m_LastUpdate.x, 1000.0f) << "not a number explores nothing";
    radar.Update(true, D3DXVECTOR3(1e30f, -1e30f, 0), 1e30f);
    EXPECT_EQ(radar.m_LastUpdate.x, 1e30f);
    radar.Update(true, D3DXVECTOR3(100, 100, 0), 1e30f);
    EXPECT_EQ(at(0, 0), 255);  // a huge radius covers all, its ranges clamped, not wrapped
    EXPECT_EQ(at(31, 23), 255);
}

TEST(Radar, WaypointRingOfTenHoldsNine) {
    CRadar radar;
    radar.Init();
    for (int i = 0; i < 10; ++i) radar.AddWaypoint(D3DXVECTOR3(1000.0f * static_cast<float>(i + 1), 0, 0));
    EXPECT_EQ(radar.GetWaypointCount(), 9);
    radar.SetWaypoint(nullptr, true, false);
    EXPECT_EQ(radar.GetWaypointCount(), 0);
    EXPECT_TRUE(radar.m_bRingMode);
    const D3DXVECTOR3 start(0, 0, 0);
    radar.SetWaypoint(&start, true, false);
    for (int i = 0; i < 3; ++i) radar.AddWaypoint(D3DXVECTOR3(1000.0f * static_cast<float>(i + 1), 0, 0));
    radar.Update(true, D3DXVECTOR3(149, 0, 0), 10.0f);  // near the current one: advance
    EXPECT_EQ(radar.m_Waypoint.x, 1000.0f);
    radar.Update(true, D3DXVECTOR3(800, 0, 0), 10.0f);  // 200 away: stays
    EXPECT_EQ(radar.m_Waypoint.x, 1000.0f);
    radar.m_MarksA.Add(SNameID("M1"));
    radar.m_MarksB.Add(SNameID("M1"));
    radar.m_MarksB.Add(SNameID("M1"));
    radar.RemoveMark(SNameID("M1"));
    EXPECT_EQ(radar.m_MarksA.GetCount(), 0);
    EXPECT_EQ(radar.m_MarksB.GetCount(), 1);
    EXPECT_EQ(radar.GetWaypointCount(), 0);
    EXPECT_FALSE(radar.m_bRingMode);
}

// The big map keeps the image's tiles in view as textures, reading each once while it stays in
// view; the range follows the centre and the zoom (0.5..2) and never leaves the image.
TEST_F(RadarTest, BigMapLoadsTheTilesInViewOnceAndDropsTheRest) {
    for (ECapsProfile profile : {ECapsProfile::Full, ECapsProfile::Minimal}) {
        SCOPED_TRACE(static_cast<int>(profile));
        radar.InvalidateResources();
        ASSERT_TRUE(Start(profile));
        radar.m_iTileReads = 0;
        radar.InitBigMap(100, 100);
        radar.m_fBigMapZoom = 2.0f;  // 50 pixels each side: 250 units
        radar.SetBMVector(D3DXVECTOR3(1280, 1280, 0));  // tiles 1..2 x 1..2 (the image has rows 0..2)
        EXPECT_EQ(radar.GetBigMapTileCount(), 4);
        EXPECT_EQ(radar.m_iTileReads, 4);
        radar.SetBMVector(D3DXVECTOR3(1280, 1280, 0));
        EXPECT_EQ(radar.m_iTileReads, 4) << "a still view reads nothing";
        radar.SetBMVector(D3DXVECTOR3(1920, 1280, 0));  // one tile east: column 3 comes, column 1 goes
        EXPECT_EQ(radar.m_iTileReads, 6);
        EXPECT_EQ(radar.GetBigMapTileCount(), 4);
        radar.RenderBigMap(10, 10, 0.9f);
        radar.DoneBigMap();
        EXPECT_EQ(radar.GetBigMapTileCount(), 0);
    }
}

TEST(Radar, BigMapTileRangeStaysOnTheImage) {
    TempDir dir;
    WriteFile(dir.Path() / "track.xqm", NumberedMap());  // 4 x 3 tiles
    CRadar radar;
    radar.LoadMap((dir.Path() / "track.xqm").string().c_str());
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int w, h;
        float zoom, x, y;
        int x0, y0, x1, y1;  // x0 > x1: nothing in view
    } rows[] = {
        {500, 300, 1.0f, 640, 640, 0, 0, 3, 2},     // the whole image
        {100, 100, 2.0f, 1280, 1280, 1, 1, 2, 2},   // 250 units each side
        {100, 100, 50.0f, 1280, 1280, 1, 1, 2, 2},  // zoom beyond 2 counts as 2
        {100, 100, 0.1f, 1280, 1280, 0, 0, 3, 2},   // below 0.5 as 0.5: 1000 units each side
        {100, 100, 1.0f, -2000, 640, 0, 0, -1, 1},  // left of the image
        {100, 100, 1.0f, 1e12f, 1e12f, 0, 0, -1, -1},
        {100, 100, 1.0f, inf, 640, 0, 0, -1, -1},
        {100, 100, nan, 640, 640, 0, 0, -1, -1},
        {0, 0, 1.0f, 100, 100, 0, 0, 0, 0},
        {1 << 30, 100, 1.0f, 640, 640, 0, 0, 3, 1},  // a huge view is cut to a screen's size
    };
    for (const auto& r : rows) {
        radar.InitBigMap(r.w, r.h);
        radar.m_fBigMapZoom = r.zoom;
        radar.m_BigMapCentre = D3DXVECTOR3(r.x, r.y, 0);
        int x0, y0, x1, y1;
        radar.BigMapTileRange(x0, y0, x1, y1);
        if (r.x0 > r.x1 || r.y0 > r.y1) {
            EXPECT_TRUE(x0 > x1 || y0 > y1) << r.x << "," << r.y << " zoom " << r.zoom;
            continue;
        }
        EXPECT_EQ(x0, r.x0) << r.x << "," << r.y << " zoom " << r.zoom;
        EXPECT_EQ(y0, r.y0) << r.x << "," << r.y << " zoom " << r.zoom;
        EXPECT_EQ(x1, r.x1) << r.x << "," << r.y << " zoom " << r.zoom;
        EXPECT_EQ(y1, r.y1) << r.x << "," << r.y << " zoom " << r.zoom;
    }
}
