// The sample track archive: its road follows the valley and is correct, the road rebuilt
// from its "Roads" block equals its "XQS_ROADS" entry, and velkor-data --dump-roads prints it
// (and refuses a road stream it cannot read).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/Archive.h"
#include "engine/MemoryStream.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadEngine2.h"

namespace fs = std::filesystem;

namespace {

// Returns the entry's raw bytes, zero bytes included, because the string is built from pointer and
// length. If the archive does not open or the entry cannot be read, the result is an empty string,
// so a caller that expects content fails on its own size or equality check. The archive is closed
// on both paths before the result is looked at.
std::string Entry(const fs::path& archive, const char* name) {
    CArchive a;
    CMemoryStream s;
    const bool ok = a.Open(archive.string().c_str()) && a.ReadEntry(MakeNameID(name), s);
    a.Close();
    if (!ok) return {};
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetEnd()));
}

// Makes an archive that holds a single entry, for feeding altered bytes to the dump functions.
// Success needs both the write and the close to succeed.
bool WriteArchive(const fs::path& path, const std::string& roads, const char* entry = "XQS_ROADS") {
    CMemoryStream s;
    s.Write(roads.data(), static_cast<std::int32_t>(roads.size()));
    CArchive a;
    if (!a.Create(path.string().c_str())) {
        a.Close();
        return false;
    }
    const bool ok = a.WriteEntry(MakeNameID(entry), s);
    // Close stands first in the expression: with ok first, a failed write would short-circuit and
    // skip the close.
    return a.Close() && ok;
}

// Each test gets a fixture object of its own, so the track is written afresh into a new temporary
// folder and the damaged archives one test leaves there cannot reach another.
class SampleTrack : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir.Path() / "Data" / "Locs");
        ASSERT_TRUE(WriteSampleTrack(m_dir.Path()));
        m_archive = m_dir.Path() / "Data" / "Locs" / sampletrack::kFileName;
    }
    testsupport::TempDir m_dir{"track"};
    fs::path m_archive;
};

TEST_F(SampleTrack, TheRoadIsAClosedCircuitAlongTheValley) {
    const std::string version = Entry(m_archive, "XQS_VERSION");
    // The size is asserted first, then the four bytes: 0x11 followed by three zeros, 17 in
    // little-endian order, the number the object dump prints as "version 17". The explicit length
    // 4 matters, since a string made from the literal alone would end at the first zero.
    ASSERT_EQ(version.size(), 4u);
    EXPECT_EQ(version, std::string("\x11\0\0\0", 4));

    CRoadEngine2 road;
    CMemoryStream s;
    const std::string bytes = Entry(m_archive, "XQS_ROADS");
    s.AttachRead(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ASSERT_TRUE(road.LoadFromStream(s));
    EXPECT_TRUE(road.IsCorrect());
    // The west fork parts the circuit: the way to the fork, its two ways, the way home.
    ASSERT_EQ(road.GetSectorCount(), 4);
    EXPECT_EQ(road.GetStartPoint(), road.GetFinishPoint());
    // The valley's centre line is a rounded square with a hairpin down to the lake and a
    // hairpin notch, 9875.40 round; the road's curve through 64 nodes cuts its arcs a little.
    EXPECT_NEAR(road.GetLength(), sampleloc::RoadLength(sampleloc::LakesideLand()), 0.005f * 9875.40f);
    // The check above allows 0.5 percent, about 49 units, between the road and the valley's
    // computed length. This one pins the computed length itself, so the two cannot drift away from
    // 9875.40 together unnoticed.
    EXPECT_NEAR(sampleloc::RoadLength(sampleloc::LakesideLand()), 9875.40f, 0.5f);
    // Twenty points from 0 to 0.95, less those at the fork. Whether the lap's end is sampled too
    // depends on how the repeated float additions round.
    for (float p = 0.0f; p <= 1.0f; p += 0.05f) {
        // Along the fork (0.453 .. 0.563 of the lap) the road's point is the middle of its two
        // ways, between their valleys.
        if (p > 0.45f && p < 0.57f) continue;
        D3DXVECTOR3 at;
        road.GetCoordFromPosition(at, p, -1, true);
        // The weight judges the place in plan and the next check the height, so a road that
        // follows the floor but floats or sinks by more than 4 units still fails.
        EXPECT_GT(sampleloc::RoadWeight(at.x, at.y), 0.9f) << p;
        EXPECT_NEAR(at.z, sampleloc::GroundHeight(at.x, at.y), 4.0f) << p;
    }
}

TEST_F(SampleTrack, TheRoadRebuiltFromTheNodesEqualsTheStoredRoad) {
    const std::string objects = Entry(m_archive, "XQS_OBJECTS");
    CMemoryStream s;
    s.AttachRead(objects.data(), static_cast<std::int32_t>(objects.size()));
    std::vector<NRoadUtils::SLinkNode> nodes;
    std::string error;
    // The nodes' order is part of the contract: with 64 circuit nodes they fill indices 0 to 63,
    // FINISH is 64 and the fork takes 65 to 70, 71 in all. The lookups below rely on it.
    ASSERT_TRUE(sampletrack::ReadRoadNodes(s, nodes, &error)) << error;
    // The circuit's nodes, FINISH, then the fork's six.
    ASSERT_EQ(nodes.size(), static_cast<size_t>(sampletrack::kRoadNodes + 1 + 6));
    EXPECT_STREQ(nodes[0].placement.name.GetText(), "START");
    EXPECT_EQ(nodes[0].links.size(), 2u);
    const NRoadUtils::SLinkNode& finish = nodes[static_cast<size_t>(sampletrack::kRoadNodes)];
    EXPECT_STREQ(finish.placement.name.GetText(), "FINISH");
    // FINISH is a node of its own at exactly START's position, which closes the lap without a gap.
    EXPECT_EQ(finish.Position(), nodes[0].Position());
    EXPECT_STREQ(nodes.back().placement.name.GetText(), "FORK_06");
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The tunnel is a half-open range of indices; a node outside it must carry the plain road
        // record.
        const bool tunnel = i >= static_cast<size_t>(sampletrack::kTunnelNode) &&
                            i < static_cast<size_t>(sampletrack::kTunnelNode + sampletrack::kTunnelNodes);
        EXPECT_STREQ(nodes[i].placement.recordId.GetText(),
                     tunnel ? sampletrack::kRoadTunnelRecord : sampletrack::kRoadNodeRecord)
            << i;
    }

    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, nodes);
    CMemoryStream out;
    road.SaveToStream(out);
    // After saving, the write position is the number of bytes written. The comparison is byte for
    // byte, so a change to the node builder, to InitRoads or to the stream format shows up here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), static_cast<size_t>(out.GetPosition())),
              Entry(m_archive, "XQS_ROADS"));
}

TEST_F(SampleTrack, TheBaseFolderHoldsTheArchiveAndTheRoadsTable) {
    testsupport::TempDir base("track-base");
    std::string error;
    ASSERT_TRUE(testsupport::CopySampleBase(base.Path(), &error)) << error;
    // The sample base's archive must equal the one the fixture has just written, which holds only
    // while the writer gives the same bytes on every run.
    EXPECT_EQ(testsupport::ReadFile(base.Path() / "Data/Locs" / sampletrack::kFileName),
              testsupport::ReadFile(m_archive));
    std::ostringstream table;
    ASSERT_TRUE(sampledata::DumpDataBase((base.Path() / "Data/VelkorDB.dat").string(), "Roads", table, &error));
    // The newline before and the space after tie the match to the first word of a row, so neither
    // a mention further along a row nor a longer id with the same beginning counts.
    EXPECT_NE(table.str().find(std::string("\n") + sampletrack::kRoadNodeRecord + " "), std::string::npos)
        << table.str();
}

TEST_F(SampleTrack, DumpRoadsPrintsTheRoadAndRefusesAStreamItCannotRead) {
    std::ostringstream expected;
    std::string error;
    ASSERT_TRUE(sampletrack::DumpRoads(m_archive.string(), expected, &error)) << error;
    const std::string text = expected.str();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Sector 0 leads to 1 and 3, the fork's two ways.
    EXPECT_EQ(text.rfind("sectors 4\n0 next=1,3 twin=-1 start=0 end=", 0), 0u) << text;
    EXPECT_NE(text.find("\nlength "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "correct yes\n");

    // A readable road whose first sector leads to one sector that does not exist in place of
    // the fork's two.
    std::string bad = Entry(m_archive, "XQS_ROADS");
    // With four sectors the valid indices are 0 to 3, so 5 points at nothing.
    const std::int32_t one = 1, missing = 5;
    bad.replace(26, 4, reinterpret_cast<const char*>(&one), 4);  // the next-sector count
    // Eight bytes, the two old indices, give way to four. The stream becomes 4 bytes shorter, in
    // step with the count of 1, and the fields after it are still read from the right place.
    bad.replace(30, 8, reinterpret_cast<const char*>(&missing), 4);
    const fs::path damaged = m_dir.Path() / "damaged.xqo";
    ASSERT_TRUE(WriteArchive(damaged, bad));
    std::ostringstream badText;
    // The dump itself succeeds: a dangling link is printed as -1 and reported as "correct no", not
    // treated as a read failure. The tool accordingly exits with 0 for this archive below.
    ASSERT_TRUE(sampletrack::DumpRoads(damaged.string(), badText, &error)) << error;
    EXPECT_NE(badText.str().find("0 next=-1 "), std::string::npos) << badText.str();
    EXPECT_EQ(badText.str().substr(badText.str().size() - 11), "correct no\n");

    std::string unreadable = Entry(m_archive, "XQS_ROADS");
    // Changing the first byte is enough to make the whole stream unreadable, the case that must
    // end in an error message and exit code 1.
    unreadable[0] = 9;
    const fs::path wrong = m_dir.Path() / "wrong.xqo";
    ASSERT_TRUE(WriteArchive(wrong, unreadable));

    fs::path tool = testsupport::BinaryDir() / "tools" / "velkor-data";
    // The skip comes after the library's checks, so without the tool only the command-line half is
    // left out.
    if (!fs::is_regular_file(tool)) GTEST_SKIP() << "velkor-data is not built";
    const std::string cmd = "'" + tool.string() + "' --dump-roads ";
    // Starting from -1 keeps a status that was never set from passing as 0 or 1.
    int status = -1;
    EXPECT_EQ(testsupport::RunCommand(cmd + "'" + m_archive.string() + "'", &status), text);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::RunCommand(cmd + "'" + damaged.string() + "'", &status), badText.str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::RunCommand(cmd + "'" + wrong.string() + "' 2>&1", &status),
              "velkor-data: the entry XQS_ROADS of " + wrong.string() + " is not a readable road\n");
    EXPECT_EQ(status, 1);
    testsupport::RunCommand(cmd + "'" + (m_dir.Path() / "none.xqo").string() + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
}

TEST_F(SampleTrack, DumpObjectsPrintsEveryBlockAndRefusesADamagedOne) {
    // The expected text from the builder's own lists, entry by entry.
    auto line = [](const SObjectPlacement& e) {
        char text[160];
        std::snprintf(text, sizeof(text), "%s %s %.2f %.2f %.2f", e.name.GetText(), e.recordId.GetText(), e.X(),
                      e.Y(), e.Z());
        return std::string(text);
    };
    // Writes links as "links 1,63", or "links -" for a node without any.
    auto linkNodes = [&](const std::vector<NRoadUtils::SLinkNode>& nodes) {
        std::string out;
        for (const NRoadUtils::SLinkNode& n : nodes) {
            out += line(n.placement) + " links ";
            for (size_t k = 0; k < n.links.size(); ++k) {
                if (k) out += ',';
                out += std::to_string(n.links[k]);
            }
            out += n.links.empty() ? "-\n" : "\n";
        }
        return out;
    };
    std::string want = "version 17\n";
    // The expected text follows the order of kBlockCategories, so the archive's blocks must come
    // in that order too. Roads and Boundary have branches of their own because their entries carry
    // links.
    for (const char* category : sampletrack::kBlockCategories) {
        if (std::strcmp(category, sampletrack::kRoadsCategory) == 0) {
            want += "category Roads entries " + std::to_string(sampletrack::BuildRoadNodes().size()) + "\n" +
                    linkNodes(sampletrack::BuildRoadNodes());
        } else if (std::strcmp(category, sampletrack::kBoundaryCategory) == 0) {
            want += "category Boundary entries " + std::to_string(sampletrack::BuildBoundaryPosts().size()) + "\n" +
                    linkNodes(sampletrack::BuildBoundaryPosts());
        } else {
            const std::vector<SObjectPlacement> entries = sampletrack::BuildPlacedObjects(category);
            want += std::string("category ") + category + " entries " + std::to_string(entries.size()) + "\n";
            for (const SObjectPlacement& e : entries) want += line(e) + "\n";
        }
    }
    std::ostringstream text;
    std::string error;
    ASSERT_TRUE(sampletrack::DumpObjects(m_archive.string(), text, &error)) << error;
    EXPECT_EQ(text.str(), want);
    // These three look at the expected text itself: it comes from the same builders as the
    // archive, so an equality alone would also hold if both lacked the start, its links or the
    // finish camera.
    EXPECT_NE(want.find("\nSTART ROAD_NODE "), std::string::npos);
    EXPECT_NE(want.find(" links 1," + std::to_string(sampletrack::kRoadNodes - 1) + "\n"), std::string::npos);
    EXPECT_NE(want.find("\nCAMERA_FINISH CAMERA_POST "), std::string::npos);

    // The Stones block claims far more bytes than the data holds: refused, exit code 1.
    std::string bad = Entry(m_archive, "XQS_OBJECTS");
    const std::string stones = "Stones";
    const size_t at = bad.find(stones);
    ASSERT_NE(at, std::string::npos);
    // 2147418112, still positive as a signed 32-bit number, so the block must be refused for
    // exceeding the data and not for a negative size.
    const std::int32_t size = 0x7fff0000;
    // The size field begins 40 bytes after the start of the block's name. Overwriting four bytes
    // with four leaves the other offsets unchanged.
    bad.replace(at + 36 + 4, 4, reinterpret_cast<const char*>(&size), 4);
    const fs::path damaged = m_dir.Path() / "damaged-objects.xqo";
    ASSERT_TRUE(WriteArchive(damaged, bad, "XQS_OBJECTS"));
    std::ostringstream partial;
    EXPECT_FALSE(sampletrack::DumpObjects(damaged.string(), partial, &error));
    EXPECT_EQ(error, "the block \"Stones\" is damaged");

    fs::path tool = testsupport::BinaryDir() / "tools" / "velkor-data";
    if (!fs::is_regular_file(tool)) GTEST_SKIP() << "velkor-data is not built";
    const std::string cmd = "'" + tool.string() + "' --dump-objects ";
    int status = -1;
    EXPECT_EQ(testsupport::RunCommand(cmd + "'" + m_archive.string() + "'", &status), want);
    EXPECT_EQ(status, 0);
    const std::string out = testsupport::RunCommand(cmd + "'" + damaged.string() + "' 2>&1", &status);
    // A search, not an equality, because the captured output joins both streams and may also hold
    // what was printed before the damaged block.
    EXPECT_NE(out.find("velkor-data: " + damaged.string() + ": the block \"Stones\" is damaged\n"), std::string::npos)
        << out;
    EXPECT_EQ(status, 1);
}

}  // namespace
