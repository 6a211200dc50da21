// Object managers: the placement block in every version (and damaged ones), creating objects
// with and without an owner, record lookups, the categories, RandomScale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "ObjectsFixture.h"
#include "engine/Random.h"
#include "objects/NetStream.h"
#include "objects/ObjectCategories.h"

namespace {

using objtest::WorldFixture;

// Block::Read() writes this value right behind the bytes under test. Reading it back afterwards
// proves that the reader stopped exactly at the block's end, neither short of it nor past it.
constexpr std::int32_t kMarker = 0x4B52414D;

// x grows before it is passed on, so the first entry stands at x = 20 and the second at 30. The
// tests below that expect 30.0f for the second entry rely on this step.
std::vector<SObjectPlacement> Entries(std::initializer_list<std::pair<const char*, const char*>> namesAndRecords) {
    std::vector<SObjectPlacement> out;
    float x = 10.0f;
    for (const auto& [name, record] : namesAndRecords) out.push_back(MakeObjectPlacement(name, record, x += 10.0f, 20.0f, 3.0f));
    return out;
}

// One category block as hand-written bytes.
struct Block {
    CMemoryStream s;
    Block() { s.Reset(64); }
    Block& I(std::int32_t v) { s.WriteValue(v); return *this; }
    // Goes through the real block writer, so the header always agrees with the entries. Cases with
    // a wrong header use I() and Raw() instead.
    Block& Entries(int version, const std::vector<SObjectPlacement>& e, int stride = kOldPlacementSize) {
        WriteObjectBlock(s, version, e, stride);
        return *this;
    }
    // Writes the placements without a header, which lets a case state a length or count that
    // contradicts them.
    Block& Raw(const std::vector<SObjectPlacement>& e) {
        for (const SObjectPlacement& p : e) WriteObjectPlacement(s, p);
        return *this;
    }
    // Call it once, after the last write: it appends the marker at the current position and turns
    // the stream round for reading.
    CMemoryStream& Read() {
        s.WriteValue(kMarker);
        s.RewindForRead();
        return s;
    }
};

TEST(ObjectBlock, EveryVersionAndDamagedBlocks) {
    testsupport::TempDir dir("objblock");
    // The log goes to the temporary folder because the last check of this test reads error.log
    // from there.
    g_Log.SetFolder(dir.Str().c_str());
    const auto two = Entries({{"A", "REC_A"}, {"B", "REC_B"}});
    struct Case {
        const char* what;
        int version;
        std::function<void(Block&)> write;
        // The expected return value of ReadObjectBlock. It is also true for version 16, where
        // nothing is read at all.
        bool ok;
        int entries;
        bool markerFollows;  // the stream stands at the block's stated end
    };
    // A placement written by Raw() takes 136 bytes, so two take 272. The short stride is 200 / 2 =
    // 100; there the position is set back to 8 + 200, so that the marker overwrites the surplus
    // and lies at the stated end. The length of 280 is 272 plus the two zeros written behind the
    // entries, so the marker again lies where the header says. A header cut short holds one
    // number, and the marker is then taken for part of it.
    const Case cases[] = {
        {"v15 140-byte records", 15, [&](Block& b) { b.Entries(15, two, 140); }, true, 2, true},
        {"v15 128-byte records", 15, [&](Block& b) { b.Entries(15, two, 128); }, true, 2, true},
        {"v15 count 0 divides nothing", 15, [](Block& b) { b.I(0).I(0); }, true, 0, true},
        {"v15 stride below 128", 15, [&](Block& b) { b.I(200).I(2).Raw(two).s.SetPosition(8 + 200); }, false, 0, true},
        {"v15 length past the data", 15, [](Block& b) { b.I(5000).I(2); }, false, 0, false},
        {"v17 with entries repeats the count", 17, [&](Block& b) { b.Entries(17, two); }, true, 2, true},
        {"v17 empty is its header alone", 17, [](Block& b) { b.Entries(17, {}); }, true, 0, true},
        {"v17 count unlike its repeat", 17, [&](Block& b) { b.I(0).I(272).I(2).I(3).Raw(two); }, false, 0, true},
        {"v18 no repeat", 18, [&](Block& b) { b.Entries(18, two); }, true, 2, true},
        {"v19 reads as v18", 19, [&](Block& b) { b.Entries(18, two); }, true, 2, true},
        {"v18 length unlike the entries", 18, [&](Block& b) { b.I(0).I(280).I(2).Raw(two).I(0).I(0); }, false, 0, true},
        {"v18 negative count", 18, [](Block& b) { b.I(0).I(0).I(-1); }, false, 0, false},
        {"v18 count past the data", 18, [](Block& b) { b.I(0).I(136 * 1000).I(1000); }, false, 0, false},
        {"v18 header cut short", 18, [](Block& b) { b.I(0); }, false, 0, false},
        {"v16 reads nothing", 16, [](Block&) {}, true, 0, true},
    };
    for (const Case& c : cases) {
        Block b;
        c.write(b);
        CMemoryStream& s = b.Read();
        std::vector<SObjectPlacement> got;
        EXPECT_EQ(ReadObjectBlock(s, c.version, got, "Lamps"), c.ok) << c.what;
        // Stops the test on a wrong count, since got[1] is read below. A refused block must leave
        // the list empty.
        ASSERT_EQ(static_cast<int>(got.size()), c.entries) << c.what;
        for (const SObjectPlacement& p : got) {
            // -2 is the index of an id not looked up yet. Reading a block therefore leaves both
            // ids to be resolved later by a manager.
            EXPECT_EQ(p.name.iID, -2);
            EXPECT_EQ(p.recordId.iID, -2);
        }
        // The second entry is the telling one: a wrong stride would still read the first
        // correctly.
        if (c.entries == 2) {
            EXPECT_STREQ(got[1].name.szID, "B") << c.what;
            EXPECT_STREQ(got[1].recordId.szID, "REC_B") << c.what;
            EXPECT_EQ(got[1].X(), 30.0f) << c.what;
        }
        std::int32_t marker = 0;
        if (c.markerFollows) {
            EXPECT_TRUE(s.ReadChecked(marker) && marker == kMarker) << c.what;
        } else {
            // Without a believable end the reader has nowhere to resume, so it uses up the rest,
            // marker included.
            EXPECT_EQ(s.GetRemaining(), 0) << c.what << ": a damaged header ends the data";
        }
    }
    // A refused block names its category.
    EXPECT_NE(testsupport::ReadFile(dir.Path() / "error.log").find("the block of 'Lamps' is damaged"), std::string::npos);
}

TEST(ObjectBlock, OldRecordsKeepTextsInTheirOrder) {
    // Version 15 stores the record id before the name; both texts are cut at 31 characters.
    SObjectPlacement p = MakeObjectPlacement("NAME", "RECORD", 1, 2, 3);
    Block b;
    // Length 128 over count 1 gives a stride of 128: the 64-byte matrix and two texts of 32 bytes.
    b.I(128).I(1);
    b.s.Write(p.matrix, 64);
    char record[32], name[32];
    std::memset(record, 'R', 32);  // no terminator
    // Five bytes include the terminator. The rest of the array stays unset, so the name must end
    // at the terminator.
    std::memcpy(name, "NAME\0", 5);
    b.s.Write(record, 32);
    b.s.Write(name, 32);
    std::vector<SObjectPlacement> got;
    ASSERT_TRUE(ReadObjectBlock(b.Read(), 15, got, "Stones"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0].recordId.szID), std::string(31, 'R'));
    EXPECT_STREQ(got[0].name.szID, "NAME");
    EXPECT_EQ(got[0].Z(), 3.0f);
}

class ObjectManagerTest : public WorldFixture {
protected:
    // ROCK and PEBBLE are the only records added, which is what makes NO_SUCH and NOPE unknown ids
    // in the tests.
    CObjectManager* Stones() {
        SNameID name("Stones");
        CObjectManager* m = managers->AddManager(&name, "Stones", 0, 0);
        for (const char* id : {"ROCK", "PEBBLE"}) {
            SNameID r(id);
            m->AddRecord(r, true);
        }
        return m;
    }
};

TEST_F(ObjectManagerTest, LoadObjectsCreatesEachKnownEntryAndLogsTheRest) {
    CObjectManager* stones = Stones();
    for (int version : {15, 17, 18}) {
        // Empties the list so that the count of 3 below covers this version alone and not the
        // objects of the round before.
        List().Purge();
        Block b;
        b.Entries(version, Entries({{"S1", "ROCK"}, {"S2", "ROCK"}, {"S3", "NO_SUCH"}, {"S4", "PEBBLE"}}), 140);
        // LoadObjects takes the version by pointer; the copy keeps the loop's own value for the
        // messages.
        int v = version;
        CMemoryStream& s = b.Read();
        stones->LoadObjects(s, &v);
        std::int32_t marker = 0;
        // The entry with the unknown record is skipped without losing the place in the stream.
        EXPECT_TRUE(s.ReadChecked(marker) && marker == kMarker) << version;
        const std::vector<CGameObj*> made = Objects("Stones");
        ASSERT_EQ(made.size(), 3u) << version;
        const char* names[] = {"S1", "S2", "S4"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(made[i]->nameId.szID, names[i]);
            EXPECT_STREQ(made[i]->managerId.szID, "Stones");
            EXPECT_NE(made[i]->record, nullptr) << "the object found its record through its manager";
        }
        EXPECT_EQ(made[1]->GetPosition().x, 30.0f);
    }
    EXPECT_NE(ErrorLog().find("CObjectManager::LoadObjects - Object 'NO_SUCH' is not found in DB 'Stones'"),
              std::string::npos);
}

TEST_F(ObjectManagerTest, CreateObjectRefusals) {
    CObjectManager* stones = Stones();
    const SObjectPlacement origin = MakeObjectPlacement("", "", 0, 0, 0);
    const float* identity = origin.matrix;
    struct Case {
        const char* what;
        const char* record;
        std::int32_t index;
        bool made;
    } const cases[] = {
        {"known record", "ROCK", -2, true},
        {"unknown record", "NOPE", -2, false},
        {"empty text unresolved", "", -2, false},
        {"resolved to nothing", "ROCK", -1, false},
    };
    for (const Case& c : cases) {
        SNameID id(c.record);
        // Set after construction to force the lookup state: -2 asks for a lookup by text, while -1
        // is refused even though the text ROCK matches a record.
        id.iID = c.index;
        EXPECT_EQ(stones->CreateObject(id, identity, nullptr, nullptr) != nullptr, c.made) << c.what;
    }
    // A factory slot past the registry, or one that makes nothing.
    for (int slot : {-1, GetInterfaceCount(), g_iSlot_IObjectList}) {
        const int keep = stones->objectFactory;
        stones->objectFactory = slot;
        SNameID id("ROCK");
        EXPECT_EQ(stones->CreateObject(id, identity, nullptr, nullptr), nullptr) << slot;
        stones->objectFactory = keep;
    }
}

TEST_F(ObjectManagerTest, ChildrenOfNetworkOwnersAnnounceThemselvesOutsideReplay) {
    CObjectManager* stones = Stones();
    CNetStream stream;
    g_WorldLinks.pStream = &stream;
    const SObjectPlacement origin = MakeObjectPlacement("", "", 0, 0, 0);
    const float* identity = origin.matrix;
    SNameID rock("ROCK");
    IGameObj* ownerI = stones->CreateObject(rock, identity, nullptr, nullptr);
    CGameObj* owner = dynamic_cast<CGameObj*>(ownerI);
    ASSERT_NE(owner, nullptr);
    // A child sends only if its owner does and the stream is live or recording. The last row shows
    // that live mode alone is not enough.
    struct Case {
        int mode;
        bool ownerSends;
        bool childSends;
    } const cases[] = {{kNetLive, true, true},  {kNetRecord, true, true}, {kNetReplay, true, false},
                       {kNetOff, true, false},  {kNetLive, false, false}};
    for (const Case& c : cases) {
        stream.SetMode(c.mode);
        // Set by hand, so that each row is independent of what the owner was given at its own
        // creation.
        owner->sendsState = c.ownerSends;
        SNameID id("PEBBLE");
        CGameObj* child = dynamic_cast<CGameObj*>(stones->CreateObject(id, identity, owner, nullptr));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->sendsState, c.childSends) << c.mode << c.ownerSends;
        EXPECT_EQ(child->owner, owner);
    }
    // A deleted owner makes nothing.
    List().DeleteObject(owner, false);
    SNameID id("PEBBLE");
    EXPECT_EQ(stones->CreateObject(id, identity, owner, nullptr), nullptr);
    // The stream is a local, and TearDown releases the world after this body has ended while
    // g_WorldLinks is still in place.
    g_WorldLinks.pStream = nullptr;
}

struct STestRecord : SGameObjRecord {
    float fExtra = 7.0f;
};

// The base is constructed before this constructor's body runs, so the shared columns are already
// there when Extra is added behind them.
class CTestCategory : public CCategoryManager<STestRecord> {
public:
    CTestCategory() { AddFieldDesc(OBJ_FIELD(DefaultRecord(), fExtra, "Extra", ftFloat)); }
};

TEST(ObjectManagerRecords, DefaultAndUnknownIds) {
    CTestCategory m;
    m.Init(SNameID("Test"), "Test", 5);
    SNameID known("KNOWN");
    m.AddRecord(known, true);
    // 1.0 differs from the initial 7.0, so the checks below can tell this record from the default
    // one and show that the default was not changed.
    m.GetRecord(known)->fExtra = 1.0f;
    // known2 is a fresh id with the same text, so finding its record cannot lean on anything kept
    // in known.
    SNameID def("DEFAULT_UID"), unknown("UNKNOWN"), known2("KNOWN");
    EXPECT_EQ(m.FindRecord(def), &CTestCategory::DefaultRecord());
    EXPECT_EQ(m.GetObjectRecord(def), &CTestCategory::DefaultRecord());
    // FindRecord answers null for an unknown id, where GetRecord falls back to the default record.
    EXPECT_EQ(m.FindRecord(unknown), nullptr);
    EXPECT_EQ(m.GetRecord(unknown), &CTestCategory::DefaultRecord());
    EXPECT_EQ(m.GetRecord(known2)->fExtra, 1.0f);
    EXPECT_EQ(CTestCategory::DefaultRecord().fExtra, 7.0f);
    EXPECT_STREQ(m.typeId.szID, "Test");
    EXPECT_EQ(m.objectFactory, 5);
    // The fifteen shared columns come first, the category's own after them.
    const auto& fields = m.GetFieldDescs();
    ASSERT_EQ(fields.GetCount(), 16);
    EXPECT_STREQ(fields[5].szName, "AlphaOnly");
    EXPECT_STREQ(fields[15].szName, "Extra");
    EXPECT_EQ(fields[15].iOffset, static_cast<int>(sizeof(SGameObjRecord)));
}

TEST(RandomScale, DrawsOnlyWhenRandom) {
    CRandom& r = *GetRandom();
    // The generator is shared by the whole program; its seed is put back at the end so that other
    // tests are not affected.
    const std::uint32_t seed = r.GetSeed();
    r.SetSeed(1234);
    EXPECT_EQ(RandomScale(8.0f, 1.0f), 8.0f);
    EXPECT_EQ(r.GetSeed(), 1234u) << "random 1 draws nothing";
    // seed 1234 -> (1234 * 9301 + 49297) mod 233280 = 96011 -> 6011 / 10000 of 0.5.
    const float v = RandomScale(8.0f, 0.5f);
    EXPECT_FLOAT_EQ(v, 8.0f * (0.5f + 6011.0f * 0.5f / 10000.0f));
    // The largest draw is 9999, so the factor runs from 0.5 to 0.99995 and the full size of 8 is
    // not reached.
    EXPECT_GE(v, 4.0f);
    EXPECT_LT(v, 8.0f);
    r.SetSeed(seed);
}

TEST_F(ObjectManagerTest, CategoriesRegisterInOrderWithTheirFactories) {
    // With 19 categories and 2 registered, 17 are refused; Covers is checked as one of them.
    ASSERT_EQ(g_iObjectCategoryCount, 19u);
    // Only the default manager exists here: the plain categories register, the rest are logged.
    EXPECT_EQ(RegisterObjectCategories(*managers), 2);
    SNameID stones("Stones"), helpers("Helpers");
    ASSERT_NE(managers->FindManager(&stones), nullptr);
    EXPECT_EQ(managers->FindManager(&stones)->objectFactory, g_iSlot_IGameObject);
    EXPECT_NE(managers->FindManager(&helpers), nullptr);
    EXPECT_NE(ErrorLog().find("Can`t create the manager of 'Covers'"), std::string::npos);
}

}  // namespace

namespace {

// The seeds of fuzz_objectblock: a version byte, then blocks written by our own writer
// (VELKOR_WRITE_SEEDS=1 writes them again); otherwise the checked-in seeds must still read.
TEST(ObjectBlock, FuzzSeeds) {
    const auto folder = testsupport::SourceDir() / "tests" / "fuzz" / "corpus" / "objectblock";
    const auto entries = Entries({{"A", "REC_A"}, {"B", "REC_B"}, {"C", "REC_A"}});
    struct Seed {
        const char* file;
        int version;
        int stride;
    } const seeds[] = {{"v15_140.blk", 15, 140}, {"v17.blk", 17, 128}, {"v18.blk", 18, 128}};
    // Only the variable's presence counts, so even the value 0 rewrites the seeds. They are then
    // read back in the same run.
    const bool write = std::getenv("VELKOR_WRITE_SEEDS") != nullptr;
    for (const Seed& s : seeds) {
        const auto path = folder / s.file;
        if (write) {
            CMemoryStream out;
            out.Reset(64);
            // The first byte holds a code for the version, not the version itself. The reading
            // below skips it and takes the version from the table.
            out.WriteValue(static_cast<std::uint8_t>(s.version == 15 ? 0 : s.version == 17 ? 2 : 3));
            WriteObjectBlock(out, s.version, entries, s.stride);
            // The empty block in the middle checks that reading carries on correctly behind a
            // block without entries.
            WriteObjectBlock(out, s.version, {}, s.stride);
            WriteObjectBlock(out, s.version, entries, s.stride);
            testsupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()),
                                                     static_cast<size_t>(out.GetPosition())));
        }
        const std::string bytes = testsupport::ReadFile(path);
        // Guards the step over the version byte: on an empty file, size() - 1 would wrap round.
        ASSERT_GT(bytes.size(), 1u) << s.file;
        CMemoryStream in;
        in.AttachRead(bytes.data() + 1, static_cast<std::int32_t>(bytes.size() - 1));
        std::vector<SObjectPlacement> got;
        for (int block = 0; block < 3; ++block) {
            ASSERT_TRUE(ReadObjectBlock(in, s.version, got, "Seed")) << s.file;
            // The same list serves all three blocks, so 3, 0, 3 also shows that each read replaces
            // the old entries instead of adding to them.
            EXPECT_EQ(got.size(), block == 1 ? 0u : 3u) << s.file;
        }
        EXPECT_EQ(in.GetRemaining(), 0) << s.file;
    }
}

}  // namespace
