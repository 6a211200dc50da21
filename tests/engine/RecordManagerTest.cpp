// Record managers: the sorted index and its cached indices, the default record, and a
// database-bound manager loading, adding, saving and deleting records of the "Cars" table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbTestSupport.h"
#include "engine/DBManager.h"

namespace {

// Each member here is reached through a DB_FIELD descriptor in CCarManager, so a member takes part
// in loading and saving only once it is listed there. szName holds three characters and a
// terminator.
struct SCar {
    char szName[4];  // shorter than "Alpha": texts are cut to fit
    int iLaps;
    float fSpeed;
    bool bDeleted;
    SNameID model;
    char szWide[8];
};

// A database-bound manager that carries its own record table and default record. The constructor
// first hands the table to the base and then describes the columns, so a test only has to call
// Init with a table name.
class CCarManager : public CDBRecordManager {
public:
    // m_Default() value-initialises: zeroed, padding included, then the id's own constructor.
    explicit CCarManager(bool withWide = false) : m_Default(), m_Records(sizeof(SCar), &m_Default) {
        // "def" and its terminator fill the four bytes exactly. These values are set after
        // m_Records was constructed, yet a record added later starts with 99 laps, so the table
        // reads the default record when a record is added.
        std::strcpy(m_Default.szName, "def");
        m_Default.iLaps = 99;
        m_Default.model.SetText("MOD_DEFAULT");
        SetRecordTable(&m_Records);
        // Column names are separate from member names: iLaps goes with "Laps" and bDeleted with
        // "DELETED".
        AddFieldDesc(DB_FIELD(SCar, szName, "Name", ftString));
        AddFieldDesc(DB_FIELD(SCar, iLaps, "Laps", ftInteger));
        AddFieldDesc(DB_FIELD(SCar, fSpeed, "Speed", ftFloat));
        AddFieldDesc(DB_FIELD(SCar, bDeleted, "DELETED", ftBoolean));
        AddFieldDesc(DB_FIELD(SCar, model, "Model", ftNameID));
        // With this field declared Init still succeeds, but the error log gets a message about
        // ftWString.
        if (withWide) AddFieldDesc(DB_FIELD(SCar, szWide, "Wide", ftWString));
    }
    int GetObjectSize() override { return sizeof(*this); }
    // The key is local, so an index cached in it is dropped on return and every call looks the id
    // up by its text. The result is null when no entry has that id.
    SCar* Car(const char* id) {
        SNameID key(id);
        return static_cast<SCar*>(GetData(key));
    }

    // Must stay declared before m_Records: members are constructed in declaration order, and the
    // table is given this record's address.
    SCar m_Default;
    CRecordTable m_Records;
};

// A manager without a database. Attach lets a test supply a table of its own and then inspect that
// table directly.
class CPlainManager : public CDefaultManager {
public:
    int GetObjectSize() override { return sizeof(*this); }
    void Attach(CRecordTable* t) { SetRecordTable(t); }
};

TEST(DefaultManager, SortedIndexCachedIndicesAndDeletion) {
    CPlainManager m;
    int def = 7;
    CRecordTable records(sizeof(int), &def);
    m.Attach(&records);
    // Entries take positions in the order they are added: B 0, A 1, C 2, a 3.
    for (const char* id : {"B", "A", "C", "a"}) {
        SNameID key(id);
        ASSERT_TRUE(m.AddRecord(key, true));
    }
    const auto& index = m.GetSortedIndex();
    ASSERT_EQ(index.GetCount(), 4);
    // The index holds entry positions, not ids. Sorted by byte value, A (0x41), B (0x42), C (0x43)
    // and a (0x61) give 1, 0, 2, 3.
    EXPECT_EQ((std::vector<int>{index[0], index[1], index[2], index[3]}), (std::vector<int>{1, 0, 2, 3}))
        << "byte order: A B C a";
    SNameID a("A"), lowerA("a"), c("C");
    EXPECT_EQ(m.FindID(a), 1);
    EXPECT_EQ(m.FindID(lowerA), 3) << "ids that differ in case are different entries";
    EXPECT_EQ(m.FindID(c), 2);
    EXPECT_EQ(records.GetCount(), 4);
    *static_cast<int*>(m.GetData(c)) = 42;

    SNameID defaultID("DEFAULT_UID");
    EXPECT_EQ(m.GetData(defaultID), &def) << "no entry holds it, the default record answers";

    // b carries the text "A", so the entry at position 1 goes. B stays at 0, C moves from 2 to 1
    // and a from 3 to 2.
    SNameID b("A");
    ASSERT_TRUE(m.DeleteRecord(b));
    // Only the id passed in is reset; other SNameID objects keep the index they cached.
    EXPECT_EQ(b.iID, -1);
    EXPECT_EQ(m.GetCount(), 3);
    // "C" still caches 2; after a deletion every lookup is made again.
    EXPECT_EQ(c.iID, 2);
    // GetData takes the id by reference and writes the position it found back into it, which
    // refreshes the stale 2 to 1.
    int* cData = static_cast<int*>(m.GetData(c));
    EXPECT_EQ(c.iID, 1);
    ASSERT_NE(cData, nullptr);
    EXPECT_EQ(*cData, 42) << "the record moved with its entry";
    EXPECT_EQ(m.FindID(lowerA), 2);
    // a was found at position 1 before the deletion, and C sits there now, so a cached position
    // alone must not count as a match.
    EXPECT_FALSE(m.HasID(a));
    EXPECT_STREQ(m.GetItem(99).id.szID, "") << "an index out of range gives the empty entry";
}

// Opens the golden database in the test folder and puts it in the global g_pDataBase, which is
// where a manager's Init finds its database.
class DBManagerTest : public dbtest::BaseFolderTest {
protected:
    void SetUp() override {
        BaseFolderTest::SetUp();
        dbtest::WriteGolden(m_dir.Path());
        ASSERT_TRUE(m_db.OpenDB("Data\\Test.dat", true, false));
        m_saved = g_pDataBase;
        g_pDataBase = &m_db;
    }
    void TearDown() override {
        // Restored before m_db is destroyed, so the global does not keep pointing at it. This also
        // undoes a test that set the global to null.
        g_pDataBase = m_saved;
        BaseFolderTest::TearDown();
    }
    CDataBaseBIN m_db;
    IDataBase* m_saved = nullptr;
};

TEST_F(DBManagerTest, InitLoadsEveryRecordByTheFieldDescriptors) {
    CCarManager m;
    ASSERT_TRUE(m.Init(SNameID("Cars")));
    ASSERT_EQ(m.GetCount(), 3);
    SCar* car1 = m.Car("CAR1");
    ASSERT_NE(car1, nullptr);
    EXPECT_STREQ(car1->szName, "Alp") << "cut to the array, never past it";
    EXPECT_EQ(car1->iLaps, 3);
    EXPECT_FLOAT_EQ(car1->fSpeed, 1.5f);
    EXPECT_FALSE(car1->bDeleted);
    EXPECT_STREQ(car1->model.szID, "") << "a missing text reads as empty";
    // An empty id carries -2, which differs from the -1 that DeleteRecord leaves behind.
    EXPECT_EQ(car1->model.iID, -2);
    SCar* car2 = m.Car("CAR2");
    ASSERT_NE(car2, nullptr);
    EXPECT_TRUE(car2->bDeleted) << "the manager lists what the database lists";
    EXPECT_EQ(m.Car("car1"), nullptr);

    // A table the database lacks gives an empty manager and is not created.
    CCarManager none;
    ASSERT_TRUE(none.Init(SNameID("Boats")));
    EXPECT_EQ(none.GetCount(), 0);
    SNameID boats("Boats");
    SDBTableInfo info;
    EXPECT_FALSE(m_db.GetTableInfo(boats, info));

    // With no database at all Init fails, whereas a missing table above still counts as success.
    g_pDataBase = nullptr;
    CCarManager noDb;
    EXPECT_FALSE(noDb.Init(SNameID("Cars")));
}

TEST_F(DBManagerTest, AddSaveLoadAndDeleteGoThroughTheTable) {
    CCarManager m;
    ASSERT_TRUE(m.Init(SNameID("Cars")));

    SNameID existing("CAR1");
    ASSERT_TRUE(m.AddRecord(existing, false));
    EXPECT_EQ(m.GetCount(), 3) << "a record the table holds adds no entry";
    EXPECT_EQ(existing.iID, 0);

    SNameID fresh("CAR7");
    ASSERT_TRUE(m.AddRecord(fresh, false));
    ASSERT_EQ(m.GetCount(), 4);
    SCar* car = m.Car("CAR7");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->iLaps, 99) << "a new record starts as the default record";
    std::strcpy(car->szName, "Zed");
    car->iLaps = 5;
    car->bDeleted = false;
    car->model.SetText("MOD_CAR7");
    ASSERT_TRUE(m.SaveRecord(fresh));

    // The table got the declared fields it lacked, with their column types.
    SNameID cars("Cars");
    CXArray<SDBFieldInfo> fields;
    m_db.GetFields(cars, fields);
    // Model is declared as ftNameID, but its column must come out as ftString, since the id is
    // stored as text.
    bool model = false;
    for (const auto& f : fields)
        if (std::strcmp(f.name.szID, "Model") == 0) model = f.iType == ftString;
    EXPECT_TRUE(model);

    SCar buffer{};
    // On success LoadRecord returns the buffer it was given, and on failure null, as for the local
    // record below.
    ASSERT_EQ(m.LoadRecord(fresh, &buffer), &buffer);
    EXPECT_STREQ(buffer.szName, "Zed");
    EXPECT_EQ(buffer.iLaps, 5);
    EXPECT_STREQ(buffer.model.szID, "MOD_CAR7");

    // Passing true keeps the record out of the database: it can be added and deleted, but neither
    // saved nor loaded.
    SNameID local("LOCAL");
    ASSERT_TRUE(m.AddRecord(local, true));
    EXPECT_FALSE(m.SaveRecord(local));
    EXPECT_EQ(m.LoadRecord(local, &buffer), nullptr);
    EXPECT_TRUE(m.DeleteRecord(local));

    ASSERT_TRUE(m.DeleteRecord(fresh));
    EXPECT_FALSE(m.HasID(fresh));
    // Soft delete: the record stays in the table with DELETED 1.
    IDBDataSet* ds = m_db.Select(cars, SNameID("CAR7"));
    ASSERT_NE(ds, nullptr);
    SNameID deleted("DELETED");
    EXPECT_EQ(ds->GetInt(deleted), 1);
    m_db.FreeDataSet(ds);
}

TEST_F(DBManagerTest, DefaultTextReadsAsEmptyAndWideTextIsReported) {
    {
        SNameID cars("Cars");
        IDBDataSet* ds = m_db.Select(cars, SNameID("CAR1"));
        ASSERT_NE(ds, nullptr);
        SNameID name("Name");
        // The stored marker reads back as an empty text, not as the "def" of the default record.
        ASSERT_TRUE(ds->SetText(name, "_DEFAULT_"));
        ASSERT_TRUE(m_db.Update(ds, true));
    }
    CCarManager m(true);
    ASSERT_TRUE(m.Init(SNameID("Cars")));
    EXPECT_STREQ(m.Car("CAR1")->szName, "");
    EXPECT_NE(ErrorLog().find("ftWString is not defined"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DBManagerTest, InitLoadsTheRecordsAroundAnUnreadableOne) {
    // The index file is replaced while the database is closed, and the OpenDB below reads the new
    // one. CAR1 takes 38 bytes from 0 and CAR2 has 25, so EMPTY at 63 follows on; CAR2's 5000 is
    // the value out of line.
    ASSERT_TRUE(m_db.CloseDB());
    // The middle record's copy lies past the end of the data file.
    testsupport::WriteFile(m_dir.Path() / "Data/Test.ind", dbtest::Bytes()
                                                               .i32(3)
                                                               .i32(1).name32("CAR1").i32(0).i32(38)
                                                               .i32(1).name32("CAR2").i32(5000).i32(25)
                                                               .i32(1).name32("EMPTY").i32(63).i32(0)
                                                               .s);
    ASSERT_TRUE(m_db.OpenDB("Data\\Test.dat", true, false));
    CCarManager m;
    ASSERT_TRUE(m.Init(SNameID("Cars")));
    // The unreadable record gets no entry, while EMPTY, with a length of 0, still gets one.
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_NE(m.Car("CAR1"), nullptr);
    EXPECT_EQ(m.Car("CAR2"), nullptr);
    EXPECT_NE(m.Car("EMPTY"), nullptr) << "records after the unreadable one are loaded";
}

}  // namespace
