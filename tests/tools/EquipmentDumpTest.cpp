// velkor-data's equipment views: a mech saved by the game's own stream form read back as
// text, truncated and empty files refused; the sample configurations' ratings and maxima, the
// same as the game's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/DataBaseBIN.h"
#include "engine/InterfaceRegistry.h"
#include "engine/MemoryStream.h"
#include "game/RegisterInterfaces.h"
#include "game/XqEngine.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "platform/PathResolver.h"
#include "objects/Mech.h"
#include "objects/equipment/MechEqp.h"
#include "support/TestSupport.h"
#include "tools/lib/EquipmentDump.h"
#include "tools/lib/SampleData.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& p, const void* data, size_t n) {
    std::ofstream out(p, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

TEST(EquipmentDump, ASavedMechReadsBackAndDamagedFilesAreRefused) {
    testsupport::TempDir dir("mechdump");
    CMech mech;
    mech.name = SNameID("PILOT_ONE");
    mech.displayName = SNameID("Один");
    mech.level = 3;
    mech.CreateMechEqp();
    CMechEqp* e = mech.GetMechEqp();
    e->configId = SNameID("CFG_SCOUT");
    e->ammo[0] = SAmmo{SNameID("MSL_HOMING"), 4};
    e->ammoCount = 1;
    e->cargo.money = 250.0f;
    CMemoryStream s;
    s.Reset(8192);
    mech.SaveToStream(s);
    const fs::path file = dir.Path() / "mech.bin";
    WriteBytes(file, s.GetData(), static_cast<size_t>(s.GetPosition()));

    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(equipdump::DumpMech(file.string(), out, &error)) << error;
    const std::string text = out.str();
    for (const char* line : {"mech name \"PILOT_ONE\" display \"Один\" kind 4 level 3 finished 0 destroyed 0\n",
                             "config CFG_SCOUT ", "money 250.00\n", "ammo MSL_HOMING 4\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    for (size_t cut : {size_t{0}, size_t{10}, static_cast<size_t>(s.GetPosition()) / 2}) {
        const fs::path bad = dir.Path() / ("cut" + std::to_string(cut));
        WriteBytes(bad, s.GetData(), cut);
        std::ostringstream ignored;
        EXPECT_FALSE(equipdump::DumpMech(bad.string(), ignored, &error)) << cut;
    }
    EXPECT_FALSE(equipdump::DumpMech((dir.Path() / "missing").string(), out, &error));
}

TEST(EquipmentDump, ConfigurationsAndTheirMaxima) {
    testsupport::TempDir dir("configdump");
    ASSERT_TRUE(testsupport::CopySampleBase(dir.Str(), nullptr));
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(equipdump::DumpConfigs(dir.Str(), out, &error)) << error;
    std::istringstream lines(out.str());
    std::string line, last;
    int configs = 0;
    float maxima[6] = {};
    while (std::getline(lines, line)) {
        if (line.rfind("config ", 0) == 0) ++configs;
        last = line;
    }
    ASSERT_EQ(std::sscanf(last.c_str(), "maxima %f %f %f %f %f %f", &maxima[0], &maxima[1], &maxima[2], &maxima[3],
                          &maxima[4], &maxima[5]),
              6)
        << last;
    EXPECT_GE(configs, 4);
    // Every rating lies at or below its maximum.
    lines.clear();
    lines.str(out.str());
    while (std::getline(lines, line)) {
        char id[64];
        float r[6];
        if (std::sscanf(line.c_str(), "config %63s ratings %f %f %f %f %f %f", id, &r[0], &r[1], &r[2], &r[3], &r[4],
                        &r[5]) != 7)
            continue;
        for (int k = 0; k < 6; ++k) EXPECT_LE(r[k], maxima[k] + 1e-3f) << id << " " << k;
    }
    EXPECT_FALSE(equipdump::DumpConfigs((dir.Path() / "nothing").string(), out, &error));
}

// The tool rates as the game does: its lines equal the ratings the game's own set-up gives the
// glider choice (the shield counts the glider's strength, the firepower the missiles and
// explosions the guns fire).
TEST(EquipmentDump, RatingsAreTheGamesOwn) {
    testsupport::TempDir dir("configgame");
    ASSERT_TRUE(testsupport::CopySampleBase(dir.Str(), nullptr));
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(equipdump::DumpConfigs(dir.Str(), out, &error)) << error;

    sampledata::CBaseFolderScope scope(platform::ToWinPath(dir.Str()) + "\\");
    CDataBaseBIN db;
    ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
    IDataBase* saved = g_pDataBase;
    g_pDataBase = &db;
    // The registration and set-up of the game's start-up (its world part: the hooks of the
    // whole game would outlive this test).
    ResetInterfaceRegistry();
    RegisterStandardInterfaces();
    RegisterWorldInterfaces();
    std::string expected;
    {
        CXqEngine engine;
        engine.XqInit();
        CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
        ASSERT_TRUE(configs);
        for (int i = 0; i < configs->GetCount(); ++i) {
            const SMechEqp* r = configs->GetConfigByIndex(i);
            char line[256];
            std::snprintf(line, sizeof(line), "config %s ratings %.4f %.4f %.4f %.4f %.4f %.4f\n",
                          configs->GetItem(i).id.szID, r->ratings[0], r->ratings[1], r->ratings[2], r->ratings[3],
                          r->ratings[4], r->ratings[5]);
            expected += line;
        }
        engine.Release();
    }
    ResetInterfaceRegistry();
    g_pDataBase = saved;
    db.CloseDB();
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The scout: a glider of strength 100 under a shield of 100; guns whose shots explode.
    const auto scout = text.find("config CFG_SCOUT ratings ");
    ASSERT_NE(scout, std::string::npos) << text;
    float r[6] = {};
    ASSERT_EQ(std::sscanf(text.c_str() + scout, "config CFG_SCOUT ratings %f %f %f %f %f %f", &r[0], &r[1], &r[2], &r[3],
                          &r[4], &r[5]),
              6);
    EXPECT_FLOAT_EQ(r[0], 200.0f);
    EXPECT_FLOAT_EQ(r[5], 700.0f);
}

}  // namespace
