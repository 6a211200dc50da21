// The text database: lookups with random variants, missing keys, line breaks, opening
// through cfg.ini; and the pilot-name generator.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "../engine/LogCapture.h"
#include "engine/DataBase.h"
#include "engine/EffectRandom.h"
#include "engine/Random.h"
#include "platform/CrtRand.h"
#include "platform/WinIni.h"
#include "script/PilotNames.h"
#include "script/TextDB.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScripts.h"

namespace {

namespace fs = std::filesystem;

struct SRow {
    std::string key, text, name;
    int deleted;
};

class TextDBTest : public ::testing::Test {
protected:
    TextDBTest() : m_Dir("texts"), m_Scope(sampledata::WinBaseFolder(m_Dir.Path())) {}

    void Write(const std::vector<SRow>& rows) {
        fs::create_directories(m_Dir.Path() / "SCRIPT");
        DataBase db;
        ASSERT_TRUE(db.OpenDatabase("SCRIPT\\Texts.dat", true, true));
        ASSERT_TRUE(db.SelectTable("INFORMATION"));
        for (const SRow& r : rows) {
            ASSERT_TRUE(db.Append(r.key.c_str()));
            db.SetField("TEXT", r.text.c_str());
            db.SetField("NAME", r.name.c_str());
            db.SetField("DELETED", r.deleted);
            ASSERT_TRUE(db.Post());
        }
        ASSERT_TRUE(db.CloseDatabase());
        ASSERT_TRUE(m_DB.OpenFile("SCRIPT\\Texts.dat"));
    }
    // How often each name comes back over n lookups of key.
    std::map<std::string, int> Count(const char* key, int n) {
        std::map<std::string, int> seen;
        for (int i = 0; i < n; ++i) {
            CXAnsiString text, name;
            m_DB.GetTextAndName(SNameID(key), text, name);
            ++seen[name.c_str()];
        }
        return seen;
    }

    testsupport::TempDir m_Dir;
    sampledata::CBaseFolderScope m_Scope;
    CTextDB m_DB;
};

TEST_F(TextDBTest, VariantsAreDrawnEvenlyAndEndAtTheFirstDeletedOne) {
    Write({{"K", "", "base", 0}, {"K.1", "", "one", 0}, {"K.2", "", "two", 0},
           {"D", "", "base", 0}, {"D.1", "", "one", 1}, {"D.2", "", "two", 0}});
    GetEffectRandom(EEffectStream::Texts).SetSeed(4711);
    auto seen = Count("K", 3000);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [name, n] : seen) EXPECT_NEAR(n, 1000, 150) << name;
    EXPECT_EQ(Count("D", 50), (std::map<std::string, int>{{"base", 50}}));
}

TEST_F(TextDBTest, EachLookupDrawsOnceFromTheTextStreamAndNeverFromTheGameGenerator) {
    Write({{"SOLO", "t", "n", 0}, {"PAIR", "", "a", 0}, {"PAIR.1", "", "b", 0}});
    for (const char* key : {"SOLO", "PAIR"}) {
        GetRandom()->SetSeed(99);
        GetEffectRandom(EEffectStream::Texts).SetSeed(99);
        CXAnsiString text, name;
        m_DB.GetTextAndName(SNameID(key), text, name);
        CEffectRandom expected(99);
        expected.Step();
        EXPECT_EQ(GetEffectRandom(EEffectStream::Texts).GetSeed(), expected.GetSeed()) << key;
        EXPECT_EQ(GetRandom()->GetSeed(), 99u) << key;
    }
}

TEST_F(TextDBTest, VariantKeysOf32CharactersDoNotCount) {
    const std::string k29(29, 'A'), k30(30, 'B');
    Write({{k29, "", "base", 0}, {k29 + ".1", "", "variant", 0}, {k30, "", "only", 0}});
    GetEffectRandom(EEffectStream::Texts).SetSeed(1);
    EXPECT_EQ(Count(k29.c_str(), 200).size(), 2u);
    EXPECT_EQ(Count(k30.c_str(), 20), (std::map<std::string, int>{{"only", 20}}));
}

TEST_F(TextDBTest, MissingKeysShowTheKeyAndTextsFallBackToTheName) {
    Write({{"EMPTY_TEXT", "", "Name only", 0}, {"LINES", "one\\ntwo", "N", 0}, {"CYR", "\xCF\xF0\xE8", "\xCF", 0}});
    CXAnsiString text, name;
    EXPECT_FALSE(m_DB.GetTextAndName(SNameID("NOPE"), text, name));
    EXPECT_STREQ(text.c_str(), "NOPE");
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_FALSE(m_DB.GetName(SNameID("NOPE"), name));
    EXPECT_STREQ(name.c_str(), "NOPE");
    EXPECT_FALSE(m_DB.GetText(SNameID("NOPE"), text));
    EXPECT_STREQ(text.c_str(), "NOPE");

    EXPECT_TRUE(m_DB.GetText(SNameID("EMPTY_TEXT"), text));
    EXPECT_STREQ(text.c_str(), "Name only");
    EXPECT_TRUE(m_DB.GetText(SNameID("LINES"), text));
    EXPECT_STREQ(text.c_str(), "one\ntwo");
    EXPECT_TRUE(m_DB.GetText(SNameID("CYR"), text));
    EXPECT_STREQ(text.c_str(), "\xCF\xF0\xE8");
    EXPECT_TRUE(m_DB.Exists(SNameID("lines")));  // keys match without case
    EXPECT_FALSE(m_DB.Exists(SNameID("LINES.1")));
    EXPECT_FALSE(m_DB.GetName(SNameID(), name));
    EXPECT_TRUE(name.IsEmpty());

    // An id whose index was already found missing elsewhere shows its key too, even when the
    // text exists here: the index says empty.
    for (const char* key : {"NOPE", "LINES"}) {
        SNameID looked(key);
        looked.iID = -1;
        EXPECT_FALSE(m_DB.GetName(looked, name)) << key;
        EXPECT_STREQ(name.c_str(), key);
        EXPECT_FALSE(m_DB.GetText(looked, text)) << key;
        EXPECT_STREQ(text.c_str(), key);
    }
}

TEST_F(TextDBTest, AMissingKeyIsLoggedOnceAndFinishedTextsNever) {
    Write({{"HERE", "", "Here", 0}});
    LogCapture log;
    CXAnsiString text;
    for (int i = 0; i < 3; ++i) {
        m_DB.GetText(SNameID("INT_NOT_THERE"), text);
        m_DB.GetText(SNameID("HERE"), text);
        m_DB.GetName(SNameID("Kira downed Bob"), text);  // a kill notice, not a key
    }
    m_DB.GetName(SNameID("COCKPIT_GONE"), text);
    EXPECT_FALSE(m_DB.Exists(SNameID("ONLY_PROBED")));  // probing is no lookup
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"text \"INT_NOT_THERE\" missing", "text \"COCKPIT_GONE\" missing"}));
}

TEST_F(TextDBTest, OpensTheFileNamedInTheConfiguration) {
    LogCapture log;
    CTextDB db;
    EXPECT_FALSE(db.Open());  // no cfg.ini and no default file
    ASSERT_TRUE(sampledata::WriteDataFolders(m_Dir.Path()));
    ASSERT_TRUE(sampledata::WriteConfigIni(m_Dir.Path()));
    ASSERT_TRUE(sampledata::WriteTextDatabase(m_Dir.Path()));
    ASSERT_TRUE(db.Open());
    CXAnsiString name;
    EXPECT_TRUE(db.GetName(SNameID("MY_MUSIC_FOLDER"), name));
    EXPECT_STREQ(name.c_str(), "\\Velkor Racing\\My Music\\");
    // The sample's GO has variants up to its deleted .2: GO or GO.1, never .3.
    GetEffectRandom(EEffectStream::Texts).SetSeed(5);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        db.GetName(SNameID("COCKPIT_GO"), name);
        seen.insert(name.c_str());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"GO!", "GO GO GO!"}));
}

// A game's own letter groups replace the built-in ones only when every class is 13 groups of one
// to three letters that do not all begin alike (else the no-repeat rule could draw for ever).
TEST(PilotNames, TakeAGamesOwnGroupsAndRefuseMalformedOnes) {
    std::string classes[8];
    for (int c = 0; c < 8; ++c)
        for (int g = 0; g < 13; ++g) classes[c] += std::string(1, static_cast<char>('A' + g)) + std::to_string(c) + " ";
    std::string bad[3][8];
    for (auto& b : bad)
        for (int c = 0; c < 8; ++c) b[c] = classes[c];
    bad[0][2] = "A B C D E F G H I J K L";                // twelve groups
    bad[1][5] = "A B C D E F G H I J K L MNOP";           // a group of four letters
    bad[2][7] = "A A1 A2 A3 A4 A5 A6 A7 A8 A9 AB AC AD";  // all begin with A
    for (auto& b : bad) EXPECT_FALSE(SetPilotNameGroups(b));
    CrtSRand(3);
    char builtIn[16] = {};
    GenerateRandomName(nullptr, builtIn, -1);
    EXPECT_EQ(std::string(builtIn).find_first_of("0123456789"), std::string::npos) << "the built-in groups stay";

    ASSERT_TRUE(SetPilotNameGroups(classes));
    for (int i = 0; i < 200; ++i) {
        char name[16] = {};
        GenerateRandomName(nullptr, name, -1);
        // Letter and class digit pairs only: every group came from the given classes.
        const std::string n = name;
        ASSERT_TRUE(n.size() == 4 || n.size() == 6) << n;
        for (size_t k = 0; k < n.size(); k += 2) EXPECT_TRUE(n[k + 1] >= '0' && n[k + 1] <= '7') << n;
    }
    ResetPilotNameGroups();
}

TEST(PilotNames, FollowTheirPatternsAndRepeatWithTheSeed) {
    CrtSRand(77);
    std::vector<std::string> first;
    for (int i = 0; i < 2000; ++i) {
        char name[16] = {};
        GenerateRandomName(nullptr, name, -1);
        std::string n = name;
        first.push_back(n);
        EXPECT_GE(n.size(), 2u);
        EXPECT_LE(n.size(), 8u);
        // "ORA" may not follow "OW-FO": a group never starts with the letter the name ends with.
        EXPECT_EQ(n.find("OW-FOORA"), std::string::npos);
    }
    CrtSRand(77);
    for (int i = 0; i < 2000; ++i) {
        char name[16] = {};
        GenerateRandomName(nullptr, name, -1);
        ASSERT_EQ(first[static_cast<size_t>(i)], name);
    }
}

}  // namespace
