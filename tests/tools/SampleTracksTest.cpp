// The five sample tracks through the game's readers: each road closes, is long enough for laps
// of 25 s and follows its valley; the archives' roads are correct and fork where the track
// forks; the landscapes load with their water and heights; the track list, pictures, music,
// horizons, radar maps and texts are there for the track choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>
#include <string>

#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/DataBase.h"
#include "engine/MemoryStream.h"
#include "engine/PackFiles.h"
#include "objects/TrackManager.h"
#include "platform/PathResolver.h"
#include "presentation/RadarMapFile.h"
#include "script/TextDB.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleTrack.h"
#include "tools/lib/SampleTracks.h"
#include "track/RoadUtils.h"
#include "track/RoadEngine2.h"
#include "world/Location.h"

namespace fs = std::filesystem;
using sampletracks::SSampleTrack;

namespace {

class SampleTracks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir("sample-tracks");
        std::string error;
        ASSERT_TRUE(testsupport::CopySampleBase(s_dir->Path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static fs::path Locs() { return s_dir->Path() / "Data" / "Locs"; }
    static testsupport::TempDir* s_dir;
};

testsupport::TempDir* SampleTracks::s_dir = nullptr;

bool LoadRoad(const fs::path& archive, CRoadEngine2& road) {
    CArchive a;
    CMemoryStream s;
    const bool ok = a.Open(archive.string().c_str()) && a.ReadEntry(MakeNameID("XQS_ROADS"), s);
    a.Close();
    return ok && road.LoadFromStream(s);
}

}  // namespace

TEST_F(SampleTracks, RoadsCloseForkAndFollowTheirValleys) {
    ASSERT_EQ(sampletracks::SampleTracks().size(), 5u);
    for (const SSampleTrack& t : sampletracks::SampleTracks()) {
        SCOPED_TRACE(t.def->id);
        const sampleloc::SLandDef& land = *t.def->land;
        EXPECT_LT(sampleloc::RoadGap(land), 0.5f);
        // Top speed near 300 (the lakeside's fastest laps): 25 s need some 7500 units.
        EXPECT_GE(sampleloc::RoadLength(land), 8000.0f);
        // Parts of the road far apart along it keep their valleys apart: a layout folded back on
        // itself would merge two ways into one wide floor.
        constexpr int kSamples = 500;
        const float length = sampleloc::RoadLength(land), twoPi = 6.2831853f;
        std::vector<float> xs(kSamples), ys(kSamples);
        for (int i = 0; i < kSamples; ++i) sampleloc::RoadPoint(land, twoPi * static_cast<float>(i) / kSamples, xs[i], ys[i]);
        float closest = 1e9f;
        for (int i = 0; i < kSamples; ++i)
            for (int j = i + 1; j < kSamples; ++j) {
                const float along = length * static_cast<float>(std::min(j - i, kSamples - (j - i))) / kSamples;
                if (along > 1000.0f) closest = std::min(closest, std::hypot(xs[i] - xs[j], ys[i] - ys[j]));
            }
        EXPECT_GE(closest, 2.0f * land.valleyWidth + 80.0f);
        CRoadEngine2 road;
        ASSERT_TRUE(LoadRoad(Locs() / (std::string(t.def->stem) + ".xqo"), road));
        EXPECT_TRUE(road.IsCorrect());
        EXPECT_NEAR(road.GetLength(), sampleloc::RoadLength(land), 0.01f * sampleloc::RoadLength(land));
        int forks = 0;
        for (int i = 0; i < road.GetSectorCount(); ++i) forks += road.GetSector(i)->GetNextSectorCount() == 2 ? 1 : 0;
        EXPECT_EQ(forks > 0, land.forkFirst > 0);
        // Every sector's curve, both ways of the fork, runs on its valley's floor.
        for (int i = 0; i < road.GetSectorCount(); ++i) {
            for (float u = 0.0f; u <= 1.0f; u += 0.02f) {
                const D3DXVECTOR3 at = road.GetSector(i)->GetPointAt(u);
                EXPECT_GT(sampleloc::RoadWeight(land, at.x, at.y), 0.9f) << i << " " << u;
                EXPECT_NEAR(at.z, sampleloc::GroundHeight(land, at.x, at.y), 4.0f) << i << " " << u;
            }
        }
    }
}

// The boundary fences: posts beside every bend of each road, on both of its edges but the fork's,
// standing off the road's surface yet short of the rim, each chain linked post to post.
TEST_F(SampleTracks, BoundaryPostsLineEveryBendOffTheRoadAndShortOfTheRim) {
    for (const SSampleTrack& t : sampletracks::SampleTracks()) {
        SCOPED_TRACE(t.def->id);
        const sampleloc::SLandDef& land = *t.def->land;
        const std::vector<NRoadUtils::SLinkNode> posts = sampletrack::BuildBoundaryPosts(*t.def);
        const std::vector<NRoadUtils::SLinkNode> road = sampletrack::BuildRoadNodes(*t.def);
        ASSERT_GT(posts.size(), static_cast<size_t>(sampletrack::kStationPosts));
        for (size_t i = sampletrack::kStationPosts; i < posts.size(); ++i) {
            const D3DXVECTOR3 p = posts[i].Position();
            const float d = sampleloc::RoadDistance(land, p.x, p.y);
            EXPECT_LT(sampleloc::RoadWeight(land, p.x, p.y), 0.8f) << "on the road's surface: post " << i;
            EXPECT_LT(d, 75.0f) << "in the rim: post " << i;
            EXPECT_FALSE(posts[i].links.empty()) << i;
            for (int link : posts[i].links) {
                const D3DXVECTOR3 q = posts[static_cast<size_t>(link)].Position();
                EXPECT_LT(std::hypot(p.x - q.x, p.y - q.y), 400.0f) << i << " to " << link;
            }
        }
        // Each node where the road turns has a post within reach on either side of the road.
        for (int n = 0; n < static_cast<int>(road.size()) && n < sampletrack::kRoadNodes; ++n) {
            const D3DXVECTOR3 a = road[static_cast<size_t>((n + 63) % 64)].Position(), b = road[static_cast<size_t>(n)].Position(),
                              c = road[static_cast<size_t>((n + 1) % 64)].Position();
            const D3DXVECTOR3 u = b - a, v = c - b;
            if (std::fabs(std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y)) <= sampletrack::kBendTurn) continue;
            int near = 0;
            for (const NRoadUtils::SLinkNode& post : posts) {
                const D3DXVECTOR3 p = post.Position();
                if (std::hypot(p.x - b.x, p.y - b.y) < land.valleyWidth) ++near;
            }
            const bool forkSide = land.forkFirst > 0 && n >= land.forkFirst && n <= land.forkFirst + land.forkNodes;
            EXPECT_GE(near, forkSide ? 1 : 2) << "bend node " << n;
        }
    }
}

// The replay cameras keep their axes in the columns, where the race camera reads its view: written
// as rows, every fixed camera looked along the world's y axis whatever it was aimed at. The
// finish's camera stands past the line and looks back down the road: 470 units short of the
// line and facing away from it, it showed an empty road while the others finished.
TEST_F(SampleTracks, ReplayCamerasLookWhereTheyAreAimedAndTheFinishsAtTheLine) {
    for (const SSampleTrack& t : sampletracks::SampleTracks()) {
        SCOPED_TRACE(t.def->id);
        const std::vector<NRoadUtils::SLinkNode> road = sampletrack::BuildRoadNodes(*t.def);
        const std::vector<SObjectPlacement> cameras = sampletrack::BuildPlacedObjects(*t.def, sampletrack::kReplayCameraCategory);
        ASSERT_GE(cameras.size(), 2u);
        bool finish = false;
        for (const SObjectPlacement& c : cameras) {
            SCOPED_TRACE(c.name.GetText());
            const D3DXVECTOR3 p(c.X(), c.Y(), c.Z()), view(c.matrix[2], c.matrix[6], c.matrix[10]);
            EXPECT_NEAR(view.x * view.x + view.y * view.y + view.z * view.z, 1.0f, 1e-4f);
            // Aimed at a node of the road: one lies on the view axis.
            float best = -1.0f;
            for (int n = 0; n < sampletrack::kRoadNodes; ++n) {
                const D3DXVECTOR3 d = road[static_cast<size_t>(n)].Position() - p;
                const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (len > 0.0f) best = std::max(best, (d.x * view.x + d.y * view.y + d.z * view.z) / len);
            }
            EXPECT_GT(best, 0.9999f);
            if (std::strcmp(c.name.GetText(), sampletrack::kFinishCamera) != 0) continue;
            finish = true;
            const D3DXVECTOR3 line = road[0].Position(), next = road[1].Position();
            D3DXVECTOR3 ahead = next - line;
            D3DXVec3Normalize(&ahead, &ahead);
            const D3DXVECTOR3 from = p - line;
            EXPECT_LT(std::hypot(from.x, from.y), 250.0f);
            EXPECT_GT(from.x * ahead.x + from.y * ahead.y, 50.0f) << "past the line";
            EXPECT_LT(view.x * ahead.x + view.y * ahead.y, -0.9f) << "looking back at it";
        }
        EXPECT_TRUE(finish);
    }
}

// A replay cuts to the camera nearest the glider and holds it until another is nearer. With
// three or four cameras a track, a camera chosen at a tunnel held on while the glider went on
// behind the canyon's walls: seconds of wall in the results' replay. Every open stretch of road
// now has a following camera near it that sees it over the written landscape.
TEST_F(SampleTracks, TheReplaysNearestCameraSeesTheGliderOnEveryOpenStretch) {
    for (const SSampleTrack& t : sampletracks::SampleTracks()) {
        SCOPED_TRACE(t.def->id);
        CLocation loc;
        ASSERT_TRUE(loc.LoadLocation(platform::ToWinPath((Locs() / (std::string(t.def->stem) + ".xqp")).string()).c_str()));
        loc.PreLoadMap();
        std::vector<D3DXVECTOR3> cameras;
        for (const SObjectPlacement& c : sampletrack::BuildPlacedObjects(*t.def, sampletrack::kReplayCameraCategory))
            if (std::strcmp(c.name.GetText(), sampletrack::kFinishCamera) != 0) {
                EXPECT_STREQ(c.recordId.GetText(), sampletrack::kCameraFollowRecord) << "nearest by its own position";
                cameras.emplace_back(c.X(), c.Y(), c.Z());
            }
        ASSERT_EQ(cameras.size(), static_cast<size_t>(sampletrack::kStations));
        auto overGround = [&](const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
            const D3DXVECTOR3 d = to - from;
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            for (float s = 5.0f; s < len - 15.0f; s += 5.0f) {
                const D3DXVECTOR3 p = from + d * (s / len);
                if (p.z < loc.GetExactHeight(p, false, false, nullptr) + 1.0f) return false;
            }
            return true;
        };
        int open = 0, seen = 0;
        for (const sampletrack::SRoadSample& sample : sampletrack::RoadSamples(*t.def, 10.0f, 30.0f)) {
            if (sample.tunnel) continue;
            ++open;
            auto far = [&](const D3DXVECTOR3& c) {
                const D3DXVECTOR3 d = c - sample.p;
                return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            };
            const D3DXVECTOR3* nearest = &cameras[0];
            for (const D3DXVECTOR3& c : cameras)
                if (far(c) < far(*nearest)) nearest = &c;
            EXPECT_LT(far(*nearest), 600.0f) << "the cut takes a camera within 600 units";
            if (overGround(*nearest, sample.p) && sampletrack::CameraSees(*t.def, *nearest, sample.p)) ++seen;
        }
        // Only a few points at the tunnels' mouths are hidden by the arch from their camera.
        EXPECT_GE(seen, open * 97 / 100) << seen << " of " << open;
    }
}

// For its first 2 s the finish shows the line from a point the race takes from the road: 150
// units past it, 80 to the right and 40 up. On the pass that point lay inside the valley's east
// wall, and the player saw the snow from under the ground until the finish's camera took over.
TEST_F(SampleTracks, TheFinishsFirstViewStandsAboveTheGroundAndSeesTheLine) {
    for (const SSampleTrack& t : sampletracks::SampleTracks()) {
        SCOPED_TRACE(t.def->id);
        CRoadEngine2 road;
        ASSERT_TRUE(LoadRoad(Locs() / (std::string(t.def->stem) + ".xqo"), road));
        CLocation loc;
        ASSERT_TRUE(loc.LoadLocation(platform::ToWinPath((Locs() / (std::string(t.def->stem) + ".xqp")).string()).c_str()));
        loc.PreLoadMap();
        D3DXVECTOR3 line, d, side;
        road.GetCoordFromPosition(line, 1.0f, road.GetFinishSector(), false);
        road.GetDirectionFromPosition(d, 1.0f, road.GetFinishSector());
        D3DXVec3Normalize(&d, &d);
        const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
        D3DXVec3Cross(&side, &d, &up);
        D3DXVec3Normalize(&side, &side);
        const D3DXVECTOR3 eye = line + d * 150.0f + side * 80.0f + up * 40.0f;
        EXPECT_GT(eye.z - loc.GetExactHeight(eye, false, false, nullptr), 5.0f) << "above the ground";
        const D3DXVECTOR3 to = line - eye;
        const float len = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        for (float s = 5.0f; s < len - 15.0f; s += 5.0f) {
            const D3DXVECTOR3 p = eye + to * (s / len);
            ASSERT_GT(p.z, loc.GetExactHeight(p, false, false, nullptr) + 1.0f) << "the line in view, " << s << " units on";
        }
    }
}

TEST_F(SampleTracks, LandscapesLoadWithTheirWaterAndHeights) {
    for (const SSampleTrack& t : sampletracks::SampleTracks()) {
        SCOPED_TRACE(t.def->id);
        const sampleloc::SLandDef& land = *t.def->land;
        CLocation loc;
        const std::string path = platform::ToWinPath((Locs() / (std::string(t.def->stem) + ".xqp")).string());
        ASSERT_TRUE(loc.LoadLocation(path.c_str()));
        loc.PreLoadMap();
        EXPECT_EQ(loc.GetCellsX(), sampleloc::kCellsX);
        EXPECT_EQ(loc.GetWaterCount(), land.lakeRadiusX > 0.0f ? 1 : 0);
        for (const auto& [gx, gy] : {std::pair{40, 60}, {128, 128}, {200, 31}, {17, 230}}) {
            const D3DXVECTOR3 p(10.0f * gx, 10.0f * gy, 0.0f);
            EXPECT_FLOAT_EQ(loc.GetExactHeight(p, false, false, nullptr), sampleloc::GroundHeight(land, p.x, p.y))
                << gx << " " << gy;
        }
        CRadarMapFile map;
        ASSERT_TRUE(map.Open(platform::ToWinPath((Locs() / (std::string(t.def->stem) + ".xqm")).string()).c_str()));
        EXPECT_EQ(map.m_iWidth, sampleloc::kCellsX * 64);
    }
    // The canyon stands high beside its road; the night harbour's weathers are night ones.
    const sampleloc::SLandDef& canyon = *sampletracks::CanyonTrack().land;
    float x = 0.0f, y = 0.0f;
    sampleloc::RoadPoint(canyon, 0.1f, x, y);  // on the east straight, the plateau to its west
    EXPECT_GT(sampleloc::GroundHeight(canyon, x - 250.0f, y) - sampleloc::GroundHeight(canyon, x, y), 80.0f);
    for (const sampleloc::SWeatherDef& w : sampletracks::NightTrack().land->weathers) EXPECT_TRUE(w.night) << w.name;
    // The pass snows by default; the desert's long west straight runs 1360 units without a bend.
    EXPECT_EQ(sampletracks::PassTrack().land->weathers[0].effects, 2);
    float straight = 0.0f;
    for (const sampleloc::SRoadPieceDef& piece : sampletracks::DesertTrack().land->pieces)
        if (piece.turn == 0.0f) straight = std::max(straight, piece.length);
    EXPECT_FLOAT_EQ(straight, 1360.0f);
}

TEST_F(SampleTracks, TheTrackChoiceFindsListPicturesMusicAndTexts) {
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(s_dir->Path()));
    g_MFFileSystem.SetBaseFolder(g_szBaseFolder);
    ASSERT_EQ(g_MFFileSystem.OpenPacks("Data"), 1);
    CTrackManager list;
    ASSERT_TRUE(list.Init("Data\\Locs\\tracks.ini"));
    CTextDB texts;
    ASSERT_TRUE(texts.Open());
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\VelkorDB.dat", false, false));
    ASSERT_EQ(list.GetCount(), 5);
    std::set<std::string> horizons;
    for (int i = 0; i < 5; ++i) {
        const SSampleTrack& t = sampletracks::SampleTracks()[static_cast<size_t>(i)];
        SCOPED_TRACE(t.def->id);
        STrackInfo* info = list.GetTrackAt(i);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(std::string(info->szFileName), std::string(t.def->stem) + ".xqp");
        EXPECT_EQ(info->iLaps, t.laps);
        EXPECT_STREQ(info->idDefaultWeather.szID, t.weather);
        bool weather = false;
        for (const sampleloc::SWeatherDef& w : t.def->land->weathers) weather = weather || std::strcmp(w.name, t.weather) == 0;
        EXPECT_TRUE(weather) << "the default weather is one of the landscape's";
        for (const SNameID& picture : {info->idTexMapPreview, info->idTexMapDisable, info->idTexMapLarge}) {
            ASSERT_TRUE(db.SelectTable("Textures"));
            ASSERT_NE(db.Get(picture.szID), nullptr) << picture.szID;
            const char* file = db.GetStringField("FileName");
            ASSERT_NE(file, nullptr);
            std::string rel = file;
            for (char& c : rel)
                if (c == '\\') c = '/';
            EXPECT_TRUE(fs::is_regular_file(s_dir->Path() / rel)) << rel;
        }
        ASSERT_TRUE(db.SelectTable("Music"));
        EXPECT_NE(db.Get(t.def->music), nullptr) << t.def->music;
        // Each location its own horizon, a model row whose file the builder wrote.
        CLocation loc;
        ASSERT_TRUE(loc.LoadLocation(platform::ToWinPath((Locs() / (std::string(t.def->stem) + ".xqp")).string()).c_str()));
        const std::string horizon = loc.GetHorizonModel().szID;
        EXPECT_TRUE(horizons.insert(horizon).second) << horizon << " is another track's horizon";
        ASSERT_TRUE(db.SelectTable("Models"));
        ASSERT_NE(db.Get(horizon.c_str()), nullptr) << horizon;
        const char* model = db.GetStringField("FileName");
        ASSERT_NE(model, nullptr);
        std::string modelFile = model;
        for (char& c : modelFile)
            if (c == '\\') c = '/';
        EXPECT_TRUE(fs::is_regular_file(s_dir->Path() / modelFile)) << modelFile;
        CXAnsiString name, description;
        ASSERT_TRUE(texts.GetName(SNameID(t.def->id), name));
        EXPECT_STREQ(name.c_str(), t.name);
        ASSERT_TRUE(texts.GetText(SNameID(t.def->id), description));
        EXPECT_STREQ(description.c_str(), t.description);
    }
    // The menus' two pieces, the loading screen's and the finish's cues are pieces of their own.
    ASSERT_TRUE(db.SelectTable("Music"));
    std::set<std::string> files;
    for (const char* id : {"MUS_MENU", "MUS_MENU_2", "MUS_LOADING", "MUS_WIN", "MUS_LOSE"}) {
        ASSERT_NE(db.Get(id), nullptr) << id;
        const char* file = db.GetStringField("Filename");
        ASSERT_NE(file, nullptr) << id;
        std::string rel = file;
        for (char& c : rel)
            if (c == '\\') c = '/';
        EXPECT_TRUE(fs::is_regular_file(s_dir->Path() / rel)) << rel;
        EXPECT_TRUE(files.insert(rel).second) << id << " plays " << rel << " as another does";
    }
    db.CloseDatabase();
    g_MFFileSystem.ClosePacks();
    g_MFFileSystem.SetBaseFolder(nullptr);
}
