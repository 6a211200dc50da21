// The sample music: pieces written from notes, not held tones. Each changes its strongest tone
// as its chords and melody move, lasts a minute before it repeats, stays below -1 dBFS, differs
// from the others, builds to the same bytes twice, and plays back through the game's own
// streaming reader as it was written.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/SoundMusic.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleMusic.h"

namespace {

using sampledata::SSignal;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinus1dB = 0.891;  // -1 dBFS

// The strongest frequency (40..4000 Hz in steps of 10) of a mono window of interleaved stereo,
// as a person's meter reads the first 4096 samples of each second.
int Strongest(const std::vector<std::int16_t>& stereo, std::size_t firstFrame, int rate) {
    const std::size_t n = std::min<std::size_t>(4096, stereo.size() / 2 - firstFrame);
    int best = 0;
    double top = -1.0;
    for (int f = 40; f < 4000; f += 10) {
        // Goertzel over every other sample.
        const double k = 2.0 * std::cos(2.0 * kPi * f * 2.0 / rate);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = 0; i < n; i += 2) {
            const double x = (stereo[2 * (firstFrame + i)] + stereo[2 * (firstFrame + i) + 1]) * 0.5;
            const double s0 = x + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > top) top = power, best = f;
    }
    return best;
}

// Up to `seconds` whole seconds: a shorter piece gives one tone a second it lasts.
std::vector<int> StrongestPerSecond(const SSignal& s, int seconds) {
    std::vector<int> tones;
    const std::size_t frames = s.samples.size() / 2;
    for (int t = 0; t < seconds && (static_cast<std::size_t>(t) + 1) * s.iRate <= frames; ++t)
        tones.push_back(Strongest(s.samples, static_cast<std::size_t>(t) * s.iRate, s.iRate));
    return tones;
}

double Peak(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak / 32768.0;
}

TEST(SampleMusic, EveryPieceMovesLastsAMinuteAndStaysBelowFullScale) {
    std::set<std::vector<int>> seen;
    for (const sampledata::SMusicPiece& p : sampledata::MusicPieces()) {
        SCOPED_TRACE(p.szID);
        const SSignal s = sampledata::RenderMusicPiece(p);
        ASSERT_EQ(s.iChannels, 2);
        const double seconds = static_cast<double>(s.Frames()) / s.iRate;
        // The loading screen's piece is heard for a moment and the finish's cues once; the others
        // play on and on.
        const std::string id = p.szID;
        if (id == "MUS_WIN" || id == "MUS_LOSE") {
            EXPECT_GE(seconds, 10.0);
            EXPECT_LE(seconds, 30.0);
        } else if (id != "MUS_LOADING") {
            EXPECT_GE(seconds, 60.0);
        }
        EXPECT_LT(Peak(s.samples), kMinus1dB);
        const std::vector<int> tones = StrongestPerSecond(s, 20);
        int changes = 0;
        for (std::size_t i = 1; i < tones.size(); ++i) changes += tones[i] != tones[i - 1];
        EXPECT_GE(changes, 4) << "a held chord";
        EXPECT_TRUE(seen.insert(tones).second) << "sounds as another piece does";
    }
    EXPECT_EQ(sampledata::FindMusicPiece("MUS_NOTHING"), nullptr);
}

TEST(SampleMusic, TwoBuildsWriteTheSameBytesAndAnUnknownIdNothing) {
    testsupport::TempDir dir{"samplemusic"};
    std::string first, second;
    ASSERT_TRUE(sampledata::WriteMusicPiece(dir.Path() / "a", "MUS_TRACK_03", first));
    ASSERT_TRUE(sampledata::WriteMusicPiece(dir.Path() / "b", "MUS_TRACK_03", second));
    EXPECT_EQ(first, "Data\\Music\\track03.ogg");
    EXPECT_EQ(first, second);
    const std::string a = testsupport::ReadFile(dir.Path() / "a/Data/Music/track03.ogg");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == testsupport::ReadFile(dir.Path() / "b/Data/Music/track03.ogg"));
    std::string none;
    EXPECT_FALSE(sampledata::WriteMusicPiece(dir.Path() / "c", "MUS_NOTHING", none));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "c"));
}

class SampleMusicStream : public LoopbackSound {};

// The menus' piece, written as the sample data holds it, through the game's Ogg reader on the
// loopback device: what plays is what was rendered (the same waveform, near the same level),
// still below -1 dBFS.
TEST_F(SampleMusicStream, APieceReadsBackThroughTheGamesReader) {
    testsupport::TempDir dir{"samplemusicstream"};
    std::string file;
    ASSERT_TRUE(sampledata::WriteMusicPiece(dir.Path(), "MUS_MENU", file));
    const SSignal source = sampledata::RenderMusicPiece(*sampledata::FindMusicPiece("MUS_MENU"));
    CSoundMusicOGG music;
    ASSERT_EQ(music.SetFile((dir.Path() / "Data/Music/menu.ogg").string().c_str()), S_OK);
    music.SetDirectSound(m_Sound.GetDirectSound());
    ASSERT_EQ(music.Play(false, 0), S_OK);
    std::vector<std::int16_t> out;
    for (int i = 0; i < 3 * 44100 / 1024; ++i) {
        const auto slice = Render(1024);
        out.insert(out.end(), slice.begin(), slice.end());
    }
    music.Stop();
    EXPECT_LT(Peak(out), kMinus1dB);
    // The stream may start a little late: the best match over the first 2048 frames of delay.
    const std::size_t from = 44100, len = 44100;
    double best = 0.0;
    for (std::size_t lag = 0; lag <= 2048; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = from; i < from + len; i += 3) {
            const double x = source.samples[2 * i];
            const double y = out[2 * (i + lag)];
            xy += x * y, xx += x * x, yy += y * y;
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    EXPECT_GT(best, 0.9);
    const double ratio = Rms(out, 0, from, len) / Rms(source.samples, 0, from, len);
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.3);
}

}  // namespace
