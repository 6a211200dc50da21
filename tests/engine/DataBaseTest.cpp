// The record database's files: hand-written golden files read and written byte for byte,
// the lock file, damaged files, and the index archive copy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "DbTestSupport.h"
#include "engine/DataBase.h"
#include "platform/CrtRand.h"

using dbtest::Bytes;
using dbtest::GoldenData;
using dbtest::GoldenInd;
using dbtest::GoldenTab;
namespace fs = std::filesystem;

namespace {

// Drives DataBase directly on files in a base folder of its own. Tests write the golden files
// themselves, not through SetUp, because some start from an empty folder or from files of their
// own. The order of work is OpenDatabase, SelectTable, then Get to read, or Append or Edit
// followed by SetField and Post to write.
class DataBaseFiles : public dbtest::BaseFolderTest {
protected:
    // Inside the class this name hides the dbtest function of the same name, so the call has to be
    // qualified.
    void WriteGolden() { dbtest::WriteGolden(m_dir.Path()); }
    std::string Read(const char* rel) { return testsupport::ReadFile(Path(rel)); }
};

// The lock file is empty and new: it names no process and is not old enough to be broken, so the
// store can only wait for it. The test then reads all three records and writes a fourth.
TEST_F(DataBaseFiles, ReadsHandWrittenFilesWithTypedFieldsAndWaitsOutAStaleLock) {
    WriteGolden();
    testsupport::WriteFile(Path("Data/Test.ind.lock"), "");
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
    // 100 tests of the lock, 100 ms apart, then the index is read regardless.
    EXPECT_DOUBLE_EQ(ClockSeconds(), 10.0);

    ASSERT_TRUE(db.SelectTable("Cars"));
    // Get loads a record, and the typed getters after it read from the one loaded last.
    ASSERT_NE(db.Get("car1"), nullptr);  // record ids ignore case
    EXPECT_STREQ(db.GetStringField("NAME"), "Alpha");
    EXPECT_FLOAT_EQ(db.GetFloatField("Speed"), 1.5f);
    EXPECT_EQ(db.GetIntegerField("Laps"), 3);
    EXPECT_EQ(db.GetIntegerField("DELETED"), 0);  // no item: 0

    ASSERT_NE(db.Get("CAR2"), nullptr);  // soft-deleted records stay in the store
    EXPECT_EQ(db.GetIntegerField("DELETED"), 1);
    EXPECT_STREQ(db.GetStringField("Name"), "Beta");
    // A loaded record without the item gives an empty text; the _DEFAULT_ further down appears
    // only when no record is loaded.
    EXPECT_STREQ(db.GetStringField("Speed"), "");

    ASSERT_NE(db.Get("EMPTY"), nullptr);  // present, no values
    EXPECT_EQ(db.GetIntegerField("Laps"), 0);

    EXPECT_EQ(db.Get("NOPE"), nullptr);
    EXPECT_STREQ(db.GetStringField("Name"), "_DEFAULT_");  // nothing loaded
    EXPECT_EQ(db.GetTableID("cars"), 0) << "table names are exact";

    // Writing with the stale lock still there: wait it out, write, and take the lock away.
    ASSERT_TRUE(db.SelectTable("Cars"));
    ASSERT_TRUE(db.Append("CAR3"));
    ASSERT_TRUE(db.SetField("Laps", 7));
    ASSERT_TRUE(db.Post());
    EXPECT_FALSE(fs::exists(Path("Data/Test.ind.lock")));
    ASSERT_TRUE(db.CloseDatabase());

    DataBase again;
    ASSERT_TRUE(again.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(again.SelectTable("Cars"));
    ASSERT_NE(again.Get("CAR3"), nullptr);
    EXPECT_EQ(again.GetIntegerField("Laps"), 7);
}

// The order of the calls matters. DELETED comes first in a new table, and Name, Speed and Laps
// follow in the order CAR1 sets them; setting them in another order would give the fields other
// ids and other bytes.
TEST_F(DataBaseFiles, WritesTheSameBytesAsTheHandWrittenFiles) {
    DataBase db;
    fs::create_directories(Path("Data"));
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(db.SelectTable("Cars"));
    ASSERT_TRUE(db.Append("CAR1"));
    ASSERT_TRUE(db.SetField("Name", "Alpha"));
    // The type of the argument chooses the type of the field, so the f suffix is needed: 1.5 alone
    // would be a double.
    ASSERT_TRUE(db.SetField("Speed", 1.5f));
    ASSERT_TRUE(db.SetField("Laps", 3));
    ASSERT_TRUE(db.Post());
    ASSERT_TRUE(db.Append("CAR2"));
    ASSERT_TRUE(db.SetField("DELETED", 1));
    ASSERT_TRUE(db.SetField("Name", "Beta"));
    ASSERT_TRUE(db.Post());
    // With no field set, the record gets an index entry of length 0 at offset 63 and adds nothing
    // to the data file.
    ASSERT_TRUE(db.Append("EMPTY"));
    ASSERT_TRUE(db.Post());
    ASSERT_TRUE(db.CloseDatabase());

    // An item is a header of 8 bytes, field id and size, and then the value. CAR1 takes 14 bytes
    // for Alpha with its closing zero and 12 for each of the two numbers, 38 in all. CAR2 takes 12
    // for DELETED and 13 for Beta, 25 in all, which makes 63 bytes of data.
    EXPECT_EQ(Read("Data/Test.tab"), GoldenTab());
    EXPECT_EQ(Read("Data/Test.ind"), GoldenInd());
    EXPECT_EQ(Read("Data/Test.dat"), GoldenData());
    EXPECT_FALSE(fs::exists(Path("Data/Test.ind.lock")));
}

// For the store itself missing files are no error: it starts empty and makes the data file at
// once. The folder, however, must already be there.
TEST_F(DataBaseFiles, MissingFilesGiveAnEmptyStoreAndAnEmptyDataFile) {
    fs::create_directories(Path("Data"));
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\New.dat", false, false));
    EXPECT_TRUE(fs::exists(Path("Data/New.dat")));
    EXPECT_EQ(fs::file_size(Path("Data/New.dat")), 0u);
    EXPECT_TRUE(db.GetTables().empty());
    EXPECT_TRUE(db.GetIndex().empty());
    // A store in a folder that does not exist cannot be opened.
    DataBase none;
    EXPECT_FALSE(none.OpenDatabase("Nowhere\\X.dat", false, false));
}

TEST_F(DataBaseFiles, RewritingARecordAppendsACopyAndMovesTheIndex) {
    WriteGolden();
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(db.SelectTable("Cars"));
    ASSERT_TRUE(db.Append("CAR1"));  // existing: edited, its items kept
    ASSERT_TRUE(db.SetField("Laps", 9));
    ASSERT_TRUE(db.Post());
    ASSERT_TRUE(db.CloseDatabase());

    std::string data = Read("Data/Test.dat");
    // Laps is still 4 bytes long, so the new copy is as long as the old one and the file grows
    // from 63 to 101 bytes.
    ASSERT_EQ(data.size(), 63u + 38u);
    EXPECT_EQ(data.substr(0, 63), GoldenData()) << "older copies are never rewritten";
    std::string ind = Read("Data/Test.ind");
    // Skips the count (4 bytes), then the table id (4) and name (32) of the first entry, to reach
    // its offset and length. CAR1 now points to 63, the former end of the data.
    EXPECT_EQ(ind.substr(4 + 36, 8), Bytes().i32(63).i32(38).s);

    DataBase again;
    ASSERT_TRUE(again.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(again.SelectTable("Cars"));
    ASSERT_NE(again.Get("CAR1"), nullptr);
    EXPECT_EQ(again.GetIntegerField("Laps"), 9);
    EXPECT_STREQ(again.GetStringField("Name"), "Alpha");
}

// The sizes are taken after the close, so they also show that closing an empty store does not
// write counts of zero into the files.
TEST_F(DataBaseFiles, CreateEmptiesAllThreeFiles) {
    WriteGolden();
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", true, false));
    EXPECT_TRUE(db.GetTables().empty());
    ASSERT_TRUE(db.CloseDatabase());
    for (const char* f : {"Data/Test.tab", "Data/Test.ind", "Data/Test.dat"}) EXPECT_EQ(fs::file_size(Path(f)), 0u) << f;
    DataBase again;
    EXPECT_TRUE(again.OpenDatabase("Data\\Test.dat", false, false)) << "empty files are an empty store";
}

TEST_F(DataBaseFiles, TooLongNamesAreRefusedWithTheStoresOwnMessages) {
    WriteGolden();
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
    // A name has 32 bytes in the files, so 32 characters would leave no room for the terminating
    // zero.
    std::string name32(32, 'X');
    EXPECT_FALSE(db.SelectTable(name32.c_str()));
    ASSERT_TRUE(db.SelectTable("Cars"));
    EXPECT_EQ(db.GetFloorID(name32.c_str(), 1), -1);
    EXPECT_EQ(db.GetRecordID(name32.c_str()), -1);
    EXPECT_FALSE(db.Append(name32.c_str()));
    size_t tables = db.GetTables().size(), entries = db.GetIndex().size();
    EXPECT_EQ(db.GetTables().size(), tables);
    EXPECT_EQ(db.GetIndex().size(), entries);

    // The messages are code page 1251 bytes ("Большая длина ...").
    const std::string big = "\xC1\xEE\xEB\xFC\xF8\xE0\xFF \xE4\xEB\xE8\xED\xE0";
    // The messages are compared up to their line end; the 32 that closes two of them is the length
    // of the name offered.
    std::string log = ErrorLog();
    EXPECT_NE(log.find("ERROR: " + big + " \xE8\xEC\xE5\xED\xE8 \xF2\xE0\xE1\xEB\xE8\xF6\xFB\n"), std::string::npos);
    EXPECT_NE(log.find("DataBase::GetFloorID : " + big + " ID='" + name32 + "'\n"), std::string::npos);
    EXPECT_NE(log.find("DataBase::GetRecordID : " + big + " ID '" + name32 + "' = 32\n"), std::string::npos);
    EXPECT_NE(log.find("DataBase::Append : Incorrect length ID '" + name32 + "' = 32!!!\n"), std::string::npos);
}

// Damaged table and index files are refused when the store opens.
TEST_F(DataBaseFiles, DamagedTableOrIndexFileFailsTheOpenWithALogLine) {
    // The bytes of the table and index files for one case. The data file is golden in all of them,
    // so a refusal can only come from the other two.
    struct Case {
        const char* what;
        std::string tab, ind;
    };
    std::string tab = GoldenTab(), ind = GoldenInd();
    // Each row spoils one file and keeps the other golden. Counts have to fit the bytes present:
    // the table file starts with two of them, more than 5 bytes can hold, and the index claiming
    // 1000000 entries ends right after its count. Ids start at 1, and 0 is what GetTableID answers
    // for a name not found, so a table or field with id 0 is refused.
    const Case cases[] = {
        {"truncated table file", tab.substr(0, tab.size() - 1), ind},
        {"table file of 5 bytes", tab.substr(0, 5), ind},
        {"negative table count", Bytes().i32(-1).i32(0).s, ind},
        {"huge field count", Bytes().i32(0).i32(0x7FFFFFFF).s, ind},
        {"table id 0", Bytes().i32(1).i32(0).i32(0).name32("Cars").i32(0).s, ind},
        {"field id 0", Bytes().i32(1).i32(1).i32(1).name32("Cars").i32(1).i32(1).i32(0).name32("X").i32(1).s, ind},
        {"truncated index", tab, ind.substr(0, ind.size() - 3)},
        {"index count beyond the file", tab, Bytes().i32(1000000).s},
        {"negative index count", tab, Bytes().i32(-5).s},
        {"index of 2 bytes", tab, "\x01\x00"},
    };
    // The log file is deleted before each open, so the line found afterwards belongs to this case
    // and is not left from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Log.ForgetLastMessage();
        fs::remove(Path("error.log"));
        testsupport::WriteFile(Path("Data/Test.tab"), c.tab);
        testsupport::WriteFile(Path("Data/Test.ind"), c.ind);
        testsupport::WriteFile(Path("Data/Test.dat"), GoldenData());
        DataBase db;
        EXPECT_FALSE(db.OpenDatabase("Data\\Test.dat", false, false));
        EXPECT_NE(ErrorLog().find("damaged file"), std::string::npos);
    }
}

// A record that cannot be read is reported and the files stay as they were.
TEST_F(DataBaseFiles, UnreadableRecordIsReportedAndTheFilesAreLeftAlone) {
    // Here the table file stays golden; a case changes where the index points or what the data
    // file holds.
    struct Case {
        const char* what;
        std::string ind, data;
    };
    std::string data = GoldenData();
    // CAR1 really takes bytes 0 to 37. Data cut to 30 bytes leaves it incomplete. With a length of
    // 10 the first header uses 8, and only 2 bytes are left for a value of 6. With a length of 42
    // the items use 38, and the last 4 are half a header. A size of -1 has to be caught before it
    // is used as a length.
    const Case cases[] = {
        {"copy past the end of the data file", GoldenInd(), data.substr(0, 30)},
        {"negative offset", Bytes().i32(1).i32(1).name32("CAR1").i32(-4).i32(38).s, data},
        {"item size past the record", Bytes().i32(1).i32(1).name32("CAR1").i32(0).i32(10).s, data},
        {"half an item header", Bytes().i32(1).i32(1).name32("CAR1").i32(0).i32(42).s, data + "\x02\x00\x00\x00"},
        {"negative item size", Bytes().i32(1).i32(1).name32("CAR1").i32(0).i32(8).s, Bytes().i32(2).i32(-1).s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Log.ForgetLastMessage();
        testsupport::WriteFile(Path("Data/Test.tab"), GoldenTab());
        testsupport::WriteFile(Path("Data/Test.ind"), c.ind);
        testsupport::WriteFile(Path("Data/Test.dat"), c.data);
        DataBase db;
        // Opening does not check the copies the index points to, so these stores open and the
        // damage shows first in Get.
        ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
        ASSERT_TRUE(db.SelectTable("Cars"));
        EXPECT_EQ(db.Get("CAR1"), nullptr);
        EXPECT_NE(ErrorLog().find("DataBase::Get error in CAR1"), std::string::npos);
        // Edit keeps the items a record already has, so it must refuse when they cannot be read;
        // otherwise the next Post would replace them with the new values alone.
        EXPECT_FALSE(db.Edit("CAR1"));
        ASSERT_TRUE(db.CloseDatabase());
        // Compared after the close, because closing must not rewrite the files either.
        EXPECT_EQ(Read("Data/Test.ind"), c.ind);
        EXPECT_EQ(Read("Data/Test.dat"), c.data);
    }
}

TEST_F(DataBaseFiles, FailedIndexWriteKeepsTheOldIndexAndRemovesTheLock) {
    // Names that leave no room for a temporary file's longer name make every write fail,
    // while the files themselves and the lock file can still be made.
    const std::string stem(242, 'T');
    // File names are commonly limited to 255 bytes. The lock's name has 242 + 9 = 251 and still
    // fits, which leaves only 4 bytes for anything longer.
    const std::string ind = "Data/" + stem + ".ind";
    testsupport::WriteFile(Path("Data/" + stem + ".tab"), GoldenTab());
    testsupport::WriteFile(Path(ind), GoldenInd());
    testsupport::WriteFile(Path("Data/" + stem + ".dat"), GoldenData());
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase(("Data\\" + stem + ".dat").c_str(), false, false));
    ASSERT_TRUE(db.SelectTable("Cars"));
    ASSERT_TRUE(db.Append("CAR9"));
    ASSERT_TRUE(db.SetField("Laps", 1));
    EXPECT_FALSE(db.Post());
    // The new index goes to a temporary file first, so a write that fails there leaves the old one
    // whole.
    EXPECT_EQ(Read(ind.c_str()), GoldenInd());
    // A lock left behind by a failed write could make later opens wait for it, so it has to go in
    // this case too.
    EXPECT_FALSE(fs::exists(Path(ind + ".lock")));
    EXPECT_NE(ErrorLog().find("DataBase::WriteIndexFile can`t write"), std::string::npos);
    // The entry for CAR9 is taken back. If it stayed, the next successful Post would list a record
    // whose own Post had failed.
    EXPECT_EQ(db.GetRecordID("CAR9"), -1) << "the index in memory is the one on disk";
}

// Edits and appends read the index again first; one that cannot be read must not leave an
// empty index in memory, which the next write would put over every record on disk.
TEST_F(DataBaseFiles, UnreadableIndexOnRereadRefusesTheWriteAndKeepsTheRecords) {
    WriteGolden();
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(db.SelectTable("Cars"));
    // The count promises 1000 entries and none follow.
    const std::string damaged = Bytes().i32(1000).s;
    testsupport::WriteFile(Path("Data/Test.ind"), damaged);
    g_Log.ForgetLastMessage();
    // The table was selected before the damage, so the refusals come from reading the index again.
    // Post has nothing to write, since neither call before it left a record open for editing.
    EXPECT_FALSE(db.Append("CAR9"));
    EXPECT_FALSE(db.Edit("CAR1"));
    EXPECT_FALSE(db.Post());
    EXPECT_NE(ErrorLog().find("damaged file"), std::string::npos);
    EXPECT_EQ(Read("Data/Test.ind"), damaged) << "nothing written over it";
    EXPECT_EQ(Read("Data/Test.dat"), GoldenData());

    // Once the index reads again, writing goes on with every record still listed.
    testsupport::WriteFile(Path("Data/Test.ind"), GoldenInd());
    // The same object recovers without being reopened, because Append reads the index from disk
    // again.
    ASSERT_TRUE(db.Append("CAR9"));
    ASSERT_TRUE(db.SetField("Laps", 9));
    ASSERT_TRUE(db.Post());
    ASSERT_TRUE(db.CloseDatabase());
    DataBase again;
    ASSERT_TRUE(again.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(again.SelectTable("Cars"));
    for (const char* id : {"CAR1", "CAR2", "EMPTY", "CAR9"}) EXPECT_NE(again.Get(id), nullptr) << id;
}

TEST_F(DataBaseFiles, IndexCopiesGoIntoTheArchiveFolderOnlyWhenItExists) {
    WriteGolden();
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(db.SelectTable("Cars"));
    // A fixed seed makes whatever is drawn from CrtRand during the two loops the same in every
    // run.
    CrtSRand(1);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(db.Append("CAR1"));
        ASSERT_TRUE(db.SetField("Laps", i));
        ASSERT_TRUE(db.Post());
    }
    // The store does not create the archive folder itself; making it by hand is what turns the
    // copies on.
    EXPECT_FALSE(fs::exists(Path("Data/Test.ind.ARCHIVE")));

    fs::create_directories(Path("Data/Test.ind.ARCHIVE"));
    // The copy is named after the local time with two digits for each part, so 7:05:03 gives
    // 07_05_03.
    m_clock.local.wHour = 7;
    m_clock.local.wMinute = 5;
    m_clock.local.wSecond = 3;
    // No field is set here. Append on an existing record followed by Post still writes another
    // copy and moves its index entry.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(db.Append("CAR1"));
        ASSERT_TRUE(db.Post());
    }
    // A copy of an earlier index (same size: no record was added), the index itself current.
    fs::path copy = Path("Data/Test.ind.ARCHIVE/07_05_03");
    ASSERT_TRUE(fs::exists(copy));
    // Both indexes have 4 + 3 * 44 = 136 bytes; they differ in where CAR1 points, as each rewrite
    // goes to the end of the data.
    EXPECT_EQ(fs::file_size(copy), GoldenInd().size());
    EXPECT_NE(testsupport::ReadFile(copy), Read("Data/Test.ind"));
    EXPECT_TRUE(fs::exists(Path("Data/Test.ind")));
}

// The third argument of OpenDatabase defers the writing: Post keeps the index in memory and
// CloseDatabase puts it on disk. A store that is not closed would therefore leave its new records
// unlisted.
TEST_F(DataBaseFiles, DeferredWritingKeepsTableAndIndexUntilClose) {
    fs::create_directories(Path("Data"));
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Txt.dat", false, true));
    ASSERT_TRUE(db.SelectTable("Texts"));
    for (const char* id : {"A", "B", "C"}) {
        ASSERT_TRUE(db.Append(id));
        ASSERT_TRUE(db.SetField("Text", id));
        ASSERT_TRUE(db.Post());
    }
    EXPECT_FALSE(fs::exists(Path("Data/Txt.ind")));
    ASSERT_TRUE(db.CloseDatabase());
    DataBase again;
    ASSERT_TRUE(again.OpenDatabase("Data\\Txt.dat", false, false));
    ASSERT_TRUE(again.SelectTable("Texts"));
    ASSERT_NE(again.Get("B"), nullptr);
    EXPECT_STREQ(again.GetStringField("Text"), "B");
}

}  // namespace

namespace {

// CAR1 starts with Alpha, 1.5 and 3. The second Edit must go on with the pending items: loading
// the record afresh would bring Laps back to 3, and starting empty would lose Name. After one Post
// the record holds Alpha, 2.5 and 8.
TEST_F(DataBaseFiles, EditingTheRecordBeingEditedKeepsItsValuesInDeferredMode) {
    WriteGolden();
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, true));
    ASSERT_TRUE(db.SelectTable("Cars"));
    ASSERT_TRUE(db.Edit("CAR1"));
    ASSERT_TRUE(db.SetField("Laps", 8));
    ASSERT_TRUE(db.Edit("CAR1"));  // the same record again, its items already being edited
    ASSERT_TRUE(db.SetField("Speed", 2.5f));
    ASSERT_TRUE(db.Post());
    ASSERT_TRUE(db.CloseDatabase());

    DataBase again;
    ASSERT_TRUE(again.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(again.SelectTable("Cars"));
    ASSERT_NE(again.Get("CAR1"), nullptr);
    EXPECT_STREQ(again.GetStringField("Name"), "Alpha");
    EXPECT_EQ(again.GetIntegerField("Laps"), 8);
    EXPECT_FLOAT_EQ(again.GetFloatField("Speed"), 2.5f);
}

TEST_F(DataBaseFiles, ALockWhoseWriterIsGoneIsBrokenAtOnceAndAWaitIsLogged) {
    WriteGolden();
    const fs::path lock = Path("Data/Test.ind.lock");
    // Gives a process id that no longer belongs to a process. The child leaves through _exit,
    // which skips the exit handlers and buffers it shares with the test, and waitpid has to
    // collect it, since an uncollected child still counts as existing.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);

    // The text is what the lock file contains, ageSeconds how far its time is set back, and
    // waitSeconds how long the open may take on the test's clock.
    struct Case {
        const char* what;
        std::string text;
        int ageSeconds;
        double waitSeconds;
        const char* logged;
    };
    // The second row differs from the empty lock of the first test only in its age: a new one is
    // waited for, one an hour old is broken at once. The third names the test's own process, which
    // is surely alive, so the full 100 waits of 0.1 seconds pass.
    const Case cases[] = {
        {"writer's process gone", std::to_string(gone) + "\n", 0, 0.0, "broke the stale lock"},
        {"no process id, an hour old", "", 3600, 0.0, "broke the stale lock"},
        {"a living writer", std::to_string(getpid()) + "\n", 0, 10.0, "waiting for the lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Path("error.log"));
        g_Log.ForgetLastMessage();
        testsupport::WriteFile(lock, c.text);
        if (c.ageSeconds) fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::seconds(c.ageSeconds));
        // Taken anew for each case and compared as a difference, because the clock runs on from
        // one case to the next.
        const double start = ClockSeconds();
        DataBase db;
        ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
        EXPECT_DOUBLE_EQ(ClockSeconds() - start, c.waitSeconds);
        EXPECT_NE(ErrorLog().find(c.logged), std::string::npos);
        ASSERT_TRUE(db.SelectTable("Cars"));
        // Even with a living writer the index is read once the wait has run out.
        EXPECT_NE(db.Get("CAR1"), nullptr);
        // A wait that runs out leaves the lock in place, and the write after the loop should not
        // have to wait for it.
        fs::remove(lock);
    }
    // A lock written by this store names its process.
    DataBase db;
    ASSERT_TRUE(db.OpenDatabase("Data\\Test.dat", false, false));
    ASSERT_TRUE(db.SelectTable("Cars"));
    ASSERT_TRUE(db.Append("CAR5"));
    ASSERT_TRUE(db.Post());
    EXPECT_FALSE(fs::exists(lock));
}

}  // namespace
