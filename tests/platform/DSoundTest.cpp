// The sound layer rendered through the loopback device: panning, distance, duplicates,
// sources held only while playing, rings and their notifications.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/WinThread.h"
#include "platform/dsound/DSound.h"

namespace {

// Sources use the render rate, so at normal frequency one rendered frame uses up one source frame;
// the cursor arithmetic in the ring test rests on this.
constexpr int kRate = platform::dsound::kLoopbackRate;

// A loopback device with its primary buffer and listener at the origin, facing +z.
class LoopbackFixture : public ::testing::Test {
protected:
    // Loopback is switched on before the device is created and switched off only after everything
    // is released in TearDown.
    void SetUp() override {
        platform::dsound::SetLoopbackOutput(true);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &m_pDS, nullptr), DS_OK);
        // A primary buffer is described with size 0 and no format, and it needs DSBCAPS_CTRL3D to
        // hand out the listener.
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 0, 0,
                          nullptr};
        ASSERT_EQ(m_pDS->CreateSoundBuffer(&desc, &m_pPrimary, nullptr), DS_OK);
        ASSERT_EQ(m_pPrimary->GetListener(&m_pListener), DS_OK);
    }
    // gtest runs this even when an ASSERT in SetUp has failed, so each pointer may still be null.
    void TearDown() override {
        if (m_pListener)
            m_pListener->Release();
        if (m_pPrimary)
            m_pPrimary->Release();
        if (m_pDS)
            m_pDS->Release();
        // The count is read after the primary buffer is gone, so a buffer or duplicate that a test
        // forgot to release fails that test here.
        EXPECT_EQ(platform::dsound::GetLiveBufferCount(), 0);
        platform::dsound::SetLoopbackOutput(false);
    }

    // A mono 16-bit sine of 440 Hz, one second, as a static buffer.
    IDirectSoundBuffer8* MakeTone(DWORD flags, int channels = 1, float amplitude = 0.5f) {
        // Bytes per second and the buffer size below are the same product, kRate * 2 * channels,
        // which makes the tone last one second for any channel count.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(channels), kRate, static_cast<DWORD>(kRate * 2 * channels),
                       static_cast<WORD>(2 * channels), 16, 0};
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY,
                          static_cast<DWORD>(kRate * 2 * channels), 0, &f};
        // The caller owns the returned reference and must release it before TearDown counts the
        // live buffers.
        IDirectSoundBuffer8* b = nullptr;
        EXPECT_EQ(m_pDS->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        void* p1 = nullptr;
        DWORD n1 = 0;
        // DSBLOCK_ENTIREBUFFER ignores the byte count of 0. Locking from the start gives one
        // unbroken piece, so no second pointer is asked for.
        EXPECT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        auto* s = static_cast<std::int16_t*>(p1);
        // The integer division i / channels gives the samples of one frame the same phase: in
        // stereo, i = 6 and i = 7 both belong to frame 3.
        for (DWORD i = 0; i < n1 / 2; ++i)
            s[i] = static_cast<std::int16_t>(
                amplitude * 32767.0f * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i / channels) / kRate));
        b->Unlock(p1, n1, nullptr, 0);
        return b;
    }

    // Values are in 16-bit sample units: the default tone peaks near 16383, so before any gain or
    // panning its RMS is about 11585.
    struct SLevels {
        double left = 0, right = 0;
    };
    // RMS of each channel over the given frames (after a short settling render).
    SLevels Render(int frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        // These 2048 frames are rendered and dropped so that the change from the previous setting
        // stays out of the measurement. They still move playback on: Render(4096) advances a
        // playing buffer by 6144 frames.
        std::vector<std::int16_t> settle(2048 * 2);
        platform::dsound::RenderLoopback(settle.data(), 2048);
        platform::dsound::RenderLoopback(out.data(), frames);
        SLevels l;
        for (int i = 0; i < frames; ++i) {
            l.left += static_cast<double>(out[2 * i]) * out[2 * i];
            l.right += static_cast<double>(out[2 * i + 1]) * out[2 * i + 1];
        }
        l.left = std::sqrt(l.left / frames);
        l.right = std::sqrt(l.right / frames);
        return l;
    }

    IDirectSound8* m_pDS = nullptr;
    IDirectSoundBuffer8* m_pPrimary = nullptr;
    IDirectSound3DListener8* m_pListener = nullptr;
};

TEST_F(LoopbackFixture, SourceOnTheListenersLeftIsLouderOnTheLeft) {
    IDirectSoundBuffer8* b = MakeTone(DSBCAPS_CTRL3D);
    IDirectSound3DBuffer8* b3 = nullptr;
    ASSERT_EQ(b->Get3DBuffer(&b3), DS_OK);
    // The deferred position counts only from the commit on the next line, which therefore comes
    // before Play.
    b3->SetPosition(-5, 0, 0, DS3D_DEFERRED);
    m_pListener->CommitDeferredSettings();
    b->Play(0, 0, DSBPLAY_LOOPING);
    SLevels left = Render(4096);
    EXPECT_GT(left.left, 2.0 * left.right);

    b3->SetPosition(5, 0, 0, DS3D_IMMEDIATE);
    SLevels right = Render(4096);
    EXPECT_GT(right.right, 2.0 * right.left);

    // The frame is left-handed: facing +y with +z up, the right hand points to -x.
    m_pListener->SetOrientation(0, 1, 0, 0, 0, 1, DS3D_IMMEDIATE);
    // This is the same place as in the first case, now heard on the other side: right = top x
    // front = (0,0,1) x (0,1,0) = (-1,0,0).
    b3->SetPosition(-5, 0, 0, DS3D_IMMEDIATE);
    SLevels turned = Render(4096);
    EXPECT_GT(turned.right, 2.0 * turned.left);
    b3->Release();
    b->Release();
}

TEST_F(LoopbackFixture, TwiceTheMinDistanceGivesAboutHalfTheAmplitudeAndDeferredWaitsForCommit) {
    IDirectSoundBuffer8* b = MakeTone(DSBCAPS_CTRL3D);
    IDirectSound3DBuffer8* b3 = nullptr;
    ASSERT_EQ(b->Get3DBuffer(&b3), DS_OK);
    // Inside the minimum distance there is no attenuation; beyond it the gain is minimum /
    // distance, so 10 units give 1 and 20 units give 10 / 20 = 0.5.
    b3->SetMinDistance(10, DS3D_IMMEDIATE);
    b3->SetPosition(0, 0, 10, DS3D_IMMEDIATE);
    b->Play(0, 0, DSBPLAY_LOOPING);
    SLevels near = Render(4096);
    b3->SetPosition(0, 0, 20, DS3D_DEFERRED);
    // The source has been moved but not committed, so the level must still match the first
    // measurement within 5 percent.
    SLevels stillNear = Render(4096);
    EXPECT_NEAR(stillNear.left / near.left, 1.0, 0.05);
    m_pListener->CommitDeferredSettings();
    SLevels far = Render(4096);
    EXPECT_NEAR(far.left / near.left, 0.5, 0.05);
    b3->Release();
    b->Release();
}

TEST_F(LoopbackFixture, VolumeInMilliBelAndSilence) {
    IDirectSoundBuffer8* b = MakeTone(0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    SLevels full = Render(4096);
    b->SetVolume(-600);  // 10^(-600/2000) = 0.501
    SLevels half = Render(4096);
    EXPECT_NEAR(half.left / full.left, std::pow(10.0, -0.3), 0.03);
    // DSBVOLUME_MIN is -100 dB, a factor of 0.00001, which leaves even a full tone well under one
    // sample unit.
    b->SetVolume(DSBVOLUME_MIN);
    EXPECT_LT(Render(4096).left, 1.0);
    // Volume only attenuates: 0 is the loudest setting, and a positive value is refused.
    EXPECT_EQ(b->SetVolume(100), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(LoopbackFixture, DuplicatesShareTheDataAndHoldSourcesOnlyWhilePlaying) {
    IDirectSoundBuffer8* b = MakeTone(0);
    std::vector<IDirectSoundBuffer8*> copies;
    // Thirty duplicates may exist at no cost in sources, because a source is taken at Play and
    // given back when the sound ends.
    for (int i = 0; i < 30; ++i) {
        IDirectSoundBuffer8* d = nullptr;
        ASSERT_EQ(m_pDS->DuplicateSoundBuffer(b, &d), DS_OK);
        copies.push_back(d);
    }
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 0);
    copies[3]->Play(0, 0, 0);
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 1);
    EXPECT_GT(Render(2048).left, 1000.0);  // the duplicate sounds the original's data
    // Render(2048) has already played 4096 frames; another kRate frames carry the unlooped copy
    // past its end.
    std::vector<std::int16_t> rest(kRate * 2);
    platform::dsound::RenderLoopback(rest.data(), kRate);  // past the one-second end
    // Starts with the playing bit set, so a GetStatus that wrote nothing would fail the check.
    DWORD status = 1;
    copies[3]->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 0);
    for (auto* d : copies)
        d->Release();
    b->Release();
}

TEST_F(LoopbackFixture, StopKeepsThePositionAndStereoBuffersRefuse3D) {
    IDirectSoundBuffer8* b = MakeTone(0);
    b->Play(0, 0, 0);
    // Without looping, this stays inside the one-second tone, so Stop catches the cursor in the
    // middle of the data.
    Render(4096);
    b->Stop();
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_GT(play, 0u);
    b->SetCurrentPosition(0);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    b->Release();

    // The format itself is accepted in the ring test; here it is the pairing of two channels with
    // DSBCAPS_CTRL3D that is refused.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 4096, 0, &f};
    IDirectSoundBuffer8* s = nullptr;
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&desc, &s, nullptr), DSERR_INVALIDPARAM);
    // Not WAVE_FORMAT_PCM, and 32 bits a sample: the refusal is about the format, hence a
    // different error code from the one above.
    WAVEFORMATEX bad{3, 1, kRate, kRate * 4, 4, 32, 0};
    desc = {sizeof(DSBUFFERDESC), 0, 4096, 0, &bad};
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&desc, &s, nullptr), DSERR_BADFORMAT);
}

TEST_F(LoopbackFixture, RingSignalsEachNotificationAsTheCursorPassesIt) {
    // A stereo 16-bit frame is 4 bytes, so each half holds 2048 frames and the whole ring 4096.
    const DWORD half = 8192;
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME,
                      2 * half, 0, &f};
    IDirectSoundBuffer8* b = nullptr;
    ASSERT_EQ(m_pDS->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    IDirectSoundNotify8* n = nullptr;
    ASSERT_EQ(b->GetNotify(&n), DS_OK);
    // Both events reset themselves: a successful wait uses up the signal, so the last wait on the
    // first event proves that it was signalled again.
    HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE second = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Each offset is the last byte of its half, 8191 and 16383, so the event comes when that half
    // has been played completely.
    DSBPOSITIONNOTIFY pos[2] = {{half - 1, first}, {2 * half - 1, second}};
    ASSERT_EQ(n->SetNotificationPositions(2, pos), DS_OK);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // Room for 2048 stereo frames, the largest render below. The test renders directly because the
    // settling frames in Render would shift the cursor.
    std::vector<std::int16_t> out(4096);
    // 2048 frames = 8192 bytes: the first half is done, the second not yet.
    platform::dsound::RenderLoopback(out.data(), 1024);
    DWORD play = 0, write = 0;
    b->GetCurrentPosition(&play, &write);
    // 1024 frames of 4 bytes: a quarter of the ring, short of the first offset.
    EXPECT_EQ(play, 4096u);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    platform::dsound::RenderLoopback(out.data(), 1024);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    // 2048 more frames bring the total to 16384 bytes, past offset 16383, and the cursor wraps.
    platform::dsound::RenderLoopback(out.data(), 2048);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // Around the ring again: the first half once more.
    platform::dsound::RenderLoopback(out.data(), 2048);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    b->Stop();
    n->Release();
    b->Release();
    // The events are closed only after the buffer that signals them is released.
    CloseHandle(first);
    CloseHandle(second);
}

}  // namespace
