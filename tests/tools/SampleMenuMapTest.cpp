// The sample menu track: cfg.ini names it, its road is the sample circuit's and correct, and its
// replay cameras read back with their names, records and view axes; the finish's post is the
// one nearest the start, so a background that cut to it would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "engine/Archive.h"
#include "engine/MemoryStream.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleMenuMap.h"
#include "tools/lib/SampleTrack.h"
#include "track/ObjectPlacement.h"
#include "track/RoadUtils.h"

namespace fs = std::filesystem;

namespace {

// Writes a fresh data folder for each test and checks the menu map archive in it from two sides.
// The first test goes from the ini option to the archive's name and lets the road dump judge the
// road. The second reads the archive's object entry itself, sorts its blocks into road nodes and
// cameras, then compares the two by distance and angle. Both rely on the path that SetUp leaves in
// m_archive.
class SampleMenuMap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sampledata::WriteDataFolders(m_dir.Path()));
        ASSERT_TRUE(sampledata::WriteConfigIni(m_dir.Path()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(m_dir.Path()));
        ASSERT_TRUE(WriteSampleMenuMap(m_dir.Path()));
        // Set last: a failed assertion above returns from SetUp, and gtest then skips the test
        // body, so no test runs with an empty path.
        m_archive = (m_dir.Path() / "Data" / "Locs" / samplemenumap::kFileName).string();
    }
    testsupport::TempDir m_dir{"menumap"};
    std::string m_archive;
};

TEST_F(SampleMenuMap, TheOptionNamesTheArchiveAndItsRoadIsTheCircuit) {
    const std::string ini = platform::ToWinPath((m_dir.Path() / "Data" / "CONFIG" / "cfg.ini").string());
    char value[64] = {};
    GetPrivateProfileStringA("CONFIG", "MenuMap", "", value, sizeof(value), ini.c_str());
    EXPECT_STREQ(value, samplemenumap::kMenuMapOption);
    // The game opens the archive by the option with its last letter made 'o'.
    std::string archive = value;
    archive.back() = 'o';
    EXPECT_EQ(archive, samplemenumap::kFileName);

    std::ostringstream roads;
    std::string error;
    ASSERT_TRUE(sampletrack::DumpRoads(m_archive, roads, &error)) << error;
    EXPECT_NE(roads.str().find("correct yes"), std::string::npos) << roads.str();
}

TEST_F(SampleMenuMap, ReplayCamerasReadBackAndTheFinishPostIsNearestTheStart) {
    CArchive archive;
    CMemoryStream stream;
    ASSERT_TRUE(archive.Open(m_archive.c_str()) && archive.ReadEntry(MakeNameID("XQS_OBJECTS"), stream));
    archive.Close();
    std::int32_t version = 0, unused = 0, count = 0;
    ASSERT_TRUE(stream.ReadChecked(version) && stream.ReadChecked(unused) && stream.ReadChecked(count));
    ASSERT_EQ(count, 2);
    std::vector<NRoadUtils::SLinkNode> nodes;
    std::vector<SObjectPlacement> cameras;
    for (int i = 0; i < count; ++i) {
        SNameID category;
        ASSERT_TRUE(stream.ReadChecked(category));
        // The category has to be read first, as it picks the reader for the rest of the block. The
        // next pass reads on from where that reader stopped, so each must consume exactly its own
        // block.
        if (std::string(category.GetText()) == sampletrack::kRoadsCategory)
            ASSERT_TRUE(NRoadUtils::LoadLinkNodes(stream, version, nodes));
        else
            ASSERT_TRUE(ReadObjectBlock(stream, version, cameras, category.GetText()));
    }
    ASSERT_EQ(nodes.size(), sampletrack::BuildRoadNodes().size());
    ASSERT_EQ(cameras.size(), static_cast<size_t>(samplemenumap::kMenuCameras + 1));

    const D3DXVECTOR3 start = nodes[0].Position();
    std::map<std::string, float> toStart;
    for (const SObjectPlacement& c : cameras) {
        const std::string name = c.name.GetText();
        const D3DXVECTOR3 p(c.X(), c.Y(), c.Z());
        // Distance on the ground plane only; the camera's height (z) does not count.
        toStart[name] = std::hypot(p.x - start.x, p.y - start.y);
        // The view axis (third column) looks at a node of the road close by.
        const D3DXVECTOR3 axis(c.matrix[2], c.matrix[6], c.matrix[10]);
        // The lowest possible cosine, so a camera with no node within 300 units fails the check
        // below.
        float along = -1.0f;
        for (const NRoadUtils::SLinkNode& n : nodes) {
            const D3DXVECTOR3 d = n.Position() - p;
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Dividing by the length, never zero here, gives the cosine of the angle off the axis:
            // d (30, 40, 0) on axis (0.6, 0.8, 0) gives 50 / 50 = 1.
            if (len > 0.0f && len < 300.0f) along = std::max(along, (d.x * axis.x + d.y * axis.y + d.z * axis.z) / len);
        }
        // A cosine of 0.999 allows about 2.6 degrees off the node.
        EXPECT_GT(along, 0.999f) << name;
        // The cosine holds only for a unit axis: one of length 2 would score 1 at 60 degrees off.
        EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1.0f, 1e-4f) << name;
    }
    // Without this, operator[] below would insert a missing finish camera at distance 0, which
    // would pass as the nearest.
    ASSERT_EQ(toStart.count(samplemenumap::kFinishCamera), 1u);
    for (const char* name : samplemenumap::kCameraNames) {
        ASSERT_EQ(toStart.count(name), 1u) << name;
        EXPECT_LT(toStart[samplemenumap::kFinishCamera], toStart[name]) << name;
    }
}

}  // namespace
