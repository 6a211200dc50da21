// The video player on a fake clock: its results (end, skip, device lost), the picture it
// shows, where the picture goes, and damaged or soundless set-ups.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/MediaPlayer.h"
#include "platform/WinTime.h"
#include "tools/lib/VideoWriter.h"

namespace {

// Screen, input and sound device of the player; every pass of the player's loop is one
// sixtieth of a second on the fake clock.
class CFakeOutput : public IMediaOutput {
public:
    CFakeOutput(platform::FakeClock& clock, IDirectSound8* ds) : m_Clock(clock), m_pDS(ds) {}
    IDirectSound8* GetDirectSound() override { return m_pDS; }
    bool BeginVideo(int w, int h) override {
        m_iWidth = w;
        m_iHeight = h;
        ++m_iBegun;
        return true;
    }
    void EndVideo() override { ++m_iEnded; }
    void ShowFrame(const std::uint32_t* pixels, int w, int h) override {
        ++m_iFrames;
        // Copies the picture, so a test can still check it after the player is gone.
        m_Last.assign(pixels, pixels + static_cast<std::size_t>(w) * h);
    }
    void Clear(std::uint32_t argb) override { m_Clears.push_back(argb); }
    // This call alone advances the pass counter. CheckDeviceLost compares the same counter without
    // moving it, and the default of -1 matches no pass.
    bool IsSkipPressed() override { return ++m_iPass == m_iSkipAt; }
    bool CheckDeviceLost() override { return m_iPass == m_iLoseAt; }
    // Time advances in fixed steps, so 1.5 seconds of video correspond to 90 calls and no real
    // waiting.
    void PumpMessages() override { m_Clock.AdvanceSeconds(1.0 / 60.0); }

    platform::FakeClock& m_Clock;
    IDirectSound8* m_pDS;
    int m_iWidth = 0, m_iHeight = 0, m_iBegun = 0, m_iEnded = 0, m_iFrames = 0, m_iPass = 0;
    int m_iSkipAt = -1, m_iLoseAt = -1;
    std::vector<std::uint32_t> m_Last;
    std::vector<std::uint32_t> m_Clears;
};

class MediaPlayerTest : public LoopbackSound {
protected:
    void SetUp() override {
        LoopbackSound::SetUp();
        platform::SetClock(&m_Clock);
        // 15 pictures a second for 1.5 seconds, with sound. The bar checks below rely on the 320
        // by 240 size.
        m_Video = sampledata::EncodeTheoraVideo(320, 240, 15, 1.5, true, 0x7700);
    }
    void TearDown() override {
        // The clock is a member of this fixture, so the global pointer must be dropped before the
        // fixture is destroyed.
        platform::SetClock(nullptr);
        LoopbackSound::TearDown();
    }
    // Plays bytes from memory and checks the clean-up on every outcome. The buffer count is taken
    // before the player exists and compared while it is still alive, so PlayMemory itself has to
    // release its buffers, not the destructor.
    int Play(CFakeOutput& out, const std::string& bytes) {
        const int buffers = platform::dsound::GetLiveBufferCount();
        CMediaPlayer player;
        player.Init(&out);
        const int r = player.PlayMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "test.ogg");
        EXPECT_EQ(out.m_iBegun, out.m_iEnded);  // whatever was opened is released
        EXPECT_EQ(platform::dsound::GetLiveBufferCount(), buffers);
        return r;
    }
    platform::FakeClock m_Clock;
    std::string m_Video;
};

TEST_F(MediaPlayerTest, PlaysToTheEndWithTheBarsInPlace) {
    CFakeOutput out(m_Clock, m_Sound.GetDirectSound());
    EXPECT_EQ(Play(out, m_Video), CMediaPlayer::RESULT_END);
    EXPECT_EQ(out.m_iWidth, 320);
    EXPECT_EQ(out.m_iHeight, 240);
    EXPECT_GE(out.m_iFrames, 15);  // most of the 22 frames; late ones may be dropped
    // Stops the test here on a wrong size, because the loop below indexes into the picture.
    ASSERT_EQ(out.m_Last.size(), 320u * 240u);
    // The middle of each bar, compared with the player's own colour rule.
    for (int bar = 0; bar < 8; ++bar) {
        const sampledata::SYuvColor c = sampledata::BarColor(bar);
        // Red and blue are luma plus twice the chroma offset, and green is plain luma. For
        // example, y 100 with v 150 gives red 144, while v 220 gives 284, clamped to 255.
        const int r = std::clamp(c.y + 2 * (c.v - 128), 0, 255), b = std::clamp(c.y + 2 * (c.u - 128), 0, 255);
        // Row 120 is the middle of the picture and each bar is 40 pixels wide, so bar 3 is sampled
        // at column 140, well away from its edges. Theora is lossy, hence the tolerance of 12.
        const std::uint32_t px = out.m_Last[120 * 320 + bar * 40 + 20];
        EXPECT_NEAR(static_cast<int>(px >> 16 & 0xFF), r, 12) << bar;
        EXPECT_NEAR(static_cast<int>(px >> 8 & 0xFF), c.y, 12) << bar;
        EXPECT_NEAR(static_cast<int>(px & 0xFF), b, 12) << bar;
    }
    EXPECT_EQ(out.m_Clears.back(), 0xFF000000u);
}

TEST_F(MediaPlayerTest, SkipGivesOneAndADeviceLossTwo) {
    CFakeOutput skip(m_Clock, m_Sound.GetDirectSound());
    // The skip is seen on the first pass, before any picture has been shown.
    skip.m_iSkipAt = 1;
    EXPECT_EQ(Play(skip, m_Video), CMediaPlayer::RESULT_SKIP);
    EXPECT_EQ(skip.m_iFrames, 0);
    EXPECT_EQ(skip.m_Clears.back(), 0xFF000000u);

    CFakeOutput lost(m_Clock, m_Sound.GetDirectSound());
    // Pass 40 is about two thirds of a second in, well before the video's end.
    lost.m_iLoseAt = 40;
    EXPECT_EQ(Play(lost, m_Video), CMediaPlayer::RESULT_DEVICE_LOST);
    // Needed before the next line, where size() - 2 would wrap around with fewer than two entries.
    ASSERT_GE(lost.m_Clears.size(), 2u);
    EXPECT_EQ(lost.m_Clears[lost.m_Clears.size() - 2], 0xFFFF0000u);  // red, then black
}

TEST_F(MediaPlayerTest, DamagedFilesAndNoSoundDeviceReturnAtOnce) {
    CFakeOutput out(m_Clock, m_Sound.GetDirectSound());
    EXPECT_EQ(Play(out, m_Video.substr(0, 200)), CMediaPlayer::RESULT_END);
    // The page marker of an Ogg stream followed by filler, so the start looks right but no valid
    // page follows.
    EXPECT_EQ(Play(out, "OggS" + std::string(5000, '\x11')), CMediaPlayer::RESULT_END);
    std::string broken = m_Video;
    broken[100] ^= 0x55;  // inside the first header page
    EXPECT_EQ(Play(out, broken), CMediaPlayer::RESULT_END);
    // The same output served all three damaged inputs, so this covers each of them.
    EXPECT_EQ(out.m_iFrames, 0);

    CFakeOutput silent(m_Clock, nullptr);
    EXPECT_EQ(Play(silent, m_Video), CMediaPlayer::RESULT_END);
    EXPECT_EQ(silent.m_iFrames, 0);
    // The output was opened once, and the check in Play shows it was closed again. RESULT_END is
    // also what a full playback returns, so the frame count is what tells the two apart.
    EXPECT_EQ(silent.m_iBegun, 1);
}

// A sound device is present here; only the file lacks a sound track. The result is again
// RESULT_END with no picture shown.
TEST_F(MediaPlayerTest, AVideoWithoutSoundNeverStarts) {
    CFakeOutput out(m_Clock, m_Sound.GetDirectSound());
    EXPECT_EQ(Play(out, sampledata::EncodeTheoraVideo(160, 96, 15, 0.5, false, 0x7710)), CMediaPlayer::RESULT_END);
    EXPECT_EQ(out.m_iFrames, 0);
}

TEST(VideoRect, FullWidthLetterboxedAndCentred) {
    // Height follows from the full screen width: 640x272 on 1024 wide gives 1024 * 272 / 640 =
    // 435.2, cut to 435, and the top is (768 - 435) / 2 = 166.5, cut to 166. The last case would
    // be 1200 high, so it is limited to 600 and starts at 0.
    const struct {
        int sw, sh, fw, fh;
        SVideoRect expected;
    } cases[] = {
        {1024, 768, 640, 480, {0, 0, 1024, 768}},
        {1024, 768, 640, 272, {0, 166, 1024, 435}},
        {800, 600, 320, 480, {0, 0, 800, 600}},  // taller than the screen: cut to its height
    };
    for (const auto& c : cases) {
        const SVideoRect r = ComputeVideoRect(c.sw, c.sh, c.fw, c.fh);
        EXPECT_EQ(r.y, c.expected.y) << c.fw << "x" << c.fh;
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

}  // namespace
