// The sound manager: handles, synonyms, sound off, and the frame processing of sources on a
// fake clock, heard through the loopback device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "AudioTestSupport.h"
#include "audio/SoundManager.h"
#include "engine/EffectRandom.h"
#include "engine/EventTrace.h"
#include "platform/CrtRand.h"
#include "platform/WinTime.h"
#include "support/TestSupport.h"
#include "tools/lib/SoundWriter.h"
#include "ui/toolkit/UISound.h"

namespace {

struct SRecordSpec {
    const char* id;
    const char* file;
    bool b3D;
    float minDist;
    float volume;
};

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Clock.counter = 1000 * 1000;  // 1 s: the tick is not 0
        platform::SetClock(&m_Clock);
        platform::dsound::SetLoopbackOutput(true);
        m_Mng = std::make_unique<CSoundManager>();
        ASSERT_TRUE(m_Mng->InitSnd(SSoundFormat{}));
        m_Mng->SetListener(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
        // Three seconds of a steady mono tone, looped where the test asks.
        Write("tone.wav", sampledata::EncodeWave(sampledata::MakeTone(1, 44100, 3.0, 440.0, 0.5)));
        Write("short.wav", sampledata::EncodeWave(sampledata::MakeTone(1, 44100, 0.05, 440.0, 0.5)));
        Write("stereo.wav", sampledata::EncodeWave(sampledata::MakeTone(2, 44100, 0.5, 440.0, 0.5)));
        const SRecordSpec records[] = {
            {"SND_TONE", "tone.wav", true, 10.0f, 1.0f},
            {"SND_SHORT", "short.wav", true, 10.0f, 1.0f},
            {"SND_STEREO", "stereo.wav", false, 1.0f, 1.0f},
            {"SND_HIT", "short.wav", true, 5.0f, 1.0f},
            {"SND_HIT.01", "short.wav", true, 5.0f, 1.0f},
            {"SND_HIT.02", "short.wav", true, 5.0f, 1.0f},
            {"SND_HIT.04", "short.wav", true, 5.0f, 1.0f},  // X.03 is missing: not counted
            // 28 characters leave room for ".01"; 29 do not (the id would be cut to "...Y.0").
            {"SND_ABCDEFGHIJKLMNOPQRSTUVWX", "short.wav", true, 5.0f, 1.0f},
            {"SND_ABCDEFGHIJKLMNOPQRSTUVWX.01", "short.wav", true, 5.0f, 1.0f},
            {"SND_ABCDEFGHIJKLMNOPQRSTUVWXY", "short.wav", true, 5.0f, 1.0f},
            {"SND_ABCDEFGHIJKLMNOPQRSTUVWXY.0", "short.wav", true, 5.0f, 1.0f},
            {"SND_MISSING", "nothing-here.wav", true, 5.0f, 1.0f},
        };
        for (const SRecordSpec& r : records) {
            SNameID id(r.id);
            ASSERT_TRUE(m_Mng->AddRecord(id, true));
            SSoundRecord* rec = m_Mng->GetRecord(id.iID);
            std::snprintf(rec->szFileName, sizeof(rec->szFileName), "%s", (m_Dir.Path() / r.file).string().c_str());
            rec->b3DSound = r.b3D;
            rec->fMinDist = r.minDist;
            rec->fVolume = r.volume;
        }
        m_Mng->InitMngr("Sounds");
        m_Mng->SetLimitSoundSource(10);
    }
    void TearDown() override {
        m_Mng.reset();
        platform::dsound::SetLoopbackOutput(false);
        platform::SetClock(nullptr);
    }
    void Write(const char* name, const std::string& bytes) { sampledata::WriteBytes(m_Dir.Path() / name, bytes); }

    // One frame of the game: the clock moves on, the manager processes its sources.
    void Frame(std::uint32_t ms) {
        m_Clock.counter += static_cast<std::int64_t>(ms) * 1000;
        m_Mng->ApplySettings();
    }
    void Preload(const char* id) {
        SNameID n(id);
        m_Mng->LoadResource(n);
        m_Mng->WaitLoad();
    }
    std::vector<std::int16_t> Render(int frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        platform::dsound::RenderLoopback(out.data(), frames);
        return out;
    }
    static double Rms(const std::vector<std::int16_t>& s, int channel) {
        double sum = 0;
        for (std::size_t i = channel; i < s.size(); i += 2)
            sum += static_cast<double>(s[i]) * s[i];
        return std::sqrt(sum / static_cast<double>(s.size() / 2));
    }

    platform::FakeClock m_Clock;
    testsupport::TempDir m_Dir{"soundmanager"};
    std::unique_ptr<CSoundManager> m_Mng;
};

TEST_F(SoundManagerTest, HandlesAreIssuedNextFitAndAFreedHandleDies) {
    SNameID tone("SND_TONE");
    const D3DXVECTOR3 at(0, 0, 5);
    EXPECT_FALSE(m_Mng->IsValidHandle(0));
    EXPECT_FALSE(m_Mng->IsValidHandle(1001));
    int a = m_Mng->AddSndSrc(tone, at), b = m_Mng->AddSndSrc(tone, at), c = m_Mng->AddSndSrc(tone, at);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    int stale = b;
    m_Mng->DeleteSndSrc(b, false);
    EXPECT_EQ(b, -1);
    // The freed slot is cleared: the old handle is refused and its requests do nothing.
    EXPECT_FALSE(m_Mng->IsValidHandle(stale));
    m_Mng->PlaySndSrc(stale, true, false, false);
    EXPECT_FALSE(m_Mng->IsPlayingSndSrc(stale));
    EXPECT_EQ(m_Mng->GetQueueCount(), 0);
    // Next-fit: the cursor has moved past slot 2.
    EXPECT_EQ(m_Mng->AddSndSrc(tone, at), 4);

    while (m_Mng->GetSourceCount() < CSoundManager::kMaxSources)
        ASSERT_GT(m_Mng->AddSndSrc(tone, at), 0);
    EXPECT_TRUE(m_Mng->IsValidHandle(1000));
    EXPECT_EQ(m_Mng->AddSndSrc(tone, at), -1);
    int freed = 537;
    m_Mng->DeleteSndSrc(freed, true);
    EXPECT_EQ(m_Mng->AddSndSrc(tone, at), 537);
    EXPECT_EQ(m_Mng->AddSndSrc(tone, at), -1);
}

TEST_F(SoundManagerTest, SynonymsStopAtTheFirstGapAndArePickedByTheSoundStream) {
    SNameID hit("SND_HIT");
    EXPECT_EQ(m_Mng->GetRecord(m_Mng->FindID(hit))->iSynonyms, 2);
    SNameID id28("SND_ABCDEFGHIJKLMNOPQRSTUVWX"), id29("SND_ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(m_Mng->GetRecord(m_Mng->FindID(id28))->iSynonyms, 1);
    EXPECT_EQ(m_Mng->GetRecord(m_Mng->FindID(id29))->iSynonyms, 0);
    std::vector<SNameID> list;
    ASSERT_EQ(m_Mng->FillSynonimList(list, hit), 3);
    EXPECT_STREQ(list[2].szID, "SND_HIT.02");

    // n = value x 3 / 10000 from the sound stream: 0 gives the id, 1 and 2 the synonyms. The
    // race's C runtime generator is never drawn.
    CEffectRandom& stream = GetEffectRandom(EEffectStream::Sounds);
    CrtSRand(5);
    const int firstCrt = CrtRand();
    const unsigned seeds[] = {1, 7, 12345, 99, 2026, 31337};
    for (unsigned seed : seeds) {
        CEffectRandom copy(seed);
        const int n = copy.Rand10000() * 3 / 10000;
        stream.SetSeed(seed);
        CrtSRand(5);
        SNameID out;
        m_Mng->RandomSynonym(hit, out);
        const std::string expected = n == 0 ? "SND_HIT" : "SND_HIT.0" + std::to_string(n);
        EXPECT_EQ(out.szID, expected) << seed;
        EXPECT_EQ(CrtRand(), firstCrt) << seed;
    }
    SNameID unknown("SND_NOTHING"), out;
    m_Mng->RandomSynonym(unknown, out);
    EXPECT_EQ(out.iID, -1);
    EXPECT_EQ(m_Mng->AddSndSrc(unknown, D3DXVECTOR3(0, 0, 0)), -1);
}

TEST_F(SoundManagerTest, MasterVolumeZeroSwitchesEverySourceOperationOff) {
    SNameID tone("SND_TONE");
    EXPECT_FLOAT_EQ(m_Mng->GetMaxDist(tone), 100.0f);
    m_Mng->SetVolumeMng(0.0f);
    EXPECT_TRUE(m_Mng->IsSoundOff());
    EXPECT_EQ(m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 1)), -1);
    EXPECT_EQ(m_Mng->GetMaxDist(tone), FLT_MAX);
    EXPECT_FALSE(m_Mng->ApplySettings());
    m_Mng->SetVolumeMng(0.5f);
    EXPECT_GT(m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 1)), 0);
}

// The Options' sound volume applied while a loop sounds: 0 silences it at once, and raising the
// volume brings it back at its level.
TEST_F(SoundManagerTest, MasterVolumeZeroSilencesALoopAlreadySounding) {
    Preload("SND_TONE");
    SNameID tone("SND_TONE");
    const int h = m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 10));
    m_Mng->PlaySndSrc(h, true, false, false);
    Frame(16);
    Render(2048);  // past the start
    const double before = Rms(Render(4096), 0);
    ASSERT_GT(before, 100.0);

    m_Mng->SetVolumeMng(0.0f);
    Frame(16);
    Render(2048);
    EXPECT_LT(Rms(Render(4096), 0), 1.0);

    m_Mng->SetVolumeMng(1.0f);
    Frame(16);
    Render(2048);
    EXPECT_NEAR(Rms(Render(4096), 0), before, 0.1 * before);
}

TEST_F(SoundManagerTest, ContainersUnloadedWhileSoundIsOffAreDeleted) {
    const int before = platform::dsound::GetLiveBufferCount();
    Preload("SND_TONE");
    Preload("SND_STEREO");
    EXPECT_EQ(platform::dsound::GetLiveBufferCount(), before + 2);
    m_Mng->SetVolumeMng(0.0f);
    m_Mng->Purge();
    EXPECT_EQ(platform::dsound::GetLiveBufferCount(), before);
}

TEST_F(SoundManagerTest, SourceStatesOverFakeTicks) {
    Preload("SND_TONE");
    SNameID tone("SND_TONE");
    int h = m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 20));
    // What the caller does before a frame of the given length, and the source after it.
    enum EAction { kNone, kPlayFadeIn, kPlay, kStopFade, kStopNow, kPlayFadeInAgain };
    const struct {
        EAction action;
        std::uint32_t ms;
        int status;
        std::uint32_t fade;
        bool request;
    } steps[] = {
        {kPlayFadeIn, 0, SndSrcFadeIn, 0, true},     // first frame: nothing elapsed yet
        {kNone, 200, SndSrcFadeIn, 200, true},
        {kNone, 200, SndSrcFadeIn, 400, true},
        {kNone, 200, SndSrcPlay, 500, true},         // level capped at 500
        {kStopFade, 150, SndSrcFadeOut, 350, false},
        {kPlayFadeInAgain, 100, SndSrcFadeIn, 450, true},  // ramps back up from where it was
        {kNone, 100, SndSrcPlay, 500, true},
        {kStopFade, 700, SndSrcStop, 0, false},      // a long frame: straight to the stop
        {kPlay, 50, SndSrcPlay, 500, true},          // no fade-in: full at once
        {kStopNow, 16, SndSrcStop, 0, false},        // no fade: stops in the next frame
        {kPlayFadeIn, 700, SndSrcFadeIn, 500, true}, // a long first frame: 500, still fading in
        {kNone, 16, SndSrcPlay, 500, true},
    };
    int row = 0;
    for (const auto& s : steps) {
        switch (s.action) {
            case kPlayFadeIn:
            case kPlayFadeInAgain: m_Mng->PlaySndSrc(h, true, false, true); break;
            case kPlay: m_Mng->PlaySndSrc(h, true, false, false); break;
            case kStopFade: m_Mng->StopSndSrc(h, true); break;
            case kStopNow: m_Mng->StopSndSrc(h, false); break;
            case kNone: break;
        }
        Frame(s.ms);
        const SSndSrc* src = m_Mng->GetSource(h);
        ASSERT_NE(src, nullptr) << row;
        EXPECT_EQ(src->iStatus, s.status) << "row " << row;
        EXPECT_EQ(src->uFade, s.fade) << "row " << row;
        EXPECT_EQ(m_Mng->IsPlayingSndSrc(h), s.request) << "row " << row;
        ++row;
    }
    // A sounding source deleted with fade lives until it has faded out.
    m_Mng->DeleteSndSrc(h, true);
    const int handle = 1;
    Frame(300);
    EXPECT_TRUE(m_Mng->IsValidHandle(handle));
    Frame(300);
    Frame(16);
    EXPECT_FALSE(m_Mng->IsValidHandle(handle));
    EXPECT_EQ(m_Mng->GetQueueCount(), 0);
}

TEST_F(SoundManagerTest, OutOfRangeStopsAtOnceAndIsNotRestartedByComingBack) {
    Preload("SND_TONE");
    SNameID tone("SND_TONE");
    int h = m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 20));
    m_Mng->PlaySndSrc(h, true, false, false);
    Frame(16);
    ASSERT_EQ(m_Mng->GetSource(h)->iStatus, SndSrcPlay);
    m_Mng->SetPosSndSrc(h, D3DXVECTOR3(0, 0, 100));  // at the max distance: weight 0
    Frame(16);
    EXPECT_EQ(m_Mng->GetSource(h)->iStatus, SndSrcStop);
    EXPECT_FALSE(m_Mng->IsPlayingSndSrc(h));
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 0);
    m_Mng->SetPosSndSrc(h, D3DXVECTOR3(0, 0, 20));
    Frame(16);
    Frame(16);
    EXPECT_EQ(m_Mng->GetSource(h)->iStatus, SndSrcStop);
    EXPECT_EQ(m_Mng->GetQueueCount(), 0);
}

TEST_F(SoundManagerTest, TwelveSourcesAtLimitTenLeaveTheTwoLightestSilent) {
    Preload("SND_TONE");
    SNameID tone("SND_TONE");
    std::vector<int> handles;
    // Distances 15, 20, ... 70: weights 10/d fall with distance.
    for (int i = 0; i < 12; ++i) {
        const float d = 15.0f + 5.0f * static_cast<float>(11 - i);
        const int h = m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, d));
        m_Mng->PlaySndSrc(h, true, false, false);
        handles.push_back(h);
    }
    Frame(16);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m_Mng->GetSource(handles[i])->iStatus, i < 2 ? SndSrcStop : SndSrcPlay) << i;
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 10);
    const auto heard = Render(4410);
    EXPECT_GT(Rms(heard, 0), 100.0);

    // Moving the two silent ones nearest makes them win; two others fade out over 500 ms.
    m_Mng->SetPosSndSrc(handles[0], D3DXVECTOR3(0, 0, 11));
    m_Mng->SetPosSndSrc(handles[1], D3DXVECTOR3(0, 0, 12));
    Frame(16);
    EXPECT_EQ(m_Mng->GetSource(handles[0])->iStatus, SndSrcFadeIn);  // its level was reset to fade in
    EXPECT_EQ(m_Mng->GetSource(handles[2])->iStatus, SndSrcFadeOut);
    EXPECT_EQ(m_Mng->GetSource(handles[3])->iStatus, SndSrcFadeOut);
    Frame(500);
    EXPECT_EQ(m_Mng->GetSource(handles[2])->iStatus, SndSrcStop);
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 10);

    // A one-shot that finds no voice in its first frame is dropped.
    SNameID shortId("SND_SHORT");
    int far = m_Mng->AddSndSrc(shortId, D3DXVECTOR3(0, 0, 90));
    m_Mng->PlaySndSrc(far, false, true, false);
    Frame(16);
    EXPECT_FALSE(m_Mng->IsValidHandle(far));
}

TEST_F(SoundManagerTest, LimitZeroSilencesOnlyPositionedSourcesInNormalMode) {
    Preload("SND_TONE");
    Preload("SND_STEREO");
    m_Mng->SetLimitSoundSource(-3);  // becomes 0
    SNameID tone("SND_TONE"), stereo("SND_STEREO");
    int normal = m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 20));
    int relative = m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 20));
    int flat = m_Mng->AddSndSrc(stereo, D3DXVECTOR3(0, 0, 0));
    m_Mng->SetModeSndSrc(relative, DS3DMODE_HEADRELATIVE);
    for (int h : {normal, relative, flat})
        m_Mng->PlaySndSrc(h, true, false, false);
    Frame(16);
    EXPECT_EQ(m_Mng->GetSource(normal)->iStatus, SndSrcStop);
    EXPECT_EQ(m_Mng->GetSource(relative)->iStatus, SndSrcPlay);
    EXPECT_EQ(m_Mng->GetSource(flat)->iStatus, SndSrcPlay);
    EXPECT_EQ(platform::dsound::GetActiveSourceCount(), 2);
}

TEST_F(SoundManagerTest, LoopbackHearsDistanceSideAndFadeIn) {
    Preload("SND_TONE");
    SNameID tone("SND_TONE");
    auto level = [&](const D3DXVECTOR3& at, double& left, double& right) {
        int h = m_Mng->AddSndSrc(tone, at);
        m_Mng->PlaySndSrc(h, true, false, false);
        Frame(16);
        Render(2048);  // past the start
        const auto out = Render(8192);
        left = Rms(out, 0);
        right = Rms(out, 1);
        m_Mng->DeleteSndSrc(h, false);
        Frame(16);
        Frame(16);
    };
    double nearL, nearR, farL, farR, sideL, sideR;
    level(D3DXVECTOR3(0, 0, 10), nearL, nearR);  // at the min distance
    level(D3DXVECTOR3(0, 0, 20), farL, farR);    // twice the min distance
    EXPECT_NEAR((farL + farR) / (nearL + nearR), 0.5, 0.05);
    level(D3DXVECTOR3(-10, 0, 0), sideL, sideR);
    EXPECT_GT(sideL, 2.0 * sideR);

    // A 500 ms fade-in in frames of 100 ms: louder every frame, full after the fifth.
    int h = m_Mng->AddSndSrc(tone, D3DXVECTOR3(0, 0, 10));
    m_Mng->PlaySndSrc(h, true, false, true);
    Frame(16);
    std::vector<double> levels;
    for (int i = 0; i < 6; ++i) {
        Frame(100);
        const auto out = Render(2048);
        levels.push_back(Rms(out, 0) + Rms(out, 1));
    }
    for (int i = 1; i < 5; ++i)
        EXPECT_GT(levels[i], levels[i - 1] * 1.02) << i;
    EXPECT_LT(levels[0], 0.5 * levels[5]);
    EXPECT_NEAR(levels[5], nearL + nearR, 0.1 * (nearL + nearR));
    EXPECT_NEAR(levels[4], levels[5], 0.05 * levels[5]);
}

TEST_F(SoundManagerTest, Play2DOfAMonoSoundIsHeardWithoutPositionAndFreesItself) {
    Preload("SND_SHORT");
    SNameID shortId("SND_SHORT");
    m_Mng->Play2D(shortId, false);
    EXPECT_EQ(m_Mng->GetSourceCount(), 1);
    EXPECT_TRUE(m_Mng->IsPlaying(shortId));
    Frame(16);
    EXPECT_FALSE(m_Mng->Is3DSound(1));
    const auto out = Render(1024);
    EXPECT_GT(Rms(out, 0), 100.0);
    EXPECT_NEAR(Rms(out, 0), Rms(out, 1), 0.05 * Rms(out, 0));  // no side
    Render(4096);  // past its end
    Frame(16);
    EXPECT_EQ(m_Mng->GetSourceCount(), 0);
    EXPECT_FALSE(m_Mng->IsPlaying(shortId));
}

TEST_F(SoundManagerTest, TheMenusSoundEntryPreloadsAndPlaysThroughTheManager) {
    g_pSoundManager = m_Mng.get();
    int hooked = 0;
    SetUISoundHook([&](EUISoundRequest, const SNameID&) { ++hooked; });
    const SNameID key("SND_SHORT");
    UISound(EUISoundRequest::Load, key);
    m_Mng->WaitLoad();
    SNameID lookup = key;
    EXPECT_EQ(m_Mng->GetStateResource(m_Mng->FindID(lookup)), CMTResourceManager::STATE_LOADED);
    UISound(EUISoundRequest::Play, key);
    EXPECT_EQ(m_Mng->GetSourceCount(), 1);
    Frame(16);
    EXPECT_EQ(m_Mng->GetSource(1)->iStatus, SndSrcPlay);
    EXPECT_EQ(hooked, 2);
    SetUISoundHook(nullptr);
    g_pSoundManager = nullptr;
}

TEST_F(SoundManagerTest, AFailedLoadLeavesItsSourcesSilentAndLogged) {
    SNameID missing("SND_MISSING");
    int h = m_Mng->AddSndSrc(missing, D3DXVECTOR3(0, 0, 1));
    ASSERT_GT(h, 0);
    m_Mng->PlaySndSrc(h, true, false, false);
    Frame(16);
    m_Mng->WaitLoad();
    EXPECT_EQ(m_Mng->GetStateResource(m_Mng->FindID(missing)), CMTResourceManager::STATE_FAILED);
    EXPECT_FALSE(m_Mng->IsPlayingSndSrc(h));  // stopped by the failed load
    EXPECT_EQ(m_Mng->AddSndSrc(missing, D3DXVECTOR3(0, 0, 1)), -1);
}

}  // namespace

namespace {

// The event tap hears a sound where the frame processing starts it, not where it is asked
// for; a one-shot asked for beyond hearing (a shot placed where the listener is not) is dropped
// instead of waiting in the queue, a loop out of reach waits; a silent manager tells what it
// would have started at the same step.
TEST_F(SoundManagerTest, SoundsAreToldWhereTheyStartAndOneShotsOutOfReachLeaveTheQueue) {
    Preload("SND_SHORT");
    Preload("SND_TONE");
    std::vector<std::string> told;
    eventtrace::SetListener([&](const char* kind, const char* id, const char*) {
        if (std::string(kind) == "sound") told.push_back(id);
    });
    SNameID shortId("SND_SHORT"), tone("SND_TONE");
    const int near = m_Mng->AddSndSrc(shortId, D3DXVECTOR3(0, 0, 5));
    m_Mng->PlaySndSrc(near, false, true, false);
    // Asked at its own place, as a gun far away does, and so out of the listener's reach.
    const D3DXVECTOR3 far(5000, 0, 0);
    const int farShot = m_Mng->Play3DMotionless(far, shortId, far, true);
    const int farLoop = m_Mng->AddSndSrc(tone, far);
    m_Mng->PlaySndSrc(farLoop, true, false, false);
    EXPECT_TRUE(told.empty()) << "told before the frame";
    Frame(20);
    EXPECT_EQ(told, std::vector<std::string>{"SND_SHORT"});
    EXPECT_FALSE(m_Mng->IsValidHandle(farShot));
    EXPECT_TRUE(m_Mng->IsValidHandle(farLoop));
    EXPECT_EQ(m_Mng->GetQueueCount(), 2);  // the near one-shot and the far loop
    EXPECT_TRUE(m_Mng->IsSoundingSndSrc(near));

    told.clear();
    m_Mng->SetVolumeMng(0.0f);
    m_Mng->Play2D(shortId, false);
    m_Mng->Play3DMotionless(D3DXVECTOR3(0, 0, 5), shortId, D3DXVECTOR3(0, 0, 0), true);
    EXPECT_TRUE(told.empty());
    Frame(20);
    EXPECT_EQ(told, (std::vector<std::string>{"SND_SHORT", "SND_SHORT"}));
    told.clear();
    Frame(20);
    EXPECT_TRUE(told.empty()) << "told once";
    eventtrace::SetListener({});
}

}  // namespace
