// The game's texts in the sample text database: each reads back through the game's text
// database with its name and text, and a row another writer made first is kept; the computer
// pilots' call signs from the sample letter groups read aloud.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/DataBase.h"
#include "platform/CrtRand.h"
#include "script/PilotNames.h"
#include "script/TextDB.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScreens2.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SampleTexts.h"

namespace {

TEST(SampleTexts, ReadBackThroughTheTextDatabaseAndKeepRowsWrittenBefore) {
    testsupport::TempDir dir("sample-texts");
    ASSERT_TRUE(sampledata::WriteDataFolders(dir.Path()));
    ASSERT_TRUE(sampledata::WriteTextDatabase(dir.Path()));
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
    {
        // The track's own description, as the tracks' writer leaves it.
        DataBase db;
        ASSERT_TRUE(db.OpenDatabase(sampledata::kSampleTextFile, false, true));
        ASSERT_TRUE(db.SelectTable("INFORMATION"));
        ASSERT_TRUE(db.Append("TRACK_02") && db.SetField("TEXT", "Own text") && db.SetField("NAME", "Own name") &&
                    db.SetField("DELETED", 0) && db.Post());
        ASSERT_TRUE(db.CloseDatabase());
    }
    ASSERT_TRUE(sampledata::WriteSampleGameTexts(dir.Path()));
    ASSERT_TRUE(sampledata::WriteSampleGameTexts(dir.Path())) << "a second run adds nothing and fails nothing";

    CTextDB texts;
    ASSERT_TRUE(texts.OpenFile(sampledata::kSampleTextFile));
    for (const sampledata::SSampleText& t : sampledata::SampleGameTexts()) {
        CXAnsiString text, name;
        ASSERT_TRUE(texts.GetTextAndName(SNameID(t.key), text, name)) << t.key;
        if (std::strcmp(t.key, "TRACK_02") == 0) {
            EXPECT_STREQ(name.c_str(), "Own name");
            continue;
        }
        EXPECT_STREQ(name.c_str(), t.name) << t.key;
        EXPECT_STREQ(text.c_str(), t.text) << t.key;
        EXPECT_NE(name.GetLength(), 0) << t.key;
    }
    // The kill notices keep two names and the line within the notice's 31 characters.
    CXAnsiString kill;
    ASSERT_TRUE(texts.GetName(SNameID("COCKPIT_MECH_KILL"), kill));
    EXPECT_STREQ(kill.c_str(), "%s downed %s");

    // Every call sign alternates its sounds: never three consonants or three vowels in a row.
    ASSERT_TRUE(LoadPilotNameGroups(texts));
    CrtSRand(5);
    for (int i = 0; i < 500; ++i) {
        char name[16] = {};
        GenerateRandomName(nullptr, name, -1);
        SCOPED_TRACE(name);
        EXPECT_LE(std::strlen(name), 8u);
        int vowels = 0, consonants = 0;
        for (const char* c = name; *c; ++c) {
            if (*c == '-') {
                vowels = consonants = 0;
                continue;
            }
            const bool vowel = std::strchr("AEIOUY", *c) != nullptr;
            vowels = vowel ? vowels + 1 : 0;
            consonants = vowel ? 0 : consonants + 1;
            EXPECT_LT(vowels, 3);
            EXPECT_LT(consonants, 3);
        }
    }
    ResetPilotNameGroups();
}

// The options screen shows the text of the hovered setting beside the page: each setting says
// what it does, not only its name again.
TEST(SampleTexts, EverySettingOfTheOptionsExplainsItself) {
    const char* const keys[] = {
        "INT_OPTIONS_VID_RESOLUTION",   "INT_OPTIONS_VID_OVERALL",      "INT_OPTIONS_VID_DISTANCE",
        "INT_OPTIONS_VID_TEXTURES",     "INT_OPTIONS_VID_WATER",        "INT_OPTIONS_VID_BLOOM",
        "INT_OPTIONS_VID_BLUR",         "INT_OPTIONS_VID_HEAT",         "INT_OPTIONS_VID_COLLISION",
        "INT_OPTIONS_VID_ANISOTROPY",   "INT_OPTIONS_VID_ANTIALIASING", "INT_OPT_SND_VOLUME",
        "INT_OPT_SND_MUSIC",            "INT_OPT_SND_ENGINE",           "INT_OPT_SND_COUNT",
        "INT_OPT_SND_USE_USER_MUSIC",   "INT_OPT_SND_HARDWARE",         "INT_OPTIONS_CTRL_TYPE",
        "INT_OPTIONS_CTRL_SENS",        "INT_OPTIONS_CTRL_AUTOROTATE",  "INT_OPTIONS_CTRL_JSENS",
        "INT_OPTIONS_CTRL_FEEDBACK",    "INT_OPTIONS_KEY_FORWARD",      "INT_OPTIONS_NET_HOST",
        "INT_OPTIONS_NET_PORT",         "INT_OPTIONS_NET_REPLAY_SIZE",  "INT_OPTIONS_GAME_AUTOTARGET",
        "INT_OPTIONS_GAME_ARROW",       "INT_OPTIONS_GAME_MAP",         "INT_OPTIONS_GAME_ENEMYLIST",
        "INT_OPTIONS_GAME_ENENYSTATUS", "INT_OPTIONS_GAME_GUN",         "INT_OPTIONS_GAME_CAMINERTIA",
        "INT_OPTIONS_GAME_AUTORESPAWN", "INT_OPTIONS_GAME_SLOWMOTION",  "INT_OPTIONS_GAME_OLDCOCKPIT",
    };
    testsupport::TempDir dir("sample-option-texts");
    ASSERT_TRUE(sampledata::WriteDataFolders(dir.Path()));
    ASSERT_TRUE(sampledata::WriteTextDatabase(dir.Path()));
    ASSERT_TRUE(sampledata::WriteSampleScreens2(dir.Path()));
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(dir.Path()));
    CTextDB texts;
    ASSERT_TRUE(texts.OpenFile(sampledata::kSampleTextFile));
    for (const char* key : keys) {
        CXAnsiString text, name;
        ASSERT_TRUE(texts.GetTextAndName(SNameID(key), text, name)) << key;
        EXPECT_GT(text.GetLength(), name.GetLength()) << key;
    }
}

}  // namespace
