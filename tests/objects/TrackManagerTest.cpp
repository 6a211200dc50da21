// The track list read from tracks.ini: repeated sections and very long files.
#include <gtest/gtest.h>

#include <string>

#include "objects/TrackManager.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"

namespace {

class TrackListTest : public ::testing::Test {
protected:
    void Load(const std::string& ini) {
        testsupport::WriteFile(m_Dir.Path() / "Data" / "Locs" / "tracks.ini", ini);
        ASSERT_TRUE(m_List.Init("Data\\Locs\\tracks.ini "));
    }
    STrackInfo* Track(const char* name) {
        SNameID id = MakeNameID(name);
        return m_List.FindID(id) < 0 ? nullptr : m_List.GetTrack(id);
    }

    testsupport::TempDir m_Dir{"tracklist"};
    sampledata::CBaseFolderScope m_Base{platform::ToWinPath(m_Dir.Str()) + "\\"};
    CTrackManager m_List;
};

TEST_F(TrackListTest, ARepeatedSectionContinuesTheFirstOfItsName) {
    Load("[TRACK_01]\nFileName=a.xqp\nLaps=2\n"
         "[TRACK_02]\nFileName=b.xqp\n"
         "[track_01]\nLaps=7\nTimeFlow=0\n"  // same name without case: adds to TRACK_01
         "[TRACK_03]\nFileName=c.xqp\n");
    ASSERT_EQ(m_List.GetCount(), 3);
    STrackInfo* one = Track("TRACK_01");
    STrackInfo* two = Track("TRACK_02");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->iLaps, 2);      // its first value wins
    EXPECT_EQ(one->iTimeFlow, 0);  // a key only the repeat has is taken
    EXPECT_EQ(two->iLaps, 1);      // nothing reaches the section before the repeat
    EXPECT_EQ(two->iTimeFlow, 1);
}

TEST_F(TrackListTest, AFileOfOneMebibyteLoadsBoundedByTheRoomForNames) {
    // Many short sections, many repeats of one: the names beyond the room for section names
    // are dropped with an error line, and the load ends (a quadratic parse took minutes).
    std::string ini;
    for (int i = 0; ini.size() < (1u << 20) - 64; ++i)
        ini += i % 2 ? "[T" + std::to_string(i) + "]\nLaps=3\n" : "[REPEAT]\nFileName=x" + std::to_string(i) + "\n";
    Load(ini);
    EXPECT_GT(m_List.GetCount(), 1000);
    EXPECT_LT(m_List.GetCount(), 60000 / 2);
    STrackInfo* repeat = Track("REPEAT");
    ASSERT_TRUE(repeat);
    EXPECT_STREQ(repeat->szFileName, "x0");
    EXPECT_EQ(Track("T1")->iLaps, 3);
}

}  // namespace
