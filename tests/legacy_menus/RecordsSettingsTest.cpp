// The legacy record tables (the "GAME_RECORDS" entry, ranked insertion, damaged entries) and
// the legacy settings file (conversions of every key, key names).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <sstream>

#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/Input.h"
#include "engine/MemoryStream.h"
#include "legacy_menus/GameRecords.h"
#include "legacy_menus/LegacySettings.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "support/TestSupport.h"
#include "tools/lib/GameRecordsDump.h"

using testsupport::TempDir;

namespace {

// Checks the record tables and the settings file mostly by round trips: build an object, save it,
// read it back and compare. Rec, Bytes, Load and PutInt serve the record tests, turning tables
// into plain byte strings so that equality covers every stored field and damaged entries can be
// written by hand. The settings tests share a fixture that points the global base folder at a
// temporary directory and installs a small key name table, then undoes both. Their Set and Get
// reach the same test.ini that ReadConfig and WriteConfig use.
SLegacyRecord Rec(const char* name, float maxSpeed, float midSpeed = 0, int kills = 0) {
    SLegacyRecord r{};
    r.Reset();
    std::strncpy(r.szName, name, 31);
    std::strncpy(r.szGlider, "GL", 31);
    r.fMaxSpeed = maxSpeed;
    r.fMidSpeed = midSpeed;
    r.iKills = kills;
    return r;
}

// The stream position after saving is the length written, so the string holds exactly the entry
// and none of the spare buffer.
std::string Bytes(const CGameRecords& g) {
    CMemoryStream s;
    s.Reset(64);
    g.SaveToStream(s);
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<std::size_t>(s.GetPosition()));
}

// The stream reads straight from the caller's string, which must stay alive and unchanged during
// the call. A refusal returns false and, when error is given, leaves its reason there.
bool Load(CGameRecords& g, const std::string& bytes, std::string* error = nullptr) {
    CMemoryStream s;
    s.AttachRead(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return g.LoadFromStream(s, error);
}

// Appends the four bytes in the machine's own order, with no conversion.
void PutInt(std::string& b, std::int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

TEST(LegacyRecords, GoldenEntriesOfEmptyAndFullTables) {
    CGameRecords empty;
    std::string expected;
    // An empty set is still 16 bytes: version 1, then a zero count for each of the three tables.
    for (int v : {1, 0, 0, 0}) PutInt(expected, v);
    EXPECT_EQ(Bytes(empty), expected);

    CGameRecords full;
    for (int i = 0; i < 101; ++i) {
        full.AddGameRecord(Rec("g", static_cast<float>(500 - i)));
        full.AddTrackRecord(Rec("t", 1));
        full.AddTotalRecord(Rec("s", 2));
    }
    const std::string bytes = Bytes(full);
    // 16 bytes of version and counts plus 3 * 101 records of 104 bytes: 16 + 31512 = 31528.
    ASSERT_EQ(bytes.size(), 31528u);
    // version, then each table's count followed by its records, in rank order.
    std::int32_t v[2];
    std::memcpy(v, bytes.data(), 8);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 101);
    SLegacyRecord first{};
    // Offset 8 skips the version and the first count, so this is the top game record.
    std::memcpy(&first, bytes.data() + 8, sizeof(first));
    EXPECT_STREQ(first.szName, "g");
    EXPECT_EQ(first.iGameScore, 500);
    CGameRecords back;
    ASSERT_TRUE(Load(back, bytes));
    // Comparing the bytes saved again covers all three tables at once, including the order of
    // equal scores.
    EXPECT_EQ(Bytes(back), bytes);
}

TEST(LegacyRecords, RankedInsertion) {
    CGameRecords g;
    // Game score = trunc(max) + trunc(mid) + kills; ties go after the equal ones.
    g.AddGameRecord(Rec("a", 10.9f));           // 10
    g.AddGameRecord(Rec("b", 20.0f));           // 20
    // Each part is cut before adding: 5 + 4 + 1 = 10. Adding first would give 10.5, which hides
    // the difference here, but the separate cuts are the rule.
    g.AddGameRecord(Rec("c", 5.0f, 4.5f, 1));   // 10, after "a"
    g.AddGameRecord(Rec("d", -3.7f, 0, 0));     // -3 (toward zero)
    const SLegacyRecordTable& t = g.m_Tables[RT_GAME];
    ASSERT_EQ(t.iCount, 4);
    const char* order[] = {"b", "a", "c", "d"};
    const int scores[] = {20, 10, 10, -3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(t.aRecords[i].szName, order[i]) << i;
        EXPECT_EQ(t.aRecords[i].iGameScore, scores[i]) << i;
    }
    // Track and total variants compute their own keys.
    SLegacyRecord r = Rec("x", 7.9f, 2.2f, 3);
    r.fBestLap = 1.5f, r.fBestRace = 2.5f, r.fMaxRoadSpeed = 3.5f, r.fMidRoadSpeed = 4.5f;
    g.AddTotalRecord(r);
    // 7 + 2 + 3 = 12, from 7.9, 2.2 and three kills; cutting the sum 12.1 would give the same.
    EXPECT_EQ(g.m_Tables[RT_TOTAL].aRecords[0].iGameScore, 12);
    EXPECT_EQ(g.m_Tables[RT_TOTAL].aRecords[0].iTrackScore, 10);
    // The total is the sum of the other two scores, 12 + 10.
    EXPECT_EQ(g.m_Tables[RT_TOTAL].aRecords[0].iTotalScore, 22);
}

TEST(LegacyRecords, FullTableKeepsOneHundredAndOne) {
    CGameRecords g;
    // Scores run from 200 down to 100, filling all 101 places with no ties.
    for (int i = 0; i < 101; ++i) ASSERT_TRUE(g.AddGameRecord(Rec("n", static_cast<float>(200 - i))));
    const SLegacyRecordTable& t = g.m_Tables[RT_GAME];
    ASSERT_EQ(t.iCount, 101);
    EXPECT_EQ(t.aRecords[100].iGameScore, 100);
    // An equal score ranks after the ones already there, which would be place 102, so the call
    // returns false and the table stays as it was.
    EXPECT_FALSE(g.AddGameRecord(Rec("tie", 100)));  // ties the last: not added
    EXPECT_EQ(t.aRecords[100].iGameScore, 100);
    EXPECT_TRUE(g.AddGameRecord(Rec("beat", 101)));  // pushes the 101st out
    EXPECT_EQ(t.iCount, 101);
    // The older 101 keeps index 99 and the new one goes behind it to index 100, where the 100 was.
    EXPECT_EQ(t.aRecords[99].iGameScore, 101);
    EXPECT_STREQ(t.aRecords[100].szName, "beat");
}

TEST(LegacyRecords, ScoresFromFileFloatsSaturate) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::int32_t score;
    } rows[] = {{2.9f, 2},      {-2.9f, -2},   {std::nanf(""), 0}, {inf, INT32_MAX},
                {-inf, INT32_MIN}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}};
    // Values cut toward zero, NaN becomes 0, and anything outside the 32-bit range stops at its
    // nearer end; a plain cast would be undefined for those.
    for (const auto& row : rows) EXPECT_EQ(ScoreFromFloat(row.value), row.score) << row.value;
    CGameRecords g;
    // All three parts are already at the maximum, so the sum itself has to saturate too; plain int
    // addition would overflow.
    g.AddGameRecord(Rec("big", 3e9f, 3e9f, INT32_MAX));
    EXPECT_EQ(g.m_Tables[RT_GAME].aRecords[0].iGameScore, INT32_MAX);
}

TEST(LegacyRecords, DamagedEntriesAreRefusedWhole) {
    CGameRecords base;
    base.AddGameRecord(Rec("keep", 5));
    const std::string good = Bytes(base);
    std::string bytes;
    // The first count and the number of records really written are separate arguments, so an entry
    // can claim more than it holds. With count 3 and 2 records, 312 bytes are needed but only 208
    // + 8 follow.
    auto entry = [&](std::int32_t version, std::int32_t c1, int records1, std::int32_t c2, std::int32_t c3) {
        std::string b;
        PutInt(b, version);
        PutInt(b, c1);
        b.append(static_cast<std::size_t>(records1) * 104, 'x');
        PutInt(b, c2);
        PutInt(b, c3);
        return b;
    };
    const struct {
        const char* name;
        std::string bytes;
        // Null where the failure comes before any table is reached, so no table name is expected
        // in the error.
        const char* table;
    } rows[] = {
        {"version 2", entry(2, 0, 0, 0, 0), nullptr},
        {"negative count", entry(1, -1, 0, 0, 0), "game"},
        {"count 102", entry(1, 102, 0, 0, 0), "game"},
        {"count past the entry", entry(1, 3, 2, 0, 0), "game"},
        {"track count too big", entry(1, 0, 0, 1000000, 0), "track"},
        {"truncated total", entry(1, 0, 0, 0, 0).substr(0, 14), "total"},
        {"empty", std::string(), nullptr},
    };
    for (const auto& row : rows) {
        CGameRecords g;
        // Valid content goes in first, so a load that changed tables before failing would show up
        // in the byte comparison below.
        ASSERT_TRUE(Load(g, good));
        std::string error;
        EXPECT_FALSE(Load(g, row.bytes, &error)) << row.name;
        if (row.table) {
            EXPECT_NE(error.find(std::string("table ") + row.table), std::string::npos) << row.name << error;
        }
        EXPECT_EQ(Bytes(g), good) << row.name;  // tables unchanged
    }
}

TEST(LegacyRecords, LongNamesAreCutAndMergeAddsOnlyNewRecords) {
    SLegacyRecord r = Rec("", 9);
    // Fills the whole field, last byte included, so loading must put a terminator in itself; 31
    // characters remain.
    std::memset(r.szName, 'N', sizeof(r.szName));  // no terminator in the file
    std::string bytes;
    PutInt(bytes, 1);
    PutInt(bytes, 1);
    bytes.append(reinterpret_cast<const char*>(&r), sizeof(r));
    PutInt(bytes, 0);
    PutInt(bytes, 0);
    CGameRecords g;
    ASSERT_TRUE(Load(g, bytes));
    EXPECT_EQ(std::strlen(g.m_Tables[RT_GAME].aRecords[0].szName), 31u);

    TempDir dir("legacyrecords");
    const std::string path = platform::ToWinPath((dir.Path() / "records.arc").string());
    CGameRecords file;
    file.AddGameRecord(Rec("one", 30));
    // A NaN never equals itself, so comparing the speeds as floats would take this record for a
    // new one on the second refresh and add it again.
    file.AddGameRecord(Rec("two", std::nanf("")));
    file.AddTrackRecord(Rec("three", 1));
    ASSERT_TRUE(file.SaveToFile(path.c_str()));
    CGameRecords merged;
    merged.AddGameRecord(Rec("mine", 20));
    ASSERT_TRUE(merged.RefreshFromFile(path.c_str()));
    // The own record and the file's two: 30, 20 and the NaN's score of 0.
    EXPECT_EQ(merged.m_Tables[RT_GAME].iCount, 3);
    EXPECT_EQ(merged.m_Tables[RT_TRACK].iCount, 1);
    const std::string once = Bytes(merged);
    ASSERT_TRUE(merged.RefreshFromFile(path.c_str()));  // everything already held
    EXPECT_EQ(Bytes(merged), once);
    CGameRecords missing;
    EXPECT_FALSE(missing.LoadFromFile(platform::ToWinPath((dir.Path() / "none.arc").string()).c_str()));
}

// ---------------------------------------------------------------------------------------------

class LegacySettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The base folder is process-wide, so its old value is kept for TearDown; otherwise later
        // tests would still resolve paths inside this temporary directory.
        std::snprintf(m_saved, sizeof(m_saved), "%s", g_szBaseFolder);
        std::filesystem::create_directories(m_dir.Path() / "DATA" / "CONFIG");
        const std::string base = platform::ToWinPath(m_dir.Path().string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
        // The leading 5 is the number of entries, each made of K, a code and a name. Only these
        // five names exist during the tests, which is why some default keys have none.
        const char table[] = "5 K 0x11 W K 0xC8 UP K 0x1D LCONTROL K 0x1E A K 0x9 EIGHT";
        // The array's size counts its closing zero, so one is taken off to pass the text alone.
        ASSERT_TRUE(ParseDICodes(table, sizeof(table) - 1));
    }
    void TearDown() override {
        // A table of zero entries, so no key names carry over into other tests.
        ParseDICodes("0", 1);
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", m_saved);
    }
    void Set(const char* section, const char* key, const char* value) {
        WritePrivateProfileStringA(section, key, value, LegacyConfigPath("test.ini").c_str());
    }
    std::string Get(const char* section, const char* key) {
        char buffer[64] = {};
        GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof(buffer), LegacyConfigPath("test.ini").c_str());
        return buffer;
    }
    TempDir m_dir{"legacysettings"};
    char m_saved[256];
};

// For each key, the value left after one read and one write. An absent key comes back as its
// default, and volumes can lose one: 1 is read as slightly less than 0.01, and multiplying by 100
// and cutting gives 0, as 99 gives 98, while 50 is exactly 0.5 and survives.
TEST_F(LegacySettings, EachKeyReadsAndWritesBack) {
    const struct {
        const char* key;
        const char* stored;  // null: absent
        const char* written;
    } rows[] = {
        {"ScreenWidth", nullptr, "1024"},      {"ScreenHeight", "600", "600"},   {"VisibleRadius", "7", "7"},
        {"SoundVolume", "50", "50"},           {"MusicVolume", "1", "0"},       {"EngineVolume", "99", "98"},
        {"Mouse", "2", "0"},                   {"MouseInverse", "1", "1"},      {"MouseSensitivity", nullptr, "5"},
        {"Joystick", nullptr, "0"},            {"ForceFeedBack", "3", "3"},
    };
    for (const auto& row : rows)
        if (row.stored) Set("CONFIG", row.key, row.stored);
    SGameConfig c{};
    ASSERT_TRUE(ReadConfig(c, "test.ini"));
    EXPECT_FLOAT_EQ(c.fSoundVolume, 0.5f);
    EXPECT_EQ(c.fMusicVolume, 1.0f * 0.01f);  // single precision, slightly below 0.01
    EXPECT_LT(static_cast<double>(c.fMusicVolume), 0.01);
    // Only the stored 2 is tested here: it does not count as on and is written back as 0, unlike
    // ForceFeedBack, whose 3 is kept.
    EXPECT_FALSE(c.bMouse);
    EXPECT_TRUE(c.bMouseInverse);
    // The absent key's default is 5 in the file and 6 in memory, and writing takes the one off
    // again.
    EXPECT_EQ(c.fMouseSensitivity, 6.0f);
    WriteConfig(c, "test.ini");
    for (const auto& row : rows) EXPECT_EQ(Get("CONFIG", row.key), row.written) << row.key;

    // 100 becomes exactly 1.0, so the top of the range returns unchanged.
    Set("CONFIG", "SoundVolume", "100");
    ASSERT_TRUE(ReadConfig(c, "test.ini"));
    WriteConfig(c, "test.ini");
    EXPECT_EQ(Get("CONFIG", "SoundVolume"), "100");
}

TEST_F(LegacySettings, KeyNamesIgnoreCaseAndUnknownCodesWriteNothing) {
    Set("INPUT", "FORWARD", "w");         // other letter case than the table
    Set("INPUT", "FIRE", "NoSuchKey");     // unknown name: 0
    Set("INPUT", "MINE", "lcontrol");
    SGameConfig c{};
    ASSERT_TRUE(ReadConfig(c, "test.ini"));
    EXPECT_EQ(c.Keys.aCodes[0], 0x11);
    EXPECT_EQ(c.Keys.aCodes[1], 200);   // FORWARD2 absent: its default's name
    EXPECT_EQ(c.Keys.aCodes[2], 0);     // BACKWARD absent, default 31 has no name here
    EXPECT_EQ(c.Keys.aCodes[11], 0);    // RIGHT2 absent, default 0
    EXPECT_EQ(c.Keys.aCodes[18], 0x1D);
    EXPECT_EQ(c.Keys.aCodes[20], 0);
    // Stored after the read, so the configuration still holds code 0 for this key when it is
    // written.
    Set("INPUT", "BACKWARD", "keep");
    WriteConfig(c, "test.ini");
    EXPECT_EQ(Get("INPUT", "FORWARD"), "W");
    EXPECT_EQ(Get("INPUT", "BACKWARD"), "keep");  // code 0 has no name: the old value stays
    EXPECT_EQ(legacy::GetDIKeyName(0x9), std::string("EIGHT"));
    // Lookup by name ignores letter case as well; 200 is the table's 0xC8.
    EXPECT_EQ(legacy::GetDIKeyCode("up"), 200);
    EXPECT_EQ(legacy::GetDIKeyName(300), nullptr);
}

TEST(LegacyRecords, DumpNamesTheDamagedTable) {
    TempDir dir("legacydump");
    CGameRecords g;
    // The game score is 10 + 2 + 3 = 15. The speeds are exact in binary, so their three printed
    // decimals need no rounding.
    SLegacyRecord r = Rec("Ann", 10.5f, 2.25f, 3);
    r.fBestLap = 1.0f;
    g.AddGameRecord(r);
    const std::string good = (dir.Path() / "good.arc").string();
    ASSERT_TRUE(g.SaveToFile(platform::ToWinPath(good).c_str()));
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(sampledata::DumpGameRecords(good.c_str(), out, &error)) << error;
    EXPECT_EQ(out.str(),
              "table game count 1\n"
              "place 1 name \"Ann\" glider \"GL\" scores 15 0 0 10.500 2.250 3.000 1.000 0.000 0.000 0.000\n"
              "table track count 0\n"
              "table total count 0\n");

    // A track count beyond the table: the whole entry is refused with the table named.
    CMemoryStream s;
    s.Reset(64);
    // Version 1, an empty game table, a track count of 500 against room for 101, and an empty
    // total table. It is written by hand because CGameRecords never holds that many.
    for (std::int32_t v : {1, 0, 500, 0}) s.Write(&v, 4);
    CArchive a;
    const std::string bad = (dir.Path() / "bad.arc").string();
    ASSERT_TRUE(a.Create(platform::ToWinPath(bad).c_str()));
    a.WriteEntry(SNameID("GAME_RECORDS"), s);
    // The archive must be closed before the dump opens the same path.
    ASSERT_TRUE(a.Close());
    std::ostringstream none;
    EXPECT_FALSE(sampledata::DumpGameRecords(bad.c_str(), none, &error));
    EXPECT_NE(error.find("table track"), std::string::npos) << error;
}
