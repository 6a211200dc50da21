/*
 * Drives CFrameTimer with a fake clock and checks its smoothed frame time, its frames-per-second
 * count and its elapsed time. Frame moves the counter on and calls Update, which averages the last
 * ten intervals; a new timer behaves as if it had already seen ten of 0.025 s. Unless a test
 * changes the frequency, a million ticks make a second. The clock must be in place before a timer
 * is constructed, which SetUp sees to.
 */
#include <gtest/gtest.h>

#include "engine/FrameTimer.h"
#include "platform/WinTime.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.counter = 5000000;
        platform::SetClock(&clock);
    }
    void TearDown() override { platform::SetClock(nullptr); }
    // Advances the counter by ticks and updates.
    float Frame(CFrameTimer& t, std::int64_t ticks) {
        clock.counter += ticks;
        return t.Update();
    }
    platform::FakeClock clock;
};

TEST_F(FrameTimerTest, StartsAsIfAtFortyFramesPerSecond) {
    CFrameTimer t;
    EXPECT_FLOAT_EQ(t.m_fFrameTime, 0.025f);
    EXPECT_EQ(t.m_iFPS, 40);
    for (int i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(Frame(t, 25000), 0.025f) << i;
    EXPECT_EQ(t.m_iFrameCount, 25);
}

TEST_F(FrameTimerTest, AveragesTheLastTenFrames) {
    CFrameTimer t;
    for (int i = 0; i < 10; ++i) Frame(t, 20000);
    EXPECT_FLOAT_EQ(t.m_fFrameTime, 0.02f);
    // One slow frame of 0.12 s raises the average by 0.01 s for ten frames.
    EXPECT_FLOAT_EQ(Frame(t, 120000), 0.03f);
    EXPECT_FLOAT_EQ(t.m_fPrevFrameTime, 0.02f);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(Frame(t, 20000), 0.03f) << i;
    EXPECT_FLOAT_EQ(Frame(t, 20000), 0.02f);
}

TEST_F(FrameTimerTest, FrameTimeIsClamped) {
    CFrameTimer t;
    for (int i = 0; i < 10; ++i) Frame(t, 2000000);
    EXPECT_FLOAT_EQ(t.m_fFrameTime, 1.0f);
    // 10 ticks are 0.00001 s, below the floor of 0.0001 s. Ten frames would already push the slow
    // ones out of the average.
    for (int i = 0; i < 20; ++i) Frame(t, 10);
    EXPECT_FLOAT_EQ(t.m_fFrameTime, 0.0001f);
}

TEST_F(FrameTimerTest, FpsChangesOnlyWhenASecondHasClosed) {
    // 32 frames per second on a counter of 2^20 ticks: every interval is exactly 1/32 s.
    clock.frequency = 1 << 20;
    CFrameTimer t;
    for (int i = 0; i < 32; ++i) Frame(t, 32768);
    EXPECT_EQ(t.m_iFPS, 40);  // exactly 1 s is not yet past it
    Frame(t, 32768);
    // 33 frames took 33/32 = 1.03125 s. The 0.03125 s left over counts towards the next second,
    // which therefore closes after 32 frames.
    EXPECT_EQ(t.m_iFPS, 33);
    EXPECT_FLOAT_EQ(t.m_fSecondAccum, 0.03125f);  // the remainder carries over
    for (int i = 0; i < 31; ++i) Frame(t, 32768);
    EXPECT_EQ(t.m_iFPS, 33);
    Frame(t, 32768);
    EXPECT_EQ(t.m_iFPS, 32);
    EXPECT_FLOAT_EQ(t.m_fFrameTime, 0.03125f);
}

TEST_F(FrameTimerTest, ResumeLeavesThePauseOut) {
    CFrameTimer t;
    for (int i = 0; i < 12; ++i) Frame(t, 25000);
    clock.AdvanceSeconds(5.0);
    t.Resume();
    EXPECT_FLOAT_EQ(Frame(t, 25000), 0.025f);

    CFrameTimer notResumed;
    for (int i = 0; i < 12; ++i) Frame(notResumed, 25000);
    clock.AdvanceSeconds(5.0);
    // Without Resume the pause counts as part of one frame: (9 * 0.025 + 5.025) / 10 = 0.525.
    EXPECT_FLOAT_EQ(Frame(notResumed, 25000), 0.525f);
}

TEST_F(FrameTimerTest, ResetForgetsALongLoad) {
    CFrameTimer t;
    for (int i = 0; i < 5; ++i) Frame(t, 25000);
    clock.AdvanceSeconds(30.0);
    t.Reset();
    EXPECT_EQ(t.m_iFrameCount, 0);
    EXPECT_FLOAT_EQ(Frame(t, 25000), 0.025f);
}

TEST_F(FrameTimerTest, ElapsedTimeSinceCreation) {
    CFrameTimer t;
    clock.AdvanceSeconds(3.0);
    EXPECT_DOUBLE_EQ(t.m_dElapsed, 0.0);
    EXPECT_DOUBLE_EQ(t.GetTime(), 3.0);
    clock.AdvanceSeconds(0.5);
    t.UpdateTime();
    EXPECT_DOUBLE_EQ(t.m_dElapsed, 3.5);
    // The first interval is 3 + 0.5 + 0.5 = 4 s, averaged with nine starting values: (9 * 0.025 +
    // 4) / 10 = 0.4225.
    Frame(t, 500000);
    EXPECT_DOUBLE_EQ(t.m_dElapsed, 4.0);
    // Reading the time moved no frame: the first update spans all four seconds.
    EXPECT_FLOAT_EQ(t.m_fFrameTime, 0.4225f);
}

TEST_F(FrameTimerTest, CounterWithoutFrequencyUsesAMillionTicks) {
    clock.frequency = 0;
    CFrameTimer t;
    EXPECT_EQ(t.m_iFrequency, 1000000);
    EXPECT_FLOAT_EQ(Frame(t, 25000), 0.025f);
}

}  // namespace
