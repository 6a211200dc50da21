// velkor-data's dumps of player files, run as the tool: a profile and a record file written
// by the game's own classes, a hostile name, a damaged file and a wrong key.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "game/GameAccaunt.h"
#include "game/Records.h"
#include "objects/TrackManager.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"

namespace fs = std::filesystem;

namespace {

// The files are written in this process by the game's classes and read by the tool in a process of
// its own, so the two meet only in the bytes on disk; each run is judged by its exit code and
// printed text.
TEST(PlayerFilesTool, DumpsProfilesAndRecordTables) {
    fs::path tool = testsupport::BinaryDir() / "tools" / "velkor-data";
    if (!fs::is_regular_file(tool)) GTEST_SKIP() << "velkor-data is not built";
    testsupport::TempDir dir("playerdump");
    // The game's classes get the Windows form of the folder, its closing backslash letting file
    // names be appended directly; the shell commands use the host path of the same files.
    std::string win = platform::ToWinPath(dir.Str()) + "\\";

    CGameAccaunt profile;
    profile.SetName("Say \"hi\"");
    profile.m_iDifficulty = 2;
    std::string acc = win + "p.acc";
    ASSERT_TRUE(profile.SaveToFile(acc.c_str()));
    int status = -1;
    std::string out = testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-profile " + testsupport::Quoted(dir.Path() / "p.acc"), &status);
    EXPECT_EQ(status, 0);
    // A match at position 0 pins the name to the first line, with its inner quotes escaped.
    EXPECT_EQ(out.rfind("name \"Say \\\"hi\\\"\"\n", 0), 0u) << out;
    EXPECT_NE(out.find("\nversion 6\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\ndifficulty 2\n"), std::string::npos) << out;

    testsupport::WriteFile(dir.Path() / "bad.acc", "QMTA\x01\x01");
    testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-profile " + testsupport::Quoted(dir.Path() / "bad.acc") + " 2>/dev/null", &status);
    EXPECT_EQ(status, 1);

    testsupport::WriteFile(dir.Path() / "Data/Locs/tracks.ini", "[TRACK_02]\nFileName=t.xqp\n");
    // The relative track list path below resolves against this base folder, so the scope has to
    // stand before Init.
    sampledata::CBaseFolderScope base(win);
    CTrackManager list;
    list.Init("Data\\Locs\\tracks.ini");
    // The global list points at a local object, so it is cleared again once the record is added.
    SetTrackList(&list);
    CRecords records;
    records.SetFilePath(win + "records.rec");
    SNameID track = MakeNameID("TRACK_02");
    STrackRecord stats{};
    stats.iKills = 4;
    ASSERT_TRUE(records.AddTrackRecord(3, track, 1, "Vera", nullptr, 2.5f, stats));
    SetTrackList(nullptr);

    std::string file = (dir.Path() / "records.rec").string();
    out = testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-records " + testsupport::Quoted(file), &status);
    EXPECT_EQ(status, 0);
    // Difficulty 3, track TRACK_02 and 1 from AddTrackRecord return both in the table's name and
    // in the row, and 2.5 prints as 2.500.
    EXPECT_NE(out.find("table D3_C1_TRACK_02_Rec: 1 records\nD3 TRACK_02 C1 1 \"Vera\" 2.500 config= "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("kills=4"), std::string::npos);
    EXPECT_NE(out.find("table ChampionshipRecords0: 0 records\n"), std::string::npos);
    // A well-formed key that does not fit still exits with 0 and marks the table as damaged; only
    // an unparsable key, as below, exits with 1.
    out = testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-records " + testsupport::Quoted(file) + " --key 00", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("table D3_C1_TRACK_02_Rec: damaged, read as empty"), std::string::npos) << out;
    testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-records " + testsupport::Quoted(file) + " --key nothex 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
    testsupport::RunCommand(testsupport::Quoted(tool) + " --dump-records " + testsupport::Quoted(file + ".missing") + " 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
}

}  // namespace
