// Options: the engine options block read from cfg.ini, the options manager with its "Const"
// table, cache and write-back, and opening the record database at start-up.
#include <gtest/gtest.h>

#include <string>

#include "DbTestSupport.h"
#include "engine/DataBaseBIN.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "platform/MessageBox.h"
#include "platform/WinIni.h"

namespace fs = std::filesystem;

namespace {

// Gives the options tests a cfg.ini under the test's own base folder. WriteIni names the file with
// a plain path, while IniPath builds the name from kConfigFile and is what the tests hand to
// LoadConfig; both must lead to the same file, or LoadConfig would see nothing a test wrote.
class OptionsTest : public dbtest::BaseFolderTest {
protected:
    void WriteIni(const std::string& text) { testsupport::WriteFile(Path("DATA/CONFIG/cfg.ini"), text); }
    std::string IniPath() { return MakeBasePath(kConfigFile); }
};

TEST_F(OptionsTest, LoadConfigConvertsEachKey) {
    struct Case {
        const char* ini;
        float SEngineOptions::*field;
        float expected;
    };
    // Volumes and PlayerFade are percents, so 80 becomes 0.8, and SelectTargetTime is divided by
    // 1000. FixFPS turns into the time of one frame, 1 / 25 = 0.04, and 0 stays 0 instead of being
    // divided by. The three ModelQuality rows fit 2^(-value / 50): 100 gives 1/4, -50 gives 2 and
    // 0 gives 1.
    const Case cases[] = {
        {"ModelQuality=100", &SEngineOptions::fModelQuality, 0.25f},
        {"ModelQuality=-50", &SEngineOptions::fModelQuality, 2.0f},
        {"ModelQuality=0", &SEngineOptions::fModelQuality, 1.0f},
        {"FixFPS=25", &SEngineOptions::fFixFPS, 0.04f},
        {"FixFPS=0", &SEngineOptions::fFixFPS, 0.0f},
        {"MusicVolume=80", &SEngineOptions::fMusicVolume, 0.8f},
        {"SoundVolume=35", &SEngineOptions::fSoundVolume, 0.35f},
        {"PlayerFade=20", &SEngineOptions::fPlayerFade, 0.2f},
        {"SelectTargetTime=750", &SEngineOptions::fSelectTargetTime, 0.75f},
        {"FOV1=90", &SEngineOptions::fFOV1, 90.0f},
        {"CameraHeight=45", &SEngineOptions::fCameraHeight, 45.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(std::string("[CONFIG]\n") + c.ini + "\n");
        // A new object per row, because a missing key can leave the old value in place and an
        // earlier row's result could then pass for this one's.
        SEngineOptions o;
        LoadConfig(o, IniPath().c_str());
        EXPECT_NEAR(o.*c.field, c.expected, 1e-6f);
    }
}

TEST_F(OptionsTest, BooleansAreTrueOnlyForExactlyOne) {
    // A plain non-zero test would take 2, 7 and -1 as true; here they must all give false. The
    // text is read as a number first, so "01" counts as 1 while "yes" does not.
    WriteIni("[CONFIG]\nMapShadows=2\nTextureCompression=0\nHardwareSounds=1\nUseSystemCursor=1\n"
             "UseStaticMapBuffer=7\n[INPUT]\nForceFeedback=-1\n[DEVELOP]\nWindowed=1\nVideo=01\nShowFPS=yes\n");
    SEngineOptions o;
    // LoadConfig writes this flag to a global, not to the options object. It starts as true so
    // that the change to false by the value 7 can be seen, and true is put back at the end for
    // later tests.
    g_bUseStaticMapBuffer = true;
    LoadConfig(o, IniPath().c_str());
    EXPECT_FALSE(o.bMapShadows);
    EXPECT_FALSE(o.bTextureCompression);
    EXPECT_TRUE(o.bHardwareSounds);
    EXPECT_TRUE(o.bUseSystemCursor);
    EXPECT_FALSE(g_bUseStaticMapBuffer);
    EXPECT_FALSE(o.bForceFeedback);
    EXPECT_TRUE(o.bWindowed);
    EXPECT_TRUE(o.bVideo) << "\"01\" is the number 1";
    EXPECT_FALSE(o.bShowFPS);
    g_bUseStaticMapBuffer = true;
}

TEST_F(OptionsTest, MissingKeysKeepTheirValueExceptThoseWithFixedDefaults) {
    WriteIni("[CONFIG]\nScreenWidth=800\nMaxSoundSources=12\nInterval=2\nJPGQuality=90\n");
    SEngineOptions o;
    LoadConfig(o, IniPath().c_str());
    EXPECT_EQ(o.iScreenWidth, 800);
    EXPECT_EQ(o.iJPGQuality, 90);
    EXPECT_EQ(o.iMaxSoundSources, 12);

    // The second file drops all four keys and is loaded into the same object. This separates keys
    // whose current value is the fallback (800 and 90 stay) from keys with a fixed one (12 falls
    // to 0, 2 becomes 4).
    WriteIni("[CONFIG]\nScreenHeight=600\n");
    LoadConfig(o, IniPath().c_str());
    EXPECT_EQ(o.iScreenWidth, 800) << "kept";
    EXPECT_EQ(o.iJPGQuality, 90) << "kept";
    EXPECT_EQ(o.iMaxSoundSources, 0) << "fixed default 0";
    EXPECT_EQ(o.iInterval, 4) << "fixed default 4";
    EXPECT_EQ(o.iFiltering, 1);
    EXPECT_FLOAT_EQ(o.fMusicVolume, 0.0f);

    // With no file at all, a new object shows the values the options start with.
    SEngineOptions fresh;
    fs::remove(Path("DATA/CONFIG/cfg.ini"));
    LoadConfig(fresh, IniPath().c_str());
    EXPECT_EQ(fresh.iJPGQuality, 70);
    EXPECT_EQ(fresh.iScreenWidth, 1024);
    EXPECT_FLOAT_EQ(fresh.fModelQuality, 1.0f);
    EXPECT_FLOAT_EQ(fresh.fFOV2, 130.0f);
}

// Adds a small record database to the ini file. SetUp fills it through one object, closes it, and
// opens it again through m_db, which then stands in for the global g_pDataBase that OptionsManager
// reads.
class OptionsManagerTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // "Const" holds FOV1 = "95" and Title = "Hello".
        fs::create_directories(Path("Data"));
        DataBase store;
        ASSERT_TRUE(store.OpenDatabase("Data\\VelkorDB.dat", true, false));
        ASSERT_TRUE(store.SelectTable("Const"));
        ASSERT_TRUE(store.Append("FOV1"));
        ASSERT_TRUE(store.SetField("Value", "95"));
        ASSERT_TRUE(store.Post());
        ASSERT_TRUE(store.Append("Title"));
        ASSERT_TRUE(store.SetField("Value", "Hello"));
        ASSERT_TRUE(store.Post());
        ASSERT_TRUE(store.CloseDatabase());
        ASSERT_TRUE(m_db.OpenDB("Data\\VelkorDB.dat", true, false));
        m_saved = g_pDataBase;
        g_pDataBase = &m_db;
    }
    // The global must stop pointing at m_db before the fixture, and m_db with it, is destroyed.
    void TearDown() override {
        g_pDataBase = m_saved;
        OptionsTest::TearDown();
    }
    CDataBaseBIN m_db;
    IDataBase* m_saved = nullptr;
};

TEST_F(OptionsManagerTest, ConstRecordWinsOverTheIniFileWhateverTheSection) {
    WriteIni("[CONFIG]\nFOV1=100\nFOV2=130\nName=Glider One\n[CAMERA]\nFOV1=70\n");
    OptionsManager m;
    // FOV1 gets one id per section, because GetInt stores in the id the index of the cache entry,
    // and that entry belongs to one section and key together.
    SNameID fov1("FOV1"), fov1b("FOV1"), fov2("FOV2"), config("CONFIG"), camera("CAMERA");
    EXPECT_EQ(m.GetInt(fov1, config), 95);
    EXPECT_EQ(m.GetInt(fov1b, camera), 95);
    EXPECT_EQ(m.GetInt(fov2, config), 130);
    EXPECT_STREQ(m.GetString("Name", "CONFIG"), "Glider One");
    EXPECT_STREQ(m.GetString("Title", "ANY"), "Hello");
    EXPECT_EQ(m.GetInt("Missing", "CONFIG"), -1);
    EXPECT_STREQ(m.GetString("Missing2", "CONFIG"), "");

    // The cache key is the section and key joined, upper case; the key id keeps the index.
    SNameID cached("CONFIG_FOV2");
    EXPECT_EQ(m.FindID(cached), fov2.iID);
    SNameID lower("config_fov2");
    // The lookup itself is case-sensitive: the entry is stored as "CONFIG_FOV2", so the lower-case
    // name finds nothing.
    EXPECT_EQ(m.FindID(lower), -1);
    WriteIni("[CONFIG]\nFOV2=10\n");
    EXPECT_EQ(m.GetInt(fov2, config), 130) << "read once, then cached";
    SNameID unresolved("FOV2");
    EXPECT_EQ(m.GetInt(unresolved, config), 130);
    SNameID empty("FOV2");
    // Index -1 makes the id empty although it still has a text, so GetInt answers -1 without using
    // the cached 130.
    empty.iID = -1;
    EXPECT_EQ(m.GetInt(empty, config), -1);
    // Forgotten values are read again at their next use, through the same key ids.
    const int index = fov2.iID;
    m.ForgetValues();
    EXPECT_EQ(m.GetInt(fov2, config), 10);
    EXPECT_EQ(fov2.iID, index);
    EXPECT_EQ(m.GetInt(fov1, config), 95);
}

TEST_F(OptionsManagerTest, AnIniOverrideWinsOverConstAndFileAndLoadConfig) {
    WriteIni("[CONFIG]\nFOV1=100\nFOV2=130\n");
    // An override is kept beside the file, keyed by path, section and key. It therefore reaches
    // both OptionsManager and LoadConfig, and the last check shows that the file's text has not
    // changed.
    SetPrivateProfileOverride(IniPath().c_str(), "CONFIG", "FOV1", "77");
    SetPrivateProfileOverride(IniPath().c_str(), "CONFIG", "FOV2", "120");
    OptionsManager m;
    EXPECT_EQ(m.GetInt("FOV1", "CONFIG"), 77);  // "Const" says 95
    EXPECT_STREQ(m.GetString("FOV2", "CONFIG"), "120");
    // The Const record still answers another section's key of the same name.
    EXPECT_EQ(m.GetInt("FOV1", "CAMERA"), 95);
    SEngineOptions o;
    LoadConfig(o, IniPath().c_str());
    EXPECT_FLOAT_EQ(o.fFOV1, 77.0f);
    // Overrides outlive this test's objects, so they must be cleared here or later tests would
    // read them.
    ClearPrivateProfileOverrides();
    EXPECT_EQ(testsupport::ReadFile(Path("DATA/CONFIG/cfg.ini")), "[CONFIG]\nFOV1=100\nFOV2=130\n");
}

TEST_F(OptionsManagerTest, OnlyThePartAskedForIsFilled) {
    WriteIni("[CONFIG]\nDepth=42\nMenuMap=MAP_01\n");
    OptionsManager m;
    // A cache entry has an integer part and a text part, and the first read fills just the kind
    // asked for. The order of these calls is thus part of the test: Depth is read as text first,
    // MenuMap as an integer first.
    EXPECT_STREQ(m.GetString("Depth", "CONFIG"), "42");
    EXPECT_EQ(m.GetInt("Depth", "CONFIG"), -1) << "first read as text";
    EXPECT_EQ(m.GetInt("MenuMap", "CONFIG"), 0);
    EXPECT_STREQ(m.GetString("MenuMap", "CONFIG"), "") << "first read as an integer";

    m.SetInt("Depth", 7, "CONFIG");
    EXPECT_EQ(m.GetInt("Depth", "CONFIG"), 7);
    EXPECT_STREQ(m.GetString("Depth", "CONFIG"), "42") << "the text stays as it was";
}

TEST_F(OptionsManagerTest, WritesGoToTheIniFileAtOnceKeepingTheRest) {
    WriteIni("; settings\r\n[CONFIG]\r\nScreenWidth=1024\r\n; keep me\r\nGamma=3\r\n\r\n[DEVELOP]\r\nWindowed=1\r\n");
    OptionsManager m;
    m.SetInt("ScreenWidth", 800, "CONFIG");
    m.SetString("MenuMap", "MAP_02", "CONFIG");
    // FOV1 also has a "Const" record. Setting it to 60 does not change what GetInt returns, which
    // stays 95.
    m.SetInt("FOV1", 60, "CONFIG");
    std::string ini = testsupport::ReadFile(Path("DATA/CONFIG/cfg.ini"));
    EXPECT_NE(ini.find("ScreenWidth=800"), std::string::npos);
    EXPECT_NE(ini.find("MenuMap=MAP_02"), std::string::npos);
    for (const char* kept : {"; settings", "; keep me", "Gamma=3", "[DEVELOP]", "Windowed=1"})
        EXPECT_NE(ini.find(kept), std::string::npos) << kept;
    EXPECT_EQ(m.GetInt("ScreenWidth", "CONFIG"), 800);
    EXPECT_EQ(m.GetInt("FOV1", "CONFIG"), 95) << "the database still wins; nothing is written there";
}

// Starts each test with no open database and catches message boxes in m_boxes and m_types, so that
// a failed open can be checked and does not wait for a user.
class OpenDataBaseTest : public dbtest::BaseFolderTest {
protected:
    void SetUp() override {
        BaseFolderTest::SetUp();
        RegisterDataBaseInterfaces();
        m_saved = g_pDataBase;
        g_pDataBase = nullptr;
        platform::SetMessageBoxHook([this](const char* text, const char* caption, UINT type) {
            m_boxes.push_back(std::string(caption) + ": " + text);
            m_types.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture and must be gone before the fixture is. The
        // saved database pointer goes back only after CloseDataBase has run.
        platform::SetMessageBoxHook({});
        CResourceEngine::CloseDataBase();
        g_pDataBase = m_saved;
        BaseFolderTest::TearDown();
    }
    std::vector<std::string> m_boxes;
    std::vector<UINT> m_types;
    IDataBase* m_saved = nullptr;
};

TEST_F(OpenDataBaseTest, AFailedOpenShowsItsBoxOnceAndStaysAFailure) {
    testsupport::WriteFile(Path("Data/VelkorDB.tab"), "\x01\x00");  // damaged
    EXPECT_FALSE(CResourceEngine::OpenDataBase());
    EXPECT_FALSE(CResourceEngine::OpenDataBase()) << "the second call answers false too";
    // Two failed calls but one box: the second call must still answer false without telling the
    // user again.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Error (code 0x0001): Error for open database");
    EXPECT_TRUE(m_types[0] & MB_ICONERROR);
}

TEST_F(OpenDataBaseTest, OpensTheGamesDatabaseWithDeletedRecordsIncluded) {
    dbtest::WriteGolden(m_dir.Path());
    // The golden database is written under the name Test, while OpenDataBase looks for VelkorDB,
    // so its three files are renamed together.
    for (const char* ext : {"tab", "ind", "dat"})
        fs::rename(Path(std::string("Data/Test.") + ext), Path(std::string("Data/VelkorDB.") + ext));
    EXPECT_TRUE(CResourceEngine::OpenDataBase());
    EXPECT_TRUE(CResourceEngine::OpenDataBase());
    EXPECT_TRUE(m_boxes.empty());
    SNameID cars("Cars");
    EXPECT_EQ(g_pDataBase->GetRecordCount(cars), 3);
}

}  // namespace
