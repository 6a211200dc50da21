// The road engine on three small roads (an oval circuit, a fork, twins): golden lengths and
// road stretches, correctness, positions there and back, the stream round trip; and roads
// from damaged streams, which must load safely and report themselves as not correct.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RoadFixtures.h"
#include "engine/MemoryStream.h"
#include "engine/math/VectorOps.h"

namespace {

std::string Bytes(CRoadEngine2& road) {
    CMemoryStream s;
    road.SaveToStream(s);
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetPosition()));
}

bool LoadBytes(CRoadEngine2& road, const std::string& bytes) {
    CMemoryStream s;
    s.AttachRead(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return road.LoadFromStream(s);
}

template <class T>
void Put(std::string& bytes, size_t at, T value) {
    std::memcpy(&bytes[at], &value, sizeof(T));
}

struct SSectorGolden {
    float fStart, fEnd, fLength;
    int iNext0, iNext1, iTwin;
};

struct SRoadGolden {
    const char* szName;
    float fLength;
    std::vector<SSectorGolden> sectors;
    std::vector<float> positions;  // road positions for the round trip
    float fTolerance;
};

void Build(const char* name, CRoadEngine2& road) {
    if (std::strcmp(name, "oval") == 0) NRoadUtils::InitRoads(road, roadfix::OvalNodes());
    if (std::strcmp(name, "twins") == 0) NRoadUtils::InitRoads(road, roadfix::TwinNodes());
    if (std::strcmp(name, "fork") == 0) roadfix::BuildFork(road);
}

// Lengths: the oval is close to the ellipse's perimeter (2069); the fork and the twins count
// the mean of their two branches.
const SRoadGolden kGolden[] = {
    {"oval", 2063.70215f, {{0, 1, 2063.70215f, -1, -1, -1}}, {0.05f, 0.3f, 0.5f, 0.77f, 0.95f}, 0.002f},
    {"fork",
     701.727661f,
     {{0, 0.285034567f, 200.016647f, 1, 2, -1},
      {0.285034567f, 0.708959997f, 288.618896f, 3, -1, -1},
      {0.285034567f, 0.708959997f, 306.341492f, 3, -1, -1},
      {0.708959997f, 1, 204.230804f, -1, -1, -1}},
     {0.1f, 0.25f, 0.5f, 0.8f, 0.95f},
     0.002f},
    {"twins",
     660.794189f,
     {{0, 0.302666098f, 200, 1, 2, -1},
      {0.302666098f, 0.697333872f, 260.794189f, 3, -1, 2},
      {0.302666098f, 0.697333872f, 260.794189f, 3, -1, 1},
      {0.697333872f, 1, 200, -1, -1, -1}},
     {0.1f, 0.25f, 0.75f, 0.9f},
     0.002f},
};

TEST(RoadEngine, GoldenRoads) {
    for (const SRoadGolden& g : kGolden) {
        SCOPED_TRACE(g.szName);
        CRoadEngine2 road;
        Build(g.szName, road);
        EXPECT_TRUE(road.IsCorrect());
        EXPECT_NEAR(road.GetLength(), g.fLength, 0.01f);
        ASSERT_EQ(road.GetSectorCount(), static_cast<int>(g.sectors.size()));
        EXPECT_EQ(road.GetStartSector(), 0);
        EXPECT_EQ(road.GetFinishSector(), road.GetSectorCount() - 1);
        for (int i = 0; i < road.GetSectorCount(); ++i) {
            SCOPED_TRACE(i);
            const SSectorGolden& s = g.sectors[i];
            const CRoadSector* sector = road.GetSector(i);
            EXPECT_NEAR(sector->GetRoadStart(), s.fStart, 1e-5f);
            EXPECT_NEAR(sector->GetRoadEnd(), s.fEnd, 1e-5f);
            EXPECT_NEAR(road.GetLengthSector(i), s.fLength, 0.01f);
            int a = -2, b = -2;
            road.GetNextSectors(i, a, b);
            EXPECT_EQ(a, s.iNext0);
            EXPECT_EQ(b, s.iNext1);
            EXPECT_EQ(road.GetAdjacentSector(i), s.iTwin);
        }
        // A point at a road position is found again, by search, at that road position.
        for (float p : g.positions) {
            SCOPED_TRACE(p);
            D3DXVECTOR3 point;
            road.GetCoordFromPosition(point, p, -1, true);
            int sector = -1;
            const float u = road.GetPositionFromCoord(point, sector, 0.0f, true);
            ASSERT_GE(sector, 0);
            EXPECT_NEAR(road.GetGlobalPosition(sector, u), p, g.fTolerance);
            // And its own sector, asked without search, gives the same sector position.
            EXPECT_NEAR(road.GetPositionFromCoord(point, sector, 0.0f, false), u, 1e-6f);
        }
        // Between twins the road runs on their mean; a point on one branch is found on it.
        for (int i = 0; i < road.GetSectorCount(); ++i) {
            for (float u : {0.2f, 0.5f, 0.8f}) {
                SCOPED_TRACE(testing::Message() << "sector " << i << " u " << u);
                D3DXVECTOR3 point;
                road.GetCoordFromPosition(point, u, i, false);
                int sector = -1;
                EXPECT_NEAR(road.GetPositionFromCoord(point, sector, 0.0f, true), u, 0.002f);
                EXPECT_EQ(sector, i);
            }
        }
        // The ends of the road.
        D3DXVECTOR3 end;
        road.GetCoordFromPosition(end, 1.0f, -1, true);
        EXPECT_EQ(end, road.GetFinishPoint());
        road.GetCoordFromPosition(end, 0.0f, -1, true);
        EXPECT_EQ(end, road.GetStartPoint());
    }
}

TEST(RoadEngine, NeutralAnswersWithoutASector) {
    CRoadEngine2 road;
    int sector = -1;
    EXPECT_EQ(road.GetPositionFromCoord(D3DXVECTOR3(1, 2, 3), sector, 0.5f, false), 1.0f);
    EXPECT_EQ(road.GetPositionFromCoord(D3DXVECTOR3(1, 2, 3), sector, 0.5f, true), 1.0f);
    EXPECT_EQ(sector, -1);
    roadfix::BuildFork(road);
    sector = 9;
    EXPECT_EQ(road.GetPositionFromCoord(D3DXVECTOR3(1, 2, 3), sector, 0.5f, false), 1.0f);
    D3DXVECTOR3 out(7, 7, 7);
    EXPECT_EQ(road.GetCoordFromPosition(out, 0.5f, -1, false), D3DXVECTOR3(0, 0, 0));
    // Above 1 the walk gives up and the sector argument answers (its last key point).
    EXPECT_EQ(road.GetCoordFromPosition(out, 1.5f, 1, true), road.GetSector(1)->GetKeyPoint(2));
    EXPECT_EQ(road.GetCoordFromPosition(out, 1.5f, -1, true), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(road.GetDirectionFromPosition(out, 0.5f, 4), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(road.GetLengthSector(-1), 0.0f);
    EXPECT_EQ(road.GetKeyPointFromPosition(0.5f, 17), -1);
    EXPECT_EQ(road.GetKeyPointCount(-1), 12);
    EXPECT_EQ(road.GetKeyPointCount(-5), 0);
    float coef[12];
    EXPECT_TRUE(road.GetKeyPointSplineData(1, 0, coef));
    EXPECT_FALSE(road.GetKeyPointSplineData(2, 0, coef)) << "the last key point starts no segment";
}

TEST(RoadEngine, NearKeyPointReportsAJunctionAsTheEndOfTheSectorArriving) {
    CRoadEngine2 road;
    roadfix::BuildFork(road);
    int sector = -1;
    // Next to (200, 0): the first key point of sectors 1 and 2 and the last of sector 0.
    EXPECT_EQ(road.GetNearKeyPoint(D3DXVECTOR3(201, 1, 0), sector, true, false), 2);
    EXPECT_EQ(sector, 0);
    EXPECT_EQ(road.GetNearKeyPoint(D3DXVECTOR3(301, 99, 0), sector, true, false), 1);
    EXPECT_EQ(sector, 1);
    sector = 3;
    EXPECT_EQ(road.GetNearKeyPoint(D3DXVECTOR3(599, 19, 0), sector, false, false), 2);
}

TEST(RoadEngine, SaveAndLoadGiveTheSameBytes) {
    for (const SRoadGolden& g : kGolden) {
        SCOPED_TRACE(g.szName);
        CRoadEngine2 road;
        Build(g.szName, road);
        const std::string bytes = Bytes(road);
        CRoadEngine2 loaded;
        ASSERT_TRUE(LoadBytes(loaded, bytes));
        EXPECT_EQ(Bytes(loaded), bytes);
        EXPECT_EQ(loaded.GetLength(), road.GetLength());
        EXPECT_TRUE(loaded.IsCorrect());
        for (int i = 0; i < road.GetSectorCount(); ++i) {
            EXPECT_EQ(loaded.GetSector(i)->GetRoadStart(), road.GetSector(i)->GetRoadStart());
            EXPECT_EQ(loaded.GetSector(i)->GetRoadEnd(), road.GetSector(i)->GetRoadEnd());
        }
    }
}

TEST(RoadEngine, ARoadRebuiltFromItsNodesEqualsTheStoredOne) {
    for (const char* name : {"oval", "twins"}) {
        CRoadEngine2 road;
        Build(name, road);
        const std::string stored = Bytes(road);
        // Loaded first, then rebuilt from the nodes, as a track load does.
        CRoadEngine2 again;
        ASSERT_TRUE(LoadBytes(again, stored));
        NRoadUtils::InitRoads(again, strcmp(name, "oval") == 0 ? roadfix::OvalNodes() : roadfix::TwinNodes());
        EXPECT_EQ(Bytes(again), stored) << name;
    }
}

// Offsets into the stream of the fork: version, count, then sector 0's record.
constexpr size_t kSector0 = 8;
constexpr size_t kSector0Twin = kSector0 + 8;
constexpr size_t kSector0FirstNext = kSector0 + 22;  // no previous sectors

TEST(RoadEngine, DamagedLinksLoadAsMissingAndTheRoadIsNotCorrect) {
    CRoadEngine2 fork;
    roadfix::BuildFork(fork);
    const std::string good = Bytes(fork);
    struct SCase {
        const char* szWhat;
        size_t at;
        std::int32_t value;
    };
    const SCase cases[] = {
        {"next past the end", kSector0FirstNext, 4},
        {"negative next", kSector0FirstNext, -7},
        {"twin past the end", kSector0Twin, 1000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szWhat);
        std::string bytes = good;
        Put(bytes, c.at, c.value);
        CRoadEngine2 road;
        EXPECT_TRUE(LoadBytes(road, bytes)) << "the stream itself is readable";
        int a = 0, b = 0;
        road.GetNextSectors(0, a, b);
        EXPECT_TRUE(a == -1 || a == 1) << a;
        EXPECT_GE(road.GetAdjacentSector(0), -1);
        EXPECT_LT(road.GetAdjacentSector(0), road.GetSectorCount());
        if (c.at == kSector0FirstNext) {
            EXPECT_FALSE(road.IsCorrect());
        }
        D3DXVECTOR3 out;
        road.GetCoordFromPosition(out, 0.9f, -1, true);
    }
}

TEST(RoadEngine, WalksEndOnACycleThatNeverReachesTheFinish) {
    CRoadEngine2 road;
    roadfix::BuildFork(road);
    road.SetLinkNextSector(3, 0);  // the finish leads back to the start ...
    road.ClearFinishSectors();     // ... and is no longer the finish
    road.InitRoadData();
    EXPECT_FALSE(road.IsCorrect());
    EXPECT_GT(road.GetLength(), 0.0f);
    D3DXVECTOR3 out;
    road.GetCoordFromPosition(out, 2.0f, -1, true);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));

    // Two sectors leading into each other, start without finish.
    CRoadEngine2 loop;
    const int a = loop.CreateNewSector(D3DXVECTOR3(0, 0, 0));
    loop.AddPointInSector(D3DXVECTOR3(10, 0, 0), a);
    const int b = loop.CreateNewSector(D3DXVECTOR3(10, 0, 0));
    loop.AddPointInSector(D3DXVECTOR3(0, 0, 0), b);
    loop.SetLinkNextSector(a, b);
    loop.SetLinkNextSector(b, a);
    loop.SetStartSector(a);
    loop.InitRoadData();
    EXPECT_FALSE(loop.IsCorrect());
}

TEST(RoadEngine, StreamsThatCannotBeReadLeaveNoRoad) {
    CRoadEngine2 fork;
    roadfix::BuildFork(fork);
    const std::string good = Bytes(fork);
    // Every cut of the stream is refused.
    for (size_t n = 0; n < good.size(); n += 7) {
        CRoadEngine2 road;
        EXPECT_FALSE(LoadBytes(road, good.substr(0, n))) << n;
        EXPECT_EQ(road.GetSectorCount(), 0) << n;
    }
    std::string bad = good;
    Put(bad, 0, std::int32_t{3});
    CRoadEngine2 road;
    EXPECT_FALSE(LoadBytes(road, bad));
    EXPECT_EQ(road.GetSectorCount(), 0);
    // An oversized sector count.
    bad = good;
    Put(bad, 4, std::int32_t{0x7FFFFFFF});
    EXPECT_FALSE(LoadBytes(road, bad));
    EXPECT_EQ(road.GetSectorCount(), 0);
}

TEST(RoadEngine, LegacyStreamsGiveEmptySectors) {
    std::string bytes;
    auto add = [&bytes](std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    add(1);
    add(2);
    bytes.append(2 * 40, '\0');
    add(3);
    bytes.append(3 * 84, '\0');
    bytes.append(404, '\0');
    CRoadEngine2 road;
    EXPECT_TRUE(LoadBytes(road, bytes));
    EXPECT_EQ(road.GetSectorCount(), 3);
    EXPECT_EQ(road.GetKeyPointCount(-1), 0);
    EXPECT_FALSE(road.IsCorrect());
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(LoadBytes(road, bytes));
}

TEST(RoadEngine, DeleteAllSectorsKeepsStartUntilTheRoadIsRecomputed) {
    CRoadEngine2 road;
    roadfix::BuildFork(road);
    road.DeleteAllSectors();
    EXPECT_EQ(road.GetStartSector(), 0);
    EXPECT_EQ(road.GetLength(), 0.0f);
    road.InitRoadData();
    EXPECT_EQ(road.GetStartSector(), -1);
    EXPECT_FALSE(road.IsCorrect());
}

// A fork of long sectors whose branches run close: a glider's road query on each sector, along
// its path through one branch, a respawn back at the start, then the other branch, is the
// plain scan's answer for every sector at every point.
TEST(RoadEngine, OnAForkTheRoadQueryAnswersAsTheScan) {
    CRoadEngine2 road;
    auto lay = [&](float x0, float x1, auto y) {
        const int s = road.CreateNewSector(D3DXVECTOR3(x0, y(x0), 0));
        for (int k = 1; k <= 40; ++k) {
            const float x = x0 + (x1 - x0) * static_cast<float>(k) / 40.0f;
            road.AddPointInSector(D3DXVECTOR3(x, y(x), 0), s);
        }
        return s;
    };
    auto flat = [](float) { return 0.0f; };
    auto up = [](float x) { return 25.0f * std::sin((x - 1000.0f) * 3.14159265f / 1000.0f); };
    auto down = [](float x) { return -25.0f * std::sin((x - 1000.0f) * 3.14159265f / 1000.0f); };
    lay(0, 1000, flat);
    lay(1000, 2000, up);
    lay(1000, 2000, down);
    lay(2000, 3000, flat);
    road.SetLinkNextSector(0, 1);
    road.SetLinkNextSector(0, 2);
    road.SetLinkNextSector(1, 3);
    road.SetLinkNextSector(2, 3);
    road.SetStartSector(0);
    road.SetFinishSector(3);
    road.InitRoadData();
    ASSERT_EQ(road.GetSectorCount(), 4);

    std::vector<D3DXVECTOR3> path;
    for (float x = 0; x < 3000; x += 7.3f) path.emplace_back(x, up(x) * (x > 1000 && x < 2000), 16.0f);
    for (float x = 0; x < 3000; x += 7.3f) path.emplace_back(x, down(x) * (x > 1000 && x < 2000) - 6.0f, 16.0f);
    int mismatches = 0;
    for (const D3DXVECTOR3& p : path)
        for (int s = 0; s < road.GetSectorCount(); ++s) {
            int sector = s;
            const float got = road.GetPositionFromCoord(p, sector, 0.0f, false);
            const float want = road.GetSector(s)->Curve().GetPositionByScan(p, 100.0f);
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "sector " << s << " at " << p.x << ", " << p.y << ": " << got << " against " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
