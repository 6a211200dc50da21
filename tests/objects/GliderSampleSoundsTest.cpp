// Every sound a glider plays is in the sample data: the builder's "Sounds" table names it and
// the sound manager loads its file. The keys are the glider's own (engine loops by speed band
// and boost, afterburner, the others' engine, start, force field, the glider record's default
// collision sound, the equipment's repair and the pick-up).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "engine/DataBaseBIN.h"
#include "engine/Log.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"
#include "platform/dsound/DSound.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"

namespace {

// The sample base folder as the game runs it: its database and its folder the current one
// (loose sound files are found from there); all put back afterwards.
class GliderSampleSounds : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::CopySampleBase(dir.Path(), &error)) << error;
        g_Log.SetFolder(dir.Str().c_str());
        base = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(dir.Str()) + "\\");
        savedCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", false, false));
        savedDB = g_pDataBase;
        g_pDataBase = &db;
        clock.counter = 1000 * 1000;
        platform::SetClock(&clock);
        platform::dsound::SetLoopbackOutput(true);
    }
    void TearDown() override {
        platform::dsound::SetLoopbackOutput(false);
        platform::SetClock(nullptr);
        if (g_pDataBase == &db) g_pDataBase = savedDB;
        db.CloseDB();
        if (!savedCwd.empty()) std::filesystem::current_path(savedCwd);
        base.reset();
    }
    testsupport::TempDir dir{"glider-sample-sounds"};
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    std::filesystem::path savedCwd;
    CDataBaseBIN db;
    IDataBase* savedDB = nullptr;
    platform::FakeClock clock;
};

TEST_F(GliderSampleSounds, EveryKeyTheGliderPlaysLoadsFromTheSampleData) {
    CSoundManager sounds;
    ASSERT_TRUE(sounds.InitSnd(SSoundFormat{}));
    sounds.InitMngr("Sounds");
    sounds.SetVolumeMng(1.0f);
    std::vector<std::string> keys = {"SND_G_ENGINE_IDLE_L", "SND_G_ENGINE_AFTERBURNER_L", "SND_G_ENGINE_ENEMY",
                                     "SND_G_ENGINE_START",  "SND_G_FORCEFIELD_FULL",      "SND_G_HIT_GLIDER",
                                     "SND_G_HEAL",          "SND_G_MISC_PICKUP"};
    for (int k = 1; k <= 4; ++k) {
        keys.push_back("SND_G_ENGINE_OFFLOAD_" + std::to_string(k));
        keys.push_back("SND_G_ENGINE_ONLOAD_" + std::to_string(k));
    }
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        SNameID id(key.c_str());
        ASSERT_NE(sounds.FindID(id), -1) << "no row in Sounds";
        sounds.LoadResource(id);
        ASSERT_TRUE(sounds.WaitLoad());
        EXPECT_NE(sounds.GetResource(id.iID, false), nullptr) << "its file did not load";
    }
}

}  // namespace
