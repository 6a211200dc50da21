// Volume conversion, the two sound readers and the containers' sound objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "AudioTestSupport.h"
#include "audio/SoundContainer.h"
#include "support/TestSupport.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/VideoWriter.h"

namespace {

// Computed independently of the code: n = round(255 v), 10000 log10(1 + g ln(1 + n)) - 10000.
TEST(SoundVolume, LinearToHundredthsOfADecibelFollowsTheTable) {
    // 0.001 gives 0.255 steps, which rounds to 0 and so to full silence. Values outside 0 to 1 get
    // the result of the nearer end: 1.5 gives 0 and -0.5 gives -10000.
    const struct {
        float linear;
        int hundredths;
    } cases[] = {{0.0f, -10000}, {0.001f, -10000}, {0.01f, -4881}, {0.1f, -1973}, {0.25f, -1093},
                 {0.5f, -512},   {0.75f, -208},    {0.9f, -73},     {1.0f, 0},     {1.5f, 0},
                 {-0.5f, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(LinearToDSVolume(c.linear), c.hundredths) << c.linear;
    // The way back gives 128/255 and not 0.5, because 0.5 is 127.5 steps and was rounded up to
    // 128.
    EXPECT_FLOAT_EQ(DSVolumeToLinear(-512), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(DSVolumeToLinear(0), 1.0f);
    EXPECT_FLOAT_EQ(DSVolumeToLinear(-10000), 0.0f);
    // Every step of 1/255 comes back as itself.
    for (int n = 0; n <= 255; ++n)
        EXPECT_FLOAT_EQ(DSVolumeToLinear(LinearToDSVolume(n / 255.0f)), n / 255.0f) << n;
    char name[25];
    DSResultName(DSERR_BUFFERLOST, name);
    EXPECT_STREQ(name, "DSERR_BUFFERLOST");
    // The buffer still holds the earlier name, so an empty result proves that an unknown code
    // clears it.
    DSResultName(12345, name);
    EXPECT_STREQ(name, "");
}

std::string Wave(int channels, int rate = 22050) {
    return sampledata::EncodeWave(sampledata::MakeTone(channels, rate, 0.1, 440.0));
}

// A WAV with one field of its header changed.
std::string Patched(std::string bytes, std::size_t at, std::uint32_t value, int width) {
    // Lowest byte first, as WAV stores its numbers: the value 3 with width 2 writes 03 00. The
    // string is a copy, so the caller's bytes stay as they were.
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

TEST(SoundReaders, AcceptOnlyWellFormedFiles) {
    const std::string mono = Wave(1);
    const std::string ogg = sampledata::EncodeOggVorbis(sampledata::MakeTone(2, 44100, 0.3, 500.0), 77);
    // Two complete Ogg streams one after the other, which the format allows as a chain.
    std::string chained = ogg + sampledata::EncodeOggVorbis(sampledata::MakeTone(2, 44100, 0.2, 700.0), 78);
    // The WAV offsets are those of the plain 44-byte header: 16 is the size of the fmt chunk, 20
    // the format tag, 22 the channels, 32 the block alignment, 34 the bits per sample and 40 the
    // size of the data. The 24-bit case also sets the alignment to 3, so that the header agrees
    // with itself and only the sample size is at issue. 38910 times 65520 is 2549383200, more than
    // a signed 32-bit number holds.
    const struct {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"mono PCM", mono, true},
        {"stereo PCM", Wave(2), true},
        {"float format tag", Patched(mono, 20, 3, 2), false},
        {"fmt chunk of 14 bytes", Patched(mono, 16, 14, 4), false},
        {"data longer than the file", Patched(mono, 40, 0x7FFFFFF0, 4), false},
        {"cut in the data", mono.substr(0, mono.size() / 2), false},
        {"cut in the header", mono.substr(0, 30), false},
        {"24-bit samples", Patched(Patched(mono, 34, 24, 2), 32, 3, 2), false},
        {"eight channels", Patched(mono, 22, 8, 2), false},
        {"38910 channels of 65520 bits", Patched(Patched(mono, 22, 38910, 2), 34, 65520, 2), false},
        {"not RIFF", "RIFX" + mono.substr(4), false},
        {"Ogg Vorbis", ogg, true},
        {"chained Ogg Vorbis", chained, true},
        {"Ogg cut after its headers", ogg.substr(0, 4200), false},
        {"Ogg with a broken header page", Patched(ogg, 40, 0xFFFFFFFF, 4), false},
        {"OggS and noise", "OggS" + std::string(9000, '\x5A'), false},
    };
    for (const auto& c : cases) {
        SDecodedSound out;
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        // The first four bytes choose the reader, so the RIFX case goes to the WAV reader and has
        // to be refused there.
        const bool ok = c.bytes.compare(0, 4, "OggS") == 0 ? DecodeOggSound(p, c.bytes.size(), c.what, out)
                                                           : ReadWaveSound(p, c.bytes.size(), c.what, out);
        EXPECT_EQ(ok, c.accepted) << c.what;
    }
    // The chained file decodes both of its streams into one sound.
    SDecodedSound one, two;
    ASSERT_TRUE(DecodeOggSound(reinterpret_cast<const std::uint8_t*>(ogg.data()), ogg.size(), "one", one));
    ASSERT_TRUE(
        DecodeOggSound(reinterpret_cast<const std::uint8_t*>(chained.data()), chained.size(), "two", two));
    // Four bytes a frame for 16-bit stereo, so about 52920 bytes; the tolerance allows for some
    // difference in length after encoding.
    EXPECT_NEAR(static_cast<double>(one.data.size()), 0.3 * 44100 * 4, 4096);
    // 0.3 s and 0.2 s together make about 88200 bytes. With the second stream left out the size
    // would be some 35000 short, far outside the tolerance.
    EXPECT_NEAR(static_cast<double>(two.data.size()), 0.5 * 44100 * 4, 8192);
}

TEST(SoundReaders, LongOggSoundsGrowTheBufferPastEightMebibytes) {
    // 50 s of stereo: more than the 8 MiB a fixed decode block would hold.
    const std::string ogg =
        sampledata::EncodeOggVorbis(sampledata::MakeTone(2, 44100, 50.0, 300.0, 0.3), 79, 0.0f);
    SDecodedSound out;
    ASSERT_TRUE(DecodeOggSound(reinterpret_cast<const std::uint8_t*>(ogg.data()), ogg.size(), "long", out));
    // 50 s at 44100 frames of 4 bytes are 8820000 bytes, just over the limit of 8388608.
    EXPECT_GT(out.data.size(), 8u * 1024 * 1024);
}

// Adds real files on disk to the loopback device, since the containers load by path.
class ContainerTest : public LoopbackSound {
protected:
    std::string WriteFile(const char* name, const std::string& bytes) {
        const auto path = m_Dir.Path() / name;
        sampledata::WriteBytes(path, bytes);
        return path.string();
    }
    testsupport::TempDir m_Dir{"sounds"};
};

TEST_F(ContainerTest, OnlyMonoKeeps3DAndTheTypeComesFromTheFirstChunk) {
    CSoundContainer stereo;
    // `true` asks for 3D, but a stereo file takes it away again: loading succeeds, and the object
    // then refuses a position.
    stereo.Init(&m_Sound, true);
    ASSERT_TRUE(stereo.LoadFromFile(WriteFile("stereo.wav", Wave(2)).c_str()));
    EXPECT_FALSE(stereo.IsMono());
    EXPECT_FALSE(stereo.Is3D());
    ISoundObject* o = stereo.GetSoundObject();
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->SetPosition(D3DXVECTOR3(1, 2, 3)));

    CSoundContainer mono;
    mono.Init(&m_Sound, true);
    // An Ogg file named .wav is still read as Ogg.
    const std::string ogg = sampledata::EncodeOggVorbis(sampledata::MakeTone(1, 22050, 0.2, 440.0), 5);
    ASSERT_TRUE(mono.LoadFromFile(WriteFile("named.wav", ogg).c_str()));
    EXPECT_TRUE(mono.IsMono());
    EXPECT_TRUE(mono.Is3D());
    // One channel of 16-bit samples: 0.2 s at 22050 Hz is about 8820 bytes.
    EXPECT_NEAR(static_cast<double>(mono.GetDataSize()), 0.2 * 22050 * 2, 2048);

    CSoundContainer bad;
    bad.Init(&m_Sound, false);
    // Starts with neither RIFF nor OggS. After the failed load the container can still be called;
    // it reports no data and does not play.
    EXPECT_FALSE(bad.LoadFromFile(WriteFile("bad.wav", "ID3\x03 and more bytes").c_str()));
    EXPECT_EQ(bad.GetDataSize(), 0u);
    EXPECT_FALSE(bad.Play(false));
}

TEST_F(ContainerTest, ThirtyObjectsAtMostAndForeignObjectsAreLeftAlone) {
    CSoundContainer c;
    c.Init(&m_Sound, true);
    ASSERT_TRUE(c.LoadFromFile(WriteFile("mono.wav", Wave(1)).c_str()));
    std::vector<ISoundObject*> held;
    // Each object taken counts as in use until it is freed, even though none is playing.
    for (int i = 0; i < 30; ++i) {
        ISoundObject* o = c.GetSoundObject();
        ASSERT_NE(o, nullptr) << i;
        held.push_back(o);
    }
    EXPECT_EQ(c.GetSoundObject(), nullptr);
    // Play needs a free object too, so it fails while all thirty are held.
    EXPECT_FALSE(c.Play(false));
    CSoundObject foreign;
    EXPECT_FALSE(c.FreeSoundObject(&foreign));
    // Still none to be had, so the refused object did not free a place.
    EXPECT_EQ(c.GetSoundObject(), nullptr);
    EXPECT_TRUE(c.FreeSoundObject(held[7]));
    // The freed object is the only one available, so the same pointer has to come back.
    EXPECT_EQ(c.GetSoundObject(), held[7]);
    // Thirty objects exist, but none was played, so no source is active.
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 0);
    // The pointers in `held` are not used after this, as the container gives up its objects here.
    c.Unload();
    EXPECT_EQ(c.GetObjectCount(), 0);
}

TEST_F(ContainerTest, ObjectVolumeAndDistanceRules) {
    CSoundContainer c;
    c.Init(&m_Sound, true);
    ASSERT_TRUE(c.LoadFromFile(WriteFile("mono.wav", Wave(1)).c_str()));
    c.SetDistance(10.0f, 100.0f);
    c.SetVolume(0.5f);
    // The concrete class is needed to reach the buffer and read the volume that was really
    // applied.
    auto* o = static_cast<CSoundObject*>(c.GetSoundObject());
    ASSERT_NE(o, nullptr);
    o->SetVolume(0.8f);
    EXPECT_FLOAT_EQ(o->GetVolume(), 0.8f);
    o->SetVolume(1.2f);  // out of range: ignored
    EXPECT_FLOAT_EQ(o->GetVolume(), 0.8f);
    LONG applied = 0;
    o->GetBuffer()->GetVolume(&applied);
    // The buffer gets the object's 0.8 times the container's 0.5, while GetVolume still returns
    // the object's own 0.8.
    EXPECT_EQ(applied, LinearToDSVolume(0.4f));
    // Asking for the mode that is already set counts as success.
    EXPECT_TRUE(o->SetMode(DS3DMODE_NORMAL));  // already normal
    EXPECT_TRUE(o->SetMode(DS3DMODE_DISABLE));
    c.FreeSoundObject(o);
    float mn = 0, mx = 0;
    // Freeing gave the object back to the container without destroying it, so it can still be
    // read; it carries the distances set on the container.
    o->GetDistance(mn, mx);
    EXPECT_FLOAT_EQ(mn, 10.0f);
    EXPECT_FLOAT_EQ(mx, 100.0f);
}

TEST_F(ContainerTest, ThePlayedObjectIsHeardOnTheLeftForASourceOnTheLeft) {
    CSoundContainer c;
    c.Init(&m_Sound, true);
    ASSERT_TRUE(c.LoadFromFile(WriteFile("mono.wav", sampledata::EncodeWave(sampledata::MakeTone(1, 44100, 1.0, 440.0)))
                                   .c_str()));
    // The source will be 5 units away, which is the minimum distance, so distance does not weaken
    // it.
    c.SetDistance(5.0f, 1000.0f);
    ISoundObject* o = c.GetSoundObject();
    o->SetPosition(D3DXVECTOR3(-5, 0, 0));
    // The listener looks along +z with +y up; in DirectSound's left-handed axes, -x is then on the
    // left.
    m_Sound.SetListener(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
    // Comes after both the source and the listener are placed, and before Play, so that the sound
    // starts from these positions.
    m_Sound.Commit();
    ASSERT_TRUE(o->Play(true));
    const auto out = Render(8192);
    // Measures from frame 2048 on, past the start of the sound. The left channel has to be more
    // than twice as strong as the right.
    EXPECT_GT(Rms(out, 0, 2048), 2.0 * Rms(out, 1, 2048));
}

}  // namespace

namespace {

// The fuzz seeds are what our writers make; VELKOR_WRITE_SEEDS=1 writes them again.
TEST(SoundFuzzSeeds, AreTheWritersOutput) {
    const auto corpus = testsupport::SourceDir() / "tests/fuzz/corpus";
    // Every tone, length and final number is fixed, because the files are compared byte for byte.
    // A change in an encoder's output fails here until the seeds are written again.
    const struct {
        const char* file;
        std::string bytes;
    } seeds[] = {
        {"wav/mono22k.wav", sampledata::EncodeWave(sampledata::MakeTone(1, 22050, 0.05, 440.0))},
        {"wav/stereo8k.wav", sampledata::EncodeWave(sampledata::MakeTone(2, 8000, 0.05, 300.0))},
        {"ogg/mono.ogg", sampledata::EncodeOggVorbis(sampledata::MakeTone(1, 22050, 0.1, 440.0), 0x5EED)},
        {"ogg/stereo.ogg", sampledata::EncodeOggVorbis(sampledata::MakeNoise(2, 44100, 0.1, 0.5, 0.5, 3), 0x5EEE)},
        {"video/bars.ogg", sampledata::EncodeTheoraVideo(64, 48, 10, 0.4, true, 0x5EF0)},
        {"video/silent.ogg", sampledata::EncodeTheoraVideo(48, 32, 10, 0.3, false, 0x5EF2)},
    };
    // Only the presence of the variable counts, so setting it to 0 writes the files too.
    const bool write = std::getenv("VELKOR_WRITE_SEEDS") != nullptr;
    for (const auto& s : seeds) {
        if (write)
            sampledata::WriteBytes(corpus / s.file, s.bytes);
        // Also runs after a write, and then checks that the file on disk holds what was just made.
        EXPECT_EQ(testsupport::ReadFile(corpus / s.file), s.bytes) << s.file;
    }
}

}  // namespace
