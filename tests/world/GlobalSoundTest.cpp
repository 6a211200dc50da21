// Ambient sounds by the hour of the game day, played through a sound manager on the loopback
// device.
#include <gtest/gtest.h>

#include <memory>

#include "audio/SoundManager.h"
#include "engine/FrameTimer.h"
#include "platform/dsound/DSound.h"
#include "support/TestSupport.h"
#include "tools/lib/SoundWriter.h"
#include "world/Environment.h"
#include "world/GlobalSound.h"

namespace {

// The fixture gives each test a sound manager on the loopback device with one generated tone, and
// installs it as g_pSoundManager for CGlobalSound to play through. Tests set the day count and the
// elapsed time by hand, then call Run with a small step, so nothing waits for real time. The day
// count, timer, random source and manager pointer are global, so TearDown puts them back or clears
// them.
class GlobalSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loopback is chosen before InitSnd so that the manager starts on it and needs no sound
        // card.
        platform::dsound::SetLoopbackOutput(true);
        m_Mng = std::make_unique<CSoundManager>();
        ASSERT_TRUE(m_Mng->InitSnd(SSoundFormat{}));
        sampledata::WriteBytes(m_Dir.Path() / "birds.wav",
                               sampledata::EncodeWave(sampledata::MakeTone(1, 22050, 2.0, 600.0)));
        SNameID id("SND_BIRDS");
        m_Mng->AddRecord(id, true);
        SSoundRecord* r = m_Mng->GetRecord(id.iID);
        std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", (m_Dir.Path() / "birds.wav").string().c_str());
        r->fVolume = 1.0f;
        m_Mng->InitMngr("Sounds");
        g_pSoundManager = m_Mng.get();
        m_SavedDay = g_Environment.m_fDayCount;
        m_SavedElapsed = g_FrameTimer.m_dElapsed;
        // Half of the range, always: the schedule is then known.
        CGlobalSound::SetRandom([](float max) { return max * 0.5f; });
    }
    void TearDown() override {
        CGlobalSound::SetRandom(nullptr);
        g_Environment.m_fDayCount = m_SavedDay;
        g_FrameTimer.m_dElapsed = m_SavedElapsed;
        // The global pointer is cleared before the manager is destroyed, so it never points to a
        // dead one.
        g_pSoundManager = nullptr;
        m_Mng.reset();
        platform::dsound::SetLoopbackOutput(false);
    }
    static SGlobalSoundEntry Birds(int startHour, int endHour, bool looped) {
        SGlobalSoundEntry e;
        e.sound = SNameID("SND_BIRDS");
        e.fInterval = 10.0f;
        e.fDuration = 4.0f;
        e.bLooped = looped;
        e.iStartHour = startHour;
        e.iEndHour = endHour;
        // The entry counts as already scheduled: a Run at 4.99 with a step of 0.02 reaches 5.01
        // and passes this start.
        e.fNextStart = 5.0f;
        e.fSlot = 3.0f;
        return e;
    }
    bool Playing() {
        SNameID id("SND_BIRDS");
        return m_Mng->IsPlaying(id);
    }

    testsupport::TempDir m_Dir{"globalsound"};
    std::unique_ptr<CSoundManager> m_Mng;
    float m_SavedDay = 0.0f;
    double m_SavedElapsed = 0.0;
};

TEST_F(GlobalSoundTest, PlaysOnlyWithinItsHoursAndOtherwiseWaitsHalfAnInterval) {
    // The fraction of the day count times 24 is the hour; whole days don't matter. Start is
    // included and end is not, so no hour can be both at least 20 and below 6.
    const struct {
        int startHour, endHour;
        float dayCount;
        bool plays;
    } cases[] = {
        {6, 20, 3.0f + 6.01f / 24.0f, true},    // 6:00 of the fourth day
        {6, 20, 19.99f / 24.0f, true},
        {6, 20, 20.01f / 24.0f, false},         // 20:00: the window has closed
        {6, 20, 5.99f / 24.0f, false},
        {20, 6, 23.0f / 24.0f, false},          // a window that never opens
        {0, 24, 0.5f, true},
    };
    for (const auto& c : cases) {
        CGlobalSound ambient;
        ASSERT_TRUE(ambient.AddEntry(Birds(c.startHour, c.endHour, false)));
        g_Environment.m_fDayCount = c.dayCount;
        g_FrameTimer.m_dElapsed = 4.99;
        ambient.Run(0.02f);
        EXPECT_EQ(m_Mng->GetSourceCount(), c.plays ? 1 : 0) << c.dayCount;
        // A refused start moves on by 5 from the old start, 5 + 5 = 10, and not from the current
        // 5.01. A start that plays keeps its time.
        EXPECT_FLOAT_EQ(ambient.GetEntry(0).fNextStart, c.plays ? 5.0f : 10.0f) << c.dayCount;
        // Sources are dropped here so that the next case counts from zero.
        m_Mng->Done();
    }
}

TEST_F(GlobalSoundTest, AFreshEntryIsScheduledInTheFirstFrameAndALoopStopsWithItsSlot) {
    CGlobalSound ambient;
    SGlobalSoundEntry e = Birds(0, 24, true);
    e.fNextStart = 0.0f;
    e.fSlot = 0.0f;
    ambient.AddEntry(e);
    for (int i = 0; i < CGlobalSound::kMaxEntries - 1; ++i)
        EXPECT_TRUE(ambient.AddEntry(Birds(0, 24, false)));
    // Entry e and the loop have filled the table to kMaxEntries, so one more is refused until
    // Clear makes room.
    EXPECT_FALSE(ambient.AddEntry(Birds(0, 24, false)));
    ambient.Clear();
    ambient.AddEntry(e);

    g_Environment.m_fDayCount = 0.5f;
    g_FrameTimer.m_dElapsed = 0.0;
    ambient.Run(0.02f);
    // An entry with start 0 isn't played at once: the first Run only gives it a time and a slot.
    EXPECT_FALSE(Playing());
    // next start = 0.02 + 5 + 5, slot = 2 + 2.
    EXPECT_FLOAT_EQ(ambient.GetEntry(0).fNextStart, 10.02f);
    EXPECT_FLOAT_EQ(ambient.GetEntry(0).fSlot, 4.0f);

    // 10 + 0.05 has passed the start at 10.02. The later check at 12.05 still lies before the end
    // of the slot at 14.02.
    g_FrameTimer.m_dElapsed = 10.0;
    ambient.Run(0.05f);
    EXPECT_TRUE(Playing());
    g_FrameTimer.m_dElapsed = 12.0;
    ambient.Run(0.05f);
    EXPECT_TRUE(Playing());
    g_FrameTimer.m_dElapsed = 14.0;
    ambient.Run(0.05f);  // 10.02 + 4 <= 14.05: the slot is over
    EXPECT_FALSE(Playing());
    // The next start is drawn as at first, 5 + 5 after the current time.
    EXPECT_FLOAT_EQ(ambient.GetEntry(0).fNextStart, 14.05f + 10.0f);
}

// A loop sounding when the race ends (no more Run) or its track's entries go stops then.
TEST_F(GlobalSoundTest, ALoopStopsWhenTheEntriesGoOrTheRaceEnds) {
    for (bool clear : {false, true}) {
        CGlobalSound ambient;
        ambient.AddEntry(Birds(0, 24, true));
        g_Environment.m_fDayCount = 0.5f;
        g_FrameTimer.m_dElapsed = 4.99;
        ambient.Run(0.02f);
        // Without a loop really sounding, the silence checked below would prove nothing.
        ASSERT_TRUE(Playing()) << clear;
        if (clear) ambient.Clear();
        else ambient.StopLoops();
        EXPECT_FALSE(Playing()) << clear;
        // StopLoops silences the loop but keeps its entry, while Clear drops both.
        EXPECT_EQ(ambient.GetCount(), clear ? 0 : 1);
    }
}

}  // namespace
