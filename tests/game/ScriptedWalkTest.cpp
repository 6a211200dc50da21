// The scripted walk's switches: environment values, dash options winning over them, refused
// values, a quoted script path; and a walk that ends the program with 0 or 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "game/ScriptedWalk.h"
#include "game/WalkClock.h"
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
            d("VELKOR_AUTOPILOT", "1"), e("VELKOR_MENU_BACKGROUND", "0"), f("VELKOR_LAPS", "2"),
            g("VELKOR_DRAW_EVERY", "4");
        SWalkSwitches s = ReadWalkSwitches(nullptr);
        EXPECT_EQ(s.sInputScript, "/tmp/env.txt");
        EXPECT_NEAR(s.fFrameTime, 1 / 30.0, 1e-6);
        EXPECT_TRUE(s.bHasSeed);
        EXPECT_EQ(s.uSeed, 7u);
        EXPECT_TRUE(s.bAutopilot);
        EXPECT_FALSE(s.bMenuBackground);
        EXPECT_EQ(s.iLaps, 2);
        EXPECT_EQ(s.iDrawEvery, 4);
        s = ReadWalkSwitches(
            "-m TRACK_02 -Seed 1 -inputscript \"/tmp/a walk.txt\" -menubackground 1 -autopilot 0 -laps 1 -drawevery 8");
        EXPECT_EQ(s.sInputScript, "/tmp/a walk.txt");
        EXPECT_EQ(s.uSeed, 1u);
        EXPECT_TRUE(s.bMenuBackground);
        EXPECT_FALSE(s.bAutopilot);
        EXPECT_NEAR(s.fFrameTime, 1 / 30.0, 1e-6);  // from the environment still
        EXPECT_EQ(s.iLaps, 1);
        EXPECT_EQ(s.iDrawEvery, 8);
    }
    const SWalkSwitches none = ReadWalkSwitches("-frametime 0 -seed x -laps 0");
    EXPECT_EQ(none.fFrameTime, 0);
    EXPECT_FALSE(none.bHasSeed);
    EXPECT_TRUE(none.sInputScript.empty());
    EXPECT_TRUE(none.bMenuBackground);
    EXPECT_EQ(none.iLaps, 0);  // refused: every race keeps its own count
    for (const char* bad : {"-laps x", "-laps -1", "-laps 100001", "-laps 2x"}) EXPECT_EQ(ReadWalkSwitches(bad).iLaps, 0) << bad;
    for (const char* bad : {"-drawevery 0", "-drawevery -3", "-drawevery 1001", "-drawevery 4x", "-drawevery x"})
        EXPECT_EQ(ReadWalkSwitches(bad).iDrawEvery, 1) << bad;  // refused: every frame drawn
}

// -drawevery 4: a race's first frame and every fourth after it, a stage change's and the one a
// pending shot takes are drawn; the count starts again with the next race; once the script
// ends, or without one, every frame is.
TEST(ScriptedWalk, DrawEveryLeavesOutRaceFramesButNoneTheWalkOrTheRaceNeeds) {
    testsupport::TempDir dir("walkdraw");
    const std::string script = dir.Str() + "/walk.txt";
    std::ofstream(script) << "wait 10\nshot " << dir.Str() << "/x.bmp\nwait 1\nquit\n";
    SWalkSwitches s;
    s.sInputScript = script;
    s.iDrawEvery = 4;
    ASSERT_TRUE(BeginScriptedWalk(s));
    std::string drawn;
    // One race frame, then the walk's step in the pump, as the race loop runs them.
    auto frame = [&drawn](bool first, bool stageChange) {
        drawn += ScriptedWalkDrawsRaceFrame(first, stageChange) ? 'D' : '.';
        return ScriptedWalkFrame(nullptr, "-");
    };
    for (int i = 0; i < 6; ++i) frame(i == 0, i == 2);
    for (int i = 0; i < 5; ++i) frame(i == 0, false);  // the next race
    EXPECT_EQ(drawn, "D.D.D.D...D");
    // Past the wait the shot is pending (no picture is ever presented here): every frame is
    // drawn for it, whatever the count.
    for (int i = 0; i < 8; ++i) frame(false, false);
    EXPECT_EQ(drawn.substr(drawn.size() - 4), "DDDD");
    EndScriptedWalk();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ScriptedWalkDrawsRaceFrame(i == 0, false));
    s.sInputScript.clear();
    ASSERT_TRUE(BeginScriptedWalk(s));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ScriptedWalkDrawsRaceFrame(i == 0, false)) << "no script";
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

// The walk's clock: fixed steps per frame; in a network session the real time from where it
// stood (never back), frames paced to the frame time, and back to fixed steps after.
TEST(WalkClock, FixedStepsThenRealTimePacedThenFixedAgain) {
    std::int64_t real = 5000000;  // the fake real clock, microseconds
    std::vector<std::int64_t> slept;
    CWalkClock clock(
        10, 0.02, [&real] { return real; },
        [&](std::int64_t us) {
            slept.push_back(us);
            real += us;
        });
    EXPECT_EQ(clock.Counter(), 10000000);
    clock.Advance();
    clock.Advance();
    clock.SleepMs(500);  // a fixed clock does not sleep
    EXPECT_EQ(clock.Counter(), 10040000);
    EXPECT_TRUE(slept.empty());

    clock.SetRealTime(true);
    EXPECT_EQ(clock.Counter(), 10040000);
    real += 7000;  // within a frame the counter follows the real time
    EXPECT_EQ(clock.Counter(), 10047000);
    clock.Advance();  // a short frame sleeps to its 20 ms
    EXPECT_EQ(slept, (std::vector<std::int64_t>{13000}));
    EXPECT_EQ(clock.Counter(), 10060000);
    real += 50000;  // a long frame does not
    clock.Advance();
    EXPECT_EQ(slept.size(), 1u);
    clock.SleepMs(3);
    EXPECT_EQ(slept.back(), 3000);
    EXPECT_EQ(clock.Counter(), 10113000);

    clock.SetRealTime(false);
    real += 1000000;
    clock.Advance();
    EXPECT_EQ(clock.Counter(), 10133000);
    SYSTEMTIME t{};
    clock.LocalTime(&t);
    EXPECT_EQ(t.wYear, 2000);
    EXPECT_EQ(t.wSecond, 10);
    EXPECT_EQ(t.wMilliseconds, 133);
}
