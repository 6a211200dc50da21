// The scripted walk's switches: environment values, dash options winning over them, refused
// values, a quoted script path; and a walk that ends the program with 0 or 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "game/ScriptedWalk.h"
#include "support/TestSupport.h"

namespace {

struct Env {
    Env(const char* k, const char* v) : key(k) { setenv(k, v, 1); }
    ~Env() { unsetenv(key); }
    const char* key;
};

TEST(ScriptedWalk, EnvironmentAndDashOptionsWhichWin) {
    {
        Env a("VELKOR_INPUT_SCRIPT", "/tmp/env.txt"), b("VELKOR_FRAME_TIME", "0.0333333"), c("VELKOR_SEED", "7"),
            d("VELKOR_AUTOPILOT", "1"), e("VELKOR_MENU_BACKGROUND", "0");
        SWalkSwitches s = ReadWalkSwitches(nullptr);
        EXPECT_EQ(s.sInputScript, "/tmp/env.txt");
        EXPECT_NEAR(s.fFrameTime, 1 / 30.0, 1e-6);
        EXPECT_TRUE(s.bHasSeed);
        EXPECT_EQ(s.uSeed, 7u);
        EXPECT_TRUE(s.bAutopilot);
        EXPECT_FALSE(s.bMenuBackground);
        s = ReadWalkSwitches("-m TRACK_02 -Seed 1 -inputscript \"/tmp/a walk.txt\" -menubackground 1 -autopilot 0");
        EXPECT_EQ(s.sInputScript, "/tmp/a walk.txt");
        EXPECT_EQ(s.uSeed, 1u);
        EXPECT_TRUE(s.bMenuBackground);
        EXPECT_FALSE(s.bAutopilot);
        EXPECT_NEAR(s.fFrameTime, 1 / 30.0, 1e-6);  // from the environment still
    }
    const SWalkSwitches none = ReadWalkSwitches("-frametime 0 -seed x");
    EXPECT_EQ(none.fFrameTime, 0);
    EXPECT_FALSE(none.bHasSeed);
    EXPECT_TRUE(none.sInputScript.empty());
    EXPECT_TRUE(none.bMenuBackground);
}

TEST(ScriptedWalk, QuitEndsWithZeroAndABadStepWithThree) {
    testsupport::TempDir dir("walk");
    const std::string good = dir.Str() + "/good.txt", bad = dir.Str() + "/bad.txt";
    std::ofstream(good) << "wait 1\nquit\n";
    std::ofstream(bad) << "wait 1\nfly 3\n";
    SWalkSwitches s;
    s.sInputScript = good;
    ASSERT_TRUE(BeginScriptedWalk(s));
    EXPECT_EQ(ScriptedWalkFrame(nullptr, "-"), -1);
    EXPECT_EQ(ScriptedWalkFrame(nullptr, "-"), 0);
    s.sInputScript = bad;
    EXPECT_FALSE(BeginScriptedWalk(s));
    EXPECT_EQ(ScriptedWalkFrame(nullptr, "-"), 3);
    s.sInputScript = good;
    ASSERT_TRUE(BeginScriptedWalk(s));
    EXPECT_EQ(ScriptedWalkFrame(nullptr, "-"), -1);
    EndScriptedWalk();
    EXPECT_FALSE(ScriptedWalkActive());
    EXPECT_EQ(ScriptedWalkFrame(nullptr, "-"), -1);
}

}  // namespace
