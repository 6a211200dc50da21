// Local record tables: ordering and limits, the championship table keyed by GUID, the race
// formulas, and sealed entries that fail alone when edited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>

#include "engine/Archive.h"
#include "engine/Seal.h"
#include "game/GameAccaunt.h"
#include "game/Records.h"
#include "game/Tournament.h"
#include "objects/RecordSets.h"
#include "game/XqApp.h"
#include "platform/WinFile.h"
#include "tools/lib/PlayerFiles.h"
#include "PlayerFilesFixture.h"

namespace fs = std::filesystem;

namespace {

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_records.SetFilePath(platform::ToWinPath((m_files.Profiles() / "records.rec").string()));
    }
    std::vector<float> Values(int difficulty, int category) {
        SNameID track = MakeNameID("TRACK_02");
        m_records.OpenTrackRecords(difficulty, track, category, true);
        std::vector<float> values;
        for (int i = 0; i < m_records.GetTrackRecordCount(); ++i) values.push_back(m_records.GetTrackRecord(i).fValue);
        return values;
    }
    bool Add(int category, float value, const char* name = "P") {
        SNameID track = MakeNameID("TRACK_02");
        return m_records.AddTrackRecord(1, track, category, name, nullptr, value, STrackRecord{});
    }

    CPlayerFilesFixture m_files;
    CRecords m_records;
};

TEST_F(RecordsTest, TimesKeepTheTenBestAndNewEqualsGoFirst) {
    for (int i = 10; i >= 1; --i) ASSERT_TRUE(Add(0, static_cast<float>(i * 10)));
    EXPECT_EQ(Values(1, 0), (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    ASSERT_TRUE(Add(0, 15, "new"));  // an eleventh better time drops the slowest
    EXPECT_EQ(Values(1, 0), (std::vector<float>{10, 15, 20, 30, 40, 50, 60, 70, 80, 90}));
    ASSERT_TRUE(Add(0, 90, "tie"));  // equal to the tenth: placed tenth, old tenth dropped
    EXPECT_EQ(Values(1, 0).size(), 10u);
    EXPECT_STREQ(m_records.GetTrackRecord(9).szName, "tie");
    EXPECT_TRUE(Add(0, 1000));  // not good enough: nothing added, no error
    EXPECT_EQ(Values(1, 0).size(), 10u);
    EXPECT_FALSE(Add(0, 0.0f));  // 0 is never stored
    EXPECT_FALSE(Add(5, 1.0f));  // unknown category
    SNameID unknown = MakeNameID("TRACK_77");
    EXPECT_FALSE(m_records.AddTrackRecord(1, unknown, 0, "P", nullptr, 1.0f, STrackRecord{}));

    // Higher is better in the score category; equals again go first.
    Add(2, 5, "a");
    Add(2, 9, "b");
    Add(2, 5, "c");
    EXPECT_EQ(Values(1, 2), (std::vector<float>{9, 5, 5}));
    EXPECT_STREQ(m_records.GetTrackRecord(1).szName, "c");
    EXPECT_STREQ(m_records.GetTrackRecord(7).szName, "");  // out of range: the default record
}

TEST_F(RecordsTest, ChampionshipTableIsKeyedByGuid) {
    std::uint8_t anna[16] = {1}, boris[16] = {2};
    SChampionshipSummary summary{};
    summary.bUploaded = 1;
    summary.iWins = 3;
    ASSERT_TRUE(m_records.AddChampionshipRecord(2, "Anna", anna, 100, summary));
    ASSERT_TRUE(m_records.AddChampionshipRecord(2, "Boris", boris, 300, summary));
    ASSERT_TRUE(m_records.AddChampionshipRecord(2, "Anna", anna, 500, summary));  // replaces her old one
    CRecords fresh;
    fresh.SetFilePath(platform::ToWinPath((m_files.Profiles() / "records.rec").string()));
    ASSERT_TRUE(fresh.OpenChampionshipRecords(2, false));
    ASSERT_EQ(fresh.GetChampionshipRecordCount(), 2);
    EXPECT_STREQ(fresh.GetChampionshipRecord(0).szName, "Anna");
    EXPECT_EQ(fresh.GetChampionshipRecord(0).uRating, 500u);
    EXPECT_EQ(fresh.GetChampionshipRecord(0).summary[0], 0);  // the uploaded flag starts clear
    EXPECT_STREQ(fresh.GetChampionshipRecord(1).szName, "Boris");
    ASSERT_TRUE(fresh.MarkUploadedChamp(1));
    fresh.OpenChampionshipRecords(2, true);
    EXPECT_EQ(fresh.GetChampionshipRecord(1).summary[0], 1);
}

// The whole summary of a championship: totals, accuracy from shots and hits (none shot: 0),
// rating, wins, losses and the set-up's upgrade levels.
TEST(ChampionshipSummary, FilledFromTheTotals) {
    SChampionshipTotals totals{};
    totals.fRaceTime = 200.0f;
    totals.fDistance = 50000.0f;
    totals.fMaxSpeed = 410.0f;
    totals.iKills = 7;
    totals.iKnockedOut = 2;
    totals.iCounters[0] = 300;  // shots
    totals.iCounters[1] = 101;  // hits
    totals.fWonScore = 1234.9f;
    totals.iWon = 3;
    totals.iLost = 1;
    const std::int32_t upgrades[5] = {1, 2, 3, 0, 4};
    SChampionshipSummary s{};
    s.bUploaded = 1;
    FillChampionshipSummary(totals, upgrades, s);
    EXPECT_EQ(s.bUploaded, 1);
    EXPECT_FLOAT_EQ(s.fTotalTime, 200.0f);
    EXPECT_FLOAT_EQ(s.fAverageSpeed, 250.0f);
    EXPECT_FLOAT_EQ(s.fMaxSpeed, 410.0f);
    EXPECT_EQ(s.iKills, 7);
    EXPECT_EQ(s.iKnockedOut, 2);
    EXPECT_EQ(s.iAccuracy, 33);
    EXPECT_EQ(s.iRating2, 1234);
    EXPECT_EQ(s.iWins, 3);
    EXPECT_EQ(s.iLosses, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.iUpgrades[i], upgrades[i]);
    totals = SChampionshipTotals{};
    FillChampionshipSummary(totals, upgrades, s);
    EXPECT_EQ(s.iAccuracy, 0);
    EXPECT_FLOAT_EQ(s.fAverageSpeed, 0.0f);
}

TEST_F(RecordsTest, RaceRecordFormulas) {
    SMechStat s{};
    s.s0 = 31.5f;
    s.s2 = 100.0f;
    s.s3 = 2500.0f;
    s.s5 = 3;
    s.s6 = 1;
    s.s7 = 1;
    s.s8 = 10, s.s9 = 5;    // 0.4 x 0.5
    s.s10 = 4, s.s11 = 8;   // 0.25 x min(1, 2)
    s.s12 = 0, s.s13 = 3;   // divisor 0: 0
    s.s14 = 77.9f;
    s.s15 = 2;
    EXPECT_EQ(CRecords::RaceAccuracy(s), 45);
    int saved = g_iCurrentDifficulty;
    g_iCurrentDifficulty = 1;
    SNameID track = MakeNameID("TRACK_02");
    ASSERT_TRUE(m_records.AddRaceRecord(track, s, MakeNameID("CFG_M1_BASE"), "Anna", nullptr));
    g_iCurrentDifficulty = saved;
    EXPECT_EQ(Values(1, 0), (std::vector<float>{31.5f}));
    // (3 + 1) / (1 + 1) + 1 / 2 + 45 x 0.01 - 1
    EXPECT_FLOAT_EQ(Values(1, 1).at(0), 1.95f);
    EXPECT_EQ(Values(1, 2), (std::vector<float>{77.0f}));
    EXPECT_EQ(m_records.GetTrackRecord(0).fAverageSpeed, 25.0f);
    EXPECT_EQ(m_records.GetTrackRecord(0).iAccuracy, 45);
    EXPECT_STREQ(m_records.GetTrackRecord(0).idConfig.szID, "CFG_M1_BASE");
}

TEST_F(RecordsTest, AnEditedTableReadsEmptyAndTheOthersKeepTheirRecords) {
    Add(0, 10, "kept");
    Add(2, 20, "edited");
    fs::path file = m_files.Profiles() / "records.rec";
    std::string bytes = testsupport::ReadFile(file);
    // Find the score table's entry and change one enciphered byte of it.
    std::string name = "D1_C2_TRACK_02_Rec";
    size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    std::int32_t offset;
    std::memcpy(&offset, bytes.data() + at + 36 + 4, 4);
    bytes[static_cast<size_t>(offset) + 4 + 4 + 10] ^= 0x40;
    testsupport::WriteFile(file, bytes);

    EXPECT_EQ(Values(1, 2).size(), 0u);
    EXPECT_EQ(Values(1, 0), (std::vector<float>{10}));

    // The dump reports the damaged table and still prints the others.
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(sampledata::DumpRecords(file.string(), nullptr, out, &error)) << error;
    EXPECT_NE(out.str().find("table D1_C2_TRACK_02_Rec: damaged, read as empty"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("D1 TRACK_02 C0 1 \"kept\" 10.000"), std::string::npos) << out.str();

    // A save after decoding only the good table writes the damaged one back untouched.
    std::string before = testsupport::ReadFile(file);
    Add(0, 5, "new");
    std::string after = testsupport::ReadFile(file);
    size_t beforeAt = before.find(name), afterAt = after.find(name);
    std::int32_t size;
    std::memcpy(&size, before.data() + beforeAt + 32 + 4, 4);
    std::int32_t o1, o2;
    std::memcpy(&o1, before.data() + beforeAt + 40, 4);
    std::memcpy(&o2, after.data() + afterAt + 40, 4);
    EXPECT_EQ(before.substr(static_cast<size_t>(o1), static_cast<size_t>(size)),
              after.substr(static_cast<size_t>(o2), static_cast<size_t>(size)));

    // Another key reads every table as damaged; a key that is not hex is refused.
    std::ostringstream other;
    ASSERT_TRUE(sampledata::DumpRecords(file.string(), "0102", other, &error));
    EXPECT_EQ(other.str().find("records\n"), std::string::npos);
    EXPECT_FALSE(sampledata::DumpRecords(file.string(), "xyz", other, &error));
    EXPECT_FALSE(sampledata::DumpRecords((m_files.Dir() / "missing.rec").string(), nullptr, other, &error));
}

TEST_F(RecordsTest, AMissingFileGivesEmptyTables) {
    EXPECT_EQ(Values(0, 0).size(), 0u);
    EXPECT_TRUE(m_records.OpenChampionshipRecords(3, false));
    EXPECT_EQ(m_records.GetChampionshipRecordCount(), 0);
    CRecords nowhere;  // no folder known: the operations that need the file fail
    EXPECT_FALSE(nowhere.LoadAll());
}

TEST_F(RecordsTest, TwoProcessesSavingOneFileNeverLoseASaveOrSeeHalfAFile) {
    // Two games sharing one record folder: each saves the whole table set many times and
    // reads the file back between its saves.
    ASSERT_TRUE(Add(0, 10, "seed"));
    const std::string path = platform::ToWinPath((m_files.Profiles() / "records.rec").string());
    CArchive reference;
    ASSERT_TRUE(reference.Open(path.c_str()));
    const int entries = reference.GetEntryCount();
    reference.Close();
    ASSERT_GT(entries, 1);

    constexpr int kRounds = 60;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failedSaves = 0, partialReads = 0;
            CRecords mine;
            mine.SetFilePath(path);
            for (int i = 0; i < kRounds; ++i) {
                if (!mine.LoadAll() || !mine.SaveAll()) ++failedSaves;
                CArchive read;
                if (!read.Open(path.c_str()) || read.GetEntryCount() != entries) ++partialReads;
                read.Close();
            }
            _exit((failedSaves ? 1 : 0) | (partialReads ? 2 : 0));
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a save failed, 2: a read saw part of a file";
    }
    // Nothing but the record file and its lock file is left: no temporary of either process.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_files.Profiles())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"records.rec", "records.rec.lock"}));
}

TEST_F(RecordsTest, TwoProcessesAddingRecordsToOneTableKeepEveryRecord) {
    // Two games finishing championships at once, 50 each, every one under its own GUID.
    constexpr int kEach = 50;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            CRecords mine;
            mine.SetFilePath(platform::ToWinPath((m_files.Profiles() / "records.rec").string()));
            int failed = 0;
            for (int i = 0; i < kEach; ++i) {
                std::uint8_t guid[16] = {static_cast<std::uint8_t>(p + 1), static_cast<std::uint8_t>(i + 1)};
                if (!mine.AddChampionshipRecord(2, "P", guid, static_cast<std::uint32_t>(i), SChampionshipSummary{}))
                    ++failed;
            }
            // What waited past the bound for the other's lock was kept: saved now, as the game's end does.
            if (CRecords::SavePendingRecords(30000) != 0) ++failed;
            _exit(failed ? 1 : 0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a save failed";
    }
    ASSERT_TRUE(m_records.OpenChampionshipRecords(2, true));
    EXPECT_EQ(m_records.GetChampionshipRecordCount(), 2 * kEach);
}

// Another program (here a second process) holding a file's update lock until Release.
class CLockHolder {
public:
    explicit CLockHolder(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_release) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(m_release[1]);
            platform::CFileUpdateLock lock(path);
            const char held = lock.IsHeld() ? '1' : '0';
            if (write(ready[1], &held, 1) != 1) _exit(2);
            char c;
            while (read(m_release[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(m_release[0]);
        char held = 0;
        m_bHeld = m_pid > 0 && read(ready[0], &held, 1) == 1 && held == '1';
        close(ready[0]);
    }
    ~CLockHolder() { Release(); }
    bool IsHeld() const { return m_bHeld; }
    void Release() {
        if (m_pid <= 0) return;
        close(m_release[1]);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    int m_release[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_bHeld = false;
};

// The save waits a bounded time and keeps the record, which the next save after the lock is
// free writes. With the old unbounded wait the add never returns (the holder lets go only
// after it).
TEST_F(RecordsTest, ALockHeldByAnotherProcessKeepsTheRecordForALaterSave) {
    const std::string path = platform::ToWinPath((m_files.Profiles() / "records.rec").string());
    CLockHolder holder(path);
    ASSERT_TRUE(holder.IsHeld());

    EXPECT_TRUE(Add(0, 42.0f, "kept"));  // returns with the lock still held elsewhere
    std::uint8_t guid[16] = {7};
    EXPECT_TRUE(m_records.AddChampionshipRecord(1, "kept", guid, 9, SChampionshipSummary{}));
    EXPECT_TRUE(Values(1, 0).empty()) << "not in the file yet";
    EXPECT_FALSE(m_records.MarkUploadedTrack(0));  // a mark waits for the next upload
    EXPECT_EQ(CRecords::SavePendingRecords(0), 2);

    holder.Release();
    EXPECT_EQ(CRecords::SavePendingRecords(1000), 0);
    EXPECT_EQ(Values(1, 0), std::vector<float>{42.0f});
    ASSERT_TRUE(m_records.OpenChampionshipRecords(1, true));
    ASSERT_EQ(m_records.GetChampionshipRecordCount(), 1);
    EXPECT_EQ(m_records.GetChampionshipRecord(0).uRating, 9u);

    // Only those who may write the folder may open the lock file: a reader cannot hold it.
    fs::permissions(m_files.Profiles(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    fs::remove(m_files.Profiles() / "records.rec.lock");
    ASSERT_TRUE(Add(0, 41.0f));
    const fs::perms lockPerms = fs::status(m_files.Profiles() / "records.rec.lock").permissions();
    EXPECT_EQ(lockPerms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

// A game that ends while another program still holds the shared file's lock keeps its records
// in the player's own folder; the next save that gets the lock, or the next start, puts them
// into the shared table. Before, they were lost at the game's end.
TEST_F(RecordsTest, RecordsLockedOutAtTheGamesEndReachTheTableLater) {
    static std::string shared, user;
    shared = platform::ToWinPath(m_files.Profiles().string()) + "\\";
    fs::create_directories(m_files.Dir() / "user");
    user = platform::ToWinPath((m_files.Dir() / "user").string()) + "\\";
    SetRecordsFolderSource([](std::string& out) { return out = shared, true; });
    SetProfileFolderSource([](std::string& out) { return out = user, true; });
    CRecords game;  // the shared folder's file, as the game finds it
    const fs::path kept = m_files.Dir() / "user" / "records.kept";
    const struct {
        const char* name;
        bool bAddLater;  // the later save is another record's, else the next start's
    } cases[] = {{"next start", false}, {"next record", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t guid[16] = {static_cast<std::uint8_t>(c.bAddLater + 1)};
        const float time = c.bAddLater ? 30.0f : 20.0f;
        {
            CLockHolder holder(game.GetFilePath());
            ASSERT_TRUE(holder.IsHeld());
            const pid_t ended = fork();  // a game that finishes a race and quits under the lock
            ASSERT_GE(ended, 0);
            if (ended == 0) {
                SNameID track = MakeNameID("TRACK_02");
                CRecords mine;
                const bool added = mine.AddTrackRecord(1, track, 0, "Kept", guid, time, STrackRecord{}) &&
                                   mine.AddChampionshipRecord(1, "Kept", guid, 7, SChampionshipSummary{});
                int lost = -1;
                const int waiting = CRecords::SavePendingRecords(50, &lost);
                _exit(added && waiting == 2 && lost == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(ended, &status, 0), ended);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0) << "both records kept outside memory";
            EXPECT_TRUE(fs::exists(kept));
        }
        if (c.bAddLater) {
            SNameID track = MakeNameID("TRACK_02");
            EXPECT_TRUE(game.AddTrackRecord(1, track, 0, "Later", nullptr, 25.0f, STrackRecord{}));
        } else {
            EXPECT_EQ(CRecords::SavePendingRecords(0), 0);
        }
        EXPECT_FALSE(fs::exists(kept));
        SNameID track = MakeNameID("TRACK_02");
        ASSERT_TRUE(game.OpenTrackRecords(1, track, 0, true));
        std::vector<float> times;
        for (int i = 0; i < game.GetTrackRecordCount(); ++i) times.push_back(game.GetTrackRecord(i).fValue);
        const std::vector<float> expected = c.bAddLater ? std::vector<float>{20.0f, 25.0f, 30.0f} : std::vector<float>{20.0f};
        EXPECT_EQ(times, expected);
        ASSERT_TRUE(game.OpenChampionshipRecords(1, true));
        EXPECT_EQ(game.GetChampionshipRecordCount(), c.bAddLater ? 2 : 1);
    }
    SetRecordsFolderSource(nullptr);
    SetProfileFolderSource(nullptr);
}

}  // namespace
