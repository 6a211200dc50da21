// The binary database over the hand-written "Cars" files: listing with and without deleted
// records, typed data sets and their rules, the pool of three, writing back.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "DbTestSupport.h"
#include "engine/DataBaseBIN.h"
#include "platform/CrtRand.h"

namespace {

// Each test gets its own base folder with a fresh copy of the hand-written files, so it may
// delete, damage or rewrite them without touching the next test. The Cars table holds CAR1, the
// soft-deleted CAR2 and EMPTY, which has no values. m_db starts closed; a test calls Open first
// and chooses there whether deleted records are seen.
class BinaryDataBase : public dbtest::BaseFolderTest {
protected:
    void SetUp() override {
        BaseFolderTest::SetUp();
        dbtest::WriteGolden(m_dir.Path());
    }
    bool Open(bool includeDeleted) { return m_db.OpenDB("Data\\Test.dat", includeDeleted, false); }
    // Returns the ids in walking order. FreeDataSet clears the pointer it is given, so Next is
    // passed only the table and cannot depend on the data set just released. Releasing inside the
    // loop keeps a single place of the pool in use, however many records there are.
    std::vector<std::string> Walk() {
        std::vector<std::string> ids;
        for (IDBDataSet* ds = m_db.First(m_cars); ds; ds = m_db.Next(m_cars)) {
            ids.push_back(ds->GetRecordID().szID);
            m_db.FreeDataSet(ds);
        }
        return ids;
    }

    CDataBaseBIN m_db;
    // These ids are not const because a lookup writes the position it found into iID, as the check
    // on m_name.iID shows.
    SNameID m_cars{"Cars"};
    SNameID m_name{"Name"}, m_speed{"Speed"}, m_laps{"Laps"}, m_deleted{"DELETED"};
};

// The same files are opened both ways. Without deleted records CAR2 drops out of the count, the
// walk, Select and the total alike.
TEST_F(BinaryDataBase, IncludeDeletedDecidesWhetherSoftDeletedRecordsAreSeen) {
    ASSERT_TRUE(Open(true));
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_EQ(m_db.GetRecordCount(m_cars), 3);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CAR1", "CAR2", "EMPTY"}));
    IDBDataSet* ds = m_db.Select(m_cars, SNameID("car2"));
    ASSERT_NE(ds, nullptr);
    EXPECT_STREQ(ds->GetRecordID().szID, "CAR2") << "the id as the store holds it";
    EXPECT_EQ(ds->GetInt(m_deleted), 1);
    m_db.FreeDataSet(ds);
    ASSERT_TRUE(m_db.CloseDB());
    EXPECT_FALSE(m_db.IsOpen());

    ASSERT_TRUE(Open(false));
    EXPECT_EQ(m_db.GetRecordCount(m_cars), 2);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CAR1", "EMPTY"}));
    EXPECT_EQ(m_db.Select(m_cars, SNameID("CAR2")), nullptr);
    EXPECT_EQ(m_db.GetTotalRecordCount(), 2);
}

// A getter answers 0 or nullptr for a wrong type or an unknown field. GetText gives nullptr for a
// field without a value too, so a caller cannot tell these cases apart; a setter reports the
// mismatch by returning false.
TEST_F(BinaryDataBase, GettersAnswerOnlyForTheirOwnTypeAndSettersOnlyForTheFieldsType) {
    ASSERT_TRUE(Open(true));
    IDBDataSet* ds = m_db.Select(m_cars, SNameID("CAR1"));
    ASSERT_NE(ds, nullptr);
    EXPECT_STREQ(ds->GetText(m_name), "Alpha");
    EXPECT_FLOAT_EQ(ds->GetFloat(m_speed), 1.5f);
    EXPECT_EQ(ds->GetInt(m_laps), 3);
    EXPECT_EQ(m_name.iID, 1) << "the field id caches its position in the table";
    SNameID speedAsInt("SPEED");
    EXPECT_EQ(ds->GetInt(speedAsInt), 0);
    EXPECT_EQ(ds->GetText(speedAsInt), nullptr);
    SNameID missing("Colour");
    EXPECT_EQ(ds->GetText(missing), nullptr);
    EXPECT_FALSE(ds->SetInt(missing, 1));

    // Update clears the modified flag; a setter of the wrong type leaves it clear.
    EXPECT_TRUE(m_db.Update(ds, false));
    EXPECT_FALSE(ds->SetInt(m_speed, 2));
    EXPECT_FALSE(m_db.Update(ds, false)) << "nothing to write";
    EXPECT_TRUE(ds->SetFloat(m_speed, 2.5f));
    // Passing true also hands the data set back to the pool. Unlike FreeDataSet this leaves the
    // caller's pointer set, which is why ds can still be asked on the next line.
    EXPECT_TRUE(m_db.Update(ds, true));
    EXPECT_FALSE(ds->IsInUse());

    // A new Select shows that Speed reached the store and that Name, which was not set, was
    // carried along.
    IDBDataSet* again = m_db.Select(m_cars, SNameID("CAR1"));
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->GetFloat(m_speed), 2.5f);
    EXPECT_STREQ(again->GetText(m_name), "Alpha");
    m_db.FreeDataSet(again);
    EXPECT_EQ(again, nullptr);
}

// Update builds the record from all fields of the table, not just from changed ones, so a missing
// text is stored as an empty one and a missing number as 0.
TEST_F(BinaryDataBase, UpdatingARecordWithoutValuesWritesEveryStoredField) {
    ASSERT_TRUE(Open(true));
    IDBDataSet* ds = m_db.Select(m_cars, SNameID("EMPTY"));
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->GetText(m_name), nullptr);
    EXPECT_TRUE(m_db.Update(ds, true)) << "a freshly selected record is rewritten";

    DataBase& store = m_db.GetStore();
    ASSERT_TRUE(store.SelectTable("Cars"));
    ASSERT_NE(store.Get("EMPTY"), nullptr);
    // The number of items is the real evidence: the store also answers with an empty text and 0
    // for a field that has no item, so the two value checks at the end would pass on an unwritten
    // record as well.
    int slots = 0, fieldID, size;
    const std::uint8_t* value;
    while (store.GetItem(slots, fieldID, size, value)) ++slots;
    EXPECT_EQ(slots, 4) << "DELETED, Name (empty text), Speed and Laps";
    EXPECT_STREQ(store.GetStringField("Name"), "");
    EXPECT_EQ(store.GetIntegerField("Laps"), 0);
}

// Select, NewRecord and First all draw on one pool. When it is used up they return nullptr, which
// looks the same as a record that was not found.
TEST_F(BinaryDataBase, AtMostThreeDataSetsAtOnce) {
    ASSERT_TRUE(Open(true));
    IDBDataSet* a = m_db.Select(m_cars, SNameID("CAR1"));
    IDBDataSet* b = m_db.Select(m_cars, SNameID("CAR2"));
    IDBDataSet* c = m_db.NewRecord(m_cars, SNameID("CAR4"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(m_db.Select(m_cars, SNameID("EMPTY")), nullptr);
    EXPECT_EQ(m_db.First(m_cars), nullptr);
    EXPECT_FALSE(m_db.SetDataSetCount(5)) << "refused while data sets are in use";
    m_db.FreeDataSet(a);
    m_db.FreeDataSet(b);
    m_db.FreeDataSet(c);
    // The call before set c to nullptr, so this one is given a null pointer and answers false.
    EXPECT_FALSE(m_db.FreeDataSet(c));
    EXPECT_TRUE(m_db.SetDataSetCount(5));
    EXPECT_EQ(m_db.GetDataSetCount(), 5);
}

// Three golden records and CAR4 make 4 in the first database, which counts deleted ones. The
// second leaves out CAR1 and CAR2 and counts 2.
TEST_F(BinaryDataBase, NewRecordsAndSoftDeletesReachTheFiles) {
    ASSERT_TRUE(Open(true));
    IDBDataSet* ds = m_db.NewRecord(m_cars, SNameID("CAR4"));
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(ds->SetText(m_name, "Delta"));
    EXPECT_TRUE(ds->SetInt(m_laps, 12));
    EXPECT_TRUE(m_db.Update(ds, true));
    EXPECT_EQ(m_db.GetRecordCount(m_cars), 4);
    EXPECT_TRUE(m_db.Delete(m_cars, SNameID("CAR1")));
    EXPECT_FALSE(m_db.Delete(m_cars, SNameID("NOPE")));
    ASSERT_TRUE(m_db.CloseDB());

    // A second object shares no memory with m_db, so whatever it finds must have come from the
    // files.
    CDataBaseBIN other;
    ASSERT_TRUE(other.OpenDB("Data\\Test.dat", false, false));
    SNameID cars("CARS");
    EXPECT_EQ(other.GetRecordCount(cars), 2) << "CAR1 and CAR2 deleted, EMPTY and CAR4 left";
    IDBDataSet* d = other.Select(cars, SNameID("CAR4"));
    ASSERT_NE(d, nullptr);
    SNameID name("Name"), laps("Laps");
    EXPECT_STREQ(d->GetText(name), "Delta");
    EXPECT_EQ(d->GetInt(laps), 12);
    other.FreeDataSet(d);
}

// The names are code page 1251 bytes, where the first letter is D2 as a capital and F2 as a small
// one; folding only ASCII letters would miss the match. The database ignores case, while the store
// beneath compares exactly and answers 0 for a name it does not find.
TEST_F(BinaryDataBase, TablesAreFoundIgnoringCaseCyrillicIncluded) {
    ASSERT_TRUE(Open(true));
    SNameID tracks("\xD2\xF0\xE0\xF1\xF1\xFB");  // "Трассы"
    ASSERT_TRUE(m_db.CreateTable(tracks));
    SNameID lower("\xF2\xF0\xE0\xF1\xF1\xFB");  // "трассы"
    SDBTableDesc* d = m_db.FindTable(lower);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name.szID, "\xD2\xF0\xE0\xF1\xF1\xFB");
    // Positions count from 0 and Cars has the first, so the table just created is at 1.
    EXPECT_EQ(lower.iID, 1) << "the position of the description";
    EXPECT_EQ(m_db.GetStore().GetTableID("\xF2\xF0\xE0\xF1\xF1\xFB"), 0) << "the store itself is exact";

    SNameID field("Value");
    EXPECT_TRUE(m_db.CreateField(lower, field, ftString));
    CXArray<SDBFieldInfo> fields;
    ASSERT_TRUE(m_db.GetFields(lower, fields));
    // One field was created but two are listed, because a new table already has DELETED in front.
    ASSERT_EQ(fields.GetCount(), 2);
    EXPECT_STREQ(fields[0].name.szID, "DELETED");
    EXPECT_STREQ(fields[1].name.szID, "Value");
    EXPECT_EQ(fields[1].iType, ftString);

    CXArray<SNameID> tables;
    ASSERT_TRUE(m_db.GetTableList(tables));
    EXPECT_EQ(tables.GetCount(), 2);
    SDBTableInfo info;
    SNameID nope("Nope");
    EXPECT_FALSE(m_db.GetTableInfo(nope, info));
}

// The 205 at the end is 41 times 5, the size of iID, and the prefix comes out in capitals.
TEST_F(BinaryDataBase, MakeRecordIDJoinsPrefixDateAndNumber) {
    ASSERT_TRUE(Open(true));
    DataBaseSRand(1);  // first number 41
    // The first number for seed 7 is noted and the generator seeded again. Had MakeRecordID drawn
    // from CrtRand, the last check would get the second number of the sequence.
    CrtSRand(7);
    const int simulation = CrtRand();
    CrtSRand(7);
    SNameID source("car");
    source.iID = -5;
    SNameID out;
    ASSERT_TRUE(m_db.MakeRecordID(source, out));
    // Month/day/two-digit year of the fake clock's 14 December 2026.
    EXPECT_STREQ(out.szID, "CAR-12/14/26-205");
    EXPECT_EQ(CrtRand(), simulation) << "the store draws from its own generator";
}

}  // namespace

namespace {

// Golden files whose middle record's copy lies past the end of the data file.
void DamageMiddleRecord(const std::filesystem::path& base) {
    // An entry is a table id, a name in 32 bytes, then the offset and length of the copy. CAR2
    // belongs at 38 with 25 bytes; 5000 is far beyond the 63 bytes of data.
    testsupport::WriteFile(base / "Data/Test.ind", dbtest::Bytes()
                                                       .i32(3)
                                                       .i32(1).name32("CAR1").i32(0).i32(38)
                                                       .i32(1).name32("CAR2").i32(5000).i32(25)
                                                       .i32(1).name32("EMPTY").i32(63).i32(0)
                                                       .s);
}

// The open succeeds because the index itself is well formed; a bad offset shows only when the
// record is fetched. The walk has to go on to EMPTY and not take the failure for the end of the
// table.
TEST_F(BinaryDataBase, WalksPassOverAnUnreadableRecordAndAWriteReplacesIt) {
    DamageMiddleRecord(m_dir.Path());
    const std::string data = testsupport::ReadFile(Path("Data/Test.dat"));
    ASSERT_TRUE(Open(true));
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CAR1", "EMPTY"}));
    EXPECT_NE(ErrorLog().find("DataBase::Get error in CAR2"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(Path("Data/Test.dat")), data) << "a failed read leaves the files alone";

    // Writing the record again gives its entry a readable copy.
    IDBDataSet* ds = m_db.NewRecord(m_cars, SNameID("CAR2"));
    ASSERT_NE(ds, nullptr);
    ASSERT_TRUE(ds->SetInt(m_laps, 4));
    ASSERT_TRUE(m_db.Update(ds, true));
    // CAR2 is back between its neighbours, so the write reused its index entry and did not add one
    // at the end.
    EXPECT_EQ(Walk(), (std::vector<std::string>{"CAR1", "CAR2", "EMPTY"}));
    IDBDataSet* again = m_db.Select(m_cars, SNameID("CAR2"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInt(m_laps), 4);
    m_db.FreeDataSet(again);
}

TEST_F(BinaryDataBase, WritesOnAClosedDatabaseAreRefusedAndLeaveTheFiles) {
    ASSERT_TRUE(Open(true));
    ASSERT_TRUE(m_db.CloseDB());
    const std::string tab = testsupport::ReadFile(Path("Data/Test.tab"));
    const std::string ind = testsupport::ReadFile(Path("Data/Test.ind"));
    const std::string dat = testsupport::ReadFile(Path("Data/Test.dat"));
    SNameID boats("Boats"), field("Sails");
    // Store SelectTable belongs here because it creates a table it does not find. AddFloor answers
    // with a number, so it is compared with 0 to give a bool. No call may change anything, so one
    // set of saved contents serves for all.
    const std::pair<const char*, std::function<bool()>> writes[] = {
        {"CreateTable", [&] { return m_db.CreateTable(boats); }},
        {"CreateTable of an existing table", [&] { return m_db.CreateTable(m_cars); }},
        {"CreateField", [&] { return m_db.CreateField(m_cars, field, ftInteger); }},
        {"Delete", [&] { return m_db.Delete(m_cars, SNameID("CAR1")); }},
        {"store SelectTable", [&] { return m_db.GetStore().SelectTable("Boats"); }},
        {"store AddFloor", [&] { return m_db.GetStore().AddFloor("Cars", "Sails", ftInteger) > 0; }},
        {"store Append", [&] { return m_db.GetStore().Append("CAR9"); }},
        {"store Edit", [&] { return m_db.GetStore().Edit("CAR1"); }},
        {"store Post", [&] { return m_db.GetStore().Post(); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.first);
        EXPECT_FALSE(w.second());
        EXPECT_EQ(testsupport::ReadFile(Path("Data/Test.tab")), tab);
        EXPECT_EQ(testsupport::ReadFile(Path("Data/Test.ind")), ind);
        EXPECT_EQ(testsupport::ReadFile(Path("Data/Test.dat")), dat);
    }
    EXPECT_NE(ErrorLog().find("refused: the database is closed"), std::string::npos);
    ASSERT_TRUE(Open(true));
    EXPECT_NE(m_db.FindTable(m_cars), nullptr) << "the table survived";
}

// OpenDB is stricter than the store beneath it, which takes missing files for an empty store and
// creates the data file.
TEST_F(BinaryDataBase, AMissingDatabaseIsAnErrorWithItsPathAndNothingIsCreated) {
    for (const char* missing : {"Data/Test.dat", "Data/Test.tab", "Data/Test.ind"}) {
        SCOPED_TRACE(missing);
        // The pass before removed one file, so the whole set is written again and just one is
        // missing each time.
        dbtest::WriteGolden(m_dir.Path());
        std::filesystem::remove(Path(missing));
        CDataBaseBIN db;
        EXPECT_FALSE(db.OpenDB("Data\\Test.dat", true, false));
        EXPECT_FALSE(std::filesystem::exists(Path(missing))) << "opening for use creates nothing";
        EXPECT_NE(ErrorLog().find(std::filesystem::path(missing).filename().string()), std::string::npos);
    }
    // Empty files open (as a store made by create), with an error line naming them.
    for (const char* f : {"Data/Test.dat", "Data/Test.tab", "Data/Test.ind"}) testsupport::WriteFile(Path(f), "");
    CDataBaseBIN db;
    EXPECT_TRUE(db.OpenDB("Data\\Test.dat", true, false));
    EXPECT_NE(ErrorLog().find("holds no tables"), std::string::npos);
}

}  // namespace
