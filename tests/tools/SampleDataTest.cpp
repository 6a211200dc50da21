// The sample data builder: the same bytes on every run, a base folder the engine reads
// (options, a "Const" value, the pack winning over the loose file), and --dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "engine/DataBase.h"
#include "engine/DataBaseBIN.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "engine/PackFiles.h"
#include "resources/ResourceEngine.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = testsupport::ReadFile(e.path());
    return files;
}

// Points the program's base folder and log at a folder for the test's duration.
class BaseScope {
public:
    explicit BaseScope(const fs::path& base) {
        std::memcpy(m_saved, g_szBaseFolder, sizeof(m_saved));
        std::string win = platform::ToWinPath(base.string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        m_log = g_Log.GetFolder();
        g_Log.SetFolder(win.c_str());
    }
    ~BaseScope() {
        std::memcpy(g_szBaseFolder, m_saved, sizeof(m_saved));
        g_Log.SetFolder(m_log.c_str());
    }

private:
    char m_saved[256];
    std::string m_log;
};

TEST(SampleData, TwoRunsWriteTheSameBytes) {
    // The first run is another process's: under CTest velkor-data's write for the whole run, by
    // hand the test cache's (CopySampleBase). Each write takes seconds under the sanitizers.
    testsupport::TempDir a("sample-a"), b("sample-b");
    std::string error;
    ASSERT_TRUE(sampledata::WriteSampleBase(a.Path(), &error)) << error;
    ASSERT_TRUE(testsupport::CopySampleBase(b.Path(), &error)) << error;
    auto ta = ReadTree(a.Path()), tb = ReadTree(b.Path());
    EXPECT_EQ(ta.size(), tb.size());
    for (const auto& [name, bytes] : ta) {
        ASSERT_TRUE(tb.count(name)) << name;
        EXPECT_TRUE(tb[name] == bytes) << name << " differs";
    }
    for (const char* f : {"Data/CONFIG/cfg.ini", "Data/CONFIG/DICode.ini", "Data/VelkorDB.dat", "Data/VelkorDB.tab",
                          "Data/VelkorDB.ind", "Data/velkor.pak"})
        EXPECT_TRUE(ta.count(f)) << f;
    EXPECT_FALSE(fs::exists(sampledata::PackStage(a.Path())));

    // Writing over an existing base folder gives the same bytes again.
    ASSERT_TRUE(sampledata::WriteSampleBase(a.Path(), &error)) << error;
    EXPECT_TRUE(ReadTree(a.Path()) == tb);
}

TEST(SampleData, TheEngineReadsTheBaseFolder) {
    // The writer's folder as every other test gets it (under CTest the run's one write, made by
    // velkor-data); TwoRunsWriteTheSameBytes checks the writer itself.
    testsupport::TempDir dir("sample-read");
    std::string error;
    ASSERT_TRUE(testsupport::CopySampleBase(dir.Path(), &error)) << error;
    BaseScope scope(dir.Path());

    SEngineOptions o;
    LoadConfig(o, MakeBasePath(kConfigFile).c_str());
    EXPECT_TRUE(o.bWindowed);
    EXPECT_EQ(o.iScreenWidth, 1024);
    EXPECT_EQ(o.iScreenHeight, 768);
    EXPECT_EQ(o.iScreenBPS, 32);
    EXPECT_FALSE(o.bVideo) << "the sample data has no intro videos";

    // A "Const" value comes from the database even when the ini file says otherwise.
    testsupport::WriteFile(dir.Path() / "Data/CONFIG/cfg.ini", "[CONFIG]\r\nCameraHeight=50\r\n");
    CDataBaseBIN db;
    ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
    IDataBase* saved = g_pDataBase;
    g_pDataBase = &db;
    OptionsManager options;
    EXPECT_EQ(options.GetInt("CameraHeight", "CONFIG"), 39);
    // What the options screen sets is read back from the file: no "Const" row hides it.
    testsupport::WriteFile(dir.Path() / "Data/CONFIG/cfg.ini",
                           "[CONFIG]\r\nAutoTargetEnable=0\r\nAutoRespawnEnable=0\r\nCollisionEffect=0\r\n"
                           "DrawGun=0\r\nCameraInertia=0\r\nReplayBufferSizeMB=0\r\n");
    OptionsManager edited;
    for (const char* key :
         {"AutoTargetEnable", "AutoRespawnEnable", "CollisionEffect", "DrawGun", "CameraInertia", "ReplayBufferSizeMB"})
        EXPECT_EQ(edited.GetInt(key, "CONFIG"), 0) << key;
    g_pDataBase = saved;

    // The pack holds the probe and wins over the loose file.
    MFFileSystem packs;
    packs.SetBaseFolder(g_szBaseFolder);
    ASSERT_EQ(packs.OpenPacks("Data"), 1);
    SMFFile f;
    ASSERT_TRUE(f.Open(sampledata::kPackProbe, packs));
    char text[64] = {};
    f.Read(text, sizeof(text) - 1);
    EXPECT_STREQ(text, sampledata::kPackProbePacked);
    f.Close();
    packs.ClosePacks();

    // The key-code table: a count, then that many "constant code name" entries.
    std::istringstream keys(testsupport::ReadFile(dir.Path() / "Data/CONFIG/DICode.ini"));
    int count = 0;
    keys >> count;
    std::map<int, std::string> names;
    std::string constant, code, name;
    int read = 0;
    while (keys >> constant >> code >> name) {
        names[std::stoi(code, nullptr, 16)] = name;
        ++read;
    }
    EXPECT_EQ(read, count);
    EXPECT_EQ(names[0x01], "ESC");
    EXPECT_EQ(names[0xC8], "UP");
    EXPECT_EQ(names[257], "MOUSE1");
    EXPECT_EQ(names[513], "JOY1");
    EXPECT_EQ(names[643], "JOYDOWN");
    for (const auto& [c, n] : names) EXPECT_LE(n.size(), 15u) << n;
}

class DumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        BaseScope scope(m_dir.Path());
        fs::create_directories(m_dir.Path() / "Data");
        DataBase db;
        ASSERT_TRUE(db.OpenDatabase("Data\\Dump.dat", true, false));
        ASSERT_TRUE(db.SelectTable("Gliders"));
        ASSERT_TRUE(db.Append("GL_ONE"));
        ASSERT_TRUE(db.SetField("Name", "Say \"hi\" \\ \xCF\xF0\xE8\xE2\xE5\xF2"));  // "Привет"
        ASSERT_TRUE(db.SetField("Mass", 1250.5f));
        ASSERT_TRUE(db.SetField("Seats", 2));
        ASSERT_TRUE(db.Post());
        ASSERT_TRUE(db.Append("GL_OLD"));
        ASSERT_TRUE(db.SetField("DELETED", 1));
        ASSERT_TRUE(db.SetField("Seats", -3));
        ASSERT_TRUE(db.Post());
        ASSERT_TRUE(db.SelectTable("Const"));
        ASSERT_TRUE(db.Append("Key"));
        ASSERT_TRUE(db.SetField("Value", "line\nbreak"));
        ASSERT_TRUE(db.Post());
        ASSERT_TRUE(db.CloseDatabase());
        m_file = (m_dir.Path() / "Data/Dump.dat").string();
    }
    testsupport::TempDir m_dir{"dump"};
    std::string m_file;
};

TEST_F(DumpTest, PrintsEveryTableOneRecordALine) {
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(sampledata::DumpDataBase(m_file, nullptr, out, &error)) << error;
    EXPECT_EQ(out.str(),
              "[Gliders] DELETED:int Name:text Mass:float Seats:int\n"
              "GL_ONE Name=\"Say \\\"hi\\\" \\\\ \xCF\xF0\xE8\xE2\xE5\xF2\" Mass=1250.5 Seats=2\n"
              "GL_OLD DELETED=1 Seats=-3\n"
              "[Const] DELETED:int Value:text\n"
              "Key Value=\"line\\x0Abreak\"\n");

    std::ostringstream one;
    ASSERT_TRUE(sampledata::DumpDataBase(m_file, "Const", one, &error));
    EXPECT_EQ(one.str(), "[Const] DELETED:int Value:text\nKey Value=\"line\\x0Abreak\"\n");
    std::ostringstream none;
    EXPECT_FALSE(sampledata::DumpDataBase(m_file, "Boats", none, &error));
    EXPECT_FALSE(sampledata::DumpDataBase(m_file + ".missing/x.dat", nullptr, none, &error));
}

TEST_F(DumpTest, TheToolPrintsTheSameAndFailsOnADamagedDatabase) {
    fs::path tool = testsupport::BinaryDir() / "tools" / "velkor-data";
    if (!fs::is_regular_file(tool)) GTEST_SKIP() << "velkor-data is not built";
    std::ostringstream expected;
    ASSERT_TRUE(sampledata::DumpDataBase(m_file, nullptr, expected));
    int status = -1;
    EXPECT_EQ(testsupport::RunCommand("'" + tool.string() + "' --dump '" + m_file + "'", &status), expected.str());
    EXPECT_EQ(status, 0);

    testsupport::WriteFile(m_dir.Path() / "Data/Dump.ind", "\x05\x00\x00\x00");
    testsupport::RunCommand("'" + tool.string() + "' --dump '" + m_file + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 1);

    // The tool writing a base folder: under CTest the run's own write (the sample_base fixture,
    // which fails on the tool's error), else one here; a whole write takes seconds.
    const char* run = std::getenv("VELKOR_SAMPLE_BASE");
    if (run && *run) {
        EXPECT_TRUE(fs::exists(fs::path(run) / "Data/velkor.pak")) << run;
        return;
    }
    testsupport::TempDir base("tool-base");
    std::string out = testsupport::RunCommand("'" + tool.string() + "' '" + base.Str() + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(base.Path() / "Data/velkor.pak"));
}

}  // namespace

namespace {

TEST_F(DumpTest, AMistypedPathIsAnErrorThatCreatesNothing) {
    fs::path tool = testsupport::BinaryDir() / "tools" / "velkor-data";
    if (!fs::is_regular_file(tool)) GTEST_SKIP() << "velkor-data is not built";
    const fs::path typo = m_dir.Path() / "Data/Dmup.dat";
    int status = -1;
    std::string err = testsupport::RunCommand("'" + tool.string() + "' --dump '" + typo.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(typo.string()), std::string::npos) << err;
    for (const char* ext : {".dat", ".tab", ".ind"}) EXPECT_FALSE(fs::exists(m_dir.Path() / (std::string("Data/Dmup") + ext)));
}

TEST_F(DumpTest, ADamagedRecordIsLeftOutAndTheRestListed) {
    // The middle record's copy points past the end of the data file.
    std::string ind = testsupport::ReadFile(m_dir.Path() / "Data/Dump.ind");
    ASSERT_EQ(ind.size(), 4u + 3 * 44);
    const std::int32_t far = 1 << 20;
    std::memcpy(ind.data() + 4 + 44 + 36, &far, 4);
    testsupport::WriteFile(m_dir.Path() / "Data/Dump.ind", ind);
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(sampledata::DumpDataBase(m_file, nullptr, out, &error)) << error;
    EXPECT_EQ(out.str(),
              "[Gliders] DELETED:int Name:text Mass:float Seats:int\n"
              "GL_ONE Name=\"Say \\\"hi\\\" \\\\ \xCF\xF0\xE8\xE2\xE5\xF2\" Mass=1250.5 Seats=2\n"
              "[Const] DELETED:int Value:text\n"
              "Key Value=\"line\\x0Abreak\"\n");
}

}  // namespace
