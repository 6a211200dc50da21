// Streamed music through the loopback device, and the music manager's fades, pause stack and
// silences ticked on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/MusicMng.h"
#include "audio/SoundMusic.h"
#include "engine/InterfaceRegistry.h"
#include "platform/PathResolver.h"
#include "engine/Log.h"
#include "platform/WinTime.h"
#include "support/TestSupport.h"
#include "tools/lib/SoundWriter.h"

namespace {

using sampledata::kMusicBlockFrames;

// Audio moves on only when a test calls for a render, so the helpers pull it in slices, keep step
// with the thread that refills the stream, and then measure where the recorded samples are
// audible.
class StreamTest : public LoopbackSound {
protected:
    // Renders while waiting, after every slice, for the notify thread to have handled each
    // block end that the cursor passed (the wait is for the thread, not for time).
    std::vector<std::int16_t> RenderStream(CSoundMusic& music, int frames) {
        std::vector<std::int16_t> all;
        int done = 0;
        while (done < frames) {
            // Small slices let the refill thread catch up between them; the last slice is cut so
            // that exactly the requested number of frames is returned.
            const int n = std::min(1024, frames - done);
            auto slice = Render(n);
            all.insert(all.end(), slice.begin(), slice.end());
            done += n;
            // Counts whole blocks since this call began, rounding down, so a block still being
            // played is not waited for.
            const int passed = done / kMusicBlockFrames;
            // The limit is taken anew for each slice. A thread that hangs then shows up as a
            // failed expectation later, not as a test that never ends.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // A stopped track may never reach the expected count, so the stopped state ends the
            // wait as well.
            while (music.GetHandledNotifications() < passed && music.GetState() != CSoundMusic::STATE_STOPPED &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
        }
        return all;
    }
    // Frames from the start whose 1024-frame window is audible.
    static int AudibleFrames(const std::vector<std::int16_t>& s) {
        // The result is the end of the last loud window, so a gap before it goes unnoticed here
        // and is left to FirstSilentWindow. It is a multiple of 1024, which is why callers compare
        // with a tolerance of 2048.
        int last = 0;
        for (std::size_t f = 0; f + 1024 <= s.size() / 2; f += 1024)
            if (Rms(s, 0, f, 1024) > 500.0)
                last = static_cast<int>(f) + 1024;
        return last;
    }
    static int FirstSilentWindow(const std::vector<std::int16_t>& s, int until) {
        // The first 2048 frames are skipped so that a quiet start does not count as a gap. Only
        // windows that end by `until` are read, and `until` is not checked against the recording,
        // so it must not exceed the rendered frames.
        for (int f = 2048; f + 1024 <= until; f += 1024)
            if (Rms(s, 0, static_cast<std::size_t>(f), 1024) < 500.0)
                return f;
        return -1;
    }
    std::string WriteTrack(const char* name, double seconds) {
        const auto path = m_Dir.Path() / name;
        // The last argument varies with the first letter of the name: 'l' is 0x6C, so long.ogg
        // gets 0x66C. The four tracks written here start with different letters.
        sampledata::WriteBytes(path, sampledata::EncodeOggVorbis(
                                         sampledata::MakeTone(2, 44100, seconds, 300.0, 0.5), 0x600 + name[0]));
        return path.string();
    }
    // Streams are locals of the test bodies, so they are destroyed before this directory object.
    testsupport::TempDir m_Dir{"music"};
};

TEST_F(StreamTest, TrackAcrossBlocksPlaysWithoutGapAndKeepsItsPartialLastBlock) {
    const int frames = 2 * kMusicBlockFrames + 30000;  // not a multiple of the block
    CSoundMusicOGG music;
    ASSERT_EQ(music.SetFile(WriteTrack("long.ogg", frames / 44100.0).c_str()), S_OK);
    music.SetDirectSound(m_Sound.GetDirectSound());
    ASSERT_EQ(music.Play(false, 0), S_OK);
    // Asks for more than the track holds, so that its end and the stop after it fall inside the
    // recording.
    const auto out = RenderStream(music, 4 * kMusicBlockFrames);
    // The last 2048 frames are left out, since a window that reaches past the end of the track
    // would be partly silent.
    EXPECT_EQ(FirstSilentWindow(out, frames - 2048), -1);
    // Works both ways: a lost partial block makes the figure too small, and old audio played after
    // the end makes it too large.
    EXPECT_NEAR(AudibleFrames(out), frames, 2048);
    EXPECT_EQ(music.GetState(), CSoundMusic::STATE_STOPPED);
}

TEST_F(StreamTest, TrackUnderOneBlockIsHeardOnceThenStops) {
    const int frames = kMusicBlockFrames / 3;
    CSoundMusicOGG music;
    ASSERT_EQ(music.SetFile(WriteTrack("short.ogg", frames / 44100.0).c_str()), S_OK);
    music.SetDirectSound(m_Sound.GetDirectSound());
    ASSERT_EQ(music.Play(false, 0), S_OK);
    // About nine times the length of the track. Were the rest of the block filled with old data,
    // or the block played again, the last audible window would lie far beyond `frames`.
    const auto out = RenderStream(music, 3 * kMusicBlockFrames);
    EXPECT_NEAR(AudibleFrames(out), frames, 2048);
    EXPECT_EQ(music.GetState(), CSoundMusic::STATE_STOPPED);
}

TEST_F(StreamTest, LoopOfAnExactBlockMultipleWrapsWithoutStaleAudio) {
    CSoundMusicOGG music;
    ASSERT_EQ(music.SetFile(WriteTrack("exact.ogg", kMusicBlockFrames / 44100.0).c_str()), S_OK);
    music.SetDirectSound(m_Sound.GetDirectSound());
    ASSERT_EQ(music.Play(true, 0), S_OK);
    // The track is one block long, so five blocks take the render across several wraps.
    const auto out = RenderStream(music, 5 * kMusicBlockFrames);
    // Only the 10 ms ramps at each wrap dip; no whole window of silence or of an old block.
    EXPECT_EQ(FirstSilentWindow(out, 5 * kMusicBlockFrames - 1024), -1);
    EXPECT_TRUE(music.IsMusicPlayed());
    EXPECT_EQ(music.Stop(), S_OK);
    EXPECT_FALSE(music.IsMusicPlayed());
}

TEST_F(StreamTest, StopAndPlayRaceNoRefillAndDamagedFilesFail) {
    CSoundMusicOGG music;
    ASSERT_EQ(music.SetFile(WriteTrack("race.ogg", 0.5).c_str()), S_OK);
    music.SetDirectSound(m_Sound.GetDirectSound());
    // Even rounds loop and odd rounds play once, all on the same object, so each Play may meet a
    // refill left over from the round before.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(music.Play(i % 2 == 0, 0), S_OK);
        // 4096 frames are less than the 22050 of the half-second track, so Stop comes while it is
        // still playing.
        RenderStream(music, 4096);
        music.Stop();
    }
    const auto bad = m_Dir.Path() / "bad.ogg";
    sampledata::WriteBytes(bad, "OggS but nothing else of an Ogg file");
    CSoundMusicOGG broken;
    // SetFile accepts the file because it exists; the damage is found only when Play has to decode
    // it. A missing file, below, already fails in SetFile.
    ASSERT_EQ(broken.SetFile(bad.string().c_str()), S_OK);
    broken.SetDirectSound(m_Sound.GetDirectSound());
    EXPECT_TRUE(FAILED(broken.Play(false, 0)));
    EXPECT_EQ(broken.GetState(), CSoundMusic::STATE_STOPPED);
    EXPECT_TRUE(FAILED(CSoundMusicOGG().SetFile((m_Dir.Path() / "missing.ogg").string().c_str())));
}

// ---------------------------------------------------------------- the manager

// A stream that only records what the manager does to it.
class CFakeMusic : public IMusic {
public:
    int GetObjectSize() override { return sizeof(*this); }
    // The search is case-sensitive: "missing.ogg" fails, while a name with "MISSING" in it would
    // pass.
    HRESULT SetFile(const char* path) override { return std::strstr(path, "missing") ? E_FAIL : S_OK; }
    void SetDirectSound(IDirectSound8*) override {}
    // The start position is recorded apart from m_uPos, which only the tests set. A resume can
    // thus be checked against the position that was reported at the pause.
    HRESULT Play(bool loop, std::uint32_t pos) override {
        m_bPlaying = true;
        m_uStartPos = pos;
        ++m_iPlays;
        return S_OK;
    }
    HRESULT Stop() override {
        m_bPlaying = false;
        return S_OK;
    }
    std::uint32_t GetCurrentPos() override { return m_uPos; }
    bool IsMusicPlayed() override {
        // Lets a test make the stream fail in the middle of a manager tick.
        if (m_bThrow) throw std::runtime_error("stream failed");
        return m_bPlaying;
    }
    int GetState() override { return m_bPlaying ? 2 : 3; }
    HRESULT SetVolume(float v) override {
        m_fVolume = v;
        return S_OK;
    }
    float GetVolume() override { return m_fVolume; }
    float GetDuration() override { return m_fDuration; }
    float GetPlayDuration() override { return 0.0f; }

    bool m_bPlaying = false;
    bool m_bThrow = false;
    // Negative until the manager first sets a volume, as 0 is a real level at the start of a fade.
    float m_fVolume = -1.0f;
    float m_fDuration = 60.0f;
    std::uint32_t m_uPos = 0, m_uStartPos = 0;
    int m_iPlays = 0;
};

int g_iMusicSlot = -1;
// The caller receives the new object; nothing in these tests deletes it.
IInterface* MakeFakeMusic() { return new CFakeMusic; }

// Runs a real manager against fake streams and a fake clock, so a fade moves on only when a test
// advances the clock and calls the manager.
class MusicMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClock(&m_Clock);
        m_Clock.counter = 1000000;
        // Has to precede the first request for a stream, and makes each stream a CFakeMusic, which
        // the cast in Stream relies on.
        RegisterInterfaceFactory(&g_iMusicSlot, MakeFakeMusic, "IGUID_IMusic");
        for (const char* id : {"MUS_A", "MUS_B", "MUS_C", "MUS_D", "MUS_E", "MUS_F", "MUS_MISSING"}) {
            SNameID n = MakeNameID(id);
            m_Mng.AddRecord(n, true);
        }
        for (int i = 0; i < m_Mng.GetCount(); ++i)
            std::snprintf(m_Mng.GetRecord(i)->szFilename, 260, "%s.ogg", m_Mng.GetItem(i).id.GetText());
        // Replaces the name given by the loop, because the fake refuses only a path with "missing"
        // in lower case.
        std::snprintf(m_Mng.GetRecord(Index("MUS_MISSING"))->szFilename, 260, "missing.ogg");
        m_Mng.Run();
    }
    void TearDown() override {
        // The manager is shut down while the fake clock is still in place. The clock is then
        // unset, since it is a member and must not be pointed to after the fixture is gone.
        m_Mng.Done();
        platform::SetClock(nullptr);
    }
    int Index(const char* id) {
        SNameID n = MakeNameID(id);
        return m_Mng.FindID(n);
    }
    // Null until the manager has created the stream, so play the track or call GetMusicObject
    // before using the result.
    CFakeMusic* Stream(const char* id) { return static_cast<CFakeMusic*>(m_Mng.GetRecord(Index(id))->pStream); }
    bool Play(const char* id, float fadeIn, bool loop = true, float endFade = 0.0f) {
        SNameID n = MakeNameID(id);
        return m_Mng.PlayMusic(n, fadeIn, loop, endFade);
    }
    void Tick(int ms) {
        // Steps of 20 ms, with the clock moved before each run. A remainder is dropped and Tick(0)
        // runs nothing; Tick(500) makes 25 steps.
        for (int i = 0; i < ms / 20; ++i) {
            m_Clock.AdvanceSeconds(0.02);
            m_Mng.Run();
        }
    }

    // Declared before the manager, so it is destroyed after it.
    platform::FakeClock m_Clock;
    CMusicMng m_Mng{false};
};

TEST_F(MusicMngTest, FadesFollowTheTicks) {
    ASSERT_TRUE(Play("MUS_A", 2.0f));
    CFakeMusic* a = Stream("MUS_A");
    // The times are added up: the checks fall at 0, 500, 1000, 2000 and 3000 ms of a 2 s fade. The
    // first runs no tick and so tests the volume set by PlayMusic itself; the last shows that the
    // level stays at 1.
    const struct {
        int ms;
        float volume;
    } fadeIn[] = {{0, 0.0f}, {500, 0.25f}, {500, 0.5f}, {1000, 1.0f}, {1000, 1.0f}};
    for (const auto& step : fadeIn) {
        Tick(step.ms);
        EXPECT_NEAR(a->m_fVolume, step.volume, 1e-3) << step.ms;
    }
    EXPECT_FALSE(Play("MUS_A", 1.0f));  // already playing: not restarted
    EXPECT_EQ(a->m_iPlays, 1);

    // StopMusic (2 s) one second into a 2 s fade-in fades out over 1 s from half volume.
    ASSERT_TRUE(Play("MUS_B", 2.0f));
    EXPECT_FALSE(a->m_bPlaying);  // stopped at once, no cross-fade
    CFakeMusic* b = Stream("MUS_B");
    Tick(1000);
    m_Mng.StopMusic(2.0f);
    EXPECT_TRUE(m_Mng.IsFadingOut());
    Tick(500);
    EXPECT_NEAR(b->m_fVolume, 0.25f, 1e-3);
    // One tick more than the 500 ms that are left, so the result does not hang on rounding at the
    // exact end.
    Tick(520);
    EXPECT_FALSE(m_Mng.IsFadingOut());
    EXPECT_FALSE(b->m_bPlaying);
    EXPECT_EQ(m_Mng.GetCurrentMusic(), -1);
}

TEST_F(MusicMngTest, ATrackFadingOutComesBackFromItsLevel) {
    ASSERT_TRUE(Play("MUS_A", 0.0f));
    m_Mng.StopMusic(2.0f);
    Tick(1000);
    CFakeMusic* a = Stream("MUS_A");
    EXPECT_NEAR(a->m_fVolume, 0.5f, 1e-3);
    ASSERT_TRUE(Play("MUS_A", 2.0f));
    // Unlike a track at its normal level, one that is fading out is started again, yet its volume
    // does not jump.
    EXPECT_EQ(a->m_iPlays, 2);
    EXPECT_NEAR(a->m_fVolume, 0.5f, 1e-3);
    EXPECT_FALSE(m_Mng.IsFadingOut());
    // Half of the 2 s fade-in is enough, because it goes on from 0.5 and not from 0.
    Tick(1000);
    EXPECT_NEAR(a->m_fVolume, 1.0f, 1e-3);
}

TEST_F(MusicMngTest, PauseStackKeepsFiveAndResumesWherePaused) {
    const char* ids[] = {"MUS_A", "MUS_B", "MUS_C", "MUS_D", "MUS_E", "MUS_F"};
    for (const char* id : ids) {
        ASSERT_TRUE(Play(id, 0.0f));
        Stream(id)->m_uPos = 4242;
        m_Mng.Pause(true, 1.0f);
        Tick(1100);  // the fade-out ends and the position is written to the entry
    }
    // Six tracks were paused but only five entries exist; the top one is MUS_E, so the sixth was
    // not stored and pushed no older entry out.
    EXPECT_EQ(m_Mng.GetPauseCount(), 5);
    EXPECT_EQ(m_Mng.GetPauseEntry(4).iIndex, Index("MUS_E"));
    EXPECT_EQ(m_Mng.GetPauseEntry(4).uPos, 4242u);
    m_Mng.Pause(false, 0.0f);
    EXPECT_EQ(m_Mng.GetCurrentMusic(), Index("MUS_E"));
    EXPECT_EQ(Stream("MUS_E")->m_uStartPos, 4242u);
    // Four entries are left after the first resume, so the last two of these calls find the stack
    // empty.
    for (int i = 0; i < 6; ++i)
        m_Mng.Pause(false, 0.0f);  // popping an empty stack does nothing
    EXPECT_EQ(m_Mng.GetPauseCount(), 0);
}

TEST_F(MusicMngTest, SilenceRunsOutOnTheTicksAndPausesLikeATrack) {
    m_Mng.SetSilence(10.0f);
    // -2 stands for a running silence, and -1 for nothing at all.
    EXPECT_EQ(m_Mng.GetCurrentMusic(), -2);
    // 499 ticks, which leaves 20 ms of the 10 s.
    Tick(9980);
    EXPECT_TRUE(m_Mng.IsSilence());
    m_Mng.Pause(true, 0.0f);
    EXPECT_FALSE(m_Mng.IsSilence());
    m_Mng.Pause(false, 0.0f);
    EXPECT_TRUE(m_Mng.IsSilence());
    // Two ticks are enough only if the pause kept the remaining 20 ms; a silence started afresh
    // would still be running.
    Tick(40);
    EXPECT_FALSE(m_Mng.IsSilence());
    EXPECT_EQ(m_Mng.GetCurrentMusic(), -1);
}

TEST_F(MusicMngTest, EndWaitOfATrackShorterThanItsFadeIsClampedToZero) {
    Stream("MUS_A");  // not created yet
    SNameID a = MakeNameID("MUS_A");
    // Creates the stream without playing it, so its duration can be set before PlayMusic works out
    // the wait.
    ASSERT_NE(m_Mng.GetMusicObject(a), nullptr);
    Stream("MUS_A")->m_fDuration = 2.0f;
    ASSERT_TRUE(Play("MUS_A", 0.0f, false, 4.0f));
    // 2 s less a 4 s fade would be -2 s.
    EXPECT_EQ(m_Mng.GetEndWait(), 0);
    Stream("MUS_B");
    SNameID b = MakeNameID("MUS_B");
    ASSERT_NE(m_Mng.GetMusicObject(b), nullptr);
    Stream("MUS_B")->m_fDuration = 60.0f;
    ASSERT_TRUE(Play("MUS_B", 0.0f, false, 4.0f));
    // 60 s less the 4 s fade, in milliseconds.
    EXPECT_EQ(m_Mng.GetEndWait(), 56000);
}

TEST_F(MusicMngTest, VolumeZeroOrDisabledDoesNothingAndMissingFilesFailOnce) {
    EXPECT_FALSE(Play("MUS_MISSING", 0.0f));
    EXPECT_EQ(m_Mng.GetRecord(Index("MUS_MISSING"))->iState, 1);
    m_Mng.SetVolume(0.0f);
    EXPECT_FALSE(Play("MUS_A", 0.0f));
    m_Mng.SetSilence(3.0f);
    EXPECT_FALSE(m_Mng.IsSilence());
    // The volume is restored first, so that the next refusal can come only from Enable(false).
    m_Mng.SetVolume(0.5f);
    m_Mng.Enable(false);
    EXPECT_FALSE(Play("MUS_A", 0.0f));
    m_Mng.Enable(true);
    ASSERT_TRUE(Play("MUS_A", 0.0f));
    EXPECT_FLOAT_EQ(Stream("MUS_A")->m_fVolume, 0.5f);
}

TEST_F(MusicMngTest, AFailureInsideTheFadeThreadIsLoggedNotPassedOn) {
    ASSERT_TRUE(Play("MUS_A", 2.0f));
    Stream("MUS_A")->m_bThrow = true;
    // Only the clock moves here; Tick would call Run, and the failure has to occur inside the fade
    // step.
    m_Clock.AdvanceSeconds(0.02);
    g_Log.ForgetLastMessage();
    EXPECT_NO_THROW(CMusicMng::FadeThreadStep());  // a throw here would end the program
    const std::string log = testsupport::ReadFile(platform::ResolvePath(std::string(g_Log.GetFolder()) + "error.log"));
    EXPECT_NE(log.rfind("CMusicMng:FadeThreadFunc"), std::string::npos);
    // The manager's lock was given back: the next tick runs.
    Stream("MUS_A")->m_bThrow = false;
    Tick(20);
    // The 2 s fade-in began at 0, so a level above it shows that a tick has worked since the
    // failure.
    EXPECT_GT(Stream("MUS_A")->m_fVolume, 0.0f);
}

}  // namespace
